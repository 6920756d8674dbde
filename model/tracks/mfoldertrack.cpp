/*
 * Keeps a track whose content is a list of further tracks and passes most requests down that list,
 * so that a nested folder answers through the same methods and the work reaches any depth.
 * Expansion and edit group are bits in the track flags, the solo word belongs to the solo handler
 * base, and both enter the attribute list only while an archive is written or read. Activation
 * registers the folder with the solo manager and deactivation takes it out again. One display mode
 * for folder data is shared by the whole process, and changing it rebuilds the data tracks of the
 * open projects.
 */
#include "model/tracks/mfoldertrack.h"

#include "core/fmessage.h"
#include "core/fvariant.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/root/mloadmessages.h"
#include "model/root/mproject.h"
#include "model/root/mroot.h"
#include "model/context/meditcontext.h"
#include "model/tracks/mfolderdata.h"
#include "model/tracks/mstudiolink.h"
#include "transport/solo/psolomanager.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtracklist.h"
#include "model/tracks/mtraversal.h"
#include "objects/cmarray.h"
#include "objects/cmorderedarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "components/applicationservices.h"
#include "values/ustringvalue.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

MetaClass MFolderTrack::metaClass ("MFolderTrack", &MFolderTrack::create, nullptr, &MTrackEvent::metaClass, 0);

namespace
{

// Changed only by setFolderDataMode, which also rebuilds the data tracks; a direct write would
// leave them showing the old mode.
int32 folderDataMode = 0;

/** Every child track of the folder, in list order (borrowed). */
template <class F> void folderForEachChild (MDataNode* node, F&& f)
{
	// The count is read anew on each pass, and a null node visits nothing. A child that is no
	// track event is skipped but still uses up its index, so f receives the position in the list,
	// not a running number of tracks.
	for (int32 i = 0; node && i < node->countChildren (); i++)
		if (MTrackEvent* child = FCast<MTrackEvent> (node->childAt (i)))
			f (child, i);
}

// Reads an entry and takes it out of the list, so that a state key does not stay behind as an
// ordinary attribute after loading. found tells a missing entry from a stored 0.
int64 takeInt (FIntIDAttributeList& list, uint32 key, bool& found)
{
	FIntIDAttribute* entry = list.findAttribute (key);
	found = entry != nullptr;
	const int64 value = entry ? entry->getInt () : 0;
	if (entry)
		list.removeAttribute (key);
	return value;
}

/** The stored "Solo" word: the state without the solo's mute, and where
 * the solo came from. */
int64 storedSoloWord (const MFolderTrack& folder)
{
	// Both origin bits are cleared along with the mute, so only the manager's answer below can set
	// them. A state of 0xB (0x1, 0x2 and 0x8) becomes 0x9, then 0x29 for the user's own solo or
	// 0x49 for a spread one.
	uint32 word = (uint32)folder.getSoloState () & ~(MFolderTrack::kMutedBySolo | MFolderTrack::kStoredUsersSolo |
	                                                 MFolderTrack::kStoredSpreadSolo);
	const PSoloHandler::SoloOrigin origin = PSoloManager::instance ()->storedSoloOrigin (&folder);
	if (origin == PSoloHandler::SoloOrigin::kUsers)
		word |= MFolderTrack::kStoredUsersSolo;
	else if (origin == PSoloHandler::SoloOrigin::kSpread)
		word |= MFolderTrack::kStoredSpreadSolo;
	return word;
}

// The reverse of storedSoloWord: 0x49 gives the state 0x9 and the origin "spread". The state has
// to be set first, because isSoloed is asked about the restored state; a word without solo leaves
// the origin alone.
void restoreSoloWord (MFolderTrack& folder, int64 stored)
{
	const uint32 word = (uint32)stored;
	folder.setSoloState ((int32)(word & ~(MFolderTrack::kStoredUsersSolo | MFolderTrack::kStoredSpreadSolo)));
	if (folder.isSoloed ())
		folder.setRestoredSoloOrigin (PSoloHandler::soloOriginOf ((word & MFolderTrack::kStoredUsersSolo) != 0,
		                                                          (word & MFolderTrack::kStoredSpreadSolo) != 0));
}

} // namespace

MFolderTrack::MFolderTrack ()
{
	trackFlags |= kExpanded;
}

