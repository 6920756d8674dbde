// Group, effect-return and instrument channels: a group (and an effect
// return) built directly plays the plain sum of the channels routed to its
// bus while the engine runs; creation data shapes the bus within bounds;
// names follow the channel; an instrument channel's copy holds its own
// references.
#include "mixer/kpxsubmixchannels.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/channelgraph.h"
#include "mixer/testsupport/slottestdevice.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fcomponentregistry.h"
#include "core/classfactory.h"
#include "storage/fmemorystream.h"
#include "storage/fsimplearchive.h"
#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EngineTest;

namespace {

/** Creation data as a device track hands it over: int32 fields. */
IPtr<FMemoryStream> creationData (std::initializer_list<int32> fields)
{
	// The stream is left positioned at its end after the writes; no rewind is needed because
	// readCreationFields reads the fields from the start.
	auto stream = adoptPtr (new FMemoryStream);
	for (int32 field : fields)
		stream->writeInt32 (field);
	return stream;
}

/** A submix channel into output pin 0, fed by two audio channels from input
 * pins 0 and 1. */
void expectPlainSum (KPXGroupChannel* submix)
{
	// Two input pins carry the senders' test signals and the single output pin carries their sum,
	// which is compared sample by sample with the driver's own counter values.
	DrivenRootSetup setup;
	setup.inputPins = 2;
	setup.outputPins = 1;
	DrivenRoot rig (setup);
	// Takes over the reference the caller made with new, so callers pass a fresh channel and must
	// not release it.
	IPtr<KPXGroupChannel> owner = adoptPtr (submix);
	// Type -2 with a count of 1 gives a generic one-channel bus, matching the mono senders and the
	// mono output unit set up below.
	auto data = creationData ({-2, 1});
	submix->applyCreationData (static_cast<FObject*> (data.get ()));
	KpxOpBus* bus = submix->getInputBus ();
	ASSERT_NE (bus, nullptr);
	ASSERT_EQ (bus->getInputConnection (0)->countSpeakers (), 1);

	auto port = adoptPtr (new DevicePort (rig.driver.getOutputBuffer (0)));
	ASpeakerArrangement mono = genericArrangement (1);
	// Every change to the running graph from here to the commit belongs to one edit, so the engine
	// starts playing with the submix, its output and both senders in place.
	rig.edit ();
	KpxProcessChannel* channel = submix->getProcessChannel ();
	rig.root->addChild (channel);
	auto* outputUnit = rig.own (new KpxProcessTiroxOutputs ("Out 1"));
	outputUnit->getOutputBus ()->applyArrangements (mono, mono);
	outputUnit->getOutputBus ()->getPin (0)->connect (port->unknown ());
	rig.root->addChild (outputUnit);
	channel->setMainOutputTarget (outputUnit->getOutputBus ());
	std::vector<IPtr<KPXChannel>> senders;
	for (int32 pin = 0; pin < 2; pin++)
	{
		// The vector holds the senders' references while their processing channels are children of
		// the root; it is cleared only after a later edit has taken them out.
		senders.push_back (adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig ())));
		KpxProcessChannel* sender = senders.back ()->getProcessChannel ();
		rig.root->addChild (sender);
		feedFromPin (rig, sender, mono, pin);
		sender->setMainOutputTarget (bus);
	}
	rig.commit ();
	// Six blocks run before the allocation counter is reset, so whatever the first blocks after
	// the commit allocate is not counted. The three blocks after the reset must allocate nothing.
	rig.step (6);
	resetTrappedAllocations ();
	rig.step (3);
	EXPECT_EQ (countTrappedAllocations (), 0);
	// Counter samples depend on the absolute device position, so the expected sum is computed from
	// the start of the block now in the output buffer.
	const int64 position = rig.lastBlock ();
	int32 wrong = 0;
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
	{
		float sum = TestDeviceDriver::counterSample (0, position + i) + TestDeviceDriver::counterSample (1, position + i);
		// The tolerance is relative: a sum of 1000 may be off by 1, and a sum of 0 must be met
		// exactly. Wrong samples are counted so that a bad block reports one failure instead of
		// one per sample.
		wrong += std::fabs (rig.driver.getOutputBuffer (0)[i] - sum) > 1e-3f * std::fabs (sum) ? 1 : 0;
	}
	EXPECT_EQ (wrong, 0) << submix->getClassName ();

	// The graph is taken apart from the sources down: the senders let go of the submix bus before
	// the submix channel leaves the root. References are dropped only after the commit, and the
	// rig stops last.
	rig.edit ();
	for (auto& sender : senders)
	{
		sender->getProcessChannel ()->setMainOutputTarget (nullptr);
		rig.root->removeChild (sender->getProcessChannel ());
	}
	channel->setMainOutputTarget (nullptr);
	rig.root->removeChild (channel);
	rig.commit ();
	senders.clear ();
	owner = nullptr;
	rig.stop ();
}

