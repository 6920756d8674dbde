#include "core/fblockallocator.h"

#include <cstdlib>
#include <cstring>

namespace
{

// The header as it lies in the block (unaligned: read and written by copy).
struct Header
{
	int32 marker;
	int32 size;
	uint8 inUse;
};

Header readHeader (const char* at)
{
	Header h{};
	std::memcpy (&h.marker, at, 4);
	std::memcpy (&h.size, at + 4, 4);
	h.inUse = static_cast<uint8> (at[8]);
	return h;
}

void writeHeader (char* at, int32 size, bool inUse)
{
	int32 marker = FBlockAllocator::kMarker;
	std::memcpy (at, &marker, 4);
	std::memcpy (at + 4, &size, 4);
	at[8] = inUse ? 1 : 0;
	at[9] = at[10] = at[11] = 0;
}

void markInUse (char* at)
{
	at[8] = 1;
}

} // namespace

FBlockAllocator::FBlockAllocator (int32 initialBlockSize)
    : blocks (0, 10), nextBlockSize (initialBlockSize < 1 ? 1 : initialBlockSize), lock ("FBlockAllocator")
{
}

FBlockAllocator::~FBlockAllocator ()
{
	for (int32 i = 0; i < blocks.count (); i++)
		std::free (blocks.at (i).memory);
}

// Under the lock: first fit inside one block, null when it has no room.
void* FBlockAllocator::allocateIn (Block& block, int32 size)
{
	const int64 need = static_cast<int64> (size) + kHeaderSize;
	int64 pos = 0;
	int64 remembered = -1; // a free chunk just before the current one
	while (pos + need <= block.size)
	{
		char* at = block.memory + pos;
		Header h = readHeader (at);
		if (h.marker == 0 && h.size == 0)
		{
			// Untouched space: a chunk of exactly the size.
			writeHeader (at, size, true);
			return at + kHeaderSize;
		}
		if (h.marker != kMarker || h.size < 0)
			break;
		if (h.inUse)
			remembered = -1;
		else if (h.size >= size)
		{
			// Cut a chunk that is much too large; the rest stays free.
			if (h.size > 2 * static_cast<int64> (size) + 24)
			{
				writeHeader (at + kHeaderSize + size, h.size - size - kHeaderSize, false);
				writeHeader (at, size, true);
			}
			else
				markInUse (at);
			return at + kHeaderSize;
		}
		else if (remembered >= 0)
		{
			char* before = block.memory + remembered;
			int64 joined = static_cast<int64> (readHeader (before).size) + kHeaderSize + h.size;
			if (joined >= size)
			{
				writeHeader (before, static_cast<int32> (joined), true);
				return before + kHeaderSize;
			}
			remembered = pos;
		}
		else
			remembered = pos;
		pos += kHeaderSize + static_cast<int64> (h.size);
	}
	return nullptr;
}

void* FBlockAllocator::allocate (int32 size)
{
	if (size < 1 || static_cast<int64> (size) + kHeaderSize > 0x7FFFFFFF)
		return nullptr;
	FGuard hold (lock);
	for (int32 i = 0; i < blocks.count (); i++)
		if (void* p = allocateIn (blocks.at (i), size))
			return p;

	// No room: a new block, at least twice the size (and never smaller than the chunk).
	int64 blockSize = nextBlockSize;
	while (blockSize / 2 < size || blockSize < static_cast<int64> (size) + kHeaderSize)
		blockSize *= 2;
	if (blockSize > 0x7FFFFFFF)
		return nullptr;
	nextBlockSize = static_cast<int32> (blockSize);
	Block block;
	block.size = nextBlockSize;
	block.memory = static_cast<char*> (std::calloc (static_cast<size_t> (block.size), 1));
	if (!block.memory)
		return nullptr;
	if (!blocks.add (block))
	{
		std::free (block.memory);
		return nullptr;
	}
	return allocateIn (blocks.at (blocks.count () - 1), size);
}

void FBlockAllocator::free (void* address)
{
	if (!address)
		return;
	FGuard hold (lock);
	char* at = static_cast<char*> (address) - kHeaderSize;
	Header h = readHeader (at);
	if (h.marker == kMarker)
		at[8] = 0;
}
