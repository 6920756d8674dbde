#include "engine/bus/kpxoptiroxbus.h"

#include "engine/devicelayer/iaudioport.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/record/kpxaudioclick.h"

#include "audio/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "optimaudio/optchannelsplitter.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"

#include <algorithm>
#include <map>

namespace
{
/** Pins per device port, kept by the pins' connect and disconnect (main thread). */
std::map<FUnknown*, int32>& pinsOnPorts ()
{
	static std::map<FUnknown*, int32> counts;
	return counts;
}
} // namespace

DEFINE_ABSTRACT_FCLASS (KpxTiroxBusPin, &CmObject::metaClass, 0);
DEFINE_FCLASS (KpxOpTiroxBus, &KpxOpBus::metaClass, 0);
DEFINE_FCLASS (KpxOpTiroxInputBus, &KpxOpTiroxBus::metaClass, 0);
DEFINE_FCLASS (KpxOpTiroxOutputBus, &KpxOpTiroxBus::metaClass, 0);

//------------------------------------------------------------------------
// KpxTiroxBusPin
//------------------------------------------------------------------------

KpxTiroxBusPin::KpxTiroxBusPin (KpxOpTiroxBus* owner, const char* name, int32 speakerType)
: owner (owner), speaker (speakerType)
{
	ASpeakerProperty (speakerType).getName (speakerName);
	if (name)
		defaultName.assign (name);
	if (owner && owner->isInputBus ())
		flags |= kInput;
}

KpxTiroxBusPin::~KpxTiroxBusPin ()
{
	disconnectAll ();
}

void KpxTiroxBusPin::getDisplayName (String& text) const
{
	if (!owner)
	{
		text = defaultName.isEmpty () ? speakerName : defaultName;
		return;
	}
	text = owner->getName ();
	text.append (" - ");
	text.append (speakerName);
}

bool KpxTiroxBusPin::connect (FUnknown* port)
{
	if (!port)
		return false;
	for (const IPtr<FUnknown>& existing : connections)
		if (existing.get () == port)
			return false;
	connections.push_back (IPtr<FUnknown>::share (port));
	pinsOnPorts ()[port]++;
	// A device port always knows which speaker it carries.
	IAudioPort* audio = nullptr;
	if (port->queryInterface (IAudioPort::iid.toTUID (), reinterpret_cast<void**> (&audio)) == kResultOk && audio)
	{
		audio->setSpeaker (speaker);
		audio->release ();
	}
	return true;
}

bool KpxTiroxBusPin::disconnect (FUnknown* port)
{
	for (auto it = connections.begin (); it != connections.end (); ++it)
		if (it->get () == port)
		{
			if (--pinsOnPorts ()[port] <= 0)
				pinsOnPorts ().erase (port);
			connections.erase (it);
			return true;
		}
	return false;
}

void KpxTiroxBusPin::disconnectAll ()
{
	while (!connections.empty ())
		disconnect (connections.back ().get ());
}

int32 KpxTiroxBusPin::countPinsOn (FUnknown* port)
{
	auto it = pinsOnPorts ().find (port);
	return it == pinsOnPorts ().end () ? 0 : it->second;
}

FUnknown* KpxTiroxBusPin::getConnection (int32 index) const
{
	return index >= 0 && index < getConnectionCount () ? connections[index].get () : nullptr;
}

IAudioPort* KpxTiroxBusPin::getFirstAudioPort () const
{
	if (connections.empty ())
		return nullptr;
	IAudioPort* audio = nullptr;
	if (connections[0]->queryInterface (IAudioPort::iid.toTUID (), reinterpret_cast<void**> (&audio)) != kResultOk)
		return nullptr;
	return audio;
}

void KpxTiroxBusPin::setEnabled (bool on)
{
	flags = on ? flags & ~kDisabled : flags | kDisabled;
}

void KpxTiroxBusPin::setExclusive (bool on)
{
	flags = on ? flags | kExclusive : flags & ~kExclusive;
}

//------------------------------------------------------------------------
// KpxOpTiroxBus
//------------------------------------------------------------------------

KpxOpTiroxBus::KpxOpTiroxBus (const char* name, int32 busType)
: KpxOpBus (name, busType), tiroxFlags (busType != KpxBusType::kDeviceOutput ? kInputBus : 0)
{
}

KpxOpTiroxBus::~KpxOpTiroxBus ()
{
	disconnectPins ();
}

KpxTiroxBusPin* KpxOpTiroxBus::getPin (int32 index) const
{
	return index >= 0 && index < getPinCount () ? pins[index].get () : nullptr;
}

