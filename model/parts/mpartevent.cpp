/*
 * Implements events that hold other events in a reference-counted child node, and groups of tracks
 * built on them. A part registers itself as a user of its node, and that registration lets the
 * node reach the owning tracks before a write. Splitting and joining build new parts from copies
 * and leave the sources in place: child times are read as global times through a context for the
 * old part, then set through a context for the new one. A group adds a list of virtual groups,
 * whose members carry a grouped mark that has to follow the list.
 */
#include "model/parts/mpartevent.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/data/meditmethods.h"
#include "model/data/meventrecords.h"
#include "model/data/mrootlink.h"
#include "model/data/mtracklink.h"
#include "model/parts/mvirtualgroup.h"
#include "objects/cmarray.h"
#include "objects/cmorderedarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (MPartNode, &MListNode::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MPartEvent, &MEvent::metaClass, 1);
DEFINE_FCLASS (MGroupEvent, &MPartEvent::metaClass, 0);

namespace
{

// Split points and edges closer than this count as the same time.
constexpr double kPartEdgeTolerance = 1e-5;
// Joining: a child of the first part starting this close to its end goes.
constexpr double kJoinTolerance = 1e-6;

bool near (double a, double b, double tolerance)
{
	return std::fabs (a - b) <= tolerance;
}

// Puts a piece into a half at a global start, keeping its snap position;
// the half's node takes the piece over (released when refused).
void placeInto (MContext& context, MEvent* half, MEvent* piece, double globalStart)
{
	const double snap = piece->getSnapPosition ();
	context.setEventStartGlobal (piece, globalStart);
	piece->setSnapPosition (snap);
	MDataNode* node = half->getChildNode ();
	if (!node || !node->insertChild (piece))
		piece->release ();
}

// An empty node of the class of node, with its domain and name.
MDataNode* emptyNodeLike (MDataNode* node, const TTimeDomain& domain)
{
	// The instance is made from the node's run-time class record, so a derived node gives a node
	// of the same derived class. The caller owns the one reference returned, and gets null if the
	// class cannot be instantiated or is no data node.
	const MetaClass* record = node->getClassInfo ();
	FUnknown* created = record ? record->createInstance () : nullptr;
	MDataNode* result = created ? FCast<MDataNode> (static_cast<FObject*> (created)) : nullptr;
	if (!result)
	{
		if (created)
			created->release ();
		return nullptr;
	}
	result->setDomain (domain);
	result->setName (node->getName ().text16 ());
	return result;
}

} // namespace

// ---- MPartNode ----

MAccessor* MPartNode::newAccessor (uint32 mode)
{
	// Only write access is announced, and before the accessor exists, so a track can react while
	// the list is still unchanged. The read and unlocked accessors used by split and mergeWith
	// send nothing from here.
	if (mode == MAccessor::kWrite)
	{
		// Tracks recording into this node hear of the write first.
		for (int32 i = 0; i < users.size (); i++)
		{
			MEvent* user = static_cast<MEvent*> (users.at (i));
			// A user counts only if it is a part, has flag 4 set and sits in a node; the track is
			// then the primary user of that parent node.
			if (!user->isPart () || !user->testFlag4 () || !user->getParentNode ())
				continue;
			MEvent* track = user->getParentNode ()->getPrimaryUser ();
			if (track && track->isTrack ())
			{
				IPtr<FMessage> message = IPtr<FMessage>::adopt (new FMessage ("WriteAccessInRecord"));
				track->handleMessage (message.get ());
			}
		}
	}
	return MListNode::newAccessor (mode);
}

// ---- MPartEvent ----

MPartEvent::MPartEvent (const MPartEvent& source)
    : MEvent (source), start (source.start), length (source.length), vertical (source.vertical)
{
	// The copy shares the source's node as a further user instead of cloning it. Code that needs
	// separate content must replace the node afterwards, as createCopy does.
	setChildNode (source.childNode);
}

MPartEvent::~MPartEvent ()
{
	// Signs the part off from the node's users before its memory goes; otherwise newAccessor would
	// walk over a dead pointer.
	setChildNode (nullptr);
}

