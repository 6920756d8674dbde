#include "engine/record/kpxpreloadthread.h"

#include "engine/record/kpxpreloadtestsupport.h"

#include <gtest/gtest.h>

#include <chrono>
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

// A sound server that runs our audio thread at a low real-time priority
// (FThread::setRealtimeCeiling): the running writer follows the ceiling at
// its next pass, time-sharing under a ceiling of 2 and two below one of 30,
// and goes back to its own level once there is none. Where the system
// refuses real-time scheduling only the time-sharing case is looked at.
TEST (PreloadThreads, TheWriterFollowsTheRealtimeCeilingWhileItRuns)
{
	struct Probe : KPXPreloadThread
	{
		using KPXPreloadThread::KPXPreloadThread;
		SysThread::Handle own () const { return handle; }
	};
	const bool allowedBefore = FThread::isRealtimeAllowed ();
	FThread::setRealtimeAllowed (true);
	Host host (1);
	Probe thread (host);
	ASSERT_TRUE (thread.startLoaders ());
	ASSERT_TRUE (thread.start ());
	const auto scheduling = [&] {
		int32 policy = -1, value = -1;
		SysThread::threadGetScheduling (thread.own (), policy, value);
		return std::pair<int32, int32> (policy, value);
	};
	// Waits up to two seconds for the thread's scheduling to be the one asked.
	const auto reaches = [&] (int32 policy, int32 value) {
		const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (2);
		while (scheduling () != std::pair<int32, int32> (policy, value) && std::chrono::steady_clock::now () < until)
			std::this_thread::sleep_for (std::chrono::milliseconds (1));
		return scheduling () == std::pair<int32, int32> (policy, value);
	};
	const bool realtime = scheduling ().first == SysThread::kRoundRobin;
	FThread::setRealtimeCeiling (2);
	EXPECT_TRUE (reaches (SysThread::kOther, 0)) << "level 3 under a ceiling of 2: time-sharing";
	if (realtime)
	{
		FThread::setRealtimeCeiling (30);
		EXPECT_TRUE (reaches (SysThread::kRoundRobin, 28));
		FThread::setRealtimeCeiling (FThread::kNoCeiling);
		EXPECT_TRUE (reaches (SysThread::kRoundRobin, 35));
	}
	FThread::setRealtimeCeiling (FThread::kNoCeiling);
	thread.requestStop ();
	thread.join ();
	thread.stopLoaders ();
	FThread::setRealtimeAllowed (allowedBefore);
}
