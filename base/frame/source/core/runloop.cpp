#include "core/runloop.h"

#include "core/mainloop.h"
#include "core/syseventwait.h"
#include "core/systhread.h"

#include <algorithm>

namespace {

IRunLoop* installedLoop = nullptr; // main thread only

constexpr int64 kNanosecondsPerMs = 1000000;

} // namespace

IRunLoop* RunLoop::main ()
{
	return installedLoop ? installedLoop : &MainRunLoop::instance ();
}

void RunLoop::setMain (IRunLoop* loop)
{
	installedLoop = loop;
}

//------------------------------------------------------------------------------------------------

TimerSchedule::TimerSchedule (Clock clockFunc) : clock (clockFunc) {}

TimerSchedule::Entry* TimerSchedule::findEntry (uint64 order)
{
	for (Entry& entry : entries)
		if (entry.order == order)
			return &entry;
	return nullptr;
}

bool TimerSchedule::addTimer (IRunLoopTimer* timer, uint32 periodMs)
{
	if (!timer)
		return false;
	int64 period = (int64)periodMs * kNanosecondsPerMs;
	removeTimer (timer);
	entries.push_back ({timer, period, clock () + period, nextOrder++, 0, timer->isReentrant (), false});
	return true;
}

void TimerSchedule::removeTimer (IRunLoopTimer* timer)
{
	for (Entry& entry : entries)
		if (entry.timer == timer)
			entry.removed = true;
	if (depth == 0)
		std::erase_if (entries, [] (const Entry& entry) { return entry.removed; });
}

int64 TimerSchedule::nextDue () const
{
	int64 next = -1;
	for (const Entry& entry : entries)
		if (entry.mayFire () && (next < 0 || entry.due < next))
			next = entry.due;
	return next;
}

int32 TimerSchedule::count () const
{
	return (int32)std::count_if (entries.begin (), entries.end (), [] (const Entry& entry) { return !entry.removed; });
}

int32 TimerSchedule::fireDue ()
{
	int64 present = clock ();
	struct Due
	{
		int64 due;
		uint64 order;
	};
	std::vector<Due> due;
	for (const Entry& entry : entries)
		if (entry.mayFire () && entry.due <= present)
			due.push_back ({entry.due, entry.order});
	std::sort (due.begin (), due.end (),
	           [] (const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });

	int32 fired = 0;
	depth++;
	for (const Due& next : due)
	{
		// Entries move when a firing adds timers: look each one up again.
		// A nested loop of an earlier firing may have fired it already: its
		// due time then lies past the present of this pass. The next due
		// time is set before the firing, so a reentrant timer falls due
		// there in a loop nested in it, never at once again.
		Entry* entry = findEntry (next.order);
		if (!entry || !entry->mayFire () || entry->due > present)
			continue;
		if (entry->period == 0)
			entry->removed = true;
		else
		{
			int64 late = present - entry->due;
			entry->due += entry->period * (late / entry->period + 1);
		}
		entry->firing++;
		IRunLoopTimer* timer = entry->timer;
		timer->fire ();
		fired++;
		// The entry stays (marked removed at most) until depth 0.
		if ((entry = findEntry (next.order)))
			entry->firing--;
	}
	if (--depth == 0)
		std::erase_if (entries, [] (const Entry& entry) { return entry.removed; });
	return fired;
}

//------------------------------------------------------------------------------------------------

MainRunLoop& MainRunLoop::instance ()
{
	// Never destroyed: timers may still be released by static destructors.
	static MainRunLoop* loop = new MainRunLoop;
	return *loop;
}

MainRunLoop::MainRunLoop () : schedule (&SysThread::monotonicNanoseconds), waiter (SysEventWait::create ()) {}

MainRunLoop::~MainRunLoop ()
{
	SysEventWait::destroy (waiter);
}

void MainRunLoop::runOnce (int32 maxWaitMs)
{
	if (waiter && maxWaitMs != 0)
		SysEventWait::wait (waiter, schedule.nextDue (), maxWaitMs);
	else if (maxWaitMs != 0)
	{
		// Without a waiter: short naps until the next timer, never a busy loop.
		int64 wait = 16 * kNanosecondsPerMs;
		if (int64 next = schedule.nextDue (); next >= 0)
			wait = std::clamp<int64> (next - schedule.now (), 0, wait);
		if (maxWaitMs > 0)
			wait = std::min<int64> (wait, (int64)maxWaitMs * kNanosecondsPerMs);
		SysThread::sleepNanoseconds (wait);
	}
	schedule.fireDue ();
	MainLoop::pass ();
}

void MainRunLoop::run ()
{
	quitting.store (false);
	while (!quitting.load ())
		runOnce (-1);
}

void MainRunLoop::quit ()
{
	quitting.store (true);
	wake ();
}

void MainRunLoop::wake ()
{
	if (waiter)
		SysEventWait::wake (waiter);
}
