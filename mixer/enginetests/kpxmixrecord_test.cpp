// The mix records of channels playing from disk (engine/channel/kpxmixrecord.h)
// against the channels' own blocks: the same output and meters bit for bit,
// after the edits that move them in and out of the form.
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxmixrecord.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/testsupport/playingtracksrig.h"

#include "transport/solo/psolomanager.h"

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
 * from 4 on), a take with negative zeros, whole silent blocks and blocks
 * whose first samples lie under the silence threshold (1: their peaks are
 * taken before the mix, the others' in it), one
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
		if (block % 5 == 1 && frame % kBlock < 12)
			return frame % 2 == 0 ? 1e-12f : -1e-11f;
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

/** The peaks are reset after every this many blocks (takeBlock). */
int32 sPeakResetBlocks = 1;

/** The block just played (frames frames) into out: both output pins and
 * every channel's metered peak, the peaks reset after (every
 * sPeakResetBlocks blocks). */
void takeBlock (PlayingTracksRig& rig, int32 frames, Capture& out)
{
	const float* left = rig.driver.getOutputBuffer (0);
	const float* right = rig.driver.getOutputBuffer (1);
	out.left.insert (out.left.end (), left, left + frames);
	out.right.insert (out.right.end (), right, right + frames);
	const bool reset = (out.left.size () / size_t (frames)) % size_t (sPeakResetBlocks) == 0;
	for (KPXAudioChannel* channel : rig.channels)
	{
		KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ();
		out.peaks.push_back (meter ? meter->getPeak (0) : -1.f);
		if (meter && reset)
			meter->resetPeaks ();
	}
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
		takeBlock (rig, kBlock, out);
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

/** What a lease test's run gives besides its samples: every channel's
 * blocks mixed and, of them, silent (a block mixed where its channel's
 * own had to run, a switch missed, shows there), and the blocks on each
 * kind of lease. */
struct LeaseCounts
{
	int64 leased = 0;
	int64 framesLeased = 0;
	int64 passed = 0;
	int64 grouped = 0;
	int64 lost = 0;
	std::vector<int64> mixed, silent;
};

LeaseCounts countLeases (const PlayingTracksRig& rig)
{
	LeaseCounts counts;
	for (KPXAudioChannel* channel : rig.channels)
	{
		KpxProcessChannel* process = channel->getProcessChannel ();
		counts.leased += process->countLeasedMixedBlocks ();
		counts.framesLeased += process->countFramesLeasedMixedBlocks ();
		counts.passed += process->countPassMixedBlocks ();
		counts.grouped += process->countGroupedMixedBlocks ();
		counts.mixed.push_back (process->countMixedBlocks ());
		counts.silent.push_back (process->countSilentMixedBlocks ());
	}
	counts.lost = rig.lostFrames ();
	return counts;
}

/** The allocation trap and the lock probe from now on (where built in). */
void resetRealtimeTraps ()
{
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	if (hasLockProbe ())
		resetRealtimeLockCalls ();
}

void expectRealtimeTrapsSilent ()
{
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0);
	}
	if (hasLockProbe ())
	{
		EXPECT_EQ (countRealtimeLockCalls (), 0);
	}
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
		// The mute as the Mute switches set it: the user's edit, which tells
		// the channel (a plain setValue only shows a state to the views).
		rig.channels[4]->getMuteValue ().setValueAndNotify (1);
		EXPECT_TRUE (rig.channels[4]->getProcessChannel ()->isMuted ()) << "the mute reaches the engine";
		rig.step (6);
		rig.channels[4]->getMuteValue ().setValueAndNotify (0);
		EXPECT_FALSE (rig.channels[4]->getProcessChannel ()->isMuted ()) << "the unmute reaches the engine";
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

TEST (MixRecord, AMutedTrackIsSilentInTheMixAndComesBackOnUnmute)
{
	// Two tracks playing, the records mixing; the second muted mid-play the
	// way its Mute switches do it, then opened again: while muted the output
	// is the first track's alone, bit for bit, and after the unmute both
	// play again.
	constexpr int64 kStart = 40 * kBlock;
	constexpr int32 kBlocks = 24;
	Capture aloneRun;
	{
		PlayingTracksRig alone (1, kFrames, kFrames, kBlock, edgeSample);
		settle (alone, 0);
		alone.step (8);
		aloneRun = capture (alone, kStart, kBlocks);
	}
	PlayingTracksRig both (2, kFrames, kFrames, kBlock, edgeSample);
	settle (both, 0);
	both.step (8);
	KPXAudioChannel* muted = both.channels[1];
	muted->getMuteValue ().setValueAndNotify (1);
	EXPECT_TRUE (muted->getProcessChannel ()->isMuted ());
	EXPECT_NE (muted->getMuteValue ().getValue (), 0) << "the switch shows the mute";
	both.step (2);
	const int64 mixedBefore = mixedBlocks (both);
	const Capture mutedRun = capture (both, kStart, kBlocks);
	EXPECT_EQ (firstDifference (mutedRun.left, aloneRun.left), -1) << "left: the muted track is silent";
	EXPECT_EQ (firstDifference (mutedRun.right, aloneRun.right), -1) << "right: the muted track is silent";
	EXPECT_GT (mixedBlocks (both), mixedBefore) << "the records mix through the mute";

	muted->getMuteValue ().setValueAndNotify (0);
	EXPECT_FALSE (muted->getProcessChannel ()->isMuted ());
	both.step (2);
	const Capture openRun = capture (both, kStart, kBlocks);
	EXPECT_NE (firstDifference (openRun.left, aloneRun.left), -1) << "the track plays again";
	EXPECT_EQ (both.lostFrames (), 0);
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
	// Loaded again, it mixes again at once: its lost blocks were silent
	// ones of its own, which arm the record.
	rig.channels[1]->getTimeBuffer ().fill (0, kFrames);
	rig.step (4);
	EXPECT_EQ (mixed (1), mixedBefore[1] + 4);
	EXPECT_EQ (rig.channels[1]->countLostFrames (), 5 * kBlock);
}

TEST (MixRecord, OddBlocksAndBlocksAcrossTheRingsEndGiveTheChannelsOwn)
{
	// Blocks whose frames are no multiple of the passes' steps of eight
	// and four, and a block that crosses the ring's end at an odd frame
	// (the take loaded from shift on, then its first frames in front of
	// it, at the ring's end): outputs and meters with the records as the
	// channels' own blocks give them.
	struct Case
	{
		int32 block;
		int32 shift;
	};
	for (const Case& c : {Case {36, 0}, Case {60, 3}, Case {64, 5}, Case {44, 13}})
	{
		SCOPED_TRACE (testing::Message () << "block " << c.block << ", shift " << c.shift);
		auto run = [&c] (bool records, int64& mixed) {
			PlayingTracksRig rig (3, kFrames, kFrames + 64, c.block, edgeSample);
			rig.root->setCompactSteps (records);
			for (KPXAudioChannel* channel : rig.channels)
			{
				channel->getVolumeValue ().setGain (channel == rig.channels[1] ? 0.7f : 1.f);
				if (c.shift > 0)
				{
					channel->getTimeBuffer ().fill (c.shift, kFrames);
					channel->getTimeBuffer ().fill (0, c.shift);
				}
			}
			rig.root->resumeAllPending ();
			rig.step (4);
			Capture out;
			const int64 before = mixedBlocks (rig);
			for (int32 pass = 0; pass < 2; pass++)
			{
				rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate, 0.0);
				for (int32 b = 0; b < 12; b++)
				{
					rig.step (1);
					takeBlock (rig, c.block, out);
				}
			}
			mixed = mixedBlocks (rig) - before;
			EXPECT_EQ (rig.lostFrames (), 0);
			rig.root->setCompactSteps (true);
			return out;
		};
		int64 mixed = 0;
		int64 unmixed = 0;
		const Capture withRecords = run (true, mixed);
		const Capture without = run (false, unmixed);
		EXPECT_GT (mixed, 24) << "the plain takes' blocks mixed straight";
		EXPECT_EQ (unmixed, 0);
		EXPECT_EQ (firstDifference (withRecords.left, without.left), -1) << "left output";
		EXPECT_EQ (firstDifference (withRecords.right, without.right), -1) << "right output";
		EXPECT_EQ (firstDifference (withRecords.peaks, without.peaks), -1) << "meters";
	}
}

