#include "mixer/audiosystem/kpxdeckrecordlink.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "engine/record/kpxchannelrecord.h"
#include "mixer/testsupport/recordvolumes.h"

#include "audioformats/files/taketestsupport.h"
#include "core/fworkerthread.h"

#include "core/iptr.h"
#include "core/fstring.h"
#include "storage/fnpath.h"
#include "vdtest/tellinghost.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace recordtest;

namespace
{
// The deck at the rig's rate, recording into the rig's folder (the folder's
// path object is held by the caller for the test's length).
auto recordIntoRigsFolder (KpxDeck& deck, RecordRig& rig)
{
	deck.setSampleRate (false, 48000, 1.0);
	auto folder = adoptPtr (new FNPath (FPath::kFolder));
	folder->setNativePath (rig.folder.path ().string ().c_str ());
	deck.setRecordFolder (folder.get ());
	return folder;
}

/** Armed channels beyond the test device's 64 pins, recording pin 1
 * again, up to takes in all. */
void addTakesOfPinOne (RecordRig& rig, int32 takes)
{
	for (int32 extra = int32 (rig.channels.size ()); extra < takes; extra++)
	{
		rig.rig.root->beginGraphEdit ();
		auto* bus = static_cast<KpxOpRecorder*> (rig.addTrack (0)->getChild (1));
		auto channel = std::make_unique<KpxChannelRecord> (&rig.recorder);
		channel->setInputBus (bus);
		channel->setRecordName ("In " + std::to_string (extra + 1));
		channel->setRecordEnable (1);
		rig.recorder.addChannel (channel.get ());
		channel->prepareRecordFile ();
		rig.buses.push_back (bus);
		rig.channels.push_back (std::move (channel));
		rig.rig.root->markGraphChanged ();
		rig.rig.root->resumeAllPending ();
	}
}
} // namespace

// The audio-system device's record time answers the recorder: a full disk
// refuses a punch-in, and a disk that fills while recording stops every take
// with its frames, told once.
TEST (DeckRecordLink, TheDevicesRecordTimeStopsAndRefusesRecording)
{
	RecordRig rig ({.inputs = 2, .block = 128});
	EngineTest::FixedVolumes volumes;
	volumes.free = 4ull * 48000 * 60 * 100; // 100 minutes of two mono 16-bit takes
	KpxDeck deck;
	deck.getRecordTime ().setVolumes (&volumes);
	auto folder = recordIntoRigsFolder (deck, rig);
	deck.setRecordShiftSamples (37);
	{
		KpxDeckRecordLink link (deck, rig.recorder);
		EXPECT_EQ (rig.recorder.settings.preRecordSeconds, deck.getPreRecordSeconds ());
		EXPECT_EQ (rig.recorder.settings.sampleSize, deck.getBitDepth ());
		EXPECT_EQ (rig.recorder.settings.inputLatency, 37);
		EXPECT_TRUE (rig.recorder.settings.includeChannelLatency);
		rig.recorder.settings.inputLatency = 0;
		rig.recorder.settings.sampleSize = 32; // exact counters in the takes
		rig.recorder.settings.preRecordSeconds = 0;
		deck.idle (0.0);

		rig.run (24000);
		const double in = rig.now () - 0.1;
		rig.recorder.startRecording (in);
		EXPECT_TRUE (deck.isRecording ());
		rig.recorder.idle ();
		rig.run (24000);
		// The disk fills: nothing is free past the room the takes reserved
		// ahead (theirs, counted: less than 2 minutes of them); the device's
		// next check aborts through the recorder.
		volumes.free = 0;
		EXPECT_GT (rig.channels[0]->getReservedBytes (), 0);
		volumes.now += KpxRecordTime::kCheckIntervalMs + 1;
		deck.idle (rig.now ());
		EXPECT_TRUE (rig.recorder.isAborting ());
		rig.run (4800);
		rig.recorder.idle ();
		EXPECT_FALSE (deck.isRecording ());
		EXPECT_EQ (link.countNotifications (), 1);
		for (int32 i = 0; i < 2; i++)
		{
			const auto& takes = rig.channels[size_t (i)]->getFinishedTakes ();
			ASSERT_EQ (takes.size (), 1u);
			TakeCheck check = checkTake (takes[0], i);
			EXPECT_GT (check.frames, 24000);
			EXPECT_EQ (check.exact, check.frames);
		}
		// A full disk refuses the next punch-in, told once more.
		EXPECT_FALSE (rig.recorder.startRecording (rig.now ()));
		EXPECT_EQ (rig.recorder.getPendingDropCount (), 0);
		EXPECT_EQ (link.countNotifications (), 2);
	}
	deck.getRecordTime ().setVolumes (nullptr);
}

