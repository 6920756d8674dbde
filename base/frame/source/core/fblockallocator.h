// A first-fit allocator over large zeroed blocks. Inside a block, memory is a
// run of chunks, each a 12-byte header (marker, payload size, in-use flag)
// and its payload; a header of size 0 marks the untouched rest of the block.
// Blocks are kept until the allocator is destroyed. Every operation takes the
// allocator's lock and may allocate: never on the audio thread.
#pragma once

#include "core/flock.h"
#include "objects/tarray.h"

class FBlockAllocator
{
public:
	struct Block
	{
		int32 size = 0;
		char* memory = nullptr;
		bool operator== (const Block&) const = default;
	};

	static constexpr int32 kMarker = 0x40834779;
	static constexpr int32 kHeaderSize = 12;

	// Sizes below 1 count as 1; the first block is made by the first allocation.
	explicit FBlockAllocator (int32 initialBlockSize);
	~FBlockAllocator ();
	FBlockAllocator (const FBlockAllocator&) = delete;
	FBlockAllocator& operator= (const FBlockAllocator&) = delete;

	// A payload of at least size bytes; null for sizes below 1, sizes too large
	// for 32 bits, and when the system has no memory.
	void* allocate (int32 size);
	// Marks the chunk free when its header carries the marker; otherwise nothing.
	void free (void* address);

	int32 getBlockCount () const { return blocks.count (); }
	int32 getBlockSize (int32 index) { return blocks.at (index).size; }

private:
	TArray<Block> blocks;
	int32 nextBlockSize;
	FLock lock;

	void* allocateIn (Block& block, int32 size);
};
