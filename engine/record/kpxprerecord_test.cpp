#include "engine/record/kpxchannelrecord.h"

#include "engine/record/kpxrecordtestsupport.h"


#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <utility>

using namespace recordtest;

namespace {

constexpr double kTakeRate = 48000;
constexpr int32 kTakeBlock = 256;

/** Arms or disarms an input's track as the record button does. */
void arm (RecordRig& rig, int32 input, bool on)
{
	KpxChannelRecord& channel = *rig.channels[size_t (input)];
	channel.setRecordEnable (on ? 1 : 0);
	EXPECT_TRUE (rig.recorder.onRecordEnableChanged (&channel));
}

/** Punches in now and out half a second later; answers both times. */
std::pair<double, double> recordHalfASecond (RecordRig& rig)
{
	const double in = rig.now ();
	rig.punchIn (in);
	rig.run (int64 (0.5 * kTakeRate));
	const double out = rig.now () - 0.01;
	rig.punchOut (out);
	EXPECT_EQ (rig.recorder.countToldErrors (), 0);
	return {in, out};
}

/** Each input's one finished take, read by the independent reader, every
 * frame its input's or silence; none when an input has another number of
 * takes or a take cannot be read (a failure told). */
std::vector<TakeCheck> checkEveryTake (RecordRig& rig)
{
	std::vector<std::pair<std::string, int32>> takes;
	for (int32 i = 0; i < int32 (rig.channels.size ()); i++)
	{
		const auto& finished = rig.channels[size_t (i)]->getFinishedTakes ();
		EXPECT_EQ (finished.size (), 1u) << i;
		if (finished.size () != 1)
			return {};
		takes.push_back ({finished[0], i});
	}
	std::vector<TakeCheck> checks = checkTakes (takes);
	for (const TakeCheck& check : checks)
	{
		EXPECT_TRUE (check.error.empty ()) << check.error;
		if (!check.error.empty ())
			return {};
		EXPECT_EQ (check.wrong, 0);
		EXPECT_EQ (check.exact + check.silent, check.frames);
	}
	return checks;
}

} // namespace

