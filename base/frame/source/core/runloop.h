// The main thread's run loop as far as timers go, and the one seam through
// which the user interface's main loop takes the timers over.
//
// IRunLoop is what platform timers (core/ftimer.h) schedule on. Until the
// application installs its own loop with RunLoop::setMain, timers run on
// MainRunLoop, a small loop of our own that waits on a timer descriptor
// (core/syseventwait.h). A loop of the user interface keeps a TimerSchedule,
// advances it from its own clock (real or virtual) and installs itself; it
// never runs MainRunLoop beside it.
#pragma once

#include "core/ftypes.h"

#include <atomic>
#include <vector>

namespace SysEventWait {
struct Waiter;
}

/** One repeating timer as a run loop sees it. */
class IRunLoopTimer
{
public:
	/** The timer is due: called on the main thread. */
	virtual void fire () = 0;
	/** Whether the timer keeps its schedule inside a loop nested in its own
	 * firing (a modal window opened from its tick, or from a message its
	 * firing's pass delivered): it fires there at its next due time, as in
	 * any other loop. A timer that answers false never fires while its own
	 * firing runs: the loop's own tick timers, whose nested loops bring
	 * ticks of their own. Asked once, when the timer is scheduled. */
	virtual bool isReentrant () const { return false; }

protected:
	~IRunLoopTimer () = default;
};

/** Where repeating main-thread timers are scheduled. Main thread. */
class IRunLoop
{
public:
	/** Schedules a timer: first firing one period from now, then every period
	 * (0: once). A timer scheduled already is scheduled anew. False when
	 * the loop cannot take it. */
	virtual bool addTimer (IRunLoopTimer* timer, uint32 periodMs) = 0;
	/** No further firing of the timer, also when called from inside a firing.
	 * Nothing for a timer not scheduled. */
	virtual void removeTimer (IRunLoopTimer* timer) = 0;

protected:
	~IRunLoop () = default;
};

namespace RunLoop {

/** The loop timers go to: the one installed, else MainRunLoop's. */
IRunLoop* main ();
/** Installs the application's loop (null: back to MainRunLoop). Timers made
 * before stay where they are: install before the first timer is made.
 * Main thread. */
void setMain (IRunLoop* loop);

} // namespace RunLoop

/** Repeating timers ordered by due time, the timing logic of every main run
 * loop. The clock gives nanoseconds (the monotonic clock, or a fake clock in
 * tests); the loop waits until nextDue, then calls fireDue. Main thread; no
 * lock. Timers may add or remove timers, and run nested loops that fire
 * other timers, from inside their firing. A reentrant timer
 * (IRunLoopTimer::isReentrant) fires at its next due time in a loop nested
 * in its own firing too; any other never fires again while its own firing
 * runs. */
class TimerSchedule : public IRunLoop
{
public:
	using Clock = int64 (*) ();

	explicit TimerSchedule (Clock clock);
	TimerSchedule (const TimerSchedule&) = delete;
	TimerSchedule& operator= (const TimerSchedule&) = delete;
	virtual ~TimerSchedule () = default;

	bool addTimer (IRunLoopTimer* timer, uint32 periodMs) override;
	void removeTimer (IRunLoopTimer* timer) override;

	/** The clock time at which the next timer falls due; -1 without timers. */
	int64 nextDue () const;
	/** Fires every timer due at the clock's present time, earliest due first
	 * (timers due together in the order they were added), each at most once.
	 * A timer's next firing is one period after its due time; when the loop
	 * fell behind by a period or more, the missed firings are skipped and it
	 * falls due at the next period boundary after now. Answers the number of
	 * firings. */
	int32 fireDue ();
	/** The number of scheduled timers. */
	int32 count () const;
	int64 now () const { return clock (); }

private:
	struct Entry
	{
		IRunLoopTimer* timer;
		int64 period; // nanoseconds, 0: once
		int64 due;
		uint64 order;
		int32 firing; // firings under way (above 1 only when reentrant)
		bool reentrant;
		bool removed;

		/** Whether the timer may fire now, as far as its own firings go. */
		bool mayFire () const { return !removed && (firing == 0 || reentrant); }
	};
	Clock clock;
	std::vector<Entry> entries;
	uint64 nextOrder = 0;
	int32 depth = 0; // nested fireDue calls; entries are compacted at depth 0

	Entry* findEntry (uint64 order);
};

/** The small run loop that carries the timers until the application's main
 * loop exists: it waits on a timer descriptor for the next due timer (or a
 * wake from any thread), fires what is due, then runs one MainLoop pass
 * (posted messages, deferred changes). Main thread, except quit and wake. */
class MainRunLoop : public IRunLoop
{
public:
	static MainRunLoop& instance ();

	bool addTimer (IRunLoopTimer* timer, uint32 periodMs) override { return schedule.addTimer (timer, periodMs); }
	void removeTimer (IRunLoopTimer* timer) override { schedule.removeTimer (timer); }

	/** One turn: waits until the next timer is due, a wake comes or maxWaitMs
	 * passed (negative: no limit; without timers and limit it waits for a
	 * wake), fires the due timers, then runs one MainLoop pass. */
	void runOnce (int32 maxWaitMs);
	/** Turns until quit is called. */
	void run ();
	/** Ends run after its current turn. Any thread. */
	void quit ();
	/** Ends a wait at once. Any thread. */
	void wake ();

private:
	MainRunLoop ();
	~MainRunLoop ();

	TimerSchedule schedule;
	SysEventWait::Waiter* waiter;
	std::atomic<bool> quitting{false};
};
