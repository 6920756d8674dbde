/*
 * Implements a track that stands for a studio device, and two traversal tasks that mute and unmute
 * channels for the edit solo. Activation settles the device's kind, if still unknown, and decides
 * whether the track or the device gives the name; later name calls go to the device while one is
 * connected. The two tasks communicate through an attribute on the track: the first sets it where
 * it mutes, the second uses it to decide what to lift.
 */
#include "model/tracks/mdevicetrack.h"

#include "core/fstring.h"
#include "model/data/mdatanode.h"
#include "model/nodes/mlistnode.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/mtrack.h"

#include <cstring>
#include <strings.h>

MetaClass MDeviceTrackEvent::metaClass ("MDeviceTrackEvent", &MDeviceTrackEvent::create, nullptr, &MTrackEvent::metaClass, 0);

namespace
{

// Indexed by Kind, so a new kind needs its word at the same position. Entry 0 is null and must not
// reach strcasecmp.
const char8* const kKindWords[] = {nullptr,           "group",   "plugin",    "ioChannel",  "instrumentChannel",
                                   "instrumentAutomation", "tether", "effect", "midiDevice", "genericDevice"};

bool sizableKind (int32 kind)
{
	return kind == MDeviceTrackEvent::kGroup || kind == MDeviceTrackEvent::kEffect;
}

} // namespace

MDeviceTrackEvent::MDeviceTrackEvent ()
{
	setSizable (false);
}

MDeviceTrackEvent::MDeviceTrackEvent (MTrack& source)
{
	IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack (source, true));
	IPtr<MListNode> list = IPtr<MListNode>::adopt (new MListNode);
	track = record.get ();
	// The event keeps a plain pointer, so it takes its own reference before the local holder gives
	// up the first one.
	track->addRef ();
	setChildNode (list.get ());
	// Reset only after the new record was made from the source; the other way round the connection
	// would be lost to both.
	source.setConnection (MTrackConnection ());
	setSizable (false);
}

MDeviceTrackEvent::MDeviceTrackEvent (MRootLink* root, const MTrackConnection& connection, int32 kind)
    : deviceKind (kind >= kUnknown && kind <= kGenericDevice ? kind : kUnknown)
{
	IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack (root, connection));
	IPtr<MListNode> list = IPtr<MListNode>::adopt (new MListNode);
	list->setRoot (root);
	track = record.get ();
	track->addRef ();
	setChildNode (list.get ());
	setSizable (sizableKind (deviceKind));
}

FUnknown* MDeviceTrackEvent::device () const
{
	return track ? track->getDevice () : nullptr;
}

void MDeviceTrackEvent::setDeviceKind (int32 kind)
{
	// A number outside the range counts as unknown: 12 becomes 0. This also keeps the index into
	// the word table valid.
	deviceKind = kind >= kUnknown && kind <= kGenericDevice ? kind : kUnknown;
	setSizable (sizableKind (deviceKind));
}

int32 MDeviceTrackEvent::detectDeviceKind (FUnknown* device)
{
	MStudioLink* studio = MStudioLink::current ();
	if (!device || !studio)
		return kUnknown;
	const int32 kind = studio->classifyDevice (device);
	return kind >= kUnknown && kind <= kGenericDevice ? kind : kUnknown;
}

bool MDeviceTrackEvent::activate ()
{
	// Read before the base class activates, so the answer describes the track as it came in.
	FIntIDAttribute* copied = findAttribute (kCopiedKey);
	const bool isCopy = copied && copied->getInt () > 0;
	MTrackEvent::activate ();
	// Device tracks are never edit-locked.
	flags &= ~(uint32)(kPositionLocked | kLengthLocked | kLocked);
	FUnknown* connected = device ();
	// A kind given to the constructor or set earlier is kept; the studio is asked only when there
	// is none.
	if (deviceKind == kUnknown && connected)
		setDeviceKind (detectDeviceKind (connected));
	MStudioLink* studio = MStudioLink::current ();
	FString name;
	if (!connected || !studio || !studio->getDeviceName (connected, name))
		return true;
	const char16* own = contentNode ? contentNode->getName ().text16 () : nullptr;
	const bool ownNamed = own && *own;
	// The track's own name wins in two cases: a named group, or a sizable copy whose name differs
	// from the device's. A group named "Drums" on a device called "Old" renames the device to
	// "Drums"; otherwise the list takes the device's name.
	if (ownNamed && ((isCopy && (flags & kNotSizable) == 0 && name != own) || deviceKind == kGroup))
		studio->setDeviceName (connected, own);
	else if (contentNode)
		contentNode->setName (name.text16 ());
	return true;
}

