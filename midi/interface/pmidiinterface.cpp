/*
 * Joins a MIDI device to the program's port graph and times what is sent to it. Received sysex
 * bytes are gathered in an in-socket and passed on as one event. An out-socket sends due events at
 * once and queues the rest by start time; a transport task calls wake, which has each started
 * out-socket send what falls within the look-ahead. Sockets run only while both open and
 * connected. Locks are taken in the order dispatchLock, then queueLock; the device's own lock
 * guards just the task pointer.
 */
#include "midi/interface/pmidiinterface.h"

#include "midi/events/pmidievent.h"
#include "midi/interface/pmidinodes.h"
#include "midi/midiclass.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/onetimeprocedure.h"
#include "transport/clock/thostclock.h"
#include "transport/tgtransport.h"
#include "values/uvalue.h"

// Direction is seen from two sides: what comes in from the device is an output to the rest of the
// graph, and what goes out to it is an input. That is why the in-socket derives from PMidiOutput
// and the out-socket from PMidiInput.
DEFINE_MIDI_CLASS (PMidiInSocket, &PMidiOutput::metaClass);
DEFINE_MIDI_CLASS (PHWMidiInSocket, &PMidiInSocket::metaClass);
DEFINE_MIDI_CLASS (PMidiOutSocket, &PMidiInput::metaClass);
DEFINE_MIDI_CLASS (PMidiInterface, &PDevice::metaClass);

namespace {

/** The transport's clock time; the host clock without a transport. Any thread. */
double midiClockTime ()
{
	if (TGTransport* transport = TGTransport::current ())
		return transport->getClockTime ();
	return THostClock::current ().seconds ();
}

// Gives null for a null port and for an owner of another class, so callers test the result.
PMidiInterface* interfaceOf (PPort* port)
{
	return port ? FCast<PMidiInterface> (port->getOwner ()) : nullptr;
}

} // namespace

ONE_TIME_STARTUP (midiInterfaceStartupHook, "PMidiInterface", 50)
{
	return true;
}
ONE_TIME_SHUTDOWN (midiInterfaceShutdownHook, "PMidiInterface", 50)
{
	return true;
}

// ---- PMidiInSocket ----

PMidiInSocket::PMidiInSocket (CmObject* device, const char8* name) : PMidiOutput (device, name, "system")
{
	setFlag (kNoPurgePass, true);
}

PMidiInSocket::PMidiInSocket (CmObject* device, const char16* name) : PMidiOutput (device, name, "system")
{
	setFlag (kNoPurgePass, true);
}

// A half-gathered sysex message is not copied; it stays with the socket that is receiving it.
PMidiInSocket::PMidiInSocket (const PMidiInSocket& other)
    : PMidiOutput (other), started (other.started), opened (other.opened)
{
}

PMidiInSocket::~PMidiInSocket ()
{
	if (pendingSysex)
		pendingSysex->release ();
}

bool PMidiInSocket::start ()
{
	started = true;
	return true;
}

bool PMidiInSocket::stop ()
{
	if (started)
	{
		// A partial message is dropped, so bytes that arrive after a restart cannot be joined to
		// it; parsing then waits for the next 0xF0.
		if (pendingSysex)
		{
			pendingSysex->release ();
			pendingSysex = nullptr;
		}
		started = false;
	}
	return true;
}

bool PMidiInSocket::open ()
{
	if (!opened)
	{
		// Without a connection only the open state is recorded, and connect starts the socket
		// later.
		if (isConnected ())
			start ();
		opened = true;
	}
	return true;
}

bool PMidiInSocket::close ()
{
	if (opened)
	{
		if (started)
			stop ();
		opened = false;
	}
	return true;
}

bool PMidiInSocket::connect (PPort* other)
{
	// The routing lock is let go before start: start calls the back end.
	const bool done = PMidiOutput::connect (other);
	if (isConnected () && opened && !started)
		start ();
	return done;
}

bool PMidiInSocket::disconnect (PPort* other)
{
	const bool done = PMidiOutput::disconnect (other);
	// Only losing the last connection stops the socket; it runs on while another peer remains.
	if (!isConnected () && started)
		stop ();
	return done;
}