// The pre-record a take gets is what its input delivered before the punch-in,
// up to the set seconds, whatever the engineer did on other tracks meanwhile:
// arming one after the other, disarming another, a recorder made anew, and
// the device or the processing losing frames before the punch-in (the take
// reaches back past the loss, its frames silence of exactly their length, on
// the device's time). The takes are read by an independent reader.
TEST (RecordPreRecord, EveryTakeHoldsWhatItsInputDeliveredUpToTheSetSeconds)
{
	struct Case
	{
		const char8* name;
		/** What happens in the 3 s of input before the punch-in. */
		std::function<void (RecordRig&)> before;
		/** The input whose recorder was made anew 1 s before the punch-in
		 * (-1: none): its take holds that second only. */
		int32 renewed = -1;
		/** Frames of silence every take holds in its pre-record, told in this
		 * line (never as a loss while recording). */
		bool lossInPreRecord = false;
		const char8* told = nullptr;
	} cases[] = {
	    {"track 2 armed 3 s after track 1, the punch-in at once",
	     [] (RecordRig& rig) {
		     arm (rig, 1, false);
		     rig.run (int64 (3 * kTakeRate));
		     arm (rig, 1, true);
	     }},
	    {"track 2 disarmed and armed again 1 s before the punch-in",
	     [] (RecordRig& rig) {
		     rig.run (int64 (2 * kTakeRate));
		     arm (rig, 1, false);
		     rig.run (int64 (kTakeRate));
		     arm (rig, 1, true);
	     }},
	    {"track 2's recorder made anew 1 s before the punch-in",
	     [] (RecordRig& rig) {
		     rig.run (int64 (2 * kTakeRate));
		     rig.rig.root->beginGraphEdit ();
		     rig.buses[1]->activate ();
		     rig.rig.root->markGraphChanged ();
		     rig.rig.root->resumeAllPending ();
		     rig.run (int64 (kTakeRate));
	     },
	     1},
	    {"track 2's recorder set up again for its unchanged input 1 s before the punch-in",
	     [] (RecordRig& rig) {
		     rig.run (int64 (2 * kTakeRate));
		     rig.rig.root->beginGraphEdit ();
		     rig.buses[1]->updateRingSize ();
		     rig.buses[1]->applyArrangements (genericArrangement (1), genericArrangement (1));
		     rig.rig.root->markGraphChanged ();
		     rig.rig.root->resumeAllPending ();
		     rig.run (int64 (kTakeRate));
	     }},
	    {"the device skipped 300 frames 1 s before the punch-in",
	     [] (RecordRig& rig) {
		     rig.run (int64 (2 * kTakeRate));
		     rig.rig.driver.skip (300);
		     rig.run (int64 (kTakeRate));
	     },
	     -1, true, KPXRecorder::kSkippedBeforeMessage},
	    {"processing stood still for a graph edit (the input not kept) before the punch-in",
	     [] (RecordRig& rig) {
		     // The edit's three blocks end where the writer's sixth call of
		     // its catch-up ends: it goes on in the middle of their silence.
		     rig.run (6 * KpxChannelRecord::kFramesPerWrite - kTakeBlock);
		     rig.rig.root->setKeepsInputWhileStill (false);
		     rig.rebuild ();
		     rig.rig.root->setKeepsInputWhileStill (true);
		     rig.run (int64 (kTakeRate));
	     },
	     -1, true, KPXRecorder::kStoodStillBeforeMessage},
	    {"a graph edit 1 s before the punch-in (the input kept through it)",
	     [] (RecordRig& rig) {
		     rig.run (int64 (2 * kTakeRate));
		     rig.rebuild ();
		     rig.run (int64 (kTakeRate));
	     }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		// Ten seconds of pre-record set: more than the 3 s the inputs ran.
		RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 10.0});
		c.before (rig);
		// Where each input's ring begins: the device's first block, or the
		// first after its recorder was made anew.
		int64 held[2] = {};
		for (int32 i = 0; i < 2; i++)
		{
			KpxRecordRing::Run run;
			ASSERT_TRUE (rig.buses[size_t (i)]->findRun (0, run));
			held[i] = run.begin;
		}
		EXPECT_EQ (held[0], 0);
		EXPECT_EQ (held[1], c.renewed == 1 ? int64 (2 * kTakeRate) : 0);
		const auto [in, out] = recordHalfASecond (rig);
		const std::vector<TakeCheck> checks = checkEveryTake (rig);
		ASSERT_EQ (checks.size (), 2u);
		const int64 end = int64 (std::ceil (out * kTakeRate - 1e-9));
		for (int32 i = 0; i < 2; i++)
		{
			SCOPED_TRACE (i);
			const TakeCheck& check = checks[size_t (i)];
			// Frame 0 of the take is the device's frame check.first: the
			// first its input's ring holds.
			const int64 first = held[i];
			EXPECT_EQ (check.first, first);
			EXPECT_EQ (check.frames, end - first) << "every frame from the first to the punch-out";
			EXPECT_EQ (check.silent, c.lossInPreRecord ? rig.channels[size_t (i)]->getGapFrames () : 0);
			if (c.lossInPreRecord)
			{
				EXPECT_GE (check.silent, 300);
			}
			double offset = 0;
			ASSERT_TRUE (rig.channels[size_t (i)]->getFirstFrameTime (offset));
			EXPECT_NEAR (offset, double (first) / kTakeRate, 0.5 / kTakeRate) << "the take's first frame in place";
		}
		EXPECT_EQ (rig.recorder.countToldGaps (), c.lossInPreRecord ? 1 : 0);
		EXPECT_EQ (rig.recorder.countPreRecordLosses (), c.lossInPreRecord ? 1 : 0);
		EXPECT_EQ (rig.recorder.countRecordingLosses (), 0) << "nothing lost while recording";
		EXPECT_TRUE (rig.lossCounts.empty ());
		EXPECT_EQ (rig.messages, c.told ? std::vector<std::string> {c.told} : std::vector<std::string> {});
	}
}

// Losses before the punch-in and losses while recording, in one recording:
// the pre-record's are counted apart and told once in their own line (its
// second loss counts into no notice), the recording's in its notice, which
// counts only them; every take holds all of them as silence.
TEST (RecordPreRecord, LossesBeforeThePunchInAreToldApartFromThoseWhileRecording)
{
	RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 10.0});
	rig.run (int64 (kTakeRate));
	rig.rig.driver.skip (300);
	rig.run (int64 (kTakeRate / 2));
	rig.rig.driver.skip (200);
	rig.run (int64 (kTakeRate / 2));
	rig.punchIn (rig.now ());
	rig.run (int64 (kTakeRate / 4));
	rig.rig.driver.skip (100);
	rig.run (int64 (kTakeRate / 2));
	rig.punchOut (rig.now () - 0.01);
	EXPECT_EQ (rig.recorder.countPreRecordLosses (), 2);
	EXPECT_EQ (rig.recorder.countRecordingLosses (), 1);
	EXPECT_EQ (rig.messages,
	           (std::vector<std::string> {KPXRecorder::kSkippedBeforeMessage, KPXRecorder::kSkippedMessage}));
	EXPECT_TRUE (rig.lossCounts.empty ()) << "one loss while recording: no count";
	for (auto& channel : rig.channels)
		EXPECT_EQ (channel->getGapFrames (), 300 + 200 + 100);
}

