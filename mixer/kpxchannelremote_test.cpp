// A remote control's parameter numbers reach the tag of the device they
// name: the channel's volume and mute, the sends, the insert slots' plug-ins
// (three numberings), the panner first where the numbers meet; numbers known
// to stay unmapped answer tag -2, others -1.
#include "mixer/kpxchannel.h"

#include "mixer/audiosystem/kpxdeck.h"
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/testsupport/audiochannelrig.h"
#include "storage/rifffile.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace {

constexpr int32 code (const char (&c)[5]) { return RiffFile::fourCC (c); }

} // namespace

TEST (ChannelRemote, RemoteNumbersReachTheTagsOfTheDevicesTheyName)
{
	AudioChannelRig rig;
	KPXChannel& channel = *rig.channel;
	ASlotFolder* sends = channel.getSendFolder ();
	ASlotFolder* inserts = channel.getInsertFolder ();
	ASSERT_TRUE (sends && inserts);
	// A plug-in in insert slot 2; slot 3 stays empty.
	auto* plugin = new PDeviceNode ("Plug");
	inserts->getSlot (2)->setDevice (plugin, true);
	plugin->release ();
	PDeviceNode* pan = FCast<PDeviceNode> (channel.getPannerDevice ());

	struct Case
	{
		const char* what;
		int32 number;
		bool mapped;
		int32 tag;
		PDeviceNode* target;
	};
	std::vector<Case> cases = {
	    {"volume", 1025, true, 1025, &channel},
	    {"volume's second number", 5007, true, 1025, &channel},
	    {"mute", 1027, true, 1027, &channel},
	    {"send 3 on", code ("FXO0") + 3, true, 4096, sends->getSlot (3)},
	    {"send 7 pre/post", code ("FXP0") + 7, true, 4098, sends->getSlot (7)},
	    {"send 0 level", code ("FXG0"), true, 4097, sends->getSlot (0)},
	    {"no ninth send", code ("FXO0") + 8, false, -1, nullptr},
	    {"the sends' known gap", 1058, false, -2, nullptr},
	    {"insert 2's bypass", 1098 + 2 * 256, true, 4100, plugin},
	    {"insert 2's parameter 7", 1098 + 2 * 256 + 7, true, 4207, plugin},
	    {"insert 2's parameter 3, second numbering", 6000 + 2 * 256 + 3, true, 4203, plugin},
	    {"insert 2's bypass, second numbering", 6000 + 2 * 256, true, 4100, plugin},
	    {"insert 2's bypass, packed", (2 << 22) | (21 << 16), true, 4100, plugin},
	    {"insert 2's parameter 5, packed", (2 << 22) | (20 << 16) | 5, true, 4206, plugin},
	    {"an empty insert slot", 1098 + 3 * 256 + 1, false, -1, nullptr},
	    {"an empty insert slot, packed", (3 << 22) | (20 << 16) | 1, false, -1, nullptr},
	    {"master volume numbers", code ("MVL0") + 5, false, -2, nullptr},
	    {"a number nobody knows", 123456, false, -1, nullptr},
	};
	if (pan)
	{
		cases.push_back ({"pan position", code ("PAN1"), true, 4202, pan});
		cases.push_back ({"pan", 1026, true, 4201, pan});
		cases.push_back ({"a surround pan value", 1070, true, 4207, pan});
		cases.push_back ({"the panner before insert 0", 1098, true, 4235, pan});
	}
	else
		cases.push_back ({"without a panner 1098 is insert 0's bypass (empty)", 1098, false, -1, nullptr});
	for (const Case& c : cases)
	{
		int32 tag = 0;
		PDeviceNode* target = reinterpret_cast<PDeviceNode*> (&tag);
		EXPECT_EQ (channel.mapRemoteParameter (c.number, tag, target), c.mapped) << c.what;
		EXPECT_EQ (tag, c.tag) << c.what;
		EXPECT_EQ (target, c.target) << c.what;
	}

	// Automation targets: volume and mute are the channel's, the panner's
	// positions the panner's, nothing else.
	for (const auto& [tag, owner] : std::vector<std::pair<int32, PDeviceNode*>> {
	         {1025, &channel}, {1027, &channel}, {4202, pan}, {4235, pan}, {1026, nullptr}, {4099, nullptr}})
	{
		PDeviceNode* target = &channel;
		EXPECT_EQ (channel.findAutomationTarget (tag, target), owner != nullptr) << tag;
		EXPECT_EQ (target, owner) << tag;
	}
}