bool MDeviceTrackEvent::setNodeName (const char16* name)
{
	if (FUnknown* connected = device ())
		if (MStudioLink* studio = MStudioLink::current ())
			studio->setDeviceName (connected, name);
	return MTrackEvent::setNodeName (name);
}

const char16* MDeviceTrackEvent::getNodeName () const
{
	FUnknown* connected = device ();
	MStudioLink* studio = MStudioLink::current ();
	FString name;
	if (connected && studio && studio->getDeviceName (connected, name))
	{
		// Kept in a member because the local string ends with this call. The returned pointer
		// holds until the next call of getNodeName on this track.
		deviceName = name.text16 ();
		return deviceName.c_str ();
	}
	return MTrackEvent::getNodeName ();
}

bool MDeviceTrackEvent::isKind (const char8* kind) const
{
	if (!kind)
		return false;
	if (strcasecmp (kind, "device") == 0)
		return true;
	if (deviceKind > kUnknown && strcasecmp (kind, kKindWords[deviceKind]) == 0)
		return true;
	return MTrackEvent::isKind (kind);
}

bool MDeviceTrackEvent::canRecord (int32 mode)
{
	if (mode == 1 || deviceKind == kInstrumentChannel || deviceKind == kInstrumentAutomation)
		return false;
	return MTrackEvent::canRecord (mode);
}

// ---- edit solo ----

namespace
{

/** The tracks whose channels the edit solo mutes: device, instrument and audio tracks. */
MTrackEvent* editSoloTrack (MEvent* event)
{
	if (!event->isTypeOf ("MDeviceTrackEvent", true) && !event->isTypeOf ("MInstrumentTrackEvent", true) &&
	    !event->isTypeOf ("MAudioTrackEvent", true))
		return nullptr;
	return FCast<MTrackEvent> (event);
}

} // namespace

int32 MSetEditSoloForAudio::visit (MEvent* event, MContext*, int32)
{
	if (!event->isTrack ())
		return kStopList;
	MTrackEvent* track = editSoloTrack (event);
	MTrack* record = track ? track->getTrackRecord () : nullptr;
	FUnknown* device = record ? record->getDevice () : nullptr;
	MStudioLink* studio = MStudioLink::current ();
	// A channel that solo has muted already gets no mark, so the reset task will not unmute it
	// later.
	if (device && studio && studio->isFrozenChannel (device) && studio->hasSoloHandler (device) &&
	    !studio->isMutedBySolo (device))
	{
		track->setInt (MDeviceTrackEvent::kEditSoloKey, 1);
		studio->applySoloMute (device, true);
	}
	return kContinue;
}

int32 MResetEditSoloForAudio::visit (MEvent* event, MContext*, int32)
{
	if (!event->isTrack ())
		return kStopList;
	MTrackEvent* track = editSoloTrack (event);
	if (!track)
		return kContinue;
	MTrack* record = track->getTrackRecord ();
	FUnknown* device = record ? record->getDevice () : nullptr;
	MStudioLink* studio = MStudioLink::current ();
	if (track->hasAttribute (MDeviceTrackEvent::kEditSoloKey) && device && studio && studio->hasSoloHandler (device))
		studio->applySoloMute (device, false);
	// The mark goes even where no mute could be lifted, for example with the device gone, so that
	// none is left over for the next edit solo.
	track->removeAttribute (MDeviceTrackEvent::kEditSoloKey);
	return kContinue;
}
