/*
 * Drives mixer channels into a stereo hardware bus and checks the gains at which direct monitoring
 * plays them there. The fixture holds the mixer, the device bus and two ports; a test calls
 * connectPorts first, which gives the mixer its monitoring root, then builds channels, routes them
 * and sets faders. Results are read in two places: collectFaderTargets lists the streams a
 * channel's fader leads to, and updateDirectMonitoring pushes gains to the ports, which keep them
 * per speaker. The last test counts the root's nodes instead of comparing gains.
 */
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxbuscollection.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxdirectmonitoring.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestports.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

/** A mixer on a driven root with a stereo device output bus whose pins
 * play through two ports. */
struct DirectMonitoringTest : ::testing::Test, EngineTest::DrivenRoot
{
	KPXMixerDevice* mixer = new KPXMixerDevice (root);
	IPtr<KpxOpTiroxOutputBus> device = IPtr<KpxOpTiroxOutputBus>::adopt (new KpxOpTiroxOutputBus ("Hardware Out"));
	IPtr<EngineTest::MonitorPort> left;
	IPtr<EngineTest::MonitorPort> right;

	// Runs before channel (), so that the monitoring root is set when a channel attaches. A failed
	// assertion in here leaves only this helper, not the calling test.
	void connectPorts (bool leftMonitors, bool rightMonitors)
	{
		// The device layer that monitors directly gives the mixer its root.
		auto manager = IPtr<KpxDirectMonitoringRoot>::adopt (new KpxDirectMonitoringRoot);
		mixer->setDirectMonitoringRoot (manager.get ());
		ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
		// The shape comes before the pins are used: two speakers give the two pins asserted below,
		// pin 0 for the left port and pin 1 for the right.
		device->applyArrangements (stereo, stereo);
		left = IPtr<EngineTest::MonitorPort>::adopt (new EngineTest::MonitorPort (leftMonitors));
		right = IPtr<EngineTest::MonitorPort>::adopt (new EngineTest::MonitorPort (rightMonitors));
		ASSERT_EQ (device->getPinCount (), 2);
		device->getPin (0)->connect (left.get ());
		device->getPin (1)->connect (right.get ());
	}
	/** A channel of the kind reading a new bus of that many speakers. */
	KPXChannel* channel (int32 kind, const char8* name, int32 speakers)
	{
		KPXChannel* made = KPXChannel::create (kind, name, KPXChannelConfig::forKind (kind));
		mixer->addChannel (made);
		auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus (name, kind == KPXChannel::kOutputChannel ? KpxBusType::kOutput
		                                                                                         : KpxBusType::kPlain));
		ASpeakerArrangement shape (speakers == 1 ? ASpeakerArrangement::kMonoType : ASpeakerArrangement::kStereo);
		bus->applyArrangements (shape, shape);
		made->replaceInputBus (bus.get ());
		mixer->getBusCollection ().addBus (bus.get ());
		// Attached once the channel is in the mixer and has its bus. The output bus is not chosen
		// yet: a test sets it afterwards and calls updateDirectMonitoring itself.
		made->attachDirectMonitoring ();
		root->resumeAllPending ();
		return made;
	}
	// The pins let go of the ports while both still exist, and the mixer, a plain pointer released
	// by hand, goes before the root it was built on stops.
	void TearDown () override
	{
		device->disconnectPins ();
		mixer->release ();
		stop ();
	}
};

} // namespace

TEST_F (DirectMonitoringTest, AMonoInputReachesBothHardwareSpeakersAtItsFaderGain)
{
	connectPorts (true, true);
	KPXChannel* input = channel (KPXChannel::kInputChannel, "In 1", 1);
	ASSERT_NE (input->getMonitorNode (), nullptr);
	input->setOutputBus (device.get ());
	input->getVolumeValue ().setGain (0.5f);
	input->updateDirectMonitoring ();
	KpxDirectMonitoringTargets targets;
	input->collectFaderTargets (targets);
	ASSERT_EQ (targets.size (), 2u) << "a mono channel reaches every speaker";
	// Asserted, not just expected, because the next lines dereference begin (), which an empty map
	// does not allow.
	ASSERT_EQ (left->gains.size (), 1u);
	EXPECT_EQ (left->gains.begin ()->first, device->getPin (0)->getSpeaker ());
	EXPECT_NEAR (left->gains.begin ()->second, 0.5f, 1e-4);
	EXPECT_EQ (right->gains.size (), 1u);
	EXPECT_NEAR (right->gains.begin ()->second, 0.5f, 1e-4);

	// Muted: the fader's node closes the path.
	input->getMuteValue ().setValue (1);
	// The update carries the mute to the ports. The speaker's entry stays in the map with gain 0
	// instead of disappearing.
	input->updateDirectMonitoring ();
	EXPECT_FLOAT_EQ (right->gains.begin ()->second, 0.f);
}

