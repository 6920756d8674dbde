#include "net/nurlmsghandler.h"

#include "core/classfactory.h"
#include "core/onetimeprocedure.h"
#include "net/netwire.h"
#include "storage/nstream.h"
#include "storage/syssocket.h"

#include <mutex>

DEFINE_FCLASS (NUrlMsgHandler, &FUrlHandler::metaClass, 0);
MetaClass NAddressLookupImp::metaClass (
    "NAddressLookupImp", [] () -> FUnknown* { return static_cast<CmObject*> (new NAddressLookupImp); }, nullptr,
    &CmObject::metaClass, 0);

namespace {

// Code that holds only the interface's ID makes the lookup through the
// class registry: a nameless record under that ID, its factory answering
// the interface with one reference for the caller.
MetaClass addressLookupById (
    nullptr,
    [] () -> FUnknown* {
	    auto* made = new NAddressLookupImp;
	    return static_cast<INetAddressLookup*> (made);
    },
    reinterpret_cast<const char*> (INetAddressLookup::iid.toTUID ()), nullptr, 0);

FUrlHandler* makeMessageHandler (FUrl* url)
{
	return new NUrlMsgHandler (url);
}

ONE_TIME_STARTUP (registerMessageUrls, "NUrlMsgHandler", 50)
{
	return NUrlMsgHandler::registerScheme ();
}

} // namespace

NUrlMsgHandler::NUrlMsgHandler (FUrl* url) : FUrlHandler (url), connection (new NStream) {}

NUrlMsgHandler::~NUrlMsgHandler ()
{
	connection->disconnect ();
	connection->release ();
}

bool NUrlMsgHandler::registerScheme ()
{
	static std::once_flag once;
	std::call_once (once, [] { FUrlHandler::registerProtocol ("stmp", kDefaultPort, &makeMessageHandler); });
	return true;
}

bool NUrlMsgHandler::open ()
{
	if (!url)
		return false;
	if (connection->isConnected ())
		return true;
	if (url->getPort () == 0 && !url->setDefaultPort ())
		return false;
	if (url->getHost ().empty () || !FUrl::isValidHost (url->getHost ()))
		return false;
	if (!connection->connect (url->getHost ().c_str (), url->getPort (), 6))
		return false;
	stream = connection;
	return true;
}

bool NUrlMsgHandler::close ()
{
	connection->disconnect ();
	bool wasOpen = stream != nullptr;
	stream = nullptr;
	return wasOpen;
}

void NUrlMsgHandler::cancel ()
{
	connection->cancel ();
}

FStream* NUrlMsgHandler::getStream () const
{
	return stream;
}

tresult NAddressLookupImp::queryInterface (const TUID _iid, void** obj)
{
	if (FUID (_iid) == INetAddressLookup::iid)
	{
		addRef ();
		*obj = static_cast<INetAddressLookup*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool NAddressLookupImp::collectLocalAddresses ()
{
	list.clear ();
	host.clear ();
	char8 name[128] = {};
	if (!SysSocket::hostName (name, sizeof (name)))
		return false;
	host = name;
	char8 found[NetWire::kMaxAddresses][16] = {};
	int32 count = SysSocket::resolveIPv4 (name, found, NetWire::kMaxAddresses);
	for (int32 i = 0; i < count; i++)
		list.push_back (found[i]);
	return count > 0;
}

tresult NAddressLookupImp::getLocalAddresses (const char8** addresses, int32 capacity, const char8** hostName)
{
	if (!addresses || capacity < 1)
		return kResultFalse;
	if (!enabled || !collectLocalAddresses ())
	{
		addresses[0] = nullptr;
		if (hostName)
			*hostName = nullptr;
		return kResultFalse;
	}
	int32 i = 0;
	for (; i < (int32)list.size () && i < capacity - 1; i++)
		addresses[i] = list[(size_t)i].c_str ();
	addresses[i] = nullptr;
	if (hostName)
		*hostName = host.c_str ();
	return kResultOk;
}
