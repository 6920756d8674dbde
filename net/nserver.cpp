#include "net/nserver.h"

#include "core/classfactory.h"
#include "net/nmessenger.h"
#include "storage/syssocket.h"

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
	listener = SysSocket::listen (bindAddress.c_str (), port, backlog);
	return listener != nullptr;
}

SysSocket::Connection* NServer::accept (int32 timeoutMs)
{
	return listener ? SysSocket::accept (listener, timeoutMs) : nullptr;
}

void NServer::shutdown ()
{
	if (listener)
		SysSocket::shutdown (listener);
}

void NServer::close ()
{
	if (!listener)
		return;
	SysSocket::close (listener);
	listener = nullptr;
}

uint16 NServer::getLocalPort () const
{
	return listener ? SysSocket::localPort (listener) : 0;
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
