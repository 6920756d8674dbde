#include "model/nodes/mlistnode.h"

#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/meventfilter.h"
#include "model/data/meventrecords.h"
#include "model/data/mstartblocks.h"
#include "model/data/mstoragecontext.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <algorithm>

DEFINE_FCLASS (MListNodeVersion, &CmObject::metaClass, 0);
DEFINE_FCLASS (MListNode, &MDataNode::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MListAccessor, &MAccessor::metaClass, 0);

namespace
{

// The insertion index holds every kInsertionSample-th child; it is used
// from kInsertionIndexMinimum children on, and resampled once a walk from
// one of its entries passes kResampleWalk children.
constexpr int32 kInsertionSample = 16;
constexpr int32 kInsertionIndexMinimum = 256;
constexpr int32 kResampleWalk = 64;

MEvent* nextOf (MEvent* event)
{
	return static_cast<MEvent*> (event->getNext ());
}

MEvent* previousOf (MEvent* event)
{
	return static_cast<MEvent*> (event->getPrevious ());
}

} // namespace

// ---- MListNodeVersion ----

MListNodeVersion::MListNodeVersion (const char16* name, int32 number) : number (number)
{
	if (name)
		this->name = name;
	events.ownership = CmContainer::kOwns;
}

MListNodeVersion::MListNodeVersion (const MListNodeVersion& other)
    : CmObject (other), name (other.name), number (other.number)
{
	events.ownership = CmContainer::kOwns;
	for (CmIDLink* link = other.events.getFirst (); link; link = link->getNext ())
		if (MEvent* copy = static_cast<MEvent*> (link)->createCopy (MEvent::kFullCopy))
			events.append (copy);
}

// ---- MListNode ----

MListNode::MListNode (const char16* name) : MDataNode (name)
{
	flags |= kSeekIndexEnabled;
	versions.ownership = CmContainer::kOwns;
}

MListNode::MListNode (const MListNode& source, MEditMethods* editMethods) : MDataNode (source)
{
	flags |= source.flags & kSeekIndexEnabled;
	versions.ownership = CmContainer::kOwns;
	copyChildrenFrom (source.children, children, editMethods, source.root);
	adoptChildren ();
	for (int32 i = 0; i < source.versions.size (); i++)
	{
		const MListNodeVersion* original = FCast<MListNodeVersion> (source.versions.at (i));
		if (!original)
			continue;
		MListNodeVersion* version = new MListNodeVersion (original->name.text16 (), original->number);
		if (editMethods)
			editMethods->copyChildren (source.root, original->events, version->events, 0, false);
		else
			for (CmIDLink* link = original->events.getFirst (); link; link = link->getNext ())
				if (MEvent* copy = static_cast<MEvent*> (link)->createCopy (MEvent::kFullCopy))
					version->events.append (copy);
		versions.add (version);
	}
	markIndexStale ();
}

MListNode::~MListNode ()
{
	releaseChildren (children);
}

void MListNode::copyChildrenFrom (const CmIDLinkedList& source, CmIDLinkedList& target, MEditMethods* editMethods,
                                  MRootLink* sourceRoot)
{
	if (editMethods)
	{
		editMethods->copyChildren (sourceRoot, source, target, 0, false);
		target.ownership = CmContainer::kBorrows;
		return;
	}
	for (CmIDLink* link = source.getFirst (); link; link = link->getNext ())
		target.append (static_cast<MEvent*> (link)->clone ());
}

void MListNode::adoptChildren ()
{
	for (CmIDLink* link = children.getFirst (); link; link = link->getNext ())
		static_cast<MEvent*> (link)->setParentNode (this);
}

// Unlinks and releases every event of the list, clearing its links and,
// when it points here, its parent node: an event kept alive elsewhere must
// not point into a node that is gone.
void MListNode::releaseChildren (CmIDLinkedList& list)
{
	const int16 mode = list.ownership;
	// Events kept alive elsewhere leave with their starts whole.
	const bool own = &list == &children;
	if (own && startBlocks)
		startBlocks->dissolve ();
	list.ownership = CmContainer::kOwns;
	while (CmIDLink* link = list.getFirst ())
	{
		MEvent* event = static_cast<MEvent*> (link);
		if (event->getParentNode () == this)
			event->setParentNode (nullptr);
		list.remove (link);
	}
	list.ownership = mode;
	if (own && startBlocks)
		startBlocks->build (nullptr);
	seekIndex.removeAll ();
	insertionIndex.clear ();
	insertionIndexValid = false;
}

