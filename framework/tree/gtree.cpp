#include "framework/tree/gtree.h"

#include "objects/archivestring.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "storage/fstream.h"

DEFINE_FCLASS (GTreeEntry, &CmIDLink::metaClass, 3);
DEFINE_FCLASS (GTree, &CmObject::metaClass, 2);

namespace {

// Walk filter of every entry, deep.
constexpr int32 kEveryEntry = GTreeIterator::kAll;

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
	loadedHold = object && other.loadedHold;
	if (object && ((flags & kHoldsObject) || loadedHold))
		object->addRef ();
	for (GTreeEntry* child = other.getFirstChild (); child; child = child->getNextSibling ())
	{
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

void GTreeEntry::releaseObject ()
{
	if (object && (flags & kDependent))
		object->removeDependent (this);
	if (object && ((flags & kHoldsObject) || loadedHold))
		object->release ();
	object = nullptr;
	loadedHold = false;
}

void GTreeEntry::setObjectHeld (CmObject* newObject, bool hold)
{
	object = newObject;
	if (object && hold)
		object->addRef ();
}

bool GTreeEntry::setName (const char16* text)
{
	if (object)
		return false;
	name = wideText (text);
	return true;
}

void GTreeEntry::setLabel (const char16* text)
{
	name = wideText (text);
}

GTreeEntry* GTreeEntry::getParentEntry () const
{
	return parent ? FCast<GTreeEntry> (parent) : nullptr;
}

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

int32 GTreeEntry::getDepth () const
{
	int32 depth = 0;
	for (GTreeEntry* entry = getParentEntry (); entry; entry = entry->getParentEntry ())
		depth++;
	return depth;
}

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
	return index >= 0 ? child : nullptr;
}

GTreeEntry* GTreeEntry::findChild (CmObject* key) const
{
	for (GTreeEntry* child = getFirstChild (); child; child = child->getNextSibling ())
		if (child->object == key)
			return child;
	return nullptr;
}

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

bool GTreeEntry::isAncestorOf (const GTreeEntry* entry, bool deep) const
{
	for (GTreeEntry* up = entry ? entry->getParentEntry () : nullptr; up; up = deep ? up->getParentEntry () : nullptr)
		if (up == this)
			return true;
	return false;
}

void GTreeEntry::invalidateRowCount ()
{
	for (GTreeEntry* entry = this; entry; entry = entry->getParentEntry ())
		entry->rowCount = -1;
}

void GTreeEntry::insertSorted (GTreeEntry* child)
{
	GTree* tree = getTree ();
	CmIDLinkedList& list = ensureChildren ();
	auto compare = [&] (const GTreeEntry* a, const GTreeEntry* b) {
		return tree ? tree->compareEntries (a, b) : 0;
	};
	if (!list.getFirst () || (child->object && child->name.isEmpty ()) || compare (getLastChild (), child) <= 0)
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
	list.prepend (child);
}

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

bool GTreeEntry::detachChild (GTreeEntry* child)
{
	if (!children || !child || child->parent != this)
		return false;
	auto ownership = children->ownership;
	children->ownership = CmContainer::kBorrows;
	bool removed = children->remove (static_cast<CmIDLink*> (child));
	children->ownership = ownership;
	if (!removed)
		return false;
	child->parent = nullptr;
	if (children->isEmpty ())
	{
		children->release ();
		children = nullptr;
	}
	invalidateRowCount ();
	return true;
}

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
	while (GTreeEntry* child = getFirstChild ())
		removeChild (child);
}

bool GTreeEntry::repositionChild (GTreeEntry* child)
{
	if (!(flags & kSorted) || !detachChild (child))
		return false;
	child->parent = this;
	insertSorted (child);
	return true;
}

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

