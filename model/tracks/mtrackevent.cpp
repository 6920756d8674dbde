/*
 * Joins a track of the project tree to its parts: the content node with its events, the automation
 * and lane nodes, and the record that connects to a device and plays. Activation connects the
 * record and gives the device a provider leading back to the track; deactivation takes the
 * provider away before the device goes. Edits gather in a changed range, which a lane track keeps
 * at its main track, and refreshPlayback hands that range to the record. Both stored forms let the
 * base class go first, because mute, automation and lane state are applied to what it has loaded.
 */
#include "model/tracks/mtrackevent.h"

#include "model/tracks/mlanenode.h"
#include "model/tracks/ptrackprovider.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mrootlink.h"
#include "model/data/mstoragecontext.h"
#include "model/tracks/mstudiolink.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/trackloophandler.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fstream.h"
#include "transport/tgtransport.h"
#include "values/uvalue.h"

#include <algorithm>
#include <cstring>

MetaClass MTrackEvent::metaClass (
    "MTrackEvent", [] () -> FUnknown* { return static_cast<FObject*> (new MTrackEvent); }, nullptr, &MEvent::metaClass, 2);

namespace
{

// Whole-track changes reach this far.
constexpr double kWholeTrackEnd = 2592000.;
// Range edges closer than this count as equal.
constexpr double kRangeTolerance = 1e-5;

} // namespace

namespace
{

// 'TPrv': the provider a track handed to its mixer channel (neither stored nor copied).
constexpr uint32 kProviderKey = 0x76725054;

/** The channel lets go of the provider and the provider of the track. */
void forgetProvider (MTrackEvent& event, MTrack* record, bool tellDevice)
{
	auto* provider = FCast<PTrackProvider> (event.getObject (kProviderKey));
	if (!provider)
		return;
	// The provider is cut from the track first, so a holder that still has a reference no longer
	// reaches the track through it.
	provider->forget ();
	if (FUnknown* device = tellDevice && record ? record->getDevice () : nullptr)
		if (MStudioLink* studio = MStudioLink::current ())
			studio->setTrackProvider (device, nullptr);
	// The attribute keeps the provider, so it goes last, when nothing here calls the provider any
	// more.
	event.removeAttribute (kProviderKey);
}

} // namespace

MTrackEvent::MTrackEvent () : loopHandler (new TrackLoopHandler (this)) {}

MTrackEvent::MTrackEvent (MDataNode* node, MTrack* record) : track (record), loopHandler (new TrackLoopHandler (this))
{
	// The track takes a reference of its own, which the destructor releases; the caller keeps the
	// one it had.
	if (track)
		track->addRef ();
	setChildNode (node);
}

MTrackEvent::MTrackEvent (const MTrackEvent& other)
    : MEvent (other), MTrackLink (), height (other.height), loopHandler (new TrackLoopHandler (*other.loopHandler)),
      trackFlags (other.trackFlags), start (other.start), length (other.length), delay (other.delay),
      changedStart (other.changedStart), changedEnd (other.changedEnd)
{
	// Every member is counted again: the copy owns what it holds.
	loopHandler->setTrack (this);
	// The record is duplicated, since a device connection belongs to one track. The content and
	// automation nodes are shared with the source and merely gain a user; the lane node is not
	// taken over.
	if (other.track)
		track = new MTrack (*other.track);
	setChildNode (other.contentNode);
	setAutomationNode (other.automationNode);
	setHostController (other.hostController);
}

MTrackEvent::~MTrackEvent ()
{
	// Messages posted to the track (an insertion's "UpdateState") are never
	// delivered to a track that went before they were.
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->removeMessages (static_cast<FObject*> (static_cast<MEvent*> (this)));
	// The device is not told from here; that belongs to disconnectRecord, while the record is
	// still connected.
	forgetProvider (*this, track, false);
	if (track)
		track->release ();
	track = nullptr;
	// Setting null releases each node and also takes the track off its list of users, so that no
	// node keeps a pointer to a dead track.
	setLaneNode (nullptr);
	setChildNode (nullptr);
	setAutomationNode (nullptr);
	// Someone else may still hold the handler, so its pointer back to the track is cleared before
	// the release.
	loopHandler->setTrack (nullptr);
	loopHandler->release ();
	setHostController (nullptr);
}

