#include "engine/operators/kpxopeffect.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/bus/kpxopbus.h"
#include "engine/operators/kpxoppatcher.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "objects/cmarray.h"

#include <algorithm>
#include <cstring>
#include <thread>

DEFINE_FCLASS (KpxOpEffect, &KpxOperator::metaClass, 0);

KpxOpEffect::KpxOpEffect (const char* name) : KpxOperator (name ? name : "effect") {}

namespace {
KpxOpEffect::SideChainListing sideChainListing = nullptr;
constexpr int32 kSideChainFamily = 4000000;
} // namespace

void KpxOpEffect::setSideChainListing (SideChainListing listing)
{
	sideChainListing = listing;
}

KpxOpEffect::~KpxOpEffect ()
{
	removeSideChainBus ();
}

bool KpxOpEffect::takeTalliedBlocks (uint32& blocks, int64& samples)
{
	// The client's block, holding the relay; the tally's record counts on
	// this thread too (the steady pass). Audio thread: no allocation, no
	// lock, no system call.
	samples = settledHold.samples.load (std::memory_order_acquire);
	if (const HeldTally* tally = heldTally.load (std::memory_order_acquire))
	{
		const int64 tallied = tally->blocks.load (std::memory_order_relaxed);
		const int64 talliedSamples = tally->samples.load (std::memory_order_relaxed);
		blocks += uint32 (tallied - tallyTaken.blocks.load (std::memory_order_relaxed));
		samples += talliedSamples - tallyTaken.samples.load (std::memory_order_relaxed);
		tallyTaken.blocks.store (tallied, std::memory_order_relaxed);
		tallyTaken.samples.store (talliedSamples, std::memory_order_relaxed);
	}
	if (blocks == 0)
		return false;
	settledHold.blocks.store (0, std::memory_order_relaxed);
	settledHold.samples.store (0, std::memory_order_relaxed);
	return true;
}

void KpxOpEffect::unlinkHeldTally (const HeldTally* tally)
{
	// Main thread, no block running: the tally's count since the last take
	// becomes the operator's own, which the client takes at its next block.
	if (!tally || heldTally.load (std::memory_order_acquire) != tally)
		return;
	const int64 blocks =
	    tally->blocks.load (std::memory_order_relaxed) - tallyTaken.blocks.load (std::memory_order_relaxed);
	const int64 samples =
	    tally->samples.load (std::memory_order_relaxed) - tallyTaken.samples.load (std::memory_order_relaxed);
	settledHold.blocks.store (settledHold.blocks.load (std::memory_order_relaxed) + uint32 (blocks),
	                          std::memory_order_release);
	settledHold.samples.store (settledHold.samples.load (std::memory_order_relaxed) + samples,
	                           std::memory_order_release);
	heldTallied.store (false, std::memory_order_release);
	heldTally.store (nullptr, std::memory_order_seq_cst);
	// A countHeldBlocks on another thread that loaded the link before the
	// cut reads it still: the record may go only once it is done (a few
	// loads; it announced itself before it loaded the link, so one that
	// comes after the cut finds none).
	while (heldReaders.load (std::memory_order_seq_cst) != 0)
		std::this_thread::yield ();
}

KpxOpBus* KpxOpEffect::getSideChainBus (int32 index) const
{
	return index >= 0 && index < countSideChainBuses () ? sideChains[(size_t)index] : nullptr;
}

int32 KpxOpEffect::createSideChainBuses ()
{
	removeSideChainBus ();
	int32 inputs = preparer ? preparer->countSideChainInputs (*this) : 0;
	for (int32 j = 0; j < inputs; j++)
	{
		ASpeakerArrangement arrangement;
		if (!preparer->getSideChainArrangement (*this, j, arrangement))
			continue;
		auto* bus = new KpxOpBus ("SideChain", KpxBusType::kSideChain);
		bus->applyArrangements (arrangement, arrangement);
		if (bus->getBusId () < kSideChainFamily)
			bus->setBusId (bus->getBusId () + kSideChainFamily);
		bus->setBusFlags (sideChainActive ? (bus->getBusFlags () | 1) : (bus->getBusFlags () & ~1));
		bus->setEnabled (sideChainActive);
		addChild (bus);
		sideChains.push_back (bus);
		sideChainsMade = true;
		if (sideChainListing)
			sideChainListing (bus, true);
	}
	reshapeSideInputs ();
	if (!sideChains.empty ())
		nameSideChains ();
	reconnectSideChains ();
	return countSideChainBuses ();
}

