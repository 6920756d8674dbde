// A counting semaphore that can also wake every current waiter at once.
#pragma once

#include "core/systhread.h"

class FSemaphore
{
public:
	// The name is for the reader of the code; it is not kept.
	explicit FSemaphore (int32 initialCount = 0, const char* name = "FSemaphore");
	~FSemaphore ();
	FSemaphore (const FSemaphore&) = delete;
	FSemaphore& operator= (const FSemaphore&) = delete;

	// Ours is built on a mutex and a condition variable and cannot fail to be made.
	bool isValid () const { return true; }
	// With count below 1 wakes every current waiter (the count stays as it is);
	// otherwise raises the count by count, waking up to that many waiters.
	void signal (int32 count = 1);
	// Takes one count, waiting at most ms milliseconds (negative: without limit,
	// 0: only when available). True when a count was taken or a wake-all ended
	// the wait. Blocking: never on the audio thread.
	bool wait (int32 ms = -1);
	/** Signals other (one count), then waits on this semaphore without limit,
	 * as one step: a wake-all of this semaphore made after other was
	 * signalled always ends the wait. Blocking: never on the audio thread. */
	void signalAndWait (FSemaphore& other);

private:
	SysThread::Mutex mutex;
	SysThread::Cond cond;
	int32 count = 0;
	uint32 wakeAllRound = 0; // advanced by every wake-all
};
