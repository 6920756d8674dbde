#include "engine/record/kpxrecorder.h"

#include "engine/record/kpxchannelrecord.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxrecordtestsupport.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/taketestsupport.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "core/fthread.h"
#include "core/fworkerthread.h"
#include "transport/tgtransport.h"
#include "vdtest/filesizelimit.h"
#include "vdtest/smallvolume.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include <sys/statvfs.h>

using namespace recordtest;

namespace
{
std::string describe (const TakeCheck& c)
{
	return "frames " + std::to_string (c.frames) + " exact " + std::to_string (c.exact) + " silent " +
	       std::to_string (c.silent) + " wrong " + std::to_string (c.wrong) + " " + c.error;
}

/** Punches out now; the recording ran on to the end, its gap told once, and
 * every take of the rig holds every frame from the punch-in in place but
 * exactly silent frames of silence. The independent reader's findings. */
std::vector<TakeCheck> expectWholeTakes (RecordRig& rig, double in, int64 silent)
{
	const double out = rig.now ();
	rig.punchOut (out);
	EXPECT_FALSE (rig.recorder.isAborting ());
	EXPECT_EQ (rig.recorder.countToldErrors (), 0);
	EXPECT_EQ (rig.recorder.countToldGaps (), silent > 0 ? 1 : 0); // the silence, once
	std::vector<std::pair<std::string, int32>> takes;
	for (int32 i = 0; i < int32 (rig.channels.size ()); i++)
	{
		if (rig.channels[size_t (i)]->getFinishedTakes ().size () != 1u)
		{
			ADD_FAILURE () << "take " << i << ": " << rig.channels[size_t (i)]->getFinishedTakes ().size () << " files";
			return {};
		}
		takes.push_back ({rig.channels[size_t (i)]->getFinishedTakes ()[0], i});
	}
	const auto checks = checkTakes (takes);
	const int64 length = int64 (std::ceil (out * 48000 - 1e-9)) - punchFrameOf (in);
	for (const TakeCheck& check : checks)
	{
		EXPECT_TRUE (check.error.empty ()) << check.error;
		EXPECT_EQ (check.frames, length) << describe (check);
		EXPECT_EQ (check.wrong, 0) << describe (check);
		EXPECT_EQ (check.silent, silent) << describe (check);
		EXPECT_EQ (check.exact + check.silent, check.frames) << describe (check);
	}
	return checks;
}

/** A fifth of a second of input, then a take punched in 0.05 s back and
 * recorded for a tenth of a second; answers the punch-in. */
double punchInAndRecord (RecordRig& rig, int32 blocksPerPass = 8)
{
	rig.run (9600);
	const double in = rig.now () - 0.05;
	rig.punchIn (in);
	rig.run (4800, blocksPerPass);
	return in;
}

/** How many times a text is in a log. */
int32 countIn (const std::string& log, const std::string& text)
{
	int32 n = 0;
	for (size_t at = log.find (text); at != std::string::npos; at = log.find (text, at + 1))
		n++;
	return n;
}
} // namespace

// N inputs at a block size become takes punched in and out: every frame from
// the punch-in to the punch-out, in place, through a graph rebuild and a
// device dropout mid-take (silence of exactly their length there).
TEST (RecordTakes, PunchedTakesHoldEveryFrameInPlace)
{
	struct Case
	{
		int32 inputs, block;
	} cases[] = {{1, 64}, {8, 256}, {64, 64}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.inputs << " inputs, " << c.block << " frames");
		RecordRig rig ({.inputs = c.inputs, .block = c.block});
		rig.run (48000);
		const double in = rig.now () - 0.25;
		rig.punchIn (in);
		for (auto& channel : rig.channels)
			ASSERT_TRUE (channel->isRecording ());
		rig.run (24000);
		rig.rebuild ();
		rig.run (24000);
		rig.rig.driver.skip (300); // the device loses 300 frames
		rig.run (24000);
		const double out = rig.now ();
		rig.punchOut (out);
		std::vector<std::pair<std::string, int32>> takes;
		for (int32 i = 0; i < c.inputs; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			EXPECT_FALSE (channel.isRecording ());
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			takes.push_back ({channel.getFinishedTakes ()[0], i});
		}
		const auto checks = checkTakes (takes);
		const int64 length = int64 (std::ceil (out * 48000 - 1e-9)) - punchFrameOf (in);
		for (int32 i = 0; i < c.inputs; i++)
		{
			const TakeCheck& check = checks[size_t (i)];
			ASSERT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.frames, length) << describe (check);
			EXPECT_EQ (check.wrong, 0) << describe (check);
			EXPECT_EQ (check.first, punchFrameOf (in) % (1 << 18)) << describe (check);
			// The rebuild's frames and the dropout's are silence; the rest exact.
			EXPECT_EQ (check.silent, rig.channels[size_t (i)]->getGapFrames ()) << describe (check);
			EXPECT_GE (check.silent, 300) << describe (check);
			EXPECT_EQ (check.exact + check.silent, check.frames) << describe (check);
		}
		EXPECT_EQ (rig.recorder.countToldGaps (), 1);
		EXPECT_EQ (rig.recorder.countToldErrors (), 0);
	}
}

// The log tells a loss by its whole length, however many writes its silence
// takes (a write holds at most kFramesPerWrite frames): the engineer matches
// it against the take's run of silence.
TEST (RecordTakes, TheLogTellsALossByItsWholeLength)
{
	for (const int64 lost : {int64 (300), int64 (21000), int64 (3 * KpxChannelRecord::kFramesPerWrite + 5)})
	{
		SCOPED_TRACE (testing::Message () << lost << " frames lost");
		RecordRig rig ({.inputs = 2, .block = 64});
		const double in = punchInAndRecord (rig);
		testing::internal::CaptureStderr ();
		rig.rig.driver.skip (lost);
		rig.run (4800);
		expectWholeTakes (rig, in, lost);
		const std::string log = testing::internal::GetCapturedStderr ();
		// One line with the whole length, by the first take that found it;
		// the takes that share it named once they are done (a line each
		// take before: 128 equal lines for 128 takes).
		const std::string length = std::to_string (lost) + " frames of silence at engine position ";
		EXPECT_EQ (countIn (log, "recording: " + length), 1) << log;
		EXPECT_EQ (countIn (log, "recording: the same " + length), 1) << log;
		EXPECT_EQ (countIn (log, " in 2 takes, In 1 to In 2\n"), 1) << log;
		EXPECT_EQ (countIn (log, "frames of silence"), 2) << log;
	}
}

// A dropout whose block comes late (a loaded machine's wake-up) before the
// takes are placed: every take begins at the punch-in's own device frame and
// holds the dropout as silence of exactly the frames skipped. The clock tied
// itself again from the late block's system time, and a take placed by a
// ring's block after the dropout began that lateness before the punch-in,
// while one placed by a block before it did not (the takes of one recording
// ended apart).
TEST (RecordTakes, ALateBlockAfterADropoutMovesNoTakesPunchIn)
{
	constexpr int64 kLost = 640;
	constexpr int64 kLateFrames = 30;
	RecordRig rig ({.inputs = 2, .block = 64});
	rig.run (9600);
	const double in = rig.now () + 0.02; // not yet delivered: placed after the dropout
	rig.punchIn (in);
	rig.rig.driver.skip (kLost);
	rig.rig.driver.arriveLate (kLateFrames * 1000000000 / 48000);
	rig.run (4800);
	const auto checks = expectWholeTakes (rig, in, 0);
	ASSERT_EQ (checks.size (), 2u);
	for (const TakeCheck& check : checks)
		EXPECT_EQ (check.first, punchFrameOf (in) % (1 << 18)) << describe (check);
}

// The take frame limit (the display walks' test switch): a take holding more
// frames than the limit asks for a new file; the largest limit the switch
// takes leaves the format's own size in force (its margin added to it once
// overflowed, and every take then asked for a new file at every write).
TEST (RecordTakes, TheTakeFrameLimitSplitsPastItAndTheLargestIsTheFormats)
{
	struct Case
	{
		int64 limit;
		bool full;
	};
	for (const Case c : {Case {4800, true}, Case {std::numeric_limits<int64>::max (), false}, Case {0, false}})
	{
		SCOPED_TRACE (testing::Message () << "limit " << c.limit);
		KpxChannelRecord::setTakeFrameLimit (c.limit);
		RecordRig rig ({.inputs = 1, .block = 64});
		punchInAndRecord (rig);
		ASSERT_GT (rig.channels[0]->getWrittenFrames (), 4800);
		EXPECT_EQ (rig.channels[0]->nearlyFull (), c.full);
		KpxChannelRecord::setTakeFrameLimit (0);
		rig.punchOut (rig.now ());
	}
}

// Processing stands still (a graph edit) and the first block after it comes
// after a device dropout: two losses back to back before one run, each told
// by its own cause and length (the dropout's frames were once written and
// logged as part of the stand-still, and the notice counted one loss).
TEST (RecordTakes, AStandStillThenADropoutAreTwoLossesEachWithItsLength)
{
	RecordRig rig ({.inputs = 2, .block = 64});
	const double in = punchInAndRecord (rig);
	testing::internal::CaptureStderr ();
	rig.rig.root->setKeepsInputWhileStill (false); // the edit's frames are a gap
	rig.rig.root->beginGraphEdit ();
	rig.rig.driver.step (3);   // 192 frames the graph does not process
	rig.rig.driver.skip (300); // and the next block comes 300 frames late
	rig.rig.root->markGraphChanged ();
	rig.rig.root->resumeAllPending ();
	rig.run (4800);
	expectWholeTakes (rig, in, 192 + 300);
	const std::string log = testing::internal::GetCapturedStderr ();
	// The takes' first loss is logged once, the takes sharing it named in
	// one line when they are done; the second is logged once, with its
	// number.
	EXPECT_EQ (countIn (log, "recording: 192 frames of silence at engine position"), 1) << log;
	EXPECT_EQ (countIn (log, "(processing stood still)"), 1) << log;
	EXPECT_EQ (countIn (log, "recording: the same 192 frames of silence at engine position "), 1) << log;
	EXPECT_EQ (countIn (log, " in 2 takes, In 1 to In 2\n"), 1) << log;
	EXPECT_EQ (countIn (log, "recording: loss 2 of this recording: 300 frames of silence"), 1) << log;
	EXPECT_EQ (countIn (log, "(the device skipped them)"), 1) << log;
	EXPECT_EQ (countIn (log, "frames of silence"), 3) << log;
	for (auto& channel : rig.channels)
		EXPECT_EQ (channel->getGapFrames (), 192 + 300);
	// Told once, in the first cause's words, the count then two.
	EXPECT_EQ (rig.messages.size (), 1u);
	EXPECT_EQ (rig.recorder.countRecordingLosses (), 2);
	ASSERT_FALSE (rig.lossCounts.empty ());
	EXPECT_EQ (rig.lossCounts.back (), 2);
}

