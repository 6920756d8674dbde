// Platform timers: repeating callbacks on the main thread at a period in
// milliseconds, driven by the main run loop (core/runloop.h), with a
// process-wide switch that holds every tick back while a TimerGuard lives.
// Beside them: a millisecond clock for measuring intervals.
#pragma once

#include "core/fobject.h"

class Timer;

/** Receives the ticks of a platform timer, on the main thread. */
class ITimerCallback
{
public:
	virtual void onTimer (Timer* timer) = 0;

protected:
	~ITimerCallback () = default;
};

/** A repeating main-thread timer. It ticks in every loop, also in a modal
 * loop run from its own tick (its callback is entered again then). Its
 * callback is borrowed: the owner keeps
 * the callback alive while the timer runs and stops the timer first. Releasing
 * the last reference stops it too. Created, stopped and ticked on the main
 * thread. The class keeps the name "FObject". */
class Timer : public FObject
{
public:
	/** Takes the timer off the run loop; no tick follows. Harmless when it
	 * was stopped already, also from inside its own tick. */
	virtual void stop () = 0;
};

/** A timer that calls the callback every periodMs milliseconds from the main
 * run loop, first one period after now (period 0: once). Null for a null
 * callback or when the run loop cannot take the timer. The caller owns the
 * timer's one reference. Main thread. */
Timer* createTimer (ITimerCallback* callback, uint32 periodMs);

/** Whether timer ticks are delivered (true at start). Main thread. */
bool timerCallbacksEnabled ();

/** Holds back every timer tick while it lives: ticks that fall due meanwhile
 * are dropped, not delayed. Guards nest; the destructor puts back the state
 * its constructor found. Main thread; a plain object on the stack. */
class TimerGuard
{
public:
	TimerGuard ();
	~TimerGuard ();
	TimerGuard (const TimerGuard&) = delete;
	TimerGuard& operator= (const TimerGuard&) = delete;

private:
	uint8 saved;
};

/** Milliseconds of the monotonic clock, truncated to 32 bits: use only
 * differences. Any thread; no lock, no allocation. */
int32 systemMilliseconds ();
