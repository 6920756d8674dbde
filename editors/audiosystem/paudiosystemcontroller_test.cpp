#include "editors/audiosystem/paudiosystemcontroller.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "editors/audiosystem/ptiroxdevicevalue.h"
#include "editors/audiosystem/ptiroxdevicesetup.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tirox.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxrecorder.h"
#include "engine/testsupport/dummydevicerig.h"
#include "platform/headless/headlesseventhandler.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/istringresult.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/udialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

/** The settings groups the devices of the test drivers below leave (a device
 * stores its clock source and direct monitoring under its name when the
 * manager lets it go): removed after the rig's manager went, so that a
 * repeated run opens them as the first did. */
struct AudioSystemDeviceGroups
{
	AudioSystemDeviceGroups () = default;
	AudioSystemDeviceGroups (const AudioSystemDeviceGroups&) = delete;
	AudioSystemDeviceGroups& operator= (const AudioSystemDeviceGroups&) = delete;
	~AudioSystemDeviceGroups ()
	{
		for (const char8* name : {"Panel", "Clocked"})
			FDefaultPool::instance ().removeGroup (name, 0);
	}
};

/** The dummy driver (stepped, 2 by 2, 64 frames at 44.1 kHz) opened by a manager of its
 * own; the settings it touched go afterwards (the test drivers' groups last,
 * after the manager stored them). */
struct AudioSystemRig : AudioSystemDeviceGroups, EngineTest::DummyDeviceRig
{
	AudioSystemRig () : DummyDeviceRig ({.inputs = 2, .outputs = 2, .blockSize = 64, .sampleRate = 44100}) {}
};

/** The choices of a list (by index) or a menu value (by tag, from 0). */
std::vector<std::string> audioSystemEntries (UValue* value)
{
	std::vector<std::string> out;
	if (auto* list = dynamic_cast<UStringListValue*> (value))
		for (int32 i = 0; i < list->count (); i++)
			out.push_back (String (list->getStringAt (i)).text8 ());
	if (auto* menu = dynamic_cast<UMenuValue*> (value))
		for (int32 i = 0; i < menu->getMenu ()->countItems (); i++)
			if (UMenuItem* item = menu->getMenu ()->getItem (i); item->getTag () >= 0)
			{
				out.resize (std::max (out.size (), size_t (item->getTag ()) + 1));
				out[size_t (item->getTag ())] = String (item->getTitle ()).text8 ();
			}
	return out;
}

int32 audioSystemAlerts = 0;
void audioSystemAlertSeen (UWindow* window)
{
	audioSystemAlerts++;
	UWindow::postClose (window);
}

/** The button the scripted user presses in the next alerts (by title), and
 * the alerts seen. */
const char16* audioSystemPress = nullptr;
void audioSystemAlertAnswered (UWindow* window)
{
	audioSystemAlerts++;
	// "Return": the key as typed, which presses the alert's default button.
	if (audioSystemPress && String (audioSystemPress) == String (u"Return"))
	{
		HeadlessKeyEvent key;
		key.keysym = 0xFF0D;
		HeadlessEventHandler::instance ().postKey (key, true, 5);
		HeadlessEventHandler::instance ().postKey (key, false, 10);
		return;
	}
	for (int32 i = 0; audioSystemPress && i < window->countChildren (); i++)
		if (String (window->getChildAt (i)->getName ()) == String (audioSystemPress))
		{
			window->getChildAt (i)->onMouseDown (UPoint (1, 1));
			return;
		}
	UWindow::postClose (window);
}

std::string audioSystemText (PAudioSystemController& controller, const char8* name)
{
	auto* value = dynamic_cast<UStringValue*> (controller.findValue (name));
	return value ? std::string (String (value->getText ()).text8 ()) : "(none)";
}

/** A device of its own driver that shows a control panel (counted; a
 * second request from inside the panel is made too) and counts resets; it
 * runs at 48 kHz only and streams nothing. */
struct AudioSystemPanelCounts
{
	int32 panels = 0, resets = 0, nestedShown = 0;
	bool frontDisabled = false;
};
AudioSystemPanelCounts audioSystemPanel;

