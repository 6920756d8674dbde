// The engine test binary's real-time traps: kpxrealtimealloc_test.cpp
// replaces the global allocator and kpxrealtimelockprobe_test.cpp wraps the
// system's blocking lock and sleep calls; what happens inside a
// KpxRealtimeScope is counted, and tests of any file read the counts. Other
// binaries (the ThreadSanitizer build gathers the concurrency tests alone)
// link neither: the declarations are weak, so a test asks has... first.
#pragma once

#include "core/ftypes.h"

namespace EngineTest {
/** Allocations counted inside real-time scopes since the last reset. */
int64 countTrappedAllocations () __attribute__ ((weak));
void resetTrappedAllocations () __attribute__ ((weak));
/** Mutex locks (also tried), condition and semaphore waits and sleeps made
 * inside real-time scopes since the last reset. */
int64 countRealtimeLockCalls () __attribute__ ((weak));
void resetRealtimeLockCalls () __attribute__ ((weak));

inline bool hasAllocationTrap ()
{
	return &countTrappedAllocations != nullptr;
}
inline bool hasLockProbe ()
{
	return &countRealtimeLockCalls != nullptr;
}
} // namespace EngineTest
