#include "engine/operators/kpxopeffect.h"

#include "engine/graph/kpxprocessroot.h"
#include "engine/bus/kpxopbus.h"
#include "engine/operators/kpxoppatcher.h"

#include "audio/streams/aspeakerarrangement.h"

#include <algorithm>
#include <cstring>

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
	for (KpxOpBus* bus : gone)
	{
		KpxOpBus::detachRoutingToBus (bus);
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

void KpxOpEffect::setName (const char8* newName)
{
	KpxOperator::setName (newName);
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
		bus->setName (name.text8 ());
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
	if (passingThrough.exchange (on, std::memory_order_acq_rel) == on)
		return;
	if (root)
		root->noteStepChange ();
}

bool KpxOpEffect::process ()
{
	processServed.store (processRequests.load (std::memory_order_acquire), std::memory_order_release);
	// The key first: a side-chain bus that delivered nothing audible is
	// cleared and its input marked silent for the plug-in.
	sideChainSilent = true;
	if (sideChainActive && !sideChains.empty ())
	{
		KpxOpBus* key = sideChains.front ();
		bool delivered = key->process ();
		if (!delivered || !key->exceedsLevel (1e-10f))
			key->clearOutputs ();
		else
			sideChainSilent = false;
	}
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
