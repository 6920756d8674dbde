/*
 * Exercises the containers built on node chains: both list kinds, stack, queue, dictionary and the
 * hash tables. forwards and backwards collect the values through a heap iterator and also check
 * what it answers once it is done. The list test runs once for each list kind, while the hash
 * tests use simple hash functions, so that the expected iteration order can be worked out by hand.
 */
#include "objects/thashtable.h"
#include "objects/tlinkedlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// T () stands for the container's empty value, which is value-initialised in the same way.
template <class T> std::vector<T> forwards (TContainer<T>& container)
{
	std::vector<T> values;
	TIterator<T>* iterator = container.newIterator ();
	while (!iterator->done ())
		values.push_back (iterator->next ());
	EXPECT_EQ (iterator->next (), T ()); // done: the empty value, position kept
	EXPECT_TRUE (iterator->done ());
	delete iterator;
	return values;
}

// On a singly linked chain each step back searches from the head for the node before; on a doubly
// linked one it follows the stored link. The result must be the same.
template <class T> std::vector<T> backwards (TContainer<T>& container)
{
	std::vector<T> values;
	TIterator<T>* iterator = container.newIterator ();
	iterator->last ();
	while (!iterator->done ())
		values.push_back (iterator->previous ());
	EXPECT_EQ (iterator->previous (), T ());
	delete iterator;
	return values;
}

// Puts all values into one chain, so insertion order alone decides. The table needs more than
// three buckets, since bucketOf turns down an index outside the table and add would then fail.
int32 allInBucketThree (const int&, int32)
{
	return 3;
}

// Meant for values from zero up: -1 % 4 is -1, an index for which the table finds no bucket.
int32 byValue (const int& value, int32 buckets)
{
	return value % buckets;
}

int32 byLength (const std::string& key, int32 buckets)
{
	return int32 (key.size ()) % buckets;
}

} // namespace

// Both list kinds answer the same way; the doubly linked one only walks less.
template <class L> class ListTest : public testing::Test
{
};
using ListKinds = testing::Types<TLinkedList<int>, TDLinkedList<int>>;
// Instantiates every typed test below once per list kind, with TypeParam naming the kind.
TYPED_TEST_SUITE (ListTest, ListKinds);

TYPED_TEST (ListTest, RemovalByPositionAndValueKeepsHeadAndTail)
{
	TypeParam list;
	EXPECT_FALSE (list.removeAt (0));
	EXPECT_FALSE (list.remove (1));
	list.add (1);
	EXPECT_TRUE (list.removeAt (0));
	EXPECT_TRUE (list.isEmpty ());
	EXPECT_EQ (forwards<int> (list), std::vector<int> ());
	EXPECT_TRUE (list.add (2)); // head and tail were reset: the list is usable again
	EXPECT_EQ (forwards<int> (list), std::vector<int>{2});

	for (int v : {3, 4, 3, 5})
		list.add (v);
	EXPECT_EQ (list.countEqual (3), 2);
	EXPECT_TRUE (list.remove (3)); // the first three
	EXPECT_EQ (forwards<int> (list), (std::vector<int>{2, 4, 3, 5}));
	// Unlinking the 5 moves the tail back to the 3 before it; the next add depends on that.
	EXPECT_TRUE (list.removeAt (3)); // the tail
	EXPECT_TRUE (list.add (6));      // appended behind the new tail
	EXPECT_TRUE (list.removeAt (1)); // a middle node
	EXPECT_EQ (forwards<int> (list), (std::vector<int>{2, 3, 6}));
	// The walk back also proves that removing the 4 mended the link from 3 to 2 in the doubly
	// linked kind.
	EXPECT_EQ (backwards<int> (list), (std::vector<int>{6, 3, 2}));
	EXPECT_EQ (list.at (2), 6);
	EXPECT_EQ (list.at (3), 0);
	EXPECT_EQ (list.at (-1), 0);
	EXPECT_EQ (list.find (3), 3);
	EXPECT_EQ (list.find (9), 0);
	EXPECT_TRUE (list.contains (6));
	EXPECT_FALSE (list.removeAt (3));

	// The copy appends nodes of its own, so clearing the original cannot reach them.
	TypeParam copy (list);
	list.removeAll ();
	EXPECT_EQ (list.count (), 0);
	EXPECT_EQ (forwards<int> (copy), (std::vector<int>{2, 3, 6}));

	TIterator<int>* iterator = copy.newIterator ();
	iterator->next ();
	// Removal searches for the iterator's current value, here 3, and frees that node. The iterator
	// still points at it, so it may only be deleted or repositioned afterwards.
	EXPECT_TRUE (copy.removeCurrent (*iterator));
	delete iterator;
	EXPECT_EQ (forwards<int> (copy), (std::vector<int>{2, 6}));

	TContainer<int>* fresh = copy.newContainer ();
	EXPECT_NE (dynamic_cast<TypeParam*> (fresh), nullptr);
	delete fresh;
}

TEST (TStack, PushPopAndTop)
{
	TStack<int> stack;
	stack.pop (); // nothing to drop
	EXPECT_TRUE (stack.isEmpty ());
	stack.push (1);
	stack.push (2);
	// push prepends, which keeps the newest value at position 0.
	EXPECT_EQ (stack.at (0), 2);
	stack.pop ();
	EXPECT_EQ (stack.at (0), 1);
	stack.pop ();
	EXPECT_TRUE (stack.isEmpty ());
	stack.push (3); // the tail was reset with the last pop
	// add still appends, so on a stack it puts the value at the bottom, to be popped last.
	stack.add (4);
	EXPECT_EQ (forwards<int> (stack), (std::vector<int>{3, 4}));

	TQueue<int> queue;
	queue.add (1);
	queue.add (2);
	// The oldest value waits at the head.
	EXPECT_EQ (queue.at (0), 1);
}