void MPartEvent::copyPartFields (MPartEvent& destination, const MPartEvent& source)
{
	destination.start = source.start;
	destination.length = source.length;
	destination.vertical = source.vertical;
	// Bits in kNotCopiedFlags end up cleared in the destination, whatever it held before. The
	// child node is not touched here.
	destination.flags = source.flags & ~(uint32)kNotCopiedFlags;
	// The destination's own attributes all go first, so the two events must be different objects.
	// Index 0 is used each time because the list shrinks.
	while (destination.countAttributes () > 0)
		destination.removeAttribute (destination.attributeAt (0)->getKey ());
	for (int32 i = 0; i < source.countAttributes (); i++)
	{
		FIntIDAttribute* attribute = source.attributeAt (i);
		// Attributes are cloned, so later changes to one event's value do not reach the other.
		if ((attribute->getFlags () & FAttributeValue::kNotCopied) == 0)
			destination.ensureContainer ()->add (attribute->clone ());
	}
}

bool MPartEvent::setChildNode (MDataNode* node)
{
	// Without this early return, setting the same node again could release its last reference
	// before addRef is reached.
	if (node == childNode)
		return true;
	if (childNode)
	{
		childNode->removeUser (this);
		childNode->release ();
	}
	childNode = node;
	if (childNode)
	{
		// The part takes its own reference, so a caller that created the node must still release
		// its own. Null is allowed and just leaves the part empty.
		childNode->addRef ();
		childNode->addUser (this);
	}
	return true;
}

MEvent* MPartEvent::createCopy (int32 kind)
{
	// Both kinds handled here start from a clone and then exchange its node: for a cloned node
	// with a full copy, for none without content. A part that has no node returns the plain clone
	// in either case.
	if (kind != kFullCopy && kind != kCopyWithoutContent)
		return MEvent::createCopy (kind);
	MEvent* copy = clone ();
	if (!copy || !childNode)
		return copy;
	MDataNode* content = nullptr;
	if (kind == kFullCopy)
		content = FCast<MDataNode> (childNode->clone ());
	copy->setChildNode (content);
	// setChildNode has added the part's reference, so the one from clone is dropped here.
	if (content)
		content->release ();
	return copy;
}

bool MPartEvent::store (FArchive& archive)
{
	// The value travels as a temporary attribute, which must be set before the base class writes
	// and is removed afterwards even if writing failed, so it never stays among the event's
	// attributes.
	setInt (kVerticalKey, vertical);
	const bool stored = MEvent::store (archive);
	removeAttribute (kVerticalKey);
	return stored && archive.checkStatus () == FArchive::kOk;
}

bool MPartEvent::load (FArchive& archive)
{
	if (!MEvent::load (archive))
		return false;
	FIntIDAttribute* stored = findAttribute (kVerticalKey);
	// A missing attribute gives 0. The attribute is then removed, since the field alone holds the
	// value while the event is in memory.
	vertical = stored ? (int32)stored->getInt () : 0;
	removeAttribute (kVerticalKey);
	return archive.checkStatus () == FArchive::kOk;
}

bool MPartEvent::storeAttributes (FAttributes& attributes)
{
	MEvent::storeAttributes (attributes);
	// Zero is not written; loadAttributes reads a missing entry as 0, so the value still survives
	// the round trip.
	if (vertical != 0)
		attributes.setInt ("Vertical", vertical);
	return true;
}

bool MPartEvent::loadAttributes (FAttributes& attributes)
{
	MEvent::loadAttributes (attributes);
	int32 value = 0;
	vertical = attributes.getInt32 ("Vertical", value) ? value : 0;
	return true;
}

