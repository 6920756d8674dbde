// A pool of fixed-size items that grows by chunks and never shrinks until it
// is destroyed. Every operation takes the pool's lock and may allocate:
// never on the audio thread.
#pragma once

#include "core/flock.h"
#include "objects/tarray.h"

class FFixedSizePool
{
public:
	// Items are at least 8 bytes and a multiple of 8 (free items are linked
	// through their first 8 bytes); a chunk holds at least one item.
	FFixedSizePool (int32 itemsPerChunk, int32 itemSize);
	~FFixedSizePool ();
	FFixedSizePool (const FFixedSizePool&) = delete;
	FFixedSizePool& operator= (const FFixedSizePool&) = delete;

	// A free item; a chunk is added when none is free. Null when the system
	// has no memory.
	void* allocate ();
	// Puts the item back at the head of the free list; null is ignored.
	void free (void* item);
	// Adds one chunk, its items linked in address order ahead of the free list
	// already there, and returns it; null when the system has no memory.
	void* addChunk ();

	int32 getItemSize () const { return itemSize; }
	int32 getChunkCount () const { return chunks.count (); }

private:
	int32 itemsPerChunk;
	int32 itemSize;
	void* freeList = nullptr;
	TArray<void*> chunks;
	FLock lock;
};
