// NSocket: one IPv4 socket of the framework's object model over our socket
// seam (storage/syssocket.h): a stream socket that connects or listens and
// accepts, or a datagram socket bound to a port or connected to one peer.
// Every wait is a poll with a limit in milliseconds; shutdown, from any
// thread, ends a waiting receive, wait or accept at once, and the owner then
// closes (never closed under a thread still using it). Never on the audio
// thread.
#pragma once

#include "objects/cmobject.h"

#include <atomic>
#include <mutex>
#include <string>

namespace SysSocket {
struct Connection;
struct Datagram;
struct Listener;
} // namespace SysSocket

class NSocket : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (NSocket, CmObject)

	/** Result codes. */
	enum Result : int32
	{
		kOk = 0,
		kNoDescriptor = -3001, ///< none, or creating it failed
		kBindFailed = -3002,
		kConnectFailed = -3003, ///< resolving the host or connecting
		kAddressFailed = -3004,
		kListenFailed = -3007
	};
	/** The family, types and waits the sockets know. */
	static constexpr int32 kInet = 2;
	static constexpr int32 kStream = 1;
	static constexpr int32 kDatagram = 2;
	enum Wait : int32
	{
		kWaitRead = 0,
		kWaitWrite = 1,
		kWaitError = 2
	};
	/** Milliseconds a connection may take to be made. */
	static constexpr int32 kConnectTimeout = 20000;

	/** Whether a socket was ever made in this run: set by the first one
	 * constructed, cleared again when the program shuts down. */
	static bool wereSocketsUsed ();

	/** Without descriptor. */
	NSocket ();
	/** Around an accepted connection (taken over; null: without descriptor). */
	explicit NSocket (SysSocket::Connection* accepted);
	~NSocket () override;
	NSocket (const NSocket&) = delete;
	NSocket& operator= (const NSocket&) = delete;
	/** A copy has no descriptor of its own: one socket closes it. */
	NSocket* clone () const override { return new NSocket; }

	/** Makes the socket of the family (kInet only), type (kStream, kDatagram)
	 * and protocol; kNoDescriptor for others or a closed socket. */
	int32 create (int32 family, int32 type, int32 protocol);
	/** The local port, address reuse on: a datagram socket is bound at once
	 * (kBindFailed), a stream socket when it listens. */
	int32 bind (uint16 port);
	/** A bound stream socket listens; kListenFailed on failure. */
	int32 listen (int32 backlog);
	/** A stream socket connects to host:port (names resolved, waiting at most
	 * kConnectTimeout); a datagram socket takes host:port (IPv4) as its one
	 * peer. kConnectFailed on failure. */
	int32 connect (const char8* host, uint16 port);
	/** The next connection of a listening socket (the caller's reference):
	 * with wait, or on a blocking socket, until one comes or shutdown; a
	 * non-blocking socket without wait looks once. Null otherwise; the
	 * address and port out (when given) are the peer's. */
	NSocket* accept (std::string* address, uint16* port, bool wait);
	/** The next connection, waiting at most timeoutMs (-1: until one comes
	 * or shutdown); null when the time is up or on failure. */
	NSocket* acceptWithin (int32 timeoutMs);
	/** Only the first time: ends both directions and closes. */
	void close ();
	/** As close, for a connection read to its end: a reset instead of the
	 * closing handshake, so that many short connections leave no ports
	 * waiting. */
	void closeAfterEnd ();
	/** Ends waiting calls in other threads at once, and every later one.
	 * Any thread; the owner closes. */
	void shutdown ();
	bool isClosed () const { return closed; }
	bool hasDescriptor () const;

	/** The peer's and this end's dotted IPv4 address and port;
	 * kAddressFailed and port 0 on failure. */
	int32 getPeerAddress (std::string& address, uint16& port) const;
	int32 getLocalAddress (std::string& address, uint16& port) const;

	/** One send: the bytes sent or -1 (a datagram socket: one datagram to its
	 * peer). */
	int64 send (const void* data, int64 count);
	/** Zero-fills count bytes, then one receive: the bytes received, 0 at
	 * the end, -1 on failure or after shutdown. A connected datagram socket
	 * takes only its peer's datagrams (others are dropped). */
	int64 receive (void* buffer, int64 count);
	/** TLS over a connected stream socket, the host name verified; false on
	 * failure. */
	bool startTls (const char8* hostName);
	/** Up to count bytes of a connection as they arrive, waiting at most
	 * timeoutMs for the first: 0 at the end, -1 on failure, shutdown or when
	 * the time is up. */
	int64 receiveWithin (void* buffer, int64 count, int32 timeoutMs);
	/** One datagram to the dotted address and port; the bytes sent or -1. */
	int64 sendTo (const char8* address, uint16 port, const void* data, int64 count);
	/** One datagram (cut to count), waiting at most timeoutMs (-1: until
	 * shutdown): its length with the sender's dotted address and port; 0
	 * when the time is up, -1 on failure or shutdown. */
	int64 receiveFrom (void* buffer, int64 count, int32 timeoutMs, std::string& address, uint16& port);
	/** The bytes ready to read; true when that failed. */
	bool getAvailable (int32& count);
	/** Waits for the kind (read, write, error) at most timeoutMs: -1 only
	 * looks, 0 waits without limit (until shutdown), else milliseconds. */
	bool waitReady (int32 kind, int32 timeoutMs);
	/** Waits at most timeoutMs (-1: until a listening one's shutdown; 0
	 * only looks) until
	 * one of the sockets can be read, so one thread serves many: a
	 * listening socket has a connection waiting (with acceptsWatched; else
	 * only its shutdown counts), a connection has bytes or its end (or was
	 * shut down). ready[i] tells each; the count ready, 0 when the time is
	 * up, -1 after a listening one's shutdown or on failure. */
	static int32 waitAnyReadable (NSocket* const* sockets, int32 count, bool* ready, int32 timeoutMs,
	                              bool acceptsWatched = true);
	/** Records the flag (the seam's sockets always poll with limits); -1
	 * without descriptor. */
	int32 setNonBlocking (bool state);
	bool isNonBlocking () const { return nonBlocking; }

	/** SO_SNDBUF, SO_RCVBUF; 0 on failure. */
	int32 getSendBufferSize () const;
	int32 getReceiveBufferSize () const;
	/** TCP_NODELAY, SO_SNDBUF, SO_RCVBUF; true when they failed. */
	bool setNoDelay (bool state);
	bool setSendBufferSize (int32 bytes);
	bool setReceiveBufferSize (int32 bytes);

	/** The dotted local address binding, listening and connecting use
	 * (empty: every one, the system's choice); set before bind or connect. */
	void setBindAddress (const std::string& address) { bindAddress = address; }
	/** Datagram sockets: sending to 255.255.255.255 allowed; set before
	 * bind or connect. */
	void setBroadcast (bool state) { broadcast = state; }
	/** Milliseconds a stream connection may take to be made (default
	 * kConnectTimeout). */
	void setConnectTimeout (int32 ms) { connectTimeout = ms; }
	int32 getProtocol () const { return protocol; }
	int32 getType () const { return type; }

private:
	bool openDatagram (uint16 port);
	void closeHandles (bool afterEnd);

	mutable std::mutex lock; ///< the handles, against shutdown from other threads
	SysSocket::Connection* connection = nullptr;
	SysSocket::Listener* listener = nullptr;
	SysSocket::Datagram* datagram = nullptr;
	int32 type = 0; ///< 0 until created
	int32 protocol = 0;
	uint16 boundPort = 0;
	int32 connectTimeout = kConnectTimeout;
	bool nonBlocking = false;
	bool broadcast = false;
	std::atomic<bool> closed {false};
	std::atomic<bool> shut {false};
	std::string bindAddress;
	std::string peerAddress; ///< a connected datagram socket's peer
	uint16 peerPort = 0;
};
