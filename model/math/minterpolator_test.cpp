/*
 * Exercises the curve classes through point edits, rescaling, evaluation, comparison and storage.
 * Curves are built by inserting points one at a time, which leaves both ranges at 0..1 and derives
 * nothing, so the power rule cases set the range fields, add points and call recalculate before
 * they evaluate. Each test makes its own curves and shares none with the others. Within a test the
 * cursor inside a curve carries over from one evaluation to the next, so the order of the
 * evaluated positions is part of what is checked.
 */
#include "model/math/minterpolator.h"

#include "core/iptr.h"
#include "model/modelarchive_testsupport.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// Goes through addPoint, so the list may come in any order and a repeated x is dropped without
// notice. It does not call recalculate: a power curve made here keeps exponent 0 until the test
// does.
template <class Curve> IPtr<Curve> curveOf (std::initializer_list<MPoint> points)
{
	auto curve = adoptPtr (new Curve);
	for (const MPoint& p : points)
		curve->addPoint (p);
	return curve;
}

std::vector<MInterpolator::Point> pointsOf (const MInterpolator& curve)
{
	std::vector<MInterpolator::Point> out;
	for (int32 i = 0; i < curve.getPointCount (); i++)
		out.push_back (curve.getPoint (i));
	return out;
}

// The tolerance is absolute and tighter than the 1e-10 of isEqual, and ranges are not compared.
// The count is checked first because the loop indexes both lists together.
bool samePoints (const MInterpolator& curve, std::vector<std::pair<double, double>> expected)
{
	auto points = pointsOf (curve);
	if (points.size () != expected.size ())
		return false;
	for (size_t i = 0; i < points.size (); i++)
		if (std::fabs (points[i].x - expected[i].first) > 1e-12 || std::fabs (points[i].y - expected[i].second) > 1e-12)
			return false;
	return true;
}

TEST (MInterpolator, OrderedInsertionsKeepOneXEach)
{
	auto curve = curveOf<MLinearInterpolator> ({{1, 1}, {3, 3}});
	EXPECT_EQ (curve->addPoint ({0, 0}), 0);   // before the first
	EXPECT_EQ (curve->addPoint ({2, 2}), 2);   // between
	EXPECT_EQ (curve->addPoint ({5, 5}), 4);   // after the last
	EXPECT_EQ (curve->addPoint ({2, 9}), -1);  // same x: refused, unchanged
	EXPECT_TRUE (samePoints (*curve, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 5}}));
	curve->setPoint ({2, 9});                  // same x: takes the value
	curve->setPoint ({4, 4});                  // new x: inserted in order
	EXPECT_TRUE (samePoints (*curve, {{0, 0}, {1, 1}, {2, 9}, {3, 3}, {4, 4}, {5, 5}}));
	// Moving a point onto another's x fails and leaves it where it was.
	EXPECT_EQ (curve->replacePoint (1, {3, 7}), -1);
	EXPECT_TRUE (samePoints (*curve, {{0, 0}, {1, 1}, {2, 9}, {3, 3}, {4, 4}, {5, 5}}));
	// The point at x 4 has index 4. Once it is taken out, 3.5 belongs after 3, which is index 4
	// again.
	EXPECT_EQ (curve->replacePointAt (4, {3.5, 7}), 4);
	EXPECT_EQ (curve->replaceMatchingPoint ({2, 9}, {2.5, 1}), 2);
	// Six points have the indices 0 to 5, so 6 is the first one out of bounds.
	EXPECT_FALSE (curve->removePoint (6));
	EXPECT_TRUE (samePoints (*curve, {{0, 0}, {1, 1}, {2.5, 1}, {3, 3}, {3.5, 7}, {5, 5}}));
}

