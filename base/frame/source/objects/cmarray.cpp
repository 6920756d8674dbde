/*
 * Keeps object pointers in one block of slots that grows on demand, and retains or releases each
 * element through the container's hooks as it enters or leaves. Growing comes before any change to
 * the elements, so a refused call leaves them as they were. The sorted operations share one binary
 * search and rely on the elements already being in ascending order of compare. In an archive the
 * growth step comes first, followed by what CmContainer stores, and load reads them in that order.
 */
#include "objects/cmarray.h"

#include "storage/farchive.h"
#include "storage/fstream.h"

#include <algorithm>
#include <vector>

DEFINE_FCLASS (CmArray, &CmContainer::metaClass, 0);

CmArray::CmArray (int32 capacity, int32 delta) : slots (capacity, delta) {}

CmArray::CmArray (const CmArray& other) : CmContainer (other), slots (other.slots.capacity, other.slots.delta)
{
	copyFrom (other);
}

CmArray::CmArray (const CmContainer& other) : slots (other.size (), 10)
{
	copyFrom (other);
}

CmArray& CmArray::operator= (const CmArray& other)
{
	// Without this test removeAll would empty the very array that is about to be copied.
	if (&other == this)
		return *this;
	removeAll ();
	slots.reset (other.slots.capacity, other.slots.delta);
	copyFrom (other);
	return *this;
}

CmArray::~CmArray ()
{
	slots.releaseAll (*this);
}

bool CmArray::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	// A negative step, which load uses to make the slots double, is stored as 10.
	if (!stream || !stream->writeInt32 (slots.delta < 0 ? 10 : slots.delta))
		return false;
	return CmContainer::store (archive);
}

bool CmArray::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	int32 step = 10;
	if (!stream || !stream->readInt32 (step))
		return false;
	// The stored step never sizes an allocation: it is used while loading
	// only when the stream holds that many elements (each takes 4 bytes at
	// least); otherwise, and for a fixed-size array (full when stored), the
	// slots double as elements arrive. The stored step stays afterwards.
	const int64 left = streamBytesLeft (*stream);
	// With 400 bytes left a step of up to 100 is used; with 20 bytes left the floor still allows
	// 10. A negative byte count rules the step out.
	const bool fits = step > 0 && left >= 0 && step <= std::max<int64> (10, left / 4);
	slots.delta = fits ? step : -1;
	bool loaded = CmContainer::load (archive);
	slots.delta = step;
	return loaded;
}

bool CmArray::add (CmObject* element)
{
	if (!element || !slots.makeRoom (*this))
		return false;
	slots.slots[slots.size++] = element;
	retainElement (element);
	return true;
}

CmIterator* CmArray::newIterator () const
{
	return new CmArrayIterator (*this);
}

bool CmArray::insertAt (int32 index, CmObject* element)
{
	// An index equal to the size is allowed and appends. The room is made last, so a bad index
	// does not grow the block.
	if (!element || index < 0 || index > slots.size || !slots.makeRoom (*this))
		return false;
	slots.insertAt (index, element);
	retainElement (element);
	return true;
}

bool CmArray::replaceAt (int32 index, CmObject* element)
{
	if (!element || index < 0 || index >= slots.size)
		return false;
	CmObject* old = slots.slots[index];
	slots.slots[index] = element;
	// Retained before the old one is released: if both are the same object, releasing first could
	// drop its last reference.
	retainElement (element);
	releaseElement (old);
	return true;
}

bool CmArray::swap (int32 i, int32 j)
{
	if (i < 0 || j < 0 || i >= size () || j >= size ())
		return false;
	std::swap (slots.slots[i], slots.slots[j]);
	return true;
}

bool CmArray::insertSorted (CmObject* element)
{
	if (!element)
		return false;
	if (slots.size == 0)
		return add (element);
	// A high of -1 is outside the valid range and stands for the whole array.
	return insertAt (findInsertPosition (element, 0, -1), element);
}

