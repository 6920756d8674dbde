/*
 * Ties the buses of the graph to the audio ports of devices, with one pin per speaker of a bus.
 * Connections are made from a device, a bus descriptor or stored project data, and each change
 * marks the routing as changed. resolveBuffers turns them into buffer pointers and per-channel
 * flags, and process works from those, so it has to run again after a connection changes. The
 * input bus copies device buffers into buffers of the graph; the output bus adds its senders, its
 * child buses and the click into the device buffers and applies the fades. Both can pass child bus
 * calls on to another bus reached through their channel.
 */
#include "engine/bus/kpxoptiroxbus.h"

#include "engine/bus/kpxbusdescriptor.h"
#include "engine/channel/kpxprocesschannel.h"
#include "ports/iaudioport.h"
#include "engine/graph/kpxengineenvironment.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/record/kpxaudioclick.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "core/classfactory.h"
#include "core/fmessenger.h"
#include "ports/pdevice.h"
#include "ports/pportdescriptor.h"
#include "ports/pportquery.h"
#include "ports/pportregistry.h"
#include "objects/archivestring.h"
#include "optimaudio/optchannelsplitter.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fattributewriter.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cstring>

namespace
{
// Shared by storeAttributes, writeStoredEntries and loadAttributes; a different name in one of
// them would lose the stored connections.
const char8* const kConnections = "Connections";
/** The routing bits a pin change sets in the mixer's change flags. */
constexpr int32 kRoutingChangeBits = 1 | 4;
/** The device class whose first child device takes legacy connections
 * without a device ID. */
const char8* const kAudioBayClass = "KpxAudioBay";
/** Bytes of a device's unique ID in the older binary form. */
constexpr int32 kLegacyUidBytes = 256;

/** Whether the port carries the pin's speaker (IAudioPort); a pin of
 * speaker type 0 takes any port. */
bool portCarries (PPort* port, int32 speaker)
{
	if (speaker == 0)
		return true; // a pin of any speaker takes any port
	IAudioPort* audio = nullptr;
	if (!port || port->queryInterface (IAudioPort::iid.toTUID (), reinterpret_cast<void**> (&audio)) != kResultOk ||
	    !audio)
		return false;
	const bool carries = audio->getRole () == speaker;
	audio->release ();
	return carries;
}

/** A port is taken when an enabled pin holds it or its first connection is
 * exclusive. */
bool isPortTaken (PPort* port)
{
	if (PPort::isFirstConnectionExclusive (port))
		return true;
	for (int32 i = 0; i < port->getConnectionCount (); i++)
	{
		// A disabled pin may stay connected without blocking the port for other buses.
		auto* pin = FCast<KpxTiroxBusPin> (port->getConnection (i));
		if (pin && pin->isEnabled ())
			return true;
	}
	return false;
}
} // namespace

DEFINE_ABSTRACT_FCLASS (KpxTiroxBusPin, &PPort::metaClass, 0);
DEFINE_FCLASS (KpxOpTiroxBus, &KpxOpBus::metaClass, 0);
DEFINE_FCLASS (KpxOpTiroxInputBus, &KpxOpTiroxBus::metaClass, 0);
DEFINE_FCLASS (KpxOpTiroxOutputBus, &KpxOpTiroxBus::metaClass, 0);

//------------------------------------------------------------------------
// KpxTiroxBusPin
//------------------------------------------------------------------------

KpxTiroxBusPin::KpxTiroxBusPin (KpxOpTiroxBus* owner, const char* name, int32 speakerType)
: PPort (owner, name, owner && owner->isInputBus () ? uint32 (kInput) : 0u), speaker (speakerType)
{
	ASpeakerProperty (speakerType).getName (speakerName);
}

// Null once the bus has let go of the pin in its destructor, so callers have to check.
KpxOpTiroxBus* KpxTiroxBusPin::getBus () const
{
	return FCast<KpxOpTiroxBus> (owner);
}

void KpxTiroxBusPin::markRoutingChanged () const
{
	if (getBus ())
		KpxEngineEnvironment::current ().markRoutingChanged (kRoutingChangeBits);
}

// A bus named Out with a pin for a speaker named Left gives "Out - Left".
void KpxTiroxBusPin::getDisplayName (String& text) const
{
	KpxOpTiroxBus* bus = getBus ();
	if (!bus)
	{
		PPort::getDisplayName (text);
		return;
	}
	text = bus->getName ();
	text.append (" - ");
	text.append (speakerName);
}

