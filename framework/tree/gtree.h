// The tree model behind tree and folder viewers: GTree holds a root
// GTreeEntry; every entry carries an ID unique in its tree, a name (entries
// without object), an optional object, flags and an owning list of child
// entries. GTreeIterator walks a tree depth first with filter flags. Both
// trees and entries are stored in the binary and the attribute form. This
// tree builds its entries by hand only: there is no informer yet, so every
// entry that has no informer to ask keeps its folder flag and sorts by name.
// Main thread; no locks.
#pragma once

#include "core/fstring.h"
#include "objects/cmilinkedlist.h"

#include <vector>

class GTree;

/** One node of a tree; it is the link of its parent's child list. */
class GTreeEntry : public CmIDLink
{
	DECLARE_CMCLASS (GTreeEntry, CmIDLink)
public:
	enum Flags : uint16
	{
		kHoldsObject = 0x1,
		kSorted = 0x2,
		kMarked = 0x4,
		kOpened = 0x8,
		kExpanded = 0x10,
		kEditable = 0x20,
		kAcceptsDrops = 0x40,
		kBuilt = 0x100,
		kFolder = 0x200,
		kDependent = 0x400,
		kStoreBuilt = 0x800,
	};

	GTreeEntry () = default;
	/** A copy shares the object (a reference is added when it holds one)
	 * and deep-copies the children; its ID is 0 and it has no parent. */
	GTreeEntry (const GTreeEntry& other);
	~GTreeEntry () override;

	/** The object, flags16, int32 count and children, name, ID. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** "DataObject", "Flags", "Name", "SubEntries", "ID". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;
	/** An entry equals itself; with an object the objects decide. */
	bool isEqual (const CmObject* other) const override;

	int32 getId () const { return id; }
	void setId (int32 value) { id = value; }
	CmObject* getObject () const { return object; }
	const String& getName () const { return name; }
	/** Only entries without object take a name. */
	bool setName (const char16* text);
	/** The stored label of an entry with object (a model without informer
	 * labels its entries itself). */
	void setLabel (const char16* text);
	uint16 getFlags () const { return flags; }
	void setFlags (uint16 value) { flags = value; }
	bool testFlag (uint16 flag) const { return (flags & flag) != 0; }
	void setFlag (uint16 flag, bool on) { flags = on ? uint16 (flags | flag) : uint16 (flags & ~flag); }

	/** The parent entry, null for the root (whose parent is the tree). */
	GTreeEntry* getParentEntry () const;
	/** The first parent up the chain that is a tree. */
	GTree* getTree () const;
	int32 getDepth () const;

	int32 countChildren (bool deep = false) const;
	int32 countObjects (bool deep = false) const;
	bool hasChildren () const { return getFirstChild () || (flags & kFolder); }
	bool isFolder () const { return (flags & kFolder) != 0; }
	GTreeEntry* getFirstChild () const;
	GTreeEntry* getLastChild () const;
	GTreeEntry* getNextSibling () const { return static_cast<GTreeEntry*> (getNext ()); }
	GTreeEntry* getPreviousSibling () const { return static_cast<GTreeEntry*> (getPrevious ()); }
	GTreeEntry* getChildAt (int32 index) const;
	GTreeEntry* findChild (CmObject* child) const;
	/** Whether entry lies below this one (deep) or is a child of it. */
	bool isAncestorOf (const GTreeEntry* entry, bool deep = true) const;
	/** Takes a child out of the list without releasing it (the caller
	 * gets the list's reference). */
	bool detachChild (GTreeEntry* child);
	void removeAllChildren ();
	/** Puts a child out and back in by sorted insertion (sorted only). */
	bool repositionChild (GTreeEntry* child);

	int16 getRowCount () const { return rowCount; }
	/** Forgets the cached row count here and up the parents. */
	void invalidateRowCount ();

private:
	friend class GTree;
	friend class GTreeIterator;

	int32 id = 0;
	CmObject* object = nullptr;
	CmIDLinkedList* children = nullptr; ///< owning; made with the first child
	FObject* parent = nullptr;          ///< an entry, or the tree for the root
	String name;
	int16 rowCount = -1;
	uint16 flags = 0x260;
	int16 sortKey = 0;
	bool loadedHold = false; ///< a loaded object is held without the hold flag

	CmIDLinkedList& ensureChildren ();
	/** Links child in (position >= 0: at that index, else sorted or at the
	 * end); the list takes over the caller's reference. */
	bool insertChild (GTreeEntry* child, int32 position);
	void insertSorted (GTreeEntry* child);
	/** Unlinks and releases child. */
	bool removeChild (GTreeEntry* child);
	void setObjectHeld (CmObject* newObject, bool hold);
	void releaseObject ();
};

