#include "live/vxrecordpanelcontroller.h"

#include "live/pveloraliveapplication.h"
#include "live/vxrecorddata.h"

#include "app/application/applicationtestsupport.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "editors/transport/transportdevice.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "engine/record/kpxoprecorder.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/aspeakerarrangement.h"
#include "framework/actions/gaction.h"
#include "objects/cmdate.h"
#include "storage/fnpath.h"
#include "transport/transport_testsupport.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/ucontrol.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"

#include "vdtest/tempfolder.h"

#include "ui/skins/skintestsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

/** A volume whose free bytes the test sets. */
struct RecordPanelVolumes : KpxRecordVolumes
{
	FNPath* getVolumeRoot (const FPath& path) override { return new FNPath (static_cast<const FNPath&> (path)); }
	bool getFreeBytes (const FPath&, uint64& bytes) override
	{
		bytes = freeBytes;
		return known;
	}
	bool holdsLargeFiles (const FPath&) override { return true; }
	int64 getMilliseconds () override { return 0; }
	uint64 freeBytes = 0;
	bool known = true;
};

/** The clock the panel shows: 10:00:00 on a fixed day when the rig starts,
 * then the headless platform's virtual clock. */
uint32 recordPanelClockOrigin = 0;
void recordPanelTestClock (CmDate& date, int32& hour, int32& minute, int32& second)
{
	const int32 seconds = 10 * 3600 + int32 ((HeadlessEventHandler::milliseconds () - recordPanelClockOrigin) / 1000);
	date = CmDate (19, 12, 2026);
	hour = seconds / 3600;
	minute = seconds / 60 % 60;
	second = seconds % 60;
}

/** Commands the panel performs, logged. */
struct RecordPanelDispatcher : IActionDispatcher
{
	std::vector<std::string> performed;
	IActionDispatcher* previous = IActionDispatcher::install (this);
	~RecordPanelDispatcher () { IActionDispatcher::install (previous); }
	int32 dispatchMessage (FMessage* message) override
	{
		if (auto* action = FCast<GAction> (message->getCmObject ("Action")))
			performed.push_back (std::string (String (action->getCategory ()).text8 ()) + "/" +
			                     String (action->getName ()).text8 ());
		return 1;
	}
};

/** The headless platform with the UI controller (whose idle steps reach
 * the panel on the virtual clock), the transport on a manual clock, the
 * audio system with one armed mono track on a scripted volume and the
 * transport device. */
struct RecordPanelRig
{
	uitest::HeadlessScope headless;
	UController controller {1};
	transporttest::Rig transport;
	vdtest::TempFolder folder;
	RecordPanelVolumes volumes;
	IPtr<KpxDeck> deck = IPtr<KpxDeck>::adopt (new KpxDeck);
	IPtr<TransportDevice> transportDevice = IPtr<TransportDevice>::adopt (new TransportDevice);
	IPtr<VXRecordData> recordData = IPtr<VXRecordData>::adopt (new VXRecordData);
	int32 armedTracks = 1;

	RecordPanelRig ()
	{
		VXRecordPanelController::setClockSource (&recordPanelTestClock);
		recordPanelClockOrigin = HeadlessEventHandler::milliseconds ();
		deck->getRecordTime ().setVolumes (&volumes);
		deck->setChannelCollector (
		    [] (void* context, std::vector<KpxRecordChannel>& channels) {
			    for (int32 i = 0; i < static_cast<RecordPanelRig*> (context)->armedTracks; i++)
				    channels.push_back ({nullptr, 1, true});
		    },
		    this);
		auto path = adoptPtr (new FNPath (FPath::kFolder));
		path->setNativePath (folder.path ().string ().c_str ());
		deck->setRecordFolder (path.get ());
		setMinutes (600);
	}
	~RecordPanelRig ()
	{
		deck->setRecordLocked (false);
		VXRecordPanelController::setClockSource (nullptr);
		flush ();
	}
	/** Free bytes for that many minutes of one mono 24-bit track at 44.1 kHz. */
	void setMinutes (int32 minutes)
	{
		volumes.freeBytes = uint64 (minutes) * 3 * 44100 * 60;
		deck->updateRecordTime (false);
	}
	static void flush () { UpdateHandler::instance ()->flushDeferred (nullptr); }
	/** Deferred changes delivered, then the virtual clock on by the time
	 * (at least one idle step of the UI controller). */
	void idle (int32 ms = 20)
	{
		flush ();
		headless.platform ().advance (ms);
	}
	/** Ticks the transport on for a tenth of a second. */
	void run () { transport.runUntil (transport.now () + 0.1); }
};

