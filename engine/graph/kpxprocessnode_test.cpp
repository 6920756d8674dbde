#include "engine/graph/kpxprocessnode.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/fthread.h"
#include "core/iptr.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace
{
/** An operator that offers a write buffer for its input and can be told
 * whether it wants its input. */
class OfferingOperator : public KpxOperator
{
public:
	explicit OfferingOperator (int32 channels) : KpxOperator ("offering")
	{
		setInputArrangement (0, genericArrangement (channels));
		setOutputArrangement (0, genericArrangement (channels));
	}
	float* getInputWriteBuffer (int32 bus, int32 speaker) override { return offer; }
	bool isInputWanted (int32 bus, int32 speaker) override { return wanted; }
	float* offer = nullptr;
	bool wanted = true;
};

/** An operator that counts the fades it gets; it takes fades when asked. */
class FadeCounter : public KpxOperator
{
public:
	explicit FadeCounter (bool takes) : KpxOperator ("fades")
	{
		if (takes)
			takeFades ();
	}
	void fadeIn () override { ins++; }
	void fadeOut () override { outs++; }
	int32 ins = 0, outs = 0;
};

/** A unit that does nothing with fades itself. */
class QuietUnit : public KpxProcessUnit
{
public:
	QuietUnit () : KpxProcessUnit ("quiet") {}
};

struct GraphFixture : ::testing::Test, NodeOwner
{
	KpxProcessRoot* root = new KpxProcessRoot;

	void SetUp () override
	{
		root->activate ();
		root->resumeAllPending ();
		root->endGraphEdit (); // the edit a root is born in
	}
	void TearDown () override
	{
		root->release ();
		nodes.clear ();
	}
};
} // namespace

TEST_F (GraphFixture, AddingAChildTwiceKeepsOneEntryAndANullChildIsRefused)
{
	auto* unit = own (new ChainUnit);
	auto* first = own (new GainOperator (1, 1));
	auto* second = own (new GainOperator (1, 1));
	EXPECT_EQ (unit->addChild (first), 0);
	EXPECT_EQ (unit->addChild (second), 1);
	EXPECT_EQ (unit->addChild (first), 0);
	EXPECT_EQ (unit->countChildren (), 2);
	EXPECT_EQ (unit->addChild (nullptr), 0);
	EXPECT_EQ (unit->countChildren (), 2);
}

TEST_F (GraphFixture, ChildOfATreeGetsRootBlockAndRateAtOnceAndLosesTheRootWhenRemoved)
{
	auto* unit = own (new ChainUnit);
	root->beginGraphEdit ();
	root->addChild (unit);
	auto* op = own (new GainOperator (1, 1));
	unit->addChild (op);
	EXPECT_EQ (op->getProcessRoot (), root);
	EXPECT_EQ (op->getBlockSize (), 64);
	EXPECT_EQ (op->getSliceSize (), 64);
	EXPECT_DOUBLE_EQ (op->getSampleRate (), 44100.0);
	EXPECT_EQ (op->findProcessUnit (), unit);
	auto* nested = own (new GainOperator (1, 1));
	op->addChild (nested); // an operator inside an operator (a tap's patcher in its splitter)
	EXPECT_EQ (nested->findProcessUnit (), unit);
	EXPECT_EQ (unit->getRoot (), root);
	EXPECT_TRUE (op->isTypeOf ("KpxProcessNode"));
	EXPECT_TRUE (op->isTypeOf ("CmObject"));
	EXPECT_FALSE (op->isTypeOf ("KpxProcessUnit"));
	EXPECT_TRUE (unit->isTypeOf ("KpxProcessNode"));

	root->removeChild (unit);
	EXPECT_EQ (op->getProcessRoot (), nullptr);
	EXPECT_EQ (unit->getRoot (), nullptr);
	root->markGraphChanged ();
	root->resumeAllPending ();
}

