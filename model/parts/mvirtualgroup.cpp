/*
 * Implements a named list of events that live elsewhere, the event that carries such a list, and
 * the accessor that walks it. The list shares its members by reference count and marks each one it
 * takes with kGrouped; insertion refuses an event that bears the mark, and removal clears it. The
 * event holds its list as a counted node of which it is a registered user, and passes storing and
 * loading on to it. The accessor keeps a raw index into the list, applies its filter while moving,
 * and treats an index outside the list as the end.
 */
#include "model/parts/mvirtualgroup.h"

#include "model/data/meventfilter.h"
#include "model/data/meventrecords.h"
#include "objects/cmorderedarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>

DEFINE_FCLASS (MVirtualGroup, &MDataNode::metaClass, 0);
DEFINE_FCLASS (MVirtualGroupEvent, &MEvent::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MVNodeAccessor, &MAccessor::metaClass, 0);

namespace
{

// The container record's ownership mode: members are shared.
constexpr int16 kSharedMembers = 2;
// The smallest member record: an object reference.
constexpr int32 kMinimumMemberBytes = 4;

} // namespace

// ---- MVirtualGroup ----

MVirtualGroup::MVirtualGroup (const MVirtualGroup& other) : MDataNode (other), members (other.members) {}

MVirtualGroup::~MVirtualGroup () = default;

// The null for an index out of range is relied upon: the accessor reads it as the end of the list,
// and a follower of the last member comes out as null.
MEvent* MVirtualGroup::childAt (int32 index) const
{
	return index >= 0 && index < (int32)members.size () ? members[index].get () : nullptr;
}

MAccessor* MVirtualGroup::newAccessor (uint32 mode)
{
	return new MVNodeAccessor (this, mode);
}

bool MVirtualGroup::contains (MEvent* event) const
{
	return std::any_of (members.begin (), members.end (), [event] (const IPtr<MEvent>& m) { return m.get () == event; });
}

bool MVirtualGroup::removeChild (MEvent* event)
{
	auto found =
	    std::find_if (members.begin (), members.end (), [event] (const IPtr<MEvent>& m) { return m.get () == event; });
	if (found == members.end ())
		return false;
	// The reference is moved out before the slot is erased, so the member is still alive when its
	// mark is cleared even if the list held the last reference.
	IPtr<MEvent> member = std::move (*found);
	members.erase (found);
	member->setGrouped (false);
	return true;
}

bool MVirtualGroup::insertChild (MEvent* event)
{
	// The mark is tested, not this list, so an event marked through another group is refused too.
	// On success the list adds a reference of its own and the caller keeps his.
	if (!event || (event->getFlags () & MEvent::kGrouped))
		return false;
	event->setGrouped (true);
	members.push_back (IPtr<MEvent>::share (event));
	return true;
}

bool MVirtualGroup::insertChildBefore (MEvent* follower, MEvent* event)
{
	if (!event || (event->getFlags () & MEvent::kGrouped))
		return false;
	// A follower that is null or not listed yields the end position, so the event is then
	// appended.
	auto at = std::find_if (members.begin (), members.end (), [follower] (const IPtr<MEvent>& m) { return m.get () == follower; });
	event->setGrouped (true);
	members.insert (at, IPtr<MEvent>::share (event));
	return true;
}

void MVirtualGroup::setRoot (MRootLink* newRoot)
{
	// The members belong to their tracks: only the group's own root moves.
	if (newRoot == root)
		return;
	// Has to come before the assignment, while the old root can still be reached.
	if (!newRoot && root)
		root->cancelNodeUpdate (this);
	root = newRoot;
}

