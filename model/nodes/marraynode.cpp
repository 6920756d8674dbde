/*
 * Keeps a node's child events in an array sorted by start that is also a linked list, and walks
 * and edits it through cursors. Each insertion or removal changes slots, links and start blocks
 * together, so the two orders stay the same. The node's array borrows its events: the node itself
 * holds their references and gives them up in its destructor. Child edits go through a cursor,
 * which enters the node's access when built, leaves it when destroyed, and tells the node about
 * children added or removed. Lookups search by start, so an event's start must not move past its
 * neighbours while it is in the array.
 */
#include "model/nodes/marraynode.h"

#include "core/frwlock.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/meventrecords.h"
#include "model/data/mstartblocks.h"
#include "model/data/mrootlink.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <algorithm>

namespace
{
constexpr int32 kInitialLoadCapacity = 4096;
}

DEFINE_FCLASS (MEventArray, &CmOrderedArray::metaClass, 0);
DEFINE_FCLASS (MArrayNode, &MDataNode::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MArrayAccessor, &MAccessor::metaClass, 0);

// ---- MEventArray ----

MEventArray::MEventArray () : CmOrderedArray (0, 10)
{
}

MEventArray::MEventArray (const CmContainer& container) : CmOrderedArray (0, 10)
{
	ownership = kOwns;
	for (int32 i = 0; i < container.size (); i++)
		if (MEvent* event = FCast<MEvent> (container.at (i)))
			add (event->clone ());
}

MEventArray::MEventArray (const MEventArray& other) : CmOrderedArray (0, 10)
{
	// Clones need a holder: the copy of a borrowing array owns them.
	ownership = other.ownership == kBorrows ? (int16)kOwns : other.ownership;
	for (int32 i = 0; i < other.size (); i++)
	{
		MEvent* copy = other.eventAt (i)->clone ();
		add (copy);
		// A sharing array took its own reference in add, so the one the clone was created with is
		// dropped here.
		if (ownership == kShares)
			copy->release ();
	}
}

MEventArray::~MEventArray ()
{
	// Called here because the base destructor can't reach this override, which must undo blocks
	// and links while the events still exist.
	removeAll ();
}

void MEventArray::keepStartsInBlocks (bool exactShifts)
{
	MStartBlocks::keepIn (startBlocks, static_cast<MEvent*> (links.getFirst ()), exactShifts);
}

MStartBlocks* MEventArray::getStartBlocks () const
{
	return MStartBlocks::activeIn (startBlocks);
}

void MEventArray::linked (MEvent* event)
{
	MStartBlocks::linkedIn (startBlocks, event);
}

void MEventArray::unlinking (MEvent* event)
{
	MStartBlocks::unlinkedIn (startBlocks, event);
}

MEvent* MEventArray::eventAt (int32 index) const
{
	return static_cast<MEvent*> (at (index));
}

// Room is made before anything is linked, so a failure leaves slots and links untouched. With
// starts 0, 4, 4, 8, a new event at 4 gets position 3 and is linked before the 8; with no event at
// the position it goes to the end of the links.
bool MEventArray::add (CmObject* element)
{
	MEvent* event = FCast<MEvent> (element);
	if (!event || !slots.makeRoom (*this))
		return false;
	const int32 position = insertionIndex (event);
	if (position < 0)
		return false;
	if (MEvent* following = eventAt (position))
		links.insertBefore (following, event);
	else
		links.append (event);
	slots.insertAt (position, event);
	retainElement (event);
	linked (event);
	return true;
}

// Does not compare starts: the caller must append in ascending order, or the binary searches of
// positionOf and seek miss events.
bool MEventArray::append (MEvent* event)
{
	if (!event || !slots.makeRoom (*this))
		return false;
	links.append (event);
	slots.insertAt (size (), event);
	retainElement (event);
	linked (event);
	return true;
}

bool MEventArray::insertBefore (MEvent* follower, MEvent* event)
{
	const int32 position = follower ? positionOf (follower) : size ();
	if (!event || position < 0 || !slots.makeRoom (*this))
		return false;
	MEvent* before = position > 0 ? eventAt (position - 1) : nullptr;
	const double start = event->getStart ();
	// Equal starts are allowed on both sides: between neighbours at 2 and 6, the starts 2, 4 and 6
	// pass, while 1 and 7 are refused.
	if ((follower && follower->getStart () < start) || (before && before->getStart () > start))
		return false;
	if (follower)
		links.insertBefore (follower, event);
	else
		links.append (event);
	slots.insertAt (position, event);
	retainElement (event);
	linked (event);
	return true;
}

