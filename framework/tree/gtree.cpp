/*
 * Keeps a tree of reference-counted entries, each wrapping an optional model object, and walks,
 * searches, edits, sorts and stores it. The tree is the parent of the root entry, and each other
 * entry in the tree points to its parent entry, so an entry finds its tree by climbing. Child
 * lists own their entries; code that moves an entry detaches it first and carries that reference
 * to the new place. Children come from addEntry, from an archive, or from the informer when an
 * entry is built or expanded. Putting a child in or out resets the cached row counts up to the
 * root and raises the tree's structureGeneration. The iterator works out its next entry in
 * advance, so code that changes the structure gathers its entries first.
 */
#include "framework/tree/gtree.h"

#include "framework/tree/gtreeinformer.h"
#include "objects/archivestring.h"
#include "objects/cmiterator.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_set>

DEFINE_FCLASS (GTreeEntry, &CmIDLink::metaClass, 3);
DEFINE_FCLASS (GTree, &CmObject::metaClass, 2);
DEFINE_FCLASS (GContainerTree, &GTree::metaClass, 0);

namespace {

// Walk filter of every entry, deep.
constexpr int32 kEveryEntry = GTreeIterator::kAll;

// A null text gives an empty string, and the result is made wide in that case too, so callers can
// pass a missing name straight through.
String wideText (const char16* text)
{
	String result;
	if (text)
		result.assign (text);
	result.toWideString ();
	return result;
}

} // namespace

// ---- GTreeEntry ----

GTreeEntry::GTreeEntry (const GTreeEntry& other)
: CmIDLink (other), object (other.object), name (other.name), flags (other.flags), sortKey (other.sortKey)
{
	// loadedHold marks a reference kept without kHoldsObject. The copy takes over the mark and
	// adds a reference of its own, so that its destructor gives back exactly what it took.
	loadedHold = object && other.loadedHold;
	if (object && ((flags & kHoldsObject) || loadedHold))
		object->addRef ();
	// The registration is per entry address: the copy must sign up itself, because releaseObject
	// later removes this very pointer from the object.
	if (object && (flags & kDependent))
		object->addDependent (this);
	for (GTreeEntry* child = other.getFirstChild (); child; child = child->getNextSibling ())
	{
		// Copying recurses through this constructor, one level per call. Each level sets the IDs
		// of its children; the ID of the topmost copy is set by GTree's copy constructor.
		auto* copy = new GTreeEntry (*child);
		copy->id = child->id;
		copy->parent = this;
		ensureChildren ().append (copy);
	}
}

GTreeEntry::~GTreeEntry ()
{
	removeAllChildren ();
	releaseObject ();
}

// Flags and loadedHold must still describe the current object when this runs. The read methods
// therefore call it before they overwrite the flags; afterwards the entry could no longer tell
// whether it owes a release or a deregistration.
void GTreeEntry::releaseObject ()
{
	if (object)
		if (GTree* tree = getTree ())
			tree->structureGeneration++;
	// Deregistering comes before the release, since the release may destroy the object.
	if (object && (flags & kDependent))
		object->removeDependent (this);
	if (object && ((flags & kHoldsObject) || loadedHold))
		object->release ();
	object = nullptr;
	loadedHold = false;
}

// Overwrites the pointer without releasing or deregistering an earlier object, so it suits an
// entry that has none, as in newEntry. With hold false the caller's reference is either taken over
// (kHoldsObject set) or merely borrowed; the flags decide that, not this method.
void GTreeEntry::setObjectHeld (CmObject* newObject, bool hold)
{
	if (GTree* tree = getTree ())
		tree->structureGeneration++;
	object = newObject;
	if (object && hold)
		object->addRef ();
}

// An entry with an object refuses a name, because getEntryName then asks the informer and ignores
// the stored text.
bool GTreeEntry::setName (const char16* text)
{
	if (object)
		return false;
	name = wideText (text);
	return true;
}

// Sets the stored text even when there is an object. getEntryName does not show it then, but
// insertSorted and the name comparison in compareEntries still look at it.
void GTreeEntry::setLabel (const char16* text)
{
	name = wideText (text);
}

// Null for the root as well as for a detached entry: the root's parent is the tree, which the cast
// turns away.
GTreeEntry* GTreeEntry::getParentEntry () const
{
	return parent ? FCast<GTreeEntry> (parent) : nullptr;
}

// Null while the entry or one of its ancestors is detached. Code that needs the tree during a
// detach has to set the parent first or fetch the tree beforehand.
GTree* GTreeEntry::getTree () const
{
	const GTreeEntry* entry = this;
	while (entry)
	{
		if (!entry->parent)
			return nullptr;
		if (auto* tree = FCast<GTree> (entry->parent))
			return tree;
		entry = FCast<GTreeEntry> (entry->parent);
	}
	return nullptr;
}

// The root has depth 0, its children 1, and so on.
int32 GTreeEntry::getDepth () const
{
	int32 depth = 0;
	for (GTreeEntry* entry = getParentEntry (); entry; entry = entry->getParentEntry ())
		depth++;
	return depth;
}

// The list exists only on demand, and detachChild drops it with its last child. A reference
// returned here must not be kept across a detach.
CmIDLinkedList& GTreeEntry::ensureChildren ()
{
	if (!children)
	{
		children = new CmIDLinkedList;
		children->ownership = CmContainer::kOwns;
	}
	return *children;
}

GTreeEntry* GTreeEntry::getFirstChild () const
{
	return children ? static_cast<GTreeEntry*> (children->getFirst ()) : nullptr;
}

GTreeEntry* GTreeEntry::getLastChild () const
{
	return children ? static_cast<GTreeEntry*> (children->getLast ()) : nullptr;
}

GTreeEntry* GTreeEntry::getChildAt (int32 index) const
{
	GTreeEntry* child = getFirstChild ();
	for (int32 i = 0; child && i < index; i++)
		child = child->getNextSibling ();
	// A negative index skips the loop and would leave the first child, so it is turned into null
	// here. An index past the end has already run child to null.
	return index >= 0 ? child : nullptr;
}

// Compares addresses among the direct children. A null key finds the first child that has no
// object.
GTreeEntry* GTreeEntry::findChild (CmObject* key) const
{
	for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
		if (child->object == key)
			return child;
	return nullptr;
}

// With deep set, each child counts as 1 plus all below it: two children, one of them with two
// leaves, give 2 flat and (1 + 2) + 1 = 4 deep.
int32 GTreeEntry::countChildren (bool deep) const
{
	int32 count = 0;
	for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
		count += 1 + (deep ? child->countChildren (true) : 0);
	return count;
}

int32 GTreeEntry::countObjects (bool deep) const
{
	int32 count = 0;
	for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
		count += (child->object ? 1 : 0) + (deep ? child->countObjects (true) : 0);
	return count;
}

int32 GTreeEntry::countFolders (bool deep) const
{
	int32 count = 0;
	for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
		count += (child->isFolder () ? 1 : 0) + (deep ? child->countFolders (true) : 0);
	return count;
}

// It is the child's object that is asked whether it equals the key, so its isEqual sets the
// meaning of a match. Entries without an object are passed over, yet their children are still
// searched when deep is set.
bool GTreeEntry::containsEqual (const CmObject* key, bool deep) const
{
	for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
		if ((child->object && child->object->isEqual (key)) || (deep && child->containsEqual (key, true)))
			return true;
	return false;
}

// The climb starts at the parent, so an entry is not its own ancestor. Without deep only the
// direct parent is tested.
bool GTreeEntry::isAncestorOf (const GTreeEntry* entry, bool deep) const
{
	for (GTreeEntry* up = entry ? entry->getParentEntry () : nullptr; up; up = deep ? up->getParentEntry () : nullptr)
		if (up == this)
			return true;
	return false;
}