TEST (MixRecord, SilentBlocksMixUnreadAndKeepTheSumsSignedZerosBitForBit)
{
	// Tracks with nothing on them in a stretch (an armed track that does
	// not monitor plays the loader's silence): their records mix those
	// blocks without reading a sample or raising a meter, and the bus's
	// sums are the channels' own bit for bit. A take with -0 samples comes
	// first or after a silent track: x + (+0) turns a -0 sum into +0, which
	// the bus does once after its senders. Silence that is not the
	// loader's zeros (1e-12 throughout) is scanned and mixed as silence too.
	enum Take
	{
		kNegativeZeros, // a sine with -0 at every seventh frame; blocks 30 to 33 zeros
		kShortTake,     // zeros but a sine over frames 1044 to 1285 and 1e-12 over block 40
		kNothing,       // zeros throughout
	};
	auto sampleOf = [] (Take take, int32 frame) {
		const float plain = float (std::sin (frame * 0.004) * 0.3);
		const int32 block = frame / kBlock;
		switch (take)
		{
		case kNegativeZeros:
			return block >= 30 && block < 34 ? 0.f : frame % 7 == 0 ? -0.f : plain;
		case kShortTake:
			return frame >= 1044 && frame < 1286 ? plain : block == 40 ? 1e-12f : 0.f;
		default:
			return 0.f;
		}
	};
	// The negative zeros alone keep their -0 sums; a silent track after
	// them ends those, one before them does not matter.
	struct Order
	{
		std::vector<Take> takes;
		bool negativeSums;
	};
	const Order orders[] = {{{kNegativeZeros}, true},
	                        {{kNegativeZeros, kShortTake, kNothing}, false},
	                        {{kNothing, kNegativeZeros, kShortTake}, false},
	                        // Two silent tracks first (the silent pass's
	                        // +0 channels), then the negative zeros.
	                        {{kNothing, kNothing, kNegativeZeros}, false}};
	constexpr int32 kBlocks = 64;
	for (const Order& order : orders)
	{
		SCOPED_TRACE (testing::Message () << order.takes.size () << " takes, the first " << int32 (order.takes[0]));
		const int32 tracks = int32 (order.takes.size ());
		// The stereo bus's sums and every channel's meter, block after block.
		auto run = [&] (bool records, int64& silentMixed) {
			PlayingTracksRig rig (tracks, kFrames, kFrames, kBlock,
			                      [&] (int32 track, int32 frame) { return sampleOf (order.takes[size_t (track)], frame); });
			rig.root->setCompactSteps (records);
			// A fader off unity: its zeros are the products' too.
			rig.channels.back ()->getVolumeValue ().setGain (0.5f);
			rig.root->resumeAllPending ();
			rig.step (4);
			if (records && hasAllocationTrap ())
				resetTrappedAllocations ();
			if (records && hasLockProbe ())
				resetRealtimeLockCalls ();
			Capture out;
			KpxOpBus* bus = rig.mixer->getOutputChannel (0)->getInputBus ();
			for (int32 b = 0; b < kBlocks; b++)
			{
				rig.step (1);
				float* const* sums = bus->getOutputs (0);
				out.left.insert (out.left.end (), sums[0], sums[0] + kBlock);
				out.right.insert (out.right.end (), sums[1], sums[1] + kBlock);
				for (KPXAudioChannel* channel : rig.channels)
				{
					KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ();
					out.peaks.push_back (meter->getPeak (0));
					meter->resetPeaks ();
				}
			}
			if (records && hasAllocationTrap ())
			{
				EXPECT_EQ (countTrappedAllocations (), 0);
			}
			if (records && hasLockProbe ())
			{
				EXPECT_EQ (countRealtimeLockCalls (), 0);
			}
			silentMixed = 0;
			for (KPXAudioChannel* channel : rig.channels)
				silentMixed += channel->getProcessChannel ()->countSilentMixedBlocks ();
			EXPECT_EQ (rig.lostFrames (), 0);
			rig.root->setCompactSteps (true);
			return out;
		};
		int64 silentMixed = 0, silentOwn = 0;
		const Capture mixed = run (true, silentMixed);
		const Capture own = run (false, silentOwn);
		EXPECT_EQ (silentOwn, 0);
		// The silent blocks of the negative zeros (4), every block of the
		// empty track, most of the short take's.
		EXPECT_GE (silentMixed, tracks == 1 ? 4 : 4 + kBlocks + kBlocks - 8);
		EXPECT_EQ (firstDifference (mixed.left, own.left), -1) << "left sums";
		EXPECT_EQ (firstDifference (mixed.right, own.right), -1) << "right sums";
		EXPECT_EQ (firstDifference (mixed.peaks, own.peaks), -1) << "meters";
		int32 negative = 0;
		for (float x : own.left)
			negative += x == 0.f && std::signbit (x);
		EXPECT_EQ (negative > 0, order.negativeSums) << negative << " sums of -0";
	}
}