int32 recordPanelValue (VXRecordPanelController& panel, const char8* name)
{
	UValue* value = panel.findValue (name);
	return value ? value->getValue () : -1;
}

bool recordPanelEnabled (VXRecordPanelController& panel, const char8* name)
{
	UValue* value = panel.findValue (name);
	return value && value->isEnabled ();
}

std::string recordPanelText (VXRecordPanelController& panel, const char8* name)
{
	String text;
	panel.getValues ().getTextByName (name, text);
	return text.text8 ();
}

void recordPanelUserSets (VXRecordPanelController& panel, const char8* name, int32 value)
{
	panel.findValue (name)->setValueAndNotify (value);
}

int32 recordPanelCommand (VXRecordPanelController& panel, const char8* category, const char8* name)
{
	auto action = adoptPtr (new GAction (category, name));
	auto message = adoptPtr (new FMessage ("Interpret"));
	message->setObject ("Action", action.get (), false);
	return panel.handleControllerMessage (message.get ());
}

int32 recordPanelMessage (VXRecordPanelController& panel, const char8* id)
{
	auto message = adoptPtr (new FMessage (id));
	return panel.handleControllerMessage (message.get ());
}

} // namespace

// Idle, recording, locked and back: the switches follow the transport, the
// lock holds a recording against the switch, the "Record" command and
// closing, and the clock keeps the moment recording became active.
TEST (RecordPanel, StatesFollowTheTransportAndTheLockHoldsTheRecording)
{
	RecordPanelRig rig;
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	rig.idle ();
	EXPECT_EQ (recordPanelValue (*panel, "record"), 0);
	EXPECT_EQ (recordPanelText (*panel, "recordState"), "Stopped");
	EXPECT_FALSE (recordPanelEnabled (*panel, "lock"));
	EXPECT_TRUE (recordPanelEnabled (*panel, "gotoEnd"));
	EXPECT_TRUE (recordPanelEnabled (*panel, "dateTime"));
	EXPECT_EQ (recordPanelValue (*panel, "recordingTracks"), 1);
	EXPECT_EQ (recordPanelText (*panel, "recordFolder"), rig.folder.path ().string ());
	EXPECT_NE (recordPanelText (*panel, "dateTime").find ("10.00.00"), std::string::npos)
	    << recordPanelText (*panel, "dateTime");

	// The record switch starts the transport where it stands and punches in.
	recordPanelUserSets (*panel, "record", 1);
	rig.run ();
	ASSERT_TRUE (rig.transport.transport->isRecording ());
	rig.deck->recordStartStop (true, rig.transport.now ()); // the recorder follows
	rig.idle (5000);
	EXPECT_EQ (recordPanelValue (*panel, "record"), 1);
	EXPECT_EQ (recordPanelText (*panel, "recordState"), "Recording");
	EXPECT_TRUE (recordPanelEnabled (*panel, "lock"));
	EXPECT_FALSE (recordPanelEnabled (*panel, "gotoEnd"));
	EXPECT_FALSE (recordPanelEnabled (*panel, "dateTime"));
	EXPECT_NE (recordPanelText (*panel, "dateTime").find ("10.00.00"), std::string::npos)
	    << "the clock stands still while the recording runs";

	// Locked: the panel's window is modal; switch, command and close
	// request cannot stop the recording.
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 200), 0, u"VXRecordPanel", UWindow::kFloatingWindow));
	window->setController (panel.get ());
	window->open ();
	recordPanelUserSets (*panel, "lock", 1);
	EXPECT_TRUE (window->isInModalSession ());
	EXPECT_EQ (recordPanelText (*panel, "recordState"), "Recording Locked");
	EXPECT_TRUE (rig.deck->isRecordLocked ());
	EXPECT_FALSE (recordPanelEnabled (*panel, "close"));
	recordPanelUserSets (*panel, "record", 0);
	EXPECT_EQ (recordPanelValue (*panel, "record"), 1) << "the switch returns to on";
	EXPECT_EQ (recordPanelCommand (*panel, "Transport", "Record"), 1);
	EXPECT_FALSE (rig.transportDevice->stop ()) << "the transport device refuses to stop";
	rig.run ();
	EXPECT_TRUE (rig.transport.transport->isRecording ());
	EXPECT_EQ (recordPanelMessage (*panel, "MsgCloseRequest"), -1);

	// Unlocked: the switch stops the recording and the clock runs again.
	recordPanelUserSets (*panel, "lock", 0);
	EXPECT_FALSE (window->isInModalSession ());
	EXPECT_FALSE (rig.deck->isRecordLocked ());
	EXPECT_EQ (recordPanelText (*panel, "recordState"), "Recording");
	EXPECT_TRUE (recordPanelEnabled (*panel, "close"));
	EXPECT_NE (recordPanelMessage (*panel, "MsgCloseRequest"), -1);
	recordPanelUserSets (*panel, "record", 0);
	rig.run ();
	EXPECT_FALSE (rig.transport.transport->isRecording ());
	EXPECT_LT (rig.transport.transport->getPlayState (), TGTransport::kStarted) << "stopped (and located where it stopped)";
	rig.deck->recordStartStop (false, rig.transport.now ());
	rig.idle ();
	EXPECT_EQ (recordPanelValue (*panel, "record"), 0);
	EXPECT_EQ (recordPanelText (*panel, "recordState"), "Stopped");
	EXPECT_FALSE (recordPanelEnabled (*panel, "lock"));
	EXPECT_TRUE (recordPanelEnabled (*panel, "gotoEnd"));
	EXPECT_NE (recordPanelText (*panel, "dateTime").find ("10.00.05"), std::string::npos)
	    << recordPanelText (*panel, "dateTime");

	// "close" closes the panel's window.
	recordPanelUserSets (*panel, "close", 1);
	rig.idle ();
	EXPECT_FALSE (window->isOpen ());
	window->setController (nullptr);
}

