// The record time asked from the transport's command thread (a punch-in's
// "may it start": the recorder's disk-full check) while the main thread
// edits the tracks and runs the deck's idle steps, as the program does.
#include "mixer/audiosystem/kpxdeck.h"

#include "mixer/testsupport/recordvolumes.h"

#include "storage/fnpath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

/** The tracks the main thread edits (the mixer's channels stand in). */
struct Tracks
{
	std::vector<KpxRecordChannel> list;
};

} // namespace

// With little record time left every punch-in asks for the time: it reads
// the figure the main thread keeps (an atomic), never the channels the
// main thread edits nor the disk (ThreadSanitizer saw both before, and the
// figure written from two threads). The refusal stands on the figure, and
// room made on the disk counts within a second of the main thread's steps.
TEST (DeckRecordTimeThreads, APunchInReadsTheFigureTheMainThreadKeeps)
{
	EngineTest::FixedVolumes volumes;
	volumes.free = 2ull * 48000 * 60; // one minute of a mono 16-bit take
	KpxDeck deck;
	deck.setSampleRate (false, 48000, 1.0);
	deck.getRecordTime ().setVolumes (&volumes);
	auto folder = adoptPtr (new FNPath (FPath::kFolder));
	folder->setNativePath ("/records");
	deck.setRecordFolder (folder.get ());
	Tracks tracks;
	tracks.list.assign (1, KpxRecordChannel {nullptr, 1, true});
	deck.setChannelCollector (
	    [] (void* context, std::vector<KpxRecordChannel>& list) {
		    const Tracks& t = *static_cast<Tracks*> (context);
		    list.insert (list.end (), t.list.begin (), t.list.end ());
	    },
	    &tracks);
	deck.idle (0.0);
	ASSERT_TRUE (deck.isRecordTimeExhausted ());

	std::atomic<bool> done {false};
	std::atomic<int32> refused {0}, asked {0};
	std::thread transport ([&] {
		while (!done.load (std::memory_order_acquire))
		{
			refused.fetch_add (deck.isRecordTimeExhausted () ? 1 : 0, std::memory_order_relaxed);
			asked.fetch_add (1, std::memory_order_relaxed);
			std::this_thread::yield ();
		}
	});
	for (int32 i = 0; i < 2000 || asked.load (std::memory_order_relaxed) < 100; i++)
	{
		// Tracks made and removed (one is always left), the idle steps.
		if (i % 2 == 0)
			tracks.list.push_back ({nullptr, 1, true});
		else
			tracks.list.pop_back ();
		deck.idle (0.0);
		std::this_thread::yield ();
	}
	done.store (true, std::memory_order_release);
	transport.join ();
	EXPECT_EQ (refused.load (), asked.load ()) << "one minute left: every punch-in refused";
	// The loop runs on until the transport has asked often enough, so it may
	// end on a step that made a second track: back to one for the figure.
	tracks.list.resize (1);

	// Room made: the main thread's next looks read the disk within a second.
	volumes.free = 2ull * 48000 * 60 * 30;
	volumes.now += 1001;
	deck.idle (0.0);
	bool exhausted = true;
	std::thread ([&] { exhausted = deck.isRecordTimeExhausted (); }).join ();
	EXPECT_FALSE (exhausted) << "the room made counts at the next punch-in";
	EXPECT_EQ (deck.getRecordTime ().getRemainingMinutes (), 30);
}