// Makes the device for a slot in place of a real plug-in and records the class id it was asked
// for, so a test can tell which class was loaded. The caller gets the reference.
PDeviceNode* submixTestDevice (const FUID& id, int32, int32)
{
	auto* device = new SlotTestDevice;
	device->classId = id;
	return device;
}

/** An edition whose instrument rack has three slots. */
struct ThreeInstrumentSlots : UApplication
{
	ThreeInstrumentSlots () : UApplication (1, "Submix Channels Test")
	{
		// The mixer reads its slot count from this feature; the array is a member, so it lives as
		// long as the application does.
		features[0] = {"kNumSynthFx", 3.f};
		setFeatures (features, 1);
	}
	UFeature features[1];
};

} // namespace

// An effect return's creation data may name an effect class by its number
// among the effect classes: it loads into the first insert, switched on,
// and names the channel and its bus; every remote parameter is then that
// plug-in's, and the delay constraint goes to the processing channel.
TEST (SubmixChannels, AnEffectReturnLoadsItsNumberedEffectAndMapsRemotesToIt)
{
	// The previous factory is kept and put back at the end, since the setting is shared with other
	// tests.
	KpxSlotClassFactory factory = setKpxSlotClassFactory (&submixTestDevice);
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const FUID classId (0x7A11C0DE, 0x11223344, 0x55667788, 0x99AABBCC);
	ASSERT_TRUE (registry->registerClass ("Audio Module Class", "Return Verb", 0x7FFFFFFF, nullptr, classId.toTUID ()));
	FComponentDescription* description = registry->findById (classId.toTUID ());
	ASSERT_NE (description, nullptr);
	const int32 number = description->getRuntimeNumber (); // as the effect menus number the classes
	{
		// The channel lives in an inner scope so that it and its loaded device are gone before the
		// class is unregistered and the old factory returns.
		auto fx = adoptPtr (new KPXFxChannel (u"FX 1", nullptr, 1));
		ASSERT_NE (fx->getInsertFolder (), nullptr);
		int32 tag = 0;
		// Starts as a non-null pointer, so the null check below proves that a failed mapping
		// clears the target.
		PDeviceNode* target = fx.get ();
		EXPECT_FALSE (fx->mapRemoteParameter (1025, tag, target)) << "no plug-in in the first insert";
		EXPECT_EQ (target, nullptr);

		// The first two fields are valid and only the effect number is out of range, so the
		// channel must keep its name and its empty first slot.
		auto none = creationData ({ASpeakerArrangement::kStereo, 0, 1000000});
		fx->applyCreationData (static_cast<FObject*> (none.get ()));
		EXPECT_EQ (fx->getInsertFolder ()->getSlot (0)->getSlotDevice (), nullptr) << "no class of that number";
		EXPECT_EQ (String (fx->getDisplayName ()), String ("FX 1"));

		// The registry's number counts from 0 and the creation field from 1, hence the added 1; a
		// field of 0 would mean no effect.
		auto data = creationData ({ASpeakerArrangement::kStereo, 0, number + 1});
		fx->applyCreationData (static_cast<FObject*> (data.get ()));
		auto* slot = FCast<APluginSlot> (fx->getInsertFolder ()->getSlot (0));
		ASSERT_NE (slot, nullptr);
		PDeviceNode* plugin = slot->getSlotDevice ();
		ASSERT_NE (plugin, nullptr);
		// The cast holds because submixTestDevice makes the slot's device while the test factory
		// is installed.
		EXPECT_EQ (static_cast<SlotTestDevice*> (plugin)->classId, classId);
		EXPECT_TRUE (slot->isOn ());
		EXPECT_EQ (String (fx->getDisplayName ()), String ("FX 1-Return Verb"));
		EXPECT_EQ (String (fx->getInputBus ()->getName ()), String ("FX 1-Return Verb"));

		struct Case
		{
			// 0x13 << 16 has 0x13 in bits 16 to 21 and gives 4100; 0x12 there with low bits 5
			// gives 5 + 4201 = 4206. 1025 has 0 in those bits and 0x140007 has 0x14, so both pass
			// through unchanged.
			int32 number, tag;
		} cases[] = {{1025, 1025}, {0x13 << 16, 4100}, {(0x12 << 16) | 5, 4206}, {0x140000 | 7, 0x140000 | 7}};
		for (const Case& c : cases)
		{
			target = nullptr;
			EXPECT_TRUE (fx->mapRemoteParameter (c.number, tag, target)) << c.number;
			EXPECT_EQ (tag, c.tag) << c.number;
			EXPECT_EQ (target, plugin) << c.number;
		}

		ASSERT_NE (fx->getProcessChannel (), nullptr);
		fx->connectPlugins (true, 0);
		EXPECT_TRUE (fx->getProcessChannel ()->isLatencyExempt ());
		EXPECT_FALSE (slot->isTemporarilyDisabled ()) << "the inserts stay as they are";
		fx->connectPlugins (false, 0);
		EXPECT_FALSE (fx->getProcessChannel ()->isLatencyExempt ());
	}
	registry->removeById (classId.toTUID ());
	setKpxSlotClassFactory (factory);
}

