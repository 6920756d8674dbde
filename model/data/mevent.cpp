/*
 * Implements the base event of the model tree: its binary and attribute forms, its copies, edit
 * locks and split, and the walks over its descendants. Children, name and domain come from the
 * child node, so the tree calls forward there and give a neutral answer when the event has none.
 * The binary store and load must agree on field order, and the attribute forms on their keys.
 * While an event sits in a start block, its start is taken relative to the block's offset and the
 * block counts it if it carries held flags.
 */
#include "model/data/mevent.h"

#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/meventfilter.h"
#include "model/data/meventrecords.h"
#include "model/data/mrootlink.h"
#include "model/data/mstoragecontext.h"
#include "model/data/mstartblocks.h"
#include "objects/cmorderedarray.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <cfloat>
#include <cstring>
#include <strings.h>

DEFINE_ABSTRACT_FCLASS (MEvent, &CmIDLink::metaClass, 1);

namespace
{

// An attribute is stored unless it is marked not to go into stored forms or
// is a bare pointer; while a duplicate is made, values not to be copied stay
// behind too.
bool isStoredAttribute (const FIntIDAttribute* attribute, bool duplicating)
{
	const uint16 flags = attribute->getFlags ();
	if ((flags & FAttributeValue::kNotInAttributes) || attribute->getKind () == FAttributeValue::kPointer)
		return false;
	return !(duplicating && (flags & FAttributeValue::kNotCopied));
}

// The smallest stored attribute: int32 key and uint16 value flags.
constexpr int32 kMinimumAttributeBytes = 6;
// uint16 flags and three doubles before the node record.
constexpr int32 kFixedBytes = 26;

} // namespace

// The flags are set directly rather than through addFlags, so making a copy changes no block's
// held count.
MEvent::MEvent (const MEvent& other)
    : CmIDLink (other), FIntIDAttributeList (other), flags (other.flags & ~(uint32)kNotCopiedFlags)
{
}

void MEvent::addFlags (uint32 bits)
{
	const uint32 old = flags;
	flags |= bits;
	// Only a change within kHeldFlags can alter the block's count, so other flag changes skip the
	// call.
	if (startBlock && ((old ^ flags) & kHeldFlags))
		heldFlagsChanged (old);
}

void MEvent::heldFlagsChanged (uint32 old)
{
	// The block counts events that carry at least one held flag, not the flags themselves. Gaining
	// a first held flag adds 1, gaining a second gives 1 - 1 = 0, and losing the last one
	// subtracts 1.
	startBlock->held += ((flags & kHeldFlags) ? 1 : 0) - ((old & kHeldFlags) ? 1 : 0);
}

// Gives the value to keep for a start inside a block; startBlock must not be null.
double MEvent::relativeStart (double start)
{
	const double relative = start - startBlock->offset;
	// The relative value is used only if adding the offset gives back exactly the same start. With
	// offset 1e16 and start 1 the difference rounds to an even number, so the sum would come back
	// as 0 or 2. In such a case the block is settled and the start is kept as it is.
	if (relative + startBlock->offset == start)
		return relative;
	MStartBlocks::settle (*startBlock);
	return start;
}

int32 MEvent::compare (const CmObject* other) const
{
	const MEvent* event = FCast<MEvent> (other);
	if (!event)
		return CmIDLink::compare (other);
	const double a = getStart ();
	const double b = event->getStart ();
	// Events with equal starts compare as 0, whatever else differs between them.
	return a < b ? -1 : (a > b ? 1 : 0);
}

// ---- stored forms ----

bool MEvent::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// Flags outside the persistent mask or above the low 16 bits are lost here. load reads the
	// fields in this same order: flags, start, length, offset, node, attributes.
	stream->writeInt16u ((uint16)(flags & getPersistentFlagMask ()));
	stream->writeDouble (getStart ());
	stream->writeDouble (getLength ());
	// An offset of 0 is written +0 (x + 0 turns -0 into +0 and leaves every
	// other value as it is): a -0 came from negated lengths once, and files
	// written then read back as +0 (takeLoadedTimes below).
	stream->writeDouble (getOffset () + 0.);
	if (!archive.writeObject (getChildNode ()))
		return false;
	if (!storeAttributeList (archive))
		return false;
	return archive.checkStatus () == FArchive::kOk;
}

