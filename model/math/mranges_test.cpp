/*
 * Checks MRanges and MRange against small hand-worked spans. Lists go in through rangesAddAll and
 * come back as plain pairs through rangesListOf, so a whole MRanges is compared in one equality.
 * The table loops build a fresh MRanges for each row, while SpanTests and the clipping part keep
 * changing one object, so their checks depend on the order of the calls.
 */
#include "model/math/mranges.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using RangeList = std::vector<std::pair<double, double>>;

RangeList rangesListOf (const MRanges& ranges)
{
	RangeList out;
	double a = 0, b = 0;
	// The loop ends when getRange returns false, so it relies on an index past the last range
	// being refused.
	for (int32 i = 0; ranges.getRange (i, a, b); i++)
		out.emplace_back (a, b);
	return out;
}

void rangesAddAll (MRanges& ranges, const RangeList& spans, double margin = 0)
{
	for (auto [a, b] : spans)
		ranges.addRange (a, b, margin);
}

TEST (MRanges, AddingMergesInOrder)
{
	struct Case
	{
		RangeList start;
		double a, b, margin;
		RangeList expected;
	} cases[] = {
	    {{{0, 1}, {2, 3}}, 1, 2, 0, {{0, 3}}},
	    {{{0, 1}}, 1.00001, 2, 1e-5, {{0, 2}}},
	    {{{0, 1}}, 1.00001, 2, 0, {{0, 1}, {1.00001, 2}}},
	    {{{0, 1}, {2, 3}}, 5, 6, 0, {{0, 1}, {2, 3}, {5, 6}}},
	    {{{0, 1}, {2, 3}}, -2, -1, 0, {{-2, -1}, {0, 1}, {2, 3}}},
	    {{{0, 1}, {2, 3}, {4, 5}, {11, 12}}, 0.5, 10, 0, {{0, 10}, {11, 12}}},
	    {{{0, 1}, {2, 3}, {4, 5}}, 0.5, 4.5, 0, {{0, 5}}},
	};
	for (const Case& c : cases)
	{
		MRanges ranges;
		rangesAddAll (ranges, c.start);
		// Only this call uses the row's margin; the starting spans go in with 0. With 0..1 stored,
		// 1.00001..2 merges into 0..2 at margin 1e-5 but stays a second range at margin 0.
		ranges.addRange (c.a, c.b, c.margin);
		EXPECT_EQ (rangesListOf (ranges), c.expected) << c.a << ".." << c.b;
	}
}

TEST (MRanges, SpanTests)
{
	MRanges ranges;
	ranges.addRange (0, 1, 0);
	EXPECT_TRUE (ranges.containsSpan (0.1, 0.9, 0));
	// The margin shrinks the asked span to 0.001..0.999, which 0..1 holds.
	EXPECT_TRUE (ranges.containsSpan (-0.004, 1.004, 0.005));
	EXPECT_FALSE (ranges.containsSpan (-0.004, 1.004, 0));
	EXPECT_FALSE (ranges.intersectsSpan (1, 2));  // touching only
	EXPECT_TRUE (ranges.intersectsSpan (0.5, 2));
	ranges.addRange (3, 5, 0);
	double from = 0, to = 0;
	EXPECT_TRUE (ranges.firstIntersection (from, to, 0.5, 4));
	EXPECT_EQ (std::make_pair (from, to), std::make_pair (0.5, 1.0));
	EXPECT_TRUE (ranges.firstIntersection (from, to, 2, 4));
	EXPECT_EQ (std::make_pair (from, to), std::make_pair (3.0, 4.0));
	// 1..3 fills the gap between the two ranges exactly, and touching both is no intersection.
	EXPECT_FALSE (ranges.firstIntersection (from, to, 1, 3));

	MRanges cut;
	cut.addRange (100, 200, 0);  // emptied first
	EXPECT_TRUE (ranges.intersectInto (cut, 0.5, 4));
	EXPECT_EQ (rangesListOf (cut), (RangeList {{0.5, 1}, {3, 4}}));
	EXPECT_FALSE (ranges.intersectInto (cut, 6, 7));
	EXPECT_TRUE (cut.isEmpty ());
}

TEST (MRanges, InvertAndClip)
{
	struct Case
	{
		RangeList start;
		RangeList expected;
	} inversions[] = {
	    {{{2, 3}, {5, 6}}, {{0, 2}, {3, 5}, {6, 10}}},
	    {{{0, 3}, {5, 12}}, {{3, 5}}},
	    {{}, {{0, 10}}},
	    {{{-5, -1}, {20, 30}}, {{0, 10}}},  // nothing overlaps
	    {{{-5, 0.5}, {8, 30}}, {{0.5, 8}}},
	    {{{-1, 11}}, {}},
	};
	for (const Case& c : inversions)
	{
		MRanges ranges;
		rangesAddAll (ranges, c.start);
		EXPECT_TRUE (ranges.invertWithin (0, 10));
		EXPECT_EQ (rangesListOf (ranges), c.expected);
	}

	MRanges ranges;
	rangesAddAll (ranges, {{0, 1}, {1.5, 3}, {3.5, 9}});
	// 0..1 ends before 2 and goes; the other two are cut to 2..3 and 3.5..4, which the next clip
	// starts from.
	ranges.clipTo (2, 4);
	EXPECT_EQ (rangesListOf (ranges), (RangeList {{2, 3}, {3.5, 4}}));
	ranges.clipTo (3, 3.5);  // touching at one position each: zero length stays
	EXPECT_EQ (rangesListOf (ranges), (RangeList {{3, 3}, {3.5, 3.5}}));
}

TEST (MRange, EditsAndTests)
{
	MRange r;
	r.set (5, 3);
	EXPECT_EQ (r.start, 5);
	EXPECT_EQ (r.end, 5);
	MRange moved (1, 4);
	moved.moveStart (10);
	EXPECT_EQ (moved.start, 10);
	EXPECT_EQ (moved.end, 13);
	MRange united (7, 7);
	// unite takes 7..7 as empty and replaces it.
	united.unite (2, 3);
	EXPECT_EQ (united.start, 2);
	EXPECT_EQ (united.end, 3);
	MRange included (7, 7);
	included.include (2, 3);  // grows even when empty
	EXPECT_EQ (included.start, 2);
	EXPECT_EQ (included.end, 7);
	MRange span (1, 2);
	EXPECT_FALSE (span.contains (1));
	EXPECT_FALSE (span.contains (2));
	EXPECT_TRUE (span.contains (1.5));
	EXPECT_FALSE (MRange (3, 3).contains (3));
	EXPECT_FALSE (MRange (3, 3).overlaps (0, 10));
}

} // namespace
