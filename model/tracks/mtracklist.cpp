/*
 * Implements a child list whose order is the one its callers give it, and a registry that picks a
 * maker for new tracks. Edits of the list go through a short-lived write accessor, which refuses
 * to append or place a track that already stands in a list. Activation and both stored forms
 * follow the sibling links directly, so they keep the same order. The registry owns its
 * constructors and asks them in the order they were registered.
 */
#include "model/tracks/mtracklist.h"

#include "core/onetimeprocedure.h"

#include "core/iptr.h"
#include "model/data/mevent.h"
#include "model/data/meventrecords.h"
#include "model/data/mstoragecontext.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>

DEFINE_FCLASS (MTrackList, &MListNode::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MTrackListAccessor, &MListAccessor::metaClass, 0);

// ---- MTrackList ----

MTrackList::MTrackList (const char16* name) : MListNode (name)
{
	flags |= kTrackList;
	flags &= ~kSeekIndexEnabled;
}

MTrackList::MTrackList (const MTrackList& other) : MListNode (other, nullptr)
{
	flags |= kTrackList;
	flags &= ~kSeekIndexEnabled;
}

MAccessor* MTrackList::newAccessor (uint32 mode)
{
	return new MTrackListAccessor (this, mode);
}

bool MTrackList::insertChild (MEvent* track)
{
	MTrackListAccessor accessor (this, MAccessor::kWrite);
	return accessor.insert (track);
}

bool MTrackList::removeChild (MEvent* track)
{
	MTrackListAccessor accessor (this, MAccessor::kWrite);
	return accessor.remove (track);
}

bool MTrackList::insertAfter (MEvent* anchor, MEvent* track)
{
	MTrackListAccessor accessor (this, MAccessor::kWrite);
	return accessor.insertAfter (anchor, track);
}

bool MTrackList::insertBefore (MEvent* anchor, MEvent* track)
{
	MTrackListAccessor accessor (this, MAccessor::kWrite);
	return accessor.insertBefore (anchor, track);
}

bool MTrackList::activate ()
{
	MDataNode::activate ();
	// Tracks in user order; a track's own activation activates its content.
	std::vector<IPtr<MEvent>> tracks;
	// The tracks are gathered with a reference each before the first is activated, so a track that
	// changes this list during its activation neither breaks the iteration nor frees a track still
	// waiting.
	for (CmIDLink* link = children.getFirst (); link; link = link->getNext ())
		tracks.push_back (IPtr<MEvent>::share (static_cast<MEvent*> (link)));
	for (auto& track : tracks)
		track->activate ();
	return true;
}

bool MTrackList::deactivate ()
{
	MDataNode::deactivate ();
	std::vector<IPtr<MEvent>> tracks;
	// Walks from the last link backwards: tracks A, B, C are deactivated as C, B, A.
	for (CmIDLink* link = children.getLast (); link; link = link->getPrevious ())
		tracks.push_back (IPtr<MEvent>::share (static_cast<MEvent*> (link)));
	for (auto& track : tracks)
		track->deactivate ();
	return true;
}

bool MTrackList::store (FArchive& archive)
{
	if (!MDataNode::store (archive))
		return false;
	archive.getStream ()->writeInt16 (0);
	CmIDLink* link = children.getFirst ();
	return MEventRecords::storeRecords (
	    archive, children.size (),
	    [&link] () {
		    // Steps on before returning, so each call yields the next sibling; after children.size
		    // () calls the list is used up and link is null.
		    CmObject* event = link;
		    link = link->getNext ();
		    return event;
	    },
	    true);
}

