// FOrderedPool: memory for objects a program walks in the order it made them
// (the events of a list, linked one to the next), laid out in that order.
#pragma once

#include "core/fsmallobjectpool.h"

/** Blocks of up to kMaxSize bytes in size classes of 8 bytes, cut from
 * chunks of kChunkBytes; a block is the lowest free one of the first chunk
 * of its class that has one. Objects made one after another thus lie one
 * after another, in the order they were made, and still do when a whole set
 * of them (a closed project) was freed and the next is made: a walk along
 * their links reads memory forwards, which the processor fetches ahead,
 * where blocks handed back last-freed-first (as the small-object pool does)
 * scatter a set made after another one and make every step of the walk wait
 * on memory. Emptied chunks stay in their place up to kMaxKeptBytes in all
 * (beyond it they go back to the system, a class's last chunk excepted). Every operation takes the class's spin lock (held for a few
 * instructions); blocks may be freed on any thread. Blocks are aligned to 8
 * bytes; larger blocks, over-aligned ones and every block in builds with the
 * address sanitizer go to the small-object pool. The small-object pool's
 * take watch hears of every block taken: with its size when its slot was
 * used before, with 0 when it is fresh (its memory was seen when its chunk
 * was allocated).
 * May take a lock and allocate: never on the audio thread. */
class FOrderedPool
{
public:
	static constexpr size_t kMaxSize = 512;
	static constexpr size_t kStep = 8;
	static constexpr size_t kClasses = kMaxSize / kStep;
	static constexpr size_t kChunkBytes = size_t (64) << 10;
	/** Emptied chunks (other than a class's last) kept for blocks to come. */
	static constexpr size_t kMaxKeptBytes = size_t (64) << 20;

	/** Throws std::bad_alloc when the system has no memory left. */
	static void* take (size_t size);
	/** As take, but null when the system has no memory left. */
	static void* tryTake (size_t size) noexcept;
	/** size: as given to take. */
	static void give (void* block, size_t size) noexcept;
	/** A block taken by tryTake whose object's constructor threw (its size
	 * unknown there): found among the chunks, else the global allocator's. */
	static void giveUnsized (void* block) noexcept;

	/** The chunks held for blocks of that size (for tests). */
	static size_t countChunks (size_t size);
	/** The bytes of the emptied chunks kept (for tests). */
	static size_t countKeptBytes ();
	/** Hands the kept emptied chunks back to the system, each class's last
	 * excepted (a test restores the pool with it after filling the limit). */
	static void releaseKept ();
	/** False in builds with the address sanitizer. */
	static constexpr bool isOrdering () { return FSmallObjectPool::isRecycling (); }

private:
	struct Internal;
};

/** Class-specific allocation through FOrderedPool, inherited by subclasses
 * (deletion through a base pointer passes the size of the object being
 * deleted, since the destructors are virtual). */
#define DECLARE_ORDERED_ALLOCATION                                                                                     \
	static void* operator new (size_t size) { return FOrderedPool::take (size); }                                    \
	static void* operator new (size_t size, const std::nothrow_t&) noexcept { return FOrderedPool::tryTake (size); } \
	static void operator delete (void* block, size_t size) { FOrderedPool::give (block, size); }                     \
	static void operator delete (void* block, const std::nothrow_t&) noexcept { FOrderedPool::giveUnsized (block); } \
	DECLARE_GLOBAL_ALIGNED_AND_PLACEMENT_NEW
