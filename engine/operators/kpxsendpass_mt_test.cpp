#include "engine/operators/kpxsendpass.h"

#include "engine/testsupport/sendpasslane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace EngineTest;

// A new schedule published while one thread runs block after block (the
// splitter always scheduled runs its main path, then the pass) and another
// stores the levels: the old one is freed only once no call holds
// it (the sanitizers see any use after free or race).
TEST (SendPass, PublishesANewScheduleWhileBlocksRun)
{
	SendLane a (LaneKind::vu, 2, true);
	SendLane b (LaneKind::vu, 1, true);
	for (SendLane* lane : {&a, &b})
		for (int32 t = 0; t < kLaneTaps; t++)
			lane->splitter->setTapEnabled (t, true);
	KpxSendPass pass;
	pass.schedule ({a.splitter});
	std::atomic<bool> stop {false};
	std::atomic<int32> blocks {0};
	std::thread audio ([&] {
		while (!stop.load (std::memory_order_acquire))
		{
			a.splitter->process ();
			pass.process ();
			blocks.fetch_add (1, std::memory_order_relaxed);
		}
	});
	std::thread automation ([&] {
		std::vector<float> levels (2 * kLaneTaps, 0.5f);
		for (int32 i = 0; !stop.load (std::memory_order_acquire); i++)
		{
			std::fill (levels.begin (), levels.end (), 0.25f + 0.01f * static_cast<float> (i % 50));
			pass.setLevels (levels.data (), static_cast<int32> (levels.size ()));
		}
	});
	for (int32 i = 0; i <= 200; i++)
	{
		if (i % 2)
			pass.schedule ({a.splitter, b.splitter});
		else
			pass.schedule ({a.splitter});
		while (blocks.load (std::memory_order_relaxed) < i)
			std::this_thread::yield ();
	}
	stop.store (true, std::memory_order_release);
	audio.join ();
	automation.join ();
	EXPECT_GE (blocks.load (), 200);
	EXPECT_EQ (b.splitter->getSendPass (), nullptr);
}
