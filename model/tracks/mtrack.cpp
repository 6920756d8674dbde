/*
 * Ties a track record to a studio device, found by tree path, mixer channel or class ID, and
 * carries an owned device's state across disconnects and files. connect() turns the stored
 * connection into a device pointer and hands over the state held; disconnect() captures that state
 * again before an owned device goes. Work on devices passes through the installed MStudioLink, so
 * without one the record just keeps its stored form. Playback events wait in a queue under the
 * record's lock, which an accessor holds from construction to destruction. The link, the accepted
 * categories and the list of connected records are process-wide and have no lock here.
 */
#include "model/tracks/mtrack.h"

#include "components/fcomponentregistry.h"
#include "core/iptr.h"
#include "model/data/mrootlink.h"
#include "model/data/mstoragecontext.h"
#include "model/tracks/mstudiolink.h"
#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fstream.h"
#include "values/icontroller.h"
#include "values/uvalue.h"

#include <algorithm>
#include <string>
#include <vector>

DEFINE_FCLASS (MTrack, &CmObject::metaClass, 2);
DEFINE_ABSTRACT_FCLASS (MEventQueueAccessor, &CmObject::metaClass, 0);

namespace
{

MStudioLink* installedStudio = nullptr;

// Being local to the function, the list is built on first use, so a category can be registered
// during static initialisation of another source file.
std::vector<std::string>& deviceCategories ()
{
	static std::vector<std::string> categories;
	return categories;
}

// The comparison is exact, including case, and a null category is never accepted.
bool isDeviceCategory (const char8* category)
{
	const auto& list = deviceCategories ();
	return category && std::find (list.begin (), list.end (), std::string (category)) != list.end ();
}

// Every connected record (borrowed). Main thread.
std::vector<MTrack*>& connectedTracks ()
{
	static std::vector<MTrack*> list;
	return list;
}

void forgetConnected (MTrack* track)
{
	auto& list = connectedTracks ();
	list.erase (std::remove (list.begin (), list.end (), track), list.end ());
}

// A record byte count that the stream cannot hold is refused before anything
// is sized by it.
bool fitsStream (FArchive& archive, int32 size)
{
	// A negative count from streamBytesLeft() is taken as "unknown" and lets the size pass; the
	// short-read check in readBlock() then has to catch it. With 10 bytes left a size of 12 is
	// refused here.
	const int64 left = streamBytesLeft (*archive.getStream ());
	if (size < 0 || (left >= 0 && size > left))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	return true;
}

// Reads size bytes of the archive into a new big-endian memory stream.
IPtr<FMemoryStream> readBlock (FArchive& archive, int32 size)
{
	if (!fitsStream (archive, size))
		return nullptr;
	auto block = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	block->byteOrder = kBigEndian;
	std::vector<uint8> bytes ((size_t)size);
	if (size > 0 && archive.getStream ()->readRaw (bytes.data (), size) != size)
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return nullptr;
	}
	block->writeRaw (bytes.data (), size);
	// Writing leaves the position at the end, so readers need the rewind. A size of 0 gives an
	// empty block, not null.
	block->rewind ();
	return block;
}

// The archivable object behind an interface pointer, or null (no reference added).
CmObject* cmObjectOf (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	// The reference from the query is dropped at once, so the result is valid only while the
	// caller keeps the interface pointer's object alive.
	object->release ();
	return FCast<CmObject> (object);
}

// Set to 1 in a state meant for a copy, by copyDeviceStateForDuplicate() and by readDeviceState()
// while the storage context is duplicating.
constexpr const char8* kDuplicateKey = "___duplicate___";

} // namespace

MStudioLink* MStudioLink::current ()
{
	return installedStudio;
}

MStudioLink* MStudioLink::setCurrent (MStudioLink* link)
{
	MStudioLink* previous = installedStudio;
	installedStudio = link;
	return previous;
}

// ---- MTrack ----

MTrack::MTrack () = default;

MTrack::MTrack (MRootLink* root, const MTrackConnection& connection) : root (root), connection (connection) {}

