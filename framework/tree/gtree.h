// The tree model behind tree and folder viewers: GTree holds a root
// GTreeEntry; every entry carries an ID unique in its tree, a name (entries
// without object), an optional object, flags and an owning list of child
// entries. GTreeIterator walks a tree depth first with filter flags. Both
// trees and entries are stored in the binary and the attribute form.
//
// The tree does not know the objects it shows: it asks its informer
// (framework/tree/gtreeinformer.h) for names, children and permissions, and
// builds the children of an entry with an object lazily, once, the first
// time the entry is expanded, searched or built. Without an informer entries
// are built by hand, every entry keeps its folder flag and sorts by name.
// Main thread; no locks.
#pragma once

#include "core/fstring.h"
#include "objects/cmilinkedlist.h"

#include <vector>

class CmContainer;
class GTree;
class GTreeInformer;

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
		kResorted = 0x1000,   ///< only while the viewers hear that a re-sort moved it
		kRebuilding = 0x2000, ///< only while the viewers let go of its children
	};

	GTreeEntry () = default;
	/** A copy holds the object as the original does (a reference of its own
	 * when it holds one, a dependency of its own when it follows it) and
	 * deep-copies the children; its ID is 0 and it has no parent. */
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
	/** Follows its object (flag 0x400, tree flag 0x8, an informer): message
	 * 2 (the object went) removes the entry and refreshes its parent, any
	 * other refreshes the entry. */
	void updateFrom (CmObject* sender, int32 message) override;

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
	/** Children with the folder flag. */
	int32 countFolders (bool deep = false) const;
	/** Whether a child's object (deep: a descendant's) isEqual the key. */
	bool containsEqual (const CmObject* key, bool deep = false) const;
	bool isLastSibling () const { return getNextSibling () == nullptr; }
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
	/** Sorts the children (sorted entries with two or more children only);
	 * more than 40 go through an array sort. */
	void sortChildren ();
	/** Negates the sort key and reverses the children (sorted only). */
	void reverseChildren ();
	/** 0 unsorted; otherwise |key| - 1 is the column, negative descending. */
	int16 getSortKey () const { return sortKey; }
	void setSortKey (int16 key) { sortKey = key; }
	int32 getSortColumn () const { return sortKey == 0 ? -1 : (sortKey < 0 ? -sortKey : sortKey) - 1; }

	int16 getRowCount () const { return rowCount; }
	/** Keeps the length of the entry's tree line in rows (the viewers
	 * compute it; the tree forgets it on every change below). */
	void cacheRowCount (int16 count) { rowCount = count; }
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
	bool loading = false;    ///< set while load reads it: a shared record of it is no child

	CmIDLinkedList& ensureChildren ();
	bool readBinary (FArchive& archive);
	bool readAttributes (FAttributes& attributes);
	/** Drops (releases, nulls) an object read that is still being read. */
	static bool stillReading (CmObject*& read);
	/** Links child in (position >= 0: at that index, else sorted or at the
	 * end); the list takes over the caller's reference. */
	bool insertChild (GTreeEntry* child, int32 position);
	void insertSorted (GTreeEntry* child);
	/** Unlinks and releases child. */
	bool removeChild (GTreeEntry* child);
	void setObjectHeld (CmObject* newObject, bool hold);
	void releaseObject ();
};

/** A test on tree entries (which entries a search, a count or a popup's
 * start state looks at). */
class GTreeFilter
{
public:
	virtual ~GTreeFilter () = default;
	virtual bool accept (GTreeEntry* entry) const = 0;
};