// Through the parameter path (a remote control, automation): the input bus
// follows unless the audio system records; then the change is dropped and
// the user told why, once a recording.
TEST (ChannelRemote, AnInputChangeWhileRecordingIsDroppedAndToldOnce)
{
	AudioChannelRig rig;
	auto deck = adoptPtr (new KpxDeck);
	ASSERT_EQ (KpxDeck::getInstance (), deck.get ());
	KPXAudioChannel& channel = *rig.channel;
	KpxOpTiroxBus* in = rig.mixer->createInputBusOfType (u"In", ASpeakerArrangement::kStereo, true);
	auto* input = FCast<KPXInputChannel> (rig.inputOf (in));
	ASSERT_TRUE (input && input->getRecorder ());
	const int32 bus = input->getRecorder ()->getBusId ();
	channel.replaceInputBus (nullptr);
	const int32 before = channel.getInputBusValue ().getValue ();
	ASSERT_NE (before, bus);

	const int32 told = KPXChannel::countInputChangeRefusalsTold ();
	deck->getRecordTime ().recordStartStop (true, 0.0);
	ASSERT_TRUE (deck->isRecording ());
	EXPECT_FALSE (channel.onParameterChanged (4101, bus));
	EXPECT_FALSE (channel.onParameterChanged (4101, bus));
	EXPECT_EQ (channel.getInputBusValue ().getValue (), before) << "dropped while recording";
	EXPECT_EQ (KPXChannel::countInputChangeRefusalsTold (), told + 1) << "told once";
	deck->getRecordTime ().recordStartStop (false, 1.0);

	EXPECT_TRUE (channel.onParameterChanged (4101, bus));
	EXPECT_EQ (channel.getInputBusValue ().getValue (), bus);
	EXPECT_EQ (channel.getRecordInput (), input->getRecorder ()) << "the channel records what it was given";

	// The node's setter from a number (a remote's) keeps the same rule: the
	// value does not move, so the routing that follows it does not either.
	deck->getRecordTime ().recordStartStop (true, 2.0);
	EXPECT_FALSE (channel.setParameterValueNotify (4101, 0.f));
	EXPECT_EQ (channel.getInputBusValue ().getValue (), bus) << "dropped while recording";
	EXPECT_EQ (channel.getRecordInput (), input->getRecorder ());
	EXPECT_EQ (KPXChannel::countInputChangeRefusalsTold (), told + 2) << "told once a recording";
	deck->getRecordTime ().recordStartStop (false, 3.0);
	EXPECT_TRUE (channel.setParameterValueNotify (4101, 0.f));
	EXPECT_NE (channel.getInputBusValue ().getValue (), bus);
	EXPECT_FALSE (channel.onParameterChanged (4999, 1)) << "a tag not taken here";
	EXPECT_NE (KPXChannel::describeInputChangeRefused (String (u"Vocal")).find (u"Vocal"), std::u16string::npos);
	channel.replaceInputBus (nullptr);
	deck = nullptr;
}