bool KpxOpEffect::removeSideChainBus ()
{
	if (sideChains.empty ())
		return false;
	std::vector<KpxOpBus*> gone;
	gone.swap (sideChains);
	sideChainsMade = false;
	for (KpxOpBus* bus : gone)
	{
		// Freed below: the sends and slots keying it let go as well, not
		// only the channels' main outputs and listen taps.
		KpxOpBus::dropSendersToBus (bus);
		if (sideChainListing)
			sideChainListing (bus, false);
		removeChild (bus);
		bus->release ();
	}
	reshapeSideInputs ();
	reconnectSideChains ();
	return true;
}

void KpxOpEffect::reshapeSideInputs ()
{
	// Input bus 0 keeps its shape; the buses after it take the side-chain
	// buses'. A new count drops every link, so the patcher hosting the
	// operator links it anew and the unit takes the new tables.
	const int32 wanted = 1 + countSideChainBuses ();
	if (countInputBuses () != wanted)
	{
		ASpeakerArrangement main;
		if (const ASpeakerArrangement* shape = getInputConnection (0))
			main.assign (*shape);
		setInputBusCount (wanted);
		setInputArrangement (0, main);
		for (int32 j = 0; j < countSideChainBuses (); j++)
			if (const ASpeakerArrangement* shape = sideChains[(size_t)j]->getOutputConnection (0))
				setInputArrangement (j + 1, *shape);
		if (auto* patcher = FCast<KpxOpPatcher> (getParent ()))
		{
			patcher->reconnect (false);
			patcher->rebuildRouting ();
		}
	}
	if (KpxProcessUnit* unit = findProcessUnit ())
		unit->refreshBuffers ();
}

bool KpxOpEffect::activateSideChainBus (int32 index, bool on)
{
	if (index + 1 >= countInputBuses ())
		return false;
	if (preparer)
		preparer->activateSideChainInput (*this, index, on);
	return true;
}

bool KpxOpEffect::setSideChainActive (bool on)
{
	if (on == sideChainActive)
		return sideChainActive;
	sideChainActive = false;
	for (int32 i = 0; i < countSideChainBuses (); i++)
	{
		KpxOpBus* bus = sideChains[(size_t)i];
		activateSideChainBus (i, on);
		bus->setBusFlags (on ? (bus->getBusFlags () | 1) : (bus->getBusFlags () & ~1));
		bus->setEnabled (on);
		sideChainActive = on;
	}
	reconnectSideChains ();
	if (KpxProcessUnit* unit = findProcessUnit ())
		unit->refreshBuffers ();
	return sideChainActive;
}

void KpxOpEffect::reconnectSideChains ()
{
	for (int32 bus = 1; bus < countInputBuses (); bus++)
		disconnectInputBus (bus);
	if (!sideChainActive)
		return;
	for (int32 i = 0; i < countSideChainBuses () && i < countInputBuses () - 1; i++)
	{
		KpxOpBus* bus = sideChains[(size_t)i];
		const ASpeakerArrangement* shape = bus->getOutputConnection (0);
		const ASpeakerArrangement* mine = getInputConnection (i + 1);
		// Speakers are addressed by their types.
		for (int32 s = 0; shape && mine && s < shape->countSpeakers (); s++)
		{
			const int32 type = shape->getSpeakerType (s);
			if (mine->hasSpeaker (type))
				connectInput (i + 1, type, bus, 0, type);
		}
	}
}

void KpxOpEffect::nameChanged ()
{
	KpxOperator::nameChanged ();
	nameSideChains ();
}

void KpxOpEffect::nameSideChains ()
{
	for (KpxOpBus* bus : sideChains)
	{
		String name (getName ());
		const ASpeakerArrangement* shape = bus->getInputConnection (0);
		if (shape && shape->countSpeakers () != 0 && shape->countSpeakers () != 2)
			name.append (" [").append (shape->getTypeName ()).append ("]");
		bus->setName (name);
	}
}

bool KpxOpEffect::resolveBuffers (KpxBufferPool* pool)
{
	for (KpxOpBus* bus : sideChains)
		bus->resolveBuffers (pool);
	return KpxOperator::resolveBuffers (pool);
}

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
	// The main thread is the only writer: a setting as it stands (the
	// device's periodic check, every plug-in of a session) only reads,
	// and leaves the line the audio thread reads shared.
	if (passingThrough.load (std::memory_order_relaxed) == on)
		return;
	passingThrough.store (on, std::memory_order_release);
	noteCompactChange ();
}

bool KpxOpEffect::passSettledMonoBlock (float inputPeak, float gains[2])
{
	// As process with a client, whose settled block sets the output audible.
	IKpxEffectClient* hosted = client.load (std::memory_order_acquire);
	if (!hosted || countSideChainBuses () != 0 || inputChannels != 1 || outputChannels != 2 ||
	    !hosted->passSettledMonoBlock (*this, inputPeak, gains))
		return false;
	processServed.store (processRequests.load (std::memory_order_acquire), std::memory_order_release);
	outputSilent = false;
	inputSilent = false;
	return true;
}

