// The system MIDI device "MIDI System": the MIDI interface over the MIDI
// back end (devices/ports/midibackend.h: the ALSA sequencer, the loopback in
// tests). One in-socket per system source, one out-socket per destination;
// sockets are named by the endpoint's unique id, so port paths, stored
// connections and user names survive renames and re-enumeration, and the
// endpoint's display name is their default name.
//
// Input: the back end's read thread hands each packet to its socket's
// parsePacket, which makes events (system exclusive assembled across
// packets, real-time bytes inside it or inside any message delivered at
// once and the message kept whole, running status within a packet, note
// offs tagged with their note on's id) and sends them along the socket's
// connections on that thread. Every event comes from the socket's own
// pools, filled when the socket starts (main thread, before the source is
// connected): channel and system events from its PEventInputPool, system
// exclusive assembled in its PSysexInputPool. The read thread takes an
// event nobody holds any more, so it never allocates, frees or blocks on a
// lock for one. An event or message that finds every one held is lost, a
// message cut at the chunk's maximum keeps its head; all are counted and
// told once a run in an alert (reportInputLosses, the device's timer on
// the main thread). Receivers that keep an input event long copy it (or
// its bytes), so it comes back to the pool. Output: the interface's clock task hands each
// started out-socket what is due within the look-ahead (0.1 s); sendNow
// passes it to the back end stamped with its host time.
//
// Threads: setup changes (the back end tells any thread) are posted to the
// device and followed on the main thread; sockets come and go there.
#pragma once

#include "midi/interface/pmidiinterface.h"

#include "core/fstring.h"
#include "core/ftimer.h"

#include <atomic>
#include <vector>

class MidiEndpointList;
class PSysexChunk;
class PMidiEvent;
class PSysexEvent;

/** The system-exclusive messages of one input, made beforehand and reused:
 * each an event with a chunk that has room for the chunk's maximum (memory
 * reserved, touched only as bytes arrive). */
class PSysexInputPool
{
public:
	static constexpr int32 kMessages = 16;

	PSysexInputPool () = default;
	PSysexInputPool (const PSysexInputPool&) = delete;
	PSysexInputPool& operator= (const PSysexInputPool&) = delete;
	/** Releases its references; messages still held elsewhere live on. */
	~PSysexInputPool ();

	/** Makes the messages (count, each with room bytes) unless made already.
	 * Main thread, before the read thread can take one. */
	void fill (int32 count = kMessages, uint32 room = 0);
	bool isFilled () const { return !slots.empty (); }
	int32 countMessages () const { return (int32)slots.size (); }

	/** A message that only the pool holds, renewed with the start and
	 * handed out with a reference for the caller; null when every one is
	 * held elsewhere (or the pool is not filled). Read thread only: takes
	 * no lock, allocates and frees nothing. */
	PSysexEvent* take (double time);

private:
	struct Slot
	{
		PSysexEvent* event;
		PSysexChunk* chunk; ///< the event's own chunk, not counted here
	};
	Slot* findFree ();

	std::vector<Slot> slots;
	size_t next = 0;
};

/** The channel and system events of one input, made beforehand and reused
 * (as the system-exclusive pool's messages). */
class PEventInputPool
{
public:
	/** Events a burst may hold at once: a second of a full wire of short
	 * messages, kept by receivers for a main-thread pass. */
	static constexpr int32 kEvents = 1024;

	PEventInputPool () = default;
	PEventInputPool (const PEventInputPool&) = delete;
	PEventInputPool& operator= (const PEventInputPool&) = delete;
	/** Releases its references; events still held elsewhere live on. */
	~PEventInputPool ();

	/** Makes the events unless made already. Main thread, before the read
	 * thread can take one. */
	void fill (int32 count = kEvents);
	int32 countEvents () const { return (int32)events.size (); }

	/** An event that only the pool holds, renewed with the bytes and the
	 * start and handed out with a reference for the caller; null when
	 * every one is held elsewhere (or the pool is not filled). Read thread
	 * only: takes no lock, allocates and frees nothing. */
	PMidiEvent* take (double time, uint8 status, uint8 data1, uint8 data2);

private:
	std::vector<PMidiEvent*> events;
	size_t next = 0;
};

/** The socket of one system source (an output port of the device). */
class POSXMidiInSocket : public PHWMidiInSocket
{
	DECLARE_CMCLASS (POSXMidiInSocket, PHWMidiInSocket)
public:
	POSXMidiInSocket () : POSXMidiInSocket (nullptr, 0, nullptr, 0) {}
	/** Named "%d" of the unique id; the endpoint's name is the default name. */
	POSXMidiInSocket (CmObject* device, uint32 endpoint, const char8* systemName, int32 uniqueId);
	POSXMidiInSocket (const POSXMidiInSocket& other);
	~POSXMidiInSocket () override;

	uint32 getEndpoint () const { return endpoint; }
	const String& getDefaultName () const override { return systemName; }
	void getSystemName (String& out) const override { out.assign (systemName); }
	void setSystemName (const char8* text) { systemName.assign (text ? text : ""); }
	/** 16 bytes from the id (see the notes); true. */
	bool getPortUID (FUID& out) override;

	/** Main thread: listens to another handle of its endpoint (the old one
	 * let go first); false when a started socket could not start again. */
	bool moveTo (uint32 newEndpoint);
	/** Main thread: a started socket connects its source again, which a
	 * source that went and came back under the same handle needs. */
	void listenAgain ();
	/** Connects the source (true when started already). */
	bool start () override;
	/** Disconnects the source first, then drops a pending message. */
	bool stop () override;