TEST (MixRecord, ARunOfRecordsGivesTheChannelsOwnBlocksThroughEditsAndLocates)
{
	// The bus mixes its senders' records in one run: a run through a gain
	// moved mid-stretch, a locate, and a record in the middle of the run
	// that drops out (its frames dropped: its channel's own blocks) and
	// comes back, each
	// against the same script with the records off, outputs and meters bit
	// for bit.
	constexpr int32 kTracks = 6;
	constexpr int32 kBlocks = 40;
	enum Script
	{
		kSettled,
		kGainMidRun,
		kLocate,
		kDropOutAndBack,
	};
	auto sampleOf = [] (int32 track, int32 frame) { return float (std::sin (frame * 0.002 * (track + 1)) * 0.3); };
	for (Script script : {kSettled, kGainMidRun, kLocate, kDropOutAndBack})
	{
		SCOPED_TRACE (testing::Message () << "script " << int32 (script));
		auto run = [&] (bool records, int64& mixed, int64& middleMixed, int64& lost) {
			PlayingTracksRig rig (kTracks, kFrames, kFrames, kBlock, sampleOf);
			rig.root->setCompactSteps (records);
			for (int32 t = 0; t < kTracks; t++)
				rig.channels[size_t (t)]->getVolumeValue ().setGain (finalGain (t));
			rig.root->resumeAllPending ();
			rig.step (4);
			rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate, 0.0);
			KpxProcessChannel* middle = rig.channels[3]->getProcessChannel ();
			const int64 before = mixedBlocks (rig);
			int64 middleBefore = 0;
			Capture out;
			for (int32 b = 0; b < kBlocks; b++)
			{
				if (script == kGainMidRun && b == 12)
				{
					rig.channels[2]->getVolumeValue ().setGain (0.9f);
					rig.root->resumeAllPending ();
				}
				if (script == kLocate && b == 15)
					rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate,
					                         double (100 * kBlock + 7) / PlayingTracksRig::kRate);
				if (script == kDropOutAndBack && (b == 10 || b == 20))
				{
					// Its loader fell behind (the frames dropped), then caught up.
					if (b == 10)
					{
						rig.channels[3]->getTimeBuffer ().invalidate ();
						middleBefore = middle->countMixedBlocks ();
					}
					else
					{
						middleMixed = middle->countMixedBlocks () - middleBefore;
						rig.channels[3]->getTimeBuffer ().fill (0, kFrames);
					}
				}
				rig.step (1);
				takeBlock (rig, kBlock, out);
			}
			mixed = mixedBlocks (rig) - before;
			lost = rig.lostFrames ();
			rig.root->setCompactSteps (true);
			return out;
		};
		int64 mixed = 0, unmixed = 0, middleMixed = -1, middleUnmixed = -1, lost = -1, lostUnmixed = -1;
		const Capture withRecords = run (true, mixed, middleMixed, lost);
		const Capture without = run (false, unmixed, middleUnmixed, lostUnmixed);
		EXPECT_EQ (unmixed, 0);
		EXPECT_EQ (lost, script == kDropOutAndBack ? 10 * kBlock : 0) << "every frame dropped lost once";
		EXPECT_EQ (lostUnmixed, lost);
		// Most blocks of every track mixed straight (the blocks after an
		// edit are the channels' own: they arm the records again).
		EXPECT_GT (mixed, kBlocks * kTracks * 3 / 4);
		if (script == kDropOutAndBack)
		{
			EXPECT_EQ (middleMixed, 0) << "the blocks it lacked are its channel's own";
			EXPECT_LT (mixed, kBlocks * kTracks - 8);
		}
		EXPECT_EQ (firstDifference (withRecords.left, without.left), -1) << "left output";
		EXPECT_EQ (firstDifference (withRecords.right, without.right), -1) << "right output";
		EXPECT_EQ (firstDifference (withRecords.peaks, without.peaks), -1) << "meters";
	}
}

