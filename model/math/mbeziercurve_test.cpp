/*
 * Checks cubic segments for joint upkeep, hit tests, drawn chords and stored bytes, against points
 * worked out by hand on small integer coordinates. BezierChain supplies three linked segments and
 * bezierPointOf reads their points back by index. The edits on one chain build on one another, so
 * their order matters. The storage test compares a big-endian record byte by byte, then loads it
 * whole and cut short.
 */
#include "model/math/mbeziercurve.h"

#include "core/iptr.h"
#include "model/math/beziertestsupport.h"
#include "model/modelarchive_testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using beziertest::bezierOf;

// Returns a copy, because the getters hand back a reference to the local p. Indexes 0 to 2 are the
// start and the two control points; every other value gives the end.
UPoint bezierPointOf (const MBezierCurve& curve, int32 which)
{
	UPoint p;
	switch (which)
	{
		case 0: return curve.getStartPoint (p);
		case 1: return curve.getControlPoint1 (p);
		case 2: return curve.getControlPoint2 (p);
		default: return curve.getEndPoint (p);
	}
}

// Three segments in a row, linked both ways.
struct BezierChain
{
	IPtr<MBezierCurve> first = bezierOf ({0, 0}, {10, 10}, {20, 10}, {30, 0});
	IPtr<MBezierCurve> second = bezierOf ({30, 0}, {40, -10}, {50, -10}, {60, 0});
	IPtr<MBezierCurve> third = bezierOf ({60, 0}, {70, 10}, {80, 10}, {90, 0});

	// Each direction of a link takes its own call. The points already fit, so linking moves
	// nothing: 2 * (30, 0) - (20, 10) is (40, -10), the second segment's own first control point.
	BezierChain ()
	{
		first->setNext (second.get ());
		second->setPrevious (first.get ());
		second->setNext (third.get ());
		third->setPrevious (second.get ());
	}
};

TEST (MBezierCurve, JointsStayClosedAndSmooth)
{
	BezierChain chain;
	// A control point mirrors the neighbour's through the shared point; the
	// third segment stays.
	chain.second->placeControlPoint1 ({36, -4});
	// Mirrored through the joint (30, 0): 60 - 36 = 24 and 0 - (-4) = 4.
	EXPECT_EQ (bezierPointOf (*chain.first, 2), UPoint (24, 4));
	EXPECT_EQ (bezierPointOf (*chain.third, 1), UPoint (70, 10));
	EXPECT_FALSE (chain.first->isBusy ());

	// Moving a start point by (5, 0) drags the joint and both control points.
	chain.second->placeStartPoint ({35, 0});
	EXPECT_EQ (bezierPointOf (*chain.first, 3), UPoint (35, 0));
	EXPECT_EQ (bezierPointOf (*chain.first, 2), UPoint (29, 4));
	EXPECT_EQ (bezierPointOf (*chain.second, 1), UPoint (41, -4));
	EXPECT_FALSE (chain.first->isBusy ());
	// The previous one still follows later edits of its own neighbours.
	chain.third->placeStartPoint ({62, 0});
	// The joint moves by 2, so this end goes from 60 to 62 and the control point beside it from 50
	// to 52.
	EXPECT_EQ (bezierPointOf (*chain.second, 3), UPoint (62, 0));
	EXPECT_EQ (bezierPointOf (*chain.second, 2), UPoint (52, -10));

	// Joined control points move together.
	auto joined = bezierOf ({0, 0}, {10, 10}, {20, 10}, {30, 0});
	joined->setJoined (true, true);
	EXPECT_EQ (bezierPointOf (*joined, 2), UPoint (10, 10));
	joined->placeControlPoint2 ({15, 20});
	EXPECT_EQ (bezierPointOf (*joined, 1), UPoint (15, 20));
	joined->placeControlPoint1 ({5, 5});
	EXPECT_EQ (bezierPointOf (*joined, 2), UPoint (5, 5));

	auto lead = bezierOf ({0, 0}, {2, 2}, {8, 2}, {10, 0});
	auto follow = adoptPtr (new MBezierCurve);
	EXPECT_TRUE (lead->setNext (follow.get ()));
	EXPECT_EQ (bezierPointOf (*follow, 0), UPoint (10, 0));
	// 2 * (10, 0) - (8, 2) = (12, -2), whatever point follow held before.
	EXPECT_EQ (bezierPointOf (*follow, 1), UPoint (12, -2));

	// Moving a linked segment shifts every point once.
	BezierChain moved;
	moved.second->moveBy (3, 4);
	EXPECT_EQ (bezierPointOf (*moved.second, 0), UPoint (33, 4));
	// Placing the start already drags this point from (40, -10) to (43, -6); its own placing must
	// land there again, not at (46, -2).
	EXPECT_EQ (bezierPointOf (*moved.second, 1), UPoint (43, -6));
	EXPECT_EQ (bezierPointOf (*moved.second, 2), UPoint (53, -6));
	EXPECT_EQ (bezierPointOf (*moved.second, 3), UPoint (63, 4));
	EXPECT_EQ (bezierPointOf (*moved.first, 3), UPoint (33, 4));
	EXPECT_EQ (bezierPointOf (*moved.third, 0), UPoint (63, 4));
	// Coordinates at the edge of the range saturate.
	auto edge = bezierOf ({INT32_MAX, 0}, {0, 0}, {0, 0}, {INT32_MIN, 0});
	edge->moveBy (10, 0);
	EXPECT_EQ (bezierPointOf (*edge, 0), UPoint (INT32_MAX, 0));
}

