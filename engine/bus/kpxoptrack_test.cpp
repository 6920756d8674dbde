/*
 * Runs the track source block by block and checks the samples it leaves in its outputs. The
 * fixture gives the root a valid clock and a prefilled stereo take, and a scripted stream replaces
 * the take where a test needs chosen samples or the position asked for. A test builds its buses,
 * resolves them, sets the position and then calls process (). Requests, fades and states in force
 * carry over from one block to the next, so the order of the calls within a test matters. The last
 * test reads the prefilled playback directly, without a track.
 */
#include "engine/bus/kpxoptrack.h"

#include "engine/bus/kpxprefilledplayback.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/bustestsupport.h"
#include "engine/testsupport/enginetestenvironment.h"

#include "audioformats/streams/testaudiostream.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace EngineTest;

namespace
{
using namespace SpeakerType;

constexpr double kRate = 48000;
constexpr int32 kBlock = 512;

/** disk(frame, channel): what the prefilled take holds. */
float disk (int64 frame, int32 channel)
{
	// Runs from 1/4096 at frame 0 up to 1 at frame 4095 and then repeats. It is never 0, so a
	// cleared sample cannot pass for one of the take, and the sign tells the two channels apart.
	return static_cast<float> (frame % 4096 + 1) / 4096.f * (channel ? -1.f : 1.f);
}

/** A playback stream that writes what the test scripts. */
struct ScriptedPlayback : IAudioPlaybackStream
{
	// Must be set before the first process (), which calls it once per channel. It gets no frame
	// count, so the scripts write kBlock samples.
	std::function<void (int32, float*)> fill;
	// Start of the latest read. Tests put it back to -1 to prove that the stream was not asked at
	// all.
	int64 lastStart = -1;
	bool process (int64 start, int64 end, int32 channels, float* const* buffers) override
	{
		lastStart = start;
		for (int32 c = 0; c < channels; c++)
			fill (c, buffers[c]);
		return true;
	}
};

struct Track : ::testing::Test, BusFixture
{
	Environment environment;
	// Reference counted: TearDown releases it, after stop ().
	KpxProcessTimer* timer = new KpxProcessTimer;
	KpxLoadMeter meter;
	KpxRootPerformanceAnalyser analyser;
	KpxPrefilledPlayback playback;

	void SetUp () override
	{
		environment.blockSize = kBlock;
		environment.sampleRate = kRate;
		root->setTimeServices (timer, &meter, &analyser);
		start ();
		// A take of 8192 stereo frames at the start of the track.
		auto take = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, 2, 32, 2), 8192));
		auto* samples = reinterpret_cast<float*> (take->data.data ());
		for (int64 f = 0; f < 8192; f++)
			for (int32 c = 0; c < 2; c++)
				samples[f * 2 + c] = disk (f, c);
		ASSERT_TRUE (playback.fill (take.get (), kRate));
		// A valid engine clock.
		timer->setSampleRate (kRate);
		const int64 now = KpxProcessTimer::now ();
		// now () counts nanoseconds and the reference takes seconds, hence the factor. Without a
		// valid clock readFromDisk gives up before it asks the stream, unless a play mode other
		// than 0 is set.
		timer->setReference (static_cast<double> (now) * 1e-9, 0);
		timer->update (now, 0, kBlock);
		ASSERT_TRUE (timer->isValid ());
	}
	void TearDown () override
	{
		stop ();
		timer->release ();
	}

	KpxOpTrack* makeTrack (int32 channels, KpxOperator* recorder = nullptr, IAudioPlaybackStream* stream = nullptr)
	{
		// Without a stream of its own the track plays the prefilled take. The track only borrows
		// the stream, so a scripted one has to outlive the blocks processed from it.
		auto* track = add (new KpxOpTrack ("Track", stream ? stream : &playback, recorder));
		ASpeakerArrangement shape;
		shape.setGenericChannels (channels);
		track->applyArrangements (shape, shape);
		return track;
	}
	/** A recorder stand-in: a bus whose channel c holds input (i, c). */
	KpxOpBus* makeRecorder (int32 channels)
	{
		auto* recorder = add (new KpxOpBus ("recorder", KpxBusType::kRecorderUnit));
		ASpeakerArrangement shape;
		shape.setGenericChannels (channels);
		recorder->applyArrangements (shape, shape);
		return recorder;
	}
	// Over 512 frames channel 0 runs from 0.25 to 0.761 and channel 1 from 1.25 to 1.761, so a
	// swapped channel or a shifted sample shows.
	static float input (int32 i, int32 c) { return 0.25f + 0.001f * static_cast<float> (i) + static_cast<float> (c); }
	void fillRecorder (KpxOpBus* recorder)
	{
		for (int32 c = 0; c < recorder->getOutputChannels (); c++)
			for (int32 i = 0; i < frames; i++)
				recorder->getOutputs (0)[c][i] = input (i, c);
	}
	void at (int64 position) { timer->setSampleTime (position); }

	/** The gain of a one-slice ramp at sample i, accumulated as the kernel does. */
	static std::vector<float> ramp (int32 slice, bool out)
	{
		std::vector<float> gains;
		// The step is added before the gain is stored: with a slice of 240 a fade-in starts at
		// 1/240, not 0, and a fade-out at 239/240.
		float gain = out ? 1.f : 0.f;
		const float step = (out ? -1.f : 1.f) / static_cast<float> (slice);
		for (int32 i = 0; i < slice; i++)
			gains.push_back (gain += step);
		return gains;
	}
	static void expectNear (float actual, float expected, int32 i)
	{
		// The assertion ends only this helper when it fails; the calling loop goes on to the next
		// sample.
		ASSERT_NEAR (actual, expected, 1e-6f + std::fabs (expected) * 1e-5f) << "sample " << i;
	}
};
} // namespace