bool MTrackList::load (FArchive& archive)
{
	if (!MDataNode::load (archive))
		return false;
	int16 ignored = 0;
	if (!archive.getStream ()->readInt16 (ignored))
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;
	int32 count = 0;
	if (!MEventRecords::readCount (archive, count, 4))
		return false;
	if (!MEventRecords::readRecords (archive, count, [this] (MEvent* event) { takeLoadedChild (event); }))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MTrackList::storeAttributes (FAttributes& attributes)
{
	// Returns true although nothing is written, so the caller sees an excluded list as success and
	// not as a failed store.
	if (MStorageContext::current ().excludeMask & MStorageContext::kExcludeRootStorage)
		return true;
	MDataNode::storeAttributes (attributes);
	for (CmIDLink* link = children.getFirst (); link; link = link->getNext ())
		attributes.appendObject ("Tracks", link, false);
	return true;
}

bool MTrackList::loadAttributes (FAttributes& attributes)
{
	MDataNode::loadAttributes (attributes);
	const int32 count = attributes.countList ("Tracks");
	for (int32 i = 0; i < count; i++)
		takeLoadedChild (attributes.nextObject ("Tracks", MEvent::kFClassName));
	return true;
}

// ---- MTrackListAccessor ----

bool MTrackListAccessor::insertSorted (MEvent* track)
{
	// A sole child has no neighbour on either side, so the comparison with the first child is
	// needed beside the two link checks.
	if (!track || track->getNext () || track->getPrevious () || track->getParentNode () || list->children.getFirst () == track)
		return false;
	return list->children.append (track);
}

bool MTrackListAccessor::placeNextTo (MEvent* anchor, MEvent* track, bool after)
{
	// The anchor must be a direct child of this list; a track inside one of its folders does not
	// count. All checks come before linking, so a refusal leaves list and track unchanged.
	if (list->isBeingWalked () || !anchor || !track || anchor == track || !list->holds (anchor))
		return false;
	if (track->getNext () || track->getPrevious () || track->getParentNode () || list->children.getFirst () == track)
		return false;
	const bool linked = after ? list->children.insertAfter (anchor, track) : list->children.insertBefore (anchor, track);
	if (!linked)
		return false;
	// The track was linked straight into the children, so the node is told of it and its index
	// marked stale here, and only once linking has succeeded.
	list->childAdded (track);
	list->markIndexStale ();
	return true;
}

bool MTrackListAccessor::insertAfter (MEvent* anchor, MEvent* track)
{
	return placeNextTo (anchor, track, true);
}

bool MTrackListAccessor::insertBefore (MEvent* anchor, MEvent* track)
{
	return placeNextTo (anchor, track, false);
}

// ---- MTrackEventConstructorArray ----

MTrackEventConstructorArray::~MTrackEventConstructorArray ()
{
	for (MTrackEventConstructor* constructor : constructors)
		delete constructor;
}

MTrackEventConstructorArray& MTrackEventConstructorArray::instance ()
{
	static MTrackEventConstructorArray array;
	return array;
}

void MTrackEventConstructorArray::registerTrackConstructor (MTrackEventConstructor* constructor)
{
	if (constructor)
		constructors.push_back (constructor);
}

bool MTrackEventConstructorArray::unregisterTrackConstructor (MTrackEventConstructor* constructor)
{
	// The match is by pointer. After true the pointer must not be used again, as the object is
	// deleted; after false nothing has changed.
	auto found = std::find (constructors.begin (), constructors.end (), constructor);
	if (found == constructors.end ())
		return false;
	constructors.erase (found);
	delete constructor;
	return true;
}

MEvent* MTrackEventConstructorArray::createTrackFor (FUnknown* source, MRootLink* root)
{
	// The first constructor that accepts settles the result: if its createTrack returns null, that
	// null is returned and later ones are not asked.
	for (MTrackEventConstructor* constructor : constructors)
		if (constructor->accepts (source, root))
			return constructor->createTrack (source, root);
	return nullptr;
}

bool MTrackEventConstructorArray::canCreateTrackFor (FUnknown* source, MRootLink* root)
{
	// Asks only accepts and makes nothing, so true does not rule out a null from createTrackFor.
	for (MTrackEventConstructor* constructor : constructors)
		if (constructor->accepts (source, root))
			return true;
	return false;
}

// The track makers need no start-up work of their own: each kind registers
// its constructor in its own hook.
ONE_TIME_STARTUP (trackConstructorsReady, "MTrackEventConstructor", 50)
{
	return true;
}
