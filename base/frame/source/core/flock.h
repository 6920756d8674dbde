// Locks: the common lock interface, the recursive mutex lock, the spin lock
// and a scoped hold on any of them.
#pragma once

#include "core/fatomic.h"
#include "core/systhread.h"

// The common lock interface.
class ILock
{
public:
	// Blocks until the calling thread holds the lock.
	virtual void lock () = 0;
	// Releases one hold.
	virtual void unlock () = 0;
	// Takes the lock only when that needs no waiting; true when taken.
	virtual bool tryLock () = 0;

protected:
	~ILock () = default;
};

// A recursive mutex: the same thread may lock again, and each lock needs its
// own unlock. lock blocks: never on the audio thread.
class FLock : public ILock
{
public:
	// The name is for the reader of the code; it is not kept.
	explicit FLock (const char* name = "FLock");
	~FLock ();
	FLock (const FLock&) = delete;
	FLock& operator= (const FLock&) = delete;

	void lock () override;
	void unlock () override;
	bool tryLock () override;

private:
	SysThread::Mutex mutex;
};

// A spin lock on one word (0 free, 1 held) for very short sections that never
// block. It is not recursive: a second lock by the holder spins for ever.
// It makes no system call, so the audio thread may use it.
class FSpinLock : public ILock
{
public:
	FSpinLock () = default;
	FSpinLock (const FSpinLock&) = delete;
	FSpinLock& operator= (const FSpinLock&) = delete;

	void lock () override
	{
		for (;;)
		{
			// Wait with plain reads; try the locked exchange only once the word looked free.
			while (atomicLoad (word) == 1)
				cpuPause ();
			if (compareAndSwap (word, 0, 1))
				return;
		}
	}
	void unlock () override { __atomic_store_n (&word, 0, __ATOMIC_RELEASE); }
	bool tryLock () override { return compareAndSwap (word, 0, 1); }

private:
	int32 word = 0;
};

// Holds a lock for the lifetime of the guard; a null lock is accepted and
// does nothing.
class FGuard
{
public:
	explicit FGuard (ILock& lock) : held (&lock) { held->lock (); }
	explicit FGuard (ILock* lock) : held (lock)
	{
		if (held)
			held->lock ();
	}
	~FGuard ()
	{
		if (held)
			held->unlock ();
	}
	FGuard (const FGuard&) = delete;
	FGuard& operator= (const FGuard&) = delete;

private:
	ILock* held;
};