void MTrackEvent::setHostController (FUnknown* controller)
{
	if (controller == hostController)
		return;
	// The new controller is counted before the old one is released, in case the old one was all
	// that kept it alive.
	if (controller)
		controller->addRef ();
	if (hostController)
		hostController->release ();
	hostController = controller;
}

// ---- the tree ----

bool MTrackEvent::setChildNode (MDataNode* node)
{
	// Setting the same node again must stop here: the release below could free it before it is
	// counted again. The answer is still true, whereas setAutomationNode says false when nothing
	// changes.
	if (node == contentNode)
		return true;
	if (contentNode)
	{
		contentNode->removeUser (this);
		contentNode->release ();
	}
	contentNode = node;
	if (contentNode)
	{
		contentNode->addRef ();
		contentNode->addUser (this);
	}
	return true;
}

bool MTrackEvent::setAutomationNode (MDataNode* node)
{
	if (node == automationNode)
		return false;
	if (automationNode)
	{
		automationNode->removeUser (this);
		automationNode->release ();
	}
	automationNode = node;
	if (automationNode)
	{
		automationNode->addRef ();
		automationNode->addUser (this);
	}
	return true;
}

bool MTrackEvent::setTrackRecord (MTrack* record)
{
	track = record;
	return true;
}

void MTrackEvent::attachToRoot (MRootLink* root)
{
	if (track)
		track->setRoot (root);
	MEvent::attachToRoot (root);
	if (laneNode)
		laneNode->setRoot (root);
}

bool MTrackEvent::invalidateInstanceCounts ()
{
	MEvent::invalidateInstanceCounts ();
	return true;
}

double MTrackEvent::getLength () const
{
	MRootLink* root = contentNode ? contentNode->getRoot () : nullptr;
	MEvent* rootEvent = root ? root->getRootEvent () : nullptr;
	// The root event and a track outside a project use their own length; asking the root event for
	// its length through itself would never end.
	if (!rootEvent || rootEvent == this)
		return length;
	// Any other track is as long as the project: the root event's seconds, converted to the domain
	// of the content node.
	return TTimeDomain::convert (secondsDomain, contentNode->getDomain (), rootEvent->getLength ());
}

double MTrackEvent::getTotalDelay ()
{
	return delay + (track ? track->getExtraDelay () : 0.);
}

uint32 MTrackEvent::getTrackRecordFlags ()
{
	return track ? track->getFlags () : 0;
}

// ---- state ----

bool MTrackEvent::activate ()
{
	MEvent::activate ();
	activated = true;
	connectRecord ();
	removeAttribute (kFrozenKey);
	removeAttribute (kCopiedKey);
	// The device's loop handler, colour controller, selection value and
	// template notice join once devices exist; the template mark is spent.
	removeAttribute (kTemplateKey);
	return true;
}

bool MTrackEvent::deactivate ()
{
	removeAttribute (kSelectionValueKey);
	// The reverse of activate: the record gives up its device before the base class deactivates
	// the event.
	disconnectRecord ();
	activated = false;
	MEvent::deactivate ();
	return true;
}

bool MTrackEvent::connectRecord ()
{
	if (!track)
		return false;
	// Set before connecting, so that a record class that keeps its owner already has it while it
	// connects.
	track->setOwnerEvent (static_cast<MEvent*> (this));
	const bool connected = track->connect ();
	// A mixer channel reaches its track through a provider of its own.
	if (FUnknown* device = track->getDevice ())
		if (MStudioLink* studio = MStudioLink::current ())
		{
			auto* provider = new PTrackProvider (this);
			setAttributeObject (kProviderKey, provider, 1, 1 | 2);
			studio->setTrackProvider (device, static_cast<ITrackProvider*> (provider));
		}
	// The answer is the record's alone: a missing device or studio means no provider, not a
	// failure.
	return connected;
}

