/*
 * Checks the block allocator from outside, by the addresses it hands out and by the header bytes
 * in front of each payload. The two helpers read size and in-use flag at fixed distances before
 * the payload, so they must change together with the header layout.
 */
#include "core/fblockallocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

int32 headerSize (void* payload)
{
	int32 size;
	std::memcpy (&size, static_cast<char*> (payload) - 8, 4);
	return size;
}

bool inUse (void* payload)
{
	return static_cast<char*> (payload)[-4] != 0;
}

} // namespace

TEST (FBlockAllocator, RefusesSizesItCannotServe)
{
	FBlockAllocator allocator (4096);
	// The last value is the smallest one too large: 0x7FFFFFF4 plus the 12 header bytes is
	// 0x80000000, one past the 32-bit limit.
	const int32 sizes[] = {0, -1, 0x7FFFFFFF, 0x7FFFFFF4};
	for (int32 size : sizes)
	{
		SCOPED_TRACE (size);
		EXPECT_EQ (allocator.allocate (size), nullptr);
	}
	EXPECT_EQ (allocator.getBlockCount (), 0);
}

TEST (FBlockAllocator, NewBlocksAreAtLeastTwiceTheRequest)
{
	FBlockAllocator allocator (4096);
	void* p = allocator.allocate (10000);
	ASSERT_NE (p, nullptr);
	ASSERT_EQ (allocator.getBlockCount (), 1);
	// 4096 doubles until half of it holds the request: half of 16384 is 8192, too little for
	// 10000, so 32768 is taken.
	EXPECT_EQ (allocator.getBlockSize (0), 32768);
	std::memset (p, 1, 10000);

	FBlockAllocator tiny (0);
	void* q = tiny.allocate (20);
	ASSERT_NE (q, nullptr);
	EXPECT_GE (tiny.getBlockSize (0), 32) << "the block holds the chunk and its header";
}

TEST (FBlockAllocator, FirstFitSplitsAndJoinsFreeChunks)
{
	FBlockAllocator allocator (4096);
	char* a = static_cast<char*> (allocator.allocate (100));
	char* b = static_cast<char*> (allocator.allocate (40));
	char* c = static_cast<char*> (allocator.allocate (30));
	char* d = static_cast<char*> (allocator.allocate (10));
	EXPECT_EQ (b, a + 100 + 12);
	EXPECT_EQ (c, b + 40 + 12);
	EXPECT_EQ (d, c + 30 + 12);

	// A chunk more than twice the need plus 24 is cut; the rest stays free.
	allocator.free (a);
	EXPECT_FALSE (inUse (a));
	// 100 is more than 2 x 20 + 24 = 64, so the chunk is cut and 100 - 20 - 12 = 68 bytes stay
	// free behind it.
	EXPECT_EQ (allocator.allocate (20), a);
	EXPECT_EQ (headerSize (a), 20);
	char* rest = a + 20 + 12;
	EXPECT_EQ (headerSize (rest), 100 - 20 - 12);
	EXPECT_FALSE (inUse (rest));

	// Not much too large: taken whole.
	EXPECT_EQ (allocator.allocate (50), rest);
	EXPECT_EQ (headerSize (rest), 68);

	// Two neighbouring free chunks, each too small, are joined.
	allocator.free (b);
	allocator.free (c);
	EXPECT_EQ (allocator.allocate (60), b);
	EXPECT_EQ (headerSize (b), 40 + 12 + 30);
	EXPECT_TRUE (inUse (b));
}

TEST (FBlockAllocator, FreeWithoutMarkerChangesNothing)
{
	FBlockAllocator allocator (4096);
	char* a = static_cast<char*> (allocator.allocate (64));
	// The zeroed payload makes sure that the 12 bytes before a + 32 hold no marker.
	std::memset (a, 0, 64);
	allocator.free (a + 32); // no marker in front of it
	allocator.free (nullptr);
	EXPECT_TRUE (inUse (a));
	EXPECT_NE (allocator.allocate (64), a);
}
