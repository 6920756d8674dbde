// The program's own threads: a named thread whose body is the virtual run,
// started at one of six priority levels; plus sleeping and host time.
#pragma once

#include "core/fstring.h"
#include "core/systhread.h"

class FThread;

// Told of every thread object made and destroyed, when one is installed.
class IThreadObserver
{
public:
	virtual void threadCreated (FThread* thread) = 0;
	virtual void threadDestroyed (FThread* thread) = 0;

protected:
	~IThreadObserver () = default;
};

// Priority levels: 0 to 2 run time-sharing; 3 to 5 ask for real-time
// round-robin scheduling and carry on at time-sharing when the system refuses.
// Any level outside 0 to 5 counts as 0.
//
// The owning thread constructs, starts, joins and destroys the object; its
// fields are not locked. run and setAffinityTag run on the thread itself.
class FThread
{
public:
	explicit FThread (const char* name);
	// Never waits for the thread: a started thread is detached (owners join first).
	// Destroying the object from inside its own run is allowed; run must then not
	// touch the object any more.
	virtual ~FThread ();
	FThread (const FThread&) = delete;
	FThread& operator= (const FThread&) = delete;

	// Stores the level and applies it to a running thread. False when there is no
	// thread yet (start applies the stored level); true otherwise, also when the
	// system refused the change.
	virtual bool setPriority (int32 level);
	// A hook for subclasses; does nothing here.
	virtual void update () {}
	// The thread body; its result is the thread's exit value.
	virtual int32 run () { return 0; }

	// Creates the thread held at a start gate, applies the priority, then lets the
	// body run, so that the body never runs before its priority is in force.
	// False when the system could not create the thread (the object then stays
	// as if never started).
	bool start ();
	// Waits for the thread to end (the time-out is not applied: the wait has no
	// limit). True at once when never started; false when there is no thread to
	// join (already joined) or the join failed.
	bool join (int32 timeoutMs = -1);
	// Asks the system to cancel the thread; nothing when there is none.
	void cancel ();
	bool isCurrentThread () const;
	// Stores the tag, meant to spread threads over processors. Linux has no
	// affinity tags, so the calling thread is left as it is and the answer is false.
	bool setAffinityTag (int32 tag);

	int32 getPriority () const { return priority; }
	int32 getAffinityTag () const { return affinityTag; }
	bool isStarted () const { return started; }
	const String& getName () const { return name; }

	// Blocks the calling thread for ms milliseconds; 0 returns at once, a negative
	// value blocks for ever. A system call: never on the audio thread.
	static void sleep (int32 ms);

	// The process-wide observer; none unless something installs one.
	// The program leaves it unset: nothing in this program observes threads.
	static void setThreadObserver (IThreadObserver* observer);

	// Process-wide switch for real-time scheduling (on by default; off when the
	// environment variable VD_NO_REALTIME is set to 1). Off, levels 3 to 5 run
	// time-sharing, so that tests never starve a small machine.
	static void setRealtimeAllowed (bool allowed);
	static bool isRealtimeAllowed ();

	// The scheduling a level asks for: a SysThread::Policy and its priority value.
	static void schedulingForLevel (int32 level, int32& policy, int32& priority);

	// A ceiling on the real-time levels, for a process whose audio thread
	// another program schedules (a sound server runs its clients' process
	// threads at its own choice of priority): nothing of ours may preempt the
	// thread it serves. kNoCeiling (the default) leaves the levels as they
	// are; 0 (the audio thread has no real-time priority) makes levels 3 to 5
	// time-sharing; a value N gives level 5 at most N, level 4 at most N - 1
	// and level 3 at most N - 2, and a level that would fall below 1
	// time-sharing. Process-wide; every change moves the scheduling
	// generation on, and threads already running apply it at their next
	// setPriority (their owners look at the generation now and then).
	static constexpr int32 kNoCeiling = -1;
	static void setRealtimeCeiling (int32 value);
	static int32 getRealtimeCeiling ();
	static uint32 getSchedulingGeneration ();

protected:
	int32 priority = 2;
	int32 affinityTag = -1;
	bool started = false;
	SysThread::Handle handle = 0;
	String name;

private:
	static void* entry (void* arg);
};

// The platform's monotonic host time in nanoseconds (no lock, no allocation).
int64 hostTimeNanoseconds ();

// Asks the system to treat the process as the foreground application. Linux
// has no such role; the answer is false.
bool setForegroundTaskRole ();
