// The engine's stream player fed from another thread (ThreadSanitizer): a
// producer thread writes a counter while the engine plays blocks on the
// test's thread, and the main output's pin holds every frame in order; a
// flush between two streams while blocks run drops the first's rest and
// the second plays whole; a producer asking the latency and flushing while
// the device restarts reads only what the device layer published.
#include "engine/preview/kpxaudiostreamplayer.h"

#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "engine/testsupport/dummydevicerig.h"

#include "components/fdefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

/** The rig with a mono main output and a mono player opened on it. */
struct MonoPlayerRig : AudioChannelRig
{
	MonoPlayerRig ()
	{
		opened = mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true) != nullptr;
		root->resumeAllPending ();
		opened = opened && player->openSampleStream (2);
	}
	IPtr<KPXAudioStreamPlayer> player = adoptPtr (new KPXAudioStreamPlayer (1));
	bool opened = false;
};

/** Writes frames (a multiple of 1000) of a counter from base + 1 on, each
 * value over 65536, 1000 frames a write. */
void writeCounter (KPXAudioStreamPlayer& player, int32 base, int32 frames)
{
	std::vector<float> chunk (1000);
	for (int32 at = 0; at < frames; at += 1000)
	{
		for (int32 i = 0; i < 1000; i++)
			chunk[size_t (i)] = float (base + at + i + 1) / 65536.f;
		ASSERT_EQ (player.write (1000, chunk.data ()), 1000);
	}
}

} // namespace

// A producer thread writes a counter while the engine plays blocks: the main
// output's pin holds every frame, in order, times the mono gain.
TEST (KPXAudioStreamPlayerMt, FramesWrittenOnAnotherThreadReachTheMainOutputInOrder)
{
	MonoPlayerRig rig;
	ASSERT_TRUE (rig.opened);
	KPXAudioStreamPlayer* player = rig.player.get ();
	const float gain = player->getMonoGain ();
	constexpr int32 kFrames = 48000;
	std::thread producer ([&] { writeCounter (*player, 0, kFrames); });
	std::vector<float> heard;
	size_t sounding = 0;
	for (int32 blocks = 0; blocks < 20000 && sounding < size_t (kFrames) - 1; blocks++)
	{
		rig.step (1);
		const float* pin = rig.driver.getOutputBuffer (0);
		for (int32 i = 0; i < 64; i++)
			if (pin[i] != 0.f || !heard.empty ())
			{
				heard.push_back (pin[i]);
				sounding += pin[i] != 0.f;
			}
		if (pin[63] == 0.f)
			std::this_thread::sleep_for (std::chrono::microseconds (200)); // the producer is behind
	}
	producer.join ();
	// Underruns (the producer late) are silent blocks between the frames;
	// the track source fades its first block in. After it every frame
	// follows the one before.
	std::vector<int64> counters;
	for (float v : heard)
		if (v != 0.f)
			counters.push_back (std::llround (double (v) / double (gain) * 65536.0));
	ASSERT_GE (counters.size (), size_t (kFrames - 64 * 600));
	int32 wrong = 0;
	for (size_t i = 65; i < counters.size (); i++)
		wrong += counters[i] != counters[i - 1] + 1 || heard.empty ();
	EXPECT_EQ (wrong, 0);
	EXPECT_EQ (counters.back (), kFrames) << "the last frame written was heard";
	player->close ();
}

// The producer flushes between two counters while the engine plays blocks:
// the rings' reset is carried out by a block (never stored over one that
// runs), so what is heard is the first counter up to some frame, then the
// second from its first frame to its last, every frame after the one
// before.
TEST (KPXAudioStreamPlayerMt, AFlushWhileBlocksRunDropsTheRestAndTheNextFramesPlayWhole)
{
	MonoPlayerRig rig;
	ASSERT_TRUE (rig.opened);
	KPXAudioStreamPlayer* player = rig.player.get ();
	const float gain = player->getMonoGain ();
	constexpr int32 kFrames = 24000;
	constexpr int32 kSecond = 100000;
	std::atomic<bool> done {false};
	std::thread producer ([&] {
		writeCounter (*player, 0, kFrames);
		player->flush ();
		writeCounter (*player, kSecond, kFrames);
		done.store (true);
	});
	std::vector<int64> counters;
	for (int32 blocks = 0; blocks < 40000 && (counters.empty () || counters.back () != kSecond + kFrames); blocks++)
	{
		rig.step (1);
		const float* pin = rig.driver.getOutputBuffer (0);
		for (int32 i = 0; i < 64; i++)
			if (pin[i] != 0.f)
				counters.push_back (std::llround (double (pin[i]) / double (gain) * 65536.0));
		if (pin[63] == 0.f)
			std::this_thread::sleep_for (std::chrono::microseconds (200)); // the producer is behind
	}
	producer.join ();
	EXPECT_TRUE (done.load ());
	ASSERT_FALSE (counters.empty ());
	EXPECT_EQ (counters.back (), kSecond + kFrames) << "the last frame written was heard";
	// The first block fades in; after it each frame follows the one before,
	// except once: the first counter's last frame heard, then the second's
	// first frame.
	int32 wrong = 0, jumps = 0;
	for (size_t i = 65; i < counters.size (); i++)
		if (counters[i] != counters[i - 1] + 1)
		{
			const bool intoSecond = counters[i - 1] <= kFrames && counters[i] == kSecond + 1;
			jumps += intoSecond;
			wrong += !intoSecond;
		}
	EXPECT_EQ (wrong, 0);
	EXPECT_EQ (jumps, 1);
	const auto first = std::find (counters.begin (), counters.end (), int64 (kSecond + 1));
	ASSERT_NE (first, counters.end ()) << "the second counter's first frame was heard";
	EXPECT_EQ (counters.end () - first, kFrames) << "every frame of the second counter, once";
	player->close ();
}

