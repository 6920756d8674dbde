// MIDI flavours of the device ports: the input port that hands every event
// it is offered to a receiver (and answers "Reset MIDI" with a burst of
// controller resets), the output port events leave through, the decoupled
// input that queues events for the main thread, and the lock that keeps
// event delivery and connection changes apart.
//
// Threads. Events travel on the thread that sends them: the MIDI back end's
// read thread for hardware input, the transport's timer thread for the
// generators, the main thread for anything else. Connections of MIDI ports
// change on the main thread only. The routing lock makes the two meet
// safely: every walk of an output's connections (sendEvent) holds it shared,
// every change of a MIDI port's connection list holds it exclusively, so a
// delivering thread never reaches a port that is half linked or freed (a
// MIDI port and the devices here drop their connections in their own
// destructors, while they are still whole). Rules: never change MIDI
// connections from inside a delivery (a receiver), and never call the MIDI
// back end while holding the lock exclusively.
#pragma once

#include "devices/ports/pport.h"

#include "core/flock.h"
#include "transport/imidieventreceiver.h"

#include <atomic>
#include <deque>

class FMessage;
class FRwLock;
class PMidiEvent;

/** The process-wide lock between event delivery and connection changes. */
class MidiRouting
{
public:
	static FRwLock& lock ();

	/** Shared for the scope; nested reads on one thread take it once. No
	 * allocation (the read thread). */
	class Read
	{
	public:
		Read ();
		~Read ();
		Read (const Read&) = delete;
		Read& operator= (const Read&) = delete;

	private:
		bool taken;
	};
	/** Exclusive for the scope (main thread). */
	class Write
	{
	public:
		Write ();
		~Write ();
		Write (const Write&) = delete;
		Write& operator= (const Write&) = delete;
	};
};

//------------------------------------------------------------------------
/** A port through which a device receives MIDI: every event offered goes to
 * the receiver with the port's tag. */
class PMidiInput : public PMultiInput
{
	DECLARE_CMCLASS (PMidiInput, PMultiInput)
public:
	PMidiInput ();
	PMidiInput (CmObject* device, const char16* name, const char8* kind, IMidiEventReceiver* receiver, int32 tag);
	PMidiInput (CmObject* device, const char8* name, const char8* kind, IMidiEventReceiver* receiver, int32 tag);
	PMidiInput (const PMidiInput& other);
	/** Drops its connections while it is still whole. */
	~PMidiInput () override;

	const char8* getType () const override { return "midi"; }
	const char8* getKind () const override { return kind; }
	void setKind (const char8* value) { kind = value; }

	IMidiEventReceiver* getReceiver () const { return receiver; }
	void setReceiver (IMidiEventReceiver* value, int32 tag)
	{
		receiver = value;
		receiverTag = tag;
	}
	int32 getReceiverTag () const { return receiverTag; }

	/** 0 without receiver; else the receiver's answer 1 gives 2 (stop), any
	 * other 1. Any thread (the offering one). */
	int32 receiveEvent (FUnknown* event) override;
	/** "Reset MIDI" sends the reset burst into this port; other messages go
	 * to the device (false without one). */
	int32 handleMessage (FMessage* message) override;
	/** "Reset MIDI" ("Channel" 0 or absent: every channel, 1 to 16 one;
	 * "Reduced" non-zero: controllers 121 and 123 only): new events (start
	 * -1, flags 0x0010 and 0x0100) offered to the port's own receiveEvent,
	 * channel by channel in table order. False for other messages. */
	static bool handleResetMidi (FMessage* message, PPort* port);

	/** Under the routing lock. */
	bool connect (PPort* other) override;
	bool disconnect (PPort* other) override;

protected:
	IMidiEventReceiver* receiver = nullptr; ///< borrowed
	int32 receiverTag = 0;
	const char8* kind = nullptr;
};

//------------------------------------------------------------------------
/** A port through which a device gives MIDI out (sendEvent). */
class PMidiOutput : public PMultiOutput
{
	DECLARE_CMCLASS (PMidiOutput, PMultiOutput)
public:
	PMidiOutput ();
	PMidiOutput (CmObject* device, const char16* name, const char8* kind);
	PMidiOutput (CmObject* device, const char8* name, const char8* kind);
	PMidiOutput (const PMidiOutput& other);
	~PMidiOutput () override;

	const char8* getType () const override { return "midi"; }
	const char8* getKind () const override { return kind; }
	void setKind (const char8* value) { kind = value; }

	/** Messages go to the device; false without one. */
	int32 handleMessage (FMessage* message) override;
	/** Offers the event along the connections under the routing lock
	 * (shared). Any thread; no allocation. */
	void sendEvent (FUnknown* event) override;
	bool connect (PPort* other) override;
	bool disconnect (PPort* other) override;

protected:
	const char8* kind = nullptr;
};

//------------------------------------------------------------------------
/** An input whose receiver runs on the main thread: events offered on any
 * thread are queued (a reference each) and handed over at the next "Idle",
 * in order. Kind "proxy"; an idle client from construction to destruction. */
class PDecoupledMidiInput : public PMidiInput
{
	DECLARE_CMCLASS (PDecoupledMidiInput, PMidiInput)
public:
	PDecoupledMidiInput (CmObject* device, const char8* name, IMidiEventReceiver* receiver, int32 tag);
	/** The port and its receiver; an empty queue of its own. */
	PDecoupledMidiInput (const PDecoupledMidiInput& other);
	/** Leaves the idle clients and releases every event still queued. */
	~PDecoupledMidiInput () override;

	/** 0 without receiver or event; else queued (any thread) and 1. */
	int32 receiveEvent (FUnknown* event) override;
	/** "Idle": drains the queue into the receiver (main thread); else as the
	 * MIDI input. */
	int32 handleMessage (FMessage* message) override;
	int32 countQueued () const { return queued.load (); }

private:
	FLock queueLock {"DecoupledMidiInput"};
	std::deque<PMidiEvent*> queue; // one reference each
	std::atomic<int32> queued {0};
};
