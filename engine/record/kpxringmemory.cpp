// The pool: chunks of large pages, each handing out blocks from its start
// (a bump offset), freed blocks kept by size for the next of the same size.
// The chunks are few (a chunk holds many rings), so a block's chunk is
// found by a scan.
#include "engine/record/kpxringmemory.h"

#include "core/alignedalloc.h"
#include "core/sysmemory.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace KpxRingMemoryPool {

/** A chunk's size where a block needs no more: 32 large pages, about
 * eighteen rings of the default shape. */
constexpr int64 kChunkBytes = int64 (64) << 20;
constexpr int64 kLine = 64;
constexpr int64 kSmallPage = 4096;

/** The bytes a block takes in a chunk (see the header on the line
 * between blocks). */
int64 strideOf (int64 bytes)
{
	int64 stride = (bytes + kLine - 1) & ~(kLine - 1);
	if (stride % kSmallPage == 0)
		stride += kLine;
	return stride;
}

struct Chunk
{
	char* base = nullptr;
	int64 bytes = 0;
	/** Bytes handed out from the start (never taken back but as the chunk
	 * goes). */
	int64 used = 0;
	int32 live = 0;

	bool holds (const void* block) const
	{
		const char* at = static_cast<const char*> (block);
		return at >= base && at < base + bytes;
	}
};

struct FreeBlock
{
	Chunk* chunk;
	char* at;
	int64 stride;
};

struct Pool
{
	std::mutex lock;
	std::vector<std::unique_ptr<Chunk>> chunks;
	std::vector<FreeBlock> freeBlocks;

	void* acquire (int64 bytes)
	{
		const int64 stride = strideOf (bytes);
		std::lock_guard<std::mutex> guard (lock);
		for (size_t i = 0; i < freeBlocks.size (); i++)
			if (freeBlocks[i].stride == stride)
			{
				FreeBlock block = freeBlocks[i];
				freeBlocks[i] = freeBlocks.back ();
				freeBlocks.pop_back ();
				block.chunk->live++;
				return block.at;
			}
		Chunk* room = nullptr;
		for (auto& chunk : chunks)
			if (chunk->bytes - chunk->used >= stride)
			{
				room = chunk.get ();
				break;
			}
		if (!room)
		{
			auto chunk = std::make_unique<Chunk> ();
			chunk->bytes = std::max (kChunkBytes, stride);
			chunk->base = static_cast<char*> (sysAllocateLargePages (chunk->bytes));
			if (!chunk->base)
				return nullptr;
			room = chunk.get ();
			chunks.push_back (std::move (chunk));
		}
		char* at = room->base + room->used;
		room->used += stride;
		room->live++;
		return at;
	}

	/** False when no chunk holds the block (a block of the heap). */
	bool release (void* block, int64 bytes)
	{
		std::lock_guard<std::mutex> guard (lock);
		auto found = std::find_if (chunks.begin (), chunks.end (), [&] (const auto& c) { return c->holds (block); });
		if (found == chunks.end ())
			return false;
		Chunk* chunk = found->get ();
		if (--chunk->live > 0)
		{
			// The block's memory goes back to the system while the chunk
			// lives on (the tracks of a ring removed free what they took);
			// a block handed out again is cleared by its ring anyway.
			const auto from = (reinterpret_cast<uintptr_t> (block) + kSmallPage - 1) & ~uintptr_t (kSmallPage - 1);
			const auto to = (reinterpret_cast<uintptr_t> (block) + uintptr_t (bytes)) & ~uintptr_t (kSmallPage - 1);
			if (to > from)
				::madvise (reinterpret_cast<void*> (from), to - from, MADV_DONTNEED);
			freeBlocks.push_back ({chunk, static_cast<char*> (block), strideOf (bytes)});
			return true;
		}
		freeBlocks.erase (std::remove_if (freeBlocks.begin (), freeBlocks.end (),
		                                  [&] (const FreeBlock& b) { return b.chunk == chunk; }),
		                  freeBlocks.end ());
		sysFreeLargePages (chunk->base, chunk->bytes);
		chunks.erase (found);
		return true;
	}
};

Pool& pool ()
{
	// Never destroyed: rings of static objects may go after it.
	static Pool* instance = new Pool;
	return *instance;
}

} // namespace KpxRingMemoryPool

namespace KpxRingMemory {

void* acquire (int64 bytes)
{
	if (bytes <= 0)
		return nullptr;
	if (void* block = KpxRingMemoryPool::pool ().acquire (bytes))
		return block;
	if (bytes > 0x7FFFFFFF)
		return nullptr;
	try
	{
		return alignedAlloc (int32 (bytes), int32 (KpxRingMemoryPool::kLine));
	}
	catch (...)
	{
		return nullptr;
	}
}

void release (void* block, int64 bytes)
{
	if (!block)
		return;
	if (!KpxRingMemoryPool::pool ().release (block, bytes))
		alignedFree (block);
}

int32 countChunks ()
{
	KpxRingMemoryPool::Pool& p = KpxRingMemoryPool::pool ();
	std::lock_guard<std::mutex> guard (p.lock);
	return int32 (p.chunks.size ());
}

int64 countChunkBytes ()
{
	KpxRingMemoryPool::Pool& p = KpxRingMemoryPool::pool ();
	std::lock_guard<std::mutex> guard (p.lock);
	int64 bytes = 0;
	for (const auto& chunk : p.chunks)
		bytes += chunk->bytes;
	return bytes;
}

} // namespace KpxRingMemory
