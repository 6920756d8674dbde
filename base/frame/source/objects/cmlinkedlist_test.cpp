/*
 * Checks the linked list containers and the stack and queue, mostly by building a small list,
 * changing it and comparing the whole order read back with valuesOf or tagsOf. Tests that hold for
 * both list classes loop over kLists and work through CmContainer; the others name a class,
 * because CmLinkedList finds positions and neighbours by element identity where CmDLinkedList
 * works on nodes and equality. The ItemPool stands ahead of the lists in each test that has one,
 * so it is destroyed after them.
 */
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "objects/containertestitems.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct ListKind
{
	const char* name;
	std::function<CmContainer*()> make;
};

const ListKind kLists[] = {
    {"CmLinkedList", [] { return new CmLinkedList; }},
    {"CmDLinkedList", [] { return new CmDLinkedList; }},
};

TEST (CmLinkedLists, IteratorsWalkBothWaysAndStopAtTheEnds)
{
	for (const ListKind& kind : kLists)
	{
		SCOPED_TRACE (kind.name);
		ItemPool item;
		IPtr<CmContainer> list = adoptPtr (kind.make ());
		Item* a = item (1);
		Item* b = item (2);
		list->add (a);
		list->add (b);

		std::unique_ptr<CmIterator> it (list->newIterator ());
		EXPECT_EQ (it->next (), a);
		EXPECT_EQ (it->next (), b);
		EXPECT_TRUE (it->done ());
		EXPECT_EQ (it->next (), nullptr);
		// Running off the end forgets the position: previous does not step back to b, and last,
		// first or seek has to place the iterator again.
		EXPECT_EQ (it->previous (), nullptr);

		it->last ();
		EXPECT_EQ (it->previous (), b);
		EXPECT_EQ (it->previous (), a); // from the head: then done
		EXPECT_TRUE (it->done ());

		it->first ();
		// advance (0) answers the current element without moving, so the next call steps exactly
		// one, from a to b.
		EXPECT_EQ (it->advance (0), a);
		EXPECT_EQ (it->advance (1), b);
		// seek answers true even for an object the list does not hold, so only done tells whether
		// it was found.
		EXPECT_TRUE (it->seek (item (2))); // equal but absent: done
		EXPECT_TRUE (it->done ());
		EXPECT_TRUE (it->seek (a));
		EXPECT_EQ (it->current (), a);
		// The search starts at the current element and uses equality, so a is found through
		// another item of value 1; the iterator is left one behind the match, on b.
		EXPECT_EQ (it->findNext (item (1)), a);
		EXPECT_EQ (it->current (), b);

		EXPECT_EQ (list->at (-1), nullptr);
		EXPECT_EQ (list->at (2), nullptr);
		EXPECT_EQ (list->at (1), b);
		EXPECT_EQ (list->count (), 2);

		IPtr<CmContainer> emptyList = adoptPtr (kind.make ());
		std::unique_ptr<CmIterator> empty (emptyList->newIterator ());
		EXPECT_TRUE (empty->done ());
		empty->last ();
		EXPECT_EQ (empty->current (), nullptr);
	}
}

TEST (CmLinkedLists, SearchesAskTheElementAndRemoveByIdentity)
{
	for (const ListKind& kind : kLists)
	{
		SCOPED_TRACE (kind.name);
		ItemPool item;
		IPtr<CmContainer> list = adoptPtr (kind.make ());
		// The second argument is the tag, which tells apart items of equal value: the list holds
		// tags 1, 0, 2 with values 1, 2, 1.
		Item* first = item (1, 1);
		list->add (first);
		list->add (item (2));
		list->add (item (1, 2));
		EXPECT_EQ (list->find (item (1)), first);
		EXPECT_EQ (list->find (nullptr), nullptr);
		EXPECT_EQ (list->countEqual (item (1)), 2);
		EXPECT_EQ (list->countEqual (nullptr), 0);
		EXPECT_EQ (list->indexOfEqual (item (2)), 1);
		EXPECT_TRUE (list->containsEqual (item (2)));
		EXPECT_FALSE (list->contains (item (2)));
		EXPECT_FALSE (list->remove (item (1))); // equal is not enough
		EXPECT_FALSE (list->remove (nullptr));
		EXPECT_FALSE (list->add (nullptr));
		EXPECT_TRUE (list->remove (first));
		EXPECT_EQ (tagsOf (*list), (std::vector<int32> {0, 2}));
		EXPECT_TRUE (list->removeAt (1));
		EXPECT_FALSE (list->removeAt (1));
		std::unique_ptr<CmIterator> it (list->newIterator ());
		EXPECT_TRUE (list->removeCurrent (*it));
		EXPECT_TRUE (list->isEmpty ());
		it->first ();
		EXPECT_FALSE (list->removeCurrent (*it));
	}
}

