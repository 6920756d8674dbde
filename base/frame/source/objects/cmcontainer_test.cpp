/*
 * Runs the container kinds through the same checks, mainly by counting references. The kinds table
 * supplies the functions that make a container, build an element, add it and detach one;
 * kOwnershipCases supplies the expected counts, and one test crosses the two. Further tests
 * exercise the generic searches, copies and removals, the binary body through ValueArchive, which
 * reduces elements to bare integers, the object archive and the attribute form. The alive
 * counters, expected to be zero at the end of several tests, show that no object was leaked.
 */
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmbtree.h"
#include "objects/cmdictionary.h"
#include "objects/cmhashtable.h"
#include "objects/cmlinkedlist.h"
#include "objects/cmorderedarray.h"
#include "objects/containertestitems.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Item derives from CmIDLink, so the same element type fits the plain kinds, the dictionary keys
// and CmIDLinkedList; only CmILinkedList needs Link.
DEFINE_FCLASS (Item, &CmIDLink::metaClass, 0);
DEFINE_FCLASS (Link, &CmILink::metaClass, 0);

namespace {

// Bit flags: a Kind carries its groups in set, an ownership row names the groups it applies to,
// and the row runs where the two share a bit.
enum KindSet
{
	kPlainKinds = 1,      // arrays, lists, hash table, B-tree
	kIntrusive = 2,  // intrusive lists: no copies of borrowed or shared elements
	kListLike = 4,   // lists with detachFirst
	kDictionary = 8, // the element observed is a key
};

// One container kind with the functions that let the tests handle it without knowing its class.
struct Kind
{
	const char* name;
	int set;
	std::function<CmContainer*()> make;
	// Builds an element from a value; the new object's one reference belongs to the caller.
	std::function<CmObject*(int32)> element;
	/** Adds element (for a dictionary: as a key with a value of its own). */
	std::function<bool(CmContainer&, CmObject*)> add;
	// Takes one element out together with the container's reference, if it holds one; null for the
	// kinds without kListLike.
	std::function<CmObject*(CmContainer&)> detachFirst;
};

CmObject* makeItem (int32 value)
{
	return new Item (value);
}

bool addElement (CmContainer& c, CmObject* e)
{
	return c.add (e);
}

// Wraps a dictionary so that the generic tests can treat its keys as the elements: adding a key
// pairs it with a throwaway Item of value -1.
template <class Dictionary>
Kind dictionaryKind (const char* name)
{
	return {name, kDictionary, [] { return new Dictionary; }, makeItem,
	        [] (CmContainer& c, CmObject* key) {
		        auto& dictionary = static_cast<Dictionary&> (c);
		        CmObject* value = new Item (-1);
		        bool added = dictionary.put (key, value);
		        // In mode 1 put takes over the reference that came with new, so releasing here as
		        // well would give it back twice.
		        if (dictionary.ownership != CmContainer::kOwns)
			        value->release (); // modes 0 and 2: the test's reference goes, the mode's stays
		        return added;
	        },
	        nullptr};
}

const std::vector<Kind>& kinds ()
{
	static const std::vector<Kind> all = {
	    {"CmArray", kPlainKinds, [] { return new CmArray; }, makeItem, addElement, nullptr},
	    {"CmOrderedArray", kPlainKinds, [] { return new CmOrderedArray; }, makeItem, addElement, nullptr},
	    {"CmLinkedList", kPlainKinds | kListLike, [] { return new CmLinkedList; }, makeItem, addElement,
	     [] (CmContainer& c) { return static_cast<CmLinkedList&> (c).detachFirst (); }},
	    {"CmQueue", kPlainKinds | kListLike, [] { return new CmQueue; }, makeItem, addElement,
	     [] (CmContainer& c) { return static_cast<CmQueue&> (c).dequeue (); }},
	    {"CmStack", kPlainKinds | kListLike, [] { return new CmStack; }, makeItem, addElement,
	     [] (CmContainer& c) { return static_cast<CmStack&> (c).pop (); }},
	    {"CmDLinkedList", kPlainKinds | kListLike, [] { return new CmDLinkedList; }, makeItem, addElement,
	     [] (CmContainer& c) { return static_cast<CmDLinkedList&> (c).detachFirst (); }},
	    {"CmHashTable", kPlainKinds, [] { return new CmHashTable; }, makeItem, addElement, nullptr},
	    {"CmBTree", kPlainKinds, [] { return new CmBTree; }, makeItem, addElement, nullptr},
	    {"CmIDLinkedList", kIntrusive | kListLike, [] { return new CmIDLinkedList; }, makeItem, addElement,
	     [] (CmContainer& c) { return static_cast<CmIDLinkedList&> (c).detachFirst (); }},
	    {"CmILinkedList", kIntrusive | kListLike, [] { return new CmILinkedList; },
	     [] (int32 v) -> CmObject* { return new Link (v); }, addElement,
	     [] (CmContainer& c) { return static_cast<CmILinkedList&> (c).detachFirst (); }},
	    dictionaryKind<CmDictionary> ("CmDictionary"),
	    dictionaryKind<CmBTreeDictionary> ("CmBTreeDictionary"),
	    dictionaryKind<CmHashDictionary> ("CmHashDictionary"),
	};
	return all;
}

// One expected result: the element's reference count before and after the operation in the given
// mode, the test's own reference included.
struct OwnershipCase
{
	const char* operation;
	int16 mode;
	int kinds;
	uint32 afterAdd; // the element's count with the container holding it
	uint32 afterOperation;
};

// Mode x operation -> the reference count of an element that the test holds
// one reference to. In mode 1 the test hands an extra reference over on add.
const OwnershipCase kOwnershipCases[] = {
    {"remove", 0, kPlainKinds | kIntrusive | kDictionary, 1, 1},
    {"remove", 1, kPlainKinds | kIntrusive | kDictionary, 2, 1},
    {"remove", 2, kPlainKinds | kIntrusive | kDictionary, 2, 1},
    {"removeAt", 0, kPlainKinds | kIntrusive, 1, 1},
    {"removeAt", 1, kPlainKinds | kIntrusive, 2, 1},
    {"removeAt", 2, kPlainKinds | kIntrusive, 2, 1},
    {"removeCurrent", 0, kPlainKinds | kIntrusive, 1, 1},
    {"removeCurrent", 1, kPlainKinds | kIntrusive, 2, 1},
    {"removeCurrent", 2, kPlainKinds | kIntrusive, 2, 1},
    {"removeAll", 0, kPlainKinds | kIntrusive | kDictionary, 1, 1},
    {"removeAll", 1, kPlainKinds | kIntrusive | kDictionary, 2, 1},
    {"removeAll", 2, kPlainKinds | kIntrusive | kDictionary, 2, 1},
    {"destroy", 0, kPlainKinds | kIntrusive | kDictionary, 1, 1},
    {"destroy", 1, kPlainKinds | kIntrusive | kDictionary, 2, 1},
    {"destroy", 2, kPlainKinds | kIntrusive | kDictionary, 2, 1},
    // detaching hands the container's reference to the caller
    {"detachFirst", 0, kListLike, 1, 1},
    {"detachFirst", 1, kListLike, 2, 2},
    {"detachFirst", 2, kListLike, 2, 2},
    // a copy in mode 1 holds a clone; in mode 2 it shares the element
    {"copyFrom", 0, kPlainKinds, 1, 1},
    {"copyFrom", 1, kPlainKinds | kIntrusive, 2, 2},
    {"copyFrom", 2, kPlainKinds, 2, 3},
    // addAll with addReference: one more reference whatever the mode
    {"addAll+ref", 0, kPlainKinds | kIntrusive, 1, 2},
    {"addAll+ref", 1, kPlainKinds | kIntrusive, 1, 2},
    {"addAll+ref", 2, kPlainKinds | kIntrusive, 1, 2},
    // addAll without: the caller's reference passes, nothing is added
    {"addAll", 0, kPlainKinds | kIntrusive, 1, 1},
    {"addAll", 1, kPlainKinds | kIntrusive, 1, 1},
    {"addAll", 2, kPlainKinds | kIntrusive, 1, 1},
};

// Runs each row on a new element and a new container of each matching kind. Whatever the operation
// did, the steps at the end give back the references still outstanding, so the count must return
// to 1 before the test releases its own.
TEST (CmContainerOwnership, ModeTimesOperationGivesTheseReferenceCounts)
{
	for (const Kind& kind : kinds ())
		for (const OwnershipCase& row : kOwnershipCases)
		{
			if (!(row.kinds & kind.set))
				continue;
			SCOPED_TRACE (std::string (kind.name) + " " + row.operation + " mode " + std::to_string (row.mode));
			const std::string op = row.operation;
			CmObject* element = kind.element (7);
			CmContainer* container = kind.make ();
			container->ownership = row.mode;
			uint32 extra = 0; // references the test must give back at the end

			// rfind with position 0 matches only at the start, so this branch takes both addAll
			// and addAll+ref.
			if (op.rfind ("addAll", 0) == 0)
			{
				// The source borrows, so the count is still 1 when addAll runs and a change comes
				// from the container under test alone.
				CmArray source;
				source.add (element);
				container->addAll (source, op == "addAll+ref");
				// a borrowing container never gives back the reference addAll added
				if (op == "addAll+ref" && row.mode == CmContainer::kBorrows)
					extra = 1;
				EXPECT_EQ (row.afterAdd, 1u);
				EXPECT_EQ (refCount (element), row.afterOperation);
				if (op == "addAll" && row.mode != CmContainer::kBorrows)
					element->addRef (); // the container releases a reference it was given
				// For addAll in mode 1 the count is 1, the addRef above makes it 2, and the
				// container's release brings it back to 1. For addAll+ref in mode 0 it is 2, the
				// container gives nothing back, and extra accounts for the surplus.
				container->release ();
				for (; extra > 0; extra--)
					element->release ();
				EXPECT_EQ (refCount (element), 1u);
				element->release ();
				continue;
			}

			if (row.mode == CmContainer::kOwns)
				element->addRef (); // handed over to the container
			ASSERT_TRUE (kind.add (*container, element));
			EXPECT_EQ (refCount (element), row.afterAdd);

			if (op == "remove")
			{
				EXPECT_TRUE (container->remove (element));
			}
			else if (op == "removeAt")
			{
				EXPECT_TRUE (container->removeAt (0));
			}
			else if (op == "removeCurrent")
			{
				// A new iterator stands on the first element, here the only one, so no step is
				// needed.
				std::unique_ptr<CmIterator> it (container->newIterator ());
				EXPECT_TRUE (container->removeCurrent (*it));
			}
			else if (op == "removeAll")
				container->removeAll ();
			else if (op == "destroy")
				container->release (), container = nullptr;
			else if (op == "detachFirst")
			{
				EXPECT_EQ (kind.detachFirst (*container), element);
				// The detached element brings the container's reference along in modes 1 and 2, so
				// the test now holds two and owes one back.
				if (row.mode != CmContainer::kBorrows)
					extra = 1;
			}
			else if (op == "copyFrom")
			{
				CmContainer* copy = kind.make ();
				copy->copyFrom (*container);
				EXPECT_EQ (copy->ownership, row.mode);
				ASSERT_EQ (copy->size (), 1);
				// Only mode 1 clones; the copy then holds a different object that is still equal
				// to the element.
				EXPECT_EQ (copy->at (0) == element, row.mode != CmContainer::kOwns);
				EXPECT_TRUE (element->isEqual (copy->at (0)));
				// Checked while the copy is alive: in mode 2 the test, the container and the copy
				// hold one reference each, which makes 3.
				EXPECT_EQ (refCount (element), row.afterOperation);
				copy->release ();
			}
			if (op != "copyFrom")
			{
				EXPECT_EQ (refCount (element), row.afterOperation);
			}

			// Null after destroy, which has released the container already.
			if (container)
				container->release ();
			for (; extra > 0; extra--)
				element->release ();
			EXPECT_EQ (refCount (element), 1u);
			element->release ();
		}
	// Clones and dictionary values are covered here too, though their reference counts are not
	// checked above.
	EXPECT_EQ (Item::alive, 0);
	EXPECT_EQ (Link::alive, 0);
}

//------------------------------------------------------------------------
// Generic operations of the base, through containers that keep them
//------------------------------------------------------------------------

struct EvenFilter : CmObjectFilter
{
	bool matches (CmObject* object) const override { return static_cast<Item*> (object)->value % 2 == 0; }
};

struct NoneFilter : CmObjectFilter
{
	bool matches (CmObject*) const override { return false; }
};

TEST (CmContainer, FilterQueriesWalkInIterationOrder)
{
	// The pool is declared before the containers, so they are destroyed first, while the items
	// still exist.
	ItemPool item;
	CmDLinkedList list;
	for (int32 v : {3, 4, 5, 6, 7})
		list.add (item (v));

	EvenFilter even;
	EXPECT_EQ (static_cast<Item*> (list.findFirstMatching (even))->value, 4);
	EXPECT_EQ (static_cast<Item*> (list.findLastMatching (even))->value, 6);
	EXPECT_FALSE (list.allMatch (even));
	EXPECT_EQ (list.findFirstMatching (NoneFilter ()), nullptr);

	CmArray target;
	EXPECT_TRUE (list.collectMatching (even, target));
	EXPECT_EQ (valuesOf (target), (std::vector<int32> {4, 6}));
	EXPECT_FALSE (list.collectMatching (NoneFilter (), target));

	CmDLinkedList empty;
	// With no element to refuse, allMatch holds even for a filter that accepts nothing.
	EXPECT_TRUE (empty.allMatch (NoneFilter ()));
	EXPECT_EQ (empty.findFirstMatching (even), nullptr);
	EXPECT_EQ (empty.findLastMatching (even), nullptr);
}

TEST (CmContainer, SelectEqualGivesABorrowingListOfTheEqualElements)
{
	ItemPool item;
	CmArray array;
	Item* a = item (1, 1);
	Item* b = item (1, 2);
	array.add (a);
	array.add (item (2));
	array.add (b);

	// selectEqual answers a list the caller must release; adoptPtr takes over that one reference.
	IPtr<CmLinkedList> selected = adoptPtr (array.selectEqual (item (1)));
	EXPECT_EQ (refCount (selected.get ()), 1u);
	EXPECT_EQ (selected->ownership, CmContainer::kBorrows);
	// The key is a third object, equal by value to a and b; the tags show that both were found, in
	// array order.
	EXPECT_EQ (tagsOf (*selected), (std::vector<int32> {1, 2}));
	EXPECT_EQ (refCount (a), 1u);
}

TEST (CmContainer, GenericSearchesAskTheKeyAndCountPositionsInIterationOrder)
{
	// The B-tree keeps the generic at, contains and indexOfEqual.
	ItemPool item;
	CmBTree tree;
	for (int32 v : {5, 1, 4, 2, 3})
		tree.add (item (v));
	// Added as 5, 1, 4, 2, 3 but walked in sorted order, so position 0 holds 1 and the value 4 is
	// found at position 3.
	EXPECT_EQ (static_cast<Item*> (tree.at (0))->value, 1);
	EXPECT_EQ (static_cast<Item*> (tree.at (4))->value, 5);
	EXPECT_EQ (tree.at (5), nullptr);
	EXPECT_EQ (tree.at (-1), nullptr);
	EXPECT_EQ (tree.indexOfEqual (item (4)), 3);
	EXPECT_EQ (tree.indexOfEqual (item (9)), -1);
	EXPECT_EQ (tree.indexOfEqual (nullptr), -1);
	EXPECT_TRUE (tree.contains (tree.at (2)));
	EXPECT_FALSE (tree.contains (item (3))); // equal, but not the same object
	EXPECT_FALSE (tree.contains (nullptr));
}

TEST (CmContainer, CopyFromTakesTheModeAndKeepsWhatIsHeld)
{
	ItemPool item;
	CmArray source;
	source.add (item (1));
	CmLinkedList target;
	target.ownership = CmContainer::kShares;
	Item* kept = item (0);
	target.add (kept);

	// kept has two references by now, the pool's and the list's. Taking over mode 0 does not undo
	// the second, and the list will no longer release it.
	target.copyFrom (source);
	EXPECT_EQ (target.ownership, CmContainer::kBorrows);
	EXPECT_EQ (valuesOf (target), (std::vector<int32> {0, 1}));
	target.copyFrom (target); // with itself: nothing
	EXPECT_EQ (target.size (), 2);
	kept->release (); // the reference taken in mode 2; the list borrows now
}

TEST (CmContainer, AppendAllClonesInModeOneAndKeepsTheMode)
{
	ItemPool item;
	CmArray source;
	source.add (item (1));
	source.add (item (2));
	CmArray owning;
	owning.ownership = CmContainer::kOwns;
	// Cloning follows the receiving container's mode, not that of the source, which only borrows.
	EXPECT_TRUE (owning.appendAll (source));
	EXPECT_EQ (owning.ownership, CmContainer::kOwns);
	EXPECT_EQ (valuesOf (owning), (std::vector<int32> {1, 2}));
	EXPECT_NE (owning.at (0), source.at (0));

	// appendAll fixes the number of steps at the size before the first add, here 2; without that
	// the walk would follow its own additions.
	EXPECT_TRUE (source.appendAll (source)); // doubles, and ends
	EXPECT_EQ (valuesOf (source), (std::vector<int32> {1, 2, 1, 2}));

	EXPECT_TRUE (source.removeAllOf (source));
	EXPECT_TRUE (source.isEmpty ());
}

TEST (CmContainer, RemoveAllOfRemovesEachElementOfTheOther)
{
	ItemPool item;
	Item* a = item (1);
	Item* b = item (2);
	CmDLinkedList list;
	list.add (a);
	list.add (b);
	list.add (a);
	CmArray which;
	which.add (a);
	// The array names a once, so remove is called once and takes the first of the two occurrences;
	// the later one stays behind b.
	EXPECT_TRUE (list.removeAllOf (which));
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {2, 1}));
}

} // namespace

