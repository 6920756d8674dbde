/*
 * Pins down on one thread how the positions move, when a write is refused and who owns the slots.
 */
#include "objects/tringbuffer.h"

#include <gtest/gtest.h>

TEST (TRingBuffer, HoldsOneLessThanItsCapacityAndWraps)
{
	TRingBuffer<int> ring (4);
	int out[4] = {};
	EXPECT_EQ (ring.read (out, 1), 0); // empty: nothing, position kept
	EXPECT_EQ (ring.getReadPosition (), 0);
	EXPECT_TRUE (ring.write (1));
	EXPECT_TRUE (ring.write (2));
	EXPECT_TRUE (ring.write (3));
	// Position 3 would advance to 0, where the reader still stands, so the write is refused: equal
	// positions have to mean empty.
	EXPECT_FALSE (ring.write (4));
	EXPECT_EQ (ring.getWritePosition (), 3);
	EXPECT_EQ (ring.peek (), 1);
	EXPECT_EQ (ring.read (out, 1), 1);
	EXPECT_EQ (out[0], 1);
	EXPECT_TRUE (ring.write (4));
	EXPECT_EQ (ring.getWritePosition (), 0); // wrapped from 3 to 0
	EXPECT_FALSE (ring.write (5));
	EXPECT_EQ (ring.read (out, 4), 3);
	EXPECT_EQ (out[0], 2);
	EXPECT_EQ (out[1], 3);
	EXPECT_EQ (out[2], 4);
	EXPECT_TRUE (ring.isEmpty ());
}

TEST (TRingBuffer, BorrowedSlotsStayWithTheirOwner)
{
	int slots[3] = {7, 7, 7};
	{
		TRingBuffer<int> ring (slots, 3);
		EXPECT_TRUE (ring.write (1));
		EXPECT_TRUE (ring.write (2));
		EXPECT_FALSE (ring.write (3));
	}
	EXPECT_EQ (slots[0], 1); // destruction left them alone
	EXPECT_EQ (slots[2], 7);

	TRingBuffer<int> none (0);
	// With capacity 0, advance gives 0, which equals the read position, so write returns before
	// touching the null slots.
	EXPECT_FALSE (none.write (1));
	int out = 0;
	EXPECT_EQ (none.read (&out, 1), 0);
}
