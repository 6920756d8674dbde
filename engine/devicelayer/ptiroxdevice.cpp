/*
 * Turns the pins of an audio device into ports and keeps their connections when pins, or the whole
 * device, change. rebuildPorts matches ports to the present pins; each port holds a counted
 * reference to its pin and passes on its buffer and activity. The layer device is not counted and
 * may be null, so methods test it before use. When one device replaces another, adoptConnections
 * moves the connections over, and keepAliases parks the rest on hidden alias ports. rebuildPorts,
 * releasePins and the destructor hold a KpxDeviceBufferSwitch, because buses read the buffers of
 * the pins being exchanged.
 */
#include "engine/devicelayer/ptiroxdevice.h"

#include "engine/bus/kpxdevicebufferswitch.h"
#include "engine/devicelayer/ptiroxmanager.h"
#include "engine/devicelayer/testdevicedriver.h"
#include "engine/devicelayer/tirox.h"
#include "engine/devicelayer/tiroxpin.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "components/fdefaults.h"
#include "core/classfactory.h"
#include "core/fstring.h"
#include "ports/paliasport.h"
#include "ports/pportregistry.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fstream.h"

#include <algorithm>
#include <vector>

// Two and three FUnknown bases: the records hand out the FObject.
MetaClass PTiroxDevicePort::metaClass ("PTiroxDevicePort", nullptr, nullptr, &PPort::metaClass, 0);
MetaClass PTiroxDevice::metaClass (
    "PTiroxDevice", [] () -> FUnknown* { return static_cast<FObject*> (new PTiroxDevice); }, nullptr,
    &PDevice::metaClass, 0);

namespace {

constexpr uint32 kPortFlags = PPort::kMulti | PPort::kNoPurgePass;

/** The external-sync class: created by this ID where a module provides it. */
constexpr FUID kExternalSyncClassID {0x9A41C7E2, 0x5B0D4F38, 0xA61E92C4, 0x07D3B58F};

/** Switches an external-sync object and gives it the offset. */
class IExternalSync : public FUnknown
{
public:
	virtual void setOffset (int64 samples) = 0;
	virtual void setActive (bool on) = 0;
	/** The clock it drives (no reference added). */
	virtual FUnknown* getClock () = 0;

	static constexpr FUID iid {0x2F6E81A0, 0xC47B4D19, 0x9E35A07B, 0x61D8C2E4};

protected:
	// Protected and not virtual: nobody can delete an object through this interface, its life ends
	// by release () alone.
	~IExternalSync () = default;
};

// Answers a borrowed interface, or null for a null object or one that does not offer it. The
// pointer is good only while the caller's own reference to the object lasts.
IExternalSync* syncFace (FUnknown* object)
{
	IExternalSync* face = nullptr;
	if (!object || object->queryInterface (IExternalSync::iid.toTUID (), reinterpret_cast<void**> (&face)) != kResultOk)
		return nullptr;
	face->release (); // the object holds it
	return face;
}

/** The ports of a direction: 0 the device's outputs (capture pins), 1 its
 * inputs (playback pins). */
std::vector<PPort*> portsOf (const PDevice& device, int32 direction)
{
	// The list is a copy, so callers can add and remove ports of the device, or erase entries,
	// while they walk it.
	std::vector<PPort*> list;
	const int32 count = direction == 0 ? device.countOutputs () : device.countInputs ();
	for (int32 i = 0; i < count; i++)
		list.push_back (direction == 0 ? device.getOutput (i) : device.getInput (i));
	return list;
}

// Moves a port's connections to an alias port that the user does not see. An unconnected port has
// nothing to keep and gets no alias.
void substituteHidden (PPort* port)
{
	if (!port->isConnected ())
		return;
	if (PAliasPort* alias = PPortRegistry::instance ()->substituteAliasPort (port, true))
		alias->setVisible (false);
}

} // namespace

//------------------------------------------------------------------------
// PTiroxDevicePort
//------------------------------------------------------------------------

PTiroxDevicePort::PTiroxDevicePort (bool input, CmObject* owner, Tirox::IPin* pin)
: PPort (owner, pin ? pin->getName () : nullptr, (input ? uint32 (kInput) : 0u) | kPortFlags), pin (pin)
{
	if (!pin)
		return;
	pin->addRef ();
	String display (pin->getDisplayName ());
	// Only a display name that differs counts as a user name; otherwise the user name stays empty,
	// and adoptConnections does not pair the port by it.
	if (display.compare (name) != 0)
		userName.assign (display);
	systemName = display;
	updateActivity (); // inactive until something is connected
}

