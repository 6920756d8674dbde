#include "objects/cmhashtable.h"
#include "objects/containertestitems.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::vector<int32> sortedValuesOf (const CmContainer& container)
{
	std::vector<int32> values = valuesOf (container);
	std::sort (values.begin (), values.end ());
	return values;
}

// Buckets by tens: 3 and 13 share bucket 0 in a table of 4 buckets, 25 is in 1.
uint32 byTens (CmObject* element, uint32 buckets)
{
	return static_cast<uint32> (static_cast<Item*> (element)->value / 10) % buckets;
}

TEST (CmHashTable, CountAndSizeAnswerTheElementsAndEveryElementIsReachable)
{
	ItemPool item;
	CmHashTable table (10);
	for (int32 v = 0; v < 30; v++)
		table.add (item (v));
	EXPECT_EQ (table.bucketCount (), 10);
	EXPECT_EQ (table.size (), 30);
	EXPECT_EQ (table.count (), 30);
	// at and removeAt reach every element, not only as many as there are buckets
	EXPECT_NE (table.at (29), nullptr);
	EXPECT_EQ (table.at (30), nullptr);
	EXPECT_TRUE (table.removeAt (25));
	EXPECT_EQ (table.size (), 29);
	std::unique_ptr<CmIterator> it (table.newIterator ());
	EXPECT_TRUE (table.removeCurrent (*it));
	EXPECT_EQ (table.size (), 28);
}

TEST (CmHashTable, LoadRestoresAndCountsTheStoredElements)
{
	CmHashTable table (10);
	table.ownership = CmContainer::kOwns;
	for (int32 v = 0; v < 30; v++)
		table.add (new Item (v, v + 100));
	IPtr<CmHashTable> loaded = roundTrip (table);
	ASSERT_TRUE (loaded);
	EXPECT_EQ (loaded->size (), 30);
	EXPECT_EQ (loaded->count (), 30);
	EXPECT_EQ (loaded->ownership, CmContainer::kOwns);
	EXPECT_EQ (valuesOf (*loaded), valuesOf (table));
	EXPECT_EQ (tagsOf (*loaded), tagsOf (table));
	for (int32 v = 0; v < 30; v++)
		EXPECT_NE (loaded->find (table.at (v)), nullptr);
	EXPECT_NE (loaded->at (29), nullptr);

	CmHashTable bucketless (0); // loads into one bucket rather than losing the elements
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		table.store (writer);
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	bucketless.ownership = CmContainer::kOwns;
	EXPECT_TRUE (bucketless.load (reader));
	EXPECT_EQ (bucketless.size (), 30);
	EXPECT_EQ (bucketless.bucketCount (), 1);
}

TEST (CmHashTable, DuplicatesAreKeptAndRemovedOneAtATime)
{
	ItemPool item;
	CmHashTable table;
	Item* a = item (4);
	table.add (a);
	table.add (a);
	EXPECT_EQ (table.size (), 2);
	EXPECT_EQ (table.countEqual (item (4)), 2);
	EXPECT_TRUE (table.remove (item (4))); // equality
	EXPECT_TRUE (table.contains (a));
	EXPECT_TRUE (table.remove (a));
	EXPECT_FALSE (table.remove (a));
	EXPECT_FALSE (table.contains (a));
	EXPECT_FALSE (table.add (nullptr));
	EXPECT_EQ (table.find (nullptr), nullptr);
	EXPECT_EQ (table.countEqual (nullptr), 0);
}

TEST (CmHashTable, HashFunctionPlacesElementsAndIteratorWalksBuckets)
{
	struct CountingItem : Item
	{
		using Item::Item;
		uint32 hash (uint32) const override
		{
			ADD_FAILURE () << "the installed hash function replaces the element's own";
			return 0;
		}
	};
	CmHashTable table (4);
	table.ownership = CmContainer::kOwns;
	table.setHashFunction (byTens);
	for (int32 v : {25, 3, 13, 31})
		table.add (new CountingItem (v));
	EXPECT_EQ (valuesOf (table), (std::vector<int32> {3, 13, 25, 31})); // bucket, then chain order
	CountingItem key (13);
	EXPECT_EQ (static_cast<Item*> (table.find (&key))->value, 13);

	CmHashTableIterator it (table);
	it.next ();
	it.next ();
	EXPECT_EQ (static_cast<Item*> (it.current ())->value, 25);
	EXPECT_EQ (static_cast<Item*> (it.previous ())->value, 25); // first of its bucket
	EXPECT_EQ (static_cast<Item*> (it.current ())->value, 13); // last of the bucket below
	it.previous ();
	EXPECT_EQ (static_cast<Item*> (it.previous ())->value, 3);
	EXPECT_TRUE (it.done ());
	it.last ();
	EXPECT_EQ (static_cast<Item*> (it.current ())->value, 31);
}

TEST (CmHashTable, EmptyAndBucketlessTables)
{
	ItemPool item;
	CmHashTable empty;
	CmHashTableIterator it (empty);
	EXPECT_TRUE (it.done ());
	it.first ();
	EXPECT_TRUE (it.done ());
	it.last ();
	EXPECT_TRUE (it.done ());

	CmHashTable none (0);
	EXPECT_FALSE (none.add (item (1)));
	EXPECT_EQ (none.find (item (1)), nullptr);
	EXPECT_TRUE (none.resize (0)); // at least one bucket
	EXPECT_EQ (none.bucketCount (), 1);
	EXPECT_TRUE (none.add (item (1)));
}

TEST (CmHashTable, ResizeAndGrowthMoveEveryElement)
{
	ItemPool item;
	CmHashTable table (2);
	for (int32 v = 0; v < 8; v++)
		table.add (item (v));
	EXPECT_TRUE (table.resize (7));
	EXPECT_EQ (table.bucketCount (), 7);
	EXPECT_EQ (table.size (), 8);
	EXPECT_EQ (sortedValuesOf (table), (std::vector<int32> {0, 1, 2, 3, 4, 5, 6, 7}));
	for (int32 v = 0; v < 8; v++)
		EXPECT_NE (table.find (item (v)), nullptr);

	CmHashTable growing (2);
	growing.setGrowing (true);
	for (int32 v = 0; v < 5; v++)
		growing.add (item (v));
	EXPECT_EQ (growing.bucketCount (), 20); // the fifth add found 4 / 2 >= 2
	EXPECT_EQ (growing.size (), 5);
}

TEST (CmHashTable, CopiesAndAssignment)
{
	ItemPool item;
	CmHashTable table (3);
	table.setHashFunction (byTens);
	for (int32 v : {1, 12})
		table.add (item (v));
	CmHashTable copy (table);
	EXPECT_EQ (copy.bucketCount (), 3);
	EXPECT_EQ (valuesOf (copy), valuesOf (table));
	CmHashTable fromArray {static_cast<const CmContainer&> (table)};
	EXPECT_EQ (fromArray.bucketCount (), 2);
	CmHashTable assigned (9);
	assigned = table;
	EXPECT_EQ (assigned.bucketCount (), 3);
	EXPECT_EQ (valuesOf (assigned), valuesOf (table));
}

} // namespace