TEST_F (Track, SwitchesFromPlaybackToTheInputWithOneFadedBlockEach)
{
	KpxOpBus* recorder = makeRecorder (2);
	KpxOpTrack* track = makeTrack (2, recorder);
	resolve ({recorder, track});
	fillRecorder (recorder);
	const int32 slice = track->getSliceSize ();
	ASSERT_EQ (slice, 240); // 5 ms at 48 kHz: one slice is shorter than the block
	float* const* out = track->getOutputs (0);

	at (1000);
	ASSERT_TRUE (track->process ());
	for (int32 i = 0; i < frames; i++)
		ASSERT_EQ (out[1][i], disk (1000 + i, 1)) << i;

	// The block that sees the request carries the disk faded out to silence.
	EXPECT_GT (track->setMonitor (true), 0.0);
	at (1000 + kBlock);
	// monitorActive is still false when the source is chosen, so this block reads the disk. Only
	// after the fade does process take over the request, which is why the new state is already in
	// force below.
	ASSERT_TRUE (track->process ());
	EXPECT_TRUE (track->isMonitorActive ());
	std::vector<float> down = ramp (slice, true);
	for (int32 c = 0; c < 2; c++)
		for (int32 i = 0; i < frames; i++)
		{
			if (i < slice)
				expectNear (out[c][i], disk (1000 + kBlock + i, c) * down[i], i);
			else
				ASSERT_EQ (out[c][i], 0.f) << i;
		}

	// The next block carries the input faded in, then the input itself.
	at (1000 + 2 * kBlock);
	ASSERT_TRUE (track->process ());
	std::vector<float> up = ramp (slice, false);
	for (int32 c = 0; c < 2; c++)
		for (int32 i = 0; i < frames; i++)
		{
			if (i < slice)
				expectNear (out[c][i], input (i, c) * up[i], i);
			else
				ASSERT_EQ (out[c][i], input (i, c)) << i;
		}
	EXPECT_FALSE (track->isFadeInPending ());
	ASSERT_TRUE (track->process ());
	EXPECT_EQ (out[0][0], input (0, 0)); // no further fade
}

TEST_F (Track, MonitorsNarrowerInputsByRepeatingTheirChannels)
{
	struct Case
	{
		int32 recorderChannels, trackChannels;
		std::vector<int32> source; // recorder channel per track channel, -1 cleared
	};
	// In the 2 into 6 case channel 2 is the first one missing, so channels 2 and 3 take inputs 0
	// and 1. Channel 4 would need input 2, which does not exist, and is cleared.
	for (const Case& c : {Case {1, 2, {0, 0}}, Case {2, 6, {0, 1, 0, 1, -1, -1}}, Case {2, 2, {0, 1}}})
	{
		KpxOpBus* recorder = makeRecorder (c.recorderChannels);
		KpxOpTrack* track = makeTrack (c.trackChannels, recorder);
		resolve ({recorder, track});
		fillRecorder (recorder);
		// 9 is neither silence nor an input value, so a channel that process leaves unwritten
		// fails the comparison.
		for (int32 t = 0; t < c.trackChannels; t++)
			std::fill (track->getOutputs (0)[t], track->getOutputs (0)[t] + frames, 9.f);
		// Asked for while suspended, the switch applies on resume without a fade.
		track->requestMonitor (true);
		track->suspend ();
		track->resume ();
		EXPECT_TRUE (track->isMonitorActive ());
		ASSERT_TRUE (track->process ());
		for (int32 t = 0; t < c.trackChannels; t++)
			for (int32 i : {0, frames - 1})
				ASSERT_EQ (track->getOutputs (0)[t][i], c.source[t] < 0 ? 0.f : input (i, c.source[t]))
				    << c.recorderChannels << " into " << c.trackChannels << ", channel " << t;

		// Monitored by the hardware, the track copies nothing.
		track->setDirectMonitoring (true);
		// Monitoring stays in force, but without a copy there is no audio to report; the track
		// does not fall back to the disk.
		EXPECT_FALSE (track->process ());
	}
}

