/*
 * Implements the ports that join devices: their names and paths, their connections, the passing on
 * of events and their stored form. A connection is one-sided: a port holds its peer in
 * connections, and the peer holds that port in listedBy, so link and unlink change both lists
 * together. connectBoth and disconnectBoth handle the two directions as a pair. connect and
 * disconnect finish with connectionsChanged, which posts a change and then tells the port
 * registry. Loops that send something to the peers walk a copy of the list, because a peer may
 * connect or disconnect while it is being called.
 */
#include "ports/pport.h"

#include "ports/pdevice.h"
#include "ports/pportregistry.h"

#include "core/fmessage.h"
#include "core/istringresult.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>
#include <atomic>
#include <strings.h>

DEFINE_ABSTRACT_FCLASS (PPort, &CmObject::metaClass, 0);
// Ports have two FUnknown bases: the records hand out the FObject.
#define DEFINE_PORT_CLASS(ClassName, parentRecord)                                                                     \
	MetaClass ClassName::metaClass (                                                                                   \
	    #ClassName, [] () -> FUnknown* { return static_cast<FObject*> (new ClassName); }, nullptr, parentRecord, 0)

DEFINE_PORT_CLASS (PInput, &PPort::metaClass);
DEFINE_PORT_CLASS (POutput, &PPort::metaClass);
DEFINE_PORT_CLASS (PMultiInput, &PInput::metaClass);
DEFINE_PORT_CLASS (PMultiOutput, &POutput::metaClass);

namespace {

/** The unit at the index in the text's own width (no conversion). */
uint32 unitAt (const ConstString& text, int32 index)
{
	// The 8-bit unit is made unsigned first, so a byte such as 0xE9 gives 233 and not a huge
	// number from sign extension.
	return text.isWide () ? static_cast<uint32> (text.ConstString::charAt16 (index))
	                      : static_cast<uint8> (text.ConstString::charAt8 (index));
}

int32 firstBar (const ConstString& text)
{
	for (int32 i = 0; i < text.length (); i++)
		if (unitAt (text, i) == '|')
			return i;
	return -1;
}

int32 lastBar (const ConstString& text)
{
	for (int32 i = text.length () - 1; i >= 0; i--)
		if (unitAt (text, i) == '|')
			return i;
	return -1;
}

void tellRegistry (PPort* port, int32 code)
{
	PPortRegistry::instance ()->notifyPortChange (port, code);
}

std::atomic<int32> lastUniqueId {0};

} // namespace

//------------------------------------------------------------------------
// Port IDs
//------------------------------------------------------------------------

bool buildPortID (String& out, bool output, const char8* deviceName, const char8* portName)
{
	if (!deviceName || !*deviceName || !portName || !*portName)
	{
		out.remove ();
		return false;
	}
	out.assign (output ? "I|" : "O|");
	out.append (deviceName);
	out.append ("|");
	out.append (portName);
	return true;
}

bool makePortPath (String& out, PPort* port)
{
	String device;
	if (!port || !port->getDeviceName (device))
	{
		out.remove ();
		return false;
	}
	String portName (port->getName ());
	return buildPortID (out, port->isOutput (), device.text8 (), portName.text8 ());
}

bool isPortPath (const ConstString& text)
{
	// Only the two-unit prefix is checked, so "I|" with nothing after it passes.
	if (text.length () < 2)
		return false;
	uint32 first = unitAt (text, 0);
	return (first == 'I' || first == 'O') && unitAt (text, 1) == '|';
}

bool isInputPortPath (const ConstString& text)
{
	return isPortPath (text) && unitAt (text, 0) == 'I';
}

// Takes what lies between the first and the last bar. In "I|Synth|Out" the bars are at 1 and 7,
// which gives 7 - 1 - 1 = 5 units from index 2; "I|A|B|Out" gives "A|B". With fewer than two bars
// the result is empty. out must not be the same string as id, since it is cleared before id is
// searched.
void portIDDevicePart (const ConstString& id, String& out)
{
	out.remove ();
	int32 first = firstBar (id);
	int32 last = lastBar (id);
	if (first >= 0 && last > first)
		id.extract (first + 1, last - first - 1, out);
}

// Takes what follows the last bar: for "I|Synth|Out" that is 11 - 7 - 1 = 3 units from index 8. A
// port name comes back whole only if it contains no bar itself.
void portIDPortPart (const ConstString& id, String& out)
{
	out.remove ();
	int32 first = firstBar (id);
	int32 last = lastBar (id);
	if (first >= 0 && last > first)
		id.extract (last + 1, id.length () - last - 1, out);
}

//------------------------------------------------------------------------
// PPort
//------------------------------------------------------------------------

PPort::PPort (CmObject* owner, const char8* portName, uint32 flags) : owner (owner), flags (flags)
{
	if (portName)
		name.assign (portName);
}

PPort::PPort (CmObject* owner, const char16* portName, uint32 flags) : owner (owner), flags (flags)
{
	if (portName)
		name.assign (portName);
}

// Peers are appended in the original's order directly through link, so no change is posted and the
// exclusive rules of connect are not applied. Ports that list the original without being listed by
// it do not get the copy.
PPort::PPort (const PPort& other)
: CmObject (other),
  IPort (),
  owner (other.owner),
  flags (other.flags),
  name (other.name),
  userName (other.userName),
  uniqueId (other.uniqueId)
{
	// The copy is connected where the original is, and its peers list it, so
	// neither side can keep a pointer the other does not know about.
	for (PPort* peer : other.connections)
	{
		link (peer, false);
		peer->link (this, false);
	}
}

PPort::~PPort ()
{
	if (isRegistered ())
		PPortRegistry::instance ()->portDestroyed (this);
	// Leave every port that lists this one, and every port this one lists,
	// quietly on this side: nothing may be posted for an object that is
	// going away, and no port may keep a pointer to it.
	std::vector<PPort*> peers;
	peers.swap (connections);
	for (PPort* peer : peers)
		eraseFrom (peer->listedBy, this);
	while (!listedBy.empty ())
	{
		// disconnect lets the lister announce its change. The fallback to unlink makes sure that
		// an entry leaves listedBy on each turn, so the loop ends even when an override refuses.
		PPort* lister = listedBy.back ();
		if (!lister->disconnect (this))
			lister->unlink (this);
	}
}

void PPort::link (PPort* peer, bool atHead)
{
	if (atHead)
		connections.insert (connections.begin (), peer);
	else
		connections.push_back (peer);
	peer->listedBy.push_back (this);
}

bool PPort::unlink (PPort* peer)
{
	if (!eraseFrom (connections, peer))
		return false;
	eraseFrom (peer->listedBy, this);
	return true;
}

bool PPort::eraseFrom (std::vector<PPort*>& list, PPort* port)
{
	auto it = std::find (list.begin (), list.end (), port);
	if (it == list.end ())
		return false;
	list.erase (it);
	return true;
}

tresult PPort::queryInterface (const TUID iid, void** obj)
{
	if (IPort::iid.equals (iid))
	{
		// The cast moves the pointer to the IPort base, which is a different FUnknown from the one
		// in FObject. The caller owns the added reference.
		addRef ();
		*obj = static_cast<IPort*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

PDevice* PPort::getDevice () const
{
	return FCast<PDevice> (owner);
}

bool PPort::isType (const char8* text)
{
	const char8* own = getType ();
	return own && text && strcasecmp (own, text) == 0;
}

bool PPort::isKind (const char8* text)
{
	const char8* own = getKind ();
	return own && text && strcasecmp (own, text) == 0;
}

bool PPort::getPortPath (String& out)
{
	return makePortPath (out, this);
}

bool PPort::getDeviceName (String& out) const
{
	FNode* node = FCast<FNode> (owner);
	if (!node)
	{
		out.remove ();
		return false;
	}
	out.assign (node->getName ());
	return !out.isEmpty ();
}

void PPort::setName (const char16* text)
{
	if (text)
		name.assign (text);
	else
		name.remove ();
}

bool PPort::setUserName (const char16* text)
{
	String next;
	if (text)
		next.assign (text);
	if (next.compare (userName) == 0)
		return true;
	userName.assign (next);
	tellRegistry (this, PPortRegistry::kUserNameChanged);
	return true;
}

void PPort::getDisplayName (String& out) const
{
	out.assign (userName.isEmpty () ? getDefaultName () : static_cast<const String&> (userName));
}

bool PPort::getID (IStringResult* receiver)
{
	if (!receiver)
		return false;
	PPortID id;
	if (!getPortPath (id))
		return false;
	receiver->assignText (id.text8 ());
	return true;
}

const char8* PPort::getDeviceNameText ()
{
	FNode* node = FCast<FNode> (owner);
	return node ? node->getName () : nullptr;
}

const char16* PPort::getNameText ()
{
	// The text is kept in a member so that the returned pointer outlives this call; the next call
	// overwrites it.
	nameText.assign (getDefaultName ());
	return nameText.text16 ();
}

const char16* PPort::getDisplayNameText ()
{
	getDisplayName (displayText);
	return displayText.text16 ();
}

void PPort::setVisible (bool visible)
{
	if (isVisible () == visible)
		return;
	setFlag (kHidden, !visible);
	tellRegistry (this, PPortRegistry::kVisibilityChanged);
}

void PPort::setActive (bool active)
{
	// Unlike setVisible, this does not compare with the old state first, so the connected peers
	// are told on each call, even when nothing changed.
	setFlag (kInactive, !active);
	std::vector<PPort*> peers (connections);
	for (PPort* peer : peers)
		peer->peerActivityChanged (this);
}

void PPort::connectionsChanged ()
{
	postChange (kChanged);
	tellRegistry (this, PPortRegistry::kConnectionsChanged);
}

// Makes this port's half of a connection and refuses null or a port already listed. Existing
// connections are dropped first when this port is not multi, when the new peer is exclusive, or
// when the present first peer is. An exclusive peer is therefore added to an emptied list and sits
// at the front, which is why looking at the first entry is enough.
bool PPort::connect (PPort* other)
{
	if (!other || isConnectedTo (this, other))
		return false;
	if (!isMulti () || other->isExclusive () || isFirstConnectionExclusive (this))
		disconnectAll ();
	link (other, (other->flags & kConnectFirst) != 0);
	connectionsChanged ();
	return true;
}

bool PPort::disconnect (PPort* other)
{
	if (!other || !unlink (other))
		return false;
	connectionsChanged ();
	return true;
}

bool PPort::connectBoth (PPort* other)
{
	if (!other || !connect (other))
		return false;
	if (other->connect (this))
		return true;
	// Takes back this port's own half, so that a refusal by the other side leaves no one-sided
	// link. Connections that connect dropped to make room are not restored.
	disconnect (other);
	return false;
}

bool PPort::disconnectBoth (PPort* other)
{
	if (!other || !disconnect (other))
		return false;
	other->disconnect (this);
	return true;
}

bool PPort::disconnectAll ()
{
	while (!connections.empty ())
	{
		PPort* peer = connections.front ();
		// An override that refuses must not keep the loop going.
		if (!disconnect (peer))
			unlink (peer);
		peer->disconnect (this);
	}
	return true;
}

PPort* PPort::getConnection (int32 index) const
{
	return index >= 0 && index < countConnections () ? connections[index] : nullptr;
}

bool PPort::isConnectedToHiddenPort () const
{
	for (PPort* peer : connections)
		if (!peer->isVisible ())
			return true;
	return false;
}

void PPort::sendEvent (FUnknown* event)
{
	std::vector<PPort*> peers (connections);
	// Peers are asked in list order, and the first one to answer kEventTakenStop keeps the event
	// from those after it. A peer linked at the head because of kConnectFirst is thus asked
	// earlier.
	for (PPort* peer : peers)
		if (peer->receiveEvent (event) == kEventTakenStop)
			break;
}

void PPort::sendMessage (FMessage* message)
{
	std::vector<PPort*> peers (connections);
	for (PPort* peer : peers)
		peer->handleMessage (message);
}

void PPort::purgeSource (FUnknown* source)
{
	std::vector<PPort*> peers (connections);
	for (PPort* peer : peers)
		peer->purgeSourceFromPeer (source);
}

// Carries a purge across the owning device: arriving at an input it goes on from the outputs,
// arriving at an output it goes on from the inputs, and from there to their peers. The purging
// flag ends the recursion when devices are connected in a loop, because a port already on the path
// returns at once. A port with kNoPurgePass or without a device stops the purge.
void PPort::purgeSourceFromPeer (FUnknown* source)
{
	PDevice* device = getDevice ();
	if (purging || (flags & kNoPurgePass) || !device)
		return;
	purging = true;
	if (isInput ())
	{
		for (int32 i = 0; i < device->countOutputs (); i++)
			device->getOutput (i)->purgeSource (source);
	}
	else
	{
		for (int32 i = 0; i < device->countInputs (); i++)
			device->getInput (i)->purgeSource (source);
	}
	purging = false;
}

bool PPort::storeSettings (FAttributes& attributes)
{
	// A user name equal to the port's own name is left out, so after loading, the display name
	// falls back to the default name.
	if (!userName.isEmpty () && userName.compare (name) != 0)
		attributes.setString ("UserName", userName);
	if (!isVisible ())
		attributes.setInt ("Hidden", 1);
	return true;
}

bool PPort::loadSettings (FAttributes& attributes)
{
	// A missing entry resets its setting: no "UserName" clears the user name and no "Hidden" makes
	// the port visible. The fields are set directly, so the registry is not told as it is by
	// setUserName and setVisible.
	String text;
	if (attributes.getString ("UserName", text))
		userName.assign (text);
	else
		userName.remove ();
	int64 hidden = 0;
	setFlag (kHidden, attributes.getInt64 ("Hidden", hidden) && hidden > 0);
	return true;
}

// Writes the name, a zero, the number of connections and two empty texts for each of them. A port
// with two connections thus writes four empty texts; load must read the same sequence to stay in
// step with the stream.
bool PPort::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!writeStringToArchive (name, archive) || !stream->writeInt32 (0) || !stream->writeInt32 (countConnections ()))
		return false;
	String empty;
	for (int32 i = 0; i < countConnections (); i++)
		if (!writeStringToArchive (empty, archive) || !writeStringToArchive (empty, archive))
			return false;
	return archive.checkStatus () == 0;
}

bool PPort::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	String text;
	if (!readStringFromArchive (text, archive))
		return false;
	name.assign (text);
	int32 reserved = 0;
	int32 count = 0;
	if (!stream->readInt32 (reserved) || !stream->readInt32 (count) || count < 0)
		return false;
	// The stored peers were never written: read and drop the two texts of
	// each; a short body ends the loop at the first failed read.
	String dropped;
	for (int32 i = 0; i < count; i++)
		if (!readStringFromArchive (dropped, archive) || !readStringFromArchive (dropped, archive))
			return false;
	return archive.checkStatus () == 0;
}

