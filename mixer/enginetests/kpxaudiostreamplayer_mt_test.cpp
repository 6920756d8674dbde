// The engine's stream player fed from another thread (ThreadSanitizer): a
// producer thread writes a counter while the engine plays blocks on the
// test's thread, and the main output's pin holds every frame in order; a
// flush between two streams while blocks run drops the first's rest and
// the second plays whole.
#include "engine/preview/kpxaudiostreamplayer.h"

#include "mixer/kpxmixerdevice.h"
#include "mixer/testsupport/audiochannelrig.h"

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