bool MTrackEvent::disconnectRecord ()
{
	// Must come before the disconnect below, after which the record has no device left to tell.
	forgetProvider (*this, track, true);
	if (!track)
		return false;
	if (track->getDevice () && isFrozen ())
		setInt (kFrozenKey, 1);
	return track->disconnect ();
}

void MTrackEvent::setFlag4 (bool state)
{
	setFlag (kRecordEnabled, state);
}

void MTrackEvent::markContentChanged (uint32 bits)
{
	if (!contentNode)
		return;
	contentNode->markChanged (bits);
	contentNode->postChange ();
}

void MTrackEvent::setMuted (bool state)
{
	setFlag (kMuted, state);
	if (track)
		track->setMuted (state);
	markContentChanged (3);
	postChange ();
}

void MTrackEvent::setFlag1000 (bool state)
{
	setFlag (kFlag1000, state);
	postChange ();
}

bool MTrackEvent::isLocked () const
{
	if (trackFlags & kPermanentLock)
		return true;
	// A frozen track counts as locked without any lock flag, so switching the locks off does not
	// open it. The cast is needed because isFrozen is not const; it only reads an attribute.
	if (const_cast<MTrackEvent*> (this)->isFrozen ())
		return true;
	return MEvent::isLocked ();
}

bool MTrackEvent::isFrozen ()
{
	// A device's own frozen state waits for the devices; the stored mark serves.
	FIntIDAttribute* frozen = findAttribute (kFrozenKey);
	return frozen && frozen->getInt () != 0;
}

bool MTrackEvent::recordFollowsSelection ()
{
	MDataNode* parent = getParentNode ();
	if (!parent || (parent->getFlags () & MDataNode::kLaneNode) == 0)
		return false;
	MEvent* user = parent->getPrimaryUser ();
	MTrackEvent* owner = user && user->isTrack () ? FCast<MTrackEvent> (user) : nullptr;
	// A lane track passes the question to the track that owns the lanes. There is no true of its
	// own here, so one can come only from a class that overrides this. The test against this stops
	// a track that owns its own parent node from asking itself for ever.
	return owner && owner != this ? owner->recordFollowsSelection () : false;
}

void MTrackEvent::setSelected (bool state)
{
	if (isSelected () == state)
		return;
	// Comes first, because applyRecordEnable takes the wanted state from isSelected.
	MEvent::setSelected (state);
	if (recordFollowsSelection ())
		applyRecordEnable ();
}

void MTrackEvent::applyRecordEnable ()
{
	if (isLaneTrack () || isRecordSelectionBlocked () || !recordFollowsSelection ())
		return;
	MTrack* record = getTrackRecord ();
	if (!record || !record->isConnected ())
		return;
	UValue* enable = MTrack::findDeviceValue (record->getDevice (), "recordEnable");
	if (!enable || !enable->isEnabled ())
		return;
	const bool wanted = isSelected ();
	// Compared first so that listeners hear only of real changes: a selected track whose switch is
	// already 1 is left alone.
	if ((enable->getValue () > 0) != wanted)
		enable->setValueAndNotify (wanted ? 1 : 0);
}

MTrackEvent* MTrackEvent::findFolderTrack (bool outermost)
{
	MTrackEvent* found = nullptr;
	int32 depth = 0;
	// Climbs from parent node to owning folder and stops at the first owner that is no folder. For
	// a track in folder B inside folder A the answer is B, or A with outermost. The depth limit
	// ends the climb in a damaged tree that loops.
	for (MDataNode* node = getParentNode (); node && depth < 1024; depth++)
	{
		MEvent* user = node->getPrimaryUser ();
		MTrackEvent* folder = user && user->isTrack () ? FCast<MTrackEvent> (user) : nullptr;
		if (!folder || !folder->isFolderTrack ())
			break;
		found = folder;
		if (!outermost)
			break;
		node = folder->getParentNode ();
	}
	return found;
}

