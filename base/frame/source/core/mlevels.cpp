/*
 * Computes levels, rounding, nearest choices, lines and logarithms purely from the arguments; the
 * integer overloads of nearerOf share one template.
 */
#include "core/mlevels.h"

#include <cmath>
#include <type_traits>

double dbToGain (double dB)
{
	return std::pow (10.0, dB * 0.05);
}

double gainToDb (double gain)
{
	// Not-a-number also fails this comparison, so it takes the -1000 branch, and log10 only ever
	// sees positive values.
	return gain > 0 ? 20.0 * std::log10 (gain) : -1000.0;
}

double roundToNearest (double x)
{
	return std::floor (x + 0.5);
}

float roundToNearest (float x)
{
	return std::floor (x + 0.5f);
}

double nearerOf (double a, double b, double target)
{
	return std::fabs (a - target) <= std::fabs (b - target) ? a : b;
}

namespace {

template <class Int> Int nearerOfInt (Int a, Int b, Int target)
{
	// Unsigned differences: a wrap is the caller's (as the rule says), but
	// never undefined behaviour.
	using U = std::make_unsigned_t<Int>;
	auto distance = [] (Int p, Int q) -> Int {
		// Subtracting as unsigned and converting back restores the sign: for 1 and 3 the
		// difference is -2, which the next line turns into 2.
		Int d = Int (U (p) - U (q));
		return d < 0 ? Int (U (0) - U (d)) : d;
	};
	return distance (b, target) < distance (a, target) ? b : a;
}

} // namespace

int32 nearerOf (int32 a, int32 b, int32 target)
{
	return nearerOfInt (a, b, target);
}

int64 nearerOf (int64 a, int64 b, int64 target)
{
	return nearerOfInt (a, b, target);
}

void lineThroughPoints (double& slope, double& intercept, double x1, double y1, double x2, double y2)
{
	slope = (y2 - y1) / (x2 - x1);
	intercept = y1 - slope * x1;
}

double evaluateLineAt (double x, double x1, double y1, double x2, double y2)
{
	const double slope = (y2 - y1) / (x2 - x1);
	// Intercept plus slope times x: through (0, 1) and (2, 5) the slope is 2, so x = 3 gives 1 + 6
	// = 7.
	return y1 - slope * x1 + x * slope;
}

double log2Of (double x)
{
	static const double ln2 = std::log (2.0);
	return std::log (x) / ln2;
}

float log2Of (float x)
{
	static const float ln2 = std::log (2.0f);
	return std::log (x) / ln2;
}
