#include "core/fsemaphore.h"

FSemaphore::FSemaphore (int32 initialCount, const char*) : count (initialCount < 0 ? 0 : initialCount)
{
	SysThread::mutexInit (mutex, false);
	SysThread::condInit (cond);
}

FSemaphore::~FSemaphore ()
{
	SysThread::condDestroy (cond);
	SysThread::mutexDestroy (mutex);
}

void FSemaphore::signal (int32 n)
{
	SysThread::mutexLock (mutex);
	if (n < 1)
		wakeAllRound++;
	else
		count += n;
	SysThread::condBroadcast (cond);
	SysThread::mutexUnlock (mutex);
}

bool FSemaphore::wait (int32 ms)
{
	int64 deadline = ms > 0 ? SysThread::monotonicNanoseconds () + static_cast<int64> (ms) * 1000000 : 0;
	SysThread::mutexLock (mutex);
	uint32 round = wakeAllRound;
	bool taken = false;
	for (;;)
	{
		if (count > 0)
		{
			count--;
			taken = true;
			break;
		}
		if (round != wakeAllRound)
		{
			taken = true;
			break;
		}
		if (ms == 0)
			break;
		if (ms < 0)
			SysThread::condWait (cond, mutex);
		else if (!SysThread::condWaitUntil (cond, mutex, deadline))
			ms = 0; // one more look, then give up
	}
	SysThread::mutexUnlock (mutex);
	return taken;
}

void FSemaphore::signalAndWait (FSemaphore& other)
{
	// The wake-all round is taken before other is signalled, so a wake-all
	// that follows the signal is seen even when it comes before we sleep.
	SysThread::mutexLock (mutex);
	uint32 round = wakeAllRound;
	SysThread::mutexUnlock (mutex);
	other.signal (1);
	SysThread::mutexLock (mutex);
	for (;;)
	{
		if (count > 0)
		{
			count--;
			break;
		}
		if (round != wakeAllRound)
			break;
		SysThread::condWait (cond, mutex);
	}
	SysThread::mutexUnlock (mutex);
}
