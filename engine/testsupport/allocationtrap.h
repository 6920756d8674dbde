// The engine test binary's allocation trap (kpxrealtimealloc_test.cpp
// replaces the global allocator): allocations made inside a
// KpxRealtimeScope are counted, and tests of any file read the count.
#pragma once

#include "core/ftypes.h"

namespace EngineTest {
/** Allocations counted inside real-time scopes since the last reset. */
int64 countTrappedAllocations ();
void resetTrappedAllocations ();
} // namespace EngineTest