bool MPartEvent::split (MContext& context, MEvent*& first, MEvent*& second, double time)
{
	// Both results stay null whenever a part with a node returns false; on success the caller
	// receives one reference to each half.
	first = second = nullptr;
	if (!childNode)
		return MEvent::split (context, first, second, time);
	const double start = context.getGlobalStart (this);
	const double end = context.getGlobalEnd (this);
	// The time must lie strictly inside. A part from 4 to 8 can be split at 6, but not at 4 or 8.
	// The negated form also refuses a time that is not a number.
	if (!(time > start && time < end))
		return false;

	IPtr<MDataNode> leftNode = IPtr<MDataNode>::adopt (emptyNodeLike (childNode, getDomain ()));
	IPtr<MDataNode> rightNode = IPtr<MDataNode>::adopt (emptyNodeLike (childNode, getDomain ()));
	if (!leftNode || !rightNode)
		return false;
	IPtr<MEvent> left = IPtr<MEvent>::adopt (createCopy (kCopyWithoutContent));
	IPtr<MEvent> right = IPtr<MEvent>::adopt (createCopy (kCopyWithoutContent));
	if (!left || !right)
		return false;
	// The halves were copied without content, so each needs its empty node before placeInto can
	// insert anything.
	left->setChildNode (leftNode.get ());
	context.setEventStartGlobal (left.get (), start);
	context.setEventLengthGlobal (left.get (), time - start);
	right->setChildNode (rightNode.get ());
	context.setEventStartGlobal (right.get (), time);
	context.setEventEndGlobal (right.get (), end);

	{
		// Children are measured against this part but placed against their half, which keeps their
		// global times although the parent's start differs. The block ends the contexts and the
		// accessor before the halves are handed out.
		IPtr<MContext> partContext = IPtr<MContext>::adopt (new MContext (&context, this));
		IPtr<MContext> leftContext = IPtr<MContext>::adopt (new MContext (&context, left.get ()));
		IPtr<MContext> rightContext = IPtr<MContext>::adopt (new MContext (&context, right.get ()));
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (childNode->newAccessor (MAccessor::kRead));
		while (accessor && !accessor->isDone ())
		{
			MEvent* child = accessor->next ();
			const double childStart = partContext->getGlobalStart (child);
			const double childEnd = partContext->getGlobalEnd (child);
			// With a split at 6, a child starting at 5.999995 goes whole to the right and keeps
			// that start. One from 5 to 7 is cut, and one from 5 to 6.000005 stays whole on the
			// left. The tolerance avoids slivers at the cut.
			if (childStart >= time || near (childStart, time, kPartEdgeTolerance))
			{
				if (MEvent* copy = child->createCopy (kFullCopy))
					placeInto (*rightContext, right.get (), copy, childStart);
			}
			else if (childEnd > time && !near (childEnd, time, kPartEdgeTolerance))
			{
				MEvent* before = nullptr;
				MEvent* after = nullptr;
				// The tests above guarantee that the time is strictly inside the child, so a
				// nested part passes its own range test when it is split in turn.
				if (!child->split (*partContext, before, after, time))
					return false; // both halves go with their references
				placeInto (*leftContext, left.get (), before, childStart);
				placeInto (*rightContext, right.get (), after, time);
			}
			else if (MEvent* copy = child->createCopy (kFullCopy))
				placeInto (*leftContext, left.get (), copy, childStart);
		}
	}

	MRootLink* root = getNodeOwner ();
	left->attachToRoot (root);
	right->attachToRoot (root);
	first = left.detach ();
	second = right.detach ();
	return true;
}

