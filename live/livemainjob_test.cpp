// The live edition's main job from its main window, headless: the dummy
// driver with N inputs and a stereo output, a new project in a chosen
// folder with one track per input, every track armed, the record key
// punching in while the clock runs and the stop key punching out, the
// project saved by the edition timer once the recording stopped, the
// program quit, and a second run that reopens the project from the start
// view's recent list.
#include "live/livetestsupport.h"

#include "audio/tracks/maudiotrack.h"
#include "components/fdefaults.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/mixer/kpxmixerdevice.h"
#include "engine/mixer/kpxaudiochannel.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/record/kpxchannelrecord.h"
#include "engine/record/kpxrecorder.h"
#include "framework/actions/gaction.h"
#include "transport/tgtransport.h"
#include "transport/clock/thostclock.h"
#include "live/ppathlistdef.h"
#include "live/vxrecorddata.h"
#include "live/vxrecordpanelcontroller.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "ui/controls/umatrixview.h"
#include "ui/values/uvalue.h"
#include "vdtest/chunklister.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

namespace {

/** The dummy driver with that many inputs and two outputs, stepped by the
 * test (no block runs unless asked), once the settings are loaded. */
void mainJobDummyDriver (int32 inputs)
{
	static int32 wanted = 0;
	wanted = inputs;
	livetest::stepHook () = [] (const char8* step) {
		if (std::string (step) != "settings loaded")
			return;
		FDefaultPool& pool = FDefaultPool::instance ();
		FDefaults* dummy = pool.findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		dummy->setInt ("Inputs", wanted);
		dummy->setInt ("Outputs", 2);
		dummy->setInt ("SampleRate", 48000);
		dummy->setInt ("Signal", Tirox::DummyDriver::kCounter);
		dummy->setInt ("Pace", Tirox::DummyDriver::kStepped);
		pool.findGroup (PTiroxManager::kSettingsGroup, 0, true)->setString8 ("DeviceName", "Dummy");
	};
}

/** The stepped dummy device of the running program, or null. */
Tirox::IDummyControl* mainJobDummy ()
{
	PTiroxManager* manager = PTiroxManager::instance ();
	PTiroxDevice* device = manager ? manager->getCurrentDevice () : nullptr;
	if (!device || !device->getLayerDevice ())
		return nullptr;
	Tirox::IDummyControl* face = nullptr;
	device->getLayerDevice ()->queryInterface (Tirox::IDummyControl::iid.toTUID (), reinterpret_cast<void**> (&face));
	if (face)
		face->release (); // the layer holds the device
	return face;
}

/** The record side of the mixer's i-th audio channel, or null. */
KpxChannelRecord* mainJobChannelRecord (int32 index)
{
	KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
	auto* channel = mixer ? FCast<KPXAudioChannel> (mixer->getAudioChannel (index)) : nullptr;
	return channel ? &channel->getRecord () : nullptr;
}

/** Steps the stepped dummy device up to the system clock's time since
 * the first call (every block, none dropped), pausing a little so the
 * transport's clock thread ticks between the main loop's steps. */
struct MainJobPace
{
	double start = -1;
	int64 startFrame = 0;
	double now () const { return double (THostClock::current ().nanoseconds ()) / 1e9; }
	double elapsed () const { return start < 0 ? 0 : now () - start; }
	void catchUp ()
	{
		Tirox::IDummyControl* device = mainJobDummy ();
		if (!device)
			return;
		if (start < 0)
		{
			start = now ();
			startFrame = device->getPosition ();
		}
		std::this_thread::sleep_for (std::chrono::milliseconds (5));
		const int64 target = startFrame + int64 (elapsed () * 48000.);
		for (int32 guard = 0; device->getPosition () < target && guard < 4096; guard++)
			device->step (1);
	}
};

/** The names of the project's audio tracks, in order. */
std::vector<std::string> mainJobTracks ()
{
	std::vector<std::string> names;
	MRoot* root = MProject::instance () ? MProject::instance ()->getRoot () : nullptr;
	MDataNode* list = root ? root->getTrackList () : nullptr;
	for (int32 i = 0; list && i < list->countChildren (); i++)
		if (auto* track = FCast<MAudioTrackEvent> (list->childAt (i)))
			names.push_back (String (track->getNodeName ()).text8 ());
	return names;
}

std::vector<std::string> mainJobExpectedTracks (int32 count)
{
	std::vector<std::string> names;
	for (int32 i = 1; i <= count; i++)
	{
		char name[24];
		std::snprintf (name, sizeof name, "Track %03d", i);
		names.push_back (name);
	}
	return names;
}

const char8* mainJobEnv (const char8* name)
{
	const char8* value = std::getenv (name);
	return value ? value : "";
}

/** Run 1: N input channels, a new project in the chosen folder with one
 * track per input, saved by the edition timer after a recording stopped. */
void mainJobRecordStage (int32 inputs, const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	const std::string project = folder + "/Concert";
	std::filesystem::create_directories (project);
	const std::string file = project + "/Concert.vxpr";
	run.chooser.answers = {project};
	mainJobDummyDriver (inputs);
	run.script.add ([&] {
		VXMainController* main = run.main ();
		if (!main)
			return false;
		// One mono input channel per input of the interface.
		KPXMixerDevice* mixer = KPXMixerDevice::getInstance ();
		EXPECT_TRUE (mixer);
		if (!mixer)
			return true;
		EXPECT_EQ (mixer->getInputChannelCount (), inputs);
		// "New Project..." in the start view: the chosen folder, one track
		// per input.
		run.startup ()->getValues ().findValue ("newProject")->setValueAndNotify (1);
		EXPECT_EQ (mainJobTracks (), mainJobExpectedTracks (inputs));
		EXPECT_EQ (main->getValues ().getIntValue (VXMainController::kHasActiveProject), 1);
		// The folder names the production; the record panel takes the
		// artist, the engineer and the director.
		VXRecordData* data = run.application->getRecordData ();
		EXPECT_TRUE (data);
		if (!data)
			return true;
		EXPECT_EQ (std::string (String (data->getProduction ()).text8 ()), "Concert");
		auto panel = adoptPtr (new VXRecordPanelController (data));
		for (const auto& [name, text] : {std::pair<const char8*, const char16*> {"artist", u"Band"},
		                                 {"engineer", u"Ed"}, {"director", u"Di"}})
			panel->findValue (name)->setText (text, true);
		return true;
	});
	run.script.add ([&] {
		// Each track has a mixer channel of its own (from the idle step on).
		EXPECT_EQ (KPXMixerDevice::getInstance ()->getAudioChannelCount (), inputs);
		VXRecordData* data = run.application->getRecordData ();
		EXPECT_EQ (std::string (String (data->getArtist ()).text8 ()), "Band");
		EXPECT_EQ (std::string (String (data->getEngineer ()).text8 ()), "Ed");
		// Every track armed by the edition's command.
		auto arm = adoptPtr (new GAction ("Edit", "Record Enable All Tracks"));
		EXPECT_GT (arm->interpret (true), 0);
		for (int32 i = 0; i < inputs; i++)
			EXPECT_EQ (mainJobChannelRecord (i) ? mainJobChannelRecord (i)->getRecordEnable () : -1, 1) << i;
		// The record key: the transport starts where it stands and punches in.
		auto record = adoptPtr (new GAction ("Transport", "Record"));
		EXPECT_GT (record->interpret (true), 0);
		return true;
	});
	// The transport runs on the system clock; the stepped device keeps up
	// with it, block by block, so no frame is dropped.
	MainJobPace pace;
	run.script.add ([&] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		EXPECT_LT (pace.elapsed (), 20.) << "the transport never punched in";
		return (transport && transport->isRecording ()) || pace.elapsed () > 20.;
	});
	double recordStart = 0;
	run.script.add ([&] {
		pace.catchUp ();
		if (recordStart == 0)
		{
			// Every armed track records once the recorder's idle step ran.
			recordStart = pace.elapsed ();
			return false;
		}
		if (pace.elapsed () < recordStart + 1.0)
			return false;
		for (int32 i = 0; i < inputs; i++)
			EXPECT_TRUE (mainJobChannelRecord (i) && mainJobChannelRecord (i)->isRecording ()) << i;
		// The stop key punches out and stops.
		auto stop = adoptPtr (new GAction ("Transport", "Stop"));
		EXPECT_GT (stop->interpret (true), 0);
		return true;
	});
	run.script.add ([&] {
		pace.catchUp ();
		TGTransport* transport = TGTransport::current ();
		KPXRecorder* recorder = KPXRecorder::instance ();
		const bool done = transport && transport->getPlayState () == TGTransport::kStopped && !transport->isRecording () &&
		                  recorder && !recorder->isAnyChannelRecording () && recorder->countPendingStops () == 0 &&
		                  recorder->getPendingDropCount () == 0;
		EXPECT_LT (pace.elapsed (), 40.) << "the recording never stopped";
		return done || pace.elapsed () > 40.;
	});
	run.script.add ([&] {
		for (int32 i = 0; i < inputs; i++)
			EXPECT_EQ (mainJobChannelRecord (i)->getFinishedTakes ().size (), 1u) << i;
		return true;
	});
	run.script.add ([&] { return !run.application->isSavePending (); });
	run.script.add ([&] {
		EXPECT_TRUE (std::filesystem::exists (file));
		return true;
	});
	EXPECT_TRUE (run.run ());
}

