#include "net/nserver.h"

#include "core/classfactory.h"
#include "net/nmessenger.h"
#include "storage/nsocket.h"
#include "storage/nstream.h"

#include <memory>
#include <vector>

DEFINE_FCLASS (NServer, &CmObject::metaClass, 0);

NServer::NServer (uint16 port, int32 protocol, std::string bindAddress)
: port (port), protocol (protocol), bindAddress (std::move (bindAddress))
{
}

NServer::~NServer ()
{
	close ();
}

bool NServer::listen (int32 backlog)
{
	close ();
	if (protocol != 6)
		return false;
	auto* made = new NSocket;
	made->setBindAddress (bindAddress);
	if (made->create (NSocket::kInet, NSocket::kStream, protocol) != NSocket::kOk || made->bind (port) != NSocket::kOk ||
	    made->listen (backlog) != NSocket::kOk)
	{
		made->release (); // closes
		return false;
	}
	socket = made;
	return true;
}

NStream* NServer::accept (int32 timeoutMs)
{
	NSocket* accepted = socket ? socket->acceptWithin (timeoutMs) : nullptr;
	if (!accepted)
		return nullptr;
	auto* stream = new NStream (accepted);
	accepted->release ();
	return stream;
}

int32 NServer::waitReadable (NStream* const* streams, int32 count, bool* ready, bool acceptsWatched, bool& acceptReady,
                             int32 timeoutMs)
{
	acceptReady = false;
	if (!socket || count < 0 || (count > 0 && (!streams || !ready)))
		return -1;
	// The listener first, then each stream's socket (one reference each
	// while waiting; a stream without one is ready: its read fails).
	std::vector<NSocket*> sockets ((size_t)count + 1, nullptr);
	auto flags = std::make_unique<bool[]> ((size_t)count + 1);
	sockets[0] = socket;
	int32 missing = 0;
	for (int32 i = 0; i < count; i++)
	{
		sockets[(size_t)i + 1] = streams[i] ? streams[i]->heldSocket () : nullptr;
		missing += sockets[(size_t)i + 1] ? 0 : 1;
	}
	const int32 result =
	    NSocket::waitAnyReadable (sockets.data (), count + 1, flags.get (), missing > 0 ? 0 : timeoutMs, acceptsWatched);
	int32 total = 0;
	for (int32 i = 0; i < count; i++)
	{
		NSocket* held = sockets[(size_t)i + 1];
		ready[i] = result >= 0 && (!held || flags[(size_t)i + 1]);
		total += ready[i] ? 1 : 0;
		if (held)
			held->release ();
	}
	if (result < 0)
		return -1;
	acceptReady = flags[0];
	return total + (acceptReady ? 1 : 0);
}

void NServer::shutdown ()
{
	if (socket)
		socket->shutdown ();
}

void NServer::close ()
{
	if (!socket)
		return;
	socket->release (); // closes
	socket = nullptr;
}

uint16 NServer::getLocalPort () const
{
	std::string address;
	uint16 local = 0;
	return socket && socket->getLocalAddress (address, local) == NSocket::kOk ? local : 0;
}

void NServer::lookupNames ()
{
	if (namesLookedUp)
		return;
	namesLookedUp = true;
	hostName.clear ();
	addressText.clear ();
	std::string name;
	if (!bindAddress.empty () && NMessenger::reverseLookup (bindAddress, name))
	{
		hostName = name;
		addressText = bindAddress;
	}
}

const std::string& NServer::getHostName ()
{
	lookupNames ();
	return hostName;
}

const std::string& NServer::getAddressText ()
{
	lookupNames ();
	return addressText;
}
