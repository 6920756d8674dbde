/*
 * Keeps the list of registered ports and, for ports that are described but absent, alias ports
 * that hold their connections. An alias port stands in both ports and aliasPorts, and both must
 * change together. Changes to the port list are announced through notifyPortChange(), as a posted
 * change and as a direct call to the listeners. A stored ID is looked up among the registered
 * ports first, then among the project descriptors, which may lead to a matching port or an alias
 * port. When a port with an alias port's ID registers, it takes over the connections.
 */
#include "devices/ports/pportregistry.h"

#include "devices/ports/paliasport.h"
#include "devices/ports/pdevice.h"
#include "devices/ports/pport.h"
#include "devices/ports/pportdescriptor.h"
#include "devices/ports/pportquery.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "storage/fattributes.h"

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
	FMessenger::instance ()->removeMessages (this);
	clearProjectDescriptors ();
	// Ports can outlive the registry, so none may go on claiming to be registered.
	for (PPort* port : ports)
		port->setFlag (PPort::kRegistered, false);
}

void PPortRegistry::portDestroyed (PPort* port)
{
	auto it = std::find (ports.begin (), ports.end (), port);
	if (it == ports.end ())
		return;
	ports.erase (it);
	// The port is on its way out, so listeners get null and not a pointer to it.
	notifyPortChange (nullptr, kPortsChanged);
}

bool PPortRegistry::registerPort (PPort* port)
{
	if (!port || port->isRegistered ())
		return false;
	port->setFlag (PPort::kRegistered, true);
	port->assignUniqueId ();
	PPortID id;
	// The handover comes before the port is listed and announced, so listeners hear of it when the
	// handover is over.
	if (port->getPortID (id))
		if (PAliasPort* alias = findAliasPort (id))
			port->takeConnectionsFrom (alias); // the alias port goes once it is checked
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
	// Done whether or not the port is registered: an unregistered port loses its connections too,
	// and the answer is then kResultFalse.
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
	// Matches are appended to what the caller passed in, so a list that was not empty before gives
	// true even when nothing new matched.
	return !list.empty ();
}

bool PPortRegistry::isDeviceNameInUse (const char8* deviceName) const
{
	if (!deviceName)
		return false;
	String own;
	// An alias port only stands in for a port, so its device name does not count as in use.
	for (PPort* port : ports)
		if (!port->isKind ("alias") && port->getDeviceName (own) && std::strcmp (own.text8 (), deviceName) == 0)
			return true;
	return false;
}

void PPortRegistry::notifyPortChange (PPort* port, int32 code)
{
	postChange (code);
	// The loop runs over a copy, so a listener may add or remove listeners from within
	// portChanged() without upsetting it.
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
	// One call takes out one entry; a listener that was added twice must be removed twice.
	auto it = std::find (listeners.begin (), listeners.end (), listener);
	if (it != listeners.end ())
		listeners.erase (it);
}

//------------------------------------------------------------------------
// Alias ports
//------------------------------------------------------------------------

PAliasPort* PPortRegistry::findAliasPort (const ConstString& id) const
{
	for (PAliasPort* alias : aliasPorts)
		if (alias->getDescriptor ()->id.compare (id) == 0)
			return alias;
	return nullptr;
}

// Does the registering itself and not through registerPort(), which would look for an alias port
// to replace. The reference from new stays with the registry until removeAliasPort() releases it.
PAliasPort* PPortRegistry::createAliasPort (PPortDescriptor* descriptor)
{
	if (!descriptor)
		return nullptr;
	auto* alias = new PAliasPort (descriptor);
	alias->setFlag (PPort::kRegistered, true);
	alias->assignUniqueId ();
	ports.push_back (alias);
	aliasPorts.push_back (alias);
	notifyPortChange (alias, kPortsChanged);
	return alias;
}

PAliasPort* PPortRegistry::substituteAliasPort (PPort* port, bool moveConnections)
{
	PPortID id;
	if (!port || !port->getPortID (id))
		return nullptr;
	// An alias port that already has this ID is used again, so repeated calls for one port do not
	// pile up alias ports.
	PAliasPort* alias = findAliasPort (id);
	if (!alias)
	{
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		descriptor->setFromPort (port);
		alias = createAliasPort (descriptor.get ());
	}
	if (moveConnections)
		alias->takeConnectionsFrom (port);
	return alias;
}

void PPortRegistry::removeAliasPort (PAliasPort* alias)
{
	auto it = std::find (aliasPorts.begin (), aliasPorts.end (), alias);
	if (it == aliasPorts.end ())
		return;
	// The alias port leaves both lists and loses its flag before the announcement, so listeners no
	// longer find it. The release comes last because the announcement still passes the pointer. An
	// alias port that is not listed has returned above, so a second call does not release twice.
	aliasPorts.erase (it);
	auto listed = std::find (ports.begin (), ports.end (), static_cast<PPort*> (alias));
	if (listed != ports.end ())
		ports.erase (listed);
	alias->setFlag (PPort::kRegistered, false);
	notifyPortChange (alias, kPortsChanged);
	alias->release ();
}

