/*
 * Carries MIDI events from output ports to the receivers behind input ports and keeps that walk
 * apart from connection changes. An output offers an event to its peers in connection order under
 * the shared routing lock. A plain input hands it to its receiver at once, on the sender's thread,
 * while the decoupled input queues it until the next "Idle" message. The answer comes back as the
 * result of receiveEvent and decides whether later peers are still offered the event. Connecting
 * and disconnecting hold the same lock exclusively.
 */
#include "midi/ports/pmidiports.h"

#include "midi/events/pmidievent.h"
#include "midi/midiclass.h"

#include "core/fmessage.h"
#include "core/frwlock.h"
#include "core/iptr.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pportquery.h"
#include "devices/ports/pportregistry.h"
#include "objects/cmcontainer.h"
#include "objects/cmstring.h"
#include "components/hostbehaviour.h"

#include <vector>

DEFINE_MIDI_CLASS (PMidiInput, &PMultiInput::metaClass);
DEFINE_MIDI_CLASS (PMidiOutput, &PMultiOutput::metaClass);
// Registered without a factory: the class has no default constructor a factory could call.
MetaClass PDecoupledMidiInput::metaClass ("PDecoupledMidiInput", nullptr, nullptr, &PMidiInput::metaClass, 0);

// ---- MidiRouting ----

namespace {
// Counts the Read scopes open on this thread, so a receiver that sends on through another output
// does not lock a second time.
thread_local int32 routingReadDepth = 0;
} // namespace

FRwLock& MidiRouting::lock ()
{
	static FRwLock* routing = new FRwLock ("MidiRouting"); // outlives every port
	return *routing;
}

// The outermost scope sees depth 0 and takes the lock; one nested inside it sees 1 or more and
// leaves the lock alone.
MidiRouting::Read::Read () : taken (routingReadDepth++ == 0)
{
	if (taken)
		lock ().lockShared ();
}

MidiRouting::Read::~Read ()
{
	routingReadDepth--;
	if (taken)
		lock ().unlockShared ();
}

// Ignores the read depth: inside a Read on the same thread it would wait for a shared hold that
// this thread cannot give up.
MidiRouting::Write::Write ()
{
	lock ().lockExclusive ();
}

MidiRouting::Write::~Write ()
{
	lock ().unlockExclusive ();
}

// ---- PMidiInput ----

PMidiInput::PMidiInput () : PMultiInput (nullptr, static_cast<const char8*> (nullptr))
{
	assignUniqueId ();
}

// The receiver and the kind string are kept as bare pointers, so both must outlive their use by
// the port.
PMidiInput::PMidiInput (CmObject* device, const char16* name, const char8* kind, IMidiEventReceiver* receiver,
                        int32 tag)
    : PMultiInput (device, name), receiver (receiver), receiverTag (tag), kind (kind)
{
	assignUniqueId ();
}

PMidiInput::PMidiInput (CmObject* device, const char8* name, const char8* kind, IMidiEventReceiver* receiver,
                        int32 tag)
    : PMultiInput (device, name), receiver (receiver), receiverTag (tag), kind (kind)
{
	assignUniqueId ();
}

PMidiInput::PMidiInput (const PMidiInput& other)
    : PMultiInput (other), receiver (other.receiver), receiverTag (other.receiverTag), kind (other.kind)
{
}

PMidiInput::~PMidiInput ()
{
	// While the port is still a MIDI input: a delivering thread may be
	// inside receiveEvent until the lock lets the disconnection through.
	disconnectAll ();
}

// Runs the receiver on the offering thread, under the routing lock when a MIDI output is sending.
// The answer 1 becomes kEventTakenStop, which ends the walk in PMidiOutput::sendEvent.
int32 PMidiInput::receiveEvent (FUnknown* unknown)
{
	PMidiEvent* event = PMidiEvent::fromUnknown (unknown);
	if (!receiver || !event)
		return kEventIgnored;
	return receiver->receiveMidiEvent (receiverTag, event) == 1 ? kEventTakenStop : kEventTaken;
}

// A reset is used up here and does not reach the device.
int32 PMidiInput::handleMessage (FMessage* message)
{
	if (handleResetMidi (message, this))
		return 1;
	if (PDevice* device = getDevice ())
		return device->handleMessage (message);
	return 0;
}

bool PMidiInput::handleResetMidi (FMessage* message, PPort* port)
{
	if (!message || !message->hasId ("Reset MIDI"))
		return false;
	// Without a port the message still counts as handled; there is just nothing to send to.
	if (!port)
		return true;
	struct Row
	{
		uint8 status, data1, data2;
		bool reduced; // kept in the reduced set
	};
	// The low four bits of each status are zero, which leaves room to or in the channel. A full
	// reset of all channels offers 16 times 7 events, a reduced one 16 times 2.
	static const Row rows[] = {{0xB0, 1, 0, false},   {0xB0, 2, 0, false}, {0xB0, 64, 0, false},
	                           {0xB0, 121, 0, true},  {0xB0, 123, 0, true}, {0xD0, 0, 127, false},
	                           {0xE0, 0, 64, false}};
	const int64 channel = message->getInt ("Channel");
	const bool reduced = message->getInt ("Reduced") != 0;
	// Channel 3 gives first and last 2; 0, 17 or a negative number gives 0 to 15. The range is
	// tested on the 64-bit value, before the cast could cut a large number down to a valid one.
	const int32 first = channel >= 1 && channel <= 16 ? (int32)channel - 1 : 0;
	const int32 last = channel >= 1 && channel <= 16 ? (int32)channel - 1 : 15;
	for (int32 c = first; c <= last; c++)
		for (const Row& row : rows)
		{
			if (reduced && !row.reduced)
				continue;
			// The pointer gives up its reference at the end of each pass, so whoever keeps the
			// event must add one, as the decoupled input does.
			auto event = IPtr<PMidiEvent>::adopt (new PMidiEvent ((uint8)(row.status | c), row.data1, row.data2));
			event->setStart (-1.);
			event->flags |= PMidiEvent::kNoAutoNoteOff | PMidiEvent::kFlushNow;
			port->receiveEvent (event->asUnknown ());
		}
	return true;
}

