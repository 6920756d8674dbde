/*
 * Exercises an output patcher that hands the blocks of a small operator chain to a bus through a
 * queue of buffer sets. The fixture builds the chain, resolves the buffers from source to output,
 * then processes blocks whose sample values reveal channel and position. The tests follow the
 * handshake that opens the queue, its write, read and release order, and its full and empty cases.
 * Others check the output delay, who decides the arrangement, and where an output splitter sits
 * behind the insert. Buffers have to be resolved before a block is processed.
 */
#include "engine/operators/kpxopoutputpatcher.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxbasicoperators.h"
#include "engine/testsupport/enginetestoperators.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"

#include <gtest/gtest.h>

using namespace EngineTest;

namespace
{
constexpr int32 kOutL = SpeakerType::kLeft;
constexpr int32 kOutR = SpeakerType::kRight;

/** source -> patcher -> (insert) -> output patcher -> bus. */
struct OutputPatcherFixture : OperatorFixture
{
	SourceOperator* source = nullptr;
	KpxOpPatcher* first = nullptr;
	KpxOpOutputPatcher* out = nullptr;
	KpxOpBus* bus = nullptr;

	// The chain and the bus may differ in shape, and last lets a test put a derived patcher at the
	// end. The two patchers are linked before any arrangement is set, because setArrangement
	// passes the shape on to next, and next wires itself only when it knows its previous.
	void build (const ASpeakerArrangement& chain, const ASpeakerArrangement& busShape,
	            KpxOpOutputPatcher* last = nullptr)
	{
		source = add (new SourceOperator (chain));
		first = add (new KpxOpPatcher ("first"));
		out = add (last ? last : new KpxOpOutputPatcher ("output patcher"));
		bus = own (new KpxOpBus ("bus"));
		bus->applyArrangements (busShape, busShape);
		first->setNext (out);
		out->setPrevious (first);
		first->setArrangement (chain, true);
		// The first patcher has no previous one, so its inputs are tied to the source by hand,
		// speaker by speaker.
		for (int32 i = 0; i < chain.countSpeakers (); i++)
			first->connectInput (0, chain.getSpeakerType (i), source, 0, chain.getSpeakerType (i));
		out->setTarget (bus);
		out->rebuildRouting ();
	}
	void resolveAll ()
	{
		for (int32 pass = 0; pass < 2; pass++)
		{
			pool.prepare (frames, 0, false);
			source->resolveBuffers (&pool);
			first->resolveBuffers (&pool);
			out->resolveBuffers (&pool);
		}
	}
	/** One block with channel c holding (c + 1) * 1000 + position + i. */
	void block (int64 position)
	{
		// With a step of 1, sample 9 of channel 1 at position 0 holds 2 * 1000 + 0 + 9 = 2009.
		for (int32 c = 0; c < source->getOutputChannels (); c++)
			fill (source->channel (c), static_cast<float> ((c + 1) * 1000 + position), 1);
		first->process ();
		out->process ();
	}
	float sent (int32 channel, int32 i, int32 set = 0) const { return out->getQueueOutputs (set)[channel][i]; }
};
} // namespace

TEST_F (OutputPatcherFixture, SendsTheBlocksOfItsFeedersWhileTheBusIsAcknowledged)
{
	build (speakers ({kOutL, kOutR}), speakers ({kOutL, kOutR}));
	EXPECT_EQ (bus->getSenderCount (), 1);
	EXPECT_EQ (bus->getSender (0), out);
	resolveAll ();
	// Without a delay or insert the queue points straight at the source's own buffer, so nothing
	// is copied on the way.
	EXPECT_EQ (out->getQueueOutputs (0)[1], source->channel (1));
	EXPECT_TRUE (out->isQueueChannelLive (0));

	// Nothing is published before the bus's resume is acknowledged.
	block (0);
	EXPECT_EQ (out->getWriteIndex (), 0);
	// Marking alone does not open the queue: the write index stays 0 until acknowledgeActivity has
	// run as well.
	out->markActive ();
	block (0);
	EXPECT_EQ (out->getWriteIndex (), 0);
	out->acknowledgeActivity ();
	block (0);
	EXPECT_EQ (out->getWriteIndex (), 1);
	EXPECT_EQ (out->getRingEntry (0), 0);
	EXPECT_EQ (out->getStamp (0), root->getBlockSamplePosition ());
	EXPECT_EQ (sent (1, 9), 2009.f);

	// A silent feeder is sent as not live.
	source->live = false;
	resolveAll ();
	EXPECT_FALSE (out->isQueueChannelLive (0));

	// Leaving the bus empties the queue and the bus's sender list.
	out->setTarget (nullptr);
	EXPECT_EQ (bus->getSenderCount (), 0);
	EXPECT_EQ (out->getWriteIndex (), 0);
	// Without a target no input is wanted and no write buffer is offered.
	EXPECT_FALSE (out->isInputWanted (0, kOutL));
	EXPECT_EQ (out->getInputWriteBuffer (0, kOutL), nullptr);
}

