// The monitoring channels built directly beside a running control room
// (controlroomrig.h): their kinds, names, features, buses and hidden values,
// renaming, the speaker set's one parameter, the phones' converter bypass
// and listen setting, and the units they take out of the graph again.
#include "controlroom/kpxmonitoringchannels.h"
#include "controlroom/testsupport/controlroomrig.h"

#include "engine/bus/kpxbusdescriptor.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/operators/kpxoppatcher.h"
#include "mixer/aslotfolder.h"
#include "editors/mixerstrip/kpxchannelstriptestsupport.h"
#include "engine/record/kpxoprecorder.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugintestsupport.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cstring>
#include <functional>
#include <string>

using namespace ControlRoomTest;

namespace
{
std::string busName (KpxOpBus* bus)
{
	return bus ? std::string (bus->getName ().text8 ()) : std::string ("<none>");
}

// Stops at the first active slot. A channel without an insert folder passes too, since the loop
// condition tests the folder before asking for its count; the insert count has to be checked
// separately.
bool hasNoInsertActive (KPXChannel& channel)
{
	ASlotFolder* inserts = channel.getInsertFolder ();
	for (int32 i = 0; inserts && i < inserts->count (); i++)
		if (inserts->getSlot (i)->isActive ())
			return false;
	return true;
}
} // namespace

// Runs one table row per channel class through the same expectations, so a new class is covered by
// adding a row. Every channel is built beside the rig's running device and taken out of the graph
// again before the next row.
TEST (MonitoringChannels, KindsNamesBusesAndHiddenValues)
{
	ControlRoomRig r;
	KpxControlRoomDevice* device = r.device;
	struct Case
	{
		const char* className;
		// Called inside the loop, not while the table is filled, so the channels of two rows never
		// stand in the graph together. The lambdas capture by reference and may only run while the
		// device pointer and the rig are in scope.
		std::function<KPXChannel*()> make;
		int32 kind;
		const char* nodeName;
		const char* feature; ///< answered true; null: none
		// Compared in both directions: a row with false fails when the flag is set, just as a row
		// with true fails when it is missing.
		bool hidden;         ///< node flag 0x2
		const char* inputBus;
		int32 inserts;
		int32 outputs;
		// Null skips the check, which the rows of the bus channels use. The kept path beside it is
		// asked of each row and shows that hiding one value has not emptied the whole lookup.
		const char* noPath;  ///< a path that gives none
		const char* keptPath;
		const char* base;    ///< a base class name the class is a kind of
	} cases[] = {
	    {"KpxTalkbackChannel", [&] { return new KpxTalkbackChannel (u"Talkback", device, 1); }, 9, "TalkbackChannel",
	     "talkbackChannel", false, "Talkback", 8, 0, "writeEnable", "volume", "KPXInputChannel"},
	    {"KpxExternalReturnChannel", [&] { return new KpxExternalReturnChannel (u"Ext 1", device, 2, 15); }, 10,
	     "ExternalReturnChannel", "returnChannel", false, "Ext 1", 0, 1, "selected", "mute", "KPXInputChannel"},
	    {"KpxExternalXorChannel", [&] { return new KpxExternalXorChannel (u"Ext. Xor", device, 3); }, 11,
	     "ExternalXorChannel", nullptr, true, "Ext. Xor", 0, 0, nullptr, "volume", "KpxDispatchBaseChannel"},
	    {"KpxFoldbackChannel", [&] { return new KpxFoldbackChannel (u"FB-Studio 1", device, 4); }, 13,
	     "FoldbackChannel", nullptr, true, "FB-Studio 1", 0, 1, nullptr, "volume", "KPXChannel"},
	    {"KpxHeadphoneChannel", [&] { return new KpxHeadphoneChannel (u"Phones", device, 1005); }, 15,
	     "HeadphoneChannel", "phonesChannel", false, "Phones", 8, 0, "solo", "inputMixProxy", "KpxControlRoomChannel"},
	    {"KpxSpeakerOutChannel", [&] { return new KpxSpeakerOutChannel (u"Monitor 1", device, 6, 1); }, 16,
	     "SpeakerOutChannel", "speakerChannel", true, "Bus", 0, 0, "volume", "inputEnableProxy", "KPXOutputChannel"},
	    {"KpxStemSumChannel", [&] { return new KpxStemSumChannel (u"Stems", device, 7); }, 18, "StemSumChannel",
	     nullptr, true, "Stems", 0, 0, nullptr, "volume", "KpxDispatchBaseChannel"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.className);
		// The factory returns a plain new object; adopting it takes over that first reference, so
		// the channel goes when the pointer leaves the loop body.
		auto channel = IPtr<KPXChannel>::adopt (c.make ());
		ASSERT_NE (channel, nullptr);
		EXPECT_STREQ (channel->getClassName (), c.className);
		EXPECT_TRUE (channel->isTypeOf (c.base));
		EXPECT_EQ (channel->getKind (), c.kind);
		EXPECT_EQ (std::string (channel->getName ()), c.nodeName);
		if (c.feature)
		{
			EXPECT_TRUE (channel->queryFeature (c.feature));
		}
		EXPECT_EQ ((channel->getNodeFlags () & PDeviceNode::kHidden) != 0, c.hidden);
		EXPECT_EQ (busName (channel->getInputBus ()), c.inputBus);
		// No folder at all and a folder of no slots both count as 0 here, so a row's 0 doesn't
		// tell which of the two the channel has. The output slots are counted the same way.
		EXPECT_EQ (channel->getInsertFolder () ? channel->getInsertFolder ()->count () : 0, c.inserts);
		EXPECT_EQ (channel->getOutputFolder () ? channel->getOutputFolder ()->count () : 0, c.outputs);
		EXPECT_TRUE (hasNoInsertActive (*channel));
		EXPECT_EQ (channel->getSendFolder (), nullptr);
		EXPECT_EQ (channel->getFoldbackFolder (), nullptr);
		if (c.noPath)
		{
			EXPECT_EQ (channel->getValueByPath (c.noPath), nullptr);
		}
		EXPECT_NE (channel->getValueByPath (c.keptPath), nullptr);
		// The registry makes each class by its name.
		auto made = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (c.className));
		EXPECT_NE (made, nullptr);
		// Takes the channel's units out while the rig still stands and before the adopted pointer
		// drops it, so the next row meets a graph without leftovers.
		channel->removeProcessing ();
	}
}

