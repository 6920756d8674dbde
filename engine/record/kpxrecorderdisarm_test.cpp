#include "engine/record/kpxrecorder.h"

#include "engine/record/kpxrecordtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace recordtest;

namespace {

constexpr double kDisarmRate = 48000;

/** The record folder's file names, sorted. */
std::vector<std::string> disarmRigFiles (const RecordRig& rig)
{
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator (rig.folder.path ()))
		names.push_back (entry.path ().filename ().string ());
	std::sort (names.begin (), names.end ());
	return names;
}

void disarmRigArm (RecordRig& rig, bool on)
{
	KpxChannelRecord& channel = *rig.channels[0];
	channel.setRecordEnable (on ? 1 : 0);
	EXPECT_TRUE (rig.recorder.onRecordEnableChanged (&channel));
}

/** Punches in now and runs half a second. */
void disarmRigRecords (RecordRig& rig)
{
	rig.punchIn (rig.now ());
	rig.run (int64 (0.5 * kDisarmRate));
}

struct DisarmCase
{
	const char8* name;
	std::function<void (RecordRig&)> steps;
	std::vector<std::string> files; ///< the record folder's files afterwards
	int32 takeNumber;               ///< the channel's take number afterwards
};

/** What the deck counts: takes started less takes stopped, as the
 * recorder tells them (the deck's count of recording tracks; above zero,
 * the program refuses to quit). */
struct DisarmRigCount final : IKpxRecorderCallback
{
	int32 recording = 0;
	void recordingChanged (KpxChannelRecord*, bool started, double) override { recording += started ? 1 : -1; }
};

/** After a stop and the next start queued in one step: the idle step ends
 * the first take and begins the second, which records on until its
 * punch-out; both files hold their frames (the first at least
 * firstFrames). */
void expectTheSecondTakeRuns (RecordRig& rig, DisarmRigCount& count, int64 beforeIdle, int64 firstFrames)
{
	rig.run (beforeIdle);
	rig.recorder.idle ();
	EXPECT_TRUE (rig.channels[0]->isRecording ()) << "the second take runs";
	EXPECT_EQ (rig.recorder.getPendingDropCount (), 0);
	EXPECT_EQ (count.recording, 1) << "the deck counts the second take alone";
	rig.run (int64 (0.5 * kDisarmRate) - beforeIdle);
	rig.punchOut (rig.now () - 0.01);
	EXPECT_FALSE (rig.recorder.isAnyChannelRecording ());
	EXPECT_EQ (count.recording, 0) << "the deck counts no take recording";
	rig.recorder.setCallback (nullptr);
	EXPECT_EQ (rig.channels[0]->getFinishedTakes ().size (), 2u);
	rig.run (int64 (0.5 * kDisarmRate));
	rig.recorder.idle ();
	const std::vector<TakeCheck> checks = checkTakes ({{(rig.folder.path () / "In 1_01.wav").string (), 0},
	                                                   {(rig.folder.path () / "In 1_02.wav").string (), 0}});
	ASSERT_EQ (checks.size (), 2u);
	for (const TakeCheck& check : checks)
	{
		EXPECT_EQ (check.error, "");
		EXPECT_EQ (check.wrong, 0);
	}
	EXPECT_GT (checks[0].frames, firstFrames);
	EXPECT_GT (checks[1].frames, int64 (0.4 * kDisarmRate));
}

} // namespace