bool MEventArray::removeAt (int32 index)
{
	MEvent* event = eventAt (index);
	if (!event)
		return false;
	// The blocks are told first, while the event still stands between its neighbours; the slot
	// goes last.
	unlinking (event);
	links.remove (static_cast<CmIDLink*> (event));
	return CmOrderedArray::removeAt (index);
}

void MEventArray::removeAll ()
{
	// Every start made whole while the events are still there.
	if (startBlocks)
		startBlocks->dissolve ();
	// The links live in the events themselves, so they are taken apart before the base class lets
	// go of the events.
	while (CmIDLink* link = links.getFirst ())
		links.remove (link);
	CmOrderedArray::removeAll ();
}

int32 MEventArray::positionOf (MEvent* event) const
{
	const int32 n = size ();
	if (!event || n == 0)
		return -1;
	if (n <= 3)
	{
		for (int32 i = 0; i < n; i++)
			if (eventAt (i) == event)
				return i;
		return -1;
	}
	// The search trusts the event's present start. If that was changed in place, the event may not
	// be found although it is in the array.
	const double start = event->getStart ();
	int32 low = 0, high = n - 1;
	while (low <= high)
	{
		const int32 middle = (low + high) / 2;
		MEvent* probe = eventAt (middle);
		if (probe == event)
			return middle;
		const double probeStart = probe->getStart ();
		// With starts 0, 4, 4, 4, 8 the first probe is index 2; if that is another event, index 3
		// is tried next, then index 1.
		if (probeStart == start)
		{
			// The event can only stand in this run of equal starts.
			for (int32 i = middle + 1; i < n && eventAt (i)->getStart () == start; i++)
				if (eventAt (i) == event)
					return i;
			for (int32 i = middle - 1; i >= 0 && eventAt (i)->getStart () == start; i--)
				if (eventAt (i) == event)
					return i;
			return -1;
		}
		if (probeStart < start)
			low = middle + 1;
		else
			high = middle - 1;
	}
	return -1;
}

bool MEventArray::store (FArchive& archive)
{
	int32 i = 0;
	return MEventRecords::storeRecords (archive, size (), [this, &i] () { return eventAt (i++); }, false);
}

bool MEventArray::load (FArchive& archive)
{
	int32 count = 0;
	if (!MEventRecords::readCount (archive, count, 4))
		return false;
	// Emptied under the old ownership and only after the count was read: a failed count leaves the
	// content alone, and borrowed events are not released as if owned.
	removeAll ();
	// The count is checked against the bytes left only where the stream
	// can tell; beyond a first block the array grows as events arrive.
	setCapacity (std::min (count, kInitialLoadCapacity));
	// The array holds what it loads: a borrowing one takes the references over.
	if (ownership == kBorrows)
		ownership = kOwns;
	return MEventRecords::readRecords (archive, count, [this] (MEvent* event) { takeLoaded (event); });
}

// Uses up the reader's reference in every case: released on failure, kept by an owning array,
// dropped by a sharing one that took its own in append.
bool MEventArray::takeLoaded (MEvent* event)
{
	if (!append (event))
	{
		event->release ();
		return false;
	}
	if (ownership == kShares)
		event->release ();
	return true;
}

bool MEventArray::storeAttributes (FAttributes& attributes)
{
	for (int32 i = 0; i < size (); i++)
		attributes.appendObject ("Events", eventAt (i), false);
	return true;
}

bool MEventArray::loadAttributes (FAttributes& attributes)
{
	// Unlike load, this keeps the events already present and appends behind them.
	if (ownership == kBorrows)
		ownership = kOwns;
	const int32 count = attributes.countList ("Events");
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = attributes.nextObject ("Events", MEvent::kFClassName);
		if (!object)
			continue;
		if (!MEventRecords::isLooseEvent (object))
			object->release ();
		else if (!takeLoaded (static_cast<MEvent*> (object)))
			return false;
	}
	return true;
}

// ---- MArrayNode ----

MArrayNode::MArrayNode (const MArrayNode& source, MEditMethods* editMethods) : MDataNode (source)
{
	// The source is already in order, so the clones are appended without a search.
	if (editMethods)
		editMethods->copyChildren (source.root, source.events, events, 0, false);
	else
		for (int32 i = 0; i < source.events.size (); i++)
			events.append (source.events.eventAt (i)->clone ());
	events.ownership = CmContainer::kBorrows;
	adoptEvents ();
}

