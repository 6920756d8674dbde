// A slot allocator over blocks of 65535 equal slots. Every operation takes the
// allocator's lock and may allocate: never on the audio thread.
#pragma once

#include "core/flock.h"
#include "objects/tarray.h"

// One block of 65535 slots with a stack of freed slot numbers.
class FObjectBlock
{
public:
	static constexpr int32 kSlots = 65535;

	explicit FObjectBlock (int16 slotSize);
	~FObjectBlock ();
	FObjectBlock (const FObjectBlock&) = delete;
	FObjectBlock& operator= (const FObjectBlock&) = delete;

	bool isValid () const { return freeSlots && memory; }
	// Full when no slot was freed and every slot was handed out once.
	bool isFull () const { return freeCount == 0 && highWater == kSlots; }
	bool contains (const void* address) const;
	// A freed slot first, else the next slot never handed out; null when full.
	void* allocate ();
	// Takes a slot back; addresses outside the slots handed out, and frees
	// beyond what the stack can hold, are ignored.
	void free (void* address);

private:
	uint16* freeSlots;
	char* memory;
	uint16 freeCount = 0;
	uint16 highWater = 0;
	uint16 slotSize;
};

class FObjectBlockAllocator
{
public:
	// Creates the first block at once. Slot sizes below 1 count as 1.
	explicit FObjectBlockAllocator (int16 slotSize);
	~FObjectBlockAllocator ();
	FObjectBlockAllocator (const FObjectBlockAllocator&) = delete;
	FObjectBlockAllocator& operator= (const FObjectBlockAllocator&) = delete;

	// A free slot of the first block (in creation order) that is not full; a
	// new block is added when all are full. Null when the system has no memory.
	void* allocate ();
	// Returns the slot to the block that holds the address; other addresses are ignored.
	void free (void* address);

	int32 getBlockCount () const { return blocks.count (); }

private:
	FLock lock;
	int16 slotSize;
	TArray<FObjectBlock*> blocks;

	FObjectBlock* addBlock ();
};