void GTreeEntry::invalidateRowCount ()
{
	// Called on every child put in or taken out: the tree at the top counts it.
	GTreeEntry* top = this;
	for (GTreeEntry* entry = this; entry; entry = entry->getParentEntry ())
	{
		entry->rowCount = -1;
		top = entry;
	}
	// In a detached subtree the topmost entry has no tree as parent; the row counts are still
	// reset, but no generation is raised.
	if (auto* tree = top->parent ? FCast<GTree> (top->parent) : nullptr)
		tree->structureGeneration++;
}

// The child's parent must be set already: compareEntries takes the sort direction from the parent
// of its first argument, and that can be the child. Example: B going into A, C, D is not past D
// nor before A, so the walk goes back over D and C and links B after A. A tie with the last entry
// goes behind it, a tie with the first alone goes before it.
void GTreeEntry::insertSorted (GTreeEntry* child)
{
	GTree* tree = getTree ();
	CmIDLinkedList& list = ensureChildren ();
	auto compare = [&] (const GTreeEntry* a, const GTreeEntry* b) {
		return tree ? tree->compareEntries (a, b) : 0;
	};
	// Without an informer, objects would be compared by their stored names. A child that has an
	// object but no such name is just appended, which keeps the order of arrival.
	const bool nothingToCompare = child->object && child->name.isEmpty () && !(tree && tree->getInformer ());
	if (!list.getFirst () || nothingToCompare || compare (getLastChild (), child) <= 0)
	{
		list.append (child);
		return;
	}
	if (compare (child, getFirstChild ()) <= 0)
	{
		list.prepend (child);
		return;
	}
	for (GTreeEntry* entry = getLastChild (); entry; entry = entry->getPreviousSibling ())
		if (compare (entry, child) <= 0)
		{
			list.insertAfter (entry, child);
			return;
		}
	// With a consistent comparison the loop stops at the first child at the latest; this line
	// keeps the child from being lost when the answers contradict each other.
	list.prepend (child);
}

// A position of 0 or more is an exact place and bypasses sorting; with 3 children, 3 still passes
// the range test and 4 is refused. A negative position means the sorted place, or the end of an
// unsorted list. On success the list owns the caller's reference; on false the caller keeps it.
bool GTreeEntry::insertChild (GTreeEntry* child, int32 position)
{
	CmIDLinkedList& list = ensureChildren ();
	if (position >= 0)
	{
		if (position > list.size () || !list.insertAt (position, child))
			return false;
	}
	else if (flags & kSorted)
	{
		// Sorting is handed down on this path: an entry put into a sorted parent keeps its own
		// children sorted too.
		child->flags |= kSorted;
		child->parent = this; // the comparison looks up the tree
		insertSorted (child);
	}
	else
		list.append (child);
	child->parent = this;
	invalidateRowCount ();
	return true;
}

// Takes the child out without releasing it, so the caller now owns the list's reference and must
// release it or link the entry elsewhere.
bool GTreeEntry::detachChild (GTreeEntry* child)
{
	if (!children || !child || child->parent != this)
		return false;
	auto ownership = children->ownership;
	// An owning list would release what it removes. It borrows for the length of this one call and
	// then gets its former mode back.
	children->ownership = CmContainer::kBorrows;
	bool removed = children->remove (static_cast<CmIDLink*> (child));
	children->ownership = ownership;
	if (!removed)
		return false;
	child->parent = nullptr;
	// An emptied list is dropped, so that a null children pointer stands for an entry without
	// children.
	if (children->isEmpty ())
	{
		children->release ();
		children = nullptr;
	}
	invalidateRowCount ();
	return true;
}

// The child may be destroyed here; its pointer is not to be used after a true result.
bool GTreeEntry::removeChild (GTreeEntry* child)
{
	if (!detachChild (child))
		return false;
	child->release ();
	return true;
}

void GTreeEntry::removeAllChildren ()
{
	if (!children)
		return;
	// The first child is fetched anew each round, because detachChild deletes the list together
	// with the last child.
	while (GTreeEntry* child = getFirstChild ())
		removeChild (child);
}

bool GTreeEntry::repositionChild (GTreeEntry* child)
{
	// Only the order changes: the tree's structure count stays.
	GTree* tree = getTree ();
	// detachChild raises the count through invalidateRowCount, so the value from before is noted
	// here and written back once the child is in its new place.
	const uint32 generation = tree ? tree->structureGeneration : 0;
	if (!(flags & kSorted) || !detachChild (child))
		return false;
	// detachChild cleared the parent, and insertSorted neither sets it nor can find the sort
	// direction without it.
	child->parent = this;
	insertSorted (child);
	if (tree)
		tree->structureGeneration = generation;
	return true;
}

// Takes all children out, orders them and links them again. An unsorted entry or one with fewer
// than two children is left alone.
void GTreeEntry::sortChildren ()
{
	if (!(flags & kSorted) || !children || children->size () < 2)
		return;
	std::vector<GTreeEntry*> sorted;
	while (GTreeEntry* child = getFirstChild ())
	{
		detachChild (child);
		child->parent = this; // the comparison looks up the tree
		sorted.push_back (child);
	}
	// From 41 children on, one std::sort replaces the repeated backward walks of insertSorted.
	// std::sort does not keep the order of equal entries.
	if (sorted.size () > 40)
	{
		GTree* tree = getTree ();
		// The test must be a strict "less than", as std::sort demands: a result of 0 has to give
		// false in both directions.
		std::sort (sorted.begin (), sorted.end (), [tree] (const GTreeEntry* a, const GTreeEntry* b) {
			return tree && tree->compareEntries (a, b) < 0;
		});
		for (GTreeEntry* child : sorted)
			ensureChildren ().append (child);
	}
	else
		for (GTreeEntry* child : sorted)
			insertSorted (child);
	invalidateRowCount ();
}

// Turns the present order round without comparing anything: A, B, C are taken from the end as C,
// B, A and appended that way.
void GTreeEntry::reverseChildren ()
{
	if (!(flags & kSorted))
		return;
	// The sign of sortKey is the direction compareEntries reads, so 1 becomes -1 and later
	// insertions follow the reversed order.
	sortKey = int16 (-sortKey);
	std::vector<GTreeEntry*> reversed;
	while (GTreeEntry* child = getLastChild ())
	{
		detachChild (child);
		reversed.push_back (child);
	}
	for (GTreeEntry* child : reversed)
	{
		child->parent = this;
		ensureChildren ().append (child);
	}
	invalidateRowCount ();
}

// Reacts to messages of the entry's own object, and only in a tree that has an informer and
// follows its objects. A destroyed object takes its entry out; any other message refreshes the
// entry.
void GTreeEntry::updateFrom (CmObject* sender, int32 message)
{
	GTree* tree = getTree ();
	if (!sender || sender != object || !tree || !tree->getInformer () || !(tree->getFlags () & GTree::kFollowObjects))
		return;
	GTreeInformer* informer = tree->getInformer ();
	if (message == kDestroyed)
	{
		// Fetched before the removal, because removeChild may destroy this entry. After that call
		// only the local variables may be used.
		GTreeEntry* parentEntry = getParentEntry ();
		if (!parentEntry)
			return;
		// The object is going: the entry lets go of it before it is released.
		object->removeDependent (this);
		// With the flag cleared, releaseObject does not deregister a second time. A borrowed
		// pointer is nulled as well, while a held one stays so that the destructor can still give
		// its reference back.
		flags &= ~kDependent;
		if (!(flags & kHoldsObject) && !loadedHold)
			object = nullptr;
		parentEntry->removeChild (this);
		informer->refreshEntry (parentEntry, true, true);
	}
	else
		informer->refreshEntry (this, true, true);
}

