// The fader law: maps fader positions (0 to 1, normalized from 0 to 32767)
// to linear gains and back. Law 0 reaches gain 2 (+6.02 dB) at the top with
// unity at 25856; law 1 reaches gain 4 (+12.04 dB) with unity at 24517.
// Also the texts of fader gains and the decibel conversions.
// Pure arithmetic: any thread (the texts: not the audio thread).
#pragma once

#include "core/ftypes.h"
#include "model/math/mlevels.h" // gainToDb, dbToGain

class String;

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
	/** "-oo" below the gain 1e-6; else the decibels with one decimal when
	 * digits is 1 or the gain is below 0.01, two otherwise. */
	void formatGain (String& text, int32 digits, int32 law, double normalized) const;
	/** The normalized position a text names: "-" and numbers below -120 dB
	 * the bottom, other numbers as decibels (clamped at the top). False, and
	 * the position untouched, for a text without a number. */
	bool parseGain (const char16* text, int32 law, double& normalized) const;
};