// Frames the device's server never delivered (a late JACK cycle: the takes
// run on without them, no silence put in) inside the pre-record the takes
// reach back to are lost from them as well: counted as the pre-record's and
// told once in their own line, before the recording's. One before the
// pre-record's reach is in no take and told nowhere. They were passed over
// as "none of the recording's losses", so a gap in the pre-record went
// untold.
TEST (RecordPreRecord, FramesTheServerNeverDeliveredInThePreRecordAreTold)
{
	RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 1.0});
	rig.run (int64 (kTakeRate / 2));
	rig.rig.driver.leaveUnseen (kTakeBlock); // 2.5 s before the punch-in: no take reaches it
	rig.run (int64 (2 * kTakeRate));
	rig.rig.driver.leaveUnseen (kTakeBlock); // 0.5 s before: in every take's pre-record
	rig.run (int64 (kTakeRate / 8));
	rig.rig.driver.leaveUnseen (2 * kTakeBlock);
	rig.run (int64 (kTakeRate / 2) - int64 (kTakeRate / 8));
	rig.punchIn (rig.now ());
	rig.run (int64 (kTakeRate / 4));
	rig.rig.driver.leaveUnseen (kTakeBlock); // while recording
	rig.run (int64 (kTakeRate / 2));
	rig.recorder.idle ();
	rig.punchOut (rig.now () - 0.01);
	EXPECT_EQ (rig.recorder.countPreRecordLosses (), 2);
	EXPECT_EQ (rig.recorder.countRecordingLosses (), 1);
	EXPECT_EQ (rig.messages,
	           (std::vector<std::string> {KPXRecorder::kUnseenBeforeMessage, KPXRecorder::kUnseenMessage}));
	EXPECT_TRUE (rig.lossCounts.empty ()) << "one loss while recording: no count";
	for (auto& channel : rig.channels)
		EXPECT_EQ (channel->getGapFrames (), 0) << "no silence put in";
}

// A track armed while the others record: its take reaches back into the
// recording (the pre-record before its own punch-in), where a dropout the
// other takes lost is silence of its length too. It is that recording's one
// loss, counted once and told in the recording's line alone: it used to come
// again as the pre-record's ("before the punch-in"). A dropout before the
// recording began stays the pre-record's for every take.
TEST (RecordPreRecord, ATrackArmedWhileRecordingCountsTheRecordingsLossesOnce)
{
	PositionTransport transport;
	ASSERT_TRUE (transport.current);
	RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 10.0});
	arm (rig, 1, false);
	rig.run (int64 (kTakeRate));
	rig.rig.driver.skip (200); // before the recording: the pre-record's
	rig.run (int64 (kTakeRate / 2));
	rig.punchIn (rig.now ());
	rig.run (int64 (kTakeRate / 4));
	rig.rig.driver.skip (300); // while track 1 records
	rig.run (int64 (kTakeRate / 4));
	transport.position = rig.now ();
	arm (rig, 1, true);
	rig.recorder.idle ();
	rig.run (int64 (kTakeRate / 2));
	rig.punchOut (rig.now () - 0.01);
	EXPECT_EQ (rig.recorder.countToldErrors (), 0);
	EXPECT_EQ (rig.recorder.countRecordingLosses (), 1) << "the dropout while recording, once";
	EXPECT_EQ (rig.recorder.countPreRecordLosses (), 1) << "the dropout before the recording, once";
	EXPECT_EQ (rig.messages,
	           (std::vector<std::string> {KPXRecorder::kSkippedBeforeMessage, KPXRecorder::kSkippedMessage}));
	EXPECT_TRUE (rig.lossCounts.empty ()) << "one loss while recording: no count";
	for (auto& channel : rig.channels)
		EXPECT_EQ (channel->getGapFrames (), 200 + 300) << "both dropouts are silence of their length in each take";
}