TEST_F (DirectMonitoringTest, PortsThatCannotMonitorAndChannelsInBetween)
{
	connectPorts (true, false);
	// Input into an output channel, which plays on the device bus: the gains
	// of both faders multiply; the port that cannot monitor gets nothing.
	KPXChannel* output = channel (KPXChannel::kOutputChannel, "Out", 2);
	output->setOutputBus (device.get ());
	output->getVolumeValue ().setGain (0.5f);
	// The output's own gain goes to the left port first; the input's later update replaces it with
	// 0.25, so swapping the two updates would change what the port holds.
	output->updateDirectMonitoring ();
	KPXChannel* input = channel (KPXChannel::kInputChannel, "In 1", 2);
	input->setOutputBus (output->getInputBus ());
	input->getVolumeValue ().setGain (0.5f);
	input->updateDirectMonitoring ();
	KpxDirectMonitoringTargets targets;
	input->collectFaderTargets (targets);
	// Two speakers but one stream: the right port was made unable to monitor, so it yields no
	// target at all, not one of gain 0.
	ASSERT_EQ (targets.size (), 1u);
	EXPECT_NEAR (targets[0].gain, 0.25f, 1e-4);
	EXPECT_NEAR (left->gains.begin ()->second, 0.25f, 1e-4) << "the last update was the input's";
	EXPECT_TRUE (right->gains.empty ());

	// Listen paths (a channel that listens has them): off closes both,
	// direct opens the first, else the second.
	auto listen = IPtr<KpxOpBus>::adopt (new KpxOpBus ("Listen", KpxBusType::kPlain));
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	listen->applyArrangements (stereo, stereo);
	input->setListenBus (listen.get ());
	// Attached afresh so that the attach runs with the listen bus already set; the first one,
	// inside channel (), came before it.
	input->detachDirectMonitoring ();
	input->attachDirectMonitoring ();
	// The first argument switches monitoring on, the second picks the direct path. Off wins: with
	// (false, true) the first path stays at 0 although direct is asked for.
	input->setMonitorPathGains (false, true);
	KpxDirectMonitoringGainNode* pre = input->getListenPreMonitorNode ();
	ASSERT_NE (pre, nullptr) << "an input channel listens";
	
	{
		EXPECT_EQ (pre->getGain (), 0.f);
		input->setMonitorPathGains (true, true);
		EXPECT_EQ (pre->getGain (), 1.f);
		EXPECT_EQ (input->getListenPostMonitorNode ()->getGain (), 0.f);
		input->setMonitorPathGains (true, false);
		EXPECT_EQ (pre->getGain (), 0.f);
		EXPECT_EQ (input->getListenPostMonitorNode ()->getGain (), 1.f);
	}
	// Detached while the listen bus is still set and alive, and only then is the bus taken away.
	input->detachDirectMonitoring ();
	input->setListenBus (nullptr);
}