// Dropouts while the takes record on go to the host as one notice keyed by
// its message: the first fresh, in the cause's words; each later one's
// count (the recorder's idle step) in place of its text, not fresh (a
// notice the user closed stays closed). The takes stop for none of them.
TEST (DeckRecordLink, DropoutsWhileRecordingAreOneNoticeCounted)
{
	vdtest::TellingHost host;
	RecordRig rig ({.inputs = 2, .block = 128});
	KpxDeck deck;
	auto folder = recordIntoRigsFolder (deck, rig);
	{
		KpxDeckRecordLink link (deck, rig.recorder);
		rig.recorder.settings.preRecordSeconds = 0;
		rig.run (24000);
		rig.punchIn (rig.now () - 0.1);
		for (int32 loss = 0; loss < 3; loss++)
		{
			rig.run (9600);
			rig.rig.driver.skip (500);
			// The take surely holds a loss once a second is written after it
			// (KpxChannelRecord::kGapSureSeconds): the idle step counts it then.
			rig.run (9600 + 48000);
			rig.recorder.idle ();
		}
		EXPECT_TRUE (rig.recorder.isAnyChannelRecording ()) << "the takes record on";
		rig.punchOut (rig.now ());
		EXPECT_EQ (rig.recorder.countRecordingLosses (), 3);
	}
	const std::string first = KPXRecorder::kSkippedMessage;
	auto counted = [&] (int n) {
		return first + "\nIt happened " + std::to_string (n) + " times in this recording; the takes went on recording.";
	};
	ASSERT_EQ (host.notices ().size (), 3u);
	for (const auto& notice : host.notices ())
		EXPECT_EQ (notice.key, first);
	EXPECT_EQ (host.notices ()[0].text, first);
	EXPECT_TRUE (host.notices ()[0].fresh);
	EXPECT_EQ (host.notices ()[1].text, counted (2));
	EXPECT_EQ (host.notices ()[2].text, counted (3));
	EXPECT_FALSE (host.notices ()[1].fresh || host.notices ()[2].fresh);
}

