// The disk load of one streaming channel as the disk status reports it: how
// much of its preload window is still to be loaded, 0 (ahead) to 1 (about to
// run dry), raised to 1 for good once the channel overran. The engine's
// preload passes keep the state; readers see a value one pass old.
//
// Threads: any (plain arithmetic on the caller's state).
#pragma once

#include "core/ftypes.h"

struct KpxDiskLoadState
{
	bool overrun = false;
	bool counted = false;
	float load = 0;
	float peak = 0;
};

namespace KpxDiskLoad {
/** Frames of the window the preload thread keeps loaded beyond this margin count. */
constexpr int32 kMarginFrames = 6144;
/** With c = (int) (preload seconds x rate) - 6144 and d = 0.75 c, the load
 * is (frames to load - 0.5 (c - d)) / d within 0 to 1; a window no larger
 * than the margin (c <= 0: a tiny preload time or a rate of 0) counts as
 * full load when anything is still to load, else none, instead of dividing
 * by zero. Answers the overrun flag; the state keeps load and peak. */
bool compute (KpxDiskLoadState& state, int64 framesToLoad, bool overrun, double preloadSeconds, double sampleRate);
} // namespace KpxDiskLoad