TEST (MInterpolator, RescalingMapsRangesAndRefusesEmptyOnes)
{
	auto curve = curveOf<MLinearInterpolator> ({{0, 0}, {0.5, 0.25}, {1, 1}});
	EXPECT_FALSE (curve->setXRange (0, 1));  // unchanged
	EXPECT_FALSE (curve->setXRange (3, 3));  // to an empty range
	// The current range 0..1 is mapped onto 0..10, so x 0.5 becomes 5 while the y values stay.
	EXPECT_TRUE (curve->setXRange (0, 10));
	EXPECT_TRUE (samePoints (*curve, {{0, 0}, {5, 0.25}, {10, 1}}));
	// The x range is already 0..10, so only y moves: 0.25 doubles to 0.5. The result is still true
	// because one of the two rescalings changed something.
	EXPECT_TRUE (curve->setRange (0, 10, 0, 2));
	EXPECT_TRUE (samePoints (*curve, {{0, 0}, {5, 0.5}, {10, 2}}));
	// Writing the field directly moves no points. It leaves a range of width 0, from which no
	// scale can be formed.
	curve->xMax = curve->xMin;  // from an empty range
	EXPECT_FALSE (curve->setXRange (0, 4));
	auto empty = adoptPtr (new MLinearInterpolator);
	empty->fitRangeToPoints ();
	// With no points to narrow them, the extremes stay inverted, the minimum above the maximum.
	// Callers must not take this for a usable range.
	EXPECT_EQ (empty->xMin, DBL_MAX);
	EXPECT_EQ (empty->xMax, -DBL_MAX);

	auto reversed = curveOf<MLinearInterpolator> ({{0, 1}, {0.25, 2}, {1, 3}});
	// Each x becomes 1 - x and keeps its y, so (0.25, 2) lands at 0.75, and the points are in
	// ascending order again afterwards.
	reversed->reverse ();
	EXPECT_TRUE (samePoints (*reversed, {{0, 3}, {0.75, 2}, {1, 1}}));
}

TEST (MInterpolator, RulesEvaluate)
{
	auto step = curveOf<MStepInterpolator> ({{0, 1}, {1, 2}});
	auto linear = curveOf<MLinearInterpolator> ({{0, 0}, {1, 1}});
	auto single = curveOf<MLinearInterpolator> ({{3, 5}});
	auto none = adoptPtr (new MLinearInterpolator);
	auto constant = adoptPtr (new MConstantInterpolator (0.3));
	// The table runs in order and the entries of one curve share its cursor, so the linear curve
	// is asked beyond its end, before its start and then inside. With slope 1 it gives 2 at x 2
	// and -1 at x -1, as lines are extended and not clamped.
	struct Case
	{
		MInterpolator* curve;
		double x;
		double value;
	} cases[] = {
	    {step.get (), -5, 1},  {step.get (), 0.5, 1},  {step.get (), 1, 2},    {step.get (), 7, 2},
	    {linear.get (), 2, 2}, {linear.get (), -1, -1}, {linear.get (), 0.25, 0.25}, {single.get (), -9, 5},
	    {single.get (), 9, 5}, {none.get (), 1, 0},     {constant.get (), 4, 0.3},
	};
	for (const Case& c : cases)
		EXPECT_DOUBLE_EQ (c.curve->evaluate (c.x), c.value) << c.curve->getClassName () << " at " << c.x;
}

TEST (MInterpolator, CursorSearchGivesTheFreshSearchesResults)
{
	// The 200 points lie 0.5 apart from x 0 to 99.5. The steps of 0.37 are shorter than a segment,
	// so the curve's own cursor moves on by at most one point at a time, and the walk starts
	// before the first point and ends beyond the last.
	auto walked = adoptPtr (new MLinearInterpolator);
	for (int32 i = 0; i < 200; i++)
		walked->addPoint ({i * 0.5, std::sin (i * 0.1)});
	for (double x = -3; x < 110; x += 0.37)
	{
		// A cursor starting at 0 for each x has no history, which makes its result the reference
		// for the cursor kept in the curve.
		int32 fresh = 0;
		double expected = walked->evaluateAt (fresh, x);
		EXPECT_DOUBLE_EQ (walked->evaluate (x), expected) << x;
	}
	// Jumps back beyond five steps bisect.
	for (double x : {90., 3., 60., 0.2, 99.5})
	{
		// The positions lie at the indices 180, 6, 120, 0 and 199, so the kept cursor has to
		// travel far in both directions. The last one falls exactly on the final point.
		int32 fresh = 0;
		EXPECT_DOUBLE_EQ (walked->evaluate (x), walked->evaluateAt (fresh, x)) << x;
	}
}

