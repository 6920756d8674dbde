// The MIDI event queue and the MIDI input's flush: time order with arrival
// order among equals, the limit, tags and owners, the full pool counted,
// the busy queue refusing; a transport stop re-issuing the pending
// note-offs once.
#include "plugins/hosting/kpxmidieventlist.h"
#include "plugins/hosting/kpxmidiports.h"
#include "plugins/hosting/kpxparamqueues.h"

#include "core/iptr.h"
#include "midi/events/pmidievent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

Kpx::Event noteAt (int32 pitch, int32 id = -1, bool on = true)
{
	Kpx::Event e {};
	e.type = on ? Kpx::Event::kNoteOnEvent : Kpx::Event::kNoteOffEvent;
	if (on)
	{
		e.noteOn.pitch = (int16)pitch;
		e.noteOn.velocity = 0.5f;
		e.noteOn.noteId = id;
	}
	else
	{
		e.noteOff.pitch = (int16)pitch;
		e.noteOff.noteId = id;
	}
	return e;
}

std::vector<int32> drain (KpxMidiEventList& list, int64 limit, uint8 tag = 0, const void* owner = nullptr)
{
	std::vector<int32> pitches;
	Kpx::Event e {};
	int64 time = 0;
	while (list.take (limit, e, time, tag, owner))
		pitches.push_back (e.noteOn.pitch);
	return pitches;
}

} // namespace

TEST (KpxMidiEventList, OrderLimitTagsAndOwners)
{
	KpxMidiEventList list;
	// Times 30, 10, 20, 10: equal times keep their arrival order.
	ASSERT_TRUE (list.insert (noteAt (1), 30));
	ASSERT_TRUE (list.insert (noteAt (2), 10));
	ASSERT_TRUE (list.insert (noteAt (3), 20));
	ASSERT_TRUE (list.insert (noteAt (4), 10));
	EXPECT_EQ (list.countQueued (), 4);
	// The limit is exclusive: an event at 20 is not due before 20.
	EXPECT_EQ (drain (list, 20), (std::vector<int32> {2, 4}));
	EXPECT_EQ (drain (list, KpxMidiEventList::kEverything), (std::vector<int32> {3, 1}));

	// A tag passes over a due event of another tag, which stays queued.
	int owner = 0;
	ASSERT_TRUE (list.insert (noteAt (5), 1, 0, 7));
	ASSERT_TRUE (list.insert (noteAt (6), 2, 0, 9));
	ASSERT_TRUE (list.insert (noteAt (7), 3, 0, 0, &owner));
	EXPECT_EQ (drain (list, 100, 9), (std::vector<int32> {6}));
	EXPECT_EQ (drain (list, 100, 0, &owner), (std::vector<int32> {7}));
	EXPECT_EQ (drain (list, 100), (std::vector<int32> {5}));

	// Clear empties; the pool is whole again.
	ASSERT_TRUE (list.insert (noteAt (8), 1));
	EXPECT_TRUE (list.clear ());
	EXPECT_EQ (list.countQueued (), 0);
	EXPECT_EQ (drain (list, KpxMidiEventList::kEverything), std::vector<int32> {});
}

TEST (KpxMidiEventList, AFullPoolCountsWhatItKeepsOut)
{
	KpxMidiEventList list;
	for (int32 i = 0; i < KpxMidiEventList::kPoolSize; i++)
		ASSERT_TRUE (list.insert (noteAt (i & 0x7F), KpxMidiEventList::kPoolSize - i));
	EXPECT_EQ (list.countLost (), 0);
	// Answered true (not worth a retry) but kept out, and counted.
	EXPECT_TRUE (list.insert (noteAt (1), 0));
	EXPECT_TRUE (list.insert (noteAt (1), 0));
	EXPECT_EQ (list.countLost (), 2);
	EXPECT_EQ (list.countQueued (), KpxMidiEventList::kPoolSize);
	// Taken in time order though inserted backwards.
	Kpx::Event e {};
	int64 time = 0, last = -1;
	int32 taken = 0;
	while (list.take (KpxMidiEventList::kEverything, e, time))
	{
		EXPECT_GT (time, last);
		last = time;
		taken++;
	}
	EXPECT_EQ (taken, KpxMidiEventList::kPoolSize);
}

namespace {

class PendingOffsTest : public ::testing::Test
{
protected:
	IPtr<KpxMidiInput> port = IPtr<KpxMidiInput>::adopt (new KpxMidiInput (nullptr, "Input 1", 0, 16, true));
	KpxEventList events;

	std::vector<Kpx::Event> block (int64 start, int32 samples)
	{
		events.clear ();
		port->fillEventList (events, start, samples);
		std::vector<Kpx::Event> out;
		Kpx::Event e {};
		for (int32 i = 0; i < events.getEventCount (); i++)
			if (events.getEvent (i, e) == kResultOk)
				out.push_back (e);
		return out;
	}
};

} // namespace