// When the audio system stops on its own (a full disk) the lock lets go at
// the next idle step.
TEST (RecordPanel, ALockIsReleasedWhenTheAudioSystemStopsRecording)
{
	RecordPanelRig rig;
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	recordPanelUserSets (*panel, "record", 1);
	rig.run ();
	rig.deck->recordStartStop (true, rig.transport.now ());
	rig.idle ();
	recordPanelUserSets (*panel, "lock", 1);
	ASSERT_TRUE (rig.deck->isRecordLocked ());
	rig.deck->recordStartStop (false, rig.transport.now ());
	rig.transport.transport->postChange (IDependent::kChanged);
	rig.idle ();
	EXPECT_EQ (recordPanelValue (*panel, "lock"), 0);
	EXPECT_FALSE (rig.deck->isRecordLocked ());
	EXPECT_TRUE (recordPanelEnabled (*panel, "close"));
}

// The system ends the program (SIGTERM) while a recording runs locked:
// the lock guards against a stray click, not against that. The
// application's finish lets the lock go and stops the transport; once the
// audio system has stopped, the panel leaves its modal session and agrees
// to close, and the finish is done. (Kept locked, the transport refused to
// stop and the panel to close: the program recorded on until killed.)
TEST (RecordPanel, ATerminationStopsALockedRecordingAndThePanelLetsGo)
{
	// The application's shut-down closes the settings pool: put back.
	apptest::SettingsPoolScope settingsPool;
	RecordPanelRig rig;
	auto application = IPtr<PVeloraLiveApplication>::adopt (new PVeloraLiveApplication);
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	auto window = sharePtr (new uitest::TestWindow (URect (0, 0, 300, 200), 0, u"VXRecordPanel", UWindow::kFloatingWindow));
	window->setController (panel.get ());
	window->open ();
	recordPanelUserSets (*panel, "record", 1);
	rig.run ();
	rig.deck->recordStartStop (true, rig.transport.now ());
	rig.idle ();
	recordPanelUserSets (*panel, "lock", 1);
	ASSERT_TRUE (window->isInModalSession ());
	ASSERT_EQ (recordPanelMessage (*panel, "MsgCloseRequest"), -1);

	EXPECT_FALSE (application->prepareTermination ()) << "asked again while the recording stops";
	EXPECT_FALSE (TransportDevice::isRecordLockOn ());
	rig.run ();
	EXPECT_FALSE (rig.transport.transport->isRecording ()) << "the transport heard the stop";
	rig.deck->recordStartStop (false, rig.transport.now ()); // the recorder follows
	rig.transport.transport->postChange (IDependent::kChanged);
	rig.idle ();
	EXPECT_EQ (recordPanelValue (*panel, "lock"), 0);
	EXPECT_FALSE (window->isInModalSession ());
	EXPECT_NE (recordPanelMessage (*panel, "MsgCloseRequest"), -1) << "the quit may close the panel";
	EXPECT_TRUE (application->prepareTermination ());
	window->doClose ();
	window->setController (nullptr);
}

