#include "engine/audiosystem/paudiosystemcontroller.h"

#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/fthread.h"
#include "core/iptr.h"
#include "ui/values/ustringvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/** The dummy driver (stepped, 2 by 2, 64 frames at 44.1 kHz) opened by a manager of its
 * own; the settings it touched go afterwards. */
struct AudioSystemRig
{
	bool realtimeWas = FThread::isRealtimeAllowed ();
	IPtr<PTiroxManager> manager;

	AudioSystemRig ()
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		FThread::setRealtimeAllowed (false);
		FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		group->setInt ("Inputs", 2);
		group->setInt ("Outputs", 2);
		group->setInt ("BlockSize", 64);
		group->setFloat ("SampleRate", 44100);
		group->setInt ("Pace", Tirox::DummyDriver::kStepped);
		manager = adoptPtr (new PTiroxManager);
		EXPECT_TRUE (manager->selectDevice ("Dummy", true));
	}
	~AudioSystemRig ()
	{
		manager = nullptr;
		FDefaultPool::instance ().removeGroup (Tirox::DummyDriver::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
		FDefaultPool::instance ().removeGroup ("Dummy", 0);
		FThread::setRealtimeAllowed (realtimeWas);
		FMessenger::instance ()->dispatchPending ();
	}
	AudioSystemRig (const AudioSystemRig&) = delete;
	AudioSystemRig& operator= (const AudioSystemRig&) = delete;
};

std::vector<std::string> audioSystemEntries (UValue* value)
{
	std::vector<std::string> out;
	auto* list = dynamic_cast<UStringListValue*> (value);
	for (int32 i = 0; list && i < list->count (); i++)
		out.push_back (String (list->getStringAt (i)).text8 ());
	return out;
}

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
