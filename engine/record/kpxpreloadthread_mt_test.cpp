#include "engine/record/kpxpreloadthread.h"

#include "engine/record/kpxpreloadtestsupport.h"

#include <gtest/gtest.h>

#include <thread>

using preloadtest::Host;

// The thread runs passes with its six loaders while a reader plays the
// buffers and the main thread takes the recording lock now and then: no
// pass runs while it is held, and every block read is exact.
TEST (PreloadThreads, PassesLoadersSuspensionAndStop)
{
	Host host (8);
	KPXPreloadThread thread (host);
	ASSERT_TRUE (thread.startLoaders ());
	ASSERT_TRUE (thread.start ());

	std::atomic<bool> stop {false};
	std::atomic<int32> wrong {0}, hits {0};
	std::thread audio ([&] {
		float out[64];
		float* channels[] = {out};
		while (!stop.load ())
		{
			const int64 at = host.position.load ();
			for (auto& buffer : host.buffers)
				if (buffer->readBlock (at, at + 64, channels))
				{
					hits++;
					if (out[0] != static_cast<float> (at) || out[63] != static_cast<float> (at + 63))
						wrong++;
				}
			host.position.store (at + 64);
			std::this_thread::sleep_for (std::chrono::microseconds (200));
		}
	});

	for (int32 round = 0; round < 5; round++)
	{
		thread.suspend (true);
		const int64 passes = thread.countPasses ();
		std::this_thread::sleep_for (std::chrono::milliseconds (30));
		EXPECT_EQ (thread.countPasses (), passes) << "a pass ran under the recording lock";
		thread.suspend (false);
		std::this_thread::sleep_for (std::chrono::milliseconds (60));
	}
	// Stopping the loaders while the thread runs passes: held off meanwhile.
	thread.stopLoaders ();
	std::this_thread::sleep_for (std::chrono::milliseconds (30));
	ASSERT_TRUE (thread.startLoaders ());
	std::this_thread::sleep_for (std::chrono::milliseconds (30));

	stop = true;
	audio.join ();
	thread.requestStop ();
	thread.join ();
	thread.stopLoaders ();
	EXPECT_EQ (wrong.load (), 0);
	EXPECT_GT (hits.load (), 0);
	EXPECT_GT (thread.countPasses (), 5);
}
