// Test support of the project document with an audio device: the device
// layer on the dummy driver (2 inputs, 2 outputs, 48 kHz, stepped), a
// channel rig and the audio-system deck, ports open. Everything it set is
// put back as it goes: the driver's and deck's settings, the alert handler
// and the real-time permission.
#pragma once

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessenger.h"
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "mixer/audiosystem/kpxdeck.h"
#include "mixer/testsupport/iochannelrig.h"

#include <gtest/gtest.h>

namespace projecttest {

/** The dummy driver's settings, the alert handler answering 1 and no
 * real-time threads; made before the rig and deck, undone after them. */
struct DeckSettings
{
	static int32 acceptAlert (const char16*, const char16*, const char16*, const char16*, int32) { return 1; }

	bool realtimeWas = FThread::isRealtimeAllowed ();
	AlertHandler previousAlert = setAlertHandler (acceptAlert);

	DeckSettings ()
	{
		Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
		FThread::setRealtimeAllowed (false);
		FDefaults* dummy = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
		dummy->setInt ("Inputs", 2);
		dummy->setInt ("Outputs", 2);
		dummy->setInt ("SampleRate", 48000);
		dummy->setInt ("Pace", Tirox::DummyDriver::kStepped);
	}
	~DeckSettings ()
	{
		for (const char8* group : {Tirox::DummyDriver::kSettingsGroup, PTiroxManager::kSettingsGroup, "Dummy",
		                           KpxDeck::kSettingsGroup})
			FDefaultPool::instance ().removeGroup (group, 0);
		setAlertHandler (previousAlert);
		FThread::setRealtimeAllowed (realtimeWas);
		FMessenger::instance ()->dispatchPending ();
	}
	DeckSettings (const DeckSettings&) = delete;
	DeckSettings& operator= (const DeckSettings&) = delete;
};

/** The rig, the device-layer manager and the deck; open () opens their
 * ports (call it under ASSERT_TRUE), the destructor closes them. */
struct DeckScope
{
	DeckSettings settings;
	EngineTest::IOChannelRig rig {2, true};
	IPtr<PTiroxManager> manager = adoptPtr (new PTiroxManager);
	IPtr<KpxDeck> deck;

	bool open ()
	{
		if (!manager->openPorts ())
			return false;
		deck = adoptPtr (new KpxDeck (rig.root));
		return deck->openPorts ();
	}
	~DeckScope ()
	{
		if (deck)
			deck->closePorts ();
		manager->closePorts ();
	}
};

} // namespace projecttest
