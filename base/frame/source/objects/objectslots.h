// The slot buffer behind CmArray and CmOrderedArray: a block of element
// pointers that grows by a step, and the index iterator over it.
#pragma once

#include "objects/cmiterator.h"

class CmContainer;
class CmObject;

/** Element pointers in one block. The first size slots hold the elements;
 * the rest hold nothing of meaning. A capacity of up to kInlineSlots lives
 * inside the object itself (an attribute set's few entries then take no
 * block of their own); larger ones come from the small-object pool. The
 * owning container applies its ownership mode; this class only moves
 * pointers, except where it drops elements (setCapacity, releaseAll). */
class ObjectSlots
{
public:
	explicit ObjectSlots (int32 capacity = 0, int32 delta = 10) : delta (delta)
	{
		if (capacity > 0)
			reset (capacity, delta);
	}
	~ObjectSlots ();
	ObjectSlots (const ObjectSlots&) = delete;
	ObjectSlots& operator= (const ObjectSlots&) = delete;

	/** Frees the block and allocates a fresh one of capacity slots; size 0. */
	void reset (int32 capacity, int32 delta);
	/** Makes room for one more element by the growth step: + step, or twice
	 * the capacity for -1 (10 from none), refused for 0. */
	bool makeRoom (const CmContainer& owner) { return size < capacity || grow (owner); }
	/** 0 empties the owner (owner.removeAll) and frees the block; otherwise
	 * reallocates, releasing (owner's mode) the elements from n on. */
	bool setCapacity (int32 n, CmContainer& owner);
	/** Moves the slots from index on one up and stores element; needs room. */
	void insertAt (int32 index, CmObject* element);
	/** Takes the element out, moving the later ones down; the freed last slot
	 * is cleared. The caller releases it. */
	CmObject* takeAt (int32 index);
	/** Takes the element at index out and releases it as the owner's mode
	 * says; false outside 0..size-1. */
	bool removeAt (int32 index, const CmContainer& owner);
	/** Releases every element as the owner's mode says; size 0, block kept. */
	void releaseAll (const CmContainer& owner);
	/** Calls release (element) for every element and empties the slots
	 * (size 0, block kept). The elements of a large graph being freed left
	 * the cache long ago: their fetches start a few ahead, so that the
	 * misses overlap. */
	template <class Release> void releaseEach (Release release)
	{
		constexpr int32 kAhead = 8;
		for (int32 i = 0; i < size && i < kAhead; i++)
			__builtin_prefetch (slots[i], 1);
		for (int32 i = 0; i < size; i++)
		{
			if (i + kAhead < size)
				__builtin_prefetch (slots[i + kAhead], 1);
			release (slots[i]);
			slots[i] = nullptr;
		}
		size = 0;
	}
	int32 indexOf (const CmObject* element) const;
	/** Searches asking the element: element->isEqual (key); nothing for null. */
	int32 indexOfEqual (CmObject* key) const;
	int32 countEqual (CmObject* key) const;
	CmObject* at (int32 index) const { return index >= 0 && index < size ? slots[index] : nullptr; }

	static constexpr int32 kInlineSlots = 4;

	CmObject** slots = nullptr;
	int32 size = 0;
	int32 capacity = 0;
	int32 delta = 10;

private:
	/** makeRoom when the slots are full. */
	bool grow (const CmContainer& owner);
	/** Slots for n elements, all null: the inline ones while they are free
	 * and big enough, else a block; null when the memory cannot be had. */
	CmObject** newBlock (int32 n);
	/** Gives a block of n slots back (nothing for the inline ones). */
	void freeBlock (CmObject** block, int32 n);

	CmObject* inlineSlots[kInlineSlots] = {};
};

/** Index iterator over a slot buffer. It does not notice changes: removing
 * while iterating shifts later elements under it. Positions outside
 * 0..size-1 give null and are left unchanged by next and previous. */
class CmSlotIterator : public CmIterator
{
public:
	explicit CmSlotIterator (const ObjectSlots& slots) : buffer (slots) {}

	bool done () const override { return index < 0 || index >= buffer.size; }
	CmObject* next () override;
	CmObject* previous () override;
	CmObject* current () const override { return buffer.at (index); }
	void first () override { index = 0; }
	void last () override { index = buffer.size - 1; }
	CmObject* advance (int32 n) override;
	CmObject* retreat (int32 n) override;

	int32 getIndex () const { return index; }

private:
	const ObjectSlots& buffer;
	int32 index = 0;
};
