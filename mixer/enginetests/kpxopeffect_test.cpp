// The effect operator's side chains: a plug-in with a side-chain input gets
// a bus of its own that another channel routes into, keying the plug-in
// while the engine runs; switched off, or with a silent key, the plug-in
// sees its side-chain input silent. The blocks allocate nothing.
#include "engine/operators/kpxopeffect.h"

#include "mixer/aslotfolder.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/channelgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace {

/** A key gate: bus 0 times side-chain input 1 (0 while the key is silent);
 * one mono side-chain input. */
class KeyedPlugin : public IKpxEffectClient, public IKpxEffectPreparer
{
public:
	/** Audio thread: no allocation, no lock, no system call. */
	void processEffect (KpxOpEffect& op) override
	{
		float* const* in = op.getInputs (0);
		float* const* key = op.getInputs (1);
		float* const* out = op.getOutputs (0);
		const bool silent = op.isSideChainSilent () || !key;
		for (int32 c = 0; in && out && c < std::min (op.getInputChannels (), op.getOutputChannels ()); c++)
			for (int32 i = 0; i < op.getBlockSize (); i++)
				out[c][i] = silent ? 0.f : in[c][i] * key[0][i];
		silentBlocks += silent ? 1 : 0;

		op.setOutputSilence (false);
	}
	void prepareEffect (KpxOpEffect&, int32, double) override {}
	int32 countSideChainInputs (KpxOpEffect&) override { return inputs; }
	bool getSideChainArrangement (KpxOpEffect&, int32 index, ASpeakerArrangement& arrangement) override
	{
		if (index == 0)
			arrangement.setType (0); // mono
		else
			arrangement.setGenericChannels (6);
		return true;
	}
	bool activateSideChainInput (KpxOpEffect&, int32 index, bool on) override
	{
		activated[index & 1] = on;
		return true;
	}
	int32 inputs = 1;
	bool activated[2] = {false, false};
	std::atomic<int32> silentBlocks {0};
};

/** The key gate in insert 0 of a channel into device output 0 (input pins
 * 0 and 1); it leaves the slot again as it goes. */
struct GatedChannel
{
	static DrivenRootSetup twoInputsOneOutput ()
	{
		DrivenRootSetup setup;
		setup.inputPins = 2;
		setup.outputPins = 1;
		return setup;
	}
	static KPXChannelConfig oneInsert ()
	{
		KPXChannelConfig config;
		config.insertCount = 1;
		return config;
	}
	DrivenRoot rig {twoInputsOneOutput ()};
	KPXChannelConfig config = oneInsert ();
	ChannelIntoDevice graph {rig, config};
	KeyedPlugin plugin;
	KpxOpEffect* effect = rig.own (new KpxOpEffect ("Gate"));
	ASlot* slot = graph.owner->getInsertFolder () ? graph.owner->getInsertFolder ()->getSlot (0) : nullptr;

	GatedChannel ()
	{
		effect->setPreparer (&plugin);
		effect->setClient (&plugin);
		if (!slot)
			return;
		slot->setEffectOperator (effect);
		slot->setOn (true);
		slot->changed (ASlotChange::kPluginAssigned);
	}
	~GatedChannel ()
	{
		if (!slot)
			return;
		slot->changed (ASlotChange::kPluginRemoved);
		slot->setEffectOperator (nullptr);
	}
};

} // namespace

