/*
 * Checks the limits of the containers that carry changes and events through a block: one
 * parameter's points, the pool of such queues, the shared empty list, the event list and the
 * change ring. A full container is given one entry more: the point queue overwrites its last
 * point, the others refuse. Everything runs on one thread, so the effects follow the order of the
 * calls.
 */
#include "plugins/hosting/kpxparamqueues.h"

#include "core/iptr.h"

#include <gtest/gtest.h>

TEST (KpxParamQueues, QueueKeepsEightPointsAndOverwritesTheLast)
{
	KpxParamValueQueue queue;
	int32 index = -1;
	// Nine points go into eight places: i = 7 and i = 8 both report index 7, and the last round
	// replaces offset 70 with 80.
	for (int32 i = 0; i < 9; i++)
	{
		EXPECT_EQ (queue.addPoint (i * 10, i / 10., index), kResultOk);
		EXPECT_EQ (index, std::min (i, 7));
	}
	EXPECT_EQ (queue.getPointCount (), 8);
	int32 offset = 0;
	double value = 0;
	ASSERT_EQ (queue.getPoint (7, offset, value), kResultOk);
	EXPECT_EQ (offset, 80); // the ninth point took the eighth's place
	// An exact comparison works, as 8 / 10. and 0.8 are the same double.
	EXPECT_EQ (value, 0.8);
	// Points beyond the count keep an earlier block's values.
	queue.clearPoints ();
	queue.addPoint (1, 0.5, index);
	queue.addPoint (2, 0.5, index);
	// Two points are in use, yet index 5 still answers with offset 50 from the first round, while
	// 8 and -1 lie outside the eight places and fail.
	ASSERT_EQ (queue.getPoint (5, offset, value), kResultOk);
	EXPECT_EQ (offset, 50);
	EXPECT_EQ (queue.getPoint (8, offset, value), kResultFalse);
	EXPECT_EQ (queue.getPoint (-1, offset, value), kResultFalse);
}

TEST (KpxParamQueues, ChangesPoolRefusesBeyondItsQueues)
{
	auto changes = IPtr<KpxParameterChanges>::adopt (new KpxParameterChanges);
	// A request for more than 4096 queues is cut to 4096, not refused.
	changes->resize (10000);
	EXPECT_EQ (changes->countQueues (), 4096);
	changes->resize (2);
	int32 index = -1;
	Kpx::IParamValueQueue* first = changes->addParameterData (7, index);
	ASSERT_TRUE (first);
	EXPECT_EQ (index, 0);
	EXPECT_EQ (first->getParameterId (), 7u);
	ASSERT_TRUE (changes->addParameterData (9, index));
	EXPECT_EQ (changes->addParameterData (11, index), nullptr); // all in use: the change is lost
	EXPECT_EQ (changes->getParameterCount (), 2);
	EXPECT_TRUE (changes->contains (9));
	EXPECT_FALSE (changes->contains (11));
	// The queue already held for 7 is given back, so this succeeds although the pool is full.
	EXPECT_EQ (changes->findOrAdd (7, index), first);
	EXPECT_EQ (index, 0);
	EXPECT_EQ (changes->getParameterData (2), nullptr);

	// getParameterData stops at the used count even when more queues exist.
	changes->resize (5);
	changes->clear ();
	changes->addParameterData (1, index);
	EXPECT_TRUE (changes->getParameterData (0));
	EXPECT_EQ (changes->getParameterData (1), nullptr);
	changes->resize (0);
	EXPECT_EQ (changes->addParameterData (1, index), nullptr);
}

// The shared empty list a quiet block hands every plug-in: nothing can
// fill it, and it answers for both interfaces without counting.
TEST (KpxParamQueues, NoChangesListStaysEmptyForEveryCaller)
{
	Kpx::IParameterChanges* none = KpxNoParameterChanges::get ();
	ASSERT_EQ (none, KpxNoParameterChanges::get ());
	int32 index = -1;
	EXPECT_EQ (none->addParameterData (3, index), nullptr);
	// A refused add leaves the caller's index as it was.
	EXPECT_EQ (index, -1);
	EXPECT_EQ (none->getParameterCount (), 0);
	EXPECT_EQ (none->getParameterData (0), nullptr);
	void* face = nullptr;
	EXPECT_EQ (none->queryInterface (Kpx::IParameterChanges::iid.toTUID (), &face), kResultOk);
	EXPECT_EQ (face, none);
	EXPECT_EQ (none->queryInterface (Kpx::IEventList::iid.toTUID (), &face), kNoInterface);
	// The failed query also nulls the pointer, which still held the list from the query before.
	EXPECT_EQ (face, nullptr);
	EXPECT_EQ (none->addRef (), 1u);
	EXPECT_EQ (none->release (), 1u);
}

TEST (KpxParamQueues, EventListHolds2047Events)
{
	auto list = IPtr<KpxEventList>::adopt (new KpxEventList);
	Kpx::Event event {};
	for (int32 i = 0; i < 2047; i++)
	{
		event.sampleOffset = i;
		ASSERT_EQ (list->addEvent (event), kResultOk);
	}
	EXPECT_EQ (list->addEvent (event), Kpx::kListFull);
	EXPECT_EQ (list->getEventCount (), 2047);
	Kpx::Event read {};
	ASSERT_EQ (list->getEvent (2046, read), kResultOk);
	EXPECT_EQ (read.sampleOffset, 2046);
	EXPECT_EQ (list->getEvent (2047, read), kResultFalse);
	list->clear ();
	// After clear, index 0 is refused, unlike in a point queue, which still answers with old
	// points.
	EXPECT_EQ (list->getEvent (0, read), kResultFalse);
}

TEST (KpxParamQueues, RingRefusesWhenFullAndHoldsBackChangesNotDue)
{
	SChangeRing ring;
	ring.resize (10000);
	EXPECT_EQ (ring.getSize (), 4096);
	ring.resize (4);
	// All four records can be filled: none is kept free to tell a full ring from an empty one.
	for (int32 i = 0; i < 4; i++)
		EXPECT_TRUE (ring.write (i, i / 4., 1.0));
	EXPECT_FALSE (ring.write (9, 0, 1.0)); // full
	EXPECT_EQ (ring.count (), 4);
	Kpx::ParamID id = 0;
	double value = 0;
	// A read before the due time takes nothing out. At exactly 1.0 the record counts as due.
	EXPECT_FALSE (ring.read (0.5, id, value)); // not due yet
	ASSERT_TRUE (ring.read (1.0, id, value));
	EXPECT_EQ (id, 0u);
	EXPECT_TRUE (ring.write (9, 0.9, 5.0)); // the freed record takes the next change
	for (int32 i = 1; i < 4; i++)
		ASSERT_TRUE (ring.read (2.0, id, value));
	// The change due at 5 holds back everything written after it.
	EXPECT_FALSE (ring.read (2.0, id, value));
	EXPECT_TRUE (ring.write (10, 1.0, 0.0));
	EXPECT_FALSE (ring.read (2.0, id, value));
	ASSERT_TRUE (ring.read (5.0, id, value));
	EXPECT_EQ (id, 9u);
	ASSERT_TRUE (ring.read (5.0, id, value));
	EXPECT_EQ (id, 10u);
	EXPECT_EQ (ring.count (), 0);
	ring.resize (0);
	EXPECT_FALSE (ring.write (1, 0, 0));
}
