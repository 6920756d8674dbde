#include "midi/system/posxmidi.h"

#include "midi/events/pmidievent.h"
#include "midi/midiclass.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/wideliteralcache.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "devices/ports/midiendpoints.h"
#include "devices/ports/pportregistry.h"
#include "devices/studio/pstudio.h"
#include "transport/tgtransport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

DEFINE_MIDI_CLASS (POSXMidi, &PMidiInterface::metaClass);
DEFINE_MIDI_CLASS (POSXMidiInSocket, &PHWMidiInSocket::metaClass);
DEFINE_MIDI_CLASS (POSXMidiOutSocket, &PMidiOutSocket::metaClass);

namespace {

MidiEndpointList* endpointList = nullptr;
POSXMidi* systemDevice = nullptr;

const char8* kConnectFailedText = "Could not connect to CoreMIDI. You should restart your System.";
const char8* kSysexLostText =
    "MIDI input lost %d system-exclusive message(s): more arrived at once than could be taken in.";
const char8* kSysexCutText = "MIDI input cut %d system-exclusive message(s) longer than 1 MB.";
const char8* kEventsLostText = "MIDI input lost %d event(s): more arrived at once than could be taken in.";

// Losses of every input since the device last looked (read threads add).
std::atomic<uint32> inputLossesSeen {0};

String idText (int32 uniqueId)
{
	char text[16];
	std::snprintf (text, sizeof text, "%d", uniqueId);
	return String (text);
}

/** The 16 bytes of a socket's id: the decimal digits of its magnitude as
 * 32 hexadecimal digits ("%032d" read as hex pairs), so a non-negative id
 * keeps the bytes it always had; a negative id sets the first byte to 0xFF,
 * which no non-negative id has, so an id and its negation differ. */
bool uidFromName (const ConstString& name, FUID& out)
{
	int32 id = 0;
	String (name).scanInt32 (id);
	char digits[40];
	std::snprintf (digits, sizeof digits, "%032lld", id < 0 ? -(long long)id : (long long)id);
	char bytes[16];
	for (int32 i = 0; i < 16; i++)
	{
		unsigned int pair = 0;
		std::sscanf (digits + 2 * i, "%2x", &pair);
		bytes[i] = (char)pair;
	}
	if (id < 0)
		bytes[0] = (char)0xFF;
	out.fromBytes (bytes);
	return true;
}

void noteInActivity (int32 level)
{
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		link->noteMidiInActivity (level);
}

} // namespace

ONE_TIME_STARTUP (createSystemMidiHook, "POSXMidi", 50)
{
	showStartupStatus (WideLiteralCache::instance ().widen ("MIDI"));
	POSXMidi::createSystemDevice ();
	return true;
}

// ---- PSysexInputPool ----

PSysexInputPool::~PSysexInputPool ()
{
	for (Slot& slot : slots)
		slot.event->release ();
}

void PSysexInputPool::fill (int32 count, uint32 room)
{
	if (!slots.empty () || count <= 0)
		return;
	if (room == 0 || room > PSysexChunk::kMaximumSize)
		room = PSysexChunk::kMaximumSize;
	slots.reserve ((size_t)count);
	for (int32 i = 0; i < count; i++)
	{
		auto* chunk = new PSysexChunk;
		chunk->reserve (room);
		auto* event = new PSysexEvent (chunk); // its own reference
		chunk->release ();
		slots.push_back ({event, chunk});
	}
}

PSysexInputPool::Slot* PSysexInputPool::findFree ()
{
	// A count seen as 1 after our own pair is the pool's alone: no other
	// thread holds a reference it could still use or drop, so the event and
	// its chunk are ours to renew.
	const size_t n = slots.size ();
	for (size_t i = 0; i < n; i++)
	{
		Slot& slot = slots[(next + i) % n];
		slot.event->addRef ();
		if (slot.event->release () != 1 || slot.event->getChunk () != slot.chunk)
			continue;
		slot.chunk->addRef ();
		if (slot.chunk->release () != 1)
			continue;
		next = (next + i + 1) % n;
		return &slot;
	}
	return nullptr;
}

PSysexEvent* PSysexInputPool::take (double time)
{
	Slot* slot = findFree ();
	if (!slot || !slot->event->renew (time))
		return nullptr;
	slot->event->addRef ();
	return slot->event;
}

