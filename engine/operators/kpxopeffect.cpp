#include "engine/operators/kpxopeffect.h"

#include "engine/graph/kpxprocessroot.h"

#include "audio/streams/aspeakerarrangement.h"

#include <algorithm>
#include <cstring>

DEFINE_FCLASS (KpxOpEffect, &KpxOperator::metaClass, 0);

KpxOpEffect::KpxOpEffect (const char* name) : KpxOperator (name ? name : "effect") {}

bool KpxOpEffect::queryFeature (const char8* name) const
{
	if (!name)
		return false;
	if (std::strcmp (name, "isExternalEffect") == 0)
		return externalEffect;
	if (std::strcmp (name, "isAlwaysProcessWanted") == 0)
		return alwaysProcess;
	return false;
}

void KpxOpEffect::setPassingThrough (bool on)
{
	if (passingThrough.exchange (on, std::memory_order_acq_rel) == on)
		return;
	if (root)
		root->noteStepChange ();
}

bool KpxOpEffect::process ()
{
	processServed.store (processRequests.load (std::memory_order_acquire), std::memory_order_release);
	if (IKpxEffectClient* hosted = client.load (std::memory_order_acquire))
	{
		hosted->processEffect (*this);
		inputSilent = false;
		return true;
	}
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	int32 channels = std::min (inputChannels, outputChannels);
	for (int32 c = 0; in && out && c < channels; c++)
		if (in[c] != out[c])
			std::copy (in[c], in[c] + blockSize, out[c]);
	outputSilent = inputSilent;
	inputSilent = false;
	return true;
}

void KpxOpEffect::setInputSilent (int32 bus)
{
	if (bus == 0)
		inputSilent = true;
}

bool KpxOpEffect::isOutputSilent (int32 bus)
{
	return bus == 0 && outputSilent;
}

bool KpxOpEffect::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	// Shaping a bus drops its links: the same shape again (the hosted
	// plug-in re-applying what its patcher gave) keeps the operator linked.
	const ASpeakerArrangement* in = getInputConnection (0);
	const ASpeakerArrangement* out = getOutputConnection (0);
	if (in && out && in->equals (input) && out->equals (output))
		return true;
	setInputArrangement (0, input);
	setOutputArrangement (0, output);
	return true;
}

void KpxOpEffect::setBlockSize (int32 newBlockSize, int32 newSliceSize)
{
	KpxOperator::setBlockSize (newBlockSize, newSliceSize);
	tellPreparer ();
}

void KpxOpEffect::setSampleRate (double rate)
{
	KpxOperator::setSampleRate (rate);
	tellPreparer ();
}

void KpxOpEffect::tellPreparer ()
{
	if (preparer && blockSize > 0 && sampleRate > 0)
		preparer->prepareEffect (*this, blockSize, sampleRate);
}
