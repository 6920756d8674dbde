// Locks, signals and semaphores under several threads.
#include "core/flock.h"
#include "core/frwlock.h"
#include "core/fsemaphore.h"
#include "core/threadsignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Runs the body on count threads, passing each its index, and returns only after all have ended,
// so callers may read plain variables afterwards.
template <typename Body> void runThreads (int count, Body body)
{
	std::vector<std::thread> threads;
	for (int i = 0; i < count; i++)
		threads.emplace_back (body, i);
	for (auto& t : threads)
		t.join ();
}

// Whether another thread can take the lock now (it lets go at once when it can).
bool takenByOtherThread (ILock& lock)
{
	// A separate thread has to ask, because a recursive lock would let its own holder in again.
	// The join makes the plain bool readable here.
	bool taken = false;
	std::thread (
	    [&]
	    {
		    taken = lock.tryLock ();
		    if (taken)
			    lock.unlock ();
	    })
	    .join ();
	return taken;
}

// The typed tests below run once for each lock kind, so both locks must keep the same basic
// promises.
template <typename Lock> class MutualExclusion : public ::testing::Test
{
};
using LockKinds = ::testing::Types<FLock, FSpinLock>;
TYPED_TEST_SUITE (MutualExclusion, LockKinds);

// Four threads add 20000 each, so both counters must end at 80000. The plain counter gets there
// only if the lock keeps the threads apart; the atomic one does not depend on the lock.
TYPED_TEST (MutualExclusion, NoIncrementIsLost)
{
	TypeParam lock;
	ILock& any = lock;
	int64 counter = 0;
	int32 atomicCounter = 0;
	runThreads (4,
	            [&] (int)
	            {
		            for (int i = 0; i < 20000; i++)
		            {
			            FGuard hold (any);
			            counter++;
			            atomicIncrement (atomicCounter);
		            }
	            });
	EXPECT_EQ (counter, 80000);
	EXPECT_EQ (atomicCounter, 80000);
}

TYPED_TEST (MutualExclusion, TryLockFailsWhileAnotherThreadHolds)
{
	TypeParam lock;
	lock.lock ();
	EXPECT_FALSE (takenByOtherThread (lock));
	lock.unlock ();
	EXPECT_TRUE (takenByOtherThread (lock));
}

TEST (FLock, IsRecursiveAndNeedsOneUnlockPerLock)
{
	FLock lock;
	lock.lock ();
	// The second hold is taken with tryLock, which must also succeed for the thread that already
	// holds the lock.
	EXPECT_TRUE (lock.tryLock ());
	lock.unlock ();
	EXPECT_FALSE (takenByOtherThread (lock)) << "one hold is left";
	lock.unlock ();
	EXPECT_TRUE (takenByOtherThread (lock));
}

TEST (FSpinLock, IsNotRecursive)
{
	FSpinLock lock;
	lock.lock ();
	// Only tryLock can show this: a second lock by the holder would spin for ever.
	EXPECT_FALSE (lock.tryLock ());
	lock.unlock ();
	EXPECT_TRUE (lock.tryLock ());
	lock.unlock ();
}

TEST (ThreadSignal, SignalWithNobodyWaitingLetsExactlyOneWaitPass)
{
	ThreadSignal s;
	s.signal ();
	// A wait of 0 only polls. It uses up the remembered signal, so the 20 ms wait after it must
	// time out.
	EXPECT_TRUE (s.wait (0));
	EXPECT_FALSE (s.wait (20));
	// signalOne with nobody waiting is remembered too: the unlimited wait returns at once and
	// leaves nothing for the poll.
	s.signalOne ();
	s.wait ();
	EXPECT_FALSE (s.wait (0));
}

TEST (ThreadSignal, ResetForgetsAPendingSignal)
{
	ThreadSignal s;
	s.signal ();
	s.reset ();
	EXPECT_FALSE (s.wait (0));
}

