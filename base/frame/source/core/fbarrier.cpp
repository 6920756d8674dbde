#include "core/fbarrier.h"

#include "core/fatomic.h"
#include "core/fthread.h"
#include "core/processorcount.h"
#include "core/systhread.h"

namespace
{
std::atomic<int32> spinLimitUs {-1};

void decideSpinLimit ()
{
	if (spinLimitUs.load () >= 0)
		return;
	int32 available = ProcessorCount ().getAvailable ();
	int32 limit = available < 4 ? 50 : 25 * (available / 2);
	int32 unset = -1;
	spinLimitUs.compare_exchange_strong (unset, limit);
}
} // namespace

//------------------------------------------------------------------------
// FBarrierBase
//------------------------------------------------------------------------

FBarrierBase::FBarrierBase (int32 count) : count (count) {}

int32 FBarrierBase::getSpinLimit ()
{
	return spinLimitUs.load (std::memory_order_relaxed);
}

bool FBarrierBase::awaitRound (Round& r, int32 seen, int32 spinUs, int64 deadlineNs)
{
	if (r.word.load (std::memory_order_acquire) != seen)
		return true;
	if (spinUs > 0)
	{
		int64 deadline = hostTimeNanoseconds () + static_cast<int64> (spinUs) * 1000;
		for (uint32 i = 1;; i++)
		{
			cpuPause ();
			if (r.word.load (std::memory_order_acquire) != seen)
				return true;
			// The clock is read every 64 rounds only: it costs more than a pause.
			if ((i & 63) == 0 && hostTimeNanoseconds () >= deadline)
				break;
		}
	}
	// Announced before the word is looked at again, and the mover reads the
	// count after it moved the word (both sequentially consistent): either the
	// mover sees this sleeper, or this thread sees the word moved.
	r.sleeping.fetch_add (1);
	bool moved = true;
	for (int32 now = r.word.load (); now == seen; now = r.word.load (std::memory_order_acquire))
	{
		// A bounded wait looks at the clock before each sleep in the kernel
		// (the first, and after each wake or time-out), never while it
		// spins; the real-time threads' wait (no deadline) reads no clock.
		if (deadlineNs >= 0 && SysThread::monotonicNanoseconds () >= deadlineNs)
		{
			moved = false;
			break;
		}
		SysThread::wordWait (&r.word, seen, deadlineNs);
	}
	r.sleeping.fetch_sub (1);
	return moved;
}

void FBarrierBase::advanceRound (Round& r)
{
	r.word.fetch_add (1);
	if (r.sleeping.load () > 0)
		SysThread::wordWake (&r.word, 0);
}

//------------------------------------------------------------------------
// FBarrier
//------------------------------------------------------------------------

void FBarrier::wait ()
{
	// The round is read before the arrival counts: the meeting cannot end
	// before this thread has arrived, so it cannot move on unseen.
	int32 seen = round.word.load (std::memory_order_acquire);
	if (passed.fetch_add (1) < count.load (std::memory_order_acquire) - 1)
	{
		awaitRound (round, seen, 0);
		return;
	}
	// The last one: the count restarts before the others are released, so a
	// thread that hurries on to the next meeting counts in the new round.
	passed.store (0, std::memory_order_release);
	advanceRound (round);
}

//------------------------------------------------------------------------
// FJobCountBarrier
//------------------------------------------------------------------------

FJobCountBarrier::FJobCountBarrier (int32 count) : FBarrierBase (count), jobCounter (new std::atomic<int32> (0)) {}

FJobCountBarrier::~FJobCountBarrier ()
{
	delete jobCounter;
}

void FJobCountBarrier::reset ()
{
	passed.store (0);
	closer.store (0);
}

void FJobCountBarrier::wait ()
{
	if (!jobCounter)
		return;
	// The round before the counter: the counter can only reach the threshold,
	// and the round move on, after this look (see awaitRound).
	int32 seen = round.word.load (std::memory_order_acquire);
	if (jobCounter->load () < threshold)
		awaitRound (round, seen, 0);
	else
	{
		int32 open = 0;
		if (closer.compare_exchange_strong (open, 1))
			advanceRound (round);
	}
	if (passed.fetch_add (1) == count.load () - 1)
		reset ();
}

//------------------------------------------------------------------------
// FSpinBarrierBase
//------------------------------------------------------------------------

FSpinBarrierBase::FSpinBarrierBase (int32 count, int32 quota) : FBarrierBase (count), sleepQuota (quota), quota (quota)
{
	decideSpinLimit ();
}

void FSpinBarrierBase::setSleepQuota (int32 n)
{
	quota.store (n);
	sleepQuota.store (n);
}

bool FSpinBarrierBase::awaitTurn (int32 seen, bool spinTurn, int64 deadlineNs)
{
	return awaitRound (round, seen, spinTurn ? getSpinLimit () : kSleepSpinUs, deadlineNs);
}

//------------------------------------------------------------------------
// FSpinBarrier
//------------------------------------------------------------------------

FSpinBarrier::FSpinBarrier (int32 count, int32 quota) : FSpinBarrierBase (count, quota) {}

void FSpinBarrier::wait ()
{
	int32 seen = round.word.load (std::memory_order_acquire);
	if (passed.fetch_add (1) < count.load (std::memory_order_acquire) - 1)
	{
		// Within the quota a thread sleeps (after a short spin); beyond it, it spins.
		awaitTurn (seen, sleepQuota.fetch_sub (1) <= 0);
		return;
	}
	// The last arrival restores the round's counters, then releases the others.
	passed.store (0, std::memory_order_release);
	sleepQuota.store (quota.load (), std::memory_order_release);
	advanceRound (round);
}

//------------------------------------------------------------------------
// FJobCountSpinBarrier
//------------------------------------------------------------------------

FJobCountSpinBarrier::FJobCountSpinBarrier (int32 count, int32 quota)
: FSpinBarrierBase (count, quota), jobCounter (new std::atomic<int32> (0))
{
}

FJobCountSpinBarrier::~FJobCountSpinBarrier ()
{
	delete jobCounter;
}

void FJobCountSpinBarrier::reset ()
{
	passed.store (0);
	sleepQuota.store (quota.load ());
	closer.store (0);
	alternation.store (0);
}

void FJobCountSpinBarrier::wait ()
{
	waitUntil (-1);
}

bool FJobCountSpinBarrier::waitUntil (int64 deadlineNs)
{
	if (!jobCounter)
		return true;
	int32 seen = round.word.load (std::memory_order_acquire);
	if (jobCounter->load () < threshold)
	{
		// Work still going on. Beyond the sleep quota every second thread spins.
		bool spinTurn = sleepQuota.fetch_sub (1) <= 0 && (alternation.fetch_add (1) & 1) != 0;
		// Given up: this thread never counts as having left, so the round
		// is never reset for another meeting (the owner makes a new barrier).
		if (!awaitTurn (seen, spinTurn, deadlineNs))
			return false;
	}
	else
	{
		// The first arrival after the work is done releases the round and goes on.
		int32 open = 0;
		if (closer.compare_exchange_strong (open, 1))
			advanceRound (round);
	}
	if (passed.fetch_add (1) == count.load () - 1)
		reset ();
	return true;
}

void FJobCountSpinBarrier::open ()
{
	if (!jobCounter)
		return;
	// Far above any job target: later arrivals find the work done; the
	// closer moves the round on once (unless a thread that found the work
	// done did already), which wakes the sleepers.
	jobCounter->fetch_add (1 << 30);
	int32 unclosed = 0;
	if (closer.compare_exchange_strong (unclosed, 1))
		advanceRound (round);
}