TEST_F (DirectMonitoringTest, OutputSlotsReachTheHardwareAtTheirLevel)
{
	connectPorts (true, true);
	KPXChannel* output = channel (KPXChannel::kOutputChannel, "Out", 2);
	output->setOutputBus (device.get ());
	output->updateDirectMonitoring ();
	// A channel whose main output goes nowhere and whose two output slots
	// feed the output channel's bus.
	KPXChannelConfig record;
	// Two outputs give the channel the output folder whose slots 0 and 1 are used below; channel
	// () cannot build this, as it takes the stock configuration of the kind.
	record.outputCount = 2;
	KPXChannel* cue = KPXChannel::create (KPXChannel::kGroupChannel, "Cue", record);
	mixer->addChannel (cue);
	auto bus = IPtr<KpxOpBus>::adopt (new KpxOpBus ("Cue", KpxBusType::kPlain));
	ASpeakerArrangement stereo (ASpeakerArrangement::kStereo);
	bus->applyArrangements (stereo, stereo);
	cue->replaceInputBus (bus.get ());
	cue->attachDirectMonitoring ();
	ASlotFolder* outputs = cue->getOutputFolder ();
	ASSERT_NE (outputs, nullptr);
	for (int32 i = 0; i < 2; i++)
		cue->getProcessChannel ()->setOutputTarget (i, output->getInputBus ());
	root->resumeAllPending ();
	// Slot 0 stays on at 0.5 throughout; the cases vary only the fader and slot 1's switch.
	outputs->getSlot (0)->setOn (true);
	outputs->getSlot (0)->setLevel (0.5f);
	outputs->getSlot (1)->setLevel (0.25f);
	struct Case
	{
		const char* what;
		float fader;
		bool secondOn;
		float gains[2]; ///< per slot, on the left speaker
	} cases[] = {
	    {"both slots at the fader's unity", 1.f, true, {0.5f, 0.25f}},
	    {"the fader scales both", 0.5f, true, {0.25f, 0.125f}},
	    {"a slot switched off reaches it silent", 1.f, false, {0.5f, 0.f}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		cue->getVolumeValue ().setGain (c.fader);
		outputs->getSlot (1)->setOn (c.secondOn);
		cue->updateDirectMonitoring ();
		KpxDirectMonitoringTargets targets;
		cue->collectFaderTargets (targets);
		// The count holds in the third case too: a slot switched off still lists its two streams,
		// with gain 0.
		ASSERT_EQ (targets.size (), 4u) << "two slots, two speakers each";
		// Hides the fixture's port of the same name inside the loop; the gains here come from the
		// collected targets, not from a port.
		std::vector<float> left;
		for (const KpxDirectMonitoringTarget& stream : targets)
			if (stream.speaker == device->getPin (0)->getSpeaker ())
				left.push_back (stream.gain);
		ASSERT_EQ (left.size (), 2u);
		// Slot level times fader, in slot order: in the second case 0.5 * 0.5 gives 0.25 and 0.25
		// * 0.5 gives 0.125. The output channel's untouched fader must count as 1 for this to
		// hold.
		EXPECT_NEAR (left[0], c.gains[0], 1e-4);
		EXPECT_NEAR (left[1], c.gains[1], 1e-4);
	}
	cue->detachDirectMonitoring ();
}

TEST_F (DirectMonitoringTest, ARecorderLeadsToTheChannelsReadingIt)
{
	connectPorts (true, true);
	KPXChannel* output = channel (KPXChannel::kOutputChannel, "Out", 2);
	output->setOutputBus (device.get ());
	output->getVolumeValue ().setGain (0.5f);
	output->updateDirectMonitoring ();
	auto* input = new KPXInputChannel ("In", u"In", nullptr, 0, true);
	mixer->addChannel (input);
	input->setInputArrangementType (ASpeakerArrangement::kStereo);
	input->attachDirectMonitoring ();
	root->resumeAllPending ();
	ASSERT_NE (input->getRecorderUnit (), nullptr);
	// With a recorder, the input's output bus is the recorder itself, so its way to the hardware
	// runs through whoever reads that recorder.
	ASSERT_EQ (input->getOutputBus (), static_cast<KpxOpBus*> (input->getRecorder ()));
	// Nobody reads the recorder yet: no stream.
	KpxDirectMonitoringTargets none;
	input->collectFaderTargets (none);
	EXPECT_TRUE (none.empty ());
	// The output channel reads it (as an audio channel recording from it
	// would): the input reaches the hardware through the output's fader.
	input->getRecorderUnit ()->addReader (output->getProcessChannel ());
	KpxDirectMonitoringTargets targets;
	input->collectFaderTargets (targets);
	// Without this the loop below would pass on an empty list and prove nothing.
	ASSERT_FALSE (targets.empty ());
	for (const KpxDirectMonitoringTarget& stream : targets)
		EXPECT_NEAR (stream.gain, 0.5f, 1e-4);
	// The reader is taken out again before the input detaches and the fixture releases the mixer
	// with its channels.
	input->getRecorderUnit ()->removeReader (output->getProcessChannel ());
	input->detachDirectMonitoring ();
}

// A channel's nodes leave the root they joined, whichever mixer is current
// when it detaches (one made since, with no root of its own, say).
TEST_F (DirectMonitoringTest, ADetachLeavesTheRootTheNodesJoined)
{
	connectPorts (true, true);
	// Fetched now, since the test needs this very root after another mixer has become the current
	// one.
	KpxDirectMonitoringRoot* joined = mixer->getDirectMonitoringRoot ();
	const int32 before = joined->countNodes ();
	KPXChannel* input = channel (KPXChannel::kInputChannel, "In 1", 2);
	ASSERT_GT (joined->countNodes (), before);
	// Constructing a mixer makes it the current instance, so from here a lookup through
	// getInstance () would find one that was given no monitoring root.
	KPXMixerDevice* later = new KPXMixerDevice (root);
	ASSERT_EQ (KPXMixerDevice::getInstance (), later);
	input->detachDirectMonitoring ();
	EXPECT_EQ (joined->countNodes (), before);
	// Releasing the later mixer makes the first one current again, the state TearDown starts from.
	later->release ();
	ASSERT_EQ (KPXMixerDevice::getInstance (), mixer);
}