TEST (TDictionary, SearchesByKey)
{
	TDictionary<std::string, int> names;
	names.add ({"a", 1});
	names.add ({"b", 2});
	names.add ({"a", 3});
	EXPECT_EQ (names.find (TAssociation<std::string, int> ("a")).value, 1);
	EXPECT_EQ (names.find (TAssociation<std::string, int> ("z")).key, "");
	// Only the first pair with the key goes, so the later one with value 3 comes to light.
	EXPECT_TRUE (names.remove (TAssociation<std::string, int> ("a")));
	EXPECT_EQ (names.find (TAssociation<std::string, int> ("a")).value, 3);
}

TEST (THashTable, IteratesBucketByBucketInInsertionOrder)
{
	THashTable<int> crowded (allInBucketThree, 10);
	for (int v : {5, 1, 9, 1})
		crowded.add (v);
	// total answers the number of buckets, count the number of elements.
	EXPECT_EQ (crowded.total (), 10);
	EXPECT_EQ (crowded.count (), 4);
	EXPECT_EQ (forwards<int> (crowded), (std::vector<int>{5, 1, 9, 1}));
	EXPECT_TRUE (crowded.remove (1)); // the first of the two
	EXPECT_EQ (crowded.count (), 3);
	EXPECT_EQ (forwards<int> (crowded), (std::vector<int>{5, 9, 1}));

	// With four buckets, 4 and 8 fall into bucket 0, 1 into bucket 1, 6 and 10 into bucket 2 and 7
	// into bucket 3. Within a bucket the earlier value comes first.
	THashTable<int> spread (byValue, 4);
	for (int v : {6, 4, 1, 10, 7, 8})
		spread.add (v);
	EXPECT_EQ (forwards<int> (spread), (std::vector<int>{4, 8, 1, 6, 10, 7}));
	EXPECT_EQ (backwards<int> (spread), (std::vector<int>{7, 10, 6, 1, 8, 4}));
	EXPECT_EQ (spread.at (3), 6);
	// Index 4 less the two elements of bucket 0 and the one of bucket 1 leaves 1, the second node
	// of bucket 2.
	EXPECT_TRUE (spread.removeAt (4)); // 10, in iteration order
	EXPECT_FALSE (spread.removeAt (5));
	EXPECT_FALSE (spread.removeAt (-1));
	EXPECT_EQ (forwards<int> (spread), (std::vector<int>{4, 8, 1, 6, 7}));
	EXPECT_TRUE (spread.contains (7));
	EXPECT_FALSE (spread.contains (10));
	EXPECT_EQ (spread.find (8), 8);
	EXPECT_EQ (spread.countEqual (6), 1);

	THashTable<int> copy (spread);
	spread.removeAll ();
	// Clearing empties the chains but keeps the four buckets.
	EXPECT_EQ (spread.total (), 4);
	EXPECT_EQ (forwards<int> (spread), std::vector<int> ());
	EXPECT_EQ (forwards<int> (copy), (std::vector<int>{4, 8, 1, 6, 7}));

	TContainer<int>* fresh = copy.newContainer ();
	// A new table starts with ten buckets, whatever the size of the one it came from.
	EXPECT_EQ (fresh->total (), 10);
	EXPECT_TRUE (fresh->add (3)); // it keeps the hash function
	delete fresh;
}

TEST (THashTable, WithoutHashFunctionNothingIsFound)
{
	// The ten buckets exist, but without a hash the bucket index is -1 and no value reaches them.
	THashTable<int> table (nullptr, 10);
	EXPECT_FALSE (table.add (1));
	EXPECT_FALSE (table.remove (1));
	EXPECT_FALSE (table.contains (1));
	EXPECT_EQ (table.find (1), 0);
	EXPECT_FALSE (table.removeAt (0));
	EXPECT_TRUE (table.isEmpty ());
}

TEST (THashDictionary, HashesTheKey)
{
	// The length picks the bucket: "one" and "two" share bucket 3, where the key comparison
	// separates them, and "three" goes to bucket 5.
	THashDictionary<std::string, int> words (byLength, 8);
	words.add ({"one", 1});
	words.add ({"three", 3});
	words.add ({"two", 2});
	EXPECT_EQ (words.find (TAssociation<std::string, int> ("two")).value, 2);
	EXPECT_TRUE (words.contains (TAssociation<std::string, int> ("three")));
	EXPECT_FALSE (words.contains (TAssociation<std::string, int> ("four")));
	EXPECT_TRUE (words.remove (TAssociation<std::string, int> ("one")));
	EXPECT_EQ (words.count (), 2);

	// An iterator can also be built directly on the stack; it starts at the first element and
	// needs no delete.
	THashDictionaryIterator<std::string, int> iterator (words);
	EXPECT_EQ (iterator.next ().key, "two"); // bucket 3 before bucket 5
	EXPECT_EQ (iterator.next ().key, "three");
	EXPECT_TRUE (iterator.done ());

	// The dictionary asks its own key hash, so a null there refuses every add.
	THashDictionary<std::string, int> unhashed (nullptr, 8);
	EXPECT_FALSE (unhashed.add ({"x", 1}));
}