// A take's pre-record reaches back across a dropout of the running device,
// however long (silence of its length, told once), but a break that is no
// device fault ends it, by its cause and whatever its length: a mixdown (the
// engine rendered offline while the device went on), a restart of the
// device's stream as the device layer marks it (a driver stopped and started
// again: its position gone on by seconds, or by nothing at all), a reset of
// the engine. The takes then begin at the first block after the break, hold
// no silence and tell no loss, and the clock counts none of it as frames the
// device lost (what the meters and notices read).
TEST (RecordPreRecord, OnlyADropoutOfTheRunningDeviceIsReachedAcross)
{
	struct Case
	{
		const char8* name;
		/** The break, 1 s of input after the start. */
		std::function<void (RecordRig&)> makeBreak;
		/** The device frames lost: bridged as silence of this length; 0: not bridged. */
		int64 bridged = 0;
	} cases[] = {
	    {"the device skipped 300 frames", [] (RecordRig& rig) { rig.rig.driver.skip (300); }, 300},
	    {"the running device skipped 2 s", [] (RecordRig& rig) { rig.rig.driver.skip (int64 (2 * kTakeRate)); },
	     int64 (2 * kTakeRate)},
	    {"an offline mixdown while the device went on",
	     [] (RecordRig& rig) {
		     KpxProcessRoot& root = *rig.rig.root;
		     root.setOfflineMode (true);
		     root.resumeAllPending ();
		     for (int32 i = 0; i < 40; i++)
			     EXPECT_TRUE (root.processOfflineBlock ());
		     rig.rig.driver.step (40); // the device's blocks while it rendered
		     root.setOfflineMode (false);
		     root.resumeAllPending ();
	     }},
	    {"the device's stream stopped for 2 s and started again",
	     [] (RecordRig& rig) { rig.rig.driver.restart (int64 (2 * kTakeRate)); }},
	    {"the device's stream started again, its position where it was",
	     [] (RecordRig& rig) { rig.rig.driver.restart (0); }},
	    {"the engine reset (deactivated and activated again)",
	     [] (RecordRig& rig) {
		     KpxProcessRoot& root = *rig.rig.root;
		     root.deactivate ();
		     root.activate ();
		     root.resumeAllPending ();
		     rig.rig.driver.step (3);
	     }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 10.0});
		rig.run (int64 (kTakeRate));
		// The first device frame after the break: the first a take may hold.
		const int64 breakAt = rig.rig.driver.getDevicePosition ();
		const int64 lostBefore = rig.rig.root->getTimer ().getLostDeviceFrames ();
		c.makeBreak (rig);
		rig.run (int64 (kTakeRate));
		EXPECT_EQ (rig.rig.root->getTimer ().getLostDeviceFrames () - lostBefore, c.bridged)
		    << "the clock counts the running device's dropouts only";
		const auto [in, out] = recordHalfASecond (rig);
		EXPECT_EQ (rig.recorder.countToldGaps (), c.bridged > 0 ? 1 : 0) << "a loss is told for a dropout only";
		EXPECT_EQ (rig.recorder.countRecordingLosses (), 0);
		EXPECT_EQ (rig.messages, c.bridged > 0 ? std::vector<std::string> {KPXRecorder::kSkippedBeforeMessage}
		                                       : std::vector<std::string> {});
		const std::vector<TakeCheck> checks = checkEveryTake (rig);
		ASSERT_EQ (checks.size (), 2u);
		const int64 end = int64 (std::ceil (out * kTakeRate - 1e-9));
		const int64 punchIn = punchFrameOf (in, kTakeRate);
		for (int32 i = 0; i < 2; i++)
		{
			SCOPED_TRACE (i);
			const TakeCheck& check = checks[size_t (i)];
			EXPECT_NEAR (double (check.first + check.frames), double (end), 1.0) << "every frame up to the punch-out";
			if (c.bridged > 0)
			{
				EXPECT_EQ (check.first, 0) << "back to the input's first block, across the dropout";
				EXPECT_EQ (check.silent, c.bridged);
			}
			else
			{
				// The second of input after the break, less the blocks the
				// engine needs to come back (a fade-in, a rebuild).
				EXPECT_EQ (check.silent, 0);
				EXPECT_GE (check.first, breakAt) << "nothing from before the break";
				EXPECT_LE (check.first, punchIn - int64 (0.9 * kTakeRate)) << "the pre-record from after the break";
			}
		}
	}
}

// A pre-record shorter than what the input ran (its ring has wrapped many
// times) with a dropout inside it, or right where it begins: the take reaches
// back the set seconds of engine time; the frames the device lost inside them
// are silence of their length (its first frame that much earlier on the
// device's clock, the loss told once as the pre-record's), those lost right
// before its first frame lie before the take (nothing told).
TEST (RecordPreRecord, AWrappedRingsPreRecordHoldsTheSetSecondsAndTheLossesInThem)
{
	// 180 blocks of pre-record: a dropout that many blocks before the
	// punch-in comes right before the take's first frame.
	constexpr int64 kWanted = 180 * kTakeBlock;
	const struct
	{
		const char8* name;
		int64 afterLoss;
		int64 silent;
	} cases[] = {
	    {"the device skipped 300 frames 0.5 s before the punch-in", int64 (0.5 * kTakeRate), 300},
	    {"the device skipped 300 frames right before the pre-record", kWanted, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = double (kWanted) / kTakeRate});
		rig.run (int64 (4 * kTakeRate));
		rig.rig.driver.skip (300);
		rig.run (c.afterLoss);
		const auto [in, out] = recordHalfASecond (rig);
		const std::vector<TakeCheck> checks = checkEveryTake (rig);
		ASSERT_EQ (checks.size (), 2u);
		const int64 end = int64 (std::ceil (out * kTakeRate - 1e-9));
		const int64 first = int64 (std::llround (in * kTakeRate)) - kWanted - c.silent;
		for (int32 i = 0; i < 2; i++)
		{
			SCOPED_TRACE (i);
			const TakeCheck& check = checks[size_t (i)];
			EXPECT_EQ (check.first, first);
			EXPECT_EQ (check.frames, end - first);
			EXPECT_EQ (check.silent, c.silent);
			EXPECT_EQ (rig.channels[size_t (i)]->getGapFrames (), c.silent);
			double offset = 0;
			ASSERT_TRUE (rig.channels[size_t (i)]->getFirstFrameTime (offset));
			EXPECT_NEAR (offset, double (first) / kTakeRate, 0.5 / kTakeRate);
		}
		EXPECT_EQ (rig.recorder.countToldGaps (), c.silent > 0 ? 1 : 0);
		EXPECT_EQ (rig.recorder.countRecordingLosses (), 0);
		EXPECT_EQ (rig.messages, c.silent > 0 ? std::vector<std::string> {KPXRecorder::kSkippedBeforeMessage}
		                                      : std::vector<std::string> {});
	}
}

