#include "objects/tringbuffer.h"

#include <gtest/gtest.h>

#include <thread>

// One writer and one reader pass a long sequence through a small ring; the
// reader must see every value once, in order.
TEST (TRingBufferMt, WriterAndReaderThreadsKeepOrder)
{
	constexpr int kValues = 200000;
	TRingBuffer<int> ring (8);
	std::thread writer (
	    [&]
	    {
		    for (int i = 0; i < kValues;)
			    if (ring.write (i))
				    i++;
			    else
				    std::this_thread::yield ();
	    });
	int expected = 0;
	bool inOrder = true;
	while (expected < kValues)
	{
		int value = -1;
		if (ring.read (&value, 1) == 1)
			inOrder = inOrder && value == expected++;
		else
			std::this_thread::yield ();
	}
	writer.join ();
	EXPECT_TRUE (inOrder);
	EXPECT_TRUE (ring.isEmpty ());
}
