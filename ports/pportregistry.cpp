/*
 * Keeps the list of registered ports and finds, remembers and restores ports by their ID. A port
 * that joins takes over the connections of the alias port holding its place, and a system port
 * also gets its remembered settings back. When a stored ID names no present port, the search goes
 * on through the ID mappings and the project's descriptors and may end in a new alias port, which
 * holds the connections meanwhile. Changes to the list are announced to the port choices, as a
 * posted change and to the listeners. Settings and mappings are read from the port setup file at
 * startup and written along with the defaults.
 */
#include "ports/pportregistry.h"

#include "ports/paliasport.h"
#include "ports/pdevice.h"
#include "ports/pport.h"
#include "ports/pportdescriptor.h"
#include "ports/pportquery.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/istringresult.h"
#include "core/onetimeprocedure.h"
#include "objects/cmcontainer.h"
#include "objects/cmiterator.h"
#include "objects/cmstring.h"
#include "ports/mtrackconnection.h"
#include "storage/attributefiles.h"
#include "storage/fattributes.h"

#include <algorithm>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (PPortRegistry, &CmObject::metaClass, 0);
DEFINE_FCLASS (PPortIDMapping, &CmObject::metaClass, 0);

namespace {

constexpr const char16* kPortSetupFile = u"Port Setup";
constexpr const char8* kPortSetupRoot = "PortSetup";

FUnknown* createRegistryFace ()
{
	return static_cast<IPortRegistry2*> (PPortRegistry::instance ());
}

// Creating an object of either interface ID gives the one registry.
MetaClass registryRecord (nullptr, createRegistryFace, IPortRegistry::iid.toTUID (), nullptr, 0);
MetaClass registry2Record (nullptr, createRegistryFace, IPortRegistry2::iid.toTUID (), nullptr, 0);

// Null means that no callback is installed, and the code tests for it before calling. The context
// is handed to the dialog as it was given.
PPortRegistry::MissingPortsDialog missingPortsDialog = nullptr;
void* missingPortsContext = nullptr;
PPortRegistry::PortChoiceNotifier portChoiceNotifier = nullptr;

bool sameID (const ConstString& a, const ConstString& b)
{
	return a.compare (b) == 0;
}

/** The "ID" text of a settings set when it is a port ID. */
bool settingsID (FAttributes& settings, String& id)
{
	// Loading and saving both go through this test, so a set without a port ID neither comes in
	// from the file nor goes out to it.
	return settings.getString ("ID", id) && isPortPath (id);
}

void savePortSetupHook ()
{
	PPortRegistry::instance ()->savePortSetup ();
}

} // namespace

// The port setup is read before the device layer registers its ports (its
// hook runs at 25), so that they come up with the user's names; it is written
// whenever the defaults are.
ONE_TIME_STARTUP (loadPortSetupHook, "PPortRegistry", 0)
{
	PPortRegistry::instance ()->loadPortSetup ();
	// Added only after the load: a save that ran on a registry still without settings and mappings
	// would find nothing to keep and remove the file.
	FDefaultPool::addSaveHook (savePortSetupHook);
	return true;
}

//------------------------------------------------------------------------
// PPortIDMapping
//------------------------------------------------------------------------

PPortIDMapping::PPortIDMapping (const ConstString& source, const ConstString& destination)
{
	sourceID.assign (source);
	destinationID.assign (destination);
}

bool PPortIDMapping::storeAttributes (FAttributes& attributes)
{
	String source (sourceID), destination (destinationID);
	attributes.setText16 ("SourceID", source.text16 ());
	attributes.setText16 ("DestID", destination.text16 ());
	return true;
}

bool PPortIDMapping::loadAttributes (FAttributes& attributes)
{
	String source, destination;
	// Both ends must be port IDs, and they are read into locals first, so a failed load leaves the
	// mapping as it was. applyPortSetup then drops it.
	if (!attributes.getString ("SourceID", source) || !attributes.getString ("DestID", destination) ||
	    !isPortPath (source) || !isPortPath (destination))
		return false;
	sourceID.assign (source);
	destinationID.assign (destination);
	return true;
}

