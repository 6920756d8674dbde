/*
 * Moves bytes between callers and a reference-counted socket. connectSocket or openPort makes the
 * socket, holdSocket stores it under the lock, and reads and writes use it until disconnect swaps
 * in null. One process-wide flag gates connecting, moving and waiting. The stream loops check the
 * cancel flag between socket calls, while cancel takes its own reference through heldSocket and
 * shuts the socket down to wake a blocked one. The datagram variants make a single socket call per
 * read or write, so one call stays one datagram.
 */
#include "storage/nstream.h"

#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "storage/nsocket.h"

#include <algorithm>

// NStream reaches FUnknown through both FStream and IPStream, so a direct conversion would be
// ambiguous; the cast to FObject picks the base.
MetaClass NStream::metaClass (
    "NStream", [] () -> FUnknown* { return static_cast<FObject*> (new NStream); }, nullptr, &FStream::metaClass, 0);
MetaClass NUDPStream::metaClass (
    "NUDPStream", [] () -> FUnknown* { return static_cast<FObject*> (new NUDPStream); }, nullptr, &NStream::metaClass,
    0);
MetaClass NBroadcastStream::metaClass (
    "NBroadcastStream", [] () -> FUnknown* { return static_cast<FObject*> (new NBroadcastStream); }, nullptr,
    &NStream::metaClass, 0);

namespace {

std::atomic<bool> networkStreamsOn {false};

inline bool streamsAreOn ()
{
	// Relaxed order is enough: the flag publishes no other data.
	return networkStreamsOn.load (std::memory_order_relaxed);
}

} // namespace

bool NStream::areStreamsOn ()
{
	return streamsAreOn ();
}

bool NStream::setStreamsOn (bool value)
{
	// Swaps in one step, so the value returned is exactly the one replaced and a caller can put it
	// back.
	return networkStreamsOn.exchange (value);
}

ONE_TIME_STARTUP (startNetworkStreams, "NStream", 50)
{
	NStream::setStreamsOn (true);
	return true;
}

// Streams stay usable to the end: threads still finishing a transfer while
// the program shuts down are not cut off half-way.
ONE_TIME_SHUTDOWN (stopNetworkStreams, "NStream", 50)
{
	return true;
}

NStream::NStream () { byteOrder = kBigEndian; }

// The caller keeps its own reference; the stream adds one for itself. With null the stream simply
// starts unconnected.
NStream::NStream (NSocket* accepted)
{
	byteOrder = kBigEndian;
	if (accepted)
	{
		accepted->addRef ();
		socket = accepted;
		readAddresses (true);
	}
}

NStream::NStream (const NStream& other)
: FStream (other), IPStream (), peerText (other.peerText), localText (other.localText), peerPort (other.peerPort),
  localPort (other.localPort)
{
	// heldSocket returns with a reference already added, and that becomes the copy's own. The copy
	// starts at position 0, with no listener and the cancel flag clear.
	socket = other.heldSocket ();
}

NStream::~NStream ()
{
	// Whatever the flag: a stream that goes leaves no socket behind.
	if (socket)
		socket->release ();
	if (listener)
		listener->release ();
}

tresult NStream::queryInterface (const TUID _iid, void** obj)
{
	if (FUID (_iid) == IPStream::iid)
	{
		// The reference belongs to the caller. The cast below matters, as the IPStream part has a
		// different address from the object's first base.
		addRef ();
		*obj = static_cast<IPStream*> (this);
		return kResultOk;
	}
	return FStream::queryInterface (_iid, obj);
}

NSocket* NStream::heldSocket () const
{
	// The reference is added under the lock. Otherwise holdSocket in another thread could release
	// the last one between reading the pointer and addRef.
	std::lock_guard<std::mutex> guard (socketLock);
	if (socket)
		socket->addRef ();
	return socket;
}

void NStream::holdSocket (NSocket* made)
{
	NSocket* dropped = nullptr;
	{
		// Only the swap is locked; the release comes after, so closing a socket does not make
		// cancel wait for the lock.
		std::lock_guard<std::mutex> guard (socketLock);
		dropped = socket;
		socket = made;
	}
	// The last holder closes it; copies keep it open.
	if (dropped)
		dropped->release ();
}

void NStream::setTransferListener (INetTransferListener* next)
{
	// The new listener is referenced before the old one is released, so setting the same listener
	// again cannot destroy it in between.
	if (next)
		next->addRef ();
	if (listener)
		listener->release ();
	listener = next;
}

void NStream::tellListener (const void* bytes, int64 count)
{
	if (listener && count > 0)
		listener->onTransfer (bytes, count);
}

bool NStream::connect (const char8* host, uint16 port, int32 protocol)
{
	// Another protocol number fails before connectSocket runs, so an existing connection is kept.
	return streamsAreOn () && protocol == 6 && connectSocket (host, port, NSocket::kStream, protocol);
}

