// The transport's thread and clocks: TTimer owns the "Timer" thread that
// wakes at a fixed period and makes the timer tick; each tick goes to one
// TClock, the base of the transport's clock.
#pragma once

#include "core/fthread.h"
#include "core/threadsignal.h"
#include "objects/cmobject.h"
#include "timing/time/ttime.h"

#include <atomic>

class TClock;
class TTimer;

/** The "Timer" thread: waits its period on the host clock (THostClock), then
 * stores the host time as the last tick time and makes its timer tick. The
 * wait is cut short by a stop request, so stopping never waits a period. The
 * time spent in a tick is not subtracted: the interval is the period plus
 * the tick's own duration. */
class TTimerThread : public FThread
{
public:
	TTimerThread (TTimer* timer, int32 sleepMs) : FThread ("Timer"), timer (timer), sleepMs (sleepMs) {}

	int32 run () override;
	/** Asks the body to end and wakes it. Any thread. */
	void requestStop ();
	/** On the thread itself (a tick that stops its timer): the body ends
	 * after the tick returns and then frees this object, touching nothing
	 * of the timer, which may be gone by then. */
	void retire ();
	int32 getSleepMs () const { return sleepMs; }

private:
	std::atomic<bool> stopRequested {false};
	bool deleteWhenDone = false; // written and read on the thread itself
	ThreadSignal wake;
	TTimer* timer;
	int32 sleepMs;
};

/** The one timer of the process (the latest made is the current one). Ticks
 * run on the "Timer" thread, and on the thread that sends the timer "Idle".
 * start, stop and setPeriod belong to the main thread; stop joins the
 * thread, except inside a tick on the thread itself (a tick may stop or even
 * free its timer): the thread then ends and frees itself once the tick
 * returns. Nothing here locks: what a tick reaches does its own locking. */
class TTimer : public CmObject
{
public:
	DECLARE_CMCLASS (TTimer, CmObject)

	TTimer (TClock* clock = nullptr, double periodSeconds = 0.01);
	/** A stopped timer with the same clock, period and time (never the thread). */
	TTimer (const TTimer& other);
	~TTimer () override;

	/** When running and a clock is set, the clock's tick. */
	virtual void tick ();
	virtual bool setClock (TClock* clock);
	/** Starts the thread at priority level 3 (time 0, last tick time now);
	 * nothing when running. False when the thread cannot be made. */
	virtual bool start ();
	/** Stops and joins the thread; nothing when stopped. */
	virtual bool stop ();
	virtual void setTime (double seconds) { time = seconds; }
	/** Stops, stores the period and starts again when it was running. */
	virtual bool setPeriod (double seconds);
	virtual double getPeriod () const { return period; }
	virtual double getTime () const { return time; }
	/** The host time of the latest tick, in seconds (process-wide). */
	virtual double getLastTickTime () const;
	/** "Idle": takes the host time as the last tick time and makes the
	 * current timer tick on the calling thread. Every message answers true. */
	int32 handleMessage (FMessage* message) override;

	bool isRunning () const { return running; }
	TClock* getClock () const { return clock; }
	TTimerThread* getThread () const { return thread; }

	/** The current timer, or null. */
	static TTimer* current ();
	/** Stores the host clock's time as the last tick time. */
	static void markTick ();
	/** The last tick time in seconds. */
	static double lastTickSeconds ();

private:
	double time = 0;
	double period;
	TClock* clock;
	TTimerThread* thread = nullptr;
	// Atomic: a tick may stop its own timer on the timer thread; its writes
	// before clearing running are seen by whoever reads running after it.
	std::atomic<bool> running {false};
};

/** The clock a timer drives. It knows its period, creates its timer when it
 * starts without one (and then owns it), and keeps a list of client clocks
 * ordered by descending priority for its owner. Stop a running clock before
 * its last release (or in the derived destructor): the timer thread would
 * otherwise tick an object whose derived part is already gone. */
class TClock : public CmObject
{
public:
	DECLARE_CMCLASS (TClock, CmObject)

	explicit TClock (bool running = false, double periodSeconds = 0.01);
	TClock (const TTime& period, bool running);
	/** The same fields; the timer is shared, never owned by the copy; the copy
	 * is in no client list. */
	TClock (const TClock& other);
	~TClock () override;

	/** Called on every timer tick; empty here. */
	virtual void tick () {}
	/** Inserts the client before the first client of lower priority, so that
	 * equal priorities keep their order. */
	virtual bool addClient (TClock* client);
	/** Creates the timer when there is none, sets it up and starts it. */
	virtual bool start ();
	virtual bool stop ();
	virtual void setRunning (bool on) { running = on; }
	virtual bool isRunning () const { return running; }
	virtual void setPeriod (double seconds);
	virtual double getPeriod () const { return periodSeconds; }
	virtual void setPeriodTime (const TTime& period);
	virtual void getPeriodTime (TTime& period) const { period.assign (periodTime); }
	virtual void setPriority (int32 level) { priority = level; }
	virtual int32 getPriority () const { return priority; }
	/** The timer's last tick time; 0 without a timer. */
	virtual double getLastTickTime () const;

	/** A timer supplied by the owner (the clock does not own it). */
	void setTimer (TTimer* timer);
	TTimer* getTimer () const { return timer; }
	/** First client (in a clock with clients) or the next client. */
	TClock* getNext () const { return next; }

private:
	TClock* next = nullptr;
	TClock* previous = nullptr;
	TTimer* timer = nullptr;
	TTime periodTime;
	double periodSeconds = 0.01;
	std::atomic<bool> running {false}; // a tick may stop its clock on the timer thread
	bool ownsTimer = false;
	int32 priority = 0;
};
