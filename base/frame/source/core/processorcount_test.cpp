#include "core/processorcount.h"

#include <gtest/gtest.h>

TEST (ProcessorCount, ReadsTheSystemCounts)
{
	ProcessorCount processors;
	EXPECT_GE (processors.getTotal (), 1);
	EXPECT_GE (processors.getAvailable (), 1);
	EXPECT_TRUE (processors.isAvailable (0));
	EXPECT_FALSE (processors.isAvailable (processors.getAvailable ()));
}
