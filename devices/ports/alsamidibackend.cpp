/*
 * Converts between ALSA sequencer events and raw MIDI bytes, and runs one sequencer client through
 * library functions looked up at run time. A scan turns the sequencer's clients and ports into two
 * endpoint lists, whose handles serve as addresses for connecting, sending and recognising a
 * sender. On the way in, a thread polls the sequencer, and each event is converted, matched to its
 * source's connection and passed to the read callback. On the way out, a message is converted,
 * then sent at once or scheduled on the queue. Where locks nest, sourceLock or outputLock is taken
 * before stateLock. The client's fields are set before the thread starts, and the thread is joined
 * before they are cleared.
 */
#include "devices/ports/alsamidibackend.h"

#include "core/flock.h"
#include "core/fthread.h"
#include "core/sysdynlib.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <string>
#include <utility>

// ---- conversions ----

int32 alsaEventToBytes (const snd_seq_event& event, uint8* out, const uint8** bytes)
{
	*bytes = out;
	// event.data is a union, so this value has a meaning for the note events alone; the control
	// events read their channel through the lambda below. The mask keeps a channel above 15 from
	// spilling into the status nibble.
	const uint8 channel = event.data.note.channel & 0x0F;
	auto controlChannel = [&event] () { return (uint8)(event.data.control.channel & 0x0F); };
	switch (event.type)
	{
		case SND_SEQ_EVENT_NOTEON:
			out[0] = (uint8)(0x90 | channel);
			// The 7-bit masks here and below keep a data byte from reading as a status byte,
			// whatever the sender put into the event.
			out[1] = event.data.note.note & 0x7F;
			out[2] = event.data.note.velocity & 0x7F;
			return 3;
		case SND_SEQ_EVENT_NOTEOFF:
			out[0] = (uint8)(0x80 | channel);
			out[1] = event.data.note.note & 0x7F;
			out[2] = event.data.note.velocity & 0x7F;
			return 3;
		case SND_SEQ_EVENT_KEYPRESS:
			out[0] = (uint8)(0xA0 | channel);
			out[1] = event.data.note.note & 0x7F;
			out[2] = event.data.note.velocity & 0x7F;
			return 3;
		case SND_SEQ_EVENT_CONTROLLER:
			out[0] = (uint8)(0xB0 | controlChannel ());
			out[1] = (uint8)(event.data.control.param & 0x7F);
			out[2] = (uint8)(event.data.control.value & 0x7F);
			return 3;
		case SND_SEQ_EVENT_CONTROL14:
		{
			// A 14-bit controller as the two 7-bit messages it stands for
			// (most significant first); beyond 31 it is a plain controller.
			const uint32 param = event.data.control.param & 0x7F;
			const int32 value = event.data.control.value;
			out[0] = (uint8)(0xB0 | controlChannel ());
			if (param >= 32)
			{
				out[1] = (uint8)param;
				out[2] = (uint8)(value & 0x7F);
				return 3;
			}
			// Controllers 0 to 31 carry the high seven bits and their partners 32 higher the low
			// seven. On channel 0, controller 7 with value 1000 gives B0 07 07, then B0 27 68
			// (1000 = 7 * 128 + 104).
			out[1] = (uint8)param;
			out[2] = (uint8)((value >> 7) & 0x7F);
			out[3] = out[0];
			out[4] = (uint8)(param + 32);
			out[5] = (uint8)(value & 0x7F);
			return 6;
		}
		case SND_SEQ_EVENT_NONREGPARAM:
		case SND_SEQ_EVENT_REGPARAM:
		{
			// A parameter number as the four controller messages it stands
			// for: its number (most significant first), then the data entry
			// (mend: a sending program's parameter events were dropped).
			const bool registered = event.type == SND_SEQ_EVENT_REGPARAM;
			const uint32 param = event.data.control.param;
			const int32 value = event.data.control.value;
			// Controllers 101 and 100 select a registered number, 99 and 98 a non-registered one;
			// 6 and 38 are the high and low data entry. Registered number 0 with value 256 gives
			// 101=0, 100=0, 6=2, 38=0. The selection must come first, because a receiver applies
			// data entry to the number selected last.
			const uint8 controllers[4] = {(uint8)(registered ? 101 : 99), (uint8)(registered ? 100 : 98), 6, 38};
			const uint8 values[4] = {(uint8)((param >> 7) & 0x7F), (uint8)(param & 0x7F), (uint8)((value >> 7) & 0x7F),
			                         (uint8)(value & 0x7F)};
			for (int32 i = 0; i < 4; i++)
			{
				// Each of the four messages repeats its status byte, so the twelve bytes do not
				// depend on running status.
				out[3 * i] = (uint8)(0xB0 | controlChannel ());
				out[3 * i + 1] = controllers[i];
				out[3 * i + 2] = values[i];
			}
			return 12;
		}
		case SND_SEQ_EVENT_PGMCHANGE:
			out[0] = (uint8)(0xC0 | controlChannel ());
			// For program change and channel pressure the sequencer keeps the number in value;
			// param is not used.
			out[1] = (uint8)(event.data.control.value & 0x7F);
			return 2;
		case SND_SEQ_EVENT_CHANPRESS:
			out[0] = (uint8)(0xD0 | controlChannel ());
			out[1] = (uint8)(event.data.control.value & 0x7F);
			return 2;
		case SND_SEQ_EVENT_PITCHBEND:
		{
			// The sequencer counts pitch bend from -8192 to 8191 around 0, MIDI from 0 to 16383
			// around 8192. So 0 becomes 8192, sent as 00 40. The clamp comes before the split,
			// since masking alone would wrap a value out of range to the opposite end of the bend.
			int32 value = event.data.control.value + 8192;
			value = value < 0 ? 0 : (value > 16383 ? 16383 : value);
			out[0] = (uint8)(0xE0 | controlChannel ());
			out[1] = (uint8)(value & 0x7F);
			out[2] = (uint8)((value >> 7) & 0x7F);
			return 3;
		}
		case SND_SEQ_EVENT_SONGPOS:
		{
			// Unlike pitch bend, the song position has no offset: 300 goes out as F2 2C 02, low
			// seven bits first.
			const int32 value = event.data.control.value;
			out[0] = 0xF2;
			out[1] = (uint8)(value & 0x7F);
			out[2] = (uint8)((value >> 7) & 0x7F);
			return 3;
		}
		case SND_SEQ_EVENT_SONGSEL:
			out[0] = 0xF3;
			out[1] = (uint8)(event.data.control.value & 0x7F);
			return 2;
		case SND_SEQ_EVENT_QFRAME:
			out[0] = 0xF1;
			out[1] = (uint8)(event.data.control.value & 0x7F);
			return 2;
		case SND_SEQ_EVENT_TUNE_REQUEST: out[0] = 0xF6; return 1;
		case SND_SEQ_EVENT_CLOCK: out[0] = 0xF8; return 1;
		case SND_SEQ_EVENT_START: out[0] = 0xFA; return 1;
		case SND_SEQ_EVENT_CONTINUE: out[0] = 0xFB; return 1;
		case SND_SEQ_EVENT_STOP: out[0] = 0xFC; return 1;
		case SND_SEQ_EVENT_SENSING: out[0] = 0xFE; return 1;
		case SND_SEQ_EVENT_RESET: out[0] = 0xFF; return 1;
		case SND_SEQ_EVENT_SYSEX:
			// Only an event of variable length has data of its own (the
			// library points at it); the fields of any other are the
			// sender's bytes, never a pointer to follow.
			if ((event.flags & SND_SEQ_EVENT_LENGTH_MASK) != SND_SEQ_EVENT_LENGTH_VARIABLE || !event.data.ext.ptr ||
			    event.data.ext.len == 0)
				return 0;
			*bytes = static_cast<const uint8*> (event.data.ext.ptr);
			// The mask clears the top bit, so the unsigned length cannot turn into a negative
			// count. The bytes stay in the event's own memory and are valid only as long as the
			// event is.
			return (int32)(event.data.ext.len & 0x7FFFFFFF);
		// Events with no case here, such as a note with a duration, give 0, and deliver drops
		// them.
		default: return 0;
	}
}

