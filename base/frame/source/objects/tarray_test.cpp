/*
 * Exercises the array kinds of the value containers with GoogleTest: slot growth, out-of-range
 * answers, removal, copying, ordered insertion, sorting and search by key. contentsOf reads a
 * container through its own iterator, so the checks built on it cover the iterator too. Record
 * counts references, which shows whether sorted storage keeps stores and removals balanced. Each
 * test builds its own containers and shares no state with the others.
 */
#include "objects/tarray.h"

#include "objects/isortableptr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The container is not const because newIterator is not. The vector holds copies, so it stays
// valid after the container changes.
template <class T> std::vector<T> contentsOf (TContainer<T>& container)
{
	std::vector<T> values;
	TIterator<T>* iterator = container.newIterator ();
	while (!iterator->done ())
		values.push_back (iterator->next ());
	delete iterator;
	return values;
}

// A counted record; the sortable pointer keeps one reference to it, so slot
// stores and removals change the counts.
struct Record
{
	int key;
	int references = 0;
	// Neither call frees anything: records live on the stack and can still be read when their
	// count is back at zero.
	void addRef () { references++; }
	void release () { references--; }
};

// The sign gives the order: keys 2 and 4 give -2, so 2 sorts first. Both pointers are read
// unchecked, so the null pointer stored in the sorting test has to be ordered without reaching
// this function.
int32 compareRecords (const Record* a, const Record* b)
{
	return a->key - b->key;
}

using RecordPtr = ISortablePtr<Record, compareRecords>;

} // namespace

TEST (TArray, GrowthFollowsTheStep)
{
	struct Case
	{
		int32 capacity, step, adds;
		// The answer of the last add only; the count check below shows that the adds before it
		// succeeded.
		bool lastAccepted;
		int32 total;
	};
	// With capacity 0 and step -1, values 0 to 9 fill the first ten slots and the eleventh add
	// doubles them to 20. With capacity 3 and step -7, the fourth add doubles 3 to 6.
	const Case cases[] = {
	    {2, 0, 3, false, 2},   // a fixed array refuses the third value
	    {0, -1, 1, true, 10},  // doubling starts at ten slots
	    {0, -1, 11, true, 20}, // and then doubles
	    {0, 10, 11, true, 20}, // a positive step adds that many
	    {3, -7, 4, true, 6},   // any negative step doubles, never cuts
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "capacity " << c.capacity << " step " << c.step);
		TArray<int> array (c.capacity, c.step);
		bool accepted = true;
		for (int i = 0; i < c.adds; i++)
			accepted = array.add (i);
		EXPECT_EQ (accepted, c.lastAccepted);
		EXPECT_EQ (array.total (), c.total);
		// A refused add leaves the count alone: three adds to two fixed slots end at 2.
		EXPECT_EQ (array.count (), c.lastAccepted ? c.adds : c.adds - 1);
		// Each value equals its index, so the last element must be the count less one, also after
		// a refusal.
		EXPECT_EQ (array.at (array.count () - 1), array.count () - 1);
	}
}

TEST (TArray, OutOfRangeAnswersTheEmptyValue)
{
	TArray<int> numbers;
	numbers.add (7);
	EXPECT_EQ (numbers.at (-1), 0);
	EXPECT_EQ (numbers.at (1), 0);
	// A miss reads like a stored 0 here; contains is the call that tells them apart.
	EXPECT_EQ (numbers.find (8), 0);
	EXPECT_FALSE (numbers.removeAt (1));
	EXPECT_FALSE (numbers.removeAt (-1));
	// With one element stored, 2 would leave a gap behind it.
	EXPECT_FALSE (numbers.insertAt (2, 1));
	EXPECT_FALSE (numbers.insertAt (-1, 1));

	int value = 3;
	TArray<int*> pointers;
	pointers.add (&value);
	EXPECT_EQ (pointers.at (1), nullptr);
	EXPECT_EQ (&pointers.at (5), &pointers.at (-5)); // one shared empty value
	EXPECT_EQ (pointers.find (nullptr), nullptr);
}

