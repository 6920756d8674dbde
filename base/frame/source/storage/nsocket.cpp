/*
 * Drives one socket through its life on top of the SysSocket seam: create only records the kind,
 * and a handle appears when bind, listen, connect or an accepted connection supplies one. The
 * calls that move data then pick the handle that is set and answer -1 once the socket is closed or
 * shut. The mutex guards the handle pointers only for short moments, so waits run without it and
 * shutdown can reach a handle another thread is waiting on. Closing takes the handles out under
 * that lock and frees them outside it, once per object.
 */
#include "storage/nsocket.h"

#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "storage/syssocket.h"

#include <algorithm>
#include <cstring>
#include <vector>

DEFINE_FCLASS (NSocket, &CmObject::metaClass, 0);

namespace {

/** Whether the text is a dotted IPv4 address (four numbers up to 255). */
bool isDotted (const char8* text)
{
	int32 parts = 0, digits = 0, value = 0;
	for (const char8* c = text; ; c++)
	{
		// A fourth digit falls through to the check below, which refuses it as neither a dot nor
		// the end. This also keeps value at 999 or less.
		if (*c >= '0' && *c <= '9' && digits < 3)
		{
			value = value * 10 + (*c - '0');
			digits++;
			continue;
		}
		// An empty number fails here, so "1..2.3" and "1.2.3.4." are refused, as is 256 once its
		// dot or end is reached.
		if ((*c != '.' && *c != 0) || digits == 0 || value > 255)
			return false;
		parts++;
		if (*c == 0)
			return parts == 4;
		digits = value = 0;
	}
}

// Atomic, so constructors on several threads and the query need no lock.
std::atomic<bool> socketsUsed {false};

} // namespace

bool NSocket::wereSocketsUsed ()
{
	return socketsUsed.load ();
}

// The seam needs no process-wide set-up of its own: the flag only records
// that sockets were made, and goes with the program.
ONE_TIME_SHUTDOWN (forgetSockets, "NSocket", 50)
{
	socketsUsed = false;
	return true;
}

NSocket::NSocket ()
{
	socketsUsed = true;
}

NSocket::NSocket (SysSocket::Connection* accepted) : connection (accepted)
{
	socketsUsed = true;
	// With null the type stays 0, so hasDescriptor is false and the object acts like a
	// default-constructed one.
	if (accepted)
		type = kStream, protocol = 6;
}

NSocket::~NSocket ()
{
	// Does nothing when close or closeAfterEnd ran before, since closeHandles works only once.
	close ();
}

bool NSocket::hasDescriptor () const
{
	// True from create onwards, even while no system socket is open; a shutdown does not change
	// it, only closing does.
	return type != 0 && !closed;
}

int32 NSocket::create (int32 family, int32 kind, int32 protocolNumber)
{
	// An object is created once: a second create is refused even with the same arguments, and
	// closing does not make it usable again.
	if (closed || type != 0 || family != kInet || (kind != kStream && kind != kDatagram))
		return kNoDescriptor;
	// The seam opens the system's socket where its use is known (bind,
	// listen or connect): until then nothing is opened.
	type = kind;
	protocol = protocolNumber;
	return kOk;
}

bool NSocket::openDatagram (uint16 port)
{
	// bindAddress and broadcast are read here, so setting them later has no effect on the opened
	// handle.
	SysSocket::Datagram* made = SysSocket::openDatagram (bindAddress.c_str (), port, broadcast);
	if (!made)
		return false;
	// Only storing the handle is locked, so a shutdown on another thread sees either null or a
	// finished handle.
	std::lock_guard<std::mutex> guard (lock);
	datagram = made;
	return true;
}

int32 NSocket::bind (uint16 port)
{
	if (!hasDescriptor () || connection || listener || datagram)
		return kNoDescriptor;
	// For a stream socket this is all that happens; listen uses the port later. Port 0 lets the
	// system choose, and getLocalAddress then tells which.
	boundPort = port;
	if (type == kDatagram && !openDatagram (port))
		return kBindFailed;
	return kOk;
}

int32 NSocket::listen (int32 backlog)
{
	if (!hasDescriptor () || type != kStream || connection || listener)
		return kNoDescriptor;
	SysSocket::Listener* made = SysSocket::listen (bindAddress.c_str (), boundPort, backlog);
	if (!made)
		return kListenFailed;
	std::lock_guard<std::mutex> guard (lock);
	listener = made;
	// A shutdown that came before the handle was stored found nothing to end, so it is passed on
	// here. Without this a later accept in the seam could wait on a listener nobody ends.
	if (shut)
		SysSocket::shutdown (listener);
	return kOk;
}