// The device's stream started again while the takes record (the device
// layer's mark): the frames its position moved on by are silence of their
// length in every take, so later frames keep their place on the device's
// time, told once in the restart's words. A restart that moved the position
// by nothing (the dummy driver's) leaves every frame in place, but the input
// gave nothing while the stream stood: a loss told the same, once. Neither is
// a dropout on the clock.
TEST (RecordTakes, ARestartWhileRecordingIsSilenceOfItsJumpToldAsARestart)
{
	for (const int64 jump : {int64 (4800), int64 (0)})
	{
		SCOPED_TRACE (jump);
		RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 0.5});
		rig.run (int64 (kTakeRate));
		const int64 lost = rig.rig.root->getTimer ().getLostDeviceFrames ();
		rig.punchIn (rig.now ());
		rig.run (int64 (kTakeRate / 4));
		rig.rig.driver.restart (jump);
		rig.run (int64 (kTakeRate / 2));
		rig.punchOut (rig.now () - 0.01);
		EXPECT_EQ (rig.recorder.countToldErrors (), 0);
		EXPECT_EQ (rig.rig.root->getTimer ().getLostDeviceFrames (), lost) << "no dropout";
		EXPECT_EQ (rig.recorder.countRecordingLosses (), 1);
		EXPECT_EQ (rig.recorder.countPreRecordLosses (), 0);
		EXPECT_EQ (rig.messages, std::vector<std::string> {KPXRecorder::kRestartedMessage});
		const std::vector<TakeCheck> checks = checkEveryTake (rig);
		ASSERT_EQ (checks.size (), 2u);
		for (const TakeCheck& check : checks)
			EXPECT_EQ (check.silent, jump);
	}
}

// A stop whose time the writer had passed cuts the frames after it off the
// take, among them the silence it put in for a dropout there (frames the
// device lost: no engine time). The next take's pre-record reaches back to
// the stop, and begins at the very frame after the last one the first take
// kept: the cut moved the writer back by the engine time of what it cut,
// not by the dropout's silence too (the next take began that much early,
// with the first take's last frames again).
TEST (RecordPreRecord, ATakeAfterAStopThatCutADropoutBeginsRightAfterTheStop)
{
	constexpr int64 kLost = 300;
	RecordRig rig ({.inputs = 1, .block = kTakeBlock, .preRecordSeconds = 2.0});
	rig.channels[0]->setWriteBatch (0); // every pass writes: the frames past the stop are in the file
	rig.run (int64 (kTakeRate));
	rig.punchIn (rig.now ());
	rig.run (int64 (kTakeRate / 2));
	const double stop = rig.now ();
	const int64 stopPosition = rig.rig.driver.getDevicePosition ();
	rig.run (4 * kTakeBlock);
	rig.rig.driver.skip (kLost);
	rig.run (8 * kTakeBlock);
	const int64 written = rig.channels[0]->getWrittenFrames ();
	rig.punchOut (stop);
	ASSERT_GT (written, rig.channels[0]->getWrittenFrames () + kLost) << "the dropout lies among the frames cut";
	rig.run (int64 (kTakeRate / 4));
	recordHalfASecond (rig);
	const auto& takes = rig.channels[0]->getFinishedTakes ();
	ASSERT_EQ (takes.size (), 2u);
	const std::vector<TakeCheck> checks = checkTakes ({{takes[0], 0}, {takes[1], 0}});
	for (const TakeCheck& check : checks)
	{
		ASSERT_TRUE (check.error.empty ()) << check.error;
		EXPECT_EQ (check.wrong, 0);
	}
	EXPECT_EQ (checks[0].silent, 0) << "the dropout was cut off the first take";
	EXPECT_EQ (checks[0].first + checks[0].frames, stopPosition) << "the first take ends at its stop";
	EXPECT_EQ (checks[1].first, stopPosition) << "the next take begins right after it";
	EXPECT_EQ (checks[1].silent, kLost) << "its pre-record holds the dropout, as silence of its length";
}