MArrayNode::~MArrayNode ()
{
	// Events that others still hold outlive the node, so their pointer back to it is cleared
	// first. An event that has another parent by now keeps it.
	for (int32 i = 0; i < events.size (); i++)
		if (events.eventAt (i)->getParentNode () == this)
			events.eventAt (i)->setParentNode (nullptr);
	// Switching to owning makes removeAll release the references the node held; a borrowing array
	// would leave them standing.
	events.ownership = CmContainer::kOwns;
	events.removeAll ();
}

// Sets the parents directly, without the childAdded call that an insertion through a cursor makes.
void MArrayNode::adoptEvents ()
{
	for (int32 i = 0; i < events.size (); i++)
		events.eventAt (i)->setParentNode (this);
}

bool MArrayNode::store (FArchive& archive)
{
	if (!MDataNode::store (archive))
		return false;
	events.store (archive);
	return archive.checkStatus () == FArchive::kOk;
}

bool MArrayNode::load (FArchive& archive)
{
	if (!MDataNode::load (archive))
		return false;
	// Whatever this returns, the events read so far are adopted, so they go with the node; the
	// archive's status decides the result.
	events.load (archive);
	events.ownership = CmContainer::kBorrows; // the node releases its events when it goes
	adoptEvents ();
	return archive.checkStatus () == FArchive::kOk;
}

bool MArrayNode::storeAttributes (FAttributes& attributes)
{
	MDataNode::storeAttributes (attributes);
	return events.storeAttributes (attributes);
}

bool MArrayNode::loadAttributes (FAttributes& attributes)
{
	MDataNode::loadAttributes (attributes);
	events.loadAttributes (attributes);
	events.ownership = CmContainer::kBorrows;
	adoptEvents ();
	return true;
}

MEvent* MArrayNode::childAt (int32 index) const
{
	const_cast<MArrayNode*> (this)->access (MAccessor::kRead, true);
	MEvent* event = events.eventAt (index);
	const_cast<MArrayNode*> (this)->access (MAccessor::kRead, false);
	// No reference is added and the access has already ended, so the caller must keep the event
	// from being removed while using it.
	return event;
}

MAccessor* MArrayNode::newAccessor (uint32 mode)
{
	return new MArrayAccessor (this, mode);
}

bool MArrayNode::insertChild (MEvent* event)
{
	MArrayAccessor accessor (this, MAccessor::kWrite);
	return accessor.insert (event);
}

bool MArrayNode::removeChild (MEvent* event)
{
	MArrayAccessor accessor (this, MAccessor::kWrite);
	return accessor.remove (event);
}

// ---- MArrayAccessor ----

MArrayAccessor::MArrayAccessor (MArrayNode* node, uint32 mode) : MAccessor (mode), node (node)
{
	enterAccess (node);
	index = node->events.size () > 0 ? 0 : -1;
}

MArrayAccessor::MArrayAccessor (const MArrayAccessor& other) : MAccessor (other), node (other.node), index (other.index)
{
	// A copy enters the access on its own, since its destructor leaves it once more.
	enterAccess (node);
}

MArrayAccessor::~MArrayAccessor ()
{
	leaveAccess (node);
}

bool MArrayAccessor::isDone () const
{
	return index < 0 || index >= node->events.size ();
}

MEvent* MArrayAccessor::current () const
{
	return isDone () ? nullptr : node->events.eventAt (index);
}

// Returns the event the cursor stood on, then steps to the next accepted one. If the filter
// refuses index 1, a call at index 0 returns event 0 and leaves the cursor at 2.
MEvent* MArrayAccessor::next ()
{
	MEvent* result = current ();
	index++;
	while (filter && !isDone () && !accepts (current ()))
		index++;
	return result;
}

MEvent* MArrayAccessor::previous ()
{
	MEvent* result = current ();
	index--;
	while (filter && !isDone () && !accepts (current ()))
		index--;
	return result;
}

void MArrayAccessor::setCurrent (MEvent* event)
{
	// An event that isn't found leaves the index at the size, so the cursor is done.
	for (index = 0; !isDone () && node->events.eventAt (index) != event; index++)
		;
}

void MArrayAccessor::first ()
{
	index = 0;
	if (filter && !isDone () && !accepts (current ()))
		next ();
}

void MArrayAccessor::last ()
{
	const int32 n = node->events.size ();
	index = n > 0 ? n - 1 : 0;
	if (filter && !isDone () && !accepts (current ()))
		previous ();
}

