#include "core/fsmallobjectpool.h"

#include "core/poollink.h"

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

size_t classOf (size_t size)
{
	return (size + kStep - 1) / kStep - 1;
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

	void push (void* block)
	{
		poolSetNext (block, first);
		first = block;
		count++;
	}
	void* pop ()
	{
		void* block = first;
		first = poolNextOf (block);
		if (first)
			// The next pop reads that block's link: a list of blocks freed
			// long ago is a chain of cache misses otherwise.
			__builtin_prefetch (first, 1);
		count--;
		return block;
	}
	void freeAll ()
	{
		while (first)
			::operator delete (pop ());
	}
};

// The shared lists hold whole chains as a thread handed them over, so that
// moving one between a thread and the shared lists never walks its blocks.
struct Shared
{
	std::mutex lock;
	std::vector<Chain> chains[kClasses];
	size_t bytes = 0;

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
// would keep more than the limit.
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
	std::lock_guard<std::mutex> hold (s.lock);
	std::vector<Chain>& chains = s.chains[sizeClass];
	if (chains.empty ())
		return Chain ();
	Chain chain = chains.back ();
	chains.pop_back ();
	s.bytes -= (size_t)chain.count * bytesOf (sizeClass);
	return chain;
}

// Set once a thread's lists went to the shared ones at its end: objects the
// thread frees after that (in its last destructors) go straight back.
thread_local bool localGone = false;

struct Local
{
	Chain chains[kClasses];

	~Local ()
	{
		localGone = true;
		for (size_t c = 0; c < kClasses; c++)
			giveShared (c, chains[c]);
	}
};

thread_local Local local;

FSmallObjectPool::TakeWatch takeWatch = nullptr;

// A kept block of the size's class, or null when none is kept (or the size
// is not pooled).
inline void* takeKept (size_t size, size_t& sizeClass)
{
	if (!kRecycling || size > FSmallObjectPool::kMaxSize || size == 0 || localGone)
		return nullptr;
	sizeClass = classOf (size);
	Chain& mine = local.chains[sizeClass];
	if (!mine.first)
		mine = takeShared (sizeClass);
	if (!mine.first)
		return nullptr;
	if (takeWatch)
		takeWatch (size);
	return mine.pop ();
}

} // namespace

void* FSmallObjectPool::take (size_t size)
{
	size_t c = kClasses;
	if (void* block = takeKept (size, c))
		return block;
	return ::operator new (c < kClasses ? bytesOf (c) : size);
}

void* FSmallObjectPool::tryTake (size_t size) noexcept
{
	size_t c = kClasses;
	try
	{
		if (void* block = takeKept (size, c))
			return block;
	}
	catch (...) // the shared lists' lock failed
	{
		return nullptr;
	}
	return ::operator new (c < kClasses ? bytesOf (c) : size, std::nothrow);
}

void FSmallObjectPool::setTakeWatch (TakeWatch watch)
{
	takeWatch = watch;
}

void FSmallObjectPool::give (void* block, size_t size)
{
	if (!block)
		return;
	if (!kRecycling || size > kMaxSize || size == 0 || localGone)
	{
		::operator delete (block);
		return;
	}
	const size_t c = classOf (size);
	Chain& mine = local.chains[c];
	if (mine.count >= kLocalLimit)
		giveShared (c, mine); // leaves it empty
	mine.push (block);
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
