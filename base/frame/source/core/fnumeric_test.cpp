/*
 * Checks the saturating conversions, sums and differences at and just beyond the ends of the int64
 * range.
 */
#include "core/fnumeric.h"

#include <gtest/gtest.h>

#include <limits>

TEST (Numeric, SaturatedConversionsAndArithmetic)
{
	const double inf = std::numeric_limits<double>::infinity ();
	const double nan = std::numeric_limits<double>::quiet_NaN ();
	// The saturated result alone cannot show whether a value fitted: -2^63 and -1e300 both give
	// INT64_MIN, but only the first fits.
	struct Case
	{
		double value;
		int64 saturated;
		bool fits;
	} cases[] = {
	    {0.0, 0, true},
	    {-2.9, -2, true},
	    {1e300, INT64_MAX, false},
	    {-1e300, INT64_MIN, false},
	    {inf, INT64_MAX, false},
	    {-inf, INT64_MIN, false},
	    {nan, 0, false},
	    {9223372036854775808.0, INT64_MAX, false},       // 2^63
	    {9223372036854774784.0, 9223372036854774784, true}, // the largest double below it
	    {-9223372036854775808.0, INT64_MIN, true},        // -2^63 itself
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ (saturatedInt64 (c.value), c.saturated) << c.value;
		EXPECT_EQ (fitsInt64 (c.value), c.fits) << c.value;
	}

	EXPECT_EQ (saturatedAdd (5, INT64_MAX), INT64_MAX);
	EXPECT_EQ (saturatedAdd (-5, INT64_MIN), INT64_MIN);
	// Operands of opposite sign cannot overflow, so nothing is clamped.
	EXPECT_EQ (saturatedAdd (INT64_MAX, INT64_MIN), -1);
	EXPECT_EQ (saturatedSubtract (5, INT64_MIN), INT64_MAX);
	EXPECT_EQ (saturatedSubtract (-5, INT64_MAX), INT64_MIN);
	// Exactly -2^63, reached without overflow; the line above lies 4 below it and is clamped.
	EXPECT_EQ (saturatedSubtract (-1, INT64_MAX), INT64_MIN);
	EXPECT_EQ (saturatedSubtract (7, 3), 4);
}
