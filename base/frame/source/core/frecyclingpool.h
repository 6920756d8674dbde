// A bounded pool of equal-sized items under a lock: items given back are kept
// (up to a maximum) and handed out again before new ones are allocated.
#pragma once

#include "core/flock.h"

class FRecyclingPool
{
public:
	// Items are at least 8 bytes: kept items are linked through their first 8 bytes.
	FRecyclingPool (int32 maximum, int32 itemSize);
	~FRecyclingPool ();
	FRecyclingPool (const FRecyclingPool&) = delete;
	FRecyclingPool& operator= (const FRecyclingPool&) = delete;

	// A kept item, else a new one from the global allocator. May lock and
	// allocate: never on the audio thread.
	void* take ();
	// Keeps the item while fewer than the maximum are kept, else frees it.
	// The count is looked at before the lock is taken, so under contention a
	// few more than the maximum may be kept.
	void give (void* item);

	int32 getKeptCount () const { return __atomic_load_n (&kept, __ATOMIC_RELAXED); }
	int32 getItemSize () const { return itemSize; }

private:
	int32 maximum;
	int32 itemSize;
	int32 kept = 0;        // written under the lock, looked at without it
	void* first = nullptr; // written under the lock, looked at without it
	FLock lock;
};
