// The mix records of channels playing from disk (engine/channel/kpxmixrecord.h)
// against the channels' own blocks: the same output and meters bit for bit,
// after the edits that move them in and out of the form.
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/testsupport/playingtracksrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kFrames = 1 << 13;
constexpr int32 kBlock = 64;

/** Takes that reach every way out of the pass: plain sines (track 0 and
 * from 4 on), a take with negative zeros and whole silent blocks (1), one
 * whose last sample of some blocks is a denormal (2: the track changes
 * those blocks), one with non-numbers and infinities inside blocks and at
 * the end of some (3). */
float edgeSample (int32 track, int32 frame)
{
	const float plain = float (std::sin (frame * 0.003 * (track + 1)) * 0.25);
	const int32 block = frame / kBlock;
	const bool last = frame % kBlock == kBlock - 1;
	switch (track)
	{
	case 1:
		if (block % 5 == 3)
			return 0.f;
		return frame % 7 == 0 ? -0.f : plain;
	case 2:
		return last && block % 4 == 2 ? 1e-39f : plain;
	case 3:
		if (frame % 97 == 5)
			return std::numeric_limits<float>::quiet_NaN ();
		if (frame % 89 == 3 || (last && block % 6 == 1))
			return -std::numeric_limits<float>::infinity ();
		return plain;
	default:
		return plain;
	}
}

/** The faders and meters the test ends with (track t). */
float finalGain (int32 track)
{
	return track == 0 ? 1.f : 0.2f + 0.15f * float (track);
}

int32 finalMeter (int32 track)
{
	return track % 3 == 0 ? KpxProcessChannel::kPostFaderMeter
	                      : track % 3 == 1 ? KpxProcessChannel::kInputMeter : KpxProcessChannel::kOutputMeter;
}

/** What a run gives, block after block: both output pins and every
 * channel's metered peak. */
struct Capture
{
	std::vector<float> left, right, peaks;
};

void settle (PlayingTracksRig& rig, size_t from)
{
	for (size_t t = from; t < rig.channels.size (); t++)
	{
		rig.channels[t]->getVolumeValue ().setGain (finalGain (int32 (t)));
		rig.channels[t]->getProcessChannel ()->setMeterPosition (finalMeter (int32 (t)));
	}
	rig.root->resumeAllPending ();
}

/** blocks blocks from position start on, the peaks reset first and read
 * and reset after each. */
Capture capture (PlayingTracksRig& rig, int64 start, int32 blocks)
{
	rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate,
	                         double (start) / PlayingTracksRig::kRate);
	for (KPXAudioChannel* channel : rig.channels)
		if (KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ())
			meter->resetPeaks ();
	Capture out;
	for (int32 b = 0; b < blocks; b++)
	{
		rig.step (1);
		const float* left = rig.driver.getOutputBuffer (0);
		const float* right = rig.driver.getOutputBuffer (1);
		out.left.insert (out.left.end (), left, left + kBlock);
		out.right.insert (out.right.end (), right, right + kBlock);
		for (KPXAudioChannel* channel : rig.channels)
		{
			KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ();
			out.peaks.push_back (meter ? meter->getPeak (0) : -1.f);
			if (meter)
				meter->resetPeaks ();
		}
	}
	return out;
}

int64 mixedBlocks (const PlayingTracksRig& rig)
{
	int64 mixed = 0;
	for (KPXAudioChannel* channel : rig.channels)
		mixed += channel->getProcessChannel ()->countMixedBlocks ();
	return mixed;
}

/** The first sample whose bits differ, or -1. */
int64 firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
	if (a.size () != b.size ())
		return 0;
	for (size_t i = 0; i < a.size (); i++)
		if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
			return int64 (i);
	return -1;
}

} // namespace