void KpxTiroxBusPin::setActive (bool active)
{
	// Setting the same state again must not mark the routing as changed.
	if (active == isActive ())
		return;
	PPort::setActive (active);
	markRoutingChanged ();
}

bool KpxTiroxBusPin::connect (PPort* other)
{
	if (!PPort::connect (other))
		return false;
	markRoutingChanged ();
	// A device port always knows which speaker it carries.
	IAudioPort* audio = nullptr;
	if (other->queryInterface (IAudioPort::iid.toTUID (), reinterpret_cast<void**> (&audio)) == kResultOk && audio)
	{
		// Overwrites the role the port had. portCarries compares this role later, so
		// connectToDevice prefers the port for pins of the same speaker.
		audio->setRole (speaker);
		audio->release ();
	}
	return true;
}

bool KpxTiroxBusPin::disconnect (PPort* other)
{
	// Marked before the base call, so the change is noted even when that call returns false.
	// connect marks only after success.
	markRoutingChanged ();
	return PPort::disconnect (other);
}

// Counts disabled pins too, unlike isPortTaken; a null port gives 0.
int32 KpxTiroxBusPin::countPinsOn (PPort* port)
{
	int32 count = 0;
	for (int32 i = 0; port && i < port->getConnectionCount (); i++)
		count += FCast<KpxTiroxBusPin> (port->getConnection (i)) != nullptr;
	return count;
}

// Looks at the first connection only. The interface comes back with a reference that the caller
// must release, as getDelay and findDeviceBuffer do.
IAudioPort* KpxTiroxBusPin::getFirstAudioPort () const
{
	PPort* port = getConnection (0);
	IAudioPort* audio = nullptr;
	if (!port || port->queryInterface (IAudioPort::iid.toTUID (), reinterpret_cast<void**> (&audio)) != kResultOk)
		return nullptr;
	return audio;
}

//------------------------------------------------------------------------
// KpxOpTiroxBus
//------------------------------------------------------------------------

KpxOpTiroxBus::KpxOpTiroxBus (const char* name, int32 busType)
: KpxOpBus (name, busType), tiroxFlags (busType != KpxBusType::kDeviceOutput ? kInputBus : 0)
{
}

// The copy gets pins of its own, cloned one by one, along with the flags that later pins are built
// from.
KpxOpTiroxBus::KpxOpTiroxBus (CopyTag tag, const KpxOpTiroxBus& other)
: KpxOpBus (tag, other), tiroxFlags (other.tiroxFlags)
{
	for (const auto& pin : other.pins)
	{
		auto copy = IPtr<KpxTiroxBusPin>::adopt (static_cast<KpxTiroxBusPin*> (pin->clone ()));
		// getBus follows the owner, so display name and routing marks of the copied pin depend on
		// this line.
		copy->setOwner (this);
		pins.push_back (copy);
	}
}

KpxOpTiroxBus::~KpxOpTiroxBus ()
{
	// Comes before the owners are cleared, because markRoutingChanged does nothing for a pin
	// without a bus.
	disconnectPins ();
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	for (auto& pin : pins)
		pin->setOwner (nullptr); // a pin someone still holds outlives its bus
}

KpxOpTiroxBus* KpxOpTiroxBus::clone () const
{
	return new KpxOpTiroxBus (CopyTag (), *this);
}

// Any index is allowed; one outside the pins gives null, which getDelay and findDeviceBuffer rely
// on.
KpxTiroxBusPin* KpxOpTiroxBus::getPin (int32 index) const
{
	return index >= 0 && index < getPinCount () ? pins[index].get () : nullptr;
}

void KpxOpTiroxBus::getPinArrangement (ASpeakerArrangement& arrangement) const
{
	arrangement.removeAll ();
	for (const auto& pin : pins)
		arrangement.addSpeaker (pin->getSpeaker ());
	// Puts the speaker of pin i at index i, whatever place addSpeaker gave it. Going upwards
	// leaves the places already settled alone.
	for (int32 i = 0; i < getPinCount (); i++)
		arrangement.moveSpeaker (pins[i]->getSpeaker (), i);
}