bool NStream::connectFrom (const char8* host, uint16 port, const std::string& localAddress, int32 timeoutMs)
{
	return streamsAreOn () && connectSocket (host, port, NSocket::kStream, 6, localAddress, timeoutMs);
}

bool NStream::connectSocket (const char8* host, uint16 port, int32 type, int32 protocol,
                             const std::string& localAddress, int32 timeoutMs)
{
	// The old connection goes first and is not restored if the new one fails. Clearing the cancel
	// flag lets a canceled stream be connected again.
	disconnect ();
	canceled = false;
	auto* made = new NSocket;
	made->setBindAddress (localAddress);
	made->setConnectTimeout (timeoutMs);
	if (made->create (NSocket::kInet, type, protocol) != NSocket::kOk || made->connect (host, port) != NSocket::kOk)
	{
		made->release ();
		return false;
	}
	// Must come before readAddresses, which asks the held socket.
	holdSocket (made);
	position = 0;
	readAddresses (true);
	return true;
}

void NStream::readAddresses (bool peerToo)
{
	std::string text;
	if (peerToo)
	{
		// Zeroed first, so that without a socket the port reads 0 and not that of an earlier
		// connection.
		peerPort = 0;
		peerAddress = socket && socket->getPeerAddress (text, peerPort) == NSocket::kOk ? text : " ";
		peerText.assign (peerAddress.c_str ());
		peerText.toWideString ();
	}
	localPort = 0;
	localText.assign (socket && socket->getLocalAddress (text, localPort) == NSocket::kOk ? text.c_str () : "");
	localText.toWideString ();
}

tresult NStream::open (const char8* host, uint16 port, int32 protocol)
{
	return connect (host, port, protocol) ? kResultOk : kResultFalse;
}

tresult NStream::getPeerPort (uint16* port)
{
	if (!port)
		return 2;
	*port = peerPort;
	return kResultOk;
}

tresult NStream::getLocalPort (uint16* port)
{
	if (!port)
		return 2;
	*port = localPort;
	return kResultOk;
}

int32 NStream::getState ()
{
	// A cancel outranks the socket: after cancel the state is 1 whether or not a socket is still
	// held.
	return canceled ? 1 : (socket ? 0 : 2);
}

bool NStream::waitReadable (int32 timeoutMs)
{
	return streamsAreOn () && socket && !canceled && socket->waitReady (NSocket::kWaitRead, timeoutMs);
}

tresult NStream::getAvailable (int32* count)
{
	int32 ready = 0;
	// A nonzero result from the socket is a failure. The caller's count is written on success
	// only, and may be null to ask just whether the query works.
	if (!streamsAreOn () || !socket || socket->getAvailable (ready))
		return kResultFalse;
	if (count)
		*count = ready;
	return kResultOk;
}

bool NStream::startTls (const char8* hostName)
{
	return streamsAreOn () && socket && socket->startTls (hostName);
}

bool NStream::disconnect ()
{
	if (!streamsAreOn ())
		return false;
	// Succeeds without a socket too. The cancel flag is left as it is, so an aborted stream still
	// reports state 1.
	holdSocket (nullptr);
	return true;
}

void NStream::cancel ()
{
	if (!streamsAreOn ())
		return;
	// Set before the shutdown, so a loop woken by it sees the flag and does not call the socket
	// again.
	canceled = true;
	// Shut down, not closed: a read in another thread returns, and the
	// socket is closed by its last holder.
	if (NSocket* held = heldSocket ())
	{
		held->shutdown ();
		held->release ();
	}
}

bool NStream::isConnected () const
{
	return socket != nullptr;
}

int64 NStream::readBytes (void* buffer, int64 count)
{
	if (!streamsAreOn () || !socket || count <= 0 || !buffer)
		return 0;
	int64 done = 0;
	while (done < count && !canceled)
	{
		// One receive may bring less than asked. With 10 wanted and 4 sent before the end, the
		// first pass gives 4, the second stops the loop, and 4 is returned.
		int64 n = socket->receive (static_cast<char*> (buffer) + done, count - done);
		if (n <= 0)
			break;
		done += n;
	}
	position += done;
	tellListener (buffer, done);
	return done;
}

int64 NStream::writeBytes (const void* buffer, int64 count)
{
	if (!streamsAreOn () || !socket || count <= 0 || !buffer || canceled)
		return 0;
	int64 done = 0;
	while (done < count && !canceled)
	{
		// Continues behind the bytes already taken, as one send may accept only part of them.
		int64 n = socket->send (static_cast<const char*> (buffer) + done, count - done);
		if (n <= 0)
			break;
		done += n;
	}
	tellListener (buffer, done);
	return done;
}

