// MAccessor: the cursor over the children of a data node. It walks forwards
// and backwards through an optional event filter, seeks by time, counts,
// indexes, inserts and removes, and holds the root's model lock in its mode
// for as long as it lives.
#pragma once

#include "objects/cmobject.h"

class MDataNode;
class MEvent;
class MEventFilter;

/** Modes: 0 read (model lock shared), 1 write (exclusive; the node's change
 * is posted when the accessor goes), 2 and above no locking. Accessors are
 * short-lived: made, used and released in one operation. A thread that holds
 * a read accessor must not make a write accessor on the same root (shared
 * access is never upgraded).
 *
 * The base holds no node and takes no lock; node kinds derive their own
 * accessor (MListAccessor, MArrayAccessor). Main thread. */
class MAccessor : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (MAccessor, CmObject)
public:
	enum Mode : uint32
	{
		kRead = 0,
		kWrite = 1,
		kUnlocked = 2,
	};

	explicit MAccessor (uint32 mode) : accessMode (mode) {}
	MAccessor (const MAccessor& other) : CmObject (other), accessMode (other.accessMode), filter (other.filter) {}
	MAccessor& operator= (const MAccessor&) = delete;

	virtual bool isDone () const { return true; }
	/** The current element, then moves on to the following accepted one. */
	virtual MEvent* next () { return nullptr; }
	virtual MEvent* previous () { return nullptr; }
	virtual MEvent* current () const { return nullptr; }
	virtual void setCurrent (MEvent* event) {}
	virtual void first () {}
	virtual void last () {}
	/** Stands on an element starting at time, else on the last one starting
	 * before it, else on the first (time in the node's domain). */
	virtual void seek (double time);
	/** The element nearest to time; a tie goes to the earlier one. */
	virtual MEvent* findNearest (double time);
	virtual bool removeCurrent () { return true; }
	virtual bool remove (MEvent* event) { return true; }
	virtual bool insert (MEvent* event) { return true; }
	/** The child that follows the event (null when it is the last or not a
	 * child): what an undo puts it back before. */
	virtual MEvent* followerOf (MEvent* event) const { return nullptr; }
	/** Puts the event back before its former follower (at the end for null)
	 * when that keeps the order of the node, else where insert puts it. An
	 * undo so restores the place among children of equal start. */
	virtual bool insertBeside (MEvent* follower, MEvent* event) { return insert (event); }
	virtual bool containsEqual (MEvent* event) const { return false; }
	virtual int32 indexOf (MEvent* event) const { return -1; }
	virtual MEvent* at (int32 index) const { return nullptr; }
	virtual int32 count () const { return 0; }
	virtual bool removeAll () { return false; }
	/** Stores the filter (borrowed; null accepts all), then first (). */
	virtual void setFilter (const MEventFilter* newFilter);
	virtual const MEventFilter* getFilter () const { return filter; }

	uint32 getMode () const { return accessMode; }
	bool accepts (MEvent* event) const;

protected:
	/** Node-bound accessors enter the node's access in modes 0 and 1 when
	 * they are made and leave it when they go; a write accessor then posts
	 * the node's change when it has change bits. */
	void enterAccess (MDataNode* node) const;
	void leaveAccess (MDataNode* node) const;

	uint32 accessMode;
	const MEventFilter* filter = nullptr;
};
