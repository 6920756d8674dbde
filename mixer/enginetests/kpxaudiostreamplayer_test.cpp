// The engine's stream player: made through the factory, attached to the
// mixer's player channel; an attach that failed leaves writes failing;
// channels duplicated, the mono gain and underruns as the player promises.
// (Fed from another thread: kpxaudiostreamplayer_mt_test.cpp.)
#include "engine/preview/kpxaudiostreamplayer.h"

#include "mixer/kpxmixerdevice.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "engine/testsupport/dummydevicerig.h"

#include "components/fdefaults.h"
#include "values/valueservices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

/** The rig with a mono main output. */
struct StreamPlayerRig : AudioChannelRig
{
	StreamPlayerRig ()
	{
		createdOutput = mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kMonoType, true) != nullptr;
		root->resumeAllPending ();
	}
	bool createdOutput = false;
};

} // namespace

/** A block of the player held between its steps, as an audio thread that
 * stalls inside it would. */
struct KPXAudioStreamPlayerBlockProbe
{
	KPXAudioStreamPlayer& player;
	KPXAudioStreamPlayer::Pull pull;
	KPXAudioStreamPlayerBlockProbe (KPXAudioStreamPlayer& player, int32 n) : player (player), pull (player.startPull (n)) {}
	bool finish (int32 n, int32 outputs, float* const* buffers)
	{
		player.fillBlock (pull, n, outputs, buffers);
		return player.endPull (pull, n);
	}
	/** The block's frames out and the check that no reset overtook it, but
	 * not yet its count: the audio thread stalled between the two. */
	bool releaseOnly (int32 n, int32 outputs, float* const* buffers)
	{
		player.fillBlock (pull, n, outputs, buffers);
		return player.releasePull (pull);
	}
	bool count (int32 n) { return player.countPull (pull, n); }
};

TEST (KPXAudioStreamPlayer, TheFactoryMakesEnginePlayersAndNothingWithoutIt)
{
	const AudioStreamPlayer::Factory before = AudioStreamPlayer::setFactory (nullptr);
	EXPECT_EQ (AudioStreamPlayer::create (2), nullptr);
	KPXAudioStreamPlayer::registerFactory ();
	auto player = adoptPtr (AudioStreamPlayer::create (2));
	ASSERT_TRUE (player);
	EXPECT_TRUE (player->isTypeOf ("KPXAudioStreamPlayer"));
	EXPECT_TRUE (player->isTypeOf ("AudioStream"));
	EXPECT_EQ (player->getChannelCount (), 2);
	EXPECT_EQ (player->getSampleSize (), 32);
	EXPECT_EQ (AudioStreamPlayer::create (0), nullptr);
	AudioStreamPlayer::setFactory (before);
}

TEST (KPXAudioStreamPlayer, APlayerWhoseAttachFailedRefusesWhatIsWritten)
{
	// No mixer output: nothing to attach to.
	AudioChannelRig rig;
	auto player = adoptPtr (new KPXAudioStreamPlayer (1));
	const float frames[4] = {1, 1, 1, 1};
	EXPECT_EQ (player->write (4, frames), kAudioResultFailed) << "never attached";
	EXPECT_EQ (player->openSampleStream (2), nullptr);
	EXPECT_FALSE (player->isAttached ());
	EXPECT_EQ (player->write (4, frames), kAudioResultFailed) << "the failed attach is answered, not swallowed";
	EXPECT_EQ (player->getFramesWritten (), 0);
	EXPECT_EQ (player->openSampleStream (1), nullptr) << "only for writing";
}