// An instrument channel finds the rack slot whose output it is and answers
// "editSynth" with that slot's edit switch.
TEST (SubmixChannels, AnInstrumentChannelFindsItsSlotAndEditsItsInstrument)
{
	// Must exist before the mixer is made, because the rack is built with the number of slots the
	// edition names.
	ThreeInstrumentSlots edition;
	DrivenRoot rig;
	KPXMixerDevice* mixer = new KPXMixerDevice (rig.root);
	{
		ASlotFolder* rack = mixer->getInstrumentRack ();
		ASSERT_NE (rack, nullptr);
		ASSERT_EQ (rack->count (), 3);
		auto* third = FCast<ASynthSlot> (rack->getSlot (2));
		ASSERT_NE (third, nullptr);
		auto device = IPtr<SlotTestDevice>::adopt (new SlotTestDevice);
		// The device gets its stereo output before the slot takes it, so that the slot has an
		// output to make a channel for.
		device->op->setOutputBusCount (1);
		device->op->setOutputArrangement (0, ASpeakerArrangement (ASpeakerArrangement::kStereo));
		third->setDevice (device.get (), true);
		auto* channel = FCast<KPXSynthChannel> (third->getOutputChannel (0));
		ASSERT_NE (channel, nullptr);
		int32 index = -1;
		EXPECT_EQ (channel->findSynthSlot (&index), third);
		// The index counts from 0 while the slot names in value paths count from 1, so index 2 is
		// "slot3" below.
		EXPECT_EQ (index, 2);
		UValue* edit = channel->getValueByPath ("editSynth");
		ASSERT_NE (edit, nullptr);
		EXPECT_EQ (edit, rack->getValueByPath ("slot3:edit"));

		auto loose = adoptPtr (new KPXSynthChannel (u"dummy", nullptr, 0));
		index = -1;
		EXPECT_EQ (loose->findSynthSlot (&index), nullptr);
		EXPECT_EQ (index, -1) << "the index is not written when no slot holds the channel";
		EXPECT_NE (loose->getValueByPath ("editSynth"), edit);
		// The slot gives up its device and pending work is finished while the mixer and root still
		// exist; the mixer is released only afterwards.
		third->setDevice (nullptr, true);
		rig.root->resumeAllPending ();
	}
	mixer->release ();
	rig.stop ();
}