class AudioSystemPanelDevice : public Tirox::LayerDevice
{
public:
	using LayerDevice::LayerDevice;
	tresult showControlPanel () override
	{
		audioSystemPanel.panels++;
		if (PTiroxManager* manager = PTiroxManager::instance ())
			audioSystemPanel.nestedShown += manager->openControlPanel (manager->getCurrentDevice ()) ? 1 : 0;
		UDesktop* desktop = UDesktop::instance ();
		audioSystemPanel.frontDisabled = desktop && desktop->countWindows () > 0 && !desktop->getWindowAt (0)->isEnabled ();
		return kResultOk;
	}
	bool startStream () override { return true; }
	void stopStream () override {}
	bool isStreaming () const override { return false; }
	double getSampleRate () const override { return 48000; }
	bool isSampleRateSupported (double rate) const override { return rate == 48000; }
	bool setSampleRate (double rate) override { return rate == 48000; }
	int32 getBlockSize () const override { return 128; }
	bool resetDevice () override
	{
		audioSystemPanel.resets++;
		return true;
	}
};

class AudioSystemPanelDriver : public Tirox::Driver
{
public:
	const char8* getName () const override { return "Panel"; }
	const char16* getDisplayName () const override { return u"Panel Interface"; }
	Tirox::LayerDevice* open (Tirox::Layer& layer, String&) override { return new AudioSystemPanelDevice (layer, "Panel"); }
};

/** A device whose driver has three clock sources, direct monitoring and no
 * word on its clock state; its latencies are 256 and 512 frames. */
struct AudioSystemClockState
{
	int32 source = 1;
	bool direct = true;
};
AudioSystemClockState audioSystemClock;

class AudioSystemClockDevice : public AudioSystemPanelDevice
{
public:
	using AudioSystemPanelDevice::AudioSystemPanelDevice;
	tresult getLatencies (int64& input, int64& output) override
	{
		input = 256;
		output = 512;
		return kResultOk;
	}
	int32 countClockSources () override { return 3; }
	tresult getClockSourceName (int32 index, IStringResult* name) override
	{
		static const char8* const names[] = {"Internal", "Word Clock", "S/PDIF"};
		if (index < 0 || index > 2 || !name)
			return kInvalidArgument;
		name->assignText (names[index]);
		return kResultOk;
	}
	int32 getClockSource () override { return audioSystemClock.source; }
	tresult setClockSource (int32 index) override
	{
		audioSystemClock.source = index;
		return kResultOk;
	}
	tresult getExternallyClocked (bool&) override { return kNotImplemented; }
	bool supportsDirectMonitoring () override { return true; }
	tresult setDirectMonitoring (bool on) override
	{
		audioSystemClock.direct = on;
		return kResultOk;
	}
	bool getDirectMonitoring () override { return audioSystemClock.direct; }
};

class AudioSystemClockDriver : public Tirox::Driver
{
public:
	const char8* getName () const override { return "Clocked"; }
	const char16* getDisplayName () const override { return u"Clocked Interface"; }
	Tirox::LayerDevice* open (Tirox::Layer& layer, String&) override { return new AudioSystemClockDevice (layer, "Clocked"); }
};

/** Counts what the controller tells its owner. */
struct AudioSystemOwner : CmObject
{
	std::vector<int32> heard;
	void updateFrom (CmObject*, int32 change) override { heard.push_back (change); }
};

} // namespace

// The driver, the rates it supports and the block sizes it runs, the
// current ones chosen; nothing changes until "apply", which then sets the
// chosen rate and block size on the device.
TEST (AudioSystemController, OffersTheDriversRatesAndBlockSizesAndAppliesThemOnApply)
{
	AudioSystemRig rig;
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
	EXPECT_EQ (audioSystemEntries (rate)[size_t (rate->getIntValue ())], "44.100 kHz");
	EXPECT_EQ (audioSystemEntries (block),
	           (std::vector<std::string>{"16", "32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"}));
	EXPECT_EQ (audioSystemEntries (block)[size_t (block->getIntValue ())], "64");
	EXPECT_TRUE (block->isEnabled ());

	rate->setValueAndNotify (4);  // 48 kHz
	block->setValueAndNotify (4); // 256 frames
	EXPECT_EQ (rig.manager->getSampleRate (), 44100.) << "not before apply";
	EXPECT_EQ (rig.manager->getBlockSize (), 64);
	auto apply = adoptPtr (new FMessage ("apply"));
	EXPECT_EQ (controller->handleMessage (apply.get ()), 1);
	EXPECT_EQ (rig.manager->getSampleRate (), 48000.);
	EXPECT_EQ (rig.manager->getBlockSize (), 256);
	EXPECT_TRUE (controller->apply ()) << "applying again changes nothing";
	EXPECT_EQ (rig.manager->getBlockSize (), 256);

	// A driver whose server decides the block size offers only its own.
	EXPECT_TRUE (PAudioSystemController::blockSizesOf ("JACK").empty ());
}

