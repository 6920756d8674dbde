// Takes while a real-time worker falls too far behind: with more than one
// processing thread, a worker held back 8 blocks is an overload, and the
// block that finds it so is not run. Its input is kept with the blocks of
// the overload's stop and run once the idle step has rebuilt: every take
// holds every frame in place. Only where the kept input is full is there a
// gap, of exactly the blocks that found no room, told once.
#include "engine/record/kpxrecorder.h"

#include "engine/graph/kpxmultiprocessing.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecordtestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace recordtest;

TEST (RecordTakesOverload, AWorkerHeldBackEightBlocksCostsTheTakesNothing)
{
	constexpr int32 kBlock = 64;
	constexpr double kRate = 48000;
	struct Case
	{
		const char* name;
		bool holdFull; ///< the overload outlasts the kept input
	};
	for (const Case& c : {Case {"kept", false}, Case {"kept input full", true}})
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = 2, .block = kBlock, .rate = kRate, .processors = 3});
		KpxProcessRoot& root = *rig.rig.root;
		ASSERT_EQ (root.getWorkerCount (), 2);
		rig.run (9600);
		// The ring of kept input, made at an idle step once the callbacks
		// have shown the device's pins.
		root.resumeAllPending ();
		const double in = rig.now () - 0.05;
		rig.punchIn (in);
		rig.run (4800);
		ASSERT_EQ (root.countOverloads (), 0);

		// The worker stays at its ring slot (after the block it may already
		// wait at the barrier for): the callbacks run its jobs for seven
		// blocks, the eighth finds it a ring behind.
		KpxRealtimeThread& worker = *root.getWorker (0);
		worker.setStalled (true);
		int32 stepped = 0;
		for (; stepped < 9 && !root.isOverloaded (); stepped++)
			rig.rig.driver.step (1);
		EXPECT_GE (stepped, 8);
		EXPECT_TRUE (root.isOverloaded ());
		EXPECT_EQ (root.countOverloads (), 1);
		EXPECT_EQ (rig.rig.environment.overloadReports.load (), 1);
		// The device goes on while the overload stands: its blocks are kept,
		// past the ring's 4 s in the second case.
		const int64 heldFrames = int64 (kRate * KpxProcessRoot::kInputHoldLimitMs / 1000) / kBlock * kBlock;
		const int32 more = c.holdFull ? int32 (heldFrames / kBlock) + 10 : 40;
		rig.rig.driver.step (more);
		EXPECT_TRUE (root.isKeepingInput ());
		// The idle step rebuilds; the kept blocks are fed through the graph.
		worker.setStalled (false);
		root.resumeAllPending ();
		EXPECT_FALSE (root.isOverloaded ());
		// A callback feeds a few kept blocks within its budget: the engine
		// catches up with the device in some seconds of device time.
		for (int32 i = 0; i < 400 && root.isKeepingInput (); i++)
			rig.run (64 * kBlock);
		EXPECT_FALSE (root.isKeepingInput ());
		rig.run (4800);

		const int64 lost = root.countHoldOverflows () * kBlock;
		if (c.holdFull)
			EXPECT_GT (lost, 0);
		else
			EXPECT_EQ (lost, 0) << "the refused block and the overload's are kept";
		const double out = rig.now ();
		rig.punchOut (out);
		EXPECT_FALSE (rig.recorder.isAborting ());
		EXPECT_EQ (rig.recorder.countToldErrors (), 0);
		EXPECT_EQ (rig.recorder.countToldGaps (), lost > 0 ? 1 : 0);
		EXPECT_EQ (rig.messages,
		           lost > 0 ? std::vector<std::string> {KPXRecorder::kStoodStillMessage} : std::vector<std::string> {});
		std::vector<std::pair<std::string, int32>> takes;
		for (int32 i = 0; i < 2; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			takes.push_back ({channel.getFinishedTakes ()[0], i});
			EXPECT_EQ (channel.getGapFrames (), lost);
		}
		const int64 length = int64 (std::ceil (out * kRate - 1e-9)) - punchFrameOf (in);
		for (const TakeCheck& check : checkTakes (takes))
		{
			EXPECT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.frames, length);
			EXPECT_EQ (check.wrong, 0);
			EXPECT_EQ (check.silent, lost);
			EXPECT_EQ (check.exact + check.silent, check.frames);
		}
	}
}
