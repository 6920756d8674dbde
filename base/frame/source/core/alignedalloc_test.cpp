/*
 * Checks that alignedAlloc returns aligned, fully writable blocks that alignedFree accepts, and
 * that unusable requests give null.
 */
#include "core/alignedalloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST (AlignedAlloc, AlignsAndKeepsTheStartBelowTheAddress)
{
	const struct
	{
		// Alignment 6 shows that an even number need not be a power of two; size 0 still yields a
		// block.
		int32 size, alignment;
	} cases[] = {{100, 16}, {0, 2}, {1, 64}, {4096, 4096}, {7, 6}, {33, 32}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.size << " bytes at " << c.alignment);
		void* p = alignedAlloc (c.size, c.alignment);
		ASSERT_NE (p, nullptr);
		auto address = reinterpret_cast<uintptr_t> (p);
		EXPECT_EQ (address % static_cast<uintptr_t> (c.alignment), 0u);
		uintptr_t start;
		std::memcpy (&start, static_cast<char*> (p) - 8, sizeof (start));
		EXPECT_LE (start + 8, address);
		// The address is start + alignment + 8 rounded down: with alignment 16 and a start
		// divisible by 16, start + 24 becomes start + 16.
		EXPECT_LE (address - start, static_cast<uintptr_t> (c.alignment) + 8);
		std::memset (p, 0xAB, static_cast<size_t> (c.size)); // the sanitizer checks the bounds
		EXPECT_TRUE (alignedFree (p));
	}
}

TEST (AlignedAlloc, RefusesBadAlignmentsAndSizes)
{
	const struct
	{
		// 3 and 17 fail for being odd, the other alignments for being below 2.
		int32 size, alignment;
	} cases[] = {{100, 1}, {100, 3}, {100, 0}, {100, -2}, {100, 17}, {-1, 16}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.size << " bytes at " << c.alignment);
		EXPECT_EQ (alignedAlloc (c.size, c.alignment), nullptr);
	}
	EXPECT_TRUE (alignedFree (nullptr));
}