// The driver value: "No Driver" (shown, never offered), a separator, the
// layer's drivers by display name; its number is the index of the driver
// the device at its index runs.
TEST (AudioSystemController, TheDriverValueListsTheDriversAndFollowsTheDevice)
{
	AudioSystemRig rig;
	PTiroxManager* manager = rig.manager.get ();
	auto value = adoptPtr (new PTiroxDeviceValue (0));
	UMenu* menu = value->getMenu ();
	ASSERT_EQ (menu->countItems (), manager->countDrivers () + 2);
	EXPECT_EQ (std::string (String (menu->getItem (0)->getTitle ()).text8 ()), "No Driver");
	EXPECT_FALSE (menu->getItem (0)->isEnabled ()) << "the program cannot record without a driver";
	EXPECT_TRUE (menu->getItem (1)->isSeparator ());
	const std::vector<std::string> drivers = audioSystemEntries (value.get ());
	ASSERT_GE (value->getValue (), 0);
	EXPECT_EQ (drivers[size_t (value->getValue ())], "Dummy (no audio hardware)");
	value->setDeviceIndex (7); // no such device
	EXPECT_EQ (value->getValue (), -1);
	value->setDeviceIndex (0);
	EXPECT_EQ (drivers[size_t (value->getValue ())], "Dummy (no audio hardware)");
	value->update ();
	EXPECT_EQ (menu->countItems (), manager->countDrivers () + 2) << "the same drivers: the menu stays";
}

// Without a device layer every choice is disabled and apply changes nothing.
TEST (AudioSystemController, WithoutAManagerEveryChoiceIsDisabled)
{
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
	KPXRecorder* recorderWas = KPXRecorder::instance ();
	KPXRecorder recorder;
	KPXRecorder::setInstance (&recorder);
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
	EXPECT_EQ (std::string (String (static_cast<UStringValue*> (controller->findValue ("sampleRate"))->getText ()).text8 ()),
	           "44.100 kHz ");

	struct Edit
	{
		const char8* name;
		int32 value;
		int32 stored; // what the value holds after the edit (its limits)
	};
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
	if (!root->canMultiprocess ())
	{
		EXPECT_FALSE (controller->findValue ("multiProcessing")->isEnabled ());
		EXPECT_EQ (values.getIntValueByName ("multiProcessing"), 0);
	}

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
	EXPECT_EQ (audioSystemAlerts, 1);
	setAlertObserver (nullptr);
	controller = nullptr;
	deck->closePorts ();
	deck = nullptr;
	KPXRecorder::setInstance (recorderWas);
}