// ---- PEventInputPool ----

PEventInputPool::~PEventInputPool ()
{
	for (PMidiEvent* event : events)
		event->release ();
}

void PEventInputPool::fill (int32 count)
{
	if (!events.empty () || count <= 0)
		return;
	events.reserve ((size_t)count);
	for (int32 i = 0; i < count; i++)
		events.push_back (new PMidiEvent);
}

PMidiEvent* PEventInputPool::take (double time, uint8 status, uint8 data1, uint8 data2)
{
	// A count seen as 1 after our own pair is the pool's alone (as the
	// system-exclusive pool's messages): ours to renew. Mostly the next one
	// is free: receivers let go in the order they were handed events.
	const size_t n = events.size ();
	for (size_t i = 0; i < n; i++)
	{
		PMidiEvent* event = events[(next + i) % n];
		event->addRef ();
		if (event->release () != 1 || !event->renew (time, status, data1, data2))
			continue;
		next = (next + i + 1) % n;
		event->addRef ();
		return event;
	}
	return nullptr;
}

// ---- POSXMidiInSocket ----

POSXMidiInSocket::POSXMidiInSocket (CmObject* device, uint32 endpoint, const char8* name, int32 uniqueId)
    : PHWMidiInSocket (device, device ? idText (uniqueId).text8 () : nullptr), endpoint (endpoint),
      systemName (name ? name : "")
{
}

POSXMidiInSocket::POSXMidiInSocket (const POSXMidiInSocket& other)
    : PHWMidiInSocket (other), endpoint (other.endpoint), systemName (other.systemName)
{
}

POSXMidiInSocket::~POSXMidiInSocket ()
{
	stop ();
	// A socket that never started (no device, no connection) may still hold
	// a message its packets began.
	if (partialSysex)
		partialSysex->release ();
}

bool POSXMidiInSocket::getPortUID (FUID& out)
{
	return uidFromName (getName (), out);
}

void POSXMidiInSocket::fillInputPools (int32 messages, uint32 room, int32 events)
{
	sysexPool.fill (messages, room);
	eventPool.fill (events);
}

bool POSXMidiInSocket::start ()
{
	if (started)
		return true;
	auto* device = FCast<POSXMidi> (getOwner ());
	if (!device || !device->isOpen ())
		return false;
	// Before the source is connected: the read thread only takes.
	fillInputPools ();
	if (!MidiBackend::current ().connectSource (endpoint, this))
		return false;
	started = true;
	return true;
}

bool POSXMidiInSocket::moveTo (uint32 newEndpoint)
{
	// The old handle is let go first; a started socket listens again.
	const bool wasStarted = started;
	stop ();
	endpoint = newEndpoint;
	return !wasStarted || start ();
}

void POSXMidiInSocket::listenAgain ()
{
	if (started)
		MidiBackend::current ().connectSource (endpoint, this); // refused when still connected: harmless
}

bool POSXMidiInSocket::stop ()
{
	if (started)
	{
		started = false;
		// The source first: afterwards no read callback reaches this socket.
		MidiBackend::current ().disconnectSource (endpoint);
		if (partialSysex)
		{
			partialSysex->release ();
			partialSysex = nullptr;
		}
	}
	return true;
}

