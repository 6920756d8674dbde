#include "core/iptr.h"
#include <cstring>
#include "storage/fnewarchive.h"
#include "storage/fmemorystream.h"
#include "objects/cmarray.h"
#include "objects/containertestitems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST (CmArray, GrowthByStepDoublingOrNone)
{
	struct Case
	{
		int32 capacity;
		int32 step;
		int32 adds;
		int32 accepted;
		int32 capacityAfter;
	};
	const Case cases[] = {
	    {3, 0, 4, 3, 3},   // fixed size: the fourth is refused
	    {0, -1, 10, 10, 10}, // doubling from none: 10 slots
	    {0, -1, 11, 11, 20}, // the eleventh doubles
	    {0, 10, 11, 11, 20},
	    {2, 3, 6, 6, 8},
	    {0, 0, 1, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::to_string (c.capacity) + "/" + std::to_string (c.step) + " x" + std::to_string (c.adds));
		ItemPool item;
		CmArray array (c.capacity, c.step);
		int32 accepted = 0;
		for (int32 i = 0; i < c.adds; i++)
			accepted += array.add (item (i)) ? 1 : 0;
		EXPECT_EQ (accepted, c.accepted);
		EXPECT_EQ (array.size (), c.accepted);
		EXPECT_EQ (array.count (), c.capacityAfter); // count answers the capacity
	}
}

TEST (CmArray, IndexedChangesKeepOrderAndRefuseBadArguments)
{
	ItemPool item;
	CmArray array (0, 10);
	for (int32 v : {0, 1, 2})
		array.add (item (v));

	EXPECT_TRUE (array.insertAt (3, item (3))); // size appends
	EXPECT_TRUE (array.insertAt (0, item (-1)));
	EXPECT_FALSE (array.insertAt (6, item (9)));
	EXPECT_FALSE (array.insertAt (-1, item (9)));
	EXPECT_FALSE (array.insertAt (0, nullptr));
	EXPECT_FALSE (array.add (nullptr));
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {-1, 0, 1, 2, 3}));

	EXPECT_TRUE (array.removeAt (1));
	EXPECT_FALSE (array.removeAt (4));
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {-1, 1, 2, 3}));
	EXPECT_TRUE (array.replaceAt (0, item (7)));
	EXPECT_FALSE (array.replaceAt (4, item (7)));
	EXPECT_FALSE (array.replaceAt (0, nullptr));
	EXPECT_TRUE (array.swap (0, 3));
	EXPECT_TRUE (array.swap (1, 1));
	EXPECT_FALSE (array.swap (0, 4));
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {3, 1, 2, 7}));

	// The array's own searches ask the element; remove is by identity.
	EXPECT_EQ (array.indexOfEqual (item (2)), 2);
	EXPECT_EQ (array.indexOf (item (2)), -1);
	EXPECT_EQ (array.countEqual (item (1)), 1);
	EXPECT_EQ (array.find (nullptr), nullptr);
	EXPECT_FALSE (array.remove (item (2)));
	EXPECT_TRUE (array.remove (array.at (2)));
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {3, 1, 7}));
	EXPECT_EQ (array.at (3), nullptr);
	EXPECT_EQ (array.at (-1), nullptr);
}

// Slot blocks of every size (pooled ones and the larger ones beyond the
// pool's classes): every change of capacity keeps the elements in order.
TEST (CmArray, ElementsSurviveEveryChangeOfCapacity)
{
	ItemPool item;
	CmArray array (0, -1);
	for (int32 i = 0; i < 3; i++)
		array.add (item (i));
	const int32 capacities[] = {3, 4, 5, 40, 4, 3, 64, 2, 1, 4, 33, 0, 6};
	for (int32 capacity : capacities)
	{
		SCOPED_TRACE (capacity);
		const int32 kept = std::min (array.size (), capacity);
		ASSERT_TRUE (array.setCapacity (capacity));
		EXPECT_EQ (array.count (), capacity);
		EXPECT_EQ (array.size (), kept);
		for (int32 i = 0; i < array.size (); i++)
			EXPECT_EQ (static_cast<Item*> (array.at (i))->value, i);
		while (array.size () < std::min (3, capacity)) // filled up again
			array.add (item (array.size ()));
	}
	for (int32 i = 3; i < 40; i++) // grows through the sizes again
		ASSERT_TRUE (array.add (item (i)));
	for (int32 i = 0; i < 40; i++)
		ASSERT_EQ (static_cast<Item*> (array.at (i))->value, i);
}

