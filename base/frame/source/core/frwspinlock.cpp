#include "core/frwspinlock.h"

void FRwSpinLock::lockExclusive ()
{
	if (isWriter ())
	{
		depth++;
		return;
	}
	while (!compareAndSwap (writer, 0, 1))
		cpuPause ();
	__atomic_store_n (&owner, SysThread::threadSelf (), __ATOMIC_SEQ_CST);
	// New readers back off now; wait for those inside to leave.
	while (atomicLoad (readers) != 0)
		cpuPause ();
	depth = 1;
}

void FRwSpinLock::unlockExclusive ()
{
	if (--depth > 0)
		return;
	__atomic_store_n (&owner, SysThread::Handle (0), __ATOMIC_SEQ_CST);
	__atomic_store_n (&writer, 0, __ATOMIC_SEQ_CST);
}
