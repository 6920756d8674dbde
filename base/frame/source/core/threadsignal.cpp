#include "core/threadsignal.h"

ThreadSignal::ThreadSignal ()
{
	SysThread::mutexInit (mutex, false);
	SysThread::condInit (cond);
}

ThreadSignal::~ThreadSignal ()
{
	SysThread::condDestroy (cond);
	SysThread::mutexDestroy (mutex);
}

// Called under the mutex when a waiter leaves: the last one uses the signal up.
void ThreadSignal::leave ()
{
	waiting--;
	if (waiting == 0)
		pending = 0;
	else if (pending > 0)
		pending--;
}

void ThreadSignal::wait ()
{
	SysThread::mutexLock (mutex);
	waiting++;
	while (pending == 0)
		SysThread::condWait (cond, mutex);
	leave ();
	SysThread::mutexUnlock (mutex);
}

bool ThreadSignal::wait (int32 ms)
{
	if (ms == -1)
	{
		wait ();
		return true;
	}
	// One deadline for the whole wait, so that spurious wake-ups do not stretch it.
	int64 deadline = SysThread::monotonicNanoseconds () + static_cast<int64> (ms < 0 ? 0 : ms) * 1000000;
	bool signalled = false;
	SysThread::mutexLock (mutex);
	waiting++;
	for (;;)
	{
		if (pending != 0)
		{
			signalled = true;
			break;
		}
		if (!SysThread::condWaitUntil (cond, mutex, deadline))
		{
			signalled = pending != 0;
			break;
		}
	}
	leave ();
	SysThread::mutexUnlock (mutex);
	return signalled;
}

void ThreadSignal::signal ()
{
	SysThread::mutexLock (mutex);
	pending = waiting + 1;
	SysThread::condBroadcast (cond);
	SysThread::mutexUnlock (mutex);
}

void ThreadSignal::signalOne ()
{
	SysThread::mutexLock (mutex);
	pending = 1;
	SysThread::condSignal (cond);
	SysThread::mutexUnlock (mutex);
}

void ThreadSignal::reset ()
{
	// Under the mutex: a waiter may be reading the count at the same moment.
	SysThread::mutexLock (mutex);
	pending = 0;
	SysThread::mutexUnlock (mutex);
}