// The partial message is kept in pendingSysex between calls, so one message may arrive in several
// blocks. Status bytes other than 0xF0 and 0xF7 are skipped without ending it: F0 43 F8 12 F7
// yields F0 43 12 F7.
void PMidiInSocket::parseSysexBytes (const uint8* bytes, int32 n, double time)
{
	for (int32 i = 0; i < n; i++)
	{
		const uint8 c = bytes[i];
		if (c == 0xF0)
		{
			// A new start byte discards an unfinished message. The event takes the time of the
			// block that held its first byte, not its last.
			if (pendingSysex)
				pendingSysex->release ();
			pendingSysex = new PSysexEvent;
			pendingSysex->setStart (time);
			pendingSysex->appendSysexByte (0xF0);
		}
		else if (c < 0x80)
		{
			// Data bytes outside a message are ignored.
			if (pendingSysex)
				pendingSysex->appendSysexByte (c);
		}
		else if (c == 0xF7 && pendingSysex)
		{
			pendingSysex->appendSysexByte (0xF7);
			// The member is cleared before sending, so a receiver that stops this socket in
			// response cannot release the event a second time; the local pointer holds the
			// reference until the send is over.
			PSysexEvent* done = pendingSysex;
			pendingSysex = nullptr;
			sendEvent (done->asUnknown ());
			done->release ();
		}
	}
}

// ---- PHWMidiInSocket ----

PHWMidiInSocket::PHWMidiInSocket (CmObject* device, const char8* name)
    : PMidiInSocket (device, name), notes (16 * 128, boost::circular_buffer<int32> (kNotesPerKey))
{
}

// One ring of ids for each of the 16 * 128 pairs of channel and key.
PHWMidiInSocket::PHWMidiInSocket (CmObject* device, const char16* name)
    : PMidiInSocket (device, name), notes (16 * 128, boost::circular_buffer<int32> (kNotesPerKey))
{
}

// Forgets the notes still held, so their later note offs find an empty entry and get id -1.
void PHWMidiInSocket::resetNoteBuffers ()
{
	for (auto& entry : notes)
	{
		entry.clear ();
		entry.set_capacity (kNotesPerKey);
	}
}

// Gives a note off the id of the oldest open note on with the same channel and key. With ids 7 and
// 9 waiting on one key, the first note off takes 7 and the next 9. Channel 2, key 60 uses entry 2
// * 128 + 60 = 316.
void PHWMidiInSocket::pairNote (PMidiEvent& event)
{
	const uint8 type = event.getType ();
	if (type != 0x80 && type != 0x90)
		return;
	auto& entry = notes[(size_t)event.getChannel () * 128 + (event.getData1 () & 0x7F)];
	// A note on with velocity 0 counts as a note off and takes an id instead of adding one.
	if (event.isNoteOff ())
	{
		if (entry.empty ())
			event.setEventId (-1);
		else
		{
			event.setEventId (entry.front ());
			entry.pop_front ();
		}
	}
	else
		entry.push_back (event.getEventId ()); // a full entry drops its oldest id
}

// ---- PMidiOutSocket ----

PMidiOutSocket::PMidiOutSocket (CmObject* device, const char8* name) : PMidiInput (device, name, "system", nullptr, 0)
{
	setFlag (kNoPurgePass, true);
}

PMidiOutSocket::PMidiOutSocket (CmObject* device, const char16* name)
    : PMidiInput (device, name, "system", nullptr, 0)
{
	setFlag (kNoPurgePass, true);
}

PMidiOutSocket::PMidiOutSocket (const PMidiOutSocket& other) : PMidiInput (other) {}

PMidiOutSocket::~PMidiOutSocket ()
{
	// Peers are cut off before the queue is emptied, so they do not add to it during teardown.
	disconnectAll ();
	FGuard guard (queueLock);
	queue.clear ();
}

// Unlike the in-socket's start, this does not set the started flag; open and connect store the
// result, so false would leave the socket stopped and let a later connect try again.
bool PMidiOutSocket::start ()
{
	return true;
}

bool PMidiOutSocket::stop ()
{
	return true;
}

