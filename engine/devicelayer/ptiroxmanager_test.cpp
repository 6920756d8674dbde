#include "engine/devicelayer/ptiroxmanager.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/devicelayer/tiroxpin.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/runloop.h"
#include "ports/paliasport.h"
#include "ports/pportregistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace EngineTest;

namespace {

/** A driver whose devices never open. */
class BrokenDriver : public Tirox::Driver
{
public:
	explicit BrokenDriver (const char8* name) : name (name) {}
	const char8* getName () const override { return name; }
	const char16* getDisplayName () const override { return u"Broken"; }
	Tirox::LayerDevice* open (Tirox::Layer&, String& error) override
	{
		error.assign ("The interface is not connected.");
		return nullptr;
	}
	const char8* name;
};

/** A second driver opening dummy devices. */
class Second : public Tirox::Driver
{
public:
	const char8* getName () const override { return "Second"; }
	const char16* getDisplayName () const override { return u"Second"; }
	Tirox::LayerDevice* open (Tirox::Layer& layer, String& error) override { return Tirox::DummyDriver ().open (layer, error); }
};

/** Hears what the manager tells the audio-system device. */
class AudioDevice : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (AudioDevice, CmObject)
	int32 handleMessage (FMessage* message) override
	{
		heard.emplace_back (message->getId ());
		return 1;
	}
	std::string all () const
	{
		std::string text;
		for (const auto& id : heard)
			text += (text.empty () ? "" : ", ") + id;
		return text;
	}
	std::vector<std::string> heard;
};
MetaClass AudioDevice::metaClass ("AudioDevice", nullptr, nullptr, &CmObject::metaClass, 0);

std::vector<std::u16string>* managerAlerts = nullptr;

int32 recordManagerAlert (const char16* message, const char16*, const char16*, const char16*, int32)
{
	managerAlerts->push_back (message);
	return 1;
}

void deliverPosted () { FMessenger::instance ()->dispatchPending (); }

/** The dummy driver's and the manager's settings, the alert handler and the
 * real-time switch, each put back afterwards. */
class LayerTest : public ::testing::Test
{
protected:
	void SetUp () override
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		managerAlerts = &told;
		previousAlert = setAlertHandler (recordManagerAlert);
		FThread::setRealtimeAllowed (false);
		dummy (2, 2, 64, Tirox::DummyDriver::kCounter);
	}
	void TearDown () override
	{
		FDefaultPool::instance ().removeGroup (Tirox::DummyDriver::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup ("Dummy", 0);
		setAlertHandler (previousAlert);
		managerAlerts = nullptr;
		FThread::setRealtimeAllowed (realtimeWas);
		deliverPosted ();
	}
	static void dummy (int32 inputs, int32 outputs, int32 blockSize, int32 signal)
	{
		FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		group->setInt ("Inputs", inputs);
		group->setInt ("Outputs", outputs);
		group->setInt ("BlockSize", blockSize);
		group->setInt ("Signal", signal);
		group->setInt ("Pace", Tirox::DummyDriver::kStepped);
	}
	static Tirox::Layer* layerOf (PTiroxManager& manager)
	{
		return static_cast<Tirox::Layer*> (manager.getLayer ());
	}
	static Tirox::IDummyControl* control (PTiroxDevice* device)
	{
		Tirox::IDummyControl* face = nullptr;
		device->getLayerDevice ()->queryInterface (Tirox::IDummyControl::iid.toTUID (), reinterpret_cast<void**> (&face));
		face->release (); // the layer holds the device
		return face;
	}

	std::vector<std::u16string> told;
	AlertHandler previousAlert = nullptr;
	bool realtimeWas = FThread::isRealtimeAllowed ();
};

} // namespace

TEST_F (LayerTest, WithoutTheComponentEveryQueryAnswersItsDefault)
{
	auto empty = adoptPtr (new FComponentRegistry);
	auto manager = adoptPtr (new PTiroxManager (empty.get ()));
	EXPECT_EQ (manager->getLayer (), nullptr);
	EXPECT_EQ (manager->getSampleRate (), 44100.);
	EXPECT_EQ (manager->getBlockSize (), 64);
	EXPECT_EQ (manager->getPullFactor (), 1.);
	EXPECT_EQ (manager->countDrivers (), 0);
	EXPECT_FALSE (manager->hasDriver (nullptr));
	EXPECT_TRUE (manager->isSampleRateSupported (44100.));
	EXPECT_FALSE (manager->openPorts ());
	EXPECT_EQ (manager->selectDevice ("Dummy", true), nullptr);
}

