// MListNode: the data node that keeps its child events in one intrusive
// doubly linked list sorted by start, with a coarse seek index and named
// alternative contents (versions). MListAccessor is its cursor.
#pragma once

#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "objects/cmarray.h"
#include "objects/cmilinkedlist.h"

#include <memory>
#include <unordered_map>
#include <vector>

class MEditMethods;
class MListAccessor;
class MStartBlocks;

/** One stored alternative content of a list node: its events (released with
 * the version), its name and its number (the count of versions at its
 * creation plus 1). Not persistent. A copy clones the events: the intrusive
 * links of one event serve one list only. */
class MListNodeVersion : public CmObject
{
	DECLARE_CMCLASS (MListNodeVersion, CmObject)
public:
	MListNodeVersion (const char16* name = nullptr, int32 number = 0);
	MListNodeVersion (const MListNodeVersion& other);
	MListNodeVersion& operator= (const MListNodeVersion&) = delete;

	CmIDLinkedList events;
	FString name;
	int32 number = 0;
};

/** Children ascend by start; among equal starts the order mode of the new
 * event decides (priority, vertical value or arrival). The child list
 * borrows its events while the node lives and releases every one when the
 * node goes: a node effectively owns its children.
 *
 * Changes of the children go through write accessors (the model lock held
 * exclusively); childAt reads through a read accessor. Main thread. */
class MListNode : public MDataNode
{
	DECLARE_CMCLASS (MListNode, MDataNode)
public:
	/** Every kSeekStep-th child (positions 0, 200, ...) is in the seek index. */
	static constexpr int32 kSeekStep = 200;

	explicit MListNode (const char16* name = nullptr);
	/** A copy of the source: with edit methods they copy the children and
	 * versions, else every child is cloned. Not attached to any root. */
	MListNode (const MListNode& source, MEditMethods* editMethods);
	MListNode (const MListNode& source) : MListNode (source, nullptr) {}
	~MListNode () override;

	/** The data node's form, int32 count and the children as object records. */
	bool store (FArchive& archive) override;
	/** Appends the stored children in stored order (no sorting). Children
	 * that cannot be read, or that are already linked elsewhere, are skipped. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	int32 countChildren () const override { return children.size (); }
	MEvent* childAt (int32 index) const override;
	MAccessor* newAccessor (uint32 mode) override;
	bool removeChild (MEvent* event) override;
	bool insertChild (MEvent* event) override;
	void setRoot (MRootLink* newRoot) override;
	void attachChildrenToRoot () override;
	bool mayHoldTracks () const override { return !leafChildrenOnly; }

	virtual int32 countVersions () const { return versions.size (); }
	virtual const char16* getVersionName (int32 index) const;
	/** A new version (copying the current children when withContent and edit
	 * methods are given); answers its index. */
	virtual int32 addVersion (const char16* versionName, bool withContent, MEditMethods* editMethods);
	virtual bool removeVersion (int32 index);
	/** Exchanges the children and the name with the version's; activating it
	 * again switches back. */
	virtual bool activateVersion (int32 index);

	/** Releases every child without any bookkeeping. */
	void deleteAllChildren ();
	const CmIDLinkedList& getChildren () const { return children; }
	bool isSeekIndexStale () const { return (flags & kSeekIndexStale) != 0; }
	int32 countSeekIndex () const { return seekIndex.size (); }
	/** Whether event is one of this node's children (constant time). */
	bool holds (MEvent* event) const;
	/** From now on the children's stored starts count from the offsets of
	 * blocks of neighbours (MStartBlocks), so that a time inserted moves the
	 * children after it by the later blocks' offsets: for lists whose
	 * events keep their starts relative (markers). Nothing a reader sees
	 * changes. Not copied with the node. With exactShifts a shift gives
	 * every start the bits moving each event gives
	 * (MStartBlocks::keepShiftsExact). */
	void keepStartsInBlocks (bool exactShifts = false);
	/** The blocks while every child is in one, else null. */
	MStartBlocks* getStartBlocks () const override;