// A loaded machine: the device drops block after block while the writer is
// held up (no pass), far more runs than a block-log entry holds, then the
// writer catches up in passes. Every frame the device delivered is in the
// take in place, every dropped one silence of its length; nothing stops.
TEST (RecordTakes, AWriterBehindManyDropoutsKeepsEveryFrame)
{
	struct Case
	{
		int32 dropouts, blocksBetween;
	} cases[] = {{12, 1}, {200, 2}, {600, 1}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.dropouts << " dropouts " << c.blocksBetween << " blocks apart");
		RecordRig rig ({.inputs = 4, .block = 64});
		const double in = punchInAndRecord (rig);
		int64 skipped = 0;
		for (int32 d = 0; d < c.dropouts; d++)
		{
			const int64 lost = 64 + d % 5; // whole blocks and odd frames
			rig.rig.driver.skip (lost);
			rig.rig.driver.step (c.blocksBetween);
			skipped += lost;
		}
		ASSERT_LT (int64 (c.dropouts) * c.blocksBetween * 64, rig.buses[0]->getRingFrames () - 4800);
		rig.run (4800);
		expectWholeTakes (rig, in, skipped);
		EXPECT_EQ (rig.messages.size (), 1u);
		// Told once; every later dropout counted into that notice by the
		// idle steps, the last count all of them.
		EXPECT_EQ (rig.recorder.countRecordingLosses (), c.dropouts);
		ASSERT_FALSE (rig.lossCounts.empty ());
		EXPECT_EQ (rig.lossCounts.back (), c.dropouts);
		EXPECT_TRUE (std::is_sorted (rig.lossCounts.begin (), rig.lossCounts.end ()));
		EXPECT_EQ (std::adjacent_find (rig.lossCounts.begin (), rig.lossCounts.end ()), rig.lossCounts.end ())
		    << "each count told once";
		// The next recording counts from its own first loss.
		rig.punchIn (rig.now ());
		EXPECT_EQ (rig.recorder.countRecordingLosses (), 0);
		rig.punchOut (rig.now () + 0.05);
	}
}

// A burst of late blocks: every block of a long stretch comes a block late
// (the device drops a block before each). At the smallest block size, the
// writer held up through it: more runs than the ring's frames hold at 32
// frames each (the run log forgot runs whose frames were in the ring, and
// every take ended with "Too many tracks recording"). With the passes going
// on and the clock tied again by the next late block before each pass (as
// when the audio thread is behind): every take is placed during the burst
// (waiting for a block of the newest tie never placed them, and the burst
// outlasting the ring overwrote their punch-in). Every take keeps every
// delivered frame in place and exactly the lost frames as silence, the gap
// is told once and the recording runs on.
TEST (RecordTakes, ABurstOfLateBlocksLeavesExactGapsOnEveryTake)
{
	struct Case
	{
		int32 block;
		bool tiedAgainBeforeEachPass;
	} cases[] = {{16, false}, {64, false}, {256, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.block << " frames" << (c.tiedAgainBeforeEachPass ? ", passes" : ""));
		RecordRig rig ({.inputs = 4, .block = c.block});
		rig.run (9600);
		const double in = rig.now () - 0.05;
		rig.punchIn (in);
		const int32 ring = rig.buses[0]->getRingFrames ();
		int32 late = ring / c.block + 100; // outlasting the ring
		if (!c.tiedAgainBeforeEachPass)
		{
			rig.run (4800);
			// More runs than a log of one run per 32 frames of ring held at
			// 16 frames, well inside the ring.
			late = c.block < 32 ? ring / 32 + 200 : 1500;
			ASSERT_LT (int64 (late) * c.block + 9600, ring);
		}
		// The counter of pin 0 is zero at device position 2^18, as silence
		// is: that frame is one the device delivers.
		if (((int64 (1) << 18) - rig.rig.driver.getDevicePosition ()) / c.block % 2 == 0)
			rig.run (c.block);
		for (int32 b = 0; b < late; b++)
		{
			rig.rig.driver.skip (c.block);
			rig.rig.driver.step (1);
			if (c.tiedAgainBeforeEachPass)
			{
				rig.rig.timer->invalidate (); // the next late block's clock update
				rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
			}
		}
		rig.run (4800);
		// Placed during the burst, by a clock tied again from the system time
		// (which the virtual clock rounds down to a frame): every take alike,
		// at most a frame from the punch-in.
		const auto checks = expectWholeTakes (rig, in, int64 (late) * c.block);
		for (const TakeCheck& check : checks)
		{
			EXPECT_EQ (check.first, checks[0].first) << describe (check);
			EXPECT_NEAR (double (check.first), double (punchFrameOf (in) % (1 << 18)),
			             c.tiedAgainBeforeEachPass ? 1. : 0.)
			    << describe (check);
		}
	}
}

// A take that has caught up is written in batches: a pass after every
// device block writes each take every kBatchFrames (or kBatchMs) rather than
// once a block, and a stop writes the rest at once. Every frame in place.
TEST (RecordTakes, CaughtUpTakesAreWrittenInBatchesNotPerBlock)
{
	RecordRig rig ({.inputs = 4, .block = 64});
	const double in = punchInAndRecord (rig);
	std::vector<int64> before;
	for (auto& channel : rig.channels)
		before.push_back (channel->countFileWrites ());
	constexpr int32 kBlocks = 600; // 38,400 frames, a pass after each
	const auto started = std::chrono::steady_clock::now ();
	rig.run (int64 (kBlocks) * 64, 1);
	const int64 elapsedMs =
	    std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now () - started).count ();
	// A write a batch of frames, or one when kBatchMs passed since the last
	// (the wait a loaded machine's slow passes reach): never more, and
	// never one a block while the passes run quicker than kBatchMs.
	const int64 batches = int64 (kBlocks) * 64 / KpxChannelRecord::kBatchFrames;
	const int64 bound = std::min<int64> (batches + elapsedMs / KpxChannelRecord::kBatchMs + 2, kBlocks / 2);
	for (size_t i = 0; i < rig.channels.size (); i++)
	{
		const int64 writes = rig.channels[i]->countFileWrites () - before[i];
		EXPECT_GT (writes, 0);
		EXPECT_LE (writes, bound) << "take " << i << ", " << elapsedMs << " ms for " << kBlocks << " blocks";
	}
	expectWholeTakes (rig, in, 0);
}

// The passes leave a take waiting for its batch alone (no lock, no look at
// its ring) until its time or its frames can have come; a change of what the
// wait relies on ends it at once. The pass's call (writeWhenDue) by hand,
// blocks apart: a smaller batch, whose frames one block brings, is written
// at once, and a stop on its way ends the take at the stop. Every frame in
// place.
TEST (RecordTakes, AChangeEndsATakesWaitForItsBatchAtOnce)
{
	RecordRig rig ({.inputs = 2, .block = 64});
	const double in = punchInAndRecord (rig, 1);
	KpxChannelRecord& take = *rig.channels[0];
	take.setWriteBatch (64);
	rig.rig.driver.step (1);
	EXPECT_TRUE (take.writeWhenDue (hostTimeNanoseconds () / 1000000));
	take.setWriteBatch (KpxChannelRecord::kBatchFrames);
	rig.rig.driver.step (1);
	// Waiting (the block just written, a block in the ring), but for a
	// machine that stood still for the batch's time meanwhile.
	const int64 writes = take.countFileWrites ();
	take.writeWhenDue (hostTimeNanoseconds () / 1000000);
	take.setRecordEnd (rig.now ());
	take.writeWhenDue (hostTimeNanoseconds () / 1000000);
	EXPECT_TRUE (take.hasState (KpxChannelRecord::kEndReached)) << take.countFileWrites () - writes << " writes";
	expectWholeTakes (rig, in, 0);
}

// Graph edits while a take records, each standing processing still while
// the device delivers blocks: a track added, an input changed, a plug-in
// inserted on a recording track. The input of those blocks is kept and fed
// through the new graph afterwards (the engine catching up a few blocks a
// callback): every take holds every frame from its punch-in in place, with
// no silence and no gap told. An edit longer than the hold keeps what fits:
// exactly the blocks past it are silence, told once, and the rest is exact.
// An edit of 2.1 s of device time is kept whole: the longest stop a
// session's tracks made on a loaded machine took (with a second kept, every
// take held the rest as silence).
TEST (RecordTakes, ARerouteDuringATakeLosesNoFrame)
{
	struct Case
	{
		int32 inputs, block, editBlocks;
		bool pastTheHold = false;
	} cases[] = {{4, 64, 3}, {8, 256, 12}, {4, 64, 40}, {4, 64, 1575}, {2, 64, 0, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.inputs << " inputs, " << c.block << " frames, " << c.editBlocks
		                                  << " blocks an edit" << (c.pastTheHold ? ", past the hold" : ""));
		RecordRig rig ({.inputs = c.inputs, .block = c.block});
		KpxProcessRoot& root = *rig.rig.root;
		const double in = punchInAndRecord (rig);
		// Each edit stops the root, changes the graph while the device goes
		// on, and ends at the idle step.
		auto edit = [&] (int32 blocks, auto change) {
			root.beginGraphEdit ();
			change ();
			rig.rig.driver.step (blocks);
			root.markGraphChanged ();
			root.resumeAllPending ();
			// The engine catches up with the device (a few blocks a
			// callback); after a long edit with fewer passes (each waits).
			rig.run (std::max<int64> (4800, int64 (blocks) * c.block), blocks > 100 ? 64 : 8);
		};
		const int64 heldBefore = root.countHeldBlocks ();
		if (c.pastTheHold)
		{
			const int32 blocks = 48000 * KpxProcessRoot::kInputHoldLimitMs / 1000 / c.block + 50;
			edit (blocks, [] {});
			const int64 lost = root.countHoldOverflows ();
			EXPECT_EQ (root.countHeldBlocks () - heldBefore, blocks - 50);
			EXPECT_EQ (lost, 50);
			// The engine catches up with the device before the punch-out (at
			// one block a callback at the least).
			rig.run (int64 (blocks + 50) * c.block, 64);
			expectWholeTakes (rig, in, lost * c.block);
			continue;
		}
		// A track added (not armed), its input changed, a plug-in inserted
		// on a recording track.
		KpxProcessUnit* added = nullptr;
		edit (c.editBlocks, [&] { added = rig.addTrack (0); });
		edit (c.editBlocks, [&] { rig.changeInput (added, 1); });
		edit (c.editBlocks, [&] { rig.insertPlugIn (1); });
		EXPECT_EQ (root.countHeldBlocks () - heldBefore, 3 * c.editBlocks);
		EXPECT_EQ (root.countHoldOverflows (), 0);
		expectWholeTakes (rig, in, 0);
		for (int32 i = 0; i < c.inputs; i++)
			EXPECT_EQ (rig.channels[size_t (i)]->getGapFrames (), 0);
	}
}

