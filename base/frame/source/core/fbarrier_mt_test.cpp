// Barriers: nobody leaves a meeting early, in the sleeping, spinning and
// job-count kinds, round after round.
#include "core/fbarrier.h"
#include "core/fthread.h"
#include "core/systhread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <type_traits>
#include <functional>
#include <thread>
#include <vector>

namespace
{

// Runs body (index) on n threads and joins them.
void onThreads (int32 n, const std::function<void (int32)>& body)
{
	std::vector<std::thread> threads;
	for (int32 i = 0; i < n; i++)
		threads.emplace_back (body, i);
	for (std::thread& t : threads)
		t.join ();
}

// Every thread counts its arrival before each meeting; after meeting r all
// (r + 1) x count arrivals must have happened. Answers the early leaves seen.
int32 countEarlyLeaves (FBarrierBase& barrier, int32 threads, int32 rounds)
{
	std::atomic<int32> arrivals {0};
	std::atomic<int32> early {0};
	onThreads (threads,
	           [&] (int32)
	           {
		           for (int32 r = 0; r < rounds; r++)
		           {
			           arrivals.fetch_add (1);
			           barrier.wait ();
			           if (arrivals.load () < (r + 1) * threads)
				           early.fetch_add (1);
		           }
	           });
	return early.load ();
}

TEST (BarrierTest, SleepingBarrierOfOneReturnsAtOnce)
{
	FBarrier barrier (1);
	for (int32 i = 0; i < 3; i++)
		barrier.wait ();
}

TEST (BarrierTest, SleepingBarrierHoldsEveryoneUntilTheGroupIsComplete)
{
	FBarrier barrier (3);
	EXPECT_EQ (countEarlyLeaves (barrier, 3, 1000), 0);
}

TEST (BarrierTest, SpinBarrierHoldsEveryoneForEverySleepQuota)
{
	// Quota 0: all but the last spin; quota = count: all sleep; in between, both.
	for (int32 quota : {0, 2, 4})
	{
		SCOPED_TRACE (quota);
		FSpinBarrier barrier (4, quota);
		EXPECT_EQ (countEarlyLeaves (barrier, 4, 1000), 0);
	}
	EXPECT_GE (FBarrierBase::getSpinLimit (), 50);
}

TEST (BarrierTest, SpinnerPastItsLimitSleepsAndIsWokenByTheLastArrival)
{
	// Quota 0 makes the first thread spin; the second comes far beyond the
	// spin limit, so the first must have gone to sleep and be woken.
	FSpinBarrier barrier (2, 0);
	std::atomic<int32> passed {0};
	onThreads (2,
	           [&] (int32 index)
	           {
		           for (int32 r = 0; r < 3; r++)
		           {
			           if (index == 1)
				           FThread::sleep (5);
			           barrier.wait ();
			           passed.fetch_add (1);
		           }
	           });
	EXPECT_EQ (passed.load (), 6);
}

TEST (BarrierTest, SpinBarrierCountCanChangeBetweenRounds)
{
	FSpinBarrier barrier (2, 1);
	EXPECT_EQ (countEarlyLeaves (barrier, 2, 50), 0);
	barrier.setCount (3);
	EXPECT_EQ (countEarlyLeaves (barrier, 3, 50), 0);
}

template <class Barrier> void expectPassWhenWorkIsDone (Barrier& barrier)
{
	// The counter already holds the threshold: every thread passes and the
	// last one resets, so the barrier serves the next round the same way.
	barrier.threshold = 1;
	barrier.jobCounter->store (1);
	for (int32 round = 0; round < 3; round++)
	{
		std::atomic<int32> passed {0};
		onThreads (3,
		           [&] (int32)
		           {
			           barrier.wait ();
			           passed.fetch_add (1);
		           });
		EXPECT_EQ (passed.load (), 3);
	}
}

template <class Barrier> void expectHeldUntilAnArrivalAfterTheRaise (Barrier& barrier)
{
	// Three threads wait while the work goes on; the owner raises the counter
	// and arrives as the fourth: that arrival releases them.
	barrier.threshold = 1;
	barrier.jobCounter->store (0);
	std::atomic<int32> passed {0};
	std::vector<std::thread> waiters;
	for (int32 i = 0; i < 3; i++)
		waiters.emplace_back (
		    [&]
		    {
			    barrier.wait ();
			    passed.fetch_add (1);
		    });
	FThread::sleep (20);
	EXPECT_EQ (passed.load (), 0) << "nobody leaves while the work goes on";
	barrier.jobCounter->store (1);
	barrier.wait ();
	for (std::thread& t : waiters)
		t.join ();
	EXPECT_EQ (passed.load (), 3);
}

TEST (BarrierTest, JobCountBarriersPassAtOnceWhenTheWorkIsDone)
{
	FJobCountBarrier sleeping (3);
	expectPassWhenWorkIsDone (sleeping);
	FJobCountSpinBarrier spinning (3, 3);
	expectPassWhenWorkIsDone (spinning);
}

TEST (BarrierTest, JobCountBarriersHoldUntilAThreadArrivesAfterTheRaise)
{
	FJobCountBarrier sleeping (4);
	expectHeldUntilAnArrivalAfterTheRaise (sleeping);
	for (int32 quota : {0, 1, 4})
	{
		SCOPED_TRACE (quota);
		FJobCountSpinBarrier spinning (4, quota);
		expectHeldUntilAnArrivalAfterTheRaise (spinning);
	}
}

TEST (BarrierTest, JobCountBarrierWithoutCounterReturnsAtOnce)
{
	FJobCountSpinBarrier barrier (2, 2);
	std::atomic<int32>* counter = barrier.jobCounter;
	barrier.jobCounter = nullptr;
	barrier.wait (); // a second thread never comes
	barrier.jobCounter = counter;
}

// The engine's pattern: a ring of eight job-count barriers; in every round
// each thread does its share of the work, the thread that finishes the last
// share raises the counter, and nobody may leave before all shares are done.
template <class Barrier> int32 countRingViolations (int32 threads, int32 quota, int32 rounds)
{
	constexpr int32 kRing = 8;
	std::vector<std::unique_ptr<Barrier>> ring;
	std::atomic<int32> done[kRing];
	for (int32 b = 0; b < kRing; b++)
	{
		if constexpr (std::is_same_v<Barrier, FJobCountBarrier>)
			ring.emplace_back (new Barrier (threads));
		else
			ring.emplace_back (new Barrier (threads, quota));
		ring.back ()->threshold = 1;
		done[b].store (0);
	}
	std::atomic<int32> violations {0};
	onThreads (threads,
	           [&] (int32)
	           {
		           for (int32 r = 0; r < rounds; r++)
		           {
			           int32 b = r % kRing;
			           if (done[b].fetch_add (1) == threads - 1)
			           {
				           // The next slot was last used eight rounds ago; nobody
				           // can reach it before passing this barrier.
				           int32 next = (r + 1) % kRing;
				           done[next].store (0);
				           ring[next]->jobCounter->store (0);
				           ring[b]->jobCounter->store (1);
			           }
			           ring[b]->wait ();
			           if (done[b].load () != threads)
				           violations.fetch_add (1);
		           }
	           });
	return violations.load ();
}

TEST (BarrierTest, RingOfJobCountBarriersUnderStress)
{
	EXPECT_EQ (countRingViolations<FJobCountBarrier> (4, 0, 800), 0);
	for (int32 quota : {0, 2, 4})
	{
		SCOPED_TRACE (quota);
		EXPECT_EQ (countRingViolations<FJobCountSpinBarrier> (4, quota, 800), 0);
	}
}

} // namespace