// True when the pins already match or have just been built. False when pins of another shape
// exist; these stay as they are, connections included.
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
		// A negative type has no speaker name, and its pin is made with a null name.
		if (type >= 0)
			ASpeakerProperty (type).getName (name);
		auto pin = IPtr<KpxTiroxBusPin>::adopt (new KpxTiroxBusPin (this, type >= 0 ? name.text8 () : nullptr, type));
		// setExclusivePins and setPinsEnabled may be called before there are pins; their flags
		// reach the new pins here.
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
	// The base has to run first, since the pins are built from the output arrangement it sets. Its
	// result is dropped: what returns is whether the pins fit. On false the bus can end up with
	// more channels than pins, which the resolveBuffers methods allow for.
	KpxOpBus::applyArrangements (input, output);
	return buildPins (getOutputBus (0)->getArrangement ());
}

// The port of the first pin speaks for the whole bus; without one the delay is 0, even if other
// pins are connected.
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
	// Kept as a "disabled" bit, so a bus with no flag set builds enabled pins.
	tiroxFlags = on ? tiroxFlags & ~kPinsDisabled : tiroxFlags | kPinsDisabled;
}

void KpxOpTiroxBus::disconnectPins ()
{
	for (auto& pin : pins)
		pin->disconnectAll ();
}

// The lowest connected pin decides, so a bus spread over two devices reports just one of them.
PDevice* KpxOpTiroxBus::getConnectedDevice () const
{
	for (const auto& pin : pins)
		if (PPort* port = pin->getConnection (0))
			return port->getDevice ();
	return nullptr;
}

bool KpxOpTiroxBus::applyArrangement (Kpx::IBusDescriptor* description)
{
	if (!description)
		return false;
	uint64 mask = 0;
	for (int32 i = 0; i < description->pinCount (); i++)
		mask |= description->pinSpeaker (i);
	ASpeakerArrangement arrangement;
	arrangement.setSpeakerMask (mask);
	// Leaves before any connection is touched when the bus already has pins of another shape.
	if (!buildPins (arrangement))
		return false;
	// Pin i takes object i, so the description has to list its pins in the order of the
	// arrangement built from the mask. An entry without a port disconnects its pin, so old
	// connections do not linger.
	for (int32 i = 0; i < getPinCount (); i++)
	{
		if (PPort* port = PPort::fromUnknown (description->pinObject (i)))
			pins[i]->connectTo (port);
		else
			pins[i]->disconnectAll ();
	}
	return true;
}

// Gives each pin the best port left on the device. A null device only disconnects the pins.
void KpxOpTiroxBus::connectToDevice (PDevice* device)
{
	std::vector<PPort*> candidates;
	if (device)
	{
		// An input bus takes the ports that bring audio out of the device.
		PPortQuery query (isInputBus () ? PPortQuery::kOutputs : PPortQuery::kInputs, "audio");
		query.setOwner (device);
		PPortRegistry::instance ()->collectMatchingPorts (query, candidates);
	}
	for (auto& pin : pins)
	{
		// Done just before this pin's search, so its old port counts as free again. The pins after
		// it still hold theirs, which keeps those ports from looking free to this one.
		pin->disconnectAll ();
		if (!device)
			continue;
		// Three ranks: a free port of the same speaker ends the search, then the first free port
		// of any speaker, then a taken port of the same speaker that is not held exclusively. Say
		// A is taken but matches, B is free for another speaker and C is free and matches: C wins,
		// without C it is B, and without both it is A.
		auto chosen = candidates.end ();
		auto anyFree = candidates.end ();
		auto shared = candidates.end ();
		for (auto it = candidates.begin (); it != candidates.end (); ++it)
		{
			const bool taken = isPortTaken (*it);
			const bool matching = portCarries (*it, pin->getSpeaker ());
			if (!taken && matching)
			{
				chosen = it;
				break;
			}
			if (!taken && anyFree == candidates.end ())
				anyFree = it;
			if (taken && matching && shared == candidates.end () && !PPort::isFirstConnectionExclusive (*it))
				shared = it;
		}
		if (chosen == candidates.end ())
			chosen = anyFree != candidates.end () ? anyFree : shared;
		if (chosen == candidates.end ())
			continue; // no port for this pin
		// Read before the erase, which invalidates the iterator. Removing the port keeps the next
		// pins of this bus from choosing it too.
		PPort* port = *chosen;
		candidates.erase (chosen);
		pin->connectTo (port);
	}
}