TEST (CmLinkedList, InsertionsAtPositionsAndObjects)
{
	ItemPool item;
	CmLinkedList list;
	Item* a = item (1);
	Item* b = item (2);
	list.add (a);
	list.add (b);
	list.add (a); // the same object twice

	// before the second position means before the first occurrence of its element
	EXPECT_TRUE (list.insertAt (2, item (9)));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {9, 1, 2, 1}));
	// Index 3 holds a, but a first stands at index 1 and goes from there, leaving 9, 2, 1 and not
	// 9, 1, 2.
	EXPECT_TRUE (list.removeAt (3)); // removes the first occurrence of a
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {9, 2, 1}));

	// An index equal to the element count appends. After this and the next call there are five
	// elements, so 6 is one too far.
	EXPECT_TRUE (list.insertAt (3, item (4)));
	EXPECT_TRUE (list.insertAt (0, item (0)));
	EXPECT_FALSE (list.insertAt (6, item (5)));
	EXPECT_FALSE (list.insertAt (-1, item (5)));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {0, 9, 2, 1, 4}));

	Item* tail = list.at (4) ? static_cast<Item*> (list.at (4)) : nullptr;
	EXPECT_TRUE (list.insertAfter (tail, item (5)));
	EXPECT_TRUE (list.add (item (6))); // appends behind the new tail
	EXPECT_TRUE (list.insertBefore (b, item (8)));
	EXPECT_FALSE (list.insertBefore (item (2), item (8))); // identity only
	EXPECT_FALSE (list.insertAfter (nullptr, item (8)));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {0, 9, 8, 2, 1, 4, 5, 6}));

	CmLinkedListIterator it (list);
	// Three steps from the head reach b at index 3. The iterator stays on b while 7 goes in front
	// and 3 behind, which makes b's index 4.
	it.advance (3);
	EXPECT_TRUE (list.insertBeforeCurrent (it, item (7)));
	EXPECT_TRUE (list.insertAfterCurrent (it, item (3)));
	EXPECT_EQ (list.indexOfCurrent (it), 4);
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {0, 9, 8, 7, 2, 3, 1, 4, 5, 6}));

	EXPECT_TRUE (list.replaceAt (0, item (-1)));
	EXPECT_FALSE (list.replaceAt (0, nullptr)); // never holds null
	EXPECT_FALSE (list.replaceAt (10, item (1)));
	EXPECT_EQ (static_cast<Item*> (list.detachLast ())->value, 6);
	EXPECT_EQ (static_cast<Item*> (list.detachFirst ())->value, -1);
	EXPECT_EQ (list.size (), 8);
	EXPECT_EQ (static_cast<Item*> (list.at (7))->value, 5);
}

TEST (CmLinkedList, InsertSortedKeepsEqualElementsInOrder)
{
	ItemPool item;
	CmLinkedList list;
	// Values 2, 1, 3, 2 get tags 0 to 3; the second 2 goes behind the first, giving tags 1, 0, 3,
	// 2.
	int32 tag = 0;
	for (int32 v : {2, 1, 3, 2})
		EXPECT_TRUE (list.insertSorted (item (v, tag++)));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {1, 2, 2, 3}));
	EXPECT_EQ (tagsOf (list), (std::vector<int32> {1, 0, 3, 2}));
	EXPECT_TRUE (list.insertSorted (item (1, 9))); // equal to the head: in front
	EXPECT_EQ (tagsOf (list).front (), 9);
	EXPECT_FALSE (list.insertSorted (nullptr));
}