	/** One packet of bytes received at a host time (seconds): events are
	 * made and sent along the connections. Read thread: every event comes
	 * from the socket's pools without lock or allocation (one that finds
	 * its pool held is lost and counted). */
	void parsePacket (const uint8* bytes, int32 n, double time);

	/** Fills the pools (start does it; tests use it for small ones). */
	void fillInputPools (int32 messages = PSysexInputPool::kMessages, uint32 room = 0,
	                     int32 events = PEventInputPool::kEvents);
	/** Messages lost to a held pool, and messages cut at the maximum. */
	uint32 countLostSysex () const { return lostSysex.load (std::memory_order_relaxed); }
	uint32 countCutSysex () const { return cutSysex.load (std::memory_order_relaxed); }
	/** Channel and system events lost to a held pool. */
	uint32 countLostEvents () const { return lostEvents.load (std::memory_order_relaxed); }

private:
	uint32 endpoint;
	PSysexEvent* partialSysex = nullptr;
	bool partialCut = false;
	PSysexInputPool sysexPool;
	PEventInputPool eventPool;
	std::atomic<uint32> lostEvents {0};
	std::atomic<uint32> lostSysex {0};
	std::atomic<uint32> cutSysex {0};
	String systemName;
};

/** The socket of one system destination (an input port of the device). */
class POSXMidiOutSocket : public PMidiOutSocket
{
	DECLARE_CMCLASS (POSXMidiOutSocket, PMidiOutSocket)
public:
	/** The most bytes of one packet (system exclusive goes out in pieces). */
	static constexpr int32 kPacketBytes = 230;

	POSXMidiOutSocket () : POSXMidiOutSocket (nullptr, 0, nullptr, 0) {}
	POSXMidiOutSocket (CmObject* device, uint32 endpoint, const char8* systemName, int32 uniqueId);
	POSXMidiOutSocket (const POSXMidiOutSocket& other);

	uint32 getEndpoint () const { return endpoint.load (std::memory_order_relaxed); }
	const String& getDefaultName () const override { return systemName; }
	void getSystemName (String& out) const override { out.assign (systemName); }
	void setSystemName (const char8* text) { systemName.assign (text ? text : ""); }
	bool getPortUID (FUID& out) override;
	/** Main thread: sends to another handle of its endpoint (what a sending
	 * thread hands over meanwhile goes to one of the two); true. */
	bool moveTo (uint32 newEndpoint);

	bool start () override;
	bool stop () override;
	/** The event's bytes to the back end with its host time (0 for a time of
	 * 0 or less); system exclusive in pieces of 230 bytes, one stamp. Any
	 * sending thread, under the queue lock. */
	void sendNow (PMidiEvent& event) override;

	/** The MIDI bytes of a channel or system event (not system exclusive):
	 * 0 to 3. */
	static int32 messageBytes (const PMidiEvent& event, uint8* out);

private:
	std::atomic<uint32> endpoint;
	int32 sysexSent = 0;
	String systemName;
};

/** The system MIDI device. */
class POSXMidi : public PMidiInterface, public ITimerCallback
{
	DECLARE_CMCLASS (POSXMidi, PMidiInterface)
public:
	POSXMidi ();
	POSXMidi (const POSXMidi& other);
	~POSXMidi () override;

	/** The start-up hook's work: the device, once, in the studio (fixed and
	 * hidden); false without a studio. */
	static bool createSystemDevice ();
	/** The device the hook made, or null. */
	static POSXMidi* getSystemDevice ();

	/** The client, then a socket per endpoint, then the interface. False,
	 * with an alert, when the back end refuses a client. */
	bool openPorts () override;
	bool closePorts () override;
	/** Nothing (the sockets stay as they are); true. */
	bool resetDevice () override { return true; }
	bool isOpen () const { return opened; }

	bool createSockets ();
	PPort* createSocket (uint32 endpoint, const char8* name, int32 uniqueId, bool isSource);
	PPort* findSocket (uint32 endpoint, int32 uniqueId);
	/** The in-socket (source) or out-socket named by the id; null when none. */
	PPort* findSocketById (int32 uniqueId, bool source);
	/** A socket's endpoint handle (0 for another port), and a move of a
	 * socket to another handle of its endpoint. */
	static uint32 socketEndpoint (PPort* socket);
	static bool moveSocket (PPort* socket, uint32 endpoint);
	/** The new system name, and change 101 to the port registry. */
	bool renameSocket (PPort* socket, const char8* name);
	/** Brings the sockets in line with the endpoint list (main thread). */
	void syncEndpoints ();
	/** "MidiSetupChanged": the endpoints are scanned again and followed. */
	int32 handleMessage (FMessage* message) override;

	static MidiEndpointList* getEndpointList ();

	/** Main thread: when an input lost events or lost or cut
	 * system-exclusive messages since it was last asked, one alert tells
	 * the counts, the first time only; true when it was shown. The device's
	 * timer asks each second. */
	bool reportInputLosses ();
	/** The device's timer (each second while the ports were opened once):
	 * reportInputLosses. */
	void onTimer (Timer* timer) override;

private:
	static void readProc (void* context, void* connection, int64 hostTime, const uint8* bytes, int32 n);
	static void notifyProc (void* context);

	bool available = true;
	bool opened = false;
	bool lossReported = false;
	Timer* lossTimer = nullptr; ///< owned (the foundation's platform timer)
};