TEST_F (LayerTest, StoredDriverOpensWithItsFallBacksAndTheUserIsTold)
{
	struct Case
	{
		const char* what;
		const char8* stored; // null: nothing stored
		bool brokenFirst;    // a broken driver stands at index 0
		const char8* opened; // null: none
		bool told;
	};
	const Case cases[] = {
	    {"first run", nullptr, false, "Dummy", false},
	    {"stored and there", "Dummy", false, "Dummy", false},
	    {"no driver chosen", "null", false, nullptr, false},
	    {"stored driver fails", "Broken", false, "Dummy", true},
	    {"stored driver gone", "Vanished", false, "Dummy", true},
	    {"driver 0 fails: driver 1", "Broken", true, "Dummy", true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		told.clear ();
		FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
		if (c.stored)
			FDefaultPool::instance ().findGroup (PTiroxManager::kSettingsGroup, 0, true)->setString8 ("DeviceName", c.stored);
		auto manager = adoptPtr (new PTiroxManager);
		layerOf (*manager)->addDriver (std::make_unique<BrokenDriver> ("Broken"), c.brokenFirst ? 0 : -1);
		AudioDevice audio;
		manager->setAudioDevice (&audio);
		ASSERT_TRUE (manager->openPorts ());
		PTiroxDevice* device = manager->getCurrentDevice ();
		if (c.opened)
		{
			ASSERT_NE (device, nullptr);
			EXPECT_STREQ (device->getName (), c.opened);
			EXPECT_TRUE (manager->isRunning ());
			ASSERT_FALSE (audio.heard.empty ());
			EXPECT_EQ (audio.heard.back (), "Tirox Started");
			EXPECT_NE (audio.all ().find ("Sample Rate to be set, Update Monitoring Activation"), std::string::npos);
		}
		else
			EXPECT_EQ (device, nullptr);
		ASSERT_EQ (told.size (), c.told ? 1u : 0u);
		if (c.told)
		{
			EXPECT_NE (told[0].find (u"records no outside audio"), std::u16string::npos);
		}

		// The choice is stored.
		manager->storeSettings ();
		const char8* stored = FDefaultPool::instance ().findGroup (PTiroxManager::kSettingsGroup, 0, false)->getString8 ("DeviceName");
		EXPECT_STREQ (stored, c.opened ? c.opened : "null");
		manager->closePorts ();
	}
}

TEST_F (LayerTest, SelectingAgainChangesNothingAndAFailedDriverKeepsThePrevious)
{
	auto manager = adoptPtr (new PTiroxManager);
	layerOf (*manager)->addDriver (std::make_unique<BrokenDriver> ("Broken"), -1);
	PTiroxDevice* first = manager->selectDevice ("Dummy", true);
	ASSERT_NE (first, nullptr);
	PPort* in1 = first->getCapturePort (0);
	EXPECT_EQ (manager->selectDevice ("Dummy", true), first) << "the current driver: unchanged";

	String error;
	EXPECT_EQ (manager->selectDevice ("Broken", true, &error), nullptr);
	EXPECT_STREQ (error.text8 (), "The interface is not connected.");
	EXPECT_EQ (manager->getCurrentDevice (), first) << "the previous driver is open again";
	ASSERT_NE (first->getLayerDevice (), nullptr);
	EXPECT_EQ (first->getCapturePort (0), in1) << "its ports rebound by name";
	EXPECT_NE (static_cast<PTiroxDevicePort*> (in1)->getBuffer (), nullptr);
	EXPECT_EQ (PPortRegistry::instance ()->findPortByID (String ("I|Dummy|In 1")), in1);
}

TEST_F (LayerTest, DummyFeedsEveryInputExactlyIntoInputBuses)
{
	struct Case
	{
		int32 inputs;
		int32 frames;
	};
	for (const Case& c : {Case {1, 64}, Case {256, 64}, Case {7, 100}, Case {256, 256}})
	{
		SCOPED_TRACE (testing::Message () << c.inputs << " inputs, " << c.frames << " frames");
		dummy (c.inputs, 0, c.frames, Tirox::DummyDriver::kCounter);
		auto manager = adoptPtr (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("Dummy", true);
		ASSERT_NE (device, nullptr);
		ASSERT_EQ (device->countOutputs (), c.inputs);
		PPortID id;
		ASSERT_TRUE (device->getCapturePort (c.inputs - 1)->getPortID (id));
		EXPECT_EQ (std::string (id.text8 ()), "I|Dummy|In " + std::to_string (c.inputs)) << "stable IDs";

		DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = c.frames});
		rig.edit ();
		auto* unit = rig.own (new ChainUnit ("inputs"));
		auto* in = rig.own (new KpxOpTiroxInputBus ("In"));
		in->applyArrangements (genericArrangement (c.inputs), genericArrangement (c.inputs));
		unit->addChild (in);
		rig.root->addChild (unit);
		in->connectToDevice (device);
		rig.commit ();
		manager->setProcessor (rig.root);
		ASSERT_TRUE (manager->startLayer ());
		Tirox::IDummyControl* steps = control (device);
		for (int32 block = 0; block < 3; block++)
		{
			ASSERT_TRUE (steps->step (1));
			const int64 at = steps->getPosition () - c.frames;
			float* const* out = in->getOutputs (0);
			for (int32 pin = 0; pin < c.inputs; pin++)
				for (int32 i = 0; i < c.frames; i++)
					ASSERT_EQ (out[pin][i], Tirox::DummyDriver::counterSample (pin, at + i)) << pin << ", " << i;
		}
		// A dropped stretch is a jump of the position, never repeated frames.
		steps->skip (1000);
		const int64 before = steps->getPosition ();
		steps->step (1);
		int32 pin = 0;
		int64 modulo = 0;
		ASSERT_TRUE (Tirox::DummyDriver::decodeCounter (in->getOutputs (0)[c.inputs - 1][0], pin, modulo));
		EXPECT_EQ (pin, c.inputs - 1);
		EXPECT_EQ (modulo, (before + 1000) % 65536);
		manager->stopLayer ();
		manager->setProcessor (nullptr);
		rig.stop ();
	}
}

