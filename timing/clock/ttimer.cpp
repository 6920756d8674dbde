/*
 * Drives a clock from a timer thread: the thread waits one period, stamps the host time and calls
 * the timer's tick, which passes it on to the clock while the timer runs. An "Idle" message takes
 * the same path on the caller's thread, through the most recently constructed timer. The tick time
 * is one value shared by all timers. A clock creates and owns a timer on its first start unless it
 * was given one.
 */
#include "timing/clock/ttimer.h"

#include "core/fmessage.h"
#include "timing/clock/thostclock.h"

#include <cmath>

DEFINE_FCLASS (TTimer, &CmObject::metaClass, 0);
DEFINE_FCLASS (TClock, &CmObject::metaClass, 0);

namespace
{

std::atomic<TTimer*> currentTimer {nullptr};
// Host time of the latest tick in nanoseconds, written by every tick.
std::atomic<int64> lastTickNanoseconds {0};

} // namespace

// ---- TTimerThread ----

int32 TTimerThread::run ()
{
	// Fetched once per thread: a clock installed later changes what markTick reads, but not the
	// clock this loop waits on.
	THostClock& host = THostClock::current ();
	while (!stopRequested.load ())
	{
		host.waitForTick (wake, sleepMs);
		// Checked again because a stop request also ends the wait; without this, stopping would
		// deliver one more tick.
		if (stopRequested.load ())
			break;
		if (timer)
		{
			TTimer::markTick ();
			timer->tick ();
		}
	}
	if (deleteWhenDone)
		delete this; // FThread's destructor detaches the thread, which ends here
	return 0;
}

void TTimerThread::retire ()
{
	deleteWhenDone = true;
	requestStop ();
}

void TTimerThread::requestStop ()
{
	// The flag goes first, so the woken thread finds it set and leaves the loop.
	stopRequested.store (true);
	wake.signal ();
}

// ---- TTimer ----

TTimer::TTimer (TClock* clock, double periodSeconds) : period (periodSeconds), clock (clock)
{
	currentTimer.store (this);
}

TTimer::TTimer (const TTimer& other) : CmObject (other), time (other.time), period (other.period), clock (other.clock)
{
}

TTimer::~TTimer ()
{
	stop ();
	TTimer* self = this;
	// Clears the pointer only if it still names this timer, so a newer one stays current.
	currentTimer.compare_exchange_strong (self, nullptr);
}

TTimer* TTimer::current ()
{
	return currentTimer.load ();
}

void TTimer::markTick ()
{
	lastTickNanoseconds.store (THostClock::current ().nanoseconds ());
}

void TTimer::tick ()
{
	if (running && clock)
		clock->tick ();
}

bool TTimer::setClock (TClock* newClock)
{
	clock = newClock;
	return true;
}

bool TTimer::start ()
{
	if (running)
		return true;
	time = 0;
	// The wait is in whole milliseconds, rounded down: a period of 0.0105 s gives 10.
	thread = new TTimerThread (this, (int32)std::trunc (period * 1000.));
	thread->setPriority (3);
	running = true;
	// Stamped before the thread starts, so the last tick time is recent even before the first
	// tick.
	markTick ();
	if (!thread->start ())
	{
		running = false;
		delete thread;
		thread = nullptr;
		return false;
	}
	return true;
}

bool TTimer::stop ()
{
	if (!running)
		return true;
	// The thread is told and woken, then joined: it is never freed while it
	// runs. Inside a tick on the thread itself it cannot be joined: it ends
	// and frees itself when the tick returns.
	if (thread->isCurrentThread ())
		thread->retire ();
	else
	{
		thread->requestStop ();
		thread->join ();
		delete thread;
	}
	thread = nullptr;
	running = false;
	return true;
}

bool TTimer::setPeriod (double seconds)
{
	bool wasRunning = running;
	stop ();
	period = seconds;
	if (wasRunning)
		return start ();
	return true;
}

double TTimer::getLastTickTime () const
{
	return lastTickSeconds ();
}

double TTimer::lastTickSeconds ()
{
	return (double)lastTickNanoseconds.load () / 1e9;
}

int32 TTimer::handleMessage (FMessage* message)
{
	if (message && message->hasId ("Idle"))
	{
		markTick ();
		if (TTimer* timer = current ())
			timer->tick ();
	}
	return 1;
}

// ---- TClock ----

TClock::TClock (bool running, double periodSeconds)
    : periodTime (secondsDomain, periodSeconds), periodSeconds (periodSeconds), running (running)
{
}

TClock::TClock (const TTime& period, bool running) : running (running)
{
	setPeriodTime (period);
}

TClock::TClock (const TClock& other)
    : CmObject (other), timer (other.timer), periodTime (other.periodTime), periodSeconds (other.periodSeconds),
      running (other.running.load ()), priority (other.priority)
{
}

TClock::~TClock ()
{
	if (ownsTimer && timer)
		timer->release ();
}

bool TClock::addClient (TClock* client)
{
	if (!client)
		return false;
	// Keeps the list in descending priority, equal ones in order of arrival: adding 3 to 5, 3, 1
	// gives 5, 3, 3, 1 with the new client third. The first client's previous is null, not this
	// clock.
	TClock* before = nullptr;
	TClock* at = next;
	while (at && at->priority >= client->priority)
	{
		before = at;
		at = at->next;
	}
	client->previous = before;
	client->next = at;
	if (at)
		at->previous = client;
	if (before)
		before->next = client;
	else
		next = client;
	return true;
}

bool TClock::start ()
{
	if (!timer)
	{
		timer = new TTimer (this, periodSeconds);
		ownsTimer = true;
	}
	timer->setClock (this);
	timer->setPeriod (periodSeconds);
	// Running before the thread starts: a first tick that stops the clock
	// has the last word.
	running = true;
	const bool started = timer->start ();
	if (!started)
		running = false;
	return started;
}

bool TClock::stop ()
{
	if (timer)
		timer->stop ();
	running = false;
	return true;
}

void TClock::setPeriod (double seconds)
{
	periodSeconds = seconds;
	periodTime.assign (TTime (secondsDomain, seconds));
	// A running timer is stopped and started again with the new period, which also resets its time
	// to 0.
	if (timer)
		timer->setPeriod (seconds);
}

void TClock::setPeriodTime (const TTime& period)
{
	periodTime.assign (period);
	setPeriod (periodTime.seconds ());
}

double TClock::getLastTickTime () const
{
	return timer ? timer->getLastTickTime () : 0.;
}

void TClock::setTimer (TTimer* newTimer)
{
	if (newTimer == timer)
		return;
	// Only a timer made by start is released here; one passed in stays the caller's to release.
	if (ownsTimer && timer)
		timer->release ();
	timer = newTimer;
	ownsTimer = false;
}