//------------------------------------------------------------------------
// Binary bodies
//------------------------------------------------------------------------

namespace {

/** Writes each element as its int32 value and reads it back as an Item, so
 * that the bytes below are the container's own fields and order. */
class ValueArchive : public FArchive
{
public:
	using FArchive::FArchive;
	// Four bytes per element and no class record; the elements must be Items.
	bool writeObjectEx (CmObject* object, bool) override
	{
		return stream->writeInt32 (static_cast<Item*> (object)->value);
	}
	CmObject* readObjectEx (const char*, bool) override
	{
		int32 value = 0;
		// Null on a short read makes load stop and answer false. Otherwise the new Item's
		// reference passes to the container.
		return stream->readInt32 (value) ? new Item (value) : nullptr;
	}
	bool writeClassHeader (const MetaClass*) override { return false; }
	const MetaClass* readClassHeader () override { return nullptr; }
};

std::vector<uint8> storeWithValues (CmContainer& container, int16 byteOrder)
{
	FMemoryStream stream;
	stream.byteOrder = byteOrder;
	ValueArchive archive (&stream, true);
	EXPECT_TRUE (container.store (archive));
	return vdtest::bytesOf (stream);
}

TEST (CmContainerBody, BytesInTheStreamsByteOrder)
{
	struct Case
	{
		const char* name;
		std::function<CmContainer*()> make;
		int16 byteOrder;
		std::vector<uint8> bytes;
	};
	// The expected bytes are the mode (2 bytes), the count (4), then 4 per value; the arrays put 4
	// bytes for their step before that. The values are added as 3, 1, 2, an order the arrays and
	// the list keep, while the B-tree writes 1, 2, 3.
	const Case cases[] = {
	    {"array, step -1 written as 10", [] { return new CmArray (0, -1); }, kLittleEndian,
	     {0x0A, 0, 0, 0, /*mode*/ 1, 0, /*count*/ 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
	    {"array, big-endian", [] { return new CmArray (0, 5); }, kBigEndian,
	     {0, 0, 0, 5, 0, 1, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2}},
	    {"linked list", [] { return new CmLinkedList; }, kLittleEndian,
	     {1, 0, 3, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
	    {"B-tree, in order", [] { return new CmBTree; }, kBigEndian,
	     {0, 1, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		IPtr<CmContainer> container = adoptPtr (c.make ());
		// Mode 1 is set before adding, so the container owns the new Items and frees them at the
		// end of the pass.
		container->ownership = CmContainer::kOwns;
		for (int32 v : {3, 1, 2})
			container->add (new Item (v));
		EXPECT_EQ (storeWithValues (*container, c.byteOrder), c.bytes);

		IPtr<CmContainer> loaded = adoptPtr (c.make ());
		FMemoryStream stream;
		vdtest::fill (stream, c.bytes);
		stream.byteOrder = c.byteOrder;
		ValueArchive archive (&stream, false);
		EXPECT_TRUE (loaded->load (archive));
		EXPECT_EQ (loaded->ownership, CmContainer::kOwns);
		EXPECT_EQ (valuesOf (*loaded), valuesOf (*container));
	}
	EXPECT_EQ (Item::alive, 0);
}

TEST (CmContainerBody, ShortBodiesFailAndKeepWhatWasRead)
{
	// mode 1, count 3, but only two elements
	const std::vector<uint8> bytes {1, 0, 3, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0};
	CmLinkedList list;
	EXPECT_FALSE (vdtest::loadBody (list, bytes));
	FMemoryStream stream;
	vdtest::fill (stream, bytes);
	ValueArchive archive (&stream, false);
	EXPECT_FALSE (list.load (archive));
	// The third read fails, yet 7 and 8 stay, and the stored mode 1 is still set, so the list
	// releases them.
	EXPECT_EQ (valuesOf (list), (std::vector<int32> {7, 8}));
	EXPECT_EQ (list.ownership, CmContainer::kOwns);

	CmLinkedList nothing;
	// Two bytes hold the mode only; the count cannot be read.
	EXPECT_FALSE (vdtest::loadBody (nothing, {1, 0}));
}

/** The values of the elements, or of the keys for a dictionary. */
std::vector<int32> keysOrValuesOf (const CmContainer& container)
{
	std::vector<int32> values;
	std::unique_ptr<CmIterator> it (container.newIterator ());
	while (!it->done ())
	{
		CmObject* element = it->next ();
		// Walking a dictionary yields its pairs, so the key is unpacked; for the other containers
		// the cast gives null.
		if (auto* pair = FCast<CmAssociation> (element))
			element = pair->getKey ();
		values.push_back (static_cast<Item*> (element)->value);
	}
	return values;
}

TEST (CmContainerBody, EveryKindComesBackFromTheObjectArchive)
{
	for (const Kind& kind : kinds ())
	{
		if (std::string (kind.name) == "CmILinkedList")
			continue; // its elements are not Items
		SCOPED_TRACE (kind.name);
		IPtr<CmContainer> container = adoptPtr (kind.make ());
		container->ownership = CmContainer::kOwns;
		for (int32 v : {5, 3, 9, 1})
			kind.add (*container, new Item (v));

		IPtr<CmContainer> loaded = roundTrip<CmContainer> (*container);
		ASSERT_TRUE (loaded);
		EXPECT_STREQ (loaded->getClassName (), container->getClassName ());
		EXPECT_EQ (loaded->ownership, CmContainer::kOwns);
		EXPECT_EQ (loaded->size (), 4);
		// Order counts too: the reloaded container must walk its elements or keys in the same
		// sequence as the original.
		EXPECT_EQ (keysOrValuesOf (*loaded), keysOrValuesOf (*container));
	}
	EXPECT_EQ (Item::alive, 0);
}

} // namespace

//------------------------------------------------------------------------
// Attribute form
//------------------------------------------------------------------------

namespace {

TEST (CmContainerAttributes, ModeAndObjectListComeBack)
{
	for (int16 mode : {CmContainer::kBorrows, CmContainer::kOwns})
	{
		SCOPED_TRACE (mode);
		ItemPool item;
		CmArray array;
		for (int32 v : {3, 1, 2})
			array.add (item (v));
		// Set after adding and undone below, so the mode is only there to be stored; the array
		// itself never gives back a reference.
		array.ownership = mode;
		auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
		EXPECT_TRUE (array.storeAttributes (*attributes));
		// Mode 0 is expressed by the absence of the entry.
		EXPECT_EQ (attributes->hasAttribute ("ownership"), mode != CmContainer::kBorrows);
		EXPECT_EQ (attributes->countList ("obj"), 3);
		array.ownership = CmContainer::kBorrows; // the pool owns the items

		CmLinkedList loaded;
		EXPECT_TRUE (loaded.loadAttributes (*attributes));
		// A stored borrowing container comes back sharing: it holds the
		// reference each listed object was handed out with.
		EXPECT_EQ (loaded.ownership, mode == CmContainer::kOwns ? CmContainer::kOwns : CmContainer::kShares);
		EXPECT_EQ (valuesOf (loaded), (std::vector<int32> {3, 1, 2}));
		EXPECT_EQ (loaded.at (0), array.at (0)); // the listed objects themselves
	}
	EXPECT_EQ (Item::alive, 0);
}

} // namespace