TEST (ThreadSignal, SignalWakesEveryWaiterAndIsUsedUp)
{
	ThreadSignal s;
	std::atomic<int> passed{0};
	std::vector<std::thread> waiters;
	for (int i = 0; i < 3; i++)
		waiters.emplace_back (
		    [&]
		    {
			    s.wait ();
			    passed++;
		    });
	// Signal until all have passed: a waiter that was not yet inside its wait
	// takes the remembered signal.
	while (passed.load () < 3)
	{
		// One signal is not enough here: if it came before any thread waited, it would let only
		// one of the three pass.
		s.signal ();
		std::this_thread::yield ();
	}
	for (auto& t : waiters)
		t.join ();
	EXPECT_EQ (passed.load (), 3);
}

TEST (ThreadSignal, TimedOutWaitDoesNotReleaseAnotherWaiter)
{
	ThreadSignal s;
	ThreadSignal ready;
	std::atomic<bool> passed{false};
	std::thread waiter (
	    [&]
	    {
		    // Tells the main thread that this one is running and about to wait; it does not prove
		    // that the wait has begun.
		    ready.signal ();
		    passed = s.wait (5000);
	    });
	ready.wait ();
	// This wait gives up after 20 ms while the other may last 5000 ms. If giving up released a
	// waiter, passed would be true on the next line.
	EXPECT_FALSE (s.wait (20));
	EXPECT_FALSE (passed.load ());
	s.signal ();
	waiter.join ();
	EXPECT_TRUE (passed.load ());
}

TEST (FRwLock, WriterReentersAndReadsAndKeepsOthersOut)
{
	FRwLock rw;
	rw.lockExclusive ();
	rw.lockExclusive ();
	rw.lockShared ();
	// The writer may also take the write lock while it reads.
	rw.lockExclusive ();
	// Two write holds and one read hold are left after this.
	rw.unlockExclusive ();

	std::atomic<bool> reading{false};
	std::thread reader (
	    [&]
	    {
		    rw.lockShared ();
		    reading = true;
		    rw.unlockShared ();
	    });
	// Dropping the read hold and one write hold leaves a write depth of 1, which must still keep
	// the reader out.
	rw.unlockShared ();
	rw.unlockExclusive ();
	std::this_thread::sleep_for (std::chrono::milliseconds (20));
	EXPECT_FALSE (reading.load ()) << "reader admitted while the write depth is 1";
	rw.unlockExclusive ();
	reader.join ();
	EXPECT_TRUE (reading.load ());
}

TEST (FRwLock, ReadersShareAndWritersSeeConsistentState)
{
	FRwLock rw;
	int64 a = 0, b = 0;
	std::atomic<int> inconsistent{0};
	runThreads (6,
	            [&] (int index)
	            {
		            for (int i = 0; i < 2000; i++)
		            {
			            // Indexes 0 and 3 write and the other four read. Two writers at 2000
			            // rounds each give the 4000 expected of a.
			            if (index % 3 == 0)
			            {
				            rw.lockExclusive ();
				            a++;
				            b--;
				            rw.unlockExclusive ();
			            }
			            else
			            {
				            rw.lockShared ();
				            // Between a++ and b-- the sum is not zero, so a reader let in during a
				            // write would be counted here.
				            if (a != -b)
					            inconsistent++;
				            rw.unlockShared ();
			            }
		            }
	            });
	EXPECT_EQ (inconsistent.load (), 0);
	EXPECT_EQ (a, 4000);
}