PTiroxDevicePort::PTiroxDevicePort (bool input, CmObject* owner, const char8* name)
: PPort (owner, name, (input ? uint32 (kInput) : 0u) | kPortFlags)
{
}

PTiroxDevicePort::PTiroxDevicePort (const PTiroxDevicePort& other)
: PPort (other), pin (other.pin), role (other.role), systemName (other.systemName)
{
	// Both ports release the pin in their destructors, so the copy needs a reference of its own.
	if (pin)
		pin->addRef ();
}

PTiroxDevicePort::~PTiroxDevicePort ()
{
	if (pin)
		pin->release ();
}

tresult PTiroxDevicePort::queryInterface (const TUID iid, void** obj)
{
	if (Tirox::IPin::iid.equals (iid))
		return Tirox::handOut (pin, obj);
	if (IAudioPort::iid.equals (iid))
	{
		// The caller receives a counted reference. The cast below is needed because IAudioPort is
		// a second base, whose address within the object is not that of PPort.
		addRef ();
		*obj = static_cast<IAudioPort*> (this);
		return kResultOk;
	}
	return PPort::queryInterface (iid, obj);
}

void PTiroxDevicePort::getSystemName (String& out) const
{
	if (systemName.isEmpty ())
		out.assign (name);
	else
		out.assign (systemName);
}

float* PTiroxDevicePort::getBuffer ()
{
	return pin ? pin->getBuffer () : nullptr;
}

// Finds the layer device through the owner, since the pin is not asked for latency. With an input
// latency of 128 and an output latency of 256, a capture port answers 128 and a playback port 256.
int32 PTiroxDevicePort::getLatency ()
{
	auto* device = FCast<PTiroxDevice> (getOwner ());
	Tirox::IDevice* layerDevice = device ? device->getLayerDevice () : nullptr;
	if (!layerDevice)
		return 0;
	int64 input = 0, output = 0;
	if (layerDevice->getLatencies (input, output) != kResultOk)
		return 0;
	// A capture port brings signals in: the input latency is its own.
	const int64 latency = isOutput () ? input : output;
	// Limits the 64-bit value before it is narrowed: -5 becomes 0, and 3000000000 becomes
	// 2147483647 instead of wrapping to a negative number.
	return static_cast<int32> (std::clamp<int64> (latency, 0, 0x7FFFFFFF));
}

const char8* PTiroxDevicePort::getRoleName ()
{
	return role == kNoRole ? nullptr : ASpeakerProperty (role).getKey ();
}

bool PTiroxDevicePort::setPin (Tirox::IPin* newPin)
{
	if (newPin == pin)
		return true;
	// A port keeps to pins of its own name: port "In 3" refuses a pin "In 4" and stays on the pin
	// it had. Null passes this test, which is how a port is unbound.
	if (newPin && name.compare (ConstString (newPin->getName ())) != 0)
		return false;
	if (newPin)
		newPin->addRef ();
	if (pin)
		pin->release ();
	pin = newPin;
	// A newly bound pin has not been told yet whether the port is in use. On unbinding there is no
	// pin to tell, and the port's inactive flag stays as it was.
	if (pin)
		updateActivity ();
	return true;
}

bool PTiroxDevicePort::getChannelIndex (int32& index)
{
	Tirox::IPinChannel* channel = nullptr;
	if (!pin || pin->queryInterface (Tirox::IPinChannel::iid.toTUID (), reinterpret_cast<void**> (&channel)) != kResultOk ||
	    !channel)
		return false;
	index = channel->getChannelIndex ();
	// The query added a reference, which is given back once the index is read. A negative index
	// counts as no channel.
	channel->release ();
	return index >= 0;
}

// Runs after each successful connect or disconnect, after a pin is bound and when a peer's
// activity changes, so that flag and pin agree. Without a pin the flag is left alone.
void PTiroxDevicePort::updateActivity ()
{
	if (!pin)
		return;
	const bool active = PPort::hasActiveConnection (this);
	setFlag (kInactive, !active);
	pin->setActive (active);
}

bool PTiroxDevicePort::connect (PPort* other)
{
	// The base class makes the connection first, because updateActivity looks at the connections
	// as they stand; a refused one changes nothing.
	if (!PPort::connect (other))
		return false;
	updateActivity ();
	return true;
}