TEST (EffectSideChain, AnotherChannelKeysThePlugInThroughItsSideChainBus)
{
	GatedChannel gated;
	ASSERT_TRUE (gated.slot);
	DrivenRoot& rig = gated.rig;
	KeyedPlugin& plugin = gated.plugin;
	KpxOpEffect* effect = gated.effect;

	// The side chain, made and switched in a graph edit.
	rig.edit ();
	ASSERT_EQ (effect->createSideChainBuses (), 1);
	KpxOpBus* key = effect->getSideChainBus (0);
	ASSERT_TRUE (key);
	EXPECT_EQ (key->getBusType (), KpxBusType::kSideChain);
	EXPECT_GE (key->getBusId (), 4000000);
	EXPECT_EQ (key->getBusFlags () & 1, 0); // not yet a routing target
	EXPECT_EQ (String (key->getName ()), String ("Gate [Mono]"));
	EXPECT_EQ (effect->getLatency (), 0xFFFFFFFFu); // a key may open it any time
	EXPECT_TRUE (effect->setSideChainActive (true));
	EXPECT_TRUE (plugin.activated[0]);
	EXPECT_EQ (key->getBusFlags () & 1, 1);

	// The key channel: input pin 1 into a channel of its own, its main
	// output into the side-chain bus.
	IPtr<KPXChannel> keyOwner = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Key", KPXChannelConfig ()));
	KpxProcessChannel* keyChannel = keyOwner->getProcessChannel ();
	rig.root->addChild (keyChannel);
	feedFromPin (rig, keyChannel, genericArrangement (1), 1);
	keyChannel->setMainOutputTarget (key);
	rig.commit ();

	rig.step (6);
	resetTrappedAllocations ();
	const int32 silentBefore = plugin.silentBlocks;
	rig.step (4);
	EXPECT_EQ (countTrappedAllocations (), 0);
	EXPECT_EQ (plugin.silentBlocks, silentBefore);
	int64 position = rig.lastBlock ();
	const float* out = rig.driver.getOutputBuffer (0);
	int32 wrong = 0;
	for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
	{
		float expected = TestDeviceDriver::counterSample (0, position + i) * TestDeviceDriver::counterSample (1, position + i);
		wrong += std::fabs (out[i] - expected) > 1e-6f ? 1 : 0;
	}
	EXPECT_EQ (wrong, 0);

	// Switched off: the inputs from 1 on are unlinked and the plug-in sees
	// its key silent.
	rig.edit ();
	EXPECT_FALSE (effect->setSideChainActive (false));
	EXPECT_FALSE (plugin.activated[0]);
	rig.commit ();
	rig.step (4);
	EXPECT_GT (plugin.silentBlocks, silentBefore);
	EXPECT_EQ (rig.driver.getOutputBuffer (0)[5], 0.f);

	// Taken away: the channel routed into the bus lets go of it.
	rig.edit ();
	keyChannel->setMainOutputTarget (nullptr);
	EXPECT_TRUE (effect->removeSideChainBus ());
	EXPECT_EQ (effect->countSideChainBuses (), 0);
	EXPECT_FALSE (effect->setSideChainActive (true)); // no bus: stays off
	rig.root->removeChild (keyChannel);
	rig.commit ();
}

TEST (EffectSideChain, BusesFollowThePlugInsInputsAndNames)
{
	KeyedPlugin plugin;
	plugin.inputs = 2;
	auto effect = adoptPtr (new KpxOpEffect ("Comp"));
	effect->setPreparer (&plugin);
	ASSERT_EQ (effect->createSideChainBuses (), 2);
	EXPECT_EQ (effect->countInputBuses (), 3);
	EXPECT_EQ (effect->getSideBusCount (), 2);
	// Mono and six speakers carry their arrangement's name; renaming the
	// effect renames them.
	effect->setName ("Duck");
	EXPECT_EQ (String (effect->getSideChainBus (0)->getName ()), String ("Duck [Mono]"));
	EXPECT_NE (String (effect->getSideChainBus (1)->getName ()), String ("Duck"));
	// Made again: the old ones go first.
	plugin.inputs = 1;
	EXPECT_EQ (effect->createSideChainBuses (), 1);
	EXPECT_EQ (effect->countSideChainBuses (), 1);
	EXPECT_TRUE (effect->removeSideChainBus ());
	EXPECT_FALSE (effect->removeSideChainBus ());
	EXPECT_FALSE (effect->activateSideChainBus (0, true));
}

// The side-chain bus taken away (or made again) while another channel's
// send still keys it: the send lets go of the bus in the same edit, and
// the engine runs on without it.
TEST (EffectSideChain, ABusTakenAwayWhileAChannelKeysItLeavesNoSenderOnIt)
{
	for (bool madeAgain : {false, true})
	{
		SCOPED_TRACE (madeAgain ? "made again" : "removed");
		GatedChannel gated;
		ASSERT_TRUE (gated.slot);
		DrivenRoot& rig = gated.rig;
		KpxOpEffect* effect = gated.effect;
		rig.edit ();
		ASSERT_EQ (effect->createSideChainBuses (), 1);
		EXPECT_TRUE (effect->setSideChainActive (true));
		KPXChannelConfig keyConfig;
		keyConfig.sendCount = 1;
		IPtr<KPXChannel> keyOwner = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Key", keyConfig));
		KpxProcessChannel* keyChannel = keyOwner->getProcessChannel ();
		rig.root->addChild (keyChannel);
		feedFromPin (rig, keyChannel, genericArrangement (1), 1);
		keyChannel->setMainOutputTarget (nullptr);
		keyChannel->setSendTarget (0, effect->getSideChainBus (0));
		rig.commit ();
		ASSERT_EQ (keyChannel->getSendTarget (0), effect->getSideChainBus (0));
		rig.step (6);

		rig.edit ();
		if (madeAgain)
			EXPECT_EQ (effect->createSideChainBuses (), 1);
		else
			EXPECT_TRUE (effect->removeSideChainBus ());
		rig.commit ();
		EXPECT_EQ (keyChannel->getSendTarget (0), nullptr);
		rig.step (6);
		rig.edit ();
		rig.root->removeChild (keyChannel);
		rig.commit ();
	}
}
