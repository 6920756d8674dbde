#include "core/fthread.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

std::atomic<IThreadObserver*> threadObserver{nullptr};

// -1 not decided yet, 0 off, 1 on.
std::atomic<int> realtimeAllowed{-1};

// See FThread::setRealtimeCeiling.
std::atomic<int32> realtimeCeiling{FThread::kNoCeiling};
std::atomic<uint32> schedulingGeneration{0};

// The gate that holds a new thread back until start has applied its priority.
// The new thread owns it once open: start never touches it afterwards.
struct StartGate
{
	FThread* thread;
	SysThread::Mutex mutex;
	SysThread::Cond cond;
	bool open = false;

	explicit StartGate (FThread* t) : thread (t)
	{
		SysThread::mutexInit (mutex, false);
		SysThread::condInit (cond);
	}
	~StartGate ()
	{
		SysThread::condDestroy (cond);
		SysThread::mutexDestroy (mutex);
	}
	void release ()
	{
		SysThread::mutexLock (mutex);
		open = true;
		SysThread::condSignal (cond);
		SysThread::mutexUnlock (mutex);
	}
	void pass ()
	{
		SysThread::mutexLock (mutex);
		while (!open)
			SysThread::condWait (cond, mutex);
		SysThread::mutexUnlock (mutex);
	}
};

} // namespace

FThread::FThread (const char* threadName) : name (threadName ? threadName : "")
{
	if (IThreadObserver* observer = threadObserver.load ())
		observer->threadCreated (this);
}

FThread::~FThread ()
{
	if (IThreadObserver* observer = threadObserver.load ())
		observer->threadDestroyed (this);
	// Detach, never cancel: cancelling the calling thread would unwind through
	// this destructor and end the process. A thread that deletes its own object
	// simply runs on to the end of its body.
	if (handle)
	{
		SysThread::threadDetach (handle);
		handle = 0;
	}
}

void FThread::schedulingForLevel (int32 level, int32& policy, int32& value)
{
	// Linux time-sharing threads take no priority value: levels 0 to 2 share it.
	policy = SysThread::kOther;
	value = 0;
	if (!isRealtimeAllowed ())
		return;
	switch (level)
	{
	case 3:
		policy = SysThread::kRoundRobin, value = 35;
		break;
	case 4:
		policy = SysThread::kRoundRobin, value = 39;
		break;
	case 5:
		policy = SysThread::kRoundRobin, value = 48;
		break;
	default:
		return;
	}
	const int32 ceiling = realtimeCeiling.load (std::memory_order_acquire);
	if (ceiling == kNoCeiling)
		return;
	// Below the audio thread: level 5 beside it, 4 and 3 one and two below.
	const int32 capped = ceiling - (5 - level);
	if (capped < 1)
	{
		policy = SysThread::kOther;
		value = 0;
	}
	else if (capped < value)
		value = capped;
}

void FThread::setRealtimeCeiling (int32 value)
{
	const int32 ceiling = value < 0 ? kNoCeiling : value;
	if (realtimeCeiling.exchange (ceiling, std::memory_order_acq_rel) != ceiling)
		schedulingGeneration.fetch_add (1, std::memory_order_acq_rel);
}

int32 FThread::getRealtimeCeiling ()
{
	return realtimeCeiling.load (std::memory_order_acquire);
}

uint32 FThread::getSchedulingGeneration ()
{
	return schedulingGeneration.load (std::memory_order_acquire);
}

bool FThread::setPriority (int32 level)
{
	priority = level;
	if (!handle)
		return false;
	int32 policy, value;
	schedulingForLevel (level, policy, value);
	int32 currentPolicy = -1, currentValue = -1;
	SysThread::threadGetScheduling (handle, currentPolicy, currentValue);
	// Call the system only when something changes; a refusal is ignored.
	if (currentPolicy != policy || currentValue != value)
		SysThread::threadSetScheduling (handle, policy, value);
	return true;
}

void* FThread::entry (void* arg)
{
	auto* gate = static_cast<StartGate*> (arg);
	gate->pass ();
	FThread* thread = gate->thread;
	delete gate;
	// The body may delete its own object: nothing here touches it afterwards.
	int32 result = thread->run ();
	return reinterpret_cast<void*> (static_cast<intptr_t> (result));
}

bool FThread::start ()
{
	started = true;
	auto* gate = new StartGate (this);
	if (!SysThread::threadCreate (handle, &FThread::entry, gate))
	{
		delete gate;
		handle = 0;
		started = false;
		return false;
	}
	if (!name.isEmpty ())
		SysThread::threadSetName (handle, name.text8 ());
	setPriority (priority);
	gate->release ();
	return true;
}

bool FThread::join (int32)
{
	if (!started)
		return true;
	if (!handle)
		return false;
	if (!SysThread::threadJoin (handle))
		return false;
	handle = 0;
	return true;
}

void FThread::cancel ()
{
	if (handle)
		SysThread::threadCancel (handle);
}

bool FThread::isCurrentThread () const
{
	return handle && SysThread::threadEqual (handle, SysThread::threadSelf ());
}

bool FThread::setAffinityTag (int32 tag)
{
	affinityTag = tag;
	return false;
}

void FThread::sleep (int32 ms)
{
	if (ms < 0)
		SysThread::sleepForever ();
	SysThread::sleepNanoseconds (static_cast<int64> (ms) * 1000000);
}

void FThread::setThreadObserver (IThreadObserver* observer)
{
	threadObserver.store (observer);
}

void FThread::setRealtimeAllowed (bool allowed)
{
	realtimeAllowed.store (allowed ? 1 : 0);
}

bool FThread::isRealtimeAllowed ()
{
	int allowed = realtimeAllowed.load ();
	if (allowed < 0)
	{
		const char* off = std::getenv ("VD_NO_REALTIME");
		int fromEnvironment = (off && std::strcmp (off, "1") == 0) ? 0 : 1;
		// A switch set meanwhile wins over the environment.
		realtimeAllowed.compare_exchange_strong (allowed, fromEnvironment);
		allowed = realtimeAllowed.load ();
	}
	return allowed == 1;
}

int64 hostTimeNanoseconds ()
{
	return SysThread::monotonicNanoseconds ();
}

bool setForegroundTaskRole ()
{
	return false;
}
