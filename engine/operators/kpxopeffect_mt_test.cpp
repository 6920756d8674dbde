// The held blocks an operator counts for its device, read on another thread
// while the main thread cuts the link to a record's tally and the record
// goes (the edit that releases a channel): the reader never reads a freed
// tally, and no held block is lost or counted twice.
#include "engine/operators/kpxopeffect.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST (EffectHeldTally, ACountReadOnAnotherThreadNeverReadsAFreedTally)
{
	auto effect = IPtr<KpxOpEffect>::adopt (new KpxOpEffect ("held"));
	std::atomic<bool> stop {false};
	std::atomic<int64> reads {0};
	std::thread reader ([&] {
		while (!stop.load (std::memory_order_acquire))
		{
			volatile uint32 held = effect->countHeldBlocks ();
			(void)held;
			reads.fetch_add (1, std::memory_order_relaxed);
		}
	});
	// Each round: a record's tally linked, three blocks held on it, the
	// link cut and the record gone. (Without the reader's announcement the
	// reader read the freed tally: AddressSanitizer's heap-use-after-free,
	// ThreadSanitizer's race with the free.)
	constexpr int32 kRounds = 200000;
	// The reader reads before the first cut: started late, it found the
	// cuts over and the test passed with the reader's announcement gone.
	while (reads.load (std::memory_order_acquire) == 0)
		std::this_thread::yield ();
	for (int32 round = 0; round < kRounds; round++)
	{
		auto tally = std::make_unique<KpxHeldTally> ();
		tally->blocks.store (round, std::memory_order_relaxed);
		ASSERT_TRUE (effect->linkHeldTally (tally.get ()));
		tally->blocks.fetch_add (3, std::memory_order_relaxed);
		tally->samples.fetch_add (3 * 64, std::memory_order_relaxed);
		effect->unlinkHeldTally (tally.get ());
		EXPECT_EQ (effect->getHeldTally (), nullptr);
	}
	stop.store (true, std::memory_order_release);
	reader.join ();
	EXPECT_GT (reads.load (), 0);
	EXPECT_EQ (effect->countHeldBlocks (), uint32 (3 * kRounds)) << "the tallies' blocks moved onto the operator's";
	uint32 blocks = 0;
	int64 samples = 0;
	EXPECT_TRUE (effect->takeHeldBlocks (blocks, samples));
	EXPECT_EQ (blocks, uint32 (3 * kRounds));
	EXPECT_EQ (samples, int64 (3 * 64) * kRounds);
}