// Choosing another driver asks first: "Keep" leaves the driver running and
// shown, "Switch" opens it at once with its own rates, and the owner hears
// it. The control panel button shows the device's panel once (not again
// from inside it) with the front window disabled; the reset button resets
// the device; the displays: pull factor, prefetching that is not there,
// "(Multiple Devices)" latencies with two devices.
TEST (AudioSystemController, DriverQuestionPanelResetAndDisplays)
{
	AudioSystemRig rig;
	uitest::HeadlessScope scope;
	UController ui {1};
	Tirox::Layer* layer = rig.layer ();
	layer->addDriver (std::make_unique<AudioSystemPanelDriver> (), -1);
	auto controller = adoptPtr (new PAudioSystemController);
	AudioSystemOwner owner;
	controller->setOwner (&owner);
	EXPECT_EQ (audioSystemText (*controller, "pullFactor"), "Off");
	EXPECT_EQ (audioSystemText (*controller, "prefetchLatency"), "n/a");
	for (const char8* name : {"prefetchmode", "prefetchcycles"})
		EXPECT_FALSE (controller->findValue (name)->isEnabled ()) << name;
	for (const char8* name : {"qdrvDriverPanel", "resetQdrv"})
		EXPECT_TRUE (controller->findValue (name)->isEnabled ()) << name;
	EXPECT_FALSE (controller->testCondition ("PREFETCHING"));
	EXPECT_FALSE (controller->testCondition ("hasProject"));

	UValue* driver = controller->findValue ("qdrvDriver");
	const std::vector<std::string> drivers = audioSystemEntries (driver);
	const auto panel = std::find (drivers.begin (), drivers.end (), "Panel Interface");
	ASSERT_NE (panel, drivers.end ());
	const int32 dummy = driver->getIntValue ();
	setAlertObserver (audioSystemAlertAnswered);
	audioSystemAlerts = 0;
	audioSystemPress = u"Keep";
	driver->setValueAndNotify (int32 (panel - drivers.begin ()));
	EXPECT_EQ (audioSystemAlerts, 1);
	EXPECT_EQ (driver->getIntValue (), dummy) << "kept: the running driver is shown";
	EXPECT_EQ (std::string (rig.manager->getCurrentDevice ()->getName ()), "Dummy");
	EXPECT_TRUE (owner.heard.empty ());
	audioSystemPress = u"Switch";
	driver->setValueAndNotify (int32 (panel - drivers.begin ()));
	EXPECT_EQ (audioSystemAlerts, 2);
	ASSERT_TRUE (rig.manager->getCurrentDevice ());
	EXPECT_EQ (std::string (rig.manager->getCurrentDevice ()->getName ()), "Panel");
	EXPECT_EQ (driver->getIntValue (), int32 (panel - drivers.begin ()));
	EXPECT_EQ (audioSystemEntries (controller->findValue ("selectSampleRate")), std::vector<std::string> {"48.000 kHz"});
	EXPECT_EQ (owner.heard, std::vector<int32> {PAudioSystemController::kDriverSwitched});
	setAlertObserver (nullptr);
	audioSystemPress = nullptr;

	audioSystemPanel = {};
	auto window = sharePtr (new UDocWindow (URect (0, 0, 200, 100), 0, u"Settings"));
	window->open ();
	controller->findValue ("qdrvDriverPanel")->setValueAndNotify (1);
	EXPECT_EQ (audioSystemPanel.panels, 1);
	EXPECT_EQ (audioSystemPanel.nestedShown, 0) << "one panel at a time";
	EXPECT_TRUE (audioSystemPanel.frontDisabled);
	EXPECT_TRUE (window->isEnabled ()) << "enabled again after the panel";
	EXPECT_EQ (controller->findValue ("qdrvDriverPanel")->getIntValue (), 0) << "a button";
	controller->findValue ("resetQdrv")->setValueAndNotify (1);
	EXPECT_EQ (audioSystemPanel.resets, 1);
	window->doClose ();

	// A second device in the manager: no one latency stands for both.
	auto extra = adoptPtr (new PTiroxDevice ("Extra", u"Extra"));
	rig.manager->addChild (extra.get ());
	controller->refreshDisplays ();
	EXPECT_EQ (audioSystemText (*controller, "inputLatency"), "(Multiple Devices)");
	EXPECT_EQ (audioSystemText (*controller, "outputLatency"), "(Multiple Devices)");
	rig.manager->removeChild (extra.get ());
	controller->refreshDisplays ();
	EXPECT_EQ (audioSystemText (*controller, "inputLatency"), "0.000 ms");

	// An engine setting's edit is told to the owner.
	owner.heard.clear ();
	controller->findValue ("recordShift")->setValueAndNotify (12);
	EXPECT_EQ (owner.heard, std::vector<int32> {PAudioSystemController::kSettingEdited});
	controller->setOwner (nullptr);
}

