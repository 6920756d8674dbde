// The engine's stream player fed from another thread (ThreadSanitizer): a
// producer thread writes a counter while the engine plays blocks on the
// test's thread, and the main output's pin holds every frame in order.
#include "engine/preview/kpxaudiostreamplayer.h"

#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/audiochannelrig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace EngineTest;

// A producer thread writes a counter while the engine plays blocks: the main
// output's pin holds every frame, in order, times the mono gain.
TEST (KPXAudioStreamPlayerMt, FramesWrittenOnAnotherThreadReachTheMainOutputInOrder)
{
	AudioChannelRig rig;
	ASSERT_TRUE (rig.mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true));
	rig.root->resumeAllPending ();
	auto player = adoptPtr (new KPXAudioStreamPlayer (1));
	ASSERT_TRUE (player->openSampleStream (2));
	const float gain = player->getMonoGain ();
	constexpr int32 kFrames = 48000;
	std::thread producer ([&] {
		std::vector<float> chunk (1000);
		for (int32 at = 0; at < kFrames; at += 1000)
		{
			for (int32 i = 0; i < 1000; i++)
				chunk[size_t (i)] = float (at + i + 1) / 65536.f;
			ASSERT_EQ (player->write (1000, chunk.data ()), 1000);
		}
	});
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
