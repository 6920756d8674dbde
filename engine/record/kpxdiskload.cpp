#include "engine/record/kpxdiskload.h"

#include <algorithm>

bool KpxDiskLoad::compute (KpxDiskLoadState& state, int64 framesToLoad, bool overrun, double preloadSeconds,
                           double sampleRate)
{
	if (state.overrun)
		state.counted = true;
	else if (overrun)
	{
		state.overrun = true;
		state.load = 1.f;
		state.counted = true;
	}
	else
	{
		const double window = preloadSeconds * sampleRate;
		const int64 c = window > 0 && window < 9e18 ? static_cast<int64> (window) - kMarginFrames : -1;
		float load = 0;
		if (c <= 0)
			load = framesToLoad > 0 ? 1.f : 0.f;
		else
		{
			const double d = 0.75 * static_cast<double> (c);
			load = static_cast<float> (
			    std::clamp ((static_cast<double> (framesToLoad) - 0.5 * (static_cast<double> (c) - d)) / d, 0.0, 1.0));
		}
		state.load = std::max (state.load, load);
	}
	state.peak = std::max (state.peak, state.load);
	return state.overrun;
}