void POSXMidiInSocket::parsePacket (const uint8* bytes, int32 n, double time)
{
	if (!bytes)
		return;
	// One shared hold of the routing lock for the whole packet: the events'
	// sends nest inside it.
	MidiRouting::Read routing;
	// Sets the input flag, sends the event along, reports its activity and
	// lets go of the socket's reference.
	auto deliver = [this] (PMidiEvent* event, int32 activity) {
		event->flags |= PMidiEvent::kFromInput;
		sendEvent (event->asUnknown ());
		if (activity != 0)
			noteInActivity (activity);
		event->release ();
	};
	// A channel or system event from the pool, its note paired; null (and
	// counted) when the pool has none free. The note table is left as it is
	// then: a lost note on leaves no id for its note off, which carries -1.
	auto make = [this, time] (uint8 status, uint8 data1, uint8 data2) -> PMidiEvent* {
		PMidiEvent* event = eventPool.take (time, status, data1, data2);
		if (!event)
		{
			lostEvents.fetch_add (1, std::memory_order_relaxed);
			inputLossesSeen.fetch_add (1, std::memory_order_relaxed);
		}
		else if (status < 0xF0)
			pairNote (*event);
		return event;
	};
	// Real-time bytes may come between any two bytes of the wire: each is
	// delivered at once and touches neither a pending system-exclusive
	// message nor the message whose data are being read.
	auto realTime = [&] (uint8 c) {
		if (c == 0xF8 || c == 0xFA || c == 0xFB || c == 0xFC || c == 0xFE)
			if (PMidiEvent* event = make (c, 0, 0))
				deliver (event, 0);
	};
	// The status of the last channel message of this packet: data bytes
	// that follow a complete one are another of its kind (running status).
	// A system common or exclusive byte ends it; real-time bytes do not.
	uint8 running = 0;
	for (int32 j = 0; j < n;)
	{
		const uint8 c = bytes[j];
		if (c >= 0xF8)
		{
			realTime (c);
			j++;
			continue;
		}
		// System-exclusive assembly comes first.
		if (c == 0xF0)
		{
			// The pending message goes back to the pool (never the last
			// reference: the pool keeps one).
			if (partialSysex)
				partialSysex->release ();
			partialSysex = sysexPool.take (time);
			partialCut = false;
			if (partialSysex)
				partialSysex->appendSysexByte (0xF0);
			else
			{
				lostSysex.fetch_add (1, std::memory_order_relaxed);
				inputLossesSeen.fetch_add (1, std::memory_order_relaxed);
			}
			running = 0;
			j++;
			continue;
		}
		if (c < 0x80 && partialSysex)
		{
			// Bounded: bytes beyond the chunk's room (one kept for 0xF7) are
			// dropped; the chunk has that room reserved, so nothing grows.
			if (partialSysex->getSysexSize () < partialSysex->getChunk ()->getRoom () - 1)
				partialSysex->appendSysexByte (c);
			else if (!partialCut)
			{
				partialCut = true;
				cutSysex.fetch_add (1, std::memory_order_relaxed);
				inputLossesSeen.fetch_add (1, std::memory_order_relaxed);
			}
			j++;
			continue;
		}
		if (c == 0xF7)
		{
			if (partialSysex)
			{
				partialSysex->appendSysexByte (0xF7);
				PSysexEvent* complete = partialSysex;
				partialSysex = nullptr;
				deliver (complete, 0);
			}
			running = 0;
			j++;
			continue;
		}

		// A message: its status, and where its data begin.
		uint8 status = c;
		int32 k = j + 1;
		if (c < 0x80)
		{
			if (running == 0)
			{
				j++; // data without a status make nothing
				continue;
			}
			status = running;
			k = j;
		}
		else
			running = c < 0xF0 ? c : 0;
		int32 dataCount = 0;
		int32 activityDefault = -1;
		if (status < 0xF0)
		{
			const uint8 type = status & 0xF0;
			dataCount = type == 0xC0 || type == 0xD0 ? 1 : 2;
			activityDefault = type == 0x90 || type == 0xC0 ? 64 : 0;
		}
		else if (status == 0xF1 || status == 0xF3 || status == 0xF5)
			dataCount = 1;
		else if (status == 0xF2)
			dataCount = 2;
		else
		{
			j++; // 0xF4, 0xF6: no event of their own
			continue;
		}
		// Its data, real-time bytes among them passed on as they come; a
		// data byte the packet does not hold (or another status cuts off)
		// stays 0.
		uint8 data[2] = {0, 0};
		int32 got = 0;
		while (got < dataCount && k < n)
		{
			const uint8 b = bytes[k];
			if (b >= 0xF8)
				realTime (b);
			else if (b >= 0x80)
				break;
			else
				data[got++] = b;
			k++;
		}
		if (PMidiEvent* event = make (status, data[0], data[1]))
		{
			int32 activity = 0;
			if (activityDefault >= 0)
				activity = got == dataCount ? data[dataCount - 1] : activityDefault;
			deliver (event, activity);
		}
		j = k;
	}
}

// ---- POSXMidiOutSocket ----

POSXMidiOutSocket::POSXMidiOutSocket (CmObject* device, uint32 endpoint, const char8* name, int32 uniqueId)
    : PMidiOutSocket (device, device ? idText (uniqueId).text8 () : nullptr), endpoint (endpoint),
      systemName (name ? name : "")
{
}

