#include "engine/operators/kpxsendpass.h"

#include "engine/graph/kpxrealtimescope.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/sendpasslane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace EngineTest;

namespace {

/** The automation and the switches of block b, the same for both lanes. */
void automate (KpxOpChannelSplitter* splitter, int32 block, std::vector<float>* levels)
{
	for (int32 t = 0; t < kLaneTaps; t++)
	{
		const float level = 0.2f + 0.11f * static_cast<float> ((block * 3 + t * 5) % 9);
		if (levels)
			levels->push_back (level);
		else
			splitter->setTapLevel (t, level);
	}
	// On at the start, tap 1 off for a while (fade out, hold, suspend) and
	// on again (fade in), tap 3 off for good after a few blocks.
	for (int32 t = 0; t < kLaneTaps; t++)
	{
		bool on = true;
		if (t == 1)
			on = block < 3 || block >= 7;
		if (t == 3)
			on = block < 5;
		splitter->setTapEnabled (t, on);
	}
}

void expectSameBlock (const SendLane& own, const SendLane& flat, int32 block)
{
	const size_t bytes = static_cast<size_t> (own.frames) * sizeof (float);
	for (int32 c = 0; c < own.channels; c++)
	{
		EXPECT_EQ (std::memcmp (own.main (c), flat.main (c), bytes), 0) << "main " << c << " block " << block;
		for (int32 t = 0; t < kLaneTaps; t++)
			EXPECT_EQ (std::memcmp (own.tap (t, c), flat.tap (t, c), bytes), 0)
			    << "tap " << t << " channel " << c << " block " << block;
	}
	for (int32 t = 0; t < kLaneTaps; t++)
	{
		EXPECT_EQ (own.splitter->getHoldBlocks (t), flat.splitter->getHoldBlocks (t)) << "tap " << t << " block " << block;
		EXPECT_EQ (own.splitter->isTapPatcherSuspended (t), flat.splitter->isTapPatcherSuspended (t))
		    << "tap " << t << " block " << block;
	}
	auto* ownMeter = dynamic_cast<KpxOpChannelVuSplitter*> (own.splitter);
	auto* flatMeter = dynamic_cast<KpxOpChannelVuSplitter*> (flat.splitter);
	for (int32 c = 0; ownMeter && flatMeter && c < own.channels; c++)
		EXPECT_EQ (ownMeter->getPeak (c), flatMeter->getPeak (c)) << "peak " << c << " block " << block;
}

} // namespace

// The pass against each splitter's own walk, block after block with moving
// levels, taps fading in and out, holds and suspensions: the same samples,
// peaks and tap states bit for bit, also across a resolution the schedule
// did not see and after it is made anew, and across blocks a splitter does
// not run (its channel skipped for silence or missed the block: no taps
// either); the blocks allocate nothing and take no lock.
TEST (SendPass, RunsTheTapsOfItsSplittersAsTheirOwnBlocksDo)
{
	struct Case
	{
		const char* what;
		LaneKind kind;
		int32 channels;
		bool live;
		bool skips; ///< blocks 4 and 5 run the pass alone
	};
	const Case cases[] = {
	    {"vu mono", LaneKind::vu, 1, true, false},
	    {"vu stereo", LaneKind::vu, 2, true, false},
	    {"metering stereo", LaneKind::metering, 2, true, false},
	    {"plain splitter", LaneKind::plain, 1, true, false},
	    {"silent input", LaneKind::vu, 2, false, false},
	    {"skipped blocks, vu", LaneKind::vu, 2, true, true},
	    {"skipped blocks, plain", LaneKind::plain, 1, true, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		if (hasAllocationTrap ())
			resetTrappedAllocations ();
		if (hasLockProbe ())
			resetRealtimeLockCalls ();
		SendLane own (c.kind, c.channels, c.live);
		SendLane flat (c.kind, c.channels, c.live);
		KpxSendPass pass;
		ASSERT_EQ (pass.schedule ({flat.splitter}), 1);
		EXPECT_EQ (flat.splitter->getSendPass (), &pass);
		EXPECT_EQ (pass.countSends (), kLaneTaps);
		for (int32 block = 0; block < 12; block++)
		{
			if (block == 8)
			{
				// Resolved again behind the schedule's back: the splitter's
				// own walk runs from the pass until block 10 schedules anew.
				own.resolveAll ();
				flat.resolveAll ();
			}
			if (block == 10)
			{
				ASSERT_EQ (pass.schedule ({flat.splitter}), 1);
			}
			own.prepare (block);
			flat.prepare (block);
			automate (own.splitter, block, nullptr);
			std::vector<float> levels;
			automate (flat.splitter, block, &levels);
			{
				KpxRealtimeScope audio;
				pass.setLevels (levels.data (), static_cast<int32> (levels.size ()));
				if (!c.skips || block < 4 || block > 5)
				{
					own.splitter->process ();
					flat.splitter->process ();
				}
				pass.process ();
			}
			expectSameBlock (own, flat, block);
		}
		// The blocks allocate nothing and take no lock.
		if (hasAllocationTrap ())
		{
			EXPECT_EQ (countTrappedAllocations (), 0);
		}
		if (hasLockProbe ())
		{
			EXPECT_EQ (countRealtimeLockCalls (), 0);
		}
		pass.clear ();
		EXPECT_EQ (flat.splitter->getSendPass (), nullptr);
	}
}

// What the pass takes and gives back: splitters that scale their input in
// place, null and duplicates stay out; one in another pass stays there; a
// splitter left out of a new schedule, or the pass going, hands the taps
// back; a splitter that goes leaves the schedule.
TEST (SendPass, TakesOnlySplittersThatKeepTheirInputAndGivesThemBack)
{
	SendLane first (LaneKind::vu, 1, true);
	SendLane second (LaneKind::plain, 2, true);
	auto* volume = first.add (new KpxOpChannelVolumeSplitter ("pre splitter", 2));
	auto* vuVolume = first.add (new KpxOpChannelVuVolumeSplitter ("vu volume", 2));
	EXPECT_FALSE (volume->keepsInput ());
	EXPECT_FALSE (vuVolume->keepsInput ());
	{
		KpxSendPass pass;
		EXPECT_EQ (pass.schedule ({first.splitter, nullptr, volume, vuVolume, first.splitter, second.splitter}), 2);
		EXPECT_EQ (pass.countSends (), 2 * kLaneTaps);
		EXPECT_EQ (volume->getSendPass (), nullptr);

		KpxSendPass other;
		EXPECT_EQ (other.schedule ({first.splitter}), 0);
		EXPECT_EQ (first.splitter->getSendPass (), &pass);

		EXPECT_EQ (pass.schedule ({second.splitter}), 1);
		EXPECT_EQ (first.splitter->getSendPass (), nullptr);
		EXPECT_EQ (second.splitter->getSendPass (), &pass);
		EXPECT_EQ (other.schedule ({first.splitter}), 1);

		// A splitter that goes takes itself out (the pass runs on without it).
		auto* passing = new KpxOpChannelVuSplitter ("gone", 2);
		passing->applyArrangements (genericArrangement (2), genericArrangement (2));
		EXPECT_EQ (pass.schedule ({second.splitter, passing}), 2);
		passing->release ();
		ASSERT_EQ (pass.getSplitters ().size (), 1u);
		EXPECT_EQ (pass.countSends (), kLaneTaps);
		pass.process ();
	}
	EXPECT_EQ (second.splitter->getSendPass (), nullptr);
	EXPECT_EQ (first.splitter->getSendPass (), nullptr);
}