TEST_F (OutputPatcherFixture, EveryBufferSetKeepsItsOwnStampAndRingEntry)
{
	build (speakers ({kOutL, kOutR}), speakers ({kOutL, kOutR}));
	out->setBufferCount (4);
	EXPECT_EQ (out->getQueueSize (), 4);
	out->markActive ();
	out->acknowledgeActivity ();
	for (int32 set = 0; set < 3; set++)
	{
		// The set is chosen before resolving, so the pointers found next are stored for that set.
		out->setBufferIndex (set);
		resolveAll ();
		// The position only shapes the sample values here; the stamp is compared with the root's
		// block position below.
		block (set * frames);
	}
	EXPECT_EQ (out->getWriteIndex (), 3);
	for (int32 k = 0; k < 3; k++)
		EXPECT_EQ (out->getRingEntry (k), k);
	// Each set points at what fed the patcher while it was resolved.
	EXPECT_NE (out->getQueueOutputs (0), out->getQueueOutputs (2));
	// A bus at the root's position takes the block stamped with it.
	EXPECT_EQ (out->findDueSet (root->getBlockSamplePosition ()), 0);
}

TEST_F (OutputPatcherFixture, QueueSkipsStaleBlocksAndReportsFullAndEmptyWithoutWaiting)
{
	build (speakers ({kOutL, kOutR}), speakers ({kOutL, kOutR}));
	out->setBufferCount (4);
	out->markActive ();
	out->acknowledgeActivity ();
	// Sets 0, 1 and 2 carry the positions 0, 512 and 1024.
	for (int32 set = 0; set < 3; set++)
		ASSERT_TRUE (out->publish (set * 512, set));
	EXPECT_EQ (out->getWriteIndex (), 3);
	// The bus at 512 hands back the block of 0 and takes the next.
	EXPECT_EQ (out->findDueSet (512), 1);
	EXPECT_EQ (out->getReadIndex (), 1);
	// The read index moves from 1 to 2, which leaves one block in flight, the one at 1024.
	out->releaseBlock ();

	// Four sets in flight fill the queue: the fifth block is refused, counted,
	// and publishing goes on once the bus hands a set back.
	EXPECT_TRUE (out->publish (1536, 3));
	EXPECT_TRUE (out->publish (2048, 0));
	EXPECT_TRUE (out->publish (2560, 1));
	// Six blocks written and two handed back make four in flight, the queue size, so the write
	// index stays at 6.
	EXPECT_FALSE (out->publish (3072, 2));
	EXPECT_EQ (out->countOverflows (), 1);
	EXPECT_EQ (out->getWriteIndex (), 6);

	// A position whose block never came is counted and skipped.
	EXPECT_EQ (out->findDueSet (700), -1);
	EXPECT_EQ (out->countUnderruns (), 1);
	EXPECT_EQ (out->findDueSet (1024), 2);
	out->releaseBlock ();
	EXPECT_TRUE (out->publish (3072, 2));

	// A suspended bus drops what nobody will read once acknowledged.
	out->markInactive ();
	out->acknowledgeActivity ();
	EXPECT_EQ (out->getReadIndex (), out->getWriteIndex ());
	// An inactive queue refuses blocks even though it is empty.
	EXPECT_FALSE (out->publish (3584, 3));
}

TEST_F (OutputPatcherFixture, OutputDelayIsBuiltRetunedAndDroppedInFrontOfThePatcher)
{
	build (speakers ({kOutL, kOutR}), speakers ({kOutL, kOutR}));
	out->setOutputDelay (0);
	EXPECT_EQ (out->getOutputDelayOperator (), nullptr);
	out->setOutputDelay (128);
	KpxOpDelay* delay = out->getOutputDelayOperator ();
	ASSERT_NE (delay, nullptr);
	EXPECT_EQ (delay->getName (), String ("patcher output delay"));
	EXPECT_EQ (out->getOutputDelay (), 128);
	EXPECT_EQ (out->getInputLink (0, kOutL)->peer, delay);
	// A new length retunes the operator already in place instead of making another.
	out->setOutputDelay (64);
	EXPECT_EQ (out->getOutputDelayOperator (), delay);
	EXPECT_EQ (out->getOutputDelay (), 64);

	// The path comes out one block (64 samples at this block size) late.
	ASSERT_EQ (frames, 64);
	resolveAll ();
	block (0);
	// The second block pushes out the first one: sample 5 of channel 0 is 1000 + 5, not 1000 + 64
	// + 5.
	block (frames);
	EXPECT_EQ (sent (0, 5), 1005.f);
	EXPECT_EQ (sent (1, 63), 2063.f);

	out->setOutputDelay (0);
	EXPECT_EQ (out->getOutputDelayOperator (), nullptr);
	EXPECT_EQ (out->getInputLink (0, kOutL)->peer, first);
}

