#include "engine/record/kpxtimebuffer.h"

#include "engine/record/kpxpreloadtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using preloadtest::RampLoader;

namespace
{
/** Frame x of generation g holds x + g * 100000 (exact in float). */
struct Generations : IAudioLoader
{
	std::atomic<int32> generation {0};
	int32 readFrames (int64 position, int32 frames, int32, float* const* channels) override
	{
		const int32 g = generation.load (std::memory_order_relaxed);
		for (int32 i = 0; i < frames; i++)
			channels[0][i] = float (position + i + g * 100000);
		return frames;
	}
	bool reloadIfChanged (int64, int64, bool, bool, int32) override { return false; }
	int64 getOffset () override { return 0; }
};

/** Whether a block of 64 frames from from holds one generation's frames
 * of its positions. */
bool holdsOneGeneration (const KPXTimeBuffer::BlockSpans& spans, int64 from)
{
	const int32 g = int32 (std::lround ((spans.first[0][0] - float (from)) / 100000.f));
	for (int32 i = 0; i < 64; i++)
	{
		const float x = i < spans.firstFrames ? spans.first[0][i] : spans.rest[0][i - spans.firstFrames];
		if (x != float (from + i + g * 100000))
			return false;
	}
	return true;
}

/** Reads blocks in a loop on its own thread; every hit must
 * hold exactly the samples of its positions. */
struct Reader
{
	KPXTimeBuffer& buffer;
	std::atomic<bool> stop {false};
	std::atomic<int64> position {0};
	std::atomic<int32> hits {0};
	std::atomic<int32> wrong {0};
	bool advance = false;
	int32 frames;
	std::thread thread;

	Reader (KPXTimeBuffer& b, bool advance, int32 frames) : buffer (b), advance (advance), frames (frames)
	{
		thread = std::thread ([this] { run (); });
	}
	~Reader ()
	{
		stop = true;
		thread.join ();
	}
	void run ()
	{
		std::vector<float> a (static_cast<size_t> (frames)), b (static_cast<size_t> (frames));
		float* out[] = {a.data (), b.data ()};
		while (!stop.load ())
		{
			const int64 from = position.load ();
			if (!buffer.readBlock (from, from + frames, out))
				continue;
			hits++;
			// Spot checks keep the thread inside readBlock most of the time.
			for (int32 i : {0, frames / 2, frames - 1})
				if (a[size_t (i)] != static_cast<float> (from + i) ||
				    b[size_t (i)] != static_cast<float> (from + i + 1000000))
					wrong++;
			if (advance)
				position.store (from + frames);
		}
	}
};

} // namespace

// Resizing frees the ring the reader copies from: the old ring must outlive
// every read that started on it (AddressSanitizer sees a read of freed memory
// otherwise, ThreadSanitizer a race on it).
TEST (TimeBufferThreads, ResizeWhileTheAudioThreadReads)
{
	RampLoader loader;
	KPXTimeBuffer buffer (&loader);
	Reader reader (buffer, false, 900);
	for (int32 k = 0; k < 3000; k++)
	{
		buffer.setup (2, 1000 + (k % 3) * 500);
		ASSERT_TRUE (buffer.fill (0, 900));
		while (reader.hits.load () <= k / 8)
			std::this_thread::yield ();
	}
	EXPECT_EQ (reader.wrong.load (), 0);
	EXPECT_EQ (KPXTimeBuffer::countLeakedRings (), 0);
}

// A loader keeps appending ahead of a reader that plays on: the ring wraps
// many times and every block read is exact.
TEST (TimeBufferThreads, AppendsAheadOfAPlayingReader)
{
	RampLoader loader;
	KPXTimeBuffer buffer (&loader);
	buffer.setup (2, 8000);
	ASSERT_TRUE (buffer.fill (0, 2048));
	Reader reader (buffer, true, 64);
	int64 start = 0, end = 0;
	while (reader.position.load () < 100000)
	{
		buffer.getReadRange (start, end);
		if (end < reader.position.load () + 4000)
			ASSERT_TRUE (buffer.fill (end, end + 512));
		else
			std::this_thread::yield ();
	}
	EXPECT_EQ (reader.wrong.load (), 0);
	EXPECT_GT (reader.hits.load (), 1000);
}

