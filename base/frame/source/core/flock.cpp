/*
 * Passes each lock operation to a SysThread mutex, which the constructor sets up as recursive.
 */
#include "core/flock.h"

FLock::FLock (const char*)
{
	SysThread::mutexInit (mutex, true);
}

FLock::~FLock ()
{
	SysThread::mutexDestroy (mutex);
}

void FLock::lock ()
{
	SysThread::mutexLock (mutex);
}

void FLock::unlock ()
{
	SysThread::mutexUnlock (mutex);
}

bool FLock::tryLock ()
{
	return SysThread::mutexTryLock (mutex);
}
