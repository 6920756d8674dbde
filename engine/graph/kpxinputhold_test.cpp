#include "engine/graph/kpxinputhold.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Capture buffers whose samples tell the block, channel and frame. */
struct Blocks
{
	int32 channels, frames;
	std::vector<std::vector<float>> storage;
	std::vector<float*> table;
	Blocks (int32 c, int32 f) : channels (c), frames (f), storage (size_t (c), std::vector<float> (size_t (f)))
	{
		for (auto& channel : storage)
			table.push_back (channel.data ());
	}
	void fill (int32 block)
	{
		for (int32 c = 0; c < channels; c++)
			for (int32 i = 0; i < frames; i++)
				storage[size_t (c)][size_t (i)] = float (block * 10000 + c * 100 + i);
	}
	bool holds (int32 block, int32 upTo) const
	{
		for (int32 c = 0; c < upTo; c++)
			for (int32 i = 0; i < frames; i++)
				if (storage[size_t (c)][size_t (i)] != float (block * 10000 + c * 100 + i))
					return false;
		return true;
	}
};
} // namespace

// Blocks come back in order, wrapped round the ring many times, with their
// records; the last slot is kept for the live block of the callback that
// catches up; blocks that do not fit (full, another block size, more
// channels than the ring) are refused and counted, and a device with fewer
// channels than the ring is kept with the rest silent.
TEST (InputHold, KeepsBlocksInOrderAndRefusesWhatDoesNotFit)
{
	KpxInputHold hold (3, 16, 40); // 3 blocks of hold, one live slot
	EXPECT_EQ (hold.getCapacity (), 4);
	Blocks in (3, 16);
	Blocks out (3, 16);
	int32 next = 0;
	int32 taken = 0;
	for (int32 round = 0; round < 10; round++)
	{
		// Standing still: three blocks fit, the fourth does not.
		for (int32 b = 0; b < 4; b++)
		{
			in.fill (next);
			KpxInputHold::Block record;
			record.enginePosition = next * 16;
			if (hold.hold (in.table.data (), 3, 16, record))
				next++;
		}
		EXPECT_EQ (hold.count (), 3);
		// Catching up: the live block takes the last slot.
		in.fill (next);
		KpxInputHold::Block live;
		live.enginePosition = next * 16;
		ASSERT_TRUE (hold.hold (in.table.data (), 3, 16, live, true));
		next++;
		EXPECT_FALSE (hold.hold (in.table.data (), 3, 16, live, true));
		while (!hold.isEmpty ())
		{
			EXPECT_EQ (hold.front ().enginePosition, taken * 16);
			hold.copyFront (out.table.data (), 3);
			EXPECT_TRUE (out.holds (taken, 3)) << taken;
			hold.pop ();
			taken++;
		}
	}
	EXPECT_EQ (taken, next);
	EXPECT_EQ (hold.countOverflows (), 20);

	KpxInputHold::Block record;
	EXPECT_FALSE (hold.hold (in.table.data (), 3, 32, record)); // another block size
	EXPECT_FALSE (hold.hold (in.table.data (), 4, 16, record)); // more channels
	EXPECT_EQ (hold.countOverflows (), 22);
	EXPECT_TRUE (hold.isEmpty ());

	in.fill (7);
	ASSERT_TRUE (hold.hold (in.table.data (), 2, 16, record));
	const float* kept = hold.frontSamples ();
	EXPECT_EQ (kept[0], 70000.f);
	EXPECT_EQ (kept[16], 70100.f);
	for (int32 i = 0; i < 16; i++)
		EXPECT_EQ (kept[32 + i], 0.f);
	hold.clear ();
	EXPECT_TRUE (hold.isEmpty ());
}