void PPort::assignUniqueId ()
{
	// An id of -1 means none was given yet, so later calls keep the first number. The counter
	// starts at 0 and the first port gets 1; fetch_add is atomic, so two threads cannot draw the
	// same number.
	if (uniqueId == -1)
		uniqueId = lastUniqueId.fetch_add (1) + 1;
}

PPort* PPort::fromUnknown (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid.toTUID (), reinterpret_cast<void**> (&object)) != kResultOk ||
	    !object)
		return nullptr;
	PPort* port = FCast<PPort> (object);
	object->release (); // the caller's reference keeps it
	return port;
}

bool PPort::isFirstConnectionExclusive (const PPort* port)
{
	return port && !port->connections.empty () && port->connections.front ()->isExclusive ();
}

// Returns the first registered peer in list order, or null when none is registered.
PPort* PPort::findAliasConnection (const PPort* port)
{
	if (!port)
		return nullptr;
	for (PPort* peer : port->connections)
		if (peer->isRegistered ())
			return peer;
	return nullptr;
}

bool PPort::isConnectedTo (const PPort* port, const PPort* other)
{
	return port && std::find (port->connections.begin (), port->connections.end (), other) != port->connections.end ();
}

bool PPort::hasActiveConnection (const PPort* port)
{
	if (!port)
		return false;
	for (PPort* peer : port->connections)
		if (peer->isActive ())
			return true;
	return false;
}

void PPort::moveConnections (PPort* target, PPort* source)
{
	if (!target || !source || target == source)
		return;
	// The peers are copied before disconnectAll empties the list. They are then connected to the
	// target one by one under the rules of connect, so in a target that is not multi each new peer
	// replaces the one before.
	std::vector<PPort*> peers (source->connections);
	source->disconnectAll ();
	for (PPort* peer : peers)
		target->connectBoth (peer);
}

#undef DEFINE_PORT_CLASS