// The rest of the parameter path's table: each tag reaches what its value
// drives (the processing block, the solo manager, the meters, the panner
// link, the monitoring), and the node is marked touched.
TEST (ChannelRemote, ParameterChangesReachWhatTheirValuesDrive)
{
	AudioChannelRig rig;
	KPXAudioChannel& channel = *rig.channel;
	KpxProcessChannel* processing = channel.getProcessChannel ();
	ASSERT_TRUE (processing);
	auto peakHeld = [&] {
		channel.getPeakValue ().setFloat (0.5f);
		channel.getClipValue ().setValue (1);
	};
	auto peakCleared = [&] { return channel.getPeakValue ().getFloat () == 0.f && channel.getClipValue ().getValue () == 0; };

	// Volume: the block takes the gain the value holds; a jump clears the
	// peak, a drag (the value being edited) keeps it.
	channel.getVolumeValue ().setGainSilently (0.5f);
	peakHeld ();
	EXPECT_TRUE (channel.onParameterChanged (PDeviceNode::kVolumeTag, 0));
	EXPECT_FLOAT_EQ (processing->getGain (), 0.5f);
	EXPECT_TRUE (peakCleared ());
	EXPECT_TRUE (channel.isTouched ());
	channel.getVolumeValue ().beginEdit ();
	channel.getVolumeValue ().setGainSilently (0.25f);
	peakHeld ();
	EXPECT_TRUE (channel.onParameterChanged (PDeviceNode::kVolumeTag, 0));
	EXPECT_FLOAT_EQ (processing->getGain (), 0.25f);
	EXPECT_FALSE (peakCleared ()) << "the peak stays while the fader is dragged";
	channel.getVolumeValue ().endEdit (true);

	// Mute and solo through the solo manager, into the block.
	EXPECT_TRUE (channel.onParameterChanged (PDeviceNode::kMuteTag, 1));
	EXPECT_EQ (channel.findValue ("mute")->getValue (), 1);
	EXPECT_TRUE (processing->isMuted ());
	EXPECT_TRUE (channel.onParameterChanged (PDeviceNode::kMuteTag, 0));
	EXPECT_FALSE (processing->isMuted ());
	EXPECT_TRUE (channel.onParameterChanged (PDeviceNode::kSoloTag, 1));
	EXPECT_EQ (channel.findValue ("solo")->getValue (), 1);
	EXPECT_TRUE (channel.onParameterChanged (PDeviceNode::kSoloTag, 0));
	EXPECT_EQ (channel.findValue ("solo")->getValue (), 0);

	// The clip indicator clears the meters; 4109 links the panners.
	peakHeld ();
	EXPECT_TRUE (channel.onParameterChanged (KPXChannel::kClipTag, 0));
	EXPECT_TRUE (peakCleared ());
	for (const bool on : {true, false})
	{
		EXPECT_TRUE (channel.onParameterChanged (KPXChannel::kPanLinkTag, on ? 1 : 0));
		EXPECT_EQ (channel.isLinkedPanner (), on);
	}

	// Monitoring switches the track source over to the input and back.
	for (const int32 tag : {int32 (KPXChannel::kMonitorTag), int32 (KPXChannel::kMonitorModeTag)})
	{
		SCOPED_TRACE (tag);
		EXPECT_TRUE (channel.onParameterChanged (tag, 1));
		EXPECT_TRUE (channel.isInputMonitoring ());
		EXPECT_TRUE (channel.onParameterChanged (tag, 0));
		EXPECT_FALSE (channel.isInputMonitoring ());
	}
	EXPECT_TRUE (channel.onParameterChanged (PDeviceNode::kNameTag, 0));

	// A group's input bus is called as the group.
	auto* group = rig.mixer->createChannel (1, KPXChannel::kGroupChannel);
	rig.root->resumeAllPending ();
	ASSERT_TRUE (group && group->getInputBus ());
	group->setDisplayName (u"Drums");
	EXPECT_TRUE (group->onParameterChanged (PDeviceNode::kNameTag, 0));
	EXPECT_STREQ (group->getInputBus ()->getName ().text8 (), "Drums");
	rig.mixer->removeChannel (group);
	rig.root->resumeAllPending ();
}