bool PTiroxDevicePort::disconnect (PPort* other)
{
	if (!PPort::disconnect (other))
		return false;
	updateActivity ();
	return true;
}

bool PTiroxDevicePort::storeSettings (FAttributes& attributes)
{
	PPort::storeSettings (attributes);
	// The role is stored as text, not as its number. A port without a role writes no attribute,
	// and loadSettings then leaves the role it finds.
	if (const char8* key = getRoleName ())
		attributes.setText8 ("Role", key);
	return true;
}

bool PTiroxDevicePort::loadSettings (FAttributes& attributes)
{
	PPort::loadSettings (attributes);
	String key;
	if (attributes.getString ("Role", key))
	{
		ASpeakerProperty speaker;
		if (speaker.setTypeByKey (key.text8 ()))
			role = speaker.getType ();
	}
	return true;
}

// Reads every field before it changes the port, so a record that breaks off leaves role, user name
// and visibility as they were. The arrangement is loaded only to move the stream past it.
bool PTiroxDevicePort::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 unused = 0, storedRole = 0, flags = 0;
	if (!stream->readInt32 (unused))
		return false;
	auto arrangement = IPtr<ASpeakerArrangement>::adopt (new ASpeakerArrangement);
	String user;
	if (!arrangement->load (archive) || !stream->readInt32 (storedRole) || !stream->readInt32 (unused) ||
	    !readStringFromArchive (user, archive) || !stream->readInt32 (flags))
		return false;
	role = storedRole;
	setUserName (user.isEmpty () ? nullptr : user.text16 ());
	// Only bit 0 counts: flags of 5 show the port, flags of 4 hide it.
	setVisible ((flags & 1) != 0);
	return archive.checkStatus () == 0;
}

//------------------------------------------------------------------------
// PTiroxDevice
//------------------------------------------------------------------------

PTiroxDevice::PTiroxDevice (const char8* name, const char16* title, Tirox::IDevice* layerDevice)
: PDevice (name, title), layerDevice (layerDevice)
{
	if (layerDevice)
	{
		rebuildPorts (0);
		rebuildPorts (1);
	}
	// Comes after the ports are built, because an old settings block is read into them by index.
	loadSettings ();
}

PTiroxDevice::PTiroxDevice (const PTiroxDevice& other)
: PDevice (other),
  layerDevice (other.layerDevice),
  syncObject (other.syncObject),
  keepsAliases (other.keepsAliases),
  externallyClocked (other.externallyClocked)
{
	// The sync object is counted and released by both destructors; the layer device is copied as a
	// plain pointer because neither device owns it.
	if (syncObject)
		syncObject->addRef ();
}

PTiroxDevice::~PTiroxDevice ()
{
	// Buses still connected leave the pins before they go.
	KpxDeviceBufferSwitch held (this);
	if (syncObject)
		syncObject->release ();
	syncObject = nullptr;
	// Cleared before the ports are disconnected, so a port asked for its latency meanwhile answers
	// 0 and does not reach the layer. The pins themselves stay valid, as each port still holds its
	// own.
	layerDevice = nullptr;
	disconnectAllPorts ();
	// Index 0 is asked for each time, because every removal shortens the list.
	while (PPort* port = getInput (0))
		removeInput (port);
	while (PPort* port = getOutput (0))
		removeOutput (port);
	// Skipped after keepAliases, as the alias ports then hold connections that must outlive this
	// device.
	if (!keepsAliases)
		PPortRegistry::instance ()->removeAliasPortsOfDevice (this);
}

tresult PTiroxDevice::queryInterface (const TUID iid, void** obj)
{
	if (Tirox::IDevice::iid.equals (iid))
		return Tirox::handOut (layerDevice, obj);
	return PDevice::queryInterface (iid, obj);
}