POSXMidiOutSocket::POSXMidiOutSocket (const POSXMidiOutSocket& other)
    : PMidiOutSocket (other), endpoint (other.getEndpoint ()), systemName (other.systemName)
{
}

bool POSXMidiOutSocket::getPortUID (FUID& out)
{
	return uidFromName (getName (), out);
}

bool POSXMidiOutSocket::moveTo (uint32 newEndpoint)
{
	endpoint.store (newEndpoint, std::memory_order_relaxed);
	return true;
}

bool POSXMidiOutSocket::start ()
{
	return true;
}

bool POSXMidiOutSocket::stop ()
{
	return true;
}

int32 POSXMidiOutSocket::messageBytes (const PMidiEvent& event, uint8* out)
{
	const uint8 type = event.getType ();
	switch (type)
	{
		case 0x80:
		case 0x90:
		case 0xA0:
		case 0xB0:
		case 0xE0:
			out[0] = (uint8)(type | event.getChannel ());
			out[1] = event.getData1 ();
			out[2] = event.getData2 ();
			return 3;
		case 0xC0:
		case 0xD0:
			out[0] = (uint8)(type | event.getChannel ());
			out[1] = event.getData1 ();
			return 2;
		case 0xF8:
		case 0xFA:
		case 0xFB:
		case 0xFC:
		case 0xFE: out[0] = type; return 1;
		case 0xF1:
		case 0xF3:
		case 0xF5:
			out[0] = type;
			out[1] = event.getData1 ();
			return 2;
		case 0xF2:
			out[0] = type;
			out[1] = event.getData1 ();
			out[2] = event.getData2 ();
			return 3;
		default: return 0;
	}
}

void POSXMidiOutSocket::sendNow (PMidiEvent& event)
{
	const double time = event.getStart ();
	const int64 stamp = time > 0 ? (int64)(uint64)(time * 1e9) : 0;
	MidiBackend& backend = MidiBackend::current ();
	const uint32 endpoint = getEndpoint ();
	if (event.getType () != 0xF0)
	{
		uint8 bytes[3];
		const int32 n = messageBytes (event, bytes);
		backend.send (endpoint, stamp, bytes, n);
		return;
	}
	const uint8* data = event.getSysexData ();
	const int32 size = (int32)event.getSysexSize ();
	for (;;)
	{
		int32 n = size - sysexSent;
		if (n <= 0)
			break;
		n = n > kPacketBytes ? kPacketBytes : n;
		backend.send (endpoint, stamp, data + sysexSent, n);
		sysexSent += n;
	}
	sysexSent = 0;
}

// ---- POSXMidi ----

POSXMidi::POSXMidi () : PMidiInterface ("MIDI System")
{
	setLookAhead (0.1);
	if (!endpointList)
		endpointList = new MidiEndpointList;
}

POSXMidi::POSXMidi (const POSXMidi& other) : PMidiInterface (other), available (other.available) {}

POSXMidi::~POSXMidi ()
{
	if (lossTimer)
	{
		lossTimer->stop ();
		lossTimer->release ();
	}
	if (opened)
		closePorts ();
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
	if (systemDevice == this)
		systemDevice = nullptr;
	if (!systemDevice)
	{
		delete endpointList;
		endpointList = nullptr;
	}
}

MidiEndpointList* POSXMidi::getEndpointList ()
{
	return endpointList;
}

POSXMidi* POSXMidi::getSystemDevice ()
{
	return systemDevice;
}

bool POSXMidi::createSystemDevice ()
{
	PStudio* studio = PStudio::current ();
	if (!studio)
		return false;
	if (systemDevice)
		return true;
	auto* device = new POSXMidi;
	if (!device->available || !studio->addDevice (device, PStudio::kFixed | PStudio::kHiddenDevice))
	{
		device->release ();
		return true;
	}
	systemDevice = device; // the studio holds the reference
	return true;
}

