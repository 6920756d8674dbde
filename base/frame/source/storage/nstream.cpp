#include "storage/nstream.h"

#include "core/classfactory.h"
#include "storage/syssocket.h"

#include <algorithm>

MetaClass NStream::metaClass (
    "NStream", [] () -> FUnknown* { return static_cast<FObject*> (new NStream); }, nullptr, &FStream::metaClass, 0);

// The connection shared by a stream and its copies; closed with the last.
struct NStream::Socket
{
	SysSocket::Connection* connection = nullptr;
	~Socket ()
	{
		if (connection)
			SysSocket::close (connection);
	}
};

NStream::NStream () { byteOrder = kBigEndian; }

NStream::NStream (const NStream& other)
: FStream (other), IPStream (), peerText (other.peerText), localText (other.localText), peerPort (other.peerPort),
  localPort (other.localPort)
{
	std::lock_guard<std::mutex> guard (other.socketLock);
	socket = other.socket;
}

NStream::~NStream () = default;

tresult NStream::queryInterface (const TUID _iid, void** obj)
{
	if (FUID (_iid) == IPStream::iid)
	{
		addRef ();
		*obj = static_cast<IPStream*> (this);
		return kResultOk;
	}
	return FStream::queryInterface (_iid, obj);
}

bool NStream::connect (const char8* host, uint16 port, int32 protocol)
{
	if (protocol != 6)
		return false;
	disconnect ();
	canceled = false;
	SysSocket::Connection* connection = SysSocket::connect (host, port, kConnectTimeout);
	if (!connection)
		return false;
	auto made = std::make_shared<Socket> ();
	made->connection = connection;
	{
		std::lock_guard<std::mutex> guard (socketLock);
		socket = made;
	}
	position = 0;
	readAddresses ();
	return true;
}

void NStream::readAddresses ()
{
	char8 text[64] = {};
	peerPort = localPort = 0;
	peerText.assign (SysSocket::peerAddress (socket->connection, text, sizeof (text), peerPort) ? text : " ");
	text[0] = 0;
	localText.assign (SysSocket::localAddress (socket->connection, text, sizeof (text), localPort) ? text : "");
	peerText.toWideString ();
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
	return canceled ? 1 : (socket ? 0 : 2);
}

bool NStream::waitReadable (int32 timeoutMs)
{
	if (!socket || canceled)
		return false;
	// -1 looks without waiting, 0 waits until data or abort.
	return SysSocket::waitReadable (socket->connection, timeoutMs < 0 ? 0 : (timeoutMs == 0 ? -1 : timeoutMs));
}

tresult NStream::getAvailable (int32* count)
{
	int64 ready = 0;
	if (!socket || !SysSocket::available (socket->connection, ready))
		return kResultFalse;
	if (count)
		*count = (int32)std::min<int64> (ready, 0x7FFFFFFF);
	return kResultOk;
}

bool NStream::startTls (const char8* hostName)
{
	return socket && SysSocket::startTls (socket->connection, hostName);
}

bool NStream::disconnect ()
{
	std::shared_ptr<Socket> dropped;
	{
		std::lock_guard<std::mutex> guard (socketLock);
		dropped.swap (socket);
	}
	return true;
}

void NStream::cancel ()
{
	canceled = true;
	std::shared_ptr<Socket> held;
	{
		std::lock_guard<std::mutex> guard (socketLock);
		held = socket;
	}
	if (held)
		SysSocket::shutdown (held->connection);
}

bool NStream::isConnected () const
{
	return socket != nullptr;
}

int64 NStream::read (void* buffer, int64 count)
{
	if (!socket || count <= 0)
		return 0;
	int64 done = 0;
	while (done < count && !canceled)
	{
		int64 n = SysSocket::receive (socket->connection, static_cast<char*> (buffer) + done, count - done);
		if (n <= 0)
			break;
		done += n;
	}
	position += done;
	return done;
}

int64 NStream::write (const void* buffer, int64 count)
{
	if (!socket || count <= 0 || canceled)
		return 0;
	int64 done = SysSocket::send (socket->connection, buffer, count);
	if (done > 0)
		position += done;
	return done < 0 ? 0 : done;
}

int32 NStream::readLine (std::string& out, int32 maxLength)
{
	out.clear ();
	bool any = false;
	while (!canceled && (int32)out.size () < maxLength)
	{
		char c = 0;
		if (read (&c, 1) != 1)
			break;
		any = true;
		if (c == '\n' || c == 0)
			break;
		out += c;
	}
	if (canceled || !any)
		return -1;
	if (!out.empty () && out.back () == '\r')
		out.pop_back ();
	return (int32)out.size ();
}

int64 NStream::seek (int64 offset, int32 mode)
{
	if ((mode == IBStream::kSeekCur && offset == 0) || (mode == IBStream::kSeekSet && offset == position))
		return position;
	return -1;
}
