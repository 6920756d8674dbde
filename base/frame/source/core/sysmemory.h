// Seam to the system's memory for the process's heap. The Linux
// implementation lives in platform/linux/sysmemory.cpp.
#pragma once

#include "core/ftypes.h"

/** Grows the main heap by bytes of address space at once and asks the
 * system to back that range with large pages, so that the many small
 * objects made on the main thread (each channel's operators, buffers'
 * headers, meters, mix records) lie on a few pages: a block of the engine
 * that touches hundreds of channels then misses the address cache far less.
 * The heap keeps what it grew to from then on (it is not trimmed). Only
 * pages touched take memory. Once per process: later calls answer as the
 * first did. True where the range took the advice. Main thread at
 * start-up, before other threads run; makes system calls. */
bool sysReserveLargePageHeap (int64 bytes);

/** The program's first step (program/main.cpp, and the benchmarks that
 * measure its engine): room for the objects of a mixer of many hundred
 * channels (address space; only what is touched takes memory). */
constexpr int64 kProgramLargePageHeap = int64 (512) << 20;