// Every take of a recording whose input delivered the whole pre-record
// starts it at one frame, so all of them have one length, also when the
// writer reaches the punch-in late (a loaded machine, the first pass of a
// recording writing the pre-record of each take in turn). A track whose
// recorder was rebuilt shortly before the punch-in (its ring emptied)
// holds what its input delivered since, and costs the others none of
// theirs.
TEST (RecordTakes, EveryTakeOfARecordingStartsItsPreRecordAtOneFrame)
{
	struct Case
	{
		const char8* name;
		bool rebuild;
		double writerLate; ///< seconds the device runs past the punch-in before the first pass
	} cases[] = {{"nothing rebuilt", false, 0.1},
	             {"a recorder rebuilt 0.4 s before the punch-in", true, 0.1},
	             {"the writer late by more than half a second", false, 0.6}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = 3, .block = 256, .preRecordSeconds = 1.0});
		rig.run (96000);
		if (c.rebuild)
		{
			rig.rig.root->beginGraphEdit ();
			rig.buses[1]->activate ();
			rig.rig.driver.step (3);
			rig.rig.root->markGraphChanged ();
			rig.rig.root->resumeAllPending ();
		}
		rig.run (int64 (0.4 * 48000));
		const double in = rig.now ();
		rig.punchIn (in);
		// No pass until the device is this far past the punch-in; then a
		// block comes between the writes of each take's pre-record, as the
		// device's callbacks do beside the writer.
		rig.rig.driver.step (int32 (c.writerLate * 48000 / 256));
		for (int32 i = 0; i < 3; i++)
		{
			rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
			rig.rig.driver.step (int32 (0.25 * 48000 / 256));
		}
		rig.run (9600);
		const double out = rig.now () - 0.01;
		rig.punchOut (out);
		std::vector<std::pair<std::string, int32>> takes;
		for (int32 i = 0; i < 3; i++)
		{
			ASSERT_EQ (rig.channels[size_t (i)]->getFinishedTakes ().size (), 1u);
			takes.push_back ({rig.channels[size_t (i)]->getFinishedTakes ()[0], i});
		}
		const std::vector<TakeCheck> checks = checkTakes (takes);
		ASSERT_EQ (checks.size (), 3u);
		const int64 end = int64 (std::ceil (out * 48000 - 1e-9));
		for (int32 i = 0; i < 3; i++)
		{
			SCOPED_TRACE (i);
			const TakeCheck& check = checks[size_t (i)];
			ASSERT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.exact, check.frames) << describe (check);
			// The whole second of pre-record where the ring held it; the
			// rebuilt ring what it holds (0.4 s and the three blocks of its
			// edit, which the input kept).
			const int64 preRecord = punchFrameOf (in) - (end - check.frames);
			if (c.rebuild && i == 1)
				EXPECT_EQ (preRecord, int64 (0.4 * 48000) + 3 * 256) << describe (check);
			else
			{
				EXPECT_EQ (preRecord, 48000) << describe (check);
				EXPECT_EQ (check.frames, checks[0].frames) << "one length";
				EXPECT_EQ (check.first, checks[0].first) << "one first frame";
			}
		}
		EXPECT_EQ (rig.recorder.countToldErrors (), 0);
	}
}

// The audio thread writes the inputs' rings one after the other, and a
// block may come late for some inputs: a pass then finds the punch-in in
// some rings only. The recording's takes wait for the last one (bounded)
// and each gets what its input delivered before the punch-in, up to the
// set second: the tracks whose recorders were rebuilt 0.4 s before the
// punch-in that much (and the blocks of the edit, which their inputs
// kept), the others the whole second, each group at one frame with one
// length, a dropout after the punch-in silence of its length in all. An
// input that delivers nothing for longer than its ring keeps beyond the
// pre-record begins later than its input would have let it, told once, by
// how much.
TEST (RecordTakes, TakesWaitForTheLastInputsPunchInAndBeginAtOneFrame)
{
	struct Case
	{
		const char8* name;
		int32 inputs;
		int32 lateEvery; ///< every n-th input (from the first) was rebuilt 0.4 s before the punch-in, shows it late
		double writerLate; ///< seconds the device runs past the punch-in before the first pass
		double inputLate; ///< seconds past the punch-in the late inputs show it at
		bool told; ///< the late takes begin later than the others
		int64 skip = 0; ///< frames the device skips 0.05 s after the punch-in
	} cases[] = {{"late preload, a pass between two inputs' writes", 3, 3, 0.6, 0.61, false},
	             {"a late block at the start of every other input", 4, 2, 0.0, 0.05, false},
	             {"64 tracks, every eighth input's block late", 64, 8, 0.3, 0.35, false},
	             {"a dropout while an input's punch-in is late", 3, 3, 0.02, 0.1, false, 20480},
	             {"an input that delivers nothing for longer than its ring keeps", 3, 3, 0.0, 8.5, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = c.inputs, .block = 256, .preRecordSeconds = 1.0});
		const auto late = [&] (int32 i) { return i % c.lateEvery == 0; };
		rig.run (96000);
		rig.rig.root->beginGraphEdit ();
		for (int32 i = 0; i < c.inputs; i++)
			if (late (i))
				rig.buses[size_t (i)]->activate ();
		rig.rig.driver.step (3);
		rig.rig.root->markGraphChanged ();
		rig.rig.root->resumeAllPending ();
		rig.run (int64 (0.4 * 48000));
		const double in = rig.now ();
		for (int32 i = 0; i < c.inputs; i++)
			if (late (i))
				rig.lateBus (i).shownUntil = punchFrameOf (in);
		rig.punchIn (in);
		// A block at a time; the writer's passes from writerLate on, the
		// late inputs' frames from inputLate on.
		for (int64 since = 0; since < int64 ((std::max (c.inputLate, c.writerLate) + 0.4) * 48000); since += 256)
		{
			if (c.skip > 0 && since == 9 * 256)
				rig.rig.driver.skip (c.skip);
			rig.rig.driver.step (1);
			if (double (since) >= c.inputLate * 48000)
				for (int32 i = 0; i < c.inputs; i++)
					rig.lateBus (i).shownUntil = -1;
			if (double (since) >= c.writerLate * 48000)
				rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
		}
		const double out = rig.now () - 0.01;
		rig.punchOut (out);
		std::vector<std::pair<std::string, int32>> takes;
		for (int32 i = 0; i < c.inputs; i++)
		{
			ASSERT_EQ (rig.channels[size_t (i)]->getFinishedTakes ().size (), 1u);
			takes.push_back ({rig.channels[size_t (i)]->getFinishedTakes ()[0], i});
		}
		const std::vector<TakeCheck> checks = checkTakes (takes);
		ASSERT_EQ (checks.size (), size_t (c.inputs));
		const int64 end = int64 (std::ceil (out * 48000 - 1e-9));
		for (int32 i = 0; i < c.inputs; i++)
		{
			SCOPED_TRACE (i);
			const TakeCheck& check = checks[size_t (i)];
			ASSERT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.exact + check.silent, check.frames) << describe (check);
			EXPECT_EQ (check.silent, c.skip) << describe (check);
			// The rebuilt rings' 0.4 s and the edit's three blocks, the
			// others' whole second; placed past the dropout too (the punch-in
			// within the frame the clock's new tie may move it). The late one
			// that was told begins once its punch-in came, at most the 0.25 s
			// its ring keeps clear of its oldest frame before it.
			const int64 preRecord = punchFrameOf (in) - (end - check.frames);
			const int64 rebuilt = int64 (0.4 * 48000) + 3 * 256;
			const int32 like = late (i) ? 0 : 1; // the first take of its group
			if (c.told && late (i))
				EXPECT_LT (preRecord, rebuilt - 256) << describe (check);
			else
			{
				EXPECT_NEAR (double (preRecord), double (late (i) ? rebuilt : 48000), 1) << describe (check);
				EXPECT_EQ (check.first, checks[size_t (like)].first) << "one first frame";
				EXPECT_EQ (check.frames, checks[size_t (like)].frames) << "one length";
			}
		}
		EXPECT_EQ (rig.recorder.countToldErrors (), 0);
		EXPECT_EQ (rig.recorder.countToldLateTakes (), c.told ? 1 : 0);
		if (c.told)
		{
			ASSERT_EQ (rig.messages.size (), 1u);
			EXPECT_NE (rig.messages[0].find ("\"In 1\", by 0."), std::string::npos) << rig.messages[0];
		}
	}
}

// The stop key's time runs behind the device, so the passes have written
// frames past the punch-out before it is known: they are cut off, and the
// take ends with the punch-out's frame exactly (with pre-record too). Odd
// 24-bit data whose header was refreshed last has the pad byte behind it,
// which the cut takes along.
TEST (RecordTakes, APunchOutBehindTheWrittenFramesEndsTheTakeThere)
{
	struct Case
	{
		double behind, preRecord;
		int32 sampleSize = 32;
		bool oddAndRefreshed = false;
	} cases[] = {{0.01, 0}, {1.5 / 48000, 0}, {0.2, 0.5}, {0.01, 0, 24, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.behind << " s behind, pre-record " << c.preRecord << ", "
		                                  << c.sampleSize << " bits" << (c.oddAndRefreshed ? ", odd, refreshed" : ""));
		RecordRig rig ({.inputs = 2, .block = 64, .sampleSize = c.sampleSize, .preRecordSeconds = c.preRecord});
		rig.run (48000);
		// Every pass writes what came (no batch): the writer stands within
		// a pass of the device, past the stop.
		for (auto& channel : rig.channels)
			channel->setWriteBatch (0);
		// An odd number of mono 24-bit frames, the header refreshed after
		// every pass: the pad byte lies behind the data at the stop.
		if (c.oddAndRefreshed)
			for (auto& channel : rig.channels)
				channel->setRefreshInterval (0);
		const double in = c.oddAndRefreshed ? (std::floor (rig.now () * 48000) - 12001 + 0.5) / 48000 : rig.now () - 0.25;
		rig.punchIn (in);
		rig.run (24000);
		const double out = rig.now () - c.behind;
		double first = 0;
		ASSERT_TRUE (rig.channels[0]->getFirstFrameTime (first));
		EXPECT_NEAR (first, in - c.preRecord, 1.0 / 48000);
		const int64 length = int64 (std::ceil ((out - first) * 48000 - 1e-9));
		ASSERT_GT (rig.channels[0]->getWrittenFrames (), length) << "frames past the stop were written";
		rig.punchOut (out);
		for (int32 i = 0; i < 2; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			EXPECT_EQ (channel.getWrittenFrames (), length);
			const TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
			ASSERT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.frames, length) << describe (check);
			// Only float samples hold the counter signal exactly.
			if (c.sampleSize != 32)
				continue;
			EXPECT_EQ (check.exact, length) << describe (check);
			EXPECT_EQ (check.first, int64 (std::llround (first * 48000)) % (1 << 18)) << describe (check);
		}
	}
}

