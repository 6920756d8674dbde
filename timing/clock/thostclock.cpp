/*
 * Keeps the process-wide host clock in one atomic pointer, where null stands for the system clock,
 * and builds that system clock on the core time, sleep and signal functions.
 */
#include "timing/clock/thostclock.h"

#include "components/hostbehaviour.h"
#include "core/fthread.h"
#include "core/ftimer.h"
#include "core/threadsignal.h"

#include <atomic>

namespace
{

TSystemHostClock systemClock;
std::atomic<THostClock*> installed {nullptr};

} // namespace

THostClock& THostClock::current ()
{
	THostClock* clock = installed.load (std::memory_order_acquire);
	return clock ? *clock : systemClock;
}

THostClock* THostClock::install (THostClock* clock)
{
	// The system clock is stored as null and also comes back as null, so passing the returned
	// pointer to install again restores whichever clock was in use.
	return installed.exchange (clock == &systemClock ? nullptr : clock, std::memory_order_acq_rel);
}

int64 TSystemHostClock::nanoseconds ()
{
	return hostTimeNanoseconds ();
}

uint32 TSystemHostClock::tickCount ()
{
	// The user interface's clock while one hosts the transport (as its
	// idle steps and timers count), else the monotonic clock.
	IHostBehaviour* host = hostBehaviour ();
	return host ? host->clockMilliseconds () : (uint32)systemMilliseconds ();
}

void TSystemHostClock::sleep (int32 ms)
{
	FThread::sleep (ms);
}

bool TSystemHostClock::waitForTick (ThreadSignal& wake, int32 ms)
{
	return wake.wait (ms);
}

bool TManualHostClock::waitForTick (ThreadSignal& wake, int32)
{
	wake.wait ();
	return true;
}
