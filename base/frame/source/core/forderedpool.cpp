#include "core/forderedpool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// A chunk begins with its header (its class, its place among the class's
// chunks and a bit a slot, set while the slot is free); its slots follow
// from the first cache line after the header. Chunks are aligned to their
// size, so a block's chunk is its address rounded down.
struct FOrderedPool::Internal
{
	static constexpr size_t kMaxSlots = kChunkBytes / kStep;
	static constexpr size_t kWords = kMaxSlots / 64;

	struct Chunk
	{
		uint32 slotBytes;
		uint32 slots;
		uint32 freeCount;
		// Slots from here on were never handed out.
		uint32 highWater;
		// No word before it has a free slot.
		uint32 firstWord;
		// Its place in its class's list of chunks.
		uint32 index;
		// Empty and counted among the bytes kept.
		uint32 kept;
		uint64 freeBits[kWords];
	};
	static constexpr size_t kSlotsOffset = (sizeof (Chunk) + 63) & ~size_t (63);

	struct Class
	{
		std::atomic_flag busy = ATOMIC_FLAG_INIT;
		std::vector<Chunk*> chunks;
		// No chunk before it has a free slot.
		size_t firstFree = 0;
	};

	// Held for a few instructions: a spin, yielding when it lasts.
	struct Hold
	{
		explicit Hold (std::atomic_flag& flag) : flag (flag)
		{
			for (int32 spins = 0; flag.test_and_set (std::memory_order_acquire); spins++)
				if (spins > 64)
					std::this_thread::yield ();
		}
		~Hold () { flag.clear (std::memory_order_release); }
		Hold (const Hold&) = delete;
		Hold& operator= (const Hold&) = delete;
		std::atomic_flag& flag;
	};

	// Made before any code runs (no guard asked per block) and never
	// destroyed: objects may be freed in the last static destructors.
	union Table
	{
		Class all[kClasses];
		constexpr Table () : all {} {}
		~Table () {}
	};
	static Table table;
	static Class* classes () { return table.all; }

	static size_t classOf (size_t size) { return (size - 1) / kStep; }

	// The bytes of emptied chunks kept, over all classes.
	static std::atomic<size_t>& keptBytes ()
	{
		static std::atomic<size_t> bytes {0};
		return bytes;
	}
	// Counts an emptied chunk as kept; false when the limit is reached.
	static bool keepEmptied ()
	{
		size_t now = keptBytes ().load (std::memory_order_relaxed);
		do
			if (now + kChunkBytes > kMaxKeptBytes)
				return false;
		while (!keptBytes ().compare_exchange_weak (now, now + kChunkBytes, std::memory_order_relaxed));
		return true;
	}

	static Chunk* chunkOf (void* block)
	{
		return reinterpret_cast<Chunk*> (reinterpret_cast<uintptr_t> (block) & ~uintptr_t (kChunkBytes - 1));
	}

	static char* slotAt (Chunk* chunk, size_t slot)
	{
		return reinterpret_cast<char*> (chunk) + kSlotsOffset + slot * chunk->slotBytes;
	}

	// Every chunk's address, sorted: for the one path that frees a block
	// without its size (a constructor that threw after a nothrow new).
	struct Registry
	{
		std::mutex lock;
		std::vector<uintptr_t> chunks;
	};
	static Registry& registry ()
	{
		static Registry* it = new Registry;
		return *it;
	}

	static Chunk* newChunk (size_t sizeClass, uint32 index)
	{
		void* memory = ::operator new (kChunkBytes, std::align_val_t (kChunkBytes));
		auto* chunk = static_cast<Chunk*> (memory);
		chunk->slotBytes = uint32 ((sizeClass + 1) * kStep);
		chunk->slots = uint32 ((kChunkBytes - kSlotsOffset) / chunk->slotBytes);
		chunk->freeCount = chunk->slots;
		chunk->highWater = 0;
		chunk->firstWord = 0;
		chunk->index = index;
		chunk->kept = 0;
		for (size_t w = 0; w < kWords; w++)
		{
			const size_t from = w * 64;
			chunk->freeBits[w] = from + 64 <= chunk->slots ? ~uint64 (0)
			                     : from < chunk->slots      ? (uint64 (1) << (chunk->slots - from)) - 1
			                                                : 0;
		}
		try
		{
			Registry& known = registry ();
			std::lock_guard<std::mutex> hold (known.lock);
			const auto at = reinterpret_cast<uintptr_t> (chunk);
			known.chunks.insert (std::upper_bound (known.chunks.begin (), known.chunks.end (), at), at);
		}
		catch (...)
		{
			::operator delete (memory, std::align_val_t (kChunkBytes));
			throw;
		}
		return chunk;
	}

