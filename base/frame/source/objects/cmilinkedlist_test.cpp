/*
 * Exercises two lists whose elements carry the links themselves, CmIDLinkedList and CmILinkedList,
 * together with their iterators. Each test fills a list, changes it and reads back values, links
 * or counts, so an expectation depends on the steps before it. Items mostly come from an ItemPool
 * and are borrowed by the lists; objects made with new need an owning list or a release call. The
 * last test checks that reference counts return to where they began.
 */
#include "objects/cmilinkedlist.h"
#include "objects/containertestitems.h"

#include <gtest/gtest.h>

namespace {

TEST (CmIDLinkedList, RemoveChecksMembershipByLinksAndClearsThem)
{
	ItemPool item;
	CmIDLinkedList list;
	Item* a = item (1);
	Item* b = item (2);
	Item* c = item (3);
	for (Item* it : {a, b, c})
		EXPECT_TRUE (list.append (it));

	Item* stranger = item (9);
	EXPECT_FALSE (list.remove (stranger)); // in no list: both links null, not first
	EXPECT_EQ (list.size (), 3);

	// Taking the middle out of 1, 2, 3 has to join both neighbours and clear both links of b,
	// which is what makes the second remove of b fail.
	EXPECT_TRUE (list.remove (b));
	EXPECT_EQ (b->getNext (), nullptr);
	EXPECT_EQ (b->getPrevious (), nullptr);
	EXPECT_EQ (a->getNext (), c);
	EXPECT_EQ (c->getPrevious (), a);
	EXPECT_FALSE (list.remove (b));
	EXPECT_FALSE (list.remove (static_cast<CmIDLink*> (nullptr)));

	// Unlike remove, detachFirst leaves the next link of a in place, so a non-null link alone does
	// not prove that an element is still in a list.
	EXPECT_EQ (list.detachFirst (), a);
	EXPECT_EQ (a->getNext (), c); // keeps its link to its former neighbour
	EXPECT_EQ (c->getPrevious (), nullptr);
	EXPECT_EQ (list.detachLast (), c);
	EXPECT_TRUE (list.isEmpty ());
	EXPECT_EQ (list.detachFirst (), nullptr);
}

TEST (CmIDLinkedList, InsertionsAtElementsIndexesAndInOrder)
{
	ItemPool item;
	CmIDLinkedList list;
	Item* two = item (2);
	EXPECT_FALSE (list.insertBefore (two, item (1))); // empty
	// Index 0 equals the count here, which insertAt accepts. The same rule lets index 4 in below,
	// when four elements are present, and refuses 6 at a count of five.
	EXPECT_TRUE (list.insertAt (0, two));
	EXPECT_TRUE (list.prepend (item (0)));
	EXPECT_TRUE (list.insertBefore (two, item (1)));
	EXPECT_TRUE (list.insertAfter (two, item (4)));
	EXPECT_TRUE (list.insertAt (4, item (5)));
	EXPECT_FALSE (list.insertAt (6, item (6)));
	CmIDLinkedListIterator it (list);
	// Three steps from the 0 reach the 4 in 0, 1, 2, 4, 5. The insertion leaves the iterator on
	// that 4, whose index grows from 3 to 4.
	it.advance (3);
	EXPECT_TRUE (list.insertBeforeCurrent (it, item (3)));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {0, 1, 2, 3, 4, 5}));
	EXPECT_EQ (list.indexOfCurrent (it), 4);

	CmIDLinkedList sorted;
	// Tags number the items in order of insertion, which tells equal values apart.
	int32 tag = 0;
	for (int32 v : {2, 1, 3, 2, 1})
		EXPECT_TRUE (sorted.insertSorted (item (v, tag++)));
	EXPECT_EQ (valuesOf (sorted), (std::vector<int32> {1, 1, 2, 2, 3}));
	// The second 1 (tag 4) equals the head and goes ahead of the first 1 (tag 1), while the second
	// 2 (tag 3) lands behind the earlier 2 (tag 0).
	EXPECT_EQ (tagsOf (sorted), (std::vector<int32> {4, 1, 0, 3, 2}));
}

