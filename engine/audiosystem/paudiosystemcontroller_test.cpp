/*
 * Runs the audio-system settings controller against a device-layer manager with the dummy driver
 * open, and checks that edited values stay in the controller until apply passes them to the
 * manager, deck, recorder and processing root. A test that needs a device builds an AudioSystemRig
 * first, because the controller reads its choices from the live manager while it is constructed.
 * The rig and the tests change process-wide state (settings groups, the realtime flag, the
 * recorder instance, the alert observer), so each puts back what it changed before the next test
 * runs.
 */
#include "engine/audiosystem/paudiosystemcontroller.h"

#include "engine/audiosystem/kpxdeck.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxrecorder.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uwindow.h"
#include "ui/values/ustringvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** The dummy driver (stepped, 2 by 2, 64 frames at 44.1 kHz) opened by a manager of its
 * own; the settings it touched go afterwards. */
struct AudioSystemRig
{
	// Initialised before the constructor body switches the flag off, so it holds the value the
	// destructor has to restore.
	bool realtimeWas = FThread::isRealtimeAllowed ();
	IPtr<PTiroxManager> manager;

	AudioSystemRig ()
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		FThread::setRealtimeAllowed (false);
		// Written before selectDevice opens the driver, so the first open already runs with 64
		// frames at 44.1 kHz, the values the tests start from.
		FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		group->setInt ("Inputs", 2);
		group->setInt ("Outputs", 2);
		group->setInt ("BlockSize", 64);
		group->setFloat ("SampleRate", 44100);
		group->setInt ("Pace", Tirox::DummyDriver::kStepped);
		manager = adoptPtr (new PTiroxManager);
		// EXPECT rather than ASSERT: the fatal form returns from the function with a void
		// expression, which a constructor does not allow. A failed selection is recorded and the
		// test body still runs.
		EXPECT_TRUE (manager->selectDevice ("Dummy", true));
	}
	~AudioSystemRig ()
	{
		// The manager goes before the settings groups are removed, so anything it might store
		// while closing is removed with them.
		manager = nullptr;
		FDefaultPool::instance ().removeGroup (Tirox::DummyDriver::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup ("Dummy", 0);
		FThread::setRealtimeAllowed (realtimeWas);
		// Delivers messages still queued from this test now, so that they do not arrive during a
		// later one.
		FMessenger::instance ()->dispatchPending ();
	}
	// A copy would remove the groups and restore the flag a second time.
	AudioSystemRig (const AudioSystemRig&) = delete;
	AudioSystemRig& operator= (const AudioSystemRig&) = delete;
};

// The list's texts in index order, so a value's getIntValue can index the result. A null value or
// one that is not a string list gives an empty vector.
std::vector<std::string> audioSystemEntries (UValue* value)
{
	std::vector<std::string> out;
	auto* list = dynamic_cast<UStringListValue*> (value);
	for (int32 i = 0; list && i < list->count (); i++)
		out.push_back (String (list->getStringAt (i)).text8 ());
	return out;
}

int32 audioSystemAlerts = 0;
// Counts the alert and posts its close, which lets the alert's modal loop end without a user;
// apply would otherwise stay inside it.
void audioSystemAlertSeen (UWindow* window)
{
	audioSystemAlerts++;
	UWindow::postClose (window);
}

} // namespace