// "Lock Record" while idle: to the project end, recording, and locked as
// soon as the transport reports recording.
TEST (RecordPanel, LockRecordStartsAtTheEndAndLocksOnceRecording)
{
	RecordPanelRig rig;
	RecordPanelDispatcher dispatcher;
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	EXPECT_EQ (recordPanelCommand (*panel, "Transport", "Lock Record"), 1);
	EXPECT_EQ (dispatcher.performed, (std::vector<std::string>{"Transport/Locate End"}));
	EXPECT_EQ (recordPanelValue (*panel, "lock"), 0) << "not before the transport records";
	rig.run ();
	rig.deck->recordStartStop (true, rig.transport.now ());
	rig.idle ();
	EXPECT_EQ (recordPanelValue (*panel, "lock"), 1);
	EXPECT_TRUE (rig.deck->isRecordLocked ());
	EXPECT_EQ (panel->getFlags () & VXRecordPanelController::kLockWhenRecording, 0);
	// A second "Lock Record" while recording toggles the lock off.
	EXPECT_EQ (recordPanelCommand (*panel, "Transport", "Lock Record"), 1);
	EXPECT_EQ (recordPanelValue (*panel, "lock"), 0);
	// "gotoEnd" performs the same command.
	recordPanelUserSets (*panel, "record", 0);
	rig.run ();
	rig.deck->recordStartStop (false, rig.transport.now ());
	rig.idle ();
	recordPanelUserSets (*panel, "gotoEnd", 1);
	EXPECT_EQ (dispatcher.performed.size (), 2u);
	EXPECT_EQ (recordPanelValue (*panel, "gotoEnd"), 0);
}

// The warning shows below 6 minutes left, and not while the time is unknown.
TEST (RecordPanel, RemainingTimeWarningBelowSixMinutes)
{
	struct Case
	{
		int32 minutes; // -1: the volume does not answer
		int32 warning;
		const char* shown;
		const char* tip; // the lamp's tip, true to the lamp and the time left
	};
	const Case cases[] = {
	    {1032, 0, "17 h  12 m", "17 h  12 m of record time left; the lamp lights below 6 minutes"},
	    {600, 0, "10 h  00 m", "10 h  00 m of record time left; the lamp lights below 6 minutes"},
	    {65, 0, "1 h  05 m", nullptr},
	    {60, 0, "1 h  00 m", nullptr},
	    {7, 0, "0 h  07 m", nullptr},
	    {6, 0, "0 h  06 m", "0 h  06 m of record time left; the lamp lights below 6 minutes"},
	    {5, 1, "0 h  05 m", "Less than 6 minutes left: 0 h  05 m"},
	    {2, 1, "0 h  02 m", "Less than 6 minutes left: 0 h  02 m"},
	    {-1, 0, "--", "The record time left is not known; the lamp lights below 6 minutes"}};
	RecordPanelRig rig;
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	// The lamp as the skin makes it: a control on the warning value, its
	// tip asked of the control (the panel answers as the value's target).
	auto tipOf = [&panel] () {
		auto lamp = IPtr<UControl>::adopt (
		    new UControl (URect (0, 0, 14, 14), u"lamp", panel->findValue ("remainingRecordTimeWarning"), 0));
		lamp->setTooltip (u"Less than 6 minutes left");
		String tip;
		lamp->getTooltip (tip, UPoint ());
		tip.toMultiByte (65001);
		return std::string (tip.text8 () ? tip.text8 () : "");
	};
	for (const Case& c : cases)
	{
		if (c.minutes < 0)
		{
			// A new device that has not computed anything yet.
			panel = nullptr;
			rig.deck = nullptr;
			rig.deck = IPtr<KpxDeck>::adopt (new KpxDeck);
			panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
		}
		else
			rig.setMinutes (c.minutes);
		RecordPanelRig::flush ();
		EXPECT_EQ (recordPanelValue (*panel, "remainingRecordTimeWarning"), c.warning) << c.minutes << " minutes";
		EXPECT_EQ (recordPanelText (*panel, "remainingRecordTime"), c.shown) << c.minutes << " minutes";
		if (c.tip)
		{
			EXPECT_EQ (tipOf (), c.tip) << c.minutes << " minutes";
		}
	}
}