int32 NSocket::connect (const char8* host, uint16 port)
{
	// An open datagram handle is no obstacle here: a bound datagram socket may take a peer, and
	// may take another one later.
	if (!hasDescriptor () || connection || listener)
		return kNoDescriptor;
	if (!host || !*host || port == 0)
		return kConnectFailed;
	if (type == kDatagram)
	{
		// The one peer, as a dotted address (a name resolved once here).
		std::string address = host;
		// receive compares each sender's dotted text with peerAddress, so a host name has to
		// become an address before it is kept.
		if (!isDotted (host))
		{
			char8 found[1][16] = {};
			if (SysSocket::resolveIPv4 (host, found, 1) < 1)
				return kConnectFailed;
			address = found[0];
		}
		// A socket that was not bound is opened now, on port 0 unless bind had recorded another.
		if (!datagram && !openDatagram (boundPort))
			return kConnectFailed;
		peerAddress = address;
		peerPort = port;
		return kOk;
	}
	SysSocket::Connection* made = bindAddress.empty ()
	                                  ? SysSocket::connect (host, port, connectTimeout)
	                                  : SysSocket::connectFrom (host, port, bindAddress.c_str (), connectTimeout);
	if (!made)
		return kConnectFailed;
	// The connecting above ran without the lock, so shutdown did not have to wait up to
	// connectTimeout for it. If it came meanwhile, the new connection is ended at once, though the
	// result is still kOk.
	std::lock_guard<std::mutex> guard (lock);
	connection = made;
	if (shut)
		SysSocket::shutdown (connection);
	return kOk;
}

NSocket* NSocket::accept (std::string* address, uint16* port, bool wait)
{
	if (address)
		address->clear ();
	if (port)
		*port = 0;
	SysSocket::Listener* from = nullptr;
	{
		std::lock_guard<std::mutex> guard (lock);
		from = listener;
	}
	if (!from || closed || shut)
		return nullptr;
	// Only a non-blocking socket called without wait gets 0, a single look; the other three
	// combinations give -1 and wait.
	NSocket* made = acceptWithin (wait || !nonBlocking ? -1 : 0);
	if (!made)
		return nullptr;
	made->nonBlocking = nonBlocking;
	if (address || port)
	{
		std::string text;
		uint16 peer = 0;
		// If the address cannot be read the connection is still returned, with the outputs left
		// empty and 0.
		if (made->getPeerAddress (text, peer) == kOk)
		{
			if (address)
				*address = text;
			if (port)
				*port = peer;
		}
	}
	return made;
}

NSocket* NSocket::acceptWithin (int32 timeoutMs)
{
	SysSocket::Listener* from = nullptr;
	{
		// The lock is dropped again before waiting: shutdown needs it to end this very wait. The
		// handle stays valid because only the owner closes.
		std::lock_guard<std::mutex> guard (lock);
		from = listener;
	}
	if (!from || closed || shut)
		return nullptr;
	SysSocket::Connection* accepted = SysSocket::accept (from, timeoutMs);
	// Time up, failure and shutdown all look the same to the caller: null.
	if (!accepted)
		return nullptr;
	auto* made = new NSocket (accepted);
	made->nonBlocking = nonBlocking;
	return made;
}

void NSocket::shutdown ()
{
	// shut is set and the handles are ended under one lock. So listen and connect either store
	// their handle first and it is ended here, or they see shut afterwards. closeHandles cannot
	// free a handle in the middle of this.
	std::lock_guard<std::mutex> guard (lock);
	shut = true;
	if (connection)
		SysSocket::shutdown (connection);
	if (listener)
		SysSocket::shutdown (listener);
	if (datagram)
		SysSocket::shutdown (datagram);
}

void NSocket::close ()
{
	closeHandles (false);
}

void NSocket::closeAfterEnd ()
{
	closeHandles (true);
}

void NSocket::closeHandles (bool afterEnd)
{
	// The exchange lets just one caller through, whichever of close, closeAfterEnd and the
	// destructor comes first; a closeAfterEnd after close changes nothing.
	if (closed.exchange (true))
		return;
	SysSocket::Connection* c = nullptr;
	SysSocket::Listener* l = nullptr;
	SysSocket::Datagram* d = nullptr;
	{
		// Once swapped out, the handles are invisible to shutdown, so they can be freed below
		// without holding the lock.
		std::lock_guard<std::mutex> guard (lock);
		std::swap (c, connection);
		std::swap (l, listener);
		std::swap (d, datagram);
	}
	// No shutdown comes first here, because the closing handshake is what this way of ending
	// avoids. A listener or datagram handle closes the same way in both cases.
	if (c && afterEnd)
		SysSocket::closeAfterEnd (c);
	else if (c)
	{
		SysSocket::shutdown (c);
		SysSocket::close (c);
	}
	if (l)
	{
		SysSocket::shutdown (l);
		SysSocket::close (l);
	}
	if (d)
	{
		SysSocket::shutdown (d);
		SysSocket::close (d);
	}
}

