#include "core/fsmallobjectpool.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <new>

// Size classes of 8 bytes: each block comes from the C allocator on its own,
// which adds a header of 8 bytes and rounds to 16, so that a 40-byte object
// (a set entry, a small object with a few fields) asked for as 48 bytes took
// 64 bytes of memory, and as 40 bytes takes 48. A large read walks all of
// its objects' memory twice (creating them, and freeing them at its end),
// mostly out of cache. Every block is aligned as the C allocator aligns.
//
// The common cases (a block popped from or pushed on the thread's own list)
// are inline in the header; what is here runs when a list is empty or full,
// for sizes not pooled, while a watch is set, and around a thread's end.
struct FSmallObjectPool::Internal
{
	static constexpr size_t kClasses = FSmallObjectPool::kClasses;
	// A thread's list of a class goes to the shared lists as a whole once it
	// holds this many blocks.
	static constexpr int32 kLocalLimit = FSmallObjectPool::kLocalLimit;

	// local.state: the thread's lists are not in use yet (every room 0), are
	// handed over at its end, or were handed over already (objects the
	// thread frees after that, in its last destructors, go straight back).
	enum State : uint8
	{
		kFresh = 0,
		kInUse,
		kGone
	};

	static size_t bytesOf (size_t sizeClass) { return (sizeClass + 1) * kStep; }

	// A list of free blocks of one size linked through their first bytes.
	struct Chain
	{
		void* first = nullptr;
		int32 count = 0;

		void freeAll ()
		{
			while (first)
			{
				void* block = first;
				first = poolNextOf (block);
				::operator delete (block);
			}
			count = 0;
		}
	};

	// The shared lists hold whole chains as a thread handed them over, so
	// that moving one between a thread and the shared lists never walks its
	// blocks.
	struct Shared
	{
		std::mutex lock;
		std::vector<Chain> chains[kClasses];
		size_t bytes = 0;
		// The number of chains of each class, also read without the lock: a
		// thread that finds none takes no lock (while a large read fills a
		// fresh pool, every allocation would).
		std::atomic<int32> kept[kClasses] = {};

		// Room for as many full chains as the limit keeps, made once: a list
		// growing while objects are freed asked the C allocator for a block
		// of a few KiB, which made it merge all small freed blocks, and the
		// next many small allocations took its slow path.
		Shared ()
		{
			for (size_t c = 0; c < kClasses; c++)
				chains[c].reserve (FSmallObjectPool::kMaxKeptBytes / (bytesOf (c) * (size_t)kLocalLimit) + 1);
		}
	};

	static Shared& shared ()
	{
		static Shared* instance = new Shared; // lives to the end: threads end after static destruction
		return *instance;
	}

	// Hands a chain to the shared lists, or back to the C allocator when
	// that would keep more than the limit; the chain is empty afterwards.
	static void giveShared (size_t sizeClass, Chain& chain)
	{
		if (!chain.first)
			return;
		Shared& s = shared ();
		const size_t bytes = (size_t)chain.count * bytesOf (sizeClass);
		{
			std::lock_guard<std::mutex> hold (s.lock);
			if (s.bytes + bytes <= FSmallObjectPool::kMaxKeptBytes)
			{
				s.chains[sizeClass].push_back (chain);
				s.kept[sizeClass].store ((int32)s.chains[sizeClass].size (), std::memory_order_relaxed);
				s.bytes += bytes;
				chain = Chain ();
				return;
			}
		}
		chain.freeAll ();
	}

	// A chain from the shared lists, or an empty one.
	static Chain takeShared (size_t sizeClass)
	{
		Shared& s = shared ();
		if (s.kept[sizeClass].load (std::memory_order_relaxed) == 0)
			return Chain ();
		std::lock_guard<std::mutex> hold (s.lock);
		std::vector<Chain>& chains = s.chains[sizeClass];
		if (chains.empty ())
			return Chain ();
		Chain chain = chains.back ();
		chains.pop_back ();
		s.kept[sizeClass].store ((int32)chains.size (), std::memory_order_relaxed);
		s.bytes -= (size_t)chain.count * bytesOf (sizeClass);
		return chain;
	}

