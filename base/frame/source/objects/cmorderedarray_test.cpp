/*
 * Checks that an ordered array stays sorted through adds, removals, copies and an explicit sort.
 * Elements come from an ItemPool, and where equal values occur a tag tells them apart, so a test
 * can say which one was placed, found or removed.
 */
#include "objects/cmarray.h"
#include "objects/cmorderedarray.h"
#include "objects/containertestitems.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST (CmOrderedArray, AddKeepsOrderWithEqualElementsBehindEachOther)
{
	ItemPool item;
	CmOrderedArray array;
	int32 tag = 0;
	for (int32 v : {2, 1, 3, 2, 1, 3})
		EXPECT_TRUE (array.add (item (v, tag++)));
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {1, 1, 2, 2, 3, 3}));
	// Tags number the adds, so 1, 4 means that the first 1 added stays ahead of the second.
	EXPECT_EQ (tagsOf (array), (std::vector<int32> {1, 4, 0, 3, 2, 5}));
	EXPECT_FALSE (array.add (nullptr));
	EXPECT_EQ (array.insertionIndex (item (2)), 4);
	EXPECT_EQ (array.insertionIndex (nullptr), -1);
}

TEST (CmOrderedArray, GrowthAndCapacity)
{
	struct Case
	{
		int32 capacity;
		int32 step;
		int32 adds;
		int32 accepted;
		int32 capacityAfter;
	};
	// With step 0 the third add is refused and the capacity stays 2. Step -1 grows from 0 to 10,
	// and the eleventh add makes it 20, as an explicit step of 10 does.
	const Case cases[] = {
	    {2, 0, 3, 2, 2}, {0, -1, 10, 10, 10}, {0, -1, 11, 11, 20}, {0, 10, 11, 11, 20}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::to_string (c.capacity) + "/" + std::to_string (c.step));
		ItemPool item;
		CmOrderedArray array (c.capacity, c.step);
		int32 accepted = 0;
		for (int32 i = c.adds; i > 0; i--)
			accepted += array.add (item (i)) ? 1 : 0;
		EXPECT_EQ (array.size (), c.accepted);
		EXPECT_EQ (accepted, c.accepted);
		EXPECT_EQ (array.count (), c.capacityAfter);
	}
	ItemPool item;
	CmOrderedArray array (0, -1);
	array.add (item (1));
	array.removeAll ();
	EXPECT_EQ (array.count (), 10); // removeAll keeps the capacity
	EXPECT_EQ (array.at (0), nullptr);
	EXPECT_FALSE (array.removeAt (0));
}

TEST (CmOrderedArray, FindGivesTheFirstOfARunOfEqualElements)
{
	ItemPool item;
	CmOrderedArray array;
	for (int32 tag = 0; tag < 5; tag++)
		array.add (item (tag < 2 ? 1 : 2, tag));
	array.add (item (3, 5));
	// The 2s carry tags 2, 3 and 4; a search that stopped at any equal element could give 3 or 4.
	EXPECT_EQ (static_cast<Item*> (array.find (item (2)))->tag, 2);
	EXPECT_EQ (array.findIndex (item (2)), 2);
	EXPECT_EQ (array.findIndex (item (1)), 0);
	EXPECT_EQ (array.findIndex (item (4)), -1);
	EXPECT_EQ (array.findIndex (nullptr), -1);
	EXPECT_EQ (array.countEqual (item (2)), 3);
	EXPECT_TRUE (array.containsEqual (item (3)));

	CmOrderedArray two;
	two.add (item (1, 7));
	two.add (item (1, 8));
	EXPECT_EQ (static_cast<Item*> (two.find (item (1)))->tag, 7);
}

TEST (CmOrderedArray, RemovalsByEqualityIdentityIteratorAndIndex)
{
	ItemPool item;
	CmOrderedArray array;
	Item* second = item (2, 1);
	for (Item* it : {item (1), item (2, 0), second, item (3)})
		array.add (it);
	EXPECT_TRUE (array.removeObject (second));
	// An equal 2 with tag 0 is still held, but removal by identity must not take it.
	EXPECT_FALSE (array.removeObject (second));
	EXPECT_TRUE (array.remove (item (2))); // equality: removes the 2 left
	EXPECT_FALSE (array.remove (item (2)));
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {1, 3}));

	CmOrderedArrayIterator it (array);
	// Steps from 1 to 3, so the removal below takes the last element and leaves the iterator done.
	it.next ();
	EXPECT_EQ (array.indexOfCurrent (it), 1);
	EXPECT_TRUE (array.removeCurrent (it));
	EXPECT_TRUE (it.done ());
	EXPECT_FALSE (array.removeCurrent (it));
	EXPECT_TRUE (array.removeAt (0));
	EXPECT_TRUE (array.isEmpty ());
	EXPECT_FALSE (array.remove (item (1)));
}

TEST (CmOrderedArray, SortAfterOrderChangedAndIteratorEnds)
{
	ItemPool item;
	CmOrderedArray array;
	for (int32 v : {1, 2, 3})
		array.add (item (v));
	// The value changes in place, leaving 5, 2, 3 until sort restores the order.
	static_cast<Item*> (array.at (0))->value = 5;
	array.sort ();
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {2, 3, 5}));

	CmOrderedArrayIterator it (array);
	// previous answers the current element, then steps off the front, which also counts as done.
	EXPECT_EQ (static_cast<Item*> (it.previous ())->value, 2);
	EXPECT_TRUE (it.done ());
	it.last ();
	EXPECT_EQ (static_cast<Item*> (it.current ())->value, 5);
}

TEST (CmOrderedArray, CopiesResortIntoTheirOwnOrder)
{
	ItemPool item;
	CmArray unsorted;
	for (int32 v : {3, 1, 2})
		unsorted.add (item (v));
	CmOrderedArray copy (unsorted);
	EXPECT_EQ (valuesOf (copy), (std::vector<int32> {1, 2, 3}));
	EXPECT_EQ (copy.count (), 3);
	// Room for one element and step 0, yet assign must take all three.
	CmOrderedArray assigned (1, 0);
	assigned.assign (copy);
	EXPECT_EQ (valuesOf (assigned), (std::vector<int32> {1, 2, 3}));
}

} // namespace