TEST (TArray, RemovalShiftsAndClearsTheFreedSlot)
{
	// The using declaration makes the slots readable here, so the test can look behind the count,
	// where at only answers the empty value.
	struct Texts : TArray<std::string>
	{
		using TArray<std::string>::slots_;
	};
	Texts texts;
	for (const char* t : {"a", "b", "c", "b"})
		texts.add (t);
	EXPECT_EQ (texts.countEqual ("b"), 2);
	EXPECT_TRUE (texts.remove ("b")); // the first one
	EXPECT_EQ (contentsOf (texts), (std::vector<std::string>{"a", "c", "b"}));
	EXPECT_FALSE (texts.remove ("x"));
	EXPECT_TRUE (texts.removeAt (0));
	EXPECT_EQ (contentsOf (texts), (std::vector<std::string>{"c", "b"}));
	// The slot behind the last value holds an empty text, not a stale "b".
	EXPECT_EQ (texts.slots_[2], "");
	texts.removeAll ();
	EXPECT_TRUE (texts.isEmpty ());
	EXPECT_EQ (texts.total (), 10); // the slots stay
	EXPECT_FALSE (texts.remove ("c"));
}

TEST (TArray, AddingOwnElementSurvivesGrowthAndShift)
{
	// One slot and a step of one mean that every insertion after the first finds the array full
	// and must grow, from one slot up to five.
	TArray<std::string> texts (1, 1);
	texts.add ("first");
	EXPECT_TRUE (texts.add (texts.at (0))); // growth frees the old slots
	EXPECT_TRUE (texts.insertAt (0, texts.at (1)));
	texts.add ("last");
	EXPECT_TRUE (texts.insertAt (0, texts.at (3))); // the shift overwrites the source
	EXPECT_EQ (contentsOf (texts), (std::vector<std::string>{"last", "first", "first", "first", "last"}));
	// The source is the target, so its count has to be taken once: five values become ten, while a
	// loop rereading the growing count would not end.
	texts.addAll (texts);
	EXPECT_EQ (texts.count (), 10);
}

TEST (TArray, CopyCapacityAndIterators)
{
	TArray<int> array (4, 3);
	for (int i : {1, 2, 3})
		array.add (i);
	TArray<int> copy (array);
	// A copy takes over capacity and step, not just the three values in use.
	EXPECT_EQ (copy.total (), 4);
	EXPECT_EQ (copy.getGrowthStep (), 3);
	EXPECT_EQ (contentsOf (copy), (std::vector<int>{1, 2, 3}));
	copy.add (4);
	EXPECT_EQ (array.count (), 3);
	array = copy;
	EXPECT_EQ (contentsOf (array), (std::vector<int>{1, 2, 3, 4}));

	EXPECT_TRUE (array.setCapacity (2)); // cuts the size
	EXPECT_EQ (contentsOf (array), (std::vector<int>{1, 2}));
	EXPECT_TRUE (array.setCapacity (0));
	EXPECT_EQ (array.total (), 0);
	EXPECT_TRUE (array.isEmpty ());

	// Backwards from the last element, then done with the empty value.
	TIterator<int>* iterator = copy.newIterator ();
	iterator->last ();
	EXPECT_EQ (iterator->previous (), 4);
	EXPECT_EQ (iterator->current (), 3);
	// After the 4 is answered the iterator stands on 3; three more steps pass 3, 2 and 1 and leave
	// it before the first element.
	for (int i = 0; i < 3; i++)
		iterator->previous ();
	EXPECT_TRUE (iterator->done ());
	EXPECT_EQ (iterator->next (), 0);
	// A finished iterator has no current element, so nothing may be removed.
	EXPECT_FALSE (copy.removeCurrent (*iterator));
	iterator->first ();
	iterator->next ();
	EXPECT_TRUE (copy.removeCurrent (*iterator)); // removes 2
	EXPECT_EQ (contentsOf (copy), (std::vector<int>{1, 3, 4}));
	delete iterator;

	TArray<int> empty;
	iterator = empty.newIterator ();
	iterator->last ();
	EXPECT_TRUE (iterator->done ());
	delete iterator;

	TContainer<int>* fresh = copy.newContainer ();
	EXPECT_TRUE (fresh->isEmpty ());
	EXPECT_EQ (fresh->total (), 0);
	delete fresh;
}

