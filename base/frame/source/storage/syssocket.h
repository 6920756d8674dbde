// Seam to the host's sockets and TLS (platform/linux/syssocket.cpp: POSIX
// sockets and OpenSSL): outgoing and accepted stream connections, listening
// sockets and datagram sockets (IPv4, broadcast allowed). Each is used by one
// thread at a time, except shutdown, which any thread may call to end a
// blocking transfer, wait or accept at once (the owner then joins its thread
// and closes). Every wait is a poll with a limit in milliseconds (-1: none,
// ended by shutdown). Blocking: never on the audio thread.
#pragma once

#include "core/ftypes.h"

namespace SysSocket {

struct Connection;

/** A TCP connection to host:port (names resolved, IPv4 and IPv6), waiting at
 * most timeoutMs for it to be made; null on failure. */
Connection* connect (const char8* host, uint16 port, int32 timeoutMs);
/** Starts TLS on the connection, verifying the server's certificate chain
 * against the system's trusted certificates (and the extra trust file) and
 * the certificate against the host name; false on any failure. */
bool startTls (Connection* connection, const char8* hostName);
/** Sends every byte unless the connection fails; the bytes sent. */
int64 send (Connection* connection, const void* bytes, int64 count);
/** Up to count bytes as they arrive; 0 at the end, -1 on failure. */
int64 receive (Connection* connection, void* bytes, int64 count);
/** Ends both directions, so blocking calls on other threads return. */
void shutdown (Connection* connection);
/** Closes and frees the connection. */
void close (Connection* connection);
/** As close, for a connection whose other end has ended (all read): no state
 * is left waiting behind it (a reset instead of the closing handshake), so
 * many short connections do not use up the ports. */
void closeAfterEnd (Connection* connection);
/** Certificates (PEM) trusted besides the system's, for tests; null: none. */
void setExtraTrustFile (const char8* path);

/** As connect, IPv4 only, the connection made from the local address (a
 * dotted text; null or empty: the system's choice). */
Connection* connectFrom (const char8* host, uint16 port, const char8* localAddress, int32 timeoutMs);
/** Up to count bytes as they arrive, waiting at most timeoutMs for the first:
 * 0 at the end, -1 on failure, on shutdown or when the time is up. */
int64 receiveWithin (Connection* connection, void* bytes, int64 count, int32 timeoutMs);
/** The other end's IPv4 address as dotted text (capacity at least 16) and
 * its port; false when it cannot be read. */
bool peerAddress (Connection* connection, char8* text, int32 capacity, uint16& port);

/** This end's IPv4 address as dotted text and its port; false when it
 * cannot be read. */
bool localAddress (Connection* connection, char8* text, int32 capacity, uint16& port);
/** Waits at most timeoutMs (-1: no limit, ended by shutdown) until bytes or
 * the end can be read; false when the time is up or on failure. */
bool waitReadable (Connection* connection, int32 timeoutMs);
/** The bytes ready to be read at once; false on failure. */
bool available (Connection* connection, int64& count);

/** A listening stream socket. */
struct Listener;
/** Bound (address reuse on) to the dotted local address (null or empty: all)
 * and port (0: any free one), listening with the backlog; null on failure. */
Listener* listen (const char8* address, uint16 port, int32 backlog);
/** The port it listens on. */
uint16 localPort (Listener* listener);
/** The next connection, waiting at most timeoutMs; null when the time is up,
 * on failure or after shutdown. */
Connection* accept (Listener* listener, int32 timeoutMs);
/** Ends a waiting accept at once, and every later one. Any thread. */
void shutdown (Listener* listener);
void close (Listener* listener);

/** One entry of waitAny: a listener (ready when a connection waits; with
 * watch clear only its shutdown counts) or a connection (ready when bytes
 * or its end can be read, or after its shutdown). */
struct Waiting
{
	Listener* listener = nullptr;
	Connection* connection = nullptr;
	bool watch = true;
	bool ready = false; ///< out
};
/** Waits at most timeoutMs (-1: no limit) until one of the entries is
 * ready, so one thread serves many sockets: the count ready, 0 when the
 * time is up, -1 when a listener was shut down or on failure. */
int32 waitAny (Waiting* entries, int32 count, int32 timeoutMs);

/** A datagram socket (UDP over IPv4). */
struct Datagram;
/** Bound (address reuse on) to the dotted local address (null or empty:
 * all) and port (0: any free one); broadcast allows sending to
 * 255.255.255.255. Null on failure. */
Datagram* openDatagram (const char8* address, uint16 port, bool broadcast);
uint16 localPort (Datagram* socket);
/** One datagram to the dotted address and port; the bytes sent or -1. */
int64 sendDatagram (Datagram* socket, const char8* address, uint16 port, const void* bytes, int64 count);
/** One datagram (cut to capacity), waiting at most timeoutMs: its length,
 * with the sender's dotted address (capacity at least 16) and port; 0 when
 * the time is up, -1 on failure or after shutdown. */
int64 receiveDatagram (Datagram* socket, void* bytes, int64 capacity, int32 timeoutMs, char8* from,
                       int32 fromCapacity, uint16& fromPort);
/** Ends a waiting receive at once, and every later one. Any thread. */
void shutdown (Datagram* socket);
void close (Datagram* socket);

/** This end's dotted IPv4 address and port of a datagram socket; false when
 * they cannot be read. */
bool localAddress (Datagram* socket, char8* text, int32 capacity, uint16& port);
/** Waits at most timeoutMs (-1: no limit, ended by shutdown) until a
 * datagram can be read; false when the time is up, on failure or shutdown. */
bool waitReadable (Datagram* socket, int32 timeoutMs);
/** The bytes of the next datagram ready to be read; false on failure. */
bool available (Datagram* socket, int64& count);

/** Options of a connection or datagram socket: the send and receive buffer
 * sizes in bytes and, for connections, sending without delay (0 or 1). */
enum class Option
{
	kSendBuffer,
	kReceiveBuffer,
	kNoDelay
};
/** The option's value; -1 on failure. */
int32 getOption (Connection* connection, Option option);
int32 getOption (Datagram* socket, Option option);
/** False on failure. */
bool setOption (Connection* connection, Option option, int32 value);
bool setOption (Datagram* socket, Option option, int32 value);

/** The system's host name (cut to capacity); false on failure. */
bool hostName (char8* text, int32 capacity);
/** The IPv4 addresses of a host name, dotted, in the resolver's order,
 * without repeats: at most capacity texts of 16 bytes each into texts; the
 * count, 0 when the name does not resolve. */
int32 resolveIPv4 (const char8* name, char8 (*texts)[16], int32 capacity);
/** The host name of a dotted IPv4 address (cut to capacity); false when it
 * has none or the text is no address. */
bool reverseLookup (const char8* address, char8* name, int32 capacity);

/** One IPv4 network of this host: an interface's address and netmask, in
 * host byte order, whether the interface is the loopback, and the address of
 * the far end of a point-to-point link (0 for any other interface). */
struct Network
{
	uint32 address = 0;
	uint32 netmask = 0;
	uint32 peer = 0;
	bool loopback = false;
};
/** The IPv4 networks of this host's interfaces that are up, in the system's
 * order, read from the interfaces themselves: no name service is asked, so
 * it never waits on one. At most capacity into networks; the count, 0 on
 * failure. */
int32 localNetworks (Network* networks, int32 capacity);

/** Sockets of every kind this process opened so far (for the check that a
 * program run opens none unless asked to). */
int32 openedCount ();
/** Connections waiting on a listener that accept could not take (no
 * descriptor left, say) so far: for the check that a receiver does not
 * spin on one. */
int32 failedAccepts ();
/** Name-service look-ups this process asked for so far (a host name turned
 * into addresses, an address into a name; an address literal is only
 * parsed and not counted): for the checks that what must never wait on a
 * name service asks none. */
int32 nameLookups ();

} // namespace SysSocket