/** A processor that stands still in its first block, as a loaded machine
 * holds the device's thread, and notes where each block begins. */
class StallingProcessor : public FObject, public Tirox::IProcessor
{
public:
	tresult queryInterface (const TUID iid, void** obj) override { return FObject::queryInterface (iid, obj); }
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	tresult process (int64, int64 devicePosition) override
	{
		if (blocks.fetch_add (1) == 0)
			FThread::sleep (40); // a test's stall: about 30 periods of 64 frames at 48 kHz
		last.store (devicePosition);
		return kResultOk;
	}
	std::atomic<int32> blocks {0};
	std::atomic<int64> last {0};
};

TEST_F (LayerTest, TheClockPacedDummyDropsTheBlocksItWokeTooLateForAndCountsThem)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Pace", Tirox::DummyDriver::kClock);
	group->setInt ("SampleRate", 48000);
	auto manager = adoptPtr (new PTiroxManager);
	ASSERT_NE (manager->selectDevice ("Dummy", true), nullptr);
	auto stalling = adoptPtr (new StallingProcessor);
	const int64 before = Tirox::DummyDriver::countDroppedBlocks ();
	manager->setProcessor (stalling.get ());
	ASSERT_TRUE (manager->startLayer ());
	for (int32 i = 0; i < 2000 && stalling->blocks.load () < 4; i++)
		FThread::sleep (1);
	manager->stopLayer ();
	manager->setProcessor (nullptr);
	ASSERT_GE (stalling->blocks.load (), 4);
	// The stall cost whole blocks: dropped, counted, and the position
	// moved on past them (never the frames delivered late).
	const int64 dropped = Tirox::DummyDriver::countDroppedBlocks () - before;
	EXPECT_GE (dropped, 10);
	EXPECT_GE (stalling->last.load (), (stalling->blocks.load () - 1 + dropped) * 64);
}

TEST_F (LayerTest, PortsFollowThePinsAcrossResetsAndDriverChanges)
{
	dummy (4, 2, 64, Tirox::DummyDriver::kSilent);
	auto manager = adoptPtr (new PTiroxManager);
	PTiroxDevice* device = manager->selectDevice ("Dummy", true);
	ASSERT_NE (device, nullptr);
	auto track = adoptPtr (new PMultiInput (nullptr, "track"));
	auto other = adoptPtr (new PMultiInput (nullptr, "other"));
	PTiroxDevicePort* in1 = device->getCapturePort (0);
	in1->setUserName (u"Vox");
	in1->connectBoth (track.get ());
	EXPECT_TRUE (in1->isActive ());
	EXPECT_FALSE (device->getCapturePort (1)->isActive ()) << "nothing connected";
	device->getCapturePort (3)->connectBoth (other.get ());

	// Fewer inputs: In 1 keeps its port, In 4's connection goes to a hidden
	// alias port.
	dummy (2, 2, 64, Tirox::DummyDriver::kSilent);
	device->reset ();
	ASSERT_EQ (device->countOutputs (), 2);
	EXPECT_EQ (device->getCapturePort (0), in1);
	EXPECT_EQ (std::u16string (in1->getDisplayNameText ()), u"Vox");
	auto* alias = FCast<PAliasPort> (other->getConnection (0));
	ASSERT_NE (alias, nullptr);
	EXPECT_FALSE (alias->isVisible ());
	// Back again: the port with that ID takes the connection over.
	dummy (4, 2, 64, Tirox::DummyDriver::kSilent);
	device->reset ();
	EXPECT_EQ (other->getConnection (0), device->getCapturePort (3));
	deliverPosted ();

	// Another driver takes the connections over by user name, then in order.
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, false);
	ASSERT_NE (group, nullptr);
	layerOf (*manager)->addDriver (std::make_unique<Second> (), -1);
	PTiroxDevice* second = manager->selectDevice ("Second", true);
	ASSERT_NE (second, nullptr);
	EXPECT_EQ (manager->countDevices (), 1);
	EXPECT_TRUE (PPort::isConnectedTo (track.get (), second->getCapturePort (0)));
	EXPECT_TRUE (PPort::isConnectedTo (other.get (), second->getCapturePort (3)));
	EXPECT_EQ (PPortRegistry::instance ()->findPortByID (String ("I|Dummy|In 1")), nullptr);

	// No driver: the connections wait in hidden alias ports.
	EXPECT_EQ (manager->selectDevice (nullptr, true), nullptr);
	EXPECT_EQ (manager->countDevices (), 0);
	ASSERT_NE (FCast<PAliasPort> (track->getConnection (0)), nullptr);
	EXPECT_FALSE (track->getConnection (0)->isVisible ());
	track->disconnectAll ();
	other->disconnectAll ();
	deliverPosted ();
}