// The log's line of a punch-in counts every take placed, whichever path
// placed it: the pass that places a recording's takes together, or the
// stop's last write of a take no pass reached before its stop (the line
// said 63 of a punch of 64 tracks where one was placed by its own write,
// and nothing at all where every take was).
TEST (RecordPreRecord, TheLogCountsEveryTakeOfAPunchInWhicheverPathPlacedIt)
{
	for (const bool passes : {true, false})
	{
		SCOPED_TRACE (passes ? "placed by the pass" : "placed by the stop's last write");
		RecordRig rig ({.inputs = 64, .block = kTakeBlock, .preRecordSeconds = 0.5});
		rig.run (int64 (kTakeRate));
		const double in = rig.now ();
		testing::internal::CaptureStderr ();
		rig.punchIn (in);
		if (passes)
		{
			rig.run (int64 (kTakeRate / 4));
			rig.punchOut (rig.now () - 0.01);
		}
		else
		{
			rig.rig.driver.step (int32 (kTakeRate / 4 / kTakeBlock));
			rig.recorder.stopRecording (rig.now () - 0.01);
			rig.recorder.idle ();
		}
		const std::string log = testing::internal::GetCapturedStderr ();
		char line[128];
		std::snprintf (line, sizeof line, "recording: 64 takes of the punch-in at %.3f s placed, 24000 frames of pre-record each\n",
		               in);
		EXPECT_NE (log.find (line), std::string::npos) << log;
		size_t lines = 0;
		for (size_t at = log.find ("takes of the punch-in"); at != std::string::npos; at = log.find ("takes of the punch-in", at + 1))
			lines++;
		EXPECT_EQ (lines, 1u) << log;
		for (auto& channel : rig.channels)
			EXPECT_EQ (channel->getFinishedTakes ().size (), 1u);
	}
}

// A track armed while recording on a full disk stops the recording and the
// transport: where the transport's stop is still queued after the wait for
// it, the one alert also says so (the transport may play on meanwhile).
TEST (RecordErrors, ADiskFullStopTheTransportHasNotCarriedOutIsTold)
{
	struct FullRig : RecordRig
	{
		using RecordRig::RecordRig;
		bool full = false;
		bool isDiskFull () override { return full; }
	};
	for (const bool settles : {true, false})
	{
		SCOPED_TRACE (settles ? "the stop carried out" : "the stop still queued");
		PositionTransport transport;
		ASSERT_TRUE (transport.current);
		transport.settles = settles;
		FullRig rig ({.inputs = 1});
		arm (rig, 0, false);
		rig.full = true;
		KpxChannelRecord& channel = *rig.channels[0];
		channel.setRecordEnable (1);
		EXPECT_FALSE (rig.recorder.onRecordEnableChanged (&channel));
		EXPECT_EQ (rig.messages, std::vector<std::string>{settles ? KPXRecorder::kDiskFullMessage
		                                                          : KPXRecorder::kDiskFullStopQueuedMessage});
	}
}

// The writer held up past the punch-in for longer than the rings keep beyond
// the pre-record (a loaded disk): the oldest frames of every take's
// pre-record were overwritten before they were written. The takes hold
// what was left, at one frame, and the loss is the pre-record's: counted
// and told in the pre-record's line, as its other losses are.
TEST (RecordPreRecord, FramesTheRingLostBeforeThePunchInAreThePreRecordsLoss)
{
	RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 2.0});
	rig.run (int64 (6 * kTakeRate));
	const double in = rig.now ();
	rig.recorder.startRecording (in);
	rig.rig.driver.step (int32 (9 * kTakeRate / kTakeBlock)); // the idle step and the passes held up
	rig.recorder.idle ();
	rig.run (int64 (kTakeRate / 2));
	const double out = rig.now () - 0.01;
	rig.punchOut (out);
	EXPECT_EQ (rig.recorder.countToldErrors (), 0);
	const std::vector<TakeCheck> checks = checkEveryTake (rig);
	ASSERT_EQ (checks.size (), 2u);
	EXPECT_EQ (checks[0].first, checks[1].first) << "one first frame";
	EXPECT_EQ (checks[0].silent, 0);
	const int64 preRecord = int64 (std::llround (in * kTakeRate)) - checks[0].first;
	EXPECT_GT (preRecord, 0);
	EXPECT_LT (preRecord, int64 (2 * kTakeRate)) << "the ring lost the oldest";
	EXPECT_EQ (rig.recorder.countRecordingLosses (), 0);
	EXPECT_EQ (rig.recorder.countPreRecordLosses (), 1);
	EXPECT_EQ (rig.recorder.countToldLateTakes (), 0) << "no take began later than the others";
	EXPECT_EQ (rig.messages, std::vector<std::string> {KPXRecorder::kRingLostBeforeMessage});
	EXPECT_EQ (std::string (KPXRecorder::noticeKeyOf (KPXRecorder::kRingLostBeforeMessage)), KPXRecorder::kSkippedMessage)
	    << "in the recording's one notice of losses";
}