MFolderTrack::MFolderTrack (MRootLink* root, const char16* name)
{
	// The adopting pointers give up their references at the end of the constructor. The record
	// therefore needs the extra addRef for the track member, while the list relies on setChildNode
	// to hold it.
	IPtr<MTrack> record = IPtr<MTrack>::adopt (new MTrack (root, MTrackConnection ()));
	IPtr<MTrackList> list = IPtr<MTrackList>::adopt (new MTrackList (name ? name : u""));
	track = record.get ();
	track->addRef ();
	setChildNode (list.get ());
	trackFlags |= kExpanded;
}

// The handler base is built fresh instead of copied, so state and origin are carried over by hand.
// The origin is asked of the manager under the other folder's address.
MFolderTrack::MFolderTrack (const MFolderTrack& other) : MTrackEvent (other), PSoloHandler ()
{
	setSoloState (other.getSoloState ());
	setRestoredSoloOrigin (PSoloManager::instance ()->storedSoloOrigin (&other));
}

MFolderTrack::~MFolderTrack () = default; // the handler leaves the manager's lists itself

bool MFolderTrack::applyMute (bool mute)
{
	setMutedFlag (mute);
	postChange (1);
	return mute;
}

// Sets nothing itself, unlike applyMute, which records the flag; it only announces the change and
// confirms the state asked for.
bool MFolderTrack::applySolo (bool solo)
{
	postChange (1);
	return solo;
}

// ---- state ----

void MFolderTrack::setExpanded (bool expanded, bool quiet)
{
	// A call that changes nothing neither notifies nor deselects.
	if (isExpanded () == expanded)
		return;
	// Set before the list is told, so a listener that asks isExpanded gets the new state.
	setTrackFlag (kExpanded, expanded);
	// Leaving here also skips the deselection below: a quiet collapse keeps the selection of
	// hidden tracks and events.
	if (quiet)
		return;
	if (contentNode)
	{
		contentNode->markChanged (0x410);
		contentNode->notifyChanged ();
	}
	if (expanded)
		return;
	// What is folded away is no longer selected, at any depth: the tracks
	// and the events on them. A take left selected out of sight was taken
	// by the next Delete, Cut or move the user meant for what they see.
	CmArray below;
	// The tracks are gathered first and changed afterwards, so the walk through the tree is over
	// before any setSelected runs.
	MTrackEventCollector collector (below);
	MTraversal::traverseTracks (collector, contentNode, 0);
	for (int32 i = 0; i < below.size (); i++)
	{
		auto* child = FCast<MEvent> (below.at (i));
		if (!child)
			continue;
		if (child->isSelected ())
			child->setSelected (false);
		auto* asTrack = FCast<MTrackEvent> (child);
		if (!asTrack || asTrack->isFolderTrack ()) // a folder's children are tracks, collected themselves
			continue;
		MDataNode* node = child->getChildNode ();
		for (int32 k = 0; node && k < node->countChildren (); k++)
			if (MEvent* event = node->childAt (k); event && event->isSelected ())
				event->setSelected (false);
	}
}

void MFolderTrack::setEditGroup (bool on)
{
	if (isEditGroup () == on)
		return;
	setTrackFlag (kEditGroup, on);
	if (contentNode)
	{
		contentNode->markChanged (0x800);
		contentNode->notifyChanged ();
	}
	postChange ();
}

MTrackEvent* MFolderTrack::getDataTrack () const
{
	return FCast<MTrackEvent> (getObject (kDataTrackKey, MTrackEvent::kFClassName));
}

void MFolderTrack::setDataTrack (MTrackEvent* dataTrack)
{
	if (dataTrack)
		setAttributeObject (kDataTrackKey, dataTrack, 0, 1 | 2);
	else
		removeAttribute (kDataTrackKey);
}

int32 MFolderTrack::countChildTracks () const
{
	return contentNode ? contentNode->countChildren () : 0;
}

// Null for an index outside the list, and also for a child that is no track event.
// countChildTracks counts such a child, so a loop up to that count must still check each result.
MTrackEvent* MFolderTrack::getChildTrack (int32 index) const
{
	return contentNode && index >= 0 && index < contentNode->countChildren ()
	           ? FCast<MTrackEvent> (contentNode->childAt (index))
	           : nullptr;
}

bool MFolderTrack::activate ()
{
	if (PSoloManager* manager = PSoloManager::instance ())
		manager->addHandler (this);
	return MTrackEvent::activate ();
}

bool MFolderTrack::deactivate ()
{
	if (PSoloManager* manager = PSoloManager::instance ())
		manager->removeHandler (this);
	return MTrackEvent::deactivate ();
}

