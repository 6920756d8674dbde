#include "core/fsmallobjectpool.h"

#include "core/poollink.h"

#include <atomic>
#include <mutex>
#include <vector>
#include <new>

namespace {

// With the address sanitizer every block comes from the global allocator and
// goes back there, so that it still sees each object's life (its leak check
// does not follow links through poisoned kept blocks).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycling = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecycling = false; // clang's spelling
#else
constexpr bool kRecycling = true;
#endif
#else
constexpr bool kRecycling = true;
#endif

// Size classes of 8 bytes: each block comes from the C allocator on its own,
// which adds a header of 8 bytes and rounds to 16, so that a 40-byte object
// (a set entry, a small object with a few fields) asked for as 48 bytes took
// 64 bytes of memory, and as 40 bytes takes 48. A large read walks all of
// its objects' memory twice (creating them, and freeing them at its end),
// mostly out of cache. Every block is aligned as the C allocator aligns.
constexpr size_t kStep = 8;
constexpr size_t kClasses = FSmallObjectPool::kMaxSize / kStep;
// A thread's list of a class goes to the shared lists as a whole once it
// holds this many blocks.
constexpr int32 kLocalLimit = FSmallObjectPool::kLocalLimit;

// The class of a size of 1 to kMaxSize; 0 and larger sizes give kClasses or
// more (one unsigned comparison tells both).
size_t classOf (size_t size)
{
	return (size - 1) / kStep;
}

size_t bytesOf (size_t sizeClass)
{
	return (sizeClass + 1) * kStep;
}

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

// The shared lists hold whole chains as a thread handed them over, so that
// moving one between a thread and the shared lists never walks its blocks.
struct Shared
{
	std::mutex lock;
	std::vector<Chain> chains[kClasses];
	size_t bytes = 0;
	// The number of chains of each class, also read without the lock: a
	// thread that finds none takes no lock (while a large read fills a fresh
	// pool, every allocation would).
	std::atomic<int32> kept[kClasses] = {};

	// Room for as many full chains as the limit keeps, made once: a list
	// growing while objects are freed asked the C allocator for a block of a
	// few KiB, which made it merge all small freed blocks, and the next many
	// small allocations took its slow path.
	Shared ()
	{
		for (size_t c = 0; c < kClasses; c++)
			chains[c].reserve (FSmallObjectPool::kMaxKeptBytes / (bytesOf (c) * (size_t)kLocalLimit) + 1);
	}
};

Shared& shared ()
{
	static Shared* instance = new Shared; // lives to the end: threads end after static destruction
	return *instance;
}

// Hands a chain to the shared lists, or back to the C allocator when that
// would keep more than the limit; the chain is empty afterwards.
void giveShared (size_t sizeClass, Chain& chain)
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
Chain takeShared (size_t sizeClass)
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

// A thread's lists. Constant-initialised and trivially destroyed, so that a
// use costs no initialisation check; the hand-over at the thread's end is
// arranged on the first slow call (HandOver). room is what a list may still
// take before it goes to the shared lists: 0 also while the lists are not
// open yet and once they were handed over, which sends every call to the
// slow path.
struct LocalChain
{
	void* first;
	int32 room;
};

enum LocalState : uint8
{
	kFresh = 0, // not open yet
	kInUse,     // handed over at the thread's end
	kGone       // handed over: later frees (in the thread's last destructors) go straight back
};

struct Local
{
	LocalChain chains[kClasses];
	LocalState state;
};

constinit thread_local Local local {};

Chain chainOf (const LocalChain& mine)
{
	return Chain {mine.first, kLocalLimit - mine.room};
}

void setChain (LocalChain& mine, const Chain& chain)
{
	mine.first = chain.first;
	mine.room = kLocalLimit - chain.count;
}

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

// Opens the thread's lists on first use; false once they were handed over.
bool openLocal ()
{
	if (local.state == kFresh)
	{
		static thread_local HandOver handOver;
		(void)handOver;
	}
	return local.state == kInUse;
}

FSmallObjectPool::TakeWatch takeWatch = nullptr;

inline void* pop (LocalChain& mine)
{
	void* block = mine.first;
	mine.first = poolNextOf (block);
	mine.room++;
	// The next take reads that block's link: a list of blocks freed long ago
	// is a chain of cache misses otherwise.
	__builtin_prefetch (mine.first, 1);
	return block;
}

// A kept block of the size's class, or null when none is kept (or the size
// is not pooled).
inline void* takeKept (size_t size)
{
	const size_t c = classOf (size);
	if (!kRecycling || c >= kClasses)
		return nullptr;
	LocalChain& mine = local.chains[c];
	if (mine.first && !takeWatch)
		return pop (mine);
	if (!openLocal ())
		return nullptr;
	if (!mine.first)
		setChain (mine, takeShared (c));
	if (!mine.first)
		return nullptr;
	if (takeWatch)
		takeWatch (size);
	return pop (mine);
}

// What the C allocator is asked for: a pooled size's whole class.
size_t allocatedBytes (size_t size)
{
	const size_t c = classOf (size);
	return kRecycling && c < kClasses ? bytesOf (c) : size;
}

} // namespace

void* FSmallObjectPool::take (size_t size)
{
	if (void* block = takeKept (size))
		return block;
	return ::operator new (allocatedBytes (size));
}

void* FSmallObjectPool::tryTake (size_t size) noexcept
{
	try
	{
		if (void* block = takeKept (size))
			return block;
	}
	catch (...) // the shared lists' lock failed
	{
		return nullptr;
	}
	return ::operator new (allocatedBytes (size), std::nothrow);
}

void FSmallObjectPool::setTakeWatch (TakeWatch watch)
{
	takeWatch = watch;
}

void FSmallObjectPool::give (void* block, size_t size)
{
	const size_t c = classOf (size);
	if (!kRecycling || c >= kClasses || !block)
	{
		if (block)
			::operator delete (block);
		return;
	}
	LocalChain& mine = local.chains[c];
	if (mine.room <= 0)
	{
		if (!openLocal ())
		{
			::operator delete (block);
			return;
		}
		if (mine.room <= 0)
		{
			Chain full = chainOf (mine);
			giveShared (c, full); // leaves it empty
			setChain (mine, full);
		}
	}
	poolSetNext (block, mine.first);
	mine.first = block;
	mine.room--;
}

bool FSmallObjectPool::isRecycling ()
{
	return kRecycling;
}

size_t FSmallObjectPool::sharedBytes ()
{
	Shared& s = shared ();
	std::lock_guard<std::mutex> hold (s.lock);
	return s.bytes;
}