namespace {

/** Armed tracks nobody hears playing the loader's silence, through
 * monitoring switched on and off, a track whose take begins mid-stretch,
 * a take put under a silent stretch while it plays (its buffer loaded
 * anew), the play mode suspended and back, locates back and ahead, and a
 * fader moved: every output sample and meter, and the counts, with a
 * process-wide switch set to on (the traps watched there) and set back
 * on after. */
Capture playSilentStretches (void (*setSwitch) (bool), bool on, LeaseCounts& counts)
{
	constexpr int32 kTracks = 5;
	constexpr int32 kBlocks = 96;
	constexpr int32 kLateStart = 40 * kBlock + 17; // track 1's take begins
	constexpr int32 kNewTake = 31 * kBlock + 9;     // track 3's take, put in at block 30
	constexpr int32 kShortTake = 18 * kBlock + 3;   // track 4's take, played again after a locate back
	constexpr int32 kShortTakeEnd = 26 * kBlock;
	auto sampleOf = [] (int32 track, int32 frame) {
		const float plain = float (std::sin (frame * 0.003 * (track + 1)) * 0.25);
		switch (track)
		{
		case 0:
			return plain;
		case 1:
			return frame >= kLateStart ? plain : 0.f;
		case 4:
			return frame >= kShortTake && frame < kShortTakeEnd ? plain : 0.f;
		default:
			return 0.f;
		}
	};
	setSwitch (on);
	PlayingTracksRig rig (kTracks, kFrames, kFrames, kBlock, sampleOf);
	rig.channels[4]->getVolumeValue ().setGain (0.5f);
	rig.root->resumeAllPending ();
	rig.step (4);
	rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate, 0.0);
	for (KPXAudioChannel* channel : rig.channels)
		if (KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ())
			meter->resetPeaks ();
	if (on)
		resetRealtimeTraps ();
	Capture out;
	for (int32 b = 0; b < kBlocks; b++)
	{
		if (b == 12)
			rig.channels[2]->setInputMonitoring (2);
		if (b == 20)
			rig.channels[2]->setInputMonitoring (0);
		if (b == 30)
		{
			// A take recorded under track 3's silence, loaded anew.
			auto* samples = reinterpret_cast<float*> (rig.streams[3]->data.data ());
			for (int32 f = kNewTake; f < kFrames; f++)
				samples[f] = float (std::sin (f * 0.011) * 0.4);
			rig.channels[3]->getTimeBuffer ().fill (0, kFrames);
		}
		if (b == 36)
			rig.channels[4]->setPlayMode (2);
		if (b == 40)
			rig.channels[4]->setPlayMode (0);
		if (b == 50)
			rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate,
			                         double (20 * kBlock + 5) / PlayingTracksRig::kRate);
		if (b == 64)
			rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate,
			                         double (70 * kBlock + 3) / PlayingTracksRig::kRate);
		if (b == 72)
		{
			rig.channels[4]->getVolumeValue ().setGain (0.8f);
			rig.root->resumeAllPending ();
		}
		rig.step (1);
		takeBlock (rig, kBlock, out);
	}
	if (on)
		expectRealtimeTrapsSilent ();
	counts = countLeases (rig);
	setSwitch (true);
	return out;
}

} // namespace