// The dummy driver has no control panel: its button says so in one alert
// a press rather than doing nothing.
// What the dummy driver's inputs deliver and how many there are: as the
// settings hold them, chosen in the page and taken on apply into the
// driver's settings, which the rebuilt device reads at once; greyed for any
// other driver.
TEST (AudioSystemController, TheDummySignalAndInputsAreChosenAndTakenOnApply)
{
	AudioSystemRig rig;
	uitest::HeadlessScope scope;
	UController ui {1};
	auto signalOf = [] {
		int32 signal = -1;
		if (FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, false))
			group->getInt ("Signal", signal);
		return signal;
	};
	auto controller = adoptPtr (new PAudioSystemController);
	UValue* signal = controller->findValue ("dummySignal");
	ASSERT_TRUE (signal);
	EXPECT_EQ (audioSystemEntries (signal), (std::vector<std::string>{"Silent", "Position Counter", "Test Tone"}));
	EXPECT_EQ (signal->getIntValue (), int32 (Tirox::DummyDriver::kSilent));
	EXPECT_TRUE (signal->isEnabled ());
	signal->setValueAndNotify (Tirox::DummyDriver::kTone);
	EXPECT_EQ (signalOf (), int32 (Tirox::DummyDriver::kSilent)) << "not before apply";
	EXPECT_TRUE (controller->apply ());
	EXPECT_EQ (signalOf (), int32 (Tirox::DummyDriver::kTone));
	ASSERT_TRUE (rig.manager->getCurrentDevice ());
	EXPECT_TRUE (rig.manager->getCurrentDevice ()->getLayerDevice ()) << "the device rebuilt, open";
	// A page opened afresh shows what the settings hold.
	auto again = adoptPtr (new PAudioSystemController);
	EXPECT_EQ (again->findValue ("dummySignal")->getIntValue (), int32 (Tirox::DummyDriver::kTone));

	// The inputs: the rig's two shown; 16 chosen and applied gives the
	// device 16 input ports at once, stored for the next start.
	UValue* inputs = controller->findValue ("dummyInputs");
	ASSERT_TRUE (inputs);
	EXPECT_EQ (audioSystemEntries (inputs), (std::vector<std::string>{"2", "8", "16", "32", "64"}));
	EXPECT_EQ (inputs->getIntValue (), 0);
	EXPECT_TRUE (inputs->isEnabled ());
	inputs->setValueAndNotify (2);
	EXPECT_TRUE (controller->apply ());
	int32 stored = -1;
	if (FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, false))
		group->getInt ("Inputs", stored);
	EXPECT_EQ (stored, 16);
	ASSERT_TRUE (rig.manager->getCurrentDevice () && rig.manager->getCurrentDevice ()->getLayerDevice ());
	EXPECT_EQ (rig.manager->getCurrentDevice ()->getLayerDevice ()->countPins (Tirox::kCapture), 16);
	EXPECT_EQ (signalOf (), int32 (Tirox::DummyDriver::kTone)) << "the signal kept";
	// A stored count besides the common ones is offered in its place.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true))
		group->setInt ("Inputs", 4);
	auto odd = adoptPtr (new PAudioSystemController);
	EXPECT_EQ (audioSystemEntries (odd->findValue ("dummyInputs")),
	           (std::vector<std::string>{"2", "4", "8", "16", "32", "64"}));
	EXPECT_EQ (odd->findValue ("dummyInputs")->getIntValue (), 1);

	// Another driver: greyed.
	rig.layer ()->addDriver (std::make_unique<AudioSystemPanelDriver> (), -1);
	ASSERT_TRUE (controller->switchDriver (rig.manager->countDrivers () - 1));
	ASSERT_EQ (std::string (rig.manager->getCurrentDevice ()->getName ()), "Panel");
	EXPECT_FALSE (signal->isEnabled ());
	EXPECT_FALSE (inputs->isEnabled ());
}

