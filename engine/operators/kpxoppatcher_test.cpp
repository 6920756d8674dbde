/*
 * Exercises a two-patcher chain on real buffers, checking both the logical patch and the samples
 * that come out. A shared fixture links a source, two patchers and a sink, and the tests host
 * inserts in the second patcher, so the segment under test lies between the two. Most tests edit
 * the patch, let the patcher rebuild its operator links, then run a block and compare the sink's
 * input with a ramp computed from channel, position and index. Edits made directly on the link
 * lists need an explicit rebuild before the run, whereas setting an insert with automatic
 * connection brings its own.
 */
#include "engine/operators/kpxoppatcher.h"

#include "engine/graph/kpxbasicoperators.h"
#include "engine/testsupport/enginetestoperators.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "storage/fattributes.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace
{
constexpr int32 kL = SpeakerType::kLeft;
constexpr int32 kR = SpeakerType::kRight;
constexpr int32 kC = SpeakerType::kCenter;

/** source -> first patcher -> (insert) -> second patcher -> sink. */
struct PatcherFixture : OperatorFixture
{
	SourceOperator* source = nullptr;
	KpxOpPatcher* first = nullptr;
	KpxOpPatcher* second = nullptr;
	SinkOperator* sink = nullptr;
	// Sources a test hooks in beside the chain. One that is missing here gets neither its buffers
	// resolved nor its first channel filled by run.
	std::vector<KpxOperator*> extraSources;
	float extraValue = 0;

	// The neighbours are linked before the arrangement is set, because the propagated call has to
	// reach the second patcher and connect the pair. The sink is shaped from what the second
	// patcher ended up with, not from the request, since a patcher passed as last may refuse to be
	// reshaped.
	void build (const ASpeakerArrangement& arrangement, KpxOpPatcher* last = nullptr)
	{
		source = add (new SourceOperator (arrangement));
		first = add (new KpxOpPatcher ("first"));
		second = add (last ? last : new KpxOpPatcher ("second"));
		first->setNext (second);
		second->setPrevious (first);
		first->setArrangement (arrangement, true);
		for (int32 i = 0; i < arrangement.countSpeakers (); i++)
			first->connectInput (0, arrangement.getSpeakerType (i), source, 0, arrangement.getSpeakerType (i));
		const ASpeakerArrangement& out = second->getArrangement ();
		sink = add (new SinkOperator (out));
		for (int32 i = 0; i < out.countSpeakers (); i++)
			second->connectOutput (0, out.getSpeakerType (i), sink, 0, out.getSpeakerType (i));
	}
	// With fixed set, a test can keep an insert narrower than the chain, for instance a stereo
	// insert in a three-speaker chain, and so force a speaker to run around it.
	ScaleInsert* insertOf (const ASpeakerArrangement& in, const ASpeakerArrangement& out, float gain, bool fixed)
	{
		auto* insert = own (new ScaleInsert (in, out, gain));
		insert->fixedShape = fixed;
		return insert;
	}
	/** Both resolution passes, then one block with source channel c holding
	 * (c + 1) * 1000 + block position. */
	void run (int64 position = 0)
	{
		// Resolution goes from upstream to downstream, so an operator can pick up what its
		// predecessor offers. The ramps are written only after the last pass, when the channel
		// pointers are the ones the patchers will read.
		for (int32 pass = 0; pass < 2; pass++)
		{
			pool.prepare (frames, 0, false);
			source->resolveBuffers (&pool);
			for (KpxOperator* extra : extraSources)
				extra->resolveBuffers (&pool);
			first->resolveBuffers (&pool);
			second->resolveBuffers (&pool);
			sink->resolveBuffers (&pool);
		}
		for (int32 c = 0; c < source->getOutputChannels (); c++)
			fill (source->channel (c), static_cast<float> ((c + 1) * 1000 + position), 1);
		for (KpxOperator* extra : extraSources)
			fill (extra->getOutputs (0)[0], extraValue, 0);
		// The first patcher runs before the second, whose process also runs the first one's
		// splitters. Source and sink are not processed: the test writes the source channels itself
		// and reads the sink's inputs in place.
		first->process ();
		second->process ();
	}
	// The expected source sample, which must mirror the ramp written by run. In a stereo chain the
	// right speaker is channel 1, so sample 5 at position 0 is 2 * 1000 + 0 + 5 = 2005.
	float in (int32 type, int32 i, int64 position = 0) const
	{
		int32 c = source->getOutputBus (0)->getArrangement ().indexOfSpeaker (type);
		return static_cast<float> ((c + 1) * 1000 + position + i);
	}
	// Looks the channel up in the sink's own arrangement, which can differ from the source's, so
	// both helpers take speaker types rather than channel numbers.
	float out (int32 type, int32 i) const
	{
		return sink->getInputs (0)[sink->getInputBus (0)->getArrangement ().indexOfSpeaker (type)][i];
	}
};
} // namespace

