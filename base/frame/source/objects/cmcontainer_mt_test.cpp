/*
 * Checks how visitConcurrently divides 100 elements among threads and how it reports a visit that
 * answers false. RecordingVisitor maps each object to its position beforehand and then notes the
 * thread for each visit, so the tests can tell which thread had which share.
 */
#include "core/fthread.h"
#include "objects/cmarray.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace {

/** Notes which thread visited which position. */
struct RecordingVisitor : CmContainerVisitor
{
	explicit RecordingVisitor (const CmArray& array)
	{
		for (int32 i = 0; i < array.size (); i++)
			positions[array.at (i)] = i;
	}
	bool visit (CmObject* object) override
	{
		// Visits come from several threads; byPosition and visits change only under this lock.
		std::lock_guard<std::mutex> guard (lock);
		int32 position = positions.at (object);
		byPosition[position] = std::this_thread::get_id ();
		visits++;
		// The refusing visit has been counted by now, hence failAt + 1 visits in a serial walk.
		return position != failAt;
	}

	std::map<CmObject*, int32> positions;
	std::map<int32, std::thread::id> byPosition;
	std::mutex lock;
	int32 visits = 0;
	int32 failAt = -1;
};

struct Objects
{
	Objects ()
	{
		array.ownership = CmContainer::kOwns;
		for (int32 i = 0; i < 100; i++)
			array.add (new CmObject);
	}
	CmArray array;
};

TEST (CmContainerVisit, SplitsOnlyWhereEveryThreadGetsItsMinimum)
{
	FThread::setRealtimeAllowed (false);
	Objects objects;
	const auto self = std::this_thread::get_id ();

	RecordingVisitor spread (objects.array);
	EXPECT_TRUE (objects.array.visitConcurrently (spread, 4, 30)); // 3 threads of 33
	EXPECT_EQ (spread.visits, 100);
	std::set<std::thread::id> threads;
	for (auto& [position, id] : spread.byPosition)
		threads.insert (id);
	EXPECT_EQ (threads.size (), 3u);
	// Two workers take 0 to 65; the calling thread has the last 34.
	for (int32 p = 0; p < 100; p++)
		EXPECT_EQ (spread.byPosition[p] == self, p >= 66) << p;

	RecordingVisitor alone (objects.array);
	// Shares of 25, 33 and 50 all miss 60, so one thread is left: the caller.
	EXPECT_TRUE (objects.array.visitConcurrently (alone, 4, 60));
	EXPECT_EQ (alone.visits, 100);
	for (auto& [position, id] : alone.byPosition)
		EXPECT_EQ (id, self);
}

TEST (CmContainerVisit, AFalseVisitStopsTheWalkAndIsReported)
{
	FThread::setRealtimeAllowed (false);
	Objects objects;
	// With shares of 25, position 10 falls to the first worker and 80 to the calling thread.
	for (int32 failAt : {10, 80})
	{
		RecordingVisitor visitor (objects.array);
		visitor.failAt = failAt;
		EXPECT_FALSE (objects.array.visitConcurrently (visitor, 4, 10));
		// How far the other shares get before they see the flag varies, so only an upper bound
		// holds.
		EXPECT_LE (visitor.visits, 100);

		RecordingVisitor serial (objects.array);
		serial.failAt = failAt;
		EXPECT_FALSE (objects.array.visitConcurrently (serial, 1, 0));
		EXPECT_EQ (serial.visits, failAt + 1);
	}
}

} // namespace