// The data track follows the folder's selection; the child tracks keep theirs.
void MFolderTrack::setSelected (bool state)
{
	if (MTrackEvent* data = getDataTrack ())
		data->setSelected (state);
	MTrackEvent::setSelected (state);
}

// Addresses the list and the children only and does not call the base; nested folders pass the
// domain on through this same method.
void MFolderTrack::setDomain (const TTimeDomain& domain)
{
	if (contentNode)
		contentNode->setDomain (domain);
	folderForEachChild (contentNode, [&] (MTrackEvent* child, int32) { child->setDomain (domain); });
}

MEditMethods* MFolderTrack::getEditMethods ()
{
	return &MFolderEditMethods::forFolders ();
}

bool MFolderTrack::isKind (const char8* kind) const
{
	return (kind && strcasecmp (kind, "folder") == 0) || MTrackEvent::isKind (kind);
}

bool MFolderTrack::revealTrack ()
{
	if (isExpanded ())
		return MTrackEvent::revealTrack ();
	// Not quiet, so the list's listeners hear of it. The base's answer is dropped on purpose of
	// the result: opening this folder alone already makes it true, even when the enclosing ones
	// were open.
	setExpanded (true, false);
	MTrackEvent::revealTrack ();
	return true;
}

// An empty folder answers as the base does. After the first child that cannot record, the
// remaining ones are no longer asked.
bool MFolderTrack::canRecord (int32 mode)
{
	if (!MTrackEvent::canRecord (mode))
		return false;
	bool all = true;
	folderForEachChild (contentNode, [&] (MTrackEvent* child, int32) { all = all && child->canRecord (mode); });
	return all;
}

int32 MFolderTrack::setLockState (const char8* name, bool on)
{
	if (!name || std::strcmp (name, "expanded") != 0)
		return MTrackEvent::setLockState (name, on);
	if (on != isExpanded ())
		setExpanded (on, false);
	return kOk;
}

// The number runs opposite to the setter's argument: after setLockState ("expanded", false) this
// returns 1. The name is compared with case, unlike the kind in isKind.
int32 MFolderTrack::getLockState (const char8* name)
{
	if (!name || std::strcmp (name, "expanded") != 0)
		return MTrackEvent::getLockState (name);
	return isExpanded () ? 0 : 1;
}

// ---- routing ----

FAttributes* MFolderTrack::getChannelRouting ()
{
	// Stays null when no child has a set. A nested folder contributes a set of its own: with A at
	// 0 and a folder at 1 holding B, the result has A's set under "0" and under "1" a set with B's
	// under "0".
	FAttributes* result = nullptr;
	folderForEachChild (contentNode,
	                    [&] (MTrackEvent* child, int32 index)
	                    {
		                    FAttributes* set = child->getChannelRouting ();
		                    if (!set)
			                    return;
		                    if (!result)
			                    result = new FAttributes;
		                    char key[16];
		                    std::snprintf (key, sizeof (key), "%d", (int)index);
		                    result->setObject (key, set, true);
	                    });
	return result;
}

bool MFolderTrack::setChannelRouting (FAttributes* routing)
{
	if (!routing || !FCast<FAttributes> (static_cast<FObject*> (routing)))
		return false;
	// Sets are matched by list position alone, so the children must stand in the same order as
	// when getChannelRouting built them. A child without an entry is left as it is, and the result
	// is true even if none matched.
	folderForEachChild (contentNode,
	                    [&] (MTrackEvent* child, int32 index)
	                    {
		                    char key[16];
		                    std::snprintf (key, sizeof (key), "%d", (int)index);
		                    if (FAttributes* set = FCast<FAttributes> (routing->getObject (key)))
			                    child->setChannelRouting (set);
	                    });
	return true;
}

// ---- messages ----