TEST_F (PatcherFixture, StereoInsertTakesEverySpeakerWithoutRoutingOperators)
{
	build (speakers ({kL, kR}));
	// Without an insert the speakers run straight from one patcher to the next.
	EXPECT_TRUE (second->isDirect (kL));
	run ();
	EXPECT_EQ (out (kR, 5), in (kR, 5));

	auto* insert = insertOf (speakers ({kL, kR}), speakers ({kL, kR}), 2.f, false);
	second->setInsert (insert, false, true);
	for (int32 type : {kL, kR})
	{
		// A link is recorded at both ends, as a destination of the first patcher and as a source
		// of the second, so both lists are checked. One link per list is also why neither a
		// splitter nor a merger is needed.
		EXPECT_EQ (countLinks (first->getDestinations (type)), 1);
		EXPECT_EQ (peerOf (first->getDestinations (type)), insert);
		EXPECT_EQ (countLinks (second->getSources (type)), 1);
		EXPECT_EQ (peerOf (second->getSources (type)), insert);
		EXPECT_TRUE (second->isRoutedThroughInsert (type));
		EXPECT_FALSE (second->isDirect (type));
	}
	EXPECT_EQ (second->countMergers (), 0);
	EXPECT_EQ (first->countSplitters (), 0);
	EXPECT_EQ (second->getInputDelay (), nullptr);
	// This insert may be reshaped, but it already has the chain's shape, so hosting it must not
	// trigger a reshape.
	EXPECT_EQ (insert->reshapes, 0);
	EXPECT_EQ (insert->getParent (), second);
	run ();
	for (int32 i : {0, 31, 63})
	{
		EXPECT_EQ (out (kL, i), 2.f * in (kL, i));
		EXPECT_EQ (out (kR, i), 2.f * in (kR, i));
	}

	// Taking the insert out links every speaker directly again.
	second->setInsert (nullptr, false, true);
	EXPECT_EQ (insert->getParent (), nullptr);
	EXPECT_TRUE (second->isDirect (kL));
	run ();
	EXPECT_EQ (out (kL, 7), in (kL, 7));
}

