/*
 * Checks on a single thread the pool's limit, its last-in, first-out order and its smallest item
 * size.
 */
#include "core/frecyclingpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST (FRecyclingPool, KeepsUpToTheMaximumAndHandsKeptItemsOutFirst)
{
	FRecyclingPool pool (2000, 32);
	void* fresh = pool.take ();
	ASSERT_NE (fresh, nullptr) << "an empty pool allocates";
	EXPECT_EQ (pool.getKeptCount (), 0);

	std::vector<void*> items{fresh};
	for (int i = 1; i < 2001; i++)
		items.push_back (pool.take ());
	for (void* item : items)
		pool.give (item); // the 2001st is freed, not kept
	EXPECT_EQ (pool.getKeptCount (), 2000);

	void* again = pool.take ();
	// items[2000] was given back with 2000 already kept and so freed, which leaves items[1999] at
	// the head.
	EXPECT_EQ (again, items[1999]) << "the last kept item comes back first";
	EXPECT_EQ (pool.getKeptCount (), 1999);
	pool.give (again);
}

TEST (FRecyclingPool, ItemsSmallerThanTheLinkAreWidened)
{
	FRecyclingPool pool (4, 2);
	EXPECT_EQ (pool.getItemSize (), 8);
	void* item = pool.take ();
	std::memset (item, 0, 8); // the sanitizer checks the bounds
	pool.give (item);
	// Null is ignored, so the count stays 1.
	pool.give (nullptr);
	EXPECT_EQ (pool.getKeptCount (), 1);
}
