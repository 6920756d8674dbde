// FSmallObjectPool: recycled memory for the small objects that attribute sets
// are made of (sets, their entry arrays, entries and owned texts), which a
// project holds by the hundred thousand and creates and frees in bursts when
// it is read, copied or closed.
#pragma once

#include "core/ftypes.h"
#include "core/poollink.h"

#include <cstddef>
#include <new>

/** Blocks of up to kMaxSize bytes in size classes of 8 bytes. Each thread
 * keeps freed blocks of each class in a list of its own (no lock); a list
 * that reaches kLocalLimit blocks goes whole to the shared lists (under a
 * lock), which keep up to kMaxKeptBytes in all and hand the rest back to the
 * C allocator; a thread whose list is empty takes a whole list from there.
 * Freed memory is thus used again at once instead of going back to the C
 * allocator, whose merging of many small freed blocks made every small
 * allocation of the next large read take its slow path, and whose return of
 * the heap top to the system made it fault its memory in page by page.
 * Larger blocks come straight from the C allocator. A block may be freed on
 * another thread than the one that took it; a thread's list goes to the
 * shared lists when the thread ends. Memory kept stays with the process (up
 * to the limit). In builds with the address sanitizer nothing is kept: every
 * block comes from the global allocator and goes back there.
 * May take a lock and allocate: never on the audio thread. */
class FSmallObjectPool
{
public:
	static constexpr size_t kMaxSize = 256;
	/** A project of 100,000 events holds about 32 MiB of small objects; a
	 * second copy read while the first is held (a copy, an undo step, a
	 * file compared) frees as much again at its end. Beyond the limit the
	 * freed blocks went back to the C allocator at the end of every such
	 * read (merging them) and were asked for again by the next. */
	static constexpr size_t kMaxKeptBytes = size_t (128) << 20;
	static constexpr int32 kLocalLimit = 512;
	static constexpr size_t kStep = 8;
	static constexpr size_t kClasses = kMaxSize / kStep;

	/** Throws std::bad_alloc when the C allocator has nothing left. */
	static void* take (size_t size)
	{
		if (void* block = takeLocal (size))
			return block;
		return takeSlow (size);
	}
	/** As take, but null when the C allocator has nothing left. */
	static void* tryTake (size_t size) noexcept
	{
		if (void* block = takeLocal (size))
			return block;
		return tryTakeSlow (size);
	}
	static void give (void* block, size_t size)
	{
		if (!giveLocal (block, size))
			giveSlow (block, size);
	}

	/** Called with the size of each block handed out from the kept lists
	 * (blocks that come from the global allocator instead are seen by whoever
	 * watches that). For a test's allocation trap: it sees every allocation
	 * the pool serves. Set it before other threads take blocks; null stops
	 * the calls.
	 * The program leaves it unset: it is the allocation trap of tests. */
	using TakeWatch = void (*) (size_t size);
	static void setTakeWatch (TakeWatch watch);
	/** The watch set (null: none); other pools call it for what they serve
	 * from memory they keep. */
	static TakeWatch getTakeWatch () { return takeWatch; }

	/** Bytes kept in the shared lists (for tests). */
	static size_t sharedBytes ();
	/** Hands every block of the shared lists back to the C allocator (a test
	 * that counts what moves through them starts from none kept; the
	 * threads' own lists stay). */
	static void releaseShared ();
	/** False in builds with the address sanitizer. */
	static constexpr bool isRecycling () { return kRecycling; }

private:
	// With the address sanitizer every block comes from the global allocator
	// and goes back there, so that it still sees each object's life (its leak
	// check does not follow links through poisoned kept blocks).
#if defined(__SANITIZE_ADDRESS__)
	static constexpr bool kRecycling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
	static constexpr bool kRecycling = false; // clang's spelling
#else
	static constexpr bool kRecycling = true;
#endif
#else
	static constexpr bool kRecycling = true;
#endif

	// A thread's list of one class, linked through the blocks' first bytes.
	// room is what it may still take before it goes to the shared lists; 0
	// also while the thread has not yet arranged for its lists to be handed
	// over at its end, and once they were: those cases take the slow path.
	struct LocalChain
	{
		void* first;
		int32 room;
	};
	struct LocalChains
	{
		LocalChain chains[kClasses];
		uint8 state; // see the source file
	};
	// Constant-initialised and trivially destroyed, so that using it costs
	// no initialisation check (the hand-over at the thread's end is
	// registered on the slow path).
	static constinit thread_local LocalChains local;
	static TakeWatch takeWatch;

	// The class of a size of 1 to kMaxSize; others give kClasses or more.
	static size_t classOf (size_t size) { return (size - 1) / kStep; }

	// A block popped from this thread's list, or null for the slow path.
	static void* takeLocal (size_t size)
	{
		if constexpr (!kRecycling)
			return nullptr;
		const size_t c = classOf (size);
		if (c >= kClasses || takeWatch)
			return nullptr;
		LocalChain& chain = local.chains[c];
		void* block = chain.first;
		if (!block)
			return nullptr;
		void* next = poolNextOf (block);
		chain.first = next;
		chain.room++;
		// The next take reads that block's link: a list of blocks freed long
		// ago is a chain of cache misses otherwise.
		__builtin_prefetch (next, 1);
		return block;
	}
	// Pushes the block on this thread's list; false for the slow path.
	static bool giveLocal (void* block, size_t size)
	{
		if constexpr (!kRecycling)
			return false;
		const size_t c = classOf (size);
		if (c >= kClasses || !block)
			return false;
		LocalChain& chain = local.chains[c];
		if (chain.room <= 0)
			return false;
		poolSetNext (block, chain.first);
		chain.first = block;
		chain.room--;
		return true;
	}

	struct Internal;
	static void* takeSlow (size_t size);
	static void* tryTakeSlow (size_t size) noexcept;
	static void giveSlow (void* block, size_t size);
};

/** The over-aligned and placement forms of a class-specific allocation:
 * over-aligned objects from the global allocator, placement as the global
 * one. */
#define DECLARE_GLOBAL_ALIGNED_AND_PLACEMENT_NEW                                                                       \
	static void* operator new (size_t size, std::align_val_t alignment)                                              \
	{                                                                                                                \
		return ::operator new (size, alignment);                                                                     \
	}                                                                                                                \
	static void operator delete (void* block, size_t size, std::align_val_t alignment)                               \
	{                                                                                                                \
		::operator delete (block, alignment);                                                                        \
	}                                                                                                                \
	static void* operator new (size_t, void* place) noexcept { return place; }                                       \
	static void operator delete (void*, void*) noexcept {}

/** Class-specific allocation through FSmallObjectPool, inherited by
 * subclasses (deletion through a base pointer passes the size of the object
 * being deleted, since the destructors are virtual). Every kept block came
 * from the global allocator on its own, so one may go back there (a
 * constructor that throws after a nothrow new). Over-aligned classes take
 * their memory from the global allocator. */
#define DECLARE_POOLED_ALLOCATION                                                                                      \
	static void* operator new (size_t size) { return FSmallObjectPool::take (size); }                                \
	static void* operator new (size_t size, const std::nothrow_t&) noexcept                                           \
	{                                                                                                                \
		return FSmallObjectPool::tryTake (size);                                                                     \
	}                                                                                                                \
	static void operator delete (void* block, size_t size) { FSmallObjectPool::give (block, size); }                 \
	static void operator delete (void* block, const std::nothrow_t&) noexcept { ::operator delete (block); }         \
	DECLARE_GLOBAL_ALIGNED_AND_PLACEMENT_NEW