TEST_F (LayerTest, RemovedDeviceStaysClosedUntilItIsBackOrReplaced)
{
	auto manager = adoptPtr (new PTiroxManager);
	AudioDevice audio;
	manager->setAudioDevice (&audio);
	ASSERT_TRUE (manager->openPorts ());
	PTiroxDevice* device = manager->getCurrentDevice ();
	ASSERT_NE (device, nullptr);
	PTiroxDevicePort* in1 = device->getCapturePort (0);

	// Nobody answers the dialog: closed, reported once, nothing loops.
	layerOf (*manager)->deviceRemoved (layerOf (*manager)->getDevice ());
	deliverPosted ();
	EXPECT_EQ (device->getLayerDevice (), nullptr);
	EXPECT_EQ (manager->getCurrentDevice (), device) << "kept with its ports";
	EXPECT_EQ (in1->getBuffer (), nullptr);
	EXPECT_EQ (in1->getLatency (), 0);
	ASSERT_EQ (told.size (), 1u);

	// It comes back.
	auto arrived = adoptPtr (new FMessage ("registeredDeviceArrived"));
	manager->receiveMessage (arrived.get ());
	EXPECT_NE (device->getLayerDevice (), nullptr);
	EXPECT_EQ (device->getCapturePort (0), in1);
	EXPECT_NE (in1->getBuffer (), nullptr);

	// Gone again; the dialog chooses no driver.
	struct Choice
	{
		int32 shown = 0;
		static int32 answer (void* context, PTiroxDevice*, int32 index, int32& driverIndex)
		{
			static_cast<Choice*> (context)->shown++;
			driverIndex = -1;
			return 1;
		}
	} choice;
	PTiroxManager::setRemovedDeviceDialog (&Choice::answer, &choice);
	layerOf (*manager)->deviceRemoved (layerOf (*manager)->getDevice ());
	deliverPosted ();
	PTiroxManager::setRemovedDeviceDialog (nullptr, nullptr);
	EXPECT_EQ (choice.shown, 1);
	EXPECT_EQ (manager->countDevices (), 0);

	// Other notifications reach the audio-system device.
	audio.heard.clear ();
	auto rate = adoptPtr (new FMessage ("sampleRateChanged"));
	manager->receiveMessage (rate.get ());
	EXPECT_EQ (audio.all (), "sampleRateChanged");
	manager->closePorts ();
}

namespace {

/** The main loop as the desktop's is to its timers: the foundation's
 * schedule on a clock of its own, each step a second on, and every firing
 * ends with a pass that delivers the posted messages. A reentrant timer (a
 * platform timer) fires in a step nested in its own firing too (a modal's);
 * any other passes it by. */
class PassingLoop : public IRunLoop
{
public:
	PassingLoop () { now = 0; }
	bool addTimer (IRunLoopTimer* timer, uint32 periodMs) override
	{
		std::unique_ptr<Passing>& passing = passings[timer];
		if (!passing)
			passing = std::make_unique<Passing> ();
		passing->timer = timer;
		return schedule.addTimer (passing.get (), periodMs);
	}
	void removeTimer (IRunLoopTimer* timer) override
	{
		// The wrapper stays with the loop: a firing may be under way.
		if (auto found = passings.find (timer); found != passings.end ())
			schedule.removeTimer (found->second.get ());
	}
	void step ()
	{
		now += 1000000000;
		schedule.fireDue ();
	}

private:
	struct Passing final : IRunLoopTimer
	{
		IRunLoopTimer* timer = nullptr;
		void fire () override
		{
			timer->fire ();
			deliverPosted ();
		}
		bool isReentrant () const override { return timer->isReentrant (); }
	};
	static inline int64 now = 0;
	static int64 clock () { return now; }
	TimerSchedule schedule{&PassingLoop::clock};
	std::map<IRunLoopTimer*, std::unique_ptr<Passing>> passings;
};

} // namespace