TEST (MBezierCurve, HitsBoundsAndChords)
{
	auto straight = bezierOf ({0, 0}, {33, 0}, {66, 0}, {100, 0});
	// The tolerance is inclusive and also reaches past the ends: 2 pixels off hits, 3 pixels off
	// misses.
	EXPECT_TRUE (straight->hitTest ({50, 2}, 2));
	EXPECT_TRUE (straight->hitTest ({-2, 0}, 2));
	EXPECT_FALSE (straight->hitTest ({50, 3}, 2));
	EXPECT_FALSE (straight->hitTest ({103, 0}, 2));
	auto arch = bezierOf ({0, 0}, {0, 100}, {100, 100}, {100, 0});
	// At t = 1/2 the arch peaks at y = 3/4 * 100 = 75, so 70 and 80 lie 5 pixels off.
	EXPECT_TRUE (arch->hitTest ({50, 75}, 1));
	EXPECT_FALSE (arch->hitTest ({50, 70}, 1));
	EXPECT_FALSE (arch->hitTest ({50, 80}, 1));
	URect bounds;
	EXPECT_TRUE (arch->getBounds (bounds));
	// The box takes in the control points, so it reaches 100 although the curve stops at 75.
	EXPECT_EQ (bounds, URect (0, 0, 100, 100));

	std::vector<MBezierCurveAbstract::Chord> chords;
	arch->getChords (3, 1, chords);
	ASSERT_EQ (chords.size (), 16u);
	EXPECT_EQ (chords.front ().from, Point (0, 0));
	EXPECT_EQ (chords.back ().to, Point (100, 0));
	for (size_t i = 1; i < chords.size (); i++)
		EXPECT_EQ (chords[i].from, chords[i - 1].to) << "a closed polyline, " << i;
	arch->getChords (2, 3, chords);
	EXPECT_EQ (chords.size (), 3u * 8) << "three curves of 8 chords, the list replaced";
	// The fan: each curve's control points one pixel further out.
	UPoint offset, foot;
	double length = 0;
	MBezierCurveAbstract::offsetFromChord ({30, 40}, {0, 0}, {100, 0}, offset, foot, length);
	EXPECT_EQ (foot, UPoint (30, 0));
	EXPECT_EQ (offset, UPoint (0, 40));
	EXPECT_EQ (length, 40);

	// Dashes: along a straight line of 96 pixels in 16 chords of 6, dashes
	// of 24 keep the chords whose running end lies at most 24 into each 48.
	auto even = bezierOf ({0, 0}, {32, 0}, {64, 0}, {96, 0});
	// Evenly spaced control points give x = 96 t, hence equal chords. Ends 30 to 42 and 78 to 90
	// fall into the gaps, while 48 and 96 are 0 into a period and stay.
	even->getDashedChords (3, 24, chords);
	const std::vector<int32> keptEnds = {6, 12, 18, 24, 48, 54, 60, 66, 72, 96};
	ASSERT_EQ (chords.size (), keptEnds.size ());
	for (size_t i = 0; i < keptEnds.size (); i++)
		EXPECT_EQ (chords[i].to, Point (keptEnds[i], 0)) << i;
	straight->getDashedChords (3, 0, chords); // no dash length: solid
	EXPECT_EQ (chords.size (), 16u);
}

TEST (MBezierCurve, StoredForm)
{
	auto curve = bezierOf ({1, -2}, {3, 4}, {-5, 6}, {7, 8});
	// With false the first control point goes onto the second, (3, 4) becoming (-5, 6), so the
	// expected record holds that pair twice.
	curve->setJoined (true, false);
	IPtr<MBezierCurve> copy = adoptPtr (curve->clone ());
	EXPECT_TRUE (copy->isJoined ());
	EXPECT_EQ (bezierPointOf (*copy, 2), UPoint (-5, 6));
	modeltest::Records expected;
	int32 at = expected.open (&MBezierCurve::metaClass);
	expected.add (vdtest::join ({vdtest::be32 (1), vdtest::be32 (-2), vdtest::be32 (-5), vdtest::be32 (6),
	                             vdtest::be32 (-5), vdtest::be32 (6), vdtest::be32 (7), vdtest::be32 (8),
	                             {0, 1}}));
	expected.close (at);
	std::vector<uint8> bytes = modeltest::storeBigEndian (curve.get ());
	EXPECT_EQ (bytes, expected.bytes);
	auto back = modeltest::loadBigEndian<MBezierCurve> (bytes);
	ASSERT_TRUE (back);
	EXPECT_TRUE (back->isJoined ());
	EXPECT_EQ (bezierPointOf (*back, 3), UPoint (7, 8));
	// A record seven bytes short must be refused, not loaded as a partly filled curve.
	std::vector<uint8> cut (bytes.begin (), bytes.end () - 7);
	EXPECT_FALSE (modeltest::loadBigEndian<MBezierCurve> (cut));
}

} // namespace