MEvent* MPartEvent::mergeWith (MContext& context, MEvent* other)
{
	MPartEvent* part = FCast<MPartEvent> (other);
	// The other event must be of this class or derived from it, and both parts need a node;
	// otherwise nothing is joined and null is returned.
	if (!part || !part->isA (getClassName ()) || !childNode || !part->childNode)
		return nullptr;
	// The order of the arguments does not matter: the earlier part becomes the base of the result,
	// and on equal starts it is this one.
	const bool thisFirst = context.getGlobalStart (this) <= context.getGlobalStart (part);
	MPartEvent* first = thisFirst ? this : part;
	MPartEvent* second = thisFirst ? part : this;
	const double endFirst = context.getGlobalEnd (first);
	const double startSecond = context.getGlobalStart (second);
	// The later of both ends is used because the second part may lie wholly within the first: 0 to
	// 8 joined with 2 to 5 still ends at 8.
	const double end = std::max (context.getGlobalEnd (first), context.getGlobalEnd (second));
	MTrackLink* track = context.getTrackEvent () ? context.getTrackEvent ()->getTrackLink () : nullptr;
	// When set, children are not shortened at the seam, and those of the second part are chosen by
	// their start instead of their end.
	const bool keepWhole = track && (track->getTrackRecordFlags () & 0x40) != 0;

	MEvent* result = first->createCopy (kFullCopy);
	if (!result)
		return nullptr;
	context.setEventEndGlobal (result, end);
	MDataNode* resultNode = result->getChildNode ();
	if (!resultNode)
		return result;
	// The node is taken off its root before its children are edited, and this method does not set
	// one again.
	resultNode->setRoot (nullptr);

	IPtr<MContext> resultContext = IPtr<MContext>::adopt (new MContext (&context, result));
	{
		// What of the first part reaches the second part's start goes or is cut.
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (resultNode->newAccessor (MAccessor::kUnlocked));
		while (accessor && !accessor->isDone ())
		{
			MEvent* child = accessor->next ();
			const double childStart = resultContext->getGlobalStart (child);
			// The limit is the first part's own end, even when the parts overlap. With parts 0 to
			// 4 and 3 to 8, a first child from 3 to 3.5 stays, one from 3.5 to 5 is cut to end at
			// 4 unless keepWhole is set, and one starting at 4 is removed.
			if (childStart >= endFirst || near (childStart, endFirst, kJoinTolerance))
			{
				if (accessor->remove (child))
					child->release ();
			}
			else if (!keepWhole && resultContext->getGlobalEnd (child) > endFirst)
				resultContext->setEventEndGlobal (child, endFirst);
		}
	}

	IPtr<MContext> secondContext = IPtr<MContext>::adopt (new MContext (&context, second));
	CmLinkedList taking;
	{
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (second->childNode->newAccessor (MAccessor::kRead));
		while (accessor && !accessor->isDone ())
		{
			MEvent* child = accessor->next ();
			bool takes;
			// For a second part starting at 3, a child from 2.5 to 3.5 is left out here, because
			// it could not be trimmed. In the other branch it is taken, and its copy is later
			// trimmed to start at 3.
			if (keepWhole || child->isGlobalTrackEvent ())
			{
				const double childStart = secondContext->getGlobalStart (child);
				takes = childStart >= startSecond || near (childStart, startSecond, kPartEdgeTolerance);
			}
			else
				takes = secondContext->getGlobalEnd (child) > startSecond;
			if (takes)
				taking.add (child);
		}
	}
	CmLinkedList copies;
	MRootLink* root = context.getRoot () ? context.getRoot ()->getNodeOwner () : nullptr;
	getEditMethods ()->copyChildren (root, taking, copies, 0, false);
	while (CmObject* object = copies.detachFirst ())
	{
		MEvent* copy = static_cast<MEvent*> (object);
		// The copies still carry times relative to the second part, so its context must do the
		// measuring and trimming before they are placed in the result.
		if (!keepWhole && !copy->isGlobalTrackEvent () && secondContext->getGlobalStart (copy) < startSecond)
			secondContext->trimEventStart (copy, startSecond);
		second->eventMovedInto (copy, result);
		// Read through the old context before the new one rewrites the start; the snap position is
		// saved and put back around that change.
		const double copyStart = secondContext->getGlobalStart (copy);
		const double snap = copy->getSnapPosition ();
		resultContext->setEventStartGlobal (copy, copyStart);
		copy->setSnapPosition (snap);
		if (!resultNode->insertChild (copy))
			copy->release ();
	}
	return result;
}

// ---- MGroupEvent ----

MGroupEvent::MGroupEvent (const MGroupEvent& source) : MPartEvent (source), extension (source.extension)
{
}

MGroupEvent::~MGroupEvent ()
{
	// The mode is switched before the loop so that removing a group also gives it up.
	// removeVirtualGroup leaves the mode alone and goes on using the group after taking it out.
	virtualGroups.ownership = CmContainer::kOwns;
	while (CmIDLink* link = virtualGroups.getFirst ())
		virtualGroups.remove (link);
}

bool MGroupEvent::store (FArchive& archive)
{
	// The part's data comes first and the virtual groups follow; load depends on this order.
	if (!MPartEvent::store (archive))
		return false;
	return virtualGroups.store (archive) && archive.checkStatus () == FArchive::kOk;
}

bool MGroupEvent::load (FArchive& archive)
{
	// A group that comes back without a child node counts as a failed load.
	if (!MPartEvent::load (archive) || !childNode)
		return false;
	// The stored virtual groups are read so that the stream stays in step,
	// then dropped: a loaded group has none from the file.
	int16 mode = 0;
	int32 count = 0;
	if (!archive.getStream ()->readInt16 (mode))
		return false;
	if (!MEventRecords::readCount (archive, count, 4))
		return false;
	for (int32 i = 0; i < count; i++)
	{
		CmObject* object = archive.readObject (MEvent::kFClassName);
		if (object)
		{
			// The stored members may still be marked as grouped, and since their virtual group is
			// dropped, the mark has to go with it.
			markMembers (static_cast<MEvent*> (object), false);
			object->release ();
			continue;
		}
		const int32 status = archive.checkStatus ();
		// After these two errors the load is given up. Any other error costs only this entry: it
		// is cleared so that the next one can be read.
		if (status == FArchive::kStreamFailure || status == FArchive::kNegativeLength)
			return false;
		archive.clearError ();
	}
	return true;
}

