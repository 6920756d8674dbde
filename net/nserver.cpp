#include "net/nserver.h"

#include "core/classfactory.h"
#include "net/nmessenger.h"
#include "storage/nsocket.h"
#include "storage/nstream.h"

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
