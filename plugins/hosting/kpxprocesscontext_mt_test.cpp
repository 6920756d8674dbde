// The process context's transport snapshot between the main thread and the
// audio thread: the main thread hands the transport new tempo tracks and
// publishes them while an audio thread fills the record block after block.
// Every block reads one of the tracks whole, and every track the transport
// let go is freed on the main thread once the audio thread moved on. Run
// under ThreadSanitizer.
#include "plugins/hosting/kpxprocesscontext.h"

#include "core/iptr.h"
#include "timing/time/ttempotracks.h"
#include "transport/tgtransport.h"
#include "ui/app/uitestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

/** The transport, and what the audio thread of a test counts. */
struct ContextThreads
{
	uitest::HeadlessScope scope;
	IPtr<TGTransport> transport = IPtr<TGTransport>::adopt (new TGTransport);
	std::atomic<bool> done {false};
	std::atomic<int32> blocks {0};
	std::atomic<int32> wrong {0};

	/** Main thread: returns once the audio thread ran two more blocks. */
	void waitTwoBlocks ()
	{
		const int32 seen = blocks.load (std::memory_order_acquire);
		while (blocks.load (std::memory_order_acquire) < seen + 2)
			std::this_thread::yield ();
	}
};

} // namespace

TEST (KpxProcessContextMt, TheAudioThreadReadsWholeTrackSnapshotsWhileTheMainThreadSwapsThem)
{
	ContextThreads threads;
	IPtr<TGTransport>& transport = threads.transport;
	std::atomic<bool>& done = threads.done;
	std::atomic<int32>& blocks = threads.blocks;
	std::atomic<int32>& wrong = threads.wrong;
	KpxProcessContext holder;
	holder.followTransport ();

	std::thread audio ([&] {
		int64 position = 0;
		while (!done.load (std::memory_order_acquire))
		{
			if (holder.update (false, 0, position, 48000., 1. / 48000.))
			{
				const double tempo = holder.getContext ().tempo;
				if (tempo != 120. && tempo != 90. && tempo != 150.)
					wrong.fetch_add (1);
				blocks.fetch_add (1, std::memory_order_release);
			}
			position += 64;
		}
	});

	constexpr int32 kSwaps = 400;
	for (int32 i = 0; i < kSwaps; i++)
	{
		auto* track = new TSingleTempoTrack (i % 2 ? 150.f : 90.f);
		transport->setTracks (track, nullptr);
		track->release (); // the transport and the snapshot hold it now
		holder.followTransport ();
		holder.refreshSlices (0.01 * i);
		threads.waitTwoBlocks ();
	}
	done.store (true, std::memory_order_release);
	audio.join ();
	EXPECT_EQ (wrong.load (), 0);
	EXPECT_GT (blocks.load (), 2 * kSwaps);
	// The last track is the transport's and the live snapshot's; the rest
	// went back to the main thread and were freed there (the address
	// sanitizer's leak check sees any that stayed).
	EXPECT_EQ (holder.getContext ().tempo, (kSwaps - 1) % 2 ? 150. : 90.);
}

// Holders installed and freed while an audio thread runs blocks through the
// engine's environment: a block either fills the holder installed when it
// began or none, and what a plug-in reads of the block's record is whole.
TEST (KpxProcessContextMt, HoldersComeAndGoWhileBlocksRun)
{
	ContextThreads threads;
	std::atomic<bool>& done = threads.done;
	std::atomic<int32>& blocks = threads.blocks;
	std::atomic<int32>& wrong = threads.wrong;
	ASSERT_EQ (KpxProcessContext::installForEngine (nullptr), nullptr);

	std::thread audio ([&] {
		int64 position = 0;
		while (!done.load (std::memory_order_acquire))
		{
			KpxEngineEnvironment::current ().updateProcessContext (true, 0, position, 48000., 1. / 48000.);
			if (const Kpx::ProcessContext* record = KpxProcessContext::engineRecord ())
				if (record->sampleRate != 48000. || record->tempo != 120.)
					wrong.fetch_add (1);
			blocks.fetch_add (1, std::memory_order_release);
			position += 64;
		}
	});

	for (int32 i = 0; i < 200; i++)
	{
		auto* holder = new KpxProcessContext;
		holder->followTransport ();
		KpxProcessContext::installForEngine (holder);
		threads.waitTwoBlocks ();
		KpxProcessContext::installForEngine (nullptr);
		delete holder; // no block is inside it any more
	}
	done.store (true, std::memory_order_release);
	audio.join ();
	EXPECT_EQ (wrong.load (), 0);
	EXPECT_EQ (KpxProcessContext::engineRecord (), nullptr);
}