TEST_F (OutputPatcherFixture, TargetDecidesTheArrangement)
{
	ASpeakerArrangement surround (ASpeakerArrangement::k51);
	build (speakers ({kOutL, kOutR}), surround);
	EXPECT_TRUE (out->getArrangement ().equals (surround));
	EXPECT_TRUE (out->isDirect (kOutL));
	// The change travels down the chain, yet the output patcher keeps the six speakers of its bus.
	first->setArrangement (speakers ({kOutL}), true);
	EXPECT_TRUE (out->getArrangement ().equals (surround));
	// The call reports success although the arrangement stays that of the target.
	EXPECT_TRUE (out->applyArrangements (speakers ({kOutL}), speakers ({kOutL})));
	EXPECT_EQ (out->getArrangement ().countSpeakers (), 6);
	// Without a target the previous patcher's arrangement is taken.
	out->setTarget (nullptr);
	EXPECT_TRUE (out->getArrangement ().equals (speakers ({kOutL})));
	out->setArrangement (speakers ({kOutL, kOutR}), true);
	EXPECT_EQ (out->getArrangement ().countSpeakers (), 2);
}

TEST_F (OutputPatcherFixture, SplitterPatcherPlacesItsSplitterAndAddsItsLatency)
{
	auto* patcher = new KpxOpOutputSplitterPatcher ("main output patcher");
	build (speakers ({kOutL, kOutR}), speakers ({kOutL, kOutR}), patcher);
	auto* insert = own (new ScaleInsert (speakers ({kOutL, kOutR}), speakers ({kOutL, kOutR}), 2.f));
	auto* splitter = own (new ScaleInsert (speakers ({kOutL, kOutR}), speakers ({kOutL, kOutR}), 3.f));
	patcher->setInsert (insert, false, true);
	patcher->setOutputSplitter (splitter);
	patcher->setOutputDelay (10);
	EXPECT_EQ (splitter->getParent (), patcher);
	// insert -> output splitter -> output delay -> patcher
	EXPECT_EQ (patcher->getInputLink (0, kOutR)->peer, patcher->getOutputDelayOperator ());
	EXPECT_EQ (patcher->getOutputDelayOperator ()->getInputLink (0, kOutR)->peer, splitter);
	EXPECT_EQ (splitter->getInputLink (0, kOutR)->peer, insert);

	patcher->setOutputDelay (0);
	resolveAll ();
	block (0);
	// Sample 1 of channel 0 is 1001 and passes both scalers, 2 * 3 = 6.
	EXPECT_EQ (sent (0, 1), 6.f * 1001.f);

	// The sum would wrap round to 0x10 in 32 bits; the patcher has to stop at the largest value
	// instead.
	insert->latency = 0xFFFFFFF0u;
	splitter->latency = 0x20u;
	EXPECT_EQ (patcher->getLatency (), 0xFFFFFFFFu);
	insert->latency = 5;
	insert->delay = 5;
	splitter->delay = 7;
	// Latencies add up as 5 + 0x20 = 0x25, and delays as 5 + 7 = 12.
	EXPECT_EQ (patcher->getLatency (), 0x25u);
	EXPECT_EQ (patcher->getDelay (), 12);

	patcher->disconnectAll ();
	EXPECT_EQ (splitter->getParent (), nullptr);
	EXPECT_EQ (patcher->getTarget (), nullptr);
	EXPECT_EQ (bus->getSenderCount (), 0);
}

TEST (EngineOutputPatchers, AreMadeByNameWithoutTargetOrSplitter)
{
	for (const char* name : {"KpxOpOutputPatcher", "KpxOpOutputSplitterPatcher"})
	{
		IPtr<FObject> object = IPtr<FObject>::adopt (ClassFactory::instance ()->createObject (name));
		ASSERT_NE (object, nullptr) << name;
		// The cast holds for both names, since the splitter variant derives from the output
		// patcher.
		auto* patcher = static_cast<KpxOpOutputPatcher*> (object.get ());
		EXPECT_TRUE (patcher->isTypeOf ("KpxOpPatcher"));
		EXPECT_EQ (patcher->getTarget (), nullptr);
		EXPECT_EQ (patcher->getOutputDelay (), 0);
		EXPECT_FALSE (patcher->isInputWanted (0, kOutL));
	}
}
