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

/** A block of bytes of its own on large pages (whole large pages, aligned
 * to one, advised so where the system takes the advice), zeroed; null when
 * the system gives no memory. For a few large buffers that one block of
 * the engine touches all over (a driver's pin buffers): a page each would
 * miss the address cache. Free it with sysFreeLargePages and the same
 * size. Any thread but the audio threads; makes system calls. */
void* sysAllocateLargePages (int64 bytes);
/** Gives back a block of sysAllocateLargePages (null: nothing). */
void sysFreeLargePages (void* block, int64 bytes);
