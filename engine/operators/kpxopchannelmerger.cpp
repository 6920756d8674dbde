/*
 * Runs a block in three steps: input 0 is copied to the output, the merger bus is processed and
 * added from input 1, and the click is rendered last. For that, applyArrangements gives the buses
 * one shape and wires the merger bus into input 1, and resolveBuffers then supplies the buffers.
 * Gain and click settings arrive through relaxed atomics, while lastMergerGain carries the level
 * from one block to the next, so a change glides.
 */
#include "engine/operators/kpxopchannelmerger.h"

#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/record/kpxaudioclick.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/optchannelsplitter.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"

DEFINE_FCLASS (KpxOpChannelMerger, &KpxOperator::metaClass, 0);

KpxOpChannelMerger::KpxOpChannelMerger (const char* name) : KpxOperator (name)
{
	setInputBusCount (2);
	mergerBus = new KpxOpBus ("merger bus", KpxBusType::kPlain);
	addChild (mergerBus);
}

KpxOpChannelMerger::~KpxOpChannelMerger ()
{
	if (mergerBus)
	{
		// The listen and talkback slots sending here let go first: their
		// patchers would keep the freed bus as their target.
		KpxOpBus::dropSendersToBus (mergerBus);
		// The bus leaves the children before the reference from the constructor's new is released,
		// so the base destructor doesn't meet a child that is gone.
		removeChild (mergerBus);
		mergerBus->release ();
		mergerBus = nullptr;
	}
}

KpxOpChannelMerger* KpxOpChannelMerger::clone () const
{
	auto* copy = new KpxOpChannelMerger (nullptr);
	copy->setName (getName ());
	copy->setMergerGain (getMergerGain ());
	// The copy goes on from the level reached here; left at 1, its first block would glide from 1
	// to the copied gain.
	copy->lastMergerGain = lastMergerGain;
	copy->setClickLevels (getClickGainLeft (), getClickGainRight ());
	copy->setClickEnabled (isClickEnabled ());
	copy->click = click;
	if (const ASpeakerArrangement* shape = getInputConnection (0))
		copy->applyArrangements (*shape, *shape);
	return copy;
}

void KpxOpChannelMerger::setClickLevels (float left, float right)
{
	clickGainLeft.store (left, std::memory_order_relaxed);
	clickGainRight.store (right, std::memory_order_relaxed);
}

uint32 KpxOpChannelMerger::getLatency ()
{
	return KpxSpeaker::kEndlessTail;
}

KpxConnectionArrangement* KpxOpChannelMerger::getSideBus (int32 index)
{
	return index == 0 && mergerBus ? mergerBus->getOutputBus (0) : nullptr;
}

bool KpxOpChannelMerger::isInputWanted (int32 bus, int32 speaker)
{
	return isOutputLinked (0, speaker) && isOutputWanted (0, speaker);
}

bool KpxOpChannelMerger::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	ASpeakerArrangement united;
	input.unite (output, united);
	if (const ASpeakerArrangement* current = getInputConnection (0); current && current->equals (united))
		return true;
	setInputArrangement (0, united);
	setInputArrangement (1, united);
	setOutputArrangement (0, united);
	mergerBus->applyArrangements (united, united);
	const ASpeakerArrangement* busOut = mergerBus->getOutputConnection (0);
	for (int32 i = 0; busOut && i < busOut->countSpeakers (); i++)
	{
		// Matched by speaker type, not by index: each speaker of the bus feeds the same speaker of
		// input 1.
		const int32 type = busOut->getSpeakerType (i);
		connectInput (1, type, mergerBus, 0, type);
	}
	// What sends into the merger bus takes its new shape: the senders'
	// patchers follow the bus, their channels take new buffers.
	for (int32 i = 0; i < mergerBus->getSenderCount (); i++)
		if (auto* patcher = FCast<KpxOpOutputPatcher> (mergerBus->getSender (i)))
		{
			patcher->setTarget (mergerBus);
			patcher->rebuildRouting ();
			if (KpxProcessUnit* unit = patcher->findProcessUnit ())
				unit->refreshBuffers ();
		}
	KpxOpBus::refreshRoutingToBus (mergerBus);
	return true;
}

bool KpxOpChannelMerger::resolveBuffers (KpxBufferPool* pool)
{
	// Input 1 reads what the bus puts out, so the bus needs its buffers before the merger builds
	// its own tables.
	mergerBus->resolveBuffers (pool);
	return KpxOperator::resolveBuffers (pool);
}

bool KpxOpChannelMerger::process ()
{
	// Audio thread: plain loads of the main thread's values, kernels over
	// buffers resolved beforehand; nothing allocated, locked or called.
	float* const* in0 = getInputs (0);
	float* const* in1 = getInputs (1);
	float* const* out = getOutputs (0);
	if (!in0 || !out)
		return true;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 i = 0; i < inputChannels && i < outputChannels; i++)
	{
		// An output sharing the input's buffer already holds the signal, so there is nothing to
		// copy.
		if (out[i] == in0[i] || !getOutputWantedAt (0, i))
			continue;
		if (getInputLiveAt (0, i))
			primitives->copyScaled (blockSize, in0[i], out[i], 1.f);
		else
			primitives->fillAlternating (blockSize, out[i], 0.f);
	}
	// Read once, so a level stored during the block waits for the next one.
	const float gain = getMergerGain ();
	if (in1 && mergerBus->process ())
	{
		// The change per sample over one slice: from 1 to 0.5 in a slice of 64 samples the step is
		// -0.0078125.
		const float step = static_cast<float> ((static_cast<double> (gain) - lastMergerGain) * sliceInverse);
		OptChannelSplitter* ramp = StaticOptChannelSplitter::Instance ();
		for (int32 i = 0; i < inputChannels && i < outputChannels; i++)
		{
			if (!getOutputWantedAt (0, i) || !getInputLiveAt (1, i))
				continue;
			// The glide is written into the input buffer itself, which is why the add below then
			// uses 1; applying the gain there as well would scale twice.
			if (step != 0.f)
				ramp->splitScaled (blockSize, sliceSize, in1[i], in1[i], nullptr, lastMergerGain, step, nullptr,
				                   nullptr, 0);
			// A constant level scales while it adds (unity adds plainly).
			primitives->addScaled (blockSize, in1[i], out[i], step != 0.f ? 1.f : lastMergerGain);
		}
	}
	// Taken over even when the bus had nothing to add, so a change made meanwhile causes no late
	// glide.
	lastMergerGain = gain;

	KpxAudioClick* source = click ? click : KpxAudioClick::instance ();
	if (isClickEnabled () && source && root && outputChannels > 0)
	{
		const int64 position = root->getSamplePosition (true) + getLatencySamples ();
		const float left = getClickGainLeft ();
		const float right = getClickGainRight ();
		if (outputChannels >= 2)
			source->render (root->isClockValid (), blockSize, position, out[0], out[1], left, right);
		else
		{
			// One channel gets the mean of both levels, 1 and 0.5 giving 0.75; the second side is
			// rendered into scratch memory and dropped.
			const float level = (left + right) * 0.5f;
			source->render (root->isClockValid (), blockSize, position, out[0], scratchBuffer (), level, level);
		}
	}
	return true;
}
