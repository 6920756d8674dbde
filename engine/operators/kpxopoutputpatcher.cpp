/*
 * Ends a patcher chain at a bus by splicing stages in front of the patcher and queueing each
 * finished block for that bus. Edits such as setTarget, setOutputDelay and setOutputSplitter
 * change the members; rebuildRouting then turns them into links, and resolveBuffers turns the
 * links into pointers. process relies on both having run, since it only walks the stages in link
 * order and publishes. The splitter subclass plugs into the same path through the virtual
 * getOutputSplitter, which is null in the base class.
 */
#include "engine/operators/kpxopoutputpatcher.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxmixrecord.h"
#include "engine/graph/kpxbasicoperators.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <limits>

// The class records are defined with the patcher's, in registration order.

//------------------------------------------------------------------------
// KpxOpOutputPatcher
//------------------------------------------------------------------------

KpxOpOutputPatcher::KpxOpOutputPatcher (const char* text) : KpxOpPatcher (text) {}

KpxOpOutputPatcher::~KpxOpOutputPatcher ()
{
	// Runs first, while the insert is still attached and the record can still be reached through
	// the patcher.
	cutHeldTally ();
	detachFromNeighbours ();
	if (target)
		target->removeSender (this);
	target = nullptr;
	if (outputDelay)
		outputDelay->release ();
	outputDelay = nullptr;
}

// Setting the same bus again skips the sender registration but still takes over the bus's current
// arrangement and empties the queue. With neither a bus nor a previous patcher the shape stays
// empty, so the patcher ends up without speakers.
void KpxOpOutputPatcher::setTarget (KpxOpBus* bus)
{
	if (target != bus)
	{
		if (target)
			target->removeSender (this);
		target = bus;
		if (target)
			target->addSender (this);
	}
	const ASpeakerArrangement* wanted = bus ? bus->getInputConnection (0) : nullptr;
	if (!wanted && previous)
		wanted = &previous->getArrangement ();
	ASpeakerArrangement shape;
	if (wanted)
		shape.assign (*wanted);
	reshape (shape);
	resetQueue ();
}

void KpxOpOutputPatcher::reshape (const ASpeakerArrangement& arrangement)
{
	ASpeakerArrangement old;
	if (!reshapeLists (arrangement, old))
		return;
	if (previous)
	{
		// A copy, so autoConnect works from a fixed arrangement while it changes links.
		ASpeakerArrangement previousNow (previous->getArrangement ());
		autoConnect (previousNow, old, true);
	}
}

bool KpxOpOutputPatcher::setArrangement (const ASpeakerArrangement& arrangement, bool propagate)
{
	if (!target)
		reshape (arrangement);
	return true;
}

int32 KpxOpOutputPatcher::getOutputDelay () const
{
	return outputDelay ? outputDelay->getDelay () : 0;
}

// A change between two positive values only retunes the existing operator, so the links stay as
// they are; adding or dropping the delay changes the chain and needs a rebuild. For example, 0 to
// 64 creates and routes it, 64 to 128 only calls setDelay, and 128 to 0 releases it and reroutes.
void KpxOpOutputPatcher::setOutputDelay (int32 samples)
{
	if (outputDelay)
	{
		if (samples > 0)
		{
			outputDelay->setDelay (samples);
			return;
		}
		outputDelay->release ();
		outputDelay = nullptr;
		rebuildRouting ();
		return;
	}
	if (samples < 1)
		return;
	outputDelay = new KpxOpDelay ("patcher output delay", getArrangement (), samples, blockSize);
	adoptChild (outputDelay);
	rebuildRouting ();
}

void KpxOpOutputPatcher::cutHeldTally ()
{
	// Before the insert leaves: the record's tally linked to it no more
	// (see KpxMixRecord::cutHeldTally). Main thread, no block running.
	if (KpxMixRecord* record = getMixRecord ())
		record->cutHeldTally ();
}