bool MEvent::storeAttributeList (FArchive& archive)
{
	const bool duplicating = (MStorageContext::current ().mode & MStorageContext::kDuplicating) != 0;
	if (duplicating)
		ensureContainer ();
	// The count goes out before the attributes and load reads exactly that many, so both loops
	// must apply the same test.
	int32 stored = 0;
	for (int32 i = 0; i < countAttributes (); i++)
		if (isStoredAttribute (attributeAt (i), duplicating))
			stored++;
	if (!archive.getStream ()->writeInt32 (stored))
		return false;
	for (int32 i = 0; i < countAttributes (); i++)
	{
		FIntIDAttribute* attribute = attributeAt (i);
		if (isStoredAttribute (attribute, duplicating) && !attribute->store (archive))
			return false;
	}
	return true;
}

bool MEvent::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	uint16 storedFlags = 0;
	double start = 0, length = 0, offset = 0;
	// The fixed fields straight from a memory stream's window, and a null
	// node record (its one word 0) after them, the usual case: the typed
	// reads and the archive's round for a null object were a fifth of an
	// event's load.
	bool nodeRead = false;
	// The window must span 30 bytes, the 26 fixed ones and the first word of the node record. If
	// that word is 0, reading resumes after byte 30; otherwise it resumes at 26, so that
	// readObject sees the whole record. Without a window the typed reads do the work and the node
	// is left to readObject.
	if (const uint8* at = stream->beginWindowRead (kFixedBytes + 4))
	{
		storedFlags = stream->loadAt<uint16> (at);
		start = stream->loadAt<double> (at + 2);
		length = stream->loadAt<double> (at + 10);
		offset = stream->loadAt<double> (at + 18);
		nodeRead = stream->loadAt<int32> (at + kFixedBytes) == 0;
		stream->endWindowRead (at + kFixedBytes + (nodeRead ? 4 : 0));
	}
	else if (!stream->readInt16u (storedFlags) || !stream->readDouble (start) || !stream->readDouble (length) ||
	         !stream->readDouble (offset))
	{
		archive.recordError (FArchive::kStreamFailure, nullptr);
		return false;
	}
	// Adds to the flags the event already has; flags set before loading are not cleared.
	addFlags (storedFlags);
	// What reading a null object leaves: an error recorded before is
	// forgotten (a stream failure stays), and the event has no node.
	if (nodeRead)
		archive.clearError ();
	takeLoadedTimes (start, length, offset + 0., nodeRead);

	if (!nodeRead)
	{
		CmObject* node = archive.readObject (MDataNode::kFClassName);
		// A null node alone is no failure, since a null object may have been stored; only the
		// archive's status tells the two apart.
		if (!node && archive.checkStatus () != FArchive::kOk)
			return false;
		setChildNode (static_cast<MDataNode*> (node));
		if (node)
			node->release ();
	}

	// A base class reads the version stored for itself, not the derived one.
	if (archive.getClassVersion (kFClassName) >= 1)
	{
		// An empty list (nearly every event's) straight from the window.
		const uint8* at = stream->beginWindowRead (4);
		// For any other count the window read is not ended, and loadAttributeList reads the count
		// itself.
		if (at && stream->loadAt<int32> (at) == 0)
			stream->endWindowRead (at + 4);
		else if (!loadAttributeList (archive))
			return false;
	}
	return archive.checkStatus () == FArchive::kOk;
}

void MEvent::takeLoadedTimes (double start, double length, double offset, bool withoutNode)
{
	setStart (start);
	setLength (length);
	setOffset (offset);
	if (withoutNode)
		setChildNode (nullptr);
}

bool MEvent::loadAttributeList (FArchive& archive)
{
	int32 count = 0;
	if (!MEventRecords::readCount (archive, count, kMinimumAttributeBytes))
		return false;
	for (int32 i = 0; i < count; i++)
	{
		FIntIDAttribute* attribute = new FIntIDAttribute;
		if (attribute->load (archive))
		{
			ensureContainer ()->add (attribute);
			continue;
		}
		attribute->release ();
		// A single attribute that fails to load is dropped and the next one is tried. After a
		// stream failure or a negative length the position in the stream can't be relied on, so
		// the whole load stops.
		const int32 status = archive.checkStatus ();
		if (status == FArchive::kStreamFailure || status == FArchive::kNegativeLength)
			return false;
		archive.clearError ();
	}
	return true;
}

