#include "core/frecyclingpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// No item is handed to two threads at once, and nothing leaks or is freed twice.
TEST (FRecyclingPool, SharedBetweenThreads)
{
	FRecyclingPool pool (16, 16);
	std::vector<std::thread> threads;
	std::atomic<int> clashes{0};
	for (int t = 0; t < 4; t++)
		threads.emplace_back (
		    [&, t]
		    {
			    for (int i = 0; i < 5000; i++)
			    {
				    auto* item = static_cast<int*> (pool.take ());
				    item[2] = t;
				    std::this_thread::yield ();
				    if (item[2] != t)
					    clashes++;
				    pool.give (item);
			    }
		    });
	for (auto& th : threads)
		th.join ();
	EXPECT_EQ (clashes.load (), 0);
	EXPECT_LE (pool.getKeptCount (), 16 + 4);
}
