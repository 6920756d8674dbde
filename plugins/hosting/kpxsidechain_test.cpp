// A hosted plug-in with a side-chain input in a channel's insert slot: its
// operator gets a side-chain bus that another channel routes into, and while
// the engine runs the plug-in is keyed by that channel, sample for sample;
// switching "activateSidechain" off gates it shut. The blocks allocate
// nothing.
#include "plugins/hosting/kpxctrleffect.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"
#include "plugins/hosting/plugintestsupport.h"
#include "plugins/hosting/slottestsupport.h"

#include "mixer/aslotfolder.h"
#include "engine/testsupport/allocationtrap.h"
#include "mixer/testsupport/channelgraph.h"

#include <cmath>

using namespace EngineTest;

namespace {

struct SideChainTest : plugtest::ModuleTest
{
};

} // namespace

TEST_F (SideChainTest, AChannelKeysAHostedPlugInThroughItsSideChainBus)
{
	plugtest::SlotSeams seams;
	{
		DrivenRootSetup setup;
		setup.inputPins = 2;
		setup.outputPins = 1;
		DrivenRoot rig (setup);
		KPXChannelConfig config;
		config.insertCount = 1;
		ChannelIntoDevice graph (rig, config);
		auto* slot = FCast<APluginSlot> (graph.owner->getInsertFolder ()->getSlot (0));
		auto* hosted = plugtest::loadIntoSlot (slot, vdtestfx::sideChainId);
		ASSERT_NE (hosted, nullptr);
		rig.root->resumeAllPending ();
		KpxOpEffect* effect = slot->getEffectOperator ();
		ASSERT_NE (effect, nullptr);
		ASSERT_EQ (effect->countSideChainBuses (), 1);
		KpxOpBus* key = effect->getSideChainBus (0);
		EXPECT_FALSE (effect->isSideChainActive ());

		UValue* activate = hosted->getValueByPath ("activateSidechain");
		ASSERT_NE (activate, nullptr);
		activate->setValueAndNotify (1);
		rig.root->resumeAllPending ();
		EXPECT_TRUE (effect->isSideChainActive ());

		IPtr<KPXChannel> keyOwner =
		    adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Key", KPXChannelConfig ()));
		KpxProcessChannel* keyChannel = keyOwner->getProcessChannel ();
		rig.edit ();
		rig.root->addChild (keyChannel);
		feedFromPin (rig, keyChannel, genericArrangement (1), 1);
		keyChannel->setMainOutputTarget (key);
		rig.commit ();

		rig.step (6);
		resetTrappedAllocations ();
		rig.step (3);
		EXPECT_EQ (countTrappedAllocations (), 0);
		// Each output sample is the main input's times the key's (times one
		// constant: the key's way into the bus).
		const int64 position = rig.lastBlock ();
		const float* out = rig.driver.getOutputBuffer (0);
		const double first = out[1] / (double (TestDeviceDriver::counterSample (0, position + 1)) *
		                               TestDeviceDriver::counterSample (1, position + 1));
		EXPECT_GT (first, 0.1);
		int32 wrong = 0;
		for (int32 i = 1; i < rig.driver.getBlockSize (); i++)
		{
			double product = double (TestDeviceDriver::counterSample (0, position + i)) *
			                 TestDeviceDriver::counterSample (1, position + i);
			wrong += std::fabs (out[i] - product * first) > 1e-3 * std::fabs (product * first) ? 1 : 0;
		}
		EXPECT_EQ (wrong, 0);

		// Switched off: the key input is silent and the gate shut.
		activate->setValueAndNotify (0);
		rig.root->resumeAllPending ();
		rig.step (3);
		EXPECT_EQ (rig.driver.getOutputBuffer (0)[7], 0.f);

		rig.edit ();
		keyChannel->setMainOutputTarget (nullptr);
		rig.root->removeChild (keyChannel);
		rig.commit ();
		slot->removePlugin ();
	}
}
