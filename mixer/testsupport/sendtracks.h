// A send's automation data for the engine's tests: a level track (a fader
// position) and a switch track whose values a test sets and the engine's
// automation pass reads (any thread: atomics only). Header only.
#pragma once

#include "mixer/aslotfolder.h"

#include <atomic>

namespace EngineTest {

struct SendTracks : IKpxSendAutomation
{
	std::atomic<double> position {0.0};
	std::atomic<double> on {1.0};
	std::atomic<int32> lastMode {0};
	std::atomic<int32> reads {0};
	bool hasAutomationData () override { return true; }
	int32 countTracks () override { return 2; }
	bool readTrack (int32 track, double, int32 mode, int32& tag, double& value) override
	{
		lastMode.store (mode);
		reads.fetch_add (1);
		tag = track == 0 ? ASendSlot::kVolumeTag : ASendSlot::kOnTag;
		value = track == 0 ? position.load () : on.load ();
		return true;
	}
};

} // namespace EngineTest
