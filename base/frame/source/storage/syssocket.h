// Seam to the host's stream sockets and TLS (platform/linux/syssocket.cpp:
// POSIX sockets and OpenSSL). Connections are used by one thread at a time,
// except shutdown, which any thread may call to end a blocking transfer.
// Blocking: never on the audio thread.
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
/** Certificates (PEM) trusted besides the system's, for tests; null: none. */
void setExtraTrustFile (const char8* path);

} // namespace SysSocket