int32 PMidiOutSocket::countQueued ()
{
	FGuard guard (queueLock);
	return queue.count ();
}

double PMidiOutSocket::getLastSentTime ()
{
	FGuard guard (queueLock);
	return lastSentTime;
}

void PMidiOutSocket::reportActivity (int32 level)
{
	if (ITransportDeviceLink* link = TGTransport::getDeviceLink ())
		link->noteMidiOutActivity (level);
}

// A negative start means now, and a start already past is treated the same way.
void PMidiOutSocket::schedule (PMidiEvent& event)
{
	// Called with the queue lock held.
	if (event.getStart () < 0 || event.getStart () <= midiClockTime ())
	{
		sendNow (event);
		flushOutput ();
		// A second data byte of 0 is reported as 64, so the message still shows as activity.
		reportActivity (event.getData2 () ? event.getData2 () : 64);
		return;
	}
	// A clone is queued, not the caller's event, so the caller may go on changing its own start or
	// status.
	auto copy = IPtr<PMidiEvent>::adopt (static_cast<PMidiEvent*> (event.clone ()));
	queue.insertSorted (copy.get ());
}

int32 PMidiOutSocket::receiveEvent (FUnknown* unknown)
{
	PMidiEvent* event = PMidiEvent::fromUnknown (unknown);
	if (!event || !(event->flags & PMidiEvent::kMidi) || !event->isTransmittable ())
		return kEventIgnored;
	// Converts from play time to clock time on the event itself and clears the flag, so a second
	// socket receiving the same event does not convert it again. Starts of -1 or less are left
	// alone and mean now.
	if (event->flags & PMidiEvent::kPlayTimeStart)
	{
		if (event->getStart () > -1.)
			if (TGTransport* transport = TGTransport::current ())
				event->setStart (transport->hostTimeOf (event->getStart ()));
		event->flags &= ~PMidiEvent::kPlayTimeStart;
	}
	// An immediate All Notes Off (controller 123) empties the queue before it is sent itself; one
	// with a later start does not. flushAll takes queueLock, so the call comes before the guard
	// below.
	if (event->getStart () < 0 && event->getType () == 0xB0 && event->getData1 () == 123)
		flushAll ();

	auto held = IPtr<PMidiEvent>::share (event);
	bool soon = false;
	{
		FGuard guard (queueLock);
		const int32 before = queue.count ();
		schedule (*event);
		// A longer queue tells that schedule kept the event instead of sending it. With
		// kNoAutoNoteOff set the task is then woken sooner; dispatchUntil restores the usual
		// period once it has emptied the queue.
		const bool queued = queue.count () > before;
		soon = queued && (event->flags & PMidiEvent::kNoAutoNoteOff);
		const double length = event->getLength ();
		// A note on brings its own note off: start 10 with length 0.5 queues one at 10.5. Length 0
		// does so too unless kNoAutoNoteOff is set, and kNoNoteOff or a negative length suppresses
		// it.
		if (event->getType () == 0x90 && !(event->flags & PMidiEvent::kNoNoteOff) &&
		    (length > 0 || (length == 0 && !(event->flags & PMidiEvent::kNoAutoNoteOff))))
		{
			auto noteOff = IPtr<PMidiEvent>::adopt (static_cast<PMidiEvent*> (event->clone ()));
			noteOff->setStatus (0x80);
			noteOff->setData2 (event->getOffVelocity ());
			// An immediate note has no usable start, so its end is counted from the clock.
			noteOff->setStart (event->getStart () < 0 ? midiClockTime () + length : event->getStart () + length);
			noteOff->setLength (0);
			queue.insertSorted (noteOff.get ());
		}
	}
	// Outside the queue lock: the task lock comes before it.
	if (soon)
		if (PMidiInterface* device = interfaceOf (this))
			device->rescheduleWakeup (0.01);
	return kEventTaken;
}