bool MTrackEvent::revealTrack ()
{
	MDataNode* parent = getParentNode ();
	MEvent* user = parent ? parent->getPrimaryUser () : nullptr;
	MTrackEvent* owner = user && user->isTrack () ? FCast<MTrackEvent> (user) : nullptr;
	return owner && owner != this ? owner->revealTrack () : false;
}

bool MTrackEvent::canRecord (int32 mode)
{
	// In mode 1 a track that already holds events refuses to record.
	if (mode == 1 && contentNode && contentNode->countChildren () > 0)
		return false;
	return (flags & kNotMovable) == 0 && !isFrozen ();
}

bool MTrackEvent::hasLinearTimebase ()
{
	return getDomain ().getType () != TTimeDomain::kTicks;
}

void MTrackEvent::setTrackTimeDomain (MRootLink* root)
{
	if (root && contentNode)
		contentNode->setDomain (TTimeDomain (TTimeDomain::kSeconds, 1.));
}

bool MTrackEvent::acceptsParentNode (MDataNode* node) const
{
	MDataNode* parent = getParentNode ();
	if (!node || !parent || std::strcmp (node->getClassName (), parent->getClassName ()) != 0)
		return false;
	// Even a node of the same class is refused to a lane's track, which may only stay where it is.
	return (parent->getFlags () & MDataNode::kLaneNode) == 0 || node == parent;
}

void MTrackEvent::setInPlace (bool on)
{
	if (on)
		setInt (kInPlaceKey, 1);
	else
		removeAttribute (kInPlaceKey);
	postChange ();
}

bool MTrackEvent::isInPlace () const
{
	// Presence alone counts, whatever the value, which is why setInPlace removes the attribute
	// instead of writing 0.
	return findAttribute (kInPlaceKey) != nullptr;
}

bool MTrackEvent::fitStartToCycle (MEvent* event, MContext& context)
{
	TGTransport* transport = TGTransport::current ();
	if (!event || !transport || !transport->isCycleActive ())
		return true;
	const double left = transport->getLeftLocator ().seconds ();
	const double globalStart = context.getGlobalStart (event);
	// Only a start after the left locator is moved: with a start at 12 and the locator at 10 the
	// start moves by -2, while a start at 8 stays.
	if (globalStart > left)
		context.moveEventStartBy (event, left - globalStart);
	return true;
}

bool MTrackEvent::fitEndToCycle (MEvent* event, MContext& context)
{
	TGTransport* transport = TGTransport::current ();
	if (!event || !transport || !transport->isCycleActive ())
		return true;
	const double right = transport->getRightLocator ().seconds ();
	const double difference = context.getGlobalEnd (event) - right;
	// The difference is signed: an end at 20 with the locator at 16 gives 4, an end at 14 gives
	// -2. Anything within the tolerance is rounding and changes nothing.
	if (difference >= kRangeTolerance || difference <= -kRangeTolerance)
		context.shortenEventGlobal (event, difference);
	return true;
}

// ---- locks ----

int32 MTrackEvent::setLockState (const char8* name, bool on)
{
	if (!name)
		return kNotImplemented;
	if (std::strcmp (name, "lock") == 0)
	{
		const bool locked = (flags & kLocked) != 0;
		// Listeners are told only when the state really changes; setting a lock that is already on
		// still answers kOk.
		if (locked != on)
		{
			setFlag (kLockBits, on);
			markContentChanged (2);
		}
		return kOk;
	}
	if (std::strcmp (name, "permanentLock") == 0)
	{
		if (((trackFlags & kPermanentLock) != 0) != on)
		{
			setTrackFlag (kPermanentLock, on);
			markContentChanged (2);
		}
		return kOk;
	}
	return kNotImplemented;
}

// Answers 0 when the named lock is on and 1 when it is off. It reads only the track's own flags,
// so a frozen track with neither lock answers 1 although isLocked says true.
int32 MTrackEvent::getLockState (const char8* name)
{
	if (!name)
		return kInvalidArgument;
	if (std::strcmp (name, "lock") == 0)
		return (flags & kLocked) ? 0 : 1;
	if (std::strcmp (name, "permanentLock") == 0)
		return (trackFlags & kPermanentLock) ? 0 : 1;
	return kInvalidArgument;
}

