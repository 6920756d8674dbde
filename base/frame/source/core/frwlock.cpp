#include "core/frwlock.h"

FRwLock::FRwLock (const char*) : guard ("FRwLock") {}

// Under the guard: true when another thread holds exclusive access.
bool FRwLock::writtenByOther () const
{
	return writeDepth > 0 && !SysThread::threadEqual (writerThread, SysThread::threadSelf ());
}

// Entered with the guard held, left with it released: counts the caller as
// waiting and sleeps on the signal.
void FRwLock::waitUnderGuard (ThreadSignal& signal, int32& waitingCount)
{
	atomicIncrement (waitingCount);
	guard.unlock ();
	signal.wait ();
	FGuard hold (guard);
	atomicDecrement (waitingCount);
}

// Woken threads check again under the guard, so an early signal costs only a retry.
void FRwLock::lockShared ()
{
	for (;;)
	{
		guard.lock ();
		if (writtenByOther ())
		{
			waitUnderGuard (readersSignal, waitingReaders);
			continue;
		}
		atomicIncrement (readers);
		guard.unlock ();
		return;
	}
}

void FRwLock::unlockShared ()
{
	FGuard hold (guard);
	atomicDecrement (readers);
	if (waitingWriters > 0)
		writersSignal.signal ();
}

void FRwLock::lockExclusive ()
{
	for (;;)
	{
		guard.lock ();
		// The writer re-enters even while it also reads; nobody else can read meanwhile.
		bool reentry = writeDepth > 0 && !writtenByOther ();
		if (!reentry && (readers > 0 || writeDepth > 0))
		{
			waitUnderGuard (writersSignal, waitingWriters);
			continue;
		}
		writerThread = SysThread::threadSelf ();
		atomicIncrement (writeDepth);
		guard.unlock ();
		return;
	}
}

void FRwLock::unlockExclusive ()
{
	FGuard hold (guard);
	atomicDecrement (writeDepth);
	if (waitingWriters > 0)
		writersSignal.signal ();
	if (waitingReaders > 0)
		readersSignal.signal ();
}