// Against something that is no entry, the entry's object answers, so an entry can equal its own
// object. Between two entries both need an object, and the number of direct children counts only
// if this entry has some.
bool GTreeEntry::isEqual (const CmObject* other) const
{
	if (other == this)
		return true;
	auto* entry = other ? FCast<GTreeEntry> (const_cast<CmObject*> (other)) : nullptr;
	if (!entry)
		return object && object->isEqual (other);
	if (!object || !entry->object)
		return false;
	if (getFirstChild () && countChildren () != entry->countChildren ())
		return false;
	return object->isEqual (entry->object);
}

// The order written here is the format readBinary expects: object, flags, child count, children,
// name, ID.
bool GTreeEntry::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	archive.writeObject (object);
	stream->writeInt16 (int16 (flags));
	// Children built by the informer can be built again, so they are written only under
	// kStoreBuilt; otherwise a count of 0 takes their place. Children added by hand to an entry
	// that is not built are written in any case.
	bool withChildren = (flags & kStoreBuilt) || !(flags & kBuilt);
	int32 count = withChildren ? countChildren () : 0;
	stream->writeInt32 (count);
	if (count > 0)
		for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
			archive.writeObject (child);
	writeStringToArchive (name, archive);
	stream->writeInt32 (id);
	return archive.checkStatus () == 0;
}

bool GTreeEntry::load (FArchive& archive)
{
	// The mark stays set while the object and all children are read, so nested loads see it on
	// every ancestor that is still being read and refuse references back to it.
	loading = true;
	const bool done = readBinary (archive);
	loading = false;
	return done;
}

bool GTreeEntry::stillReading (CmObject*& read)
{
	// A shared record may name an entry or a tree that is still being read
	// (this entry, an ancestor, the tree): held as the object, it would
	// keep itself alive. The reference is given back.
	auto* entry = read ? FCast<GTreeEntry> (read) : nullptr;
	auto* tree = read && !entry ? FCast<GTree> (read) : nullptr;
	if ((entry && entry->loading) || (tree && tree->loading))
	{
		read->release ();
		read = nullptr;
		return true;
	}
	return false;
}

bool GTreeEntry::readBinary (FArchive& archive)
{
	int32 version = archive.getClassVersion (kFClassName);
	FStream* stream = archive.getStream ();
	// Must come before the flags are read, since the old flags say what the old object is owed.
	releaseObject ();
	removeAllChildren ();
	CmObject* read = archive.readObject (nullptr);
	// The object comes first in the stream and has been read by now, so its reference is given
	// back before the entry is refused.
	if (archive.checkStatus () != 0 || version == 0)
	{
		if (read)
			read->release ();
		return false;
	}
	object = stillReading (read) ? nullptr : read;
	// The entry holds the archive's reference from here on, so a read that
	// fails below still gives it back.
	loadedHold = object && !(flags & kHoldsObject);
	int16 storedFlags = 0;
	if (!stream->readInt16 (storedFlags))
		return false;
	// Flags are written as a signed 16-bit number; the cast restores the bits. A word of 0x8000 is
	// stored as -32768 and comes back as 0x8000.
	flags = uint16 (storedFlags);
	// The entry keeps the reference the archive handed it even without the
	// hold flag: nothing else may hold a loaded object.
	loadedHold = object && !(flags & kHoldsObject);
	// Registering has to wait for the stored flags, which decide whether this entry follows its
	// object.
	if (object && (flags & kDependent))
		object->addDependent (this);

	std::vector<GTreeEntry*> read_children;
	// Guards against one shared record handing out the same entry twice, which would put it into
	// the child list twice.
	std::unordered_set<GTreeEntry*> readOnce;
	bool truncated = false;
	// Version 1 stored the children as one list object; later versions write a count followed by
	// the entries.
	if (version == 1)
	{
		CmObject* list = archive.readObject ("CmIDLinkedList");
		if (auto* linked = list ? FCast<CmIDLinkedList> (list) : nullptr; linked && linked->releasesElements ())
		{
			auto ownership = linked->ownership;
			// The list borrows while it is emptied, so each removed link keeps its reference. That
			// reference moves to read_children or, for a refused link, is released by hand.
			linked->ownership = CmContainer::kBorrows;
			while (CmIDLink* link = linked->getFirst ())
			{
				linked->remove (link);
				if (auto* child = FCast<GTreeEntry> (link);
				    child && !child->parent && !child->loading && readOnce.insert (child).second)
				{
					child->parent = this; // claimed at once: a later record of it is refused
					read_children.push_back (child);
				}
				else if (ownership != CmContainer::kBorrows)
					link->release ();
			}
			linked->ownership = ownership;
		}
		if (list)
			list->release ();
	}
	else
	{
		int32 count = 0;
		if (!stream->readInt32 (count))
			return false;
		// A negative value switches the check in the loop off. Otherwise the loop stops once no
		// bytes are left, so a huge count in a damaged stream cannot keep it running.
		int64 left = streamBytesLeft (*stream);
		for (int32 i = 0; i < count; i++)
		{
			// Every child takes at least a few bytes: a count beyond what is
			// left ends the list.
			if (left >= 0 && streamBytesLeft (*stream) <= 0)
			{
				truncated = true;
				break;
			}
			CmObject* childObject = archive.readObject (kFClassName);
			auto* child = childObject ? FCast<GTreeEntry> (childObject) : nullptr;
			if (!child)
			{
				if (childObject)
					childObject->release ();
				int32 status = archive.checkStatus ();
				if (status == FArchive::kStreamFailure)
				{
					// Children claimed so far are in no list yet and nothing else would release
					// them. Their parent is cleared first, so that their destruction does not
					// climb into this entry.
					for (GTreeEntry* done : read_children)
					{
						done->parent = nullptr;
						done->release ();
					}
					return false;
				}
				// Other errors are cleared so that one unreadable child does not cost its
				// siblings. A negative length ends the list but keeps what was read.
				archive.clearError ();
				if (status == FArchive::kNegativeLength)
				{
					truncated = true;
					break;
				}
				continue;
			}
			// A shared record may hand out an entry that lives elsewhere
			// already, one still being read (this one or an ancestor) or
			// one read before: linking it would close a ring.
			if (child->parent || child->loading || !readOnce.insert (child).second)
			{
				child->release ();
				continue;
			}
			// Claimed at once: a later record of it (under a sibling read
			// after it) is refused, so it never lands in two lists.
			child->parent = this;
			read_children.push_back (child);
		}
	}
	// Children of a built entry without kStoreBuilt are dropped, as the informer supplies them
	// anew; in the other three combinations of the two flags they are kept.
	bool keep = !((flags & kBuilt) && !(flags & kStoreBuilt));
	for (GTreeEntry* child : read_children)
	{
		if (keep)
			ensureChildren ().append (child);
		else
		{
			child->parent = nullptr;
			child->release ();
		}
	}
	// A list that was cut short counts as a successful read with the children found so far. The
	// name and ID lie behind the list in the stream and are not read.
	if (truncated)
		return true;
	if (!readStringFromArchive (name, archive))
		return false;
	name.toWideString ();
	// Clearing kBuilt lets buildChildren ask the informer again. An entry whose built children
	// were dropped cannot stay expanded, so that flag goes first, while kBuilt can still be
	// tested.
	if (!(flags & kStoreBuilt))
	{
		if (flags & kBuilt)
			flags &= ~kExpanded;
		flags &= ~kBuilt;
	}
	flags &= ~kOpened;
	// Streams up to version 2 hold no ID. GTree::repairIds later numbers entries below the root
	// that lack a usable one.
	if (version > 2 && !stream->readInt32 (id))
		return false;
	return archive.checkStatus () == 0;
}