bool GTreeEntry::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	archive.writeObject (object);
	stream->writeInt16 (int16 (flags));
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
	int32 version = archive.getClassVersion (kFClassName);
	FStream* stream = archive.getStream ();
	releaseObject ();
	removeAllChildren ();
	CmObject* read = archive.readObject (nullptr);
	if (archive.checkStatus () != 0 || version == 0)
	{
		if (read)
			read->release ();
		return false;
	}
	object = read;
	int16 storedFlags = 0;
	if (!stream->readInt16 (storedFlags))
		return false;
	flags = uint16 (storedFlags);
	// The entry keeps the reference the archive handed it even without the
	// hold flag: nothing else may hold a loaded object.
	loadedHold = object && !(flags & kHoldsObject);
	if (object && (flags & kDependent))
		object->addDependent (this);

	std::vector<GTreeEntry*> read_children;
	bool truncated = false;
	if (version == 1)
	{
		CmObject* list = archive.readObject ("CmIDLinkedList");
		if (auto* linked = list ? FCast<CmIDLinkedList> (list) : nullptr; linked && linked->releasesElements ())
		{
			auto ownership = linked->ownership;
			linked->ownership = CmContainer::kBorrows;
			while (CmIDLink* link = linked->getFirst ())
			{
				linked->remove (link);
				if (auto* child = FCast<GTreeEntry> (link); child && !child->parent)
					read_children.push_back (child);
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
					for (GTreeEntry* done : read_children)
						done->release ();
					return false;
				}
				archive.clearError ();
				if (status == FArchive::kNegativeLength)
				{
					truncated = true;
					break;
				}
				continue;
			}
			if (child->parent)
			{
				child->release (); // shared: it already lives elsewhere
				continue;
			}
			read_children.push_back (child);
		}
	}
	bool keep = !((flags & kBuilt) && !(flags & kStoreBuilt));
	for (GTreeEntry* child : read_children)
	{
		if (keep)
		{
			child->parent = this;
			ensureChildren ().append (child);
		}
		else
			child->release ();
	}
	if (truncated)
		return true;
	if (!readStringFromArchive (name, archive))
		return false;
	name.toWideString ();
	if (!(flags & kStoreBuilt))
	{
		if (flags & kBuilt)
			flags &= ~kExpanded;
		flags &= ~kBuilt;
	}
	flags &= ~kOpened;
	if (version > 2 && !stream->readInt32 (id))
		return false;
	return archive.checkStatus () == 0;
}

bool GTreeEntry::storeAttributes (FAttributes& attributes)
{
	if (object)
		attributes.setObject ("DataObject", object, false);
	attributes.setInt ("Flags", flags);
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
	releaseObject ();
	removeAllChildren ();
	object = attributes.getObject ("DataObject");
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
		if (!child || child->parent)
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
	adoptRoot (newEntry (rootObject, rootName));
}

GTree::GTree (const GTree& other) : CmObject (other), flags (other.flags), idCounter (other.idCounter)
{
	if (other.root)
	{
		auto* copy = new GTreeEntry (*other.root);
		copy->id = other.root->id;
		adoptRoot (copy);
	}
}

GTree::~GTree ()
{
	adoptRoot (nullptr);
}

void GTree::adoptRoot (GTreeEntry* newRoot)
{
	if (root)
	{
		root->parent = nullptr;
		root->release ();
	}
	root = newRoot;
	if (root)
		root->parent = this;
}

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

GTreeEntry* GTree::addEntry (GTreeEntry* parent, CmObject* object, const char16* name, int32 position)
{
	if (!parent)
		return nullptr;
	GTreeEntry* entry = newEntry (object, name);
	entry->id = idCounter + 1;
	if (!parent->insertChild (entry, position))
	{
		entry->release ();
		return nullptr;
	}
	idCounter++;
	setModified (true);
	return entry;
}

bool GTree::insertEntry (GTreeEntry* parent, GTreeEntry* entry, int32 position)
{
	if (!parent || !entry || entry->parent)
		return false;
	return parent->insertChild (entry, position);
}

bool GTree::removeEntry (GTreeEntry* entry)
{
	GTreeEntry* parent = entry ? entry->getParentEntry () : nullptr;
	if (!parent || entry == root)
		return false;
	setModified (true);
	return parent->removeChild (entry);
}

bool GTree::removeObject (CmObject* object)
{
	return removeEntry (findEntry (object));
}

bool GTree::moveEntry (GTreeEntry* entry, GTreeEntry* target)
{
	GTreeEntry* parent = entry ? entry->getParentEntry () : nullptr;
	if (!parent || !target || target == entry || entry->isAncestorOf (target))
		return false;
	// Detached, the entry carries the list's reference to its new place.
	if (!parent->detachChild (entry))
		return false;
	if (!target->insertChild (entry, -1))
	{
		parent->insertChild (entry, -1);
		return false;
	}
	setModified (true);
	return true;
}

bool GTree::expandEntry (GTreeEntry* entry, bool expand)
{
	if (!entry)
		return false;
	if (expand && !entry->getFirstChild ())
		return false;
	if (entry->testFlag (GTreeEntry::kExpanded) != expand)
		entry->invalidateRowCount ();
	entry->setFlag (GTreeEntry::kExpanded, expand);
	return true;
}