TEST (MixRecord, SilenceLeasesGiveTheBlocksOfEachReadThroughSwitchesLocatesAndNewTakes)
{
	// Armed tracks nobody hears play the loader's silence: their records
	// mix those blocks on a silence lease (the stream and the ring not
	// read) and every output sample and meter is what the records give
	// reading each block, through the stretches above.
	LeaseCounts leased, unleased;
	const Capture withLeases = playSilentStretches (&KpxMixRecord::setSilenceLeases, true, leased);
	const Capture without = playSilentStretches (&KpxMixRecord::setSilenceLeases, false, unleased);
	EXPECT_EQ (unleased.leased, 0);
	// Most silent blocks of tracks 1 to 4 on a lease (the first after each
	// change reads its block and takes the lease anew).
	EXPECT_GT (leased.leased, 150);
	EXPECT_EQ (leased.lost, unleased.lost);
	EXPECT_EQ (leased.mixed, unleased.mixed) << "blocks mixed, channel by channel";
	EXPECT_EQ (leased.silent, unleased.silent) << "silent blocks mixed, channel by channel";
	EXPECT_EQ (firstDifference (withLeases.left, without.left), -1) << "left output";
	EXPECT_EQ (firstDifference (withLeases.right, without.right), -1) << "right output";
	EXPECT_EQ (firstDifference (withLeases.peaks, without.peaks), -1) << "meters";
}

