// Waiting on the main thread: a timer descriptor on CLOCK_MONOTONIC armed
// with the absolute deadline and an event descriptor for wakes, both under
// one poll.
#include "core/syseventwait.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace SysEventWait {

struct Waiter
{
	int timer = -1;
	int event = -1;
};

namespace {

void drain (int descriptor)
{
	uint64_t value;
	while (::read (descriptor, &value, sizeof (value)) > 0)
	{
	}
}

} // namespace

Waiter* create ()
{
	auto* waiter = new Waiter;
	waiter->timer = ::timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
	waiter->event = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (waiter->timer < 0 || waiter->event < 0)
	{
		destroy (waiter);
		return nullptr;
	}
	return waiter;
}

void destroy (Waiter* waiter)
{
	if (!waiter)
		return;
	if (waiter->timer >= 0)
		::close (waiter->timer);
	if (waiter->event >= 0)
		::close (waiter->event);
	delete waiter;
}

void wait (Waiter* waiter, int64 deadlineNs, int32 maxWaitMs)
{
	if (!waiter)
		return;
	itimerspec when{};
	if (deadlineNs >= 0)
	{
		// A deadline already passed is armed one nanosecond in: zero would disarm.
		when.it_value.tv_sec = deadlineNs / 1000000000;
		when.it_value.tv_nsec = deadlineNs % 1000000000;
		if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
			when.it_value.tv_nsec = 1;
	}
	::timerfd_settime (waiter->timer, TFD_TIMER_ABSTIME, &when, nullptr);
	pollfd descriptors[2] = {{waiter->timer, POLLIN, 0}, {waiter->event, POLLIN, 0}};
	int result;
	do
		result = ::poll (descriptors, 2, maxWaitMs < 0 ? -1 : maxWaitMs);
	while (result < 0 && errno == EINTR);
	drain (waiter->timer);
	drain (waiter->event);
}

void wake (Waiter* waiter)
{
	if (!waiter)
		return;
	uint64_t one = 1;
	ssize_t written = ::write (waiter->event, &one, sizeof (one));
	(void)written; // a full counter already wakes the wait
}

} // namespace SysEventWait
