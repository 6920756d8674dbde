/*
 * Implements a device that holds its ports in two lists, one for inputs and one for outputs, each
 * entry standing for one reference. Ports come in through addInput and addOutput, which take over
 * the caller's reference, and go out through removePort or the destructor, which share retire so
 * that connections and registry entry go before the reference does. Lookups by index, type or name
 * run through static helpers that take the list, so both directions follow the same rules. The
 * IConnector calls build on those lookups to pick the first port of the argument's direction.
 */
#include "ports/pdevice.h"

#include "components/fcomponentregistry.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ports/pport.h"
#include "ports/pportregistry.h"

#include <algorithm>
#include <cstring>

// A device has two FUnknown bases: its record hands out the FObject.
DEFINE_DEVICE_CLASS (PDevice, &PDeviceNode::metaClass, 0);

namespace {
constexpr const char8* kDefaultDeviceClass = "Device Class";

/** Disconnects a port the device gives up and takes it off the registry. */
void retire (PPort* port)
{
	// The caller still holds the list's reference here, so the port stays alive through both
	// steps.
	port->disconnectAll ();
	if (port->isRegistered ())
		PPortRegistry::instance ()->unregisterPort (port);
}
} // namespace

//------------------------------------------------------------------------
// PDevice
//------------------------------------------------------------------------

PDevice::PDevice (const char8* name, const char16* displayName) : PDeviceNode (name, displayName, nullptr)
{
}

// Ports are cloned, not shared, because a port has a single owner. The order is kept, so an index
// means the same port in both devices. This constructor does not put the clones on the registry.
PDevice::PDevice (const PDevice& other)
: PDeviceNode (other), IConnector (), deviceClass (other.deviceClass), componentClass (other.componentClass)
{
	for (PPort* port : other.inputs)
	{
		PPort* copy = port->clone ();
		copy->setOwner (this);
		inputs.push_back (copy);
	}
	for (PPort* port : other.outputs)
	{
		PPort* copy = port->clone ();
		copy->setOwner (this);
		outputs.push_back (copy);
	}
}

PDevice::~PDevice ()
{
	// Both lists are retired before the first release, so a link between two ports of this same
	// device is cut while both still exist.
	for (PPort* port : inputs)
		retire (port);
	for (PPort* port : outputs)
		retire (port);
	for (PPort* port : inputs)
	{
		// Somebody else may hold a reference and keep the port alive longer than the device, so
		// its owner pointer is cleared first.
		port->setOwner (nullptr);
		port->release ();
	}
	for (PPort* port : outputs)
	{
		port->setOwner (nullptr);
		port->release ();
	}
}

tresult PDevice::queryInterface (const TUID iid, void** obj)
{
	// The cast picks the IConnector base, which lies at another address than the FObject one. The
	// caller owes a release for the reference added here.
	if (IConnector::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IConnector*> (this);
		return kResultOk;
	}
	return PDeviceNode::queryInterface (iid, obj);
}

bool PDevice::addInput (PPort* port, bool registerPort)
{
	if (!port)
		return false;
	// The owner is set before the registration, so the registry meets a port that already belongs
	// to its device. A port must not be added twice: the destructor releases once for each entry.
	port->setOwner (this);
	inputs.push_back (port);
	if (registerPort)
		PPortRegistry::instance ()->registerPort (port);
	return true;
}

bool PDevice::addOutput (PPort* port, bool registerPort)
{
	if (!port)
		return false;
	port->setOwner (this);
	outputs.push_back (port);
	if (registerPort)
		PPortRegistry::instance ()->registerPort (port);
	return true;
}

bool PDevice::removePort (std::vector<PPort*>& list, PPort* port)
{
	// The pointer is only compared until it is found, so one whose port is already gone gets false
	// and is not dereferenced.
	auto it = std::find (list.begin (), list.end (), port);
	if (!port || it == list.end ())
		return false;
	retire (port);
	list.erase (it);
	port->setOwner (nullptr);
	// This may destroy the port, so nothing touches it afterwards.
	port->release ();
	return true;
}

bool PDevice::removeInput (PPort* port)
{
	return removePort (inputs, port);
}

bool PDevice::removeOutput (PPort* port)
{
	return removePort (outputs, port);
}

int32 PDevice::countOf (const std::vector<PPort*>& list, const char8* type)
{
	if (!type)
		return static_cast<int32> (list.size ());
	return static_cast<int32> (std::count_if (list.begin (), list.end (), [type] (PPort* port) { return port->isType (type); }));
}

PPort* PDevice::portAt (const std::vector<PPort*>& list, int32 index, const char8* type)
{
	// A negative index would pass the upper bound test below and read before the list.
	if (index < 0)
		return nullptr;
	if (!type)
		return index < static_cast<int32> (list.size ()) ? list[index] : nullptr;
	// The index counts down on matching ports only. With audio, midi, audio, midi, midi, index 2
	// of "midi" drops to 1 at position 1, to 0 at position 3 and returns position 4.
	for (PPort* port : list)
		if (port->isType (type) && index-- == 0)
			return port;
	return nullptr;
}