void PTiroxDevice::rebuildPorts (int32 direction)
{
	if (!layerDevice)
		return;
	// Held before connections move to other ports or alias ports: the
	// buses read the pins bound afterwards, never one that is gone.
	KpxDeviceBufferSwitch held (this);
	// Starts with all ports of the direction. Each pin takes its port out of the list, and what is
	// left at the end has no pin any more.
	std::vector<PPort*> old = portsOf (*this, direction);
	std::vector<PTiroxDevicePort*> added;
	const int32 pins = layerDevice->countPins (direction);
	for (int32 i = 0; i < pins; i++)
	{
		Tirox::IPin* pin = layerDevice->getPin (direction, i);
		if (!pin)
			continue;
		// The pin object is tried first, then the name, as a reopened driver brings new pin
		// objects under the old names. Say the ports are "In 1", "In 2" and "In 3", and the pins
		// are now the same "In 1", a new object "In 3" and a new "In 4". Port "In 1" is kept, "In
		// 3" is rebound, "In 4" gets a new port and "In 2" leaves.
		auto kept = old.end ();
		for (auto it = old.begin (); it != old.end () && kept == old.end (); ++it)
			if (auto* port = FCast<PTiroxDevicePort> (*it); port && port->getPin () == pin)
				kept = it;
		for (auto it = old.begin (); it != old.end () && kept == old.end (); ++it)
			if (auto* port = FCast<PTiroxDevicePort> (*it);
			    port && port->getName ().compare (ConstString (pin->getName ())) == 0 && port->setPin (pin))
				kept = it;
		// Erased so that no second pin can claim the same port.
		if (kept != old.end ())
			old.erase (kept);
		else
			added.push_back (new PTiroxDevicePort (direction == 1, this, pin));
	}
	for (PPort* gone : old)
	{
		// Must come before the removal, while the port still has its connections to hand over.
		substituteHidden (gone);
		if (direction == 0)
			removeOutput (gone);
		else
			removeInput (gone);
	}
	for (PTiroxDevicePort* port : added)
		if (direction == 0)
			addOutput (port, true);
		else
			addInput (port, true);
}

void PTiroxDevice::rebuildAllPorts ()
{
	if (!layerDevice)
		return;
	KpxDeviceBufferSwitch held (this); // one stop for both directions
	rebuildPorts (0);
	rebuildPorts (1);
}

void PTiroxDevice::reset ()
{
	if (!layerDevice)
		return;
	auto* manager = FCast<PTiroxManager> (getParent ());
	// The layer is reached through the parent manager. A device without that parent skips the
	// layer's reset but still has its ports rebuilt.
	if (Tirox::IDeviceManager* layer = manager ? manager->getLayer () : nullptr)
		layer->resetDevice (layerDevice);
	// Tests the binding again, so the ports stay untouched should the device have lost it during
	// the reset.
	rebuildAllPorts ();
	if (manager)
		manager->sendUpdateMonitoring ();
}

void PTiroxDevice::adoptConnections (PTiroxDevice* previous, bool byPosition)
{
	if (!previous)
		return;
	// Compares the drivers' names, not the titles shown to the user; the result decides whether
	// port names mean the same thing on both devices.
	const bool sameDriver = String (getName ()).compare (ConstString (previous->getName ())) == 0;
	for (int32 direction : {1, 0})
	{
		std::vector<PPort*> olds = portsOf (*previous, direction);
		std::vector<PPort*> news = portsOf (*this, direction);
		// Each new port takes the connections of the first old port that
		// matches it; both leave their lists.
		auto pass = [&] (auto matches) {
			// The passes run from the surest match to the weakest, and a pair found by one is out
			// of reach for the next. Erasing yields the following element, so the iterator moves
			// on by itself only when nothing matched.
			for (auto to = news.begin (); to != news.end ();)
			{
				auto from = std::find_if (olds.begin (), olds.end (), [&] (PPort* old) { return matches (*to, old); });
				if (from == olds.end ())
				{
					++to;
					continue;
				}
				(*to)->takeConnectionsFrom (*from);
				olds.erase (from);
				to = news.erase (to);
			}
		};
		// By the user's name, then by role.
		pass ([] (PPort* to, PPort* old) {
			// Empty user names are left out, or all ports without one would match each other.
			return !to->getUserName ().isEmpty () && old->getUserName ().compare (to->getUserName ()) == 0;
		});
		pass ([] (PPort* to, PPort* old) {
			auto* port = FCast<PTiroxDevicePort> (to);
			auto* candidate = FCast<PTiroxDevicePort> (old);
			// Two ports without a role are no match either, for the same reason.
			return port && candidate && port->getRole () != IAudioPort::kNoRole && candidate->getRole () == port->getRole ();
		});
		// The same driver's port of the same name is the same input or
		// output, wherever it stands now.
		if (sameDriver)
			pass ([] (PPort* to, PPort* old) { return old->getName ().compare (to->getName ()) == 0; });
		// In order only across drivers, never mid-take: the same driver's
		// port that has no namesake now is gone (the next one along is
		// another track's input), and a take would go on recording
		// another input's audio, told nowhere.
		if (!byPosition || sameDriver)
			continue;
		// Pairs only what the passes above left over. With old ports A, B, C and new ports X, Y,
		// where Y took A by role, X gets B, and C finds no partner.
		for (size_t i = 0; i < std::min (olds.size (), news.size ()); i++)
			news[i]->takeConnectionsFrom (olds[i]);
	}
	// The same condition as in the loop: wherever pairing by position was ruled out, the unmatched
	// old ports still have connections to save.
	if (!byPosition || sameDriver)
		previous->keepAliases ();
}

