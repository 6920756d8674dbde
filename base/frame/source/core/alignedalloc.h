// Aligned blocks for signal buffers. Both calls use the system allocator:
// never on the audio thread. They take no lock.
#pragma once

#include "core/ftypes.h"

#include <new>

// Thrown by alignedAlloc when the system allocator fails.
class FOutOfMemory : public std::bad_alloc
{
public:
	const char* what () const noexcept override { return "Not enough memory!"; }
};

// At least size usable bytes at an address that is a multiple of alignment.
// Null when the alignment is below 2 or odd, or the size is negative. Throws
// FOutOfMemory when the system has no memory. Free with alignedFree.
void* alignedAlloc (int32 size, int32 alignment);

// Gives a block of alignedAlloc back; null is accepted. Always true.
bool alignedFree (void* address);