// Takes the held state over from the source instead of copying it. The source's pointers are
// cleared because both destructors would otherwise release the same objects. kConnected is masked
// out, so the new record has to be connected itself.
MTrack::MTrack (MTrack& source, bool)
    : CmObject (source), flags (source.flags & (kFullTemplatePending | kPartialTemplatePending | kRearmPending)),
      root (source.root), extraDelay (source.extraDelay), connection (source.connection),
      deviceAttributes (source.deviceAttributes),
      channelSetup (source.channelSetup)
{
	source.deviceAttributes = nullptr;
	source.channelSetup = nullptr;
}

// The state set is cloned, so each record releases its own. The copy starts unconnected and
// without a pending rearm, unlike the record made by the constructor that takes the state over.
MTrack::MTrack (const MTrack& other)
    : CmObject (other), flags (other.flags & (kFullTemplatePending | kPartialTemplatePending)), root (other.root),
      extraDelay (other.extraDelay), connection (other.connection)
{
	if (other.deviceAttributes)
		deviceAttributes = new FAttributes (*other.deviceAttributes);
}

// The record must leave the connected list first, since that list holds plain pointers. This
// captures no state and hands no channel back to the mixer; that is the work of disconnect().
MTrack::~MTrack ()
{
	if (isConnected ())
		forgetConnected (this);
	setDevice (nullptr);
	setDeviceAttributes (nullptr);
	if (channelSetup)
		channelSetup->release ();
	queue.clear ();
}

// Channel and class ID connections hold a reference to their device; other types borrow it. The
// answer follows connection.type, so the type under which a device was taken must still be in
// force when it is let go.
bool MTrack::ownsDevice () const
{
	return connection.type == MTrackConnection::kByChannel || connection.type == MTrackConnection::kByClassId;
}

// Takes over the caller's reference. Passing the set already held does nothing, as releasing it
// first could destroy the very set to be kept.
void MTrack::setDeviceAttributes (FAttributes* attributes)
{
	if (deviceAttributes == attributes)
		return;
	if (deviceAttributes)
		deviceAttributes->release ();
	deviceAttributes = attributes;
}

void MTrack::watchDevice (bool on)
{
	// A borrowed device may go away while the record holds it: it tells its
	// dependents (kDestroyed) and the record forgets it.
	if (!device || ownsDevice ())
		return;
	FObject* object = nullptr;
	if (device->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return;
	object->release ();
	if (on)
		object->addDependent (this);
	else
		object->removeDependent (this);
}

void MTrack::update (FUnknown* changed, int32 message)
{
	if (message == kDestroyed && changed && device && !ownsDevice ())
	{
		FObject* object = nullptr;
		if (device->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) == kResultOk && object)
		{
			object->release ();
			// Both sides are compared as the FUnknown of an FObject, because an object with
			// several interfaces can have a different address for each.
			if (static_cast<FUnknown*> (object) == changed)
			{
				object->removeDependent (this);
				// No release, since the device was only borrowed. kConnected stays set, so a later
				// disconnect() still takes the record off the list.
				device = nullptr;
				return;
			}
		}
	}
	CmObject::update (changed, message);
}

bool MTrack::setDevice (FUnknown* newDevice)
{
	if (!newDevice)
	{
		watchDevice (false);
		if (device && ownsDevice ())
			device->release ();
		device = nullptr;
		return true;
	}
	// Swaps the channel under a live connection. The new device is in place before connect() runs,
	// so connectByChannel() sees it and obtains no other channel; connect() then just lists the
	// record again and posts the change.
	if (connection.type == MTrackConnection::kByChannel && isConnected () && device)
	{
		disconnect ();
		device = newDevice;
		newDevice->addRef ();
		connect ();
		return true;
	}
	// The old watch ends before the new one starts, so setting the same device twice leaves one
	// registration. For owned devices the new reference is taken before the old one is dropped,
	// which keeps a device alive when it replaces itself.
	watchDevice (false);
	if (ownsDevice ())
		newDevice->addRef ();
	if (device && ownsDevice ())
		device->release ();
	device = newDevice;
	watchDevice (true);
	rearmDevice ();
	return true;
}