bool KpxOpTiroxBus::fillBusDescriptor (Kpx::IBusDescriptor* description)
{
	if (!description)
		return false;
	const ASpeakerArrangement* shape = getOutputConnection (0);
	description->setArrangement (shape ? shape->getSpeakerMask () : 0);
	// Pins without a connection write nothing, so their entries in the description stay as the
	// caller left them.
	for (int32 i = 0; i < getPinCount (); i++)
		if (PPort* port = pins[i]->getConnection (0))
			description->setPinObject (i, static_cast<IPort*> (port));
	// Bus ID and child buses fit only into the Kpx::BusDescriptor class; another implementation of
	// the interface gets just the shape and the ports.
	if (Kpx::BusDescriptor* record = Kpx::BusDescriptor::fromUnknown (description))
	{
		record->busId = getBusId ();
		// These calls are virtual: an input bus, or an output bus that forwards, lists the child
		// buses of its target here.
		for (int32 c = 0; c < getChildBusCount (); c++)
		{
			KpxOpChildBus* child = getChildBus (c);
			if (!child)
				continue;
			auto* childRecord = new Kpx::BusDescriptor;
			childRecord->busId = child->getBusId ();
			const ASpeakerArrangement* childShape = child->getOutputConnection (0);
			childRecord->setArrangement (childShape ? childShape->getSpeakerMask () : 0);
			record->addChild (childRecord);
		}
	}
	return true;
}

void KpxOpTiroxBus::connectLegacyPin (int32 portIndex, int32 speakerIndex, bool hasUid, const char8* uid,
                                      const ASpeakerArrangement& arrangement)
{
	if (!hasUid || speakerIndex < 0 || speakerIndex >= arrangement.countSpeakers ())
		return;
	// The index counts within the stored arrangement, not among the pins. Matching by speaker key
	// finds the right pin even when the bus orders its speakers differently.
	const int32 key = speakerKey (arrangement.getSpeakerType (speakerIndex));
	KpxTiroxBusPin* pin = nullptr;
	for (const auto& candidate : pins)
		if (speakerKey (candidate->getSpeaker ()) == key)
		{
			pin = candidate.get ();
			break;
		}
	if (!pin)
		return;

	KpxEngineEnvironment& studio = KpxEngineEnvironment::current ();
	PDevice* device = uid ? studio.findDeviceNodeById (uid) : nullptr;
	if (!device)
	{
		// Used for a missing ID as well as for one that no present device has. If the bay has no
		// child device, the bay node itself is taken.
		device = studio.findDeviceOfClass (kAudioBayClass);
		if (device && device->countChildren () > 0)
			if (auto* first = FCast<PDevice> (device->getChild (0)))
				device = first;
	}
	if (device)
	{
		PPort* port = isInputBus () ? device->getOutput (portIndex) : device->getInput (portIndex);
		if (port)
			pin->connectTo (port);
		// A device that is present but lacks this port ends the attempt; only a missing device
		// leads to the description below.
		return;
	}
	// The device is not here (yet): the registry connects the pin to the
	// port as soon as it appears.
	String portName;
	// Stored indexes start at 0 and port names at 1, so index 0 looks for "Port 1".
	portName.format ("Port %d", portIndex + 1);
	auto descriptor = adoptPtr (new PPortDescriptor);
	String id;
	if (!buildPortID (id, isInputBus (), uid, portName.text8 ()))
		return;
	descriptor->id.assign (id.text8 ());
	descriptor->type.assign ("audio");
	descriptor->systemName.assign (portName.text8 ());
	PPortRegistry::instance ()->connectByDescription (pin, descriptor.get ());
}