int32 MFolderTrack::handleMessage (FMessage* message)
{
	if (!message || !message->getId ())
		return 0;
	const char8* id = message->getId ();
	if (std::strcmp (id, "UpdateState") == 0)
	{
		folderForEachChild (contentNode, [&] (MTrackEvent* child, int32) { child->handleMessage (message); });
		return 1;
	}
	if (std::strcmp (id, "Select None") == 0)
	{
		folderForEachChild (contentNode,
		                    [&] (MTrackEvent* child, int32)
		                    {
			                    // A child that returns 1, such as a nested folder, has done the
			                    // work itself. For any other the events directly on it are
			                    // deselected here.
			                    if (child->handleMessage (message) == 1)
				                    return;
			                    MDataNode* node = child->getChildNode ();
			                    for (int32 i = 0; node && i < node->countChildren (); i++)
				                    node->childAt (i)->setSelected (false);
		                    });
		return 1;
	}
	if (std::strcmp (id, "Find Objects") == 0)
	{
		auto* toFind = FCast<CmContainer> (message->getCmObject ("To Find"));
		auto* result = FCast<CmContainer> (message->getCmObject ("Result"));
		// Answers 1 even though nothing was searched, so the message counts as handled.
		if (!toFind || !result)
			return 1;
		const bool expandOnFind = message->getInt ("Expand On Find") >= 1;
		folderForEachChild (contentNode,
		                    [&] (MTrackEvent* child, int32)
		                    {
			                    // Nested folders add to the same result, so its growth shows
			                    // whether something was found below. For a hit two folders deep
			                    // the size goes from 0 to 1, the inner folder opens, and then this
			                    // one does too.
			                    const int32 before = result->size ();
			                    if (child->handleMessage (message) == 1)
			                    {
				                    if (expandOnFind && !isExpanded () && result->size () > before)
					                    setExpanded (true, false);
				                    return;
			                    }
			                    MDataNode* node = child->getChildNode ();
			                    for (int32 i = 0; node && i < node->countChildren (); i++)
			                    {
				                    MEvent* event = node->childAt (i);
				                    // What is added is the event on the track, not the descendant
				                    // that matched, and it is added once for each sought object it
				                    // matches.
				                    for (int32 j = 0; j < toFind->size (); j++)
				                    {
					                    if (!event->findDescendant (MObjFilter (toFind->at (j)), true))
						                    continue;
					                    result->add (event);
					                    if (expandOnFind && !isExpanded ())
						                    setExpanded (true, false);
				                    }
			                    }
		                    });
		return 1;
	}
	return MTrackEvent::handleMessage (message);
}

// ---- copies ----

MEvent* MFolderTrack::createCopy (int32 kind)
{
	// Any other kind gives null. The data track entry is left out of the attributes copied below,
	// since it is borrowed and would tie the copy to this folder's data track.
	if (kind != kFullCopy && kind != kCopyWithoutContent)
		return nullptr;
	MRootLink* root = track ? track->getRoot () : nullptr;
	auto* copy = new MFolderTrack (root, kind == kFullCopy ? getNodeName () : nullptr);
	// Calls the base directly, because the folder's own override reaches only the list and the
	// children.
	copy->MTrackEvent::setDomain (getDomain ());
	// The attribute list, without the entries marked not to be copied.
	for (int32 i = 0; i < countAttributes (); i++)
		if (FIntIDAttribute* entry = attributeAt (i))
			if (entry->getKey () != kDataTrackKey && !copy->hasAttribute (entry->getKey ()) &&
			    !(entry->getFlags () & FAttributeValue::kNotCopied))
				copy->ensureContainer ()->add (entry->clone ());
	// The attributes are already taken over here, so the empty copy has them too; it stays
	// expanded as constructed, whatever this folder's state.
	if (kind == kCopyWithoutContent)
		return copy;
	copy->setTrackFlag (kExpanded, isExpanded ());
	// A folder among the children copies its own children in turn. A copy the list refuses has no
	// other owner and is released.
	folderForEachChild (contentNode,
	                    [&] (MTrackEvent* child, int32)
	                    {
		                    if (MEvent* childCopy = child->createCopy (kFullCopy))
			                    if (!copy->getChildNode ()->insertChild (childCopy))
				                    childCopy->release ();
	                    });
	return copy;
}

// ---- stored forms ----

bool MFolderTrack::store (FArchive& archive)
{
	// The entries exist only for the base's store, which writes the attribute list. They are
	// removed whether or not it succeeded, so the result is held until then.
	setInt (kExpandedKey, isExpanded () ? 1 : 0);
	setInt (kSoloKey, storedSoloWord (*this));
	if (isEditGroup ())
		setInt (kEditGroupKey, 1);
	const bool stored = MTrackEvent::store (archive);
	removeAttribute (kExpandedKey);
	removeAttribute (kSoloKey);
	removeAttribute (kEditGroupKey);
	return stored;
}

