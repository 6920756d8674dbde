/*
 * Runs an instrument and carries each of its output buses through a source patcher and an output
 * patcher to a target bus. Main-thread changes happen between enterEdit and endEdit; a change of
 * routing also rebuilds activeOutputs, the list of routed output patchers that process, isReady,
 * isDrained and getOutputUnit walk. Hosted operators and freeze players share the one insert place
 * of an output patcher, and frozenCount keeps the outputs running when the instrument is off. The
 * working flag tells isDrained that a block is still under way.
 */
#include "engine/channel/kpxprocesssynth.h"

#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxopfreezeplayer.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/operators/kpxoppatcher.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include "components/hostbehaviour.h"

#include <algorithm>
#include <cstdio>
#include <string>

DEFINE_ABSTRACT_FCLASS (KpxProcessSynth, &KpxProcessUnit::metaClass, 0);

KpxProcessSynth::KpxProcessSynth (const char* name, KpxOpEffect* instrument)
: KpxProcessUnit (name), instrument (instrument)
{
	// Without an instrument no patchers exist, so countOutputs stays 0 and every output index is
	// refused later.
	if (!instrument)
		return;
	addChild (instrument);
	// Pairs are made only here, and position i in both vectors belongs to bus i. A bus the
	// instrument gains later has no pair and cannot be routed.
	for (int32 i = 0; i < instrument->countOutputBuses (); i++)
	{
		sourcePatchers.push_back (new KpxOpPatcher ("synth output source patcher"));
		outputPatchers.push_back (new KpxOpOutputPatcher ("synth output patcher"));
	}
}

KpxProcessSynth::~KpxProcessSynth ()
{
	for (size_t i = 0; i < outputPatchers.size (); i++)
	{
		// The target is let go before the pair is disconnected and removed; release then drops the
		// unit's own reference. The instrument is borrowed, so it is only removed as a child.
		outputPatchers[i]->setTarget (nullptr);
		outputPatchers[i]->disconnectAll ();
		sourcePatchers[i]->disconnectAll ();
		removeChild (outputPatchers[i]);
		removeChild (sourcePatchers[i]);
		outputPatchers[i]->release ();
		sourcePatchers[i]->release ();
	}
	if (instrument)
		removeChild (instrument);
}

const ASpeakerArrangement* KpxProcessSynth::getOutputArrangement (int32 index) const
{
	return instrument && index >= 0 && index < countOutputs () ? instrument->getOutputConnection (index) : nullptr;
}

KpxOpBus* KpxProcessSynth::getOutputTarget (int32 index) const
{
	return index >= 0 && index < countOutputs () ? outputPatchers[size_t (index)]->getTarget () : nullptr;
}

// Answers whatever was inserted last, whether by setOutputSource or by setFrozen, since both use
// the same place.
KpxOperator* KpxProcessSynth::getOutputSource (int32 index) const
{
	return index >= 0 && index < countOutputs () ? outputPatchers[size_t (index)]->getInsert () : nullptr;
}

// Must run inside an edit, because process walks this list on the audio thread without a lock.
void KpxProcessSynth::rebuildActiveOutputs ()
{
	activeOutputs.clear ();
	for (KpxOpOutputPatcher* patcher : outputPatchers)
		if (patcher->getTarget ())
			activeOutputs.push_back (patcher);
}

// True leaves the edit open and the caller has to close it with endEdit; false leaves nothing to
// close. Every timeout is counted, but only the one that finds the counter at 0 is reported.
bool KpxProcessSynth::enterEdit ()
{
	if (beginEdit ())
		return true;
	// The audio side did not leave the unit within the edit's limit: the
	// change is not made (changing a unit that may run would corrupt it).
	if (editTimeouts++ == 0)
	{
		std::u16string words = u"The instrument \u201C";
		String name (getName ());
		words += name.text16 ();
		words += u"\u201D did not respond in time; the change was not made.";
		std::fprintf (stderr, "engine: instrument %s did not stop for an edit within %d ms\n", name.text8 (),
		              kEditLimitMs);
		tellHostTransient (words.c_str (), 8000);
	}
	return false;
}