// A connected record ends in a fresh connect(), so it may hold a device again afterwards: looked
// up anew, or obtained again with the state that disconnect() captured.
bool MTrack::clearDevice ()
{
	if (isConnected ())
	{
		disconnect ();
		setDevice (nullptr);
		connect ();
	}
	else
		setDevice (nullptr);
	return true;
}

bool MTrack::connect ()
{
	if (isConnected ())
		return false;
	// Flag and list entry come before the lookup, so a record whose connect() answered false still
	// counts as connected, and a second connect() is refused until disconnect() has run.
	flags |= kConnected;
	connectedTracks ().push_back (this);
	bool result = true;
	MStudioLink* studio = MStudioLink::current ();
	switch (connection.type)
	{
	case MTrackConnection::kByPath:
	{
		FUnknown* found = studio ? studio->findDevice (connection.deviceName) : nullptr;
		if (!found)
			return false; // stays marked connected: a later disconnect clears it
		setDevice (found);
		break;
	}
	// The result is ignored on purpose of the flow: a record that got no channel is still
	// connected and posts the change, while a failed class ID connection answers false and posts
	// nothing.
	case MTrackConnection::kByChannel: connectByChannel (); break;
	case MTrackConnection::kPort: break; // no record has a port panel here
	case 4:
	case MTrackConnection::kLegacyNode5: return false;
	case MTrackConnection::kByClassId: result = connectByClassId (); break;
	default: break;
	}
	if (!result)
		return false;
	postChange (kConnectionChanged);
	return true;
}

bool MTrack::connectByChannel ()
{
	MStudioLink* studio = MStudioLink::current ();
	if (device || !studio)
		return false;
	// The context is shared, so it is changed only around obtainChannel() and put back before the
	// result is looked at. The template settings apply only when a captured state is held, and the
	// full template wins if both flags are set.
	MStorageContext& context = MStorageContext::current ();
	const MStorageContext saved = context;
	if (deviceAttributes)
	{
		if (flags & kFullTemplatePending)
			context = MStorageContext {0xF09B, 6, MStorageContext::kFullTemplate};
		else if (flags & kPartialTemplatePending)
			context = MStorageContext {0x400, 6, MStorageContext::kPartialTemplate};
	}
	// The captured state first, then an older setup block, else the default.
	IPtr<FAttributes> state;
	if (deviceAttributes)
		state = IPtr<FAttributes>::share (deviceAttributes);
	else if (channelSetup)
	{
		state = IPtr<FAttributes>::adopt (new FAttributes);
		// A failed attempt leaves the block in the record, already read to some point, so each
		// attempt starts from its beginning. A block that does not load means the default setup.
		channelSetup->rewind ();
		FNewArchive reader (channelSetup, false);
		if (!state->load (reader))
			state = nullptr;
	}
	FUnknown* channel = studio->obtainChannel (connection.deviceName, connection.channelId, state.get ());
	context = saved;
	// Nothing has been given up yet: state, setup block and pending flags stay, so a later connect
	// can try again and store() can still write the state.
	if (!channel)
		return false;
	setDeviceAttributes (nullptr);
	if (channelSetup)
	{
		channelSetup->release ();
		channelSetup = nullptr;
	}
	// Clearing kStateCaptured matters because the next disconnect would otherwise keep an old set
	// instead of capturing this channel.
	flags &= ~(kFullTemplatePending | kPartialTemplatePending | kStateCaptured);
	connection.setConnectedObject (nullptr);
	device = channel; // owned: obtainChannel's reference
	rearmDevice ();
	return true;
}

// Carries out a pending request to switch recording on, left by disconnectDevice(). The request is
// used up once the switch is on or the device turns out to have none.
bool MTrack::rearmDevice ()
{
	if ((flags & kRearmPending) == 0 || !device)
		return false;
	UValue* armed = findDeviceValue (device, "recordEnable");
	if (!armed)
	{
		flags &= ~kRearmPending; // a device that never records
		return false;
	}
	// A disabled switch keeps the request pending, so a later call can still honour it.
	if (!armed->isEnabled ())
		return false;
	flags &= ~kRearmPending;
	if (armed->getValue () <= 0)
		armed->setValueAndNotify (1);
	return true;
}