void KpxOpTiroxBus::getPinArrangement (ASpeakerArrangement& arrangement) const
{
	arrangement.removeAll ();
	for (const auto& pin : pins)
		arrangement.addSpeaker (pin->getSpeaker ());
	for (int32 i = 0; i < getPinCount (); i++)
		arrangement.moveSpeaker (pins[i]->getSpeaker (), i);
}

bool KpxOpTiroxBus::buildPins (const ASpeakerArrangement& arrangement)
{
	ASpeakerArrangement present;
	getPinArrangement (present);
	if (present.equals (arrangement))
		return true;
	// The pins are built once, from the first arrangement the bus gets.
	if (!pins.empty ())
		return false;
	for (int32 i = 0; i < arrangement.countSpeakers (); i++)
	{
		const int32 type = arrangement.getSpeakerType (i);
		String name;
		if (type >= 0)
			ASpeakerProperty (type).getName (name);
		auto pin = IPtr<KpxTiroxBusPin>::adopt (new KpxTiroxBusPin (this, type >= 0 ? name.text8 () : nullptr, type));
		if (tiroxFlags & kExclusivePins)
			pin->setExclusive (true);
		if (tiroxFlags & kPinsDisabled)
			pin->setEnabled (false);
		pins.push_back (pin);
	}
	return true;
}

bool KpxOpTiroxBus::applyArrangements (const ASpeakerArrangement& input, const ASpeakerArrangement& output)
{
	KpxOpBus::applyArrangements (input, output);
	return buildPins (getOutputBus (0)->getArrangement ());
}

int32 KpxOpTiroxBus::getDelay ()
{
	KpxTiroxBusPin* pin = getPin (0);
	IAudioPort* port = pin ? pin->getFirstAudioPort () : nullptr;
	if (!port)
		return 0;
	int32 latency = port->getLatency ();
	port->release ();
	return latency;
}

void KpxOpTiroxBus::setExclusivePins (bool on)
{
	if (on == ((tiroxFlags & kExclusivePins) != 0))
		return;
	tiroxFlags = on ? tiroxFlags | kExclusivePins : tiroxFlags & ~kExclusivePins;
	for (auto& pin : pins)
		pin->setExclusive (on);
}

void KpxOpTiroxBus::setPinsEnabled (bool on)
{
	for (auto& pin : pins)
		pin->setEnabled (on);
	tiroxFlags = on ? tiroxFlags & ~kPinsDisabled : tiroxFlags | kPinsDisabled;
}

void KpxOpTiroxBus::disconnectPins ()
{
	for (auto& pin : pins)
		pin->disconnectAll ();
}

float* KpxOpTiroxBus::findDeviceBuffer (int32 index) const
{
	KpxTiroxBusPin* pin = getPin (index);
	IAudioPort* port = pin ? pin->getFirstAudioPort () : nullptr;
	if (!port)
		return nullptr;
	float* buffer = port->getBuffer ();
	port->release ();
	return buffer;
}

//------------------------------------------------------------------------
// KpxOpTiroxInputBus
//------------------------------------------------------------------------

KpxOpTiroxInputBus::KpxOpTiroxInputBus (const char* name) : KpxOpTiroxBus (name, KpxBusType::kDeviceInput) {}

bool KpxOpTiroxInputBus::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	const ASpeakerArrangement& arrangement = getInputBus (0)->getArrangement ();
	ASpeakerArrangement present;
	getPinArrangement (present);
	if (!present.equals (arrangement))
		buildPins (arrangement);
	float** in = (*currentInputs)[0];
	float** out = (*currentOutputs)[0];
	connected = false;
	// A channel without a pin (the bus was reshaped after its pins were
	// built) reads silence like one whose pin is not connected.
	for (int32 i = 0; in && out && i < std::min (inputChannels, outputChannels); i++)
	{
		in[i] = out[i] = silenceBuffer ();
		inputLive[0][i] = 0;
		outputWanted[0][i] = 0;
		float* device = i < getPinCount () ? findDeviceBuffer (i) : nullptr;
		if (!device)
			continue;
		in[i] = device;
		inputLive[0][i] = 1;
		out[i] = pool ? pool->takeBuffer () : scratchBuffer ();
		outputWanted[0][i] = 1;
		connected = true;
	}
	return true;
}

bool KpxOpTiroxInputBus::process ()
{
	if (!isEnabled ())
		return false;
	float* const* in = getInputs (0);
	float* const* out = getOutputs (0);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 i = 0; in && out && i < std::min (inputChannels, outputChannels); i++)
		if (inputLive[0][i] && outputWanted[0][i])
			primitives->copyScaled (blockSize, in[i], out[i], 1.f);
	return connected;
}

bool KpxOpTiroxInputBus::isOutputLive (int32 bus, int32 speaker)
{
	const int32 key = speakerKey (speaker);
	for (const auto& pin : pins)
		if (speakerKey (pin->getSpeaker ()) == key)
			return pin->getConnectionCount () > 0;
	return false;
}