int64 NStream::readSomeWithin (void* buffer, int64 count, int32 timeoutMs)
{
	// Failure is -1 here, because 0 means the end of the stream. A null buffer is accepted only
	// with count 0.
	if (!streamsAreOn () || !socket || canceled || count < 0 || (count > 0 && !buffer))
		return -1;
	const int64 n = socket->receiveWithin (buffer, count, timeoutMs);
	if (n > 0)
	{
		position += n;
		tellListener (buffer, n);
	}
	return n;
}

void NStream::closeAfterEnd ()
{
	if (NSocket* held = heldSocket ())
	{
		// Marks the socket while the extra reference is held; that reference is dropped before
		// disconnect, so the stream's own can be the last.
		held->closeAfterEnd ();
		held->release ();
	}
	disconnect ();
}

int32 NStream::readLine (std::string& out, int32 maxLength)
{
	out.clear ();
	if (!streamsAreOn ())
		return -1;
	// Tells an empty line from the end: "\n" returns 0, while no byte at all returns -1.
	bool any = false;
	while (!canceled && (int32)out.size () < maxLength)
	{
		char c = 0;
		// Each byte passes through readBytes, so it moves the position and is told to the listener
		// singly, line ends included.
		if (readBytes (&c, 1) != 1)
			break;
		any = true;
		if (c == '\n' || c == 0)
			break;
		out += c;
	}
	// A cancel gives -1 even if part of a line is already in out.
	if (canceled || !any)
		return -1;
	// One carriage return is dropped: "ab\r\n" collects "ab\r" and returns 2 for "ab".
	if (!out.empty () && out.back () == '\r')
		out.pop_back ();
	return (int32)out.size ();
}

int64 NStream::seek (int64 offset, int32 mode)
{
	// At position 4, an offset of 0 from the current place or of 4 from the start returns 4; other
	// requests give -1.
	if ((mode == IBStream::kSeekCur && offset == 0) || (mode == IBStream::kSeekSet && offset == position))
		return position;
	return -1;
}

//------------------------------------------------------------------------
// NUDPStream

bool NUDPStream::connect (const char8* host, uint16 port, int32 protocol)
{
	return streamsAreOn () && (protocol == 17 || protocol == 0) && connectSocket (host, port, NSocket::kDatagram, protocol);
}

int64 NUDPStream::readBytes (void* buffer, int64 count)
{
	if (!streamsAreOn () || !socket || count <= 0 || !buffer || canceled)
		return 0;
	// No loop: a second receive would append another datagram or block waiting for one.
	const int64 n = socket->receive (buffer, count);
	if (n <= 0)
		return 0;
	position += n;
	tellListener (buffer, n);
	return n;
}

int64 NUDPStream::writeBytes (const void* buffer, int64 count)
{
	if (!streamsAreOn () || !socket || count <= 0 || !buffer || canceled)
		return 0;
	const int64 n = socket->send (buffer, count);
	if (n <= 0)
		return 0;
	tellListener (buffer, n);
	return n;
}

//------------------------------------------------------------------------
// NBroadcastStream

bool NBroadcastStream::openPort (uint16 number)
{
	// Stored even when opening fails; a send stream uses it later as the target port.
	port = number;
	if (!streamsAreOn ())
		return false;
	canceled = false;
	auto* made = new NSocket;
	made->setBindAddress (bindAddress);
	made->setBroadcast (mode == kSend);
	// A sender binds port 0, leaving its local port to the system. An earlier socket is replaced
	// only after both steps succeed.
	if (made->create (NSocket::kInet, NSocket::kDatagram, 0) != NSocket::kOk ||
	    made->bind (mode == kReceive ? port : 0) != NSocket::kOk)
	{
		made->release ();
		return false;
	}
	holdSocket (made);
	// No peer is read here; a receive stream learns it from each datagram.
	readAddresses (false);
	return true;
}

int64 NBroadcastStream::readBytes (void* buffer, int64 count)
{
	return readBytesWithin (buffer, count, -1);
}

int64 NBroadcastStream::readBytesWithin (void* buffer, int64 count, int32 timeoutMs)
{
	if (!streamsAreOn () || mode != kReceive || !socket || count <= 0 || !buffer || canceled)
		return 0;
	std::string from;
	uint16 fromPort = 0;
	const int64 n = socket->receiveFrom (buffer, count, timeoutMs, from, fromPort);
	if (n <= 0)
		return 0;
	// Reached only when a datagram came, so a timeout keeps the last sender's address and port.
	peerAddress = from;
	peerText.assign (from.c_str ());
	peerText.toWideString ();
	peerPort = fromPort;
	return n;
}

int64 NBroadcastStream::writeBytes (const void* buffer, int64 count)
{
	// A count of 0 is let through, unlike in the connected streams' writes.
	if (!streamsAreOn () || mode != kSend || !socket || !buffer || count < 0 || canceled)
		return 0;
	return socket->sendTo (destination.empty () ? "255.255.255.255" : destination.c_str (), port, buffer, count);
}

int32 NBroadcastStream::readLine (std::string& out, int32)
{
	out.clear ();
	return 0;
}
