/*
 * Checks the tree through its public calls, on small cases worked out by hand and on long random
 * runs against a sorted vector. Traversals turn a tree into plain lists of values or tags, so
 * order, equal elements and iteration are judged by comparing vectors. Most small cases use the
 * default order 3, where a third element already splits a node.
 */
#include "objects/cmbtree.h"
#include "objects/containertestitems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

std::vector<int32> backwardsOf (const CmContainer& container)
{
	std::vector<int32> values;
	std::unique_ptr<CmIterator> it (container.newIterator ());
	it->last ();
	// previous answers the element stood on before it steps back, so inserting at the front yields
	// ascending values.
	while (!it->done ())
		values.insert (values.begin (), static_cast<Item*> (it->previous ())->value);
	return values;
}

TEST (CmBTree, SplitsGrowTheTreeFromTheLeaves)
{
	ItemPool item;
	CmBTree tree;
	EXPECT_EQ (tree.depth (), 0);
	for (int32 v : {1, 2})
		tree.add (item (v));
	EXPECT_EQ (tree.depth (), 1);
	tree.add (item (3)); // root 2 over leaves 1 and 3
	EXPECT_EQ (tree.depth (), 2);
	EXPECT_EQ (static_cast<Item*> (tree.find (item (2)))->value, 2);
	for (int32 v : {4, 5}) // the right leaf splits, the root holds 2 and 4
		tree.add (item (v));
	EXPECT_EQ (tree.depth (), 2);
	// The leaf 5 6 7 sends 6 up, the root 2 4 6 overflows in turn, and 4 becomes the new root.
	for (int32 v : {6, 7}) // the root splits
		tree.add (item (v));
	EXPECT_EQ (tree.depth (), 3);
	EXPECT_EQ (valuesOf (tree), (std::vector<int32> {1, 2, 3, 4, 5, 6, 7}));
	EXPECT_EQ (tree.size (), 7);
	EXPECT_EQ (CmBTree (1).getOrder (), 3);
	EXPECT_EQ (CmBTree (6).getOrder (), 6);
}

TEST (CmBTree, EqualElementsStayInInsertionOrder)
{
	ItemPool item;
	CmBTree tree;
	for (int32 tag = 0; tag < 3; tag++)
		tree.add (item (5, tag));
	tree.add (item (1));
	// The leading 0 is the tag of value 1; the three 5s follow with 0, 1 and 2.
	EXPECT_EQ (tagsOf (tree), (std::vector<int32> {0, 0, 1, 2}));
	EXPECT_EQ (tree.countEqual (item (5)), 3);
	EXPECT_TRUE (tree.remove (item (5)));
	EXPECT_EQ (tree.countEqual (item (5)), 2);
	EXPECT_FALSE (tree.remove (item (9)));
	EXPECT_FALSE (tree.add (nullptr));
	EXPECT_EQ (tree.find (nullptr), nullptr);
}

TEST (CmBTree, RemoveCurrentAndRemoveAtTakeThatVeryObject)
{
	ItemPool item;
	CmBTree tree;
	for (int32 tag = 0; tag < 6; tag++)
		tree.add (item (tag % 2, tag)); // 0 0 0 1 1 1 spread over the nodes
	std::unique_ptr<CmIterator> it (tree.newIterator ());
	it->advance (4);
	// The root now holds tags 2 and 1 over the leaves 0, 4 and 3 5. A search by compare for value
	// 1 would stop at tag 1 in the root, so losing tag 3 shows the match by pointer.
	Item* current = static_cast<Item*> (it->current ());
	EXPECT_EQ (current->tag, 3);
	EXPECT_TRUE (tree.removeCurrent (*it));
	EXPECT_EQ (tagsOf (tree), (std::vector<int32> {0, 2, 4, 1, 5}));
	EXPECT_TRUE (tree.removeAt (1));
	EXPECT_EQ (tagsOf (tree), (std::vector<int32> {0, 4, 1, 5}));
	EXPECT_FALSE (tree.removeAt (4));
}