TEST (SubmixChannels, GroupAndEffectReturnPlayThePlainSumOfTheirSenders)
{
	expectPlainSum (new KPXGroupChannel (u"Group 1", nullptr, 1));
	expectPlainSum (new KPXFxChannel (u"FX 1", nullptr, 1));
}

TEST (SubmixChannels, CreationDataShapesTheBusWithinBounds)
{
	struct Case
	{
		std::vector<int32> fields;
		int32 speakers;
	} cases[] = {
	    {{-2, 6}, 6},
	    {{-2, 2000000000}, KPXGroupChannel::kMaxCreationChannels}, // a stored count is bounded
	    {{-2, -5}, 0},
	    {{1}, 2},  // cut short: the count reads 0, the type stands (stereo)
	    {{}, 1},   // empty: type 0 (mono)
	};
	for (const Case& c : cases)
	{
		// Each case gets a new group, so an arrangement left by one case cannot make the next one
		// pass.
		auto group = adoptPtr (new KPXGroupChannel (u"Group 1", nullptr, 1));
		auto stream = adoptPtr (new FMemoryStream);
		for (int32 field : c.fields)
			stream->writeInt32 (field);
		group->applyCreationData (static_cast<FObject*> (stream.get ()));
		EXPECT_EQ (group->getInputBus ()->getInputConnection (0)->countSpeakers (), c.speakers)
		    << (c.fields.empty () ? 0 : c.fields[0]);
	}
	// An arrangement object: the group takes it, the effect return does not.
	ASpeakerArrangement surround;
	surround.setGenericChannels (5);
	auto group = adoptPtr (new KPXGroupChannel (u"Group 1", nullptr, 1));
	group->applyCreationData (static_cast<FObject*> (&surround));
	EXPECT_EQ (group->getInputBus ()->getInputConnection (0)->countSpeakers (), 5);
	auto fx = adoptPtr (new KPXFxChannel (u"FX 1", nullptr, 1));
	// The width is read beforehand, so the check holds whatever arrangement a new effect return
	// starts with.
	const int32 before = fx->getInputBus ()->getInputConnection (0)->countSpeakers ();
	fx->applyCreationData (static_cast<FObject*> (&surround));
	EXPECT_EQ (fx->getInputBus ()->getInputConnection (0)->countSpeakers (), before);
	fx->applyCreationData (nullptr);
}