// The device gone again after it came back, while nothing records: its
// message may arrive in the pass of the return watch's own firing, and the
// removed-device dialog runs from there. The watch still finds the device
// back behind the dialog, which closes by itself (a loaded machine's
// dialog once stayed open: the watch's timer was the one below it).
TEST_F (LayerTest, TheRemovedDeviceDialogRunFromTheWatchsFiringSeesTheReturn)
{
	PassingLoop loop;
	IRunLoop* previousLoop = RunLoop::main ();
	RunLoop::setMain (&loop);
	{
		auto manager = adoptPtr (new PTiroxManager);
		AudioDevice audio;
		manager->setAudioDevice (&audio);
		ASSERT_TRUE (manager->openPorts ());

		// Gone with nobody to answer a dialog, then back by the watch.
		layerOf (*manager)->deviceRemoved (layerOf (*manager)->getDevice ());
		deliverPosted ();
		ASSERT_EQ (manager->getCurrentDevice ()->getLayerDevice (), nullptr);
		loop.step ();
		ASSERT_NE (manager->getCurrentDevice ()->getLayerDevice (), nullptr) << "back by the watch";
		ASSERT_EQ (told.size (), 2u);

		// Gone again: the message waits for the next pass, the watch's.
		struct Dialog
		{
			PassingLoop* loop;
			PTiroxManager* manager;
			int32 shown = 0;
			int32 steps = 0;
			bool sawReturn = false;
			static int32 run (void* context, PTiroxDevice* device, int32, int32& driverIndex)
			{
				auto* self = static_cast<Dialog*> (context);
				self->shown++;
				driverIndex = -1;
				// Its modal loop, closed once the device is back (or given up).
				for (; self->steps < 5 && !self->sawReturn; self->steps++)
				{
					self->loop->step ();
					PTiroxDevice* current = self->manager->getCurrentDevice ();
					self->sawReturn = device->getLayerDevice () || (current && current != device && current->getLayerDevice ());
				}
				return 0;
			}
		} dialog{&loop, manager.get ()};
		PTiroxManager::setRemovedDeviceDialog (&Dialog::run, &dialog);
		layerOf (*manager)->deviceRemoved (layerOf (*manager)->getDevice ());
		loop.step ();
		PTiroxManager::setRemovedDeviceDialog (nullptr, nullptr);
		EXPECT_EQ (dialog.shown, 1);
		EXPECT_TRUE (dialog.sawReturn) << "the dialog's loop never saw the device back (" << dialog.steps << " steps)";
		EXPECT_NE (manager->getCurrentDevice () ? manager->getCurrentDevice ()->getLayerDevice () : nullptr, nullptr);
		// The return is good news: told as information, not with the
		// warning sign of a failure.
		static std::vector<std::pair<std::u16string, AlertKind>>* kinds = nullptr;
		std::vector<std::pair<std::u16string, AlertKind>> seen;
		kinds = &seen;
		KindAlertHandler kindBefore = setKindAlertHandler (
		    [] (const char16* text, AlertKind kind, const char16*, const char16*, const char16*, bool*) -> int32 {
			    kinds->emplace_back (text, kind);
			    return 1;
		    });
		deliverPosted (); // told behind what the ports posted (the buses' rebuild)
		setKindAlertHandler (kindBefore);
		kinds = nullptr;
		EXPECT_EQ (told.size (), 2u);
		ASSERT_EQ (seen.size (), 1u) << "the return told once, after the dialog";
		EXPECT_NE (seen[0].first.find (u"is back"), std::u16string::npos);
		EXPECT_EQ (seen[0].second, AlertKind::kInformation);
		manager->closePorts ();
	}
	RunLoop::setMain (previousLoop);
}

// The device gone with nobody to answer a dialog (as when a recording ended
// with it): its alert's modal run goes on while it shows. A server started
// again meanwhile is found then (before, only once the alert was answered)
// and its return is told once, while the gone alert still shows (the
// program's alerts join it there).
TEST_F (LayerTest, TheDeviceGoneAlertSeesTheReturnWhileItShows)
{
	PassingLoop loop;
	IRunLoop* previousLoop = RunLoop::main ();
	RunLoop::setMain (&loop);
	struct Alert;
	static Alert* running = nullptr;
	struct Alert
	{
		PassingLoop* loop = nullptr;
		PTiroxManager* manager = nullptr;
		std::vector<std::u16string> told;
		std::vector<std::u16string> toldWhileShown;
		int32 depth = 0;
		bool backWhileShown = false;
		static int32 run (const char16* message, const char16*, const char16*, const char16*, int32)
		{
			Alert& self = *running;
			self.told.emplace_back (message);
			if (self.depth > 0)
			{
				self.toldWhileShown.emplace_back (message);
				return 1;
			}
			// The alert's modal loop: a few seconds before it is answered.
			self.depth++;
			for (int32 step = 0; step < 3; step++)
			{
				self.loop->step ();
				PTiroxDevice* current = self.manager->getCurrentDevice ();
				self.backWhileShown = self.backWhileShown || (current && current->getLayerDevice ());
			}
			self.depth--;
			return 1;
		}
	};
	{
		auto manager = adoptPtr (new PTiroxManager);
		AudioDevice audio;
		manager->setAudioDevice (&audio);
		ASSERT_TRUE (manager->openPorts ());
		Alert alert;
		alert.loop = &loop;
		alert.manager = manager.get ();
		running = &alert;
		AlertHandler before = setAlertHandler (&Alert::run);
		layerOf (*manager)->deviceRemoved (layerOf (*manager)->getDevice ());
		deliverPosted ();
		deliverPosted ();
		setAlertHandler (before);
		running = nullptr;
		EXPECT_TRUE (alert.backWhileShown) << "found only once the alert was answered";
		ASSERT_EQ (alert.told.size (), 2u);
		EXPECT_NE (alert.told[0].find (u"was removed"), std::u16string::npos);
		EXPECT_NE (alert.told[1].find (u"is back"), std::u16string::npos);
		EXPECT_EQ (alert.toldWhileShown.size (), 1u) << "the return told while the gone alert shows";
		ASSERT_NE (manager->getCurrentDevice (), nullptr);
		EXPECT_NE (manager->getCurrentDevice ()->getLayerDevice (), nullptr);
		manager->closePorts ();
	}
	RunLoop::setMain (previousLoop);
}