bool MTrack::connectByClassId ()
{
	FUID classId;
	// A class ID is 16 bytes written as 32 hex digits; a name of any other length is refused
	// before parsing.
	if (connection.deviceName.length () != 32 || !classId.fromString (connection.deviceName.text8 ()))
		return false;
	// A stored class ID may name any class: only registered device
	// categories are made at all.
	FComponentRegistry* registry = FComponentRegistry::instance ();
	const FComponentDescription* description = registry ? registry->findById (classId) : nullptr;
	if (!description || !isDeviceCategory (description->getCategory ()))
	{
		connection.setConnectedObject (nullptr);
		return false;
	}
	MStudioLink* studio = MStudioLink::current ();
	FUnknown* created = studio ? registry->createInstanceById (connection.connectedObject, classId) : nullptr;
	connection.setConnectedObject (nullptr);
	if (!created)
		return false;
	// The component may be of an accepted category and still not be a device node. Its creation
	// reference is then ours to release.
	if (!studio->isDeviceNode (created))
	{
		created->release ();
		return false;
	}
	if (device)
		device->release ();
	// The creation reference becomes the record's own, so there is no addRef() here.
	device = created;
	studio->notifyOwner (device, true);
	if (deviceAttributes)
	{
		studio->loadDeviceState (device, *deviceAttributes);
		// From here on the device itself holds the state, and the stored forms ask it for a fresh
		// set.
		setDeviceAttributes (nullptr);
	}
	return true;
}

bool MTrack::disconnect ()
{
	if (!isConnected ())
		return false;
	flags &= ~kConnected;
	// Must run while the device is still held. If a device found at "A\B" now sits at "A\C", the
	// name becomes "A\C" and the next connect() finds it there.
	updateConnection ();
	forgetConnected (this);
	switch (connection.type)
	{
	case MTrackConnection::kByClassId:
	case MTrackConnection::kByChannel: disconnectDevice (); break;
	case MTrackConnection::kByPath: setDevice (nullptr); break;
	default: break;
	}
	notifyChanged (kConnectionChanged);
	return true;
}

// Lets an owned device go in a fixed order: capture its state, note its record switch, clear the
// pointer, then hand it back.
void MTrack::disconnectDevice ()
{
	if (!device)
		return;
	MStudioLink* studio = MStudioLink::current ();
	const bool closing = root && root->isClosing ();
	// While the root closes, the set held so far is kept and the flag blocks further captures.
	// Otherwise a set captured earlier, for example by captureAllTracks(), is kept rather than
	// replaced.
	if (closing)
		flags |= kStateCaptured;
	else if ((flags & kStateCaptured) == 0)
		captureInto ();
	// The channel's state keeps no record switch: the record remembers it,
	// so the track's next channel (an undone removal, an unmute) is armed
	// as this one was. A closing project's tracks open disarmed.
	UValue* armed = closing ? nullptr : findDeviceValue (device, "recordEnable");
	if (armed && armed->getValue () > 0)
		flags |= kRearmPending;
	else
		flags &= ~kRearmPending;
	FUnknown* gone = device;
	// Cleared before the studio is called, so anything that calls back into the record finds no
	// device.
	device = nullptr;
	if (connection.type == MTrackConnection::kByChannel)
	{
		if (studio)
			studio->returnChannel (connection.deviceName, gone); // takes our reference
		else
			gone->release ();
		return;
	}
	// A device whose owner went away first is skipped by the studio.
	if (studio)
		studio->notifyOwner (gone, false);
	// Released after the notification, because the studio still needs a live device there.
	gone->release ();
}

bool MTrack::captureInto ()
{
	MStudioLink* studio = MStudioLink::current ();
	if (!studio || !device)
		return false;
	auto state = IPtr<FAttributes>::adopt (new FAttributes);
	if (!studio->storeDeviceState (device, *state))
	{
		// A device that cannot store its state also loses the older set, so outdated state is not
		// restored later. Without a studio or device the held set is left alone.
		setDeviceAttributes (nullptr);
		return false;
	}
	// Owned copies: nothing in the state refers back into the device.
	setDeviceAttributes (new FAttributes (*state));
	return true;
}

