// The system MIDI device "MIDI System": the MIDI interface over the MIDI
// back end (devices/ports/midibackend.h: the ALSA sequencer, the loopback in
// tests). One in-socket per system source, one out-socket per destination;
// sockets are named by the endpoint's unique id, so port paths, stored
// connections and user names survive renames and re-enumeration, and the
// endpoint's display name is their default name.
//
// Input: the back end's read thread hands each packet to its socket's
// parsePacket, which makes events (system exclusive assembled across
// packets, real-time bytes inside it delivered on their own, note offs
// tagged with their note on's id) and sends them along the socket's
// connections on that thread. Output: the interface's clock task hands each
// started out-socket what is due within the look-ahead (0.1 s); sendNow
// passes it to the back end stamped with its host time.
//
// Threads: setup changes (the back end tells any thread) are posted to the
// device and followed on the main thread; sockets come and go there.
#pragma once

#include "midi/interface/pmidiinterface.h"

#include "core/fstring.h"

class MidiEndpointList;
class PSysexEvent;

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

	/** Connects the source (true when started already). */
	bool start () override;
	/** Disconnects the source first, then drops a pending message. */
	bool stop () override;

	/** One packet of bytes received at a host time (seconds): events are
	 * made and sent along the connections. Read thread; allocates nothing
	 * beyond the event pool (system-exclusive data excepted). */
	void parsePacket (const uint8* bytes, int32 n, double time);

private:
	uint32 endpoint;
	PSysexEvent* partialSysex = nullptr;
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

	uint32 getEndpoint () const { return endpoint; }
	const String& getDefaultName () const override { return systemName; }
	void getSystemName (String& out) const override { out.assign (systemName); }
	void setSystemName (const char8* text) { systemName.assign (text ? text : ""); }
	bool getPortUID (FUID& out) override;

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
	uint32 endpoint;
	int32 sysexSent = 0;
	String systemName;
};

/** The system MIDI device. */
class POSXMidi : public PMidiInterface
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
	/** The new system name, and change 101 to the port registry. */
	bool renameSocket (PPort* socket, const char8* name);
	/** Brings the sockets in line with the endpoint list (main thread). */
	void syncEndpoints ();
	/** "MidiSetupChanged": the endpoints are scanned again and followed. */
	int32 handleMessage (FMessage* message) override;

	static MidiEndpointList* getEndpointList ();

private:
	static void readProc (void* context, void* connection, int64 hostTime, const uint8* bytes, int32 n);
	static void notifyProc (void* context);

	bool available = true;
	bool opened = false;
};