TEST (KPXAudioStreamPlayer, ChannelsGainUnderrunsAndDraining)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	{
		// Two channels into four outputs: 2 and 3 copy 0 and 1.
		auto player = adoptPtr (new KPXAudioStreamPlayer (2));
		ASSERT_EQ (player->openSampleStream (2), static_cast<AudioAccessStream*> (player.get ()));
		std::vector<float> frames;
		for (int32 i = 0; i < 64; i++)
			frames.insert (frames.end (), {float (i), float (-i)});
		EXPECT_EQ (player->write (64, frames.data ()), 64);
		std::vector<float> out[4];
		float* buffers[4];
		for (int32 c = 0; c < 4; c++)
			buffers[c] = (out[c] = std::vector<float> (64, 9.f)).data ();
		EXPECT_TRUE (player->process (0, 64, 4, buffers));
		for (int32 i = 0; i < 64; i++)
		{
			EXPECT_EQ (out[0][i], float (i));
			EXPECT_EQ (out[1][i], float (-i));
			EXPECT_EQ (out[2][i], out[0][i]);
			EXPECT_EQ (out[3][i], out[1][i]);
		}
		EXPECT_EQ (player->getFramesPlayed (), 64);
		// Fewer frames than the block: silence, the frames wait.
		EXPECT_EQ (player->write (10, frames.data ()), 10);
		EXPECT_FALSE (player->process (64, 128, 4, buffers));
		EXPECT_EQ (out[0][0], 0.f);
		EXPECT_EQ (player->getFramesPlayed (), 64) << "an underrun's silence is no frame played";
		// Waiting for the end drains the rings: the ten frames play in a
		// block of their own before the wait returns (it returned at once
		// while the underrun counted as played).
		std::atomic<bool> waited {false};
		std::thread waiter ([&] {
			player->waitUntilPlayed (false);
			waited.store (true);
		});
		int32 sounding = 0, blocks = 0;
		for (; !waited.load () && blocks < 20000; blocks++)
		{
			const bool before = waited.load ();
			player->process (128 + 64 * blocks, 192 + 64 * blocks, 4, buffers);
			if (!before)
				for (int32 i = 0; i < 64; i++)
					sounding += out[0][i] != 0.f;
			std::this_thread::sleep_for (std::chrono::microseconds (100));
		}
		waiter.join ();
		EXPECT_TRUE (waited.load ());
		EXPECT_EQ (sounding, 9) << "frames 1 to 9 of the ten (frame 0 is 0) before the wait ended";
		EXPECT_EQ (player->getFramesPlayed (), 74);
		EXPECT_EQ (player->getPlayPosition (), 74) << "the latency passed after the last frame";
		player->close ();
		EXPECT_FALSE (player->isAttached ());
		EXPECT_FALSE (rig.mixer->isPreviewActive ());
		// Opened again after the close's drain: the new stream's first
		// block waits for a whole block, as any stream's does.
		ASSERT_TRUE (player->openSampleStream (2));
		EXPECT_EQ (player->write (10, frames.data () + 2), 10);
		EXPECT_FALSE (player->process (0, 64, 4, buffers)) << "ten frames are an underrun";
		EXPECT_EQ (player->getFramesPlayed (), 0);
		player->stop ();
		player->close ();
	}
	{
		// Mono: the mixer's pan-law gain.
		auto player = adoptPtr (new KPXAudioStreamPlayer (1));
		ASSERT_TRUE (player->openSampleStream (2));
		EXPECT_FLOAT_EQ (player->getMonoGain (), float (rig.mixer->getPanLawGain ()));
		const float one = 1.f;
		EXPECT_EQ (player->write (1, &one), 1);
		float out[64];
		float* buffers[1] = {out};
		EXPECT_FALSE (player->process (0, 64, 1, buffers)) << "one frame is an underrun";
		EXPECT_EQ (player->getFramesPlayed (), 0);
		EXPECT_EQ (player->getPlayPosition (), 0) << "nothing of the stream was heard";
	}
}