// The offline renderer's meeting: a thread that may not wait without end
// gives up at its deadline while a job of the round is still held, and the
// barrier, opened then, lets the thread waiting beside it go and every later
// one pass at once. A round whose work gets done in time meets as ever.
TEST (BarrierTest, ABoundedJobCountWaitGivesUpOnAHeldRoundAndOpenReleasesTheOthers)
{
	for (int32 quota : {0, 3})
	{
		SCOPED_TRACE (quota);
		FJobCountSpinBarrier held (3, quota);
		held.threshold = 1;
		std::atomic<bool> left {false};
		std::thread waiter ([&] {
			held.wait ();
			left.store (true);
		});
		EXPECT_FALSE (held.waitUntil (SysThread::monotonicNanoseconds () + 20 * 1000000LL));
		EXPECT_FALSE (left.load ()) << "the job is still held: nobody leaves";
		held.open ();
		waiter.join ();
		EXPECT_TRUE (left.load ());
		EXPECT_TRUE (held.waitUntil (SysThread::monotonicNanoseconds ()));
		held.wait ();

		FJobCountSpinBarrier done (2, quota);
		done.threshold = 1;
		std::thread worker ([&] {
			done.jobCounter->fetch_add (1);
			done.wait ();
		});
		EXPECT_TRUE (done.waitUntil (SysThread::monotonicNanoseconds () + 60 * 1000000000LL));
		worker.join ();
	}
}