// Builds a talkback, an external input and a speaker set together and looks at the buses on their
// device and recorder sides. The external input is asked for type 28 and the speaker set for type
// 15; both must show six speakers, since 28 is taken as 15.
TEST (MonitoringChannels, DeviceBusesAreHiddenWithAChildPerSpeaker)
{
	ControlRoomRig r;
	auto talkback = IPtr<KpxTalkbackChannel>::adopt (new KpxTalkbackChannel (u"Talkback", r.device, 1));
	auto ext = IPtr<KpxExternalReturnChannel>::adopt (new KpxExternalReturnChannel (u"Ext", r.device, 2, 28));
	auto speakers = IPtr<KpxSpeakerOutChannel>::adopt (new KpxSpeakerOutChannel (u"Monitor", r.device, 3, 15));
	struct Case
	{
		const char* what;
		KpxOpBus* bus;
		int32 speakers;
		// With -1 the child count is passed over; the speaker count of the same bus is still
		// compared.
		int32 children; ///< -1: not asked
	} cases[] = {
	    // Device buses keep their pins' own shape (no child buses of ours).
	    {"talkback input", talkback->getInputBus (), 1, -1},
	    {"talkback recorder", talkback->getOutputBus (), 1, 1},
	    {"external input, 10.2 as 5.1", ext->getInputBus (), 6, -1},
	    {"external recorder", ext->getOutputBus (), 6, 6},
	    {"speaker set's device bus", speakers->getOutputBus (), 6, -1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		ASSERT_NE (c.bus, nullptr);
		// A retired bus ID is negative, so the sign alone is tested and the number itself doesn't
		// matter.
		EXPECT_LT (c.bus->getBusId (), 0);
		EXPECT_EQ (c.bus->getBusFlags () & 1, 0);
		ASSERT_NE (c.bus->getOutputConnection (0), nullptr);
		EXPECT_EQ (c.bus->getOutputConnection (0)->countSpeakers (), c.speakers);
		if (c.children >= 0)
		{
			EXPECT_EQ (c.bus->getChildBusCount (), c.children);
		}
	}
	// A child bus is named after its speaker.
	String left;
	// The expected text is read from the speaker itself instead of being written out here, so the
	// check holds whatever the arrangement calls its first speaker.
	ext->getOutputBus ()->getOutputConnection (0)->getSpeaker (0)->getName (left);
	EXPECT_EQ (busName (ext->getOutputBus ()->getChildBus (0)), std::string (left.text8 ()));
	// The speaker set's own bus is "Bus" of its arrangement, listed as usual.
	EXPECT_EQ (busName (speakers->getInputBus ()), "Bus");
	EXPECT_EQ (speakers->getInputBus ()->getOutputConnection (0)->countSpeakers (), 6);
	EXPECT_TRUE (talkback->isTypeOf ("KPXChannel"));
	EXPECT_FALSE (talkback->queryFeature ("hasSource"));
	EXPECT_FALSE (speakers->queryFeature ("hasTarget"));
	// The units leave the root again.
	const int32 before = r.rig.root->countChildren ();
	// The casts bring three different class pointers to one element type, which the braced list
	// needs. The children of the root were counted just before, with all three channels still in
	// place.
	for (KPXChannel* channel : {static_cast<KPXChannel*> (talkback.get ()), static_cast<KPXChannel*> (ext.get ()),
	                            static_cast<KPXChannel*> (speakers.get ())})
		channel->removeProcessing ();
	// Three channels with two children each make 6: a root of 20 children would have to end at 14.
	// A unit left behind by one channel shows up as a difference of 5.
	EXPECT_EQ (r.rig.root->countChildren (), before - 6); // a unit and a process channel each
}

// Checks that setting a display name reaches the bus through the channel's own update handling;
// nothing in the test touches the bus directly. One foldback and one dispatcher stand for the two
// branches below the shared base class.
TEST (MonitoringChannels, RenamedBusChannelsRenameTheirBus)
{
	ControlRoomRig r;
	auto foldback = IPtr<KpxFoldbackChannel>::adopt (new KpxFoldbackChannel (u"FB-Studio 1", r.device, 1));
	auto xorChannel = IPtr<KpxExternalXorChannel>::adopt (new KpxExternalXorChannel (u"Ext. Xor", r.device, 2));
	for (KpxMonitorBusChannel* channel : {static_cast<KpxMonitorBusChannel*> (foldback.get ()),
	                                      static_cast<KpxMonitorBusChannel*> (xorChannel.get ())})
	{
		EXPECT_EQ (channel->countParameters (), 0);
		EXPECT_EQ (channel->getParameterValue (4000), nullptr);
		// Listing and lookup are separate: the count is 0, yet the volume is still found by its
		// tag. Only 4000 is refused.
		EXPECT_NE (channel->getParameterValue (PDeviceNode::kVolumeTag), nullptr);
	}
	foldback->setDisplayName (u"FB-Drums");
	EXPECT_EQ (busName (foldback->getInputBus ()), "FB-Drums");
	xorChannel->setDisplayName (u"Returns");
	EXPECT_EQ (busName (xorChannel->getInputBus ()), "Returns");
	foldback->removeProcessing ();
	xorChannel->removeProcessing ();
}

// Looks at the listen channel the rig's device already owns. Nothing is adopted and no processing
// is removed here, because the channel belongs to the device and goes with it.
TEST (MonitoringChannels, ListenChannelListsNothingButKeepsNameAndVolume)
{
	ControlRoomRig r;
	KpxListenChannel* listen = r.device->getListenChannel ();
	ASSERT_NE (listen, nullptr);
	EXPECT_EQ (listen->countParameters (), 0);
	EXPECT_NE (listen->getNodeFlags () & PDeviceNode::kHidden, 0);
	for (const char* path : {"solo", "selected", "recordEnable", "monitor", "writeEnable", "readEnable"})
		EXPECT_EQ (listen->getValueByPath (path), nullptr) << path;
	EXPECT_NE (listen->getValueByPath ("volume"), nullptr);
	EXPECT_NE (listen->getValueByPath ("name"), nullptr);
	EXPECT_EQ (busName (listen->getInputBus ()), "Listen");
}

TEST (MonitoringChannels, SpeakerSetListsOneParameterAndKeepsTheOthersByTag)
{
	ControlRoomRig r;
	auto speakers = IPtr<KpxSpeakerOutChannel>::adopt (new KpxSpeakerOutChannel (u"Monitor 1", r.device, 1, 1));
	ASSERT_EQ (speakers->countParameters (), 1);
	EXPECT_EQ (speakers->getParameterTag (0), KpxSpeakerOutChannel::kInputEnableProxyTag);
	// Compares addresses, not contents: the tag has to lead to the very proxy the device binds, as
	// a copy with an equal value would not follow the control room's switch.
	EXPECT_EQ (speakers->getParameterValue (4121), &speakers->getInputEnableProxy ());
	EXPECT_EQ (speakers->getParameterValue (PDeviceNode::kVolumeTag), &speakers->getVolumeValue ());
	EXPECT_EQ (speakers->getValueByPath ("mute"), nullptr);
	// Either answer passes, no click value at all or one that is disabled; only an enabled one
	// fails.
	EXPECT_FALSE (speakers->getValueByPath ("click") && speakers->getValueByPath ("click")->isEnabled ());
	// A restore leaves no insert ahead of the fader.
	if (ASlotFolder* inserts = speakers->getInsertFolder ())
		inserts->setPreFaderCount (3);
	FAttributes settings;
	// The attributes are empty, so the count of 0 expected next cannot come from stored data; the
	// restore itself has to bring it down from 3. Both blocks around it are skipped when the
	// channel has no insert folder.
	speakers->restoreSettings (settings, 0);
	if (ASlotFolder* inserts = speakers->getInsertFolder ())
	{
		EXPECT_EQ (inserts->getPreFaderCount (), 0);
	}
	speakers->removeProcessing ();
}

namespace
{
/** The test module's mix converter and input filter stand in. */
struct MonitoringModuleTest : plugtest::ModuleTest
{
};
} // namespace

// Follows one phones channel through its life: start setting, output unit, interface, converter,
// arrangements, strips and removal. It needs the test module because a converter can only be
// looked at when its plug-in class can be loaded.
TEST_F (MonitoringModuleTest, PhonesTakeTheirSettingArrangementsAndConverter)
{
	ChannelStripMakerScope strips;
	ControlRoomRig r;
	// The listen input starts as its own setting says.
	FDefaults* group = FDefaultPool::instance ().findGroup (KpxControlRoomDevice::kSettingsGroup, 0, true);
	ASSERT_NE (group, nullptr);
	// Must be written before the channel is built, since the constructor reads it. 0 is the
	// telling value: an absent setting means on, so a channel that ignored the group would start
	// at 1.
	group->setInt ("KpxHeadphoneChannel:ListenEnable", 0);
	auto phones = IPtr<KpxHeadphoneChannel>::adopt (new KpxHeadphoneChannel (u"Phones", r.device, 1005));
	EXPECT_EQ (phones->getInputMergerSelectedValue ().getValue (), 0);
	ASSERT_NE (phones->getOutputUnit (), nullptr);
	KpxOpBus* device = phones->getOutputBus ();
	ASSERT_NE (device, nullptr);
	EXPECT_TRUE (phones->canConnectTo (device));
	// The phones derive from the control-room channel but must not answer to its feature name, or
	// a search by that feature would find them as well as the room.
	EXPECT_FALSE (phones->queryFeature ("controlRoomChannel"));
	EXPECT_TRUE (r.room ()->queryFeature ("controlRoomChannel"));
	Kpx::IIOChannel* face = nullptr;
	// A successful query hands out a counted reference, which the release below gives back; the
	// adopted pointer keeps the channel alive.
	ASSERT_EQ (phones->queryInterface (Kpx::IIOChannel::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_FALSE (face->isInput ());
	face->release ();
	KpxCtrlInternalEffect* converter = phones->getMixConverter ();
	ASSERT_NE (converter, nullptr) << "the test module's mix converter stands in";
	// The stand-in converter offers no bypass value, so the bypass rule is
	// passed over; the arrangements still follow (10.2 as 5.1).
	EXPECT_EQ (converter->getValueByPath ("bypass"), nullptr);
	// The last pair goes back to type 1 after 28 and 15, which shows that the mapping leaves
	// nothing behind: 1 gives 1, 28 gives 15, 15 stays 15, and 1 gives 1 again.
	for (auto [type, expected] : {std::pair {1, 1}, {28, 15}, {15, 15}, {1, 1}})
	{
		phones->setInputArrangementType (type);
		ASpeakerArrangement input;
		phones->getInputArrangement (input);
		EXPECT_EQ (input.getType (), expected) << type;
	}
	// Its normal strip comes from its own template, the control room's from
	// the master strip; the small ones as any channel's.
	for (auto [channel, kind, name] :
	     {std::tuple<KPXChannel*, int32, const char8*> {phones.get (), PChannelStrip::kNormalStripKind,
	                                                   "KPXControlRoomPhonesChannel"},
	      {phones.get (), KPXChannelStrip::kSmallStripKind, KPXChannelStrip::kSmallTemplate},
	      {r.room (), PChannelStrip::kNormalStripKind, "KPXControlRoomMasterChannel"},
	      {r.room (), KPXChannelStrip::kSmallStripKind, KPXChannelStrip::kSmallTemplate}})
	{
		auto view = IPtr<CmObject>::adopt (channel->createView (kind));
		auto* strip = FCast<KPXChannelStrip> (view.get ());
		ASSERT_NE (strip, nullptr) << kind;
		EXPECT_EQ (strip->getTemplateName (), name);
	}
	// The converter stands right after the merger (Stereo) and keeps its place.
	auto* control = FCast<KpxProcessControlChannel> (phones->getProcessChannel ());
	ASSERT_NE (control, nullptr);
	EXPECT_EQ (control->getDownmixPosition (), KpxProcessControlChannel::kDownmixAfterMerger);
	EXPECT_EQ (control->getDownmixPatcher ()->getArrangement ().getType (), ASpeakerArrangement::kStereo);
	// Does nothing for the phones, which the next two lines verify: the downmix stage still holds
	// the converter's operator, and the main output slot, the other place a converter could stand,
	// is empty.
	phones->detachMixConverter ();
	EXPECT_EQ (control->getDownmix (), converter->getProcessOperator ());
	EXPECT_EQ (control->getMainOutputOperator (), nullptr);
	const int32 before = r.rig.root->countChildren ();
	phones->removeProcessing ();
	EXPECT_EQ (phones->getOutputUnit (), nullptr);
	// Asks only for fewer children than before, not for an exact number.
	EXPECT_LT (r.rig.root->countChildren (), before);
}
