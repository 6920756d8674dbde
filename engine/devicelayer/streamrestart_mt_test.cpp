// The device layer marks every start of a device's stream (a new epoch in
// the blocks' buffers), so the engine's clock tells the stop and start of a
// driver from a dropout by its cause: the dummy device run back to back on
// its own thread, stopped and started through the manager.
#include "engine/devicelayer/dummydriver.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/tirox.h"
#include "engine/devicelayer/tiroxlayer.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/drivenroot.h"

#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fthread.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace {

/** Waits (bounded) until the root processed more blocks than it had. */
bool waitForBlocks (KpxProcessRoot& root, int64 more)
{
	const int64 target = root.countProcessedBlocks () + more;
	for (int32 i = 0; i < 4000 && root.countProcessedBlocks () < target; i++)
		FThread::sleep (1);
	return root.countProcessedBlocks () >= target;
}

} // namespace

TEST (DeviceStreamRestart, EveryStartOfTheStreamIsARestartTheClockCountsAndNoDropout)
{
	Tirox::Layer::registerComponent (*FComponentRegistry::instance ());
	FDefaults* group = FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true);
	group->setInt ("Inputs", 1);
	group->setInt ("Outputs", 1);
	group->setInt ("BlockSize", 64);
	group->setInt ("Pace", Tirox::DummyDriver::kFreeRunning);
	const bool realtimeWas = FThread::isRealtimeAllowed ();
	FThread::setRealtimeAllowed (false);
	{
		auto manager = adoptPtr (new PTiroxManager);
		PTiroxDevice* device = manager->selectDevice ("Dummy", true);
		ASSERT_NE (device, nullptr);
		auto* layerDevice = dynamic_cast<Tirox::LayerDevice*> (device->getLayerDevice ());
		ASSERT_NE (layerDevice, nullptr);
		DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = 64});
		manager->setProcessor (rig.root);
		KpxProcessTimer& timer = rig.root->getTimer ();
		const uint32 restartsBefore = timer.getDeviceRestarts ();
		const int64 lostBefore = timer.getLostDeviceFrames ();

		// Every failure below still stops the device before the root goes.
		EXPECT_TRUE (manager->startLayer ());
		const uint32 epoch = layerDevice->getStreamEpoch ();
		EXPECT_TRUE (waitForBlocks (*rig.root, 20));
		EXPECT_EQ (manager->getLayer ()->start (), kResultOk);
		EXPECT_EQ (layerDevice->getStreamEpoch (), epoch) << "a start of a running stream is none";
		manager->stopLayer ();
		FThread::sleep (20);
		EXPECT_TRUE (manager->startLayer ());
		EXPECT_EQ (layerDevice->getStreamEpoch (), epoch + 1);
		EXPECT_TRUE (waitForBlocks (*rig.root, 20));
		manager->stopLayer ();

		EXPECT_EQ (timer.getDeviceRestarts () - restartsBefore, 1u)
		    << "the first stream's first block is none, the second stream's is one";
		EXPECT_EQ (timer.getLostDeviceFrames (), lostBefore) << "a free-running device that stood still lost nothing";
		manager->setProcessor (nullptr);
		rig.stop ();
	}
	FThread::setRealtimeAllowed (realtimeWas);
	FDefaultPool::instance ().removeGroup (Tirox::DummyDriver::kSettingsGroup, 0);
	FDefaultPool::instance ().removeGroup (PTiroxManager::kSettingsGroup, 0);
}
