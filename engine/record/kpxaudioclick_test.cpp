/*
 * Pins down the metronome click and the fader laws behind its level by scheduling clicks,
 * rendering a stretch of the timeline and looking at the samples that come out. The fixture gives
 * each of its tests a fresh click at a fixed 44100 Hz, so lengths and half-waves can be stated in
 * frames. A click has to be scheduled before the stretch that holds its position is rendered, and
 * tests that sound several clicks move forward along the timeline to keep them apart. The sound
 * file test also writes its own WAVE files and needs the wave handler registered around its work.
 */
#include "engine/record/kpxaudioclick.h"

#include "engine/signal/volumehelper.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int32 kClick = 4410; // 100 ms at 44100 Hz

struct ClickTest : ::testing::Test
{
	IPtr<KpxAudioClick> click = adoptPtr (new KpxAudioClick);
	ClickTest () { click->setFallbackSampleRate (44100); }

	/** Renders frames from position into a fresh stereo pair, in blocks. */
	std::vector<float> render (bool both, int64 position, int32 frames, int32 block, float gainR = 1.f)
	{
		// Both buffers start at zero because the click is mixed into what they hold.
		std::vector<float> left (frames), right (frames);
		for (int32 at = 0; at < frames; at += block)
		{
			// The last block may be short: 6000 frames in blocks of 512 make eleven full ones and
			// one of 368.
			int32 n = std::min (block, frames - at);
			click->render (both, n, position + at, left.data () + at, right.data () + at, 1.f, gainR);
		}
		for (int32 i = 0; i < frames; i++)
			EXPECT_EQ (right[i], left[i] * gainR) << i;
		return left;
	}
};

// Counts from from up to but not including to; a negative to means the end of the vector.
int32 countNonZero (const std::vector<float>& v, int32 from = 0, int32 to = -1)
{
	int32 n = 0;
	for (int32 i = from; i < (to < 0 ? int32 (v.size ()) : to); i++)
		n += v[i] != 0.f;
	return n;
}

/** Writes a mono 32-bit float WAVE file of frames samples of value. */
bool writeWave (const std::string& path, int32 frames, float value, float rate = 44100.f)
{
	std::u16string wide (path.begin (), path.end ());
	auto native = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (native.get (), true));
	file->setChannelCount (1);
	file->setSampleSize (32);
	// Together with 32 bits, format 2 means float samples.
	file->setSampleFormat (2);
	file->setSampleRate (rate);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	if (!stream)
		return false;
	std::vector<float> samples (frames, value);
	bool ok = stream->write (frames, samples.data ()) == frames;
	// The close stands first so that it also runs after a short write.
	ok = stream->close () && ok;
	stream->release ();
	return ok;
}

IPtr<FNPath> pathOf (const std::string& path)
{
	std::u16string wide (path.begin (), path.end ());
	return adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
}
} // namespace

TEST_F (ClickTest, SynthesisedClickHasItsPeriodLevelAndLength)
{
	struct Case
	{
		bool accent;
		// 44100 / (2 * 500) = 44.1 and 44100 / (2 * 1000) = 22.05, both cut to whole frames.
		int32 half; // frames of each half-wave at the default pitches
	} cases[] = {{false, 44}, {true, 22}};
	for (const Case& c : cases)
	{
		// Both cases use position 1000, so the second also shows that the first click has left the
		// ring.
		click->scheduleImmediateClick (c.accent, 1000);
		std::vector<float> out = render (false, 1000, kClick + 500, 512);
		// The default level times the square wave's amplitude, before any decay; the wave starts
		// on its negative half.
		EXPECT_FLOAT_EQ (out[0], -0.75f * 0.499999f);
		// Negative while the phase is at most half, positive after, for a period of 2 * half.
		for (int32 i = 0; i < 4 * c.half; i++)
			EXPECT_EQ (out[i] < 0, (i % (2 * c.half)) <= c.half) << i;
		// With one frame of 4410 left, the fourth power is about 3e-15, far below the bound yet
		// not zero.
		EXPECT_LT (std::fabs (out[kClick - 1]), 1e-9f);
		// Two frames a whole period apart differ by the decay alone.
		EXPECT_GT (std::fabs (out[kClick / 2]), std::fabs (out[kClick / 2 + 2 * c.half]));
		EXPECT_EQ (countNonZero (out, kClick), 0) << "the click lasts 100 ms";
	}
}