TEST (MixRecord, TheSilentPassGivesEachLeasedBlockThroughSwitchesLocatesAndNewTakes)
{
	// Records on their silence leases in a row, nothing handed over, go
	// through the silent pass (the run's questions once, the routes' zeros
	// and the counts in one loop; a bus channel the pass wrote first gets
	// no +0 pass after the senders): every output sample (its -0 and +0
	// too), meter, loss and block mixed, silent and leased is what each
	// record's own block on the lease gives, through the same stretches.
	LeaseCounts passed, own;
	const int64 before = KpxMixRecord::countSilentPassBlocks ();
	const Capture withPass = playSilentStretches (&KpxMixRecord::setSilentPasses, true, passed);
	const int64 inPass = KpxMixRecord::countSilentPassBlocks () - before;
	const Capture without = playSilentStretches (&KpxMixRecord::setSilentPasses, false, own);
	EXPECT_EQ (KpxMixRecord::countSilentPassBlocks () - before, inPass) << "the pass left out when off";
	// Most leased blocks in the pass (the first after a hand-over is the
	// record's own).
	EXPECT_GT (inPass, passed.leased / 2);
	EXPECT_LE (inPass, passed.leased);
	EXPECT_EQ (passed.leased, own.leased);
	EXPECT_EQ (passed.lost, own.lost);
	EXPECT_EQ (passed.mixed, own.mixed) << "blocks mixed, channel by channel";
	EXPECT_EQ (passed.silent, own.silent) << "silent blocks mixed, channel by channel";
	EXPECT_EQ (firstDifference (withPass.left, without.left), -1) << "left output";
	EXPECT_EQ (firstDifference (withPass.right, without.right), -1) << "right output";
	EXPECT_EQ (firstDifference (withPass.peaks, without.peaks), -1) << "meters";
}