bool MEvent::storeAttributes (FAttributes& attributes)
{
	if ((MStorageContext::current ().excludeMask & MStorageContext::kExcludeEventFields) == 0)
	{
		const uint32 storedFlags = flags & getPersistentFlagMask ();
		// Flags and Offset are left out when they are 0. On loading, a missing Offset sets 0,
		// while a missing Start or Length leaves the event's current value alone.
		if (storedFlags)
			attributes.setInt ("Flags", storedFlags);
		attributes.setFloat ("Start", getStart ());
		attributes.setFloat ("Length", getLength ());
		const double offset = getOffset ();
		if (offset != 0)
			attributes.setFloat ("Offset", offset);
	}
	storeNodeAttribute (attributes);
	attributes.storeAdditionalIntIDs (*this);
	return true;
}

bool MEvent::loadAttributes (FAttributes& attributes)
{
	if (MStorageContext::current ().excludeMask & MStorageContext::kExcludeEventFields)
	{
		// With the event fields excluded, a node the event already has is kept rather than
		// replaced by the stored one.
		if (!getChildNode ())
			loadNodeAttribute (attributes);
		attributes.loadAdditionalIntIDs (*this, nullptr, true);
		return true;
	}
	int64 storedFlags = 0;
	if (attributes.getInt64 ("Flags", storedFlags))
		addFlags ((uint32)storedFlags & 0xFFFF); // only the low 16 bits are ever stored
	double value = 0;
	if (attributes.getDouble ("Start", value))
		setStart (value);
	if (attributes.getDouble ("Length", value))
		setLength (value);
	value = 0;
	attributes.getDouble ("Offset", value);
	setOffset (value + 0.); // a stored "-0" read as 0
	loadNodeAttribute (attributes);
	attributes.loadAdditionalIntIDs (*this, nullptr, false);
	return true;
}

bool MEvent::storeNodeAttribute (FAttributes& attributes)
{
	if (MDataNode* node = getChildNode ())
		attributes.setObject ("Node", node, false);
	return true;
}

bool MEvent::loadNodeAttribute (FAttributes& attributes)
{
	CmObject* node = attributes.getObject ("Node", MDataNode::kFClassName);
	// A null result also goes to setChildNode, so an event loaded without a node loses the one it
	// had.
	setChildNode (static_cast<MDataNode*> (node));
	if (node)
		node->release ();
	return true;
}

// ---- copies ----

MEvent* MEvent::createCopy (int32 kind)
{
	switch (kind)
	{
	case kFullCopy:
		return clone ();
	case kCopyWithoutContent:
		return getChildNode () ? nullptr : clone ();
	case kSharedCopy:
	{
		// The bare event is copied first and then given the same node, so this kind depends on
		// kCopyWithoutContent being answered for an event with content; the case above answers
		// null for one.
		MEvent* copy = createCopy (kCopyWithoutContent);
		if (copy && getChildNode ())
			copy->setChildNode (getChildNode ());
		return copy;
	}
	default:
		return nullptr;
	}
}

// ---- state ----

bool MEvent::activate ()
{
	if (MDataNode* node = getChildNode ())
		node->activate ();
	return true;
}

bool MEvent::deactivate ()
{
	if (MDataNode* node = getChildNode ())
		node->deactivate ();
	return true;
}

bool MEvent::isEditable ()
{
	if (flags & kRecordEnabled)
		return false;
	// An event without a node, or whose node has no root, can't be under recording as far as this
	// test goes, and stays editable.
	MRootLink* root = getNodeOwner ();
	return !root || !root->isBeingRecorded (this);
}

bool MEvent::isFullyEditable ()
{
	return isEditable () && (flags & (kLengthLocked | kNotEditable)) == 0 && !isGlobalTrackEvent ();
}

bool MEvent::canMove ()
{
	return isMovableByFlags () && isEditable ();
}

bool MEvent::canSize ()
{
	return isEditable () && (flags & kNotSizable) == 0;
}

bool MEvent::setNodeName (const char16* name)
{
	MDataNode* node = getChildNode ();
	return node ? node->setName (name) : false;
}