// Reads the binary form, in which each entry names a port by device ID and index. Entries connect
// as they are read, so those before a broken one remain connected although the result is false.
bool KpxOpTiroxBus::load (FArchive& archive)
{
	if (!KpxOpBus::load (archive))
		return false;
	FStream* stream = archive.getStream ();
	int32 ignored = 0;
	int32 count = 0;
	if (!stream->readInt32 (ignored) || !stream->readInt32 (count))
		return false;
	for (int32 i = 0; i < count; i++)
	{
		int32 version = 0, portIndex = 0, speakerIndex = 0;
		if (!stream->readInt32 (version) || !stream->readInt32 (portIndex) || !stream->readInt32 (speakerIndex))
			return false;
		// Entries of version 2 and below fail the whole load.
		if (version <= 2)
			return false;
		ASpeakerArrangement arrangement;
		if (!arrangement.load (archive))
			return false;
		int32 hasUid = 0;
		if (!stream->readInt32 (hasUid))
			return false;
		char uid[kLegacyUidBytes] = {};
		if (hasUid != 0 && stream->readRaw (uid, kLegacyUidBytes) != kLegacyUidBytes)
			return false;
		// The stored bytes may fill the field to the end, so the terminator is forced before the
		// text is used as a string.
		uid[kLegacyUidBytes - 1] = 0;
		String skipped;
		// The text is not used, but it has to be read for the stream to reach the next field.
		if (!readStringFromArchive (skipped, archive))
			return false;
		// From version 4 on an entry ends with one more integer; leaving it unread would shift
		// every entry after it.
		if (version > 3 && !stream->readInt32 (ignored))
			return false;
		// A truncated stream ends the reading instead of running out the count.
		if (archive.checkStatus () != 0)
			return false;
		connectLegacyPin (portIndex, speakerIndex, hasUid != 0, uid, arrangement);
	}
	return true;
}

bool KpxOpTiroxBus::storeAttributes (FAttributes& attributes)
{
	if (!KpxOpBus::storeAttributes (attributes))
		return false;
	for (const auto& pin : pins)
	{
		String id;
		if (PPort* port = pin->getConnection (0))
			port->getPortPath (id);
		attributes.addString8 (kConnections, id.text8 ());
	}
	return true;
}

void KpxOpTiroxBus::writeStoredEntries (FAttributeWriter& writer)
{
	KpxOpBus::writeStoredEntries (writer);
	// The connections as storeAttributes adds them: 8-bit paths widened.
	std::vector<String> paths;
	paths.reserve (pins.size ());
	for (const auto& pin : pins)
	{
		String id;
		if (PPort* port = pin->getConnection (0))
			port->getPortPath (id);
		if (!id.text8 ())
			continue;
		id.toWideString ();
		paths.push_back (std::move (id));
	}
	if (paths.empty ())
		return;
	// The pointers refer to the strings in paths, so they are collected only once that vector has
	// stopped growing, and it has to live until the writer returns.
	std::vector<const char16*> texts;
	texts.reserve (paths.size ());
	for (const String& path : paths)
		texts.push_back (path.text16 ());
	writer.putText16List (kConnections, texts.data (), int32 (texts.size ()));
}

bool KpxOpTiroxBus::loadAttributes (FAttributes& attributes)
{
	// The connections are read even if the base reports a failure; its result is only passed on at
	// the end.
	const bool result = KpxOpBus::loadAttributes (attributes);
	PPortRegistry* registry = PPortRegistry::instance ();
	for (int32 i = 0; i < getPinCount (); i++)
	{
		String id;
		// An entry is either a port path as text or, in the older form, a group of attributes with
		// device ID and index. Each pin takes the next entry of the list, so position decides
		// which pin gets it.
		if (attributes.nextString (kConnections, id))
		{
			// The entry is used up all the same, so the next pin does not receive it.
			if (!isPortPath (id))
				continue;
			// Through the registry, as a track's input: the port with the
			// ID, else the user's mapping or the project's descriptor of it,
			// else an alias port that keeps the ID (and the connection) until
			// the port is back or the user maps it.
			if (PPort* port = registry->findOrResolvePort (id))
			{
				// A pin is a port too, so a path can lead back to this very pin, which must not be
				// connected to itself.
				if (port != pins[i].get ())
					pins[i]->connectTo (port);
				continue;
			}
			auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
			descriptor->id.assign (id.text8 ());
			descriptor->type.assign (pins[i]->getType ());
			registry->connectByDescription (pins[i].get (), descriptor.get ());
			continue;
		}
		IPtr<FAttributes> entry = adoptPtr (attributes.nextSubAttributes (kConnections));
		// The list has run out; the remaining pins keep the connections they have.
		if (!entry)
			break;
		int32 portIndex = 0, speakerIndex = 0;
		entry->getInt32 ("Device Port Index", portIndex);
		entry->getInt32 ("Speaker Index", speakerIndex);
		ASpeakerArrangement arrangement;
		entry->loadObject ("Speaker Arrangement", &arrangement);
		String uid;
		const bool hasUid = entry->getString ("Audio Device UID", uid);
		// The older form kept the ID in a field of 256 bytes.
		const char8* text = uid.text8 ();
		// At most 255 characters are kept, the same limit that the forced terminator sets in load.
		String bounded (text, static_cast<int32> (strnlen (text, kLegacyUidBytes - 1)), false);
		connectLegacyPin (portIndex, speakerIndex, hasUid, bounded.text8 (), arrangement);
	}
	// Reading moved a position through the list; this puts it back for the next reader.
	attributes.resetList (kConnections);
	return result;
}