	static void freeChunk (Chunk* chunk)
	{
		{
			Registry& known = registry ();
			std::lock_guard<std::mutex> hold (known.lock);
			const auto at = reinterpret_cast<uintptr_t> (chunk);
			auto it = std::lower_bound (known.chunks.begin (), known.chunks.end (), at);
			if (it != known.chunks.end () && *it == at)
				known.chunks.erase (it);
		}
		::operator delete (static_cast<void*> (chunk), std::align_val_t (kChunkBytes));
	}

	static bool isOurs (void* block)
	{
		Registry& known = registry ();
		std::lock_guard<std::mutex> hold (known.lock);
		return std::binary_search (known.chunks.begin (), known.chunks.end (),
		                           reinterpret_cast<uintptr_t> (chunkOf (block)));
	}

	// The first chunk of the class with a free slot (a new one when none
	// has), taken into use; under the class's hold. Apart from take, whose
	// common path then saves no registers for it.
	[[gnu::noinline]] static Chunk* firstFreeChunk (Class& owner, size_t c)
	{
		while (owner.firstFree < owner.chunks.size () && owner.chunks[owner.firstFree]->freeCount == 0)
			owner.firstFree++;
		if (owner.firstFree == owner.chunks.size ())
		{
			// Reserved first, so that a failure leaves the list as it was.
			owner.chunks.reserve (owner.chunks.size () + 1);
			owner.chunks.push_back (newChunk (c, uint32 (owner.chunks.size ())));
		}
		Chunk* chunk = owner.chunks[owner.firstFree];
		if (chunk->kept)
		{
			chunk->kept = 0; // a kept one in use again
			keptBytes ().fetch_sub (kChunkBytes, std::memory_order_relaxed);
		}
		return chunk;
	}

	// The common take without a call: the class free, its first chunk with a
	// free slot the one the last block came from, a free slot in the word the
	// last one came from and no watch to tell. Everything else (a busy
	// class, a word or chunk used up, a watch) goes the whole way, out of
	// line: this path then saves no registers (it was a tenth of a large
	// project's load).
	[[gnu::always_inline]] static void* take (size_t size)
	{
		const size_t c = classOf (size);
		Class& owner = classes ()[c];
		if (FSmallObjectPool::getTakeWatch () || owner.busy.test_and_set (std::memory_order_acquire))
			return takeWhole (size);
		if (owner.firstFree < owner.chunks.size ())
		{
			Chunk* chunk = owner.chunks[owner.firstFree];
			const uint32 w = chunk->firstWord;
			const uint64 bits = chunk->freeBits[w];
			if (bits != 0 && !chunk->kept)
			{
				chunk->freeBits[w] = bits & (bits - 1);
				chunk->freeCount--;
				const uint32 slot = w * 64 + uint32 (__builtin_ctzll (bits));
				if (slot >= chunk->highWater)
					chunk->highWater = slot + 1;
				void* block = slotAt (chunk, slot);
				owner.busy.clear (std::memory_order_release);
				return block;
			}
		}
		owner.busy.clear (std::memory_order_release);
		return takeWhole (size);
	}

	[[gnu::noinline]] static void* takeWhole (size_t size)
	{
		const size_t c = classOf (size);
		Class& owner = classes ()[c];
		bool fresh = false;
		void* block = nullptr;
		{
			Hold hold (owner.busy);
			// The first chunk with a free slot, in use: nearly always the one
			// the last block came from.
			Chunk* chunk = owner.firstFree < owner.chunks.size () ? owner.chunks[owner.firstFree] : nullptr;
			if (!chunk || chunk->freeCount == 0 || chunk->kept)
				chunk = firstFreeChunk (owner, c);
			uint32 w = chunk->firstWord;
			while (chunk->freeBits[w] == 0)
				w++;
			const uint32 bit = uint32 (__builtin_ctzll (chunk->freeBits[w]));
			chunk->freeBits[w] &= chunk->freeBits[w] - 1;
			chunk->firstWord = w;
			chunk->freeCount--;
			const uint32 slot = w * 64 + bit;
			fresh = slot >= chunk->highWater;
			if (fresh)
				chunk->highWater = slot + 1;
			block = slotAt (chunk, slot);
		}
		// A fresh slot's memory was counted when its chunk was allocated: the
		// watch hears of the take (an allocation trap) with no bytes (a count
		// of memory in use).
		if (FSmallObjectPool::TakeWatch watch = FSmallObjectPool::getTakeWatch ())
			watch (fresh ? 0 : size);
		return block;
	}