// Takes a snapshot while the device stays connected. It answers true even when there was nothing
// to capture or the capture failed; kStateCaptured tells the difference.
bool MTrack::captureDeviceState ()
{
	if ((root && root->isClosing ()) || !isConnected () || !ownsDevice () || (flags & kStateCaptured) || !device)
		return true;
	if (captureInto ())
		flags |= kStateCaptured;
	else
		flags &= ~kStateCaptured;
	return true;
}

bool MTrack::setMuted (bool muted)
{
	flags = muted ? (flags | kMuted) : (flags & ~kMuted);
	return true;
}

// Waits while an accessor is alive, since the accessor holds the same lock for as long as it
// exists.
bool MTrack::addPlaybackEvent (PEvent* event)
{
	FGuard guard (lock);
	return queue.insertSorted (event);
}

void MTrack::clearPlaybackQueue ()
{
	// The old events end up in this local queue and are let go when it is destroyed, after the
	// lock has been released.
	PEventQueue old;
	swapPlaybackQueue (old);
}

// Only the exchange happens under the lock, which keeps readers waiting briefly. Afterwards the
// caller's queue holds the former events.
void MTrack::swapPlaybackQueue (PEventQueue& built)
{
	{
		FGuard guard (lock);
		queue.swap (built);
	}
	// Both queues share their events; swap exchanges the modes too.
	queue.ownership = CmContainer::kShares;
	built.ownership = CmContainer::kShares;
}

// The caller owns one reference and keeps the queue locked until it is released. With wait false,
// null means that the lock was taken elsewhere, not that the queue is empty.
IPlayListAccessor* MTrack::newQueueAccessor (bool wait)
{
	auto* accessor = new MEventQueueAccessor (*this, wait);
	if (!accessor->isLocked ())
	{
		accessor->release ();
		return nullptr;
	}
	return accessor;
}

// Refreshes the stored path from the device's present place in the tree. If the studio cannot name
// the device, the old path stays.
void MTrack::updateConnection ()
{
	if (connection.type != MTrackConnection::kByPath || !device)
		return;
	MStudioLink* studio = MStudioLink::current ();
	FString path;
	if (studio && studio->getDevicePath (device, path))
		connection.deviceName = path;
}

// Prefers the live device's state and falls back to the held set. The caller owns the result,
// which is null when there is neither.
FAttributes* MTrack::copyDeviceStateForDuplicate ()
{
	IPtr<FAttributes> state = currentDeviceState ();
	if (!state && deviceAttributes)
	{
		// Through a binary round trip: the copy shares nothing with the source.
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			if (!deviceAttributes->store (writer))
				return nullptr;
		}
		stream.rewind ();
		state = IPtr<FAttributes>::adopt (new FAttributes);
		FNewArchive reader (&stream, false);
		if (!state->load (reader))
			return nullptr;
	}
	if (!state)
		return nullptr;
	state->setInt (kDuplicateKey, 1);
	return state.detach ();
}

void MTrack::refreshAllTracks (const char8* className)
{
	// A copy of the list is walked, because a record that connects or disconnects during its
	// refresh changes the original.
	const std::vector<MTrack*> tracks = connectedTracks ();
	for (MTrack* track : tracks)
		if (!className || track->isTypeOf (className, false))
			track->refreshPlayback (0, 0);
}

void MTrack::captureAllTracks ()
{
	const std::vector<MTrack*> tracks = connectedTracks ();
	for (MTrack* track : tracks)
		track->captureDeviceState ();
}

// Categories are not counted: accepting one twice adds it once, and a single
// forgetDeviceCategory() removes it.
void MTrack::acceptDeviceCategory (const char8* category)
{
	if (category && !isDeviceCategory (category))
		deviceCategories ().push_back (category);
}

void MTrack::forgetDeviceCategory (const char8* category)
{
	auto& list = deviceCategories ();
	if (category)
		list.erase (std::remove (list.begin (), list.end (), std::string (category)), list.end ());
}

// Includes records whose device was not found, since connect() lists them before it looks.
int32 MTrack::countConnected ()
{
	return (int32)connectedTracks ().size ();
}