TEST (MixRecord, RecordsBuiltAfterEditsGiveTheBlocksOfAFreshGraph)
{
	// A mixer that went through edits (faders moved off unity and one
	// muted and unmuted, meters moved, a track added after the records
	// armed, one taken away) plays a stretch with the records mixing;
	// then a mixer made at once in the state the edits left, the records
	// off, plays the same stretch the channels' own way.
	constexpr int32 kTracks = 6;
	constexpr int64 kStart = 40 * kBlock;
	constexpr int32 kBlocks = 48;
	Capture edited;
	int64 editedMixed = 0;
	int64 lost = 0;
	{
		PlayingTracksRig rig (kTracks - 1, kFrames, kFrames, kBlock, edgeSample);
		ASSERT_EQ (int32 (rig.channels.size ()), kTracks - 1);
		rig.step (8);
		const int64 unityMixed = mixedBlocks (rig);
		EXPECT_GT (unityMixed, 0) << "channels at unity mix straight";
		settle (rig, 0);
		rig.channels[4]->getMuteValue ().setValue (1);
		rig.step (6);
		rig.channels[4]->getMuteValue ().setValue (0);
		rig.step (6);
		EXPECT_GT (mixedBlocks (rig), unityMixed) << "faders off unity mix straight";
		// A graph edit after the records armed: a track more, another gone.
		ASSERT_NE (rig.addTrack (kTracks - 1), nullptr);
		rig.root->resumeAllPending ();
		settle (rig, kTracks - 1);
		rig.step (6);
		KPXAudioChannel* gone = rig.addTrack (kTracks);
		ASSERT_NE (gone, nullptr);
		rig.root->resumeAllPending ();
		rig.step (3);
		gone->setPlaylist (nullptr);
		rig.mixer->removeChannel (gone);
		rig.channels.pop_back ();
		rig.root->resumeAllPending ();
		rig.step (6);
		const int64 before = mixedBlocks (rig);
		edited = capture (rig, kStart, kBlocks);
		editedMixed = mixedBlocks (rig) - before;
		lost = rig.lostFrames ();
	}
	Capture fresh;
	{
		PlayingTracksRig rig (kTracks, kFrames, kFrames, kBlock, edgeSample);
		ASSERT_EQ (int32 (rig.channels.size ()), kTracks);
		rig.root->setCompactSteps (false);
		settle (rig, 0);
		rig.step (4);
		fresh = capture (rig, kStart, kBlocks);
		EXPECT_EQ (mixedBlocks (rig), 0) << "the records stay off";
		rig.root->setCompactSteps (true);
	}
	EXPECT_EQ (lost, 0);
	// Every plain block of the sines mixed straight; the blocks the edge
	// takes send their channels' own way did not.
	EXPECT_GT (editedMixed, kBlocks * 2);
	EXPECT_LT (editedMixed, kBlocks * kTracks);
	EXPECT_EQ (firstDifference (edited.left, fresh.left), -1) << "left output";
	EXPECT_EQ (firstDifference (edited.right, fresh.right), -1) << "right output";
	EXPECT_EQ (firstDifference (edited.peaks, fresh.peaks), -1) << "meters";
}

TEST (MixRecord, ABlockTheBufferLacksIsTheChannelsLossOnceAndTheTrapsStaySilent)
{
	// Records mixing, then the time buffer of one track drops its frames
	// (a loader fell behind): that channel's blocks go its own way, play
	// silence and count every frame lost once; the others keep mixing;
	// nothing allocates or waits on the audio thread meanwhile.
	PlayingTracksRig rig (3, kFrames, kFrames, kBlock, [] (int32 track, int32 frame) {
		return float (std::sin (frame * 0.01 * (track + 1)) * 0.5);
	});
	ASSERT_EQ (rig.channels.size (), 3u);
	for (KPXAudioChannel* channel : rig.channels)
		channel->getVolumeValue ().setGain (0.5f);
	rig.root->resumeAllPending ();
	rig.step (4);
	auto mixed = [&rig] (size_t t) { return rig.channels[t]->getProcessChannel ()->countMixedBlocks (); };
	const int64 mixedBefore[] = {mixed (0), mixed (1), mixed (2)};
	EXPECT_GT (mixedBefore[1], 0);
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	if (hasLockProbe ())
		resetRealtimeLockCalls ();
	rig.channels[1]->getTimeBuffer ().invalidate ();
	rig.step (5);
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0);
	}
	if (hasLockProbe ())
	{
		EXPECT_EQ (countRealtimeLockCalls (), 0);
	}
	EXPECT_EQ (rig.channels[1]->countLostFrames (), 5 * kBlock) << "each frame once";
	EXPECT_EQ (mixed (1), mixedBefore[1]) << "the lost blocks are the channel's own";
	EXPECT_EQ (mixed (0), mixedBefore[0] + 5);
	EXPECT_EQ (mixed (2), mixedBefore[2] + 5);
	EXPECT_EQ (rig.channels[0]->countLostFrames (), 0);
	// Loaded again, it mixes again after one block of its own.
	rig.channels[1]->getTimeBuffer ().fill (0, kFrames);
	rig.step (4);
	EXPECT_EQ (mixed (1), mixedBefore[1] + 3);
	EXPECT_EQ (rig.channels[1]->countLostFrames (), 5 * kBlock);
}
