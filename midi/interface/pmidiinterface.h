// The MIDI interface: the studio device that stands for the computer's MIDI
// system. Its output ports are in-sockets (each delivers what one system
// source receives into the port graph), its input ports out-sockets (each
// collects events for one system destination in a time-ordered queue and
// hands them to the back end a look-ahead before they are due, driven by a
// clock task of the global transport). Every port has a port node with 16
// channel nodes below the interface in the device tree.
//
// Threads and locks: out-sockets receive events on any sending thread (the
// main thread, the transport's timer thread, the MIDI read thread);
// wake-ups run on the timer thread. Each out-socket's queue lock guards its
// queue and last sent time; the interface's dispatch lock serialises
// wake-ups; lock order: the transport's task lock (a wake-up runs under it),
// the dispatch lock, then a queue lock. sendNow and flushOutput run with the
// queue lock held. In-socket state (started, open, pending message) belongs
// to the read thread and to opening and closing on the main thread. Ports,
// nodes and settings change on the main thread only.
#pragma once

#include "midi/ports/pmidiports.h"

#include "core/flock.h"
#include "devices/ports/pdevice.h"
#include "model/playback/pevent.h"
#include "transport/itransport.h"
#include "transport/tscheduling.h"

#include <boost/circular_buffer.hpp>

#include <vector>

class PMidiPortNode;
class PSysexEvent;
class UValue;

//------------------------------------------------------------------------
/** An output port of the interface that delivers a system source's events. */
class PMidiInSocket : public PMidiOutput
{
	DECLARE_CMCLASS (PMidiInSocket, PMidiOutput)
public:
	PMidiInSocket () : PMidiInSocket (nullptr, static_cast<const char8*> (nullptr)) {}
	PMidiInSocket (CmObject* device, const char8* name);
	PMidiInSocket (CmObject* device, const char16* name);
	/** The port, kind, started and open; no pending message. */
	PMidiInSocket (const PMidiInSocket& other);
	~PMidiInSocket () override;

	virtual bool start ();
	/** Drops a pending message and clears started. */
	virtual bool stop ();
	/** Thru connections: refused here. */
	virtual bool connectThru (PPort* outSocket, int32 sourceChannel, int32 destinationChannel) { return false; }
	virtual bool disconnectThru (PPort* outSocket, int32 sourceChannel, int32 destinationChannel) { return false; }
	bool isStarted () const { return started; }
	bool isOpen () const { return opened; }

	/** Starts when connected; open. */
	bool open () override;
	bool close () override;
	/** The base rules, then started exactly while open and connected. */
	bool connect (PPort* other) override;
	bool disconnect (PPort* other) override;

	/** System-exclusive assembly: 0xF0 starts a pending message (dropping
	 * one), data bytes are appended, 0xF7 completes and delivers it; other
	 * statuses are ignored. Read thread. */
	void parseSysexBytes (const uint8* bytes, int32 n, double time);

protected:
	bool started = false;
	bool opened = false;
	PSysexEvent* pendingSysex = nullptr;
};

//------------------------------------------------------------------------
/** An in-socket of hardware input with the note table that pairs each note
 * off with the note on it ends: for every channel and key the ids of the
 * notes that sound, oldest first (16 at most; a 17th pushes the oldest out).
 * Allocated with the socket; pairing allocates nothing. Read thread. */
class PHWMidiInSocket : public PMidiInSocket
{
	DECLARE_CMCLASS (PHWMidiInSocket, PMidiInSocket)
public:
	static constexpr int32 kNotesPerKey = 16;

	PHWMidiInSocket () : PHWMidiInSocket (nullptr, static_cast<const char8*> (nullptr)) {}
	PHWMidiInSocket (CmObject* device, const char8* name);
	PHWMidiInSocket (CmObject* device, const char16* name);
	PHWMidiInSocket (const PHWMidiInSocket& other) = default;

	/** Every entry empty again with its capacity. */
	void resetNoteBuffers ();
	/** A note on appends its id; a note off takes the oldest id of its entry
	 * as its own (-1 when the entry is empty). Other events are unchanged. */
	void pairNote (PMidiEvent& event);

private:
	std::vector<boost::circular_buffer<int32>> notes; // 16 x 128
};

//------------------------------------------------------------------------
/** An input port of the interface that sends to a system destination. */
class PMidiOutSocket : public PMidiInput
{
	DECLARE_CMCLASS (PMidiOutSocket, PMidiInput)
public:
	/** The "no pending event" answer of dispatchUntil (seconds). */
	static constexpr double kNothingPending = 2592000.;

	PMidiOutSocket () : PMidiOutSocket (nullptr, static_cast<const char8*> (nullptr)) {}
	PMidiOutSocket (CmObject* device, const char8* name);
	PMidiOutSocket (CmObject* device, const char16* name);
	/** The port; an empty queue. */
	PMidiOutSocket (const PMidiOutSocket& other);
	~PMidiOutSocket () override;

