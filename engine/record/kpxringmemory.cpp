// The pool: chunks of large pages, each with the stretches no block holds
// (its rooms); a block takes a freed block of its size where there is one,
// else the smallest room that holds it, and a freed block joins the rooms
// beside it. The chunks are few (a chunk holds many rings) and so are their
// rooms, so both are found by a scan.
#include "engine/record/kpxringmemory.h"

#include "core/alignedalloc.h"
#include "core/sysmemory.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VD_RING_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VD_RING_ASAN 1
#endif
#endif
#if defined(VD_RING_ASAN)
#include <sanitizer/asan_interface.h>
#define VD_RING_POISON(at, bytes) ASAN_POISON_MEMORY_REGION (at, size_t (bytes))
#define VD_RING_UNPOISON(at, bytes) ASAN_UNPOISON_MEMORY_REGION (at, size_t (bytes))
#else
#define VD_RING_POISON(at, bytes) ((void) (at), (void) (bytes))
#define VD_RING_UNPOISON(at, bytes) ((void) (at), (void) (bytes))
#endif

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

/** A stretch of a chunk no block holds, from `at` bytes into it. */
struct Room
{
	int64 at;
	int64 bytes;
};

struct Chunk
{
	char* base = nullptr;
	int64 bytes = 0;
	int32 live = 0;
	/** The stretches no block holds, in the chunk's order, none touching
	 * the next (a freed block joins those beside it): a block of any size
	 * finds the room its chunk's freed blocks left. Only freed blocks of
	 * the same size served again, a chunk that one ring kept held every
	 * other ring's freed block for good once the rings took another size
	 * (the pre-record or the rate set anew), each its pages in memory.
	 * At most live + 1 of them (live blocks part them): reserved for that
	 * as a block goes out, a release never allocates. */
	std::vector<Room> rooms;

	bool holds (const void* block) const
	{
		const char* at = static_cast<const char*> (block);
		return at >= base && at < base + bytes;
	}

	/** Takes stride bytes from the start of room r for a block of bytes.
	 * Under the address sanitizer only the block's own bytes are open: a
	 * read past a ring's end, or of a ring given back (whose room another
	 * ring may hold by then), is reported as on the heap. */
	char* take (size_t r, int64 stride, int64 blockBytes)
	{
		char* const at = base + rooms[r].at;
		VD_RING_UNPOISON (at, blockBytes);
		rooms[r].at += stride;
		rooms[r].bytes -= stride;
		if (rooms[r].bytes == 0)
			rooms.erase (rooms.begin () + std::ptrdiff_t (r));
		live++;
		return at;
	}

	/** Gives a block's stride bytes back, joined with the rooms beside it. */
	void give (const char* block, int64 stride)
	{
		const int64 at = block - base;
		VD_RING_POISON (block, stride);
		auto next = std::lower_bound (rooms.begin (), rooms.end (), at,
		                              [] (const Room& room, int64 offset) { return room.at < offset; });
		const bool joinsNext = next != rooms.end () && next->at == at + stride;
		const bool joinsPrevious = next != rooms.begin () && (next - 1)->at + (next - 1)->bytes == at;
		if (joinsPrevious && joinsNext)
		{
			(next - 1)->bytes += stride + next->bytes;
			rooms.erase (next);
		}
		else if (joinsPrevious)
			(next - 1)->bytes += stride;
		else if (joinsNext)
		{
			next->at = at;
			next->bytes += stride;
		}
		else
			rooms.insert (next, {at, stride}); // within the capacity reserved
		live--;
	}
};

struct Pool
{
	std::mutex lock;
	std::vector<std::unique_ptr<Chunk>> chunks;

	/** Null where no chunk has the room and the system gives no new one
	 * (or the pool's own lists cannot grow). */
	void* acquire (int64 bytes)
	{
		const int64 stride = strideOf (bytes);
		std::lock_guard<std::mutex> guard (lock);
		// A freed block of the same size first (rings of a mixer share a
		// shape), else the smallest room that holds the block.
		Chunk* best = nullptr;
		size_t bestRoom = 0;
		for (auto& chunk : chunks)
		{
			for (size_t r = 0; r < chunk->rooms.size (); r++)
			{
				const int64 room = chunk->rooms[r].bytes;
				if (room < stride || (best && room >= best->rooms[bestRoom].bytes))
					continue;
				best = chunk.get ();
				bestRoom = r;
				if (room == stride)
					break;
			}
			if (best && best->rooms[bestRoom].bytes == stride)
				break;
		}
		try
		{
			if (!best)
			{
				auto chunk = std::make_unique<Chunk> ();
				chunk->bytes = std::max (kChunkBytes, stride);
				chunk->rooms.reserve (2);
				chunks.reserve (chunks.size () + 1);
				chunk->base = static_cast<char*> (sysAllocateLargePages (chunk->bytes));
				if (!chunk->base)
					return nullptr;
				chunk->rooms.push_back ({0, chunk->bytes});
				VD_RING_POISON (chunk->base, chunk->bytes);
				best = chunk.get ();
				bestRoom = 0;
				chunks.push_back (std::move (chunk));
			}
			best->rooms.reserve (size_t (best->live) + 3);
		}
		catch (const std::bad_alloc&)
		{
			return nullptr; // a chunk just mapped stays, empty, for the next
		}
		return best->take (bestRoom, stride, bytes);
	}

	/** False when no chunk holds the block (a block of the heap). */
	bool release (void* block, int64 bytes)
	{
		std::lock_guard<std::mutex> guard (lock);
		auto found = std::find_if (chunks.begin (), chunks.end (), [&] (const auto& c) { return c->holds (block); });
		if (found == chunks.end ())
			return false;
		Chunk* chunk = found->get ();
		chunk->give (static_cast<const char*> (block), strideOf (bytes));
		if (chunk->live > 0)
		{
			// The block's memory goes back to the system while the chunk
			// lives on (the tracks of a ring removed free what they took);
			// a block handed out again is cleared by its ring anyway.
			const auto from = (reinterpret_cast<uintptr_t> (block) + kSmallPage - 1) & ~uintptr_t (kSmallPage - 1);
			const auto to = (reinterpret_cast<uintptr_t> (block) + uintptr_t (bytes)) & ~uintptr_t (kSmallPage - 1);
			if (to > from)
				::madvise (reinterpret_cast<void*> (from), to - from, MADV_DONTNEED);
		}
		else
		{
			// Open again: the system may map these addresses for others.
			VD_RING_UNPOISON (chunk->base, chunk->bytes);
			sysFreeLargePages (chunk->base, chunk->bytes);
			chunks.erase (found);
		}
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

#undef VD_RING_POISON
#undef VD_RING_UNPOISON
#undef VD_RING_ASAN
