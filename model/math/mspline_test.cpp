/*
 * Checks the three splines against values worked out by hand and against the properties that
 * define them: smooth joins, no overshoot, monotone rise. Most tests build a curve with splineOf
 * and compare it through splineExpectValues. The others add points directly, to control when
 * recalculate runs or to use generated data. Copying, loading and evaluation after points were
 * removed are covered as well.
 */
#include "model/math/mspline.h"

#include "core/iptr.h"
#include "model/modelarchive_testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// recalculate comes last because evaluation works from what it derives, not from the points alone.
// The range is given by the caller, not fitted, so a test can tell clamped values from extended
// ones.
template <class Curve> IPtr<Curve> splineOf (std::initializer_list<MPoint> points, double x0, double x1, double y0,
                                             double y1)
{
	auto curve = adoptPtr (new Curve);
	for (const MPoint& p : points)
		curve->addPoint (p);
	curve->xMin = x0;
	curve->xMax = x1;
	curve->yMin = y0;
	curve->yMax = y1;
	curve->recalculate ();
	return curve;
}

struct SplineCase
{
	double x;
	double value;
};

// The cases run in the listed order on one curve, so the cursor carries over from each to the
// next; lists that jump back and forth also exercise leaving its segment.
void splineExpectValues (MInterpolator& curve, std::initializer_list<SplineCase> cases)
{
	for (const SplineCase& c : cases)
		EXPECT_NEAR (curve.evaluate (c.x), c.value, 1e-12) << curve.getClassName () << " at " << c.x;
}

