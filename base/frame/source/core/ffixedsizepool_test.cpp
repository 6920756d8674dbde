/*
 * Checks the order in which items are handed out, their minimum size, and that growing the pool
 * keeps the items already free.
 */
#include "core/ffixedsizepool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

TEST (FFixedSizePool, HandsOutChunkItemsInAddressOrderAndReusesFreedOnes)
{
	FFixedSizePool pool (4, 24);
	EXPECT_EQ (pool.getChunkCount (), 0);
	char* first = static_cast<char*> (pool.allocate ());
	ASSERT_NE (first, nullptr);
	EXPECT_EQ (pool.getChunkCount (), 1);
	// The first chunk holds four items of 24 bytes, so these lie at offsets 24, 48 and 72; the
	// fifth item needs a second chunk.
	for (int i = 1; i < 4; i++)
		EXPECT_EQ (pool.allocate (), first + i * 24);
	void* fifth = pool.allocate ();
	EXPECT_EQ (pool.getChunkCount (), 2);
	pool.free (first + 24);
	EXPECT_EQ (pool.allocate (), first + 24) << "a freed item comes back first";
	pool.free (nullptr);
	pool.free (fifth);
}

TEST (FFixedSizePool, SmallItemsAreWidenedToHoldTheLink)
{
	FFixedSizePool pool (3, 3);
	EXPECT_EQ (pool.getItemSize (), 8);
	std::set<void*> seen;
	for (int i = 0; i < 6; i++)
	{
		void* item = pool.allocate ();
		std::memset (item, 0xFF, 8); // the sanitizer checks the bounds
		EXPECT_TRUE (seen.insert (item).second);
	}
}

TEST (FFixedSizePool, AddingAChunkKeepsTheItemsAlreadyFree)
{
	FFixedSizePool pool (2, 8);
	void* a = pool.allocate (); // first chunk: one item left free
	char* chunk = static_cast<char*> (pool.addChunk ());
	ASSERT_NE (chunk, nullptr);
	std::set<void*> seen{a};
	// Two of these three items come from the new chunk and the third is the old free one. Had its
	// link been lost, a third chunk would appear.
	for (int i = 0; i < 3; i++)
		EXPECT_TRUE (seen.insert (pool.allocate ()).second);
	EXPECT_EQ (pool.getChunkCount (), 2) << "the old free item was still reachable";
}
