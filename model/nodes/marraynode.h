// MArrayNode: the data node that keeps its children in an array sorted by
// start (MEventArray): positional access in constant time and binary search,
// at the cost of shifting the array on insertion. MArrayAccessor is its cursor.
#pragma once

#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "objects/cmilinkedlist.h"
#include "objects/cmorderedarray.h"

#include <memory>

class MEditMethods;
class MStartBlocks;

/** Events sorted by start (equal starts in arrival order), also linked
 * through their own links in the same order. Capacity 0 at construction,
 * growth step 10. An event the array holds must not be added again. */
class MEventArray : public CmOrderedArray
{
	DECLARE_CMCLASS (MEventArray, CmOrderedArray)
public:
	/** Empty and borrowing. */
	MEventArray ();
	/** Owning: a clone of every MEvent of the container, in its order. */
	explicit MEventArray (const CmContainer& container);
	/** The source's mode; a clone of every element (owned when the source borrows). */
	MEventArray (const MEventArray& other);
	~MEventArray () override;

	/** int32 count, then the events as object records. */
	bool store (FArchive& archive) override;
	/** Replaces the content with the stored events in stored order (no
	 * sorting); the count is checked against the stream first. A borrowing
	 * array owns what it loads. */
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	/** Sorted insertion behind every element starting at the same time or earlier. */
	bool add (CmObject* element) override;
	bool removeAt (int32 index) override;
	void removeAll () override;

	MEvent* eventAt (int32 index) const;
	/** Appends at the end without sorting (loading); false when it cannot grow. */
	bool append (MEvent* event);
	/** Puts the event right before follower (at the end for null) when the
	 * start order allows it; false (nothing done) otherwise. */
	bool insertBefore (MEvent* follower, MEvent* event);
	/** Position of this very event (binary search by start, then its run); -1 when absent. */
	int32 positionOf (MEvent* event) const;
	/** From now on the events' stored starts count from the offsets of
	 * blocks of neighbours along the links (MStartBlocks), as a list node
	 * keeps them (MListNode::keepStartsInBlocks): for arrays whose events
	 * keep their starts relative (tempo changes). Nothing a reader sees
	 * changes. Not copied with the array. exactShifts as there. */
	void keepStartsInBlocks (bool exactShifts = false);
	/** The blocks while every event is in one, else null. */
	MStartBlocks* getStartBlocks () const;

	CmIDLinkedList links;

	static FUnknown* create () { return new MEventArray; }

private:
	bool takeLoaded (MEvent* event);
	/** The event now stands between its links; it is about to leave them. */
	void linked (MEvent* event);
	void unlinking (MEvent* event);

	std::unique_ptr<MStartBlocks> startBlocks;
};

class MArrayNode : public MDataNode
{
	DECLARE_CMCLASS (MArrayNode, MDataNode)
public:
	explicit MArrayNode (const char16* name = nullptr) : MDataNode (name) {}
	/** With edit methods they copy the events, else every event is cloned. */
	MArrayNode (const MArrayNode& source, MEditMethods* editMethods);
	MArrayNode (const MArrayNode& source) : MArrayNode (source, nullptr) {}
	~MArrayNode () override;

	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	int32 countChildren () const override { return events.size (); }
	/** Holds the model lock shared for the lookup only. */
	MEvent* childAt (int32 index) const override;
	MAccessor* newAccessor (uint32 mode) override;
	bool removeChild (MEvent* event) override;
	bool insertChild (MEvent* event) override;

	const MEventArray& getEvents () const { return events; }
	MStartBlocks* getStartBlocks () const override { return events.getStartBlocks (); }

	static FUnknown* create () { return new MArrayNode; }

protected:
	void adoptEvents ();

	MEventArray events;

	friend class MArrayAccessor;
};

class MArrayAccessor : public MAccessor
{
	DECLARE_CMCLASS (MArrayAccessor, MAccessor)
public:
	MArrayAccessor (MArrayNode* node, uint32 mode);
	MArrayAccessor (const MArrayAccessor& other);
	~MArrayAccessor () override;

	bool isDone () const override;
	MEvent* next () override;
	MEvent* previous () override;
	MEvent* current () const override;
	void setCurrent (MEvent* event) override;
	void first () override;
	void last () override;
	/** Binary search by start from three elements on (the filter is not
	 * consulted); the general seek for two. */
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

	/** Sets the position without range check or filter. */
	void setIndex (int32 newIndex) { index = newIndex; }
	int32 getIndex () const { return index; }

private:
	bool removeAtIndex (int32 position);

	MArrayNode* node;
	int32 index;
};