namespace {

/** The scripts the frames leases and the bus's pass are played through:
 * tracks playing their takes, through locates back and ahead, a loop, a
 * punch in and out (monitoring on and off), a track muted and another
 * soloed mid-play, a take changed under the lease and loaded anew, frames
 * dropped and loaded again, and a take across the ring's end read in odd
 * blocks. */
enum PlayScript
{
	kSettled,
	kLocates,
	kLoop,
	kPunch,
	kMute,
	kSolo,
	kNewTake,
	kDropOutAndBack,
	kAcrossTheRingsEnd,
};

struct PlayCase
{
	PlayScript script;
	int32 block;
	int32 shift;
	/** The tracks' channels (2: stereo tracks into the stereo bus). */
	int32 channels = 1;
};

constexpr int32 kPlayTracks = 5;
constexpr int32 kPlayBlocks = 72;

const PlayCase kPlayCases[] = {
    {kSettled, kBlock, 0}, {kLocates, kBlock, 0}, {kLoop, kBlock, 0},
    {kPunch, kBlock, 0},   {kMute, kBlock, 0},    {kSolo, kBlock, 0},
    {kNewTake, kBlock, 0}, {kDropOutAndBack, kBlock, 0}, {kAcrossTheRingsEnd, 44, 4 * 44 + 5},
    {kSettled, kBlock, 0, 2}, {kLoop, kBlock, 0, 2}, {kMute, kBlock, 0, 2}, {kAcrossTheRingsEnd, 44, 3 * 44 + 7, 2},
};

float playSample (int32 track, int32 frame)
{
	// Track 4 falls silent for a stretch (+0: the silence map's), then
	// plays again: the frames lease gives way to the silence lease and
	// back.
	if (track == 4 && frame >= 20 * kBlock && frame < 34 * kBlock + 9)
		return 0.f;
	return float (std::sin (frame * 0.0025 * (track + 1)) * 0.3);
}

/** One script played with the switches as the caller set them: every
 * output sample and meter, and the counts. */
Capture playScript (const PlayCase& c, bool traps, LeaseCounts& counts)
{
	PlayingTracksRig rig (kPlayTracks, kFrames, kFrames + 64, c.block, playSample, c.channels);
	for (int32 t = 0; t < kPlayTracks; t++)
	{
		rig.channels[size_t (t)]->getVolumeValue ().setGain (finalGain (t));
		rig.channels[size_t (t)]->getProcessChannel ()->setMeterPosition (finalMeter (t));
		if (c.shift > 0)
		{
			rig.channels[size_t (t)]->getTimeBuffer ().fill (c.shift, kFrames);
			rig.channels[size_t (t)]->getTimeBuffer ().fill (0, c.shift);
		}
	}
	rig.root->resumeAllPending ();
	rig.step (4);
	auto locate = [&rig] (int64 to) {
		rig.timer->setReference (double (rig.driver.getDevicePosition ()) / PlayingTracksRig::kRate,
		                         double (to) / PlayingTracksRig::kRate);
	};
	locate (0);
	for (KPXAudioChannel* channel : rig.channels)
		if (KpxOpChannelVuSplitter* meter = channel->getProcessChannel ()->getMeterSplitter ())
			meter->resetPeaks ();
	if (traps)
		resetRealtimeTraps ();
	Capture out;
	for (int32 b = 0; b < kPlayBlocks; b++)
	{
		switch (c.script)
		{
		case kLocates:
			if (b == 20)
				locate (7 * kBlock + 5);
			if (b == 44)
				locate (90 * kBlock + 3);
			break;
		case kLoop:
			// Back to the loop's start every 9 blocks and a few frames.
			if (b > 0 && b % 9 == 0)
				locate (11 * kBlock + 13);
			break;
		case kPunch:
			if (b == 14)
				rig.channels[2]->setInputMonitoring (2);
			if (b == 30)
				rig.channels[2]->setInputMonitoring (0);
			break;
		case kMute:
			if (b == 12)
			{
				rig.channels[1]->applyMute (true);
				rig.root->resumeAllPending ();
			}
			if (b == 26)
			{
				rig.channels[1]->applyMute (false);
				rig.root->resumeAllPending ();
			}
			break;
		case kSolo:
			if (b == 16)
			{
				PSoloManager::instance ()->setSolo (rig.channels[3], true);
				rig.root->resumeAllPending ();
			}
			if (b == 33)
			{
				PSoloManager::instance ()->setSolo (rig.channels[3], false);
				rig.root->resumeAllPending ();
			}
			break;
		case kNewTake:
			if (b == 18)
			{
				// A take recorded over track 0 from a frame ahead on, loaded
				// anew while its blocks play from the lease.
				auto* samples = reinterpret_cast<float*> (rig.streams[0]->data.data ());
				for (int32 f = 25 * kBlock + 3; f < kFrames; f++)
					samples[f] = float (std::sin (f * 0.013) * 0.4);
				rig.channels[0]->getTimeBuffer ().fill (0, kFrames);
			}
			break;
		case kDropOutAndBack:
			if (b == 10)
				rig.channels[3]->getTimeBuffer ().invalidate ();
			if (b == 17)
				rig.channels[3]->getTimeBuffer ().fill (0, kFrames);
			break;
		default:
			break;
		}
		rig.step (1);
		takeBlock (rig, c.block, out);
	}
	if (traps)
		expectRealtimeTrapsSilent ();
	counts = countLeases (rig);
	return out;
}

/** Two plays of a script (a and b: the switches compared) give the same
 * outputs, meters, losses and blocks mixed, channel by channel. */
void expectSamePlays (const PlayCase& c, const Capture& a, const LeaseCounts& aCounts, const Capture& b,
                      const LeaseCounts& bCounts)
{
	EXPECT_EQ (aCounts.lost, bCounts.lost);
	EXPECT_EQ (aCounts.lost, c.script == kDropOutAndBack ? 7 * kBlock : 0);
	EXPECT_EQ (aCounts.mixed, bCounts.mixed) << "blocks mixed, channel by channel";
	EXPECT_EQ (aCounts.silent, bCounts.silent) << "silent blocks mixed, channel by channel";
	EXPECT_EQ (firstDifference (a.left, b.left), -1) << "left output";
	EXPECT_EQ (firstDifference (a.right, b.right), -1) << "right output";
	EXPECT_EQ (firstDifference (a.peaks, b.peaks), -1) << "meters";
}

/** A script played with a process-wide switch on (the traps watched)
 * and off, the switch on again after. */
struct PlayedBoth
{
	Capture on, off;
	LeaseCounts onCounts, offCounts;
};

PlayedBoth playBoth (const PlayCase& c, void (*setSwitch) (bool))
{
	PlayedBoth played;
	setSwitch (true);
	played.on = playScript (c, true, played.onCounts);
	setSwitch (false);
	played.off = playScript (c, false, played.offCounts);
	setSwitch (true);
	return played;
}

} // namespace

TEST (MixRecord, FramesLeasesGiveTheBlocksOfEachReadThroughLocatesLoopsPunchAndSwitches)
{
	// The records read the blocks of a stretch on a frames lease (no
	// stream, slot or silence map asked a block) and every output sample,
	// meter, loss and block mixed is what the records give reading each
	// block on its own, through the scripts above.
	Capture settled;
	for (const PlayCase& c : kPlayCases)
	{
		SCOPED_TRACE (testing::Message () << "script " << int32 (c.script) << ", block " << c.block << ", channels "
		                                  << c.channels);
		const PlayedBoth played = playBoth (c, &KpxMixRecord::setFramesLeases);
		if (c.script == kSettled && c.channels == 1)
			settled = played.on;
		EXPECT_EQ (played.offCounts.framesLeased, 0);
		// Most blocks of the five tracks on a lease (the first after each
		// change reads its block and takes the lease anew).
		EXPECT_GT (played.onCounts.framesLeased, kPlayBlocks * kPlayTracks / 2);
		expectSamePlays (c, played.on, played.onCounts, played.off, played.offCounts);
		if (c.channels == 1 && (c.script == kMute || c.script == kSolo || c.script == kNewTake))
		{
			EXPECT_NE (firstDifference (played.on.left, settled.left), -1) << "the switch is heard";
		}
	}
}

