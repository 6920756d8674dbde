#include "core/feventcount.h"

#include "core/systhread.h"

void FEventCount::signal ()
{
	// The count moves first and the sleepers are read after it (both
	// sequentially consistent), against the waiter's announce-then-look.
	value.fetch_add (1);
	if (sleepers.load () > 0)
		SysThread::wordWake (&value, 0);
}

int64 FEventCount::now ()
{
	return SysThread::monotonicNanoseconds ();
}

void FEventCount::sleepUntil (int32 seen, int64 deadlineNs)
{
	if (value.load () == seen)
		SysThread::wordWait (&value, seen, deadlineNs);
}