TEST (MInterpolator, PowerRulesFollowTheirMiddlePoint)
{
	auto power = adoptPtr (new MPowerInterpolator);
	// The fields are set directly and before the points are added, so the coordinates below count
	// as positions in 0..100 and nothing is rescaled.
	power->xMax = power->yMax = 100;
	for (MPoint p : {MPoint (0, 0), MPoint (25, 50), MPoint (100, 100)})
		power->addPoint (p);
	power->recalculate ();
	// The middle point lies at 0.25 of the x range and 0.5 of the y range, so the exponent is
	// log(0.5) / log(0.25) = 0.5.
	EXPECT_NEAR (power->exponent, 0.5, 1e-12);
	// A position before the range is clamped to t = 0, and 0 to the power 0.5 gives yMin.
	EXPECT_DOUBLE_EQ (power->evaluate (-10), 0);

	auto inverted = adoptPtr (new MPowerInterpolator);
	// The outer pair falls from 100 to 0, so the rule works with 1 - t. The middle point at t =
	// 0.75 gives 0.25, and with the value 0.5 the exponent is again 0.5.
	inverted->xMax = inverted->yMax = 100;
	for (MPoint p : {MPoint (0, 100), MPoint (75, 50), MPoint (100, 0)})
		inverted->addPoint (p);
	inverted->recalculate ();
	EXPECT_TRUE (inverted->inverted);
	EXPECT_NEAR (inverted->exponent, 0.5, 1e-12);
	// The same object now gets a rising outer pair. A falling pair sets the inversion but a rising
	// one does not clear it, so the state of the curve depends on the points it had before.
	inverted->removeAllPoints ();
	for (MPoint p : {MPoint (0, 0), MPoint (25, 50), MPoint (100, 100)})
		inverted->addPoint (p);
	inverted->recalculate ();
	EXPECT_TRUE (inverted->inverted);
	// Still inverted, the middle point at t = 0.25 counts as 0.75, which gives an exponent of
	// about 2.41. The curve passes through (25, 50) but falls from 100 to 0, against its outer
	// points.
	EXPECT_NEAR (inverted->exponent, std::log (0.5) / std::log (0.75), 1e-12);
	EXPECT_NEAR (inverted->evaluate (0), 100, 1e-9);
	EXPECT_NEAR (inverted->evaluate (25), 50, 1e-9);
	EXPECT_NEAR (inverted->evaluate (100), 0, 1e-9);

	auto equal = adoptPtr (new MEqualPowerInterpolator);
	equal->xMax = equal->yMax = 100;
	for (MPoint p : {MPoint (0, 0), MPoint (50, 50), MPoint (100, 100)})
		equal->addPoint (p);
	equal->recalculate ();
	// Recalculation rewrites the stored middle point: its y of 50 becomes 100 * sqrt(1/2).
	EXPECT_DOUBLE_EQ (equal->getPoint (1).y, 70.71067811865476);
	// With the middle at x 50 the exponent is log(0.7071) / log(0.5) = 0.5, a square root: 0.25
	// gives 0.5 and 0.64 gives 0.8.
	EXPECT_NEAR (equal->evaluate (25), 50, 1e-9);
	EXPECT_NEAR (equal->evaluate (64), 80, 1e-9);

	// A middle point at or beyond an end of the range, or at the floor of the
	// values, has no finite exponent: the previous one stays.
	for (MPoint middle : {MPoint (0, 50), MPoint (100, 50), MPoint (-5, 50), MPoint (105, 50), MPoint (40, 0)})
	{
		auto bent = adoptPtr (new MPowerInterpolator);
		bent->xMax = bent->yMax = 100;
		// The outer points lie outside the range 0..100, so each middle x tried, from -5 to 105,
		// still sorts between them and keeps index 1.
		for (MPoint p : {MPoint (-10, 0), MPoint (25, 50), MPoint (110, 100)})
			bent->addPoint (p);
		// This first pass derives 0.5 from (25, 50). Without it there would be no earlier exponent
		// to recognise after the second pass.
		bent->recalculate ();
		ASSERT_EQ (bent->replacePoint (1, middle), 1);
		bent->recalculate ();
		EXPECT_NEAR (bent->exponent, 0.5, 1e-12) << middle.x << ", " << middle.y;
		EXPECT_TRUE (std::isfinite (bent->evaluate (50)));
	}

	// Two or four points: nothing derived.
	auto two = curveOf<MPowerInterpolator> ({{0, 1}, {1, 0}});
	// The pair falls, which would invert a curve of three points. Here both fields keep their
	// initial values.
	two->recalculate ();
	EXPECT_FALSE (two->inverted);
	EXPECT_EQ (two->exponent, 0);
}

TEST (MInterpolator, EqualityHasATolerance)
{
	auto a = curveOf<MLinearInterpolator> ({{0, 0}, {1, 1}});
	// The ranges are 1 wide, so a difference of 1e-12 is inside the tolerance of 1e-10 and the
	// 1e-8 of the next curve is outside.
	auto b = curveOf<MLinearInterpolator> ({{0, 0}, {1 + 1e-12, 1}});
	auto c = curveOf<MLinearInterpolator> ({{0, 0}, {1 + 1e-8, 1}});
	auto step = curveOf<MStepInterpolator> ({{0, 0}, {1, 1}});
	EXPECT_TRUE (a->isEqual (b.get ()));
	EXPECT_FALSE (a->isEqual (c.get ()));
	// The points are identical; the class alone makes the two differ.
	EXPECT_FALSE (a->isEqual (step.get ()));
}