// The order of the tests matters. Pieces of system exclusive are taken first, as they may begin
// with a plain data byte; then channel messages are told by the high nibble, and the remaining
// system messages by the whole status byte. One call makes one event: bytes beyond those the
// status uses are ignored.
bool alsaEventFromBytes (const uint8* bytes, int32 n, snd_seq_event& event)
{
	// Cleared before any return, so that a false result also leaves a defined event, and fields
	// not set below are zero.
	snd_seq_ev_clear (&event);
	if (!bytes || n <= 0)
		return false;
	const uint8 status = bytes[0];
	if (status == 0xF0 || status == 0xF7 || status < 0x80)
	{
		// A system-exclusive message or a piece of one, as it is; a piece
		// may be its end alone (mend: a message one byte longer than whole
		// pieces lost its 0xF7, and the receiver waited for its end).
		snd_seq_ev_set_sysex (&event, (unsigned int)n, const_cast<uint8*> (bytes));
		return true;
	}
	// A data byte beyond n reads as 0 instead of reaching past the buffer: 90 3C alone becomes a
	// note-on for key 60 with velocity 0.
	auto data = [bytes, n] (int32 i) { return i < n ? (uint8)(bytes[i] & 0x7F) : (uint8)0; };
	const uint8 channel = status & 0x0F;
	switch (status & 0xF0)
	{
		case 0x80: snd_seq_ev_set_noteoff (&event, channel, data (1), data (2)); return true;
		case 0x90: snd_seq_ev_set_noteon (&event, channel, data (1), data (2)); return true;
		case 0xA0: snd_seq_ev_set_keypress (&event, channel, data (1), data (2)); return true;
		// Each controller message goes out by itself; a high and low pair is not joined again into
		// one 14-bit event.
		case 0xB0: snd_seq_ev_set_controller (&event, channel, data (1), data (2)); return true;
		case 0xC0: snd_seq_ev_set_pgmchange (&event, channel, data (1)); return true;
		case 0xD0: snd_seq_ev_set_chanpress (&event, channel, data (1)); return true;
		// The reverse of the offset above: data bytes 00 40 give 8192 - 8192 = 0, the centre.
		case 0xE0: snd_seq_ev_set_pitchbend (&event, channel, (data (1) | (data (2) << 7)) - 8192); return true;
		// Only the statuses from 0xF0 up get past this switch; their low nibble is part of the
		// message type, not a channel.
		default: break;
	}
	auto simple = [&event] (snd_seq_event_type_t type) {
		event.type = type;
		return true;
	};
	// 0xF0 and 0xF7 have already returned above. The undefined statuses 0xF4, 0xF5, 0xF9 and 0xFD
	// end in the default.
	switch (status)
	{
		case 0xF1:
			event.type = SND_SEQ_EVENT_QFRAME;
			event.data.control.value = data (1);
			return true;
		case 0xF2:
			event.type = SND_SEQ_EVENT_SONGPOS;
			event.data.control.value = data (1) | (data (2) << 7);
			return true;
		case 0xF3:
			event.type = SND_SEQ_EVENT_SONGSEL;
			event.data.control.value = data (1);
			return true;
		case 0xF6: return simple (SND_SEQ_EVENT_TUNE_REQUEST);
		case 0xF8: return simple (SND_SEQ_EVENT_CLOCK);
		case 0xFA: return simple (SND_SEQ_EVENT_START);
		case 0xFB: return simple (SND_SEQ_EVENT_CONTINUE);
		case 0xFC: return simple (SND_SEQ_EVENT_STOP);
		case 0xFE: return simple (SND_SEQ_EVENT_SENSING);
		case 0xFF: return simple (SND_SEQ_EVENT_RESET);
		default: return false;
	}
}

