// The lock probe: a test binary linked with this file has the system's
// blocking lock and sleep calls wrapped (vd_engine_traps in
// engine/CMakeLists.txt), and every such call made inside a KpxRealtimeScope
// is counted. The engine's and the mixer's tests then require the count to
// stay 0: the audio threads take no lock another thread may hold and wait in
// the kernel only on a futex after a bounded spin (not wrapped).
#include "engine/graph/kpxrealtimescope.h"
#include "engine/testsupport/allocationtrap.h"

#include <atomic>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
namespace
{
std::atomic<int64> lockCalls {0};

void count ()
{
	if (KpxRealtimeScope::isActive ())
		lockCalls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

int64 EngineTest::countRealtimeLockCalls ()
{
	return lockCalls.load ();
}

void EngineTest::resetRealtimeLockCalls ()
{
	lockCalls.store (0);
}

extern "C" {
int __real_pthread_mutex_lock (pthread_mutex_t* mutex);
int __real_pthread_mutex_trylock (pthread_mutex_t* mutex);
int __real_pthread_cond_wait (pthread_cond_t* cond, pthread_mutex_t* mutex);
int __real_pthread_cond_timedwait (pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* until);
int __real_pthread_rwlock_rdlock (pthread_rwlock_t* lock);
int __real_pthread_rwlock_wrlock (pthread_rwlock_t* lock);
int __real_sem_wait (sem_t* semaphore);
int __real_clock_nanosleep (clockid_t clock, int flags, const struct timespec* request, struct timespec* remain);
int __real_nanosleep (const struct timespec* request, struct timespec* remain);

int __wrap_pthread_mutex_lock (pthread_mutex_t* mutex)
{
	count ();
	return __real_pthread_mutex_lock (mutex);
}
int __wrap_pthread_mutex_trylock (pthread_mutex_t* mutex)
{
	count ();
	return __real_pthread_mutex_trylock (mutex);
}
int __wrap_pthread_cond_wait (pthread_cond_t* cond, pthread_mutex_t* mutex)
{
	count ();
	return __real_pthread_cond_wait (cond, mutex);
}
int __wrap_pthread_cond_timedwait (pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* until)
{
	count ();
	return __real_pthread_cond_timedwait (cond, mutex, until);
}
int __wrap_pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
	count ();
	return __real_pthread_rwlock_rdlock (lock);
}
int __wrap_pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
	count ();
	return __real_pthread_rwlock_wrlock (lock);
}
int __wrap_sem_wait (sem_t* semaphore)
{
	count ();
	return __real_sem_wait (semaphore);
}
int __wrap_clock_nanosleep (clockid_t clock, int flags, const struct timespec* request, struct timespec* remain)
{
	count ();
	return __real_clock_nanosleep (clock, flags, request, remain);
}
int __wrap_nanosleep (const struct timespec* request, struct timespec* remain)
{
	count ();
	return __real_nanosleep (request, remain);
}
}
