#include "core/forderedpool.h"
#include "core/fsmallobjectpool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Blocks taken on some threads and freed on others: no block is handed to two
// owners at once and each keeps what its owner wrote.
template <class Pool> void checkBlocksFreedOnOtherThreads ()
{
	constexpr int kThreads = 4;
	constexpr int kRounds = 3000;
	std::mutex lock;
	struct Handed
	{
		unsigned char* block;
		size_t size;
		unsigned char mark;
	};
	std::vector<Handed> handed; // to be freed by any thread
	std::atomic<int> damaged {0};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back ([&, t] {
			for (int i = 0; i < kRounds; i++)
			{
				const size_t size = 16 + (size_t)((i * 7 + t) % 15) * 16;
				auto* block = static_cast<unsigned char*> (Pool::take (size));
				const auto mark = (unsigned char)(t * 31 + i);
				std::memset (block, mark, 16);
				Handed other {nullptr, 0, 0};
				{
					std::lock_guard<std::mutex> hold (lock);
					handed.push_back ({block, size, mark});
					if (handed.size () > 8)
					{
						other = handed.front ();
						handed.erase (handed.begin ());
					}
				}
				if (other.block)
				{
					for (int k = 0; k < 16; k++)
						if (other.block[k] != other.mark)
							damaged++;
					Pool::give (other.block, other.size);
				}
			}
		});
	for (auto& thread : threads)
		thread.join ();
	EXPECT_EQ (damaged.load (), 0);
	for (const Handed& h : handed)
		Pool::give (h.block, h.size);
}

} // namespace

TEST (FSmallObjectPool, BlocksFreedOnOtherThreads)
{
	checkBlocksFreedOnOtherThreads<FSmallObjectPool> ();
}

TEST (FOrderedPool, BlocksFreedOnOtherThreads)
{
	checkBlocksFreedOnOtherThreads<FOrderedPool> ();
}

// A freed block is the next one handed out in its size class (sizes round up
// to 8 bytes), never for a larger size; the largest pooled size and anything
// above it work the same for the caller.
TEST (FSmallObjectPool, FreedBlockIsUsedAgainInItsClass)
{
	if (!FSmallObjectPool::isRecycling ())
		GTEST_SKIP () << "the address sanitizer build keeps nothing";
	void* block = FSmallObjectPool::take (72);
	FSmallObjectPool::give (block, 72);
	void* larger = FSmallObjectPool::take (73);
	EXPECT_NE (larger, block);
	void* again = FSmallObjectPool::take (65);
	EXPECT_EQ (again, block);
	FSmallObjectPool::give (again, 65);
	FSmallObjectPool::give (larger, 73);

	for (size_t size : {size_t (1), FSmallObjectPool::kMaxSize, FSmallObjectPool::kMaxSize + 1, size_t (4096)})
	{
		auto* bytes = static_cast<unsigned char*> (FSmallObjectPool::take (size));
		ASSERT_NE (bytes, nullptr);
		bytes[0] = 1;
		bytes[size - 1] = 2;
		FSmallObjectPool::give (bytes, size);
	}
	FSmallObjectPool::give (nullptr, 16); // ignored
}

// A thread's list that reaches the limit goes whole to the shared lists and
// comes back whole to a thread whose list ran empty; a thread's list goes
// there when the thread ends.
TEST (FSmallObjectPool, ListsMoveWholeBetweenThreadsAndTheSharedLists)
{
	if (!FSmallObjectPool::isRecycling ())
		GTEST_SKIP () << "the address sanitizer build keeps nothing";
	// Lists left there by earlier tests (or an earlier run of this one)
	// would be taken whole by the worker's first takes and leave part of one
	// in its own list, so that its list fills at another count.
	FSmallObjectPool::releaseShared ();
	constexpr size_t kSize = 240;
	size_t before = 0;
	std::vector<void*> blocks;
	std::thread worker ([&] {
		for (int i = 0; i < FSmallObjectPool::kLocalLimit + 10; i++)
			blocks.push_back (FSmallObjectPool::take (kSize));
		before = FSmallObjectPool::sharedBytes ();
		for (void* block : blocks)
			FSmallObjectPool::give (block, kSize);
		// The first kLocalLimit went to the shared lists when the next came.
		EXPECT_EQ (FSmallObjectPool::sharedBytes (), before + FSmallObjectPool::kLocalLimit * kSize);
	});
	worker.join ();
	// The ten left in the worker's list followed at its end.
	EXPECT_EQ (FSmallObjectPool::sharedBytes (), before + (FSmallObjectPool::kLocalLimit + 10) * kSize);

	std::thread taker ([&] {
		void* block = FSmallObjectPool::take (kSize);
		EXPECT_NE (std::find (blocks.begin (), blocks.end (), block), blocks.end ());
		EXPECT_LT (FSmallObjectPool::sharedBytes (), before + (FSmallObjectPool::kLocalLimit + 10) * kSize);
		FSmallObjectPool::give (block, kSize);
	});
	taker.join ();
}

// A thread that only frees blocks others took keeps them in lists of its own
// and hands those over when it ends.
TEST (FSmallObjectPool, AThreadThatOnlyFreesHandsItsListsOverAtItsEnd)
{
	if (!FSmallObjectPool::isRecycling ())
		GTEST_SKIP () << "the address sanitizer build keeps nothing";
	constexpr size_t kSize = 232;
	constexpr int kBlocks = 20;
	std::vector<void*> blocks;
	for (int i = 0; i < kBlocks; i++)
		blocks.push_back (FSmallObjectPool::take (kSize));
	const size_t before = FSmallObjectPool::sharedBytes ();
	std::thread freer ([&] {
		for (void* block : blocks)
			FSmallObjectPool::give (block, kSize);
		EXPECT_EQ (FSmallObjectPool::sharedBytes (), before) << "kept in the thread's own list";
	});
	freer.join ();
	EXPECT_EQ (FSmallObjectPool::sharedBytes (), before + kBlocks * kSize);
}