void PTiroxDevice::keepAliases ()
{
	for (int32 direction : {1, 0})
		for (PPort* port : portsOf (*this, direction))
			substituteHidden (port);
	// Read by the destructor, which otherwise removes the alias ports of the device.
	keepsAliases = true;
}

// The ports stay in place with their names and connections, so rebuildPorts can bind them by name
// later. layerDevice is not changed here.
void PTiroxDevice::releasePins ()
{
	KpxDeviceBufferSwitch held (this);
	for (int32 direction : {1, 0})
		for (PPort* port : portsOf (*this, direction))
			if (auto* devicePort = FCast<PTiroxDevicePort> (port))
				devicePort->setPin (nullptr);
}

//------------------------------------------------------------------------
// Settings
//------------------------------------------------------------------------

void PTiroxDevice::loadSettings ()
{
	if (!layerDevice)
		return;
	String name (getName ());
	// The lookup does not create the group. If it exists, its values win and the older form below
	// is neither read nor removed; a missing key leaves its setting alone.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (name.text8 (), 0, false))
	{
		int32 value = 0;
		if (group->getInt ("ClockSourceIndex", value))
			layerDevice->setClockSource (value);
		if (group->getInt ("DirectMonitor", value))
			layerDevice->setDirectMonitoring (value != 0);
		if (group->getInt ("ExternallyClocked", value))
			externallyClocked = value != 0;
		return;
	}
	// The form of older versions, read once.
	String legacyName ("KpxAudioDevice\\");
	// The older group goes by the display name, unlike the present one, which goes by the device's
	// name.
	legacyName.append (getDisplayName ());
	FDefaults* legacy = FDefaultPool::instance ().findGroup (legacyName.text8 (), 0, false);
	if (!legacy)
		return;
	int32 value = 0;
	if (legacy->getInt ("DirectMonitor", value))
		layerDevice->setDirectMonitoring (value != 0);
	if (auto* block = FCast<FMemoryStream> (legacy->getObject ("PortSettings", "FMemoryStream")))
	{
		// The block may have been left at any position, so reading starts from its beginning.
		block->seek (0, 0);
		FNewArchive archive (block, false);
		load (archive);
	}
	FDefaultPool::instance ().removeGroup (legacyName.text8 (), 0);
}

void PTiroxDevice::storeSettings ()
{
	if (!layerDevice)
		return;
	String name (getName ());
	FDefaults* group = FDefaultPool::instance ().findGroup (name.text8 (), 0, true);
	if (!group)
		return;
	group->setInt ("ClockSourceIndex", layerDevice->getClockSource ());
	group->setInt ("DirectMonitor", layerDevice->getDirectMonitoring () ? 1 : 0);
	group->setInt ("ExternallyClocked", externallyClocked ? 1 : 0);
}

// The block holds a version, a size, 300 bytes passed over, then a count with its port records for
// the capture side and the same for the playback side. A read that fails ends the load, and ports
// filled by then keep their new values.
bool PTiroxDevice::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 version = 0, size = 0;
	if (!stream->readInt32 (version) || version < 0x20000)
		return false;
	// Taken before the size is read, so the size counts its own four bytes. With the version at
	// position 0, start is 4, and a size of 1000 ends the block at 1004.
	const int64 start = stream->tell ();
	if (!stream->readInt32 (size) || size < 0)
		return false;
	char skipped[300];
	if (stream->readRaw (skipped, sizeof (skipped)) != sizeof (skipped))
		return false;
	// A record of a port the device does not have is read into a stand-in
	// and dropped.
	for (int32 direction : {0, 1})
	{
		int32 count = 0;
		if (!stream->readInt32 (count))
			return false;
		for (int32 i = 0; i < count; i++)
		{
			PTiroxDevicePort* port = direction == 0 ? getCapturePort (i) : getPlaybackPort (i);
			auto standIn = IPtr<PTiroxDevicePort>::adopt (port ? nullptr : new PTiroxDevicePort (direction == 1, nullptr,
			                                                                                      "stand-in"));
			if (!(port ? port : standIn.get ())->load (archive))
				return false;
		}
	}
	// Goes to the end that the size names, whatever the records above consumed.
	return stream->seek (start + size, 0) >= 0;
}