TEST_F (PatcherFixture, SpeakerTheInsertLacksRunsAroundItThroughADelayOfTheInsertDelay)
{
	build (speakers ({kL, kR, kC}));
	auto* insert = insertOf (speakers ({kL, kR}), speakers ({kL, kR}), 2.f, true);
	// The test insert only reports this delay; its output still belongs to the current block. That
	// is why the left speaker below is compared with the second block while the center, held back
	// by the delay line, is compared with the first.
	insert->delay = frames;
	second->setInsert (insert, false, true);
	EXPECT_TRUE (second->isDirect (kC));
	EXPECT_FALSE (second->isRoutedThroughInsert (kC));
	EXPECT_TRUE (second->isRoutedThroughInsert (kL));
	ASSERT_NE (second->getInputDelay (), nullptr);
	EXPECT_EQ (second->getInputDelay ()->getName (), String ("patcher input delay "));
	EXPECT_EQ (second->getInputDelay ()->getDelay (), frames);
	EXPECT_EQ (second->getDelay (), frames);
	EXPECT_EQ (second->countMergers (), 0);

	// Two consecutive blocks are needed to see the delayed speaker. The delay line has to keep its
	// contents between them even though run resolves all buffers again: center sample 17 of the
	// second block is 3017, taken from position 0.
	run (0);
	run (frames);
	// The direct speaker comes out one block (the insert's delay) late.
	for (int32 i : {0, 17, 63})
		EXPECT_EQ (out (kC, i), in (kC, i, 0)) << i;
	EXPECT_EQ (out (kL, 3), 2.f * in (kL, 3, frames));

	// No delay any more: the next activation rebuilds without the delay line.
	insert->delay = 0;
	// Changing the insert's delay does nothing to the routing by itself; activation notices the
	// difference and rebuilds.
	second->activate ();
	EXPECT_EQ (second->getInputDelay (), nullptr);
	run (0);
	EXPECT_EQ (out (kC, 9), in (kC, 9));
}

TEST_F (PatcherFixture, SpeakerFedByInsertAndDirectLinkGetsOneMergerThatGrowsPerSource)
{
	build (speakers ({kL, kR, kC}));
	// Two inputs, three outputs: C leaves the insert as a constant and also
	// arrives directly.
	auto* insert = insertOf (speakers ({kL, kR}), speakers ({kL, kR, kC}), 2.f, true);
	second->setInsert (insert, false, true);
	EXPECT_EQ (countLinks (second->getSources (kC)), 2);
	ASSERT_EQ (second->countMergers (), 1);
	KpxOperator* merger = second->getMerger (0);
	EXPECT_EQ (merger->getName (), String ("patcher merger"));
	EXPECT_EQ (merger->getInputChannels (), 2);
	run ();
	// The insert contributes its constant 100 and the direct link the ramp, so sample 10 is 100 +
	// 3010 = 3110. The left speaker has a single source and bypasses the merger.
	EXPECT_EQ (out (kC, 10), 100.f + in (kC, 10));
	EXPECT_EQ (out (kL, 10), 2.f * in (kL, 10));

	// A further source adds a third merger input.
	auto* extra = own (new SourceOperator (speakers ({kC})));
	unit->addChild (extra);
	extraSources.push_back (extra);
	// This only adds to the logical source list. The existing merger keeps its two inputs until
	// the rebuild replaces it with one sized to the list.
	second->addInputSource (kC, extra, 0, kC);
	second->rebuildRouting ();
	ASSERT_EQ (second->countMergers (), 1);
	EXPECT_EQ (second->getMerger (0)->getInputChannels (), 3);
	extraValue = 0.5f;
	run ();
	EXPECT_EQ (out (kC, 4), 100.f + in (kC, 4) + 0.5f);

	// With an insert delay the direct part goes through the input delay first.
	insert->delay = 8;
	second->activate ();
	ASSERT_NE (second->getInputDelay (), nullptr);
	EXPECT_EQ (second->countMergers (), 1);
	run (0);
	// Sample 20 carries the direct ramp from 8 samples earlier: 100 + 3012 + 0.5 = 3112.5. The
	// index must be at least 8, as earlier samples would come from the delay line's previous
	// contents.
	EXPECT_EQ (out (kC, 20), 100.f + in (kC, 12) + 0.5f);
}