// What the record folder holds once a track is disarmed or removed: never
// the file made ready for a take that did not come, always every take that
// holds frames; the next take's number follows the last real take.
TEST (RecordDisarm, TheFileMadeReadyGoesAndTakesWithFramesStay)
{
	const std::vector<DisarmCase> cases = {
	    {"armed then disarmed", [] (RecordRig& rig) { disarmRigArm (rig, false); }, {}, 0},
	    {"disarmed, armed again", [] (RecordRig& rig) {
		     disarmRigArm (rig, false);
		     disarmRigArm (rig, true);
	     },
	     {"In 1_01.wav"}, 1},
	    {"recorded, then disarmed", [] (RecordRig& rig) {
		     disarmRigRecords (rig);
		     rig.punchOut (rig.now () - 0.01);
		     EXPECT_NE (rig.channels[0]->getPreparedPath (), "") << "the next take is made ready at the stop";
		     disarmRigArm (rig, false);
	     },
	     {"In 1_01.wav"}, 1},
	    {"disarmed while recording", [] (RecordRig& rig) {
		     disarmRigRecords (rig);
		     // The stop is on its way (the transport punched out); the
		     // disarm carries it out, and no next take is made ready.
		     const double out = rig.now () - 0.01;
		     rig.recorder.stopRecording (out);
		     while (rig.now () < out + 0.1)
			     rig.run (8 * rig.setup.block);
		     disarmRigArm (rig, false);
		     EXPECT_FALSE (rig.channels[0]->isRecording ());
	     },
	     {"In 1_01.wav"}, 1},
	    {"disarmed before the punch-in's start ran", [] (RecordRig& rig) {
		     // The transport punched in; its start waits for the idle step.
		     rig.recorder.startRecording (rig.now ());
		     EXPECT_EQ (rig.recorder.getPendingDropCount (), 1);
		     disarmRigArm (rig, false);
		     EXPECT_EQ (rig.recorder.getPendingDropCount (), 0) << "the start went";
		     EXPECT_FALSE (rig.recorder.isAnyChannelRecording ());
		     rig.run (int64 (0.5 * kDisarmRate));
		     rig.recorder.idle ();
		     EXPECT_FALSE (rig.channels[0]->isRecording ()) << "no take until the punch-out";
		     rig.punchOut (rig.now () - 0.01);
		     EXPECT_EQ (rig.channels[0]->getFinishedTakes ().size (), 0u);
	     },
	     {}, 0},
	    {"removed from the recorder", [] (RecordRig& rig) {
		     disarmRigRecords (rig);
		     rig.punchOut (rig.now () - 0.01);
		     rig.recorder.removeChannel (rig.channels[0].get ());
	     },
	     {"In 1_01.wav"}, 1},
	};
	for (const DisarmCase& test : cases)
	{
		SCOPED_TRACE (test.name);
		RecordRig rig ({.block = 256, .rate = kDisarmRate});
		ASSERT_EQ (disarmRigFiles (rig), std::vector<std::string> {"In 1_01.wav"}) << "arming made the file ready";
		test.steps (rig);
		EXPECT_EQ (disarmRigFiles (rig), test.files);
		EXPECT_EQ (rig.channels[0]->getTakeNumber (), test.takeNumber);
		if (test.files.empty () || rig.channels[0]->getPreparedPath () != "")
			continue;
		// What stays is the take, every frame of it.
		const std::vector<TakeCheck> checks = checkTakes ({{(rig.folder.path () / test.files[0]).string (), 0}});
		ASSERT_EQ (checks.size (), 1u);
		EXPECT_EQ (checks[0].error, "");
		EXPECT_GT (checks[0].frames, int64 (0.4 * kDisarmRate));
		EXPECT_EQ (checks[0].wrong, 0);
	}
}

// Record (twice) and Stop pressed while the main thread was busy (a stop's
// takes finishing, an undo): the transport punched in and out before the
// idle step ran the punch-in's start. The take still ends at the punch-out, with
// its frames; it never records on with the transport stopped (it did, its
// file growing until the next Record's stop, which then kept only that).
TEST (RecordDisarm, APunchOutBeforeThePunchInsStartRanEndsTheTake)
{
	RecordRig rig ({.block = 256, .rate = kDisarmRate});
	DisarmRigCount count;
	rig.recorder.setCallback (&count);
	rig.run (int64 (0.5 * kDisarmRate)); // before the punch-in: its pre-record
	const double in = rig.now ();
	rig.recorder.startRecording (in);
	rig.recorder.startRecording (in); // Record pressed twice: one start all the same
	EXPECT_EQ (rig.recorder.getPendingDropCount (), 1);
	rig.run (int64 (0.25 * kDisarmRate));
	const double out = rig.now () - 0.01;
	rig.recorder.stopRecording (out);
	EXPECT_EQ (rig.recorder.getPendingDropCount (), 2) << "the start and its stop";
	for (int32 step = 0; step < 3; step++)
	{
		rig.run (16 * rig.setup.block);
		rig.recorder.idle ();
	}
	EXPECT_FALSE (rig.channels[0]->isRecording ()) << "no take records on after the punch-out";
	EXPECT_EQ (rig.recorder.getPendingDropCount (), 0);
	EXPECT_EQ (count.recording, 0) << "the deck counts no take recording";
	rig.recorder.setCallback (nullptr);
	ASSERT_EQ (rig.channels[0]->getFinishedTakes ().size (), 1u);
	rig.run (int64 (0.5 * kDisarmRate));
	rig.recorder.idle ();
	const std::vector<TakeCheck> checks = checkTakes ({{(rig.folder.path () / "In 1_01.wav").string (), 0}});
	ASSERT_EQ (checks.size (), 1u);
	EXPECT_EQ (checks[0].error, "");
	EXPECT_EQ (checks[0].wrong, 0);
	// Punch-in to punch-out, no frame past it.
	EXPECT_GE (checks[0].frames, int64 ((out - in) * kDisarmRate) - 1);
	EXPECT_LE (checks[0].frames, int64 ((out - in) * kDisarmRate) + int64 (0.6 * kDisarmRate));
	EXPECT_NE (rig.channels[0]->getPreparedPath (), "") << "the next take is made ready at the stop";
}