// A start after a locate ties the clock to the new position again (the
// transport's start, its latency ahead); a device late then (no block ran
// since the tie, or the blocks that ran were not processed: a graph edit)
// leaves the rings' newest block under the old tie, whose clock passed the
// new start already. The take is placed by the new tie all the same: it
// holds its input from the device frame the new tie gives the punch-in,
// every frame exact, however late the device comes.
TEST (RecordTakes, ATakeAfterTheClockIsTiedAgainStartsWhereTheNewTiePutsIt)
{
	struct Case
	{
		const char8* name;
		bool throughEdit;
		int32 preRecord;
		bool stood;
	} cases[] = {{"no block since the tie", false, 0, false},
	             {"blocks of a graph edit since the tie", true, 0, false},
	             {"no block since the tie, with pre-record", false, 1, false},
	             {"a second stood still since a stop, with pre-record", false, 1, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = 2, .block = 256, .preRecordSeconds = double (c.preRecord)});
		// The old tie's clock runs past 5 s (the first take and its stop).
		rig.run (int64 (5.3 * 48000));
		if (c.stood)
		{
			// The transport's stop stands the clock still for playback; it
			// stays tied, so the blocks while the transport stands (the next
			// take's pre-record) keep their place.
			rig.rig.timer->standStill (5.3);
			rig.run (48000);
			ASSERT_FALSE (rig.rig.root->isPlayClockValid ());
		}
		const double tieAt = rig.now ();
		if (c.throughEdit)
			rig.rig.root->beginGraphEdit ();
		// Located to 5 s and started: project 5 s at the system time of the
		// start latency ahead.
		rig.rig.timer->setReference (tieAt + 0.2, 5.0);
		if (c.throughEdit)
			rig.rig.driver.step (4);
		rig.punchIn (5.0);
		for (auto& channel : rig.channels)
			ASSERT_TRUE (channel->isRecording ());
		// The writer passes before the device comes again: nothing placed.
		for (int32 pass = 0; pass < 3; pass++)
			rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
		double first = 0;
		EXPECT_FALSE (rig.channels[0]->getFirstFrameTime (first));
		if (c.throughEdit)
		{
			rig.rig.root->markGraphChanged ();
			rig.rig.root->resumeAllPending ();
		}
		// Project 5 s is device frame (tie + 0.2 s) under the new tie; the
		// take runs half a second from there.
		const int64 startFrame = std::llround ((tieAt + 0.2) * 48000);
		while (rig.now () < tieAt + 0.2 + 0.6)
			rig.run (8 * 64);
		rig.recorder.stopRecording (5.5);
		rig.run (16 * 64);
		rig.recorder.idle ();
		for (int32 i = 0; i < 2; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			const TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
			ASSERT_TRUE (check.error.empty ()) << check.error;
			EXPECT_EQ (check.frames, 24000 + 48000 * c.preRecord) << describe (check);
			EXPECT_EQ (check.exact, check.frames) << describe (check);
			EXPECT_EQ (check.first, (startFrame - 48000 * c.preRecord) % (1 << 18)) << describe (check);
		}
	}
}

TEST (RecordTakes, PreRecordSecondTakeAndSplitJoinWithoutGap)
{
	// The split's old files are finished on the process-wide worker.
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	RecordRig rig ({.inputs = 2, .block = 128, .preRecordSeconds = 1.0});
	rig.run (96000);
	// Pre-record: the take starts a second before the punch-in.
	const double in = rig.now () - 0.2;
	rig.punchIn (in);
	rig.run (24000);
	double firstTime = 0;
	ASSERT_TRUE (rig.channels[0]->getFirstFrameTime (firstTime));
	EXPECT_NEAR (firstTime, in - 1.0, 1.0 / 48000);
	// A split mid-take: the second file starts one frame after the first.
	// The split lies behind the frames the writer had written (it writes in
	// batches): the old file ends at the split's frame all the same, and
	// the new one begins there.
	const double split = std::floor ((rig.now () - 0.1) * 48000) / 48000;
	const int32 handed = KpxChannelRecord::countFilesFinishedOnWorker ();
	for (auto& channel : rig.channels)
		channel->splitRecordFile (split);
	EXPECT_EQ (KpxChannelRecord::countFilesFinishedOnWorker (), handed + 2);
	rig.run (24000);
	// The stop lies behind the frames written: the take is cut there.
	const double out = rig.now () - 0.05;
	rig.punchOut (out);
	// A second take, with its own second of pre-record.
	rig.run (24000);
	const double second = rig.now () - 0.1;
	rig.punchIn (second);
	rig.run (12000);
	rig.punchOut (rig.now ());
	ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
	if (worker)
		worker->terminate ();

	for (int32 i = 0; i < 2; i++)
	{
		const auto& takes = rig.channels[size_t (i)]->getFinishedTakes ();
		ASSERT_EQ (takes.size (), 3u);
		EXPECT_EQ (std::filesystem::path (takes[0]).filename ().string (), "In " + std::to_string (i + 1) + "_01.wav");
		EXPECT_EQ (std::filesystem::path (takes[2]).filename ().string (), "In " + std::to_string (i + 1) + "_03.wav");
		TakeCheck a = checkTake (takes[0], i), b = checkTake (takes[1], i), c = checkTake (takes[2], i);
		for (const TakeCheck* t : {&a, &b, &c})
		{
			EXPECT_EQ (t->wrong, 0) << describe (*t);
			EXPECT_EQ (t->exact, t->frames) << describe (*t);
		}
		EXPECT_EQ (a.first, int64 (std::llround (firstTime * 48000)) % (1 << 18));
		// No gap, no overlap between the two files of the split take, which
		// join at the split's frame.
		EXPECT_EQ (a.frames, std::llround ((split - firstTime) * 48000)) << describe (a);
		EXPECT_EQ (b.first, (a.first + a.frames) % (1 << 18));
		// The second take's pre-record never reaches back into the first
		// take, and reaches back to its stop: the frames cut off behind it
		// are the next take's (they were left out of it).
		EXPECT_EQ (c.first, (b.first + b.frames) % (1 << 18));
		EXPECT_GT (c.frames, 12000);
	}
}

TEST (RecordControl, ArmingPunchAndErrors)
{
	RecordRig rig ({.inputs = 3, .block = 64});
	rig.run (12000);
	// Nothing armed: a punch-in queues nothing.
	for (auto& channel : rig.channels)
		channel->setRecordEnable (0);
	EXPECT_TRUE (rig.recorder.startRecording (rig.now ()));
	EXPECT_EQ (rig.recorder.getPendingDropCount (), 0);
	// Arming while the transport is stopped queues nothing; a disk-full
	// punch-in starts nothing and is told once.
	rig.channels[0]->setRecordEnable (1);
	EXPECT_TRUE (rig.recorder.onRecordEnableChanged (rig.channels[0].get ()));
	EXPECT_FALSE (rig.channels[0]->isRecording ());
	struct Full : IKpxRecorderCallback
	{
		bool isDiskFull () override { return true; }
	};
	const std::string armed = rig.channels[0]->getPreparedPath ();
	{
		KPXRecorder full;
		Full callback;
		KPXRecorder withFull (&callback);
		withFull.addChannel (rig.channels[0].get ());
		EXPECT_FALSE (withFull.startRecording (rig.now ()));
		EXPECT_FALSE (withFull.startRecording (rig.now ()));
		EXPECT_EQ (withFull.getPendingDropCount (), 0);
		EXPECT_EQ (withFull.countToldErrors (), 2); // once per punch-in
		withFull.removeChannel (rig.channels[0].get ());
	}
	// The refusal leaves no empty file behind; the next punch-in makes the
	// take ready again under the same number.
	EXPECT_FALSE (armed.empty ());
	EXPECT_FALSE (std::filesystem::exists (armed));
	// A take stopped before any frame reached the file is deleted and its
	// number used again.
	rig.punchIn (rig.now () + 10.0); // far ahead: never placed
	const std::string prepared = rig.channels[0]->getPreparedPath ();
	EXPECT_EQ (prepared, armed);
	EXPECT_TRUE (rig.channels[0]->isRecording ());
	rig.recorder.stopRecording (rig.now ());
	rig.recorder.idle ();
	EXPECT_EQ (rig.channels[0]->getPreparedPath (), prepared);
	EXPECT_EQ (rig.channels[0]->getTakeNumber (), 1);
	EXPECT_TRUE (rig.channels[0]->getFinishedTakes ().empty ());
}

// Takes that ran while their inputs delivered nothing (the engine's clock
// stood, so no frame had a place) end empty: the log names every take, the
// user is told once per recording, and again at the next recording.
TEST (RecordControl, TakesThatReceivedNothingAreTold)
{
	RecordRig rig ({.inputs = 2, .block = 64});
	rig.run (4800);
	rig.rig.timer->clearReference ();
	for (int32 recording = 1; recording <= 2; recording++)
	{
		SCOPED_TRACE (recording);
		const double in = rig.now ();
		rig.punchIn (in);
		rig.run (24000);
		rig.punchOut (in + 0.25);
		for (auto& channel : rig.channels)
		{
			EXPECT_FALSE (channel->isRecording ());
			EXPECT_TRUE (channel->getFinishedTakes ().empty ());
		}
		EXPECT_EQ (rig.recorder.countToldEmptyTakes (), recording);
		EXPECT_EQ (rig.messages,
		           std::vector<std::string> (size_t (recording),
		                                     "Recording: a take received no audio from its input; nothing was recorded there."));
	}
	EXPECT_EQ (rig.recorder.countToldErrors (), 0);
}

