#include "devices/ports/midiendpoints.h"

#include "core/sysdynlib.h"

namespace {

// The sequencer's C interface, as far as the scan needs it.
struct Sequencer;
struct ClientInfo;
struct PortInfo;

constexpr int kOpenDuplex = 3;
constexpr int kNonBlocking = 1;
constexpr uint32 kCapRead = 1u << 0;
constexpr uint32 kCapWrite = 1u << 1;
constexpr uint32 kCapSubscribeRead = 1u << 5;
constexpr uint32 kCapSubscribeWrite = 1u << 6;
constexpr uint32 kCapNoExport = 1u << 7;
constexpr int kSystemClient = 0;

struct Alsa
{
	int (*open) (Sequencer**, const char*, int, int);
	int (*close) (Sequencer*);
	int (*clientId) (Sequencer*);
	int (*clientInfoMalloc) (ClientInfo**);
	void (*clientInfoFree) (ClientInfo*);
	void (*clientInfoSetClient) (ClientInfo*, int);
	int (*clientInfoGetClient) (const ClientInfo*);
	const char* (*clientInfoGetName) (ClientInfo*);
	int (*queryNextClient) (Sequencer*, ClientInfo*);
	int (*portInfoMalloc) (PortInfo**);
	void (*portInfoFree) (PortInfo*);
	void (*portInfoSetClient) (PortInfo*, int);
	void (*portInfoSetPort) (PortInfo*, int);
	int (*portInfoGetPort) (const PortInfo*);
	unsigned int (*portInfoGetCapability) (const PortInfo*);
	const char* (*portInfoGetName) (const PortInfo*);
	int (*queryNextPort) (Sequencer*, PortInfo*);
};

template <class Function> bool resolve (void* handle, const char8* name, Function& entry)
{
	entry = reinterpret_cast<Function> (SysDynLib::symbol (handle, name));
	return entry != nullptr;
}

/** libasound, loaded once; null where it is missing. */
const Alsa* loadAlsa ()
{
	static Alsa alsa;
	static const bool loaded = [] {
		void* handle = SysDynLib::open ("libasound.so.2");
		return handle && resolve (handle, "snd_seq_open", alsa.open) && resolve (handle, "snd_seq_close", alsa.close) &&
		       resolve (handle, "snd_seq_client_id", alsa.clientId) &&
		       resolve (handle, "snd_seq_client_info_malloc", alsa.clientInfoMalloc) &&
		       resolve (handle, "snd_seq_client_info_free", alsa.clientInfoFree) &&
		       resolve (handle, "snd_seq_client_info_set_client", alsa.clientInfoSetClient) &&
		       resolve (handle, "snd_seq_client_info_get_client", alsa.clientInfoGetClient) &&
		       resolve (handle, "snd_seq_client_info_get_name", alsa.clientInfoGetName) &&
		       resolve (handle, "snd_seq_query_next_client", alsa.queryNextClient) &&
		       resolve (handle, "snd_seq_port_info_malloc", alsa.portInfoMalloc) &&
		       resolve (handle, "snd_seq_port_info_free", alsa.portInfoFree) &&
		       resolve (handle, "snd_seq_port_info_set_client", alsa.portInfoSetClient) &&
		       resolve (handle, "snd_seq_port_info_set_port", alsa.portInfoSetPort) &&
		       resolve (handle, "snd_seq_port_info_get_port", alsa.portInfoGetPort) &&
		       resolve (handle, "snd_seq_port_info_get_capability", alsa.portInfoGetCapability) &&
		       resolve (handle, "snd_seq_port_info_get_name", alsa.portInfoGetName) &&
		       resolve (handle, "snd_seq_query_next_port", alsa.queryNextPort);
	}();
	return loaded ? &alsa : nullptr;
}

} // namespace

MidiEndpointList::MidiEndpointList ()
{
	rescan ();
}

int32 MidiEndpointList::makeUniqueId (const char8* clientName, const char8* portName)
{
	// FNV-1a over both names with a separator: the same names give the same
	// ID in every run.
	uint32 hash = 2166136261u;
	auto mix = [&] (const char8* text) {
		for (; text && *text; text++)
			hash = (hash ^ static_cast<uint8> (*text)) * 16777619u;
		hash = (hash ^ 0xFFu) * 16777619u;
	};
	mix (clientName);
	mix (portName);
	return static_cast<int32> (hash);
}

bool MidiEndpointList::rescan ()
{
	sourceList.clear ();
	destinationList.clear ();
	system = false;
	const Alsa* alsa = loadAlsa ();
	Sequencer* sequencer = nullptr;
	if (!alsa || alsa->open (&sequencer, "default", kOpenDuplex, kNonBlocking) < 0 || !sequencer)
		return false;
	system = true;
	const int own = alsa->clientId (sequencer);
	ClientInfo* client = nullptr;
	PortInfo* port = nullptr;
	if (alsa->clientInfoMalloc (&client) == 0 && alsa->portInfoMalloc (&port) == 0)
	{
		alsa->clientInfoSetClient (client, -1);
		while (alsa->queryNextClient (sequencer, client) >= 0)
		{
			const int id = alsa->clientInfoGetClient (client);
			if (id == kSystemClient || id == own)
				continue;
			const char* clientName = alsa->clientInfoGetName (client);
			alsa->portInfoSetClient (port, id);
			alsa->portInfoSetPort (port, -1);
			while (alsa->queryNextPort (sequencer, port) >= 0)
			{
				const uint32 caps = alsa->portInfoGetCapability (port);
				if (caps & kCapNoExport)
					continue;
				Endpoint entry;
				entry.reference = (static_cast<uint32> (id) << 8) | static_cast<uint32> (alsa->portInfoGetPort (port) & 0xFF);
				entry.name.assign (alsa->portInfoGetName (port));
				entry.uniqueId = makeUniqueId (clientName, alsa->portInfoGetName (port));
				if ((caps & (kCapRead | kCapSubscribeRead)) == (kCapRead | kCapSubscribeRead))
					sourceList.push_back (entry);
				if ((caps & (kCapWrite | kCapSubscribeWrite)) == (kCapWrite | kCapSubscribeWrite))
					destinationList.push_back (entry);
			}
		}
	}
	if (port)
		alsa->portInfoFree (port);
	if (client)
		alsa->clientInfoFree (client);
	alsa->close (sequencer);
	return true;
}