TEST_F (PatcherFixture, SpeakerGoingToInsertAndDirectlyGetsOneSplitter)
{
	build (speakers ({kL, kR}));
	auto* insert = insertOf (speakers ({kL, kR}), speakers ({kL, kR}), 2.f, true);
	second->setInsert (insert, false, true);
	// Both ends of the hand-made link have to be added, one call per patcher; neither call updates
	// the other's list.
	first->addOutputDestination (kL, second, 0, kL);
	second->addInputSource (kL, first, 0, kL);
	second->rebuildRouting ();
	// The splitter sits on the first patcher's output although the second patcher's rebuild makes
	// it. The two paths meet again in a merger on the second patcher.
	ASSERT_EQ (first->countSplitters (), 1);
	EXPECT_EQ (first->getSplitter (0)->getName (), String ("patcher splitter"));
	EXPECT_EQ (first->getSplitter (0)->getOutputChannels (), 2);
	EXPECT_EQ (first->getSplitter (0)->getParent (), first);
	EXPECT_EQ (second->countMergers (), 1);
	run ();
	for (int32 i : {0, 40})
	{
		// The left speaker arrives doubled through the insert and once directly, so sample 40 is 2
		// * 1040 + 1040 = 3120. The right speaker has only the insert path.
		EXPECT_EQ (out (kL, i), 3.f * in (kL, i));
		EXPECT_EQ (out (kR, i), 2.f * in (kR, i));
	}
}

// A destination asked for twice (a mono send spread over a stereo bus
// whose first speaker the chain links already) is linked once: the speaker
// reaches its peer once, not at twice its level.
TEST_F (PatcherFixture, ADestinationAddedTwiceIsLinkedOnce)
{
	build (speakers ({kL, kR}));
	const int32 before = first->getDestinations (kL)->size ();
	for (int32 twice = 0; twice < 2; twice++)
	{
		first->addOutputDestination (kL, second, 0, kR);
		second->addInputSource (kR, first, 0, kL);
	}
	// This covers the destination list only; the audio check below covers the source side. At
	// sample 40 the right speaker must give 2040 + 1040 = 3080, while a doubled link would give
	// 4120.
	EXPECT_EQ (first->getDestinations (kL)->size (), before + 1);
	second->rebuildRouting ();
	run ();
	for (int32 i : {0, 40})
		EXPECT_EQ (out (kR, i), in (kR, i) + in (kL, i));
}

TEST_F (PatcherFixture, DisabledPatcherSkipsItsInsertAndReportsNoLatency)
{
	build (speakers ({kL, kR}));
	auto* insert = insertOf (speakers ({kL, kR}), speakers ({kL, kR}), 2.f, true);
	insert->latency = 300;
	insert->delay = 300;
	second->setInsert (insert, false, true);
	EXPECT_EQ (second->getLatency (), 300u);
	second->setEnabled (false);
	// The rebuild is what takes the insert out of the audio path after disabling, so the samples
	// below come through at their original level, and no delay line is made.
	second->rebuildRouting ();
	EXPECT_EQ (second->getLatency (), 0u);
	EXPECT_EQ (second->getDelay (), 0);
	EXPECT_EQ (second->getInputDelay (), nullptr);
	run ();
	EXPECT_EQ (out (kL, 11), in (kL, 11));
	EXPECT_EQ (out (kR, 0), in (kR, 0));
}

TEST_F (PatcherFixture, ReshapingKeepsTheListsOfSpeakersThatStayAndRipplesDown)
{
	build (speakers ({kL, kR}));
	auto* marker = own (new SourceOperator (speakers ({kL})));
	// The automatic patch gives this speaker one source. The extra link makes a list that was kept
	// distinguishable from one that was built anew, which would hold one link again.
	second->addInputSource (kL, marker, 0, kL);
	ASSERT_EQ (countLinks (second->getSources (kL)), 2);
	second->setArrangement (speakers ({kL, kR, kC}), false);
	EXPECT_EQ (countLinks (second->getSources (kL)), 2);
	// A speaker that is present but unconnected has an empty list, whereas an absent one has no
	// list at all and answers null, as the right speaker does further down.
	EXPECT_EQ (countLinks (second->getSources (kC)), 0);
	EXPECT_EQ (second->getOutputChannels (), 3);

	// Offering a speaker to the first patcher reaches the second and connects it.
	first->applyArrangements (speakers ({kL, kR, kC}), speakers ({kC}));
	EXPECT_TRUE (second->isDirect (kC));
	// Dropping one prunes the second's links from it.
	first->setArrangement (speakers ({kL}), true);
	EXPECT_EQ (second->getArrangement ().countSpeakers (), 1);
	EXPECT_EQ (second->getSources (kR), nullptr);
	EXPECT_TRUE (second->isDirect (kL));
	EXPECT_EQ (countLinks (first->getDestinations (kL)), 1);
}