// Writes of uneven sizes pulled in blocks of other sizes, the rings' end
// passed more than twice: every channel's frames come out exactly as
// written (mono times the gain), no channel ahead of another, for one, two
// and three channels (each its own way into the rings).
TEST (KPXAudioStreamPlayer, FramesComeOutWholeAndTogetherAcrossTheRingsEnd)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	for (const int32 channels : {1, 2, 3})
	{
		SCOPED_TRACE (channels);
		auto player = adoptPtr (new KPXAudioStreamPlayer (channels));
		ASSERT_TRUE (player->openSampleStream (2));
		const float gain = channels == 1 ? player->getMonoGain () : 1.f;
		auto value = [channels] (int64 frame, int32 c) { return float (frame * channels + c + 1) / 4096.f; };
		constexpr int32 kWrite = 3001;
		constexpr int32 kBlocks[] = {256, 1000, 17, 1728};
		std::vector<float> chunk (size_t (kWrite) * size_t (channels));
		std::vector<float> out[3];
		float* buffers[3];
		for (int32 c = 0; c < 3; c++)
			buffers[c] = (out[c] = std::vector<float> (2000, -9.f)).data ();
		int64 written = 0, played = 0;
		int32 wrong = 0, round = 0;
		while (played < 3 * KPXAudioStreamPlayer::kRingSize)
		{
			for (int32 f = 0; f < kWrite; f++)
				for (int32 c = 0; c < channels; c++)
					chunk[size_t (f) * size_t (channels) + size_t (c)] = value (written + f, c);
			ASSERT_EQ (player->write (kWrite, chunk.data ()), kWrite);
			written += kWrite;
			for (;;)
			{
				const int32 n = kBlocks[round++ % 4];
				if (written - played < n)
					break;
				ASSERT_TRUE (player->process (played, played + n, channels, buffers));
				for (int32 c = 0; c < channels; c++)
					for (int32 i = 0; i < n; i++)
						wrong += out[c][size_t (i)] != value (played + i, c) * gain;
				played += n;
			}
		}
		EXPECT_EQ (wrong, 0);
		EXPECT_EQ (player->getFramesPlayed (), played);
		player->stop (); // no drain: the engine does not pull here
		player->close ();
	}
}

// A block that started before a flush (alone, or the close's with the
// player opened again) and ends after it, past the flush's wait: it plays
// the old stream's frames it took, whole, and counts for no stream; the
// next block plays the frames written after the flush from their first.
// (The flush once reset both ring indices from the producer's side, and
// the late block's read index then sent the next block into the middle of
// the new frames.) No device runs here: the flush does not wait for the
// engine, which pulls nothing.
TEST (KPXAudioStreamPlayer, ABlockHeldPastTheFlushLeavesTheNextStreamWhole)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	for (const bool reopen : {false, true})
	{
		SCOPED_TRACE (reopen ? "closed and opened again" : "flushed");
		auto player = adoptPtr (new KPXAudioStreamPlayer (2));
		ASSERT_TRUE (player->openSampleStream (2));
		auto stereo = [] (int32 count, float base) {
			std::vector<float> frames;
			for (int32 i = 0; i < count; i++)
				frames.insert (frames.end (), {base + float (i), -(base + float (i))});
			return frames;
		};
		const std::vector<float> old = stereo (256, 1000.f), fresh = stereo (128, 1.f);
		ASSERT_EQ (player->write (256, old.data ()), 256);
		std::vector<float> out[2];
		float* buffers[2];
		for (int32 c = 0; c < 2; c++)
			buffers[c] = (out[c] = std::vector<float> (64, 9.f)).data ();

		KPXAudioStreamPlayerBlockProbe held (*player, 64);
		if (reopen)
		{
			player->close ();
			EXPECT_FALSE (player->isAttached ());
			ASSERT_TRUE (player->openSampleStream (2));
		}
		else
			player->flush ();
		const int64 playedBefore = player->getFramesPlayed ();
		ASSERT_EQ (player->write (128, fresh.data ()), 128);
		EXPECT_FALSE (held.finish (64, 2, buffers)) << "the held block ends after the flush";
		EXPECT_EQ (out[0][0], 1000.f);
		EXPECT_EQ (out[1][63], -1063.f) << "it played the old frames it took, whole";
		EXPECT_EQ (player->getFramesPlayed (), playedBefore) << "they are no frames of the next stream";
		for (int32 block = 0; block < 2; block++)
		{
			SCOPED_TRACE (block);
			EXPECT_TRUE (player->process (64 * block, 64 * block + 64, 2, buffers));
			int32 wrong = 0;
			for (int32 i = 0; i < 64; i++)
				wrong += out[0][size_t (i)] != float (1 + 64 * block + i) || out[1][size_t (i)] != -float (1 + 64 * block + i);
			EXPECT_EQ (wrong, 0) << "the frames written after the flush, from their first";
		}
		EXPECT_EQ (player->getFramesPlayed (), playedBefore + 128);
		EXPECT_FALSE (player->process (128, 192, 2, buffers)) << "nothing of the old stream is left";
		player->stop ();
		player->close ();
	}
}

