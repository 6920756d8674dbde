#include "engine/bus/kpxopsendreturnbus.h"

#include "audioformats/streams/aspeakerarrangement.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int32> openBusReadingScopes {0};
} // namespace

KpxBusReadingScope::KpxBusReadingScope ()
{
	openBusReadingScopes.fetch_add (1, std::memory_order_acq_rel);
}

KpxBusReadingScope::~KpxBusReadingScope ()
{
	openBusReadingScopes.fetch_sub (1, std::memory_order_acq_rel);
}

bool KpxBusReadingScope::isOpen ()
{
	return openBusReadingScopes.load (std::memory_order_acquire) > 0;
}

// Made by name where buses are read; handed out through their bus face.
MetaClass KpxOpDispatcherBus::metaClass (
    "KpxOpDispatcherBus",
    [] () -> FUnknown* {
	    return KpxBusReadingScope::isOpen () ? static_cast<KpxOpBus*> (new KpxOpDispatcherBus) : nullptr;
    },
    nullptr, &KpxOpTiroxOutputBus::metaClass, 0);
MetaClass KpxOpReceiverBus::metaClass (
    "KpxOpReceiverBus",
    [] () -> FUnknown* {
	    return KpxBusReadingScope::isOpen () ? static_cast<KpxOpBus*> (new KpxOpReceiverBus) : nullptr;
    },
    nullptr, &KpxOpTiroxInputBus::metaClass, 0);

KpxOpDispatcherBus::KpxOpDispatcherBus () : KpxOpTiroxOutputBus (nullptr, true) {}

KpxOpDispatcherBus::KpxOpDispatcherBus (const char* name, const ASpeakerArrangement& arrangement)
: KpxOpTiroxOutputBus (name, true)
{
	applyArrangements (arrangement, arrangement);
	setExclusivePins (true);
}

KpxOpDispatcherBus* KpxOpDispatcherBus::clone () const
{
	return new KpxOpDispatcherBus (CopyTag {}, *this);
}

bool KpxOpDispatcherBus::resolveBuffers (KpxBufferPool* pool)
{
	// The input links first (every input channel at its upstream output or
	// at silence, with its live flag), then the device pins as outputs.
	KpxOperator::resolveBuffers (pool);
	KpxOpTiroxOutputBus::resolveBuffers (pool);
	return true;
}

bool KpxOpDispatcherBus::process ()
{
	// Audio thread: no allocation, no lock, no system call.
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	const int32 channels = std::min (inputChannels, outputChannels);
	for (int32 i = 0; in && out && i < channels; i++)
		if (outputWanted[0][i] && inputLive[0][i] && in[i] != out[i])
			std::copy (in[i], in[i] + blockSize, out[i]);
	return true;
}

KpxOpReceiverBus::KpxOpReceiverBus () : KpxOpTiroxInputBus (nullptr) {}

KpxOpReceiverBus::KpxOpReceiverBus (const char* name, const ASpeakerArrangement& arrangement)
: KpxOpTiroxInputBus (name)
{
	applyArrangements (arrangement, arrangement);
	setExclusivePins (true);
}

KpxOpReceiverBus* KpxOpReceiverBus::clone () const
{
	return new KpxOpReceiverBus (CopyTag {}, *this);
}

bool KpxOpReceiverBus::isOutputLive (int32 bus, int32 speaker)
{
	// By speaker type, as links address them.
	const int32 index = bus == 0 && getOutputBus (0) ? getOutputBus (0)->getArrangement ().indexOfSpeaker (speaker) : -1;
	return index >= 0 && index < getPinCount () && findDeviceBuffer (index) != nullptr;
}

bool KpxOpReceiverBus::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	// Builds the pins once; the same arrangement again leaves them.
	buildPins (getInputBus (0)->getArrangement ());
	float** in = (*currentInputs)[0];
	float** out = (*currentOutputs)[0];
	connected = false;
	for (int32 i = 0; in && i < inputChannels; i++)
	{
		in[i] = silenceBuffer ();
		inputLive[0][i] = 0;
		if (float* device = i < getPinCount () ? findDeviceBuffer (i) : nullptr)
		{
			in[i] = device;
			inputLive[0][i] = 1;
			connected = true;
		}
	}
	// The outputs are the inputs: the linked operator reads the device
	// buffer (or silence) itself.
	KpxConnectionArrangement* links = getOutputBus (0);
	for (int32 i = 0; out && in && i < outputChannels; i++)
	{
		outputWanted[0][i] = 0;
		out[i] = i < inputChannels ? in[i] : silenceBuffer ();
		KpxSpeakerConnection* link = links ? links->getLinkAt (i) : nullptr;
		if (link && link->peer)
		{
			outputWanted[0][i] = link->peer->isInputWanted (link->peerBus, link->peerSpeaker) ? 1 : 0;
			if (float* write = link->peer->getInputWriteBuffer (link->peerBus, link->peerSpeaker))
				out[i] = write;
		}
	}
	return true;
}
