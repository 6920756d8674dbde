// Stream sockets on POSIX and TLS through OpenSSL, with the server's
// certificate chain and host name verified.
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
#include <arpa/inet.h>
#include <fcntl.h>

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
	if (::getaddrinfo (host, service.c_str (), &hints, &found) != 0 || !found)
		return nullptr;
	int descriptor = -1;
	for (addrinfo* a = found; a && descriptor < 0; a = a->ai_next)
	{
		descriptor = ::socket (a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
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

void setExtraTrustFile (const char8* path)
{
	std::lock_guard<std::mutex> guard (trustLock);
	extraTrust = path ? path : "";
}

} // namespace SysSocket
