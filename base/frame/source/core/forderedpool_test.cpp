#include "core/forderedpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// A size no other test of this program takes, so that the chunks counted
// are this test's alone.
constexpr size_t kSize = 488;

std::vector<char*> takeMany (size_t count, size_t size = kSize)
{
	std::vector<char*> blocks;
	for (size_t i = 0; i < count; i++)
		blocks.push_back (static_cast<char*> (FOrderedPool::take (size)));
	return blocks;
}

void giveAll (const std::vector<char*>& blocks, size_t size = kSize)
{
	for (char* block : blocks)
		FOrderedPool::give (block, size);
}

// Counts the pairs of blocks made one after the other that lie one after
// the other.
size_t adjacentPairs (const std::vector<char*>& blocks, size_t size)
{
	size_t adjacent = 0;
	for (size_t i = 1; i < blocks.size (); i++)
		adjacent += blocks[i] == blocks[i - 1] + size;
	return adjacent;
}

} // namespace

// Blocks made in a row lie in a row, and a set made after a whole set was
// freed (in any order) lies just where the first did, in the same order:
// the order of making, not of freeing, decides where a block lies.
TEST (FOrderedPool, BlocksLieInTheOrderTheyWereMadeAfterASetWasFreed)
{
	if (!FOrderedPool::isOrdering ())
		GTEST_SKIP () << "every block comes from the global allocator in this build";
	const size_t perChunk = (FOrderedPool::kChunkBytes - 2048) / kSize;
	// A run of this test before (a repeated run) left its emptied chunks
	// kept: handed back, the class holds its last one at most, so the set
	// below needs new chunks however often it ran.
	FOrderedPool::releaseKept ();
	const size_t chunksBefore = FOrderedPool::countChunks (kSize);
	ASSERT_LE (chunksBefore, size_t (1));
	const std::vector<char*> first = takeMany (perChunk * 3);
	// Within a chunk each block follows the one before.
	EXPECT_GE (adjacentPairs (first, kSize), first.size () - 4);
	const size_t chunks = FOrderedPool::countChunks (kSize);
	for (size_t i = 0; i < first.size (); i++)
		std::memset (first[i], int (i), kSize);
	std::vector<char*> shuffled = first;
	std::reverse (shuffled.begin (), shuffled.end ());
	std::swap (shuffled[3], shuffled[shuffled.size () / 2]);
	giveAll (shuffled);
	// The emptied chunks stay for the next set.
	EXPECT_EQ (chunks, FOrderedPool::countChunks (kSize));
	EXPECT_GT (chunks, chunksBefore);

	const std::vector<char*> second = takeMany (perChunk * 3);
	EXPECT_EQ (first, second);
	EXPECT_EQ (chunks, FOrderedPool::countChunks (kSize));
	// A block freed amid others is the next one taken.
	char* middle = second[second.size () / 2];
	FOrderedPool::give (middle, kSize);
	char* again = static_cast<char*> (FOrderedPool::take (kSize));
	EXPECT_EQ (middle, again);
	giveAll (second);
}

// Blocks taken without a watch (the pool's short path) still count their
// slots as used: a watch set afterwards hears a slot used before with its
// size (a fresh one is told with 0), and the blocks come in order across
// words of a chunk and across chunks.
TEST (FOrderedPool, TheWatchTellsReusedSlotsAfterTakesWithoutIt)
{
	if (!FOrderedPool::isOrdering ())
		GTEST_SKIP () << "every block comes from the global allocator in this build";
	constexpr size_t kWatched = 472; // this test's own size class
	const size_t perChunk = (FOrderedPool::kChunkBytes - 2048) / kWatched;
	std::vector<char*> first = takeMany (perChunk + 70, kWatched);
	EXPECT_GE (adjacentPairs (first, kWatched), first.size () - 4);
	// One early in the first chunk, and the last one: a slot after the last
	// take that went the whole way.
	FOrderedPool::give (first.back (), kWatched);
	FOrderedPool::give (first[3], kWatched);

	// Only the pool's takes in between (the watch hears those of the
	// small-object pool too): the sizes go into room reserved before.
	static std::vector<size_t> told;
	told.clear ();
	told.reserve (16);
	FSmallObjectPool::setTakeWatch ([] (size_t size) {
		if (told.size () < told.capacity ())
			told.push_back (size);
	});
	char* reusedLow = static_cast<char*> (FOrderedPool::take (kWatched));
	char* reusedHigh = static_cast<char*> (FOrderedPool::take (kWatched));
	char* fresh0 = static_cast<char*> (FOrderedPool::take (kWatched));
	char* fresh1 = static_cast<char*> (FOrderedPool::take (kWatched));
	FSmallObjectPool::setTakeWatch (nullptr);
	const std::vector<char*> fresh {fresh0, fresh1};

	EXPECT_EQ (first[3], reusedLow);
	EXPECT_EQ (first.back (), reusedHigh);
	EXPECT_EQ (first.back () + kWatched, fresh[0]);
	EXPECT_EQ (fresh[0] + kWatched, fresh[1]);
	// The slots after those are fresh unless an earlier run left their
	// chunk kept: the two given back were used whatever ran before.
	ASSERT_EQ (4u, told.size ());
	EXPECT_EQ (kWatched, told[0]);
	EXPECT_EQ (kWatched, told[1]);
	first[3] = reusedLow;
	first.back () = reusedHigh;
	giveAll (first, kWatched);
	giveAll (fresh, kWatched);
}