// ---- the library ----

namespace {

// The one list of library functions used, expanded once into fields and once into symbol lookups.
// A function added here gets both; one called without an entry would have to be linked. The
// snd_seq_ev_ helpers are macros of the ALSA header and need no entry.
#define ALSA_ENTRIES(X)                                                                                                \
	X (snd_seq_open)                                                                                                   \
	X (snd_seq_close)                                                                                                  \
	X (snd_seq_client_id)                                                                                              \
	X (snd_seq_set_client_name)                                                                                        \
	X (snd_seq_nonblock)                                                                                               \
	X (snd_seq_client_info_malloc)                                                                                     \
	X (snd_seq_client_info_free)                                                                                       \
	X (snd_seq_client_info_set_client)                                                                                 \
	X (snd_seq_client_info_get_client)                                                                                 \
	X (snd_seq_client_info_get_name)                                                                                   \
	X (snd_seq_query_next_client)                                                                                      \
	X (snd_seq_port_info_malloc)                                                                                       \
	X (snd_seq_port_info_free)                                                                                         \
	X (snd_seq_port_info_set_client)                                                                                   \
	X (snd_seq_port_info_set_port)                                                                                     \
	X (snd_seq_port_info_get_port)                                                                                     \
	X (snd_seq_port_info_get_capability)                                                                               \
	X (snd_seq_port_info_get_name)                                                                                     \
	X (snd_seq_port_info_set_name)                                                                                     \
	X (snd_seq_port_info_set_capability)                                                                               \
	X (snd_seq_port_info_set_type)                                                                                     \
	X (snd_seq_port_info_set_timestamping)                                                                             \
	X (snd_seq_port_info_set_timestamp_real)                                                                           \
	X (snd_seq_port_info_set_timestamp_queue)                                                                          \
	X (snd_seq_create_port)                                                                                            \
	X (snd_seq_query_next_port)                                                                                        \
	X (snd_seq_alloc_named_queue)                                                                                      \
	X (snd_seq_free_queue)                                                                                             \
	X (snd_seq_control_queue)                                                                                          \
	X (snd_seq_drain_output)                                                                                           \
	X (snd_seq_connect_from)                                                                                           \
	X (snd_seq_disconnect_from)                                                                                        \
	X (snd_seq_event_input)                                                                                            \
	X (snd_seq_event_output_direct)                                                                                    \
	X (snd_seq_poll_descriptors_count)                                                                                 \
	X (snd_seq_poll_descriptors)

// A table of function pointers, each with the type of the header's own declaration, so calls
// through it are checked like direct ones.
struct Alsa
{
#define ALSA_FIELD(name) decltype (&::name) name = nullptr;
	ALSA_ENTRIES (ALSA_FIELD)
#undef ALSA_FIELD
};

/** libasound's own error reports go nowhere: a failure that matters is
 * told by us, once (noSequencerNotice). */
void quietAlsaErrors (const char*, int, const char*, int, const char*, ...) {}

/** libasound, loaded once; null where it is missing. */
const Alsa* loadAlsa ()
{
	// Both statics are set up on the first call, and the language makes concurrent first callers
	// wait until that is done. The handle is not closed, so the pointers stay valid.
	static Alsa alsa;
	static const bool loaded = [] {
		void* handle = SysDynLib::open ("libasound.so.2");
		if (!handle)
			return false;
		using ErrorHandler = void (*) (const char*, int, const char*, int, const char*, ...);
		using SetErrorHandler = int (*) (ErrorHandler);
		// This symbol is optional: it is left out of the tally below, so a library without it
		// still loads.
		if (auto setHandler = reinterpret_cast<SetErrorHandler> (SysDynLib::symbol (handle, "snd_lib_error_set_handler")))
			setHandler (&quietAlsaErrors);
		// One missing entry makes the whole table unusable and loadAlsa returns null. Callers
		// therefore test the table once and no single function pointer.
		bool all = true;
#define ALSA_RESOLVE(name)                                                                                             \
	alsa.name = reinterpret_cast<decltype (&::name)> (SysDynLib::symbol (handle, #name));                              \
	all = all && alsa.name != nullptr;
		ALSA_ENTRIES (ALSA_RESOLVE)
#undef ALSA_RESOLVE
		return all;
	}();
	return loaded ? &alsa : nullptr;
}

/** Without a sequencer device the program says so once, in one line. */
void noSequencerNotice ()
{
	// Both a scan and openClient can get here, perhaps on different threads; exchange lets only
	// the first caller see false and print.
	static std::atomic<bool> told {false};
	if (!told.exchange (true))
		std::fputs ("velora-dozu: no MIDI sequencer device (/dev/snd/seq): MIDI ports are not available\n", stderr);
}

// Both bits of a pair are needed: the port must allow the access itself and also allow other
// clients to subscribe to it. Names are from the port's side, so a port that can be read is a
// source for us.
constexpr uint32 kCapRead = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr uint32 kCapWrite = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

class AlsaMidiBackend;

// Runs the owner's readOnce until told to stop or until the owner has no sequencer. It refers to
// the owner without owning it, so it must be joined before the owner goes.
class AlsaReadThread : public FThread
{
public:
	explicit AlsaReadThread (AlsaMidiBackend& owner) : FThread ("MIDI Input"), owner (owner) {}
	int32 run () override;

	// Set by closeClient on another thread and looked at between passes, so a stop takes effect
	// after the current wait or batch of events.
	std::atomic<bool> stopping {false};

private:
	AlsaMidiBackend& owner;
};

// Holds the endpoint lists, the one client and its source table. sequencer is non-null only while
// a client is open, which also implies that alsa is non-null, so methods that have tested
// sequencer call through alsa without a further test.
class AlsaMidiBackend : public MidiBackend
{
public:
	// Closing a client that is not open does nothing, so an earlier closeClient does no harm here.
	~AlsaMidiBackend () override { closeClient (); }

	bool hasSystem () override
	{
		FGuard guard (stateLock);
		return system;
	}
	bool rescan () override;
	void collect (bool sources, std::vector<Endpoint>& out) override
	{
		FGuard guard (stateLock);
		const auto& list = sources ? sourceList : destinationList;
		out.insert (out.end (), list.begin (), list.end ());
	}
	bool openClient (const char8* name, ReadCallback read, SetupCallback setup, void* context) override;
	void closeClient () override;
	bool isClientOpen () override
	{
		FGuard guard (stateLock);
		return sequencer != nullptr;
	}
	bool connectSource (uint32 handle, void* connection) override;
	void disconnectSource (uint32 handle) override;
	bool send (uint32 handle, int64 hostTime, const uint8* bytes, int32 n) override;

	/** The read thread's loop body: waits up to 100 ms, then hands over
	 * every event that came in. False when the thread should end. */
	bool readOnce (AlsaReadThread& thread);

private:
	// Sorts one event on the read thread: announcements go to the setup callback, MIDI to the read
	// callback.
	void deliver (const snd_seq_event& event);

	const Alsa* alsa = loadAlsa ();
	FLock stateLock {"AlsaMidiState"};   // lists, the client's fields
	FLock sourceLock {"AlsaMidiSources"}; // the source table; held around each delivery
	// Held by send across the output call, so that events from several threads enter the sequencer
	// handle one at a time.
	FLock outputLock {"AlsaMidiOutput"};
	std::vector<Endpoint> sourceList;
	std::vector<Endpoint> destinationList;
	bool system = false;
	snd_seq_t* sequencer = nullptr;
	int32 clientId = -1;
	int32 inputPort = -1;
	int32 outputPort = -1;
	int32 queue = -1;
	// Host time in nanoseconds that counts as queue time zero. send subtracts it and deliver adds
	// it, so both directions use the same mapping.
	int64 queueStartHost = 0;
	std::map<uint32, void*> sources; // handle -> connection
	ReadCallback readCallback = nullptr;
	SetupCallback setupCallback = nullptr;
	void* callbackContext = nullptr;
	AlsaReadThread* reader = nullptr;
};

int32 AlsaReadThread::run ()
{
	while (!stopping.load () && owner.readOnce (*this))
	{
	}
	return 0;
}

// Builds new lists without holding stateLock during the queries and swaps them in at the end, so
// collect sees either the old lists or the new ones, never a half-filled one. Without a sequencer
// both lists end up empty.
bool AlsaMidiBackend::rescan ()
{
	std::vector<Endpoint> newSources;
	std::vector<Endpoint> newDestinations;
	// With the client open, it lists (queries only, from the main thread):
	// a client of its own for the scan would be announced as it starts and
	// ends, and each announcement asks for another scan (mend: every setup
	// change set off scans without end, one per main-loop pass).
	snd_seq_t* scanner = nullptr;
	bool ownScanner = false;
	int32 own = -1;
	{
		// The lock covers only the copying of the fields. A borrowed sequencer is used after it is
		// released, so closeClient must not run during a scan.
		FGuard guard (stateLock);
		own = clientId;
		scanner = sequencer;
		ownScanner = scanner != nullptr;
	}
	const bool available =
	    alsa && (ownScanner || (alsa->snd_seq_open (&scanner, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) >= 0 && scanner));
	if (alsa && !available)
		noSequencerNotice ();
	if (available)
	{
		const int32 scannerId = alsa->snd_seq_client_id (scanner);
		snd_seq_client_info_t* client = nullptr;
		snd_seq_port_info_t* port = nullptr;
		std::map<std::pair<std::string, std::string>, int32> seen; // names -> count, for ordinals
		if (alsa->snd_seq_client_info_malloc (&client) == 0 && alsa->snd_seq_port_info_malloc (&port) == 0)
		{
			// Starting from -1 makes the first query return the lowest client number; the port
			// number below is reset in the same way for each client.
			alsa->snd_seq_client_info_set_client (client, -1);
			while (alsa->snd_seq_query_next_client (scanner, client) >= 0)
			{
				const int32 id = alsa->snd_seq_client_info_get_client (client);
				// Leaves out the system client and our own, whether the scan runs on the open
				// client or on a temporary one. Their ports are not MIDI endpoints to offer.
				if (id == SND_SEQ_CLIENT_SYSTEM || id == scannerId || id == own)
					continue;
				const char* clientName = alsa->snd_seq_client_info_get_name (client);
				alsa->snd_seq_port_info_set_client (port, id);
				alsa->snd_seq_port_info_set_port (port, -1);
				while (alsa->snd_seq_query_next_port (scanner, port) >= 0)
				{
					const uint32 caps = alsa->snd_seq_port_info_get_capability (port);
					if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
						continue;
					const char* portName = alsa->snd_seq_port_info_get_name (port);
					// Counts from 1 for each pair of client and port name, in query order. Two
					// ports that share both names get ordinals 1 and 2, so makeUniqueId has
					// something to tell them apart by.
					const int32 ordinal = ++seen[{clientName ? clientName : "", portName ? portName : ""}];
					Endpoint entry;
					// Client number above, port number in the low eight bits: client 128, port 1
					// gives 0x8001. connectSource, send and deliver rely on exactly this packing.
					entry.handle = ((uint32)id << 8) | ((uint32)alsa->snd_seq_port_info_get_port (port) & 0xFF);
					entry.name.assign (portName ? portName : "");
					entry.uniqueId = makeUniqueId (clientName, portName, ordinal);
					// A port that works both ways enters both lists, with the same handle and the
					// same unique id.
					if ((caps & kCapRead) == kCapRead)
						newSources.push_back (entry);
					if ((caps & kCapWrite) == kCapWrite)
						newDestinations.push_back (entry);
				}
			}
		}
		if (port)
			alsa->snd_seq_port_info_free (port);
		if (client)
			alsa->snd_seq_client_info_free (client);
		// A borrowed sequencer belongs to the open client and must stay open; only the scan's own
		// one is closed.
		if (!ownScanner)
			alsa->snd_seq_close (scanner);
	}
	// The guard is declared after the vectors and so is released before them: the old lists, now
	// in newSources and newDestinations, are freed outside the lock.
	FGuard guard (stateLock);
	system = available;
	sourceList.swap (newSources);
	destinationList.swap (newDestinations);
	return available;
}

// Sets up queue, ports and announce subscription on a local handle first, then publishes them
// together under the lock, and starts the reader last.
bool AlsaMidiBackend::openClient (const char8* name, ReadCallback read, SetupCallback setup, void* context)
{
	// With a client already open this returns true and changes nothing: the name and callbacks
	// passed in are ignored. Without the library it returns false.
	if (!alsa || isClientOpen ())
		return alsa && isClientOpen ();
	snd_seq_t* seq = nullptr;
	if (alsa->snd_seq_open (&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0 || !seq)
	{
		noSequencerNotice ();
		return false;
	}
	alsa->snd_seq_set_client_name (seq, name && *name ? name : "Korvathen MIDI Client");
	// A negative queue is tolerated: the ports are then made without time stamps, input is stamped
	// on arrival and output is sent directly.
	const int32 q = alsa->snd_seq_alloc_named_queue (seq, "Velora Dozu");
	// Returns the new port's number, or -1 if it could not be made. connectSource and send test
	// for that.
	auto makePort = [this, seq, q] (const char* portName, uint32 caps) {
		snd_seq_port_info_t* info = nullptr;
		if (alsa->snd_seq_port_info_malloc (&info) != 0)
			return -1;
		alsa->snd_seq_port_info_set_name (info, portName);
		alsa->snd_seq_port_info_set_capability (info, caps);
		alsa->snd_seq_port_info_set_type (info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
		if (q >= 0)
		{
			// Makes the sequencer stamp events arriving at the port with this queue's real time,
			// so a late wake-up of the read thread does not shift their times.
			alsa->snd_seq_port_info_set_timestamping (info, 1);
			alsa->snd_seq_port_info_set_timestamp_real (info, 1);
			alsa->snd_seq_port_info_set_timestamp_queue (info, q);
		}
		const int32 result = alsa->snd_seq_create_port (seq, info) < 0 ? -1 : alsa->snd_seq_port_info_get_port (info);
		alsa->snd_seq_port_info_free (info);
		return result;
	};
	// Capabilities are seen from other clients: they write to our input and read from our output.
	// NO_EXPORT asks other programs to leave both ports out of their lists.
	const int32 in = makePort ("Input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT);
	const int32 out = makePort ("Output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_NO_EXPORT);
	if (q >= 0)
	{
		// The start event is only buffered by this call; the drain passes it to the sequencer, and
		// without it the queue would stand still.
		alsa->snd_seq_control_queue (seq, q, SND_SEQ_EVENT_START, 0, nullptr);
		alsa->snd_seq_drain_output (seq);
	}
	// Announcements arrive at the same input port as MIDI; deliver separates them by event type.
	if (in >= 0)
		alsa->snd_seq_connect_from (seq, in, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
	{
		// Must be complete before the reader starts: readOnce ends the thread when it finds no
		// sequencer, and deliver needs the callbacks.
		FGuard guard (stateLock);
		sequencer = seq;
		clientId = alsa->snd_seq_client_id (seq);
		inputPort = in;
		outputPort = out;
		queue = q;
		queueStartHost = hostTime ();
		readCallback = read;
		setupCallback = setup;
		callbackContext = context;
	}
	reader = new AlsaReadThread (*this);
	reader->setPriority (4);
	if (!reader->start ())
	{
		delete reader;
		reader = nullptr;
	}
	return true;
}

// Must not be called from the read thread, and so not from a callback either, since it joins that
// thread.
void AlsaMidiBackend::closeClient ()
{
	if (reader)
	{
		// The reader uses the sequencer outside stateLock, so it has to end before the handle is
		// closed. No lock is held during the join, because a delivery under way needs them to
		// finish. An idle reader notices the flag within its 100 ms wait.
		reader->stopping.store (true);
		reader->join ();
		delete reader;
		reader = nullptr;
	}
	snd_seq_t* seq = nullptr;
	{
		// The source table and callbacks are cleared under both locks, in the same order as in
		// connectSource and disconnectSource; the opposite order in one place could deadlock.
		FGuard sourcesGuard (sourceLock);
		FGuard guard (stateLock);
		seq = sequencer;
		sequencer = nullptr;
		sources.clear ();
		clientId = inputPort = outputPort = -1;
		if (seq && queue >= 0)
			alsa->snd_seq_free_queue (seq, queue);
		queue = -1;
		readCallback = nullptr;
		setupCallback = nullptr;
		callbackContext = nullptr;
	}
	if (seq)
		alsa->snd_seq_close (seq);
}

// sourceLock is held from the subscription to the table entry. An event that arrives in between
// waits in deliver and then finds its connection, instead of being dropped as unknown. A refused
// subscription leaves the table as it was.
bool AlsaMidiBackend::connectSource (uint32 handle, void* connection)
{
	FGuard sourcesGuard (sourceLock);
	FGuard guard (stateLock);
	if (!sequencer || inputPort < 0)
		return false;
	if (alsa->snd_seq_connect_from (sequencer, inputPort, (int)(handle >> 8), (int)(handle & 0xFF)) < 0)
		return false;
	sources[handle] = connection;
	return true;
}

void AlsaMidiBackend::disconnectSource (uint32 handle)
{
	// Waits for a delivery under way.
	FGuard sourcesGuard (sourceLock);
	FGuard guard (stateLock);
	// erase gives 0 for a handle that was not connected, and then the sequencer is not asked to
	// end anything.
	if (sources.erase (handle) && sequencer && inputPort >= 0)
		alsa->snd_seq_disconnect_from (sequencer, inputPort, (int)(handle >> 8), (int)(handle & 0xFF));
}

// The conversion comes before any lock. A system-exclusive event only points at bytes, so they
// must stay unchanged until this call returns.
bool AlsaMidiBackend::send (uint32 handle, int64 stamp, const uint8* bytes, int32 n)
{
	snd_seq_event_t event;
	if (!alsaEventFromBytes (bytes, n, event))
		return false;
	FGuard output (outputLock);
	snd_seq_t* seq = nullptr;
	int32 port = -1;
	int32 q = -1;
	int64 start = 0;
	{
		FGuard guard (stateLock);
		seq = sequencer;
		port = outputPort;
		q = queue;
		start = queueStartHost;
	}
	if (!seq || port < 0)
		return false;
	snd_seq_ev_set_source (&event, port);
	snd_seq_ev_set_dest (&event, (int)(handle >> 8), (int)(handle & 0xFF));
	// Example: with the queue started at 5000000000 and a stamp of 7500000000 still ahead,
	// queueTime is 2500000000, scheduled as 2 s and 500000000 ns.
	const int64 queueTime = stamp - start;
	// Goes out at once when there is no stamp, no queue, or a time already reached. A queue time
	// not above zero must not reach the conversion below, where the unsigned fields would turn it
	// into a distant time.
	if (stamp <= 0 || q < 0 || stamp <= hostTime () || queueTime <= 0)
		snd_seq_ev_set_direct (&event);
	else
	{
		snd_seq_real_time_t at;
		at.tv_sec = (unsigned int)(queueTime / 1000000000);
		at.tv_nsec = (unsigned int)(queueTime % 1000000000);
		// The 0 marks the time as absolute on the queue, not relative to now.
		snd_seq_ev_schedule_real (&event, q, 0, &at);
	}
	// Direct output bypasses the library's output buffer, so no drain is needed. The handle is
	// non-blocking: when the sequencer cannot take the event, the result is negative and send
	// returns false.
	return alsa->snd_seq_event_output_direct (seq, &event) >= 0;
}

bool AlsaMidiBackend::readOnce (AlsaReadThread& thread)
{
	snd_seq_t* seq = nullptr;
	{
		FGuard guard (stateLock);
		seq = sequencer;
	}
	if (!seq)
		return false;
	pollfd fds[4];
	int32 count = alsa->snd_seq_poll_descriptors_count (seq, POLLIN);
	// Limits the count to the fixed array, since the next call fills as many entries as it is
	// told.
	count = count > 4 ? 4 : count;
	alsa->snd_seq_poll_descriptors (seq, fds, (unsigned int)count, POLLIN);
	// A timeout is not an end: true sends the thread back to run, which checks stopping. This wait
	// sets how long closeClient may have to wait for an idle thread.
	if (::poll (fds, (nfds_t)count, 100) <= 0)
		return true;
	for (;;)
	{
		snd_seq_event_t* event = nullptr;
		// Reads until the non-blocking call reports an error, which is also how an empty queue
		// shows itself. The event belongs to the library, so it is delivered before the next one
		// is read.
		if (alsa->snd_seq_event_input (seq, &event) < 0 || !event)
			break;
		deliver (*event);
	}
	return true;
}

void AlsaMidiBackend::deliver (const snd_seq_event& event)
{
	switch (event.type)
	{
		case SND_SEQ_EVENT_CLIENT_START:
		case SND_SEQ_EVENT_CLIENT_EXIT:
		case SND_SEQ_EVENT_CLIENT_CHANGE:
		case SND_SEQ_EVENT_PORT_START:
		case SND_SEQ_EVENT_PORT_EXIT:
		case SND_SEQ_EVENT_PORT_CHANGE:
		{
			// The callback is copied under the lock but called without it, so it can use methods
			// that take stateLock, such as isClientOpen. It runs on the read thread.
			SetupCallback setup = nullptr;
			void* context = nullptr;
			{
				FGuard guard (stateLock);
				setup = setupCallback;
				context = callbackContext;
			}
			if (setup)
				setup (context);
			return;
		}
		default: break;
	}
	// Twelve bytes fit the longest converted message, a parameter number as four messages of three
	// bytes.
	uint8 scratch[12];
	const uint8* bytes = nullptr;
	const int32 n = alsaEventToBytes (event, scratch, &bytes);
	if (n <= 0)
		return;
	// The sender's address, packed as rescan packs its handles, so it matches the key that
	// connectSource stored.
	const uint32 handle = ((uint32)event.source.client << 8) | event.source.port;
	FGuard sourcesGuard (sourceLock);
	auto it = sources.find (handle);
	// Events from senders without an entry are dropped here, for instance one that was still
	// queued when its source was disconnected.
	if (it == sources.end () || !readCallback)
		return;
	// Arrival time is the fallback for an event without a real-time stamp. Otherwise the queue
	// time is added to the queue's start: a start of 5000000000 and a stamp of 1 s 250000000 ns
	// give 6250000000.
	int64 stamp = hostTime ();
	if ((event.flags & SND_SEQ_TIME_STAMP_MASK) == SND_SEQ_TIME_STAMP_REAL)
		stamp = queueStartHost + (int64)event.time.time.tv_sec * 1000000000 + (int64)event.time.time.tv_nsec;
	// Called with sourceLock held. bytes points into scratch or into the event, so the callback
	// must copy what it wants to keep.
	readCallback (callbackContext, it->second, stamp, bytes, n);
}

} // namespace

MidiBackend& alsaMidiBackend ()
{
	// Made on the first call and scanned before it is returned, so the lists are filled for the
	// first caller. It is held by pointer, so no destructor runs at exit.
	static AlsaMidiBackend* backend = [] {
		auto* made = new AlsaMidiBackend; // kept to the end of the process
		made->rescan ();
		return made;
	}();
	return *backend;
}

#undef ALSA_ENTRIES