void KpxProcessSynth::connectOutput (int32 index, KpxOpBus* target)
{
	const ASpeakerArrangement* arrangement = getOutputArrangement (index);
	// The index is checked before the edit is entered, so a bad one neither opens an edit nor
	// counts as a timeout.
	if (!arrangement || !enterEdit ())
		return;
	KpxOpPatcher* source = sourcePatchers[size_t (index)];
	KpxOpOutputPatcher* output = outputPatchers[size_t (index)];
	if (target)
	{
		output->setPrevious (source);
		source->setNext (output);
		// Routing an already routed output to another bus comes through here again, so the sources
		// of the previous call are cleared before new ones are added.
		source->clearSources ();
		source->setArrangement (*arrangement, true);
		// Speakers are addressed by their types, as everywhere in a chain.
		for (int32 s = 0; s < arrangement->countSpeakers (); s++)
		{
			const int32 type = arrangement->getSpeakerType (s);
			source->addInputSource (type, instrument, index, type);
		}
		output->setTarget (target);
		// The segment between the two: every speaker straight through (or
		// through the operator the output hosts).
		output->reconnect (true);
		addChild (source);
		addChild (output);
	}
	else
	{
		output->setTarget (nullptr);
		output->disconnectAll ();
		source->disconnectAll ();
		removeChild (output);
		removeChild (source);
	}
	// The list, the routing and the buffers are all brought up to date before endEdit, so the next
	// block does not meet a half-changed output.
	rebuildActiveOutputs ();
	source->rebuildRouting ();
	output->rebuildRouting ();
	refreshBuffers ();
	endEdit ();
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

// An unrouted output and a bad index both give a null target and are refused. The target stays the
// same, so no rebuild of the root is requested.
void KpxProcessSynth::setOutputSource (int32 index, KpxOperator* source)
{
	if (!getOutputTarget (index) || !enterEdit ())
		return;
	outputPatchers[size_t (index)]->setInsert (source, false, true);
	refreshBuffers ();
	endEdit ();
}

void KpxProcessSynth::setFrozen (int32 index, KpxOperator* freezePlayer)
{
	if (index < 0 || index >= countOutputs () || !enterEdit ())
		return;
	KpxOpOutputPatcher* output = outputPatchers[size_t (index)];
	KpxOperator* before = output->getInsert ();
	// The type is checked by name before the cast. Another kind of insert is not unregistered or
	// counted, and another kind of operator passed in acts like null.
	auto* oldPlayer = before && before->isTypeOf ("KpxOpFreezePlayer") ? static_cast<KpxOpFreezePlayer*> (before) : nullptr;
	auto* player = freezePlayer && freezePlayer->isTypeOf ("KpxOpFreezePlayer")
	                   ? static_cast<KpxOpFreezePlayer*> (freezePlayer)
	                   : nullptr;
	// Replacing player A by player B takes frozenCount from 1 to 0 here and back to 1 below;
	// passing A again skips both steps and leaves it at 1.
	if (oldPlayer && oldPlayer != player)
	{
		oldPlayer->unregisterBuffer ();
		frozenCount.fetch_sub (1, std::memory_order_acq_rel);
	}
	if (output->getTarget ())
		output->setInsert (player, false, true);
	// Counted only when the patcher really hosts the player, so freezing an unrouted output does
	// not raise the count.
	if (player && player != oldPlayer && output->getInsert () == player)
	{
		// Hosted, the player has the unit's rate to size its buffer with.
		player->registerBuffer ();
		frozenCount.fetch_add (1, std::memory_order_acq_rel);
	}
	refreshBuffers ();
	endEdit ();
	if (KpxProcessRoot* root = getRoot ())
		root->requestRebuild ();
}

// If the last block is unread, the buffer index moves on by a mask, which needs bufferCount to be
// a power of two: with 4 sets, index 3 wraps to 0.
bool KpxProcessSynth::process ()
{
	if (!enterUnitWork (working))
	{
		if (isReady ())
			setBusy (false);
		return false;
	}
	// A target that has not read the last block yet: write into the next set.
	if (!isReady () && bufferCount > 0)
		setBufferIndex ((bufferIndex + 1) & (bufferCount - 1));
	// Read once per block, so the instrument and its outputs follow the same answer even if the
	// enabled state changes meanwhile.
	const bool playing = instrument && instrument->isEnabled ();
	if (playing)
		instrument->process ();
	if (playing || isFrozen ())
		for (KpxOpOutputPatcher* output : activeOutputs)
			output->process ();
	// Last step of the block: the release store makes its writes visible to whoever reads 0 in
	// isDrained.
	working.store (0, std::memory_order_release);
	return true;
}

bool KpxProcessSynth::assignBuffers (KpxBufferPool* pool)
{
	if (instrument)
		instrument->resolveBuffers (pool);
	// Each pair is resolved in signal order, the source patcher before the output patcher;
	// unrouted pairs are passed over.
	for (size_t i = 0; i < outputPatchers.size (); i++)
		if (outputPatchers[i]->getTarget ())
		{
			sourcePatchers[i]->resolveBuffers (pool);
			outputPatchers[i]->resolveBuffers (pool);
		}
	return true;
}

bool KpxProcessSynth::isReady ()
{
	return KpxOpOutputPatcher::acknowledgeAllRead (activeOutputs);
}

bool KpxProcessSynth::isDrained ()
{
	// A block still running is not drained either.
	return working.load (std::memory_order_seq_cst) == 0 && KpxOpOutputPatcher::allRead (activeOutputs);
}

int32 KpxProcessSynth::getLatency ()
{
	return instrument && instrument->isEnabled () ? instrument->getDelay () : 0;
}

KpxProcessUnit* KpxProcessSynth::getOutputUnit (int32 index) const
{
	if (index < 0 || index >= getOutputUnitCount ())
		return nullptr;
	// The index counts routed outputs, not buses: with buses 0 and 2 routed, index 1 is bus 2.
	KpxOpBus* target = activeOutputs[size_t (index)]->getTarget ();
	return target ? target->findProcessUnit () : nullptr;
}

bool KpxProcessSynth::hasExternalEffect () const
{
	return instrument && instrument->isEnabled () && instrument->queryFeature ("isExternalEffect");
}
