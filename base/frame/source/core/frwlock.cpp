#include "core/frwlock.h"

FRwLock::FRwLock (const char*)
{
	SysThread::mutexInit (guard, false);
	SysThread::condInit (readersWake);
	SysThread::condInit (writersWake);
}

FRwLock::~FRwLock ()
{
	SysThread::condDestroy (writersWake);
	SysThread::condDestroy (readersWake);
	SysThread::mutexDestroy (guard);
}

// Under the guard: true when another thread holds exclusive access.
bool FRwLock::writtenByOther () const
{
	return writeDepth > 0 && !SysThread::threadEqual (writerThread, SysThread::threadSelf ());
}

// Blocks while another thread writes.
void FRwLock::lockShared ()
{
	SysThread::mutexLock (guard);
	while (writtenByOther ())
	{
		waitingReaders++;
		SysThread::condWait (readersWake, guard);
		waitingReaders--;
	}
	readers++;
	SysThread::mutexUnlock (guard);
}

void FRwLock::unlockShared ()
{
	SysThread::mutexLock (guard);
	readers--;
	if (readers == 0 && waitingWriters > 0)
		SysThread::condSignal (writersWake);
	SysThread::mutexUnlock (guard);
}

// Blocks while anyone reads or another thread writes; the writer re-enters
// even while it also reads (nobody else can read meanwhile).
void FRwLock::lockExclusive ()
{
	SysThread::mutexLock (guard);
	for (;;)
	{
		const bool reentry = writeDepth > 0 && !writtenByOther ();
		if (reentry || (readers == 0 && writeDepth == 0))
			break;
		waitingWriters++;
		SysThread::condWait (writersWake, guard);
		waitingWriters--;
	}
	writerThread = SysThread::threadSelf ();
	writeDepth++;
	SysThread::mutexUnlock (guard);
}

// The last release wakes every waiting reader and one writer: whoever gets
// the guard first wins, the others test again and sleep on.
void FRwLock::unlockExclusive ()
{
	SysThread::mutexLock (guard);
	writeDepth--;
	if (writeDepth == 0)
	{
		writerThread = 0;
		if (waitingWriters > 0)
			SysThread::condSignal (writersWake);
		if (waitingReaders > 0)
			SysThread::condBroadcast (readersWake);
	}
	SysThread::mutexUnlock (guard);
}