// A stored input count out of range is read as the nearest allowed one:
// beyond the driver's most as its most, below one input as the default,
// shown so in the page and taken at OK (the device gets the count shown).
TEST (AudioSystemController, AStoredDummyInputCountOutOfRangeIsShownAsTheNearestAllowed)
{
	const struct
	{
		int32 stored;
		std::vector<std::string> offered;
		int32 shown;
		int32 afterApply; ///< the device's inputs after OK
	} cases[] = {
	    {0, {"2", "8", "16", "32", "64"}, 0, 2},
	    {-3, {"2", "8", "16", "32", "64"}, 0, 2},
	    {1, {"1", "2", "8", "16", "32", "64"}, 0, 1},
	    {1000, {"2", "8", "16", "32", "64", "256"}, 5, 256},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.stored);
		AudioSystemRig rig;
		uitest::HeadlessScope scope;
		UController ui {1};
		FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		ASSERT_TRUE (group);
		group->setInt ("Inputs", c.stored);
		rig.manager->reset (); // the device opened with the stored count
		auto controller = adoptPtr (new PAudioSystemController);
		UValue* inputs = controller->findValue ("dummyInputs");
		ASSERT_TRUE (inputs);
		EXPECT_EQ (audioSystemEntries (inputs), c.offered);
		EXPECT_EQ (inputs->getIntValue (), c.shown);
		EXPECT_TRUE (controller->apply ());
		ASSERT_TRUE (rig.manager->getCurrentDevice () && rig.manager->getCurrentDevice ()->getLayerDevice ());
		EXPECT_EQ (rig.manager->getCurrentDevice ()->getLayerDevice ()->countPins (Tirox::kCapture), c.afterApply);
	}
}

TEST (AudioSystemController, ADeviceWithoutAControlPanelSaysSo)
{
	AudioSystemRig rig;
	uitest::HeadlessScope scope;
	UController ui {1};
	auto controller = adoptPtr (new PAudioSystemController);
	ASSERT_EQ (std::string (rig.manager->getCurrentDevice ()->getName ()), "Dummy");
	static std::vector<std::string> told;
	told.clear ();
	AlertHandler was = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
		told.push_back (String (message).text8 ());
		return int32 (1);
	});
	controller->findValue ("qdrvDriverPanel")->setValueAndNotify (1);
	setAlertHandler (was);
	ASSERT_EQ (told.size (), 1u);
	EXPECT_NE (told[0].find ("has no control panel."), std::string::npos) << told[0];
	EXPECT_NE (told[0].find ("Dummy"), std::string::npos) << told[0];
	EXPECT_EQ (controller->findValue ("qdrvDriverPanel")->getIntValue (), 0) << "a button";
}

// The manager's setup page is registered as its "Setup" view; without the
// skin's template no view is made (and the controller made for it goes).
TEST (AudioSystemController, TheSetupViewOfTheManager)
{
	AudioSystemRig rig;
	PAudioSystemController::registerSetupView ();
	FComponentRegistry* registry = FComponentRegistry::instance ();
	EXPECT_TRUE (registry->hasView ("PTiroxManager", "Setup"));
	EXPECT_EQ (registry->countViews (rig.manager.get (), "Setup"), 1) << "registered once";
	EXPECT_EQ (registry->createView (rig.manager.get (), nullptr, "Setup"), nullptr);
}