TEST (CmArray, OwningArrayReleasesOnRemovalShrinkAndDestructionOnly)
{
	std::vector<Item*> items;
	for (int32 i = 0; i < 6; i++)
		items.push_back (new Item (i));
	{
		CmArray array (0, 10);
		array.ownership = CmContainer::kOwns;
		for (Item* it : items)
		{
			it->addRef (); // handed over
			array.add (it);
		}
		array.swap (0, 5);
		EXPECT_TRUE (array.setCapacity (20)); // larger: nothing released
		for (Item* it : items)
			EXPECT_EQ (refCount (it), 2u);

		EXPECT_TRUE (array.setCapacity (2)); // releases positions 2..5
		EXPECT_EQ (array.size (), 2);
		EXPECT_EQ (array.count (), 2);
		EXPECT_EQ (refCount (items[5]), 2u); // swapped to the front, kept
		EXPECT_EQ (refCount (items[1]), 2u);
		for (int32 i : {0, 2, 3, 4})
			EXPECT_EQ (refCount (items[i]), 1u);

		array.removeAt (0);
		EXPECT_EQ (refCount (items[5]), 1u);
		EXPECT_TRUE (array.setCapacity (0));
		EXPECT_EQ (refCount (items[1]), 1u);
		EXPECT_EQ (array.count (), 0);

		items[3]->addRef ();
		array.add (items[3]);
	}
	EXPECT_EQ (refCount (items[3]), 1u); // destruction released it
	for (Item* it : items)
		it->release ();
}

TEST (CmArray, InsertSortedGoesBehindEqualElementsExceptAnEqualFirst)
{
	struct Case
	{
		int32 value;
		int32 position;
	};
	// sorted array 1 2 2 3 5 (tags 0..4)
	const Case cases[] = {
	    {0, 0}, {1, 0}, // equal to the first: in front
	    {2, 3},         // behind both 2s
	    {3, 4}, {4, 4},
	    {5, 5}, // equal to the last: behind
	    {6, 5},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.value);
		ItemPool item;
		CmArray array;
		int32 tag = 0;
		for (int32 v : {1, 2, 2, 3, 5})
			array.add (item (v, tag++));
		EXPECT_EQ (array.findInsertPosition (item (c.value), 0, -1), c.position);
		Item* added = item (c.value, 99);
		EXPECT_TRUE (array.insertSorted (added));
		EXPECT_EQ (array.indexOf (added), c.position);
	}
	CmArray empty;
	EXPECT_EQ (empty.findInsertPosition (nullptr, 0, -1), -1);
	ItemPool item;
	EXPECT_EQ (empty.findInsertPosition (item (1), 0, -1), 0);
	EXPECT_TRUE (empty.insertSorted (item (1)));
	EXPECT_FALSE (empty.insertSorted (nullptr));
}

TEST (CmArray, SortOrdersByCompare)
{
	ItemPool item;
	CmArray array;
	for (int32 v : {5, 3, 9, 1, 3})
		array.add (item (v));
	array.sort ();
	EXPECT_EQ (valuesOf (array), (std::vector<int32> {1, 3, 3, 5, 9}));
}

TEST (CmArray, AddAllSortedMergesIntoASortedArray)
{
	struct Case
	{
		std::vector<int32> mine;
		std::vector<int32> other;
	};
	const Case cases[] = {
	    {{}, {1, 2}},                   // into an empty array
	    {{1, 2}, {3, 4}},               // all behind
	    {{5, 6}, {1, 2}},               // all in front
	    {{1, 5, 9}, {2, 6, 10}},        // interleaved
	    {{1, 3, 5, 7, 9}, {0, 4, 4, 8}}, // interleaved, one in front
	    {{2, 4, 6}, {3}},
	    {{1, 2, 3}, {}},
	    {{10, 20, 30, 40, 50, 60}, {15, 25, 35, 45, 55}},
	};
	for (const Case& c : cases)
	{
		ItemPool item;
		CmArray mine (0, 0); // fixed: the merge must reserve room itself
		mine.setCapacity (static_cast<int32> (c.mine.size ()));
		CmArray other;
		std::vector<int32> expected;
		for (int32 v : c.mine)
			mine.add (item (v)), expected.push_back (v);
		for (int32 v : c.other)
			other.add (item (v)), expected.push_back (v);
		std::sort (expected.begin (), expected.end ());
		EXPECT_TRUE (mine.addAllSorted (other));
		EXPECT_EQ (valuesOf (mine), expected);
	}
}