bool KpxOpEffect::passSettledIdentityBlock ()
{
	// As process with a client, whose settled block sets the output audible
	// (a plug-in passing through is not asked there: nor here).
	IKpxEffectClient* hosted = client.load (std::memory_order_acquire);
	if (!hosted || countSideChainBuses () != 0 || inputChannels != 2 || outputChannels != 2 ||
	    passingThrough.load (std::memory_order_acquire) || !hosted->passSettledIdentityBlock (*this))
		return false;
	processServed.store (processRequests.load (std::memory_order_acquire), std::memory_order_release);
	outputSilent = false;
	inputSilent = false;
	return true;
}

bool KpxOpEffect::holdsSettledMonoGains ()
{
	IKpxEffectClient* hosted = client.load (std::memory_order_acquire);
	return hosted && hosted->holdsSettledMonoGains (*this);
}

bool KpxOpEffect::process ()
{
	processServed.store (processRequests.load (std::memory_order_acquire), std::memory_order_release);
	// The key first: a side-chain bus that delivered nothing audible is
	// cleared and its input marked silent for the plug-in.
	sideChainSilent = true;
	if (sideChainActive && sideChainsMade)
		processKey ();
	// A plug-in whose settings leave every sample of bus 0 as it is (its
	// device said so, setPassingThrough) is passed by here too, where the
	// channel's lean pass does not run (a channel heard, metered or routed
	// past its skeleton): its block would cost the whole of its processing
	// (a compressor's detector and gain per sample on a silent input) to
	// write what the copy writes. Only where the buses match, as the
	// plug-in then copies each input to its output and nothing more.
	// The key and the copy stand apart, so the client's block, the usual
	// one, saves no registers for them.
	// Audio thread: no allocation, no lock, no system call.
	if (IKpxEffectClient* hosted = client.load (std::memory_order_acquire);
	    hosted && !(passingThrough.load (std::memory_order_acquire) && inputChannels == outputChannels))
	{
		hosted->processEffect (*this);
		inputSilent = false;
		return true;
	}
	passBusZero ();
	return true;
}

void KpxOpEffect::processKey ()
{
	KpxOpBus* key = sideChains.front ();
	bool delivered = key->process ();
	if (!delivered || !key->exceedsLevel (1e-10f))
		key->clearOutputs ();
	else
		sideChainSilent = false;
}