// The writer fell behind the ring: the take stops with every frame written,
// recording stops, the user is told once, also when the take's stop was on
// its way (the frames before it are gone all the same).
TEST (RecordControl, AnOverrunStopsRecordingAndKeepsTheFrames)
{
	for (const bool stopOnItsWay : {false, true})
	{
		SCOPED_TRACE (stopOnItsWay ? "stop on its way" : "open take");
		RecordRig rig ({.inputs = 2, .block = 256});
		rig.run (24000);
		rig.punchIn (rig.now () - 0.1);
		rig.run (24000);
		if (stopOnItsWay)
			rig.recorder.stopRecording (rig.now () + 60.); // not carried out before the idle step
		// No pass for longer than the ring holds.
		rig.rig.driver.step (int32 (rig.buses[0]->getRingFrames () / 256) + 8);
		testing::internal::CaptureStderr ();
		// A take that wrote a moment ago leaves the passes of its write batch's
		// 40 ms (by the clock) alone; the stepped blocks above ran faster
		// than the engine ever does, so the pass that finds the overrun may
		// be the next one due.
		const auto giveUp = std::chrono::steady_clock::now () + std::chrono::seconds (5);
		do
		{
			rig.recorder.getPreloadThread ().preloadPass (-1, IKpxPreloadHost::kInternal, false);
			if (rig.recorder.isAborting ())
				break;
			std::this_thread::sleep_for (std::chrono::milliseconds (5));
		} while (std::chrono::steady_clock::now () < giveUp);
		// The program's log names the cause and where the take stopped.
		const std::string log = testing::internal::GetCapturedStderr ();
		EXPECT_NE (log.find ("stopped at engine position"), std::string::npos) << log;
		EXPECT_NE (log.find ("the ring overwrote frames before they were written"), std::string::npos) << log;
		EXPECT_TRUE (rig.recorder.isAborting ());
		ASSERT_EQ (rig.messages.size (), 1u);
		EXPECT_EQ (rig.messages[0], "Recording Error: Too many tracks recording.");
		EXPECT_EQ (rig.recorder.getLastToldError (), rig.messages[0]);
		rig.recorder.idle ();
		for (int32 i = 0; i < 2; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			EXPECT_FALSE (channel.isRecording ());
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
			EXPECT_EQ (check.wrong, 0) << describe (check);
			EXPECT_EQ (check.exact, check.frames) << describe (check);
			EXPECT_GE (check.frames, 24000 - 4800);
		}
		EXPECT_EQ (rig.recorder.countToldErrors (), 1);
	}
	// An error posted without words never hides the next one's.
	KPXRecorder recorder;
	recorder.postRecordError (nullptr);
	recorder.postRecordError ("Recording Error: Disk write error.");
	recorder.postRecordError ("Recording Error: Too many tracks recording.");
	recorder.idle ();
	EXPECT_EQ (recorder.countToldErrors (), 1);
	EXPECT_EQ (recorder.getLastToldError (), "Recording Error: Disk write error.");
}

namespace {

// Room for about two seconds of a mono float take at 48 kHz.
int refuseBeyondTwoSeconds (int, int64 offset, int64 length)
{
	return offset + length > 400000 ? ENOSPC : 0;
}

} // namespace

namespace {

/** The frames a WAVE take's data chunk states and the whole frames its bytes
 * hold behind the chunk's header (-1 when there is no data chunk). */
std::pair<int64, int64> statedAndHeld (const std::string& path)
{
	std::ifstream in (path, std::ios::binary);
	const std::string b ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
	auto u32 = [&] (size_t at) {
		return uint32 (uint8 (b[at])) | uint32 (uint8 (b[at + 1])) << 8 | uint32 (uint8 (b[at + 2])) << 16 |
		       uint32 (uint8 (b[at + 3])) << 24;
	};
	int64 align = 1;
	for (size_t p = 12; p + 8 <= b.size (); p += 8 + u32 (p + 4) + (u32 (p + 4) & 1))
	{
		if (b.compare (p, 4, "fmt ") == 0 && p + 22 <= b.size ())
			align = std::max (1, uint8 (b[p + 20]) | uint8 (b[p + 21]) << 8);
		if (b.compare (p, 4, "data") == 0)
			return {u32 (p + 4) / align, int64 (b.size () - p - 8) / align};
	}
	return {-1, -1};
}

} // namespace

// A disk that refuses the takes the space of their next frames is full: the
// recording stops, the user is told once that the disk is full, and every
// take keeps every frame it wrote before, in place. A file system that
// cannot reserve at all records as before, nobody told. A disk that fills up
// in the middle of a write (a file size limit, part of a frame in) stops the
// takes with a write error, each stating every whole frame its file holds,
// its length the file's.
TEST (RecordControl, ADiskThatRefusesTheTakesSpaceStopsThemWithTheirFrames)
{
	struct Case
	{
		const char* name;
		AudioFileAccessStream::Reserver reserver;
		rlim_t sizeLimit; // 0: none
		const char* told; // null: nothing
	} cases[] = {{"refuses", &refuseBeyondTwoSeconds, 0, KPXRecorder::kDiskFullMessage},
	             {"cannot reserve", &audiotest::cannotReserve, 0, nullptr},
	             {"a write cut short", &audiotest::cannotReserve, 300001, "Recording Error: Disk write error."}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		audiotest::ReserverInUse refusing (c.reserver);
		RecordRig rig ({.inputs = 4, .block = 64});
		rig.run (24000);
		std::optional<vdtest::FileSizeLimit> limit;
		if (c.sizeLimit > 0)
		{
			limit.emplace (c.sizeLimit);
			ASSERT_TRUE (limit->isActive ());
		}
		const double in = rig.now () - 0.1;
		rig.punchIn (in);
		for (int32 round = 0; round < (c.told ? 200 : 30) && !rig.recorder.isAborting (); round++)
			rig.run (4096);
		if (!c.told)
		{
			expectWholeTakes (rig, in, 0);
			EXPECT_TRUE (rig.messages.empty ());
			continue;
		}
		EXPECT_TRUE (rig.recorder.isAborting ());
		rig.recorder.idle ();
		rig.run (4096);
		rig.recorder.idle ();
		limit.reset ();
		ASSERT_EQ (rig.messages.size (), 1u);
		EXPECT_EQ (rig.messages[0], c.told);
		for (int32 i = 0; i < 4; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			EXPECT_FALSE (channel.isRecording ());
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			const auto [stated, held] = statedAndHeld (channel.getFinishedTakes ()[0]);
			EXPECT_EQ (stated, held) << "every whole frame stated";
			const TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
			EXPECT_TRUE (check.error.empty ()) << check.error;
			EXPECT_GT (check.frames, 48000) << describe (check);
			EXPECT_EQ (check.frames, channel.getWrittenFrames ()) << describe (check);
			EXPECT_EQ (check.exact, check.frames) << describe (check);
		}
	}
}

namespace {
/** The two takes, each from the punch-in to the punch-out, every frame its
 * input's. Where the disk filled before the punch-out (cut), each ends
 * with the last frames the disk took, within the writer's last second. */
void expectTwoTakesWhole (const std::vector<std::string>& takes, double in, double out, bool cut = false)
{
	ASSERT_EQ (takes.size (), 2u);
	const auto checks = checkTakes ({{takes[0], 0}, {takes[1], 1}});
	const int64 length = int64 (std::ceil (out * 48000 - 1e-9)) - punchFrameOf (in);
	for (const TakeCheck& check : checks)
	{
		EXPECT_TRUE (check.error.empty ()) << check.error;
		if (cut)
		{
			EXPECT_LE (check.frames, length) << describe (check);
			EXPECT_GT (check.frames, length - 48000) << describe (check);
		}
		else
		{
			EXPECT_EQ (check.frames, length) << describe (check);
		}
		EXPECT_EQ (check.exact, check.frames) << describe (check);
	}
}

/** A second of takes recorded, then their record folder removed under
 * them; the punch-in's time. */
double recordThenRemoveTheFolder (RecordRig& rig)
{
	rig.run (24000);
	const double in = rig.now () - 0.1;
	rig.punchIn (in);
	rig.run (48000);
	std::filesystem::remove_all (rig.folder.path ());
	return in;
}
} // namespace

// The record folder removed while the takes record (a user's file manager,
// a script cleaning up): the writer goes on into files without a name,
// which the close would free. The user hears of it once while the takes go
// on (a notice); the stop writes every take into the folder again, each
// whole, and tells it once, naming the folder; where the folder cannot be
// made again (a file took its name), the loss is told once, and nothing is
// written over.
TEST (RecordControl, TakesWhoseFolderWasRemovedAreWrittenThereAgainOrTheirLossTold)
{
	for (const bool blocked : {false, true})
	{
		SCOPED_TRACE (blocked ? "the folder cannot be made again" : "the folder made again");
		RecordRig rig ({.inputs = 3, .block = 64});
		const double in = recordThenRemoveTheFolder (rig);
		const std::filesystem::path folder = rig.folder.path ();
		if (blocked)
			std::ofstream (folder) << "not a folder";
		rig.run (24000);
		// The writer finds the names gone: told once in a notice while the
		// takes go on (the transport keeps its keys).
		rig.recorder.idle ();
		rig.run (4800);
		rig.recorder.idle ();
		const std::string named = "Recording: the record folder \"" + folder.string () + "\" was removed while recording.";
		ASSERT_EQ (rig.messages.size (), 1u);
		EXPECT_EQ (rig.messages[0], named + " The takes go on and are written into it again when the recording stops.");
		EXPECT_EQ (rig.notices, 1);
		if (!blocked)
		{
			const auto checks = expectWholeTakes (rig, in, 0);
			EXPECT_EQ (checks.size (), 3u);
			ASSERT_EQ (rig.messages.size (), 2u);
			EXPECT_EQ (rig.messages[1], named + " Its takes were written into it again.");
		}
		else
		{
			rig.punchOut (rig.now ());
			ASSERT_GE (rig.messages.size (), 2u);
			EXPECT_EQ (rig.messages[1], "Recording: the record folder \"" + folder.string () +
			                                "\" was removed while recording and its takes could not be written into "
			                                "it again: they are lost.");
			EXPECT_TRUE (std::filesystem::is_regular_file (folder)) << "nothing written over";
		}
		rig.recorder.idle ();
		EXPECT_EQ (rig.recorder.countToldRemovedFolders (), 1);
		EXPECT_EQ (rig.notices, 1) << "the notice once";
		// The takes after it cannot be made ready there either: told apart.
		for (size_t i = 2; i < rig.messages.size (); i++)
			EXPECT_EQ (rig.messages[i], "Could not create record file!");
		if (blocked)
			std::filesystem::remove (folder);
	}
}