TEST (CmIDLinkedList, SearchesAndRemovalThroughTheContainer)
{
	ItemPool item;
	CmIDLinkedList list;
	Item* a = item (1);
	Item* b = item (2);
	list.add (a);
	list.add (b);
	CmObject plain;
	EXPECT_FALSE (list.add (&plain)); // not a link: refused
	// The key is a fresh item, so the hit comes from equality, and the answer is the stored b
	// rather than the key.
	EXPECT_EQ (list.find (item (2)), b);
	EXPECT_TRUE (list.containsEqual (item (1)));
	EXPECT_EQ (list.countEqual (item (2)), 1);
	EXPECT_EQ (list.indexOfEqual (item (2)), 1);
	EXPECT_FALSE (list.remove (static_cast<CmObject*> (item (3))));
	EXPECT_TRUE (list.remove (static_cast<CmObject*> (b)));
	EXPECT_FALSE (list.removeEqual (item (1))); // equal, but not in the list
	EXPECT_TRUE (list.removeEqual (a));
	EXPECT_TRUE (list.isEmpty ());
}

TEST (CmIDLinkedList, ReplaceTakeOverAppendAndSwapLists)
{
	ItemPool item;
	CmIDLinkedList list;
	for (int32 v : {1, 2, 3})
		list.add (item (v));
	Item* old = static_cast<Item*> (list.at (2));
	EXPECT_TRUE (list.replaceAt (2, item (9)));
	EXPECT_EQ (old->getPrevious (), nullptr);
	// Replacing the last element must also move the end of the list, or getLast would still answer
	// the 3.
	EXPECT_EQ (static_cast<Item*> (list.getLast ())->value, 9);
	EXPECT_FALSE (list.replaceAt (3, item (4)));

	CmIDLinkedList owning;
	owning.ownership = CmContainer::kOwns;
	// No pool holds this item, so a list in kOwns mode has to carry it all the way: owning, then
	// empty, then list, and at the end taker.
	owning.add (new Item (7));
	CmIDLinkedList empty;
	EXPECT_TRUE (empty.appendList (owning)); // into an empty list: takes the mode
	EXPECT_EQ (empty.ownership, CmContainer::kOwns);
	EXPECT_TRUE (owning.isEmpty ());

	CmIDLinkedList more;
	more.add (item (8));
	EXPECT_TRUE (empty.prependList (more)); // into a non-empty list: keeps its mode
	EXPECT_EQ (empty.ownership, CmContainer::kOwns);
	EXPECT_EQ (valuesOf (empty), (std::vector<int32> {8, 7}));
	// The list is in kOwns mode, so the 8 has to leave before the list lets go of its elements;
	// detachFirst hands it out without a release.
	empty.detachFirst (); // 8 is borrowed from the pool

	// The mode travels with the elements, so the 7 stays under kOwns.
	EXPECT_TRUE (list.swap (empty));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {7}));
	EXPECT_EQ (list.ownership, CmContainer::kOwns);
	EXPECT_EQ (valuesOf (empty), (std::vector<int32> {1, 2, 9}));
	EXPECT_FALSE (list.swap (list));
	EXPECT_FALSE (list.appendList (list));

	CmIDLinkedList taker;
	EXPECT_TRUE (taker.takeOver (list));
	EXPECT_EQ (taker.ownership, CmContainer::kOwns);
	EXPECT_EQ (taker.size (), 1);
	EXPECT_TRUE (list.isEmpty ());
}

TEST (CmIDLinkedListIterator, SeekTakesAnyLinkAtOnce)
{
	ItemPool item;
	CmIDLinkedList list;
	list.add (item (1));
	Item* elsewhere = item (5);
	CmIDLinkedListIterator it (list);
	EXPECT_TRUE (it.seek (elsewhere));
	EXPECT_EQ (it.current (), elsewhere);
	CmObject plain;
	EXPECT_TRUE (it.seek (&plain)); // not a link: done
	EXPECT_TRUE (it.done ());
	// Brings a finished iterator back onto the list; previous then answers the 1 and steps off the
	// front.
	it.last ();
	EXPECT_EQ (static_cast<Item*> (it.previous ())->value, 1);
	EXPECT_TRUE (it.done ());
}