bool POSXMidi::openPorts ()
{
	MidiBackend& backend = MidiBackend::current ();
	String name;
	if (const char16* appName = currentApplicationName ())
		name.assign (appName);
	if (endpointList)
		endpointList->rescan ();
	if (!backend.hasSystem ())
	{
		// A machine without a MIDI service has no endpoints, which is no
		// error: the device opens without sockets.
		opened = true;
		PMidiInterface::openPorts ();
		return true;
	}
	if (!backend.openClient (name.isEmpty () ? "Korvathen MIDI Client" : name.text8 (), &POSXMidi::readProc,
	                         &POSXMidi::notifyProc, this))
	{
		runAlert (getTranslatedLiteral (kConnectFailedText));
		return false;
	}
	createSockets ();
	opened = true;
	PMidiInterface::openPorts ();
	if (!lossTimer)
		lossTimer = createTimer (this, 1000);
	return true;
}

bool POSXMidi::closePorts ()
{
	if (opened)
		PMidiInterface::closePorts ();
	opened = false;
	MidiBackend::current ().closeClient ();
	return true;
}

bool POSXMidi::createSockets ()
{
	if (!endpointList)
		return true;
	for (const auto& entry : endpointList->collect (true))
		createSocket (entry.handle, String (entry.name).text8 (), entry.uniqueId, true);
	for (const auto& entry : endpointList->collect (false))
		createSocket (entry.handle, String (entry.name).text8 (), entry.uniqueId, false);
	return true;
}

PPort* POSXMidi::createSocket (uint32 endpoint, const char8* name, int32 uniqueId, bool isSource)
{
	if (findSocket (endpoint, uniqueId))
		return nullptr;
	if (isSource)
	{
		auto* socket = new POSXMidiInSocket (this, endpoint, name, uniqueId);
		return addOutput (socket, true) ? socket : nullptr;
	}
	auto* socket = new POSXMidiOutSocket (this, endpoint, name, uniqueId);
	return addInput (socket, true) ? socket : nullptr;
}

PPort* POSXMidi::findSocket (uint32 endpoint, int32 uniqueId)
{
	const String id = idText (uniqueId);
	for (int32 i = 0; i < countInputs (); i++)
		if (auto* socket = FCast<POSXMidiOutSocket> (getInput (i)))
			if (socket->getEndpoint () == endpoint && socket->getName ().compare (id) == 0)
				return socket;
	for (int32 i = 0; i < countOutputs (); i++)
		if (auto* socket = FCast<POSXMidiInSocket> (getOutput (i)))
			if (socket->getEndpoint () == endpoint && socket->getName ().compare (id) == 0)
				return socket;
	return nullptr;
}

PPort* POSXMidi::findSocketById (int32 uniqueId, bool source)
{
	const String id = idText (uniqueId);
	if (source)
	{
		for (int32 i = 0; i < countOutputs (); i++)
			if (auto* socket = FCast<POSXMidiInSocket> (getOutput (i)))
				if (socket->getName ().compare (id) == 0)
					return socket;
		return nullptr;
	}
	for (int32 i = 0; i < countInputs (); i++)
		if (auto* socket = FCast<POSXMidiOutSocket> (getInput (i)))
			if (socket->getName ().compare (id) == 0)
				return socket;
	return nullptr;
}

uint32 POSXMidi::socketEndpoint (PPort* socket)
{
	if (auto* in = FCast<POSXMidiInSocket> (socket))
		return in->getEndpoint ();
	if (auto* out = FCast<POSXMidiOutSocket> (socket))
		return out->getEndpoint ();
	return 0;
}

bool POSXMidi::moveSocket (PPort* socket, uint32 endpoint)
{
	if (auto* in = FCast<POSXMidiInSocket> (socket))
		return in->moveTo (endpoint);
	if (auto* out = FCast<POSXMidiOutSocket> (socket))
		return out->moveTo (endpoint);
	return false;
}

bool POSXMidi::renameSocket (PPort* socket, const char8* name)
{
	if (auto* in = FCast<POSXMidiInSocket> (socket))
		in->setSystemName (name);
	else if (auto* out = FCast<POSXMidiOutSocket> (socket))
		out->setSystemName (name);
	else
		return false;
	PPortRegistry::instance ()->notifyPortChange (socket, PPortRegistry::kUserNameChanged);
	return true;
}