GTreeEntry* GTree::findEntry (const CmObject* object) const
{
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

GTreeEntry* GTree::entryAt (int32 index, int32 filter) const
{
	GTreeIterator walk (*this, filter);
	for (int32 i = 0; GTreeEntry* entry = walk.next (); i++)
		if (i == index)
			return entry;
	return nullptr;
}

void GTree::updateIdCounter ()
{
	int32 highest = 0;
	GTreeIterator walk (*this, kEveryEntry);
	while (GTreeEntry* entry = walk.next ())
		highest = entry->id > highest ? entry->id : highest;
	idCounter = highest;
}

void GTree::renumberEntries (bool keepTopLevel)
{
	idCounter = 0;
	if (!root)
		return;
	std::vector<GTreeEntry*> level {root};
	if (keepTopLevel)
	{
		for (GTreeEntry* child = root->getFirstChild (); child; child = child->getNextSibling ())
			idCounter = child->id > idCounter ? child->id : idCounter;
	}
	// Children of an entry get consecutive numbers, then the walk goes down
	// into the first of them (depth first).
	auto numberBelow = [&] (auto& self, GTreeEntry* entry, bool skip) -> void {
		if (!skip)
			for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
				child->id = ++idCounter;
		for (GTreeEntry* child = entry->getFirstChild (); child; child = child->getNextSibling ())
			self (self, child, false);
	};
	numberBelow (numberBelow, root, keepTopLevel);
}

int32 GTree::compareEntries (const GTreeEntry* a, const GTreeEntry* b) const
{
	GTreeEntry* parent = a->getParentEntry ();
	bool descending = parent && parent->sortKey < 0;
	if (a->hasChildren () != b->hasChildren ())
		return a->hasChildren () ? 1 : -1;
	if (a->testFlag (GTreeEntry::kEditable) != b->testFlag (GTreeEntry::kEditable))
		return a->testFlag (GTreeEntry::kEditable) ? 1 : -1;
	int32 result = a->name.compare (b->name);
	return descending ? -result : result;
}

bool GTree::store (FArchive& archive)
{
	flags &= ~kModified;
	bool built = root && root->testFlag (GTreeEntry::kBuilt);
	archive.writeObject (built ? nullptr : root);
	archive.getStream ()->writeInt32 (flags);
	return archive.checkStatus () == 0;
}

bool GTree::load (FArchive& archive)
{
	adoptRoot (nullptr);
	CmObject* read = archive.readObject (GTreeEntry::kFClassName);
	auto* entry = read ? FCast<GTreeEntry> (read) : nullptr;
	if (read && (!entry || entry->parent))
	{
		read->release ();
		entry = nullptr;
	}
	adoptRoot (entry);
	if (archive.getClassVersion (kFClassName) > 0 && !archive.getStream ()->readInt32 (flags))
		return false;
	flags &= ~kModified;
	updateIdCounter ();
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
	CmObject* read = attributes.getObject ("Root", GTreeEntry::kFClassName);
	auto* entry = read ? FCast<GTreeEntry> (read) : nullptr;
	if (!entry || entry->parent)
	{
		if (read)
			read->release ();
		return false;
	}
	adoptRoot (entry);
	attributes.getInt32 ("Flags", flags);
	flags &= ~kModified;
	updateIdCounter ();
	return true;
}

// ---- GTreeIterator ----

GTreeIterator::GTreeIterator (const GTree& tree, int32 filter) : start (tree.getRoot ()), filter (filter)
{
	first ();
}

GTreeIterator::GTreeIterator (const GTreeEntry* entry, int32 filter)
: start (const_cast<GTreeEntry*> (entry)), filter (filter), startAtChildren (true)
{
	first ();
}

void GTreeIterator::first ()
{
	stack.clear ();
	current = start && startAtChildren ? start->getFirstChild () : start;
	skipRejected ();
}

bool GTreeIterator::accepts (const GTreeEntry* entry) const
{
	if ((filter & kFolders) && !entry->isFolder ())
		return false;
	if ((filter & kObjects) && !entry->object)
		return false;
	return true;
}

GTreeEntry* GTreeIterator::advance (GTreeEntry* entry)
{
	bool descend = (filter & kDeep) && entry->getFirstChild () &&
	               (!(filter & kExpandedOnly) || entry->testFlag (GTreeEntry::kExpanded));
	if (descend)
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

void GTreeIterator::skipRejected ()
{
	while (current && !accepts (current))
		current = advance (current);
}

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