bool GTreeEntry::storeAttributes (FAttributes& attributes)
{
	if (object)
		attributes.setObject ("DataObject", object, false);
	attributes.setInt ("Flags", flags);
	// An empty name is left out; readAttributes turns a missing name into an empty one, so both
	// sides agree.
	if (!name.isEmpty ())
		attributes.setText16 ("Name", name.text16 ());
	if ((flags & kStoreBuilt) || !(flags & kBuilt))
		for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
			attributes.appendObject ("SubEntries", child, false);
	attributes.setInt ("ID", id);
	return true;
}

bool GTreeEntry::loadAttributes (FAttributes& attributes)
{
	loading = true;
	const bool done = readAttributes (attributes);
	loading = false;
	return done;
}

bool GTreeEntry::readAttributes (FAttributes& attributes)
{
	releaseObject ();
	removeAllChildren ();
	object = attributes.getObject ("DataObject");
	if (stillReading (object))
		object = nullptr;
	// Starts from the present flags, so a missing "Flags" attribute leaves them as they are.
	int32 storedFlags = flags;
	attributes.getInt32 ("Flags", storedFlags);
	flags = uint16 (storedFlags);
	loadedHold = object && !(flags & kHoldsObject);
	if (object && (flags & kDependent))
		object->addDependent (this);
	String text;
	if (attributes.getString ("Name", text))
		name = wideText (text.text16 () ? text.text16 () : u"");
	else
		name = String ();
	int32 count = attributes.countList ("SubEntries");
	for (int32 i = 0; i < count; i++)
	{
		CmObject* childObject = attributes.nextObject ("SubEntries", kFClassName);
		auto* child = childObject ? FCast<GTreeEntry> (childObject) : nullptr;
		// An entry that already has a parent is refused, which also covers a repeated record: the
		// first one sets the parent at once, before the next child is read.
		if (!child || child->parent || child->loading)
		{
			if (childObject)
				childObject->release ();
			continue;
		}
		child->parent = this;
		ensureChildren ().append (child);
	}
	flags &= ~kOpened;
	attributes.getInt32 ("ID", id);
	return true;
}

// ---- GTree ----

GTree::GTree (const char16* rootName, CmObject* rootObject, int32 treeFlags) : flags (treeFlags)
{
	replaceRoot (newEntry (rootObject, rootName));
}

// The copy has no informer: an informer knows one tree and detaches only
// that one when it goes.
GTree::GTree (const GTree& other) : CmObject (other), flags (other.flags), idCounter (other.idCounter)
{
	if (other.root)
	{
		// The entry constructor copies the whole subtree below the root but leaves the top entry's
		// ID to its caller.
		auto* copy = new GTreeEntry (*other.root);
		copy->id = other.root->id;
		replaceRoot (copy);
	}
}

GTree::~GTree ()
{
	replaceRoot (nullptr);
}

// Takes over the caller's reference to newRoot, which must not have a parent yet; null leaves the
// tree without a root. The old root loses its parent before the release, so its destruction cannot
// reach back into this tree.
void GTree::replaceRoot (GTreeEntry* newRoot)
{
	structureGeneration++;
	if (root)
	{
		root->parent = nullptr;
		root->release ();
	}
	root = newRoot;
	if (root)
		root->parent = this;
}

void GTree::setRootObject (CmObject* object)
{
	replaceRoot (nullptr);
	// With the counter at 0 the first entry added gets ID 1. The root takes no number from the
	// counter.
	idCounter = 0;
	replaceRoot (newEntry (object, nullptr));
	setModified (true);
}

// Moves the root over without changing its reference count; the other tree is left empty. Counter
// and flags come along, so new IDs continue above those of the adopted entries. The informer stays
// the one of this tree, and it supplies the children when the root is expanded.
void GTree::adoptRoot (GTree& other)
{
	if (&other == this)
		return;
	GTreeEntry* taken = other.root;
	if (taken)
		taken->parent = nullptr;
	other.root = nullptr;
	replaceRoot (taken);
	idCounter = other.idCounter;
	flags = other.flags;
	if (root)
		expandEntry (root, true);
	postChange (1);
}

void GTree::removeAllEntries ()
{
	if (!root)
		return;
	// The mark has to go as well, or buildChildren would take the emptied root for built and not
	// ask the informer again.
	root->setFlag (GTreeEntry::kBuilt, false);
	root->removeAllChildren ();
	setModified (true);
}

// Translates the tree's flags into entry flags. kAddRefObjects wins over kTakeObjects: the first
// adds a reference, the second takes over the caller's. With neither the object is borrowed and
// must outlive the entry or announce its end. The entry comes back without an ID and without a
// parent.
GTreeEntry* GTree::newEntry (CmObject* object, const char16* name)
{
	auto* entry = new GTreeEntry;
	uint16 entryFlags = 0x260;
	if (flags & kSortChildren)
		entryFlags |= GTreeEntry::kSorted;
	if (flags & kFollowObjects)
		entryFlags |= GTreeEntry::kDependent;
	if (flags & kStoreBuilt)
		entryFlags |= GTreeEntry::kStoreBuilt;
	bool addRef = false;
	if (object && (flags & kAddRefObjects))
	{
		entryFlags |= GTreeEntry::kHoldsObject;
		addRef = true;
	}
	else if (object && (flags & kTakeObjects))
		entryFlags |= GTreeEntry::kHoldsObject;
	entry->flags = entryFlags;
	entry->setObjectHeld (object, addRef);
	if (object && (entryFlags & GTreeEntry::kDependent))
		object->addDependent (entry);
	entry->name = wideText (name);
	return entry;
}

// Can only take the folder mark away, never give it; without an object or an informer the entry
// keeps the mark it has.
void GTree::applyFolderTest (GTreeEntry* entry, GTreeEntry* parent)
{
	if (entry->object && informer && !informer->isFolder (entry->object, parent))
		entry->flags &= ~GTreeEntry::kFolder;
}

GTreeEntry* GTree::addEntry (GTreeEntry* parent, CmObject* object, const char16* name, int32 position)
{
	// No ID is left once the counter reached the top of the range.
	if (!parent || idCounter == INT32_MAX)
		return nullptr;
	GTreeEntry* entry = newEntry (object, name);
	entry->id = idCounter + 1;
	applyFolderTest (entry, parent);
	if (!parent->insertChild (entry, position))
	{
		// Releasing the refused entry also gives back the object's reference if the entry held
		// one. The counter has not moved yet, so the number goes to the next entry.
		entry->release ();
		return nullptr;
	}
	idCounter++;
	setModified (true);
	return entry;
}

// An entry that already has a parent is refused, so it cannot land in two lists. The entry keeps
// the ID it brings, and on false the caller still owns it.
bool GTree::insertEntry (GTreeEntry* parent, GTreeEntry* entry, int32 position)
{
	if (!parent || !entry || entry->parent)
		return false;
	applyFolderTest (entry, parent);
	return parent->insertChild (entry, position);
}

bool GTree::insertObjects (GTreeEntry* entry, CmContainer& objects)
{
	// The informer has to accept the objects into the model first; only then do they get entries.
	if (!informer || !entry || !entry->object || objects.isEmpty () || !informer->insertObjects (objects, entry))
		return false;
	std::unique_ptr<CmIterator> walk (objects.newIterator ());
	while (CmObject* object = walk->next ())
		addEntry (entry, object, nullptr);
	return true;
}

bool GTree::removeChildOf (GTreeEntry* parent, GTreeEntry* child)
{
	if (!parent->children)
		return false;
	// A tree that follows its objects may have taken the child out already
	// while a change notification was delivered.
	if ((flags & kFollowObjects) && child->parent != parent)
		return true;
	return parent->removeChild (child);
}

