#include "core/fbarrier.h"

#include "core/fatomic.h"
#include "core/fthread.h"
#include "core/processorcount.h"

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

bool FBarrierBase::spinUntilZero (const std::atomic<int32>& word, int32 limitUs)
{
	if (word.load (std::memory_order_acquire) == 0)
		return true;
	int64 deadline = limitUs < 0 ? 0 : hostTimeNanoseconds () + static_cast<int64> (limitUs) * 1000;
	for (uint32 i = 1;; i++)
	{
		cpuPause ();
		if (word.load (std::memory_order_acquire) == 0)
			return true;
		// The clock is read every 64 rounds only: it costs more than a pause.
		if (limitUs >= 0 && (i & 63) == 0 && hostTimeNanoseconds () >= deadline)
			return false;
	}
}

void FBarrierBase::sleepingMeet (SleepingCore& c, std::atomic<int32>& entry, std::atomic<int32>* sleepers)
{
	// One thread at a time holds the baton; the first of a round enters directly.
	if (entry.fetch_add (1) > 0)
		c.baton.wait ();
	int32 before = c.waiting++;
	bool complete = sleepers ? before >= sleepers->load () : c.waiting >= count.load (std::memory_order_acquire);
	if (!complete)
	{
		// Pass the baton on and sleep as one step, so the wake-all is never missed.
		c.release.signalAndWait (c.baton);
		return;
	}
	// The last one: the baton stays free for the first thread of the next round.
	entry.store (0);
	c.waiting = 0;
	if (sleepers)
		sleepers->store (0);
	c.release.signal (0);
}

//------------------------------------------------------------------------
// FBarrier
//------------------------------------------------------------------------

void FBarrier::wait ()
{
	sleepingMeet (core, passed, nullptr);
}

//------------------------------------------------------------------------
// FJobCountBarrier
//------------------------------------------------------------------------

FJobCountBarrier::FJobCountBarrier (int32 count)
: FBarrierBase (count), jobCounter (new std::atomic<int32> (0)), target (count)
{
}

FJobCountBarrier::~FJobCountBarrier ()
{
	delete jobCounter;
}

void FJobCountBarrier::reset ()
{
	passed.store (0);
	gate.store (0);
	target.store (count.load ());
}

void FJobCountBarrier::wait ()
{
	if (!jobCounter)
		return;
	for (;;)
	{
		int32 g = gate.load ();
		if (g < 0)
			break; // closed: the round's work is done
		if (jobCounter->load () < threshold)
		{
			if (gate.compare_exchange_strong (g, g + 1))
			{
				sleepingMeet (core, entered, &target);
				break;
			}
		}
		else if (gate.compare_exchange_strong (g, -1))
		{
			// This thread closes the round and wakes the g sleepers.
			if (g > 0)
			{
				target.store (g);
				sleepingMeet (core, entered, &target);
			}
			break;
		}
	}
	if (passed.fetch_add (1) == count.load () - 1)
		reset ();
}

//------------------------------------------------------------------------
// FSpinBarrierBase
//------------------------------------------------------------------------

FSpinBarrierBase::FSpinBarrierBase (int32 count, int32 sleepQuota) : FBarrierBase (count), quota (sleepQuota)
{
	decideSpinLimit ();
	for (int32 p = 0; p < 2; p++)
	{
		closed[p].store (1);
		this->sleepQuota[p].store (sleepQuota);
	}
}

void FSpinBarrierBase::setSleepQuota (int32 n)
{
	quota.store (n);
	sleepQuota[0].store (n);
	sleepQuota[1].store (n);
}

//------------------------------------------------------------------------
// FSpinBarrier
//------------------------------------------------------------------------

FSpinBarrier::FSpinBarrier (int32 count, int32 sleepQuota) : FSpinBarrierBase (count, sleepQuota)
{
	remaining[0].store (count - 1);
	remaining[1].store (count - 1);
}

void FSpinBarrier::setCount (int32 n)
{
	FSpinBarrierBase::setCount (n);
	remaining[0].store (n - 1);
	remaining[1].store (n - 1);
}

void FSpinBarrier::wait ()
{
	int32 p = phase.load ();
	int32 n = count.load ();
	if (passed.fetch_add (1) < n - 1)
	{
		if (sleepQuota[p].fetch_sub (1) <= 0 && spinUntilZero (closed[p], getSpinLimit ()))
			remaining[p].fetch_sub (1);
		else
		{
			// Within the quota, or the spin took too long: sleep until the last arrival.
			sleepers[p].fetch_add (1);
			remaining[p].fetch_sub (1);
			sleepingMeet (coreOf (p), entered[p], &sleepers[p]);
		}
	}
	else
	{
		// The last arrival releases the spinners, waits until they have all
		// settled, restores the phase and wakes the sleepers.
		passed.store (0);
		closed[p].store (0, std::memory_order_release);
		spinUntilZero (remaining[p], -1);
		closed[p].store (1, std::memory_order_release);
		remaining[p].store (n - 1);
		sleepQuota[p].store (quota.load ());
		if (sleepers[p].load () > 0)
			sleepingMeet (coreOf (p), entered[p], &sleepers[p]);
	}
	// The first thread here flips the phase; the others' swaps fail.
	phase.compare_exchange_strong (p, 1 - p);
}

//------------------------------------------------------------------------
// FJobCountSpinBarrier
//------------------------------------------------------------------------

FJobCountSpinBarrier::FJobCountSpinBarrier (int32 count, int32 sleepQuota)
: FSpinBarrierBase (count, sleepQuota), jobCounter (new std::atomic<int32> (0))
{
}

FJobCountSpinBarrier::~FJobCountSpinBarrier ()
{
	delete jobCounter;
}

void FJobCountSpinBarrier::reset ()
{
	passed.store (0);
	remaining[0].store (0);
	sleepQuota[0].store (quota.load ());
	closer.store (0);
	alternation.store (0);
}

void FJobCountSpinBarrier::wait ()
{
	if (!jobCounter)
		return;
	remaining[0].fetch_add (1);
	if (jobCounter->load () < threshold)
	{
		// Work still going on. Beyond the sleep quota every second thread spins.
		bool released = false;
		if (sleepQuota[0].fetch_sub (1) <= 0 && (alternation.fetch_add (1) & 1) != 0)
			released = spinUntilZero (closed[0], getSpinLimit ());
		if (released)
			remaining[0].fetch_sub (1);
		else
		{
			sleepers[0].fetch_add (1);
			remaining[0].fetch_sub (1);
			sleepingMeet (core, entered[0], &sleepers[0]);
		}
	}
	else
	{
		remaining[0].fetch_sub (1);
		int32 open = 0;
		if (closer.compare_exchange_strong (open, 1))
		{
			closed[0].store (0, std::memory_order_release);
			spinUntilZero (remaining[0], -1);
			closed[0].store (1, std::memory_order_release);
			if (sleepers[0].load () > 0)
				sleepingMeet (core, entered[0], &sleepers[0]);
		}
	}
	if (passed.fetch_add (1) == count.load () - 1)
		reset ();
}
