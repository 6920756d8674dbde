/*
 * Hands out fixed-size slots from large blocks. A block reuses its most recently freed slot first
 * and otherwise advances highWater; the allocator tries its blocks in creation order and adds one
 * when all are full. Blocks have no lock of their own and rely on the allocator's.
 */
#include "core/fobjectblockallocator.h"

#include <cstdlib>

FObjectBlock::FObjectBlock (int16 size)
    : freeSlots (static_cast<uint16*> (std::malloc (sizeof (uint16) * kSlots))),
      memory (static_cast<char*> (std::malloc (static_cast<size_t> (kSlots) * static_cast<uint16> (size)))),
      slotSize (static_cast<uint16> (size))
{
}

FObjectBlock::~FObjectBlock ()
{
	std::free (freeSlots);
	std::free (memory);
}

bool FObjectBlock::contains (const void* address) const
{
	auto* p = static_cast<const char*> (address);
	return p >= memory && p < memory + static_cast<size_t> (kSlots) * slotSize;
}

void* FObjectBlock::allocate ()
{
	// Slot numbers run from 0 to 65534, so highWater can reach 65535 without wrapping.
	uint16 slot;
	if (freeCount > 0)
		slot = freeSlots[--freeCount];
	else if (highWater < kSlots)
		slot = highWater++;
	else
		return nullptr;
	return memory + static_cast<size_t> (slot) * slotSize;
}

void FObjectBlock::free (void* address)
{
	// Rounds down to the slot holding the address: with 16-byte slots, offset 35 gives slot 2.
	size_t slot = static_cast<size_t> (static_cast<char*> (address) - memory) / slotSize;
	// Guards against a foreign or repeated free overrunning the stack.
	if (slot >= highWater || freeCount >= kSlots)
		return;
	freeSlots[freeCount++] = static_cast<uint16> (slot);
}

// The lower bound of 1 keeps FObjectBlock::free from dividing by zero.
FObjectBlockAllocator::FObjectBlockAllocator (int16 size)
    : lock ("FObjectBlockAllocator"), slotSize (size < 1 ? int16 (1) : size), blocks (0, 10)
{
	addBlock ();
}

FObjectBlockAllocator::~FObjectBlockAllocator ()
{
	for (int32 i = 0; i < blocks.count (); i++)
		delete blocks.at (i);
}

// Under the lock.
FObjectBlock* FObjectBlockAllocator::addBlock ()
{
	auto* block = new FObjectBlock (slotSize);
	// A block lacking memory never enters the list, where allocate would use it.
	if (!block->isValid () || !blocks.add (block))
	{
		delete block;
		return nullptr;
	}
	return block;
}

void* FObjectBlockAllocator::allocate ()
{
	FGuard hold (lock);
	for (int32 i = 0; i < blocks.count (); i++)
		if (!blocks.at (i)->isFull ())
			return blocks.at (i)->allocate ();
	FObjectBlock* block = addBlock ();
	return block ? block->allocate () : nullptr;
}

void FObjectBlockAllocator::free (void* address)
{
	if (!address)
		return;
	FGuard hold (lock);
	for (int32 i = 0; i < blocks.count (); i++)
		if (blocks.at (i)->contains (address))
		{
			blocks.at (i)->free (address);
			return;
		}
}
