// Mixer channels (audio, group, effect, and input and output bus channels
// connected to the driver's pins) come and go, and the mixer is reset, on
// the main thread while the test driver's device thread (alone or with
// workers) runs the root: each channel's
// set-up and removal is a graph edit with one deferred end, the idle step
// rebuilds, faders move through the parameter block, and the audio threads
// allocate nothing meanwhile.
#include "mixer/kpxmixerdevice.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/devicelayer/ptiroxdevice.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxchannelvalues.h"
#include "engine/record/kpxrecordtestsupport.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/drivenroot.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/fthread.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace EngineTest;

namespace
{

void channelsComeAndGo (int32 processors)
{
	SCOPED_TRACE (processors);
	DrivenRootSetup setup;
	setup.inputPins = setup.outputPins = 1;
	setup.processors = processors;
	DrivenRoot rig (setup);
	struct MixerOwner
	{
		KPXMixerDevice* mixer;
		~MixerOwner () { mixer->release (); }
	} owner {new KPXMixerDevice (rig.root)};
	KPXMixerDevice* mixer = owner.mixer;
	TestDeviceDriver& driver = rig.driver;
	KpxProcessRoot* root = rig.root;
	auto device = adoptPtr (new PTiroxDevice ("Test"));
	device->bindDriver (driver);

	ASSERT_TRUE (driver.start (TestDeviceDriver::kPaced));
	while (driver.countBlocks () < 1)
		FThread::sleep (1);
	if (hasAllocationTrap ())
		resetTrappedAllocations ();
	const int32 kinds[] = {KPXChannel::kAudioChannel, KPXChannel::kGroupChannel, KPXChannel::kEffectChannel,
	                       KPXChannel::kOutputChannel};
	int32 made = 0;
	for (int32 round = 0; round < 24; round++)
	{
		for (int32 kind : kinds)
		{
			const std::string name = "Channel " + std::to_string (made++);
			mixer->addChannel (KPXChannel::create (kind, name.c_str (), KPXChannelConfig::forKind (kind)));
		}
		// Bus channels at the device: their pins take the driver's ports.
		if (KpxOpTiroxBus* in = mixer->createInputBusOfType (u"In", ASpeakerArrangement::kMonoType, false))
			in->connectToDevice (device.get ());
		if (KpxOpTiroxBus* out = mixer->createOutputBusOfType (u"Out", ASpeakerArrangement::kStereo, false))
			out->connectToDevice (device.get ());
		if (round % 8 == 7)
			mixer->resetMixer ();
		mixer->idle ();
		if (KPXChannel* audio = mixer->getAudioChannel (0))
		{
			audio->getVolumeValue ().setGainSilently (round & 1 ? 0.5f : 1.0f);
			audio->applyParameterBlock ();
		}
		FThread::sleep (1);
		// The older half goes.
		while (mixer->countAllChannels () > 4)
			mixer->removeChannel (mixer->getChannel (0));
		mixer->idle ();
		FThread::sleep (1);
	}
	const int64 blocksBefore = driver.countBlocks ();
	while (driver.countBlocks () < blocksBefore + 4)
		FThread::sleep (1);
	mixer->removeAllChannels ();
	root->resumeAllPending ();
	driver.stop ();
	if (hasAllocationTrap ())
	{
		EXPECT_EQ (countTrappedAllocations (), 0);
	}
	EXPECT_EQ (mixer->countChannels (), 0);
	int32 processChannels = 0;
	for (int32 i = 0; i < root->countChildren (); i++)
		processChannels += FCast<KpxProcessChannel> (root->getChild (i)) != nullptr;
	EXPECT_EQ (processChannels, 0);
	EXPECT_EQ (root->getPendingEnds (), 0);
}

} // namespace

TEST (MixerChannelSetUp, ChannelsComeAndGoBesideARunningDriver)
{
	channelsComeAndGo (1);
	channelsComeAndGo (3);
}

TEST (MixerChannelSetUp, ChannelsComeAndGoWhileRecordingWithoutDeadlock)
{
	recordtest::RecordRig rig ({.inputs = 2, .block = 64});
	KPXRecorder* previous = KPXRecorder::instance ();
	KPXRecorder::setInstance (&rig.recorder);
	TestDeviceDriver& driver = rig.rig.driver;
	ASSERT_TRUE (rig.recorder.startEngine ());
	driver.start (TestDeviceDriver::kPaced);
	rig.recorder.startRecording (rig.now ());

	// A lock taken out of order would hang the main thread: the watchdog
	// ends the run after a bounded wait instead.
	std::atomic<bool> done {false};
	std::thread watchdog ([&done] {
		for (int32 i = 0; i < 300 && !done.load (); i++)
			std::this_thread::sleep_for (std::chrono::milliseconds (100));
		if (!done.load ())
		{
			std::fputs ("adding or removing a channel while recording did not finish within 30 s\n", stderr);
			std::_Exit (1);
		}
	});
	{
		KPXMixerDevice* mixer = new KPXMixerDevice (rig.rig.root);
		for (int32 round = 0; round < 20; round++)
		{
			KPXChannel* channel = KPXChannel::create (KPXChannel::kAudioChannel, "Take", KPXChannelConfig ());
			EXPECT_TRUE (mixer->addChannel (channel));
			rig.rig.root->resumeAllPending ();
			rig.recorder.idle ();
			EXPECT_TRUE (mixer->removeChannel (channel));
			rig.rig.root->resumeAllPending ();
		}
		mixer->release ();
	}
	done.store (true);
	watchdog.join ();

	rig.recorder.stopRecording (rig.now ());
	rig.recorder.idle ();
	driver.stop ();
	rig.recorder.stopEngine ();
	KPXRecorder::setInstance (previous);
}