TEST (MSpline, NaturalSplineThroughItsPoints)
{
	auto three = splineOf<MSpline> ({{0, 0}, {1, 1}, {2, 0}}, 0, 2, 0, 1);
	ASSERT_EQ (three->getSegmentCount (), 2);
	// From the middle second derivative of -3: a = -3 / 6 and c = 1 + 3 / 6 in the first row, a =
	// 3 / 6 and b = -3 / 2 in the second.
	const double expected[2][4] = {{-0.5, 0, 1.5, 0}, {0.5, -1.5, 0, 1}};
	for (int32 i = 0; i < 2; i++)
	{
		EXPECT_DOUBLE_EQ (three->coefficientA (i), expected[i][0]);
		EXPECT_DOUBLE_EQ (three->coefficientB (i), expected[i][1]);
		EXPECT_DOUBLE_EQ (three->coefficientC (i), expected[i][2]);
		EXPECT_DOUBLE_EQ (three->coefficientD (i), expected[i][3]);
	}
	// -1 and 3 lie outside the points and follow the end cubics: at 3, dx is 2 and 0.5 * 8 - 1.5 *
	// 4 + 1 = -1.
	splineExpectValues (*three, {{0.5, 0.6875}, {1.5, 0.6875}, {-1, -1}, {3, -1}, {0, 0}, {1, 1}, {2, 0}});

	// Three segments are the fewest that go through the elimination loops.
	auto four = splineOf<MSpline> ({{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 0, 3, 0, 1);
	splineExpectValues (*four, {{0.5, 0.75}, {1.5, 0.5}, {2.5, 0.25}, {3, 1}});
	auto framed = splineOf<MFramedSpline> ({{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 0, 3, 0, 1);
	// Unclamped, the curve would be -1 at x = -1 and 2 at x = 4.
	splineExpectValues (*framed, {{-1, 0}, {0.5, 0.75}, {4, 1}});
}

// Against an independent solve: through every point, value, slope and
// curvature continuous at every join, curvature 0 at both ends.
TEST (MSpline, NaturalSplineJoinsSmoothly)
{
	auto curve = adoptPtr (new MSpline);
	// The sine makes the spacing uneven, yet x keeps rising: it changes a step of 0.7 by less than
	// 0.2.
	for (int32 i = 0; i < 12; i++)
		curve->addPoint ({i * 0.7 + std::sin (i) * 0.2, std::cos (i * 1.3)});
	curve->recalculate ();
	const int32 n = curve->getSegmentCount ();
	auto cubic = [&] (int32 i, double dx, int32 derivative) {
		double a = curve->coefficientA (i), b = curve->coefficientB (i), c = curve->coefficientC (i);
		if (derivative == 1)
			return (3 * a * dx + 2 * b) * dx + c;
		if (derivative == 2)
			return 6 * a * dx + 2 * b;
		return ((a * dx + b) * dx + c) * dx + curve->coefficientD (i);
	};
	for (int32 i = 0; i < n; i++)
	{
		const double h = curve->getPoint (i + 1).x - curve->getPoint (i).x;
		EXPECT_NEAR (cubic (i, 0, 0), curve->getPoint (i).y, 1e-12);
		EXPECT_NEAR (cubic (i, h, 0), curve->getPoint (i + 1).y, 1e-12);
		// The last segment has no join to its right. Continuity of the value itself follows from
		// the two checks above.
		if (i + 1 < n)
		{
			for (int32 derivative : {1, 2})
				EXPECT_NEAR (cubic (i, h, derivative), cubic (i + 1, 0, derivative), 1e-9) << i;
		}
	}
	EXPECT_NEAR (cubic (0, 0, 2), 0, 1e-12);
	EXPECT_NEAR (cubic (n - 1, curve->getPoint (n).x - curve->getPoint (n - 1).x, 2), 0, 1e-9);
}

TEST (MSpline, ConstrainedSplineNeverOvershoots)
{
	// Both inner slopes are 0 beside the flat run, so the middle segment stays at 1. The first has
	// slopes 1.5 and 0, giving 1.5 * 0.5 - 0.5 * 0.125 = 0.6875.
	auto flat = splineOf<MConstrainedSpline> ({{0, 0}, {1, 1}, {2, 1}, {3, 2}}, 0, 3, 0, 2);
	splineExpectValues (*flat, {{0.5, 0.6875}, {1.25, 1}, {1.5, 1}, {1.75, 1}, {2.5, 1.3125}, {3, 2}});
	auto peak = splineOf<MConstrainedSpline> ({{0, 0}, {1, 2}, {2, 0}}, 0, 2, 0, 2);
	// At 5 the result is yMax = 2, although the curve itself comes down to 0 at its last point.
	splineExpectValues (*peak, {{0.5, 1.375}, {1.5, 1.375}, {-1, 0}, {5, 2}, {1, 2}});

	// Monotone data gives a monotone curve within every segment.
	auto rising = adoptPtr (new MConstrainedSpline);
	const double ys[] = {0, 0.1, 0.15, 0.9, 0.95, 3, 3, 3.2};
	for (int32 i = 0; i < 8; i++)
		rising->addPoint ({double (i * i), ys[i]});
	// The range has to cover 0 to 49, since outside it the constrained spline returns yMin or
	// yMax, not the curve.
	rising->fitRangeToPoints ();
	rising->recalculate ();
	double previous = rising->evaluate (0);
	for (double x = 0.01; x <= 49; x += 0.01)
	{
		double v = rising->evaluate (x);
		ASSERT_GE (v, previous - 1e-12) << x;
		previous = v;
	}
	for (int32 i = 0; i < 8; i++)
		EXPECT_NEAR (rising->evaluate (i * i), ys[i], 1e-9);
}

TEST (MSpline, FewPointsAndStaleCounts)
{
	// Before a recalculation, and with fewer than two points: x itself.
	auto fresh = adoptPtr (new MSpline);
	fresh->addPoint ({0, 5});
	fresh->addPoint ({1, 6});
	// Without recalculate the segment count is still 0; the line through the points would give
	// 5.25.
	EXPECT_EQ (fresh->evaluate (0.25), 0.25);
	// Two points: the straight line (framed: clamped; constrained: ends held).
	auto line = splineOf<MSpline> ({{0, 0}, {2, 1}}, 0, 2, 0, 1);
	auto framed = splineOf<MFramedSpline> ({{0, 0}, {2, 1}}, 0, 2, 0, 1);
	auto constrained = splineOf<MConstrainedSpline> ({{0, 0}, {2, 1}}, 0, 2, 0, 1);
	splineExpectValues (*line, {{1, 0.5}, {4, 2}, {-2, -1}});
	splineExpectValues (*framed, {{1, 0.5}, {4, 1}, {-2, 0}});
	splineExpectValues (*constrained, {{1, 0.5}, {4, 1}, {-2, 0}});

	// Removing points: the segment count follows at the next recalculation,
	// and a stale spline never reads beyond its coefficients.
	auto shrinking = splineOf<MSpline> ({{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 0}}, 0, 4, 0, 1);
	// The higher index goes first, so that 3 still names the intended point.
	shrinking->removePoint (4);
	shrinking->removePoint (3);
	// No values are compared: three points remain against coefficients for four segments, and the
	// calls must only stay within both.
	for (double x : {-1., 0.5, 2.5, 9.})
		shrinking->evaluate (x);
	shrinking->recalculate ();
	EXPECT_EQ (shrinking->getSegmentCount (), 2);
	shrinking->removePoint (2);
	shrinking->recalculate ();
	EXPECT_EQ (shrinking->getSegmentCount (), 1);
	EXPECT_DOUBLE_EQ (shrinking->evaluate (0.5), 0.5);
	shrinking->removeAllPoints ();
	EXPECT_EQ (shrinking->evaluate (0.5), 0.);  // stale count, empty search
	shrinking->recalculate ();
	EXPECT_EQ (shrinking->evaluate (0.5), 0.5);
}

TEST (MSpline, CopiesAndStoredForm)
{
	auto curve = splineOf<MFramedSpline> ({{0, 0}, {1, 1}, {2, 0}, {3, 1}}, 0, 3, 0, 1);
	IPtr<MFramedSpline> copy = adoptPtr (curve->clone ());
	// The count arrives with the copy; the test does not recalculate it.
	EXPECT_EQ (copy->getSegmentCount (), 3);
	EXPECT_EQ (copy->evaluate (1.5), curve->evaluate (1.5));
	EXPECT_TRUE (copy->isTypeOf ("MSpline"));
	EXPECT_FALSE (copy->isEqual (adoptPtr (new MSpline).get ()));
	// A binary load recalculates.
	auto back = modeltest::loadBigEndian<MFramedSpline> (modeltest::storeBigEndian (curve.get ()));
	ASSERT_TRUE (back);
	EXPECT_EQ (back->getSegmentCount (), 3);
	EXPECT_NEAR (back->evaluate (1.5), 0.5, 1e-12);
}

} // namespace