TEST (CmArray, SharingArrayTakesAReferenceForEachMergedElement)
{
	ItemPool item;
	CmArray mine;
	mine.ownership = CmContainer::kShares;
	CmArray other;
	Item* a = item (1);
	Item* b = item (2);
	other.add (a);
	other.add (b);
	mine.addAllSorted (other);
	EXPECT_EQ (refCount (a), 2u);
	mine.removeAll ();
	EXPECT_EQ (refCount (a), 1u);
	EXPECT_EQ (mine.count (), 2); // the merge reserved two slots; removeAll keeps them
}

TEST (CmArray, CopiesTakeStepCapacityAndMode)
{
	ItemPool item;
	CmArray source (4, -1);
	source.ownership = CmContainer::kOwns;
	source.add (new Item (1));
	source.add (new Item (2));

	CmArray copy (source);
	EXPECT_EQ (copy.getDelta (), -1);
	EXPECT_EQ (copy.count (), 4);
	EXPECT_EQ (copy.ownership, CmContainer::kOwns);
	EXPECT_EQ (valuesOf (copy), (std::vector<int32> {1, 2}));
	EXPECT_NE (copy.at (0), source.at (0));

	CmArray assigned (0, 0);
	assigned = source;
	EXPECT_EQ (assigned.getDelta (), -1);
	EXPECT_EQ (valuesOf (assigned), (std::vector<int32> {1, 2}));
	CmArray& same = assigned;
	assigned = same;
	EXPECT_EQ (assigned.size (), 2);

	IPtr<CmArray> cloned = adoptPtr (static_cast<CmArray*> (source.clone ()));
	EXPECT_EQ (valuesOf (*cloned), (std::vector<int32> {1, 2}));
}

TEST (CmArray, StoredArraysComeBackWithTheirStepAndElements)
{
	struct Case
	{
		int32 step;
		int32 loadedStep;
	};
	// doubling is stored as 10; a full fixed-size array comes back whole
	const Case cases[] = {{-1, 10}, {0, 0}, {7, 7}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.step);
		CmArray array (3, c.step);
		array.ownership = CmContainer::kOwns;
		for (int32 v : {4, 5, 6})
			array.add (new Item (v));
		IPtr<CmArray> loaded = roundTrip (array);
		ASSERT_TRUE (loaded);
		EXPECT_EQ (loaded->getDelta (), c.loadedStep);
		EXPECT_EQ (valuesOf (*loaded), (std::vector<int32> {4, 5, 6}));
	}
	EXPECT_EQ (Item::alive, 0);
}

TEST (CmArrayIterator, WalksByIndexAndStopsAtTheEnds)
{
	ItemPool item;
	CmArray array;
	for (int32 v : {1, 2, 3})
		array.add (item (v));
	CmArrayIterator it (array);
	EXPECT_EQ (static_cast<Item*> (it.previous ())->value, 1); // from index 0: then done
	EXPECT_TRUE (it.done ());
	EXPECT_EQ (it.current (), nullptr);
	EXPECT_EQ (it.next (), nullptr);
	it.last ();
	EXPECT_EQ (static_cast<Item*> (it.current ())->value, 3);
	EXPECT_EQ (static_cast<Item*> (it.retreat (2))->value, 1);
	EXPECT_EQ (static_cast<Item*> (it.advance (1))->value, 2);
	EXPECT_TRUE (it.seek (array.at (2)));
	EXPECT_EQ (it.current (), array.at (2));
	EXPECT_TRUE (it.seek (item (2))); // absent: done
	EXPECT_TRUE (it.done ());

	CmArray empty;
	CmArrayIterator none (empty);
	EXPECT_TRUE (none.done ());
	EXPECT_EQ (none.next (), nullptr);
	EXPECT_EQ (none.previous (), nullptr);
}

// A stored growth step never sizes the slots: a huge one grows by doubling
// while loading and stays the array's step afterwards.
TEST (CmArray, HugeStoredStepSizesNoMemory)
{
	CmArray array (0, 7);
	array.ownership = CmContainer::kOwns;
	array.add (new Item (1));
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (array.store (writer));
	}
	const int32 huge = 0x7FFFFFFF;
	std::memcpy (stream.getData (), &huge, 4); // the step leads the body (little-endian)
	stream.rewind ();
	CmArray loaded;
	{
		FNewArchive reader (&stream, false);
		EXPECT_TRUE (loaded.load (reader));
	}
	EXPECT_EQ (loaded.getDelta (), huge);
	EXPECT_LE (loaded.count (), 10);
	EXPECT_EQ (valuesOf (loaded), (std::vector<int32> {1}));
}

} // namespace
