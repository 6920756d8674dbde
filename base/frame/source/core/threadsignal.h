// A counted wake-up signal: a broadcast event that also remembers one signal
// sent while nobody waits, so that the next wait passes at once.
#pragma once

#include "core/systhread.h"

class ThreadSignal
{
public:
	ThreadSignal ();
	~ThreadSignal ();
	ThreadSignal (const ThreadSignal&) = delete;
	ThreadSignal& operator= (const ThreadSignal&) = delete;

	// Blocks until signalled (blocking: never on the audio thread).
	void wait ();
	// Blocks at most ms milliseconds (-1 for ever); true when woken by a signal, false on time-out.
	bool wait (int32 ms);
	// Wakes every waiter; with nobody waiting, the next wait passes.
	void signal ();
	// Wakes one waiter; with nobody waiting, the next wait passes.
	void signalOne ();
	// Forgets wake-ups not yet taken.
	void reset ();

private:
	SysThread::Mutex mutex;
	SysThread::Cond cond;
	int32 pending = 0; // wake-ups not yet taken
	int32 waiting = 0; // threads inside a wait

	void leave ();
};
