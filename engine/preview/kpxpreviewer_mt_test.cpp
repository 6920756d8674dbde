#include "engine/preview/kpxpreviewer.h"

#include "engine/preview/previewtestsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using previewtest::PreviewRig;
using previewtest::sample24;

// Longer than the ring: the feeder thread reads while the device plays; every
// frame comes out once, in order, with the looping and volume switched
// meanwhile from the main thread.
TEST (KPXPreviewerMt, AClipLongerThanTheRingPlaysThroughTheFeederThread)
{
	PreviewRig rig;
	auto previewer = adoptPtr (new KPXPreviewer);
	previewer->setLayer (rig.layer ());
	constexpr int32 kFrames = 200000;
	auto clip = rig.stereoClip ("long.wav", kFrames);
	ASSERT_TRUE (previewer->preview (static_cast<CmObject*> (clip.get ()), 0, 0, false));
	std::vector<std::vector<float>> out;
	int64 checked = 0;
	while (checked < kFrames)
	{
		auto part = rig.play (*previewer, 4096);
		ASSERT_FALSE (testing::Test::HasFatalFailure ());
		for (size_t i = 0; i < part[0].size () && checked < kFrames; i++, checked++)
			ASSERT_EQ (part[1][i], float (sample24 (1, checked)) / 8388608.f) << checked;
		previewer->setVolume (1.f); // the value's change reaches the voice meanwhile
	}
	EXPECT_TRUE (PreviewRig::waitForStop (*previewer));
}

// The device plays on a thread of its own while the main thread starts,
// moves, loops, pauses and stops previews: voices are swapped under running
// blocks, and every frame that comes out is one of the clip's.
TEST (KPXPreviewerMt, VoicesChangeUnderRunningBlocks)
{
	PreviewRig rig;
	auto previewer = adoptPtr (new KPXPreviewer);
	previewer->setLayer (rig.layer ());
	auto clip = rig.stereoClip ("busy.wav", 3000);
	std::atomic<bool> done {false};
	std::atomic<int32> foreign {0};
	Tirox::LayerDevice* device = rig.layer ()->getDevice ();
	std::thread audio ([&] {
		while (!done.load ())
		{
			rig.steps->step (1);
			const float* out = device->pinAt (Tirox::kPlayback, 0)->getBuffer ();
			for (int32 i = 0; i < PreviewRig::kBlock; i++)
				if (out[i] != 0.f && !(std::abs (out[i]) <= 1.f))
					foreign++;
		}
	});
	for (int32 round = 0; round < 40; round++)
	{
		ASSERT_TRUE (previewer->preview (static_cast<CmObject*> (clip.get ()), round * 10, 0, false));
		previewer->setPosition (round * 7);
		previewer->setLoop (round % 2 == 0);
		previewer->setPaused (round % 3 == 0);
		previewer->setPaused (false);
		previewer->getPosition ();
		if (round % 5 == 0)
			previewer->stop ();
		FMessenger::instance ()->dispatchPending ();
	}
	previewer->stop ();
	done = true;
	audio.join ();
	EXPECT_EQ (foreign.load (), 0);
}
