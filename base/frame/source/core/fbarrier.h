// Barriers: a fixed group of threads meets, and none leaves before the group
// is complete (for the job-count kinds: before the round's work is done).
//
// FBarrier sleeps; FSpinBarrier and FJobCountSpinBarrier spin first and sleep
// only when spinning takes too long or more threads than the sleep quota would
// spin. The real-time workers of the engine meet at a ring of eight
// FJobCountSpinBarriers; the disk loaders at one FBarrier.
//
// Every kind counts its meetings in a round word: the thread that completes a
// meeting (the last arrival, or the first arrival after the work is done)
// moves the word on and goes; the others wait until it moves. Nobody ever
// waits for a thread that is not yet there or already leaving, so a thread the
// system preempts holds up no other thread beyond the meeting itself.
//
// Real-time rules: no memory is allocated and no lock is taken on the way
// through a barrier. A waiting thread spins on the round word for a bounded
// time and then makes its one kernel wait on that word (a futex); the thread
// that moves the word on wakes the sleepers with one system call, and only
// when some thread sleeps. Counters that other threads watch are atomics with
// release stores and acquire loads; read-modify-write operations are full
// barriers.
#pragma once

#include "core/ftypes.h"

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
	/** How long a thread that goes to sleep at once spins first, in
	 * microseconds: a meeting often completes within that time. */
	static constexpr int32 kSleepSpinUs = 5;

protected:
	/** The round word and the number of threads asleep on it in the kernel. */
	struct Round
	{
		std::atomic<int32> word {0};
		std::atomic<int32> sleeping {0};
	};

	/** Waits until the round word no longer reads seen: spins for at most
	 * spinUs microseconds of host time, then sleeps in the kernel on the word
	 * until it moves, or until the monotonic clock reaches deadlineNs
	 * (negative: no limit; the real-time threads' wait). False when the
	 * deadline came first. */
	static bool awaitRound (Round& round, int32 seen, int32 spinUs, int64 deadlineNs = -1);
	/** Moves the round on (a release) and wakes the sleepers: a system call
	 * only when some thread sleeps. */
	static void advanceRound (Round& round);

	std::atomic<int32> count;
	/** Threads that arrived (or left, in the job-count kinds) in this round. */
	std::atomic<int32> passed {0};
	Round round;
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

protected:
	/** Set by the one thread that releases the round. */
	std::atomic<int32> closer {0};
};

/** The shared part of the spinning barriers: the sleep quota. */
class FSpinBarrierBase : public FBarrierBase
{
public:
	FSpinBarrierBase (int32 count, int32 sleepQuota);

	/** Sets the quota; only while no thread is inside. */
	void setSleepQuota (int32 n);
	int32 getSleepQuota () const { return quota.load (std::memory_order_acquire); }

protected:
	/** Waits in the round: within the sleep quota a thread sleeps after a
	 * short spin; beyond it, when spinning is its turn, it spins up to the
	 * spin limit before it sleeps. */
	bool awaitTurn (int32 seen, bool spinTurn, int64 deadlineNs = -1);

	/** How many more arriving threads of the round sleep without spinning. */
	std::atomic<int32> sleepQuota;
	std::atomic<int32> quota;
};

/** The spinning barrier: every count threads meet. The last arrival releases
 * the others and goes on at once. */
class FSpinBarrier : public FSpinBarrierBase
{
public:
	FSpinBarrier (int32 count, int32 sleepQuota);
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
	/** The meeting for a thread that may not wait without end (an offline
	 * renderer, never a real-time thread): as wait, but it gives up once the
	 * monotonic clock reaches deadlineNs (negative: no limit). False then:
	 * the round is wedged (a thread holds a job of it) and the barrier must
	 * not be used again for a meeting; open releases whoever waits in it. */
	bool waitUntil (int64 deadlineNs);
	/** Opens the barrier for good: every thread waiting in the round leaves
	 * and every later one passes at once. For a wedged round only; the
	 * barrier serves no further meeting. Not a real-time call (it may wake
	 * sleepers: a system call). */
	void open ();
	virtual void reset ();

	/** Set by the owner (the engine sets 1). */
	int32 threshold = 0;
	/** Owned by the barrier (0 at first); the owner raises it. */
	std::atomic<int32>* jobCounter;

private:
	std::atomic<int32> closer {0};
	std::atomic<int32> alternation {0};
};
