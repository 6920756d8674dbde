/*
 * Checks the level helpers at the values where their rules matter: silence and not-a-number,
 * halves and ties, wrapping differences, and a vertical line.
 */
#include "core/mlevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST (MLevels, DecibelsAndGains)
{
	EXPECT_DOUBLE_EQ (dbToGain (0), 1);
	// -6 dB is 10 to the power -0.3, slightly more than one half, so it is compared within a
	// tolerance.
	EXPECT_NEAR (dbToGain (-6), 0.5011872336272722, 1e-15);
	EXPECT_DOUBLE_EQ (dbToGain (20), 10);
	EXPECT_DOUBLE_EQ (gainToDb (1), 0);
	EXPECT_EQ (gainToDb (0), -1000);
	EXPECT_EQ (gainToDb (-0.5), -1000);
	EXPECT_NEAR (gainToDb (0.5), -6.020599913279624, 1e-13);
	EXPECT_EQ (gainToDb (std::nan ("")), -1000);  // no level: the floor, like 0
}

TEST (MLevels, RoundingAndNearer)
{
	EXPECT_EQ (roundToNearest (2.5), 3);
	// Adding 0.5 gives -2, which floor leaves alone; -2.6 becomes -2.1 and drops to -3.
	EXPECT_EQ (roundToNearest (-2.5), -2);
	EXPECT_EQ (roundToNearest (-2.6), -3);
	EXPECT_EQ (roundToNearest (2.5f), 3.f);
	EXPECT_EQ (roundToNearest (-2.5f), -2.f);
	EXPECT_EQ (nearerOf (1., 3., 2.), 1.);  // a tie keeps the first
	EXPECT_EQ (nearerOf (1., 3., 2.5), 3.);
	EXPECT_EQ (nearerOf (int32 (1), int32 (3), int32 (2)), 1);
	EXPECT_EQ (nearerOf (int32 (1), int32 (3), int32 (3)), 3);
	// These values need more than 32 bits: cut to int32 they would all be 0.
	EXPECT_EQ (nearerOf (int64 (1) << 40, int64 (3) << 40, int64 (2) << 40), int64 (1) << 40);
	// Differences that wrap stay defined.
	nearerOf (std::numeric_limits<int32>::min (), std::numeric_limits<int32>::max (), int32 (0));
}

TEST (MLevels, LinesAndLogarithms)
{
	double slope = 0, intercept = 0;
	lineThroughPoints (slope, intercept, 0, 1, 2, 5);
	EXPECT_EQ (slope, 2);
	EXPECT_EQ (intercept, 1);
	EXPECT_EQ (evaluateLineAt (3, 0, 1, 2, 5), 7);
	// Equal x with different y divides 4 by 0, hence the infinite slope.
	lineThroughPoints (slope, intercept, 1, 1, 1, 5);
	EXPECT_TRUE (std::isinf (slope));
	EXPECT_DOUBLE_EQ (log2Of (8.0), 3);
	EXPECT_FLOAT_EQ (log2Of (0.25f), -2);
}

} // namespace
