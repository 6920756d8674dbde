// A hosted plug-in that runs on two channels at most, in the insert slot of
// a 5.1 channel while the engine runs: the operator takes the plug-in's own
// stereo pair when the 5.1 shape is refused, so the front pair goes through
// the plug-in and the other four speakers around it, sample for sample,
// delayed by the plug-in's reported delay.
#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugintestsupport.h"
#include "plugins/hosting/slottestsupport.h"

#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/channelgraph.h"
#include "engine/testsupport/enginetestports.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

namespace {

struct InsertArrangementTest : plugtest::ModuleTest
{
};

} // namespace

TEST_F (InsertArrangementTest, AStereoPlugInOnAFiveOneChannelRunsOnTheFrontPairAndTheRestPassesAround)
{
	plugtest::SlotSeams seams;
	{
		const ASpeakerArrangement fiveOne (ASpeakerArrangement::k51);
		const int32 speakers = fiveOne.countSpeakers ();
		DrivenRootSetup setup;
		setup.inputPins = speakers;
		setup.outputPins = speakers;
		DrivenRoot rig (setup);
		KPXChannelConfig config;
		config.insertCount = 1;
		IPtr<KPXChannel> owner = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Surround", config));
		KpxProcessChannel* channel = owner->getProcessChannel ();
		std::vector<IPtr<DevicePort>> ports;
		rig.edit ();
		rig.root->addChild (channel);
		feedFromPin (rig, channel, fiveOne);
		auto* outputUnit = rig.own (new KpxProcessTiroxOutputs ("Out 5.1"));
		outputUnit->getOutputBus ()->applyArrangements (fiveOne, fiveOne);
		for (int32 s = 0; s < speakers; s++)
		{
			ports.push_back (adoptPtr (new DevicePort (rig.driver.getOutputBuffer (s))));
			outputUnit->getOutputBus ()->getPin (s)->connect (ports.back ()->unknown ());
		}
		rig.root->addChild (outputUnit);
		channel->setMainOutputTarget (outputUnit->getOutputBus ());
		rig.commit ();

		auto* slot = FCast<APluginSlot> (owner->getInsertFolder ()->getSlot (0));
		auto* hosted = plugtest::loadIntoSlot (slot, vdtestfx::gainId);
		ASSERT_NE (hosted, nullptr);
		rig.root->resumeAllPending ();
		KpxOpEffect* effect = slot->getEffectOperator ();
		ASSERT_NE (effect, nullptr);
		ASSERT_NE (effect->getInputConnection (0), nullptr);
		EXPECT_EQ (effect->getInputConnection (0)->countSpeakers (), 2) << "the plug-in's own pair";
		// Half gain on the plug-in's pair.
		KpxParamValue* gain = hosted->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
		ASSERT_NE (gain, nullptr);
		gain->setNormalized (0.5f);
		hosted->hostChange (gain);

		// The plug-in reports 32 samples of delay (it delays nothing itself):
		// the speakers around it wait as long, so all six stay aligned with
		// what the plug-in would deliver.
		EXPECT_EQ (effect->getDelay (), 32);
		rig.step (5);
		resetTrappedAllocations ();
		rig.step (3);
		EXPECT_EQ (countTrappedAllocations (), 0) << "the blocks allocate nothing";
		const int64 position = rig.lastBlock ();
		const ASpeakerArrangement* pair = effect->getInputConnection (0);
		for (int32 s = 0; s < speakers; s++)
		{
			const bool throughPlugIn = pair->hasSpeaker (fiveOne.getSpeakerType (s));
			const float* out = rig.driver.getOutputBuffer (s);
			int32 wrong = 0;
			for (int32 i = 0; i < rig.driver.getBlockSize (); i++)
			{
				const float through = 0.5f * TestDeviceDriver::counterSample (s, position + i);
				const float around = TestDeviceDriver::counterSample (s, position + i - effect->getDelay ());
				wrong += out[i] != (throughPlugIn ? through : around) ? 1 : 0;
			}
			EXPECT_EQ (wrong, 0) << "speaker " << s << (throughPlugIn ? " through the plug-in" : " around it");
		}

		slot->removePlugin ();
		rig.edit ();
		channel->setMainOutputTarget (nullptr);
		rig.root->removeChild (channel);
		rig.root->removeChild (outputUnit);
		rig.commit ();
		owner = nullptr;
		rig.stop ();
	}
}

// A hosted insert that runs at half gain, its channel stored, then restored
// the ways the program restores a mix: onto the same running channel as
// "Load All Mixer Settings" and a track's settings do (the inserts emptied
// first, the old plug-in taken out of the chain before it goes), and onto a
// new channel as a reopened project does. Each time the restored plug-in's
// operator is enabled and its samples are halved.
TEST_F (InsertArrangementTest, ARestoredInsertRunsInItsChannelAgain)
{
	plugtest::SlotSeams seams;
	KPXChannelConfig config;
	config.insertCount = 1;
	FAttributes stored;
	{
		DrivenRoot rig;
		ChannelIntoDevice chain (rig, config);
		auto* slot = FCast<APluginSlot> (chain.owner->getInsertFolder ()->getSlot (0));
		auto* hosted = plugtest::loadIntoSlot (slot, vdtestfx::gainId);
		ASSERT_NE (hosted, nullptr);
		KpxParamValue* gain = hosted->findParameterValue (KpxCtrlEffect::kFirstPluginTag);
		ASSERT_NE (gain, nullptr);
		gain->setNormalized (0.5f);
		hosted->hostChange (gain);
		rig.root->resumeAllPending ();
		rig.step (4);
		ASSERT_TRUE (chain.lastBlockIs (0.5f)) << "the insert as loaded";
		ASSERT_TRUE (chain.owner->storeAttributes (stored));

		for (int32 mode : {KPXChannel::kDeviceRestore, KPXChannel::kTrackSettings})
		{
			SCOPED_TRACE (mode);
			stored.resetCursors ();
			EXPECT_TRUE (chain.owner->loadAttributesMode (stored, mode));
			rig.root->resumeAllPending ();
			KpxOpEffect* effect = slot->getEffectOperator ();
			ASSERT_NE (effect, nullptr);
			EXPECT_TRUE (slot->isOn () && effect->isEnabled ()) << "the restored operator is enabled";
			rig.step (4);
			EXPECT_TRUE (chain.lastBlockIs (0.5f)) << "the restored insert halves the samples";
		}
		slot->removePlugin ();
	}
	{
		DrivenRoot rig;
		ChannelIntoDevice chain (rig, config);
		stored.resetCursors ();
		EXPECT_TRUE (chain.owner->loadAttributesMode (stored, KPXChannel::kFullRestore));
		rig.root->resumeAllPending ();
		auto* slot = FCast<APluginSlot> (chain.owner->getInsertFolder ()->getSlot (0));
		ASSERT_NE (slot, nullptr);
		KpxOpEffect* effect = slot->getEffectOperator ();
		ASSERT_NE (effect, nullptr);
		EXPECT_TRUE (slot->isOn () && effect->isEnabled ()) << "the reopened insert's operator is enabled";
		rig.step (4);
		EXPECT_TRUE (chain.lastBlockIs (0.5f)) << "the reopened insert halves the samples";
		slot->removePlugin ();
	}
}