void MListNode::deleteAllChildren ()
{
	releaseChildren (children);
	markIndexStale ();
}

bool MListNode::holds (MEvent* event) const
{
	return event && event->getParentNode () == this;
}

void MListNode::keepStartsInBlocks (bool exactShifts)
{
	MStartBlocks::keepIn (startBlocks, static_cast<MEvent*> (children.getFirst ()), exactShifts);
}

MStartBlocks* MListNode::getStartBlocks () const
{
	return MStartBlocks::activeIn (startBlocks);
}

void MListNode::childLinked (MEvent* event)
{
	leafChildrenOnly = false;
	MStartBlocks::linkedIn (startBlocks, event);
}

void MListNode::childUnlinking (MEvent* event)
{
	MStartBlocks::unlinkedIn (startBlocks, event);
}

MEvent* MListNode::childAt (int32 index) const
{
	MListAccessor accessor (const_cast<MListNode*> (this), MAccessor::kRead);
	return accessor.at (index);
}

MAccessor* MListNode::newAccessor (uint32 mode)
{
	return new MListAccessor (this, mode);
}

bool MListNode::insertChild (MEvent* event)
{
	MListAccessor accessor (this, MAccessor::kWrite);
	return accessor.insert (event);
}

bool MListNode::removeChild (MEvent* event)
{
	MListAccessor accessor (this, MAccessor::kWrite);
	return accessor.remove (event);
}

void MListNode::setRoot (MRootLink* newRoot)
{
	if (newRoot == root)
		return;
	MDataNode::setRoot (newRoot);
	for (int32 i = 0; i < versions.size (); i++)
		if (MListNodeVersion* version = FCast<MListNodeVersion> (versions.at (i)))
			for (CmIDLink* link = version->events.getFirst (); link; link = link->getNext ())
				static_cast<MEvent*> (link)->attachToRoot (newRoot);
}

void MListNode::attachChildrenToRoot ()
{
	// The list itself, without an accessor made and walked per node (a
	// project's load attaches every event once); not at all where every
	// child answers isRootLeaf.
	if (leafChildrenOnly)
		return;
	for (CmIDLink* link = children.getFirst (); link; link = link->getNext ())
		static_cast<MEvent*> (link)->attachToRoot (root);
}

// ---- versions ----

const char16* MListNode::getVersionName (int32 index) const
{
	MListNodeVersion* version = FCast<MListNodeVersion> (versions.at (index));
	return version ? version->name.text16 () : nullptr;
}

int32 MListNode::addVersion (const char16* versionName, bool withContent, MEditMethods* editMethods)
{
	MListNodeVersion* version = new MListNodeVersion (versionName, versions.size () + 1);
	if (withContent && editMethods)
		editMethods->copyChildren (root, children, version->events, 0, false);
	version->events.ownership = CmContainer::kOwns;
	versions.add (version);
	return versions.size () - 1;
}

bool MListNode::removeVersion (int32 index)
{
	return versions.removeAt (index);
}

bool MListNode::activateVersion (int32 index)
{
	MListNodeVersion* version = FCast<MListNodeVersion> (versions.at (index));
	if (!version || isBeingWalked ())
		return false;
	MListAccessor accessor (this, MAccessor::kWrite);
	for (CmIDLink* link = children.getFirst (); link; link = link->getNext ())
		static_cast<MEvent*> (link)->setParentNode (nullptr);
	// The version's events keep whole starts; the new children get blocks.
	if (startBlocks)
		startBlocks->dissolve ();
	children.swap (version->events);
	leafChildrenOnly = false;
	children.ownership = CmContainer::kBorrows;
	version->events.ownership = CmContainer::kOwns;
	FString formerName = name;
	name = version->name;
	version->name = formerName;
	adoptChildren ();
	if (startBlocks)
		startBlocks->build (static_cast<MEvent*> (children.getFirst ()));
	markIndexStale ();
	insertionIndex.clear ();
	insertionIndexValid = false;
	markChanged (kChildVisible | kChildChanged | kNameChanged | kChildAddedOrRemoved);
	return true;
}

// ---- the seek index and the insertion index ----

void MListNode::markIndexStale ()
{
	flags |= kSeekIndexStale;
}