TEST (MixRecord, TheBusPassGivesEachRecordsBlocksThroughLocatesLoopsPunchAndSwitches)
{
	// The bus's pass checks the frames-leased records' blocks side by side
	// and mixes them after (the mono tracks into one bus channel in groups,
	// one pass over the frames): every output sample, meter, loss and block
	// mixed is what each record gives on its own, through the same scripts
	// (faders at unity and off it in one run, so groups end where the
	// scaling changes; blocks of 44 frames end the groups' pass with a
	// tail, blocks across the ring's end are cut where they wrap, the
	// first track writes the bus channels, stereo tracks go a route a
	// channel).
	for (const PlayCase& c : kPlayCases)
	{
		SCOPED_TRACE (testing::Message () << "script " << int32 (c.script) << ", block " << c.block << ", channels "
		                                  << c.channels);
		const PlayedBoth played = playBoth (c, &KpxMixRecord::setBusPasses);
		EXPECT_EQ (played.offCounts.passed, 0);
		EXPECT_EQ (played.offCounts.grouped, 0);
		EXPECT_EQ (played.onCounts.framesLeased, played.offCounts.framesLeased);
		// Most blocks of the five tracks in the pass, and most of those in
		// groups (the first track's, the stereo tracks' and those across
		// the ring's end too).
		EXPECT_GT (played.onCounts.passed, kPlayBlocks * kPlayTracks / 2);
		EXPECT_GT (played.onCounts.grouped, played.onCounts.passed * 3 / 4);
		expectSamePlays (c, played.on, played.onCounts, played.off, played.offCounts);
	}
}

TEST (MixRecord, TheSteadyPassGivesTheBusPassesBlocksThroughLocatesLoopsPunchAndSwitches)
{
	// Records whose last blocks found them quiet go through the steady
	// pass (the run's checks once, each record's in one loop with its read
	// and a group's mix): every output sample, meter, loss and block mixed,
	// passed and grouped is what the bus's pass gives, through the same
	// scripts (a hand-over, a locate, a switch or a new take sends the
	// records back to the bus's pass for a block; blocks across the ring's
	// end are cut where they wrap; stereo tracks go a route a channel;
	// blocks of 100 frames, above the side-by-side reads' longest, look at
	// each record's samples right after its read).
	// The meters read each block and reset after each, then held three
	// blocks between resets (the steady pass leaves a meter alone where it
	// holds the block's peak already; a reset must bring its raise back).
	std::vector<PlayCase> cases (std::begin (kPlayCases), std::end (kPlayCases));
	cases.push_back ({kSettled, 100, 0});
	cases.push_back ({kLoop, 100, 0});
	cases.push_back ({kSettled, 100, 0, 2});
	const size_t each = cases.size ();
	const std::vector<PlayCase> once = cases;
	cases.insert (cases.end (), once.begin (), once.end ());
	for (size_t i = 0; i < cases.size (); i++)
	{
		const PlayCase& c = cases[i];
		sPeakResetBlocks = i < each ? 1 : 3;
		SCOPED_TRACE (testing::Message () << "script " << int32 (c.script) << ", block " << c.block << ", channels "
		                                  << c.channels << ", peaks reset every " << sPeakResetBlocks << " blocks");
		const int64 before = KpxMixRecord::countSteadyBlocks ();
		const PlayedBoth played = playBoth (c, &KpxMixRecord::setSteadyPasses);
		const int64 steady = KpxMixRecord::countSteadyBlocks () - before;
		// Most blocks of the five tracks in the steady pass (the unity
		// track's run of one, the others' run of four).
		EXPECT_GT (steady, kPlayBlocks * kPlayTracks / 2);
		EXPECT_LE (steady, played.onCounts.passed);
		EXPECT_EQ (played.onCounts.passed, played.offCounts.passed);
		EXPECT_EQ (played.onCounts.grouped, played.offCounts.grouped);
		EXPECT_EQ (played.onCounts.framesLeased, played.offCounts.framesLeased);
		expectSamePlays (c, played.on, played.onCounts, played.off, played.offCounts);
	}
	sPeakResetBlocks = 1;
}