// Three note-ons of one pitch with their note-offs still queued: a stop
// drops the rest but queues the three note-offs at once, with their note
// IDs in the order of the pending note-offs; a second stop before the next
// block does nothing more.
TEST_F (PendingOffsTest, AStopReissuesThePendingNoteOffsOnce)
{
	block (0, 64); // the first block: from now on stops re-issue
	for (int32 id : {11, 12, 13})
	{
		ASSERT_TRUE (port->queueEventAt (noteAt (60, id, true), 100 + id));
		ASSERT_TRUE (port->queueEventAt (noteAt (60, id, false), 5000 + id));
	}
	Kpx::Event bend {};
	bend.type = Kpx::Event::kControllerEvent;
	ASSERT_TRUE (port->queueEventAt (bend, 200));
	port->stop ();
	port->stop ();
	std::vector<Kpx::Event> got = block (64, 64);
	ASSERT_EQ (got.size (), 3u);
	for (size_t i = 0; i < got.size (); i++)
	{
		EXPECT_EQ (got[i].type, Kpx::Event::kNoteOffEvent);
		EXPECT_EQ (got[i].noteOff.pitch, 60);
		EXPECT_EQ (got[i].noteOff.noteId, 11 + (int32)i);
		EXPECT_EQ (got[i].sampleOffset, 0);
		EXPECT_TRUE (got[i].flags & KpxMidiInput::kFlushedNoteOff);
	}
	port->stop ();
	EXPECT_TRUE (block (128, 64).empty ());
}

// A received note-on with a length brings its own note-off at its end, both
// at the samples of their host times by the block clock; before any block a
// stop only empties the queue.
TEST_F (PendingOffsTest, ReceivedNotesLandAtTheSamplesOfTheirTimes)
{
	port->stop ();
	const double rate = 48000.0;
	const int64 blockNs = 2'000'000'000; // host time of sample 960
	port->setBlockClock (960, blockNs, rate);
	auto on = IPtr<PMidiEvent>::adopt (new PMidiEvent (0x91, 64, 100));
	on->setStart (2.0 + 10.0 / rate);
	on->setLength (100.0 / rate);
	on->setOffVelocity (64);
	EXPECT_EQ (port->receiveEvent (on->asUnknown ()), PInput::kEventTaken);
	std::vector<Kpx::Event> first = block (960, 64);
	ASSERT_EQ (first.size (), 1u);
	EXPECT_EQ (first[0].type, Kpx::Event::kNoteOnEvent);
	EXPECT_EQ (first[0].sampleOffset, 10);
	EXPECT_EQ (first[0].noteOn.channel, 1);
	EXPECT_EQ (first[0].noteOn.length, 100);
	EXPECT_EQ (block (1024, 32).size (), 0u);
	std::vector<Kpx::Event> second = block (1056, 32);
	ASSERT_EQ (second.size (), 1u);
	EXPECT_EQ (second[0].type, Kpx::Event::kNoteOffEvent);
	EXPECT_EQ (second[0].sampleOffset, 1070 - 1056);
	EXPECT_FLOAT_EQ (second[0].noteOff.velocity, 64.f / 127.f);
	EXPECT_EQ (second[0].noteOff.noteId, first[0].noteOn.noteId);
	// Channels beyond the bus's go to its last.
	auto narrow = IPtr<KpxMidiInput>::adopt (new KpxMidiInput (nullptr, "Input 2", 1, 4, true));
	ASSERT_TRUE (narrow->queueEventAt (noteAt (1), 0));
	Kpx::Event high = noteAt (2);
	high.noteOn.channel = 9;
	ASSERT_TRUE (narrow->queueEventAt (high, 0));
	events.clear ();
	EXPECT_EQ (narrow->fillEventList (events, 0, 64), 2);
	Kpx::Event e {};
	ASSERT_EQ (events.getEvent (1, e), kResultOk);
	EXPECT_EQ (e.noteOn.channel, 3);
	EXPECT_EQ (e.busIndex, 1);
}

TEST (KpxMidiEventList, OutOfOrderBlocksComeOutStableByTime)
{
	// Blocks of events in scrambled order with repeated times (walked to
	// from either end): the queue gives what a stable sort by time gives,
	// through takeDue in small batches and through take alike.
	for (bool batched : {true, false})
	{
		KpxMidiEventList list;
		std::vector<std::pair<int64, int32>> expected;
		int32 pitch = 0;
		for (int32 block = 0; block < 4; block++)
			for (int32 k = 0; k < 40; k++, pitch++)
			{
				const int64 time = block * 64 + (k * 37) % 23;
				ASSERT_TRUE (list.insert (noteAt (pitch & 0x7F), time));
				expected.push_back ({time, pitch & 0x7F});
			}
		std::stable_sort (expected.begin (), expected.end (),
		                  [] (const auto& a, const auto& b) { return a.first < b.first; });
		std::vector<std::pair<int64, int32>> got;
		for (int64 limit = 16; limit <= 4 * 64; limit += 16)
			if (batched)
			{
				KpxMidiEventList::Taken taken[5];
				int32 count = 0;
				while ((count = list.takeDue (limit, taken, 5)) > 0)
					for (int32 i = 0; i < count; i++)
					{
						EXPECT_LT (taken[i].time, limit);
						got.push_back ({taken[i].time, taken[i].event.noteOn.pitch});
					}
			}
			else
			{
				Kpx::Event e {};
				int64 time = 0;
				while (list.take (limit, e, time))
					got.push_back ({time, e.noteOn.pitch});
			}
		EXPECT_EQ (got, expected) << (batched ? "takeDue" : "take");
		EXPECT_EQ (list.countQueued (), 0);
		// The pool is whole again: a full pool's worth goes in.
		for (int32 i = 0; i < KpxMidiEventList::kPoolSize; i++)
			ASSERT_TRUE (list.insert (noteAt (1), i));
		EXPECT_EQ (list.countLost (), 0);
	}
}
