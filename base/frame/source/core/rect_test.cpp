#include "core/rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

static std::ostream& operator<< (std::ostream& out, const Rect& r)
{
	return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

static std::ostream& operator<< (std::ostream& out, const Point& p)
{
	return out << "(" << p.x << ", " << p.y << ")";
}

TEST (Rect, HalfOpenAreaAndEmptiness)
{
	const Rect r (0, 0, 10, 10);
	EXPECT_TRUE (r.contains (Point (0, 0)));
	EXPECT_TRUE (r.contains (Point (9, 9)));
	EXPECT_FALSE (r.contains (Point (10, 5)));
	EXPECT_FALSE (r.contains (Point (5, 10)));
	EXPECT_TRUE (Point (3, 3).isInside (r));
	EXPECT_TRUE (r.containsBoth (Point (1, 1), Point (2, 2)));
	EXPECT_FALSE (r.containsBoth (Point (1, 1), Point (-1, 2)));
	EXPECT_FALSE (r.isEmpty ());
	EXPECT_TRUE (Rect (5, 5, 5, 9).isEmpty ());
	EXPECT_TRUE (Rect (5, 9, 6, 3).isEmpty ()); // reversed: not normalised
	EXPECT_TRUE (r.containsRect (r));
	EXPECT_FALSE (r.containsRect (Rect (1, 1, 11, 5)));
	EXPECT_TRUE (r.differs (Rect (0, 0, 10, 11)));
}

TEST (Rect, OverlapsIntersectionsAndUnions)
{
	const Rect a (0, 0, 10, 10), touching (10, 0, 20, 10);
	EXPECT_TRUE (a.intersects (touching));
	EXPECT_EQ (a.overlapWidth (touching), 0);
	EXPECT_EQ (a.overlapHeight (touching), 10);
	Rect common;
	EXPECT_TRUE (a.intersect (touching, common));
	EXPECT_EQ (common, Rect (10, 0, 10, 10));

	Rect apart (6, 6, 9, 9);
	common = Rect (1, 1, 2, 2);
	EXPECT_FALSE (Rect (0, 0, 5, 5).intersect (apart, common));
	EXPECT_EQ (common, Rect ());
	EXPECT_FALSE (Rect (0, 0, 5, 5).intersects (apart));
	EXPECT_TRUE (Rect (0, 0, 5, 5).overlapsVertically (Rect (8, 2, 9, 3)));
	EXPECT_EQ (Rect (0, 0, 5, 5).overlapWidth (apart), 0);

	Rect self (0, 0, 8, 8);
	EXPECT_TRUE (self.intersect (Rect (4, 2, 12, 6), self)); // into itself
	EXPECT_EQ (self, Rect (4, 2, 8, 6));

	Rect empty;
	EXPECT_TRUE (empty.unite (Rect (1, 2, 3, 4)));
	EXPECT_EQ (empty, Rect (1, 2, 3, 4));
	Rect kept (1, 2, 3, 4);
	EXPECT_FALSE (kept.unite (Rect ()));
	EXPECT_EQ (kept, Rect (1, 2, 3, 4));
	EXPECT_TRUE (kept.unite (Rect (-1, 5, 2, 9)));
	EXPECT_EQ (kept, Rect (-1, 2, 3, 9));
}

TEST (Rect, SubtractKeepsOneRectangle)
{
	struct Case
	{
		Rect minus;
		Rect result;
		bool left;
	};
	const Case cases[] = {
	    {{0, 5, 10, 20}, {0, 0, 10, 5}, true},   // the lower half goes
	    {{-1, -5, 11, 4}, {0, 4, 10, 10}, true}, // the upper part goes
	    {{7, -1, 12, 11}, {0, 0, 7, 10}, true},  // the right part goes
	    {{-3, 0, 2, 10}, {2, 0, 10, 10}, true},  // the left part goes
	    {{-5, -5, 20, 20}, {0, 0, 0, 0}, false}, // all of it
	    {{3, 3, 6, 6}, {0, 0, 10, 10}, true},    // a hole: unchanged
	    {{4, -2, 6, 12}, {0, 0, 4, 10}, true},   // a band through the full height: the left part stays
	    {{3, -2, 6, 4}, {0, 0, 10, 10}, true},   // a notch in the top edge: unchanged
	    {{20, 20, 30, 30}, {0, 0, 10, 10}, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.minus);
		Rect r (0, 0, 10, 10);
		EXPECT_EQ (r.subtract (c.minus), c.left);
		EXPECT_EQ (r, c.result);
	}
}

TEST (Rect, MovesCentresAndBounds)
{
	struct Case
	{
		Rect r, in, centred;
	};
	const Case centres[] = {
	    {{0, 0, 3, 3}, {0, 0, 10, 10}, {3, 3, 6, 6}},
	    {{0, 0, 5, 5}, {0, 0, 2, 2}, {-1, -1, 4, 4}},
	    {{7, 7, 11, 9}, {10, 20, 20, 40}, {13, 29, 17, 31}},
	};
	for (const Case& c : centres)
	{
		SCOPED_TRACE (c.r);
		Rect r (c.r);
		EXPECT_EQ (r.centerIn (c.in), c.centred);
	}

	Rect r (-5, 0, 5, 10);
	EXPECT_TRUE (r.moveInside (Rect (0, 0, 100, 100)));
	EXPECT_EQ (r, Rect (0, 0, 10, 10));
	Rect low (95, 95, 105, 110);
	EXPECT_FALSE (low.moveInside (Rect (0, 0, 100, 10))); // taller than the bounds
	EXPECT_TRUE (low.moveInside (Rect (0, 0, 100, 100)));
	EXPECT_EQ (low, Rect (90, 85, 100, 100));
	Rect wide (0, 0, 200, 5);
	EXPECT_FALSE (wide.moveInside (Rect (0, 0, 100, 100)));
	EXPECT_EQ (wide, Rect (0, 0, 200, 5));

	Rect m (1, 2, 4, 8);
	EXPECT_EQ (m.moveTo (Point (10, 20)), Rect (10, 20, 13, 26));
	EXPECT_EQ (m.inset (1), Rect (11, 21, 12, 25));
	EXPECT_EQ (m.inset (-1, -2), Rect (10, 19, 13, 27));
	EXPECT_EQ (m.inset (1, 2, 3, 4), Rect (11, 21, 10, 23));
	Rect copy;
	EXPECT_EQ (&m.copyTo (copy), &copy);
	EXPECT_EQ (copy, m);

	Point p (50, -3);
	EXPECT_TRUE (p.bound (Rect (0, 0, 10, 10)));
	EXPECT_EQ (p, Point (10, 0)); // on the right edge
	Point q (-4, 4);
	EXPECT_EQ (Rect (0, 0, 10, 10).bound (q), Point (0, 4));
}

TEST (Rect, ClipsLines)
{
	struct Case
	{
		Point a, b;
		bool hits;
		Point clippedA, clippedB;
	};
	const Rect box (0, 0, 10, 10);
	const Case cases[] = {
	    {{-10, 5}, {20, 5}, true, {0, 5}, {10, 5}},
	    {{-10, -1}, {-2, 20}, false, {-10, -1}, {-2, 20}}, // entirely to the left
	    {{2, 2}, {8, 8}, true, {2, 2}, {8, 8}},            // inside: unchanged
	    {{5, 5}, {5, 30}, true, {5, 5}, {5, 10}},          // leaves through the bottom
	    {{-5, -5}, {15, 15}, true, {0, 0}, {10, 10}},
	    {{12, 0}, {12, 10}, false, {12, 0}, {12, 10}}, // parallel, outside
	    {{10, 0}, {10, 9}, true, {10, 0}, {10, 9}},    // on the closed right edge
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.a << " to " << c.b);
		Point a (c.a), b (c.b);
		EXPECT_EQ (box.intersectsLine (a, b), c.hits);
		EXPECT_EQ (box.clipLine (a, b), c.hits);
		EXPECT_EQ (a, c.clippedA);
		EXPECT_EQ (b, c.clippedB);
	}
}

TEST (Point, LengthsAnglesAndProjections)
{
	EXPECT_DOUBLE_EQ (Point (3, 4).length (), 5.0);
	EXPECT_DOUBLE_EQ (Point (1, 1).distance (Point (4, 5)), 5.0);
	EXPECT_DOUBLE_EQ (Point (0, 0).angleTo (Point (2, 2)), std::atan (1.0));
	EXPECT_DOUBLE_EQ (Point (1, 0).angleTo (Point (1, 5)), M_PI / 2);
	EXPECT_DOUBLE_EQ (Point (1, 0).angleTo (Point (1, -5)), -M_PI / 2);
	EXPECT_EQ (Point (3, 4).projectOnto (Point (0, 0)), Point (0, 0));
	EXPECT_EQ (Point (3, 4).projectOnto (Point (1, 0)), Point (3, 0));
	EXPECT_EQ (Point (3, 4).projectOnto (Point (1, 1)), Point (3, 3)); // 3.5 truncated
	EXPECT_EQ (Point (-3, -4).projectOnto (Point (1, 1)), Point (-3, -3));
}