TEST (CmILinkedList, InsertionsRemovalsAndTheirLimits)
{
	// Keeps each link made here, also those given to a refused call, so that the loop at the end
	// releases each one once.
	std::vector<Link*> links;
	auto link = [&] (int32 v) {
		links.push_back (new Link (v));
		return links.back ();
	};
	{
		// The enclosing block ends this list before the links are released.
		CmILinkedList list;
		Link* a = link (1);
		Link* c = link (3);
		EXPECT_FALSE (list.insertAfter (a, link (0))); // empty
		list.append (a);
		list.append (c);
		// At a count of 2 the highest index taken is 1, whereas CmIDLinkedList also accepts the
		// count.
		EXPECT_FALSE (list.insertAt (2, link (4))); // index count is refused
		EXPECT_TRUE (list.insertAt (1, link (2)));
		EXPECT_TRUE (list.insertAfter (c, link (4)));
		EXPECT_TRUE (list.prepend (link (0)));
		EXPECT_FALSE (list.insertBefore (link (9), link (8))); // absent
		EXPECT_EQ (valuesOf<Link> (list), (std::vector<int32> {0, 1, 2, 3, 4}));
		EXPECT_EQ (static_cast<Link*> (list.getLast ())->value, 4);

		EXPECT_FALSE (list.replaceAt (0, link (9))); // the first cannot be replaced
		EXPECT_TRUE (list.replaceAt (4, link (5)));
		EXPECT_EQ (static_cast<Link*> (list.getLast ())->value, 5);

		// Takes the 3 out of 0, 1, 2, 3, 5; detaching both ends afterwards leaves 1, 2.
		EXPECT_TRUE (list.removeLink (c));
		EXPECT_EQ (c->getNext (), nullptr);
		EXPECT_FALSE (list.removeLink (c));
		EXPECT_EQ (static_cast<Link*> (list.detachLast ())->value, 5);
		EXPECT_EQ (static_cast<Link*> (list.getLast ())->value, 2);
		EXPECT_EQ (static_cast<Link*> (list.detachFirst ())->value, 0);
		EXPECT_EQ (valuesOf<Link> (list), (std::vector<int32> {1, 2}));

		CmILinkedListIterator it (list);
		// One step puts the iterator on the 2, so the 7 goes between 1 and 2 and the walk back
		// must meet it.
		it.next ();
		EXPECT_TRUE (list.insertBeforeCurrent (it, link (7)));
		EXPECT_EQ (static_cast<Link*> (it.previous ())->value, 2);
		EXPECT_EQ (static_cast<Link*> (it.previous ())->value, 7);
		EXPECT_EQ (static_cast<Link*> (it.previous ())->value, 1); // the first: then done
		EXPECT_TRUE (it.done ());
		// The key is a itself, since link (1) was the first call.
		EXPECT_EQ (list.find (links[0]), a);
		EXPECT_TRUE (list.remove (a));
		EXPECT_EQ (valuesOf<Link> (list), (std::vector<int32> {7, 2}));
	}
	for (Link* l : links)
		l->release ();
}

TEST (CmIntrusiveLists, SharedElementsEndWithTheirCountAfterEveryInsertion)
{
	ItemPool item;
	Item* e = item (1);
	CmIDLinkedList list;
	list.ownership = CmContainer::kShares;
	// An element that stays put gives insertAt (1) and insertAfter a place to work from.
	list.add (item (0));
	using Insert = bool (*) (CmIDLinkedList&, Item*);
	const Insert inserts[] = {
	    [] (CmIDLinkedList& l, Item* x) { return l.append (x); },
	    [] (CmIDLinkedList& l, Item* x) { return l.prepend (x); },
	    [] (CmIDLinkedList& l, Item* x) { return l.insertAt (1, x); },
	    [] (CmIDLinkedList& l, Item* x) { return l.insertSorted (x); },
	    [] (CmIDLinkedList& l, Item* x) { return l.insertAfter (l.getFirst (), x); },
	};
	for (Insert insert : inserts)
	{
		ASSERT_TRUE (insert (list, e));
		// One reference is the pool's and one the list's. Removal must give back just the list's,
		// or the next round would start from a wrong count.
		EXPECT_EQ (refCount (e), 2u);
		EXPECT_TRUE (list.remove (static_cast<CmIDLink*> (e)));
		EXPECT_EQ (refCount (e), 1u);
	}

	Link* link = new Link (1);
	CmILinkedList singly;
	singly.ownership = CmContainer::kOwns;
	singly.append (new Link (0)); // owned: goes with the list
	// The mode is switched to suit the element at hand: kOwns while the 0 enters and leaves,
	// kShares for link.
	singly.ownership = CmContainer::kShares;
	EXPECT_TRUE (singly.insertAt (0, link));
	EXPECT_EQ (refCount (link), 2u);
	singly.ownership = CmContainer::kOwns;
	EXPECT_TRUE (singly.removeAt (1));
	singly.ownership = CmContainer::kShares;
	EXPECT_TRUE (singly.removeLink (link));
	EXPECT_EQ (refCount (link), 1u);
	link->release ();
}

} // namespace