namespace {

/** Each take's runs of silence (its frame index and length), read by the
 * independent reader: a take of a pin's counter holds zero only where the
 * device gave nothing. */
std::vector<std::vector<std::pair<int64, int64>>> silenceRunsOf (const std::vector<std::string>& takes)
{
	std::vector<std::string> args = {"/usr/bin/python3", "-c",
	                                 "import sys, soundfile, numpy as np\n"
	                                 "for path in sys.argv[1:]:\n"
	                                 "  d, r = soundfile.read (path, dtype='float32', always_2d=True)\n"
	                                 "  s = np.concatenate (([0], (d[:, 0] == 0).astype (np.int8), [0]))\n"
	                                 "  e = np.diff (s); b = np.nonzero (e == 1)[0]; f = np.nonzero (e == -1)[0]\n"
	                                 "  print (len (b), ' '.join ('%d %d' % (x, y - x) for x, y in zip (b, f)))\n"};
	args.insert (args.end (), takes.begin (), takes.end ());
	const auto [status, output] = vdtest::runProgram (args);
	EXPECT_EQ (status, 0) << output;
	std::vector<std::vector<std::pair<int64, int64>>> runs;
	std::istringstream in (output);
	for (std::string line; std::getline (in, line);)
	{
		std::istringstream fields (line);
		size_t count = 0;
		fields >> count;
		auto& take = runs.emplace_back ();
		for (int64 at = 0, frames = 0; take.size () < count && fields >> at >> frames;)
			take.emplace_back (at, frames);
	}
	return runs;
}

/** The journal's lines that number a loss of the recording (its first and
 * each "loss N of this recording"), and those of the pre-record. */
std::pair<int32, int32> journalLossesOf (const std::string& log)
{
	int32 recording = 0, preRecord = 0;
	std::istringstream in (log);
	for (std::string line; std::getline (in, line);)
	{
		// A loss many takes shared is named once more with them: not a loss.
		if (line.rfind ("recording: ", 0) != 0 || line.rfind ("recording: the same ", 0) == 0)
			continue;
		const bool before = line.find ("pre-record") != std::string::npos;
		const bool loss = line.find (" of silence") != std::string::npos || line.find (" missing ") != std::string::npos;
		if (loss)
			(before ? preRecord : recording)++;
	}
	return {recording, preRecord};
}

/** The engine positions of the recording's losses the journal numbers, in order. */
std::vector<int64> journalPositionsOf (const std::string& log)
{
	std::vector<int64> positions;
	std::istringstream in (log);
	for (std::string line; std::getline (in, line);)
	{
		const size_t at = line.find (" at engine position ");
		if (line.rfind ("recording: ", 0) != 0 || line.rfind ("recording: the same ", 0) == 0 ||
		    line.find ("pre-record") != std::string::npos || at == std::string::npos)
			continue;
		positions.push_back (std::stoll (line.substr (at + 20)));
	}
	return positions;
}

/** Stops the recording at out (a loss, afterStop, on the block after the
 * stop: in no take), lets the takes end and answers the captured log; the
 * losses counted and told in the notice are the recording's losses, the
 * pre-record's one. */
std::string stopAndCheckCounts (RecordRig& rig, double out, int32 losses, const std::function<void ()>& afterStop)
{
	rig.recorder.stopRecording (out);
	rig.rig.driver.step (1);
	afterStop ();
	for (int32 i = 0; i < 2; i++)
	{
		rig.run (16 * kTakeBlock);
		rig.recorder.idle ();
	}
	std::string log = testing::internal::GetCapturedStderr ();
	EXPECT_EQ (rig.recorder.countRecordingLosses (), losses);
	EXPECT_EQ (rig.recorder.countPreRecordLosses (), 1);
	EXPECT_EQ (rig.lossCounts.empty () ? 0 : rig.lossCounts.back (), losses) << "the notice's count";
	return log;
}

} // namespace