TEST_F (ClickTest, ClickInsideABlockContinuesInTheNextOneWhateverTheBlocking)
{
	click->scheduleImmediateClick (false, 100);
	std::vector<float> whole = render (false, 0, 6000, 6000);
	// Again 100 frames into its stretch, so the two renders must match sample for sample; in
	// blocks of 512 this click crosses nine of them.
	click->scheduleImmediateClick (false, 6100);
	std::vector<float> blocks = render (false, 6000, 6000, 512);
	EXPECT_EQ (countNonZero (whole, 0, 100), 0);
	EXPECT_NE (whole[100], 0.f);
	EXPECT_EQ (whole, blocks);
	EXPECT_EQ (countNonZero (whole, 100 + kClick), 0);
}

TEST_F (ClickTest, PlayClicksSoundOnlyWhileTheClockIsValid)
{
	click->scheduleClick (true, 0);
	// A render without the play ring must leave its click pending, or the next one would find
	// nothing to continue.
	EXPECT_EQ (countNonZero (render (false, 0, 512, 512)), 0);
	EXPECT_GT (countNonZero (render (true, 512, 512, 512)), 0) << "still inside the click";
	click->scheduleImmediateClick (false, 20000);
	EXPECT_GT (countNonZero (render (false, 20000, 512, 512)), 0);
}

TEST_F (ClickTest, ImmediateAndPlayClicksThatOverlapBothSound)
{
	click->scheduleImmediateClick (false, 1000);
	click->scheduleClick (true, 0);
	std::vector<float> both = render (true, 0, 8192, 256);
	// A second object whose rings hold the play click alone gives the reference.
	IPtr<KpxAudioClick> alone = adoptPtr (new KpxAudioClick);
	alone->setFallbackSampleRate (44100);
	alone->scheduleClick (true, 0);
	std::vector<float> left (8192), right (8192);
	alone->render (true, 8192, 0, left.data (), right.data (), 1, 1);
	EXPECT_NE (both[1000], left[1000]) << "the count-in click adds to the play click";
	EXPECT_EQ (both[999], left[999]);
}

TEST_F (ClickTest, StopDropsPendingClicksButNotLaterOnes)
{
	click->scheduleClick (false, 50000);
	click->scheduleImmediateClick (false, 50000);
	click->stop ();
	// The stretch covers the dropped clicks' whole length, in both rings.
	EXPECT_EQ (countNonZero (render (true, 50000, kClick, 512)), 0);
	click->scheduleClick (false, 60000);
	EXPECT_GT (countNonZero (render (true, 60000, 512, 512)), 0);
}

TEST_F (ClickTest, EveryImmediateClickSoundsAcrossTheRingsWrap)
{
	// Three times round the ring. Each render stops 512 frames in, so the reader must step over
	// the previous, unfinished click to reach the next.
	for (int32 i = 0; i < 3 * KpxAudioClick::kRingSize; i++)
	{
		click->scheduleImmediateClick (false, int64 (i) * 10000);
		std::vector<float> out = render (true, int64 (i) * 10000, 512, 512);
		ASSERT_NE (out[0], 0.f) << "click " << i;
	}
}