TEST_F (PatcherFixture, DownmixPatcherKeepsItsArrangement)
{
	auto* downmix = new KpxOpDownmixPatcher ("downmix patcher");
	// The qualified call bypasses the override that ignores reshaping, and is the way to give this
	// patcher its shape. It must come before build, whose propagated arrangement is ignored.
	downmix->KpxOpPatcher::setArrangement (speakers ({kL, kR}), false);
	build (speakers ({kL, kR}), downmix);
	first->setArrangement (speakers ({kL, kR, kC, 4, 5, 6}), true);
	EXPECT_TRUE (downmix->getArrangement ().equals (speakers ({kL, kR})));
	EXPECT_TRUE (downmix->applyArrangements (speakers ({kC}), speakers ({kC})));
	EXPECT_EQ (downmix->getArrangement ().countSpeakers (), 2);
	// Refusing the new shape must not cost the patcher its links: after the six-speaker request
	// upstream, the speakers both sides share are still connected.
	EXPECT_TRUE (downmix->isDirect (kL));
}

TEST_F (PatcherFixture, StoredPatchComesBackAndAShorterOneLeavesTheAutomaticPatch)
{
	build (speakers ({kL, kR}));
	auto* insert = insertOf (speakers ({kL, kR}), speakers ({kL, kR}), 2.f, true);
	second->setInsert (insert, false, true);
	// A hand-made extra: L also runs around the insert.
	first->addOutputDestination (kL, second, 0, kL);
	second->addInputSource (kL, first, 0, kL);
	IPtr<FAttributes> stored = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (second->storeAttributes (*stored));
	// The list holds one entry per speaker, not per link: the first patcher has three links here,
	// two from left and one from right.
	EXPECT_EQ (stored->countList ("Prev Output Connections"), 2);

	// Falling back to the automatic patch removes the hand-made link, so finding it again after
	// loading proves that it came from the stored attributes.
	second->reconnect (false);
	EXPECT_EQ (countLinks (first->getDestinations (kL)), 1);
	ASSERT_TRUE (second->loadAttributes (*stored));
	EXPECT_EQ (countLinks (first->getDestinations (kL)), 2);
	EXPECT_EQ (countLinks (second->getSources (kL)), 2);
	EXPECT_TRUE (second->isDirect (kL));
	EXPECT_TRUE (second->isRoutedThroughInsert (kL));
	EXPECT_EQ (countLinks (second->getSources (kR)), 1);

	// Written for two speakers, loaded into three: the automatic patch stays.
	first->setArrangement (speakers ({kL, kR, kC}), true);
	second->reconnect (false);
	// A true result does not mean the stored patch was applied. With no entry for the center
	// speaker it is passed over, yet the call still succeeds, so the links have to be checked.
	ASSERT_TRUE (second->loadAttributes (*stored));
	EXPECT_EQ (countLinks (first->getDestinations (kL)), 1);
	EXPECT_TRUE (second->isDirect (kC));

	// Without a previous patcher there is no segment to store or load.
	KpxOpPatcher lone ("lone");
	FAttributes nothing;
	EXPECT_FALSE (lone.storeAttributes (nothing));
	EXPECT_FALSE (lone.loadAttributes (*stored));
}

TEST_F (PatcherFixture, LeavingTheChainForgetsNeighboursAndTheirLinks)
{
	build (speakers ({kL, kR}));
	auto* insert = insertOf (speakers ({kL, kR}), speakers ({kL, kR}), 2.f, true);
	second->setInsert (insert, false, true);
	// Leaving the chain has to clear both sides. The first patcher must lose its next pointer and
	// its destination links, or it would keep pointing at a patcher that no longer belongs to the
	// chain.
	second->disconnectAll ();
	EXPECT_EQ (second->getPrevious (), nullptr);
	EXPECT_EQ (first->getNext (), nullptr);
	EXPECT_EQ (second->getInsert (), nullptr);
	EXPECT_EQ (insert->getParent (), nullptr);
	EXPECT_EQ (second->getArrangement ().countSpeakers (), 0);
	EXPECT_EQ (countLinks (first->getDestinations (kL)), 0);
	EXPECT_TRUE (second->isEnabled ());
}

