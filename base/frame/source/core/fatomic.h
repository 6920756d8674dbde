// Atomic helpers on a 32-bit word. Each one is a full barrier, so that a
// count changed under a lock is also seen by readers outside it. They never
// block and make no system call: safe on the audio thread.
#pragma once

#include "core/ftypes.h"

// Adds one; returns the value before the change.
inline int32 atomicIncrement (int32& word)
{
	return __atomic_fetch_add (&word, 1, __ATOMIC_SEQ_CST);
}

// Subtracts one; returns the value before the change.
inline int32 atomicDecrement (int32& word)
{
	return __atomic_fetch_sub (&word, 1, __ATOMIC_SEQ_CST);
}

// Adds n; returns the value before the addition.
inline int32 atomicFetchAdd (int32& word, int32 n)
{
	return __atomic_fetch_add (&word, n, __ATOMIC_SEQ_CST);
}

// Adds n; returns the value after the addition.
inline int32 atomicAdd (int32& word, int32 n)
{
	return __atomic_add_fetch (&word, n, __ATOMIC_SEQ_CST);
}

// Stores desired only when the word equals expected; true when it did.
inline bool compareAndSwap (int32& word, int32 expected, int32 desired)
{
	return __atomic_compare_exchange_n (&word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// Reads the word with a full barrier.
inline int32 atomicLoad (const int32& word)
{
	return __atomic_load_n (&word, __ATOMIC_SEQ_CST);
}

// Hint to the processor that the caller spins on a word.
inline void cpuPause ()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause ();
#elif defined(__aarch64__) || defined(__arm__)
	asm volatile("yield");
#endif
}
