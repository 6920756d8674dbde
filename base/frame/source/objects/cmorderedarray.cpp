/*
 * Keeps element pointers sorted by compare so that lookup and insertion can use binary search. add
 * makes room, asks insertionIndex for the place, shifts the element in and retains it; both remove
 * methods start from findIndex and let removeAt finish. The searches rely on the order, so sort
 * has to run after elements change in a way that affects compare.
 */
#include "objects/cmorderedarray.h"

#include <algorithm>

DEFINE_FCLASS (CmOrderedArray, &CmContainer::metaClass, 0);

CmOrderedArray::CmOrderedArray (int32 capacity, int32 growBy) : slots (capacity, growBy) {}

CmOrderedArray::CmOrderedArray (const CmOrderedArray& other)
: CmContainer (other), slots (other.slots.capacity, other.slots.delta)
{
	copyFrom (other);
}

CmOrderedArray::CmOrderedArray (const CmContainer& other) : slots (other.size (), 10)
{
	copyFrom (other);
}

CmOrderedArray& CmOrderedArray::operator= (const CmOrderedArray& other)
{
	assign (other);
	return *this;
}

CmOrderedArray::~CmOrderedArray ()
{
	slots.releaseAll (*this);
}

void CmOrderedArray::assign (const CmOrderedArray& other)
{
	// removeAll would otherwise empty the very array that is to be copied.
	if (&other == this)
		return;
	removeAll ();
	slots.reset (other.slots.capacity, other.slots.delta);
	copyFrom (other);
}

bool CmOrderedArray::add (CmObject* element)
{
	if (!element || !slots.makeRoom (*this))
		return false;
	// Comes after makeRoom because insertionIndex answers -1 for a full array.
	int32 index = insertionIndex (element);
	if (index < 0)
		return false;
	slots.insertAt (index, element);
	retainElement (element);
	return true;
}

int32 CmOrderedArray::insertionIndex (CmObject* element) const
{
	const int32 n = slots.size;
	CmObject* const* e = slots.slots;
	if (!element || n == slots.capacity)
		return -1;
	if (n == 0 || element->compare (e[0]) < 0)
		return 0;
	if (element->compare (e[n - 1]) >= 0)
		return n;

	int32 low = 0;
	int32 high = n - 1;
	int32 middle = (low + high) / 2;
	while (low <= high)
	{
		middle = (low + high) / 2;
		int32 result = e[middle]->compare (element);
		if (result == 0)
			break;
		if (result < 0)
			low = middle + 1;
		else
			high = middle - 1;
	}
	// The search can end on a larger element, whose place the new one then takes. Otherwise it
	// goes past the equal run: 3 into 1, 3, 3, 5 stops at index 1 and moves on to 3.
	if (element->compare (e[middle]) < 0)
		return middle;
	int32 index = middle + 1;
	while (index < n && element->compare (e[index]) >= 0)
		index++;
	return index;
}

int32 CmOrderedArray::findIndex (CmObject* key) const
{
	const int32 n = slots.size;
	CmObject* const* e = slots.slots;
	if (n == 0 || !key)
		return -1;
	if (n <= 2)
	{
		for (int32 i = 0; i < n; i++)
			if (e[i]->isEqual (key))
				return i;
		return -1;
	}
	int32 low = 0;
	int32 high = n - 1;
	while (low <= high)
	{
		int32 middle = (low + high) / 2;
		int32 result = e[middle]->compare (key);
		if (result < 0)
			low = middle + 1;
		else if (result > 0)
			high = middle - 1;
		else
		{
			// The search may hit the middle of a run: for 3 in 1, 3, 3, 3, 5 it hits index 2 and
			// steps back to 1.
			while (middle > 0 && e[middle - 1]->compare (key) == 0)
				middle--;
			return middle;
		}
	}
	return -1;
}

bool CmOrderedArray::remove (CmObject* element)
{
	int32 start = findIndex (element);
	// A start of -1 fails the condition before a slot is read.
	for (int32 i = start; start >= 0 && i < slots.size; i++)
		if (slots.slots[i]->isEqual (element))
			return removeAt (i);
	return false;
}

bool CmOrderedArray::removeObject (CmObject* element)
{
	int32 start = findIndex (element);
	for (int32 i = start; start >= 0 && i < slots.size; i++)
		if (slots.slots[i] == element)
			return removeAt (i);
	return false;
}

CmIterator* CmOrderedArray::newIterator () const
{
	return new CmOrderedArrayIterator (*this);
}

void CmOrderedArray::sort ()
{
	if (slots.size > 1)
		std::sort (slots.slots, slots.slots + slots.size,
		           [] (CmObject* a, CmObject* b) { return a->compare (b) < 0; });
}