// ---- lanes ----

MAccessor* MTrackEvent::newEventAccessor (uint32 mode)
{
	return contentNode ? contentNode->newAccessor (mode) : nullptr;
}

int32 MTrackEvent::countEvents ()
{
	return contentNode ? contentNode->countChildren () : 0;
}

void MTrackEvent::setLaneNode (MLaneNode* node)
{
	if (node == laneNode)
		return;
	if (laneNode)
	{
		laneNode->removeUser (this);
		// The node may live on with another holder, so it loses its root before it is released.
		laneNode->setRoot (nullptr);
		laneNode->release ();
	}
	laneNode = node;
	if (laneNode)
	{
		laneNode->addRef ();
		laneNode->addUser (this);
		// A track already in a project passes its root on at once; otherwise attachToRoot does so
		// later.
		if (contentNode && contentNode->getRoot ())
			laneNode->setRoot (contentNode->getRoot ());
	}
}

MLaneNode* MTrackEvent::ensureLaneNode ()
{
	// A lane track gets no lanes of its own, so the result can be null and callers must check it.
	if (!laneNode && !isLaneTrack ())
	{
		IPtr<MLaneNode> node = IPtr<MLaneNode>::adopt (new MLaneNode);
		setLaneNode (node.get ());
	}
	return laneNode;
}

void MTrackEvent::lanesChanged ()
{
	storeLaneState ();
	// Which events sound changed: the whole track plays anew.
	extendChangedRange (0., MEvent::kMaxEnd);
	if (contentNode)
	{
		contentNode->markChanged (MDataNode::kChildChanged);
		contentNode->postChange ();
	}
	// Comes last, because it reads the range that was extended above.
	refreshPlayback ();
}

void MTrackEvent::storeLaneState ()
{
	const int64 active = laneNode ? laneNode->getActiveLaneIndex () : -1;
	// Bit 0 says whether the lanes are shown; the bits above hold the active lane plus one. Lane 2
	// with lanes shown gives (3 << 1) | 1 = 7; hidden lanes and no active one give 0, which is
	// stored as no attribute.
	const int64 state = (laneNode && laneNode->areLanesShown () ? 1 : 0) | ((active + 1) << 1);
	if (state == 0)
		removeAttribute (kLaneStateKey);
	else
		setInt (kLaneStateKey, state);
}

void MTrackEvent::applyStoredLaneState ()
{
	FIntIDAttribute* stored = findAttribute (kLaneStateKey);
	if (!stored)
		return;
	// A stored value out of range (or from a damaged file) shows no lanes.
	const int64 state = stored->getInt ();
	// The upper bound also keeps the lane number within int32 for the conversion below.
	if (state <= 0 || state > (int64 (1) << 20) || isLaneTrack ())
	{
		removeAttribute (kLaneStateKey);
		return;
	}
	MLaneNode* node = ensureLaneNode ();
	if (!node)
		return;
	// Undoes the packing: 7 gives lane 3 - 1 = 2 and lanes shown, 1 gives lane -1, that is none,
	// and lanes shown.
	node->setPendingActiveLane (int32 (state >> 1) - 1);
	node->setLanesShown ((state & 1) != 0);
}

// ---- changed range ----

MTrackEvent* MTrackEvent::rangeOwner ()
{
	// Goes from a lane track to the primary user of its content node until it meets a track that
	// is no lane. Null means that no range is kept: a track on the way does not track one, the
	// owner is missing, or 64 steps were not enough.
	MTrackEvent* current = this;
	for (int32 depth = 0; depth < 64; depth++)
	{
		if (!current->tracksChangedRange ())
			return nullptr;
		if (!current->isLaneTrack ())
			return current;
		MDataNode* node = current->getChildNode ();
		MEvent* user = node ? node->getPrimaryUser () : nullptr;
		MTrackEvent* main = user && user->isTrack () ? FCast<MTrackEvent> (user) : nullptr;
		if (!main || main == current)
			return nullptr;
		current = main;
	}
	return nullptr;
}