void POSXMidi::syncEndpoints ()
{
	if (!endpointList)
		return;
	std::vector<PPort*> keptSources;
	std::vector<PPort*> keptDestinations;
	auto follow = [this] (bool source, std::vector<PPort*>& kept) {
		const auto entries = endpointList->collect (source);
		for (const auto& entry : entries)
		{
			const String name (entry.name);
			PPort* socket = findSocket (entry.handle, entry.uniqueId);
			if (!socket)
			{
				// The same endpoint under another handle (unplugged and
				// plugged in again before this change was followed: the
				// sequencer numbers it anew) keeps its socket and its
				// connections, moved to the new handle (mend: a second
				// socket of that id was made and the first one removed
				// with the user's connections).
				PPort* held = findSocketById (entry.uniqueId, source);
				const uint32 old = held ? socketEndpoint (held) : 0;
				const bool listed = std::any_of (entries.begin (), entries.end (), [&] (const auto& other) {
					return other.handle == old && other.uniqueId == entry.uniqueId;
				});
				if (held && !listed && moveSocket (held, entry.handle))
					socket = held;
			}
			const bool fits = socket && (source ? FCast<POSXMidiInSocket> (socket) != nullptr
			                                    : FCast<POSXMidiOutSocket> (socket) != nullptr);
			if (fits)
			{
				// Gone and back under the same handle before this change was
				// followed, a source has lost its subscription with the port:
				// a started socket asks for it again (mend: its input stayed
				// silent though it counted as started).
				if (auto* in = FCast<POSXMidiInSocket> (socket))
					in->listenAgain ();
				String old;
				socket->getSystemName (old);
				if (old.compare (name) != 0)
					renameSocket (socket, name.text8 ());
			}
			else
			{
				socket = createSocket (entry.handle, name.text8 (), entry.uniqueId, source);
				if (socket && opened)
					socket->open ();
			}
			if (socket)
				kept.push_back (socket);
		}
	};
	follow (true, keptSources);
	follow (false, keptDestinations);
	auto isKept = [] (const std::vector<PPort*>& kept, PPort* port) {
		for (PPort* k : kept)
			if (k == port)
				return true;
		return false;
	};
	for (int32 i = countInputs () - 1; i >= 0; i--)
		if (auto* socket = FCast<POSXMidiOutSocket> (getInput (i)))
			if (!isKept (keptDestinations, socket))
			{
				socket->disconnectAll ();
				removeInput (socket);
			}
	for (int32 i = countOutputs () - 1; i >= 0; i--)
		if (auto* socket = FCast<POSXMidiInSocket> (getOutput (i)))
			if (!isKept (keptSources, socket))
			{
				socket->disconnectAll ();
				removeOutput (socket);
			}
}

bool POSXMidi::reportInputLosses ()
{
	if (inputLossesSeen.exchange (0) == 0 || lossReported)
		return false;
	uint32 events = 0;
	uint32 lost = 0;
	uint32 cut = 0;
	for (int32 i = 0; i < countOutputs (); i++)
		if (auto* socket = FCast<POSXMidiInSocket> (getOutput (i)))
		{
			events += socket->countLostEvents ();
			lost += socket->countLostSysex ();
			cut += socket->countCutSysex ();
		}
	String text;
	auto addLine = [&text] (const char8* format, uint32 count) {
		if (count == 0)
			return;
		String line;
		line.formatWide (getTranslatedLiteral (format), (int32)count);
		if (!text.isEmpty ())
			text.append ("\n");
		text.append (line);
	};
	addLine (kEventsLostText, events);
	addLine (kSysexLostText, lost);
	addLine (kSysexCutText, cut);
	if (text.isEmpty ())
		return false; // a socket that went away took its counts along
	lossReported = true;
	runAlert (text.text16 ());
	return true;
}

void POSXMidi::onTimer (Timer*)
{
	reportInputLosses ();
}

int32 POSXMidi::handleMessage (FMessage* message)
{
	if (message && message->hasId ("MidiSetupChanged"))
	{
		if (endpointList)
			endpointList->rescan ();
		syncEndpoints ();
		return 1;
	}
	return PMidiInterface::handleMessage (message);
}

void POSXMidi::readProc (void* context, void* connection, int64 hostTime, const uint8* bytes, int32 n)
{
	if (auto* socket = static_cast<POSXMidiInSocket*> (connection))
		socket->parsePacket (bytes, n, (double)hostTime / 1e9);
}

void POSXMidi::notifyProc (void* context)
{
	// Any thread: the main thread follows the change.
	auto* device = static_cast<POSXMidi*> (context);
	FMessenger::instance ()->post (static_cast<CmObject*> (device), new FMessage ("MidiSetupChanged"), true);
}