// A producer asks the latency and the rate and flushes while the main
// thread restarts the device layer's dummy device, each time with another
// block size, rate and output latency, and steps the engine's blocks: the
// producer reads only what the layer published (lock-free), always the
// fields of one publication, never the device manager's objects.
TEST (KPXAudioStreamPlayerMt, AProducerAsksTheLatencyAndFlushesWhileTheDeviceRestarts)
{
	struct Shape
	{
		int32 blockSize;
		int32 rate;
		int32 latency;
	};
	constexpr Shape kShapes[] = {{64, 48000, 100}, {256, 44100, 700}, {128, 96000, 333}};
	MonoPlayerRig rig;
	ASSERT_TRUE (rig.opened);
	DummyDeviceRig device ({.inputs = 0, .outputs = 1, .blockSize = 64, .sampleRate = 48000});
	ASSERT_NE (device.device, nullptr);
	FDefaults* settings = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	settings->setInt ("OutputLatency", 100);
	ASSERT_EQ (device.layer ()->resetDevice (device.device->getLayerDevice ()), kResultOk);
	ASSERT_TRUE (device.start ());
	KPXAudioStreamPlayer* player = rig.player.get ();

	std::atomic<bool> done {false};
	std::atomic<int32> mixed {0}, strange {0}, asked {0}, latencies {0};
	std::thread producer ([&] {
		const std::vector<float> frames (256, 0.25f);
		while (!done.load ())
		{
			// Many questions between two flushes (a flush waits on the
			// engine's blocks, which orders the threads).
			for (int32 question = 0; question < 200; question++)
			{
				const Tirox::RunningStream stream = Tirox::RunningStream::current ();
				if (stream.hasDevice ())
				{
					const bool whole = std::any_of (std::begin (kShapes), std::end (kShapes), [&] (const Shape& s) {
						return stream.blockSize == s.blockSize && stream.sampleRate == double (s.rate) &&
						       stream.outputLatency == s.latency;
					});
					mixed.fetch_add (whole ? 0 : 1);
				}
				const int64 latency = player->getLatency ();
				const bool known = latency == 0 || std::any_of (std::begin (kShapes), std::end (kShapes),
				                                                [&] (const Shape& s) { return latency == s.latency; });
				strange.fetch_add (known ? 0 : 1);
				latencies.fetch_add (latency > 0 ? 1 : 0);
				player->getPlayPosition ();
				player->getSampleRate ();
			}
			if (player->write (256, frames.data ()) != 256)
				strange.fetch_add (1);
			player->flush ();
			asked.fetch_add (1);
		}
	});
	for (int32 round = 0; round < 10000 && (round < 60 || asked.load () < 10); round++)
	{
		// Restarted a few times with other shapes, then the engine's blocks,
		// so a flush finds its frames drained.
		for (int32 restart = 0; restart < 3; restart++)
		{
			const Shape& shape = kShapes[size_t (round + restart) % std::size (kShapes)];
			device.manager->stopLayer ();
			settings->setInt ("BlockSize", shape.blockSize);
			settings->setInt ("SampleRate", shape.rate);
			settings->setInt ("OutputLatency", shape.latency);
			device.layer ()->resetDevice (device.device->getLayerDevice ());
			EXPECT_TRUE (device.manager->startLayer ());
		}
		for (int32 b = 0; b < 8; b++)
		{
			rig.step (1);
			std::this_thread::sleep_for (std::chrono::microseconds (100));
		}
	}
	done.store (true);
	producer.join ();
	EXPECT_EQ (mixed.load (), 0) << "a record read was one publication's, whole";
	EXPECT_EQ (strange.load (), 0);
	EXPECT_GE (asked.load (), 10);
	EXPECT_GT (latencies.load (), 0) << "the device's latency was asked while it ran";
	device.manager->stopLayer ();
	player->close ();
}