PPort* PDevice::findByName (const std::vector<PPort*>& list, const ConstString& portName)
{
	for (PPort* port : list)
		if (port->getName ().compare (portName) == 0)
			return port;
	return nullptr;
}

int32 PDevice::countInputs (const char8* type) const
{
	return countOf (inputs, type);
}

int32 PDevice::countOutputs (const char8* type) const
{
	return countOf (outputs, type);
}

PPort* PDevice::getInput (int32 index, const char8* type) const
{
	return portAt (inputs, index, type);
}

PPort* PDevice::getOutput (int32 index, const char8* type) const
{
	return portAt (outputs, index, type);
}

PPort* PDevice::findInputByName (const ConstString& portName) const
{
	return findByName (inputs, portName);
}

PPort* PDevice::findOutputByName (const ConstString& portName) const
{
	return findByName (outputs, portName);
}

PPort* PDevice::findPort (const char8* deviceName, const ConstString& portName, bool input) const
{
	if (deviceName && std::strcmp (deviceName, getName ()) != 0)
		return nullptr;
	return input ? findInputByName (portName) : findOutputByName (portName);
}

bool PDevice::collectConnections (PPort* port, std::vector<PPort*>& list)
{
	if (!port)
		return false;
	// The list is not cleared, so several ports can be gathered in one, and its entries carry no
	// references of their own. A port without connections still gives true.
	for (int32 i = 0; i < port->countConnections (); i++)
		list.push_back (port->getConnection (i));
	return true;
}

bool PDevice::collectInputConnections (int32 index, std::vector<PPort*>& list) const
{
	return collectConnections (getInput (index), list);
}

bool PDevice::collectOutputConnections (int32 index, std::vector<PPort*>& list) const
{
	return collectConnections (getOutput (index), list);
}

bool PDevice::openPorts ()
{
	for (PPort* port : outputs)
		port->open ();
	for (PPort* port : inputs)
		port->open ();
	return true;
}

bool PDevice::closePorts ()
{
	for (PPort* port : outputs)
		port->close ();
	for (PPort* port : inputs)
		port->close ();
	return true;
}

bool PDevice::reopenPorts ()
{
	closePorts ();
	openPorts ();
	portsReopened ();
	return true;
}

void PDevice::disconnectAllPorts ()
{
	for (PPort* port : inputs)
		port->disconnectAll ();
	for (PPort* port : outputs)
		port->disconnectAll ();
}

int32 PDevice::connect (FUnknown* unknown)
{
	if (!unknown)
	{
		disconnectAllPorts ();
		return kResultOk;
	}
	PPort* port = PPort::fromUnknown (unknown);
	if (!port)
		return kInvalidArgument;
	PPort* own = port->isInput () ? getInput (0) : getOutput (0);
	if (!own)
		return kOutOfMemory;
	if (!own->isType (port->getType ()))
		return kInvalidArgument;
	// All checks come before this line, so a refused port leaves the present connections as they
	// are.
	own->disconnectAll ();
	own->connect (port);
	return kResultOk;
}

bool PDevice::isConnected (FUnknown* unknown)
{
	PPort* port = PPort::fromUnknown (unknown);
	if (!port)
		return false;
	PPort* own = port->isInput () ? getInput (0) : getOutput (0);
	return own && PPort::isConnectedTo (own, port);
}

CmObject* PDevice::createView (int32 kind)
{
	// Other kinds end here: unlike the node's version, a device does not pass the request on to
	// its parent.
	if (kind != kSetupViewKind)
		return nullptr;
	FObject* view = FComponentRegistry::instance ()->createInstanceAs (CmObject::kFClassName, static_cast<FObject*> (this),
	                                                                   getClassName (), "Setup");
	return FCast<CmObject> (view); // the creation reference passes to the caller
}

void PDevice::setLocked (bool on, int32 kind)
{
	// The node part runs first, so the flag is set and the children are locked before a MIDI peer
	// hears of it.
	PDeviceNode::setLocked (on, kind);
	if (kind != 1 || countInputs ("midi") == 0)
		return;
	auto message = adoptPtr (new FMessage ("SetFreezeLock"));
	message->setInt ("State", on ? 1 : 0);
	message->setObject ("Device", this, false);
	for (int32 i = 0; i < countInputs ("midi"); i++)
		if (PPort* port = getInput (i, "midi"))
			port->sendMessage (message.get ());
}

const char8* PDevice::getDeviceClassText () const
{
	return deviceClass.isEmpty () ? kDefaultDeviceClass : const_cast<FString&> (deviceClass).text8 ();
}

void PDevice::setDeviceClass (const char8* text)
{
	// The default text is stored as empty, so setting it and clearing the class lead to the same
	// state.
	if (text && std::strcmp (text, kDefaultDeviceClass) == 0)
		deviceClass.remove ();
	else if (text)
		deviceClass.assign (text);
	else
		deviceClass.remove ();
}

bool PDevice::resetDevice ()
{
	closePorts ();
	// The result is kept aside because initDefaults runs whether or not the ports opened.
	const bool opened = openPorts ();
	initDefaults ();
	return opened;
}
