/*
 * Fills a table with the chosen window and multiplies sample blocks by it. Both constructors, a
 * type change and a block of another length all go through build, which is the one place that
 * writes the table.
 */
#include "model/math/mwindowfilter.h"

#include <cmath>
#include <numbers>

DEFINE_FCLASS (MWindowFilter, &CmObject::metaClass, 0);

MWindowFilter::MWindowFilter ()
{
	build (size);
}

MWindowFilter::MWindowFilter (int32 type, int32 newSize) : windowType (type)
{
	build (newSize);
}

bool MWindowFilter::build (int32 newSize)
{
	size = newSize;
	// Starts from zeros; a size below 1 gives an empty table.
	window.assign (size_t (newSize > 0 ? newSize : 0), 0.);
	const int32 n = int32 (window.size ());
	if (n == 1 && windowType >= kRectangular && windowType <= kBlackmanHarris)
	{
		window[0] = 1.;
		return true;
	}
	const double step = 2. * std::numbers::pi / double (n - 1);
	const double centre = double (n - 1) / 2.;
	for (int32 i = 0; i < n; i++)
	{
		const double x = step * i;
		double w = 0.;
		switch (windowType)
		{
			case kRectangular: w = 1.; break;
			case kHamming: w = 0.54 - 0.46 * std::cos (x); break;
			case kHann: w = 0.5 - 0.5 * std::cos (x); break;
			// Five entries have centre 2 and give 0, 0.5, 1, 0.5, 0.
			case kTriangular: w = 1. - std::fabs (i - centre) / centre; break;
			case kBlackman: w = 0.42 - 0.5 * std::cos (x) + 0.08 * std::cos (2. * x); break;
			case kBlackmanHarris:
				w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2. * x) - 0.01168 * std::cos (3. * x);
				break;
			default: break;
		}
		window[size_t (i)] = w;
	}
	return true;
}

bool MWindowFilter::apply (const float* input, float* output, int32 count)
{
	// Compares with the table's real length, as setSize may have changed size alone.
	if (count != int32 (window.size ()))
		build (count);
	for (int32 i = 0; i < count; i++)
		output[i] = float (window[size_t (i)]) * input[i];
	return true;
}

bool MWindowFilter::setWindowType (int32 type)
{
	if (type == windowType)
		return false;
	windowType = type;
	// Uses the stored size, including one left by setSize.
	build (size);
	return true;
}