int32 NSocket::getPeerAddress (std::string& address, uint16& port) const
{
	address.clear ();
	port = 0;
	// Answered from what connect recorded, without asking the system, so it works even after
	// closing.
	if (type == kDatagram && !peerAddress.empty ())
	{
		address = peerAddress;
		port = peerPort;
		return kOk;
	}
	char8 text[64] = {};
	if (!connection || !SysSocket::peerAddress (connection, text, sizeof (text), port))
	{
		port = 0;
		return kAddressFailed;
	}
	address = text;
	return kOk;
}

int32 NSocket::getLocalAddress (std::string& address, uint16& port) const
{
	address.clear ();
	port = 0;
	if (listener)
	{
		// A listening socket is bound to its address (every one: 0.0.0.0).
		port = SysSocket::localPort (listener);
		address = bindAddress.empty () ? "0.0.0.0" : bindAddress;
		// Port 0 means the seam could not tell, since a listening socket has a real port even
		// after bind (0).
		return port ? kOk : kAddressFailed;
	}
	char8 text[64] = {};
	const bool read = connection ? SysSocket::localAddress (connection, text, sizeof (text), port)
	                  : datagram ? SysSocket::localAddress (datagram, text, sizeof (text), port)
	                             : false;
	if (!read)
	{
		port = 0;
		return kAddressFailed;
	}
	address = text;
	return kOk;
}

int64 NSocket::send (const void* data, int64 count)
{
	if (closed || shut || count < 0 || (count > 0 && !data))
		return -1;
	if (connection)
		return SysSocket::send (connection, data, count);
	// Without a peer there is no destination; such a socket sends with sendTo.
	if (datagram && !peerAddress.empty ())
		return SysSocket::sendDatagram (datagram, peerAddress.c_str (), peerPort, data, count);
	return -1;
}

int64 NSocket::receive (void* buffer, int64 count)
{
	if (closed || shut || count < 0 || (count > 0 && !buffer))
		return -1;
	if (count > 0)
		std::memset (buffer, 0, size_t (count));
	if (connection)
		return SysSocket::receive (connection, buffer, count);
	if (!datagram || peerAddress.empty ())
		return -1;
	// As a connected datagram socket: datagrams from others are dropped.
	for (;;)
	{
		std::string from;
		uint16 fromPort = 0;
		const int64 n = receiveFrom (buffer, count, -1, from, fromPort);
		// A result of 0 leaves from empty, which cannot equal the peer's address, so the loop
		// waits on. Only failure, shutdown or a datagram of the peer's own address and port ends
		// it.
		if (n < 0 || (from == peerAddress && fromPort == peerPort))
			return n;
		// Wipes what the dropped datagram left, or its tail would show behind a shorter one from
		// the peer.
		if (count > 0)
			std::memset (buffer, 0, size_t (count));
	}
}

int64 NSocket::receiveWithin (void* buffer, int64 count, int32 timeoutMs)
{
	// For connections only, and unlike receive it does not zero the buffer: bytes past the
	// returned count are whatever the caller had there.
	if (closed || shut || !connection || count < 0 || (count > 0 && !buffer))
		return -1;
	return SysSocket::receiveWithin (connection, buffer, count, timeoutMs);
}

bool NSocket::startTls (const char8* hostName)
{
	return connection && !closed && !shut && SysSocket::startTls (connection, hostName);
}

int64 NSocket::sendTo (const char8* address, uint16 port, const void* data, int64 count)
{
	if (closed || shut || !datagram || count < 0 || (count > 0 && !data))
		return -1;
	return SysSocket::sendDatagram (datagram, address, port, data, count);
}

int64 NSocket::receiveFrom (void* buffer, int64 count, int32 timeoutMs, std::string& address, uint16& port)
{
	address.clear ();
	port = 0;
	if (closed || shut || !datagram || count < 0 || (count > 0 && !buffer))
		return -1;
	char8 from[64] = {};
	const int64 n = SysSocket::receiveDatagram (datagram, buffer, count, timeoutMs, from, sizeof (from), port);
	// The sender is given only with data, so address stays empty when the time is up.
	if (n > 0)
		address = from;
	return n;
}

bool NSocket::getAvailable (int32& count)
{
	count = 0;
	int64 ready = 0;
	const bool read = connection ? SysSocket::available (connection, ready)
	                  : datagram ? SysSocket::available (datagram, ready)
	                             : false;
	if (!read)
		return true;
	// Capped to fit the int32: 3000000000 ready bytes are told as 2147483647.
	count = int32 (std::min<int64> (ready, 0x7FFFFFFF));
	return false;
}

