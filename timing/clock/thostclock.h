// THostClock: the host's monotonic clock behind one injectable object, so the
// transport, its scheduler and the generators run on a manual clock in tests.
#pragma once

#include "core/ftypes.h"

#include <cmath>

class ThreadSignal;

/** The process-wide host clock. The system clock reads CLOCK_MONOTONIC;
 * tests install a TManualHostClock and tick the transport by "Idle" instead
 * of sleeping. Install on the main thread while no timer thread runs. */
class THostClock
{
public:
	virtual ~THostClock () = default;

	/** Monotonic host time in nanoseconds (no lock, no allocation, no
	 * system call beyond reading the clock). */
	virtual int64 nanoseconds () = 0;
	/** A plain wait of ms milliseconds (for polling loops). */
	virtual void sleep (int32 ms) = 0;
	/** The timer thread's wait between ticks: returns after ms milliseconds,
	 * or at once when wake is signalled (true then). */
	virtual bool waitForTick (ThreadSignal& wake, int32 ms) = 0;

	double seconds () { return (double)nanoseconds () / 1e9; }
	/** Milliseconds of the clock, wrapping after 49.7 days: compare two
	 * counts only by their difference (uint32 (later - earlier)). */
	virtual uint32 tickCount () { return (uint32)(uint64)(nanoseconds () / 1000000); }

	/** The installed clock (the system clock unless one is installed). */
	static THostClock& current ();
	/** Installs a clock (null: the system clock); answers the previous one. */
	static THostClock* install (THostClock* clock);
};

/** CLOCK_MONOTONIC, real sleeping; the tick count is the host's clock
 * (components/hostbehaviour.h: the UI controller's), the monotonic clock
 * without a host. */
class TSystemHostClock : public THostClock
{
public:
	int64 nanoseconds () override;
	uint32 tickCount () override;
	void sleep (int32 ms) override;
	bool waitForTick (ThreadSignal& wake, int32 ms) override;
};

/** A clock that moves only when told: sleep advances it by the time slept,
 * and the timer thread's wait never ends by itself (it waits for its wake-up),
 * so the only ticks are those the test sends. Any thread. */
class TManualHostClock : public THostClock
{
public:
	explicit TManualHostClock (int64 startNanoseconds = 1000000000) : now (startNanoseconds) {}

	int64 nanoseconds () override { return __atomic_load_n (&now, __ATOMIC_SEQ_CST); }
	void sleep (int32 ms) override { advance ((int64)ms * 1000000); }
	bool waitForTick (ThreadSignal& wake, int32 ms) override;

	void advance (int64 deltaNanoseconds) { __atomic_add_fetch (&now, deltaNanoseconds, __ATOMIC_SEQ_CST); }
	void setSeconds (double seconds) { __atomic_store_n (&now, (int64)std::llround (seconds * 1e9), __ATOMIC_SEQ_CST); }

private:
	int64 now;
};

/** Installs a clock for a scope and puts the previous one back. */
class THostClockScope
{
public:
	explicit THostClockScope (THostClock& clock) : previous (THostClock::install (&clock)) {}
	~THostClockScope () { THostClock::install (previous); }
	THostClockScope (const THostClockScope&) = delete;
	THostClockScope& operator= (const THostClockScope&) = delete;

private:
	THostClock* previous;
};