TEST_F (GraphFixture, LinkingReplacesTheOldSourceAndTheSamePairTwiceChangesNothing)
{
	auto* a = own (new GainOperator (1, 1));
	auto* b = own (new GainOperator (1, 1));
	auto* sink = own (new GainOperator (1, 1));
	sink->connectInput (0, -1, a, 0, -1);
	EXPECT_TRUE (a->isOutputLinked (0, -1));
	EXPECT_EQ (a->getOutputLink (0, -1)->peer, sink);

	sink->connectInput (0, -1, a, 0, -1);
	EXPECT_EQ (sink->getInputLink (0, -1)->peer, a);
	EXPECT_EQ (a->getOutputLink (0, -1)->peer, sink);

	sink->connectInput (0, -1, b, 0, -1);
	EXPECT_FALSE (a->isOutputLinked (0, -1));
	EXPECT_EQ (a->getOutputLink (0, -1)->peerSpeaker, KpxSpeaker::kUnlinked);
	EXPECT_EQ (b->getOutputLink (0, -1)->peer, sink);

	// Linking from the output side unlinks the destination's old source too.
	a->connectOutput (0, -1, sink, 0, -1);
	EXPECT_FALSE (b->isOutputLinked (0, -1));
	EXPECT_EQ (sink->getInputLink (0, -1)->peer, a);

	// A released operator unlinks itself from its peers.
	nodes.erase (std::find_if (nodes.begin (), nodes.end (), [&] (auto& n) { return n.get () == a; }));
	EXPECT_FALSE (sink->isInputLinked (0, -1));
}

TEST_F (GraphFixture, ArrangementsUnlinkTheBusAndSetTheChannelCountOnlyForBusZero)
{
	auto* source = own (new GainOperator (2, 1));
	auto* op = own (new GainOperator (2, 1));
	op->setInputBusCount (2);
	op->setInputArrangement (0, genericArrangement (2));
	op->setInputArrangement (1, genericArrangement (2));
	op->connectInput (0, -1, source, 0, -1);
	op->connectInput (1, -2, source, 0, -2);
	EXPECT_EQ (op->getInputChannels (), 2);

	op->setInputArrangement (1, genericArrangement (3));
	EXPECT_EQ (op->getInputChannels (), 2);
	EXPECT_FALSE (op->isInputLinked (1, -2));
	EXPECT_FALSE (source->isOutputLinked (0, -2));
	EXPECT_TRUE (op->isInputLinked (0, -1));

	op->setInputArrangement (0, genericArrangement (5));
	EXPECT_EQ (op->getInputChannels (), 5);
	EXPECT_FALSE (source->isOutputLinked (0, -1));
}

TEST_F (GraphFixture, AddedSpeakersTakeANewTypeAndKeepTheLinks)
{
	struct Case
	{
		std::vector<int32> types;
		int32 expected;
	};
	const Case cases[] = {{{}, 0}, {{0}, 2}, {{1, 2}, 3}, {{-1, -2}, -3}, {{-3, -1}, -4}, {{-2, 1}, 3}};
	for (const Case& c : cases)
	{
		auto* op = own (new GainOperator (1, 1));
		ASpeakerArrangement arrangement;
		for (int32 t : c.types)
			arrangement.appendSpeaker (t);
		op->setOutputArrangement (0, arrangement);
		auto* sink = own (new GainOperator (1, 1));
		if (!c.types.empty ())
			sink->connectInput (0, -1, op, 0, c.types[0]);
		EXPECT_EQ (op->addOutputSpeaker (0), c.expected);
		EXPECT_EQ (op->getOutputBus (0)->countSpeakers (), static_cast<int32> (c.types.size ()) + 1);
		if (!c.types.empty ())
		{
			EXPECT_EQ (op->getOutputLink (0, c.types[0])->peer, sink);
		}
	}
}