// The driver, the rates it supports and the block sizes it runs, the
// current ones chosen; nothing changes until "apply", which then sets the
// chosen rate and block size on the device.
TEST (AudioSystemController, OffersTheDriversRatesAndBlockSizesAndAppliesThemOnApply)
{
	AudioSystemRig rig;
	// The controller is given no manager, it uses the program's instance; this makes sure that
	// instance is the rig's and not one left alive elsewhere.
	ASSERT_EQ (PTiroxManager::instance (), rig.manager.get ());
	auto controller = adoptPtr (new PAudioSystemController);
	UValue* driver = controller->findValue ("qdrvDriver");
	UValue* rate = controller->findValue ("selectSampleRate");
	UValue* block = controller->findValue ("blockSize");
	ASSERT_TRUE (driver && rate && block);
	const std::vector<std::string> drivers = audioSystemEntries (driver);
	ASSERT_GE (drivers.size (), 1u);
	EXPECT_EQ (drivers[size_t (driver->getIntValue ())], "Dummy (no audio hardware)");
	EXPECT_EQ (audioSystemEntries (rate),
	           (std::vector<std::string>{"11.025 kHz", "22.050 kHz", "32.000 kHz", "44.100 kHz", "48.000 kHz", "64.000 kHz",
	                                     "88.200 kHz", "96.000 kHz", "176.400 kHz", "192.000 kHz", "352.800 kHz",
	                                     "384.000 kHz"}));
	// The value is an index into the entries: 3, counted from 0, is 44.100 kHz.
	EXPECT_EQ (audioSystemEntries (rate)[size_t (rate->getIntValue ())], "44.100 kHz");
	EXPECT_EQ (audioSystemEntries (block),
	           (std::vector<std::string>{"16", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"}));
	EXPECT_EQ (audioSystemEntries (block)[size_t (block->getIntValue ())], "64");
	EXPECT_TRUE (block->isEnabled ());

	// Both values take list indices, not rates or frames. Rate entry 4 follows 44.1 kHz at 3;
	// block entry 4 is 16 doubled four times, 256.
	rate->setValueAndNotify (4);  // 48 kHz
	block->setValueAndNotify (4); // 256 frames
	EXPECT_EQ (rig.manager->getSampleRate (), 44100.) << "not before apply";
	EXPECT_EQ (rig.manager->getBlockSize (), 64);
	auto apply = adoptPtr (new FMessage ("apply"));
	EXPECT_EQ (controller->handleMessage (apply.get ()), 1);
	// Rate and block size are checked after the same apply, because the block size change rebuilds
	// the device and the new rate has to survive that.
	EXPECT_EQ (rig.manager->getSampleRate (), 48000.);
	EXPECT_EQ (rig.manager->getBlockSize (), 256);
	EXPECT_TRUE (controller->apply ()) << "applying again changes nothing";
	EXPECT_EQ (rig.manager->getBlockSize (), 256);

	// A driver whose server decides the block size offers only its own.
	EXPECT_TRUE (PAudioSystemController::blockSizesOf ("JACK").empty ());
}

// Without a device layer every choice is disabled and apply changes nothing.
TEST (AudioSystemController, WithoutAManagerEveryChoiceIsDisabled)
{
	// The instance is process-wide, so this case can only be tested while no manager exists.
	if (PTiroxManager::instance ())
		GTEST_SKIP () << "a manager of another test is alive";
	auto controller = adoptPtr (new PAudioSystemController);
	for (const char8* name : {"qdrvDriver", "selectSampleRate", "blockSize"})
		EXPECT_FALSE (controller->findValue (name)->isEnabled ()) << name;
	EXPECT_FALSE (controller->apply ());
}

// The engine settings: shown as the audio-system device holds them, kept
// until "apply", then written into it; "resetExpertOptions" gives the
// defaults (preload at its floor of 2) but only "apply" makes them hold.
TEST (AudioSystemController, EngineSettingsAndTheirResetTakeEffectOnApply)
{
	AudioSystemRig rig;
	uitest::HeadlessScope scope;
	UController ui {1}; // runs the alerts' modal loops
	// Kept for the end of the test: the recorder installed below lives on this stack frame and
	// must not stay the instance after it.
	KPXRecorder* recorderWas = KPXRecorder::instance ();
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
	// Set before the controller exists, since the controller shows what the recorder and the deck
	// hold at its construction.
	recorder.setPreloadSeconds (3.5);
	auto root = adoptPtr (new KpxProcessRoot);
	auto deck = adoptPtr (new KpxDeck (root.get ()));
	ASSERT_EQ (KpxDeck::getInstance (), deck.get ());
	deck->setRecordShiftSamples (-12);
	auto controller = adoptPtr (new PAudioSystemController);
	UValueContainer& values = controller->getValues ();
	EXPECT_EQ (values.getIntValueByName ("recordShift"), -12);
	EXPECT_EQ (values.getIntValueByName ("recordLatencyCompensation"), 1);
	EXPECT_EQ (values.getIntValueByName ("preload"), 4) << "3.5 s rounds away from zero";
	EXPECT_EQ (audioSystemEntries (controller->findValue ("audioPriority")),
	           (std::vector<std::string>{"Normal", "Boost"}));
	// The dummy driver tells no latencies.
	for (const char8* name : {"inputLatency", "outputLatency"})
		EXPECT_EQ (String (static_cast<UStringValue*> (controller->findValue (name))->getText ()).text8 (),
		           std::string ("0.000 ms")) << name;
	// The hardware's rate as a display text, apart from the "selectSampleRate" choice; the
	// comparison includes the trailing space.
	EXPECT_EQ (std::string (String (static_cast<UStringValue*> (controller->findValue ("sampleRate"))->getText ()).text8 ()),
	           "44.100 kHz ");

	struct Edit
	{
		const char8* name;
		int32 value;
		int32 stored; // what the value holds after the edit (its limits)
	};
	// The edits run in order, and the last one of each name is what apply writes. Preload goes 9
	// to 6, 1 to 2, then 5, so the recorder gets 5; recordShift ends at its limit of 100000 and
	// preRecordTime at 60.
	for (const Edit& edit : {Edit {"audioPriority", 1, 1}, Edit {"releaseHardware", 1, 1},
	                         Edit {"recordLatencyCompensation", 0, 0}, Edit {"recordShift", 480, 480},
	                         Edit {"recordShift", 200000, 100000}, Edit {"preRecordTime", 5, 5},
	                         Edit {"preRecordTime", 90, 60}, Edit {"preload", 9, 6}, Edit {"preload", 1, 2},
	                         Edit {"preload", 5, 5}, Edit {"disableCpuEnergySaving", 1, 1}})
	{
		controller->findValue (edit.name)->setValueAndNotify (edit.value);
		EXPECT_EQ (values.getIntValueByName (edit.name), edit.stored) << edit.name;
	}
	EXPECT_EQ (deck->getRecordShiftSamples (), -12) << "not before apply";
	EXPECT_FALSE (deck->getFlags () & KpxDeck::kAudioBoost);
	// Installed before the apply that switches energy saving on, as that apply raises the alert.
	setAlertObserver (audioSystemAlertSeen);
	audioSystemAlerts = 0;
	EXPECT_TRUE (controller->apply ());
	EXPECT_TRUE (deck->getFlags () & KpxDeck::kAudioBoost);
	EXPECT_EQ (recorder.getPreloadSeconds (), 5.);
	EXPECT_TRUE (deck->getFlags () & KpxDeck::kReleaseHardware);
	EXPECT_FALSE (deck->getFlags () & KpxDeck::kRecordLatencyCompensation);
	EXPECT_EQ (deck->getRecordShiftSamples (), 100000);
	EXPECT_EQ (deck->getPreRecordSeconds (), 60.);
	EXPECT_TRUE (root->isPowerAssertion ());
	EXPECT_EQ (audioSystemAlerts, 1) << "switching energy saving on is told";
	EXPECT_TRUE (controller->apply ());
	EXPECT_EQ (audioSystemAlerts, 1) << "once";
	// Whether the root can multiprocess depends on the machine, so the disabled state is checked
	// only where it cannot.
	if (!root->canMultiprocess ())
	{
		EXPECT_FALSE (controller->findValue ("multiProcessing")->isEnabled ());
		EXPECT_EQ (values.getIntValueByName ("multiProcessing"), 0);
	}

	// Switching the value on notifies the controller, which resets the shown settings before this
	// call returns; the deck and the recorder keep theirs.
	controller->findValue ("resetExpertOptions")->setValueAndNotify (1);
	EXPECT_EQ (values.getIntValueByName ("audioPriority"), 0);
	EXPECT_EQ (values.getIntValueByName ("preload"), 2);
	EXPECT_EQ (values.getIntValueByName ("recordLatencyCompensation"), 1);
	EXPECT_EQ (values.getIntValueByName ("recordShift"), 0);
	EXPECT_EQ (deck->getRecordShiftSamples (), 100000) << "the reset waits for apply";
	EXPECT_TRUE (controller->apply ());
	EXPECT_FALSE (deck->getFlags () & KpxDeck::kAudioBoost);
	EXPECT_TRUE (deck->getFlags () & KpxDeck::kRecordLatencyCompensation);
	EXPECT_EQ (deck->getRecordShiftSamples (), 0);
	EXPECT_EQ (deck->getPreRecordSeconds (), 60.) << "not an expert option";
	EXPECT_EQ (recorder.getPreloadSeconds (), 2.);
	EXPECT_FALSE (root->isPowerAssertion ());
	// Still 1: switching the power assertion off raises no alert, only the change to on did.
	EXPECT_EQ (audioSystemAlerts, 1);
	setAlertObserver (nullptr);
	// Taken down in reverse order of creation: the controller, then the deck once its ports are
	// closed. The root is a local declared before the deck and so outlives it.
	controller = nullptr;
	deck->closePorts ();
	deck = nullptr;
	KPXRecorder::setInstance (recorderWas);
}