bool NSocket::waitReady (int32 kind, int32 timeoutMs)
{
	if (closed || shut)
		return false;
	// -1 only looks, 0 waits until ready or shutdown; the seam takes 0 and
	// -1 the other way round. Milliseconds throughout.
	const int32 limit = timeoutMs < 0 ? 0 : timeoutMs == 0 ? -1 : timeoutMs;
	switch (kind)
	{
		case kWaitRead:
			// A listening socket has neither handle and gets false at once; its connections are
			// awaited with accept or waitAnyReadable.
			return connection ? SysSocket::waitReadable (connection, limit)
			       : datagram ? SysSocket::waitReadable (datagram, limit)
			                  : false;
		case kWaitWrite:
			// Sends wait in the system until their bytes are taken.
			return connection != nullptr || (datagram != nullptr && !peerAddress.empty ());
		default: return false;
	}
}

int32 NSocket::waitAnyReadable (NSocket* const* sockets, int32 count, bool* ready, int32 timeoutMs, bool acceptsWatched)
{
	if (!sockets || !ready || count <= 0)
		return -1;
	// The handles stay while we wait: each socket's owner is this thread
	// (others only shut down, which the wait notices). A connection closed
	// already is ready: its read fails at once.
	std::vector<SysSocket::Waiting> entries ((size_t)count);
	int32 gone = 0;
	for (int32 i = 0; i < count; i++)
	{
		ready[i] = false;
		NSocket* socket = sockets[i];
		// A null entry keeps its empty slot, so the indices of sockets, entries and ready still
		// agree.
		if (!socket)
			continue;
		std::lock_guard<std::mutex> guard (socket->lock);
		// Returns before later elements of ready are written, so after -1 the caller must not read
		// the array.
		if (socket->listener && (socket->closed || socket->shut))
			return -1;
		entries[(size_t)i].listener = socket->listener;
		entries[(size_t)i].connection = socket->connection;
		entries[(size_t)i].watch = acceptsWatched;
		// Pass listening or connected sockets only: one with neither handle, a datagram socket
		// included, counts as ready at once.
		if (!socket->listener && (!socket->connection || socket->closed))
		{
			entries[(size_t)i].connection = nullptr;
			ready[i] = true;
			gone++;
		}
	}
	// With a socket ready already the seam only looks, yet the others are still asked. One closed
	// connection and one with bytes give 2 from a single call.
	const int32 result = SysSocket::waitAny (entries.data (), count, gone > 0 ? 0 : timeoutMs);
	if (result < 0)
		return -1;
	int32 total = 0;
	for (int32 i = 0; i < count; i++)
	{
		ready[i] = ready[i] || entries[(size_t)i].ready;
		total += ready[i] ? 1 : 0;
	}
	return total;
}

int32 NSocket::setNonBlocking (bool state)
{
	if (!hasDescriptor ())
		return -1;
	// In this class only accept acts on the flag; sends and receives behave the same either way.
	nonBlocking = state;
	return kOk;
}

namespace {

/** An option of whichever handle the socket has; -1 without one. */
int32 optionOf (SysSocket::Connection* connection, SysSocket::Datagram* datagram, SysSocket::Option option)
{
	return connection ? SysSocket::getOption (connection, option)
	       : datagram ? SysSocket::getOption (datagram, option)
	                  : -1;
}

/** True when setting it failed (or there is no handle). */
bool setFailed (SysSocket::Connection* connection, SysSocket::Datagram* datagram, SysSocket::Option option,
                int32 value)
{
	// Turned round, because the seam answers true for success and the setters answer true for
	// failure.
	return !(connection ? SysSocket::setOption (connection, option, value)
	         : datagram ? SysSocket::setOption (datagram, option, value)
	                    : false);
}

} // namespace

int32 NSocket::getSendBufferSize () const
{
	// A missing handle gives -1, which becomes the 0 promised for failure.
	return std::max (optionOf (connection, datagram, SysSocket::Option::kSendBuffer), 0);
}

int32 NSocket::getReceiveBufferSize () const
{
	return std::max (optionOf (connection, datagram, SysSocket::Option::kReceiveBuffer), 0);
}

bool NSocket::setNoDelay (bool state)
{
	// The option belongs to TCP, so the datagram handle is not offered and a datagram socket
	// reports failure.
	return setFailed (connection, nullptr, SysSocket::Option::kNoDelay, state ? 1 : 0);
}

bool NSocket::setSendBufferSize (int32 bytes)
{
	return setFailed (connection, datagram, SysSocket::Option::kSendBuffer, bytes);
}

bool NSocket::setReceiveBufferSize (int32 bytes)
{
	return setFailed (connection, datagram, SysSocket::Option::kReceiveBuffer, bytes);
}