// Stop and Record again before the idle step ran the stop (the main thread
// busy, the keys pressed one after another): the stop's take ends and the
// new one begins in the same step, on the next take's file. Begun before
// that file was made, the start found none and no take came, while the
// deck counted it as recording: Quit was refused ("A recording is running")
// with the transport stopped.
TEST (RecordDisarm, ARecordRightAfterAStopInOneStepBeginsTheNextTake)
{
	RecordRig rig ({.block = 256, .rate = kDisarmRate});
	DisarmRigCount count;
	rig.recorder.setCallback (&count);
	disarmRigRecords (rig);
	const double out = rig.now () - 0.01;
	rig.recorder.stopRecording (out);
	rig.recorder.startRecording (out);
	expectTheSecondTakeRuns (rig, count, int64 (0.25 * kDisarmRate), int64 (0.4 * kDisarmRate));
}

// A punch-in's start that finds no take to begin (here its file went
// before the idle step ran it) ends for the deck as well: left counted as
// recording, the program refused to quit with nothing recording.
TEST (RecordDisarm, AStartThatBeginsNoTakeLeavesNothingCountedAsRecording)
{
	RecordRig rig ({.block = 256, .rate = kDisarmRate});
	DisarmRigCount count;
	rig.recorder.setCallback (&count);
	rig.recorder.startRecording (rig.now ());
	EXPECT_EQ (count.recording, 1);
	rig.channels[0]->discardRecordFile (true);
	rig.run (16 * rig.setup.block);
	rig.recorder.idle ();
	EXPECT_FALSE (rig.channels[0]->isRecording ());
	EXPECT_FALSE (rig.recorder.isAnyChannelRecording ());
	EXPECT_EQ (count.recording, 0) << "the deck counts no take recording";
	rig.recorder.setCallback (nullptr);
}

// Record, Stop and Record again, all before the idle step ran the first
// start (the main thread busy, the keys pressed one after another): the
// first take begins and ends in one step, the second begins behind it on
// the next take's file. Refused because a start was still queued, the
// second Record recorded no take while the transport recorded.
TEST (RecordDisarm, ARecordAfterAQueuedStartAndItsStopBeginsTheNextTake)
{
	RecordRig rig ({.block = 256, .rate = kDisarmRate});
	DisarmRigCount count;
	rig.recorder.setCallback (&count);
	rig.run (int64 (0.25 * kDisarmRate));
	const double in = rig.now ();
	rig.recorder.startRecording (in);
	rig.run (int64 (0.25 * kDisarmRate));
	const double out = rig.now () - 0.01;
	rig.recorder.stopRecording (out);
	rig.recorder.startRecording (out);
	rig.recorder.startRecording (out); // pressed twice: one start all the same
	EXPECT_EQ (rig.recorder.getPendingDropCount (), 3) << "a start, its stop and the next start";
	expectTheSecondTakeRuns (rig, count, 16 * rig.setup.block, int64 (0.2 * kDisarmRate));
}

// Record and Stop pressed within one idle step, the stop's time ahead of
// the blocks the device had given (the transport's position moves on
// between two callbacks): the take began and ended in that step before
// its input delivered its punch-in, so it held no frame, not even its
// pre-record, and was dropped, told as a take whose input gave no audio.
// It holds what the transport recorded, every frame up to the stop.
TEST (RecordDisarm, ARecordAndStopInOneStepAheadOfTheInputKeepTheTake)
{
	struct Case
	{
		double preRecord;
		int32 blocksBetween; ///< the device's blocks between Record and Stop
	};
	for (const Case test : {Case {0, 0}, Case {0.25, 0}, Case {0, 2}, Case {0.25, 2}})
	{
		SCOPED_TRACE (testing::Message () << "pre-record " << test.preRecord << " s, " << test.blocksBetween
		                                  << " blocks between");
		RecordRig rig ({.block = 256, .rate = kDisarmRate, .preRecordSeconds = test.preRecord});
		DisarmRigCount count;
		rig.recorder.setCallback (&count);
		rig.run (int64 (0.5 * kDisarmRate));
		const double in = rig.now ();
		rig.recorder.startRecording (in);
		rig.run (test.blocksBetween * rig.setup.block);
		const double out = rig.now () + 0.01;
		rig.recorder.stopRecording (out);
		rig.recorder.idle (); // both in one step, before the device went on
		rig.run (16 * rig.setup.block);
		rig.recorder.idle ();
		EXPECT_FALSE (rig.channels[0]->isRecording ());
		EXPECT_EQ (rig.recorder.getPendingDropCount (), 0);
		EXPECT_EQ (count.recording, 0) << "the deck counts no take recording";
		rig.recorder.setCallback (nullptr);
		EXPECT_EQ (rig.messages, std::vector<std::string> {});
		ASSERT_EQ (rig.channels[0]->getFinishedTakes ().size (), 1u);
		const std::vector<TakeCheck> checks = checkTakes ({{(rig.folder.path () / "In 1_01.wav").string (), 0}});
		ASSERT_EQ (checks.size (), 1u);
		EXPECT_EQ (checks[0].error, "");
		EXPECT_EQ (checks[0].wrong, 0);
		const int64 preRecord = int64 (test.preRecord * kDisarmRate);
		EXPECT_EQ (checks[0].frames, preRecord + int64 (std::ceil ((out - in) * kDisarmRate - 1e-9)));
	}
}
