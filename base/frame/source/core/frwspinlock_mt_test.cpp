// The system-call-free reader-writer lock under several threads.
#include "core/frwspinlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Two writers raise both fields while three readers compare them; a reader admitted between the
// increments would see them differ by one.
TEST (FRwSpinLock, ReadersNeverSeeAHalfDoneWrite)
{
	FRwSpinLock lock;
	int64 first = 0, second = 0; // plain fields: the lock alone orders them
	std::atomic<bool> writing {true};
	std::atomic<int32> mismatches {0};
	std::vector<std::thread> threads;
	for (int w = 0; w < 2; w++)
		threads.emplace_back (
		    [&]
		    {
			    for (int i = 0; i < 5000; i++)
			    {
				    FRwSpinWriteGuard hold (lock);
				    first++;
				    FRwSpinWriteGuard again (lock); // the writer may enter again
				    // The depth is 2 here, and lockShared returns false, so this guard counts
				    // nothing and releases nothing.
				    FRwSpinReadGuard read (lock);    // and read
				    second++;
			    }
		    });
	for (int r = 0; r < 3; r++)
		threads.emplace_back (
		    [&]
		    {
			    while (writing.load ())
			    {
				    FRwSpinReadGuard hold (lock);
				    if (first != second)
					    mismatches++;
			    }
		    });
	// The writers are joined before the flag is cleared, so the readers keep checking until the
	// last write.
	threads[0].join ();
	threads[1].join ();
	writing = false;
	for (size_t i = 2; i < threads.size (); i++)
		threads[i].join ();
	EXPECT_EQ (first, 10000);
	EXPECT_EQ (second, 10000);
	EXPECT_EQ (mismatches.load (), 0);
}

TEST (FRwSpinLock, ReadersShareAndAWriterWaitsForThem)
{
	FRwSpinLock lock;
	ASSERT_TRUE (lock.lockShared ());
	// Both entries come before the writer starts: once it waits, a new reader spins, and this
	// thread could never release its first entry.
	ASSERT_TRUE (lock.lockShared ()); // two readers at once
	std::atomic<bool> written {false};
	std::thread writer (
	    [&]
	    {
		    FRwSpinWriteGuard hold (lock);
		    written = true;
	    });
	// Readers drop from 2 to 1, so the writer keeps spinning.
	lock.unlockShared ();
	std::this_thread::sleep_for (std::chrono::milliseconds (20));
	EXPECT_FALSE (written.load ()); // one reader is still inside
	lock.unlockShared ();
	writer.join ();
	EXPECT_TRUE (written.load ());
	EXPECT_FALSE (lock.isWriter ());
}