namespace {

/** A device whose capture pins bear the names given when it opens. */
class NamedPinsDevice : public Tirox::LayerDevice
{
public:
	NamedPinsDevice (Tirox::Layer& layer, const char8* driver, const std::vector<std::string>& names)
	: LayerDevice (layer, driver)
	{
		for (size_t i = 0; i < names.size (); i++)
		{
			String display (names[i].c_str ());
			addPin (Tirox::kCapture, new Tirox::BufferPin (names[i].c_str (), display.text16 (), int32 (i), 64));
		}
	}
	bool startStream () override { return streaming = true; }
	void stopStream () override { streaming = false; }
	bool isStreaming () const override { return streaming; }
	double getSampleRate () const override { return 48000; }
	bool isSampleRateSupported (double rate) const override { return rate == 48000; }
	bool setSampleRate (double rate) override { return rate == 48000; }
	int32 getBlockSize () const override { return 64; }
	bool streaming = false;
};

class NamedPins : public Tirox::Driver
{
public:
	NamedPins (const char8* name, std::vector<std::string>& pins) : name (name), pins (pins) {}
	const char8* getName () const override { return name; }
	const char16* getDisplayName () const override { return u"Named"; }
	Tirox::LayerDevice* open (Tirox::Layer& layer, String&) override { return new NamedPinsDevice (layer, name, pins); }
	const char8* name;
	std::vector<std::string>& pins;
};

} // namespace

