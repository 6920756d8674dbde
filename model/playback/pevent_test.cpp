/*
 * Covers the arithmetic of playback events, the order and reference counting of their queues, and
 * a track that swaps in a queue built elsewhere. Events get a sequence number as a label, so an
 * expected order can be written as a list of numbers even where starts are equal. Reference counts
 * are checked after the holders have gone, which shows a lost or surplus release.
 */
#include "model/playback/pevent.h"

#include "core/iptr.h"
#include "model/tracks/mtrack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// addRef answers the count including the one just added, hence the minus 1: a single holder gives
// 2 and the result is 1.
uint32 refCount (FObject* object)
{
	const uint32 count = object->addRef ();
	object->release ();
	return count - 1;
}

// Callers often pass the result straight to a queue; the temporary pointer then lets go after the
// call, and the queue's reference alone keeps the event alive.
IPtr<PEvent> newEvent (double start, int32 sequence = 0)
{
	auto event = IPtr<PEvent>::adopt (new PEvent);
	event->setStart (start);
	event->setLength (1.);
	event->sequence = sequence;
	return event;
}

std::vector<int32> sequences (const PEventQueue& queue)
{
	std::vector<int32> out;
	for (CmIDLink* link = queue.getFirst (); link; link = link->getNext ())
		out.push_back (static_cast<PEvent*> (link)->sequence);
	return out;
}

} // namespace

TEST (PEvent, NewValuesTrimsAndEnds)
{
	PEvent event;
	EXPECT_EQ (event.getStart (), -1.);
	EXPECT_EQ (event.getLength (), 0.);
	EXPECT_EQ (event.getOffset (), 0.);
	event.flags = PEvent::kEternalStart;
	event.resolveStart ();
	EXPECT_EQ (event.getStart (), -1.); // not placed: left unconverted
	EXPECT_EQ (event.flags & PEvent::kEternalStart, 0);

	event.setStart (10.);
	event.setLength (4.);
	event.setOffset (2.);
	event.trimStart (1.);
	EXPECT_EQ (event.getStart (), 11.);
	EXPECT_EQ (event.getLength (), 3.);
	EXPECT_EQ (event.getOffset (), 3.);
	// The end lies before the start of 11, so the length becomes 0 rather than -6.
	event.setEnd (5.);
	EXPECT_EQ (event.getLength (), 0.);
	event.trimEnd (10.);
	EXPECT_EQ (event.getLength (), 0.);

	event.setMessage (0x00407F90);
	EXPECT_EQ (event.getMessageByte (0), 0x90);
	event.setMessageByte (2, 0x10);
	EXPECT_EQ (event.getMessage (), 0x00107F90u);
	EXPECT_EQ (event.getMessageByte (7), 0);
}

TEST (PEvent, CopyCountsSharedDataAndStartsUnqueued)
{
	auto data = IPtr<PEvent>::adopt (new PEvent);
	PEventQueue queue;
	{
		// The data has three holders here: the local pointer, the event and its copy. The copy
		// dies with this block, the event only when the queue is cleared, which leaves the count
		// of 1 checked at the end.
		IPtr<PEvent> event = newEvent (2., 7);
		event->setData (static_cast<FObject*> (data.get ()));
		event->state = 5;
		queue.insertSorted (event.get ());
		IPtr<PEvent> copy = IPtr<PEvent>::adopt (event->clone ());
		EXPECT_EQ (copy->sequence, 7);
		EXPECT_EQ (copy->state, 0);
		EXPECT_EQ (copy->getNext (), nullptr);
		EXPECT_EQ (copy->getData (), static_cast<FObject*> (data.get ()));
	}
	queue.clear ();
	EXPECT_EQ (refCount (data.get ()), 1u); // every holder gave its reference back
}

TEST (PEventQueue, SortsByStartKeepingArrivalOrderOfEqualStarts)
{
	PEventQueue queue;
	const double starts[] = {5., 5., 1., 5., 9., 0.5};
	int32 sequence = 0;
	for (double start : starts)
		EXPECT_TRUE (queue.insertSorted (newEvent (start, sequence++).get ()));
	// Sorted starts are 0.5, 1, 5, 5, 5, 9. The three equal ones came in as 0, 1 and 3 and keep
	// that order.
	EXPECT_EQ (sequences (queue), (std::vector<int32> {5, 2, 0, 1, 3, 4}));

	// The generic container operations are refused; a linked event cannot enter twice.
	IPtr<PEvent> loose = newEvent (3.);
	EXPECT_FALSE (queue.add (loose.get ()));
	EXPECT_FALSE (queue.insertSorted (static_cast<PEvent*> (queue.getFirst ())));
	EXPECT_EQ (queue.size (), 6);

	// A copy clones: the events' links serve one queue only.
	PEventQueue copy (queue);
	EXPECT_EQ (sequences (copy), sequences (queue));
	EXPECT_NE (copy.getFirst (), queue.getFirst ());

	// Emptied events may be queued again.
	PEvent* first = static_cast<PEvent*> (queue.getFirst ());
	// The queue holds the only reference, so without this one clear would destroy the event before
	// it could enter the copy.
	first->addRef ();
	queue.clear ();
	EXPECT_TRUE (copy.insertSorted (first));
	first->release ();
}

TEST (MTrack, PlaybackQueueSwapsInAndReadsThroughTheAccessor)
{
	auto track = IPtr<MTrack>::adopt (new MTrack);
	track->addPlaybackEvent (newEvent (3., 1).get ());
	PEventQueue built;
	for (int32 i = 0; i < 3; i++)
		built.insertSorted (newEvent (i, 10 + i).get ());
	// The swap works both ways: the track gets the three built events, and built is left with the
	// event of sequence 1.
	track->swapPlaybackQueue (built);
	EXPECT_EQ (sequences (built), (std::vector<int32> {1})); // the old events, released with built
	built.clear ();

	IPlayListAccessor* accessor = track->newQueueAccessor (false);
	ASSERT_NE (accessor, nullptr);
	std::vector<double> starts;
	while (IPlaybackObject* object = accessor->next ())
		starts.push_back (object->getStart ());
	// The loop above ran to the null at the end; after a reset the same accessor must deliver
	// events again.
	accessor->reset ();
	EXPECT_NE (accessor->next (), nullptr);
	accessor->release ();
	EXPECT_EQ (starts, (std::vector<double> {0., 1., 2.}));

	track->clearPlaybackQueue ();
	accessor = track->newQueueAccessor (true);
	EXPECT_EQ (accessor->next (), nullptr);
	// The reader keeps the record (its queue and lock) alive while it reads.
	track = nullptr;
	accessor->reset ();
	accessor->release ();
}
