// Barriers: a fixed group of threads meets, and none leaves before the group
// is complete (for the job-count kinds: before the round's work is done).
//
// FBarrier sleeps; FSpinBarrier and FJobCountSpinBarrier spin first and sleep
// only when spinning takes too long or more threads than the sleep quota would
// spin. The real-time workers of the engine meet at a ring of eight
// FJobCountSpinBarriers; the disk loaders at one FBarrier.
//
// Real-time rules: no memory is allocated and no lock is held on the way
// through a barrier; the only blocking calls are the two semaphores of the
// sleeping core (a thread that sleeps there makes system calls). Counters that
// other threads watch are atomics with release stores and acquire loads;
// read-modify-write operations are full barriers.
#pragma once

#include "core/fsemaphore.h"

#include <atomic>

class FBarrierBase
{
public:
	explicit FBarrierBase (int32 count);
	virtual ~FBarrierBase () = default;
	FBarrierBase (const FBarrierBase&) = delete;
	FBarrierBase& operator= (const FBarrierBase&) = delete;

	/** Changes the group size; only while no thread is inside. */
	virtual void setCount (int32 n) { count.store (n, std::memory_order_release); }
	/** The meeting. */
	virtual void wait () = 0;

	int32 getCount () const { return count.load (std::memory_order_acquire); }

	/** The spin limit of every spinning barrier in microseconds: -1 until the
	 * first spin barrier is made, then 50 with fewer than 4 available
	 * processors, else 25 per pair of available processors. */
	static int32 getSpinLimit ();

protected:
	/** The sleeping core: two semaphores and the number of threads inside.
	 * The baton lets threads in one at a time; the release semaphore holds
	 * them until the last one wakes them all. */
	struct SleepingCore
	{
		FSemaphore release {0, "barrier release"};
		FSemaphore baton {0, "barrier baton"};
		int32 waiting = 0; // changed only by the holder of the baton
	};

	/** Meets in the core. entry counts the threads that asked for the baton.
	 * With sleepers null (the plain barrier) the group is complete when count
	 * threads are inside; otherwise when a thread finds as many threads
	 * inside before it as *sleepers says (sleepers + 1 meet), and the last
	 * one also sets *sleepers to 0. */
	void sleepingMeet (SleepingCore& core, std::atomic<int32>& entry, std::atomic<int32>* sleepers);

	/** Watches the word until it reads 0, pausing between reads, for at most
	 * limitUs microseconds of host time (negative: no limit). True when it
	 * read 0; false on time-out. */
	static bool spinUntilZero (const std::atomic<int32>& word, int32 limitUs);

	std::atomic<int32> count;
	std::atomic<int32> passed {0};
	std::atomic<int32> phase {0};
	SleepingCore core;
};

/** The sleeping barrier over count threads; it resets itself when the last
 * thread arrives, so it serves round after round. */
class FBarrier : public FBarrierBase
{
public:
	explicit FBarrier (int32 count) : FBarrierBase (count) {}
	void wait () override;
};

/** A meeting that ends when the round's work is done: threads sleep while the
 * job counter is below the threshold; the first thread that arrives after the
 * counter reached it releases them. The last thread to leave resets it. A
 * thread must not come back to the same barrier before every thread of the
 * round has left it (the engine uses a ring of barriers). */
class FJobCountBarrier : public FBarrierBase
{
public:
	explicit FJobCountBarrier (int32 count);
	~FJobCountBarrier () override;

	void wait () override;
	/** Starts a new round (called by the last thread to leave). */
	virtual void reset ();

	/** Set by the owner; the counter reaches it when the round's work is done. */
	int32 threshold = 0;
	/** Owned by the barrier (0 at first); the owner raises it. Null: wait returns at once. */
	std::atomic<int32>* jobCounter;

private:
	std::atomic<int32> entered {0};
	std::atomic<int32> gate {0}; // sleepers of the round, -1 once closed
	std::atomic<int32> target;   // sleepers the closer waits for
};

/** The shared part of the spinning barriers: per phase counters and a
 * sleeping core of its own for each phase, so that threads hurrying on to the
 * next meeting never mix with stragglers of this one. */
class FSpinBarrierBase : public FBarrierBase
{
public:
	FSpinBarrierBase (int32 count, int32 sleepQuota);

	/** Sets the quota and both phase quotas; only while no thread is inside. */
	void setSleepQuota (int32 n);
	int32 getSleepQuota () const { return quota.load (std::memory_order_acquire); }

protected:
	SleepingCore& coreOf (int32 p) { return p == 0 ? core : phaseOneCore; }

	std::atomic<int32> entered[2] {};
	std::atomic<int32> remaining[2] {};
	std::atomic<int32> sleepers[2] {};
	std::atomic<int32> closed[2] {};
	std::atomic<int32> sleepQuota[2] {};
	std::atomic<int32> quota;
	SleepingCore phaseOneCore;
};

/** The two-phase spinning barrier: every count threads meet. The last
 * arrival releases the spinners, waits until each has left and wakes the
 * sleepers. */
class FSpinBarrier : public FSpinBarrierBase
{
public:
	FSpinBarrier (int32 count, int32 sleepQuota);
	void setCount (int32 n) override;
	void wait () override;
};

/** The spinning job-count barrier of the engine's ring: a meeting that ends
 * when the job counter reaches the threshold. Beyond the sleep quota every
 * second waiting thread spins. Same reuse rule as FJobCountBarrier. */
class FJobCountSpinBarrier : public FSpinBarrierBase
{
public:
	FJobCountSpinBarrier (int32 count, int32 sleepQuota);
	~FJobCountSpinBarrier () override;

	void wait () override;
	virtual void reset ();

	/** Set by the owner (the engine sets 1). */
	int32 threshold = 0;
	/** Owned by the barrier (0 at first); the owner raises it. */
	std::atomic<int32>* jobCounter;

private:
	std::atomic<int32> closer {0};
	std::atomic<int32> alternation {0};
};