void MListNode::rebuildSeekIndex ()
{
	seekIndex.removeAll ();
	MEvent* user = getPrimaryUser ();
	if (user && user->testFlag4 ())
		return; // a recording node keeps changing: the index stays stale
	flags &= ~kSeekIndexStale;
	if ((flags & kSeekIndexEnabled) == 0 || children.size () <= kSeekStep)
		return;
	int32 position = 0;
	for (CmIDLink* link = children.getFirst (); link; link = link->getNext (), position++)
		if (position % kSeekStep == 0)
			seekIndex.add (link);
}

MEvent* MListNode::findWalkStart (MEvent* event)
{
	if (children.size () < kInsertionIndexMinimum)
		return nullptr;
	if (!insertionIndexValid)
	{
		insertionIndex.clear ();
		insertionPositions.clear ();
		int32 position = 0;
		for (CmIDLink* link = children.getFirst (); link; link = link->getNext (), position++)
			if (position % kInsertionSample == 0)
			{
				insertionPositions[static_cast<MEvent*> (link)] = (int32)insertionIndex.size ();
				insertionIndex.push_back (static_cast<MEvent*> (link));
			}
		insertionIndexValid = true;
	}
	// The children are sorted by start, so the entries are too: the last
	// entry starting at or before the event, then on to the last child that
	// does. Every child after that one starts later, and the insertion walk
	// would only pass over them.
	const double start = event->getStart ();
	auto after = std::upper_bound (insertionIndex.begin (), insertionIndex.end (), start,
	                               [] (double time, MEvent* entry) { return time < entry->getStart (); });
	MEvent* walk = after == insertionIndex.begin () ? static_cast<MEvent*> (children.getFirst ()) : *(after - 1);
	int32 steps = 0;
	for (MEvent* next = nextOf (walk); next && next->getStart () <= start; next = nextOf (walk))
	{
		walk = next;
		steps++;
	}
	if (steps > kResampleWalk)
		insertionIndexValid = false;
	return walk;
}

void MListNode::forgetInInsertionIndex (MEvent* event)
{
	if (!insertionIndexValid)
		return; // sampled afresh before its next use
	auto found = insertionPositions.find (event);
	if (found == insertionPositions.end ())
		return;
	const int32 position = found->second;
	insertionPositions.erase (found);
	// The child after it takes its place, which keeps the sampling as dense
	// (a run of moves would otherwise thin it out into long walks and
	// resample the whole list again and again); with none free to take it,
	// the index is sampled again before its next use.
	MEvent* next = nextOf (event);
	const bool nextIsEntry =
	    position + 1 < (int32)insertionIndex.size () && insertionIndex[size_t (position + 1)] == next;
	if (next && !nextIsEntry)
	{
		insertionIndex[size_t (position)] = next;
		insertionPositions[next] = position;
	}
	else
		insertionIndexValid = false;
}

// ---- stored forms ----

bool MListNode::store (FArchive& archive)
{
	if (!MDataNode::store (archive))
		return false;
	CmIDLink* link = children.getFirst ();
	return MEventRecords::storeRecords (
	    archive, children.size (),
	    [&link] () {
		    CmObject* event = link;
		    link = link->getNext ();
		    return event;
	    },
	    true);
}