/** A tree of entries with an ID counter and flags. A copy deep-copies the
 * entries (holding their objects as they do) and has no informer. */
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
	/** The informer attaches and detaches itself; not counted. */
	GTreeInformer* getInformer () const { return informer; }
	void setInformer (GTreeInformer* value) { informer = value; }
	/** A new root for the object (the old one released, the counter 0). */
	void setRootObject (CmObject* object);
	/** Takes the other tree's root, counter and flags (the other is left
	 * without root), expands the root and posts change 1. */
	void adoptRoot (GTree& other);
	/** The root loses its children and its built mark. */
	void removeAllEntries ();
	int32 getFlags () const { return flags; }
	void setFlags (int32 value) { flags = value; }
	bool isModified () const { return (flags & kModified) != 0; }
	void setModified (bool state) { flags = state ? (flags | kModified) : (flags & ~kModified); }
	int32 getIdCounter () const { return idCounter; }
	void setIdCounter (int32 value) { idCounter = value; }
	/** Counts every change of which entries the tree holds and of the
	 * objects they stand for (an entry put in, taken out, a root replaced,
	 * an entry's object set): an index over the tree built at one count is
	 * still right while the count stays. Order and names do not count. */
	uint32 getStructureGeneration () const { return structureGeneration; }

	/** A new entry under parent: at position (>= 0), else sorted or at the
	 * end. The object is held as the tree flags say. Null on failure. */
	GTreeEntry* addEntry (GTreeEntry* parent, CmObject* object, const char16* name, int32 position = -1);
	GTreeEntry* addFolder (GTreeEntry* parent, const char16* name, int32 position = -1)
	{
		return addEntry (parent, nullptr, name, position);
	}
	GTreeEntry* addTextEntry (GTreeEntry* parent, const char16* name, int32 position = -1)
	{
		return addEntry (parent, nullptr, name, position);
	}
	/** Entries for objects the informer put into its model below the
	 * entry's object. */
	bool insertObjects (GTreeEntry* entry, CmContainer& objects);
	/** Puts an entry that was taken out back under a parent (its ID kept,
	 * the tree not marked modified); takes over the caller's reference. */
	bool insertEntry (GTreeEntry* parent, GTreeEntry* entry, int32 position = -1);
	/** Never the root; the parent must be an entry; the informer may veto
	 * (canRemove). */
	bool removeEntry (GTreeEntry* entry);
	/** Entries (GTreeEntry elements) of one parent, asked of the informer
	 * together. */
	bool removeEntries (CmContainer& entries);
	bool removeObject (CmObject* object);
	bool removeMatching (const CmObject* key);
	/** Moves an entry under target (at the end or sorted); refuses the root,
	 * a target inside the entry, an entry without parent entry and the
	 * informer's veto (canMove). A target refusing it puts it back. */
	bool moveEntry (GTreeEntry* entry, GTreeEntry* target);
	/** Moves entries of one parent under target (none of them, nor an
	 * ancestor of target). */
	bool moveEntries (CmContainer& entries, GTreeEntry* target);

	//--- Building from the informer
	/** Builds an unbuilt folder entry's children from the informer's list
	 * (once; an entry built without children is not asked again). */
	bool buildChildren (GTreeEntry* entry);
	/** Expanding builds the children first; false when it has none. */
	bool expandEntry (GTreeEntry* entry, bool expand);
	/** Drops the children and builds them anew (an expanded entry stays
	 * expanded). */
	bool rebuildChildren (GTreeEntry* entry);
	void buildAllChildren ();
	/** Expands (builds) the whole tree, or collapses all but the root. True. */
	bool expandAll (bool expand);
	/** Every built entry back to unbuilt and collapsed. */
	void resetBuiltChildren ();
	/** The opened mark of a folder viewer (children built when opening). */
	bool setOpened (GTreeEntry* entry, bool open);
	/** Whether the entry has children (folders only), asking the informer
	 * before building. */
	virtual bool hasChildEntries (GTreeEntry* entry, bool foldersOnly);

	/** The entry whose object is that very pointer. */
	GTreeEntry* findEntry (const CmObject* object) const;
	/** The first entry whose object isEqual the key. */
	GTreeEntry* findEntryMatching (const CmObject* key) const;
	GTreeEntry* findEntryById (int32 id) const;
	GTreeEntry* findEntryByID (int32 id) const { return findEntryById (id); }
	/** The parent entry of findEntryMatching (key). */
	GTreeEntry* findParentOfMatching (const CmObject* key) const;
	bool containsEqualObject (const CmObject* key) const;
	/** Appends every entry the predicate (bool (GTreeEntry*)) accepts, walk
	 * order; true when any was added. */
	template <class Predicate> bool collectEntries (Predicate predicate, std::vector<GTreeEntry*>& list) const;
	int32 countEntries (int32 filter) const;
	GTreeEntry* entryAt (int32 index, int32 filter) const;
	CmObject* objectAt (int32 index, int32 filter) const;
	int32 indexOfEntry (const GTreeEntry* entry, int32 filter) const;
	int32 indexOfObject (const CmObject* object, int32 filter) const;
	/** The entries selected in the informer's viewers. */
	bool collectSelectedEntries (CmContainer& list);
	/** The entry at the path of display names (separator between them):
	 * from the root (its name first) or below start (built unless noBuild). */
	GTreeEntry* findEntryByPath (const char16* path, char16 separator, GTreeEntry* start = nullptr,
	                             bool noBuild = false);
	/** The display names from below stopAt (null: the root) down to the
	 * entry, joined by the separator. */
	bool getEntryPath (GTreeEntry* entry, String& text, char16 separator, GTreeEntry* stopAt = nullptr);
	/** The name of an entry without object, else the informer's name. */
	const char16* getEntryName (GTreeEntry* entry) const;
	/** Every entry with an object and its ancestors. */
	void invalidateRowCounts ();

	//--- Drag and drop checks
	bool canDragEntry (GTreeEntry* entry, bool copy);
	bool canDropCopy (GTreeEntry* dragged, GTreeEntry* target);
	bool canDropMove (GTreeEntry* dragged, GTreeEntry* target);
	bool canAcceptObject (GTreeEntry* target, CmObject* object);

	/** The counter becomes the highest ID of any entry. */
	void updateIdCounter ();
	/** After loading: the counter as updateIdCounter sets it, and entries
	 * with an ID below 1 or one already used get a new one. */
	void repairIds ();
	/** Numbers the entries below the root anew, each entry's children
	 * consecutively before going down; keepTopLevel keeps the root's
	 * children's IDs. */
	void renumberEntries (bool keepTopLevel);
	/** Order of two siblings: the informer's for two entries with objects
	 * (turned round for a descending parent); else entries with children
	 * after those without, editable after not editable, then the names
	 * case-sensitively. */
	int32 compareEntries (const GTreeEntry* a, const GTreeEntry* b) const;
	/** The root's sort key to every entry, then every entry's children
	 * sorted. */
	void resortAll ();

