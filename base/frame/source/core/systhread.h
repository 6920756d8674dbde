// Seam to the operating system's threads: mutexes, condition variables,
// threads, scheduling, thread-specific keys, sleeping and the monotonic
// clock. The foundation's thread classes use only these calls; the Linux
// implementation lives in platform/linux/systhread.cpp.
//
// The storage of a mutex or condition variable is opaque here so that the
// foundation's headers stay free of the system's thread header.
#pragma once

#include "core/ftypes.h"

namespace SysThread
{

struct Mutex
{
	alignas (16) uint8 opaque[64];
};

struct Cond
{
	alignas (16) uint8 opaque[64];
};

// A native thread handle; 0 means none.
using Handle = uint64;

//--- mutexes: any thread; lock blocks, the others never do
void mutexInit (Mutex& m, bool recursive);
void mutexDestroy (Mutex& m);
void mutexLock (Mutex& m);
bool mutexTryLock (Mutex& m);
void mutexUnlock (Mutex& m);

//--- condition variables on the monotonic clock
void condInit (Cond& c);
void condDestroy (Cond& c);
void condWait (Cond& c, Mutex& m);
// Waits until woken or until the monotonic clock reaches deadlineNs; false on time-out.
bool condWaitUntil (Cond& c, Mutex& m, int64 deadlineNs);
void condSignal (Cond& c);
void condBroadcast (Cond& c);

//--- threads
using Entry = void* (*)(void* arg);
// Creates a thread with default attributes; false when the system refuses.
bool threadCreate (Handle& handle, Entry entry, void* arg);
// Waits for the thread to end; false when the join failed (unknown handle, own thread).
bool threadJoin (Handle handle);
void threadDetach (Handle handle);
void threadCancel (Handle handle);
Handle threadSelf ();
bool threadEqual (Handle a, Handle b);
// Names a thread; the name is cut to the system's limit (15 bytes on Linux).
void threadSetName (Handle handle, const char* name);

// Scheduling: policy kOther (time-sharing) or kRoundRobin (real-time).
enum Policy : int32
{
	kOther = 0,
	kRoundRobin = 1,
};
bool threadGetScheduling (Handle handle, int32& policy, int32& priority);
// False when the system refused (missing privilege, bad value).
bool threadSetScheduling (Handle handle, int32 policy, int32 priority);

//--- thread-specific keys; key 0 is never handed out
using KeyDestructor = void (*) (void* value);
bool keyCreate (uint64& key, KeyDestructor destructor);
void keyDelete (uint64 key);
void* keyGet (uint64 key);
bool keySet (uint64 key, void* value);

//--- waits on a 32-bit word (the futex of Linux): the one wait in the kernel
// a real-time thread may make, and the wake that ends it
// Sleeps while the word holds expected, until woken or until the monotonic
// clock reaches deadlineNs (negative: no limit). Returns at once when the word
// differs; may also return early for no reason: callers look at the word again.
// The word is a 4-byte aligned int32 (an std::atomic<int32> may be passed).
void wordWait (const void* word, int32 expected, int64 deadlineNs);
// Wakes up to count threads sleeping on the word (count below 1: all). Never
// blocks; a system call.
void wordWake (const void* word, int32 count);

//--- time
// The monotonic clock in nanoseconds; its origin is arbitrary.
int64 monotonicNanoseconds ();
// Blocks the calling thread for ns nanoseconds (a system call: never on the audio thread).
void sleepNanoseconds (int64 ns);
// Blocks the calling thread for good.
[[noreturn]] void sleepForever ();

} // namespace SysThread