bool GTree::removeEntry (GTreeEntry* entry)
{
	GTreeEntry* parent = entry ? entry->getParentEntry () : nullptr;
	if (!parent || entry == root)
		return false;
	// Where the informer knows both objects, its canRemove decides and the modified mark is left
	// alone. In the other case the change concerns the tree itself, which is marked.
	if (informer && parent->object && entry->object)
	{
		CmLinkedList objects;
		objects.add (entry->object);
		if (!informer->canRemove (objects, parent->object))
			return false;
	}
	else
		setModified (true);
	return removeChildOf (parent, entry);
}

namespace {
/** The entries of a container (GTreeEntry elements) and their common parent
 * entry; false when one is no entry, is the root or has another parent. */
bool gtreeGatherSiblings (CmContainer& entries, const GTreeEntry* root, std::vector<GTreeEntry*>& out,
                          GTreeEntry*& parent)
{
	parent = nullptr;
	std::unique_ptr<CmIterator> walk (entries.newIterator ());
	while (CmObject* object = walk->next ())
	{
		auto* entry = FCast<GTreeEntry> (object);
		GTreeEntry* up = entry ? entry->getParentEntry () : nullptr;
		// On a false result the list may hold the entries gathered up to here, so callers must not
		// use it.
		if (!up || entry == root || (parent && up != parent))
			return false;
		parent = up;
		out.push_back (entry);
	}
	return !out.empty ();
}
} // namespace

// The entries must share one parent. The informer is asked once for all objects together, so a
// refusal keeps every entry. Entries without an object are not part of that question but are
// removed with the rest; one removal is enough for a true result.
bool GTree::removeEntries (CmContainer& entries)
{
	std::vector<GTreeEntry*> list;
	GTreeEntry* parent = nullptr;
	if (!gtreeGatherSiblings (entries, root, list, parent))
		return false;
	if (informer && parent->object)
	{
		CmLinkedList objects;
		for (GTreeEntry* entry : list)
			if (entry->object)
				objects.add (entry->object);
		if (!informer->canRemove (objects, parent->object))
			return false;
	}
	else
		setModified (true);
	bool removed = false;
	for (GTreeEntry* entry : list)
		removed |= removeChildOf (parent, entry);
	return removed;
}

// Looks the object up by address, whereas removeMatching goes by isEqual. Both take out the first
// hit of the walk only, and neither removes the root.
bool GTree::removeObject (CmObject* object)
{
	return removeEntry (findEntry (object));
}

bool GTree::removeMatching (const CmObject* key)
{
	return removeEntry (findEntryMatching (key));
}

bool GTree::relink (GTreeEntry* entry, GTreeEntry* parent, GTreeEntry* target)
{
	// Detached, the entry carries the list's reference to its new place.
	if (!parent->detachChild (entry))
		return false;
	if (!target->insertChild (entry, -1))
	{
		// The entry returns to its old parent at the sorted place or the end, not at the position
		// it had.
		parent->insertChild (entry, -1);
		return false;
	}
	return true;
}

// A target inside the moved entry is refused: linking it there would close a ring cut off from the
// root.
bool GTree::moveEntry (GTreeEntry* entry, GTreeEntry* target)
{
	GTreeEntry* parent = entry ? entry->getParentEntry () : nullptr;
	if (!parent || !target || target == entry || entry->isAncestorOf (target))
		return false;
	if (informer && entry->object && parent->object && target->object)
	{
		// The target is built before anything moves in. buildChildren does nothing once an entry
		// has a child, so the moved entry would otherwise keep the model's children out.
		if (target->isFolder () && !target->testFlag (GTreeEntry::kBuilt))
			buildChildren (target);
		CmLinkedList objects;
		objects.add (entry->object);
		if (!informer->canMove (objects, parent->object, target->object))
			return false;
	}
	if (!relink (entry, parent, target))
		return false;
	setModified (true);
	return true;
}

bool GTree::moveEntries (CmContainer& entries, GTreeEntry* target)
{
	std::vector<GTreeEntry*> list;
	GTreeEntry* parent = nullptr;
	if (!target || !gtreeGatherSiblings (entries, root, list, parent))
		return false;
	// Every entry is tested before the first one moves, so a bad target leaves the whole selection
	// in place.
	for (GTreeEntry* entry : list)
		if (entry == target || entry->isAncestorOf (target))
			return false;
	if (informer && parent->object && target->object)
	{
		if (target->isFolder () && !target->testFlag (GTreeEntry::kBuilt))
			buildChildren (target);
		CmLinkedList objects;
		for (GTreeEntry* entry : list)
			if (entry->object)
				objects.add (entry->object);
		if (!informer->canMove (objects, parent->object, target->object))
			return false;
		if (flags & kFollowObjects)
		{
			// The entries follow their objects' change notifications.
			setModified (true);
			return true;
		}
		if (parent->testFlag (GTreeEntry::kBuilt) && target->testFlag (GTreeEntry::kBuilt))
		{
			// Both sides come from the model: rebuilt from it, not moved here.
			auto keep = IPtr<GTreeInformer>::share (informer);
			// When one side lies below the other, only the upper one is refreshed, as the lower
			// may not survive that. Two separate branches are both refreshed.
			if (!parent->isAncestorOf (target))
				informer->refreshEntry (target, false, true);
			if (!target->isAncestorOf (parent))
				informer->refreshEntry (parent, false, true);
			return true;
		}
	}
	for (GTreeEntry* entry : list)
		relink (entry, parent, target);
	setModified (true);
	return true;
}

// Fills an entry from the informer once. False means nothing was built, which includes an entry
// that already has children; true also covers an entry built earlier that turned out empty.
bool GTree::buildChildren (GTreeEntry* entry)
{
	if (!informer || !entry || !entry->isFolder () || !entry->object || entry->getFirstChild ())
		return false;
	if (entry->testFlag (GTreeEntry::kBuilt))
		return true;
	CmLinkedList list; // borrows
	int32 hints = 0;
	auto keep = IPtr<GTreeInformer>::share (informer);
	// The question about the entry comes first; the one about its object is the fallback.
	if (!informer->collectEntryChildren (entry, list, hints) && !informer->collectChildren (entry->object, list, hints))
		return false;
	// Set before the children are added, and even if the list is empty, so that the informer is
	// not asked again at each call.
	entry->setFlag (GTreeEntry::kBuilt, true);
	// kInvertSorting flips the tree's choice for this entry: a sorting tree with the hint gives an
	// unsorted entry, a non-sorting tree with it a sorted one.
	const bool sorted = ((flags & kSortChildren) != 0) != ((hints & GTreeInformer::kInvertSorting) != 0);
	const bool inOrder = (hints & GTreeInformer::kInOrder) != 0;
	// For a list already in order, sorting is held off while the children are appended and set
	// afterwards, so it governs only later insertions.
	entry->setFlag (GTreeEntry::kSorted, inOrder ? false : sorted);
	std::unique_ptr<CmIterator> walk (list.newIterator ());
	while (CmObject* object = walk->next ())
		addEntry (entry, object, nullptr);
	entry->setFlag (GTreeEntry::kSorted, sorted);
	return true;
}

// Expanding builds the children if there are none and fails when none come; collapsing an existing
// entry always succeeds.
bool GTree::expandEntry (GTreeEntry* entry, bool expand)
{
	if (!entry)
		return false;
	if (expand && !entry->getFirstChild ())
	{
		buildChildren (entry);
		if (!entry->getFirstChild ())
			return false;
	}
	// Row counts are dropped only on a real change of state, so collapsing a collapsed entry
	// leaves structureGeneration as it was.
	if (entry->testFlag (GTreeEntry::kExpanded) != expand)
		entry->invalidateRowCount ();
	entry->setFlag (GTreeEntry::kExpanded, expand);
	return true;
}

