// The repeat engine: bars of a signature, the rounding to whole bars and
// the copies of a fill loop.
#include "editors/timeviews/mrepeatengine.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

TEST (RepeatEngine, BarsRoundWithinFifteenTicksAndTheLoopCutsItsLastCopy)
{
	struct BarCase
	{
		int32 numerator, denominator, ticks;
	};
	for (const BarCase& c : {BarCase {4, 4, 1920}, BarCase {6, 8, 1440}, BarCase {3, 4, 1440}, BarCase {7, 0, 1920}})
		EXPECT_EQ (repeatengine::barTicks (c.numerator, c.denominator), c.ticks) << c.numerator << "/" << c.denominator;

	struct RoundCase
	{
		double ticks, rounded;
	};
	for (const RoundCase& c : {RoundCase {1910., 1920.}, RoundCase {1930., 1920.}, RoundCase {1900., 1900.},
	                           RoundCase {3835., 3840.}, RoundCase {2880., 2880.}, RoundCase {5., 0.}})
		EXPECT_DOUBLE_EQ (repeatengine::roundToBars (c.ticks, 1920), c.rounded) << c.ticks;

	// A 3 s copy over a 10 s loop: at 0, 3, 6 and 9 s, the last 1 s long.
	std::vector<std::pair<double, double>> placed;
	EXPECT_EQ (repeatengine::forEachLoopCopy (20., 30., 3., [&] (double at, double length) {
		placed.emplace_back (at, length);
		return true;
	}), 4);
	EXPECT_EQ (placed, (std::vector<std::pair<double, double>> {{20., 3.}, {23., 3.}, {26., 3.}, {29., 1.}}));
	EXPECT_EQ (repeatengine::forEachLoopCopy (0., 10., 0.0001, [] (double, double) { return true; }), 0)
	    << "no length, no copies";
	EXPECT_EQ (repeatengine::forEachLoopCopy (5., 5., 1., [] (double, double) { return true; }), 0);
}
