#include "core/fatomic.h"

#include <gtest/gtest.h>

// The helpers differ in what they answer: before or after the change.
TEST (AtomicHelpers, ReturnValuesBeforeOrAfterTheChange)
{
	int32 w = 5;
	EXPECT_EQ (atomicIncrement (w), 5);
	EXPECT_EQ (w, 6);
	EXPECT_EQ (atomicDecrement (w), 6);
	EXPECT_EQ (w, 5);
	EXPECT_EQ (atomicFetchAdd (w, 10), 5);
	EXPECT_EQ (w, 15);
	EXPECT_EQ (atomicAdd (w, -20), -5);
	EXPECT_EQ (w, -5);
}

TEST (AtomicHelpers, CompareAndSwapStoresOnlyOnMatch)
{
	int32 w = 1;
	EXPECT_FALSE (compareAndSwap (w, 0, 7));
	EXPECT_EQ (w, 1);
	EXPECT_TRUE (compareAndSwap (w, 1, 7));
	EXPECT_EQ (w, 7);
}
