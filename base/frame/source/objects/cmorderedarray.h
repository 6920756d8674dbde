// CmOrderedArray: an array of element pointers kept sorted by the elements'
// own order (compare), with logarithmic lookup by value.
#pragma once

#include "objects/cmcontainer.h"
#include "objects/objectslots.h"

/** Sorted array; equal elements stand in a contiguous run in insertion
 * order. Grows like CmArray (step, -1 doubles, 0 fixed); never shrinks by
 * itself. count () answers the capacity, size () the number of elements. */
class CmOrderedArray : public CmContainer
{
	DECLARE_CMCLASS (CmOrderedArray, CmContainer)
public:
	explicit CmOrderedArray (int32 capacity = 0, int32 growBy = 10);
	CmOrderedArray (const CmOrderedArray& other);
	explicit CmOrderedArray (const CmContainer& other);
	CmOrderedArray& operator= (const CmOrderedArray& other);
	~CmOrderedArray () override;

	int32 count () const override { return slots.capacity; }
	int32 size () const override { return slots.size; }
	bool isEmpty () const override { return slots.size == 0; }
	/** Sorted insertion behind every element equal to it. */
	bool add (CmObject* element) override;
	/** The first element of element's run (by compare) that isEqual to it. */
	bool remove (CmObject* element) override;
	bool removeCurrent (CmIterator& iterator) override { return removeAt (indexOfCurrent (iterator)); }
	bool removeAt (int32 index) override { return slots.removeAt (index, *this); }
	/** Keeps the capacity. */
	void removeAll () override { slots.releaseAll (*this); }
	CmObject* at (int32 index) const override { return slots.at (index); }
	/** The elements in order (size () of them; null when empty). */
	CmObject* const* elements () const { return slots.slots; }
	CmObject* find (CmObject* key) const override { return at (findIndex (key)); }
	bool containsEqual (CmObject* key) const override { return findIndex (key) >= 0; }
	int32 countEqual (CmObject* key) const override { return slots.countEqual (key); }
	CmIterator* newIterator () const override;

	/** First index of the run equal to key (binary search by compare; a
	 * linear isEqual test for two elements or fewer); -1 when none. */
	int32 findIndex (CmObject* key) const;
	/** Where add would insert; -1 for null or a full array. */
	int32 insertionIndex (CmObject* element) const;
	/** Removes this very object, searched from findIndex (element) on. */
	bool removeObject (CmObject* element);
	int32 indexOfCurrent (CmIterator& iterator) const { return slots.indexOf (iterator.current ()); }
	bool setCapacity (int32 capacity) { return slots.setCapacity (capacity, *this); }
	/** Re-sorts after elements changed their order (not stable). */
	void sort ();
	/** removeAll, the other's step and capacity, then copyFrom; nothing for itself. */
	void assign (const CmOrderedArray& other);

protected:
	ObjectSlots slots;

	friend class CmOrderedArrayIterator;
};

class CmOrderedArrayIterator : public CmSlotIterator
{
public:
	explicit CmOrderedArrayIterator (const CmOrderedArray& array) : CmSlotIterator (array.slots) {}
};