void MTrackEvent::extendChangedRange (double from, double to)
{
	MTrackEvent* owner = rangeOwner ();
	if (!owner)
		return;
	// A start after the end means empty, as resetChangedRange leaves it with 0 and -1. The first
	// range must replace it: joining 4 to 6 with 0 and -1 would give 0 to 6. A later 10 to 12 then
	// widens 4 to 6 into 4 to 12.
	if (owner->changedStart > owner->changedEnd)
	{
		owner->changedStart = from;
		owner->changedEnd = to;
		return;
	}
	owner->changedStart = std::min (owner->changedStart, from);
	owner->changedEnd = std::max (owner->changedEnd, to);
}

bool MTrackEvent::getChangedRangeOf (double& from, double& to)
{
	MTrackEvent* owner = rangeOwner ();
	// A range without length, such as 5 to 5, counts as no change, and from and to are then left
	// as the caller set them.
	if (!owner || !(owner->changedStart < owner->changedEnd))
		return false;
	from = owner->changedStart;
	to = owner->changedEnd;
	return true;
}

void MTrackEvent::resetChangedRange ()
{
	if (isLaneTrack ())
	{
		// A lane's changes were gathered at its main track, so that range is emptied along with
		// the lane's own.
		MEvent* user = contentNode ? contentNode->getPrimaryUser () : nullptr;
		MTrackEvent* main = user && user->isTrack () ? FCast<MTrackEvent> (user) : nullptr;
		if (main && main != this)
		{
			main->changedStart = 0.;
			main->changedEnd = -1.;
		}
	}
	changedStart = 0.;
	changedEnd = -1.;
}

int32 MTrackEvent::getChangedRange (double& from, double& to)
{
	// Looks at this track's own range only; for a lane track getChangedRangeOf asks the main track
	// instead.
	if (!(changedStart < changedEnd))
		return kFalse;
	from = changedStart;
	to = changedEnd;
	return kOk;
}

void MTrackEvent::refreshPlayback ()
{
	if (!track)
		return;
	// With nothing gathered the record gets 0 to 0, the same span that refreshAllTracks passes.
	// The range is not emptied here; that takes resetChangedRange.
	double from = 0., to = 0.;
	if (!getChangedRangeOf (from, to))
		from = to = 0.;
	track->refreshPlayback (from, to);
}

// ---- messages ----

int32 MTrackEvent::handleMessage (FMessage* message)
{
	if (!message)
		return 0;
	const char8* id = message->getId ();
	if (std::strcmp (id, "TriggerRecordEnable") == 0 || std::strcmp (id, "RecordStateChanged") == 0)
		return 1;
	if (std::strcmp (id, "HasOutput") == 0)
	{
		if (!track || !track->getDevice ())
			return 0;
		// A device of some other track answers 0, so only the track that holds the device claims
		// it.
		return message->getObject ("Device") == track->getDevice () ? 1 : 0;
	}
	if (std::strcmp (id, "TestConstraints") == 0 && automationNode)
		automationNode->handleMessage (message);
	if (std::strcmp (id, "TestConstraints") == 0 && laneNode)
		laneNode->handleMessage (message);
	// The event node's change is being delivered: the lanes follow it.
	if (std::strcmp (id, "UpdateDone") == 0 && laneNode && contentNode && message->getObject ("Node") == contentNode)
		laneNode->updateLaneCount (contentNode);
	// Messages passed on to the automation node or the lanes still reach the base class.
	return MEvent::handleMessage (message);
}

// ---- copies ----

