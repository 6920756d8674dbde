#include "model/tempo/mpointblocks.h"

#include "model/tempo/mtempotrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The grain of a value is the exponent of its lowest set bit: what tells
// whether sums of block offsets and stored values can round.
TEST (PointBlocks, GrainsAndExactSums)
{
	using namespace MExactSums;
	const struct
	{
		double value;
		int32 grain;
	} grains[] = {
	    {1., 0},
	    {3., 0},
	    {0.5, -1},
	    {0.375, -3},
	    {-6., 1},
	    {1920., 7},
	    {std::ldexp (1., 60) + std::ldexp (1., 8), 8},
	    {std::numeric_limits<double>::denorm_min (), -1074},
	    {0., kNone},
	    {std::numeric_limits<double>::infinity (), kNever},
	    {std::numeric_limits<double>::quiet_NaN (), kNever},
	};
	for (const auto& c : grains)
		EXPECT_EQ (grainOf (c.value), c.grain) << c.value;
	// Below 2^(52 + grain) a sum of such multiples is exact; at or above
	// it, or with no number, it is not taken for one.
	EXPECT_TRUE (addsExactly (std::ldexp (1., 52) - 1, 0));
	EXPECT_FALSE (addsExactly (std::ldexp (1., 52), 0));
	EXPECT_TRUE (addsExactly (1000., -40));
	EXPECT_FALSE (addsExactly (5000., -42));
	EXPECT_TRUE (addsExactly (0., kNone));
	EXPECT_FALSE (addsExactly (1., kNever));
	EXPECT_FALSE (addsExactly (std::numeric_limits<double>::quiet_NaN (), 0));
}

// A table read through blocks of its own and blocks taken from another
// version under offsets: every point is its block's plus the offset, the
// search finds what a walk of the points finds, and a block is taken only
// where the points so far fill whole blocks.
TEST (PointBlocks, SharedBlocksReadWithTheirOffsets)
{
	MTempoPoints first;
	for (int32 i = 0; i < 200; i++)
		first.push_back ({i * 10., i * 0.5, 0.5f, 0});
	first.finish ();
	ASSERT_EQ (first.size (), 200u);
	ASSERT_EQ (first.countBlocks (), 4u);

	MTempoPoints second;
	second.share (first.blockAt (0));
	MTempoPoint* own = second.append (MTempoPoints::kBlockSize);
	ASSERT_NE (own, nullptr);
	for (int32 j = 0; j < MTempoPoints::kBlockSize; j++)
		own[j] = {(64 + j) * 10. + 5., (64 + j) * 0.5 + 1., 0.5f, 0};
	EXPECT_TRUE (second.share ({first.blockAt (2).block, {5., 1.}})) << "after two whole blocks";
	second.finish ();
	EXPECT_EQ (second.size (), 192u);
	MTempoPoints third;
	third.push_back ({0., 0., 0.5f, 0});
	EXPECT_FALSE (third.share (first.blockAt (1))) << "one point does not fill a block";
	EXPECT_EQ (third.append (4), nullptr);
	third.finish ();
	EXPECT_EQ (third.size (), 1u);

	MTempoPoints shifted;
	shifted.share (first.blockAt (0));
	shifted.share (first.blockAt (1));
	ASSERT_TRUE (shifted.share ({first.blockAt (2).block, {5., 1.}}));
	ASSERT_TRUE (shifted.share ({first.blockAt (3).block, {5., 1.}}));
	shifted.finish ();
	ASSERT_EQ (shifted.size (), 200u);
	for (size_t i = 0; i < shifted.size (); i++)
	{
		const double by = i < 128 ? 0. : 5.;
		EXPECT_EQ (shifted[i].position, first[i].position + by) << i;
		EXPECT_EQ (shifted[i].seconds, first[i].seconds + (i < 128 ? 0. : 1.)) << i;
	}
	EXPECT_EQ (shifted.blockAt (3).block.get (), first.blockAt (3).block.get ());
	EXPECT_THROW (shifted.at (200), std::out_of_range);
	for (double ticks = -5.; ticks < 2020.; ticks += 2.5)
	{
		size_t walked = 0;
		while (walked < shifted.size () && shifted[walked].position < ticks)
			walked++;
		EXPECT_EQ (shifted.partitionPoint ([ticks] (const MTempoPoint& p) { return p.position < ticks; }), walked)
		    << ticks;
	}
}

// A copy of a table shares its block list (a table published again copies
// one pointer); building on one copy leaves the other as it was.
TEST (PointBlocks, CopiesShareTheirBlockListUntilOneGrows)
{
	MTempoPoints table;
	for (int32 i = 0; i < 2 * MTempoPoints::kBlockSize; i++)
		table.push_back ({i * 10., i * 0.5, 0.5f, 0});
	table.finish ();
	const MTempoPoints copy = table;
	EXPECT_EQ (&copy.blockAt (0), &table.blockAt (0)) << "one list";
	MTempoPoints grown = table;
	grown.push_back ({5000., 300., 0.25f, 1});
	grown.finish ();
	ASSERT_EQ (grown.size (), table.size () + 1);
	EXPECT_EQ (grown.countBlocks (), 3u);
	EXPECT_NE (&grown.blockAt (0), &table.blockAt (0)) << "its own list";
	EXPECT_EQ (grown.blockAt (1).block.get (), table.blockAt (1).block.get ()) << "the blocks still shared";
	ASSERT_EQ (table.size (), 2u * MTempoPoints::kBlockSize);
	EXPECT_EQ (table.countBlocks (), 2u);
	EXPECT_EQ (copy.size (), table.size ());
	EXPECT_EQ (grown[128].position, 5000.);
	EXPECT_EQ (table[127].position, 1270.);
}

} // namespace