// A stop writes the takes of a removed record folder again on the worker
// thread: long takes cost seconds of copying (16 takes of five minutes,
// 1.75 s here, bench/audioformats/takerewrite_bench.cpp), which froze the
// window at the stop. The stop returns before they are back; the user is
// told while they are written, then that they were, once each.
TEST (RecordControl, AStopWritesTheTakesOfARemovedFolderAgainOnTheWorker)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	{
		RecordRig rig ({.inputs = 2, .block = 64});
		const double in = recordThenRemoveTheFolder (rig);
		const std::filesystem::path folder = rig.folder.path ();
		rig.run (9600);
		rig.recorder.idle ();
		ASSERT_EQ (rig.messages.size (), 1u) << "the notice while the takes go on";
		// The worker held: the stop must not wait for the copies.
		WorkerGate gate;
		ASSERT_TRUE (FWorkerThread::instance ()->addJob (&gate, 0));
		struct Opened
		{
			WorkerGate& gate;
			~Opened ()
			{
				if (!gate.done.load ())
					gate.release (); // also where an assertion ends the test early
			}
		} opened {gate};
		const double out = rig.now ();
		rig.punchOut (out);
		std::vector<std::string> takes;
		for (auto& channel : rig.channels)
		{
			ASSERT_EQ (channel->getFinishedTakes ().size (), 1u);
			takes.push_back (channel->getFinishedTakes ()[0]);
			EXPECT_FALSE (std::filesystem::exists (takes.back ())) << "copied on the main thread at the stop";
		}
		rig.recorder.idle ();
		const std::string named = "\"" + folder.string () + "\"";
		ASSERT_EQ (rig.messages.size (), 2u);
		EXPECT_EQ (rig.messages[1], "Recording: the takes of the removed record folder " + named +
		                                " are being written into it again.");
		gate.release ();
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (20000));
		for (int32 i = 0; i < 3; i++)
			rig.recorder.idle ();
		ASSERT_EQ (rig.messages.size (), 3u);
		EXPECT_EQ (rig.messages[2],
		           "Recording: the record folder " + named + " was removed while recording. Its takes were written into it again.");
		expectTwoTakesWhole (takes, in, out);
	}
	if (worker)
		worker->terminate ();
}

// One run of the stage below, in a small volume of its own (a tmpfs in a
// mount namespace; started by the test after it, skipped by itself).
TEST (RecordControlStage, ARemovedFoldersTakesWaitForRoom)
{
	const char* volume = std::getenv ("VD_ROOM_VOLUME");
	if (!volume)
		GTEST_SKIP () << "run by RecordControl.TakesOfARemovedFolderWithoutRoomWaitForItAndAreWritten";
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	{
		RecordRig rig ({.inputs = 2, .block = 64});
		ASSERT_EQ (rig.folder.path ().string ().rfind (volume, 0), 0u) << "the takes lie in the small volume";
		const double in = recordThenRemoveTheFolder (rig);
		const std::filesystem::path folder = rig.folder.path ();
		rig.run (9600);
		// The volume filled by another file but for 64 KiB: no room for the
		// takes' bytes a second time.
		const std::filesystem::path filler = std::filesystem::path (volume) / "filler";
		const bool full = std::getenv ("VD_ROOM_FULL") != nullptr;
		{
			struct statvfs room {};
			ASSERT_EQ (::statvfs (volume, &room), 0);
			const uint64 free = uint64 (room.f_bavail) * uint64 (room.f_frsize);
			ASSERT_GT (free, uint64 (65536));
			std::ofstream out (filler, std::ios::binary);
			const std::vector<char> block (65536, 'x');
			for (uint64 put = 0; put + 2 * block.size () <= free; put += block.size ())
				out.write (block.data (), std::streamsize (block.size ()));
			// Full to the last block: the stop's headers are refused too.
			if (full)
				while (out.write (block.data (), std::streamsize (block.size ())) && out.flush ())
					;
		}
		const double out = rig.now ();
		rig.punchOut (out);
		const std::string waiting = "Recording: the takes of the removed record folder \"" + folder.string () + "\" (1 MB) "
		                            "cannot be written into it again: its disk has no room.";
		auto told = [&] (const std::string& start) {
			return std::count_if (rig.messages.begin (), rig.messages.end (),
			                      [&] (const std::string& m) { return m.rfind (start, 0) == 0; });
		};
		// Waited for on the clock, not a count of steps: on a loaded machine
		// the worker's try of the full disk can take longer than 2000 steps.
		const auto giveUp = std::chrono::steady_clock::now () + std::chrono::seconds (120);
		while (told (waiting) == 0 && std::chrono::steady_clock::now () < giveUp)
		{
			rig.recorder.idle ();
			FThread::sleep (5);
		}
		ASSERT_EQ (told (waiting), 1) << "told once, before anything was written";
		// Those takes are written whole again once there is room, headers
		// and all: a header the full disk refused them is no failure of
		// its own (before, a second alert told it at the same stop).
		for (int32 i = 0; i < 50; i++)
			rig.recorder.idle ();
		EXPECT_EQ (told ("Recording: the disk refused to finish the header"), 0);
		// Still both while the worker tries them again (every 2 s), asked
		// without pause from another thread: a take on trial was off the
		// list, so a quit asked then lost it unasked.
		{
			std::atomic<bool> asking {true};
			std::atomic<size_t> fewest {2};
			std::thread asker ([&] {
				while (asking.load ())
					if (const size_t listed = KpxChannelRecord::listTakesAwaitingRoom ().size (); listed < fewest.load ())
						fewest.store (listed);
			});
			for (const auto until = std::chrono::steady_clock::now () + std::chrono::milliseconds (2300);
			     std::chrono::steady_clock::now () < until;)
			{
				rig.recorder.idle ();
				FThread::sleep (1);
			}
			asking.store (false);
			asker.join ();
			EXPECT_EQ (fewest.load (), 2u);
		}
		// Quitting now would lose them: the program asks first.
		std::string lost;
		EXPECT_TRUE (KPXRecorder::takesLostAtQuit (lost));
		EXPECT_EQ (lost, "\"" + folder.string () + "\" (1 MB)");
		std::vector<std::string> takes;
		for (auto& channel : rig.channels)
		{
			ASSERT_EQ (channel->getFinishedTakes ().size (), 1u);
			takes.push_back (channel->getFinishedTakes ()[0]);
			EXPECT_FALSE (std::filesystem::exists (takes.back ()));
		}
		if (const char* elsewhere = std::getenv ("VD_ROOM_KEEP"))
		{
			// A quit the user insisted on: kept on a volume with room, each
			// whole under its own name (one already there is not written
			// over), none waiting any more; the small volume stays full.
			const std::filesystem::path keep = std::filesystem::path (elsewhere) / "Kept Takes";
			std::filesystem::create_directories (keep);
			const std::string taken = (keep / std::filesystem::path (takes[0]).filename ()).string ();
			std::ofstream (taken) << "an earlier file";
			const auto kept = KpxChannelRecord::keepTakesAwaitingRoomIn (keep.string ());
			ASSERT_EQ (kept.size (), 2u);
			EXPECT_TRUE (KpxChannelRecord::listTakesAwaitingRoom ().empty ());
			EXPECT_FALSE (KPXRecorder::takesLostAtQuit (lost)) << "kept: nothing to lose";
			std::ifstream earlier (taken);
			EXPECT_EQ (std::string (std::istreambuf_iterator<char> (earlier), {}), "an earlier file");
			std::vector<std::string> copies;
			for (size_t i = 0; i < kept.size (); i++)
			{
				EXPECT_EQ (kept[i].path, takes[i]);
				EXPECT_EQ (std::filesystem::path (kept[i].kept).parent_path (), keep);
				copies.push_back (kept[i].kept);
			}
			EXPECT_NE (copies[0], taken);
			expectTwoTakesWhole (copies, in, out, full);
			EXPECT_TRUE (KpxChannelRecord::keepTakesAwaitingRoomIn (keep.string ()).empty ());
			std::filesystem::remove (filler);
			for (int32 i = 0; i < 3; i++)
				rig.recorder.idle ();
			EXPECT_FALSE (std::filesystem::exists (takes[0])) << "kept once, not written twice";
			std::filesystem::remove_all (keep);
		}
		else
		{
			// Room again: the takes are written within a few tries, told once.
			std::filesystem::remove (filler);
			const std::string written = "Recording: the record folder \"" + folder.string () +
			                            "\" was removed while recording. Its takes were written into it again.";
			for (int32 i = 0; i < 4000 && told (written) == 0; i++)
			{
				rig.recorder.idle ();
				FThread::sleep (5);
			}
			EXPECT_EQ (told (written), 1);
			EXPECT_EQ (told (waiting), 1);
			EXPECT_TRUE (KpxChannelRecord::listTakesAwaitingRoom ().empty ());
			EXPECT_FALSE (KPXRecorder::takesLostAtQuit (lost)) << "written: nothing to lose";
			expectTwoTakesWhole (takes, in, out, full);
		}
	}
	if (worker)
		worker->terminate ();
}

// A removed record folder's takes meet a disk without the room to write
// them again: the room is asked before anything is written, the user is
// told once, and the takes, kept through their descriptors, are written as
// soon as there is room. Before, they were lost at the stop. The disk full
// to its last block refuses the stop's headers as well: that is no second
// alert (the takes are written whole again, headers and all).
TEST (RecordControl, TakesOfARemovedFolderWithoutRoomWaitForItAndAreWritten)
{
	for (const bool full : {false, true})
	{
		SCOPED_TRACE (full ? "full to the last block" : "64 KiB left");
		vdtest::TempFolder folder;
		const std::string volume = (folder.path () / "volume").string ();
		std::filesystem::create_directories (volume);
		// The stage's temporary folder (and so its takes) in the small volume.
		const auto [status, output] =
		    vdtest::runOnSmallVolume (volume, "6m", "RecordControlStage.ARemovedFoldersTakesWaitForRoom",
		                              std::string ("TMPDIR=\"$1\" VD_ROOM_VOLUME=\"$1\"") + (full ? " VD_ROOM_FULL=1" : ""));
		if (status == 77)
			GTEST_SKIP () << "no tmpfs can be mounted here: " << output;
		ASSERT_EQ (status, 0) << output;
		EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	}
}