// Emptied chunks are kept up to the limit; beyond it they go back to the
// system, all but the class's last. The limit filled here is emptied again
// at the end (also on a failed assertion): tests after it keep their chunks.
TEST (FOrderedPool, EmptiedChunksBeyondTheLimitGoBack)
{
	if (!FOrderedPool::isOrdering ())
		GTEST_SKIP () << "every block comes from the global allocator in this build";
	struct Release
	{
		~Release () { FOrderedPool::releaseKept (); }
	} release;
	constexpr size_t kLarge = 496; // a class no other test takes
	const size_t perChunk = (FOrderedPool::kChunkBytes - 2048) / kLarge + 1;
	const size_t room = (FOrderedPool::kMaxKeptBytes - FOrderedPool::countKeptBytes ()) / FOrderedPool::kChunkBytes;
	const std::vector<char*> blocks = takeMany (perChunk * (room + 4), kLarge);
	const size_t chunks = FOrderedPool::countChunks (kLarge);
	ASSERT_GT (chunks, room + 2);
	giveAll (blocks, kLarge);
	EXPECT_EQ (room + 1, FOrderedPool::countChunks (kLarge));
	EXPECT_EQ (FOrderedPool::kMaxKeptBytes / FOrderedPool::kChunkBytes,
	           FOrderedPool::countKeptBytes () / FOrderedPool::kChunkBytes);
	// Taken again, the kept ones count no more.
	const size_t kept = FOrderedPool::countKeptBytes ();
	const std::vector<char*> again = takeMany (perChunk * 2, kLarge);
	EXPECT_LT (FOrderedPool::countKeptBytes (), kept);
	giveAll (again, kLarge);
	EXPECT_EQ (kept, FOrderedPool::countKeptBytes ());

	FOrderedPool::releaseKept ();
	EXPECT_EQ (0u, FOrderedPool::countKeptBytes ());
	EXPECT_EQ (1u, FOrderedPool::countChunks (kLarge));
}

// Each block keeps what was written into it while others of other sizes
// are taken and freed around it; sizes beyond the pool's and zero are
// served too.
TEST (FOrderedPool, BlocksOfEverySizeKeepTheirContents)
{
	struct Held
	{
		char* block;
		size_t size;
	};
	std::vector<Held> held;
	for (size_t round = 0; round < 2000; round++)
	{
		const size_t size = round % 97 == 0 ? FOrderedPool::kMaxSize + 40 : 8 + (round * 40) % FOrderedPool::kMaxSize;
		auto* block = static_cast<char*> (FOrderedPool::take (size));
		ASSERT_NE (nullptr, block);
		ASSERT_EQ (0u, reinterpret_cast<uintptr_t> (block) % 8);
		std::memset (block, int (round & 0x7F), size);
		held.push_back ({block, size});
		if (round % 3 == 2)
		{
			Held gone = held[held.size () / 2];
			held.erase (held.begin () + std::ptrdiff_t (held.size () / 2));
			FOrderedPool::give (gone.block, gone.size);
		}
	}
	for (const Held& each : held)
	{
		const char mark = each.block[0];
		EXPECT_TRUE (std::all_of (each.block, each.block + each.size, [&] (char c) { return c == mark; }));
		FOrderedPool::give (each.block, each.size);
	}
	FOrderedPool::give (FOrderedPool::take (0), 0);
	FOrderedPool::give (nullptr, 64);
}

namespace {

struct Ordered
{
	DECLARE_ORDERED_ALLOCATION
	explicit Ordered (bool fail)
	{
		if (fail)
			throw std::runtime_error ("refused");
	}
	virtual ~Ordered () = default;
	char payload[200] = {};
};

struct Larger : Ordered
{
	using Ordered::Ordered;
	char more[120] = {};
};

} // namespace

// Objects of a class and its subclasses come and go through the pool (the
// size of the object deleted reaches it through the virtual destructor); a
// constructor that throws after a nothrow new gives its block back.
TEST (FOrderedPool, ClassAllocationThroughBasePointers)
{
	std::vector<Ordered*> objects;
	for (int32 i = 0; i < 300; i++)
		objects.push_back (i % 2 ? new Larger (false) : new Ordered (false));
	for (Ordered* object : objects)
		delete object;
	EXPECT_THROW (new (std::nothrow) Ordered (true), std::runtime_error);
	EXPECT_THROW (new Larger (true), std::runtime_error);
	if (FOrderedPool::isOrdering ())
	{
		// The thrown objects' blocks are free again: the next is the lowest.
		auto* a = new Ordered (false);
		auto* b = new Ordered (false);
		EXPECT_LT (reinterpret_cast<char*> (a), reinterpret_cast<char*> (b));
		delete b;
		delete a;
	}
}
