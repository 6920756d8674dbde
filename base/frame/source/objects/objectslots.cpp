#include "objects/objectslots.h"

#include "core/fsmallobjectpool.h"
#include "objects/cmcontainer.h"
#include "objects/cmobject.h"

#include <cstring>
#include <new>

// Slot blocks come from the small-object pool (up to its largest class, 32
// slots; larger ones from the C allocator through it): attribute sets and
// small lists are made and freed by the hundred thousand when a project is
// read or closed.
CmObject** ObjectSlots::newBlock (int32 n)
{
	if (n <= kInlineSlots && slots != inlineSlots)
	{
		std::memset (inlineSlots, 0, sizeof (inlineSlots)); // a constant size: a few stores, no call
		return inlineSlots;
	}
	CmObject** block = nullptr;
	try
	{
		block = static_cast<CmObject**> (FSmallObjectPool::take (sizeof (CmObject*) * (size_t)n));
	}
	catch (const std::bad_alloc&)
	{
		return nullptr;
	}
	std::memset (block, 0, sizeof (CmObject*) * (size_t)n);
	return block;
}

void ObjectSlots::freeBlock (CmObject** block, int32 n)
{
	if (block && block != inlineSlots)
		FSmallObjectPool::give (block, sizeof (CmObject*) * (size_t)n);
}

ObjectSlots::~ObjectSlots ()
{
	freeBlock (slots, capacity);
}

void ObjectSlots::reset (int32 newCapacity, int32 newDelta)
{
	freeBlock (slots, capacity);
	slots = nullptr;
	if (newCapacity > 0)
		slots = newBlock (newCapacity);
	if (newCapacity > 0 && !slots)
		throw std::bad_alloc ();
	capacity = newCapacity > 0 ? newCapacity : 0;
	size = 0;
	delta = newDelta;
}

bool ObjectSlots::grow (const CmContainer& owner)
{
	if (delta == 0)
		return false;
	int32 grown = delta == -1 ? (capacity <= 0 ? 10 : 2 * capacity) : capacity + delta;
	if (grown <= size)
		return false; // a negative step other than -1, or overflow
	return setCapacity (grown, const_cast<CmContainer&> (owner));
}

bool ObjectSlots::setCapacity (int32 n, CmContainer& owner)
{
	if (n < 0)
		return false;
	if (n == 0)
	{
		owner.removeAll ();
		freeBlock (slots, capacity);
		slots = nullptr;
		capacity = size = 0;
		return true;
	}
	if (slots == inlineSlots && n <= kInlineSlots)
	{
		// Stays inside: the slots from n on (or the new ones) are cleared.
		while (size > n)
			owner.releaseElement (slots[--size]);
		for (int32 i = size; i < kInlineSlots; i++)
			slots[i] = nullptr;
		capacity = n;
		return true;
	}
	CmObject** grown = newBlock (n);
	if (!grown)
		return false;
	while (size > n)
		owner.releaseElement (slots[--size]);
	if (size > 0)
		std::memcpy (grown, slots, sizeof (CmObject*) * size);
	freeBlock (slots, capacity);
	slots = grown;
	capacity = n;
	return true;
}

void ObjectSlots::insertAt (int32 index, CmObject* element)
{
	std::memmove (slots + index + 1, slots + index, sizeof (CmObject*) * (size - index));
	slots[index] = element;
	size++;
}

CmObject* ObjectSlots::takeAt (int32 index)
{
	CmObject* element = slots[index];
	std::memmove (slots + index, slots + index + 1, sizeof (CmObject*) * (size - index - 1));
	slots[--size] = nullptr;
	return element;
}

bool ObjectSlots::removeAt (int32 index, const CmContainer& owner)
{
	if (index < 0 || index >= size)
		return false;
	owner.releaseElement (takeAt (index));
	return true;
}

void ObjectSlots::releaseAll (const CmContainer& owner)
{
	if (owner.releasesElements ())
		releaseEach ([] (CmObject* element) {
			if (element)
				element->release ();
		});
	else
	{
		if (size > 0)
			std::memset (slots, 0, sizeof (CmObject*) * (size_t)size);
		size = 0;
	}
}

int32 ObjectSlots::indexOf (const CmObject* element) const
{
	for (int32 i = 0; element && i < size; i++)
		if (slots[i] == element)
			return i;
	return -1;
}

int32 ObjectSlots::indexOfEqual (CmObject* key) const
{
	for (int32 i = 0; key && i < size; i++)
		if (slots[i]->isEqual (key))
			return i;
	return -1;
}

int32 ObjectSlots::countEqual (CmObject* key) const
{
	int32 result = 0;
	for (int32 i = 0; key && i < size; i++)
		if (slots[i]->isEqual (key))
			result++;
	return result;
}

CmObject* CmSlotIterator::next ()
{
	CmObject* element = current ();
	if (element)
		index++;
	return element;
}

CmObject* CmSlotIterator::previous ()
{
	CmObject* element = current ();
	if (element)
		index--;
	return element;
}

CmObject* CmSlotIterator::advance (int32 n)
{
	index += n;
	return current ();
}

CmObject* CmSlotIterator::retreat (int32 n)
{
	index -= n;
	return current ();
}