// ---- stored forms ----

IPtr<FAttributes> MTrack::currentDeviceState ()
{
	// Makes a fresh set on each call and leaves the held one untouched. Null sends the callers to
	// deviceAttributes instead.
	MStudioLink* studio = MStudioLink::current ();
	if (!device || !studio)
		return nullptr;
	auto state = IPtr<FAttributes>::adopt (new FAttributes);
	if (!studio->storeDeviceState (device, *state))
		return nullptr;
	return state;
}

// load() reads the same order: 16-bit type, name, 32-bit channel ID, then a state marker for owned
// devices or a port name for ports. A path record therefore ends after its channel ID.
bool MTrack::store (FArchive& archive)
{
	if (isConnected ())
		updateConnection ();
	FStream* stream = archive.getStream ();
	stream->writeInt16 (connection.type);
	if (!writeStringToArchive (connection.deviceName, archive))
		return false;
	stream->writeInt32 (connection.channelId);
	if (ownsDevice ())
	{
		IPtr<FAttributes> current = currentDeviceState ();
		FAttributes* state = current ? current.get () : deviceAttributes;
		if (state)
		{
			stream->writeInt32 (kAttributeStateMarker);
			if (!state->store (archive))
				return false;
		}
		else if (CmObject* object = cmObjectOf (connection.connectedObject))
		{
			stream->writeInt32 (kObjectStateMarker);
			if (!archive.writeObjectEx (object, true))
				return false;
			FStream* asStream = FCast<FStream> (object);
			// Written for every object, with 0 when it is not a stream, because readDeviceState()
			// always reads these two bytes.
			stream->writeInt16 (asStream ? asStream->byteOrder : (int16)0);
		}
		else
			stream->writeInt32 (0);
	}
	if (connection.type == MTrackConnection::kPort && !writeStringToArchive (connection.portName, archive))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

// Reads three generations: version 0 has a 16-bit channel ID, version 1 a raw setup block, and
// later ones a marker that tells the form of the state.
bool MTrack::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	const int16 version = (int16)archive.getClassVersion (kFClassName);
	int16 type = 0;
	String name;
	if (!stream->readInt16 (type) || !readStringFromArchive (name, archive))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	if (name.isWide ())
	{
		// Older files wrote the path separator as the yen sign.
		const char16 yen[] = {0x00A5, 0};
		name.replaceText (yen, u"\\", true);
		// 65001 is the code page number of UTF-8.
		name.toMultiByte (65001);
	}
	connection.type = type;
	connection.deviceName = name;
	if (version == 0)
	{
		int16 id = 0;
		if (!stream->readInt16 (id))
			return archive.recordError (FArchive::kStreamFailure, nullptr), false;
		connection.channelId = id;
	}
	else if (!stream->readInt32 (connection.channelId))
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;

	if ((type == MTrackConnection::kByChannel || type == MTrackConnection::kByClassId) && !readDeviceState (archive, version))
		return false;
	if (type == MTrackConnection::kPort)
	{
		String port;
		if (!readStringFromArchive (port, archive))
			return archive.recordError (FArchive::kStreamFailure, nullptr), false;
		connection.portName = port;
	}
	// kLegacyNode5 turns into kByPath, so the record can connect by its name. kLegacyNode6 turns
	// into kLegacyNode7, for which connect() looks up no device.
	if (type == MTrackConnection::kLegacyNode5 || type == MTrackConnection::kLegacyNode6)
	{
		// The device tree's node IDs are gone with their tree: the record
		// keeps its name and is marked converted.
		connection.type = type == MTrackConnection::kLegacyNode6 ? MTrackConnection::kLegacyNode7 : MTrackConnection::kByPath;
	}
	return archive.checkStatus () == FArchive::kOk;
}