private:
	friend class GTreeEntry;

	int32 flags = 0;
	int32 idCounter = 0;
	uint32 structureGeneration = 0;
	GTreeEntry* root = nullptr;
	GTreeInformer* informer = nullptr;
	bool loading = false; ///< set while load reads it

	bool readBinary (FArchive& archive);
	bool readAttributes (FAttributes& attributes);
	GTreeEntry* newEntry (CmObject* object, const char16* name);
	void replaceRoot (GTreeEntry* newRoot);
	/** Clears the folder flag of an entry whose object is no folder. */
	void applyFolderTest (GTreeEntry* entry, GTreeEntry* parent);
	/** Takes the child out (released); a following tree counts one already
	 * gone as removed. */
	bool removeChildOf (GTreeEntry* parent, GTreeEntry* child);
	/** Takes the entry out of its parent and under target; back when the
	 * target refuses it. */
	bool relink (GTreeEntry* entry, GTreeEntry* parent, GTreeEntry* target);
	bool canDrop (GTreeEntry* dragged, GTreeEntry* target);
};

/** A tree registered under a class name of its own. */
class GContainerTree : public GTree
{
	DECLARE_CMCLASS (GContainerTree, GTree)
public:
	using GTree::GTree;
	GContainerTree (const GContainerTree& other) = default;
};

/** Depth-first walk of a tree; a plain value, with an explicit stack of
 * parents (deep trees walk without recursion). Filter bits: 0x2 folders
 * (flag 0x200) only, 0x4 entries with an object only, 0x8 into children,
 * 0x10 into expanded entries only, 0x20 ask the informer (a refused entry
 * is skipped with everything below it). 9: every entry; 12: every entry
 * with an object; 1: one level. */
class GTreeIterator
{
public:
	enum Filter : int32
	{
		kFolders = 0x2,
		kObjects = 0x4,
		kDeep = 0x8,
		kExpandedOnly = 0x10,
		kAskInformer = 0x20,
		kAll = 9,
		kAllObjects = 12,
	};

	/** Starts at the root itself. */
	GTreeIterator (const GTree& tree, int32 filter);
	/** Starts at the first child of entry; entry itself is not returned. */
	GTreeIterator (const GTreeEntry* entry, int32 filter);
	GTreeIterator (const GTree& tree, const GTreeEntry* entry, int32 filter);

	/** The current entry, then advances; null at the end. */
	GTreeEntry* next ();
	bool atEnd () const { return current == nullptr; }
	/** The number of parents above the current entry (0: start level). */
	int32 getDepth () const { return int32 (stack.size ()); }
	void first ();
	/** The current entry, then steps back; null at the end. */
	GTreeEntry* previous ();
	/** Stands on the last entry of the walk. */
	void last ();

private:
	GTreeEntry* start = nullptr;
	GTreeEntry* current = nullptr;
	GTreeInformer* informer = nullptr;
	int32 filter = 0;
	bool startAtChildren = false;
	std::vector<GTreeEntry*> stack;

	bool accepts (GTreeEntry* entry) const;
	bool informerAccepts (GTreeEntry* entry) const;
	bool descends (GTreeEntry* entry) const;
	GTreeEntry* advance (GTreeEntry* entry);
	GTreeEntry* retreat (GTreeEntry* entry);
	GTreeEntry* lastBelow (GTreeEntry* entry);
	void skipRejected ();
	void skipRejectedBackwards ();
};

template <class Predicate> bool GTree::collectEntries (Predicate predicate, std::vector<GTreeEntry*>& list) const
{
	const size_t before = list.size ();
	GTreeIterator walk (*this, GTreeIterator::kAll);
	while (GTreeEntry* entry = walk.next ())
		if (predicate (entry))
			list.push_back (entry);
	return list.size () > before;
}