void MGroupEvent::setLength (double newLength)
{
	MPartEvent::setLength (newLength);
	// An array (grown by doubling): a linked list's at (i) walked from its
	// head for every track, half a million steps for 1,000 tracks.
	CmArray tracks (0, -1);
	// The list is flat and includes tracks nested at any depth, so each of them is given the same
	// length.
	collectTracks (tracks, true);
	for (int32 i = 0; i < tracks.size (); i++)
		static_cast<MEvent*> (tracks.at (i))->setLength (newLength);
}

namespace
{

void collectTracksOf (MDataNode* node, CmContainer& list, bool recursive)
{
	// A track's list of loaded events holds no track: passed by without an
	// accessor made for it (every track of a project is asked after a load).
	if (!node || !node->mayHoldTracks ())
		return;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	while (accessor && !accessor->isDone ())
	{
		MEvent* child = accessor->next ();
		// The walk stops at the first child that is not a track, so tracks must stand before other
		// events in a node to be found.
		if (!child->isTrack ())
			break;
		// A track is listed before the tracks inside it: A holding A1, followed by B, gives A, A1,
		// B.
		list.add (child);
		if (recursive)
			collectTracksOf (child->getChildNode (), list, true);
	}
}

} // namespace

void MGroupEvent::collectTracks (CmContainer& list, bool recursive, void* reserved)
{
	collectTracksOf (childNode, list, recursive);
}

MRootLink* MGroupEvent::rootOfGroup ()
{
	MRootLink* owner = getNodeOwner ();
	// Only the group that is the root event of its owner yields a root; a nested group gets null,
	// and its virtual groups are then attached to null.
	return owner && owner->getRootEvent () == this ? owner : nullptr;
}

void MGroupEvent::markMembers (MEvent* virtualGroup, bool state)
{
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (virtualGroup->newChildAccessor (MAccessor::kRead));
	while (accessor && !accessor->isDone ())
		accessor->next ()->setGrouped (state);
}

bool MGroupEvent::addVirtualGroup (MEvent* virtualGroup)
{
	// Events are themselves the links of this list, so adding one that is already in it would
	// damage the chain.
	if (!virtualGroup || !MEventRecords::isLooseEvent (virtualGroup) || hasVirtualGroup (virtualGroup))
		return false;
	markMembers (virtualGroup, true);
	virtualGroup->attachToRoot (rootOfGroup ());
	return virtualGroups.append (virtualGroup);
}

MEvent* MGroupEvent::createVirtualGroup (const char16* name)
{
	auto* group = new MVirtualGroupEvent (name);
	// A new group has no members to mark yet. No reference is added for the caller, who gets the
	// same pointer the list holds.
	group->attachToRoot (rootOfGroup ());
	virtualGroups.append (group);
	return group;
}

bool MGroupEvent::hasVirtualGroup (MEvent* virtualGroup) const
{
	for (CmIDLink* link = virtualGroups.getFirst (); link; link = link->getNext ())
		if (link == virtualGroup)
			return true;
	return false;
}

bool MGroupEvent::removeVirtualGroup (MEvent* virtualGroup)
{
	// The membership test comes first because unlinking an event that sits in another list, or in
	// none, would damage the links.
	if (!virtualGroup || !hasVirtualGroup (virtualGroup))
		return false;
	virtualGroups.remove (static_cast<CmIDLink*> (virtualGroup));
	markMembers (virtualGroup, false);
	return true;
}

MEvent* MGroupEvent::findVirtualGroupOf (MEvent* event) const
{
	for (CmIDLink* link = virtualGroups.getFirst (); link; link = link->getNext ())
	{
		MEvent* group = static_cast<MEvent*> (link);
		IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (group->newChildAccessor (MAccessor::kRead));
		// Compares by identity and looks only at direct members, going through the groups in list
		// order; the first match wins. The cost grows with the members of all groups together.
		while (accessor && !accessor->isDone ())
			if (accessor->next () == event)
				return group;
	}
	return nullptr;
}
