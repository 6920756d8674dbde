#include "engine/record/kpxtimebuffer.h"

#include "engine/record/kpxpreloadtestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using preloadtest::RampLoader;

namespace
{
/** Reads blocks in a loop on its own thread; every hit must
 * hold exactly the samples of its positions. */
struct Reader
{
	KPXTimeBuffer& buffer;
	std::atomic<bool> stop {false};
	std::atomic<int64> position {0};
	std::atomic<int32> hits {0};
	std::atomic<int32> wrong {0};
	bool advance = false;
	int32 frames;
	std::thread thread;

	Reader (KPXTimeBuffer& b, bool advance, int32 frames) : buffer (b), advance (advance), frames (frames)
	{
		thread = std::thread ([this] { run (); });
	}
	~Reader ()
	{
		stop = true;
		thread.join ();
	}
	void run ()
	{
		std::vector<float> a (static_cast<size_t> (frames)), b (static_cast<size_t> (frames));
		float* out[] = {a.data (), b.data ()};
		while (!stop.load ())
		{
			const int64 from = position.load ();
			if (!buffer.readBlock (from, from + frames, out))
				continue;
			hits++;
			// Spot checks keep the thread inside readBlock most of the time.
			for (int32 i : {0, frames / 2, frames - 1})
				if (a[size_t (i)] != static_cast<float> (from + i) ||
				    b[size_t (i)] != static_cast<float> (from + i + 1000000))
					wrong++;
			if (advance)
				position.store (from + frames);
		}
	}
};

} // namespace

// Resizing frees the ring the reader copies from: the old ring must outlive
// every read that started on it (AddressSanitizer sees a read of freed memory
// otherwise, ThreadSanitizer a race on it).
TEST (TimeBufferThreads, ResizeWhileTheAudioThreadReads)
{
	RampLoader loader;
	KPXTimeBuffer buffer (&loader);
	Reader reader (buffer, false, 900);
	for (int32 k = 0; k < 3000; k++)
	{
		buffer.setup (2, 1000 + (k % 3) * 500);
		ASSERT_TRUE (buffer.fill (0, 900));
		while (reader.hits.load () <= k / 8)
			std::this_thread::yield ();
	}
	EXPECT_EQ (reader.wrong.load (), 0);
	EXPECT_EQ (KPXTimeBuffer::countLeakedRings (), 0);
}

// A loader keeps appending ahead of a reader that plays on: the ring wraps
// many times and every block read is exact.
TEST (TimeBufferThreads, AppendsAheadOfAPlayingReader)
{
	RampLoader loader;
	KPXTimeBuffer buffer (&loader);
	buffer.setup (2, 8000);
	ASSERT_TRUE (buffer.fill (0, 2048));
	Reader reader (buffer, true, 64);
	int64 start = 0, end = 0;
	while (reader.position.load () < 100000)
	{
		buffer.getReadRange (start, end);
		if (end < reader.position.load () + 4000)
			ASSERT_TRUE (buffer.fill (end, end + 512));
		else
			std::this_thread::yield ();
	}
	EXPECT_EQ (reader.wrong.load (), 0);
	EXPECT_GT (reader.hits.load (), 1000);
}