TEST (SubmixChannels, BusesNamesKindsAndValues)
{
	auto group = adoptPtr (new KPXGroupChannel (u"Group 1", nullptr, 1));
	auto fx = adoptPtr (new KPXFxChannel (u"FX 1", nullptr, 1));
	auto synth = adoptPtr (new KPXSynthChannel (u"Synth", nullptr, 0));
	struct Row
	{
		// Borrowed from the pointers above, which outlive the rows.
		KPXChannel* channel;
		int32 kind;
		int32 busType;
		const char* busName;
		const char* className;
	} rows[] = {
	    {group.get (), KPXChannel::kGroupChannel, KpxBusType::kGroup, "Group 1", "KPXGroupChannel"},
	    {fx.get (), KPXChannel::kEffectChannel, KpxBusType::kEffectReturn, "FxBus", "KPXFxChannel"},
	    {synth.get (), KPXChannel::kSynthChannel, KpxBusType::kInstrument, "SynthChannel", "KPXSynthChannel"},
	};
	for (const Row& r : rows)
	{
		EXPECT_EQ (r.channel->getKind (), r.kind) << r.className;
		ASSERT_NE (r.channel->getInputBus (), nullptr) << r.className;
		EXPECT_EQ (r.channel->getInputBus (), r.channel->getOwnInputBus ());
		EXPECT_EQ (r.channel->getInputBus ()->getBusType (), r.busType);
		EXPECT_EQ (String (r.channel->getInputBus ()->getName ()), String (r.busName)) << r.className;
		EXPECT_TRUE (r.channel->isTypeOf (r.className, false));
		EXPECT_TRUE (r.channel->isTypeOf ("KPXChannel", true));
		EXPECT_EQ (r.channel->getValueByPath ("recordEnable"), nullptr);
		EXPECT_EQ (r.channel->getValueByPath ("monitor"), nullptr);
		// Creation by name uses the constructors' default arguments, so each kind must also cope
		// with no display name and no parent.
		auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName (r.className));
		EXPECT_TRUE (made) << r.className;
	}
	// Comes after the rows because they expect "FxBus": the name given to the constructor does not
	// reach the effect return's bus, while a later setDisplayName does.
	fx->setDisplayName (u"Reverb");
	EXPECT_EQ (String (fx->getInputBus ()->getName ()), String ("Reverb"));
	EXPECT_FALSE (fx->queryFeature ("hasTarget"));
	EXPECT_NE (synth->getValueByPath ("instAudioConnected"), nullptr);
}

TEST (SubmixChannels, AnInstrumentChannelsCopyHoldsItsOwnReferences)
{
	auto player = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName ("KpxOpFreezePlayer"));
	ASSERT_TRUE (player);
	CmObject* object = nullptr;
	ASSERT_EQ (player->queryInterface (CmObject::iid, (void**)&object), kResultOk);
	// queryInterface added a reference; it is given back at once, and player keeps the object
	// alive for the rest of the test.
	object->release ();
	auto synth = adoptPtr (new KPXSynthChannel (u"Synth", nullptr, 0));
	synth->setStoredFreezePlayer (object);
	UValue* proxy = synth->getValueByPath ("instAudioConnected");
	{
		auto copy = IPtr<PDeviceNode>::adopt (synth->clone ());
		EXPECT_EQ (copy->getValueByPath ("instAudioConnected"), proxy);
	} // the copy goes: what the original holds stays alive
	EXPECT_EQ (synth->getValueByPath ("instAudioConnected"), proxy);
	// Taking moves the channel's reference to the caller, so a second take finds nothing. This one
	// is released after the object has been written to the archive.
	CmObject* taken = synth->takeFreezePlayer ();
	EXPECT_EQ (taken, object);
	EXPECT_EQ (synth->takeFreezePlayer (), nullptr);

	// The binary form's freeze player: one that cannot be read back (this
	// one plays no file) and an archive without one leave none.
	FMemoryStream stream;
	{
		FSimpleArchive out (&stream, true);
		ASSERT_TRUE (out.writeObject (taken));
	}
	taken->release ();
	// Reading starts at the current position, which the writing left at the end.
	stream.rewind ();
	{
		FSimpleArchive in (&stream, false);
		// True is the answer even though no player results; the take that follows shows that none
		// was stored.
		EXPECT_TRUE (synth->readFreezePlayer (in));
	}
	EXPECT_EQ (synth->takeFreezePlayer (), nullptr);
	FMemoryStream empty;
	FSimpleArchive nothing (&empty, false);
	EXPECT_TRUE (synth->readFreezePlayer (nothing));
	EXPECT_EQ (synth->takeFreezePlayer (), nullptr);
}
