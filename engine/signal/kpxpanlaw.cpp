/*
 * Turns a pan position into two gains along straight lines: the near side runs from the law's
 * centre value to 1 while the far side falls to 0. Law 4 follows a quarter turn of cosine and sine
 * instead.
 */
#include "engine/signal/kpxpanlaw.h"

#include <cmath>

namespace KpxPanLaw {

KpxPanGains gains (int32 law, float p, bool balance)
{
	const bool below = p < kCentreLow, above = p > kCentreHigh;
	if (balance || law == 2 || !isValid (law))
	{
		if (below)
			return {1.f, 2.f * p};
		if (above)
			return {2.f * (1.f - p), 1.f};
		return {1.f, 1.f};
	}
	switch (law)
	{
	case 0:
		if (below || above)
			return {1.f - p, p};
		return {0.5f, 0.5f};
	case 1:
		if (below)
			return {1.f - 0.58578646f * p, 1.4142135f * p};
		// At p = 0.75 left is 1.4142135 * 0.25 = 0.354 and right is 0.439 + 0.414 = 0.854.
		if (above)
			return {1.4142135f * (1.f - p), 0.58578646f * p + 0.41421354f};
		return {0.70710677f, 0.70710677f};
	case 3:
		if (below)
			return {1.f - 0.8107929f * p, 1.1892071f * p};
		if (above)
			return {1.1892071f * (1.f - p), 0.8107929f * p + 0.18920708f};
		return {0.59460354f, 0.59460354f};
	default: // 4: equal power
	{
		float angle = (float)((double)p * M_PI * 0.5);
		return {std::cos (angle), std::sin (angle)};
	}
	}
}

float centreGain (int32 law)
{
	switch (law)
	{
	case 0: return 0.5f;
	case 1:
	case 4: return 0.70710677f;
	case 3: return 0.59460354f;
	default: return 1.f;
	}
}

} // namespace KpxPanLaw
