// FRwSpinLock: a reader-writer lock that never calls the system, for data
// that the audio and timer threads read while the main thread changes it
// rarely and briefly (the play-order mapping, tempo maps).
#pragma once

#include "core/fatomic.h"
#include "core/systhread.h"

/** Many readers or one writer; readers spin while a writer holds or waits
 * (writers are preferred, so a stream of readers cannot starve one), a
 * writer spins until the readers inside have left. Neither side allocates or
 * makes a system call, so the audio thread may read; a writer must keep its
 * section short because readers spin meanwhile.
 *
 * The writer may take write access again and may read (its read is not
 * counted); a reader must not ask to write. Use the guards below. */
class FRwSpinLock
{
public:
	FRwSpinLock () = default;
	FRwSpinLock (const FRwSpinLock&) = delete;
	FRwSpinLock& operator= (const FRwSpinLock&) = delete;

	/** Enters as a reader. False (nothing counted, nothing to undo) when the
	 * calling thread holds write access. */
	bool lockShared ()
	{
		for (;;)
		{
			while (atomicLoad (writer) != 0)
			{
				if (isWriter ())
					return false;
				cpuPause ();
			}
			atomicIncrement (readers);
			if (atomicLoad (writer) == 0)
				return true;
			atomicDecrement (readers);
		}
	}
	void unlockShared () { atomicDecrement (readers); }

	/** Enters as the writer (again, when the thread already is). */
	void lockExclusive ();
	void unlockExclusive ();

	/** True when the calling thread holds write access. */
	bool isWriter () const
	{
		SysThread::Handle holder = __atomic_load_n (&owner, __ATOMIC_SEQ_CST);
		return holder != 0 && SysThread::threadEqual (holder, SysThread::threadSelf ());
	}

private:
	int32 readers = 0;
	int32 writer = 0; // 1 while a writer holds or waits for the readers to leave
	SysThread::Handle owner = 0;
	int32 depth = 0; // nesting of the writer; touched by the writer only
};

/** Shared access for a scope. */
class FRwSpinReadGuard
{
public:
	explicit FRwSpinReadGuard (FRwSpinLock& lock) : lock (lock), counted (lock.lockShared ()) {}
	~FRwSpinReadGuard ()
	{
		if (counted)
			lock.unlockShared ();
	}
	FRwSpinReadGuard (const FRwSpinReadGuard&) = delete;
	FRwSpinReadGuard& operator= (const FRwSpinReadGuard&) = delete;

private:
	FRwSpinLock& lock;
	bool counted;
};

/** Exclusive access for a scope. */
class FRwSpinWriteGuard
{
public:
	explicit FRwSpinWriteGuard (FRwSpinLock& lock) : lock (lock) { lock.lockExclusive (); }
	~FRwSpinWriteGuard () { lock.unlockExclusive (); }
	FRwSpinWriteGuard (const FRwSpinWriteGuard&) = delete;
	FRwSpinWriteGuard& operator= (const FRwSpinWriteGuard&) = delete;

private:
	FRwSpinLock& lock;
};
