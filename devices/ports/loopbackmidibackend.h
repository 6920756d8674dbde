// The in-process MIDI back end: endpoints that exist only in the program, for
// tests and for a machine without a MIDI service. See midibackend.h.
//
// Threads: endpoints change on the main thread (each change calls the setup
// callback there); inject and send may run on any thread. The delivery lock
// is held while the read callback runs, so disconnecting waits for a running
// delivery to end.
#pragma once

#include "devices/ports/midibackend.h"

#include "core/flock.h"

#include <vector>

class LoopbackMidiBackend : public MidiBackend
{
public:
	struct Sent
	{
		uint32 handle;
		int64 hostTime;
		std::vector<uint8> bytes;
	};

	LoopbackMidiBackend () = default;

	// ---- endpoints (main thread) ----
	/** A new endpoint; its handle (the one asked for when it is free, as the
	 * sequencer gives a client that comes back its old number). */
	uint32 addEndpoint (bool source, const char8* name, int32 uniqueId, uint32 handle = 0);
	bool renameEndpoint (uint32 handle, const char8* name);
	bool removeEndpoint (uint32 handle);
	/** Whatever is sent to the destination arrives at the source with its stamp. */
	void wire (uint32 destination, uint32 source);
	/** Refuse (or allow again) opening the client. */
	void setRefuseClient (bool refuse) { refuseClient = refuse; }

	// ---- traffic (any thread) ----
	/** Bytes arriving at a source at a host time: handed to the read
	 * callback on the calling thread when the source is connected; false
	 * when it is not. */
	bool inject (uint32 source, int64 hostTime, const uint8* bytes, int32 n);
	/** What was sent, in order. */
	std::vector<Sent> takeSent ();
	bool isSourceConnected (uint32 handle);

	// ---- MidiBackend ----
	bool hasSystem () override { return true; }
	bool rescan () override { return true; }
	void collect (bool sources, std::vector<Endpoint>& out) override;
	bool openClient (const char8* name, ReadCallback read, SetupCallback setup, void* context) override;
	void closeClient () override;
	bool isClientOpen () override;
	bool connectSource (uint32 handle, void* connection) override;
	void disconnectSource (uint32 handle) override;
	bool send (uint32 handle, int64 hostTime, const uint8* bytes, int32 n) override;

private:
	struct Entry
	{
		Endpoint endpoint;
		bool source = false;
		void* connection = nullptr; ///< sources: while connected
		uint32 wiredTo = 0;         ///< destinations: the source it feeds
	};

	Entry* find (uint32 handle);
	void announce ();

	FLock lock {"LoopbackMidi"};         // entries, sent, the client
	FLock deliveryLock {"LoopbackMidiDelivery"}; // held around each read callback
	std::vector<Entry> entries;
	std::vector<Sent> sent;
	uint32 nextHandle = 1;
	bool clientOpen = false;
	bool refuseClient = false;
	ReadCallback readCallback = nullptr;
	SetupCallback setupCallback = nullptr;
	void* callbackContext = nullptr;
};
