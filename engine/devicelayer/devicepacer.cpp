/*
 * Calls a block function on a dedicated thread, paced by deadlines or back to back. start stores
 * the settings and launches the thread, which loops in body until stop raises a flag and joins it.
 */
#include "engine/devicelayer/devicepacer.h"

#include "core/fthread.h"

#include <ctime>

class DevicePacer::Thread : public FThread
{
public:
	Thread (const char* name, DevicePacer& pacer) : FThread (name), pacer (pacer) {}
	int32 run () override
	{
		pacer.body ();
		return 0;
	}

private:
	DevicePacer& pacer;
};

namespace {

constexpr int64 kNanosecondsPerSecond = 1000000000;

int64 toNanoseconds (const timespec& t)
{
	return static_cast<int64> (t.tv_sec) * kNanosecondsPerSecond + t.tv_nsec;
}

timespec toTimespec (int64 ns)
{
	timespec t {};
	t.tv_sec = static_cast<time_t> (ns / kNanosecondsPerSecond);
	t.tv_nsec = static_cast<long> (ns % kNanosecondsPerSecond);
	return t;
}

} // namespace

DevicePacer::DevicePacer (const char* threadName, BlockFunction block, void* context)
: threadName (threadName), block (block), context (context)
{
}

DevicePacer::~DevicePacer ()
{
	stop ();
}

bool DevicePacer::start (int64 periodNanoseconds, Drift newDrift, int32 priority)
{
	if (isRunning ())
		return false;
	// Plain fields that body reads without a lock, so they change only before its thread starts.
	period = periodNanoseconds;
	drift = newDrift;
	stopRequested.store (false);
	thread.reset (new Thread (threadName, *this));
	thread->setPriority (priority);
	// Set ahead of the launch so that even the first block sees isRunning true.
	running.store (true, std::memory_order_release);
	if (!thread->start ())
	{
		running.store (false);
		thread.reset ();
		return false;
	}
	return true;
}

void DevicePacer::stop ()
{
	if (!thread)
		return;
	stopRequested.store (true, std::memory_order_release);
	// A sleeping thread notices the flag only after its current deadline, so this can wait about a
	// period.
	thread->join ();
	thread.reset ();
	running.store (false, std::memory_order_release);
}

void DevicePacer::body ()
{
	timespec now {};
	clock_gettime (CLOCK_MONOTONIC, &now);
	int64 deadline = toNanoseconds (now);
	int64 late = 0;
	while (!stopRequested.load (std::memory_order_acquire))
	{
		block (context, late);
		late = 0;
		if (period <= 0)
			continue;
		deadline += period;
		clock_gettime (CLOCK_MONOTONIC, &now);
		const int64 behind = toNanoseconds (now) - deadline;
		if (drift == kSkip && behind >= period)
		{
			// The periods slept through are gone, as on hardware: the next
			// block starts at the next deadline still ahead.
			late = behind / period;
			// With a 10 ms period and 25 ms behind, late is 2 and the deadline moves 20 ms.
			deadline += late * period;
		}
		timespec wake = toTimespec (deadline);
		// Returns at once for a past deadline, which lets kCatchUp run late blocks back to back.
		clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
	}
}
