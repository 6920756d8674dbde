// Stream, listening and datagram sockets on POSIX, and TLS through OpenSSL
// with the server's certificate chain and host name verified. Waits are
// polls; listening and datagram sockets also poll an event descriptor that
// shutdown signals, so a waiting thread returns at once.
#include "storage/syssocket.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace SysSocket {

struct Connection
{
	int descriptor = -1;
	SSL* tls = nullptr;
	std::atomic<bool> shut {false};
};

namespace {

std::mutex trustLock;
std::string extraTrust;
std::atomic<int32> opened {0};
std::atomic<int32> acceptFailures {0};
std::atomic<int32> lookups {0};

// getaddrinfo, counted as a name-service look-up unless the host is an
// address literal (which it only parses).
int lookUp (const char8* host, const char8* service, const addrinfo& hints, addrinfo** found)
{
	unsigned char literal[sizeof (in6_addr)];
	if (inet_pton (AF_INET, host, literal) != 1 && inet_pton (AF_INET6, host, literal) != 1)
		lookups.fetch_add (1);
	return ::getaddrinfo (host, service, &hints, found);
}

int newSocket (int domain, int type, int protocol)
{
	int descriptor = ::socket (domain, type | SOCK_CLOEXEC, protocol);
	if (descriptor >= 0)
		opened.fetch_add (1);
	return descriptor;
}

// One context for every connection; made on first use.
SSL_CTX* context ()
{
	static SSL_CTX* made = [] {
		SSL_CTX* ctx = SSL_CTX_new (TLS_client_method ());
		if (ctx)
		{
			SSL_CTX_set_min_proto_version (ctx, TLS1_2_VERSION);
			SSL_CTX_set_default_verify_paths (ctx);
			SSL_CTX_set_verify (ctx, SSL_VERIFY_PEER, nullptr);
		}
		return ctx;
	}();
	return made;
}

bool waitFor (int descriptor, short events, int32 timeoutMs)
{
	pollfd entry {descriptor, events, 0};
	for (;;)
	{
		int n = ::poll (&entry, 1, timeoutMs);
		if (n > 0)
			return true;
		if (n == 0 || errno != EINTR)
			return false;
	}
}

} // namespace