// A dropout before the punch-in (in the pre-record), then two while
// recording: one notice. The pre-record's line first, alone; the
// recording's loss takes its place with the pre-record's line kept below;
// the count of the recording's losses leaves the pre-record's out.
TEST (DeckRecordLink, LossesBeforeThePunchInShareTheRecordingsNotice)
{
	vdtest::TellingHost host;
	RecordRig rig ({.inputs = 2, .block = 128, .preRecordSeconds = 2.0});
	KpxDeck deck;
	auto folder = recordIntoRigsFolder (deck, rig);
	{
		KpxDeckRecordLink link (deck, rig.recorder);
		rig.recorder.settings.preRecordSeconds = 2.0;
		rig.run (24000);
		rig.rig.driver.skip (500);
		rig.run (24000);
		rig.punchIn (rig.now ());
		rig.run (9600);
		rig.recorder.idle ();
		for (int32 loss = 0; loss < 2; loss++)
		{
			rig.rig.driver.skip (500);
			rig.run (9600);
			rig.recorder.idle ();
		}
		rig.punchOut (rig.now ());
		EXPECT_EQ (rig.recorder.countPreRecordLosses (), 1);
		EXPECT_EQ (rig.recorder.countRecordingLosses (), 2);
	}
	const std::string before = KPXRecorder::kSkippedBeforeMessage;
	const std::string recording = KPXRecorder::kSkippedMessage;
	ASSERT_EQ (host.notices ().size (), 3u);
	for (const auto& notice : host.notices ())
		EXPECT_EQ (notice.key, recording) << "one notice";
	EXPECT_EQ (host.notices ()[0].text, before);
	EXPECT_TRUE (host.notices ()[0].fresh);
	EXPECT_EQ (host.notices ()[1].text, recording + "\n" + before);
	EXPECT_TRUE (host.notices ()[1].fresh) << "a loss while recording is news";
	EXPECT_EQ (host.notices ()[2].text,
	           recording + "\nIt happened 2 times in this recording; the takes went on recording.\n" + before);
	EXPECT_FALSE (host.notices ()[2].fresh);
}

// A split's old file whose header the disk refused is told while its takes
// record on: the host's notice keyed by the message (fresh; one key for
// one take or many, so a notice still shown takes either), never the
// warning, whose modal alert would hold the stop key.
TEST (DeckRecordLink, AHeaderRefusedWhileRecordingIsANotice)
{
	FWorkerThread* worker = FWorkerThread::instance () ? nullptr : new FWorkerThread;
	vdtest::TellingHost host;
	RecordRig rig ({.inputs = 2, .block = 128});
	KpxDeck deck;
	auto folder = recordIntoRigsFolder (deck, rig);
	{
		KpxDeckRecordLink link (deck, rig.recorder);
		rig.recorder.settings.preRecordSeconds = 0;
		rig.recorder.setUnfinishedRetryInterval (0);
		rig.run (24000);
		rig.punchIn (rig.now () - 0.1);
		rig.run (48000);
		{
			audiotest::HeaderRewritesRefused refused;
			for (auto& channel : rig.channels)
				channel->splitRecordFile (rig.now () - 0.1);
			ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
			rig.recorder.idle ();
			EXPECT_TRUE (rig.recorder.isAnyChannelRecording ()) << "the takes record on";
		}
		rig.recorder.idle ();
		EXPECT_EQ (rig.recorder.countUnfinishedTakes (), 0);
		rig.run (9600);
		rig.punchOut (rig.now ());
		ASSERT_TRUE (KpxChannelRecord::waitForClosedFiles (10000));
	}
	if (worker)
		worker->terminate ();
	EXPECT_TRUE (host.warnings ().empty ());
	ASSERT_EQ (host.notices ().size (), 1u);
	EXPECT_EQ (host.notices ()[0].key, KPXRecorder::kUnfinishedTakeMessage);
	EXPECT_TRUE (host.notices ()[0].fresh);
	EXPECT_EQ (host.notices ()[0].text.rfind ("Recording: the disk refused to finish the headers of \"", 0), 0u)
	    << host.notices ()[0].text;
	EXPECT_NE (host.notices ()[0].text.find ("the takes are finished"), std::string::npos) << host.notices ()[0].text;
	EXPECT_NE (host.notices ()[0].text.find ("_01.wav\""), std::string::npos) << host.notices ()[0].text;
}

