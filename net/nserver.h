// NServer: a listening TCP socket (NSocket, storage/nsocket.h) that hands out
// accepted connections as connected streams; the messenger's message server.
// Every accept is a poll with a limit; shutdown (any thread) ends a waiting
// accept at once, after which the owner closes. Never on the audio thread.
#pragma once

#include "objects/cmobject.h"

#include <string>

class NSocket;
class NStream;

class NServer : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (NServer, CmObject)

	/** The port (0: any free one), the protocol (6: TCP, the only one) and
	 * the dotted local address to bind (empty: every one). */
	explicit NServer (uint16 port = 0, int32 protocol = 6, std::string bindAddress = std::string ());
	~NServer () override;
	NServer (const NServer&) = delete;
	NServer& operator= (const NServer&) = delete;
	NServer* clone () const override { return new NServer (port, protocol, bindAddress); }

	/** Binds (address reuse on) and listens with the backlog; true when
	 * both succeeded. After a failure the server stays closed. */
	bool listen (int32 backlog);
	/** The next connection as a connected stream (the caller's reference),
	 * waiting at most timeoutMs (-1: until shutdown); null when the time is
	 * up, on failure, after shutdown or before listen. */
	NStream* accept (int32 timeoutMs);
	/** Waits at most timeoutMs (-1: until shutdown) until a connection
	 * waits to be accepted (with acceptsWatched) or one of the connected
	 * streams can be read (ready[i]: bytes, its end, or it failed), so one
	 * thread serves every connection at once. The count ready, with
	 * acceptReady; 0 when the time is up; -1 after shutdown or on failure. */
	int32 waitReadable (NStream* const* streams, int32 count, bool* ready, bool acceptsWatched, bool& acceptReady,
	                    int32 timeoutMs);
	/** Ends a waiting accept at once, and every later one. Any thread. */
	void shutdown ();
	/** Closes the socket (the thread that accepted must have ended). */
	void close ();
	bool isListening () const { return socket != nullptr; }

	/** The port listened on; 0 when not listening. */
	uint16 getLocalPort () const;
	/** The host name of the bound address and that address (looked up on
	 * first use, when reverse lookups are on and an address was bound);
	 * empty otherwise. */
	const std::string& getHostName ();
	const std::string& getAddressText ();

private:
	void lookupNames ();

	std::string hostName;
	std::string addressText;
	bool namesLookedUp = false;
	uint16 port;
	int32 protocol;
	std::string bindAddress;
	NSocket* socket = nullptr; ///< one reference while listening
};
