#include "core/bitset.h"

#include <gtest/gtest.h>

namespace
{

// Counts the change hook, as an owning object would see it.
struct WatchedSet : BitSet
{
	using BitSet::BitSet;
	int changes = 0;
	void onChanged () override { changes++; }
};

} // namespace

TEST (BitSet, GrowsOnDemandAndAnswersOnlyBelowItsSize)
{
	WatchedSet bits;
	EXPECT_EQ (bits.findFirst (), -2);
	EXPECT_EQ (bits.findLast (), -2);
	EXPECT_TRUE (bits.isEmpty ());
	EXPECT_EQ (bits.countSet (), 0);
	bits.set (70);
	EXPECT_EQ (bits.getSize (), 71u);
	EXPECT_EQ (bits.getWordCount (), 3u);
	EXPECT_TRUE (bits.test (70));
	EXPECT_FALSE (bits.test (71));
	EXPECT_FALSE (bits.test (0xFFFFFFFFu));
	EXPECT_EQ (bits.changes, 1);
	bits.set (3);
	EXPECT_EQ (bits.findFirst (), 3);
	EXPECT_EQ (bits.findLast (), 70);
	EXPECT_EQ (bits.countSet (), 2);
	EXPECT_EQ (bits.countSet (70), 1);
	EXPECT_EQ (bits.countSet (500), 2);
	bits.toggle (3);
	bits.toggle (100); // grows
	EXPECT_EQ (bits.getSize (), 101u);
	EXPECT_EQ (bits.findFirst (), 70);
	bits.clear (200); // clearing beyond the size grows too
	EXPECT_EQ (bits.getSize (), 201u);
	EXPECT_EQ (bits.getWord (2), 1u << 6);
	EXPECT_EQ (bits.getWord (7), 0u);
	bits.setWord (7, 5);    // beyond the words: ignored
	bits.set (0xFFFFFFFFu); // cannot be held: nothing happens
	EXPECT_EQ (bits.getSize (), 201u);

	BitSet none (10);
	EXPECT_EQ (none.findFirst (), -1);
	EXPECT_EQ (none.findLast (), -1);
}

TEST (BitSet, SpareBitsFollowTheShrinkRule)
{
	WatchedSet bits (40);
	bits.setAll ();
	EXPECT_EQ (bits.countSet (-1), 40);
	EXPECT_FALSE (bits.isEmpty ());
	bits.setSize (50); // same word count: the spare bits come back
	for (uint32 b = 40; b < 50; b++)
		EXPECT_TRUE (bits.test (b)) << b;
	bits.clearAll ();
	EXPECT_TRUE (bits.isEmpty ());

	WatchedSet full (64);
	full.setAll ();
	full.changes = 0;
	full.setSize (40); // clears 40..63 bit by bit
	EXPECT_EQ (full.changes, 24);
	full.setSize (50);
	for (uint32 b = 40; b < 50; b++)
		EXPECT_FALSE (full.test (b)) << b;
	EXPECT_EQ (full.findLast (), 39);

	// Set bits only among the spare ones count as none.
	BitSet spare (33);
	spare.setWord (1, 0xFFFFFFFEu);
	EXPECT_TRUE (spare.isEmpty ());
	EXPECT_EQ (spare.findFirst (), -1);
	EXPECT_EQ (spare.findLast (), -1);
}

TEST (BitSet, SetOperationsNeedEqualSizes)
{
	BitSet a (10), b (11), c (10);
	a.set (1);
	a.set (2);
	b.set (1);
	c.set (2);
	c.set (5);
	a.andWith (b);
	EXPECT_TRUE (a.test (2)); // different sizes: unchanged
	BitSet d (a);
	d.andWith (c);
	EXPECT_EQ (d.findFirst (), 2);
	EXPECT_EQ (d.countSet (), 1);
	d = a;
	d.orWith (c);
	EXPECT_EQ (d.countSet (), 3);
	d.xorWith (c); // {1, 2, 5} ^ {2, 5}
	BitSet one (10);
	one.set (1);
	EXPECT_TRUE (d.equals (one));
	EXPECT_TRUE (d.differs (c));
	EXPECT_FALSE (a.equals (b));

	WatchedSet target (200);
	target.assign (a); // different word count: freed first, then copied
	EXPECT_TRUE (target.equals (a));
	target.assign (target);
	EXPECT_EQ (target.getSize (), 10u);
}

TEST (IDSet, AllocatesLowestFreeAndGrowsByBlocks)
{
	IDSet ids (1000, 128);
	EXPECT_EQ (ids.allocate (), 1000);
	for (int i = 1; i < 128; i++)
		ids.allocate ();
	EXPECT_EQ (ids.getSize (), 128u);
	EXPECT_EQ (ids.findFirstFree (), -1);
	EXPECT_EQ (ids.allocate (), 1128); // the 129th
	EXPECT_EQ (ids.getSize (), 256u);
	ids.release (1005);
	EXPECT_EQ (ids.allocate (), 1005);
	ids.release (999); // below the first ID: ignored
	EXPECT_EQ (ids.getSize (), 256u);

	IDSet unblocked (1, 0);
	EXPECT_EQ (unblocked.findFirstFree (), -2);
	EXPECT_EQ (unblocked.allocate (), 1);
	EXPECT_EQ (unblocked.allocate (), 2);
}
