#include "objects/cmbuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Threads take and return buffers concurrently; every buffer ends up either in
// use by exactly one thread or idle in the pool.
TEST (CmBufferPoolMt, ConcurrentObtainAndRecycle)
{
	CmBufferPool pool;
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back ([&pool, t] {
			for (int i = 0; i < 500; i++)
			{
				CmBuffer* buffer = pool.obtain (static_cast<uint32> (256 + (i % 4) * 256));
				*buffer->at (0) = static_cast<uint8> (t);
				Buffer plain;
				pool.take (plain, 128);
				pool.giveBack (plain);
				pool.recycle (buffer);
			}
		});
	for (auto& thread : threads)
		thread.join ();
	EXPECT_GT (pool.countIdle (), 0);
	pool.trim (0);
	EXPECT_EQ (pool.countIdle (), 0);
}
