// A track's playback queue read by an engine thread while the main thread
// builds new queues aside and swaps them in, and adds single events.
#include "model/tracks/mtrack.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int32 kGenerations = 400;
constexpr int32 kEventsPerQueue = 24;

// A queue of one generation: its events carry the generation as their tag.
void buildQueue (PEventQueue& queue, int32 generation)
{
	for (int32 i = kEventsPerQueue - 1; i >= 0; i--)
	{
		auto event = IPtr<PEvent>::adopt (new PEvent);
		event->setStart (i * 0.5);
		event->setLength (0.5);
		event->tag = generation;
		queue.insertSorted (event.get ());
	}
}

} // namespace

TEST (MTrackQueue, ReaderSeesWholeSortedQueuesWhileTheMainThreadSwaps)
{
	auto track = IPtr<MTrack>::adopt (new MTrack);
	std::atomic<bool> done {false};
	std::atomic<int32> reads {0}, busy {0}, torn {0}, unsorted {0};

	// The engine's reader, on its stack: tries the lock, never waits for the
	// main thread and allocates nothing.
	std::thread reader ([&] {
		while (!done.load ())
		{
			MEventQueueAccessor accessor (*track, false);
			if (!accessor.isLocked ())
			{
				busy++;
				std::this_thread::yield ();
				continue;
			}
			int64 generation = -1;
			double last = -1.;
			int32 count = 0;
			while (IPlaybackObject* object = accessor.next ())
			{
				const PEvent* event = static_cast<PEvent*> (object);
				if (generation < 0)
					generation = event->tag;
				else if (event->tag != generation && event->tag >= 0)
					torn++;
				if (object->getStart () < last)
					unsorted++;
				last = object->getStart ();
				count++;
			}
			if (count > 0)
				reads++;
		}
	});

	for (int32 generation = 0; generation < kGenerations; generation++)
	{
		PEventQueue built;
		buildQueue (built, generation);
		track->swapPlaybackQueue (built); // the old events leave with built, outside the lock
		if (generation % 16 == 0)
		{
			// A single event of the current generation, linked under the lock.
			auto extra = IPtr<PEvent>::adopt (new PEvent);
			extra->setStart (3.25);
			extra->tag = generation;
			track->addPlaybackEvent (extra.get ());
		}
	}
	// Let the reader finish at least one read of the last queue.
	while (reads.load () == 0)
		std::this_thread::yield ();
	done = true;
	reader.join ();

	EXPECT_EQ (torn.load (), 0);
	EXPECT_EQ (unsorted.load (), 0);
	EXPECT_GT (reads.load (), 0);
	track->clearPlaybackQueue ();
}