// A block that stalled after its overtaken check, across a whole close and
// reopen, counts for its own stream only: the new stream's counts (frames
// played, device frames, the play position) start from nothing, and its
// frames count from the first block of its own.
TEST (KPXAudioStreamPlayer, ABlockStalledAcrossACloseCountsForNoLaterStream)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	auto player = adoptPtr (new KPXAudioStreamPlayer (1));
	ASSERT_TRUE (player->openSampleStream (2));
	const std::vector<float> old (256, 0.5f), fresh (128, 0.25f);
	ASSERT_EQ (player->write (256, old.data ()), 256);
	std::vector<float> out (64, 9.f);
	float* buffers[1] = {out.data ()};

	KPXAudioStreamPlayerBlockProbe held (*player, 64);
	EXPECT_TRUE (held.releaseOnly (64, 1, buffers)) << "no reset yet: the check passes";
	player->close ();
	ASSERT_TRUE (player->openSampleStream (2));
	ASSERT_EQ (player->write (128, fresh.data ()), 128);
	EXPECT_FALSE (held.count (64)) << "the stalled block counts for no stream";
	EXPECT_EQ (player->getFramesPlayed (), 0);
	EXPECT_EQ (player->getPlayPosition (), 0);

	EXPECT_TRUE (player->process (0, 64, 1, buffers));
	EXPECT_EQ (out[0], 0.25f * player->getMonoGain ()) << "the new stream's frames, from their first";
	EXPECT_TRUE (player->process (64, 128, 1, buffers));
	EXPECT_EQ (player->getFramesPlayed (), 128) << "the new stream's frames, each once";
	EXPECT_EQ (player->waitUntilPlayed (false), 128 + player->getLatency ());
	player->stop ();
	player->close ();
}

// The producer's flush never asks the device manager (the main thread's)
// whether the device runs: it watches the device frames the audio side
// counts, so with no block coming its wait ends.
TEST (KPXAudioStreamPlayer, AFlushAsksTheAudioSideNotTheDeviceManager)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	struct Watching : EngineTest::Environment
	{
		bool isDeviceRunning () override
		{
			asked.fetch_add (1);
			return true; // a device said to run, but none pulls
		}
		std::atomic<int32> asked {0};
	} watching;
	auto player = adoptPtr (new KPXAudioStreamPlayer (1));
	ASSERT_TRUE (player->openSampleStream (2));
	const std::vector<float> frames (512, 0.5f);
	ASSERT_EQ (player->write (512, frames.data ()), 512);
	watching.asked.store (0); // the attach's own questions are the main thread's
	std::thread producer ([&] { player->flush (); });
	producer.join ();
	EXPECT_EQ (watching.asked.load (), 0);
	EXPECT_EQ (player->write (64, frames.data ()), 64) << "the stream goes on after the flush";
	player->stop ();
	player->close ();
}

// The device layer's dummy device, open but its stream stopped: a flush
// (and so a close) waits for nothing, since nothing will play; what the
// rings held is dropped, counted as written and never played, and no block
// of silence joins it. The latency asked is the one the layer published
// for the device (its stream stopped or not), none once no layer speaks.
TEST (KPXAudioStreamPlayer, AFlushWithTheDeviceStoppedDropsWhatIsHeldAndWaitsForNothing)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	{
		DummyDeviceRig device ({.inputs = 0, .outputs = 1, .blockSize = 128, .sampleRate = 44100});
		ASSERT_NE (device.device, nullptr);
		FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true)->setInt ("OutputLatency", 300);
		ASSERT_EQ (device.layer ()->resetDevice (device.device->getLayerDevice ()), kResultOk);
		ASSERT_FALSE (device.manager->isRunning ());

		auto player = adoptPtr (new KPXAudioStreamPlayer (1));
		ASSERT_TRUE (player->openSampleStream (2));
		EXPECT_EQ (player->getLatency (), 300);
		EXPECT_EQ (player->getSampleRate (), 44100.f);
		const std::vector<float> frames (512, 0.5f);
		ASSERT_EQ (player->write (512, frames.data ()), 512);
		player->flush ();
		EXPECT_EQ (player->getFramesWritten (), 512) << "no silence added for a device that plays nothing";
		EXPECT_EQ (player->getFramesPlayed (), 0) << "the frames held were dropped unplayed";
		std::vector<float> out (64, 9.f);
		float* buffers[1] = {out.data ()};
		EXPECT_FALSE (player->process (0, 64, 1, buffers)) << "the rings hold nothing after the flush";
		EXPECT_EQ (out[0], 0.f);
		EXPECT_TRUE (player->close ());
		EXPECT_FALSE (player->isAttached ());
	}
	auto player = adoptPtr (new KPXAudioStreamPlayer (1));
	EXPECT_EQ (player->getLatency (), 0) << "no layer speaks once it went";
}