Connection* connect (const char8* host, uint16 port, int32 timeoutMs)
{
	if (!host || !*host || port == 0)
		return nullptr;
	addrinfo hints {};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	hints.ai_protocol = IPPROTO_TCP;
	addrinfo* found = nullptr;
	std::string service = std::to_string (port);
	if (lookUp (host, service.c_str (), hints, &found) != 0 || !found)
		return nullptr;
	int descriptor = -1;
	for (addrinfo* a = found; a && descriptor < 0; a = a->ai_next)
	{
		descriptor = newSocket (a->ai_family, a->ai_socktype | SOCK_NONBLOCK, a->ai_protocol);
		if (descriptor < 0)
			continue;
		int result = ::connect (descriptor, a->ai_addr, a->ai_addrlen);
		if (result != 0 && errno == EINPROGRESS && waitFor (descriptor, POLLOUT, timeoutMs))
		{
			int error = 0;
			socklen_t length = sizeof (error);
			if (::getsockopt (descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
				result = 0;
		}
		if (result != 0)
		{
			::close (descriptor);
			descriptor = -1;
		}
	}
	::freeaddrinfo (found);
	if (descriptor < 0)
		return nullptr;
	// Blocking from here on: transfers wait until data moves or shutdown.
	::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
	int one = 1;
	::setsockopt (descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof (one));
	auto* connection = new Connection;
	connection->descriptor = descriptor;
	return connection;
}

bool startTls (Connection* connection, const char8* hostName)
{
	SSL_CTX* ctx = context ();
	if (!connection || !ctx || !hostName || connection->tls)
		return false;
	SSL* tls = SSL_new (ctx);
	if (!tls)
		return false;
	{
		std::lock_guard<std::mutex> guard (trustLock);
		if (!extraTrust.empty ())
		{
			// A store of this connection's own: the system's certificates and the extra ones.
			X509_STORE* store = X509_STORE_new ();
			if (store)
			{
				X509_STORE_set_default_paths (store);
				X509_STORE_load_file (store, extraTrust.c_str ());
				SSL_set1_verify_cert_store (tls, store);
				X509_STORE_free (store);
			}
			ERR_clear_error ();
		}
	}
	SSL_set_tlsext_host_name (tls, hostName);
	// The certificate must name the host; an address is checked as one.
	X509_VERIFY_PARAM* param = SSL_get0_param (tls);
	X509_VERIFY_PARAM_set_hostflags (param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
	unsigned char address[16];
	bool isAddress = inet_pton (AF_INET, hostName, address) == 1 || inet_pton (AF_INET6, hostName, address) == 1;
	if (isAddress ? !X509_VERIFY_PARAM_set1_ip_asc (param, hostName) : !SSL_set1_host (tls, hostName))
	{
		SSL_free (tls);
		return false;
	}
	SSL_set_fd (tls, connection->descriptor);
	if (SSL_connect (tls) != 1 || SSL_get_verify_result (tls) != X509_V_OK)
	{
		ERR_clear_error ();
		SSL_free (tls);
		return false;
	}
	connection->tls = tls;
	return true;
}

int64 send (Connection* connection, const void* bytes, int64 count)
{
	if (!connection || connection->shut)
		return -1;
	int64 sent = 0;
	const char* at = static_cast<const char*> (bytes);
	while (sent < count)
	{
		int64 n;
		if (connection->tls)
		{
			size_t written = 0;
			n = SSL_write_ex (connection->tls, at + sent, (size_t)(count - sent), &written) == 1 ? (int64)written : -1;
		}
		else
		{
			n = ::send (connection->descriptor, at + sent, (size_t)(count - sent), MSG_NOSIGNAL);
			if (n < 0 && errno == EINTR)
				continue;
		}
		if (n <= 0)
			break;
		sent += n;
	}
	return sent;
}

int64 receive (Connection* connection, void* bytes, int64 count)
{
	if (!connection || connection->shut)
		return -1;
	for (;;)
	{
		if (connection->tls)
		{
			size_t got = 0;
			if (SSL_read_ex (connection->tls, bytes, (size_t)count, &got) == 1)
				return (int64)got;
			int error = SSL_get_error (connection->tls, 0);
			ERR_clear_error ();
			return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
		}
		int64 n = ::recv (connection->descriptor, bytes, (size_t)count, 0);
		if (n < 0 && errno == EINTR)
			continue;
		return n;
	}
}

void shutdown (Connection* connection)
{
	if (!connection)
		return;
	connection->shut = true;
	::shutdown (connection->descriptor, SHUT_RDWR);
}

void close (Connection* connection)
{
	if (!connection)
		return;
	if (connection->tls)
	{
		if (!connection->shut)
			SSL_shutdown (connection->tls);
		SSL_free (connection->tls);
	}
	::close (connection->descriptor);
	delete connection;
}

void closeAfterEnd (Connection* connection)
{
	if (!connection)
		return;
	if (!connection->tls)
	{
		linger now {1, 0};
		::setsockopt (connection->descriptor, SOL_SOCKET, SO_LINGER, &now, sizeof (now));
	}
	close (connection);
}

void setExtraTrustFile (const char8* path)
{
	std::lock_guard<std::mutex> guard (trustLock);
	extraTrust = path ? path : "";
}

namespace {

bool parseIPv4 (const char8* text, in_addr& out)
{
	return text && *text && inet_pton (AF_INET, text, &out) == 1;
}

sockaddr_in addressOf (const char8* text, uint16 port, bool& valid)
{
	sockaddr_in address {};
	address.sin_family = AF_INET;
	address.sin_port = htons (port);
	valid = true;
	if (!text || !*text)
		address.sin_addr.s_addr = htonl (INADDR_ANY);
	else
		valid = parseIPv4 (text, address.sin_addr);
	return address;
}

void dotted (const sockaddr_in& address, char8* text, int32 capacity)
{
	if (!text || capacity <= 0)
		return;
	if (!inet_ntop (AF_INET, &address.sin_addr, text, (socklen_t)capacity))
		text[0] = 0;
}

uint16 boundPort (int descriptor)
{
	sockaddr_in address {};
	socklen_t length = sizeof (address);
	if (::getsockname (descriptor, (sockaddr*)&address, &length) != 0)
		return 0;
	return ntohs (address.sin_port);
}

// Polls the descriptor and the wake event; 1 ready, 0 time up, -1 woken or failed.
int waitOrWake (int descriptor, int wake, int32 timeoutMs)
{
	pollfd entries[2] = {{descriptor, POLLIN, 0}, {wake, POLLIN, 0}};
	for (;;)
	{
		int n = ::poll (entries, 2, timeoutMs);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 || (entries[1].revents & POLLIN))
			return -1;
		if (n == 0)
			return 0;
		return (entries[0].revents & (POLLIN | POLLERR | POLLHUP)) ? 1 : -1;
	}
}

void wakeUp (int wake)
{
	uint64_t one = 1;
	ssize_t written = ::write (wake, &one, sizeof (one));
	(void)written;
}

} // namespace

struct Listener
{
	int descriptor = -1;
	int wake = -1;
	std::atomic<bool> shut {false};
};

struct Datagram
{
	int descriptor = -1;
	int wake = -1;
	std::atomic<bool> shut {false};
};

Connection* connectFrom (const char8* host, uint16 port, const char8* localAddress, int32 timeoutMs)
{
	if (!localAddress || !*localAddress)
		return connect (host, port, timeoutMs);
	bool valid = false;
	sockaddr_in local = addressOf (localAddress, 0, valid);
	sockaddr_in remote {};
	remote.sin_family = AF_INET;
	remote.sin_port = htons (port);
	if (!valid || port == 0 || !parseIPv4 (host, remote.sin_addr))
		return nullptr;
	int descriptor = newSocket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, IPPROTO_TCP);
	if (descriptor < 0)
		return nullptr;
	// The local port is chosen as the connection is made, so that ports
	// waiting out their last connection to one peer serve others.
	int one = 1;
	::setsockopt (descriptor, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof (one));
	int result = ::bind (descriptor, (sockaddr*)&local, sizeof (local));
	if (result == 0)
	{
		result = ::connect (descriptor, (sockaddr*)&remote, sizeof (remote));
		if (result != 0 && errno == EINPROGRESS && waitFor (descriptor, POLLOUT, timeoutMs))
		{
			int error = 0;
			socklen_t length = sizeof (error);
			if (::getsockopt (descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
				result = 0;
		}
	}
	if (result != 0)
	{
		::close (descriptor);
		return nullptr;
	}
	::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
	::setsockopt (descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof (one));
	auto* connection = new Connection;
	connection->descriptor = descriptor;
	return connection;
}

int64 receiveWithin (Connection* connection, void* bytes, int64 count, int32 timeoutMs)
{
	if (!connection || connection->shut || connection->tls)
		return -1;
	if (!waitFor (connection->descriptor, POLLIN, timeoutMs) || connection->shut)
		return -1;
	for (;;)
	{
		int64 n = ::recv (connection->descriptor, bytes, (size_t)count, 0);
		if (n < 0 && errno == EINTR)
			continue;
		return n;
	}
}

bool peerAddress (Connection* connection, char8* text, int32 capacity, uint16& port)
{
	port = 0;
	if (!connection)
		return false;
	sockaddr_in address {};
	socklen_t length = sizeof (address);
	if (::getpeername (connection->descriptor, (sockaddr*)&address, &length) != 0 || address.sin_family != AF_INET)
		return false;
	dotted (address, text, capacity);
	port = ntohs (address.sin_port);
	return true;
}

namespace {

bool boundAddress (int descriptor, char8* text, int32 capacity, uint16& port)
{
	port = 0;
	sockaddr_in address {};
	socklen_t length = sizeof (address);
	if (::getsockname (descriptor, (sockaddr*)&address, &length) != 0 || address.sin_family != AF_INET)
		return false;
	dotted (address, text, capacity);
	port = ntohs (address.sin_port);
	return true;
}

} // namespace

bool localAddress (Connection* connection, char8* text, int32 capacity, uint16& port)
{
	port = 0;
	return connection && boundAddress (connection->descriptor, text, capacity, port);
}

bool waitReadable (Connection* connection, int32 timeoutMs)
{
	if (!connection || connection->shut)
		return false;
	if (connection->tls && SSL_pending (connection->tls) > 0)
		return true;
	return waitFor (connection->descriptor, POLLIN, timeoutMs);
}

namespace {

bool readyBytes (int descriptor, int64& count)
{
	int ready = 0;
	if (::ioctl (descriptor, FIONREAD, &ready) != 0)
		return false;
	count = ready;
	return true;
}

} // namespace

bool available (Connection* connection, int64& count)
{
	count = 0;
	return connection && !connection->shut && readyBytes (connection->descriptor, count);
}

Listener* listen (const char8* address, uint16 port, int32 backlog)
{
	bool valid = false;
	sockaddr_in local = addressOf (address, port, valid);
	if (!valid)
		return nullptr;
	int descriptor = newSocket (AF_INET, SOCK_STREAM, IPPROTO_TCP);
	if (descriptor < 0)
		return nullptr;
	int one = 1;
	::setsockopt (descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));
	int wake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (wake < 0 || ::bind (descriptor, (sockaddr*)&local, sizeof (local)) != 0 || ::listen (descriptor, backlog) != 0)
	{
		if (wake >= 0)
			::close (wake);
		::close (descriptor);
		return nullptr;
	}
	auto* listener = new Listener;
	listener->descriptor = descriptor;
	listener->wake = wake;
	return listener;
}

uint16 localPort (Listener* listener)
{
	return listener ? boundPort (listener->descriptor) : 0;
}

Connection* accept (Listener* listener, int32 timeoutMs)
{
	if (!listener || listener->shut)
		return nullptr;
	if (waitOrWake (listener->descriptor, listener->wake, timeoutMs) != 1 || listener->shut)
		return nullptr;
	int descriptor = ::accept4 (listener->descriptor, nullptr, nullptr, SOCK_CLOEXEC);
	if (descriptor < 0)
	{
		acceptFailures.fetch_add (1);
		return nullptr;
	}
	opened.fetch_add (1);
	auto* connection = new Connection;
	connection->descriptor = descriptor;
	return connection;
}

void shutdown (Listener* listener)
{
	if (!listener)
		return;
	listener->shut = true;
	wakeUp (listener->wake);
}

void close (Listener* listener)
{
	if (!listener)
		return;
	::close (listener->descriptor);
	::close (listener->wake);
	delete listener;
}

int32 waitAny (Waiting* entries, int32 count, int32 timeoutMs)
{
	if (!entries || count <= 0)
		return -1;
	// Each entry's descriptors in order: a listener's own (when watched)
	// and its wake event, a connection's own.
	std::vector<pollfd> polled;
	polled.reserve ((size_t)count * 2);
	int32 pending = 0;
	for (int32 i = 0; i < count; i++)
	{
		Waiting& entry = entries[i];
		entry.ready = false;
		if (entry.listener)
		{
			if (entry.listener->shut)
				return -1;
			if (entry.watch)
				polled.push_back ({entry.listener->descriptor, POLLIN, 0});
			polled.push_back ({entry.listener->wake, POLLIN, 0});
		}
		else if (entry.connection)
		{
			// Shut down (its read fails at once) or bytes TLS holds already.
			if (entry.connection->shut || (entry.connection->tls && SSL_pending (entry.connection->tls) > 0))
			{
				entry.ready = true;
				pending++;
			}
			polled.push_back ({entry.connection->descriptor, POLLIN, 0});
		}
	}
	for (;;)
	{
		int n = ::poll (polled.data (), (nfds_t)polled.size (), pending > 0 ? 0 : timeoutMs);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -1;
		break;
	}
	int32 ready = 0;
	size_t at = 0;
	for (int32 i = 0; i < count; i++)
	{
		Waiting& entry = entries[i];
		if (entry.listener)
		{
			bool waiting = entry.watch && (polled[at++].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
			if ((polled[at++].revents & POLLIN) || entry.listener->shut)
				return -1;
			entry.ready = waiting;
		}
		else if (entry.connection)
			entry.ready = entry.ready || (polled[at++].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0;
		if (entry.ready)
			ready++;
	}
	return ready;
}

Datagram* openDatagram (const char8* address, uint16 port, bool broadcast)
{
	bool valid = false;
	sockaddr_in local = addressOf (address, port, valid);
	if (!valid)
		return nullptr;
	int descriptor = newSocket (AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	if (descriptor < 0)
		return nullptr;
	int one = 1;
	::setsockopt (descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof (one));
	if (broadcast)
		::setsockopt (descriptor, SOL_SOCKET, SO_BROADCAST, &one, sizeof (one));
	int wake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (wake < 0 || ::bind (descriptor, (sockaddr*)&local, sizeof (local)) != 0)
	{
		if (wake >= 0)
			::close (wake);
		::close (descriptor);
		return nullptr;
	}
	auto* socket = new Datagram;
	socket->descriptor = descriptor;
	socket->wake = wake;
	return socket;
}

uint16 localPort (Datagram* socket)
{
	return socket ? boundPort (socket->descriptor) : 0;
}

int64 sendDatagram (Datagram* socket, const char8* address, uint16 port, const void* bytes, int64 count)
{
	bool valid = false;
	sockaddr_in remote = addressOf (address, port, valid);
	if (!socket || socket->shut || !valid || !address || !*address || port == 0)
		return -1;
	for (;;)
	{
		ssize_t n = ::sendto (socket->descriptor, bytes, (size_t)count, MSG_NOSIGNAL, (sockaddr*)&remote, sizeof (remote));
		if (n < 0 && errno == EINTR)
			continue;
		return n;
	}
}

int64 receiveDatagram (Datagram* socket, void* bytes, int64 capacity, int32 timeoutMs, char8* from,
                       int32 fromCapacity, uint16& fromPort)
{
	fromPort = 0;
	if (from && fromCapacity > 0)
		from[0] = 0;
	if (!socket || socket->shut)
		return -1;
	int ready = waitOrWake (socket->descriptor, socket->wake, timeoutMs);
	if (ready != 1 || socket->shut)
		return ready == 0 ? 0 : -1;
	sockaddr_in sender {};
	socklen_t length = sizeof (sender);
	for (;;)
	{
		ssize_t n = ::recvfrom (socket->descriptor, bytes, (size_t)capacity, MSG_DONTWAIT, (sockaddr*)&sender, &length);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
		dotted (sender, from, fromCapacity);
		fromPort = ntohs (sender.sin_port);
		return n;
	}
}

void shutdown (Datagram* socket)
{
	if (!socket)
		return;
	socket->shut = true;
	wakeUp (socket->wake);
}

void close (Datagram* socket)
{
	if (!socket)
		return;
	::close (socket->descriptor);
	::close (socket->wake);
	delete socket;
}

bool localAddress (Datagram* socket, char8* text, int32 capacity, uint16& port)
{
	port = 0;
	return socket && boundAddress (socket->descriptor, text, capacity, port);
}

bool waitReadable (Datagram* socket, int32 timeoutMs)
{
	return socket && !socket->shut && waitOrWake (socket->descriptor, socket->wake, timeoutMs) == 1 && !socket->shut;
}

bool available (Datagram* socket, int64& count)
{
	count = 0;
	return socket && !socket->shut && readyBytes (socket->descriptor, count);
}

namespace {

bool optionPlace (Option option, int& level, int& name)
{
	switch (option)
	{
		case Option::kSendBuffer: level = SOL_SOCKET, name = SO_SNDBUF; return true;
		case Option::kReceiveBuffer: level = SOL_SOCKET, name = SO_RCVBUF; return true;
		case Option::kNoDelay: level = IPPROTO_TCP, name = TCP_NODELAY; return true;
	}
	return false;
}

int32 getOptionOf (int descriptor, Option option)
{
	int level = 0, name = 0, value = 0;
	socklen_t length = sizeof (value);
	if (descriptor < 0 || !optionPlace (option, level, name) ||
	    ::getsockopt (descriptor, level, name, &value, &length) != 0)
		return -1;
	return value;
}

bool setOptionOf (int descriptor, Option option, int32 value)
{
	int level = 0, name = 0, given = value;
	return descriptor >= 0 && optionPlace (option, level, name) &&
	       ::setsockopt (descriptor, level, name, &given, sizeof (given)) == 0;
}

} // namespace

int32 getOption (Connection* connection, Option option)
{
	return connection ? getOptionOf (connection->descriptor, option) : -1;
}

int32 getOption (Datagram* socket, Option option)
{
	return socket && option != Option::kNoDelay ? getOptionOf (socket->descriptor, option) : -1;
}

bool setOption (Connection* connection, Option option, int32 value)
{
	return connection && setOptionOf (connection->descriptor, option, value);
}

bool setOption (Datagram* socket, Option option, int32 value)
{
	return socket && option != Option::kNoDelay && setOptionOf (socket->descriptor, option, value);
}

bool hostName (char8* text, int32 capacity)
{
	if (!text || capacity <= 1)
		return false;
	if (::gethostname (text, (size_t)capacity) != 0)
		return false;
	text[capacity - 1] = 0;
	return true;
}

int32 resolveIPv4 (const char8* name, char8 (*texts)[16], int32 capacity)
{
	if (!name || !*name || !texts || capacity <= 0)
		return 0;
	addrinfo hints {};
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* found = nullptr;
	if (lookUp (name, nullptr, hints, &found) != 0 || !found)
		return 0;
	int32 count = 0;
	for (addrinfo* a = found; a && count < capacity; a = a->ai_next)
	{
		char8 text[16] = {};
		dotted (*reinterpret_cast<const sockaddr_in*> (a->ai_addr), text, sizeof (text));
		bool seen = !text[0];
		for (int32 i = 0; i < count && !seen; i++)
			seen = std::strcmp (texts[i], text) == 0;
		if (!seen)
			std::memcpy (texts[count++], text, sizeof (text));
	}
	::freeaddrinfo (found);
	return count;
}

bool reverseLookup (const char8* address, char8* name, int32 capacity)
{
	sockaddr_in remote {};
	remote.sin_family = AF_INET;
	if (!name || capacity <= 1 || !parseIPv4 (address, remote.sin_addr))
		return false;
	lookups.fetch_add (1);
	return ::getnameinfo ((sockaddr*)&remote, sizeof (remote), name, (socklen_t)capacity, nullptr, 0, NI_NAMEREQD) == 0;
}

int32 localNetworks (Network* networks, int32 capacity)
{
	if (!networks || capacity <= 0)
		return 0;
	ifaddrs* found = nullptr;
	if (::getifaddrs (&found) != 0)
		return 0;
	int32 count = 0;
	for (ifaddrs* each = found; each && count < capacity; each = each->ifa_next)
	{
		if (!each->ifa_addr || each->ifa_addr->sa_family != AF_INET || !(each->ifa_flags & IFF_UP))
			continue;
		Network& network = networks[count++];
		network.address = ntohl (reinterpret_cast<const sockaddr_in*> (each->ifa_addr)->sin_addr.s_addr);
		network.netmask = each->ifa_netmask && each->ifa_netmask->sa_family == AF_INET
		                      ? ntohl (reinterpret_cast<const sockaddr_in*> (each->ifa_netmask)->sin_addr.s_addr)
		                      : 0xFFFFFFFFu;
		network.loopback = (each->ifa_flags & IFF_LOOPBACK) != 0;
		// A point-to-point link's far end: its own network there, whatever
		// the netmask says (often none but the address itself).
		if ((each->ifa_flags & IFF_POINTOPOINT) && each->ifa_dstaddr && each->ifa_dstaddr->sa_family == AF_INET)
			network.peer = ntohl (reinterpret_cast<const sockaddr_in*> (each->ifa_dstaddr)->sin_addr.s_addr);
	}
	::freeifaddrs (found);
	return count;
}

int32 openedCount ()
{
	return opened.load ();
}

int32 failedAccepts ()
{
	return acceptFailures.load ();
}

int32 nameLookups ()
{
	return lookups.load ();
}

} // namespace SysSocket