//------------------------------------------------------------------------
// PPortRegistry
//------------------------------------------------------------------------

PPortRegistry* PPortRegistry::instance ()
{
	// Made once and kept to the end of the process, so ports that go during
	// the exit never reach a registry that is already gone.
	static PPortRegistry* registry = new PPortRegistry;
	return registry;
}

PPortRegistry::~PPortRegistry ()
{
	// Posted alias checks are addressed to this object; they are taken back first so that none is
	// delivered after it is gone.
	FMessenger::instance ()->removeMessages (static_cast<FObject*> (this));
	clearProjectDescriptors ();
	clearPortSetup ();
	for (PPort* port : ports)
		port->setFlag (PPort::kRegistered, false);
}

tresult PPortRegistry::queryInterface (const TUID iid, void** obj)
{
	if (IPortRegistry::iid.equals (iid) || IPortRegistry2::iid.equals (iid))
	{
		*obj = static_cast<IPortRegistry2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

void PPortRegistry::setMissingPortsDialog (MissingPortsDialog dialog, void* context)
{
	missingPortsDialog = dialog;
	missingPortsContext = context;
}

void PPortRegistry::portDestroyed (PPort* port)
{
	// Only the address is compared here, as the port is on its way out. For the same reason the
	// announcement carries null instead of the port, and no settings are stored.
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
	PPortID id;
	if (port->getPortID (id))
	{
		if (PAliasPort* alias = findAliasPort (id))
			port->takeConnectionsFrom (alias); // the alias port goes once it is checked
		// Settings are applied before the port is listed and announced, so listeners meet it with
		// the user's settings in place. Only system ports have them, as in unregisterPort and
		// savePortSetup.
		if (port->isKind ("system"))
			if (FAttributes* settings = findPortSettings (id))
				port->loadSettings (*settings);
	}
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
	// Taken while the port can still be asked. This only updates the set in memory; savePortSetup
	// writes the file.
	if (port->isKind ("system"))
		storePortSettings (port);
	notifyPortChange (port, kPortsChanged);
	return true;
}

tresult PPortRegistry::makePortID (IStringResult* result, const char8* deviceName, const char8* portName,
                                   bool isInput)
{
	if (!result)
		return kInvalidArgument;
	String id;
	buildPortID (id, isInput, deviceName, portName);
	result->assignText (id.text8 ());
	return kResultOk;
}

tresult PPortRegistry::releasePort (FUnknown* unknown)
{
	PPort* port = PPort::fromUnknown (unknown);
	if (!port)
		return kInvalidArgument;
	// Connections are cut even when the port turns out not to be registered, in which case the
	// result is kResultFalse.
	port->disconnectAll ();
	return unregisterPort (port) ? kResultOk : kResultFalse;
}

PPort* PPortRegistry::portAt (int32 index) const
{
	return index >= 0 && index < static_cast<int32> (ports.size ()) ? ports[index] : nullptr;
}

IPort* PPortRegistry::getPort (int32 index)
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

IPort* PPortRegistry::findPort (const char8* id)
{
	// The plain lookup among the listed ports: unlike findOrResolvePort it follows no mapping and
	// makes no alias port.
	PPort* port = id ? findPortByID (ConstString (id)) : nullptr;
	return port ? static_cast<IPort*> (port) : nullptr;
}

bool PPortRegistry::collectMatchingPorts (const PPortQuery& query, std::vector<PPort*>& list) const
{
	for (PPort* port : ports)
		if (query.matches (port))
			list.push_back (port);
	// Ports are appended, so entries the list held before the call count for this result as well.
	return !list.empty ();
}

// Works like collectMatchingPorts, but each entry holds a reference, so the list stays usable if a
// port is released while the caller goes through it.
bool PPortRegistry::collectMatchingPortRefs (const PPortQuery& query, std::vector<IPtr<PPort>>& list) const
{
	for (PPort* port : ports)
		if (query.matches (port))
			list.push_back (IPtr<PPort>::share (port));
	return !list.empty ();
}

bool PPortRegistry::isDeviceNameInUse (const char8* deviceName) const
{
	if (!deviceName)
		return false;
	// Alias ports do not count: they can carry the name of a device that is absent, and that name
	// is to stay free for it.
	String own;
	for (PPort* port : ports)
		if (!port->isKind ("alias") && port->getDeviceName (own) && std::strcmp (own.text8 (), deviceName) == 0)
			return true;
	return false;
}

void PPortRegistry::notifyPortChange (PPort* port, int32 code)
{
	// The port choices first: their menus and texts follow the ports.
	if (portChoiceNotifier)
		portChoiceNotifier (port, code);
	postChange (code);
	// The calls run over a copy, so a listener may add or remove listeners without upsetting the
	// loop. One removed during the round is still called in it and has to stay alive until the
	// round ends.
	std::vector<IPortRegistryNotification*> current (listeners);
	for (IPortRegistryNotification* listener : current)
		listener->portChanged (port ? static_cast<IPort*> (port) : nullptr, code);
}

PPortRegistry::PortChoiceNotifier PPortRegistry::setPortChoiceNotifier (PortChoiceNotifier notifier)
{
	PortChoiceNotifier previous = portChoiceNotifier;
	portChoiceNotifier = notifier;
	// The previous notifier is returned so that the caller can pass calls on to it or put it back.
	return previous;
}

void PPortRegistry::addListener (IPortRegistryNotification* listener)
{
	// A listener added twice is called twice, and removeListener takes out one entry at a time.
	if (listener)
		listeners.push_back (listener);
}

void PPortRegistry::removeListener (IPortRegistryNotification* listener)
{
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

PAliasPort* PPortRegistry::createAliasPort (PPortDescriptor* descriptor)
{
	if (!descriptor)
		return nullptr;
	// The alias port is listed directly instead of through registerPort, which would look for an
	// alias port to take over from. It goes into both ports and aliasPorts, and the reference made
	// here is the one removeAliasPort releases. An existing alias port with the same ID is not
	// noticed, so callers ask findAliasPort first.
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
	PAliasPort* alias = findAliasPort (id);
	if (!alias)
	{
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		descriptor->setFromPort (port);
		alias = createAliasPort (descriptor.get ());
	}
	// A new alias port has already been announced by now, so a listener called from
	// createAliasPort still finds the connections on the old port.
	if (moveConnections)
		alias->takeConnectionsFrom (port);
	return alias;
}

void PPortRegistry::removeAliasPort (PAliasPort* alias)
{
	// Membership in aliasPorts stands for the registry's reference: a second call for the same
	// port ends here and does not release it again.
	auto it = std::find (aliasPorts.begin (), aliasPorts.end (), alias);
	if (it == aliasPorts.end ())
		return;
	aliasPorts.erase (it);
	auto listed = std::find (ports.begin (), ports.end (), static_cast<PPort*> (alias));
	if (listed != ports.end ())
		ports.erase (listed);
	alias->setFlag (PPort::kRegistered, false);
	// Announced after leaving both lists but before the release, so listeners see the final lists
	// and still get a live object.
	notifyPortChange (alias, kPortsChanged);
	alias->release ();
}

void PPortRegistry::removeAliasPortsOfDevice (PDevice* device)
{
	if (!device)
		return;
	String deviceName (device->getName ()), part;
	for (int32 i = static_cast<int32> (aliasPorts.size ()) - 1; i >= 0; i--)
	{
		// Disconnecting and announcing reach other code that may remove further alias ports, so
		// the index is tested again. If two of five go at i = 4, three are left: i = 3 is skipped
		// and i = 2 is valid again.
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
	// The check is posted instead of done at once, because the caller may still be working with
	// the alias port. If it is connected again by the time handleMessage runs, it stays.
	auto* message = new FMessage ("CheckAliasPort");
	message->setObject ("Port", static_cast<FObject*> (port));
	FMessenger::instance ()->post (static_cast<FObject*> (this), message); // takes the reference
}

int32 PPortRegistry::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("CheckAliasPort"))
		return 0;
	auto* port = FCast<PAliasPort> (message->getCmObject ("Port"));
	// Much can have happened since the message was posted: the port may have found a connection or
	// been removed already. With several messages for one port, only the first can remove it. The
	// message counts as handled in any case.
	if (port && !port->isConnected () && std::find (aliasPorts.begin (), aliasPorts.end (), port) != aliasPorts.end ())
		removeAliasPort (port);
	return 1;
}

PPort* PPortRegistry::connectByDescription (PPort* port, PPortDescriptor* description)
{
	if (!port || !description || !isPortPath (description->id))
		return nullptr;
	// A present port is preferred, then an alias port already made for the ID, and only then a new
	// one from the description.
	PPort* target = findPortByID (description->id);
	if (!target)
		target = findAliasPort (description->id);
	if (!target)
		target = createAliasPort (description);
	if (PPort::isConnectedTo (port, target))
		return target;
	if (port->connectBoth (target))
		return target;
	// The connection was refused. An alias port left without any connection has no use, so it is
	// put up for removal; one that others are connected to stays.
	if (PAliasPort* alias = FCast<PAliasPort> (target); alias && !alias->isConnected ())
		postCheckAliasPort (alias);
	return nullptr;
}

void PPortRegistry::checkMissingPorts (bool showDialog, const char8* type)
{
	// Only connected alias ports count as missing, since the others hold nothing to restore. For
	// the dialog, hidden ones are left out as well.
	std::vector<PAliasPort*> missing;
	for (PAliasPort* alias : aliasPorts)
		if (alias->isConnected () && (!showDialog || alias->isVisible ()) && (!type || alias->isType (type)))
			missing.push_back (alias);
	if (missing.empty ())
		return;
	if (showDialog)
	{
		if (missingPortsDialog)
		{
			// The dialog may move connections: the alias ports stay listed
			// (their removal is posted) while it runs.
			missingPortsDialog (missingPortsContext, missing);
		}
		return;
	}
	for (auto it = missing.rbegin (); it != missing.rend (); ++it)
	{
		// Taken anew for each alias port and as a copy, since moving connections can reach code
		// that changes the list. Only strict matches count here: a port that merely carries the
		// same speaker role does not take over.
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
	// A present port wins over any mapping, so a mapping only takes effect while its source is
	// missing.
	if (PPort* port = findPortByID (id))
		return port;
	return resolvePort (id);
}

PPort* PPortRegistry::resolvePort (const ConstString& id)
{
	// Mappings come before the project's descriptors, so a mapped port that is present is used
	// even if a descriptor would lead elsewhere.
	if (PPort* mapped = findMappedPort (id))
		return mapped;
	for (PPortDescriptor* descriptor : projectDescriptors)
	{
		// The first descriptor with this ID decides, as each way on from here returns.
		if (descriptor->id.compare (id) != 0)
			continue;
		// Only a described system port is looked for among similar ports; other kinds go straight
		// to an alias port.
		if (descriptor->subtype.compare (ConstString ("system")) == 0)
			if (PPort* port = findBestPortForDescriptor (*descriptor))
				return port;
		if (PAliasPort* alias = findAliasPort (id))
			return alias;
		return createAliasPort (descriptor);
	}
	// Neither a mapping nor the project knows this ID, so there is no description to make an alias
	// port from. connectFromRecord then builds one from its record.
	return nullptr;
}

PPort* PPortRegistry::findBestPortForDescriptor (const PPortDescriptor& descriptor) const
{
	PPort* loose = nullptr;
	for (PPort* port : ports)
	{
		if (!port->isVisible ())
			continue;
		if (descriptor.matches (port))
			return port;
		if (descriptor.matches (port, true) &&
		    (!loose || port->getConnectionCount () < loose->getConnectionCount ()))
			loose = port;
	}
	return loose;
}

//------------------------------------------------------------------------
// ID mappings
//------------------------------------------------------------------------

void PPortRegistry::addIDMapping (const ConstString& source, const ConstString& destination)
{
	// A port is never mapped to itself.
	if (sameID (source, destination))
		return;
	// Only an identical pair is dropped. One source may have several destinations, but
	// findMappedPort follows the one added first: after A to B and then A to C, it goes to B.
	for (PPortIDMapping* mapping : mappings)
		if (sameID (mapping->sourceID, source) && sameID (mapping->destinationID, destination))
			return;
	mappings.push_back (new PPortIDMapping (source, destination));
}

PPort* PPortRegistry::findMappedPort (const ConstString& id) const
{
	// Mappings chain (A to B, and B, missing too, to C); the settings file
	// may hold any of them, so the walk is bounded by their count and ends
	// at an ID already passed (a loop) or at the ID asked for.
	std::vector<const PPortID*> passed;
	const ConstString* current = &id;
	// With A to B and B to C, and only C present, asking for A finds B missing in step 0 and
	// returns C in step 1.
	for (size_t step = 0; step <= mappings.size (); step++)
	{
		const PPortIDMapping* first = nullptr;
		for (PPortIDMapping* mapping : mappings)
			if (sameID (mapping->sourceID, *current))
			{
				first = mapping;
				break;
			}
		if (!first || sameID (first->destinationID, id))
			return nullptr;
		for (const PPortID* before : passed)
			if (sameID (*before, first->destinationID))
				return nullptr;
		if (PPort* port = findPortByID (first->destinationID))
			return port;
		// The walk keeps pointers into the mappings instead of copies, which holds because the
		// list does not change during it.
		passed.push_back (&first->destinationID);
		current = &first->destinationID;
	}
	return nullptr;
}

const PPortIDMapping* PPortRegistry::mappingAt (int32 index) const
{
	return index >= 0 && index < countIDMappings () ? mappings[index] : nullptr;
}

//------------------------------------------------------------------------
// Remembered port settings and the port setup file
//------------------------------------------------------------------------

FAttributes* PPortRegistry::findPortSettings (const ConstString& id) const
{
	String own;
	for (FAttributes* settings : portSettings)
		if (settings->getString ("ID", own) && sameID (own, id))
			return settings;
	return nullptr;
}

void PPortRegistry::storePortSettings (PPort* port)
{
	PPortID id;
	if (!port || !port->getPortID (id))
		return;
	// An existing set is reused so that there is one per ID; findPortSettings stops at the first
	// and would never reach a second. It is cleared so that values the port no longer stores do
	// not linger.
	FAttributes* settings = findPortSettings (id);
	if (!settings)
	{
		settings = new FAttributes;
		portSettings.push_back (settings);
	}
	settings->clear ();
	settings->setString ("ID", id);
	port->storeSettings (*settings);
	// The set outlives the port, so it must hold its own copies of whatever the port put in.
	settings->makeOwnedCopies ();
}

// Both lists own a reference to each entry, given up here before the pointers are dropped.
void PPortRegistry::clearPortSetup ()
{
	for (FAttributes* settings : portSettings)
		settings->release ();
	portSettings.clear ();
	for (PPortIDMapping* mapping : mappings)
		mapping->release ();
	mappings.clear ();
}

void PPortRegistry::applyPortSetup (FAttributes& document)
{
	// The document replaces what is remembered and is not merged into it.
	clearPortSetup ();
	String id;
	document.resetList ("Settings");
	// The count is taken once and every entry uses up one turn, so a dropped entry does not end
	// the loop early.
	for (int32 i = document.countList ("Settings"); i > 0; i--)
	{
		auto settings = IPtr<FAttributes>::adopt (document.nextSubAttributes ("Settings"));
		// A settings entry is applied to whatever port carries its ID: one
		// without a port ID, or a second one for an ID, is dropped.
		if (!settings || !settingsID (*settings, id) || findPortSettings (id))
			continue;
		// The kept set is a copy with its own values, because loadPortSetup lets go of the
		// document once this returns.
		auto kept = IPtr<FAttributes>::adopt (new FAttributes (*settings));
		kept->makeOwnedCopies ();
		portSettings.push_back (kept.detach ());
	}
	document.resetList ("Settings");
	document.resetList ("Mappings");
	for (int32 i = document.countList ("Mappings"); i > 0; i--)
	{
		auto mapping = IPtr<PPortIDMapping>::adopt (new PPortIDMapping);
		// A mapping that does not load is released by its pointer at the end of the turn; detach
		// hands a good one over to the list.
		if (document.loadNextFromSubList ("Mappings", mapping.get ()))
			mappings.push_back (mapping.detach ());
	}
	document.resetList ("Mappings");
}

bool PPortRegistry::makePortSetup (FAttributes& document)
{
	String id;
	bool any = false;
	for (FAttributes* settings : portSettings)
	{
		// A set that holds nothing but its ID keeps nothing worth a file.
		if (settings->countAttributes () <= 1 || !settingsID (*settings, id))
			continue;
		// The document gets a copy to own, and the registry keeps its set for later saves.
		auto copy = IPtr<FAttributes>::adopt (new FAttributes (*settings));
		copy->makeOwnedCopies ();
		document.addSubAttributes ("Settings", copy.detach ());
		any = true;
	}
	for (PPortIDMapping* mapping : mappings)
		any = document.storeObjectInSubList ("Mappings", mapping, true) || any;
	return any;
}

bool PPortRegistry::loadPortSetup ()
{
	auto document = IPtr<FAttributes>::adopt (new FAttributes);
	// Without a readable file the remembered settings and mappings stay untouched, as
	// applyPortSetup is what clears them.
	if (!loadAttributeSetFile (kPortSetupFile, kPortSetupRoot, *document))
		return false;
	applyPortSetup (*document);
	return true;
}

bool PPortRegistry::savePortSetup ()
{
	// Settings are otherwise only taken when a port leaves, so those of the present system ports
	// are brought up to date first. Sets of absent ports are written as they were last remembered.
	for (PPort* port : ports)
		if (port->isKind ("system"))
			storePortSettings (port);
	auto document = IPtr<FAttributes>::adopt (new FAttributes);
	if (!makePortSetup (*document))
	{
		// Nothing is left to keep, so the file goes; an old one would bring its settings back at
		// the next start. This counts as success.
		removeAttributesFile (kPortSetupFile);
		return true;
	}
	return saveAttributeSetFile (kPortSetupFile, kPortSetupRoot, *document, false);
}

//------------------------------------------------------------------------
// Track connection records
//------------------------------------------------------------------------

bool PPortRegistry::describeConnection (PPort* port, MTrackConnection& record)
{
	// The record is reset first. A null port thus leaves a port record without names, which
	// connectFromRecord takes as nothing to connect. A port without a device name gives the same
	// record but returns false.
	record.type = MTrackConnection::kPort;
	record.setConnectedObject (nullptr);
	record.deviceName.remove ();
	record.portName.remove ();
	if (!port)
		return true;
	String device;
	if (!port->getDeviceName (device))
		return false;
	record.deviceName.assign (device);
	record.portName.assign (port->getName ());
	return true;
}

bool PPortRegistry::describeTrackConnection (PPort* trackPort, MTrackConnection& record)
{
	return describeConnection (trackPort ? trackPort->getRegisteredConnection () : nullptr, record);
}

bool PPortRegistry::connectFromRecord (PPort* trackPort, const MTrackConnection& record)
{
	String id;
	// True also means that there was nothing to do: no track port, a record of another kind or one
	// without names.
	if (!trackPort || !portIDFromConnection (id, record, trackPort->isInput ()))
		return true;
	// Devices named by a path of the studio's tree are found there once the
	// studio keeps its devices here; until then the registry's own lookups.
	PPort* port = findPortByID (id);
	// From the surest to the weakest source: the port itself, then mappings and project
	// descriptors, and last an alias port made from the record alone.
	if (!port)
		port = resolvePort (id);
	if (!port)
	{
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		// The direction is the one the ID was built with, so the descriptor gets the same ID and
		// findAliasPort can find the alias port by it later. The record holds no type, so the
		// track port's is taken.
		descriptor->setFromConnection (record, trackPort->getType (), trackPort->isInput ());
		port = findAliasPort (id);
		if (!port)
			port = createAliasPort (descriptor.get ());
	}
	return port && (PPort::isConnectedTo (trackPort, port) || trackPort->connectBoth (port));
}

//------------------------------------------------------------------------
// Port lists in the defaults store
//------------------------------------------------------------------------

void PPortRegistry::storePortList (const std::vector<PPort*>& list, const char8* group, const char8* key)
{
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	PPortID id;
	for (PPort* port : list)
		if (port && port->getPortID (id))
			set->addString8 ("Ports", id.text8 ());
	// The pool gets the set even when no port gave an ID; loadPortList then reads it as an empty
	// list.
	FDefaultPool::instance ().setObject (group, key, set.detach (), 0);
}

bool PPortRegistry::loadPortList (std::vector<PPort*>& list, const char8* group, const char8* key)
{
	auto take = [&] (const ConstString& id) {
		// IDs whose port is absent or hidden are passed over, so the list read can be shorter than
		// the one stored. Mappings are not followed here.
		PPort* port = findPortByID (id);
		if (port && port->isVisible ())
			list.push_back (port);
	};
	CmObject* stored = FDefaultPool::instance ().getObject (group, key, nullptr, 0);
	if (auto* set = FCast<FAttributes> (stored))
	{
		String id;
		set->resetList ("Ports");
		for (int32 i = set->countList ("Ports"); i > 0; i--)
			if (set->nextString ("Ports", id))
				take (id);
		set->resetList ("Ports");
	}
	else if (auto* older = FCast<CmContainer> (stored))
	{
		// Pairs of device and port names, each naming an output port.
		std::vector<String> names;
		CmIterator* it = older->newIterator ();
		while (CmObject* element = it ? it->next () : nullptr)
		{
			// The entry is added before the element's class is known: one that is no text leaves
			// an empty name, and the names after it keep their places in the pairs.
			names.emplace_back ();
			if (auto* text = FCast<CmString> (element))
				names.back ().assign (*text);
		}
		delete it;
		String id;
		// A last name without a partner is ignored: five names give the pairs 0/1 and 2/3.
		for (size_t i = 0; i + 1 < names.size (); i += 2)
			if (buildPortID (id, false, names[i].text8 (), names[i + 1].text8 ()))
				take (id);
	}
	return !list.empty ();
}

void PPortRegistry::storeProjectDescriptors (FAttributes& attributes)
{
	for (PPort* port : ports)
	{
		if (!port->isConnected () || port->isKind ("merged") || port->isKind ("alias"))
			continue;
		// Describes the port as it is now, so that resolvePort can look for it by ID, or make an
		// alias port for it, when it is missing at a later load.
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		descriptor->setFromPort (port);
		attributes.storeObjectInSubList ("PortDescriptors", descriptor.get (), true);
	}
}

void PPortRegistry::loadProjectDescriptors (FAttributes& attributes)
{
	// Descriptors of the project before must go even if this one brings none, or resolvePort would
	// still answer from them.
	clearProjectDescriptors ();
	attributes.resetList ("PortDescriptors");
	for (int32 i = attributes.countList ("PortDescriptors"); i > 0; i--)
	{
		// An entry that does not read (no port ID) is passed over: the
		// entries after it still describe their ports, whose connections
		// would be lost otherwise.
		auto descriptor = IPtr<PPortDescriptor>::adopt (new PPortDescriptor);
		if (attributes.loadNextFromSubList ("PortDescriptors", descriptor.get ()))
			projectDescriptors.push_back (descriptor.detach ());
	}
	attributes.resetList ("PortDescriptors");
}

void PPortRegistry::clearProjectDescriptors ()
{
	// Each entry holds the reference that loadProjectDescriptors detached into the list.
	for (PPortDescriptor* descriptor : projectDescriptors)
		descriptor->release ();
	projectDescriptors.clear ();
}