//------------------------------------------------------------------------
// Clocking and sync
//------------------------------------------------------------------------

bool PTiroxDevice::isExternallyClocked ()
{
	if (!layerDevice)
		return false;
	bool clocked = false;
	// What the device reports wins; the stored setting serves only when it gives no answer.
	if (layerDevice->getExternallyClocked (clocked) == kResultOk)
		return clocked;
	return externallyClocked;
}

double PTiroxDevice::getPullFactor ()
{
	// Without a device the factor is neutral, while the two methods for setting and testing a
	// factor answer false.
	return layerDevice ? layerDevice->getPullFactor () : 1.0;
}

bool PTiroxDevice::hasSyncInterface ()
{
	return layerDevice && layerDevice->getSyncInterface ();
}

bool PTiroxDevice::isPullFactorSupported (double factor)
{
	return layerDevice && layerDevice->isPullFactorSupported (factor);
}

bool PTiroxDevice::setPullFactor (double factor)
{
	return layerDevice && layerDevice->setPullFactor (factor);
}

// The first call with on creates and attaches the sync object; further ones only set a new offset
// on it. Without a sync interface on the device nothing is created, and the answer is null.
FUnknown* PTiroxDevice::activateSync (bool on, int64 offset)
{
	Tirox::ISyncInterface* port = layerDevice ? layerDevice->getSyncInterface () : nullptr;
	if (!on)
	{
		// Stopped and detached before the reference goes, so the device does not keep a sync
		// object that may be gone.
		if (IExternalSync* sync = syncFace (syncObject))
			sync->setActive (false);
		if (port)
			port->attach (nullptr);
		if (syncObject)
			syncObject->release ();
		syncObject = nullptr;
		return nullptr;
	}
	if (!syncObject && port)
	{
		syncObject = ClassFactory::instance ()->createInstance (kExternalSyncClassID.toTUID ());
		if (IExternalSync* sync = syncFace (syncObject))
		{
			// The offset is set before the object runs and before the device gets it, so it does
			// not start with another one.
			sync->setOffset (offset);
			sync->setActive (true);
			port->attach (syncObject);
		}
		return syncFace (syncObject) ? syncFace (syncObject)->getClock () : nullptr;
	}
	IExternalSync* sync = syncFace (syncObject);
	if (!sync)
		return nullptr;
	sync->setOffset (offset);
	return sync->getClock ();
}

//------------------------------------------------------------------------
// Test support
//------------------------------------------------------------------------

PTiroxDevicePort* PTiroxDevice::addCapturePin (const char8* name, float* buffer, bool registerPort)
{
	auto pin = IPtr<Tirox::BufferPin>::adopt (new Tirox::BufferPin (name, buffer));
	// The port takes its own reference, which keeps the pin alive when the local one ends with
	// this method.
	auto* port = new PTiroxDevicePort (false, this, pin.get ());
	addOutput (port, registerPort);
	return port;
}

PTiroxDevicePort* PTiroxDevice::addPlaybackPin (const char8* name, float* buffer, bool registerPort)
{
	auto pin = IPtr<Tirox::BufferPin>::adopt (new Tirox::BufferPin (name, buffer));
	auto* port = new PTiroxDevicePort (true, this, pin.get ());
	addInput (port, registerPort);
	return port;
}

// The sides cross over: what the driver takes in becomes an output port of the device. Counting
// starts at 0 but names at 1, so input pin 0 is "In 1". rebuildPorts leaves these ports alone
// while no layer device is bound.
void PTiroxDevice::bindDriver (TestDeviceDriver& driver, bool registerPorts)
{
	String name;
	for (int32 i = 0; i < driver.countInputPins (); i++)
		addCapturePin (name.format ("In %d", i + 1).text8 (), driver.getInputBuffer (i), registerPorts);
	for (int32 i = 0; i < driver.countOutputPins (); i++)
		addPlaybackPin (name.format ("Out %d", i + 1).text8 (), driver.getOutputBuffer (i), registerPorts);
}

PTiroxDevicePort* PTiroxDevice::getCapturePort (int32 index) const
{
	return FCast<PTiroxDevicePort> (getOutput (index));
}

PTiroxDevicePort* PTiroxDevice::getPlaybackPort (int32 index) const
{
	return FCast<PTiroxDevicePort> (getInput (index));
}