// Binary form: count, points, range; pinned big-endian bytes.
TEST (MInterpolator, StoredFormsRoundTrip)
{
	auto curve = curveOf<MLinearInterpolator> ({{0, 1}, {0.5, 0.5}});
	curve->setRange (0, 4, 0, 1);  // x times four
	modeltest::Records expected;
	int32 at = expected.open (&MLinearInterpolator::metaClass);
	// The count comes first, then the points as pairs (0, 1) and (2, 0.5), then xMin, xMax, yMin
	// and yMax. The stored x is the rescaled 2, not the 0.5 that was inserted.
	expected.add (vdtest::join ({vdtest::be32 (2), modeltest::beDouble (0), modeltest::beDouble (1),
	                             modeltest::beDouble (2), modeltest::beDouble (0.5), modeltest::beDouble (0),
	                             modeltest::beDouble (4), modeltest::beDouble (0), modeltest::beDouble (1)}));
	expected.close (at);
	std::vector<uint8> bytes = modeltest::storeBigEndian (curve.get ());
	EXPECT_EQ (bytes, expected.bytes);
	auto back = modeltest::loadBigEndian<MLinearInterpolator> (bytes);
	ASSERT_TRUE (back);
	EXPECT_TRUE (back->isEqual (curve.get ()));
	// Equality looks at class and points, so the range needs a check of its own.
	EXPECT_EQ (back->xMax, 4);

	// A count the stream cannot hold fails the load.
	std::vector<uint8> lying = bytes;
	size_t countAt = lying.size () - (4 + 6 * 8 + 4 * 8);
	lying[countAt] = 0x7F;
	EXPECT_FALSE (modeltest::loadBigEndian<MLinearInterpolator> (lying));

	// Attributes append to the points present and keep the range.
	FAttributes set;
	ASSERT_TRUE (curve->storeAttributes (set));
	auto appended = curveOf<MLinearInterpolator> ({{-1, 0}});
	ASSERT_TRUE (appended->loadAttributes (set));
	EXPECT_TRUE (samePoints (*appended, {{-1, 0}, {0, 1}, {2, 0.5}}));
	// The range comes from the stored set and replaces the default 0..1, while the point at -1
	// stays where it was and is not rescaled.
	EXPECT_EQ (appended->xMax, 4);
}

// The attribute form as an XML document, pinned; read back from it.
TEST (MInterpolator, AttributeFormInXml)
{
	auto curve = curveOf<MLinearInterpolator> ({{0, 1}, {0.5, 0.25}});
	// Doubling the x range moves the second point from 0.5 to 1, the value expected in the
	// document.
	curve->setRange (0, 2, 0, 1);
	FAttributes set;
	ASSERT_TRUE (curve->storeAttributes (set));
	FMemoryStream stream;
	ASSERT_TRUE (FXmlArchive (&stream, FXmlArchive::kWrite).writeSet ("Curve", set));
	const std::string xml (reinterpret_cast<const char*> (stream.getData ()), size_t (stream.getSize ()));
	const std::string expected = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r<Curve>\r"
	                             "   <list name=\"Points\" type=\"list\">\r"
	                             "      <item>\r"
	                             "         <float name=\"X\" value=\"0\"/>\r"
	                             "         <float name=\"Y\" value=\"1\"/>\r"
	                             "      </item>\r"
	                             "      <item>\r"
	                             "         <float name=\"X\" value=\"1\"/>\r"
	                             "         <float name=\"Y\" value=\"0.25\"/>\r"
	                             "      </item>\r"
	                             "   </list>\r"
	                             "   <float name=\"XMin\" value=\"0\"/>\r"
	                             "   <float name=\"XMax\" value=\"2\"/>\r"
	                             "   <float name=\"YMin\" value=\"0\"/>\r"
	                             "   <float name=\"YMax\" value=\"1\"/>\r"
	                             "</Curve>";
	// Only the beginning is compared, so whatever follows the closing tag is not pinned.
	EXPECT_EQ (xml.substr (0, expected.size ()), expected);
	// Writing left the stream position behind the document; reading has to start at its beginning.
	stream.rewind ();
	FAttributes back;
	ASSERT_TRUE (FXmlArchive (&stream, FXmlArchive::kRead).readSet ("Curve", back));
	// Loading attributes appends, so the curve must be empty for the result to equal the source.
	auto loaded = adoptPtr (new MLinearInterpolator);
	ASSERT_TRUE (loaded->loadAttributes (back));
	EXPECT_TRUE (loaded->isEqual (curve.get ()));
	EXPECT_EQ (loaded->xMax, 2);
}

} // namespace
