/*
 * Pins down the order in which slots are handed out, when a second block appears and which frees
 * are ignored.
 */
#include "core/fobjectblockallocator.h"

#include <gtest/gtest.h>

TEST (FObjectBlockAllocator, HandsOutSlotsInOrderAndReusesFreedOnes)
{
	FObjectBlockAllocator allocator (16);
	EXPECT_EQ (allocator.getBlockCount (), 1) << "the first block is made at once";
	char* s0 = static_cast<char*> (allocator.allocate ());
	char* s1 = static_cast<char*> (allocator.allocate ());
	char* s2 = static_cast<char*> (allocator.allocate ());
	EXPECT_EQ (s1, s0 + 16);
	EXPECT_EQ (s2, s0 + 32);
	allocator.free (s1);
	EXPECT_EQ (allocator.allocate (), s1);
	// Reusing slot 1 left highWater at 3, so the next new slot lies at 3 * 16 = 48.
	EXPECT_EQ (allocator.allocate (), s0 + 48);
}

TEST (FObjectBlockAllocator, FullBlockLeadsToANewOneAndForeignFreesAreIgnored)
{
	FObjectBlockAllocator allocator (1);
	char* first = static_cast<char*> (allocator.allocate ());
	// Starts at 1 because the first slot is already taken; the block is then exactly full.
	for (int i = 1; i < FObjectBlock::kSlots; i++)
		allocator.allocate ();
	EXPECT_EQ (allocator.getBlockCount (), 1);
	char* next = static_cast<char*> (allocator.allocate ());
	EXPECT_EQ (allocator.getBlockCount (), 2);
	EXPECT_NE (next, nullptr);

	int outside = 0;
	allocator.free (&outside);
	allocator.free (nullptr);
	allocator.free (first + 5);
	allocator.free (first + 5); // a repeated free must not overrun the stack
	EXPECT_EQ (allocator.allocate (), first + 5) << "the first block has room again";
}

TEST (FObjectBlock, IgnoresSlotsNeverHandedOut)
{
	FObjectBlock block (8);
	ASSERT_TRUE (block.isValid ());
	char* s0 = static_cast<char*> (block.allocate ());
	// Offset 800 is slot 100 while highWater is 1, so the free is dropped and slot 1 comes next.
	block.free (s0 + 8 * 100); // inside the block, but never handed out
	EXPECT_EQ (block.allocate (), s0 + 8);
}
