// The effect operator's kept tables of bus 0: after every change of the
// buffer sets, the tables or the buses, what a block reads through
// getMainInputs and getMainOutputs is what getInputs (0) and getOutputs (0)
// answer, and its kept channel counts are the node's.
#include "engine/operators/kpxopeffect.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace EngineTest;

namespace {

/** A stereo effect resolved in a unit of an active root. */
struct StereoEffect
{
	KpxProcessRoot* root = new KpxProcessRoot;
	NodeOwner owner;
	KpxOpEffect* effect = nullptr;

	explicit StereoEffect (const char* name)
	{
		root->activate ();
		root->resumeAllPending ();
		auto* unit = owner.own (new ChainUnit);
		root->addChild (unit);
		effect = owner.own (new KpxOpEffect (name));
		unit->addChild (effect);
		effect->applyArrangements (genericArrangement (2), genericArrangement (2));
		effect->resolveBuffers (nullptr);
	}
	~StereoEffect () { root->release (); }
};

} // namespace

TEST (EffectMainTables, FollowEverySetSwitchTableAndBusChange)
{
	StereoEffect made ("insert");
	KpxOpEffect* effect = made.effect;

	struct Step
	{
		const char* what;
		std::function<void ()> change;
	};
	const std::vector<Step> steps = {
	    {"resolved", [] {}},
	    {"three buffer sets", [&] { effect->setBufferCount (3); }},
	    {"set 2", [&] { effect->setBufferIndex (2); }},
	    {"set 1", [&] { effect->setBufferIndex (1); }},
	    {"set 1 again", [&] { effect->setBufferIndex (1); }},
	    {"resolved in set 1", [&] { effect->resolveBuffers (nullptr); }},
	    {"reshaped", [&] {
		     effect->applyArrangements (genericArrangement (1), genericArrangement (4));
		     effect->resolveBuffers (nullptr);
	     }},
	    {"freed", [&] { effect->freeBuffers (); }},
	    {"made again", [&] {
		     effect->allocateBuffers ();
		     effect->selectBuffers ();
	     }},
	    {"a second input bus", [&] {
		     effect->setInputBusCount (2);
		     effect->setInputArrangement (0, genericArrangement (2));
		     effect->resolveBuffers (nullptr);
	     }},
	    {"one buffer set", [&] {
		     effect->setBufferCount (1);
		     effect->setBufferIndex (0);
	     }},
	    {"bus 0 reshaped, not resolved", [&] { effect->setInputArrangement (0, genericArrangement (3)); }},
	    {"outputs reshaped and resolved", [&] {
		     effect->setOutputArrangement (0, genericArrangement (1));
		     effect->resolveBuffers (nullptr);
	     }},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.what);
		// Read once before the change, so a stale keep would show.
		(void)effect->getMainInputs ();
		step.change ();
		EXPECT_EQ (effect->getMainInputs (), effect->getInputs (0));
		EXPECT_EQ (effect->getMainOutputs (), effect->getOutputs (0));
		EXPECT_EQ (effect->getMainInputChannels (), effect->getInputChannels ());
		EXPECT_EQ (effect->getMainOutputChannels (), effect->getOutputChannels ());
	}
}

TEST (EffectMainTables, BlockRootFollowsEveryMoveInTheTree)
{
	// What a full block asks for the block's time: the root the operator
	// hangs under, as getProcessRoot answers, through every move.
	KpxProcessRoot* root = new KpxProcessRoot;
	NodeOwner owner;
	auto* unit = owner.own (new ChainUnit);
	auto* effect = owner.own (new KpxOpEffect ("insert"));
	unit->addChild (effect);
	EXPECT_EQ (effect->getBlockRoot (), nullptr);
	root->addChild (unit);
	EXPECT_EQ (effect->getBlockRoot (), root);
	unit->removeChild (effect);
	EXPECT_EQ (effect->getBlockRoot (), nullptr);
	EXPECT_EQ (effect->getBlockRoot (), effect->getProcessRoot ());
	unit->addChild (effect);
	EXPECT_EQ (effect->getBlockRoot (), root);
	EXPECT_EQ (effect->getBlockRoot (), effect->getProcessRoot ());
	root->release ();
}

// A hosted plug-in whose device says it passes every sample through is not
// called: the block's outputs are its inputs bit for bit. Once it no longer
// passes through, or where its buses differ (its block would fill the extra
// outputs), the plug-in runs again.
TEST (EffectPassingThrough, CopiesTheBlockWithoutCallingThePlugIn)
{
	struct CountingClient : IKpxEffectClient
	{
		int32 calls = 0;
		void processEffect (KpxOpEffect& op) override
		{
			calls++;
			for (int32 c = 0; c < op.getMainOutputChannels (); c++)
				std::fill (op.getMainOutputs ()[c], op.getMainOutputs ()[c] + op.getBlockSize (), 0.5f);
			op.setOutputSilence (false);
		}
	};
	StereoEffect made ("compressor");
	KpxOpEffect* effect = made.effect;
	CountingClient client;
	effect->setClient (&client);
	const int32 frames = effect->getBlockSize ();
	ASSERT_GT (frames, 0);
	ASSERT_NE (effect->getMainInputs ()[0], effect->getMainOutputs ()[0]);

	// Odd values (a denormal, a negative zero) that any gain of 1 computed
	// through a power would still have to keep.
	auto fill = [&] {
		for (int32 c = 0; c < 2; c++)
			for (int32 i = 0; i < frames; i++)
				effect->getMainInputs ()[c][i] = i % 3 == 0 ? 1e-40f : i % 3 == 1 ? -0.0f : 0.25f * float (c + 1);
	};
	auto sameBits = [&] {
		for (int32 c = 0; c < 2; c++)
			if (std::memcmp (effect->getMainInputs ()[c], effect->getMainOutputs ()[c], sizeof (float) * frames) != 0)
				return false;
		return true;
	};

	fill ();
	EXPECT_TRUE (effect->process ());
	EXPECT_EQ (client.calls, 1) << "not passing through: the plug-in runs";

	effect->setPassingThrough (true);
	fill ();
	effect->setInputSilent (0);
	EXPECT_TRUE (effect->process ());
	EXPECT_EQ (client.calls, 1) << "passing through: no call";
	EXPECT_TRUE (sameBits ());
	EXPECT_TRUE (effect->isOutputSilent (0)) << "a silent input stays silent";
	fill ();
	EXPECT_TRUE (effect->process ());
	EXPECT_EQ (client.calls, 1);
	EXPECT_TRUE (sameBits ());
	EXPECT_FALSE (effect->isOutputSilent (0));

	effect->setPassingThrough (false);
	EXPECT_TRUE (effect->process ());
	EXPECT_EQ (client.calls, 2) << "passing through ended: the plug-in runs again";

	// Mono in, stereo out: the plug-in's block is the one that knows the
	// second output.
	effect->setPassingThrough (true);
	effect->applyArrangements (genericArrangement (1), genericArrangement (2));
	effect->resolveBuffers (nullptr);
	EXPECT_TRUE (effect->process ());
	EXPECT_EQ (client.calls, 3);
	effect->setClient (nullptr);
}