TEST_F (Track, DiskBlocksLoseDenormalsAndNonNumbers)
{
	const float denormal = std::numeric_limits<float>::denorm_min () * 8;
	struct Case
	{
		float last;
		bool cleared;
		bool offset;
	};
	for (Case c : {Case {denormal, false, true}, Case {std::numeric_limits<float>::quiet_NaN (), true, false},
	               Case {-std::numeric_limits<float>::infinity (), true, false}, Case {0.5f, false, false}})
	{
		ScriptedPlayback script;
		script.fill = [&] (int32 channel, float* buffer) {
			std::fill (buffer, buffer + kBlock, 0.125f);
			// Only channel 0 ends in the special value. The checks on channel 1 show that this one
			// sample decides for the whole block.
			if (channel == 0)
				buffer[kBlock - 1] = c.last;
		};
		KpxOpTrack* track = makeTrack (2, nullptr, &script);
		resolve ({track});
		at (5000);
		ASSERT_TRUE (track->process ());
		float* const* out = track->getOutputs (0);
		const float expected0 = c.cleared ? 0.f : c.offset ? 0.125f + 1e-10f : 0.125f;
		const float expected1 = c.cleared ? 0.f : c.offset ? 0.125f - 1e-10f : 0.125f;
		EXPECT_EQ (out[1][0], expected0) << c.last;
		EXPECT_EQ (out[1][1], expected1) << c.last;
		if (c.offset)
		{
			// The offset shows here because the sample is almost 0. Beside 0.125 neighbouring
			// floats lie about 1e-8 apart, so adding 1e-10 rounds back to 0.125.
			EXPECT_EQ (out[0][kBlock - 1], denormal - 1e-10f); // odd index: minus
		}
	}
}

TEST_F (Track, DiskBlocksFollowTheEngineClock)
{
	ScriptedPlayback script;
	script.fill = [] (int32, float* buffer) { std::fill (buffer, buffer + kBlock, 0.5f); };
	KpxOpTrack* track = makeTrack (2, nullptr, &script);
	resolve ({track});
	float* const* out = track->getOutputs (0);

	// Before the clock's reference position the block is silent.
	const int64 reference = timer->getReferencePosition ();
	at (reference - 100);
	// The read starts 100 samples early, so min (512, 100) frames are cleared: 99 is the last
	// silent one. The block still counts as audio.
	ASSERT_TRUE (track->process ());
	EXPECT_EQ (script.lastStart, reference - 100);
	for (int32 c = 0; c < 2; c++)
	{
		EXPECT_EQ (out[c][99], 0.f);
		EXPECT_EQ (out[c][100], 0.5f);
	}

	// The latency moves the read ahead by its samples.
	track->setLatencySeconds (0.01);
	at (reference + 1000);
	ASSERT_TRUE (track->process ());
	// 0.01 s at 48000 Hz plus the rounding half gives 480.5, cut to 480 samples.
	EXPECT_EQ (script.lastStart, reference + 1000 + 480);
	EXPECT_DOUBLE_EQ (track->getSwitchTime (), 240.0 / kRate + 0.01);
	EXPECT_DOUBLE_EQ (track->setMonitor (false), 0.01 + kBlock / kRate);

	// A silent synchronisation source silences the disk.
	struct SilentSource : IKpxSyncSource
	{
		bool hasDiscontinuity () override { return false; }
		int32 getPosition (int64, int64& position) override { return 1; }
		bool isLocked () override { return true; }
		bool isSilent () override { return true; }
	} source;
	timer->setSource (&source);
	ASSERT_TRUE (track->process ());
	EXPECT_EQ (out[0][kBlock / 2], 0.f);
	// The source is a local of this test, so the timer must let go of it before it goes out of
	// scope.
	timer->setSource (nullptr);

	// Without a valid clock only a preview reads from disk.
	timer->clearReference ();
	script.lastStart = -1;
	EXPECT_FALSE (track->process ());
	EXPECT_EQ (script.lastStart, -1);
	track->setPlayMode (1);
	EXPECT_TRUE (track->process ());
}

