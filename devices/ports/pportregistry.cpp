#include "devices/ports/pportregistry.h"

#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportquery.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (PPortRegistry, &CmObject::metaClass, 0);

PPortRegistry* PPortRegistry::instance ()
{
	// Made once and kept to the end of the process, so ports that go during
	// the exit never reach a registry that is already gone.
	static PPortRegistry* registry = new PPortRegistry;
	return registry;
}

PPortRegistry::~PPortRegistry ()
{
	for (PPort* port : ports)
		port->setFlag (PPort::kRegistered, false);
}

void PPortRegistry::portDestroyed (PPort* port)
{
	auto it = std::find (ports.begin (), ports.end (), port);
	if (it == ports.end ())
		return;
	ports.erase (it);
	notifyPortChange (nullptr, kPortsChanged);
}

bool PPortRegistry::registerPort (PPort* port)
{
	if (!port || port->isRegistered ())
		return false;
	port->setFlag (PPort::kRegistered, true);
	port->assignUniqueId ();
	ports.push_back (port);
	notifyPortChange (port, kPortsChanged);
	return true;
}

bool PPortRegistry::unregisterPort (PPort* port)
{
	if (!port || !port->isRegistered ())
		return false;
	port->setFlag (PPort::kRegistered, false);
	auto it = std::find (ports.begin (), ports.end (), port);
	if (it != ports.end ())
		ports.erase (it);
	notifyPortChange (port, kPortsChanged);
	return true;
}

int32 PPortRegistry::releasePort (FUnknown* unknown)
{
	PPort* port = PPort::fromUnknown (unknown);
	if (!port)
		return kInvalidArgument;
	port->disconnectAll ();
	return unregisterPort (port) ? kResultOk : kResultFalse;
}

PPort* PPortRegistry::portAt (int32 index) const
{
	return index >= 0 && index < countPorts () ? ports[index] : nullptr;
}

IPort* PPortRegistry::getPort (int32 index) const
{
	PPort* port = portAt (index);
	return port ? static_cast<IPort*> (port) : nullptr;
}

PPort* PPortRegistry::findPortByNumber (int32 number) const
{
	for (PPort* port : ports)
		if (port->getUniqueId () == number)
			return port;
	return nullptr;
}

PPort* PPortRegistry::findPortByID (const ConstString& id) const
{
	if (id.isEmpty ())
		return nullptr;
	PPortID own;
	for (PPort* port : ports)
		if (port->getPortID (own) && own.compare (id) == 0)
			return port;
	return nullptr;
}

IPort* PPortRegistry::findPort (const char8* id) const
{
	PPort* port = id ? findPortByID (ConstString (id)) : nullptr;
	return port ? static_cast<IPort*> (port) : nullptr;
}

bool PPortRegistry::collectMatchingPorts (const PPortQuery& query, std::vector<PPort*>& list) const
{
	for (PPort* port : ports)
		if (query.matches (port))
			list.push_back (port);
	return !list.empty ();
}

bool PPortRegistry::isDeviceNameInUse (const char8* deviceName) const
{
	if (!deviceName)
		return false;
	String own;
	for (PPort* port : ports)
		if (!port->isKind ("alias") && port->getDeviceName (own) && std::strcmp (own.text8 (), deviceName) == 0)
			return true;
	return false;
}

void PPortRegistry::notifyPortChange (PPort* port, int32 code)
{
	postChange (code);
	std::vector<IPortRegistryNotification*> current (listeners);
	for (IPortRegistryNotification* listener : current)
		listener->portChanged (port ? static_cast<IPort*> (port) : nullptr, code);
}

void PPortRegistry::addListener (IPortRegistryNotification* listener)
{
	if (listener)
		listeners.push_back (listener);
}

void PPortRegistry::removeListener (IPortRegistryNotification* listener)
{
	auto it = std::find (listeners.begin (), listeners.end (), listener);
	if (it != listeners.end ())
		listeners.erase (it);
}
