#include "core/alignedalloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The block holds alignment + 8 bytes more than asked; the 8 bytes just below
// the address handed out keep the start the system allocator returned.
void* alignedAlloc (int32 size, int32 alignment)
{
	if (alignment < 2 || (alignment & 1) || size < 0)
		return nullptr;
	size_t total = static_cast<size_t> (size) + static_cast<size_t> (alignment) + 8;
	void* start = std::malloc (total);
	if (!start)
		throw FOutOfMemory ();
	uintptr_t raised = reinterpret_cast<uintptr_t> (start) + static_cast<uintptr_t> (alignment) + 8;
	uintptr_t aligned = raised - raised % static_cast<uintptr_t> (alignment);
	void* address = reinterpret_cast<void*> (aligned);
	std::memcpy (static_cast<char*> (address) - 8, &start, sizeof (start));
	return address;
}

bool alignedFree (void* address)
{
	if (!address)
		return true;
	void* start;
	std::memcpy (&start, static_cast<char*> (address) - 8, sizeof (start));
	std::free (start);
	return true;
}