// The port reference is given back before returning, so the pointer keeps nothing alive. It is
// null when the pin, its connection or the audio interface is missing.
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

KpxOpTiroxInputBus::KpxOpTiroxInputBus (CopyTag tag, const KpxOpTiroxInputBus& other)
: KpxOpTiroxBus (tag, other), connected (other.connected)
{
}

KpxOpTiroxInputBus* KpxOpTiroxInputBus::clone () const
{
	return new KpxOpTiroxInputBus (CopyTag (), *this);
}

bool KpxOpTiroxInputBus::resolveBuffers (KpxBufferPool* pool)
{
	// Has to come first: it selects the tables that currentInputs and currentOutputs refer to
	// below.
	selectCurrentTables ();
	// Builds the pins once; the same arrangement again leaves them.
	buildPins (getInputBus (0)->getArrangement ());
	float** in = (*currentInputs)[0];
	float** out = (*currentOutputs)[0];
	connected = false;
	// A channel without a pin (the bus was reshaped after its pins were
	// built) reads silence like one whose pin is not connected.
	for (int32 i = 0; in && out && i < std::min (inputChannels, outputChannels); i++)
	{
		// Starts as silence with both flags off; a channel keeps this unless a device buffer is
		// found.
		in[i] = out[i] = silenceBuffer ();
		inputLive[0][i] = 0;
		outputWanted[0][i] = 0;
		float* device = i < getPinCount () ? findDeviceBuffer (i) : nullptr;
		if (!device)
			continue;
		in[i] = device;
		inputLive[0][i] = 1;
		// The output gets a buffer apart from the device's, which process fills by copying.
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
	// Channels without a device have input and output on the silence buffer. The flags keep the
	// copy away from them, so that buffer is not written here.
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (int32 i = 0; in && out && i < std::min (inputChannels, outputChannels); i++)
		if (inputLive[0][i] && outputWanted[0][i])
			primitives->copyScaled (blockSize, in[i], out[i], 1.f);
	// True as soon as one channel found a device buffer in resolveBuffers.
	return connected;
}

// Goes by the pin's connection and not by its buffer, so the answer does not depend on
// resolveBuffers having run. The bus index plays no part.
bool KpxOpTiroxInputBus::isOutputLive (int32 bus, int32 speaker)
{
	const int32 key = speakerKey (speaker);
	for (const auto& pin : pins)
		if (speakerKey (pin->getSpeaker ()) == key)
			return pin->getConnectionCount () > 0;
	return false;
}

KpxProcessChannel* KpxOpTiroxInputBus::getOwningChannel () const
{
	return FCast<KpxProcessChannel> (const_cast<KpxOpTiroxInputBus*> (this)->findProcessUnit ());
}

// Goes from the bus to its channel, to that channel's main output patcher and on to the patcher's
// target. A gap anywhere gives null, and the child bus calls then act as if there were no child
// buses.
KpxOpBus* KpxOpTiroxInputBus::getForwardTarget () const
{
	KpxProcessChannel* channel = getOwningChannel ();
	KpxOpOutputPatcher* patcher = channel ? channel->getMainOutputPatcher () : nullptr;
	return patcher ? patcher->getTarget () : nullptr;
}

int32 KpxOpTiroxInputBus::getChildBusCount () const
{
	KpxOpBus* target = getForwardTarget ();
	return target ? target->getChildBusCount () : 0;
}

KpxOpChildBus* KpxOpTiroxInputBus::getChildBus (int32 index) const
{
	KpxOpBus* target = getForwardTarget ();
	return target ? target->getChildBus (index) : nullptr;
}

KpxOpChildBus* KpxOpTiroxInputBus::createChildBus (const char* name, const ASpeakerArrangement& speakers)
{
	KpxOpBus* target = getForwardTarget ();
	// From an input bus child buses can be made only on a recorder; other targets are refused.
	if (!target || !target->isTypeOf ("KpxOpRecorder"))
		return nullptr;
	KpxOpChildBus* child = target->createChildBus (name, speakers);
	// The target's unit resolves its buffers again, since the set of child buses may have changed.
	if (KpxProcessUnit* unit = target->findProcessUnit ())
		unit->refreshBuffers ();
	return child;
}

void KpxOpTiroxInputBus::removeChildBus (KpxOpChildBus* child)
{
	if (KpxOpBus* target = getForwardTarget ())
		target->removeChildBus (child);
}

//------------------------------------------------------------------------
// KpxOpTiroxOutputBus
//------------------------------------------------------------------------

KpxOpTiroxOutputBus::KpxOpTiroxOutputBus (const char* name, bool forwardChildBuses)
: KpxOpTiroxBus (name, KpxBusType::kDeviceOutput), forwardChildBuses (forwardChildBuses)
{
	takeFades (); // the device's output fades out before an edit and in after it
}

// Mix buffers and pending fades are not copied. A copy with channels therefore has to go through
// resolveBuffers first; until then its process returns false.
KpxOpTiroxOutputBus::KpxOpTiroxOutputBus (CopyTag tag, const KpxOpTiroxOutputBus& other)
: KpxOpTiroxBus (tag, other), click (other.click), clickLeftLevel (other.clickLeftLevel),
  clickRightLevel (other.clickRightLevel), clickEnabled (other.clickEnabled),
  forwardChildBuses (other.forwardChildBuses)
{
	takeFades ();
}

KpxOpTiroxOutputBus::~KpxOpTiroxOutputBus () = default;

KpxOpTiroxOutputBus* KpxOpTiroxOutputBus::clone () const
{
	return new KpxOpTiroxOutputBus (CopyTag (), *this);
}

bool KpxOpTiroxOutputBus::resolveBuffers (KpxBufferPool* pool)
{
	selectCurrentTables ();
	// Builds the pins once; the same arrangement again leaves them.
	buildPins (getOutputBus (0)->getArrangement ());
	float** out = (*currentOutputs)[0];
	for (int32 i = 0; out && i < outputChannels; i++)
	{
		// A channel without a device still gets a valid pointer, with its wanted flag off so that
		// process skips mixing into it.
		out[i] = scratchBuffer ();
		outputWanted[0][i] = 0;
		if (float* device = i < getPinCount () ? findDeviceBuffer (i) : nullptr)
		{
			out[i] = device;
			outputWanted[0][i] = 1;
		}
	}
	// One per channel, holding the block while a fade is applied. process refuses to run with
	// fewer of them than channels.
	mixBuffers.clear ();
	for (int32 i = 0; i < outputChannels; i++)
		mixBuffers.push_back (pool ? pool->takeBuffer () : scratchBuffer ());
	// Child buses of its own (the control room's outputs): they add into the
	// same device buffers.
	if (!forwardChildBuses)
		for (KpxOpChildBus* child : childBuses)
			child->resolveBuffers (pool);
	return true;
}

KpxProcessChannel* KpxOpTiroxOutputBus::getOwningChannel () const
{
	// The first sender stands for the channel that feeds this bus; a bus that keeps its own child
	// buses has no owning channel.
	KpxOperator* sender = forwardChildBuses ? getSender (0) : nullptr;
	return sender ? FCast<KpxProcessChannel> (sender->findProcessUnit ()) : nullptr;
}

KpxOpBus* KpxOpTiroxOutputBus::getForwardTarget () const
{
	KpxProcessChannel* channel = getOwningChannel ();
	return channel ? FCast<KpxOpBus> (channel->getSource ()) : nullptr;
}

int32 KpxOpTiroxOutputBus::getChildBusCount () const
{
	if (!forwardChildBuses)
		return KpxOpBus::getChildBusCount ();
	KpxOpBus* target = getForwardTarget ();
	return target ? target->getChildBusCount () : 0;
}

KpxOpChildBus* KpxOpTiroxOutputBus::getChildBus (int32 index) const
{
	if (!forwardChildBuses)
		return KpxOpBus::getChildBus (index);
	KpxOpBus* target = getForwardTarget ();
	return target ? target->getChildBus (index) : nullptr;
}

KpxOpChildBus* KpxOpTiroxOutputBus::createChildBus (const char* name, const ASpeakerArrangement& speakers)
{
	if (!forwardChildBuses)
		return KpxOpBus::createChildBus (name, speakers);
	KpxOpBus* target = getForwardTarget ();
	if (!target)
		return nullptr;
	KpxOpChildBus* child = target->createChildBus (name, speakers);
	// Not null here, because the target was found through this same channel.
	getOwningChannel ()->refreshBuffers ();
	return child;
}

void KpxOpTiroxOutputBus::removeChildBus (KpxOpChildBus* child)
{
	if (!forwardChildBuses)
		KpxOpBus::removeChildBus (child);
	else if (KpxOpBus* target = getForwardTarget ())
		target->removeChildBus (child);
}

void KpxOpTiroxOutputBus::fadeIn ()
{
	// process picks this up at its next block, applies one faded slice and clears it.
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
	// A pending fade-out goes first. If both are pending, this block fades out and clears only
	// that flag, and the next block fades in.
	const bool fadingOut = fadeOutPending.load (std::memory_order_acquire) != 0;
	const bool fadingIn = !fadingOut && fadeInPending.load (std::memory_order_acquire) != 0;
	const bool fading = fadingOut || fadingIn;
	if (fading)
		for (int32 j = 0; j < outputChannels; j++)
			primitives->fillAlternating (blockSize, mixBuffers[j], 0.f);

	// The senders' block due now (the feeding channel's): copied for a fade,
	// else added into the device buffers.
	const bool delivered = gatherSenders ();
	// There may be fewer source entries than output channels, hence the smaller of the two counts.
	for (int32 j = 0; delivered && j < std::min (outputChannels, static_cast<int32> (sourceCounts.size ())); j++)
	{
		if (!outputWanted[0][j] || sourceCounts[j] == 0)
			continue;
		if (fading)
			primitives->mixScaled (blockSize, sourcesOf (j), mixBuffers[j], sourceCounts[j], 1.f);
		else
			primitives->mixScaledAdd (blockSize, sourcesOf (j), out[j], sourceCounts[j], 1.f);
	}
	// Called whether or not anything was delivered, to close what gatherSenders began.
	finishGather ();
	// Child buses of its own add their senders straight into the device
	// buffers (one speaker each, as the control room's outputs make them).
	bool childDelivered = false;
	// child->process () stands on the left so that every child runs; the other way round, the
	// first success would skip the rest.
	if (!forwardChildBuses)
		for (KpxOpChildBus* child : childBuses)
			childDelivered = child->process () || childDelivered;

	// The click, in the first two channels (a mono bus gets their mean).
	KpxAudioClick* source = click ? click : KpxAudioClick::instance ();
	if (clickEnabled && source && root && outputChannels > 0)
	{
		// Looks ahead by the latency of the bus: at position 48000 with a latency of 512 the click
		// is rendered for 48512.
		const int64 position = root->getSamplePosition (true) + getLatencySamples ();
		// During a fade the click goes into the mix buffers, so it is faded together with the
		// senders.
		float* const* target = fading ? mixBuffers.data () : out;
		if (outputChannels >= 2)
			source->render (root->isClockValid (), blockSize, position, target[0], target[1], clickLeftLevel, clickRightLevel);
		else
		{
			// Levels of 1.0 and 0.5 give 0.75. The second channel that render asks for goes to the
			// scratch buffer, as a mono bus has no place for it.
			const float level = (clickLeftLevel + clickRightLevel) / 2;
			source->render (root->isClockValid (), blockSize, position, target[0], scratchBuffer (), level, level);
		}
	}

	// One slice of fade, then the block goes into the device.
	if (fading)
	{
		OptChannelSplitter* splitter = StaticOptChannelSplitter::Instance ();
		// A fade-out starts at full level and steps down, a fade-in starts at zero and steps up.
		// The splitter scales the mix buffer in place.
		const float start = fadingOut ? 1.f : 0.f;
		const float step = static_cast<float> (fadingOut ? -sliceInverse : sliceInverse);
		for (int32 j = 0; j < outputChannels; j++)
		{
			if (!outputWanted[0][j])
				continue;
			splitter->splitScaled (blockSize, sliceSize, mixBuffers[j], mixBuffers[j], nullptr, start, step, nullptr,
			                       nullptr, 0);
			// Added, not copied, so what is already in the device buffer, such as the output of
			// the child buses above, is kept.
			primitives->addScaled (blockSize, mixBuffers[j], out[j], 1.f);
		}
		(fadingOut ? fadeOutPending : fadeInPending).store (0, std::memory_order_release);
	}
	// A block that carries nothing but the click counts as not delivered.
	return delivered || childDelivered;
}