bool MListNode::load (FArchive& archive)
{
	if (!MDataNode::load (archive))
		return false;
	markIndexStale ();
	insertionIndexValid = false;
	int32 count = 0;
	if (!MEventRecords::readCount (archive, count, 4))
		return false;
	// readRecords hands loose events only: linked without testing again.
	// Each is asked whether attaching has anything to do for it while it is
	// at hand: a walk over a large project's events after the read, bound by
	// memory, was a sixth of its load.
	// The list keeps what it links until it is destroyed and lists it: the
	// archive need not hold each event read until it ends (a count change
	// per event, and a sweep over them all at its end, a tenth of a large
	// project's load).
	bool leaves = true;
	int32 linked = 0;
	const bool read = MEventRecords::readRecords (
	    archive, count,
	    [this, &leaves, &linked] (MEvent* event) {
		    linkLoadedChild (event);
		    leaves = leaves && event->isRootLeaf ();
		    linked++;
	    },
	    this, &MListNode::visitLinkedChildren);
	leafChildrenOnly = read && leaves && linked > 0 && linked == children.size ();
	if (!read)
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MListNode::takeLoadedChild (CmObject* object)
{
	if (!object)
		return false;
	if (!MEventRecords::isLooseEvent (object))
	{
		object->release ();
		return false;
	}
	linkLoadedChild (static_cast<MEvent*> (object));
	return true;
}

void MListNode::visitLinkedChildren (CmObject* node, void (*visit) (void*, CmObject*), void* context)
{
	for (CmIDLink* link = static_cast<MListNode*> (node)->children.getFirst (); link; link = link->getNext ())
		visit (context, link);
}

void MListNode::linkLoadedChild (MEvent* event)
{
	event->setParentNode (this);
	children.append (event);
	childLinked (event);
}

bool MListNode::storeAttributes (FAttributes& attributes)
{
	bool result = MDataNode::storeAttributes (attributes);
	if ((MStorageContext::current ().excludeMask & MStorageContext::kExcludeListEvents) == 0)
		for (CmIDLink* link = children.getFirst (); link; link = link->getNext ())
			attributes.appendObject ("Events", link, false);
	return result;
}

bool MListNode::loadAttributes (FAttributes& attributes)
{
	MDataNode::loadAttributes (attributes);
	const int32 count = attributes.countList ("Events");
	for (int32 i = 0; i < count; i++)
		takeLoadedChild (attributes.nextObject ("Events", MEvent::kFClassName));
	markIndexStale ();
	insertionIndexValid = false;
	return true;
}

// ---- MListAccessor ----

MListAccessor::MListAccessor (MListNode* node, uint32 mode) : MAccessor (mode), node (node)
{
	enterAccess (node);
	currentEvent = static_cast<MEvent*> (node->children.getFirst ());
}

MListAccessor::MListAccessor (const MListAccessor& other)
    : MAccessor (other), node (other.node), currentEvent (other.currentEvent)
{
	enterAccess (node);
}

MListAccessor::~MListAccessor ()
{
	leaveAccess (node);
}

MEvent* MListAccessor::acceptedFrom (MEvent* event, bool forwards) const
{
	while (event && !accepts (event))
		event = forwards ? nextOf (event) : previousOf (event);
	return event;
}

MEvent* MListAccessor::next ()
{
	MEvent* result = currentEvent;
	if (result)
		currentEvent = acceptedFrom (nextOf (result), true);
	return result;
}

MEvent* MListAccessor::previous ()
{
	MEvent* result = currentEvent;
	if (result)
		currentEvent = acceptedFrom (previousOf (result), false);
	return result;
}

void MListAccessor::first ()
{
	currentEvent = acceptedFrom (static_cast<MEvent*> (node->children.getFirst ()), true);
}

void MListAccessor::last ()
{
	currentEvent = acceptedFrom (static_cast<MEvent*> (node->children.getLast ()), false);
}

void MListAccessor::seek (double time)
{
	if (node->isSeekIndexStale ())
		node->rebuildSeekIndex ();
	const CmArray& index = node->seekIndex;
	if (time > 0 && index.size () >= 2)
	{
		// The entry whose follower is the first to start later than the time
		// (or the last entry). Entries ascend by start, so a binary search
		// finds it: the first entry from position 1 on that starts later.
		int32 low = 1, high = index.size ();
		while (low < high)
		{
			const int32 middle = low + (high - low) / 2;
			if (static_cast<MEvent*> (index.at (middle))->getStart () > time)
				high = middle;
			else
				low = middle + 1;
		}
		currentEvent = static_cast<MEvent*> (index.at (low - 1));
		if (currentEvent && !accepts (currentEvent))
			previous ();
	}
	MAccessor::seek (time);
}

bool MListAccessor::removeCurrent ()
{
	if (isDone ())
		return false;
	return remove (next ());
}

bool MListAccessor::remove (MEvent* event)
{
	if (node->isBeingWalked () || !node->holds (event))
		return false;
	if (event == currentEvent)
		currentEvent = acceptedFrom (nextOf (event), true);
	node->childRemoved (event);
	node->markIndexStale ();
	node->forgetInInsertionIndex (event);
	node->childUnlinking (event);
	node->children.remove (static_cast<CmIDLink*> (event));
	return true;
}

bool MListAccessor::insert (MEvent* event)
{
	if (node->isBeingWalked () || !insertSorted (event))
		return false;
	node->childLinked (event);
	node->childAdded (event);
	node->markIndexStale ();
	return true;
}

MEvent* MListAccessor::followerOf (MEvent* event) const
{
	return event && node->holds (event) ? nextOf (event) : nullptr;
}

bool MListAccessor::insertBeside (MEvent* follower, MEvent* event)
{
	if (node->isBeingWalked () || !event || event->getNext () || event->getPrevious () || event->getParentNode () ||
	    node->children.getFirst () == event)
		return false;
	// Only where the start order holds; anywhere else the sorted place.
	const double start = event->getStart ();
	bool placed = false;
	if (follower && node->holds (follower))
	{
		MEvent* before = previousOf (follower);
		if (follower->getStart () >= start && (!before || before->getStart () <= start))
			placed = node->children.insertBefore (follower, event);
	}
	else if (!follower)
	{
		MEvent* last = static_cast<MEvent*> (node->children.getLast ());
		if (!last || last->getStart () <= start)
			placed = node->children.append (event);
	}
	if (!placed)
		return insert (event);
	node->childLinked (event);
	node->childAdded (event);
	node->markIndexStale ();
	return true;
}

bool MListAccessor::containsEqual (MEvent* event) const
{
	for (CmIDLink* link = node->children.getFirst (); link; link = link->getNext ())
		if (link->isEqual (event))
			return true;
	return false;
}

int32 MListAccessor::indexOf (MEvent* event) const
{
	int32 position = 0;
	for (CmIDLink* link = node->children.getFirst (); link; link = link->getNext ())
	{
		MEvent* child = static_cast<MEvent*> (link);
		if (child == event)
			return accepts (child) ? position : -1;
		if (accepts (child))
			position++;
	}
	return -1;
}

MEvent* MListAccessor::at (int32 index) const
{
	if (!filter)
		return static_cast<MEvent*> (node->children.at (index));
	if (index < 0)
		return nullptr;
	for (CmIDLink* link = node->children.getFirst (); link; link = link->getNext ())
		if (accepts (static_cast<MEvent*> (link)) && index-- == 0)
			return static_cast<MEvent*> (link);
	return nullptr;
}

int32 MListAccessor::count () const
{
	if (!filter)
		return node->children.size ();
	int32 accepted = 0;
	for (CmIDLink* link = node->children.getFirst (); link; link = link->getNext ())
		if (accepts (static_cast<MEvent*> (link)))
			accepted++;
	return accepted;
}

bool MListAccessor::removeAll ()
{
	MEvent* event = static_cast<MEvent*> (node->children.getFirst ());
	while (event)
	{
		MEvent* following = nextOf (event);
		if (accepts (event) && remove (event))
			event->release ();
		event = following;
	}
	return true;
}

bool MListAccessor::insertSorted (MEvent* event)
{
	CmIDLinkedList& list = node->children;
	// An event may stand in one list only: its links belong to that list.
	if (!event || event->getNext () || event->getPrevious () || event->getParentNode () || list.getFirst () == event)
		return false;
	const double start = event->getStart ();
	MEvent* firstChild = static_cast<MEvent*> (list.getFirst ());
	if (firstChild && firstChild->getStart () > start)
		return list.prepend (event);

	MEvent* walk = static_cast<MEvent*> (list.getLast ());
	if (walk && walk->getStart () > start)
		if (MEvent* from = node->findWalkStart (event))
			walk = from;
	while (true)
	{
		if (!walk)
			return list.prepend (event);
		const double walkStart = walk->getStart ();
		if (walkStart != start)
		{
			if (start >= walkStart)
				return list.insertAfter (walk, event);
			walk = previousOf (walk);
			continue;
		}
		switch (event->getOrderMode ())
		{
		case MEvent::kOrderByPriority:
		{
			const int32 walkPriority = walk->getPriority ();
			const int32 priority = event->getPriority ();
			if (walkPriority > priority)
			{
				walk = previousOf (walk);
				continue;
			}
			if (walkPriority < priority)
				return list.insertAfter (walk, event);
			// A clash: the new event goes on top of its run.
			while (nextOf (walk) && nextOf (walk)->getStart () == start)
				walk = nextOf (walk);
			event->setPriority (walk->getPriority () + 1);
			return list.insertAfter (walk, event);
		}
		case MEvent::kOrderByVertical:
			if (walk->getVertical () >= event->getVertical ())
			{
				walk = previousOf (walk);
				continue;
			}
			return list.insertAfter (walk, event);
		default:
			return list.insertAfter (walk, event);
		}
	}
}