TEST_F (GraphFixture, ResolvedBuffersFollowTheLinks)
{
	root->beginGraphEdit ();
	auto* unit = own (new ChainUnit);
	root->addChild (unit);
	auto* source = own (new GainOperator (1, 1));
	auto* op = own (new GainOperator (1, 1));
	auto* sink = own (new OfferingOperator (1));
	unit->addChild (source);
	unit->addChild (op);
	unit->addChild (sink);
	op->setOutputBusCount (2);
	op->setOutputArrangement (0, genericArrangement (1));
	op->setOutputArrangement (1, genericArrangement (1));
	float* silence = root->getSilenceBuffer ();
	float* scratch = root->getScratchBuffer ();

	// Unlinked input: silence, not live; output 0 never writes into silence.
	op->resolveBuffers (nullptr);
	EXPECT_EQ (op->getInputs (0)[0], silence);
	EXPECT_FALSE (op->getInputLiveAt (0, 0));
	EXPECT_EQ (op->getOutputs (0)[0], scratch);
	EXPECT_EQ (op->getOutputs (1)[0], scratch);
	KpxBufferPool pool;
	pool.prepare (64, 0, false);
	op->resolveBuffers (&pool);
	EXPECT_NE (op->getOutputs (0)[0], silence);
	EXPECT_NE (op->getOutputs (0)[0], scratch);
	EXPECT_EQ (op->getOutputs (1)[0], scratch);

	// Linked input: the source's buffer, processed in place ...
	op->connectInput (0, -1, source, 0, -1);
	source->resolveBuffers (&pool);
	op->resolveBuffers (nullptr);
	EXPECT_EQ (op->getInputs (0)[0], source->getOutputs (0)[0]);
	EXPECT_TRUE (op->getInputLiveAt (0, 0));
	EXPECT_EQ (op->getOutputs (0)[0], op->getInputs (0)[0]);
	EXPECT_EQ (source->findSpeakerBuffer (0, -1), source->getOutputs (0)[0]);
	EXPECT_EQ (source->findSpeakerBuffer (0, -7), silence);

	// ... unless the destination offers a buffer; it tells whether it wants it.
	float offered[64] = {};
	sink->offer = offered;
	sink->wanted = false;
	op->connectOutput (0, -1, sink, 0, -1);
	op->resolveBuffers (nullptr);
	EXPECT_EQ (op->getOutputs (0)[0], offered);
	EXPECT_FALSE (op->getOutputWantedAt (0, 0));
	sink->wanted = true;
	op->resolveBuffers (nullptr);
	EXPECT_TRUE (op->getOutputWantedAt (0, 0));
	root->markGraphChanged ();
	root->resumeAllPending ();
}

TEST_F (GraphFixture, BufferSetsKeepTheirOwnTables)
{
	auto* op = own (new GainOperator (2, 1));
	op->setBufferCount (3);
	for (int32 set = 0; set < 3; set++)
	{
		op->setBufferIndex (set);
		ASSERT_NE (op->getInputs (0), nullptr);
	}
	op->setBufferIndex (0);
	float* const* first = op->getInputs (0);
	op->setBufferIndex (2);
	EXPECT_NE (op->getInputs (0), first);
}

TEST_F (GraphFixture, TablesAreMadeAgainOnlyAfterABusOrTheSetCountChanged)
{
	// A resolution again with nothing changed keeps the tables; a reshaped
	// bus, an added bus and a new buffer count each get tables of their
	// shape (every entry resolved: an undersized table would overflow).
	root->beginGraphEdit ();
	auto* unit = own (new ChainUnit);
	root->addChild (unit);
	auto* op = own (new GainOperator (1, 1));
	unit->addChild (op);
	op->resolveBuffers (nullptr);
	float* const* kept = op->getOutputs (0);
	op->resolveBuffers (nullptr);
	EXPECT_EQ (op->getOutputs (0), kept);
	op->setOutputArrangement (0, genericArrangement (3));
	op->setInputArrangement (0, genericArrangement (3));
	op->resolveBuffers (nullptr);
	for (int32 c = 0; c < 3; c++)
		EXPECT_EQ (op->getInputs (0)[c], root->getSilenceBuffer ()) << c;
	op->setOutputBusCount (2);
	op->setOutputArrangement (1, genericArrangement (2));
	op->resolveBuffers (nullptr);
	ASSERT_NE (op->getOutputs (1), nullptr);
	EXPECT_EQ (op->getOutputs (1)[1], root->getScratchBuffer ());
	op->setBufferCount (2);
	op->setBufferIndex (1);
	op->resolveBuffers (nullptr);
	ASSERT_NE (op->getInputs (0), nullptr);
	EXPECT_EQ (op->getInputs (0)[2], root->getSilenceBuffer ());
	root->markGraphChanged ();
	root->resumeAllPending ();
}