MEvent* MTrackEvent::createCopy (int32 kind)
{
	// Only a full copy takes the way through an archive; it shares no nodes with the source,
	// unlike the copy constructor.
	if (kind != kFullCopy)
		return MEvent::createCopy (kind);
	const MStorageContext saved = MStorageContext::current ();
	IPtr<MTrackEvent> copy;
	{
		// Duplicating is added to the current context and must hold for writing and reading alike:
		// while it is on, a loaded device state gets its duplicate mark.
		MStorageContextScope scope (saved.excludeMask, saved.level, saved.mode | MStorageContext::kDuplicating);
		FMemoryStream stream;
		{
			// The writer ends with its block, before the stream is rewound and read.
			FNewArchive writer (&stream, true);
			if (!writer.writeObject (this))
				return nullptr;
		}
		stream.rewind ();
		FNewArchive reader (&stream, false);
		copy = IPtr<MTrackEvent>::adopt (FCast<MTrackEvent> (reader.readObject (kFClassName)));
	}
	if (!copy)
		return nullptr;
	// Runs backwards, because removing an attribute shifts the ones after it.
	for (int32 i = copy->countAttributes () - 1; i >= 0; i--)
	{
		FIntIDAttribute* attribute = copy->attributeAt (i);
		if (attribute->getFlags () & FAttributeValue::kNotCopied)
			copy->removeAttribute (attribute->getKey ());
	}
	copy->setInt (kCopiedKey, 1);
	return copy.detach ();
}

// ---- stored forms ----

