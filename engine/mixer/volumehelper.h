// The fader law: maps fader positions (0 to 1, normalized from 0 to 32767)
// to linear gains and back. Law 0 reaches gain 2 (+6.02 dB) at the top with
// unity at 25856; law 1 reaches gain 4 (+12.04 dB) with unity at 24517.
// Pure arithmetic: any thread.
#pragma once

#include "core/ftypes.h"

class VolumeHelper
{
public:
	static constexpr int32 kTopPosition = 32767;

	/** The process-wide helper; made on first use when create is set (until
	 * the singletons are released), else null until then. */
	static VolumeHelper* getInstance (bool create = true);

	/** The gain of a normalized fader position under a law (0 or 1). */
	double positionToGain (int32 law, double normalized) const;
	/** The normalized position of a gain; with clamp a gain above the law's
	 * top gives 1. */
	double gainToPosition (int32 law, bool clamp, double gain) const;
	/** The fader position (0 to 32767) of unity gain. */
	static int32 unityPosition (int32 law) { return law == 1 ? 24517 : 25856; }
};