// A device replaced by a new one (the same server started again, another
// driver chosen) hands its ports' connections over. The same driver's ports
// go by their names: a port gone from the middle leaves its track on a
// hidden alias port (silence, the port's return reconnects it), never on
// the next port along, another track's input (before, the ports left were
// paired in order: the track of "In 2" went on with "In 3"'s audio, and
// "In 3"'s track lost its input). Another driver's ports pair in order, but
// not mid-take (the manager asks then with byPosition false).
TEST_F (LayerTest, AReplacedDeviceJoinsNoTrackToAnotherTracksInput)
{
	struct Case
	{
		const char* what;
		const char8* nextDriver;
		std::vector<std::string> nextPins;
		bool byPosition;
		std::vector<std::string> joined; ///< per track: its port's name, "" on an alias
	};
	const Case cases[] = {
	    {"the same driver back without In 2", "Named", {"In 1", "In 3"}, true, {"In 1", "", "In 3"}},
	    {"the same driver back in another order", "Named", {"In 3", "In 1", "In 2"}, true, {"In 1", "In 2", "In 3"}},
	    {"another driver", "Other", {"A", "B", "C"}, true, {"A", "B", "C"}},
	    {"another driver mid-take", "Other", {"A", "B", "C"}, false, {"", "", ""}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		std::vector<std::string> named {"In 1", "In 2", "In 3"};
		std::vector<std::string> other = c.nextPins;
		auto manager = adoptPtr (new PTiroxManager);
		layerOf (*manager)->addDriver (std::make_unique<NamedPins> ("Named", named), -1);
		layerOf (*manager)->addDriver (std::make_unique<NamedPins> ("Other", other), -1);
		auto previous = IPtr<PTiroxDevice>::share (manager->selectDevice ("Named", true));
		ASSERT_NE (previous, nullptr);
		std::vector<IPtr<PPort>> tracks;
		for (int32 i = 0; i < 3; i++)
		{
			tracks.push_back (IPtr<PPort>::adopt (new PMultiInput (nullptr, "Track")));
			ASSERT_TRUE (tracks.back ()->connectTo (previous->getCapturePort (i)));
		}
		named = c.nextPins;
		// Replaced as selectDevice replaces it, with the take's answer.
		manager->stopLayer (1);
		manager->getLayer ()->closeDevice (previous->getLayerDevice ());
		previous->setLayerDevice (nullptr);
		Tirox::IDevice* opened = manager->getLayer ()->openDevice (c.nextDriver, nullptr);
		ASSERT_NE (opened, nullptr);
		auto next = IPtr<PTiroxDevice>::adopt (new PTiroxDevice (c.nextDriver, u"Named", opened));
		next->adoptConnections (previous.get (), c.byPosition);
		previous = nullptr; // goes, as the manager lets it go
		for (size_t t = 0; t < tracks.size (); t++)
		{
			SCOPED_TRACE (t);
			ASSERT_EQ (tracks[t]->countConnections (), 1) << "the track keeps a connection";
			PPort* to = tracks[t]->getConnection (0);
			auto* port = FCast<PTiroxDevicePort> (to);
			EXPECT_EQ (port ? std::string (String (port->getName ()).text8 ()) : std::string (), c.joined[t]);
			if (!port)
			{
				EXPECT_NE (FCast<PAliasPort> (to), nullptr) << "on an alias port";
			}
		}
		for (IPtr<PPort>& track : tracks)
			track->disconnectAll ();
		manager->getLayer ()->closeDevice (opened);
		next = nullptr;
		PPortRegistry::instance ()->removeAliasPortsOfDevice (manager->getCurrentDevice ());
		manager->closePorts ();
	}
}

TEST_F (LayerTest, EngineAsksTheManagerForRateBlockSizeAndDevice)
{
	dummy (2, 2, 128, Tirox::DummyDriver::kSilent);
	FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, false)->setFloat ("SampleRate", 96000);
	KpxEngineEnvironment& environment = KpxEngineEnvironment::current ();
	ASSERT_EQ (PTiroxManager::instance (), nullptr);
	EXPECT_EQ (environment.getBlockSize (48000), 64);
	{
		auto manager = adoptPtr (new PTiroxManager);
		ASSERT_EQ (PTiroxManager::instance (), manager.get ());
		ASSERT_TRUE (manager->openPorts ());
		EXPECT_EQ (environment.getBlockSize (96000), 128);
		EXPECT_EQ (environment.getSampleRate (), 96000.);
		EXPECT_STREQ (environment.getDeviceName (), "Dummy");
		EXPECT_TRUE (environment.isDeviceRunning ());
		environment.setWorkerMode (0);
		EXPECT_EQ (layerOf (*manager)->getWorkerMode (), 0);
		manager->closePorts ();
	}
	EXPECT_EQ (PTiroxManager::instance (), nullptr);
	EXPECT_EQ (environment.getSampleRate (), 44100.);
	environment.setWorkerMode (-1);
}

TEST_F (LayerTest, DeviceBuffersLeaveTheGraphWithTheirDevice)
{
	// A device whose pins go (removed by the layer, replaced by another
	// driver, reset with fewer pins) takes its buffers out of the buses that
	// read them before they are freed, and the buses read the pins bound
	// when it is back before its first block. Under AddressSanitizer a bus
	// that still read the old pins' buffers would read freed memory; in any
	// build its tables must name the current pins' buffers.
	enum Way
	{
		kRemovedAndArrived, // the layer removes it; "registeredDeviceArrived"
		kRemovedAndChosen,  // the layer removes it; the driver chosen again
		kReplaced,          // another driver chosen while it runs
		kResetToFewerPins,  // reset with one input less
	};
	struct Case
	{
		const char* what;
		Way way;
	};
	const Case cases[] = {
	    {"removed, then arrived", kRemovedAndArrived},
	    {"removed, then chosen again", kRemovedAndChosen},
	    {"replaced by another driver", kReplaced},
	    {"reset to fewer pins", kResetToFewerPins},
	};
	constexpr int32 kPins = 3;
	constexpr int32 kFrames = 64;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		dummy (kPins, 2, kFrames, Tirox::DummyDriver::kCounter);
		told.clear ();
		auto manager = adoptPtr (new PTiroxManager);
		layerOf (*manager)->addDriver (std::make_unique<Second> (), -1);
		AudioDevice audio;
		manager->setAudioDevice (&audio);
		ASSERT_TRUE (manager->openPorts ());
		PTiroxDevice* device = manager->getCurrentDevice ();
		ASSERT_NE (device, nullptr);

		DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = kFrames});
		rig.edit ();
		auto* unit = rig.own (new ChainUnit ("inputs"));
		auto* in = rig.own (new KpxOpTiroxInputBus ("In"));
		in->applyArrangements (genericArrangement (kPins), genericArrangement (kPins));
		unit->addChild (in);
		rig.root->addChild (unit);
		in->connectToDevice (device);
		rig.commit ();
		manager->setProcessor (rig.root);
		ASSERT_TRUE (control (device)->step (2));

		switch (c.way)
		{
			case kRemovedAndArrived:
			case kRemovedAndChosen:
			{
				layerOf (*manager)->deviceRemoved (layerOf (*manager)->getDevice ());
				deliverPosted ();
				ASSERT_EQ (device->getLayerDevice (), nullptr);
				EXPECT_EQ (told.size (), 1u);
				// No pin of the gone device is left in the bus.
				EXPECT_FALSE (in->isConnected ());
				if (c.way == kRemovedAndArrived)
				{
					auto arrived = adoptPtr (new FMessage ("registeredDeviceArrived"));
					manager->receiveMessage (arrived.get ());
				}
				else
					ASSERT_NE (manager->selectDevice ("Dummy", true), nullptr);
				break;
			}
			case kReplaced:
				ASSERT_NE (manager->selectDevice ("Second", true), nullptr);
				break;
			case kResetToFewerPins:
				dummy (kPins - 1, 2, kFrames, Tirox::DummyDriver::kCounter);
				device->reset ();
				break;
		}
		device = manager->getCurrentDevice ();
		ASSERT_NE (device, nullptr);
		ASSERT_NE (device->getLayerDevice (), nullptr);
		ASSERT_TRUE (manager->isRunning ());
		const int32 pins = c.way == kResetToFewerPins ? kPins - 1 : kPins;
		ASSERT_EQ (device->countOutputs (), pins);
		// Before any idle step of a mixer: the bus reads the present pins.
		for (int32 pin = 0; pin < pins; pin++)
			EXPECT_EQ (in->getInputs (0)[pin], device->getCapturePort (pin)->getBuffer ()) << "pin " << pin;
		Tirox::IDummyControl* steps = control (device);
		ASSERT_TRUE (steps->step (1));
		const int64 at = steps->getPosition () - kFrames;
		for (int32 pin = 0; pin < pins; pin++)
			for (int32 i = 0; i < kFrames; i++)
				ASSERT_EQ (in->getOutputs (0)[pin][i], Tirox::DummyDriver::counterSample (pin, at + i)) << pin << ", " << i;
		manager->stopLayer ();
		manager->setProcessor (nullptr);
		manager->closePorts ();
		rig.stop ();
		deliverPosted ();
	}
}