TEST (CmDLinkedList, InsertionsAtNodesAndByEquality)
{
	ItemPool item;
	CmDLinkedList list;
	Item* a = item (1);
	list.add (a);
	list.add (item (2));
	list.add (a);

	// Index 2 is the second node of a, so 9 goes between 2 and the last 1; CmLinkedList would put
	// it in front of the first a.
	EXPECT_TRUE (list.insertAt (2, item (9))); // before the node at the index
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {1, 2, 9, 1}));
	EXPECT_TRUE (list.insertBefore (item (2), item (5))); // equality
	EXPECT_TRUE (list.insertAfter (item (9), item (6)));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {1, 5, 2, 9, 6, 1}));

	CmDLinkedListIterator it (list);
	it.advance (2);
	EXPECT_TRUE (list.insertBeforeCurrent (it, item (3)));
	EXPECT_TRUE (list.insertAfterCurrent (it, item (4)));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {1, 5, 3, 2, 4, 9, 6, 1}));
	EXPECT_EQ (list.indexOfCurrent (it), 3);

	CmDLinkedList other;
	CmDLinkedListIterator foreign (other);
	other.add (item (0));
	// The iterator was made while other was empty; first gives it a current element, so the
	// refusal below comes from the list it belongs to.
	foreign.first ();
	EXPECT_FALSE (list.insertBeforeCurrent (foreign, item (7))); // not this list's iterator
	CmArray array;
	array.add (item (0));
	std::unique_ptr<CmIterator> wrongKind (array.newIterator ());
	EXPECT_FALSE (list.insertAfterCurrent (*wrongKind, item (7)));

	EXPECT_EQ (list.detachLast (), a);
	EXPECT_EQ (list.detachFirst (), a);
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {5, 3, 2, 4, 9, 6}));
}

TEST (CmStackAndQueue, PushPopEnqueueDequeueHandTheReferenceOver)
{
	ItemPool item;
	Item* a = item (1);
	Item* b = item (2);
	CmStack stack;
	stack.ownership = CmContainer::kShares;
	stack.push (a);
	stack.push (b);
	EXPECT_EQ (stack.top (), b);
	EXPECT_EQ (stack.popBottom (), a);
	// One reference from before the push and one taken by the push, which popBottom passes on
	// without releasing it.
	EXPECT_EQ (refCount (a), 2u); // the stack's reference is the caller's now
	a->release ();
	EXPECT_EQ (stack.pop (), b);
	b->release ();
	EXPECT_EQ (stack.pop (), nullptr);
	EXPECT_EQ (stack.top (), nullptr);

	CmQueue queue;
	queue.enqueue (a);
	queue.enqueue (b);
	EXPECT_EQ (queue.peek (), a);
	EXPECT_EQ (queue.dequeue (), a);
	EXPECT_EQ (queue.dequeue (), b);
	EXPECT_EQ (queue.dequeue (), nullptr);
	EXPECT_TRUE (queue.isA ("CmQueue"));
	EXPECT_TRUE (queue.isTypeOf ("CmLinkedList", true));
	EXPECT_FALSE (queue.isTypeOf ("CmLinkedList", false));
}

TEST (CmLinkedList, RemoveAllEmptiesTheListBeforeReleasing)
{
	// An element whose destructor looks at the list sees it empty.
	struct Watcher : Item
	{
		CmLinkedList* list = nullptr;
		int32* seen = nullptr;
		~Watcher () override { *seen = list->size (); }
	};
	// Starts at a size no list can have, so 0 proves that the destructor ran and saw the empty
	// list.
	int32 seen = -1;
	auto* watcher = new Watcher;
	CmLinkedList list;
	list.ownership = CmContainer::kOwns;
	watcher->list = &list;
	watcher->seen = &seen;
	list.add (watcher);
	list.add (new Item (2));
	list.removeAll ();
	EXPECT_EQ (seen, 0);
}

TEST (CmLinkedLists, AssignAndCopyTakeTheOthersModeAndElements)
{
	ItemPool item;
	CmLinkedList source;
	source.add (item (1));
	source.add (item (2));
	CmDLinkedList copy (source);
	EXPECT_EQ (valuesOf (copy), (std::vector<int32> {1, 2}));
	CmLinkedList target;
	target.add (item (3));
	target.assign (copy);
	EXPECT_EQ (valuesOf (target), (std::vector<int32> {1, 2}));
	// Assigning a list to itself must not clear the elements it is about to copy.
	target.assign (target);
	EXPECT_EQ (target.size (), 2);
	EXPECT_TRUE (target.addElementsOf (target)); // doubles, and ends
	EXPECT_EQ (target.size (), 4);
}

} // namespace
