// Linux implementation of the thread seam (core/systhread.h) on pthreads and
// clock_nanosleep.
#include "core/systhread.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <climits>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

// Mutexes and condition variables live in storage that the caller owns: init constructs the
// pthread object there, the other calls reach it through the native helpers, and destroy ends it.
// So init has to come first and destroy last. Condition deadlines, word waits and sleeps count
// nanoseconds on CLOCK_MONOTONIC, so a deadline is monotonicNanoseconds plus a timeout. The
// asserts stop the build where a pthread type would not fit the storage or handle that stands for
// it.
static_assert (sizeof (pthread_mutex_t) <= sizeof (SysThread::Mutex));
static_assert (alignof (pthread_mutex_t) <= alignof (SysThread::Mutex));
static_assert (sizeof (pthread_cond_t) <= sizeof (SysThread::Cond));
static_assert (alignof (pthread_cond_t) <= alignof (SysThread::Cond));
static_assert (sizeof (pthread_t) <= sizeof (SysThread::Handle));

namespace SysThread
{

static pthread_mutex_t* native (Mutex& m)
{
	// The mutex was made by placement new in this storage, so launder is needed to reach the
	// object from the storage's address.
	return std::launder (reinterpret_cast<pthread_mutex_t*> (m.opaque));
}

static pthread_cond_t* native (Cond& c)
{
	return std::launder (reinterpret_cast<pthread_cond_t*> (c.opaque));
}

static pthread_t native (Handle h)
{
	return static_cast<pthread_t> (h);
}

// Splits nanoseconds into seconds and rest: 2500000000 gives 2 s and 500000000 ns. The input must
// not be negative, since -1 would give a tv_nsec of -1, outside the valid 0 to 999999999.
static timespec toTimespec (int64 ns)
{
	timespec ts;
	ts.tv_sec = static_cast<time_t> (ns / 1000000000);
	ts.tv_nsec = static_cast<long> (ns % 1000000000);
	return ts;
}

void mutexInit (Mutex& m, bool recursive)
{
	pthread_mutexattr_t attr;
	pthread_mutexattr_init (&attr);
	if (recursive)
		pthread_mutexattr_settype (&attr, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init (new (m.opaque) pthread_mutex_t, &attr);
	pthread_mutexattr_destroy (&attr);
}

void mutexDestroy (Mutex& m)
{
	pthread_mutex_destroy (native (m));
}

void mutexLock (Mutex& m)
{
	pthread_mutex_lock (native (m));
}

bool mutexTryLock (Mutex& m)
{
	return pthread_mutex_trylock (native (m)) == 0;
}

void mutexUnlock (Mutex& m)
{
	pthread_mutex_unlock (native (m));
}

void condInit (Cond& c)
{
	pthread_condattr_t attr;
	pthread_condattr_init (&attr);
	// Timed waits use the realtime clock by default; without this line condWaitUntil would compare
	// its monotonic deadline with the wrong clock.
	pthread_condattr_setclock (&attr, CLOCK_MONOTONIC);
	pthread_cond_init (new (c.opaque) pthread_cond_t, &attr);
	pthread_condattr_destroy (&attr);
}

void condDestroy (Cond& c)
{
	pthread_cond_destroy (native (c));
}

// The caller must hold the mutex; it is released during the wait and held again on return. Wakes
// can be spurious, so the condition belongs in a loop.
void condWait (Cond& c, Mutex& m)
{
	pthread_cond_wait (native (c), native (m));
}

bool condWaitUntil (Cond& c, Mutex& m, int64 deadlineNs)
{
	timespec ts = toTimespec (deadlineNs);
	// Only a passed deadline gives false. True does not prove a signal, so the caller checks its
	// condition again.
	return pthread_cond_timedwait (native (c), native (m), &ts) != ETIMEDOUT;
}

void condSignal (Cond& c)
{
	pthread_cond_signal (native (c));
}

void condBroadcast (Cond& c)
{
	pthread_cond_broadcast (native (c));
}

bool threadCreate (Handle& handle, Entry entry, void* arg)
{
	pthread_t t;
	if (pthread_create (&t, nullptr, entry, arg) != 0)
		return false;
	handle = static_cast<Handle> (t);
	return true;
}

bool threadJoin (Handle handle)
{
	return pthread_join (native (handle), nullptr) == 0;
}

void threadDetach (Handle handle)
{
	pthread_detach (native (handle));
}

// Only requests the end: by default the thread goes on to its next cancellation point, and it
// still has to be joined or detached.
void threadCancel (Handle handle)
{
	pthread_cancel (native (handle));
}

Handle threadSelf ()
{
	return static_cast<Handle> (pthread_self ());
}

bool threadEqual (Handle a, Handle b)
{
	return pthread_equal (native (a), native (b)) != 0;
}

void threadSetName (Handle handle, const char* name)
{
	// Linux takes at most 15 bytes plus the terminator; longer names are refused, so cut them.
	char cut[16];
	// strncpy writes no terminator when the name has 15 bytes or more, hence the explicit zero in
	// the last place.
	std::strncpy (cut, name, sizeof (cut) - 1);
	cut[sizeof (cut) - 1] = 0;
	pthread_setname_np (native (handle), cut);
}

bool threadGetScheduling (Handle handle, int32& policy, int32& priority)
{
	int nativePolicy = 0;
	sched_param param{};
	if (pthread_getschedparam (native (handle), &nativePolicy, &param) != 0)
		return false;
	// Policies other than SCHED_RR, SCHED_FIFO among them, read as kOther.
	policy = nativePolicy == SCHED_RR ? kRoundRobin : kOther;
	priority = param.sched_priority;
	return true;
}

bool threadSetScheduling (Handle handle, int32 policy, int32 priority)
{
	sched_param param{};
	param.sched_priority = priority;
	// SCHED_OTHER accepts only priority 0 and SCHED_RR 1 to 99; a refusal, also for lack of
	// privilege, comes back as false.
	return pthread_setschedparam (native (handle), policy == kRoundRobin ? SCHED_RR : SCHED_OTHER, &param) == 0;
}

// pthread keys may be 0; the seam hands out key + 1 so that 0 means none.
bool keyCreate (uint64& key, KeyDestructor destructor)
{
	pthread_key_t k;
	if (pthread_key_create (&k, destructor) != 0)
		return false;
	key = static_cast<uint64> (k) + 1;
	return true;
}

void keyDelete (uint64 key)
{
	// Undoes the offset of keyCreate, so 0 must not be passed. Deleting runs no destructors;
	// values that threads still hold are the caller's to free.
	pthread_key_delete (static_cast<pthread_key_t> (key - 1));
}

void* keyGet (uint64 key)
{
	return pthread_getspecific (static_cast<pthread_key_t> (key - 1));
}

bool keySet (uint64 key, void* value)
{
	return pthread_setspecific (static_cast<pthread_key_t> (key - 1), value) == 0;
}

void wordWait (const void* word, int32 expected, int64 deadlineNs)
{
	// The bit-set form takes an absolute deadline on CLOCK_MONOTONIC.
	timespec until = toTimespec (deadlineNs < 0 ? 0 : deadlineNs);
	// The kernel sleeps only if the word still equals expected, so a change made just before the
	// call is not missed. A negative deadline waits without limit, while 0 has already passed. The
	// reason for returning is not reported, so callers reread the word.
	syscall (SYS_futex, const_cast<void*> (word), FUTEX_WAIT_BITSET_PRIVATE, expected, deadlineNs < 0 ? nullptr : &until,
	         nullptr, FUTEX_BITSET_MATCH_ANY);
}

void wordWake (const void* word, int32 count)
{
	// A count below 1 wakes every waiter. The private form reaches only threads of this process,
	// matching wordWait.
	syscall (SYS_futex, const_cast<void*> (word), FUTEX_WAKE_PRIVATE, count < 1 ? INT_MAX : count, nullptr, nullptr, 0);
}

int64 monotonicNanoseconds ()
{
	timespec ts;
	clock_gettime (CLOCK_MONOTONIC, &ts);
	return static_cast<int64> (ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleepNanoseconds (int64 ns)
{
	if (ns <= 0)
		return;
	timespec ts;
	clock_gettime (CLOCK_MONOTONIC, &ts);
	int64 deadline = static_cast<int64> (ts.tv_sec) * 1000000000 + ts.tv_nsec + ns;
	timespec until = toTimespec (deadline);
	// Absolute deadline, so that signals interrupting the sleep do not shorten or stretch it.
	while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR)
	{
	}
}

void sleepForever ()
{
	for (;;)
	{
		timespec ts{3600, 0};
		// The result can be ignored because the loop sleeps again after a signal or a full hour.
		// This is a cancellation point, so threadCancel can still end the thread.
		clock_nanosleep (CLOCK_MONOTONIC, 0, &ts, nullptr);
	}
}

} // namespace SysThread