	static void give (void* block, size_t size)
	{
		Chunk* chunk = chunkOf (block);
		Class& owner = classes ()[classOf (size)];
		Chunk* emptied = nullptr;
		{
			Hold hold (owner.busy);
			const size_t slot =
			    size_t (static_cast<char*> (block) - reinterpret_cast<char*> (chunk) - kSlotsOffset) / chunk->slotBytes;
			chunk->freeBits[slot / 64] |= uint64 (1) << (slot % 64);
			chunk->firstWord = std::min (chunk->firstWord, uint32 (slot / 64));
			chunk->freeCount++;
			owner.firstFree = std::min (owner.firstFree, size_t (chunk->index));
			// An emptied chunk stays, in its place, while the chunks kept
			// empty stay within the limit (a project closed and the next one
			// read: memory handed back and asked for again would be faulted
			// in anew, page by page); the class's last always stays (the
			// next block would ask for it again); beyond the limit the
			// others go.
			const bool emptiedHere = chunk->freeCount == chunk->slots && chunk->index + 1 < owner.chunks.size ();
			if (emptiedHere && keepEmptied ())
				chunk->kept = 1;
			else if (emptiedHere)
			{
				owner.chunks.erase (owner.chunks.begin () + chunk->index);
				for (size_t i = chunk->index; i < owner.chunks.size (); i++)
					owner.chunks[i]->index = uint32 (i);
				emptied = chunk;
			}
		}
		if (emptied)
			freeChunk (emptied);
	}
};

constinit FOrderedPool::Internal::Table FOrderedPool::Internal::table {};

void* FOrderedPool::take (size_t size)
{
	if (!isOrdering () || size == 0 || size > kMaxSize)
		return FSmallObjectPool::take (size);
	return Internal::take (size);
}

void* FOrderedPool::tryTake (size_t size) noexcept
{
	if (!isOrdering () || size == 0 || size > kMaxSize)
		return FSmallObjectPool::tryTake (size);
	try
	{
		return Internal::take (size);
	}
	catch (...)
	{
		return nullptr;
	}
}

void FOrderedPool::give (void* block, size_t size) noexcept
{
	if (!block)
		return;
	if (!isOrdering () || size == 0 || size > kMaxSize)
		FSmallObjectPool::give (block, size);
	else
		Internal::give (block, size);
}

void FOrderedPool::giveUnsized (void* block) noexcept
{
	if (!block)
		return;
	if (isOrdering () && Internal::isOurs (block))
		Internal::give (block, Internal::chunkOf (block)->slotBytes);
	else
		::operator delete (block);
}

size_t FOrderedPool::countChunks (size_t size)
{
	if (!isOrdering () || size == 0 || size > kMaxSize)
		return 0;
	Internal::Class& owner = Internal::classes ()[Internal::classOf (size)];
	Internal::Hold hold (owner.busy);
	return owner.chunks.size ();
}

size_t FOrderedPool::countKeptBytes ()
{
	return Internal::keptBytes ().load (std::memory_order_relaxed);
}

void FOrderedPool::releaseKept ()
{
	if (!isOrdering ())
		return;
	std::vector<Internal::Chunk*> released;
	for (size_t c = 0; c < kClasses; c++)
	{
		Internal::Class& owner = Internal::classes ()[c];
		Internal::Hold hold (owner.busy);
		size_t at = 0;
		for (size_t i = 0; i < owner.chunks.size (); i++)
		{
			Internal::Chunk* chunk = owner.chunks[i];
			// The class's last stays, as when a chunk is emptied.
			if (chunk->kept && i + 1 < owner.chunks.size ())
			{
				released.push_back (chunk);
				Internal::keptBytes ().fetch_sub (kChunkBytes, std::memory_order_relaxed);
				continue;
			}
			chunk->index = uint32 (at);
			owner.chunks[at++] = chunk;
		}
		owner.chunks.resize (at);
		owner.firstFree = 0;
	}
	for (Internal::Chunk* chunk : released)
		Internal::freeChunk (chunk);
}