bool PMidiInput::connect (PPort* other)
{
	MidiRouting::Write guard;
	return PMultiInput::connect (other);
}

bool PMidiInput::disconnect (PPort* other)
{
	MidiRouting::Write guard;
	return PMultiInput::disconnect (other);
}

// ---- PMidiOutput ----

PMidiOutput::PMidiOutput () : PMultiOutput (nullptr, static_cast<const char8*> (nullptr))
{
	assignUniqueId ();
}

PMidiOutput::PMidiOutput (CmObject* device, const char16* name, const char8* kind)
    : PMultiOutput (device, name), kind (kind)
{
	assignUniqueId ();
}

PMidiOutput::PMidiOutput (CmObject* device, const char8* name, const char8* kind)
    : PMultiOutput (device, name), kind (kind)
{
	assignUniqueId ();
}

PMidiOutput::PMidiOutput (const PMidiOutput& other) : PMultiOutput (other), kind (other.kind) {}

// Calls to disconnect made from here still reach the locking version of this class; from the base
// destructor they would miss it.
PMidiOutput::~PMidiOutput ()
{
	disconnectAll ();
}

int32 PMidiOutput::handleMessage (FMessage* message)
{
	if (PDevice* device = getDevice ())
		return device->handleMessage (message);
	return 0;
}

void PMidiOutput::sendEvent (FUnknown* event)
{
	// No copy of the list (the read thread allocates nothing): the lock
	// keeps it still while it is walked.
	MidiRouting::Read guard;
	// One count serves the whole walk because the shared lock keeps the list from changing.
	const int32 n = countConnections ();
	for (int32 i = 0; i < n; i++)
		if (PPort* peer = getConnection (i))
			if (peer->receiveEvent (event) == kEventTakenStop)
				break;
}

bool PMidiOutput::connect (PPort* other)
{
	MidiRouting::Write guard;
	return PMultiOutput::connect (other);
}

bool PMidiOutput::disconnect (PPort* other)
{
	MidiRouting::Write guard;
	return PMultiOutput::disconnect (other);
}

// ---- PDecoupledMidiInput ----

PDecoupledMidiInput::PDecoupledMidiInput (CmObject* device, const char8* name, IMidiEventReceiver* receiver,
                                          int32 tag)
    : PMidiInput (device, name, "proxy", receiver, tag)
{
	if (IHostBehaviour* controller = hostBehaviour ())
		controller->addIdleClient (this);
}

// The copy has a queue of its own and so must be registered for "Idle" itself.
PDecoupledMidiInput::PDecoupledMidiInput (const PDecoupledMidiInput& other) : PMidiInput (other)
{
	if (IHostBehaviour* controller = hostBehaviour ())
		controller->addIdleClient (this);
}

// The order matters: first no new "Idle", then no new events, then the queue is emptied. An event
// queued after the emptying would keep its reference for good.
PDecoupledMidiInput::~PDecoupledMidiInput ()
{
	if (IHostBehaviour* controller = hostBehaviour ())
		controller->removeIdleClient (this);
	disconnectAll ();
	FGuard guard (queueLock);
	for (PMidiEvent* event : queue)
		event->release ();
	queue.clear ();
	queued.store (0);
}

int32 PDecoupledMidiInput::receiveEvent (FUnknown* unknown)
{
	PMidiEvent* event = PMidiEvent::fromUnknown (unknown);
	if (!receiver || !event)
		return kEventIgnored;
	// The sender may drop its reference as soon as this returns, so the queue holds one. The
	// receiver's answer would come too late to stop the sender's walk, hence the fixed result.
	event->addRef ();
	FGuard guard (queueLock);
	queue.push_back (event);
	queued.fetch_add (1);
	return kEventTaken;
}

int32 PDecoupledMidiInput::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return PMidiInput::handleMessage (message);
	// Read without the lock to keep an idle pass cheap. An event that arrives just after the test
	// waits for the next "Idle".
	if (queued.load () == 0)
		return 1;
	std::vector<PMidiEvent*> batch;
	batch.reserve (20);
	for (;;)
	{
		PMidiEvent* event = nullptr;
		{
			// Locked for one removal at a time, so senders are held up briefly and the receiver
			// later runs without this lock. It may then cause new events for this port, which wait
			// for the next "Idle".
			FGuard guard (queueLock);
			if (queue.empty ())
				break;
			event = queue.front ();
			queue.pop_front ();
			queued.fetch_sub (1);
		}
		batch.push_back (event);
	}
	for (PMidiEvent* event : batch)
	{
		// Tested for each event because a receiver call may change or clear the receiver; the
		// reference is given back either way.
		if (receiver)
			receiver->receiveMidiEvent (receiverTag, event);
		event->release ();
	}
	return 1;
}