TEST_F (LayerTest, TheDummysMatrixAddsEachInputIntoEachOutputByItsCellFromTheNextBlockOn)
{
	dummy (3, 2, 64, Tirox::DummyDriver::kCounter);
	auto manager = adoptPtr (new PTiroxManager);
	PTiroxDevice* device = manager->selectDevice ("Dummy", true);
	ASSERT_NE (device, nullptr);
	ASSERT_TRUE (manager->hasMonitoringMatrix ());
	auto* layerDevice = dynamic_cast<Tirox::LayerDevice*> (device->getLayerDevice ());
	ASSERT_NE (layerDevice, nullptr);
	DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = 64});
	manager->setProcessor (rig.root);
	ASSERT_TRUE (manager->startLayer ());
	Tirox::IDummyControl* steps = control (device);
	/** The outputs of the last block against the cells (gain of input i into output o). */
	auto check = [&] (const float (&cells)[3][2]) {
		const int64 at = steps->getPosition () - 64;
		int64 wrong = 0;
		for (int32 o = 0; o < 2; o++)
		{
			const float* out = layerDevice->pinAt (Tirox::kPlayback, o)->getBuffer ();
			for (int32 f = 0; f < 64; f++)
			{
				float want = 0.f;
				for (int32 i = 0; i < 3; i++)
					want += cells[i][o] * Tirox::DummyDriver::counterSample (i, at + f);
				wrong += std::fabs (out[f] - want) > 1e-6f;
			}
		}
		return wrong;
	};
	const float none[3][2] = {};
	ASSERT_TRUE (steps->step (1));
	EXPECT_EQ (check (none), 0) << "no monitoring before a commit";

	// Handed over but not committed: nothing changes.
	manager->setDirectMonitoringGain (0, 0, 0.5f);
	manager->setDirectMonitoringGain (2, 0, 0.25f);
	manager->setDirectMonitoringGain (2, 1, 1.f);
	manager->setDirectMonitoringGain (7, 0, 1.f); // no such pin: ignored
	ASSERT_TRUE (steps->step (1));
	EXPECT_EQ (check (none), 0);
	EXPECT_GT (manager->commitDirectMonitoring (), 0.0);
	ASSERT_TRUE (steps->step (1));
	const float mixed[3][2] = {{0.5f, 0.f}, {0.f, 0.f}, {0.25f, 1.f}};
	EXPECT_EQ (check (mixed), 0) << "each output the sum of its cells' inputs";
	// A cell back to 0 and another one changed, in one commit.
	manager->setDirectMonitoringGain (0, 0, 0.f);
	manager->setDirectMonitoringGain (1, 1, 0.75f);
	manager->commitDirectMonitoring ();
	ASSERT_TRUE (steps->step (1));
	const float changed[3][2] = {{0.f, 0.f}, {0.f, 0.75f}, {0.25f, 1.f}};
	EXPECT_EQ (check (changed), 0);
	manager->stopLayer ();
	manager->setProcessor (nullptr);
	rig.stop ();
}