// Sends queued events that start before the limit. The result is the last sent time while later
// events remain, or kNothingPending once the queue is empty.
double PMidiOutSocket::dispatchUntil (double limit)
{
	{
		FGuard guard (queueLock);
		if (queue.count () == 0)
			return kNothingPending;
		while (PMidiEvent* head = static_cast<PMidiEvent*> (queue.getFirst ()))
		{
			// The limit itself is excluded: with 10.05, an event at 10.00 goes out and one at
			// 10.05 waits.
			if (head->getStart () >= limit)
			{
				flushOutput ();
				return lastSentTime;
			}
			lastSentTime = head->getStart ();
			// Keeps the event alive after the queue has let it go, until it is sent.
			auto held = IPtr<PMidiEvent>::share (head);
			queue.remove (static_cast<CmIDLink*> (head));
			reportActivity (head->getData2 ());
			sendNow (*head);
		}
		flushOutput ();
	}
	// queueLock has been let go by now, since rescheduling calls into the transport.
	if (PMidiInterface* device = interfaceOf (this))
		device->rescheduleWakeup (device->getLookAhead () * 0.25);
	return kNothingPending;
}

// Empties the queue without leaving notes hanging. With off 60, on 64, off 64 queued, off 60 is
// sent because its note already sounded, and the pair for 64 is dropped. Other queued events are
// discarded unsent.
void PMidiOutSocket::flushAll ()
{
	FGuard guard (queueLock);
	for (CmIDLink* link = queue.getFirst (); link; link = link->getNext ())
	{
		auto* event = static_cast<PMidiEvent*> (link);
		if (event->getType () != 0x90 || event->isNoteOff ())
			continue;
		// Takes the first matching note off still marked 0x80, so two queued notes on one key each
		// cancel their own.
		for (CmIDLink* later = link->getNext (); later; later = later->getNext ())
		{
			auto* off = static_cast<PMidiEvent*> (later);
			if (off->getType () == 0x80 && off->getChannel () == event->getChannel () &&
			    off->getData1 () == event->getData1 ())
			{
				off->setStatus (0xFE); // neutralised: its note never sounded
				break;
			}
		}
	}
	for (CmIDLink* link = queue.getFirst (); link;)
	{
		// The next link is read first, because removing the event takes it out of the chain.
		CmIDLink* next = link->getNext ();
		auto* event = static_cast<PMidiEvent*> (link);
		if (event->getType () == 0x80)
		{
			auto held = IPtr<PMidiEvent>::share (event);
			queue.remove (static_cast<CmIDLink*> (event));
			// Placed 0.1 after the last event sent, so the note off cannot come before its note
			// on.
			event->setStart (lastSentTime + 0.1);
			sendNow (*event);
		}
		link = next;
	}
	flushOutput ();
	queue.clear ();
}

// Removes the events of one source, or of all sources when it is null. Note offs are still sent,
// without flushAll's check for a queued note on; the rest is dropped.
void PMidiOutSocket::purgeSourceFromPeer (FUnknown* source)
{
	FGuard guard (queueLock);
	for (CmIDLink* link = queue.getFirst (); link;)
	{
		CmIDLink* next = link->getNext ();
		auto* event = static_cast<PMidiEvent*> (link);
		if (!source || event->source == source)
		{
			auto held = IPtr<PMidiEvent>::share (event);
			queue.remove (static_cast<CmIDLink*> (event));
			if (event->getType () == 0x80)
			{
				event->setStart (lastSentTime + 0.1);
				sendNow (*event);
			}
		}
		link = next;
	}
	flushOutput ();
}

bool PMidiOutSocket::open ()
{
	if (!opened)
	{
		if (isConnected ())
			started = start ();
		{
			FGuard guard (queueLock);
			lastSentTime = 0;
		}
		opened = true;
	}
	return true;
}

bool PMidiOutSocket::close ()
{
	// The queue is not cleared here; wake passes over a socket that is not started.
	if (opened)
	{
		if (started)
		{
			stop ();
			started = false;
		}
		opened = false;
	}
	return true;
}

bool PMidiOutSocket::connect (PPort* other)
{
	const bool done = PMidiInput::connect (other);
	if (isConnected () && opened && !started)
		started = start ();
	return done;
}

bool PMidiOutSocket::disconnect (PPort* other)
{
	const bool done = PMidiInput::disconnect (other);
	if (!isConnected () && started)
	{
		stop ();
		started = false;
	}
	return done;
}

// ---- PMidiInterface ----