	static FUnknown* create () { return new MListNode; }

protected:
	void markIndexStale ();
	void rebuildSeekIndex ();
	/** Where the sorted insertion walk of event may begin: the last child
	 * starting at or before it (null: start at the first child). */
	MEvent* findWalkStart (MEvent* event);
	void forgetInInsertionIndex (MEvent* event);
	void copyChildrenFrom (const CmIDLinkedList& source, CmIDLinkedList& target, MEditMethods* editMethods,
	                       MRootLink* sourceRoot);
	void adoptChildren ();
	void releaseChildren (CmIDLinkedList& list);
	bool takeLoadedChild (CmObject* object);
	/** The blocks told of a child linked (after) or unlinked (before). */
	void childLinked (MEvent* event);
	void childUnlinking (MEvent* event);
	/** Appends an event known to be loose (see MEventRecords::isLooseEvent). */
	void linkLoadedChild (MEvent* event);
	/** Hands visit every child of the node (a list node as the keeper of
	 * its loaded events, FArchive::readKeptObjects). */
	static void visitLinkedChildren (CmObject* node, void (*visit) (void*, CmObject*), void* context);

	CmIDLinkedList children;
	CmArray versions {0, 10};
	CmArray seekIndex {0, 10};

	// A private sample of the children in list order that lets an insertion
	// find its place in a long list without walking it: entries stay valid
	// while their events are children (removal takes them out) and are
	// resampled once a walk from one of them grows long.
	std::vector<MEvent*> insertionIndex;
	// Where each entry stands in it, so that a removal finds its entry
	// without a search whatever the starts.
	std::unordered_map<MEvent*, int32> insertionPositions;
	bool insertionIndexValid = false;
	// Every child was loaded and answers isRootLeaf: attaching the list to a
	// root (or taking it off) has nothing to do for them. Set by load only
	// when it linked events; any child linked since or children exchanged
	// clear it (removals keep it: the answer is the class's).
	bool leafChildrenOnly = false;
	std::unique_ptr<MStartBlocks> startBlocks;

	friend class MListAccessor;
};

/** The cursor over a list node: walks, seeks, counts, indexes, inserts and
 * removes, through an optional filter. Holds the node's access in its mode
 * for its lifetime. */
class MListAccessor : public MAccessor
{
	DECLARE_CMCLASS (MListAccessor, MAccessor)
public:
	MListAccessor (MListNode* node, uint32 mode);
	/** Mode, filter, node and position; enters the same access. */
	MListAccessor (const MListAccessor& other);
	~MListAccessor () override;

	bool isDone () const override { return currentEvent == nullptr; }
	MEvent* next () override;
	MEvent* previous () override;
	MEvent* current () const override { return currentEvent; }
	void setCurrent (MEvent* event) override { currentEvent = event; }
	void first () override;
	void last () override;
	/** Starts from the seek index entry at or before the time when the index
	 * has two entries or more and the time is above 0, then seeks as the
	 * base does. */
	void seek (double time) override;
	bool removeCurrent () override;
	bool remove (MEvent* event) override;
	bool insert (MEvent* event) override;
	MEvent* followerOf (MEvent* event) const override;
	bool insertBeside (MEvent* follower, MEvent* event) override;
	bool containsEqual (MEvent* event) const override;
	int32 indexOf (MEvent* event) const override;
	MEvent* at (int32 index) const override;
	int32 count () const override;
	bool removeAll () override;
	/** Sorted insertion; false when the event is in a list already. */
	virtual bool insertSorted (MEvent* event);

	MListNode* getNode () const { return node; }

private:
	MEvent* acceptedFrom (MEvent* event, bool forwards) const;

	MListNode* node;
	MEvent* currentEvent = nullptr;
};