bool GTree::rebuildChildren (GTreeEntry* entry)
{
	if (!entry || !entry->isFolder ())
		return true;
	// buildChildren refuses an entry that has children and skips one marked as built, so both the
	// mark and the children must go before it will ask the informer again.
	entry->setFlag (GTreeEntry::kBuilt, false);
	entry->invalidateRowCount ();
	entry->removeAllChildren ();
	if (entry->testFlag (GTreeEntry::kExpanded))
	{
		expandEntry (entry, false);
		expandEntry (entry, true);
		if (entry->testFlag (GTreeEntry::kSorted))
			entry->sortChildren ();
		// Expanding failed when nothing came back: it stays expanded.
		entry->setFlag (GTreeEntry::kExpanded, true);
	}
	else
		buildChildren (entry);
	return true;
}

namespace {
/** Visits every entry depth first, root first; the children are looked at
 * after the visit, so children the visit builds are reached too. */
template <class Visit> void gtreeVisitBuilding (GTreeEntry* root, Visit visit)
{
	std::vector<GTreeEntry*> pending;
	if (root)
		pending.push_back (root);
	while (!pending.empty ())
	{
		GTreeEntry* entry = pending.back ();
		pending.pop_back ();
		visit (entry);
		// Pushed from last to first, so the first child is popped next: for A and B the stack gets
		// B, then A. The explicit stack keeps deep trees from using up the call stack.
		for (GTreeEntry* child = entry->getLastChild (); child; child = child->getPreviousSibling ())
			pending.push_back (child);
	}
}
} // namespace

void GTree::buildAllChildren ()
{
	gtreeVisitBuilding (root, [this] (GTreeEntry* entry) { buildChildren (entry); });
}

bool GTree::expandAll (bool expand)
{
	gtreeVisitBuilding (root, [this, expand] (GTreeEntry* entry) {
		// Collapsing spares the root, so its children stay in view. Expanding builds each entry
		// during the visit, and the walk then goes on into the new children.
		if (expand || entry != root)
			expandEntry (entry, expand);
	});
	return true;
}

void GTree::resetBuiltChildren ()
{
	// Only the outermost built entries: the inner ones go with their
	// parents' children.
	std::vector<GTreeEntry*> built;
	GTreeIterator walk (*this, kEveryEntry);
	while (GTreeEntry* entry = walk.next ())
	{
		if (!entry->testFlag (GTreeEntry::kBuilt))
			continue;
		bool inner = false;
		for (GTreeEntry* up = entry->getParentEntry (); up && !inner; up = up->getParentEntry ())
			inner = up->testFlag (GTreeEntry::kBuilt);
		if (!inner)
			built.push_back (entry);
	}
	// Removal waits until the walk is over, because the iterator may already stand on an entry
	// that would be destroyed.
	for (GTreeEntry* entry : built)
	{
		entry->setFlag (GTreeEntry::kBuilt, false);
		entry->setFlag (GTreeEntry::kExpanded, false);
		entry->removeAllChildren ();
		entry->invalidateRowCount ();
	}
}

// Opening builds the children but does not expand the entry. A null entry counts as done.
bool GTree::setOpened (GTreeEntry* entry, bool open)
{
	if (!entry)
		return true;
	if (open)
		buildChildren (entry);
	entry->setFlag (GTreeEntry::kOpened, open);
	return true;
}

bool GTree::hasChildEntries (GTreeEntry* entry, bool foldersOnly)
{
	if (!entry)
		return false;
	if (!entry->getFirstChild ())
	{
		// Asking the informer avoids building the children just for this answer. A negative result
		// leaves the question open, and the children are then built and looked at.
		if (informer && entry->object)
			if (int32 answer = informer->hasChildObjects (entry->object, foldersOnly); answer >= 0)
				return answer > 0;
		buildChildren (entry);
		if (!entry->getFirstChild ())
			return false;
	}
	return foldersOnly ? entry->countFolders () > 0 : true;
}

GTreeEntry* GTree::findEntry (const CmObject* object) const
{
	// Without this test a null would match the first entry that has no object.
	if (!object)
		return nullptr;
	GTreeIterator walk (*this, kEveryEntry);
	while (GTreeEntry* entry = walk.next ())
		if (entry->object == object)
			return entry;
	return nullptr;
}

GTreeEntry* GTree::findEntryMatching (const CmObject* key) const
{
	GTreeIterator walk (*this, kEveryEntry);
	while (GTreeEntry* entry = walk.next ())
		if (entry->object && entry->object->isEqual (key))
			return entry;
	return nullptr;
}

GTreeEntry* GTree::findParentOfMatching (const CmObject* key) const
{
	GTreeEntry* entry = findEntryMatching (key);
	return entry ? entry->getParentEntry () : nullptr;
}

bool GTree::containsEqualObject (const CmObject* key) const
{
	GTreeIterator walk (*this, GTreeIterator::kAllObjects);
	// No null test is needed here: the filter is relied on to let through only entries with an
	// object.
	while (GTreeEntry* entry = walk.next ())
		if (entry->object->isEqual (key))
			return true;
	return false;
}

GTreeEntry* GTree::findEntryById (int32 id) const
{
	GTreeIterator walk (*this, kEveryEntry);
	while (GTreeEntry* entry = walk.next ())
		if (entry->id == id)
			return entry;
	return nullptr;
}

int32 GTree::countEntries (int32 filter) const
{
	int32 count = 0;
	GTreeIterator walk (*this, filter);
	while (walk.next ())
		count++;
	return count;
}

// The index counts accepted entries from 0 in walk order, so it fits indexOfEntry only under the
// same filter. A negative or too large index gives null after a full walk.
GTreeEntry* GTree::entryAt (int32 index, int32 filter) const
{
	GTreeIterator walk (*this, filter);
	for (int32 i = 0; GTreeEntry* entry = walk.next (); i++)
		if (i == index)
			return entry;
	return nullptr;
}

CmObject* GTree::objectAt (int32 index, int32 filter) const
{
	GTreeEntry* entry = entryAt (index, filter);
	return entry ? entry->object : nullptr;
}

int32 GTree::indexOfEntry (const GTreeEntry* wanted, int32 filter) const
{
	GTreeIterator walk (*this, filter);
	for (int32 i = 0; GTreeEntry* entry = walk.next (); i++)
		if (entry == wanted)
			return i;
	return -1;
}

int32 GTree::indexOfObject (const CmObject* object, int32 filter) const
{
	GTreeIterator walk (*this, filter);
	for (int32 i = 0; GTreeEntry* entry = walk.next (); i++)
		if (object && entry->object == object)
			return i;
	return -1;
}

bool GTree::collectSelectedEntries (CmContainer& list)
{
	return informer && informer->collectSelection (list, 0);
}

// An entry with an object is named by the informer alone; without one the result is null, even if
// the entry has stored text.
const char16* GTree::getEntryName (GTreeEntry* entry) const
{
	if (!entry)
		return nullptr;
	if (!entry->object)
		return entry->name.text16 ();
	return informer ? informer->getObjectName (entry->object) : nullptr;
}

// Follows a path one name at a time. Without a start the first name must be the root's: "Root/A/B"
// matches the root, then its child A, then B below that. With a start the path begins at that
// entry's children. Among equal names the first child is taken.
GTreeEntry* GTree::findEntryByPath (const char16* path, char16 separator, GTreeEntry* start, bool noBuild)
{
	if (!path || !*path)
		return nullptr;
	std::u16string rest (path);
	auto takeComponent = [&] () {
		// Without a further separator cut is npos, so the component is the whole rest and the rest
		// becomes empty. A trailing separator leaves an empty rest too and is thereby ignored.
		size_t cut = rest.find (separator);
		std::u16string component = rest.substr (0, cut);
		rest = cut == std::u16string::npos ? std::u16string () : rest.substr (cut + 1);
		return component;
	};
	auto nameIs = [this] (GTreeEntry* entry, const std::u16string& component) {
		const char16* name = getEntryName (entry);
		return std::u16string (name ? name : u"") == component;
	};
	GTreeEntry* at = start;
	if (!at)
	{
		if (!root || !nameIs (root, takeComponent ()))
			return nullptr;
		at = root;
		if (rest.empty ())
			return at;
	}
	while (true)
	{
		std::u16string component = takeComponent ();
		// Each level is built as the path reaches it, unless noBuild limits the search to entries
		// already there.
		if (!noBuild)
			buildChildren (at);
		GTreeEntry* found = nullptr;
		for (GTreeEntry* child = at->getFirstChild (); child && !found; child = child->getNextSibling ())
			if (nameIs (child, component))
				found = child;
		if (!found)
			return nullptr;
		at = found;
		if (rest.empty ())
			return at;
	}
}