TEST (TOrderedArray, EqualValuesGoBehindThoseThere)
{
	struct Case
	{
		std::vector<int> present;
		int value;
		int32 position;
	};
	// The position is the number of elements not greater than the value. For 7 in {1, 2, 4, 6, 8,
	// 10, 12} these are 1, 2, 4 and 6, hence 4; six equal values give 6, the end.
	const Case cases[] = {
	    {{1, 3, 3, 5}, 3, 3},
	    {{1, 3, 3, 5}, 0, 0},
	    {{1, 3, 3, 5}, 5, 4},
	    {{1, 3, 3, 5}, 4, 3},
	    {{1, 3, 3, 5}, 2, 1},
	    {{}, 9, 0},
	    {{1, 2, 4, 6, 8, 10, 12}, 7, 4},
	    {{2, 2, 2, 2, 2, 2}, 2, 6},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (testing::Message () << "value " << c.value);
		TOrderedArray<int> array;
		for (int v : c.present)
			array.add (v);
		EXPECT_EQ (array.insertPosition (c.value), c.position);
	}

	TOrderedArray<int> array;
	for (int v : {5, 1, 3, 9, 3, 7, 0})
		array.add (v);
	EXPECT_EQ (contentsOf (array), (std::vector<int>{0, 1, 3, 3, 5, 7, 9}));
	EXPECT_EQ (array.indexOf (3), 2); // the first of the equal ones, by binary search
	EXPECT_EQ (array.indexOf (4), -1);
	EXPECT_EQ (array.indexOf (9), 6);
	EXPECT_EQ (array.indexOf (0), 0);
	// Four elements with the equal pair in the middle: whichever 3 the search meets first, it must
	// answer index 1.
	TOrderedArray<int> small;
	for (int v : {1, 3, 3, 5})
		small.add (v);
	EXPECT_EQ (small.indexOf (3), 1);
}

TEST (TSortableArray, SwitchesBetweenInsertionAndSortedOrder)
{
	Record records[] = {{4}, {2}, {9}, {1}, {7}};
	{
		// The block ends the array's life before the records', so the counts can be read after its
		// destructor has run.
		TSortableArray<RecordPtr> array;
		// The temporary pointer drops its reference at the end of the statement; the one left
		// belongs to the slot.
		for (Record& r : records)
			array.add (RecordPtr (&r));
		EXPECT_EQ (array.at (0).get ()->key, 4); // insertion order while unsorted
		for (Record& r : records)
			EXPECT_EQ (r.references, 1);

		// Reorders what is stored, and later adds go to their sorted place: key 5 lands at index
		// 3, behind 1, 2 and 4.
		array.setSorted (true);
		std::vector<int> keys;
		for (int32 i = 0; i < array.count (); i++)
			keys.push_back (array.at (i).get ()->key);
		EXPECT_EQ (keys, (std::vector<int>{1, 2, 4, 7, 9}));
		for (Record& r : records)
			EXPECT_EQ (r.references, 1); // sorting moves references, it adds none

		// Declared after the array, this record is destroyed before it, so the array must let go
		// of it within the block; removeAll below does that.
		Record five{5};
		array.add (RecordPtr (&five));
		EXPECT_EQ (array.indexOf (RecordPtr (&five)), 3);
		EXPECT_EQ (five.references, 1);
		EXPECT_TRUE (array.add (RecordPtr ())); // null sorts first
		EXPECT_EQ (array.at (0).get (), nullptr);
		EXPECT_TRUE (array.removeAt (0));
		EXPECT_TRUE (array.remove (RecordPtr (&records[0])));
		EXPECT_EQ (records[0].references, 0); // the freed slot released it
		EXPECT_EQ (five.references, 1);
		array.removeAll ();
		EXPECT_EQ (five.references, 0);
	}
	for (Record& r : records)
		EXPECT_EQ (r.references, 0);
}

TEST (TAssociationArray, FindsAndRemovesByKeyAlone)
{
	// Two pairs share key 4, so the checks can tell the first match from a later one.
	TAssociationArray<int, const char*> pairs;
	pairs.add ({4, "first"});
	pairs.add ({2, "two"});
	pairs.add ({4, "second"});
	EXPECT_STREQ (pairs.find (TAssociation<int, const char*> (4)).value, "first");
	EXPECT_EQ (pairs.find (TAssociation<int, const char*> (3)).value, nullptr);
	// The value given plays no part; the first pair with key 4 goes and the other two keep their
	// order.
	EXPECT_TRUE (pairs.remove ({4, "anything"}));
	EXPECT_STREQ (pairs.at (0).value, "two");
	EXPECT_STREQ (pairs.at (1).value, "second");

	TContainer<TAssociation<int, const char*>>* fresh = pairs.newContainer ();
	using Plain = TArray<TAssociation<int, const char*>>;
	// The new container is a plain array of pairs, not an association array. It still matches by
	// key, since that rule sits in the pair's own comparison.
	EXPECT_NE (dynamic_cast<Plain*> (fresh), nullptr);
	using Pairs = TAssociationArray<int, const char*>;
	EXPECT_EQ (dynamic_cast<Pairs*> (fresh), nullptr);
	delete fresh;
}