TEST_F (Track, HoldStopsDiskReadsAfterAFadeAndPlaybackFadesBackIn)
{
	KpxOpTrack* track = makeTrack (2);
	resolve ({track});
	float* const* out = track->getOutputs (0);
	const int32 slice = track->getSliceSize ();
	at (0);
	ASSERT_TRUE (track->process ());
	track->requestHold (true);
	at (kBlock);
	ASSERT_TRUE (track->process ()); // faded out
	EXPECT_EQ (out[0][slice], 0.f);
	at (2 * kBlock);
	// With the hold in force the stream is not read, and the fade-in left pending by the switch is
	// dropped.
	EXPECT_FALSE (track->process ());

	// Released: one block to switch back, then the disk fades in.
	track->requestHold (false);
	// The hold is still in force when this block picks its source, so there is nothing to fade
	// out. The block only takes over the release and leaves a fade-in pending for the next one.
	EXPECT_FALSE (track->process ());
	at (3 * kBlock);
	ASSERT_TRUE (track->process ());
	expectNear (out[0][0], disk (3 * kBlock, 0) / static_cast<float> (slice), 0);
	EXPECT_EQ (out[0][slice], disk (3 * kBlock + slice, 0));
}

TEST_F (Track, AnswersTheMonitorInterfaceAndCountsItsRecorder)
{
	KpxOpBus* recorder = makeRecorder (1);
	KpxOpTrack* track = makeTrack (2, recorder);
	EXPECT_EQ (track->getBusType (), KpxBusType::kTrack);
	EXPECT_EQ (track->getConnectionCount (), 1);
	INativeMonitor* monitor = nullptr;
	ASSERT_EQ (track->queryInterface (INativeMonitor::iid, reinterpret_cast<void**> (&monitor)), kResultOk);
	monitor->setMonitor (true);
	EXPECT_TRUE (track->isMonitorRequested ());
	// Gives back the reference that queryInterface added.
	monitor->release ();
	track->setRecorder (nullptr);
	EXPECT_EQ (track->getConnectionCount (), 0);

	auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("KpxOpTrack"));
	ASSERT_TRUE (made);
	// The track inherits FUnknown twice, through the bus and through INativeMonitor. The factory
	// hands out the bus side, so the cast back has to go through KpxOpBus too.
	EXPECT_TRUE (static_cast<KpxOpBus*> (made.get ())->isTypeOf ("KpxOpTrack"));
}

TEST (PrefilledPlayback, ReadsTheTakeThroughTheAccessorAndPadsOutsideIt)
{
	// Starts the primitives only when none are set up and stops them only in that case, so the
	// test also runs on its own.
	bool madePrimitives = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	// 16-bit stereo, converted to float on the way in.
	auto take = adoptPtr (new audiotest::MemoryAudioStream (audiotest::streamFormat (48000.f, 2, 16), 1000));
	auto* samples = reinterpret_cast<int16*> (take->data.data ());
	for (int32 f = 0; f < 1000; f++)
	{
		samples[f * 2] = static_cast<int16> (f * 16);
		samples[f * 2 + 1] = static_cast<int16> (-f * 16);
	}
	KpxPrefilledPlayback playback;
	// The take is placed at 100 and so covers positions 100 to 1099.
	ASSERT_TRUE (playback.fill (take.get (), 48000, 100));
	EXPECT_EQ (playback.countFrames (), 1000);
	EXPECT_EQ (playback.countChannels (), 2);

	std::vector<float> a (20, 9.f), b (20, 9.f), c (20, 9.f);
	float* buffers[] = {a.data (), b.data (), c.data ()};
	// A range wholly before the take answers false, yet the buffers are cleared: the 9 is gone.
	EXPECT_FALSE (playback.process (0, 20, 3, buffers));
	EXPECT_EQ (a[19], 0.f);
	ASSERT_TRUE (playback.process (90, 110, 3, buffers));
	EXPECT_EQ (a[9], 0.f);
	EXPECT_EQ (a[10], 0.f);
	// Index 10 is position 100, the take's frame 0, whose sample is itself 0. Index 11 is the
	// first to show a value from the take.
	EXPECT_EQ (a[11], 16.f / 32768.f);
	EXPECT_EQ (b[19], -9 * 16.f / 32768.f);
	EXPECT_EQ (c[15], 0.f); // the take has no third channel
	ASSERT_TRUE (playback.process (1090, 1110, 2, buffers));
	// Index 9 is position 1099, the last frame (999); index 10 lies past the end and is padded
	// with 0.
	EXPECT_EQ (a[9], 999 * 16.f / 32768.f);
	EXPECT_EQ (a[10], 0.f);
	EXPECT_FALSE (playback.fill (nullptr, 48000));
	if (madePrimitives)
		stopPrimitiveModules ();
}