// More than 64 takes finishing at once take a moment on the main thread:
// the host shows "Finishing Record..." before the first take closes and
// takes it away after the last; 64 show nothing.
TEST (DeckRecordLink, ManyTakesFinishingAtOnceShowWhyTheProgramWaits)
{
	struct Case
	{
		int32 takes;
		bool shown;
	};
	for (const Case c : {Case {64, false}, Case {65, true}})
	{
		struct WatchingHost : vdtest::TellingHost
		{
			RecordRig* rig = nullptr;
			size_t finishedWhenShown = 0;
			void showBusy (const char16* text) override
			{
				for (auto& channel : rig->channels)
					finishedWhenShown += channel->getFinishedTakes ().size ();
				TellingHost::showBusy (text);
			}
		} host;
		RecordRig rig ({.inputs = std::min (c.takes, 64), .block = 128});
		addTakesOfPinOne (rig, c.takes);
		host.rig = &rig;
		KpxDeck deck;
		auto folder = recordIntoRigsFolder (deck, rig);
		{
			KpxDeckRecordLink link (deck, rig.recorder);
			rig.recorder.settings.preRecordSeconds = 0;
			rig.run (4800);
			rig.punchIn (rig.now () - 0.05);
			rig.run (4800);
			rig.punchOut (rig.now ());
		}
		size_t finished = 0;
		for (auto& channel : rig.channels)
			finished += channel->getFinishedTakes ().size ();
		EXPECT_EQ (finished, size_t (c.takes)) << c.takes << " takes";
		EXPECT_EQ (host.busyTexts (), c.shown ? std::vector<std::string> {"Finishing Record..."} : std::vector<std::string> {})
		    << c.takes << " takes";
		EXPECT_EQ (host.finishedWhenShown, 0u) << "shown before the first take closed";
		EXPECT_FALSE (host.isBusyShown ()) << "taken away after the last";
	}
}

// The audio device goes away during a take of many tracks while the writer
// is held up (no preload pass runs): the main thread waits for the takes'
// writers together, bounded once, with "Finishing Record..." shown while it
// waits, and every take is finished with each frame the device delivered.
// Before, it waited up to 5 s for each take in turn: 64 takes stood the
// window still for over five minutes, 128 for over ten.
TEST (DeckRecordLink, TakesEndingWithALostDeviceWaitForTheirWritersTogether)
{
	for (const int32 takes : {64, 128})
	{
		SCOPED_TRACE (testing::Message () << takes << " takes");
		vdtest::TellingHost host;
		RecordRig rig ({.inputs = std::min (takes, 64), .block = 128});
		addTakesOfPinOne (rig, takes);
		KpxDeck deck;
		auto folder = recordIntoRigsFolder (deck, rig);
		{
			KpxDeckRecordLink link (deck, rig.recorder);
			rig.recorder.settings.preRecordSeconds = 0;
			rig.recorder.settings.sampleSize = 32; // exact counters in the takes
			rig.run (4800);
			rig.punchIn (rig.now () - 0.05);
			rig.run (9600);
			// The device is gone; its last blocks are in the rings, no pass
			// writes them.
			rig.rig.driver.step (4);
			rig.recorder.reportDeviceLost ();
			rig.recorder.idle ();
			EXPECT_FALSE (rig.recorder.isAnyChannelRecording ());
			EXPECT_EQ (rig.recorder.getPendingDropCount (), 0);
		}
		std::vector<std::pair<std::string, int32>> files;
		for (size_t i = 0; i < rig.channels.size (); i++)
		{
			const auto& finished = rig.channels[i]->getFinishedTakes ();
			ASSERT_EQ (finished.size (), 1u) << "take " << i + 1;
			files.emplace_back (finished[0], i < 64 ? int32 (i) : 0);
		}
		const std::vector<TakeCheck> checks = checkTakes (files);
		for (size_t i = 0; i < checks.size (); i++)
		{
			SCOPED_TRACE (files[i].first);
			EXPECT_EQ (checks[i].error, "");
			EXPECT_GE (checks[i].frames, 9600 + 4 * 128) << "up to the device's last block";
			EXPECT_EQ (checks[i].frames, checks[0].frames) << "one length";
			EXPECT_EQ (checks[i].exact, checks[i].frames);
		}
		EXPECT_EQ (host.busyTexts (), std::vector<std::string> {"Finishing Record..."});
		EXPECT_FALSE (host.isBusyShown ()) << "taken away after the last";
	}
}
