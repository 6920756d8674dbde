// An event count: a counter that threads wait on without a lock. A thread
// that changes some state another thread waits for signals the count; the
// waiting thread looks at its condition again at every signal and otherwise
// sleeps in the kernel on the count's word (a futex).
//
// signal never blocks, allocates nothing and takes no lock; it makes its one
// system call (the wake) only while some thread sleeps on the count: the
// audio threads may signal. waitUntil sleeps: never on the audio threads.
#pragma once

#include "core/ftypes.h"

#include <atomic>

class FEventCount
{
public:
	FEventCount () = default;
	FEventCount (const FEventCount&) = delete;
	FEventCount& operator= (const FEventCount&) = delete;

	/** Tells the waiters that the state they wait for may have changed. Call
	 * it after the change. Any thread (see above). */
	void signal ();

	/** Waits until condition () holds: it is asked again at every signal and
	 * at least every recheckMs milliseconds (negative: only at signals), for
	 * at most limitMs milliseconds (negative: no limit). True when it held. */
	template <class Condition> bool waitUntil (Condition condition, int32 limitMs, int32 recheckMs = -1)
	{
		const int64 deadline = limitMs < 0 ? -1 : now () + static_cast<int64> (limitMs) * 1000000;
		for (;;)
		{
			if (condition ())
				return true;
			// The count is taken after the sleeper is announced and before the
			// condition is asked again: a signal after that look wakes it.
			sleepers.fetch_add (1);
			const int32 seen = value.load ();
			if (condition ())
			{
				sleepers.fetch_sub (1);
				return true;
			}
			const int64 at = now ();
			if (deadline >= 0 && at >= deadline)
			{
				sleepers.fetch_sub (1);
				return condition ();
			}
			int64 until = recheckMs < 0 ? deadline : at + static_cast<int64> (recheckMs) * 1000000;
			if (deadline >= 0 && until > deadline)
				until = deadline;
			sleepUntil (seen, until);
			sleepers.fetch_sub (1);
		}
	}

	/** Signals so far. */
	int32 getValue () const { return value.load (std::memory_order_acquire); }

private:
	std::atomic<int32> value {0};
	std::atomic<int32> sleepers {0};

	static int64 now ();
	/** Sleeps while the count still reads seen, until the monotonic deadline
	 * in nanoseconds (negative: none). */
	void sleepUntil (int32 seen, int64 deadlineNs);
};