namespace {

/** The values' services with the main thread everywhere and an event pump
 * that counts its passes and plays one block of the player each (the
 * audio thread's part, on the waiting thread: no thread of its own). */
struct PumpingServices
{
	static inline KPXAudioStreamPlayer* player = nullptr;
	static inline int32 passes = 0;
	PumpingServices (KPXAudioStreamPlayer* played) : services (valueServices ())
	{
		player = played;
		passes = 0;
		services.isMainThread = [] { return true; };
		services.handlePendingEvents = [] {
			passes++;
			std::vector<float> out (64, 0.f);
			float* buffers[1] = {out.data ()};
			player->process (0, 64, 1, buffers);
		};
		before = setValueServices (&services);
	}
	~PumpingServices ()
	{
		setValueServices (before);
		player = nullptr;
	}
	ValueServices services;
	const ValueServices* before = nullptr;
};

} // namespace

// The dummy device open, its stream stopped: no block will play what is
// written, so the wait gives up at once (it waited its whole 5 s) with or
// without sleeping, answering the milliseconds waited, not the frames. The
// frames stay written and unplayed.
TEST (KPXAudioStreamPlayer, WaitingWithTheDeviceStoppedGivesUpAtOnce)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	DummyDeviceRig device ({.inputs = 0, .outputs = 1, .blockSize = 128, .sampleRate = 44100});
	ASSERT_NE (device.device, nullptr);
	ASSERT_FALSE (device.manager->isRunning ());
	for (const bool sleep : {false, true})
	{
		SCOPED_TRACE (sleep ? "sleeping" : "handling events");
		auto player = adoptPtr (new KPXAudioStreamPlayer (1));
		ASSERT_TRUE (player->openSampleStream (2));
		PumpingServices pumping (player.get ());
		const std::vector<float> frames (512, 0.5f);
		ASSERT_EQ (player->write (512, frames.data ()), 512);
		EXPECT_LT (player->waitUntilPlayed (sleep), 512) << "given up, not waited for";
		EXPECT_EQ (PumpingServices::passes, 0) << "no pause: nothing was waited for";
		EXPECT_EQ (player->getFramesWritten (), 512);
		EXPECT_EQ (player->getFramesPlayed (), 0);
		player->stop ();
		player->close ();
	}
}

// Waiting on the main thread without sleep, the user interface handles its
// pending events between the checks (it only slept, and the windows stood
// still for up to 5 s): here every pass of the pump plays a block, and the
// wait ends once the frames played.
TEST (KPXAudioStreamPlayer, WaitingWithoutSleepHandsItsPausesToTheEventPump)
{
	StreamPlayerRig rig;
	ASSERT_TRUE (rig.createdOutput);
	auto player = adoptPtr (new KPXAudioStreamPlayer (1));
	ASSERT_TRUE (player->openSampleStream (2));
	PumpingServices pumping (player.get ());
	const std::vector<float> frames (200, 0.5f);
	ASSERT_EQ (player->write (200, frames.data ()), 200);
	EXPECT_EQ (player->waitUntilPlayed (false), 200 + player->getLatency ());
	EXPECT_GE (PumpingServices::passes, 4) << "200 frames in blocks of 64, each played in a pass of the pump";
	EXPECT_EQ (player->getFramesPlayed (), 200);
	player->stop ();
	player->close ();
}