	// The thread's list of a class as a chain, and back.
	static Chain chainOf (const LocalChain& mine) { return Chain {mine.first, kLocalLimit - mine.room}; }
	static void setChain (LocalChain& mine, const Chain& chain)
	{
		mine.first = chain.first;
		mine.room = kLocalLimit - chain.count;
	}

	// Opens the thread's lists; their destructor hands them to the shared
	// lists when the thread ends.
	struct HandOver
	{
		HandOver ()
		{
			for (LocalChain& mine : local.chains)
				mine = LocalChain {nullptr, kLocalLimit};
			local.state = kInUse;
		}
		~HandOver ()
		{
			local.state = kGone;
			for (size_t c = 0; c < kClasses; c++)
			{
				Chain chain = chainOf (local.chains[c]);
				local.chains[c] = LocalChain {nullptr, 0};
				giveShared (c, chain);
			}
		}
	};

	// False once the thread's lists were handed over.
	static bool openLocal ()
	{
		if (local.state == kFresh)
		{
			static thread_local HandOver handOver;
			(void)handOver;
		}
		return local.state == kInUse;
	}

	// A kept block of the class, or null when none is kept.
	static void* takeKept (size_t sizeClass, size_t size)
	{
		if (!openLocal ())
			return nullptr;
		LocalChain& mine = local.chains[sizeClass];
		if (!mine.first)
			setChain (mine, takeShared (sizeClass));
		if (!mine.first)
			return nullptr;
		if (takeWatch)
			takeWatch (size);
		void* block = mine.first;
		mine.first = poolNextOf (block);
		mine.room++;
		__builtin_prefetch (mine.first, 1);
		return block;
	}
};

constinit thread_local FSmallObjectPool::LocalChains FSmallObjectPool::local {};
FSmallObjectPool::TakeWatch FSmallObjectPool::takeWatch = nullptr;

void* FSmallObjectPool::takeSlow (size_t size)
{
	const size_t c = classOf (size);
	if (!kRecycling || c >= kClasses)
		return ::operator new (size);
	if (void* block = Internal::takeKept (c, size))
		return block;
	return ::operator new (Internal::bytesOf (c));
}

void* FSmallObjectPool::tryTakeSlow (size_t size) noexcept
{
	const size_t c = classOf (size);
	if (!kRecycling || c >= kClasses)
		return ::operator new (size, std::nothrow);
	try
	{
		if (void* block = Internal::takeKept (c, size))
			return block;
	}
	catch (...) // the shared lists' lock failed
	{
		return nullptr;
	}
	return ::operator new (Internal::bytesOf (c), std::nothrow);
}

void FSmallObjectPool::setTakeWatch (TakeWatch watch)
{
	takeWatch = watch;
}

void FSmallObjectPool::giveSlow (void* block, size_t size)
{
	if (!block)
		return;
	const size_t c = classOf (size);
	if (!kRecycling || c >= kClasses || !Internal::openLocal ())
	{
		::operator delete (block);
		return;
	}
	LocalChain& mine = local.chains[c];
	if (mine.room <= 0)
	{
		Internal::Chain full = Internal::chainOf (mine);
		Internal::giveShared (c, full); // leaves it empty
		Internal::setChain (mine, full);
	}
	poolSetNext (block, mine.first);
	mine.first = block;
	mine.room--;
}

size_t FSmallObjectPool::sharedBytes ()
{
	Internal::Shared& s = Internal::shared ();
	std::lock_guard<std::mutex> hold (s.lock);
	return s.bytes;
}

void FSmallObjectPool::releaseShared ()
{
	Internal::Shared& s = Internal::shared ();
	std::vector<Internal::Chain> released;
	{
		std::lock_guard<std::mutex> hold (s.lock);
		for (size_t c = 0; c < kClasses; c++)
		{
			released.insert (released.end (), s.chains[c].begin (), s.chains[c].end ());
			s.chains[c].clear (); // keeps its room
			s.kept[c].store (0, std::memory_order_relaxed);
		}
		s.bytes = 0;
	}
	for (Internal::Chain& chain : released)
		chain.freeAll ();
}