// Reads the part after the channel ID. The first number is a byte count in version 1, and
// otherwise a named marker, a byte count or 0 for no state.
bool MTrack::readDeviceState (FArchive& archive, int16 version)
{
	FStream* stream = archive.getStream ();
	int32 marker = 0;
	if (!stream->readInt32 (marker))
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;
	if (version == 1)
	{
		// The block is kept unparsed; connectByChannel() reads it when a channel is obtained and
		// no captured state is held.
		if (marker <= 0)
			return true;
		IPtr<FMemoryStream> block = readBlock (archive, marker);
		if (!block)
			return false;
		if (channelSetup)
			channelSetup->release ();
		channelSetup = block.detach ();
		return true;
	}
	if (marker == kObjectStateMarker)
	{
		IPtr<CmObject> object = IPtr<CmObject>::adopt (archive.readObjectEx (nullptr, true));
		int16 order = 0;
		// Read even if no object came out, to keep the stream in step with store().
		if (!stream->readInt16 (order))
			return archive.recordError (FArchive::kStreamFailure, nullptr), false;
		if (FStream* asStream = FCast<FStream> (object.get ()))
			asStream->byteOrder = order == kBigEndian ? kBigEndian : kLittleEndian;
		connection.setConnectedObject (object.get ());
		return archive.checkStatus () == FArchive::kOk;
	}
	if (marker == kAttributeStateMarker)
	{
		auto state = IPtr<FAttributes>::adopt (new FAttributes);
		if (!state->load (archive))
		{
			setDeviceAttributes (nullptr);
			// A set that does not load costs the record only its device state. Loading goes on
			// unless the stream itself failed.
			return archive.checkStatus () != FArchive::kStreamFailure;
		}
		if (MStorageContext::current ().mode & MStorageContext::kDuplicating)
			state->setInt (kDuplicateKey, 1);
		setDeviceAttributes (state.detach ());
		return true;
	}
	// The named markers were tested above, so another positive value is a byte count: 300 means a
	// 300-byte block with an archive of its own. The whole block is taken from the outer stream
	// first, so that stream stands behind it however much the inner archive reads.
	if (marker > 0)
	{
		IPtr<FMemoryStream> block = readBlock (archive, marker);
		if (!block)
			return false;
		FNewArchive inner (block.get (), false);
		IPtr<FAttributes> state = IPtr<FAttributes>::adopt (FCast<FAttributes> (inner.readObject ("FAttributes")));
		setDeviceAttributes (state.detach ());
		return true;
	}
	if (marker < 0)
	{
		archive.recordError (FArchive::kNegativeLength, nullptr);
		return false;
	}
	return true;
}

// An empty name and a channel ID of 0 are left out; loadAttributes() puts these same values back
// when the keys are missing.
bool MTrack::storeAttributes (FAttributes& attributes)
{
	updateConnection ();
	attributes.setInt ("Connection Type", connection.type);
	if (!connection.deviceName.isEmpty ())
		attributes.setString ("Device Name", connection.deviceName);
	if (connection.channelId != 0)
		attributes.setInt ("Channel ID", connection.channelId);
	// The context can exclude device state; the connection itself is still written.
	if (ownsDevice () && (MStorageContext::current ().excludeMask & MStorageContext::kExcludeDeviceState) == 0)
	{
		IPtr<FAttributes> current = currentDeviceState ();
		if (FAttributes* state = current ? current.get () : deviceAttributes)
			attributes.storeObject ("DeviceAttributes", state);
		else if (CmObject* object = cmObjectOf (connection.connectedObject))
		{
			attributes.setObject ("AllocData", object, false);
			if (FStream* asStream = FCast<FStream> (object))
				attributes.setInt ("AllocDataByteOrder", asStream->byteOrder);
		}
	}
	if (connection.type == MTrackConnection::kPort)
		attributes.setString ("Port Name", connection.portName);
	return true;
}