// The metadata values and the record data follow each other.
TEST (RecordPanel, MetadataEditsReachTheRecordDataAndBack)
{
	RecordPanelRig rig;
	rig.recordData->setArtist (String ("The Band"));
	rig.recordData->setFlag (VXRecordData::kArtistForFolder, true);
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	EXPECT_EQ (recordPanelText (*panel, "artist"), "The Band");
	EXPECT_EQ (recordPanelValue (*panel, "artistInSubFolder"), 1);
	EXPECT_EQ (recordPanelValue (*panel, "productionInFileName"), 0);

	struct Case
	{
		const char8* name;
		const char8* text;
	};
	const Case texts[] = {{"production", "Live at the Hall"}, {"artist", "Other Band"}, {"engineer", "Sam"},
	                      {"director", "Kim"}};
	for (const Case& c : texts)
	{
		auto* value = panel->findValue (c.name);
		value->fromString (String (c.text).text16 ());
		value->setValueAndNotify (value->getValue ());
	}
	EXPECT_EQ (std::string (rig.recordData->getProduction ().text8 ()), "Live at the Hall");
	EXPECT_EQ (std::string (rig.recordData->getArtist ().text8 ()), "Other Band");
	EXPECT_EQ (std::string (rig.recordData->getEngineer ().text8 ()), "Sam");
	EXPECT_EQ (std::string (rig.recordData->getDirector ().text8 ()), "Kim");
	recordPanelUserSets (*panel, "productionInFileName", 1);
	recordPanelUserSets (*panel, "artistInFileName", 1);
	recordPanelUserSets (*panel, "artistInSubFolder", 0);
	EXPECT_EQ (rig.recordData->getFlags (), VXRecordData::kProductionForFile | VXRecordData::kArtistForFile);

	// A change of the record data elsewhere shows in the panel.
	rig.recordData->reset ();
	rig.recordData->postChange (IDependent::kChanged);
	RecordPanelRig::flush ();
	EXPECT_EQ (recordPanelText (*panel, "production"), "");
	EXPECT_EQ (recordPanelValue (*panel, "productionInFileName"), 0);

	// Without record data the metadata values do nothing.
	auto bare = adoptPtr (new VXRecordPanelController (nullptr));
	recordPanelUserSets (*bare, "artistInFileName", 1);
	EXPECT_EQ (rig.recordData->getFlags (), 0);
}

