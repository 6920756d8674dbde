// The layer's playback tap goes on, is replaced and comes off while the
// device's blocks run on a thread of their own: the stream is never stopped
// for it (its epoch stays), every tap is called once it is on, and none is
// called after it came off (each is freed at once: the address sanitizer
// catches a call into a freed tap).
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/testsupport/dummydevicerig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace EngineTest;

namespace {

struct CountingTap : Tirox::PlaybackTap
{
	std::atomic<int64> blocks {0};
	std::atomic<bool> off {false};
	std::atomic<int64> afterOff {0};

	void addPlayback (Tirox::LayerDevice&, int32) override
	{
		if (off.load ())
			afterOff++;
		blocks++;
	}
	/** Waits (up to 5 s) until a block called it. */
	bool waitForABlock () const
	{
		const auto limit = std::chrono::steady_clock::now () + std::chrono::seconds (5);
		while (blocks.load () == 0 && std::chrono::steady_clock::now () < limit)
			std::this_thread::yield ();
		return blocks.load () > 0;
	}
};

} // namespace

TEST (PlaybackTapMt, GoesOnAndOffTheRunningStreamWithoutRestartingIt)
{
	DummyDeviceRig device ({.inputs = 0, .outputs = 2, .blockSize = 64, .start = true});
	ASSERT_NE (device.steps, nullptr);
	Tirox::Layer* layer = device.layer ();
	Tirox::LayerDevice* layerDevice = layer->getDevice ();
	ASSERT_NE (layerDevice, nullptr);
	const uint32 epoch = layerDevice->getStreamEpoch ();
	std::atomic<bool> done {false};
	std::thread audio ([&] {
		while (!done.load ())
			device.steps->step (1);
	});
	int64 late = 0;
	int32 unheard = 0;
	auto current = std::make_unique<CountingTap> ();
	layer->setPlaybackTap (current.get ());
	for (int32 round = 0; round < 300; round++)
	{
		if (!current->waitForABlock ())
			unheard++;
		// Replaced by the next one, or taken out (then the next goes on).
		auto next = std::make_unique<CountingTap> ();
		if (round % 2 == 0)
			layer->setPlaybackTap (next.get ());
		else
			layer->setPlaybackTap (nullptr);
		current->off = true;
		std::this_thread::yield ();
		late += current->afterOff.load ();
		current = std::move (next);
		if (round % 2 != 0)
			layer->setPlaybackTap (current.get ());
	}
	layer->setPlaybackTap (nullptr);
	done = true;
	audio.join ();
	EXPECT_EQ (unheard, 0) << "a tap on the running device was never called";
	EXPECT_EQ (late, 0) << "a tap was called after it came off";
	EXPECT_EQ (layerDevice->getStreamEpoch (), epoch) << "the stream was restarted for a tap";
	EXPECT_TRUE (layer->isRunning ());
}
