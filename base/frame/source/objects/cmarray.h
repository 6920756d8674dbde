// CmArray: the most used container, an array of element pointers with
// direct indexed access, sorted insertion and sorting by the elements' own
// order; CmArrayIterator walks it by index.
#pragma once

#include "objects/cmcontainer.h"
#include "objects/objectslots.h"

#include <typeinfo>

/** Array of element pointers that grows by a step: a positive step adds
 * that many slots when full, -1 doubles (10 from none), 0 refuses to grow.
 * count () answers the capacity, size () the number of elements. The same
 * object may be held more than once (and is then released once per slot).
 * The array's own searches ask the element: element->isEqual (key). */
class CmArray : public CmContainer
{
	DECLARE_CMCLASS (CmArray, CmContainer)
public:
	explicit CmArray (int32 capacity = 0, int32 delta = 10);
	CmArray (const CmArray& other);
	/** Step 10, capacity for other's elements, then copyFrom. */
	explicit CmArray (const CmContainer& other);
	CmArray& operator= (const CmArray& other);
	~CmArray () override;

	int32 count () const override { return slots.capacity; }
	int32 size () const override { return slots.size; }
	bool isEmpty () const override { return slots.size == 0; }
	bool add (CmObject* element) override;
	bool remove (CmObject* element) override { return removeAt (indexOf (element)); }
	bool removeCurrent (CmIterator& iterator) override { return removeAt (indexOfCurrent (iterator)); }
	bool removeAt (int32 index) override { return slots.removeAt (index, *this); }
	/** Keeps the capacity and the slots for reuse. */
	void removeAll () override { slots.releaseAll (*this); }
	CmObject* at (int32 index) const override { return slots.at (index); }
	CmObject* find (CmObject* key) const override { return at (indexOfEqual (key)); }
	bool containsEqual (CmObject* key) const override { return indexOfEqual (key) >= 0; }
	bool contains (CmObject* element) const override { return indexOf (element) >= 0; }
	int32 countEqual (CmObject* key) const override { return slots.countEqual (key); }
	CmIterator* newIterator () const override;

	/** int32 growth step (doubling written as 10), then the container body.
	 * Loading takes the stored step; a fixed-size array grows while it loads. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

	int32 indexOf (CmObject* element) const { return slots.indexOf (element); }
	int32 indexOfEqual (CmObject* key) const override { return slots.indexOfEqual (key); }
	int32 indexOfCurrent (CmIterator& iterator) const { return indexOf (iterator.current ()); }
	/** 0..size (size appends); grows like add. */
	bool insertAt (int32 index, CmObject* element);
	/** Releases the old element as the mode says, stores and retains the new one. */
	bool replaceAt (int32 index, CmObject* element);
	/** Exchanges two elements; no reference changes. */
	bool swap (int32 i, int32 j);
	/** 0 empties and frees the slots; less than size releases the elements
	 * from n on; false when the slots cannot be had. */
	bool setCapacity (int32 n) { return slots.setCapacity (n, *this); }
	int32 getDelta () const { return slots.delta; }
	/** Inserts at findInsertPosition (element, 0, -1); the array must be sorted. */
	bool insertSorted (CmObject* element);
	/** Where a sorted array takes object: behind all equal elements, except
	 * that one equal to the first (and below the last) goes first. high
	 * outside 1..size-1 means size-1. -1 for null. */
	int32 findInsertPosition (CmObject* object, int32 low, int32 high) const;
	/** Ascending by compare; not stable. */
	void sort ();
	/** Merges another array sorted by compare into this sorted array. */
	bool addAllSorted (const CmArray& other);

	/** The slots themselves, for plain index loops. */
	CmObject* const* elements () const { return slots.slots; }

	/** release for an owner whose array holds elements mostly of exactly
	 * class T: when the owner held the last reference, the elements of that
	 * class are released without virtual calls (see CmObject::releaseExact),
	 * others as release would, and a plain CmArray is freed the same way. */
	template <class T> void releaseKnown ()
	{
		if (dropReference () != 0)
			return;
		if (releasesElements ())
			slots.releaseEach ([] (CmObject* element) {
				if (element && typeid (*element) == typeid (T))
					releaseExact (static_cast<T*> (element));
				else if (element)
					element->release ();
			});
		if (typeid (*this) == typeid (CmArray))
			destroyExact (this);
		else
			delete this;
	}

protected:
	ObjectSlots slots;

	friend class CmArrayIterator;
};

class CmArrayIterator : public CmSlotIterator
{
public:
	explicit CmArrayIterator (const CmArray& array);
};