/** Run 2: the project is the start view's recent one and opens with its
 * tracks. */
void mainJobReopenStage (int32 inputs, const std::string& folder)
{
	livetest::MainRun run;
	run.useProgramHooks ();
	mainJobDummyDriver (inputs);
	const std::string file = folder + "/Concert/Concert.vxpr";
	run.script.add ([&] {
		if (!run.startup ())
			return false;
		auto path = adoptPtr (new FNPath (FPath::kFile));
		path->setNativePath (file.c_str ());
		run.application->addRecentDocument (path.get ());
		return true;
	});
	run.script.add ([&] {
		PPathListDef* list = run.startup ()->getPathList ();
		EXPECT_TRUE (list && list->countEntries () == 3);
		if (!list || list->countEntries () != 3)
			return true;
		list->getView ()->select (2);
		run.startup ()->getValues ().findValue ("loadSelected")->setValueAndNotify (1);
		EXPECT_EQ (mainJobTracks (), mainJobExpectedTracks (inputs));
		return true;
	});
	run.script.add ([&] {
		// The record data came back with the project.
		VXRecordData* data = run.application->getRecordData ();
		EXPECT_TRUE (data);
		if (!data)
			return true;
		EXPECT_EQ (std::string (String (data->getProduction ()).text8 ()), "Concert");
		EXPECT_EQ (std::string (String (data->getArtist ()).text8 ()), "Band");
		EXPECT_EQ (std::string (String (data->getEngineer ()).text8 ()), "Ed");
		EXPECT_EQ (std::string (String (data->getDirector ()).text8 ()), "Di");
		return true;
	});
	EXPECT_TRUE (run.run ());
	EXPECT_TRUE (run.dialogs.asked.empty ());
}

