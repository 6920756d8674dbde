/*
 * Serves items from a free list threaded through the free items themselves. An empty list makes
 * allocate add a chunk, and chunks return to the system only in the destructor.
 */
#include "core/ffixedsizepool.h"

#include "core/poollink.h"

#include <cstdlib>

// Sizes round up to a multiple of 8: 3 gives 8, 24 stays 24, 25 gives 32.
FFixedSizePool::FFixedSizePool (int32 perChunk, int32 size)
    : itemsPerChunk (perChunk < 1 ? 1 : perChunk), itemSize (size < 8 ? 8 : (size + 7) & ~7), chunks (0, 10),
      lock ("FFixedSizePool")
{
}

FFixedSizePool::~FFixedSizePool ()
{
	for (int32 i = 0; i < chunks.count (); i++)
		std::free (chunks.at (i));
}

void* FFixedSizePool::addChunk ()
{
	// allocate calls this with the lock already held, which works because FLock is recursive.
	FGuard hold (lock);
	size_t bytes = static_cast<size_t> (itemsPerChunk) * static_cast<size_t> (itemSize);
	auto* chunk = static_cast<char*> (std::malloc (bytes));
	if (!chunk)
		return nullptr;
	if (!chunks.add (chunk))
	{
		std::free (chunk);
		return nullptr;
	}
	// The last item leads on to the items that were free already.
	for (int32 i = 0; i < itemsPerChunk; i++)
		poolSetNext (chunk + static_cast<size_t> (i) * itemSize,
		             i + 1 < itemsPerChunk ? chunk + static_cast<size_t> (i + 1) * itemSize : freeList);
	freeList = chunk;
	return chunk;
}

void* FFixedSizePool::allocate ()
{
	FGuard hold (lock);
	if (!freeList && !addChunk ())
		return nullptr;
	void* item = freeList;
	freeList = poolNextOf (item);
	return item;
}

void FFixedSizePool::free (void* item)
{
	if (!item)
		return;
	FGuard hold (lock);
	poolSetNext (item, freeList);
	freeList = item;
}
