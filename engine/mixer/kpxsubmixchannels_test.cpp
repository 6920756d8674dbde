// Group, effect-return and instrument channels: a group (and an effect
// return) built directly plays the plain sum of the channels routed to its
// bus while the engine runs; creation data shapes the bus within bounds;
// names follow the channel; an instrument channel's copy holds its own
// references.
#include "engine/mixer/kpxsubmixchannels.h"

#include "engine/bus/kpxopbus.h"
#include "engine/testsupport/allocationtrap.h"
#include "engine/testsupport/channelgraph.h"

#include "audio/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "storage/fmemorystream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace EngineTest;

namespace {

/** Creation data as a device track hands it over: int32 fields. */
IPtr<FMemoryStream> creationData (std::initializer_list<int32> fields)
{
	// Fields go out back to back, and nothing rewinds the stream afterwards; an empty list gives
	// an empty stream.
	auto stream = adoptPtr (new FMemoryStream);
	for (int32 field : fields)
		stream->writeInt32 (field);
	return stream;
}

/** A submix channel into output pin 0, fed by two audio channels from input
 * pins 0 and 1. */
void expectPlainSum (KPXGroupChannel* submix)
{
	DrivenRootSetup setup;
	setup.inputPins = 2;
	setup.outputPins = 1;
	DrivenRoot rig (setup);
	// The caller passes in a fresh object and this takes over its reference. Declared after the
	// rig, it also goes before the rig when an ASSERT returns early.
	IPtr<KPXGroupChannel> owner = adoptPtr (submix);
	// A first field of -2 makes the second one the speaker count, so the bus gets a single speaker
	// and matches the mono senders and output below.
	auto data = creationData ({-2, 1});
	submix->applyCreationData (static_cast<FObject*> (data.get ()));
	KpxOpBus* bus = submix->getInputBus ();
	ASSERT_NE (bus, nullptr);
	ASSERT_EQ (bus->getInputConnection (0)->countSpeakers (), 1);

	auto port = adoptPtr (new DevicePort (rig.driver.getOutputBuffer (0)));
	ASpeakerArrangement mono = genericArrangement (1);
	// From here to the commit the graph is only being built: submix into the output unit, each
	// sender into the submix's bus. The blocks stepped afterwards run the finished graph.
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
		// The vector holds the channels' references; the root gets only their process channels, so
		// the senders must stay in it until those are out of the graph.
		senders.push_back (adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig ())));
		KpxProcessChannel* sender = senders.back ()->getProcessChannel ();
		rig.root->addChild (sender);
		feedFromPin (rig, sender, mono, pin);
		sender->setMainOutputTarget (bus);
	}
	rig.commit ();
	// The first six blocks may allocate and settle; the trap is then reset, so the zero below
	// covers just the three blocks that follow.
	rig.step (6);
	resetTrappedAllocations ();
	rig.step (3);
	EXPECT_EQ (countTrappedAllocations (), 0);
	// Sample i is expected to be counter 0 plus counter 1 at position + i, so a lost, doubled or
	// scaled sender shows up.
	const int64 position = rig.lastBlock ();
	int32 wrong = 0;
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
	{
		float sum = TestDeviceDriver::counterSample (0, position + i) + TestDeviceDriver::counterSample (1, position + i);
		// The tolerance is 0.001 of the sum: a sum of 2000 may be off by 2, while a sum of 0 has
		// to come out exactly.
		wrong += std::fabs (rig.driver.getOutputBuffer (0)[i] - sum) > 1e-3f * std::fabs (sum) ? 1 : 0;
	}
	EXPECT_EQ (wrong, 0) << submix->getClassName ();

	// Links go before units: each sender lets go of the bus before it leaves the root, and the
	// submix follows once nothing feeds it. The commit comes before the references are dropped, so
	// the graph no longer holds the units when they go.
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

} // namespace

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
		// A new group for every case, so a row that leaves the bus alone can't pass on the shape
		// of the row before.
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
		// Only the group's bus starts with the name given to the constructor; the other two start
		// with texts of their own, FxBus and SynthChannel.
		EXPECT_EQ (String (r.channel->getInputBus ()->getName ()), String (r.busName)) << r.className;
		EXPECT_TRUE (r.channel->isTypeOf (r.className, false));
		EXPECT_TRUE (r.channel->isTypeOf ("KPXChannel", true));
		EXPECT_EQ (r.channel->getValueByPath ("recordEnable"), nullptr);
		EXPECT_EQ (r.channel->getValueByPath ("monitor"), nullptr);
		auto made = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstanceByName (r.className));
		EXPECT_TRUE (made) << r.className;
	}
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
	// queryInterface added a reference; with it released here, object stays valid through player,
	// which lives to the end of the test.
	object->release ();
	auto synth = adoptPtr (new KPXSynthChannel (u"Synth", nullptr, 0));
	synth->setStoredFreezePlayer (object);
	// The value's address is kept to compare: the copy must answer with the same object, and the
	// original must still do so after the copy is destroyed.
	UValue* proxy = synth->getValueByPath ("instAudioConnected");
	{
		auto copy = IPtr<PDeviceNode>::adopt (synth->clone ());
		EXPECT_EQ (copy->getValueByPath ("instAudioConnected"), proxy);
	} // the copy goes: what the original holds stays alive
	EXPECT_EQ (synth->getValueByPath ("instAudioConnected"), proxy);
	// Taking empties the slot, so the second take gives null, and the reference handed out is the
	// caller's to release.
	CmObject* taken = synth->takeFreezePlayer ();
	EXPECT_EQ (taken, object);
	EXPECT_EQ (synth->takeFreezePlayer (), nullptr);
	taken->release ();
}