// Many dropouts of a stepped device, at blocks chosen: one in the
// pre-record, one on the punch-in's own block, cycles skipped one, two and
// three blocks apart, two skips before one block (one loss), and one after
// the punch-out while the takes' stop still waits for the idle step. The
// losses told (the notice's count), the runs of silence in every take's
// file and the journal's lines agree one for one: the one after the
// punch-out is in no take and told nowhere, every one in the take is told,
// each with its exact frames.
TEST (RecordLosses, EveryDropoutToldIsOneSilenceInEveryTakeAndOneLineOfTheJournal)
{
	RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 0.5});
	rig.run (int64 (kTakeRate));
	rig.rig.driver.skip (300); // 0.25 s before the punch-in: the pre-record's
	rig.run (int64 (kTakeRate / 4));
	testing::internal::CaptureStderr ();
	const double in = rig.now ();
	rig.recorder.startRecording (in);
	rig.rig.driver.skip (100); // the punch-in's block begins later
	rig.rig.driver.step (1);
	rig.recorder.idle ();
	std::vector<int64> recorded = {100};
	for (int32 i = 0; i < 20; i++)
	{
		rig.run (int64 (1 + i % 3) * kTakeBlock, 1);
		rig.rig.driver.skip (10 + i);
		recorded.push_back (10 + i);
		if (i % 4 == 0)
			rig.recorder.idle ();
	}
	rig.run (4 * kTakeBlock, 1);
	rig.rig.driver.skip (5);
	rig.rig.driver.skip (6); // the same block: one loss
	recorded.push_back (11);
	rig.run (8 * kTakeBlock);
	// The punch-out's time past when the stop comes (the transport runs
	// behind the device), the writer's passes past it meanwhile: a dropout
	// between lies after the takes' last frame.
	const double out = rig.now ();
	rig.rig.driver.step (1);
	rig.rig.driver.skip (40);
	rig.run (4 * kTakeBlock, 1);
	const std::string log = stopAndCheckCounts (rig, out, int32 (recorded.size ()), [&] { rig.rig.driver.skip (50); });
	const int32 losses = int32 (recorded.size ());
	std::vector<std::string> takes;
	for (auto& channel : rig.channels)
	{
		ASSERT_EQ (channel->getFinishedTakes ().size (), 1u);
		takes.push_back (channel->getFinishedTakes ()[0]);
	}
	const auto runs = silenceRunsOf (takes);
	ASSERT_EQ (runs.size (), takes.size ());
	for (size_t t = 0; t < takes.size (); t++)
	{
		SCOPED_TRACE (takes[t]);
		ASSERT_EQ (runs[t].size (), recorded.size () + 1) << "the pre-record's and each of the recording's";
		EXPECT_EQ (runs[t][0].second, 300);
		for (size_t i = 0; i < recorded.size (); i++)
			EXPECT_EQ (runs[t][i + 1].second, recorded[i]) << i;
		EXPECT_EQ (runs[t][1].first, int64 (kTakeRate / 2) + 300) << "the punch-in's block: right at the punch-in";
	}
	const auto [journal, journalBefore] = journalLossesOf (log);
	EXPECT_EQ (journal, losses) << log;
	EXPECT_EQ (journalBefore, 1) << log;
}

// The same for the losses of a server's late cycles (no silence put in:
// the takes run on without them): one in the pre-record, one on the
// punch-in's block before the idle step started the takes, cycles late
// one to three blocks apart, and one after the punch-out while the takes'
// stop waits. Every one inside the takes is told and numbered in the
// journal, the pre-record's apart, and the one after the punch-out nowhere.
TEST (RecordLosses, EveryLateCycleInsideTheTakesIsToldAndNoneOutside)
{
	RecordRig rig ({.inputs = 2, .block = kTakeBlock, .preRecordSeconds = 0.5});
	rig.run (int64 (kTakeRate));
	rig.rig.driver.leaveUnseen (kTakeBlock); // the pre-record's
	rig.run (int64 (kTakeRate / 4));
	testing::internal::CaptureStderr ();
	// The loss lies before the block it comes with (the device's position
	// of that block).
	std::vector<int64> recorded;
	const auto lose = [&] {
		rig.rig.driver.leaveUnseen (kTakeBlock);
		recorded.push_back (rig.rig.driver.getDevicePosition ());
	};
	// The punch-in's time already past when the recorder hears of it (the
	// transport's command carried out later): a loss between is the take's.
	const double in = rig.now ();
	rig.rig.driver.step (1);
	lose ();
	rig.rig.driver.step (2);
	rig.recorder.startRecording (in);
	rig.rig.driver.step (1);
	lose (); // before the idle step started the takes
	rig.rig.driver.step (1);
	rig.recorder.idle ();
	for (int32 i = 0; i < 20; i++)
	{
		rig.run (int64 (1 + i % 3) * kTakeBlock, 1);
		lose ();
		if (i % 4 == 0)
			rig.recorder.idle ();
	}
	rig.run (8 * kTakeBlock);
	// The punch-out's time past too when the stop comes: a loss between
	// lies after the takes' last frame, as does one after the stop.
	const double out = rig.now ();
	rig.rig.driver.step (1);
	rig.rig.driver.leaveUnseen (kTakeBlock);
	rig.run (4 * kTakeBlock, 1);
	const std::string log =
	    stopAndCheckCounts (rig, out, int32 (recorded.size ()), [&] { rig.rig.driver.leaveUnseen (kTakeBlock); });
	const int32 losses = int32 (recorded.size ());
	EXPECT_EQ (journalPositionsOf (log), recorded) << log;
	const auto [journal, journalBefore] = journalLossesOf (log);
	EXPECT_EQ (journal, losses) << log;
	EXPECT_EQ (journalBefore, 1) << log;
	for (auto& channel : rig.channels)
		EXPECT_EQ (channel->getGapFrames (), 0) << "no silence put in";
}