bool MTrack::loadAttributes (FAttributes& attributes)
{
	// Pending template flags belong to the state loaded before, so they go even if this set turns
	// out to have no connection type.
	flags &= ~(kFullTemplatePending | kPartialTemplatePending);
	const uint32 mode = MStorageContext::current ().mode;
	int32 type = 0;
	if (!attributes.getInt32 ("Connection Type", type))
		return false;
	connection.type = (int16)type;
	String text;
	connection.deviceName = attributes.getString ("Device Name", text) ? text : String ();
	int32 channelId = 0;
	connection.channelId = attributes.getInt32 ("Channel ID", channelId) ? channelId : 0;
	// Only an unconnected record defers the template mode to connectByChannel(). With a live
	// device the state is loaded below, while the current context still applies.
	if (connection.type == MTrackConnection::kByChannel && !isConnected ())
	{
		if (mode & MStorageContext::kFullTemplate)
			flags |= kFullTemplatePending;
		if (mode & MStorageContext::kPartialTemplate)
			flags |= kPartialTemplatePending;
	}
	if (ownsDevice ())
	{
		MStudioLink* studio = MStudioLink::current ();
		if (FAttributes* stored = attributes.getSubAttributes ("DeviceAttributes"))
		{
			// A live device takes the state now. Otherwise the record keeps its own clone until it
			// connects, as the stored set belongs to the attributes passed in.
			if (device && studio)
				studio->loadDeviceState (device, *stored);
			else
				setDeviceAttributes (new FAttributes (*stored));
		}
		else if (connection.type == MTrackConnection::kByChannel)
		{
			IPtr<CmObject> object = IPtr<CmObject>::adopt (attributes.getObject ("AllocData"));
			if (FStream* asStream = FCast<FStream> (object.get ()))
			{
				int32 order = 0;
				if (attributes.getInt32 ("AllocDataByteOrder", order))
					asStream->byteOrder = order == kBigEndian ? kBigEndian : kLittleEndian;
			}
			if (object)
				connection.setConnectedObject (static_cast<FObject*> (object.get ()));
		}
	}
	if (connection.type == MTrackConnection::kPort)
		connection.portName = attributes.getString ("Port Name", text) ? text : String ();
	if (mode & MStorageContext::kFullTemplate)
		postChange (kTemplateLoaded);
	return true;
}

// ---- MEventQueueAccessor ----

MEventQueueAccessor::MEventQueueAccessor (MTrack& track, bool wait) : track (track)
{
	// The reference keeps the track, and with it the lock and the queue, alive as long as the
	// accessor.
	track.addRef ();
	if (wait)
		track.getLock ().lock ();
	// With wait set the lock is already held, and the short circuit keeps tryLock() from taking it
	// a second time.
	locked = wait || track.getLock ().tryLock ();
	position = locked ? track.getQueueLocked ().getFirst () : nullptr;
}

MEventQueueAccessor::~MEventQueueAccessor ()
{
	// Unlock comes before release, because the release may destroy the track together with its
	// lock.
	if (locked)
		track.getLock ().unlock ();
	track.release ();
}

tresult MEventQueueAccessor::queryInterface (const TUID iid, void** object)
{
	if (IPlayListAccessor::iid.equals (iid))
	{
		addRef ();
		*object = static_cast<IPlayListAccessor*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, object);
}

// Answers null at the end of the queue, and at once when the lock was not obtained. The event
// comes without an added reference. The cast relies on the queue holding nothing but PEvent links.
IPlaybackObject* MEventQueueAccessor::next ()
{
	CmIDLink* current = position;
	if (!current)
		return nullptr;
	position = current->getNext ();
	return static_cast<PEvent*> (current);
}

void MEventQueueAccessor::reset ()
{
	position = locked ? track.getQueueLocked ().getFirst () : nullptr;
}

bool MTrack::setMixerIndex (int32 index)
{
	return setMixerIndexOf (getDevice (), index);
}

// Answers whether the channel has such a value at all, so a null channel gives false.
bool MTrack::setMixerIndexOf (FUnknown* channel, int32 index)
{
	UValue* value = findDeviceValue (channel, "mixerIndex");
	if (value)
		value->setValue (index);
	return value != nullptr;
}

// Answers null for a missing device, one without a controller, or an unknown name. The value is
// borrowed, so callers use it at once and must not keep it beyond the device.
UValue* MTrack::findDeviceValue (FUnknown* device, const char8* name)
{
	IController* controller = nullptr;
	if (!device || device->queryInterface (IController::iid.toTUID (), reinterpret_cast<void**> (&controller)) != kResultOk ||
	    !controller)
		return nullptr;
	// The value lives as long as the device, which the record holds.
	UValue* value = controller->findValue (name);
	controller->release ();
	return value;
}
