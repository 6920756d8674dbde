// The JACK driver's callback while the main thread changes what it copies:
// also run under ThreadSanitizer (the engine's test binary also counts
// allocations and locks inside the callback).
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestgraph.h"
#include "engine/testsupport/fakejackserver.h"

#include "components/fcomponentregistry.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace EngineTest;

// Input channels made while the device runs: 256 of them, in graph edits of
// 32, each channel's input bus taking the next free port of the device,
// while the server's thread runs cycle after cycle. Our callback (its
// copies and the engine's block) allocates nothing and takes no lock
// throughout, where this binary counts them.
TEST (JackDriver, ChannelsMadeWhileRunningLeaveTheCallbackFreeOfAllocationsAndLocks)
{
	constexpr int32 ports = 256;
	constexpr int32 block = 64;
	FakeJackServer server (ports, 2, 48000, block);
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	{
		auto manager = adoptPtr (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("JACK", true);
		ASSERT_NE (device, nullptr);
		ASSERT_EQ (device->countOutputs (), ports);
		DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = block});
		rig.environment.driver = nullptr;
		rig.environment.blockSize = block;
		rig.environment.sampleRate = 48000;
		manager->setProcessor (rig.root);
		ASSERT_TRUE (manager->startLayer ());
		const bool counted = hasAllocationTrap () && hasLockProbe ();
		if (counted)
		{
			resetTrappedAllocations ();
			resetRealtimeLockCalls ();
		}

		std::atomic<bool> running {true};
		std::thread cycles ([&] {
			Jack::Frames frameTime = 0;
			while (running.load ())
				server.cycle (frameTime += block);
		});
		std::vector<KpxOpTiroxInputBus*> buses;
		for (int32 batch = 0; batch < ports / 32; batch++)
		{
			rig.edit ();
			for (int32 i = 0; i < 32; i++)
			{
				auto* unit = rig.own (new ChainUnit ("input channel"));
				auto* in = rig.own (new KpxOpTiroxInputBus ("In"));
				in->applyArrangements (genericArrangement (1), genericArrangement (1));
				unit->addChild (in);
				rig.root->addChild (unit);
				in->connectToDevice (device);
				buses.push_back (in);
			}
			rig.commit ();
		}
		// Every channel's port in use; then a few hundred cycles more of all.
		for (int32 i = 0; i < ports; i++)
			EXPECT_TRUE (device->getCapturePort (i)->isConnected ()) << i;
		const int64 from = server.countCycles ();
		while (server.countCycles () < from + 300)
			FThread::sleep (1);
		running.store (false);
		cycles.join ();

		if (counted)
		{
			EXPECT_EQ (countTrappedAllocations (), 0);
			EXPECT_EQ (countRealtimeLockCalls (), 0);
		}
		manager->stopLayer ();
		manager->setProcessor (nullptr);
		rig.stop ();
		manager->closePorts ();
	}
}
