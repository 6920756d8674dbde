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
#include "mixer/testsupport/storedmixerbytes.h"
#include "ui/app/uapplication.h"

#include <gtest/gtest.h>

#include <vector>

using namespace EngineTest;

namespace {

struct InsertArrangementTest : plugtest::ModuleTest
{
	/** The gain plug-in loaded into the channel's first insert, its gain
	 * edited to a half and taken by the channel; null when it did not load. */
	static KpxCtrlInternalEffect* loadHalvingInsert (DrivenRoot& rig, ChannelIntoDevice& chain, APluginSlot*& slot)
	{
		slot = FCast<APluginSlot> (chain.owner->getInsertFolder ()->getSlot (0));
		auto* hosted = plugtest::loadIntoSlot (slot, vdtestfx::gainId);
		KpxParamValue* gain = hosted ? hosted->findParameterValue (KpxCtrlEffect::kFirstPluginTag) : nullptr;
		if (!gain)
			return nullptr;
		gain->setNormalized (0.5f);
		hosted->hostChange (gain);
		rig.root->resumeAllPending ();
		rig.step (4);
		return hosted;
	}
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
		APluginSlot* slot = nullptr;
		ASSERT_NE (loadHalvingInsert (rig, chain, slot), nullptr);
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

// An installed plug-in that refuses to start when a project opens (its
// initialization fails: a licence gone) keeps what the project stored for
// it: the next save writes the same bytes, the user is told once with the
// plug-in and the channel named, and a later start gets the settings.
TEST_F (InsertArrangementTest, AnInsertThatRefusesToStartAtTheOpenKeepsItsStoredStateAndSaysSo)
{
	plugtest::SlotSeams seams;
	KPXChannelConfig config;
	config.insertCount = 1;
	FAttributes stored;
	{
		DrivenRoot rig;
		ChannelIntoDevice chain (rig, config);
		APluginSlot* slot = nullptr;
		ASSERT_NE (loadHalvingInsert (rig, chain, slot), nullptr);
		ASSERT_TRUE (chain.owner->storeAttributes (stored));
		slot->removePlugin ();
	}
	const std::vector<uint8> saved = EngineTest::busIdsMasked (EngineTest::storedBytesOf (stored));

	struct Collecting : UApplication
	{
		Collecting () : UApplication (1, "Refusal Test") { setCollectWarnings (true); }
	} application;
	// Every gain processor made from here on refuses its initialization,
	// until the prober (loaded before) allows it again.
	using Probe = vdtestfx::ITestProbe;
	auto prober = IPtr<KpxCtrlInternalEffect>::adopt (new KpxCtrlInternalEffect);
	ASSERT_TRUE (prober->loadPlugin (vdtestfx::gainId, nullptr));
	ASSERT_EQ (probe (prober->getInstance ()->getComponent (), Probe::kFailInitializes), 1);
	struct Allow
	{
		KpxCtrlInternalEffect* prober;
		~Allow () { probe (prober->getInstance ()->getComponent (), Probe::kAllowInitializes); }
	} allow {prober.get ()};

	DrivenRoot rig;
	ChannelIntoDevice chain (rig, config);
	auto* slot = FCast<APluginSlot> (chain.owner->getInsertFolder ()->getSlot (0));
	ASSERT_NE (slot, nullptr);
	stored.resetCursors ();
	EXPECT_TRUE (chain.owner->loadAttributesMode (stored, KPXChannel::kFullRestore));
	rig.root->resumeAllPending ();
	auto* device = FCast<KpxCtrlInternalEffect> (static_cast<FObject*> (slot->getSlotDevice ()));
	ASSERT_NE (device, nullptr) << "the slot keeps the device of the plug-in that did not start";
	EXPECT_FALSE (device->isPluginLoaded ());
	EXPECT_TRUE (device->queryPluginStartFailed ());
	ASSERT_EQ (application.countWarnings (), 1);
	EXPECT_EQ (String (application.getWarning (0)).text8 (), std::string ("The plug-in \"Test Gain\" could not be started "
	                                                                     "for Insert 1 Channel \"Audio 1\"; it is unloaded "
	                                                                     "and its settings are kept."));

	// Saved again (as a set and through the straight writer): the same bytes.
	FAttributes again;
	ASSERT_TRUE (chain.owner->storeAttributes (again));
	EXPECT_EQ (EngineTest::busIdsMasked (EngineTest::storedBytesOf (again)), saved);
	FAttributes direct;
	ASSERT_TRUE (device->storeAttributes (direct));
	EXPECT_EQ (plugtest::straightStateBytes (*device), EngineTest::storedBytesOf (direct));
	// Deactivated and tried again while it still refuses, the state stays;
	// once it may start, it starts with it.
	ASSERT_TRUE (device->suspendPlugin ());
	EXPECT_FALSE (device->resumePlugin ());
	FAttributes still;
	ASSERT_TRUE (chain.owner->storeAttributes (still));
	EXPECT_EQ (EngineTest::busIdsMasked (EngineTest::storedBytesOf (still)), saved);
	ASSERT_EQ (probe (prober->getInstance ()->getComponent (), Probe::kAllowInitializes), 1);
	ASSERT_TRUE (device->resumePlugin ());
	EXPECT_FALSE (device->queryPluginStartFailed ());
	FMemoryStream state;
	ASSERT_TRUE (device->storeComponentState (&state));
	EXPECT_EQ (plugtest::storedGain (state), 0.5);
	slot->removePlugin ();
}