// Gathers names upwards and joins them in reverse. For Root, A, B the path of B is "Root/A/B", or
// "A/B" with stopAt at Root, which findEntryByPath accepts with Root as its start. Any entry
// without an obtainable name makes it fail, and text is assigned only on success.
bool GTree::getEntryPath (GTreeEntry* entry, String& text, char16 separator, GTreeEntry* stopAt)
{
	std::vector<GTreeEntry*> chain;
	for (GTreeEntry* up = entry; up && up != stopAt; up = up->getParentEntry ())
		chain.push_back (up);
	if (chain.empty ())
		return false;
	std::u16string joined;
	for (auto it = chain.rbegin (); it != chain.rend (); ++it)
	{
		if ((*it)->object && !informer)
			return false;
		const char16* name = getEntryName (*it);
		if (!name)
			return false;
		if (it != chain.rbegin ())
			joined += separator;
		joined += name;
	}
	text.assign (joined.c_str ());
	return true;
}

void GTree::invalidateRowCounts ()
{
	// Visiting the entries with objects is enough to reach the folders above them, since each call
	// also resets all ancestors.
	GTreeIterator walk (*this, GTreeIterator::kAllObjects);
	while (GTreeEntry* entry = walk.next ())
		entry->invalidateRowCount ();
}

bool GTree::canDragEntry (GTreeEntry* entry, bool copy)
{
	if (!entry || entry == root || !entry->testFlag (GTreeEntry::kEditable))
		return false;
	if (!informer)
		return true;
	if (entry->object && !informer->canDrag (entry->object, copy))
		return false;
	// One refusal anywhere below stops the drag. The children are asked about copying, whatever
	// was asked for the entry itself.
	for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
		if (!canDragEntry (child, true))
			return false;
	return true;
}

bool GTree::canDrop (GTreeEntry* dragged, GTreeEntry* target)
{
	if (!dragged || !dragged->getParentEntry () || !target || target == dragged ||
	    !dragged->testFlag (GTreeEntry::kEditable) || !target->testFlag (GTreeEntry::kAcceptsDrops))
		return false;
	if (!informer)
		return true;
	// An entry without an object stands in for itself, so the informer must expect entries as well
	// as model objects.
	CmObject* what = dragged->object ? dragged->object : dragged;
	CmObject* where = target->object ? target->object : target;
	return informer->acceptsDrop (what, where);
}

bool GTree::canDropCopy (GTreeEntry* dragged, GTreeEntry* target)
{
	return canDrop (dragged, target);
}

// On top of the rules of canDrop, a move into the present parent or below the entry itself is
// refused. Copies are allowed in both places, and kNoDrag bars moves only.
bool GTree::canDropMove (GTreeEntry* dragged, GTreeEntry* target)
{
	if (!dragged || !target || target == dragged->getParentEntry () || dragged->isAncestorOf (target))
		return false;
	if (informer && (informer->getFlags () & GTreeInformer::kNoDrag))
		return false;
	return canDrop (dragged, target);
}

bool GTree::canAcceptObject (GTreeEntry* target, CmObject* object)
{
	if (!target || !target->testFlag (GTreeEntry::kAcceptsDrops))
		return false;
	if (!informer)
		return true;
	return informer->acceptsDrop (object, target->object ? target->object : target);
}

// Starts at 0, so negative IDs have no influence; the root's ID counts as well.
void GTree::updateIdCounter ()
{
	int32 highest = 0;
	GTreeIterator walk (*this, kEveryEntry);
	while (GTreeEntry* entry = walk.next ())
		highest = entry->id > highest ? entry->id : highest;
	idCounter = highest;
}

void GTree::repairIds ()
{
	updateIdCounter ();
	// IDs that survive storing must stay unique: an entry below the root
	// without an ID (older files), with a negative one or with one already
	// seen gets a new one. A file this program wrote has none of them.
	// A counter at the top of the range (a damaged file) leaves no new IDs:
	// every entry is numbered afresh.
	std::unordered_set<int32> seen;
	GTreeIterator walk (*this, kEveryEntry);
	while (GTreeEntry* entry = walk.next ())
	{
		if (entry == root)
			continue;
		// New numbers start above the highest one found: with 3, 3 and 7 the counter stands at 7
		// and the second 3 becomes 8.
		if (entry->id <= 0 || !seen.insert (entry->id).second)
		{
			if (idCounter == INT32_MAX)
			{
				renumberEntries (false);
				return;
			}
			entry->id = ++idCounter;
			seen.insert (entry->id);
		}
	}
	// A counter at the top without any repair would still make addEntry refuse every new entry,
	// hence the renumbering.
	if (idCounter == INT32_MAX)
		renumberEntries (false);
}

// Let the root have A and B, with a1 and a2 below A and b1 below B. Numbered afresh they get A 1,
// B 2, a1 3, a2 4, b1 5. With keepTopLevel and existing IDs 4 and 9 the counter starts at 9, and
// a1, a2, b1 get 10, 11, 12.
void GTree::renumberEntries (bool keepTopLevel)
{
	idCounter = 0;
	if (!root)
		return;
	if (keepTopLevel)
	{
		for (GTreeEntry* child = root->getFirstChild (); child; child = child->getNextSibling ())
			idCounter = child->id > idCounter ? child->id : idCounter;
	}
	// Children of an entry get consecutive numbers, then the walk goes down
	// into the first of them (depth first), with an explicit stack.
	std::vector<std::pair<GTreeEntry*, bool>> pending {{root, keepTopLevel}};
	while (!pending.empty ())
	{
		// Copied out by value, since pop_back destroys the element right after.
		auto [entry, skip] = pending.back ();
		pending.pop_back ();
		if (!skip)
			for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
				child->id = ++idCounter;
		std::vector<GTreeEntry*> below;
		for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
			below.push_back (child);
		for (auto it = below.rbegin (); it != below.rend (); ++it)
			pending.push_back ({*it, false});
	}
}

// Below 0 puts a before b. The direction comes from the sortKey of a's parent, so a must have its
// parent set even while it is in no list.
int32 GTree::compareEntries (const GTreeEntry* a, const GTreeEntry* b) const
{
	GTreeEntry* parent = a->getParentEntry ();
	bool descending = parent && parent->sortKey < 0;
	if (a->object && b->object && informer)
	{
		int32 result = informer->compareEntries (const_cast<GTreeEntry*> (a), const_cast<GTreeEntry*> (b));
		return descending ? -result : result;
	}
	// These two groupings ignore the direction: entries without children come before those with,
	// and fixed ones before editable ones. Only the name comparison below is reversed.
	if (a->hasChildren () != b->hasChildren ())
		return a->hasChildren () ? 1 : -1;
	if (a->testFlag (GTreeEntry::kEditable) != b->testFlag (GTreeEntry::kEditable))
		return a->testFlag (GTreeEntry::kEditable) ? 1 : -1;
	int32 result = a->name.compare (b->name);
	return descending ? -result : result;
}

