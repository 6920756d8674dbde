// The dummy device's monitoring matrix committed on the main thread while the
// device's own thread runs blocks back to back: also run under
// ThreadSanitizer; the engine's test binary counts allocations and locks in
// the device thread's block.
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/devicelayer/tiroxpin.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/dummydevicerig.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace EngineTest;

TEST (DummyMonitoringMatrix, CommitsWhileTheDeviceRunsLeaveEveryBlockWholeAndItsThreadFree)
{
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Inputs", 2);
	group->setInt ("Outputs", 2);
	group->setInt ("BlockSize", 64);
	group->setInt ("Signal", Tirox::DummyDriver::kCounter);
	group->setInt ("Pace", Tirox::DummyDriver::kFreeRunning);
	const bool realtimeWas = FThread::isRealtimeAllowed ();
	FThread::setRealtimeAllowed (false);
	{
		auto manager = adoptPtr (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("Dummy", true);
		ASSERT_NE (device, nullptr);
		DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = 64});
		manager->setProcessor (rig.root);
		const bool counted = hasAllocationTrap () && hasLockProbe ();
		if (counted)
		{
			resetTrappedAllocations ();
			resetRealtimeLockCalls ();
		}
		ASSERT_TRUE (manager->startLayer ());
		// Gains that swap between two whole settings: a block that mixed
		// half of one commit and half of another would show both.
		for (int32 i = 0; i < 400; i++)
		{
			const float a = i % 2 ? 1.f : 0.f;
			manager->setDirectMonitoringGain (0, 0, a);
			manager->setDirectMonitoringGain (1, 0, 1.f - a);
			manager->setDirectMonitoringGain (1, 1, 0.5f);
			manager->commitDirectMonitoring ();
			if (i % 50 == 0)
				FThread::sleep (1);
		}
		manager->stopLayer ();
		if (counted)
		{
			EXPECT_EQ (countTrappedAllocations (), 0);
			EXPECT_EQ (countRealtimeLockCalls (), 0);
		}
		// The last block: output 0 is exactly one input, output 1 half of input 1.
		auto* layerDevice = dynamic_cast<Tirox::LayerDevice*> (device->getLayerDevice ());
		ASSERT_NE (layerDevice, nullptr);
		const float* in0 = layerDevice->pinAt (Tirox::kCapture, 0)->getBuffer ();
		const float* in1 = layerDevice->pinAt (Tirox::kCapture, 1)->getBuffer ();
		const float* out0 = layerDevice->pinAt (Tirox::kPlayback, 0)->getBuffer ();
		const float* out1 = layerDevice->pinAt (Tirox::kPlayback, 1)->getBuffer ();
		int32 wrong = 0;
		for (int32 f = 0; f < 64; f++)
		{
			wrong += out0[f] != in0[f] && out0[f] != in1[f];
			wrong += std::fabs (out1[f] - 0.5f * in1[f]) > 1e-7f;
		}
		EXPECT_EQ (wrong, 0);
		manager->setProcessor (nullptr);
		rig.stop ();
	}
	FThread::setRealtimeAllowed (realtimeWas);
	FDefaultPool::instance ().removeGroup (Tirox::DummyDriver::kSettingsGroup, 0);
	FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
}

// A device thread that stays inside its monitoring mix (stuck) keeps the
// table it read: a commit that needs that table waits its bound, answers
// -1 and changes nothing, and the cells it was given stay staged; once the
// thread goes on, the next commit takes them and the next block mixes them.
TEST (DummyMonitoringMatrix, ACommitWaitsForAStuckDeviceThreadOnlyItsBoundAndSaysSo)
{
	DummyDeviceRig rig ({.inputs = 1, .outputs = 1, .signal = Tirox::DummyDriver::kCounter});
	ASSERT_TRUE (rig.start ());
	auto* layerDevice = dynamic_cast<Tirox::LayerDevice*> (rig.device->getLayerDevice ());
	ASSERT_NE (layerDevice, nullptr);
	Tirox::IMonitoringMatrix* matrix = nullptr;
	ASSERT_EQ (layerDevice->queryInterface (Tirox::IMonitoringMatrix::iid.toTUID (), reinterpret_cast<void**> (&matrix)),
	           kResultOk);
	matrix->release (); // the layer holds the device
	PTiroxManager& manager = *rig.manager;
	auto gainHeard = [&] {
		const float in = layerDevice->pinAt (Tirox::kCapture, 0)->getBuffer ()[5];
		const float out = layerDevice->pinAt (Tirox::kPlayback, 0)->getBuffer ()[5];
		return in != 0.f ? out / in : -1.f;
	};
	// Table A active; the device's thread mixes by it and stays there.
	manager.setDirectMonitoringGain (0, 0, 1.f);
	EXPECT_GT (manager.commitDirectMonitoring (), 0.0);
	rig.steps->holdInMonitoring (true);
	std::thread device ([&] { rig.steps->step (1); });
	while (!rig.steps->isHeldInMonitoring ())
		FThread::sleep (1);
	EXPECT_EQ (gainHeard (), 1.f) << "the held block mixed by table A";
	// The next commit writes the other table and makes it active; the one
	// after needs table A back and may not have it.
	manager.setDirectMonitoringGain (0, 0, 0.25f);
	EXPECT_GT (manager.commitDirectMonitoring (), 0.0);
	manager.setDirectMonitoringGain (0, 0, 0.5f);
	EXPECT_EQ (manager.commitDirectMonitoring (), -1.0) << "a commit into the table the device reads";
	EXPECT_EQ (matrix->getMonitoringGain (0, 0), 0.5f) << "the cell stays staged";
	rig.steps->holdInMonitoring (false);
	device.join ();
	// The table of 0.25 was active meanwhile.
	ASSERT_TRUE (rig.steps->step (1));
	EXPECT_EQ (gainHeard (), 0.25f);
	EXPECT_GT (manager.commitDirectMonitoring (), 0.0);
	ASSERT_TRUE (rig.steps->step (1));
	EXPECT_EQ (gainHeard (), 0.5f);
}