void MArrayAccessor::seek (double time)
{
	const MEventArray& events = node->events;
	const int32 n = events.size ();
	if (n == 0)
	{
		index = -1;
		return;
	}
	if (n == 1)
	{
		index = 0;
		return;
	}
	if (n == 2)
	{
		MAccessor::seek (time);
		return;
	}
	if (isDone ())
		first ();
	// A cursor already on an event with this start stays there, even in the middle of a run of
	// equal starts.
	if (!isDone () && current ()->getStart () == time)
		return;
	int32 low = 0, high = n - 1;
	while (low <= high)
	{
		const int32 middle = (low + high) / 2;
		const double start = events.eventAt (middle)->getStart ();
		if (start == time)
		{
			// Goes back to the first of the run. For starts 0, 4, 4, 8, time 4 gives index 1, time
			// 5 gives index 2, and time -1 gives index 0.
			int32 run = middle;
			while (run > 0 && events.eventAt (run - 1)->getStart () == time)
				run--;
			index = run;
			return;
		}
		if (start < time)
			low = middle + 1;
		else
			high = middle - 1;
	}
	// high: the last element starting before the time (-1 when none).
	index = high < 0 ? 0 : high;
}

bool MArrayAccessor::removeAtIndex (int32 position)
{
	MEvent* event = node->events.eventAt (position);
	if (!event || node->isBeingWalked ())
		return false;
	// The node is told while the event is still in its place. The index is not changed, so after
	// removing the current event the cursor stands on its follower. The node's reference passes to
	// the caller.
	node->childRemoved (event);
	node->events.removeAt (position);
	return true;
}

bool MArrayAccessor::removeCurrent ()
{
	if (isDone ())
		return false;
	return removeAtIndex (index);
}

bool MArrayAccessor::remove (MEvent* event)
{
	const int32 position = node->events.positionOf (event);
	if (position < 0)
		return false;
	index = position;
	return removeAtIndex (position);
}

bool MArrayAccessor::insert (MEvent* event)
{
	// An only child has no neighbours, so the parent is checked as well as the links.
	if (node->isBeingWalked () || !event || event->getNext () || event->getPrevious () || event->getParentNode ())
		return false;
	// The index does not follow the shift: inserting at or before it leaves the cursor on the
	// preceding event.
	if (!node->events.add (event))
		return false;
	node->childAdded (event);
	return true;
}

MEvent* MArrayAccessor::followerOf (MEvent* event) const
{
	const int32 position = event ? node->events.positionOf (event) : -1;
	return position >= 0 ? node->events.eventAt (position + 1) : nullptr;
}

bool MArrayAccessor::insertBeside (MEvent* follower, MEvent* event)
{
	if (node->isBeingWalked () || !event || event->getNext () || event->getPrevious () || event->getParentNode ())
		return false;
	// When the start doesn't fit before the follower, the event is sorted in instead, so success
	// does not mean it stands beside the follower.
	if (!node->events.insertBefore (follower, event))
		return insert (event);
	node->childAdded (event);
	return true;
}

bool MArrayAccessor::containsEqual (MEvent* event) const
{
	return node->events.containsEqual (event);
}

int32 MArrayAccessor::indexOf (MEvent* event) const
{
	if (!filter)
		return node->events.positionOf (event);
	// Counts accepted events only: if the filter refuses just index 1, the event at index 3 has
	// position 2 and the refused one gives -1.
	int32 position = 0;
	for (int32 i = 0; i < node->events.size (); i++)
	{
		MEvent* child = node->events.eventAt (i);
		if (child == event)
			return accepts (child) ? position : -1;
		if (accepts (child))
			position++;
	}
	return -1;
}

MEvent* MArrayAccessor::at (int32 position) const
{
	if (!filter)
		return node->events.eventAt (position);
	if (position < 0)
		return nullptr;
	// The countdown runs only for accepted events, which makes this the inverse of indexOf.
	for (int32 i = 0; i < node->events.size (); i++)
		if (accepts (node->events.eventAt (i)) && position-- == 0)
			return node->events.eventAt (i);
	return nullptr;
}

int32 MArrayAccessor::count () const
{
	if (!filter)
		return node->events.size ();
	int32 accepted = 0;
	for (int32 i = 0; i < node->events.size (); i++)
		if (accepts (node->events.eventAt (i)))
			accepted++;
	return accepted;
}

bool MArrayAccessor::removeAll ()
{
	// Runs backwards so that a removal doesn't shift the events still to be visited. Refused
	// events stay.
	for (int32 i = node->events.size () - 1; i >= 0; i--)
	{
		MEvent* event = node->events.eventAt (i);
		if (accepts (event) && remove (event))
			event->release ();
	}
	return true;
}