bool MFolderTrack::load (FArchive& archive)
{
	if (!MTrackEvent::load (archive))
		return false;
	bool found = false;
	const int64 expanded = takeInt (*this, kExpandedKey, found);
	setTrackFlag (kExpanded, !found || expanded > 0);
	// Without the key the solo state stays as it was, whereas loadAttributes reads a missing
	// "Solo" as 0 and clears it.
	const int64 solo = takeInt (*this, kSoloKey, found);
	if (found)
		restoreSoloWord (*this, solo);
	const int64 group = takeInt (*this, kEditGroupKey, found);
	if (found)
	{
		setTrackFlag (kEditGroup, group > 0);
		if (group > 0)
			checkEditGroupFeature ();
	}
	return archive.checkStatus () == FArchive::kOk;
}

bool MFolderTrack::storeAttributes (FAttributes& attributes)
{
	if (!MTrackEvent::storeAttributes (attributes))
		return false;
	attributes.setInt ("Expanded", isExpanded () ? 1 : 0);
	attributes.setInt ("Solo", storedSoloWord (*this));
	if (isEditGroup ())
		attributes.setInt ("EditGroup", 1);
	return true;
}

bool MFolderTrack::loadAttributes (FAttributes& attributes)
{
	if (!MTrackEvent::loadAttributes (attributes))
		return false;
	setTrackFlag (kExpanded, attributes.getInt64Value ("Expanded") > 0);
	restoreSoloWord (*this, attributes.getInt64Value ("Solo"));
	setTrackFlag (kEditGroup, attributes.getInt64Value ("EditGroup") > 0);
	if (isEditGroup ())
		checkEditGroupFeature ();
	return true;
}

void MFolderTrack::checkEditGroupFeature ()
{
	// Silent without an application, for an unknown feature and for one that is on. It runs for
	// each loaded folder with an edit group; the queue keeps one message.
	FVariant value;
	if (!hasApplication () || !getApplicationFeature ("EDIT_GROUPS", value) || value.intValue != 0)
		return;
	MLoadMessages::add ("EDIT_GROUPS", u"The project file contains edit groups in folder tracks. This "
	                                   u"feature is not available in this program version.");
}

// ---- process-wide ----

int32 MFolderTrack::getFolderDepth (MEvent* event)
{
	// Climbs from list to owning track until an owner is no track event. A track in a folder
	// inside a top-level folder gives 2. The guard ends the climb after 1024 steps even if the
	// links form a ring.
	int32 depth = 0;
	for (int32 guard = 0; event && guard < 1024; guard++)
	{
		MDataNode* parent = event->getParentNode ();
		MEvent* user = parent ? parent->getPrimaryUser () : nullptr;
		auto* owner = user ? FCast<MTrackEvent> (user) : nullptr;
		if (!owner)
			break;
		if (owner->isFolderTrack ())
			depth++;
		if (parent->getFlags () & 0x100)
			depth++;
		event = owner;
	}
	return depth;
}

int32 MFolderTrack::getFolderDataMode ()
{
	return folderDataMode;
}

void MFolderTrack::setFolderDataMode (int32 mode)
{
	if (mode == folderDataMode)
		return;
	// Stored before the rebuilds, so that whatever they ask about the mode gets the new one.
	folderDataMode = mode;
	// The data tracks of every open project show the new mode.
	MProject* project = MProject::instance ();
	for (int32 r = 0; project && r < project->countRoots (); r++)
	{
		MRoot* root = project->getRootAt (r);
		CmArray folders;
		MTrackEventCollector collector (folders, 0, &MFolderTrackFilter::instance ());
		if (root)
			root->traverse (collector, false, true);
		for (int32 i = 0; i < folders.size (); i++)
			if (auto* folder = FCast<MFolderTrack> (folders.at (i)))
				if (auto* data = FCast<MFolderDataTrack> (folder->getDataTrack ()))
					data->rebuild (true);
	}
}

// The position of a text is its mode number, so the order must match the tests in
// isFolderDataShown: 1 never, 2 only while collapsed.
void MFolderTrack::listFolderDataModes (UStringListValue& list)
{
	for (const char8* text : {"Always Show Data", "Never Show Data", "Hide Data When Expanded"})
		list.appendString (getTranslatedLiteral (text));
}

bool MFolderTrack::isFolderDataShown (MFolderTrack* folder)
{
	if (folderDataMode == 1)
		return false;
	// A null folder counts as not shown in this mode, though mode 0 answers true for it.
	if (folderDataMode == 2)
		return folder && !folder->isExpanded ();
	return true;
}

// ---- MObjFilter ----

bool MObjFilter::accept (MEvent* event) const
{
	// The test of object matters: without it a null object would match every event that has no
	// child node.
	return event && object && (event == object || event->getChildNode () == object);
}
