// The MIDI back end: the one place that talks to the system's MIDI service.
// It lists the system's sources and destinations (endpoints with a handle, a
// UTF-8 name and a 32-bit unique id that survives restarts), keeps one client
// through which the program connects sources and sends to destinations, and
// hands received bytes with their host time to a read callback.
//
// Two back ends: the ALSA sequencer (libasound loaded at run time; none when
// the library or /dev/snd/seq is missing, which is no error) and an
// in-process loopback for tests (endpoints made, renamed and removed by the
// test, bytes injected at a host time, what is sent recorded with its stamp,
// an output wired to an input).
//
// Times are nanoseconds of the host clock (THostClock); 0 sends at once.
//
// Threads: listing, the client and connecting sources belong to the main
// thread. The read callback runs on the back end's read thread (the loopback:
// on the thread that injects); once disconnectSource or closeClient returned,
// no callback for that source runs or will run. send may be called from any
// thread. The setup callback may come on any thread; its receiver moves the
// work to the main thread.
#pragma once

#include "core/fstring.h"

#include <vector>

class MidiBackend
{
public:
	struct Endpoint
	{
		uint32 handle = 0;
		String name; ///< UTF-8
		int32 uniqueId = 0;
	};

	/** bytes: one or more MIDI messages, or a piece of a system-exclusive
	 * message, as received; connection: what connectSource was given. */
	using ReadCallback = void (*) (void* context, void* connection, int64 hostTime, const uint8* bytes, int32 n);
	using SetupCallback = void (*) (void* context);

	virtual ~MidiBackend () = default;

	/** False when there is no MIDI service (no library, no sequencer). */
	virtual bool hasSystem () = 0;
	/** Lists the endpoints again; false without a service. */
	virtual bool rescan () = 0;
	/** The endpoints of the last scan (sources: ports the program reads). */
	virtual void collect (bool sources, std::vector<Endpoint>& out) = 0;

	/** The program's one client; false when the service refuses it. */
	virtual bool openClient (const char8* name, ReadCallback read, SetupCallback setup, void* context) = 0;
	/** Disconnects every source and ends the client (and its read thread). */
	virtual void closeClient () = 0;
	virtual bool isClientOpen () = 0;
	/** The source's bytes reach the read callback with the connection. */
	virtual bool connectSource (uint32 handle, void* connection) = 0;
	virtual void disconnectSource (uint32 handle) = 0;
	/** Sends bytes to a destination at a host time (0 or the past: now);
	 * false when they could not be handed over. Any thread. */
	virtual bool send (uint32 handle, int64 hostTime, const uint8* bytes, int32 n) = 0;

	/** The host clock the stamps count in (nanoseconds). */
	static int64 hostTime ();

	/** The installed back end, else the system's (ALSA). Never null. */
	static MidiBackend& current ();
	/** Installs one (null: the system's again); answers the previous one
	 * (null when the system's was current). Main thread, while no client of
	 * the previous one is open. */
	static MidiBackend* install (MidiBackend* backend);

	/** The ID of an endpoint from its client's and port's names; an ordinal
	 * above 1 (the second endpoint of equal names) is mixed in. */
	static int32 makeUniqueId (const char8* clientName, const char8* portName, int32 ordinal = 1);
};

/** Installs a back end for a scope and puts the previous one back. */
class MidiBackendScope
{
public:
	explicit MidiBackendScope (MidiBackend& backend) : previous (MidiBackend::install (&backend)) {}
	~MidiBackendScope () { MidiBackend::install (previous); }
	MidiBackendScope (const MidiBackendScope&) = delete;
	MidiBackendScope& operator= (const MidiBackendScope&) = delete;

private:
	MidiBackend* previous;
};