TEST (TimeBufferThreads, ARunOfDirectReadsHoldsEveryRingItReadUntilItEnds)
{
	// One thread reads runs of direct blocks out of several buffers, one
	// count-in a run (DirectRun), and looks at every block's samples only
	// after its last read, with a pause; another thread meanwhile appends
	// to each full ring (the oldest frames, the ones read, overwritten) and
	// now and then gives a buffer a new ring (the old one freed). A ring
	// refilled under the run shows frames of other positions; one freed
	// under it is a use after free (the sanitizers' builds).
	constexpr int32 kBuffers = 4;
	constexpr int32 kRing = 512;
	const int32 leakedBefore = KPXTimeBuffer::countLeakedRings ();
	Generations loaders[kBuffers];
	std::vector<std::unique_ptr<KPXTimeBuffer>> buffers;
	for (Generations& loader : loaders)
	{
		buffers.push_back (std::make_unique<KPXTimeBuffer> (&loader));
		ASSERT_TRUE (buffers.back ()->setup (1, kRing));
		ASSERT_TRUE (buffers.back ()->fill (0, kRing));
	}
	std::atomic<bool> stop {false};
	int32 rounds = 0;
	std::thread writer ([&] {
		int64 end[kBuffers] {};
		for (int64& e : end)
			e = kRing;
		for (; rounds < 2000 && !stop.load (); rounds++)
			for (int32 b = 0; b < kBuffers; b++)
			{
				if (rounds % 50 == 49)
				{
					loaders[b].generation.fetch_add (1);
					buffers[size_t (b)]->setup (1, kRing);
					buffers[size_t (b)]->fill (0, kRing);
					end[b] = kRing;
					continue;
				}
				buffers[size_t (b)]->fill (end[b], end[b] + 64);
				end[b] += 64;
			}
		stop.store (true);
	});
	int64 hits = 0, wrong = 0;
	const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (3);
	while (!stop.load () && std::chrono::steady_clock::now () < deadline)
	{
		KPXTimeBuffer::BlockSpans spans[kBuffers];
		int64 from[kBuffers] {};
		bool hit[kBuffers] {};
		KPXTimeBuffer::DirectRun run;
		for (int32 b = 0; b < kBuffers; b++)
		{
			// The oldest whole block the slot holds: what the next append
			// overwrites.
			const KPXTimeBuffer::Slot slot = buffers[size_t (b)]->getCurrentSlot ();
			from[b] = (slot.start + 63) / 64 * 64;
			hit[b] = from[b] + 64 <= slot.end &&
			         buffers[size_t (b)]->beginDirectRead (from[b], from[b] + 64, 1, spans[b], run);
		}
		EXPECT_EQ (KPXTimeBuffer::countDirectRuns (), run.isHeld () ? 1 : 0);
		std::this_thread::yield ();
		for (int32 b = 0; b < kBuffers; b++)
		{
			if (!hit[b])
				continue;
			hits++;
			wrong += holdsOneGeneration (spans[b], from[b]) ? 0 : 1;
		}
		run.release ();
		// Between blocks, as an audio thread rests between its device's
		// calls: the writers' waits end there.
		std::this_thread::sleep_for (std::chrono::microseconds (20));
	}
	stop.store (true);
	writer.join ();
	EXPECT_GT (hits, 0);
	EXPECT_GT (rounds, 0);
	EXPECT_EQ (wrong, 0) << "blocks whose frames changed while the run held them";
	EXPECT_EQ (KPXTimeBuffer::countDirectRuns (), 0);
	EXPECT_EQ (KPXTimeBuffer::countLeakedRings (), leakedBefore);
}

TEST (TimeBufferThreads, FramesLeasesHoldTheirFramesWhileAppendsDropTheOldestAndRingsChange)
{
	// One thread reads blocks on frames leases, block after block from
	// half a ring behind the slot's end (a lease taken after a direct read,
	// followed as it goes, taken anew when it ends), each looked at only after a pause
	// in its run; another appends to the full ring (the oldest frames
	// overwritten, the lease's own among them once the reader falls
	// behind) and now and then gives the buffer a new ring. A leased block
	// whose frames a writer touched shows other positions or generations;
	// a ring freed under it is a use after free (the sanitizers' builds).
	constexpr int32 kRing = 2048; // leases of 256 frames: four blocks
	const int32 leakedBefore = KPXTimeBuffer::countLeakedRings ();
	Generations loader;
	KPXTimeBuffer buffer (&loader);
	ASSERT_TRUE (buffer.setup (1, kRing));
	ASSERT_TRUE (buffer.fill (0, kRing));
	std::atomic<bool> stop {false};
	int32 rounds = 0;
	std::thread writer ([&] {
		int64 end = kRing;
		for (; rounds < 4000 && !stop.load (); rounds++)
		{
			if (rounds % 100 == 99)
			{
				loader.generation.fetch_add (1);
				buffer.setup (1, kRing / 2);
				buffer.setup (1, kRing);
				buffer.fill (0, kRing);
				end = kRing;
				continue;
			}
			buffer.fill (end, end + 16);
			end += 16;
			std::this_thread::sleep_for (std::chrono::microseconds (5));
		}
		stop.store (true);
	});
	int64 leased = 0, wrong = 0, taken = 0;
	KPXTimeBuffer::FramesLease lease;
	bool holding = false;
	int64 next = 0;
	const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (3);
	while (!stop.load () && std::chrono::steady_clock::now () < deadline)
	{
		KPXTimeBuffer::BlockSpans spans;
		KPXTimeBuffer::DirectRun run;
		int64 from = next;
		bool hit = false;
		if (holding)
		{
			hit = buffer.readLeased (lease, from, from + 64, spans, run);
			holding = hit;
			leased += hit ? 1 : 0;
			if (hit)
				buffer.followFramesLease (lease, from);
		}
		else
		{
			// A block half a ring behind the slot's end (the appends reach
			// it after a while), and the lease from it.
			const KPXTimeBuffer::Slot slot = buffer.getCurrentSlot ();
			from = std::max<int64> (0, slot.end - kRing / 2) / 64 * 64;
			hit = from + 64 <= slot.end && buffer.beginDirectRead (from, from + 64, 1, spans, run);
			holding = hit && buffer.leaseFrames (from, 64, 1, lease);
			taken += holding ? 1 : 0;
		}
		std::this_thread::yield ();
		if (hit)
			wrong += holdsOneGeneration (spans, from) ? 0 : 1;
		next = from + 64;
		run.release ();
		std::this_thread::sleep_for (std::chrono::microseconds (20));
	}
	stop.store (true);
	writer.join ();
	EXPECT_GT (taken, 0);
	EXPECT_GT (leased, 0);
	EXPECT_GT (rounds, 0);
	EXPECT_EQ (wrong, 0) << "leased blocks whose frames changed while the run held them";
	EXPECT_EQ (KPXTimeBuffer::countDirectRuns (), 0);
	EXPECT_EQ (KPXTimeBuffer::countLeakedRings (), leakedBefore);
}