const char16* MEvent::getNodeName () const
{
	MDataNode* node = getChildNode ();
	return node ? node->getName ().text16 () : nullptr;
}

int32 MEvent::getEditLock () const
{
	// Packs the three locks into bits 1, 2 and 4, the form setEditLock takes back.
	return ((flags & kPositionLocked) ? 1 : 0) | ((flags & kLengthLocked) ? 2 : 0) | ((flags & kLocked) ? 4 : 0);
}

void MEvent::setEditLock (int32 lock)
{
	// Sets all three locks, clearing those whose bit is missing: 5 locks the position and sets
	// kLocked, but removes the length lock.
	setFlag (kPositionLocked, (lock & 1) != 0);
	setFlag (kLengthLocked, (lock & 2) != 0);
	setFlag (kLocked, (lock & 4) != 0);
}

bool MEvent::isKind (const char8* kind) const
{
	if (!kind)
		return false;
	if (strcasecmp (kind, "track") == 0)
		return isTrack ();
	if (strcasecmp (kind, "part") == 0)
		return isPart ();
	return false;
}

// ---- the tree ----

void MEvent::propagateMessage (FMessage* message, MContext& context)
{
	if (!getChildNode ())
		return;
	// Children read their times through a context that has this event as its container. adopt
	// takes over the creation reference, so both the context and the accessor are released on
	// return.
	IPtr<MContext> childContext = IPtr<MContext>::adopt (new MContext (&context, this));
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newChildAccessor (MAccessor::kRead));
	while (accessor && !accessor->isDone ())
		accessor->next ()->propagateMessage (message, *childContext);
}

void MEvent::attachToRoot (MRootLink* root)
{
	if (MDataNode* node = getChildNode ())
		node->setRoot (root);
	// Nodes held beside the child node need the root as well, or their changes would not be queued
	// with it; empty slots are skipped.
	for (int32 i = 0; i < countSubNodes (); i++)
		if (MDataNode* node = getSubNode (i))
			node->setRoot (root);
}

int32 MEvent::countInstances ()
{
	// An event appears as often as the node that contains it: in a track node shown twice the
	// answer is 2, and without a parent node it is 0.
	return parentNode ? parentNode->countInstances () : 0;
}

bool MEvent::invalidateInstanceCounts ()
{
	MDataNode* node = getChildNode ();
	if (!node)
		return false;
	node->invalidateInstanceCounts ();
	return true;
}

MEvent* MEvent::findPreviousOfClass () const
{
	for (CmIDLink* link = getPrevious (); link; link = link->getPrevious ())
		if (std::strcmp (link->getClassName (), getClassName ()) == 0)
			return static_cast<MEvent*> (link);
	return nullptr;
}

MEvent* MEvent::findNextOfClass () const
{
	for (CmIDLink* link = getNext (); link; link = link->getNext ())
		if (std::strcmp (link->getClassName (), getClassName ()) == 0)
			return static_cast<MEvent*> (link);
	return nullptr;
}

void MEvent::getPositionRange (MContext& context, double& min, double& max)
{
	min = 0.;
	max = kMaxPosition;
}

MAccessor* MEvent::newChildAccessor (uint32 mode)
{
	MDataNode* node = getChildNode ();
	return node ? node->newAccessor (mode) : nullptr;
}

const TTimeDomain& MEvent::getDomain () const
{
	MDataNode* node = getChildNode ();
	// Without a node the answer is seconds, whereas MEditMethods::getEventDomain falls back to the
	// context's domain.
	return node ? node->getDomain () : secondsDomain;
}

void MEvent::setDomain (const TTimeDomain& domain)
{
	if (MDataNode* node = getChildNode ())
		node->setDomain (domain);
	for (int32 i = 0; i < countSubNodes (); i++)
		if (MDataNode* node = getSubNode (i))
			node->setDomain (domain);
}

int32 MEvent::countChildren () const
{
	MDataNode* node = getChildNode ();
	return node ? node->countChildren () : 0;
}

MRootLink* MEvent::getNodeOwner () const
{
	MDataNode* node = getChildNode ();
	return node ? node->getRoot () : nullptr;
}

// ---- edits ----