bool MTrackEvent::store (FArchive& archive)
{
	// The node's flag travels as an attribute: it is set just for the base class to write and is
	// removed below, even when storing failed.
	if (automationNode && (automationNode->getFlags () & kAutomationShown))
		setInt (kAutomationShownKey, 1);
	const bool stored = MEvent::store (archive);
	removeAttribute (kDropKey);
	removeAttribute (kAutomationShownKey);
	if (!stored)
		return false;
	FStream* stream = archive.getStream ();
	if (!archive.writeObject (track))
		return false;
	stream->writeInt32 (height);
	stream->writeDouble (delay);
	// An empty object keeps a place in the format; load has to read it as well to stay in step.
	if (!archive.writeObject (nullptr))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MTrackEvent::load (FArchive& archive)
{
	if (!MEvent::load (archive))
		return false;
	// These two flags do not survive a load, whatever the file holds.
	flags &= ~(uint32)(kRememberedMute | kFlag1000);
	if (track)
		track->release ();
	track = FCast<MTrack> (archive.readObject (MTrack::kFClassName));
	if (archive.checkStatus () != FArchive::kOk)
		return false;
	FStream* stream = archive.getStream ();
	// The class version decides what follows the record: a colour and the height in version 1, the
	// height, the delay and one object from version 2 on.
	const int32 version = archive.getClassVersion (kFClassName);
	if (version == 1)
	{
		uint32 color = 0;
		if (!stream->readInt32u (color) || !stream->readInt32 (height))
			return archive.recordError (FArchive::kStreamFailure, nullptr), false;
		// A colour of 0 means none and leaves the attributes as the base class loaded them.
		if (color != 0)
		{
			setInt (kColorKey, color);
			removeAttribute (kOldColorKey);
		}
	}
	else if (version >= 2)
	{
		if (!stream->readInt32 (height) || !stream->readDouble (delay))
			return archive.recordError (FArchive::kStreamFailure, nullptr), false;
		// Read only to move past it; the object is released at the end of the block.
		IPtr<CmObject> placeholder = IPtr<CmObject>::adopt (archive.readObject (nullptr));
		if (archive.checkStatus () != FArchive::kOk)
			return false;
	}
	// The mute is stored with the event, so the record has to be told of it after loading.
	if (track && isMuted ())
		track->setMuted (true);
	int64 shown = 0;
	// The old key wins where both are present. Both go afterwards, since from here on the
	// automation node's flag holds the state.
	if (FIntIDAttribute* old = findAttribute (kOldAutomationKey))
		shown = old->getInt ();
	else if (FIntIDAttribute* stored = findAttribute (kAutomationShownKey))
		shown = stored->getInt ();
	removeAttribute (kOldAutomationKey);
	removeAttribute (kAutomationShownKey);
	if (shown > 0 && automationNode)
		automationNode->setFlags (kAutomationShown, true);
	applyStoredLaneState ();
	return archive.checkStatus () == FArchive::kOk;
}

bool MTrackEvent::storeAttributes (FAttributes& attributes)
{
	MEvent::storeAttributes (attributes);
	if (track)
		attributes.setObject ("Track Device", track, false);
	// A height of 0 or the default is left out; loadAttributes turns a missing or zero height back
	// into the default.
	if (height != 0 && height != kDefaultHeight &&
	    (MStorageContext::current ().excludeMask & MStorageContext::kExcludeTrackHeight) == 0)
		attributes.setInt ("Height", height);
	if (delay != 0.)
		attributes.setFloat ("Delay", delay);
	return true;
}

bool MTrackEvent::loadAttributes (FAttributes& attributes)
{
	MEvent::loadAttributes (attributes);
	const bool applyingTemplate = (MStorageContext::current ().mode & MStorageContext::kFullTemplate) != 0;
	if (track)
	{
		// A record that exists is filled, not replaced, so its device connection and whoever
		// points to it stay valid.
		if (FAttributes* stored = attributes.getInstanceAttributes ("Track Device"))
			track->loadAttributes (*stored);
		else if (IPtr<CmObject> object = IPtr<CmObject>::adopt (attributes.getObject ("Track Device", MTrack::kFClassName)))
		{
			// The device came as a whole object instead of an attribute set, so its attributes are
			// taken first and loaded into the existing record.
			FAttributes copy;
			if (object->storeAttributes (copy))
				track->loadAttributes (copy);
		}
		// A template applied over an existing record reaches the device
		// once devices exist ("TemplateApplied").
	}
	else
	{
		track = FCast<MTrack> (attributes.getObject ("Track Device", MTrack::kFClassName));
		if (track && applyingTemplate)
			setInt (kTemplateKey, 1);
	}
	// Without a record the load fails here, before height and delay are touched.
	if (!track)
		return false;
	if ((MStorageContext::current ().excludeMask & MStorageContext::kExcludeTrackHeight) == 0)
	{
		int32 value = 0;
		height = attributes.getInt32 ("Height", value) && value != 0 ? value : kDefaultHeight;
	}
	double value = 0.;
	// A delay of 0 is never stored, so a missing one must reset the track to 0 instead of keeping
	// its old value.
	delay = attributes.getDouble ("Delay", value) ? value : 0.;
	if (isMuted ())
		track->setMuted (true);
	applyStoredLaneState ();
	return true;
}

// ---- channel routing ----

namespace
{

/** The mixer channel the record is connected to by channel, or null. */
FUnknown* routedChannel (MTrack* record)
{
	// Devices connected by path, port or class ID have no routing here, so getChannelRouting gives
	// null for them and setChannelRouting false.
	if (!record || !record->isConnected () || record->getConnection ().type != MTrackConnection::kByChannel)
		return nullptr;
	return record->getDevice ();
}

} // namespace

FAttributes* MTrackEvent::getChannelRouting ()
{
	FUnknown* channel = routedChannel (track);
	MStudioLink* link = MStudioLink::current ();
	return channel && link ? link->getChannelRouting (channel) : nullptr;
}

bool MTrackEvent::setChannelRouting (FAttributes* routing)
{
	FUnknown* channel = routedChannel (track);
	MStudioLink* link = MStudioLink::current ();
	return channel && link && routing && link->setChannelRouting (channel, routing);
}

// ---- the track interface ----

tresult MTrackEvent::queryInterface (const TUID _iid, void** obj)
{
	if (ITrack::iid.equals (_iid) || ITrack2::iid.equals (_iid) || ITrack3::iid.equals (_iid))
	{
		// The caller receives this reference and must release it. All three interface versions get
		// the same ITrack3 pointer, so the older ones must remain its bases.
		addRef ();
		*obj = static_cast<ITrack3*> (this);
		return kResultOk;
	}
	return MEvent::queryInterface (_iid, obj);
}

FUnknown* MTrackEvent::getDeviceInterface ()
{
	// No reference is added here: the device stays the record's and may be gone after a
	// disconnect.
	return track ? track->getDevice () : nullptr;
}