// The same takes, and the user quits all the same: they are kept on a
// volume with room (outside the full one) instead of going with the
// program's end.
TEST (RecordControl, TakesWaitingForRoomAreKeptElsewhereForAQuit)
{
	vdtest::TempFolder folder;
	const std::string volume = (folder.path () / "volume").string ();
	std::filesystem::create_directories (volume);
	const auto [status, output] =
	    vdtest::runOnSmallVolume (volume, "6m", "RecordControlStage.ARemovedFoldersTakesWaitForRoom",
	                              "TMPDIR=\"$1\" VD_ROOM_VOLUME=\"$1\" VD_ROOM_KEEP=\"" + folder.path ().string () + "\"");
	if (status == 77)
		GTEST_SKIP () << "no tmpfs can be mounted here: " << output;
	ASSERT_EQ (status, 0) << output;
	EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// A stop on a disk that has no room left, which no disk check had aborted
// (no new file can be made there: its inodes are taken; with headers, the
// takes' headers are refused too): the next takes' files cannot be made,
// the tracks are disarmed, and the user hears of it once. Where the
// headers wait for room, after their notice, in words naming the cause
// (no room, the earlier takes waiting there): before, "Could not create
// record file!" came beside the notice as a new recording error, then
// nothing at all told the tracks' disarming. Where only the next files
// cannot be made, "Could not create record file!", once. A track armed
// again meanwhile is refused in the same words.
TEST (RecordControlStage, AStopOnAFullDiskIsToldOnce)
{
	const char* volume = std::getenv ("VD_ROOM_VOLUME");
	if (!volume)
		GTEST_SKIP () << "run by RecordControl.AStopOnAFullDiskIsToldOnce";
	const bool headers = std::getenv ("VD_ROOM_HEADERS") != nullptr;
	RecordRig rig ({.inputs = 2, .block = 64});
	ASSERT_EQ (rig.folder.path ().string ().rfind (volume, 0), 0u) << "the takes lie in the small volume";
	rig.run (24000);
	rig.punchIn (rig.now () - 0.1);
	rig.run (48000);
	int32 made = 0;
	for (; made < 100000; made++)
		if (!std::ofstream (std::string (volume) + "/taken " + std::to_string (made)))
			break;
	ASSERT_LT (made, 100000) << "the volume's files are limited";
	std::optional<audiotest::HeaderRewritesRefused> refused;
	if (headers)
		refused.emplace ();
	rig.punchOut (rig.now ());
	for (int32 i = 0; i < 3; i++)
		rig.recorder.idle ();
	const std::string nextRefused =
	    headers ? KPXRecorder::kNoRoomBesideWaitingTakesMessage : "Could not create record file!";
	std::string all;
	for (const std::string& message : rig.messages)
		all += message + "\n";
	ASSERT_EQ (rig.messages.size (), headers ? 2u : 1u) << all;
	if (headers)
	{
		EXPECT_EQ (rig.messages[0].rfind ("Recording: the disk refused to finish the headers of \"", 0), 0u)
		    << rig.messages[0];
	}
	EXPECT_EQ (rig.messages.back (), nextRefused);
	for (auto& channel : rig.channels)
	{
		EXPECT_EQ (channel->getRecordEnable (), 0) << "disarmed: no next take";
		EXPECT_EQ (static_cast<recordtest::RigChannel&> (*channel).disarmings, 1) << "the track's switch is told";
		EXPECT_EQ (channel->getPreparedPath (), "");
		EXPECT_EQ (channel->getFinishedTakes ().size (), 1u);
	}
	rig.channels[0]->setRecordEnable (1);
	EXPECT_FALSE (rig.recorder.onRecordEnableChanged (rig.channels[0].get ()));
	for (int32 i = 0; i < 3; i++)
		rig.recorder.idle ();
	EXPECT_EQ (rig.channels[0]->getRecordEnable (), 0);
	ASSERT_EQ (rig.messages.size (), headers ? 3u : 2u) << all;
	EXPECT_EQ (rig.messages.back (), nextRefused);
}

TEST (RecordControl, AStopOnAFullDiskIsToldOnce)
{
	for (const bool headers : {true, false})
	{
		SCOPED_TRACE (headers ? "the headers refused too" : "only no new file");
		vdtest::TempFolder folder;
		const std::string volume = (folder.path () / "volume").string ();
		std::filesystem::create_directories (volume);
		const auto [status, output] = vdtest::runOnSmallVolume (
		    volume, "6m,nr_inodes=64", "RecordControlStage.AStopOnAFullDiskIsToldOnce",
		    std::string ("TMPDIR=\"$1\" VD_ROOM_VOLUME=\"$1\"") + (headers ? " VD_ROOM_HEADERS=1" : ""));
		if (status == 77)
			GTEST_SKIP () << "no tmpfs can be mounted here: " << output;
		ASSERT_EQ (status, 0) << output;
		EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
	}
}

namespace {
/** A file's "AudioRecordDate" as our reader reads it (-1: none). */
int64 recordDateOf (const std::string& path)
{
	String wide;
	wide.assignUtf8 (path.c_str ());
	auto native = adoptPtr (new FNPath (wide.text16 (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (native.get ()));
	int64 date = -1;
	return file->ensureHeader () && file->getIntAttribute ("AudioRecordDate", date) ? date : -1;
}

} // namespace

// A full copy-on-write disk refuses even the rewrite of a take's header in
// place: at the stop the headers of the takes could not be finished (nor
// refreshed for the last half second). Each take is tried once more at once
// and then at the idle steps; the user is told once, the takes named, and
// the takes stay readable meanwhile, the frames of the last refresh stated.
// Once the disk takes the rewrite, every take is finished with every frame
// it recorded, nothing told again, and originated as its stop stamped it
// (when it began less its pre-record), not as its file was made ready.
TEST (RecordControl, AHeaderAFullDiskRefusesIsToldOnceAndFinishedOnceThereIsRoom)
{
	RecordRig rig ({.inputs = 2, .block = 64, .preRecordSeconds = 2});
	rig.recorder.setUnfinishedRetryInterval (0);
	rig.run (3 * 48000);
	const double in = rig.now () - 0.1;
	rig.punchIn (in);
	rig.run (3 * 48000 / 2);
	std::vector<int64> written;
	{
		audiotest::HeaderRewritesRefused refused;
		rig.run (24000);
		rig.punchOut (rig.now ());
		for (int32 i = 0; i < 3; i++)
			rig.recorder.idle ();
		ASSERT_EQ (rig.messages.size (), 1u);
		EXPECT_EQ (rig.messages[0].rfind ("Recording: the disk refused to finish the headers of \"", 0), 0u)
		    << rig.messages[0];
		EXPECT_EQ (rig.recorder.countUnfinishedTakes (), 2);
		EXPECT_EQ (rig.notices, 0) << "told after the stop: the alert";
		for (int32 i = 0; i < 2; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			const std::string path = channel.getFinishedTakes ()[0];
			EXPECT_NE (rig.messages[0].find ("\"" + std::filesystem::path (path).filename ().string () + "\""),
			           std::string::npos)
			    << rig.messages[0];
			written.push_back (channel.getWrittenFrames ());
			// Readable as the last refresh left it, every stated frame exact.
			const TakeCheck check = checkTake (path, i);
			EXPECT_TRUE (check.error.empty ()) << check.error;
			EXPECT_GT (check.frames, 0) << describe (check);
			EXPECT_LT (check.frames, written.back ()) << describe (check);
			EXPECT_EQ (check.exact, check.frames) << describe (check);
		}
	}
	rig.recorder.idle ();
	EXPECT_EQ (rig.recorder.countUnfinishedTakes (), 0);
	EXPECT_EQ (rig.messages.size (), 1u) << "told once";
	for (int32 i = 0; i < 2; i++)
	{
		const std::string path = rig.channels[size_t (i)]->getFinishedTakes ()[0];
		const TakeCheck check = checkTake (path, i);
		EXPECT_TRUE (check.error.empty ()) << check.error;
		EXPECT_EQ (check.frames, written[size_t (i)]) << describe (check);
		EXPECT_EQ (check.exact, check.frames) << describe (check);
		const auto [stated, held] = statedAndHeld (path);
		EXPECT_EQ (stated, written[size_t (i)]);
		EXPECT_LT (held, stated + 4096) << "the iXML behind the frames, nothing reserved";
		uint32 originated = 0;
		ASSERT_TRUE (rig.channels[size_t (i)]->getOrigination (originated));
		EXPECT_EQ (recordDateOf (path), int64 (originated));
	}
}

namespace {
/** Every take split a tenth of a second back, its old file closed on the
 * worker, then three idle steps (which tell what the disk refused); false
 * when the files did not close. */
bool splitAndTell (RecordRig& rig)
{
	const double split = std::floor ((rig.now () - 0.1) * 48000) / 48000;
	for (auto& channel : rig.channels)
		channel->splitRecordFile (split);
	if (!KpxChannelRecord::waitForClosedFiles (10000))
		return false;
	for (int32 i = 0; i < 3; i++)
		rig.recorder.idle ();
	return true;
}
} // namespace

// A split finishes its old takes on the worker thread. Where their folder
// was removed meanwhile and cannot be made again (a file took its name),
// those takes are lost: told at the stop with the others, never only on
// standard error.
TEST (RecordControl, ASplitsTakesLostOnTheWorkerWithTheirFolderAreTold)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	{
		RecordRig rig ({.inputs = 2, .block = 64});
		rig.run (24000);
		rig.punchIn (rig.now () - 0.1);
		rig.run (48000);
		const std::filesystem::path folder = rig.folder.path ();
		std::filesystem::remove_all (folder);
		std::ofstream (folder) << "not a folder";
		rig.run (9600);
		const double split = std::floor ((rig.now () - 0.1) * 48000) / 48000;
		for (auto& channel : rig.channels)
			channel->splitRecordFile (split);
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
		rig.recorder.idle ();
		rig.run (4800);
		rig.punchOut (rig.now ());
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
		for (int32 i = 0; i < 3; i++)
			rig.recorder.idle ();
		const std::string lost = "Recording: the record folder \"" + folder.string () +
		                         "\" was removed while recording and its takes could not be written into it again: "
		                         "they are lost.";
		EXPECT_EQ (std::count (rig.messages.begin (), rig.messages.end (), lost), 1) << "told once";
		EXPECT_TRUE (KpxChannelRecord::takeRemovedOnWorker ().empty ()) << "the idle step took them";
		EXPECT_TRUE (std::filesystem::is_regular_file (folder)) << "nothing written over";
		std::filesystem::remove (folder);
	}
	if (worker)
		worker->terminate ();
}

// A split finishes its old files on the worker thread. A header the disk
// refuses there was given up at once (no one kept the take): the split's
// files are told once at the idle step like a stop's, in a notice (the takes
// record on, the transport keeps its keys), and finished with every frame
// they hold once the disk takes the rewrite. A second split while the disk
// still refuses tells its files in that notice, which takes the new text in
// place: it names every file still waiting (named only the new ones, the
// first split's went from the screen although still unfinished).
TEST (RecordControl, ASplitsHeaderRefusedOnTheWorkerIsToldOnceAndFinishedLater)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	RecordRig rig ({.inputs = 2, .block = 64});
	rig.recorder.setUnfinishedRetryInterval (0);
	rig.run (24000);
	rig.punchIn (rig.now () - 0.1);
	rig.run (3 * 48000 / 2);
	{
		audiotest::HeaderRewritesRefused refused;
		const char* const names[] = {"\"In 1_01.wav\"", "\"In 2_01.wav\"", "\"In 1_02.wav\"", "\"In 2_02.wav\""};
		for (size_t splits = 1; splits <= 2; splits++)
		{
			SCOPED_TRACE (testing::Message () << "split " << splits);
			if (splits > 1)
				rig.run (48000);
			ASSERT_TRUE (splitAndTell (rig));
			EXPECT_EQ (rig.recorder.countUnfinishedTakes (), int32 (2 * splits));
			ASSERT_EQ (rig.messages.size (), splits);
			for (size_t n = 0; n < 2 * splits; n++)
				EXPECT_NE (rig.messages.back ().find (names[n]), std::string::npos) << rig.messages.back ();
			EXPECT_EQ (rig.notices, int32 (splits)) << "told while recording: a notice, not an alert";
		}
	}
	rig.recorder.idle ();
	EXPECT_EQ (rig.recorder.countUnfinishedTakes (), 0);
	rig.run (24000);
	rig.punchOut (rig.now ());
	ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
	if (worker)
		worker->terminate ();
	EXPECT_EQ (rig.messages.size (), 2u) << "each split's files told once";
	for (int32 i = 0; i < 2; i++)
	{
		const auto& takes = rig.channels[size_t (i)]->getFinishedTakes ();
		ASSERT_EQ (takes.size (), 3u);
		for (size_t t = 0; t < 2; t++)
		{
			const TakeCheck check = checkTake (takes[t], i);
			EXPECT_TRUE (check.error.empty ()) << check.error;
			EXPECT_GT (check.frames, 24000) << describe (check);
			EXPECT_EQ (check.exact, check.frames) << describe (check);
			const auto [stated, held] = statedAndHeld (takes[t]);
			EXPECT_LT (held, stated + 4096) << "every frame it holds stated";
		}
	}
}

// The refused-header text agrees in number with the takes it names: one
// take reads "the header of" and "the take is finished", two or more "the
// headers of" and "the takes are finished".
TEST (RecordControl, ARefusedHeaderTextAgreesInNumberWithItsTakes)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	for (const int32 inputs : {1, 2})
	{
		SCOPED_TRACE (testing::Message () << inputs << " input(s)");
		RecordRig rig ({.inputs = inputs, .block = 64});
		rig.recorder.setUnfinishedRetryInterval (0);
		rig.run (24000);
		rig.punchIn (rig.now () - 0.1);
		rig.run (48000);
		{
			audiotest::HeaderRewritesRefused refused;
			ASSERT_TRUE (splitAndTell (rig));
			ASSERT_EQ (rig.messages.size (), 1u);
		}
		const std::string& text = rig.messages[0];
		const bool one = inputs == 1;
		EXPECT_EQ (text.rfind (one ? "Recording: the disk refused to finish the header of \"In 1_01.wav\" ("
		                           : "Recording: the disk refused to finish the headers of \"In 1_01.wav\", \"In 2_01.wav\" (",
		                       0),
		           0u)
		    << text;
		EXPECT_NE (text.find (one ? "; the take is finished as soon as the disk has room."
		                          : "; the takes are finished as soon as the disk has room."),
		           std::string::npos)
		    << text;
		rig.recorder.idle ();
		rig.run (9600);
		rig.punchOut (rig.now ());
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
	}
	if (worker)
		worker->terminate ();
}

