// A reader-writer lock: several readers or one writer. The writer may take
// the write lock again and may also read. A thread that holds shared access
// must not ask for exclusive access (it would wait for itself). Writers are
// not preferred: a reader is admitted whenever no other thread writes.
// Every operation may block: never on the audio thread.
//
// Waiters sleep on condition variables tied to the lock's own mutex, so the
// test of the state and the sleep are one step: a release can never fall
// between them and leave a waiter asleep while the lock is free.
#pragma once

#include "core/systhread.h"

class FRwLock
{
public:
	// The name is for the reader of the code; it is not kept.
	explicit FRwLock (const char* name = "FRwLock");
	~FRwLock ();
	FRwLock (const FRwLock&) = delete;
	FRwLock& operator= (const FRwLock&) = delete;

	void lockShared ();
	void unlockShared ();
	void lockExclusive ();
	void unlockExclusive ();

private:
	SysThread::Mutex guard;     // protects the counters and the writer thread
	SysThread::Cond readersWake; // waiting readers sleep here
	SysThread::Cond writersWake; // waiting writers sleep here
	SysThread::Handle writerThread = 0;
	int32 readers = 0;
	int32 writeDepth = 0;
	int32 waitingReaders = 0;
	int32 waitingWriters = 0;

	bool writtenByOther () const;
};