// The take files' broadcast-wave header holds 256 bytes of the description
// (production, artist, director) and 32 of the engineer: the panel says
// what it cuts as the texts are typed, counting UTF-8 bytes, and nothing
// while everything fits (exactly at a limit, too).
TEST (RecordPanel, TheNoteTellsWhatTheTakeFilesHeaderCuts)
{
	RecordPanelRig rig;
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	struct Case
	{
		const char8* name;
		std::string production;
		std::string engineer;
		const char8* note; ///< a word the note names, or "" for none
	} cases[] = {
	    {"short texts", "Concert", "Sam Okafor", ""},
	    {"an engineer of exactly 32 bytes", "Concert", std::string (30, 'e') + "\xc3\xab", ""},
	    {"an engineer one byte over, a character across the limit", "Concert",
	     std::string (30, 'e') + "\xe6\x9d\xb1", "the engineer to 32 bytes"},
	    {"a description of exactly 256 bytes", std::string (256, 'p'), "Sam", ""},
	    {"a description of 86 CJK characters (258 bytes)", [] {
		     std::string cjk;
		     for (int32 i = 0; i < 86; i++)
			     cjk += "\xe6\x9d\xb1";
		     return cjk;
	     }(),
	     "Sam", "production, artist and director to 256 bytes"},
	    {"both over", std::string (300, 'p'), std::string (40, 'e'), "the record data to 256 bytes, the engineer to 32"},
	    {"an empty engineer (the application's name)", "Concert", "", ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		for (const auto& [name, text] : {std::pair {"production", c.production}, std::pair {"engineer", c.engineer}})
		{
			auto* value = panel->findValue (name);
			String wide;
			wide.assignUtf8 (text.c_str ());
			value->fromString (wide.text16 ());
			value->setValueAndNotify (value->getValue ());
		}
		RecordPanelRig::flush ();
		const std::string note = recordPanelText (*panel, "recordDataNote");
		if (*c.note)
		{
			EXPECT_NE (note.find (c.note), std::string::npos) << note;
			EXPECT_NE (note.find ("iXML"), std::string::npos) << note;
		}
		else
		{
			EXPECT_EQ (note, "");
		}
	}
}

// Values the panel does not have come from the audio system.
TEST (RecordPanel, FindsTheAudioSystemsValues)
{
	RecordPanelRig rig;
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	EXPECT_EQ (panel->findValue ("recordLocked"), rig.deck->getValueByPath ("recordLocked"));
	EXPECT_EQ (panel->findValue ("timeFormat"), rig.transportDevice->getValueByPath ("timeFormat"));
	EXPECT_EQ (panel->findValue ("noSuchValue"), nullptr);
	EXPECT_EQ (panel->getObject ("marker"), nullptr);
	EXPECT_EQ (recordPanelMessage (*panel, "TD Mouse Down"), 0);
}

// The shipped skin's panel binds its switches, buttons, texts, lamp and
// edit fields to the controller's values.
TEST (RecordPanel, TheShippedSkinBindsThePanelsValues)
{
	RecordPanelRig rig;
	UIWizard wizard;
	UIWizard* previous = UIWizard::setCurrent (&wizard);
	std::string error;
	ASSERT_TRUE (uitest::loadSkinFolder (wizard, std::string (VD_SHARE_DIR) + "/Skins/skin", error)) << error;
	auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));
	auto view = IPtr<UBaseView>::adopt (wizard.createTemplateView ("VXRecordPanel", panel.get ()));
	ASSERT_TRUE (view);
	for (const char8* name : {"close", "record", "lock", "gotoEnd", "recordingTracks", "recordFolder", "dateTime",
	                          "remainingRecordTime", "remainingRecordTimeWarning", "recordState", "production", "artist",
	                          "engineer", "director", "productionInFileName", "artistInFileName", "artistInSubFolder",
	                          "recordDataNote"})
		EXPECT_TRUE (uitest::findBoundControl<UControl> (*view, panel->findValue (name))) << name;
	auto mixdown = IPtr<UBaseView>::adopt (wizard.createTemplateView ("VXAudioMixdown", nullptr));
	EXPECT_TRUE (mixdown) << "the mixdown dialog's template";
	UIWizard::setCurrent (previous);
}

// "Record Enable All Tracks" arms every routed track; while the audio
// system records with all of them armed it never disarms them at once.
TEST (RecordPanel, RecordEnableAllTracksNeverDisarmsARunningRecording)
{
	vdtest::TempFolder takes;
	const bool waveRegistered = registerWaveFileHandler ();
	{
		RecordPanelRig rig;
		EngineTest::AudioChannelRig engine;
		engine.recorder.settings.folder = takes.path ().string ();
		KpxOpTiroxBus* in = engine.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, true);
		auto* input = FCast<KPXInputChannel> (engine.inputOf (in));
		ASSERT_TRUE (input);
		engine.channel->replaceInputBus (input->getRecorder ());
		UValue* armed = engine.channel->getValueByPath ("recordEnable");
		auto panel = adoptPtr (new VXRecordPanelController (rig.recordData.get ()));

		EXPECT_EQ (recordPanelCommand (*panel, "Edit", "Record Enable All Tracks"), 1);
		EXPECT_EQ (armed->getValue (), 1);
		rig.deck->recordStartStop (true, 0);
		EXPECT_EQ (recordPanelCommand (*panel, "Edit", "Record Enable All Tracks"), 1);
		EXPECT_EQ (armed->getValue (), 1) << "recording: kept armed";
		rig.deck->recordStartStop (false, 0);
		EXPECT_EQ (recordPanelCommand (*panel, "Edit", "Record Enable All Tracks"), 1);
		EXPECT_EQ (armed->getValue (), 0);
		panel = nullptr;
	}
	if (waveRegistered)
		unregisterWaveFileHandler ();
}