bool MEvent::split (MContext& context, MEvent*& first, MEvent*& second, double time)
{
	// Both results are cleared first, so every false return leaves them null.
	first = second = nullptr;
	const double start = context.getGlobalStart (this);
	const double end = context.getGlobalEnd (this);
	// The cut must lie strictly inside the event; at either edge one piece would be empty.
	if (time <= start || time >= end)
		return false;
	MRootLink* root = getNodeOwner ();

	MEvent* left = createCopy (kFullCopy);
	if (!left)
		return false;
	// For an event from 10 to 14 cut at 11, the left copy gets length 1 and the right copy's start
	// is moved by 1. This event itself is not changed; replacing it is left to the caller, who
	// receives one reference to each piece.
	context.setEventLengthGlobal (left, time - start);
	left->attachToRoot (root);

	MEvent* right = createCopy (kFullCopy);
	if (!right)
	{
		left->release ();
		return false;
	}
	right->setSnapPosition (0.);
	context.moveEventStartBy (right, time - start);
	right->attachToRoot (root);

	first = left;
	second = right;
	return true;
}

bool MEvent::getEditLimits (MContext& context, bool startEdit, double& minStart, double& maxStart, double& minEnd,
                            double& maxEnd)
{
	// Fills all four limits whichever edge is edited. Each edge stays at least kMinLength from the
	// opposite one: for an event from 10 to 14, the start may go up to 14 - kMinLength and the end
	// down to 10 + kMinLength.
	minStart = 0.;
	maxStart = context.getGlobalEnd (this) - kMinLength;
	minEnd = context.getGlobalStart (this) + kMinLength;
	maxEnd = kMaxEnd;
	return true;
}

bool MEvent::getOffsetLimits (MContext& context, double& min, double& max)
{
	min = -DBL_MAX;
	max = DBL_MAX;
	return true;
}

void MEvent::trimStartBy (MContext& context, double amount)
{
	context.moveEventStartBy (this, amount);
}

void MEvent::trimEndBy (MContext& context, double amount)
{
	context.shortenEventGlobal (this, amount);
}

MEditMethods* MEvent::getEditMethods ()
{
	return &MEditMethods::standard ();
}

// ---- descendant search ----

MEvent* MEvent::findDescendant (const MEventFilter& filter, bool depthFirst)
{
	// The event itself is tested before its children, so the result can be this event. No
	// reference is added.
	if (filter.accept (this))
		return this;
	MEvent* found = nullptr;
	collectChildren (filter, nullptr, depthFirst, found);
	return found;
}

bool MEvent::collectDescendants (const MEventFilter& filter, CmContainer& list, bool depthFirst)
{
	if (filter.accept (this))
		list.add (this);
	MEvent* found = nullptr;
	collectChildren (filter, &list, depthFirst, found);
	// Tells whether the list holds anything, not whether this call added something: a list filled
	// beforehand gives true even without a match.
	return list.size () > 0;
}

// Without a list the walk stops at the first accepted event (found).
void MEvent::collectChildren (const MEventFilter& filter, CmContainer* list, bool depthFirst, MEvent*& found)
{
	// This event is not tested here, as the caller has done so. Children of a node shared by two
	// events are visited once through each, so a list is offered them twice.
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (newChildAccessor (MAccessor::kRead));
	if (!accessor)
		return;
	auto test = [&] (MEvent* child) {
		if (!filter.accept (child))
			return false;
		if (!list)
		{
			found = child;
			return true;
		}
		list->add (child);
		return false;
	};
	if (depthFirst)
	{
		while (!accessor->isDone ())
		{
			MEvent* child = accessor->next ();
			if (test (child))
				return;
			child->collectChildren (filter, list, true, found);
			// A find deeper down must end the loops on every level above as well.
			if (found)
				return;
		}
		return;
	}
	// All children are tested before any is entered, but this is not a level-by-level walk. With
	// children A and B, where A holds A1, A1 holds A1a and B holds B1, the order is A, B, A1, A1a,
	// B1; depth first it is A, A1, A1a, B, B1.
	for (accessor->first (); !accessor->isDone ();)
		if (test (accessor->next ()))
			return;
	// The first pass has used up the accessor, so it is set back before the descent.
	for (accessor->first (); !accessor->isDone ();)
	{
		accessor->next ()->collectChildren (filter, list, false, found);
		if (found)
			return;
	}
}