void KpxOpOutputPatcher::setInsert (KpxOperator* op, bool adoptArrangement, bool autoConnect)
{
	// Setting the insert that is already there keeps its tally linked.
	if (op != getInsert ())
		cutHeldTally ();
	KpxOpPatcher::setInsert (op, adoptArrangement, autoConnect);
}

void KpxOpOutputPatcher::disconnectAll ()
{
	cutHeldTally ();
	KpxOpPatcher::disconnectAll ();
	setTarget (nullptr);
}

// Takes over each connected input: what fed speaker s of the patcher now feeds speaker s of op,
// and op feeds the patcher. Speakers without a peer are skipped and stay unconnected.
void KpxOpOutputPatcher::placeInFront (KpxOperator* op)
{
	ASpeakerArrangement mine (getArrangement ());
	op->applyArrangements (mine, mine);
	for (int32 i = 0; i < mine.countSpeakers (); i++)
	{
		int32 speaker = mine.getSpeakerType (i);
		KpxSpeakerConnection* link = getInputLink (0, speaker);
		if (!link || !link->peer)
			continue;
		// The peer's details are read out before disconnectInput, which may clear the link they
		// come from.
		KpxOperator* peer = link->peer;
		int32 peerBus = link->peerBus;
		int32 peerSpeaker = link->peerSpeaker;
		disconnectInput (0, speaker);
		op->connectInput (0, speaker, peer, peerBus, peerSpeaker);
		connectInput (0, speaker, op, 0, speaker);
	}
}

// Both stages are unhooked before the base class reconnects the patcher, so no old link survives
// into the new chain. Each placeInFront inserts directly before the patcher, so the later call
// lands closer to it: feed to splitter, then feed to splitter to delay. Swapping the two calls
// would put the delay ahead of the splitter, against the order process runs them in.
void KpxOpOutputPatcher::rebuildRouting ()
{
	KpxOperator* splitter = getOutputSplitter ();
	for (KpxOperator* op : {splitter, static_cast<KpxOperator*> (outputDelay)})
		if (op)
		{
			op->disconnectInputBus (0);
			op->disconnectOutputBus (0);
		}
	KpxOpPatcher::rebuildRouting ();
	if (splitter)
		placeInFront (splitter);
	if (outputDelay)
		placeInFront (outputDelay);
}

bool KpxOpOutputPatcher::process ()
{
	KpxOpPatcher::process ();
	if (KpxOperator* splitter = getOutputSplitter ())
		splitter->process ();
	if (outputDelay)
		outputDelay->process ();
	// Last, because the queue hands out the buffers that the stages above have just filled.
	publishBlock ();
	return true;
}

bool KpxOpOutputPatcher::hasStages () const
{
	return KpxOpPatcher::hasStages () || getOutputSplitter () || outputDelay;
}

bool KpxOpOutputPatcher::resolveBuffers (KpxBufferPool* pool)
{
	KpxOpPatcher::resolveBuffers (pool);
	if (KpxOperator* splitter = getOutputSplitter ())
		splitter->resolveBuffers (pool);
	if (outputDelay)
		outputDelay->resolveBuffers (pool);
	// The stages have resolved their buffers by now, so the lookups below find the final pointers
	// of whatever feeds each speaker.
	selectCurrentTables ();
	float** table = (*currentOutputs)[0];
	const ASpeakerArrangement& mine = getArrangement ();
	for (int32 i = 0; table && i < mine.countSpeakers (); i++)
	{
		int32 speaker = mine.getSpeakerType (i);
		table[i] = findSpeakerBuffer (0, speaker);
		outputWanted[0][i] = isOutputLive (0, speaker) ? 1 : 0;
	}
	return true;
}

bool KpxOpOutputPatcher::isInputWanted (int32 bus, int32 speaker)
{
	return target && target->isInputWanted (0, speaker);
}

float* KpxOpOutputPatcher::getInputWriteBuffer (int32 bus, int32 speaker)
{
	return target ? target->getInputWriteBuffer (0, speaker) : nullptr;
}

