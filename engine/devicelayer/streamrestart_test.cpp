// The device layer marks every start of a device's stream (a new epoch in
// the blocks' buffers), so the engine's clock tells the stop and start of a
// driver from a dropout by its cause: the dummy device stepped block by
// block, stopped and started through the manager. What it publishes of the
// running stream for other threads follows the device.
#include "engine/devicelayer/runningstream.h"
#include "engine/devicelayer/tirox.h"
#include "engine/graph/kpxprocesstimer.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/dummydevicerig.h"

#include "components/fdefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

using namespace EngineTest;

TEST (DeviceStreamRestart, EveryStartOfTheStreamIsARestartTheClockCountsAndNoDropout)
{
	DummyDeviceRig device ({.inputs = 1, .outputs = 1, .blockSize = 64});
	DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = 64});
	device.manager->setProcessor (rig.root);
	ASSERT_TRUE (device.start ());
	auto* layerDevice = dynamic_cast<Tirox::LayerDevice*> (device.device->getLayerDevice ());
	ASSERT_NE (layerDevice, nullptr);
	KpxProcessTimer& timer = rig.root->getTimer ();
	const uint32 epoch = layerDevice->getStreamEpoch ();
	device.steps->step (10);
	// The first stream's first block was one for the program's clock (it may
	// have followed another device before): counted from here.
	const uint32 restarts = timer.getDeviceRestarts ();
	const int64 lost = timer.getLostDeviceFrames ();
	const int64 restartFrames = timer.getRestartFrames ();

	EXPECT_EQ (device.layer ()->start (), kResultOk);
	EXPECT_EQ (layerDevice->getStreamEpoch (), epoch) << "a start of a running stream is none";
	device.steps->skip (300);
	device.steps->step (2);
	EXPECT_EQ (timer.getLostDeviceFrames () - lost, 300) << "a jump within one stream is a dropout";
	EXPECT_EQ (timer.getDeviceRestarts (), restarts);

	// Stopped and started again, the position 2 s on (a server's frame time
	// runs on while a client stands) or where it was (the dummy's).
	for (const int64 jump : {int64 (96000), int64 (0)})
	{
		SCOPED_TRACE (jump);
		const uint32 restartsBefore = timer.getDeviceRestarts ();
		const uint32 epochBefore = layerDevice->getStreamEpoch ();
		device.manager->stopLayer ();
		device.steps->skip (jump);
		EXPECT_TRUE (device.manager->startLayer ());
		EXPECT_NE (layerDevice->getStreamEpoch (), epochBefore);
		device.steps->step (4);
		EXPECT_EQ (timer.getDeviceRestarts () - restartsBefore, 1u);
	}
	EXPECT_EQ (timer.getLostDeviceFrames () - lost, 300) << "no restart is a dropout";
	EXPECT_EQ (timer.getRestartFrames () - restartFrames, 96000);
	device.manager->stopLayer ();
	device.manager->setProcessor (nullptr);
	rig.stop ();
}

// What the layer publishes for producers on other threads follows the
// device: an open device's shape with its stream stopped, running once it
// starts (a new epoch), the new rate after a change, stopped again, none
// once the device is closed, and unknown once the layer went.
TEST (DeviceStreamRestart, TheRunningStreamPublishedFollowsTheDevice)
{
	using Tirox::RunningStream;
	{
		DummyDeviceRig device ({.inputs = 1, .outputs = 2, .blockSize = 256, .sampleRate = 44100});
		FDefaultPool::instance ().findGroup (Tirox::DummyDriver::kSettingsGroup, 0, true)->setInt ("OutputLatency", 512);
		ASSERT_EQ (device.layer ()->resetDevice (device.device->getLayerDevice ()), kResultOk);
		RunningStream stream = RunningStream::current ();
		EXPECT_EQ (stream.state, RunningStream::kStopped);
		EXPECT_EQ (stream.blockSize, 256);
		EXPECT_EQ (stream.sampleRate, 44100.0);
		EXPECT_EQ (stream.outputLatency, 512);

		ASSERT_TRUE (device.start ());
		auto* layerDevice = dynamic_cast<Tirox::LayerDevice*> (device.device->getLayerDevice ());
		ASSERT_NE (layerDevice, nullptr);
		stream = RunningStream::current ();
		EXPECT_EQ (stream.state, RunningStream::kRunning);
		EXPECT_EQ (stream.epoch, layerDevice->getStreamEpoch ());

		EXPECT_EQ (device.layer ()->setSampleRate (96000), kResultOk);
		EXPECT_EQ (RunningStream::current ().sampleRate, 96000.0) << "a new rate is published at once";

		device.manager->stopLayer ();
		stream = RunningStream::current ();
		EXPECT_EQ (stream.state, RunningStream::kStopped);
		EXPECT_EQ (stream.blockSize, 256) << "the stopped device keeps its shape";

		EXPECT_TRUE (device.manager->closePorts ());
		EXPECT_EQ (RunningStream::current ().state, RunningStream::kNoDevice);
		EXPECT_EQ (RunningStream::current ().outputLatency, 0);
	}
	EXPECT_EQ (RunningStream::current ().state, RunningStream::kUnknown) << "no layer speaks once it went";
}

// The dummy device's own account of its dropouts goes to the journal when
// its stream stops (a window test checks a take's silences against it):
// the frames and their count, every dropout by position and length where
// asked for; a late first block of a stream (nothing was due yet) is none,
// and a stream without dropouts says nothing.
TEST (DeviceStreamRestart, TheJournalListsTheDropoutsOfTheStreamAtItsStop)
{
	DummyDeviceRig device ({.inputs = 1, .outputs = 1, .blockSize = 64});
	DrivenRoot rig ({.inputPins = 0, .outputPins = 0, .blockSize = 64});
	device.manager->setProcessor (rig.root);
	const char* const listed = std::getenv ("VD_DUMMY_DROPOUTS");
	const std::string listedBefore = listed ? listed : "";
	::setenv ("VD_DUMMY_DROPOUTS", "1", 1);
	ASSERT_TRUE (device.start ());
	device.steps->step (10);
	const int64 first = device.steps->getPosition ();
	device.steps->skip (300);
	device.steps->step (2);
	const int64 second = device.steps->getPosition ();
	device.steps->skip (128);
	device.steps->step (1);
	testing::internal::CaptureStderr ();
	device.manager->stopLayer ();
	const std::string told = testing::internal::GetCapturedStderr ();
	EXPECT_NE (told.find ("audio device: the dummy device dropped 428 frames in 2 dropouts since its stream started\n"),
	           std::string::npos)
	    << told;
	for (const auto& [at, frames] : {std::pair<int64, int64> {first, 300}, {second, 128}})
		EXPECT_NE (told.find ("audio device: dropout at device position " + std::to_string (at) + ": " +
		                      std::to_string (frames) + " frames at "),
		           std::string::npos)
		    << told;

	device.steps->skip (500);
	EXPECT_TRUE (device.manager->startLayer ());
	device.steps->step (3);
	testing::internal::CaptureStderr ();
	device.manager->stopLayer ();
	const std::string again = testing::internal::GetCapturedStderr ();
	EXPECT_EQ (again.find ("audio device:"), std::string::npos) << "the late first block of a stream is no dropout: " << again;
	if (listed)
		::setenv ("VD_DUMMY_DROPOUTS", listedBefore.c_str (), 1);
	else
		::unsetenv ("VD_DUMMY_DROPOUTS");
	device.manager->setProcessor (nullptr);
	rig.stop ();
}