	virtual bool start ();
	virtual bool stop ();
	/** Now (start < 0 or not later than the transport's clock): sent and
	 * flushed; else a copy is queued by time. Under the queue lock. */
	virtual void schedule (PMidiEvent& event);
	/** Hands one event to the system now; nothing here. */
	virtual void sendNow (PMidiEvent& event) {}
	/** Ends a batch of sendNow; nothing here. */
	virtual void flushOutput () {}
	/** Sends every queued event that starts before the limit: the last sent
	 * start, or kNothingPending when the queue ran empty. */
	virtual double dispatchUntil (double limit);
	/** Note offs of sent notes go out at once (last sent time + 0.1), those
	 * of notes still queued are neutralised, the queue is emptied. */
	virtual void flushAll ();
	bool isStarted () const { return started; }
	bool isOpen () const { return opened; }
	int32 countQueued ();
	double getLastSentTime ();

	/** Refuses events without the MIDI flag or not transmittable; converts
	 * play-time starts; "all notes off" now flushes first; queues (with the
	 * automatic note off of a note on) and answers 1. Any thread. */
	int32 receiveEvent (FUnknown* event) override;
	bool open () override;
	bool close () override;
	bool connect (PPort* other) override;
	bool disconnect (PPort* other) override;
	/** Queued events of the source (every event for null) leave the queue;
	 * note offs among them go out at once. Goes no further. */
	void purgeSourceFromPeer (FUnknown* source) override;

protected:
	/** Activity to the transport device (level 0 included). */
	static void reportActivity (int32 level);

	bool started = false;
	bool opened = false;
	FLock queueLock {"MidiOutSocketQueue"};
	PEventQueue queue;
	double lastSentTime = 0;
};

//------------------------------------------------------------------------
/** The device of the MIDI system's sockets. */
class PMidiInterface : public PDevice, public IWakeup, public ITransport
{
	DECLARE_CMCLASS (PMidiInterface, PDevice)
public:
	PMidiInterface () : PMidiInterface (nullptr) {}
	explicit PMidiInterface (const char8* name);
	/** The device part, mode, look-ahead and the time-stamp switch; locks of
	 * its own and no clock task. */
	PMidiInterface (const PMidiInterface& other);
	~PMidiInterface () override;

	// ---- ports (main thread) ----
	/** PDevice::addInput (or addOutput), then a port node under the
	 * interface; false when either fails. */
	bool addInput (PPort* port, bool registerPort = false);
	bool addOutput (PPort* port, bool registerPort = false);
	/** The port node goes first; without one the port stays (false). */
	bool removeInput (PPort* port);
	bool removeOutput (PPort* port);
	/** The first port node matching the port (channel above 15: the port
	 * node itself), else the channel node; null when none. */
	PDeviceNode* findNode (PPort* port, uint32 channel);

	/** Listens to the transport, adds the clock task, opens the ports and
	 * takes over port settings of an earlier version once. */
	bool openPorts () override;
	bool closePorts () override;

	/** The clock task (timer thread): hands out what is due within the
	 * look-ahead, except while driven from outside. */
	void wake (double time);
	void onWakeup (int32 id, double time, double secondTime) override { wake (time); }
	void flushAllOutputs ();
	double getLookAhead () const { return lookAhead; }
	void setLookAhead (double seconds) { lookAhead = seconds; }
	/** The clock task while open; null otherwise. */
	TTask* getWakeupTask () const { return wakeupTask; }
	/** Due at the next tick (0.01) or back at the regular period (any
	 * thread; nothing while closed). */
	void rescheduleWakeup (double period);

	/** "ConnectMidiThru", "DisconnectMidiThru"; else the node's handling. */
	int32 handleMessage (FMessage* message) override;
	/** "useSystemTimestamp" answers the switch. */
	UValue* getValueByPath (const char8* path) override;

	tresult queryInterface (const TUID iid, void** obj) override { return PDevice::queryInterface (iid, obj); }
	uint32 addRef () override { return PDevice::addRef (); }
	uint32 release () override { return PDevice::release (); }

	// ---- ITransport (transport threads) ----
	bool start () override { return true; }
	/** Flushes every output. */
	bool stop () override;
	bool locate (const TTime&) override { return true; }
	bool setCycle (const TTime&, const TTime&) override { return true; }

protected:
	/** Port names and flags an earlier version kept in the device's group. */
	void takeOverOldSettings ();

	FLock lock {"MidiInterface"};
	FLock dispatchLock {"MidiInterfaceDispatch"};
	TTask* wakeupTask = nullptr;
	double lookAhead = 0.2;
	UValue* useSystemTimestamp;
};