void KpxOpOutputPatcher::allocateBuffers ()
{
	KpxOperator::allocateBuffers ();
	// At least one entry even when bufferCount is 0. An unchanged size leaves the queue alone.
	if (getQueueSize () != std::max (bufferCount, 1))
		sizeQueue (std::max (bufferCount, 1));
}

void KpxOpOutputPatcher::selectBuffers ()
{
	KpxOperator::selectBuffers ();
}

void KpxOpOutputPatcher::freeBuffers ()
{
	KpxOperator::freeBuffers ();
}

// Gives null for a set number out of range or a set without tables; with two sets, 0 and 1 can
// answer and 2 gives null.
float* const* KpxOpOutputPatcher::getQueueOutputs (int32 set) const
{
	return set >= 0 && set < static_cast<int32> (outputSets.size ()) && !outputSets[set].empty () ? outputSets[set][0]
	                                                                                              : nullptr;
}

//------------------------------------------------------------------------
// KpxOpOutputSplitterPatcher
//------------------------------------------------------------------------

KpxOpOutputSplitterPatcher::~KpxOpOutputSplitterPatcher ()
{
	// The splitter is unlinked and removed as a child but not released here, as it belongs to its
	// owner.
	if (outputSplitter)
	{
		outputSplitter->disconnectInputBus (0);
		outputSplitter->disconnectOutputBus (0);
		removeChild (outputSplitter);
	}
	outputSplitter = nullptr;
}

// Null takes the current splitter out, and the rebuild then links the patcher without it.
void KpxOpOutputSplitterPatcher::setOutputSplitter (KpxOperator* op)
{
	if (outputSplitter && outputSplitter != op)
	{
		outputSplitter->disconnectInputBus (0);
		outputSplitter->disconnectOutputBus (0);
		removeChild (outputSplitter);
	}
	outputSplitter = op;
	if (op)
		adoptChild (op);
	rebuildRouting ();
	notifyChanged ();
}

void KpxOpOutputSplitterPatcher::disconnectAll ()
{
	if (outputSplitter)
	{
		outputSplitter->disconnectInputBus (0);
		outputSplitter->disconnectOutputBus (0);
		removeChild (outputSplitter);
	}
	outputSplitter = nullptr;
	KpxOpOutputPatcher::disconnectAll ();
}

uint32 KpxOpOutputSplitterPatcher::getLatency ()
{
	// Added in 64 bits so the sum can't wrap: 0xFFFFFFF0 plus 0x20 is 0x100000010, which is over
	// the 32-bit limit and gives kEndlessTail instead of 0x10. The output delay is not added here.
	uint64 sum = static_cast<uint64> (KpxOpPatcher::getLatency ()) + (outputSplitter ? outputSplitter->getLatency () : 0u);
	return sum > std::numeric_limits<uint32>::max () ? KpxSpeaker::kEndlessTail : static_cast<uint32> (sum);
}

int32 KpxOpOutputSplitterPatcher::getDelay ()
{
	return KpxOpPatcher::getDelay () + (outputSplitter ? outputSplitter->getDelay () : 0);
}

bool KpxOpOutputPatcher::acknowledgeAllRead (const std::vector<KpxOpOutputPatcher*>& patchers)
{
	bool read = true;
	// No early return: every patcher must acknowledge its bus's activity, even after one is found
	// with unread blocks. An empty list counts as read.
	for (KpxOpOutputPatcher* patcher : patchers)
	{
		patcher->acknowledgeActivity ();
		if (patcher->getReadIndex () != patcher->getWriteIndex ())
			read = false;
	}
	return read;
}

bool KpxOpOutputPatcher::allRead (const std::vector<KpxOpOutputPatcher*>& patchers)
{
	// Changes nothing, so it can stop at the first patcher whose indices differ.
	for (KpxOpOutputPatcher* patcher : patchers)
		if (patcher->getReadIndex () != patcher->getWriteIndex ())
			return false;
	return true;
}