TEST (EnginePatchers, AreMadeByNameInTheirDefaultForm)
{
	for (const char* name : {"KpxOpPatcher", "KpxOpDownmixPatcher"})
	{
		// The factory's new object is adopted, so the smart pointer takes over its reference. The
		// cast below holds for both names because the downmix patcher derives from the plain one.
		IPtr<FObject> object = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (name));
		ASSERT_NE (object, nullptr) << name;
		auto* patcher = static_cast<KpxOpPatcher*> (object.get ());
		EXPECT_TRUE (patcher->isTypeOf ("KpxOpPatcher"));
		EXPECT_EQ (patcher->getArrangement ().countSpeakers (), 0);
		EXPECT_EQ (patcher->getInsert (), nullptr);
	}
}

TEST_F (PatcherFixture, RotatingThePatchTurnsTheSpeakersThroughTheInsertAndResetUndoesIt)
{
	// Channel speaker i feeds insert input i + in; speaker j takes insert
	// output j + out (wrapping); the insert doubles every speaker.
	struct Case
	{
		std::vector<int32> shape;
		int32 in, out;
	};
	// The cases cover wrapping in both directions and steps beyond the speaker count: 4 inputs
	// further among three speakers equals 1. Equal turns on both sides cancel out, and so do -1
	// and 2 among three speakers, leaving every speaker on its own channel.
	for (const Case& c : {Case {{kL, kR}, 1, 0}, Case {{kL, kR}, 0, -1}, Case {{kL, kR}, 1, 1}, Case {{kL, kR, kC}, 1, 0},
	                      Case {{kL, kR, kC}, -1, 2}, Case {{kL, kR, kC}, 4, 0}})
	{
		SCOPED_TRACE (testing::Message () << c.shape.size () << " speakers, in " << c.in << ", out " << c.out);
		ASpeakerArrangement shape;
		for (int32 type : c.shape)
			shape.appendSpeaker (type);
		// Replaces the fixture's source, patchers and sink with a new chain, so run and the
		// helpers work on the latest shape only.
		build (shape);
		auto* insert = insertOf (shape, shape, 2.f, false);
		second->setInsert (insert, false, true);
		ASSERT_TRUE (second->rotatePatch (c.in, c.out));
		second->rebuildRouting ();
		run ();
		const int32 n = shape.countSpeakers ();
		for (int32 j = 0; j < n; j++)
		{
			// Speaker j reads insert output k = j + out, which insert input k
			// holds: fed by the speaker i with i + in = k.
			const int32 k = ((j + c.out) % n + n) % n;
			// The remainder keeps the sign of its left operand, so n is added before the second
			// one. For three speakers with in 1 and out 0, speaker 0 gives k = 0 and i = (-1 + 3)
			// % 3 = 2: left carries twice the center, 2 * 3009 = 6018.
			const int32 i = ((k - c.in) % n + n) % n;
			EXPECT_EQ (out (shape.getSpeakerType (j), 9), 2.f * in (shape.getSpeakerType (i), 9)) << j;
		}
		// The insert stays hosted, so only the rotation disappears; the samples are still doubled.
		second->reconnect (false);
		second->rebuildRouting ();
		run ();
		for (int32 j = 0; j < n; j++)
			EXPECT_EQ (out (shape.getSpeakerType (j), 9), 2.f * in (shape.getSpeakerType (j), 9)) << j;
		// The last pass leaves the patcher without an insert, which the check after the loop
		// relies on: with nothing to rotate around, the call must answer false.
		second->setInsert (nullptr, false, true);
	}
	EXPECT_FALSE (second->rotatePatch (1, 1));
}