// A writer that stands still for seconds (a loaded machine, a slow sync of
// the disk) but within the ring's time: with the former ring of 4.5 s every
// take of a recording on a busy machine stopped with "Too many tracks
// recording". Every take keeps every frame, nothing is told, the recording
// runs on; with a pre-record the writer starts that much further behind.
TEST (RecordControl, AWriterHeldUpWithinTheRingKeepsEveryFrame)
{
	for (const double preRecord : {0.0, 2.0})
	{
		SCOPED_TRACE (testing::Message () << preRecord << " s pre-record");
		RecordRig rig ({.inputs = 8, .block = 256, .preRecordSeconds = preRecord});
		const int32 ring = rig.buses[0]->getRingFrames ();
		ASSERT_GE (ring, int32 ((preRecord + KpxOpRecorder::kWriterSlackSeconds) * 48000));
		rig.run (int64 ((preRecord + 0.5) * 48000));
		const double in = rig.now () - 0.05;
		rig.punchIn (in);
		rig.run (4800);
		// 7 s without a pass: the pre-record and the held-up time fit the ring.
		const int32 held = 7 * 48000 / 256;
		ASSERT_LT (int64 (held) * 256 + int64 (preRecord * 48000) + 4800, ring);
		rig.rig.driver.step (held);
		rig.run (9600);
		expectWholeTakes (rig, in - preRecord, 0);
		EXPECT_TRUE (rig.messages.empty ()) << rig.messages[0];
	}
}

// The transport punches: its record listener is the recorder. File work
// while the takes record (a deletion, a conversion) takes the audio
// device's file-operation bracket, which never stops the recording
// transport and never pauses the writer: the takes grow during the work
// and come out whole. The recorder's loads are held meanwhile.
TEST (RecordControl, TheTransportPunchesInAndOutAndFileWorkNeverPausesTheTakes)
{
	RecordRig rig ({.inputs = 2, .block = 128});
	TGTransport transport;
	ASSERT_EQ (TGTransport::current (), &transport);
	transport.addRecordListener (&rig.recorder);
	rig.run (24000);
	const double in = rig.now () - 0.1;
	ASSERT_TRUE (transport.punchIn (in));
	EXPECT_TRUE (rig.recorder.isPunchedIn ());
	rig.recorder.idle ();
	EXPECT_TRUE (rig.channels[1]->isRecording ());
	rig.run (4800);

	KPXRecorder* program = KPXRecorder::instance ();
	KPXRecorder::setInstance (&rig.recorder); // the program's recorder
	{
		KpxDeck deck (rig.rig.root);
		KPXPreloadThread& writer = rig.recorder.getPreloadThread ();
		EXPECT_EQ (deck.beginFileOperation (true), 1);
		EXPECT_EQ (deck.beginFileOperation (true), 2); // nested
		EXPECT_TRUE (writer.areLoadsHeld ());
		EXPECT_FALSE (writer.isSuspended ()) << "the writer is never stopped";
		const int64 before = rig.channels[0]->getWrittenFrames ();
		rig.run (24000); // half a second of file work
		// A pass writes for a bounded time: on a loaded machine the writer
		// may be behind after the blocks; more passes catch up unless it
		// is paused.
		for (int32 pass = 0; pass < 200 && rig.channels[0]->getWrittenFrames () < before + 24000 - 2048; pass++)
			writer.preloadPass (-1, IKpxPreloadHost::kInternal, false);
		EXPECT_GE (rig.channels[0]->getWrittenFrames (), before + 24000 - 2048) << "the take went on being written";
		EXPECT_TRUE (transport.isRecording ());
		EXPECT_EQ (deck.endFileOperation (), 1);
		EXPECT_TRUE (writer.areLoadsHeld ());
		EXPECT_EQ (deck.endFileOperation (), 0);
		EXPECT_FALSE (writer.areLoadsHeld ());
		EXPECT_NE (transport.getPlayState (), int32 (TGTransport::kRunning)) << "nothing was started";
	}
	KPXRecorder::setInstance (program);

	rig.run (4800);
	const double out = rig.now ();
	ASSERT_TRUE (transport.punchOut (out));
	while (rig.now () < out + 0.1)
		rig.run (1024);
	rig.recorder.idle ();
	transport.removeRecordListener (&rig.recorder);
	for (int32 i = 0; i < 2; i++)
	{
		const auto& takes = rig.channels[size_t (i)]->getFinishedTakes ();
		ASSERT_EQ (takes.size (), 1u);
		TakeCheck check = checkTake (takes[0], i);
		// The first frame at the punch-in time cut down to a sample (a hair
		// below a frame counting as that frame), the last the one that
		// reaches the punch-out time.
		const int64 first = punchFrameOf (in);
		EXPECT_EQ (check.frames, int64 (std::ceil (out * 48000 - 1e-9)) - first);
		EXPECT_EQ (check.exact, check.frames) << describe (check);
		EXPECT_EQ (check.first, first % (1 << 18));
	}
}

// A loaded machine: the writer makes no pass from before the punch-in until
// after a run of the rings ended (a graph rebuild, a device dropout) or the
// stop came. The take still starts at its punch-in's frame: what the device
// delivered from there is in the rings and stays in the take (the frames
// the device or the rebuild never delivered are silence of their length).
TEST (RecordTakes, ATakePlacedLateStartsAtItsPunchIn)
{
	struct Case
	{
		const char8* name;
		bool rebuild;
		int32 skip;
		bool stopFirst;
	} cases[] = {{"past a rebuild", true, 0, false},
	             {"past a device dropout", false, 300, false},
	             {"past a rebuild, the stop before the first pass", true, 0, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = 2, .block = 256});
		rig.run (48000);
		const double in = rig.now () - 0.25;
		rig.punchIn (in);
		// No pass from here on: the writer is held up.
		rig.rig.driver.step (48000 / 256);
		if (c.rebuild)
		{
			rig.rig.root->beginGraphEdit ();
			rig.rig.driver.step (3);
			rig.rig.root->markGraphChanged ();
			rig.rig.root->resumeAllPending ();
		}
		if (c.skip > 0)
			rig.rig.driver.skip (c.skip);
		rig.rig.driver.step (16);
		const double out = rig.now () - 0.01;
		if (c.stopFirst)
			rig.recorder.stopRecording (out);
		rig.punchOut (out);
		for (int32 i = 0; i < 2; i++)
		{
			KpxChannelRecord& channel = *rig.channels[size_t (i)];
			ASSERT_EQ (channel.getFinishedTakes ().size (), 1u);
			const TakeCheck check = checkTake (channel.getFinishedTakes ()[0], i);
			ASSERT_TRUE (check.error.empty ()) << check.error;
			const int64 length = int64 (std::ceil (out * 48000 - 1e-9)) - punchFrameOf (in);
			EXPECT_EQ (check.frames, length) << describe (check);
			// After a dropout the clock ties again from the system time
			// (whole nanoseconds, whole frames): within a frame of its old
			// course. Started at the run after, the take began a second late.
			EXPECT_NEAR (double (check.first), double (punchFrameOf (in) % (1 << 18)), c.skip > 0 ? 1 : 0)
			    << describe (check);
			EXPECT_EQ (check.wrong, 0) << describe (check);
			EXPECT_EQ (check.silent, channel.getGapFrames ()) << describe (check);
			EXPECT_EQ (check.exact + check.silent, check.frames) << describe (check);
		}
		EXPECT_EQ (rig.recorder.countToldErrors (), 0);
	}
}
