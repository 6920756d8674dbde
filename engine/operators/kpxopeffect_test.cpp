// The effect operator's kept tables of bus 0: after every change of the
// buffer sets, the tables or the buses, what a block reads through
// getMainInputs and getMainOutputs is what getInputs (0) and getOutputs (0)
// answer, and its kept channel counts are the node's.
#include "engine/operators/kpxopeffect.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace EngineTest;

TEST (EffectMainTables, FollowEverySetSwitchTableAndBusChange)
{
	KpxProcessRoot* root = new KpxProcessRoot;
	root->activate ();
	root->resumeAllPending ();
	NodeOwner owner;
	auto* unit = owner.own (new ChainUnit);
	root->addChild (unit);
	auto* effect = owner.own (new KpxOpEffect ("insert"));
	unit->addChild (effect);
	effect->applyArrangements (genericArrangement (2), genericArrangement (2));
	effect->resolveBuffers (nullptr);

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
	root->release ();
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