PMidiInterface::PMidiInterface (const char8* name) : PDevice (name), useSystemTimestamp (new UValue) {}

// The copy gets its own UValue holding the same value, since each destructor releases one. The
// wakeup task is not copied; openPorts creates one for the new device.
PMidiInterface::PMidiInterface (const PMidiInterface& other)
    : PDevice (other), IWakeup (), ITransport (other), lookAhead (other.lookAhead), useSystemTimestamp (new UValue)
{
	useSystemTimestamp->setValue (other.useSystemTimestamp->getValue ());
}

PMidiInterface::~PMidiInterface ()
{
	// The task must be gone from the transport before the sockets are, or wake could run on a
	// device half torn down.
	if (wakeupTask)
		closePorts ();
	// The sockets go with the device's port lists; their nodes first.
	while (countInputs () > 0)
		removeInput (getInput (countInputs () - 1));
	while (countOutputs () > 0)
		removeOutput (getOutput (countOutputs () - 1));
	useSystemTimestamp->release ();
}

bool PMidiInterface::addInput (PPort* port, bool registerPort)
{
	// The out-sockets' list changes only under the dispatch lock, which the
	// clock task holds as it walks it (mend: an endpoint that came or went
	// while the transport ran changed the list under the walk, a read of
	// freed memory).
	bool added = false;
	{
		FGuard guard (dispatchLock);
		added = PDevice::addInput (port, registerPort);
	}
	if (!added)
		return false;
	return PDeviceNode::addChild (new PMidiPortNode (this, port));
}

// Needs no dispatch lock: wake and flushAllOutputs walk only the input list.
bool PMidiInterface::addOutput (PPort* port, bool registerPort)
{
	if (!PDevice::addOutput (port, registerPort))
		return false;
	return PDeviceNode::addChild (new PMidiPortNode (this, port));
}

bool PMidiInterface::removeInput (PPort* port)
{
	// Any channel above 15 asks for the port's own node. A port without a node is refused and
	// stays in the list.
	PDeviceNode* node = findNode (port, (uint32)-1);
	if (!node || !removeChild (node))
		return false;
	node->release ();
	// Disconnected outside the dispatch lock; only the list change and the
	// registry's entry under it, the port let go after.
	port->disconnectAll ();
	port->addRef ();
	bool removed = false;
	{
		FGuard guard (dispatchLock);
		removed = PDevice::removeInput (port);
	}
	// If this was the last reference, the socket's destructor runs here, with dispatchLock already
	// free.
	port->release ();
	return removed;
}

bool PMidiInterface::removeOutput (PPort* port)
{
	PDeviceNode* node = findNode (port, (uint32)-1);
	if (!node || !removeChild (node))
		return false;
	node->release ();
	return PDevice::removeOutput (port);
}

// Channels 0 to 15 find the node of that channel under the port, larger values the port node
// itself; null when neither exists.
PDeviceNode* PMidiInterface::findNode (PPort* port, uint32 channel)
{
	for (int32 i = 0; i < countChildren (); i++)
	{
		auto* portNode = FCast<PMidiPortNode> (getChild (i));
		if (!portNode || !portNode->matchesPort (port))
			continue;
		if (channel > 15)
			return portNode;
		if (PDeviceNode* channelNode = portNode->findChannelNode ((int32)channel))
			return channelNode;
	}
	return nullptr;
}

bool PMidiInterface::openPorts ()
{
	if (TGTransport* transport = TGTransport::current ())
	{
		transport->addListener (this);
		// Opening twice must not add a second task. A period of a quarter of the look-ahead leaves
		// room for late wakes: with 0.2 the task runs each 0.05 and sends 0.2 ahead.
		if (!wakeupTask)
			wakeupTask = transport->addTask (this, 1, true, true, lookAhead * 0.25);
	}
	PDevice::openPorts ();
	takeOverOldSettings ();
	return true;
}

bool PMidiInterface::closePorts ()
{
	if (TGTransport* transport = TGTransport::current ())
	{
		if (wakeupTask)
			transport->removeTask (wakeupTask);
		transport->removeListener (this);
	}
	{
		// rescheduleWakeup reads the pointer under this same lock, perhaps from another thread.
		FGuard guard (lock);
		wakeupTask = nullptr;
	}
	return PDevice::closePorts ();
}