// Finds the index at which object keeps the order; low and high only narrow the search. Equal
// elements are passed: in 10 20 20 30 another 20 goes to index 3. A match with the first element
// alone returns 0 when low is 0, so another 10 goes in front.
int32 CmArray::findInsertPosition (CmObject* object, int32 low, int32 high) const
{
	const int32 n = slots.size;
	CmObject* const* e = slots.slots;
	if (!object)
		return -1;
	if (n == 0)
		return 0;
	// Any high outside 1 to n - 1 means no bound, 0 included.
	if (!(high > 0 && high < n))
		high = n - 1;
	low = std::clamp (low, 0, n - 1);
	if (high == n - 1 && object->compare (e[n - 1]) >= 0)
		return n;
	if (low == 0 && object->compare (e[0]) <= 0)
		return 0;

	int32 middle = (low + high) >> 1;
	while (low <= high)
	{
		middle = (low + high) >> 1;
		int32 result = object->compare (e[middle]);
		if (result == 0)
			break;
		if (result > 0)
			low = middle + 1;
		else
			high = middle - 1;
	}
	// Without a match high ends at low - 1, so middle is the slot before the gap, or -1 at the
	// front, which is raised to 0 below.
	if (high < low)
		middle = (low + high) >> 1;

	int32 position = std::max (middle, 0);
	while (position < n && object->compare (e[position]) >= 0)
		position++;
	return position;
}

void CmArray::sort ()
{
	// Only pointers move, so no reference changes. Elements that compare equal may change their
	// order.
	if (slots.size > 1)
		std::sort (slots.slots, slots.slots + slots.size,
		           [] (CmObject* a, CmObject* b) { return a->compare (b) < 0; });
}

// Merges in place; both arrays must already be sorted.
bool CmArray::addAllSorted (const CmArray& other)
{
	const int32 n = other.slots.size;
	if (n == 0)
		return true;
	if (&other == this)
		return false; // the merge reads other while this moves under it
	const int32 oldSize = slots.size;
	if (slots.capacity < oldSize + n && !setCapacity (oldSize + n))
		return false;
	// Fetched after setCapacity, which may move the block.
	CmObject** e = slots.slots;
	CmObject* const* o = other.slots.slots;

	if (oldSize == 0 || o[0]->compare (e[oldSize - 1]) >= 0)
	{
		std::copy (o, o + n, e + oldSize);
	}
	else if (o[n - 1]->compare (e[0]) <= 0)
	{
		// Copied from the back because the source and target ranges may overlap.
		std::copy_backward (e, e + oldSize, e + oldSize + n);
		std::copy (o, o + n, e);
	}
	else
	{
		// Insertion positions in the array as it is before the merge, found
		// alternately from other's front and back with narrowing bounds.
		std::vector<int32> position (n);
		int32 low = 0;
		int32 high = oldSize - 1;
		for (int32 front = 0, back = n - 1, turn = 0; front <= back; turn ^= 1)
		{
			if (turn == 0)
			{
				int32 p = position[front] = findInsertPosition (o[front], low, high);
				// Later front elements belong at p or after it, so the search may start at the
				// element just before p.
				if (p > low && p - 1 <= high)
					low = p - 1;
				front++;
			}
			else
			{
				int32 p = position[back] = findInsertPosition (o[back], low, high);
				if (p < high)
					high = p;
				back--;
			}
		}
		// Positions must not fall: with an inconsistent compare they could,
		// and the moves below would then lose elements.
		for (int32 i = 1; i < n; i++)
			position[i] = std::max (position[i], position[i - 1]);

		// Working from the back, each old element moves once, by the number of new ones before it.
		// Merging 20 40 into 10 30 gives positions 1 and 2: 40 goes to slot 3, 30 moves to slot 2,
		// and 20 takes slot 1.
		for (int32 i = n - 1; i >= 0; i--)
		{
			int32 end = i == n - 1 ? oldSize : position[i + 1];
			std::copy_backward (e + position[i], e + end, e + end + i + 1);
			e[position[i] + i] = o[i];
		}
	}
	for (int32 i = 0; i < n; i++)
		retainElement (o[i]);
	// Set last, because findInsertPosition takes the size as the extent of the old array during
	// the merge.
	slots.size = oldSize + n;
	return true;
}

CmArrayIterator::CmArrayIterator (const CmArray& array) : CmSlotIterator (array.slots) {}