/** Each run is a program run of its own: this test binary again, in a
 * process of its own, running only the stage test. */
void mainJob (int32 inputs)
{
	vdtest::TempFolder folder;
	for (const char8* stage : {"record", "reopen"})
	{
		SCOPED_TRACE (stage);
		::setenv ("VD_MAINJOB_STAGE", stage, 1);
		::setenv ("VD_MAINJOB_FOLDER", folder.path ().string ().c_str (), 1);
		::setenv ("VD_MAINJOB_INPUTS", std::to_string (inputs).c_str (), 1);
		const auto [status, output] =
		    vdtest::runProgram ({"/proc/self/exe", "--gtest_filter=LiveMainJobStage.Run", "--gtest_color=no"});
		::unsetenv ("VD_MAINJOB_STAGE");
		::unsetenv ("VD_MAINJOB_FOLDER");
		::unsetenv ("VD_MAINJOB_INPUTS");
		EXPECT_EQ (status, 0) << output;
		EXPECT_NE (output.find ("[  PASSED  ] 1 test"), std::string::npos) << output;
		if (status != 0)
			break;
	}
}

} // namespace

// One stage of the main job in a process of its own (started by the tests
// below; skipped when run by itself).
TEST (LiveMainJobStage, Run)
{
	const std::string stage = mainJobEnv ("VD_MAINJOB_STAGE");
	if (stage.empty ())
		GTEST_SKIP () << "a stage of LiveMainJob*, which start it";
	const int32 inputs = std::atoi (mainJobEnv ("VD_MAINJOB_INPUTS"));
	const std::string folder = mainJobEnv ("VD_MAINJOB_FOLDER");
	if (stage == "record")
		mainJobRecordStage (inputs, folder);
	else
		mainJobReopenStage (inputs, folder);
}

TEST (LiveMainJob, OneEightAndSixtyFourInputs)
{
	for (int32 inputs : {1, 8, 64})
	{
		SCOPED_TRACE (inputs);
		mainJob (inputs);
	}
}