// Several readers queued behind one writer must all be admitted by its one
// release, however their arrival interleaves with it. A reader left asleep
// is freed here by further write cycles, so a fault fails the test instead of
// hanging it.
TEST (FRwLock, OneReleaseAdmitsEveryQueuedReader)
{
	constexpr int kReaders = 6;
	FRwLock rw;
	std::atomic<int> round{-1}, admitted{0};
	std::vector<std::thread> readers;
	for (int i = 0; i < kReaders; i++)
		readers.emplace_back (
		    [&]
		    {
			    // Each reader takes the lock once per round: seen moves on after each pass, and
			    // the loop below holds the reader until the main thread starts that round.
			    for (int seen = 0;; seen++)
			    {
				    while (round.load () < seen)
					    std::this_thread::yield ();
				    // The value 1000000 is above every round number, so it also frees readers
				    // waiting for round 400, which never comes.
				    if (round.load () < 0 || round.load () == 1000000)
					    return;
				    rw.lockShared ();
				    admitted++;
				    rw.unlockShared ();
			    }
		    });
	int failures = 0;
	for (int r = 0; r < 400; r++)
	{
		// Resetting is sound because the round before ended only once all six readers had been
		// counted.
		admitted = 0;
		rw.lockExclusive ();
		round = r; // the readers run towards the lock while it is released
		// Varies the time the lock stays held from 0 to 750 turns over 16 rounds, so the release
		// meets the readers at different points of their arrival. The fence keeps the compiler
		// from removing the empty loop.
		for (int spin = 0; spin < (r % 16) * 50; spin++)
			std::atomic_signal_fence (std::memory_order_seq_cst);
		rw.unlockExclusive ();
		const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (5);
		while (admitted.load () < kReaders && std::chrono::steady_clock::now () < deadline)
			std::this_thread::yield ();
		if (admitted.load () < kReaders)
			failures++;
		// The failure is already counted; these extra cycles only bring the sleeping readers
		// through, so that the next round starts with all of them.
		while (admitted.load () < kReaders)
		{
			rw.lockExclusive ();
			rw.unlockExclusive ();
			std::this_thread::yield ();
		}
	}
	round = 1000000;
	for (auto& t : readers)
		t.join ();
	EXPECT_EQ (failures, 0) << "a queued reader slept through a release";
}

TEST (FRwLock, TwoReadersHoldAtOnce)
{
	FRwLock rw;
	// otherIn reports that the second reader is inside, and release keeps it there until the main
	// thread has let go.
	ThreadSignal otherIn, release;
	rw.lockShared ();
	std::thread other (
	    [&]
	    {
		    rw.lockShared ();
		    otherIn.signal ();
		    release.wait ();
		    rw.unlockShared ();
	    });
	// The main thread still holds its read lock here, so the signal can arrive in time only if
	// both readers are in at once.
	EXPECT_TRUE (otherIn.wait (5000));
	rw.unlockShared ();
	release.signal ();
	other.join ();
}

TEST (FSemaphore, CountLimitsHowManyPass)
{
	FSemaphore sem (0);
	ASSERT_TRUE (sem.isValid ());
	// Three of the five threads below pass; the other two time out after 100 ms and leave the
	// count at 0.
	sem.signal (3);
	std::atomic<int> passed{0};
	runThreads (5,
	            [&] (int)
	            {
		            if (sem.wait (100))
			            passed++;
	            });
	EXPECT_EQ (passed.load (), 3);
	EXPECT_FALSE (sem.wait (0));
}

TEST (FSemaphore, SignalAllWakesWaitersWithoutRaisingTheCount)
{
	FSemaphore sem (0);
	sem.signal (0);
	EXPECT_FALSE (sem.wait (0)) << "a wake-all with nobody waiting leaves nothing behind";

	std::atomic<int> passed{0};
	std::vector<std::thread> waiters;
	for (int i = 0; i < 4; i++)
		waiters.emplace_back (
		    [&]
		    {
			    if (sem.wait (-1))
				    passed++;
		    });
	while (passed.load () < 4)
	{
		// A wake-all is not remembered, so it is repeated until the threads that were not yet
		// waiting have been caught as well.
		sem.signal (0);
		std::this_thread::yield ();
	}
	for (auto& t : waiters)
		t.join ();
	EXPECT_FALSE (sem.wait (0));
}

TEST (FSemaphore, InitialCountAndTimeOut)
{
	FSemaphore sem (1);
	// The initial count of 1 pays for this wait. After that neither a poll nor a 10 ms wait may
	// pass.
	EXPECT_TRUE (sem.wait (0));
	EXPECT_FALSE (sem.wait (0));
	EXPECT_FALSE (sem.wait (10));
}

} // namespace