// The device's own setup: the latencies as the driver reports them at the
// effective rate, the clock sources (a choice only with more than one), the
// external-clock switch only where the driver cannot tell, direct
// monitoring where it has it, and the reset of every port name, asked
// first. The audio system setup's "Device Setup" opens it for the device.
TEST (AudioSystemController, TheDeviceSetupShowsWhatTheDriverReports)
{
	AudioSystemRig rig;
	uitest::HeadlessScope scope;
	UController ui {1};
	FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true)->setInt ("InputLatency", 256);
	rig.manager->selectDevice (nullptr, true); // opened again: the latency is read
	ASSERT_TRUE (rig.manager->selectDevice ("Dummy", true));
	PTiroxDevice* dummy = rig.manager->getCurrentDevice ();
	ASSERT_TRUE (dummy);
	auto text = [] (PTiroxDeviceSetupController& setup, const char8* name) {
		auto* value = dynamic_cast<UStringValue*> (setup.findValue (name));
		return value ? std::string (String (value->getText ()).text8 ()) : "(none)";
	};
	{
		auto setup = adoptPtr (new PTiroxDeviceSetupController (dummy));
		EXPECT_EQ (text (*setup, "inputLatency"), "5.805 ms") << "256 frames at 44.1 kHz";
		EXPECT_EQ (text (*setup, "outputLatency"), "0.000 ms");
		EXPECT_EQ (audioSystemEntries (setup->findValue ("clockSource")), std::vector<std::string> {"Internal"});
		EXPECT_FALSE (setup->findValue ("clockSource")->isEnabled ()) << "one source: no choice";
		EXPECT_FALSE (setup->findValue ("externallyClocked")->isEnabled ()) << "the driver tells";
		EXPECT_TRUE (setup->findValue ("directMonitor")->isEnabled ()) << "the dummy has a matrix";
		EXPECT_EQ (setup->findValue ("directMonitor")->getIntValue (), 0) << "off until switched on";

		// The port names reset, every system audio port's: asked first. The
		// names have no undo: Return (the default, Cancel; before, Reset),
		// Escape and "Cancel" keep them.
		PTiroxDevicePort* in1 = dummy->getCapturePort (0);
		ASSERT_TRUE (in1);
		in1->setUserName (u"Vocal");
		in1->setVisible (false);
		setAlertObserver (audioSystemAlertAnswered);
		audioSystemAlerts = 0;
		for (const char16* press : {u"Return", u"Cancel", static_cast<const char16*> (nullptr)})
		{
			audioSystemPress = press;
			setup->findValue ("resetPorts")->setValueAndNotify (1);
			EXPECT_EQ (String (in1->getUserName ()), String (u"Vocal"))
			    << (press ? String (press).text8 () : "closed") << ": nothing changes";
			EXPECT_FALSE (in1->isVisible ());
		}
		EXPECT_EQ (audioSystemAlerts, 3);
		audioSystemPress = u"Reset";
		setup->findValue ("resetPorts")->setValueAndNotify (1);
		EXPECT_EQ (audioSystemAlerts, 4);
		EXPECT_TRUE (in1->getUserName ().isEmpty ());
		EXPECT_TRUE (in1->isVisible ());
		EXPECT_EQ (setup->findValue ("resetPorts")->getIntValue (), 0) << "a button";
		setAlertObserver (nullptr);
		audioSystemPress = nullptr;
	}

	Tirox::Layer* layer = rig.layer ();
	layer->addDriver (std::make_unique<AudioSystemClockDriver> (), -1);
	audioSystemClock = {};
	ASSERT_TRUE (rig.manager->selectDevice ("Clocked", true));
	auto* clocked = rig.manager->getCurrentDevice ();
	auto setup = adoptPtr (new PTiroxDeviceSetupController (clocked));
	EXPECT_EQ (text (*setup, "inputLatency"), "5.333 ms") << "256 frames at 48 kHz";
	EXPECT_EQ (text (*setup, "outputLatency"), "10.667 ms");
	UValue* clock = setup->findValue ("clockSource");
	EXPECT_EQ (audioSystemEntries (clock), (std::vector<std::string> {"Internal", "Word Clock", "S/PDIF"}));
	EXPECT_TRUE (clock->isEnabled ());
	EXPECT_EQ (clock->getIntValue (), 1) << "the driver's source chosen";
	clock->setValueAndNotify (2);
	EXPECT_EQ (audioSystemClock.source, 2);
	setup->refresh (true);
	EXPECT_EQ (clock->getIntValue (), 2);
	EXPECT_TRUE (setup->findValue ("directMonitor")->isEnabled ());
	EXPECT_EQ (setup->findValue ("directMonitor")->getIntValue (), 1);
	setup->findValue ("directMonitor")->setValueAndNotify (0);
	EXPECT_FALSE (audioSystemClock.direct);
	UValue* external = setup->findValue ("externallyClocked");
	EXPECT_TRUE (external->isEnabled ()) << "the driver cannot tell: the user says";
	external->setValueAndNotify (1);
	EXPECT_TRUE (clocked->isExternallyClocked ());

	// Without a layer device nothing new is shown; direct monitoring is off.
	setup->setDevice (nullptr);
	EXPECT_FALSE (setup->findValue ("directMonitor")->isEnabled ());
	EXPECT_EQ (text (*setup, "inputLatency"), "5.333 ms");

	// The "Setup" view of the device class is registered once.
	PTiroxDeviceSetupController::registerSetupView ();
	PTiroxDeviceSetupController::registerSetupView ();
	EXPECT_EQ (FComponentRegistry::instance ()->countViews (clocked, "Setup"), 1);
	auto controller = adoptPtr (new PAudioSystemController);
	EXPECT_TRUE (controller->findValue ("qdrvDeviceSetup")->isEnabled ());
}
