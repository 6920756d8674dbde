#include "engine/bus/kpxsenderqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
constexpr int32 kSets = 4;
constexpr int32 kFrames = 32;

/** A sender whose set s holds kFrames samples. */
struct RingSender : KpxSenderQueue
{
	std::vector<std::vector<float>> sets = std::vector<std::vector<float>> (kSets, std::vector<float> (kFrames));
	std::vector<float*> tables[kSets];
	RingSender ()
	{
		for (int32 s = 0; s < kSets; s++)
			tables[s].push_back (sets[s].data ());
		sizeQueue (kSets);
	}
	float* const* getQueueOutputs (int32 set) const override { return tables[set].data (); }
	int32 countQueueChannels () const override { return 1; }
	bool isQueueChannelLive (int32) const override { return true; }
};
} // namespace

TEST (SenderQueueThreads, EveryBlockArrivesWholeAndInOrderWhileBothSidesRun)
{
	RingSender queue;
	queue.markActive ();
	queue.acknowledgeActivity ();
	constexpr int32 kBlocks = 20000;
	std::atomic<bool> failed {false};

	// The sender reuses a set only after the bus handed it back, as a
	// channel's readiness test does.
	std::thread sender ([&] {
		for (int32 k = 0; k < kBlocks && !failed.load (); k++)
		{
			while (queue.getWriteIndex () - queue.getReadIndex () >= kSets && !failed.load ())
				std::this_thread::yield ();
			auto& block = queue.sets[k % kSets];
			std::fill (block.begin (), block.end (), static_cast<float> (k));
			ASSERT_TRUE (queue.publish (int64 (k) * kFrames, k % kSets));
		}
	});
	int32 received = 0;
	for (int32 j = 0; j < kBlocks && !failed.load (); j++)
	{
		int32 set = -1;
		while ((set = queue.findDueSet (int64 (j) * kFrames)) < 0)
			std::this_thread::yield ();
		float* const* table = queue.getQueueOutputs (set);
		for (int32 i = 0; i < kFrames; i++)
			if (table[0][i] != static_cast<float> (j))
				failed.store (true);
		queue.releaseBlock ();
		received++;
	}
	sender.join ();
	EXPECT_FALSE (failed.load ());
	EXPECT_EQ (received, kBlocks);
	EXPECT_EQ (queue.getReadIndex (), kBlocks);
}

TEST (SenderQueueThreads, TheListeningMirrorEndsEqualWhileTheOwnerAcknowledgesAsItIsSet)
{
	// The owner's audio thread acknowledges the bus's every resume and
	// suspend while an edit points the mirror at one byte after another:
	// whichever byte the queue keeps last holds the acknowledged low bit.
	RingSender queue;
	std::atomic<uint8> bytes[2] {};
	std::atomic<bool> editing {true};
	constexpr int32 kPoints = 20000;
	std::thread owner ([&] {
		// It stops with the edit, so the last set and the last
		// acknowledgement may overlap: the end is what the two leave.
		for (int32 i = 0; editing.load (std::memory_order_relaxed); i++)
		{
			if (i % 2 == 0)
				queue.markActive ();
			else
				queue.markInactive ();
			queue.acknowledgeActivity ();
		}
	});
	for (int32 j = 0; j < kPoints; j++)
	{
		queue.setListeningMirror (&bytes[j & 1]);
		if (j % 3 == 2)
			queue.dropListeningMirror (&bytes[(j + 1) & 1]); // not the one kept: no change
	}
	editing.store (false);
	owner.join ();
	ASSERT_EQ (queue.getListeningMirror (), &bytes[(kPoints - 1) & 1]);
	EXPECT_EQ (queue.getListeningMirror ()->load (), queue.getAcknowledgedActivity () & 1);
	// Dropped, the byte is left as it was and follows no more.
	const uint8 kept = queue.getListeningMirror ()->load ();
	queue.dropListeningMirror (&bytes[(kPoints - 1) & 1]);
	EXPECT_EQ (queue.getListeningMirror (), nullptr);
	queue.markActive ();
	queue.markInactive ();
	queue.markActive ();
	queue.acknowledgeActivity ();
	EXPECT_EQ (bytes[(kPoints - 1) & 1].load (), kept);
	queue.resetQueue ();
}