//------------------------------------------------------------------------
// KpxOpTiroxOutputBus
//------------------------------------------------------------------------

KpxOpTiroxOutputBus::KpxOpTiroxOutputBus (const char* name, bool forwardChildBuses)
: KpxOpTiroxBus (name, KpxBusType::kDeviceOutput), forwardChildBuses (forwardChildBuses)
{
}

KpxOpTiroxOutputBus::~KpxOpTiroxOutputBus () = default;

bool KpxOpTiroxOutputBus::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	const ASpeakerArrangement& arrangement = getOutputBus (0)->getArrangement ();
	ASpeakerArrangement present;
	getPinArrangement (present);
	if (!present.equals (arrangement))
		buildPins (arrangement);
	float** out = (*currentOutputs)[0];
	for (int32 i = 0; out && i < outputChannels; i++)
	{
		out[i] = scratchBuffer ();
		outputWanted[0][i] = 0;
		if (float* device = i < getPinCount () ? findDeviceBuffer (i) : nullptr)
		{
			out[i] = device;
			outputWanted[0][i] = 1;
		}
	}
	mixBuffers.clear ();
	for (int32 i = 0; i < outputChannels; i++)
		mixBuffers.push_back (pool ? pool->takeBuffer () : scratchBuffer ());
	return true;
}

void KpxOpTiroxOutputBus::fadeIn ()
{
	fadeInPending.store (1, std::memory_order_release);
	KpxOpTiroxBus::fadeIn ();
}

void KpxOpTiroxOutputBus::fadeOut ()
{
	fadeOutPending.store (1, std::memory_order_release);
	KpxOpTiroxBus::fadeOut ();
}

void KpxOpTiroxOutputBus::setClickLevels (float left, float right)
{
	clickLeftLevel = left;
	clickRightLevel = right;
}

bool KpxOpTiroxOutputBus::process ()
{
	float* const* out = getOutputs (0);
	if (!out || static_cast<int32> (mixBuffers.size ()) < outputChannels)
		return false;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	const bool fadingOut = fadeOutPending.load (std::memory_order_acquire) != 0;
	const bool fadingIn = !fadingOut && fadeInPending.load (std::memory_order_acquire) != 0;
	const bool fading = fadingOut || fadingIn;
	if (fading)
		for (int32 j = 0; j < outputChannels; j++)
			primitives->fillAlternating (blockSize, mixBuffers[j], 0.f);

	// The senders' block due now (the feeding channel's): copied for a fade,
	// else added into the device buffers.
	const bool delivered = gatherSenders ();
	for (int32 j = 0; delivered && j < std::min (outputChannels, static_cast<int32> (sourceCounts.size ())); j++)
	{
		if (!outputWanted[0][j] || sourceCounts[j] == 0)
			continue;
		if (fading)
			primitives->mixScaled (blockSize, sourcesOf (j), mixBuffers[j], sourceCounts[j], 1.f);
		else
			primitives->mixScaledAdd (blockSize, sourcesOf (j), out[j], sourceCounts[j], 1.f);
	}
	finishGather ();

	// The click, in the first two channels (a mono bus gets their mean).
	KpxAudioClick* source = click ? click : KpxAudioClick::instance ();
	if (clickEnabled && source && root && outputChannels > 0)
	{
		const int64 position = root->getSamplePosition (true) + getLatencySamples ();
		float* const* target = fading ? mixBuffers.data () : out;
		if (outputChannels >= 2)
			source->render (root->isClockValid (), blockSize, position, target[0], target[1], clickLeftLevel, clickRightLevel);
		else
		{
			const float level = (clickLeftLevel + clickRightLevel) / 2;
			source->render (root->isClockValid (), blockSize, position, target[0], scratchBuffer (), level, level);
		}
	}

	// One slice of fade, then the block goes into the device.
	if (fading)
	{
		OptChannelSplitter* splitter = StaticOptChannelSplitter::Instance ();
		const float start = fadingOut ? 1.f : 0.f;
		const float step = static_cast<float> (fadingOut ? -sliceInverse : sliceInverse);
		for (int32 j = 0; j < outputChannels; j++)
		{
			if (!outputWanted[0][j])
				continue;
			splitter->splitScaled (blockSize, sliceSize, mixBuffers[j], mixBuffers[j], nullptr, start, step, nullptr,
			                       nullptr, 0);
			primitives->addScaled (blockSize, mixBuffers[j], out[j], 1.f);
		}
		(fadingOut ? fadeOutPending : fadeInPending).store (0, std::memory_order_release);
	}
	return delivered;
}