TEST (CmBTreeIterator, EndsAndEmptyTree)
{
	ItemPool item;
	CmBTree tree;
	CmBTreeIterator none (tree);
	EXPECT_TRUE (none.done ());
	none.last ();
	EXPECT_TRUE (none.done ());
	for (int32 v : {3, 1, 2})
		tree.add (item (v));
	CmBTreeIterator it (tree);
	EXPECT_EQ (static_cast<Item*> (it.previous ())->value, 1); // from the smallest: done
	EXPECT_TRUE (it.done ());
	it.last ();
	EXPECT_EQ (static_cast<Item*> (it.next ())->value, 3);
	EXPECT_TRUE (it.done ());
}

TEST (CmBTree, RandomInsertionsAndRemovalsMatchASortedModel)
{
	// Against a sorted vector: contents both ways, size and a depth within
	// the bound of a B-tree, after every step, for several orders.
	for (int32 order : {3, 4, 5, 7})
	{
		SCOPED_TRACE ("order " + std::to_string (order));
		// Seeded with the order, so a failing run repeats exactly.
		std::mt19937 random (order);
		ItemPool item;
		CmBTree tree (order);
		tree.ownership = CmContainer::kShares;
		std::vector<int32> model;
		for (int32 step = 0; step < 600; step++)
		{
			int32 value = static_cast<int32> (random () % 60);
			// About two steps in three insert, so the tree grows, and with only 60 possible values
			// duplicates are frequent.
			if (random () % 3 != 0 || model.empty ())
			{
				ASSERT_TRUE (tree.add (item (value)));
				model.insert (std::upper_bound (model.begin (), model.end (), value), value);
			}
			else
			{
				// The model holds values alone, so it does not matter which of several equal
				// elements the tree removes.
				auto at = std::lower_bound (model.begin (), model.end (), value);
				bool present = at != model.end () && *at == value;
				ASSERT_EQ (tree.remove (item (value)), present);
				if (present)
					model.erase (at);
			}
			ASSERT_EQ (valuesOf (tree), model);
			ASSERT_EQ (backwardsOf (tree), model);
			ASSERT_EQ (tree.size (), static_cast<int32> (model.size ()));
			int32 bound = 1;
			// The factor is the fewest children of an inner node other than the root: 2 for orders
			// 3 and 4, 4 for order 7. With order 3 and 7 elements, nodes runs 1, 2, 4, 8 and bound
			// ends at 4.
			for (double nodes = 1; nodes < model.size () + 1; nodes *= (order + 1) / 2)
				bound++;
			ASSERT_LE (tree.depth (), bound);
		}
		while (!model.empty ()) // remove everything again, from the middle out
		{
			int32 value = model[model.size () / 2];
			ASSERT_TRUE (tree.remove (item (value)));
			model.erase (model.begin () + static_cast<long> (model.size () / 2));
			ASSERT_EQ (valuesOf (tree), model);
		}
		EXPECT_EQ (tree.depth (), 0);
		EXPECT_TRUE (tree.isEmpty ());
	}
	EXPECT_EQ (Item::alive, 0);
}

TEST (CmBTree, CopiesKeepTheOrderAndOwningTreesClone)
{
	CmBTree tree (5);
	tree.ownership = CmContainer::kOwns;
	for (int32 v : {4, 2, 9})
		tree.add (new Item (v));
	CmBTree copy (tree);
	EXPECT_EQ (copy.getOrder (), 5);
	EXPECT_EQ (valuesOf (copy), (std::vector<int32> {2, 4, 9}));
	// Equal values behind different pointers show that the copy holds clones.
	EXPECT_NE (copy.at (0), tree.at (0));
	CmBTree assigned;
	// The target starts with order 3 and must take over order 5 along with the elements.
	assigned = tree;
	EXPECT_EQ (assigned.getOrder (), 5);
	EXPECT_EQ (valuesOf (assigned), (std::vector<int32> {2, 4, 9}));
}

} // namespace