/** A tree of entries with an ID counter and flags. */
class GTree : public CmObject
{
	DECLARE_CMCLASS (GTree, CmObject)
public:
	enum Flags : int32
	{
		kTakeObjects = 0x1,   ///< entries take over the caller's reference
		kAddRefObjects = 0x2, ///< entries add a reference to their object
		kSortChildren = 0x4,
		kFollowObjects = 0x8,
		kStoreBuilt = 0x10,
		kModified = 0x100,
	};

	/** A root entry with the name and object; ID counter 0. */
	explicit GTree (const char16* rootName = nullptr, CmObject* rootObject = nullptr, int32 flags = 0);
	/** A copy deep-copies the entries (the objects shared). */
	GTree (const GTree& other);
	~GTree () override;
	GTree& operator= (const GTree&) = delete;

	/** The root entry (or null), then the flags without 0x100. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** "Root" and "Flags". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	GTreeEntry* getRoot () const { return root; }
	int32 getFlags () const { return flags; }
	void setFlags (int32 value) { flags = value; }
	bool isModified () const { return (flags & kModified) != 0; }
	void setModified (bool state) { flags = state ? (flags | kModified) : (flags & ~kModified); }
	int32 getIdCounter () const { return idCounter; }
	void setIdCounter (int32 value) { idCounter = value; }

	/** A new entry under parent: at position (>= 0), else sorted or at the
	 * end. The object is held as the tree flags say. Null on failure. */
	GTreeEntry* addEntry (GTreeEntry* parent, CmObject* object, const char16* name, int32 position = -1);
	GTreeEntry* addFolder (GTreeEntry* parent, const char16* name, int32 position = -1)
	{
		return addEntry (parent, nullptr, name, position);
	}
	/** Puts an entry that was taken out back under a parent (its ID kept,
	 * the tree not marked modified); takes over the caller's reference. */
	bool insertEntry (GTreeEntry* parent, GTreeEntry* entry, int32 position = -1);
	/** Never the root; the parent must be an entry. */
	bool removeEntry (GTreeEntry* entry);
	bool removeObject (CmObject* object);
	/** Moves an entry under target (at the end or sorted); refuses the root,
	 * a target inside the entry and an entry without parent entry. */
	bool moveEntry (GTreeEntry* entry, GTreeEntry* target);
	bool expandEntry (GTreeEntry* entry, bool expand);

	/** The entry whose object is that very pointer. */
	GTreeEntry* findEntry (const CmObject* object) const;
	/** The first entry whose object isEqual the key. */
	GTreeEntry* findEntryMatching (const CmObject* key) const;
	GTreeEntry* findEntryById (int32 id) const;
	int32 countEntries (int32 filter) const;
	GTreeEntry* entryAt (int32 index, int32 filter) const;

	/** The counter becomes the highest ID of any entry. */
	void updateIdCounter ();
	/** Numbers the entries below the root anew, each entry's children
	 * consecutively before going down; keepTopLevel keeps the root's
	 * children's IDs. */
	void renumberEntries (bool keepTopLevel);
	/** Order of two siblings: entries with children after those without,
	 * editable after not editable, then the names case-sensitively. */
	int32 compareEntries (const GTreeEntry* a, const GTreeEntry* b) const;

private:
	friend class GTreeEntry;

	int32 flags = 0;
	int32 idCounter = 0;
	GTreeEntry* root = nullptr;

	GTreeEntry* newEntry (CmObject* object, const char16* name);
	void adoptRoot (GTreeEntry* newRoot);
};

/** Depth-first walk of a tree; a plain value. Filter bits: 0x2 folders
 * (flag 0x200) only, 0x4 entries with an object only, 0x8 into children,
 * 0x10 into expanded entries only. 9: every entry; 12: every entry with an
 * object; 1: one level. */
class GTreeIterator
{
public:
	enum Filter : int32
	{
		kFolders = 0x2,
		kObjects = 0x4,
		kDeep = 0x8,
		kExpandedOnly = 0x10,
		kAll = 9,
		kAllObjects = 12,
	};

	/** Starts at the root itself. */
	GTreeIterator (const GTree& tree, int32 filter);
	/** Starts at the first child of entry; entry itself is not returned. */
	GTreeIterator (const GTreeEntry* entry, int32 filter);

	/** The current entry, then advances; null at the end. */
	GTreeEntry* next ();
	bool atEnd () const { return current == nullptr; }
	/** The number of parents above the current entry (0: start level). */
	int32 getDepth () const { return int32 (stack.size ()); }
	void first ();

private:
	GTreeEntry* start = nullptr;
	GTreeEntry* current = nullptr;
	int32 filter = 0;
	bool startAtChildren = false;
	std::vector<GTreeEntry*> stack;

	bool accepts (const GTreeEntry* entry) const;
	GTreeEntry* advance (GTreeEntry* entry);
	void skipRejected ();
};