TEST_F (GraphFixture, RateChangesKeepTheLatencyInSamples)
{
	auto* op = own (new GainOperator (1, 1));
	op->setSampleRate (44100);
	op->setLatencySeconds (441.0 / 44100.0);
	EXPECT_EQ (op->getLatencySamples (), 441);
	op->setSampleRate (88200);
	EXPECT_DOUBLE_EQ (op->getLatencySeconds (), 441.0 / 88200.0);
	EXPECT_EQ (op->getLatencySamples (), 441);
	op->setSampleRate (0);
	EXPECT_EQ (op->getLatencySeconds (), 0);
}

TEST_F (GraphFixture, UnitEditsSuspendAtOnceOrGiveUpAfterOneSecond)
{
	auto* idle = own (new ChainUnit);
	auto* stuck = own (new ChainUnit);
	root->beginGraphEdit ();
	root->addChild (idle);
	root->addChild (stuck);
	root->markGraphChanged ();
	root->resumeAllPending ();
	ASSERT_FALSE (idle->isSuspended ());

	EXPECT_TRUE (idle->beginEdit ());
	EXPECT_TRUE (idle->isSuspended ());
	EXPECT_TRUE (idle->isEditing ());
	idle->endEdit ();
	EXPECT_FALSE (idle->isSuspended ());
	EXPECT_FALSE (idle->isEditing ());

	stuck->setBusyForTest (true);
	stuck->drained = false;
	int64 start = hostTimeNanoseconds ();
	EXPECT_FALSE (stuck->beginEdit ());
	int64 waitedMs = (hostTimeNanoseconds () - start) / 1000000;
	EXPECT_GE (waitedMs, KpxProcessUnit::kEditLimitMs);
	EXPECT_FALSE (stuck->isEditing ());
	EXPECT_FALSE (stuck->isSuspended ());
	stuck->setBusyForTest (false);
}

TEST_F (GraphFixture, DependenciesOrderUnitsAfterTheirInputsAndSkipDisabledOnes)
{
	auto* a = own (new ChainUnit ("a"));
	auto* b = own (new ChainUnit ("b"));
	auto* c = own (new ChainUnit ("c"));
	a->feeds (b);
	b->feeds (c);
	a->feeds (c);
	root->beginGraphEdit ();
	root->addChild (c);
	root->addChild (b);
	root->addChild (a);
	b->setEnabled (false);
	root->markGraphChanged ();
	root->resumeAllPending ();
	std::vector<KpxProcessUnit*> expected {a, c};
	EXPECT_EQ (root->getSchedule (), expected);
	EXPECT_TRUE (c->dependsOn (a));
	EXPECT_FALSE (a->dependsOn (c));
	std::vector<KpxProcessUnit*> up;
	c->collectUpstream (up);
	EXPECT_EQ (up.size (), 3u);
	EXPECT_STREQ (c->getTiming ().label, "c");
	EXPECT_STREQ (ChainUnit ("").getTiming ().label, "NO LABEL");

	// Enabled again, over two builds: each lists every unit once after its
	// inputs (the marks of the build before count for nothing), and a list
	// of the caller's own is searched, not taken by the marks.
	b->setEnabled (true);
	const std::vector<KpxProcessUnit*> all {a, b, c};
	for (int32 build = 0; build < 2; build++)
	{
		root->beginGraphEdit ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		EXPECT_EQ (root->getSchedule (), all) << build;
	}
	std::vector<KpxProcessUnit*> list, spare;
	c->collectDependencies (list, spare);
	EXPECT_EQ (list, all);
}

TEST (EngineGraphClasses, AreMadeByName)
{
	for (const char* name : {"KpxProcessNode", "KpxProcessUnit", "KpxOperator", "KpxConnectionArrangement",
	                         "KpxSpeakerConnection", "KpxMpBarrierProcess", "KpxProcessRoot"})
	{
		FObject* object = ClassFactory::instance ()->createObject (name);
		ASSERT_NE (object, nullptr) << name;
		EXPECT_TRUE (object->isTypeOf (name, false)) << name;
		object->release ();
	}
	IPtr<FObject> root = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject ("KpxProcessRoot"));
	EXPECT_TRUE (root->isTypeOf ("KpxProcessNode"));
	EXPECT_TRUE (root->isTypeOf ("CmObject"));
}