void PPortRegistry::removeAliasPortsOfDevice (PDevice* device)
{
	if (!device)
		return;
	String deviceName (device->getName ()), part;
	// Runs backwards and tests the index again each time, since disconnecting or announcing one
	// alias port may remove others. With five alias ports and i at 4, if three go in that step, 3
	// and 2 are skipped and the loop goes on at 1.
	for (int32 i = static_cast<int32> (aliasPorts.size ()) - 1; i >= 0; i--)
	{
		if (i >= static_cast<int32> (aliasPorts.size ()))
			continue;
		PAliasPort* alias = aliasPorts[i];
		portIDDevicePart (alias->getDescriptor ()->id, part);
		if (part.compare (deviceName) != 0)
			continue;
		alias->addRef (); // kept until the announcement is done
		alias->disconnectAll ();
		removeAliasPort (alias);
		alias->release ();
	}
}

void PPortRegistry::postCheckAliasPort (PAliasPort* port)
{
	auto* message = new FMessage ("CheckAliasPort");
	message->setObject ("Port", static_cast<FObject*> (port));
	FMessenger::instance ()->post (this, message); // takes the reference
}

int32 PPortRegistry::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("CheckAliasPort"))
		return 0;
	auto* port = FCast<PAliasPort> (message->getCmObject ("Port"));
	// Time has passed since the message was posted: the alias port may have been connected again
	// or removed, so both are tested now and not when posting.
	if (port && !port->isConnected () && std::find (aliasPorts.begin (), aliasPorts.end (), port) != aliasPorts.end ())
		removeAliasPort (port);
	return 1;
}

PPort* PPortRegistry::connectByDescription (PPort* port, PPortDescriptor* description)
{
	if (!port || !description || !isPortPath (description->id))
		return nullptr;
	// The target is a registered port if there is one, else an existing alias port, else a new one
	// made from the description. A connection that already exists counts as success.
	PPort* target = findPortByID (description->id);
	if (!target)
		target = findAliasPort (description->id);
	if (!target)
		target = createAliasPort (description);
	if (PPort::isConnectedTo (port, target))
		return target;
	if (port->connectBoth (target))
		return target;
	// A refused connection can leave an alias port that nothing uses, perhaps the one just made.
	// Its removal is left to the posted check.
	if (PAliasPort* alias = FCast<PAliasPort> (target); alias && !alias->isConnected ())
		postCheckAliasPort (alias);
	return nullptr;
}

void PPortRegistry::checkMissingPorts (bool showDialog, const char8* type)
{
	std::vector<PAliasPort*> missing;
	for (PAliasPort* alias : aliasPorts)
		if (alias->isConnected () && (!showDialog || alias->isVisible ()) && (!type || alias->isType (type)))
			missing.push_back (alias);
	if (showDialog)
		return; // no missing-ports dialog on this platform yet: the user keeps the alias ports
	for (auto it = missing.rbegin (); it != missing.rend (); ++it)
	{
		// A copy again, because moving connections may change the list of ports during the loop.
		std::vector<PPort*> present (ports);
		for (PPort* port : present)
			if (!FCast<PAliasPort> (port) && (*it)->getDescriptor ()->matches (port))
				port->takeConnectionsFrom (*it);
	}
}

//------------------------------------------------------------------------
// Resolving stored IDs
//------------------------------------------------------------------------

PPort* PPortRegistry::findOrResolvePort (const ConstString& id)
{
	if (PPort* port = findPortByID (id))
		return port;
	return resolvePort (id);
}

PPort* PPortRegistry::resolvePort (const ConstString& id)
{
	// The first descriptor with this ID decides, and without one the answer is null. This is more
	// than a lookup: it can create an alias port and so announce a change.
	for (PPortDescriptor* descriptor : projectDescriptors)
	{
		if (descriptor->id.compare (id) != 0)
			continue;
		// For this subtype a visible port that fits the description is preferred to an alias port,
		// even if its ID differs. Other subtypes go straight to the alias port.
		if (descriptor->subtype.compare (ConstString ("system")) == 0)
			if (PPort* port = findBestPortForDescriptor (*descriptor))
				return port;
		if (PAliasPort* alias = findAliasPort (id))
			return alias;
		return createAliasPort (descriptor);
	}
	return nullptr;
}

PPort* PPortRegistry::findBestPortForDescriptor (const PPortDescriptor& descriptor) const
{
	// The first match in list order wins; there is no ranking among several.
	for (PPort* port : ports)
		if (port->isVisible () && descriptor.matches (port))
			return port;
	return nullptr;
}

void PPortRegistry::storeProjectDescriptors (FAttributes& attributes)
{
	for (PPort* port : ports)
	{
		if (!port->isConnected () || port->isKind ("merged") || port->isKind ("alias"))
			continue;
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		descriptor->setFromPort (port);
		attributes.storeObjectInSubList ("PortDescriptors", descriptor.get (), true);
	}
}

void PPortRegistry::loadProjectDescriptors (FAttributes& attributes)
{
	clearProjectDescriptors ();
	attributes.resetList ("PortDescriptors");
	// The count is only an upper limit. A failed load ends the loop, drops the descriptor in hand
	// and keeps those read before it.
	for (int32 i = attributes.countList ("PortDescriptors"); i > 0; i--)
	{
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		if (!attributes.loadNextFromSubList ("PortDescriptors", descriptor.get ()))
			break;
		projectDescriptors.push_back (descriptor.detach ());
	}
	attributes.resetList ("PortDescriptors");
}

void PPortRegistry::clearProjectDescriptors ()
{
	// Gives back the references that loadProjectDescriptors() detached into the list.
	for (PPortDescriptor* descriptor : projectDescriptors)
		descriptor->release ();
	projectDescriptors.clear ();
}