TEST_F (ClickTest, PitchAndLevelSettings)
{
	struct Case
	{
		// The 0.25 row tells the curve apart: 375 Hz lies on a straight line from 250 to 500,
		// where an even octave scale would give about 354.
		double x, normal, accent;
	} cases[] = {{0.0, 250, 500}, {0.25, 375, 750}, {0.5, 500, 1000}, {1.0, 1000, 2000}};
	for (const Case& c : cases)
	{
		click->setNormalPitch (c.x);
		click->setAccentPitch (c.x);
		EXPECT_DOUBLE_EQ (click->getNormalFrequency (), c.normal) << c.x;
		EXPECT_DOUBLE_EQ (click->getAccentFrequency (), c.accent) << c.x;
	}
	EXPECT_FLOAT_EQ (click->setNormalLevel (25856.0 / 32767.0), 1.f);
	EXPECT_FLOAT_EQ (click->setAccentLevel (1.0), 2.f);
	EXPECT_FLOAT_EQ (click->setAccentLevel (0.0), 0.f);
	// The accent's level changes in between must not touch the normal level.
	EXPECT_FLOAT_EQ (click->getNormalLevel (), 1.f);
}

TEST (VolumeHelperTest, LawsMeetAtTheirUnityAndTopPositions)
{
	VolumeHelper* helper = VolumeHelper::getInstance (true);
	ASSERT_TRUE (helper);
	EXPECT_DOUBLE_EQ (helper->faderToGain (0, 25856.0 / 32767.0), 1.0);
	EXPECT_DOUBLE_EQ (helper->faderToGain (0, 1.0), 2.0);
	EXPECT_NEAR (helper->faderToGain (1, 1.0), 4.0, 1e-9);
	EXPECT_NEAR (helper->faderToGain (1, 24517.0 / 32767.0), 1.0, 1e-3);
	// Position and gain must invert each other within a thousandth of the gain, on both laws.
	for (int32 law : {0, 1})
		for (double gain : {0.01, 0.3, 0.7, 1.0, 1.5})
			EXPECT_NEAR (helper->faderToGain (law, helper->gainToFader (law, true, gain)), gain, gain * 1e-3)
			    << law << " " << gain;
	// A gain above the law's top of 2 is held at the fader's end.
	EXPECT_DOUBLE_EQ (helper->gainToFader (0, true, 5.0), 1.0);
}

TEST_F (ClickTest, SoundFilesReplaceTheSynthesisedClick)
{
	vdtest::TempFolder folder;
	ASSERT_TRUE (registerWaveFileHandler ());
	std::string longFile = folder.path ().string () + "/long.wav";
	std::string shortFile = folder.path ().string () + "/short.wav";
	ASSERT_TRUE (writeWave (longFile, 88200, 0.25f));
	ASSERT_TRUE (writeWave (shortFile, 2205, 0.25f));

	// Two seconds are cut to the first; the click lasts as long as the sound.
	ASSERT_TRUE (click->loadNormalSample (pathOf (longFile).get ()));
	EXPECT_EQ (click->getNormalSampleFrames (), 44100);
	click->scheduleImmediateClick (false, 0);
	std::vector<float> out = render (false, 0, 50000, 4096);
	// The sample gain of 0.5 is doubled, so the file's 0.25 comes out unchanged.
	EXPECT_FLOAT_EQ (out[0], 2 * 0.5f * 0.25f);
	// Every frame of the constant sound counts, as no decay is laid over it.
	EXPECT_EQ (countNonZero (out), 44100);

	// A sound shorter than 100 ms ends the click with it.
	ASSERT_TRUE (click->loadAccentSample (pathOf (shortFile).get ()));
	click->scheduleImmediateClick (true, 100000);
	EXPECT_EQ (countNonZero (render (false, 100000, kClick, 512)), 2205);

	// An unreadable file leaves the synthesised click.
	EXPECT_FALSE (click->loadAccentSample (pathOf (folder.path ().string () + "/missing.wav").get ()));
	// The failed load also drops the short sound loaded before it.
	EXPECT_EQ (click->getAccentSampleFrames (), 0);
	click->scheduleImmediateClick (true, 200000);
	EXPECT_EQ (countNonZero (render (false, 200000, kClick + 100, 512)), kClick);

	IPtr<KpxAudioClick> copy = adoptPtr (click->clone ());
	EXPECT_EQ (copy->getNormalSampleFrames (), 44100);
	unregisterWaveFileHandler ();
}