void KpxOpEffect::passBusZero ()
{
	float* const* in = getMainInputs ();
	float* const* out = getMainOutputs ();
	int32 channels = std::min (inputChannels, outputChannels);
	for (int32 c = 0; in && out && c < channels; c++)
		if (in[c] != out[c])
			std::copy (in[c], in[c] + blockSize, out[c]);
	outputSilent = inputSilent;
	inputSilent = false;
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

bool KpxOpEffect::hasPluginToAsk ()
{
	return preparer && preparer->countPluginBuses (*this, true) >= 0;
}

namespace {

std::vector<const ASpeakerArrangement*> pointersTo (const std::vector<ASpeakerArrangement>& list)
{
	std::vector<const ASpeakerArrangement*> pointers;
	pointers.reserve (list.size ());
	for (const ASpeakerArrangement& arrangement : list)
		pointers.push_back (&arrangement);
	return pointers;
}

/** The list's ASpeakerArrangement entries in order (anything else: an
 * empty arrangement). */
std::vector<ASpeakerArrangement> arrangementsOf (CmArray* list)
{
	std::vector<ASpeakerArrangement> out;
	for (int32 i = 0, n = list ? list->size () : 0; i < n; i++)
	{
		out.emplace_back ();
		if (CmObject* element = list->at (i); element && element->isTypeOf (ASpeakerArrangement::kFClassName))
			out.back ().assign (*static_cast<ASpeakerArrangement*> (element));
	}
	return out;
}

} // namespace

bool KpxOpEffect::collectBusArrangements (std::vector<ASpeakerArrangement>& inputs,
                                          std::vector<ASpeakerArrangement>& outputs)
{
	inputs.clear ();
	outputs.clear ();
	if (!hasPluginToAsk ())
		return false;
	for (const bool input : {true, false})
		for (int32 b = 0, n = preparer->countPluginBuses (*this, input); b < n; b++)
		{
			ASpeakerArrangement shape;
			if (preparer->getPluginArrangement (*this, input, b, shape))
				(input ? inputs : outputs).push_back (shape);
		}
	return true;
}

void KpxOpEffect::negotiate (std::vector<ASpeakerArrangement>& inputs, std::vector<ASpeakerArrangement>& outputs)
{
	if (preparer->setPluginArrangements (*this, pointersTo (inputs), pointersTo (outputs)))
		return;
	collectBusArrangements (inputs, outputs);
	preparer->setPluginArrangements (*this, pointersTo (inputs), pointersTo (outputs));
}

bool KpxOpEffect::applyBusArrangements (const std::vector<ASpeakerArrangement>& inputs,
                                        const std::vector<ASpeakerArrangement>& outputs)
{
	const int32 inCount = std::max<int32> (1, (int32)inputs.size ());
	const int32 outCount = std::max<int32> (1, (int32)outputs.size ());
	if (countInputBuses () != inCount)
		setInputBusCount (inCount);
	if (countOutputBuses () != outCount)
		setOutputBusCount (outCount);
	const ASpeakerArrangement empty;
	for (int32 b = 0; b < inCount; b++)
		setInputArrangement (b, b < (int32)inputs.size () ? inputs[(size_t)b] : empty);
	for (int32 b = 0; b < outCount; b++)
		setOutputArrangement (b, b < (int32)outputs.size () ? outputs[(size_t)b] : empty);
	return true;
}

bool KpxOpEffect::adoptPluginArrangements (bool noInputs, bool apply)
{
	std::vector<ASpeakerArrangement> inputs, outputs;
	if (!collectBusArrangements (inputs, outputs))
		return false;
	if (noInputs)
		inputs.clear ();
	bool result = applyBusArrangements (inputs, outputs);
	if (result && apply)
	{
		preparer->pluginArrangementsChanging (*this, false);
		result = preparer->setPluginArrangements (*this, pointersTo (inputs), pointersTo (outputs));
		preparer->pluginArrangementsChanging (*this, true);
	}
	return result;
}

bool KpxOpEffect::setArrangements (CmArray* inputList, CmArray* outputList)
{
	if (arrangementsRefused)
		return false;
	std::vector<ASpeakerArrangement> inputs = arrangementsOf (inputList);
	std::vector<ASpeakerArrangement> outputs = arrangementsOf (outputList);
	if (hasPluginToAsk ())
	{
		preparer->pluginArrangementsChanging (*this, false);
		negotiate (inputs, outputs);
		applyBusArrangements (inputs, outputs);
		preparer->pluginArrangementsChanging (*this, true);
	}
	else
		applyBusArrangements (inputs, outputs);
	reconnectSideChains ();
	return true;
}

bool KpxOpEffect::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	if (arrangementsRefused)
		return false;
	// Shaping a bus drops its links: the same shape again (the hosted
	// plug-in re-applying what its patcher gave) keeps the operator linked.
	const ASpeakerArrangement* in = getInputConnection (0);
	const ASpeakerArrangement* out = getOutputConnection (0);
	if (in && out && in->equals (input) && out->equals (output))
		return true;
	ASpeakerArrangement takenInput (input);
	ASpeakerArrangement takenOutput (output);
	if (hasPluginToAsk ())
	{
		// The plug-in's other buses stay as they are; bus 0 is asked for
		// the given shapes (an empty one: no bus of that direction).
		std::vector<ASpeakerArrangement> inputs, outputs, ownInputs, ownOutputs;
		collectBusArrangements (ownInputs, ownOutputs);
		if (input.countSpeakers () > 0)
		{
			inputs.push_back (input);
			for (size_t b = 1; b < ownInputs.size (); b++)
				inputs.push_back (ownInputs[b]);
		}
		if (output.countSpeakers () > 0)
		{
			outputs.push_back (output);
			for (size_t b = 1; b < ownOutputs.size (); b++)
				outputs.push_back (ownOutputs[b]);
		}
		preparer->pluginArrangementsChanging (*this, false);
		negotiate (inputs, outputs);
		takenInput.assign (inputs.empty () ? ASpeakerArrangement () : inputs.front ());
		takenOutput.assign (outputs.empty () ? ASpeakerArrangement () : outputs.front ());
		if (!in || !out || !in->equals (takenInput) || !out->equals (takenOutput))
		{
			setInputArrangement (0, takenInput);
			setOutputArrangement (0, takenOutput);
		}
		preparer->pluginArrangementsChanging (*this, true);
		return true;
	}
	setInputArrangement (0, takenInput);
	setOutputArrangement (0, takenOutput);
	return true;
}

void KpxOpEffect::setBlockSize (int32 newBlockSize, int32 newSliceSize)
{
	KpxOperator::setBlockSize (newBlockSize, newSliceSize);
	setupProcessing ();
}

void KpxOpEffect::setSampleRate (double rate)
{
	KpxOperator::setSampleRate (rate);
	setupProcessing ();
}

void KpxOpEffect::setupProcessing ()
{
	if (preparer && blockSize > 0 && sampleRate > 0)
		preparer->prepareEffect (*this, blockSize, sampleRate);
}