// Moves port names and visibility from the defaults group to the ports. Each value is removed once
// read, so a later opening does not overwrite newer settings.
void PMidiInterface::takeOverOldSettings ()
{
	FDefaults* group = FDefaultPool::instance ().findGroup (getName (), 0, false);
	if (!group)
		return;
	// Keys are the prefix plus the port name: a port "A" in the input list uses "In A" and "In
	// Flags A".
	auto takeOver = [group] (PPort* port, const char8* prefix, const char8* flagsPrefix) {
		String nameKey (prefix);
		nameKey.append (port->getName ());
		String flagsKey (flagsPrefix);
		flagsKey.append (port->getName ());
		if (const char16* userName = group->getStringValue (nameKey.text8 ()))
		{
			// An empty stored name does not rename the port, but its entry is still removed.
			if (*userName)
				port->setUserName (userName);
			group->removeValue (nameKey.text8 ());
		}
		int32 portFlags = 0;
		if (group->getInt (flagsKey.text8 (), portFlags))
		{
			// Bit 0 means hidden: flags of 1 hide the port, 2 leaves it visible.
			port->setVisible ((portFlags & 1) == 0);
			group->removeValue (flagsKey.text8 ());
		}
	};
	for (int32 i = 0; i < countInputs (); i++)
		takeOver (getInput (i), "In ", "In Flags ");
	for (int32 i = 0; i < countOutputs (); i++)
		takeOver (getOutput (i), "Out ", "Out Flags ");
}

void PMidiInterface::wake (double time)
{
	if (getTransportMode () == kExternal)
		return;
	// Held during the whole walk, while dispatchUntil takes queueLock inside it. Code that holds
	// queueLock must therefore not ask for this lock.
	FGuard guard (dispatchLock);
	for (int32 i = 0; i < countInputs (); i++)
		if (auto* socket = FCast<PMidiOutSocket> (getInput (i)))
			if (socket->isStarted ())
				socket->dispatchUntil (time + lookAhead);
}

void PMidiInterface::rescheduleWakeup (double period)
{
	TTask* task = nullptr;
	{
		// The pointer is copied under the lock and the transport called without it, so the two
		// cannot block each other.
		FGuard guard (lock);
		task = wakeupTask;
	}
	if (task)
		if (TGTransport* transport = TGTransport::current ())
			transport->rescheduleTask (task, period);
}

// Flushes stopped sockets as well, unlike wake, so nothing queued remains in them.
void PMidiInterface::flushAllOutputs ()
{
	FGuard guard (dispatchLock);
	for (int32 i = 0; i < countInputs (); i++)
		if (auto* socket = FCast<PMidiOutSocket> (getInput (i)))
			socket->flushAll ();
}

bool PMidiInterface::stop ()
{
	flushAllOutputs ();
	return true;
}

int32 PMidiInterface::handleMessage (FMessage* message)
{
	const bool connecting = message && message->hasId ("ConnectMidiThru");
	if (message && (connecting || message->hasId ("DisconnectMidiThru")))
	{
		// The message names ports as the graph sees them: "Input" is the out-socket and "Output"
		// the in-socket. A missing or wrong port gives 0, the same answer as a failed connection.
		auto* out = FCast<PMidiOutSocket> (message->getCmObject ("Input"));
		auto* in = FCast<PMidiInSocket> (message->getCmObject ("Output"));
		if (!out || !in)
			return 0;
		const auto source = (int32)message->getInt ("SourceChannel");
		const auto destination = (int32)message->getInt ("DestinationChannel");
		const bool done = connecting ? in->connectThru (out, source, destination)
		                             : in->disconnectThru (out, source, destination);
		return done ? 1 : 0;
	}
	return PDevice::handleMessage (message);
}

UValue* PMidiInterface::getValueByPath (const char8* path)
{
	// The device keeps ownership of the value returned. A null path goes to the base class.
	if (path && String ("useSystemTimestamp").compare (String (path)) == 0)
		return useSystemTimestamp;
	return PDevice::getValueByPath (path);
}