// Writes the node's own form, the ownership mode as 2 bytes, the count as 4, then one object
// record per member; load reads in the same order.
bool MVirtualGroup::store (FArchive& archive)
{
	if (!MDataNode::store (archive))
		return false;
	FStream* stream = archive.getStream ();
	if (!stream->writeInt16 (kSharedMembers) || !stream->writeInt32 ((int32)members.size ()))
		return false;
	for (const IPtr<MEvent>& member : members)
		if (!archive.writeObjectEx (member.get (), true))
			return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MVirtualGroup::load (FArchive& archive)
{
	if (!MDataNode::load (archive))
		return false;
	int16 mode = 0;
	int32 count = 0;
	if (!archive.getStream ()->readInt16 (mode))
		return archive.recordError (FArchive::kStreamFailure, nullptr), false;
	// The count is read together with the least space a member can take: 100 members need at least
	// 400 bytes.
	if (!MEventRecords::readCount (archive, count, kMinimumMemberBytes))
		return false;
	for (int32 i = 0; i < count; i++)
	{
		IPtr<CmObject> object = IPtr<CmObject>::adopt (archive.readObjectEx ("CmObject", true));
		if (!object)
		{
			// A failed stream or a negative length ends the load, since nothing after it can be
			// read reliably. Other errors cost just this member: of three with the second
			// unreadable, two are kept. The error is cleared because the final status check would
			// otherwise reject the whole group.
			const int32 status = archive.checkStatus ();
			if (status == FArchive::kStreamFailure || status == FArchive::kNegativeLength)
				return false;
			archive.clearError ();
			continue;
		}
		// Anything but an event is no member; an event read twice joins once.
		MEvent* event = FCast<MEvent> (object.get ());
		if (!event || contains (event))
			continue;
		// Does not go through insertChild, which would refuse an event that already bears the
		// mark.
		event->setGrouped (true);
		members.push_back (IPtr<MEvent>::share (event));
	}
	return archive.checkStatus () == FArchive::kOk;
}

// ---- MVirtualGroupEvent ----

MVirtualGroupEvent::MVirtualGroupEvent (const char16* name)
{
	// The reference from new is the event's own; together with the user entry it is undone by
	// setChildNode (nullptr) in the destructor.
	group = new MVirtualGroup (name);
	group->addUser (this);
}

// The copy refers to the same group instead of duplicating it, so a member added through one event
// shows in the other.
MVirtualGroupEvent::MVirtualGroupEvent (const MVirtualGroupEvent& other) : MEvent (other), group (other.group)
{
	if (group)
	{
		group->addRef ();
		group->addUser (this);
	}
}

MVirtualGroupEvent::~MVirtualGroupEvent ()
{
	setChildNode (nullptr);
}

bool MVirtualGroupEvent::setChildNode (MDataNode* node)
{
	// A node of another class casts to null and so has the same effect as passing null: the
	// present group is left and the result is still true.
	MVirtualGroup* next = FCast<MVirtualGroup> (node);
	if (next == group)
		return true;
	// The new group is secured before the old one is released, in case that release drops the last
	// reference to something that keeps the new one alive.
	if (next)
	{
		next->addRef ();
		next->addUser (this);
	}
	if (group)
	{
		group->removeUser (this);
		group->release ();
	}
	group = next;
	return true;
}

bool MVirtualGroupEvent::store (FArchive& archive)
{
	// Without a group an empty temporary one is written, so the record has the same shape and load
	// needs no special case.
	return group ? group->store (archive) : MVirtualGroup ().store (archive);
}

bool MVirtualGroupEvent::load (FArchive& archive)
{
	if (!group)
		setChildNode (IPtr<MVirtualGroup>::adopt (new MVirtualGroup).get ());
	return group->load (archive);
}

bool MVirtualGroupEvent::storeAttributes (FAttributes& attributes)
{
	if (!group)
		return true;
	group->storeAttributes (attributes);
	for (const IPtr<MEvent>& member : group->getMembers ())
		attributes.appendObject ("Members", member.get (), false);
	return true;
}

bool MVirtualGroupEvent::loadAttributes (FAttributes& attributes)
{
	if (!group)
		setChildNode (IPtr<MVirtualGroup>::adopt (new MVirtualGroup).get ());
	group->loadAttributes (attributes);
	const int32 count = attributes.countList ("Members");
	for (int32 i = 0; i < count; i++)
	{
		IPtr<CmObject> object = IPtr<CmObject>::adopt (attributes.nextObject ("Members", MEvent::kFClassName));
		// The duplicate test has to come before the mark is cleared: without it an event listed
		// twice would lose its mark and be inserted again.
		if (MEvent* event = FCast<MEvent> (object.get ()); event && !group->contains (event))
		{
			// insertChild refuses marked events, so a mark the event brings along is cleared
			// first.
			event->setGrouped (false);
			group->insertChild (event);
		}
	}
	return true;
}

MEvent* MVirtualGroupEvent::createCopy (int32 kind)
{
	if (kind != kCopyWithoutContent)
		return clone ();
	// A copy without content gets a new, empty group of the same name. Attributes are cloned,
	// except those flagged kNotCopied, so that the two events do not share them.
	auto* copy = new MVirtualGroupEvent (group ? group->getName ().text16 () : nullptr);
	for (int32 i = 0; i < countAttributes (); i++)
		if (FIntIDAttribute* attribute = attributeAt (i); attribute && !(attribute->getFlags () & FAttributeValue::kNotCopied))
			copy->ensureContainer ()->add (attribute->clone ());
	return copy;
}

void MVirtualGroupEvent::setSelected (bool state)
{
	MEvent::setSelected (state);
	if (!group)
		return;
	// Works on a copy of the list, which keeps the members alive and the loop valid should a
	// selection change alter the group.
	const std::vector<IPtr<MEvent>> members (group->getMembers ());
	for (const IPtr<MEvent>& member : members)
		member->setSelected (state);
}

// ---- MVNodeAccessor ----

MVNodeAccessor::MVNodeAccessor (MVirtualGroup* group, uint32 mode)
    : MAccessor (mode), group (IPtr<MVirtualGroup>::share (group))
{
	enterAccess (group);
	first ();
}

MVNodeAccessor::MVNodeAccessor (const MVNodeAccessor& other)
    : MAccessor (other), group (other.group), position (other.position)
{
	// Each accessor enters for itself, copies too, because each destructor leaves once.
	enterAccess (group.get ());
}

MVNodeAccessor::~MVNodeAccessor ()
{
	leaveAccess (group.get ());
}

MEvent* MVNodeAccessor::memberAt (int32 index) const
{
	return group ? group->childAt (index) : nullptr;
}

// Stops at the first accepted member or just outside the list. With three members of which the
// last alone is accepted, going forwards from 0 ends at 2 and going backwards from 1 ends at -1.
void MVNodeAccessor::skipRejected (bool forwards)
{
	while (position >= 0 && position < count0 () && !accepts (memberAt (position)))
		position += forwards ? 1 : -1;
}

MEvent* MVNodeAccessor::current () const
{
	return position >= 0 ? memberAt (position) : nullptr;
}

void MVNodeAccessor::setCurrent (MEvent* event)
{
	// An event that is not listed leaves the position at the count, where current () is null.
	for (position = 0; position < count0 () && memberAt (position) != event; position++)
		;
}

MEvent* MVNodeAccessor::next ()
{
	// Returns the member stood on and then moves, so a loop calls first () once and next () until
	// null.
	MEvent* result = current ();
	if (!result)
		return nullptr;
	position++;
	skipRejected (true);
	return result;
}

MEvent* MVNodeAccessor::previous ()
{
	MEvent* result = current ();
	if (!result)
		return nullptr;
	// From position 0 this gives -1, which is then turned into the count, so that both directions
	// share one end position.
	position--;
	skipRejected (false);
	if (position < 0)
		position = count0 (); // before the first: done
	return result;
}

void MVNodeAccessor::first ()
{
	position = 0;
	skipRejected (true);
}

void MVNodeAccessor::last ()
{
	// For an empty list this is -1 and becomes 0, which equals the count and therefore means the
	// end.
	position = count0 () - 1;
	skipRejected (false);
	if (position < 0)
		position = count0 ();
}

bool MVNodeAccessor::removeCurrent ()
{
	MEvent* member = current ();
	if (!member)
		return false;
	IPtr<MEvent> held = IPtr<MEvent>::share (member);
	const bool removed = group->removeChild (member);
	// The following member has slid into the freed position, so the position is not advanced; a
	// rejected one is merely skipped.
	skipRejected (true);
	return removed;
}

bool MVNodeAccessor::remove (MEvent* event)
{
	if (!group)
		return false;
	// Asked before the removal, which clears the mark that indexOf tests.
	const int32 at = indexOf (event);
	IPtr<MEvent> held = IPtr<MEvent>::share (event);
	if (!group->removeChild (event))
		return false;
	if (at >= 0 && position > at)
		position--;
	return true;
}

bool MVNodeAccessor::insert (MEvent* event)
{
	return group && group->insertChild (event);
}

MEvent* MVNodeAccessor::followerOf (MEvent* event) const
{
	if (!group)
		return nullptr;
	// Goes by the plain list order and ignores the filter.
	for (int32 i = 0; i < count0 (); i++)
		if (memberAt (i) == event)
			return memberAt (i + 1);
	return nullptr;
}

bool MVNodeAccessor::insertBeside (MEvent* follower, MEvent* event)
{
	return group && group->insertChildBefore (follower, event);
}

bool MVNodeAccessor::containsEqual (MEvent* event) const
{
	return event && (event->getFlags () & MEvent::kGrouped) && group && group->contains (event);
}

int32 MVNodeAccessor::indexOf (MEvent* event) const
{
	if (!event || !(event->getFlags () & MEvent::kGrouped) || !group)
		return -1;
	// Counts accepted members alone: with A, B, C and B rejected, C has index 1. This matches the
	// numbering that at () uses.
	int32 accepted = 0;
	for (int32 i = 0; i < count0 (); i++)
	{
		MEvent* member = memberAt (i);
		if (accepts (member))
			accepted++;
		if (member == event)
			return accepted - 1;
	}
	return -1;
}

MEvent* MVNodeAccessor::at (int32 index) const
{
	if (!filter)
		return memberAt (index);
	int32 accepted = 0;
	for (int32 i = 0; i < count0 (); i++)
		if (accepts (memberAt (i)) && accepted++ == index)
			return memberAt (i);
	return nullptr;
}

int32 MVNodeAccessor::count () const
{
	if (!filter)
		return count0 ();
	int32 accepted = 0;
	for (int32 i = 0; i < count0 (); i++)
		if (accepts (memberAt (i)))
			accepted++;
	return accepted;
}

bool MVNodeAccessor::removeAll ()
{
	if (!group)
		return true;
	// Iterates over a copy, since removeChild erases from the list itself. Members the filter
	// rejects stay in the group.
	std::vector<IPtr<MEvent>> members (group->getMembers ());
	for (const IPtr<MEvent>& member : members)
		if (accepts (member.get ()))
			group->removeChild (member.get ());
	first ();
	return true;
}