void GTree::resortAll ()
{
	if (!root)
		return;
	std::vector<GTreeEntry*> entries;
	GTreeIterator walk (*this, kEveryEntry);
	// Gathered first, because sortChildren unlinks and relinks the very entries the walk stands
	// on.
	while (GTreeEntry* entry = walk.next ())
		entries.push_back (entry);
	// All keys are set before any sorting, as compareEntries reads the direction from the parent's
	// key.
	for (GTreeEntry* entry : entries)
		entry->sortKey = root->sortKey;
	for (GTreeEntry* entry : entries)
		entry->sortChildren ();
}

bool GTree::store (FArchive& archive)
{
	flags &= ~kModified;
	bool built = root && root->testFlag (GTreeEntry::kBuilt);
	// A root filled by the informer is written as null, since its content can be built from the
	// model again.
	archive.writeObject (built ? nullptr : root);
	archive.getStream ()->writeInt32 (flags);
	return archive.checkStatus () == 0;
}

bool GTree::load (FArchive& archive)
{
	loading = true;
	const bool done = readBinary (archive);
	loading = false;
	return done;
}

bool GTree::readBinary (FArchive& archive)
{
	replaceRoot (nullptr);
	CmObject* read = archive.readObject (GTreeEntry::kFClassName);
	auto* entry = read ? FCast<GTreeEntry> (read) : nullptr;
	// A shared record can name an entry that already lives in another list; taking it as the root
	// would give it two owners.
	if (read && (!entry || entry->parent))
	{
		read->release ();
		entry = nullptr;
	}
	replaceRoot (entry);
	// Streams of class version 0 carry no flags, so the present ones stay.
	if (archive.getClassVersion (kFClassName) > 0 && !archive.getStream ()->readInt32 (flags))
		return false;
	flags &= ~kModified;
	// The counter itself is not stored. This step derives it from the entries read and makes their
	// IDs unique.
	repairIds ();
	return archive.checkStatus () == 0;
}

bool GTree::storeAttributes (FAttributes& attributes)
{
	flags &= ~kModified;
	bool built = root && root->testFlag (GTreeEntry::kBuilt);
	if (root && (!built || (flags & kStoreBuilt)))
		attributes.setObject ("Root", root, false);
	attributes.setInt ("Flags", flags);
	return true;
}

bool GTree::loadAttributes (FAttributes& attributes)
{
	loading = true;
	const bool done = readAttributes (attributes);
	loading = false;
	return done;
}

bool GTree::readAttributes (FAttributes& attributes)
{
	CmObject* read = attributes.getObject ("Root", GTreeEntry::kFClassName);
	auto* entry = read ? FCast<GTreeEntry> (read) : nullptr;
	// The old root stays in place when no usable one is found, whereas the binary read drops it
	// first.
	if (!entry || entry->parent)
	{
		if (read)
			read->release ();
		return false;
	}
	replaceRoot (entry);
	attributes.getInt32 ("Flags", flags);
	flags &= ~kModified;
	repairIds ();
	return true;
}

// ---- GTreeIterator ----

GTreeIterator::GTreeIterator (const GTree& tree, int32 filter)
: start (tree.getRoot ()), informer (tree.getInformer ()), filter (filter)
{
	// A walk over a tree begins with the root itself; the constructors that take an entry begin
	// with its children and never return the entry.
	first ();
}

GTreeIterator::GTreeIterator (const GTreeEntry* entry, int32 filter)
: start (const_cast<GTreeEntry*> (entry)), filter (filter), startAtChildren (true)
{
	GTree* tree = entry ? entry->getTree () : nullptr;
	// Without a tree above the entry there is no informer, and informerAccepts then lets
	// everything through.
	informer = tree ? tree->getInformer () : nullptr;
	first ();
}

GTreeIterator::GTreeIterator (const GTree& tree, const GTreeEntry* entry, int32 filter)
: start (const_cast<GTreeEntry*> (entry)), informer (tree.getInformer ()), filter (filter), startAtChildren (true)
{
	first ();
}

void GTreeIterator::first ()
{
	// The stack holds the ancestors the walk came down through, so a restart has to empty it.
	stack.clear ();
	current = start && startAtChildren ? start->getFirstChild () : start;
	skipRejected ();
}

bool GTreeIterator::informerAccepts (GTreeEntry* entry) const
{
	return !(filter & kAskInformer) || !informer || informer->acceptEntry (entry);
}

bool GTreeIterator::accepts (GTreeEntry* entry) const
{
	// The conditions add up: with kFolders and kObjects both set, an entry must be a folder and
	// have an object.
	if ((filter & kFolders) && !entry->isFolder ())
		return false;
	if ((filter & kObjects) && !entry->object)
		return false;
	return informerAccepts (entry);
}

// An entry the filter rejects can still be walked through, so objects below a plain folder are
// found under kObjects. With kAskInformer a rejected entry closes its subtree, for whichever
// reason it was rejected.
bool GTreeIterator::descends (GTreeEntry* entry) const
{
	if (!(filter & kDeep) || !entry->getFirstChild ())
		return false;
	if ((filter & kExpandedOnly) && !entry->testFlag (GTreeEntry::kExpanded))
		return false;
	// Under the informer's filter a refused entry keeps its subtree out.
	return !(filter & kAskInformer) || accepts (entry);
}

// Steps in depth-first order: first child, else next sibling, else the next sibling of the nearest
// ancestor that has one. With A holding a1 and followed by B, the step from a1 pops A and goes to
// B.
GTreeEntry* GTreeIterator::advance (GTreeEntry* entry)
{
	if (descends (entry))
	{
		stack.push_back (entry);
		return entry->getFirstChild ();
	}
	// The start level of a walk from the root has no siblings to visit.
	GTreeEntry* next = (stack.empty () && !startAtChildren) ? nullptr : entry->getNextSibling ();
	while (!next && !stack.empty ())
	{
		GTreeEntry* parent = stack.back ();
		stack.pop_back ();
		next = (stack.empty () && !startAtChildren) ? nullptr : parent->getNextSibling ();
	}
	return next;
}

// Finds the entry a forward walk would visit last within this subtree, and records the way down so
// that retreat can climb back.
GTreeEntry* GTreeIterator::lastBelow (GTreeEntry* entry)
{
	while (entry && descends (entry))
	{
		stack.push_back (entry);
		entry = entry->getLastChild ();
	}
	return entry;
}

// The mirror of advance: before an entry comes the last one below its previous sibling, or its
// parent if it is the first child.
GTreeEntry* GTreeIterator::retreat (GTreeEntry* entry)
{
	GTreeEntry* before = (stack.empty () && !startAtChildren) ? nullptr : entry->getPreviousSibling ();
	if (before)
		return lastBelow (before);
	if (stack.empty ())
		return nullptr;
	GTreeEntry* parent = stack.back ();
	stack.pop_back ();
	return parent;
}

void GTreeIterator::skipRejected ()
{
	while (current && !accepts (current))
		current = advance (current);
}

void GTreeIterator::skipRejectedBackwards ()
{
	while (current && !accepts (current))
		current = retreat (current);
}

// Returns the current entry and moves on at once. Children added to a childless entry after it was
// returned are therefore not visited, and the entry the walk now stands on must not be destroyed.
GTreeEntry* GTreeIterator::next ()
{
	GTreeEntry* result = current;
	if (current)
	{
		current = advance (current);
		skipRejected ();
	}
	return result;
}

// Also returns the current entry before stepping, so directly after next it gives the following
// entry, not the one just returned. Once a walk has run out it gives null until first or last sets
// a new position.
GTreeEntry* GTreeIterator::previous ()
{
	GTreeEntry* result = current;
	if (current)
	{
		current = retreat (current);
		skipRejectedBackwards ();
	}
	return result;
}

void GTreeIterator::last ()
{
	stack.clear ();
	current = start && startAtChildren ? start->getLastChild () : start;
	current = lastBelow (current);
	skipRejectedBackwards ();
}
