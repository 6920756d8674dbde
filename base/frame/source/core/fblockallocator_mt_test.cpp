// The general pools shared between threads: no item is handed out twice.
#include "core/fblockallocator.h"
#include "core/ffixedsizepool.h"
#include "core/fobjectblockallocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{

// Four threads each take an item, write their own index into it and look again before giving it
// back. An item held by two threads at once shows the other's index to one of them and counts as a
// clash.
void hammer (std::function<void*()> take, std::function<void (void*)> give)
{
	std::atomic<int> clashes{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back (
		    [&, t]
		    {
			    for (int i = 0; i < 3000; i++)
			    {
				    auto* item = static_cast<int*> (take ());
				    ASSERT_NE (item, nullptr);
				    item[0] = t;
				    std::this_thread::yield ();
				    if (item[0] != t)
					    clashes++;
				    give (item);
			    }
		    });
	for (auto& th : threads)
		th.join ();
	EXPECT_EQ (clashes.load (), 0);
}

TEST (MemoryPools, SharedBetweenThreads)
{
	FFixedSizePool fixed (8, 16);
	hammer ([&] { return fixed.allocate (); }, [&] (void* p) { fixed.free (p); });
	FObjectBlockAllocator slots (16);
	hammer ([&] { return slots.allocate (); }, [&] (void* p) { slots.free (p); });
	// A payload of 16 takes 28 bytes with its header and at most four are held at once, so one
	// block of 256 serves the whole run.
	FBlockAllocator blocks (256);
	hammer ([&] { return blocks.allocate (16); }, [&] (void* p) { blocks.free (p); });
}

} // namespace