TEST (PrefetchLines, EachLineIsNamedOnceWhicheverUnitNamedLinesBetween)
{
	// Lines of 64 bytes: stretches that overlap, lines named again after
	// another unit's list was cleared and filled, and the cap of the list.
	alignas (64) static char memory[64 * 200];
	IPtr<KpxProcessUnit> a = adoptPtr (new KpxProcessUnit ("a"));
	IPtr<KpxProcessUnit> b = adoptPtr (new KpxProcessUnit ("b"));
	a->clearPrefetchLines ();
	a->addPrefetchLines (memory, 64 * 4);           // lines 0 to 3
	a->addPrefetchLines (memory + 100, 200);        // lines 1 to 4: only 4 is new
	EXPECT_EQ (a->countPrefetchLines (), 5);
	b->clearPrefetchLines ();
	b->addPrefetchLines (memory + 64 * 3, 64 * 3);  // lines 3 to 5 for b
	EXPECT_EQ (b->countPrefetchLines (), 3);
	a->addPrefetchLines (memory + 64 * 4, 64 * 3);  // lines 4 to 6: 5 and 6 are new for a
	EXPECT_EQ (a->countPrefetchLines (), 7);
	a->addPrefetchLines (memory, 1);                // line 0 again
	EXPECT_EQ (a->countPrefetchLines (), 7);
	a->clearPrefetchLines ();
	EXPECT_EQ (a->countPrefetchLines (), 0);
	for (int32 i = 0; i < 3; i++) // 2 KiB of each stretch counts: 96 lines, more than the list holds
		a->addPrefetchLines (memory + 64 * 32 * i, 64 * 200);
	static_assert (KpxProcessUnit::kPrefetchLines < 96);
	EXPECT_EQ (a->countPrefetchLines (), KpxProcessUnit::kPrefetchLines);
	a->addPrefetchLines (memory + 64 * 100, 64);
	EXPECT_EQ (a->countPrefetchLines (), KpxProcessUnit::kPrefetchLines);
}

// A fade walks into the subtrees that hold a node taking fades and passes
// by the rest: a node that takes fades gets each one once wherever it sits
// (put under a parent before or after that parent joined the tree, or
// inside an operator), a counter that does not take them is never visited,
// and a disabled unit still keeps its nodes out.
TEST_F (GraphFixture, FadesReachTheNodesThatTakeThemAndPassByTheRest)
{
	auto* top = own (new QuietUnit);
	auto* passed = own (new FadeCounter (false));
	auto* quiet = own (new QuietUnit);
	quiet->addChild (passed);
	top->addChild (quiet);
	// A subtree made first, then put under the top.
	auto* before = own (new FadeCounter (true));
	auto* near = own (new QuietUnit);
	near->addChild (before);
	top->addChild (near);
	// Inside an operator that was under its unit before the counter came.
	auto* deepUnit = own (new QuietUnit);
	auto* gain = own (new GainOperator (1, 1));
	top->addChild (deepUnit);
	deepUnit->addChild (gain);
	auto* deep = own (new FadeCounter (true));
	gain->addChild (deep);
	auto* off = own (new QuietUnit);
	auto* kept = own (new FadeCounter (true));
	off->addChild (kept);
	top->addChild (off);
	off->setEnabled (false);

	EXPECT_TRUE (top->reachesFades ());
	EXPECT_FALSE (quiet->reachesFades ());
	EXPECT_TRUE (near->reachesFades () && deepUnit->reachesFades () && gain->reachesFades ());
	top->fadeOut ();
	top->fadeIn ();
	for (const FadeCounter* counter : {before, deep})
	{
		EXPECT_EQ (counter->outs, 1);
		EXPECT_EQ (counter->ins, 1);
	}
	EXPECT_EQ (passed->outs + passed->ins, 0) << "a subtree without fades is passed by";
	EXPECT_EQ (kept->outs + kept->ins, 0) << "a disabled unit passes nothing on";
	// Taken away and put under another parent: the new parent reaches it.
	near->removeChild (before);
	quiet->addChild (before);
	EXPECT_TRUE (quiet->reachesFades ());
	top->fadeOut ();
	EXPECT_EQ (before->outs, 2);
}
