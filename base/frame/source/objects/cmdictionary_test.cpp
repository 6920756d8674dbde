#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmdictionary.h"
#include "objects/cmhashtable.h"
#include "objects/cmlinkedlist.h"
#include "objects/containertestitems.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

/** The three dictionaries behind one face for the shared cases. */
struct DictionaryKind
{
	const char* name;
	std::function<CmContainer*()> make;
	std::function<bool(CmContainer&, CmObject*, CmObject*)> put;
	std::function<CmObject*(CmContainer&, CmObject*)> valueForKey;
	std::function<bool(CmContainer&, CmObject*, CmObject*)> replaceValue;
	std::function<CmContainer*(CmContainer&)> copy;
};

template <class D>
DictionaryKind kindOf (const char* name)
{
	return {name,
	        [] { return new D; },
	        [] (CmContainer& d, CmObject* k, CmObject* v) { return static_cast<D&> (d).put (k, v); },
	        [] (CmContainer& d, CmObject* k) { return static_cast<D&> (d).valueForKey (k); },
	        [] (CmContainer& d, CmObject* k, CmObject* v) { return static_cast<D&> (d).replaceValue (k, v); },
	        [] (CmContainer& d) -> CmContainer* { return new D (static_cast<D&> (d)); }};
}

const DictionaryKind kDictionaries[] = {
    kindOf<CmDictionary> ("CmDictionary"),
    kindOf<CmBTreeDictionary> ("CmBTreeDictionary"),
    kindOf<CmHashDictionary> ("CmHashDictionary"),
};

std::vector<int32> keysOf (const CmContainer& dictionary)
{
	std::vector<int32> keys;
	std::unique_ptr<CmIterator> it (dictionary.newIterator ());
	while (!it->done ())
		keys.push_back (static_cast<Item*> (static_cast<CmAssociation*> (it->next ())->getKey ())->value);
	return keys;
}

TEST (CmDictionaries, KeysAreUniqueAndLookupsAnswerTheStoredObjects)
{
	for (const DictionaryKind& kind : kDictionaries)
	{
		SCOPED_TRACE (kind.name);
		ItemPool item;
		IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
		Item* key = item (1);
		Item* value = item (10);
		EXPECT_TRUE (kind.put (*dictionary, key, value));
		EXPECT_FALSE (kind.put (*dictionary, item (1), item (11))); // equal key
		EXPECT_FALSE (kind.put (*dictionary, nullptr, item (11)));
		EXPECT_TRUE (kind.put (*dictionary, item (2), item (20)));

		CmAssociation duplicate (item (2), item (99));
		EXPECT_FALSE (dictionary->add (&duplicate));
		EXPECT_FALSE (dictionary->add (item (3))); // not a pair
		EXPECT_FALSE (dictionary->add (nullptr));

		EXPECT_EQ (dictionary->find (item (1)), key); // the dictionary's own key object
		EXPECT_EQ (kind.valueForKey (*dictionary, item (1)), value);
		EXPECT_EQ (kind.valueForKey (*dictionary, item (5)), nullptr);
		EXPECT_TRUE (dictionary->containsEqual (item (2)));
		EXPECT_EQ (dictionary->countEqual (item (2)), 1);
		EXPECT_EQ (dictionary->size (), 2);
		EXPECT_EQ (dictionary->count (), 2);

		Item* other = item (12);
		EXPECT_TRUE (kind.replaceValue (*dictionary, item (1), other));
		EXPECT_EQ (kind.valueForKey (*dictionary, key), other);
		EXPECT_FALSE (kind.replaceValue (*dictionary, item (7), other));

		EXPECT_TRUE (dictionary->remove (item (1))); // an equal key object
		EXPECT_FALSE (dictionary->remove (item (1)));
		EXPECT_EQ (dictionary->size (), 1);
	}
}

TEST (CmDictionaries, OrderOfIteration)
{
	ItemPool item;
	CmDictionary list;
	CmBTreeDictionary tree;
	for (int32 k : {3, 1, 2})
	{
		list.put (item (k), nullptr);
		tree.put (item (k), nullptr);
	}
	EXPECT_EQ (keysOf (list), (std::vector<int32> {3, 1, 2})); // insertion order
	EXPECT_EQ (keysOf (tree), (std::vector<int32> {1, 2, 3})); // ascending keys
	EXPECT_EQ (list.keyForValue (item (1)), nullptr);
	Item* value = item (42);
	list.put (item (9), value);
	EXPECT_EQ (static_cast<Item*> (list.keyForValue (item (42)))->value, 9);
}

TEST (CmDictionaries, PairsReleaseKeysAndValuesAsTheModeSays)
{
	for (const DictionaryKind& kind : kDictionaries)
	{
		SCOPED_TRACE (kind.name);
		// mode 0: the pair goes, key and value stay
		{
			ItemPool item;
			Item* key = item (1);
			Item* value = item (2);
			IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
			kind.put (*dictionary, key, value);
			dictionary->remove (key);
			EXPECT_EQ (refCount (key), 1u);
			EXPECT_EQ (refCount (value), 1u);
		}
		// mode 1: key, value and pair go; removeAll keeps the mode
		{
			IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
			dictionary->ownership = CmContainer::kOwns;
			kind.put (*dictionary, new Item (1), new Item (2));
			dictionary->removeAll ();
			EXPECT_EQ (dictionary->ownership, CmContainer::kOwns);
			EXPECT_EQ (Item::alive, 0);
			kind.put (*dictionary, new Item (3), new Item (4)); // owned as before
		}
		EXPECT_EQ (Item::alive, 0);
		// removeCurrent leaves key and value alone, but the pair goes
		{
			ItemPool item;
			Item* key = item (1);
			IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
			kind.put (*dictionary, key, item (2));
			std::unique_ptr<CmIterator> it (dictionary->newIterator ());
			EXPECT_TRUE (dictionary->removeCurrent (*it));
			EXPECT_TRUE (dictionary->isEmpty ());
			EXPECT_EQ (refCount (key), 1u);
		}
	}
}

TEST (CmDictionaries, CopiesOfOwningDictionariesHoldClonesInPairsOfTheirOwn)
{
	for (const DictionaryKind& kind : kDictionaries)
	{
		SCOPED_TRACE (kind.name);
		IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
		dictionary->ownership = CmContainer::kOwns;
		Item* key = new Item (1);
		kind.put (*dictionary, key, new Item (2));
		{
			IPtr<CmContainer> copy = adoptPtr (kind.copy (*dictionary));
			EXPECT_EQ (copy->ownership, CmContainer::kOwns);
			EXPECT_EQ (copy->size (), 1);
			EXPECT_NE (copy->find (key), key);
			EXPECT_EQ (static_cast<Item*> (kind.valueForKey (*copy, key))->value, 2);
			EXPECT_NE (copy->at (0), dictionary->at (0));
		}
		// a borrowing copy shares keys and values, never the pairs
		dictionary->ownership = CmContainer::kBorrows;
		{
			IPtr<CmContainer> copy = adoptPtr (kind.copy (*dictionary));
			EXPECT_EQ (copy->find (key), key);
			EXPECT_NE (copy->at (0), dictionary->at (0));
		}
		dictionary->ownership = CmContainer::kOwns;
	}
	EXPECT_EQ (Item::alive, 0);
}

TEST (CmDictionaries, ValuesMayBeNullAndComeBackFromTheArchive)
{
	CmDictionary dictionary;
	dictionary.ownership = CmContainer::kOwns;
	dictionary.put (new Item (1), nullptr);
	dictionary.put (new Item (2), new Item (20));
	IPtr<CmDictionary> loaded = roundTrip (dictionary);
	ASSERT_TRUE (loaded);
	EXPECT_EQ (loaded->size (), 2);
	ItemPool item;
	EXPECT_TRUE (loaded->containsEqual (item (1)));
	EXPECT_EQ (loaded->valueForKey (item (1)), nullptr);
	EXPECT_EQ (static_cast<Item*> (loaded->valueForKey (item (2)))->value, 20);
}

TEST (CmAssociation, EqualityOrderAndHashAreTheKeys)
{
	ItemPool item;
	CmAssociation a (item (1), item (10));
	CmAssociation b (item (1), item (20));
	CmAssociation c (item (2));
	CmAssociation keyless;
	EXPECT_TRUE (a.isEqual (&b)); // values are not compared
	EXPECT_FALSE (a.isEqual (&c));
	EXPECT_FALSE (a.isEqual (item (1)));
	EXPECT_FALSE (keyless.isEqual (&keyless));
	EXPECT_LT (a.compare (&c), 0);
	EXPECT_GT (c.compare (&a), 0);
	EXPECT_EQ (keyless.compare (&a), -1);
	EXPECT_EQ (a.hash (7), item (1)->hash (7));
	EXPECT_LT (keyless.hash (7), 7u);

	IPtr<CmAssociation> clone = adoptPtr (static_cast<CmAssociation*> (a.clone ()));
	EXPECT_NE (clone->getKey (), a.getKey ());
	EXPECT_TRUE (clone->getKey ()->isEqual (a.getKey ()));
	EXPECT_EQ (clone->getHeld (), CmAssociation::kHoldsKey | CmAssociation::kHoldsValue); // let go with the clone
	IPtr<CmAssociation> empty = adoptPtr (static_cast<CmAssociation*> (keyless.clone ()));
	EXPECT_EQ (empty->getKey (), nullptr);
}

TEST (CmAssociation, AttributeFormHoldsKeyAndValue)
{
	ItemPool item;
	CmAssociation pair (item (1));
	auto attributes = IPtr<FAttributes>::adopt (new FAttributes);
	EXPECT_TRUE (pair.storeAttributes (*attributes));
	EXPECT_TRUE (attributes->hasAttribute ("Key"));
	EXPECT_FALSE (attributes->hasAttribute ("Obj")); // null is not stored

	CmAssociation loaded (item (9), item (9));
	EXPECT_TRUE (loaded.loadAttributes (*attributes));
	EXPECT_EQ (loaded.getKey (), pair.getKey ());
	EXPECT_EQ (loaded.getValue (), nullptr);
	EXPECT_EQ (refCount (pair.getKey ()), 2u); // the pool's and the loaded pair's: the set borrows
	EXPECT_EQ (loaded.getHeld (), CmAssociation::kHoldsKey); // released with the pair
}

// In modes 1 and 2 a removal by position lets key and value go as plain
// remove does; in mode 0 they stay.
TEST (CmDictionaries, RemovalsByPositionReleaseKeysAndValuesAsTheModeSays)
{
	struct Removal
	{
		const char* name;
		std::function<bool(CmContainer&)> remove;
	};
	const Removal removals[] = {
	    {"removeAt", [] (CmContainer& d) { return d.removeAt (0); }},
	    {"removeCurrent", [] (CmContainer& d) {
		     std::unique_ptr<CmIterator> it (d.newIterator ());
		     return d.removeCurrent (*it);
	     }},
	};
	for (const DictionaryKind& kind : kDictionaries)
		for (const Removal& removal : removals)
			for (int16 mode : {CmContainer::kBorrows, CmContainer::kOwns, CmContainer::kShares})
			{
				SCOPED_TRACE (testing::Message () << kind.name << " " << removal.name << " mode " << mode);
				ItemPool item;
				Item* key = item (1);
				Item* value = item (2);
				IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
				dictionary->ownership = mode;
				if (mode == CmContainer::kOwns)
				{
					key->addRef (); // the dictionary takes these over
					value->addRef ();
				}
				ASSERT_TRUE (kind.put (*dictionary, key, value));
				EXPECT_TRUE (removal.remove (*dictionary));
				EXPECT_TRUE (dictionary->isEmpty ());
				EXPECT_EQ (refCount (key), 1u);
				EXPECT_EQ (refCount (value), 1u);
			}
}

std::vector<uint8> dictArchived (CmObject& object, bool body)
{
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		EXPECT_TRUE (body ? object.store (writer) : writer.writeObject (&object));
	}
	return vdtest::bytesOf (stream);
}

// A loaded pair holds the key and value it read until a dictionary takes
// them over: pairs that no dictionary keeps leak nothing.
TEST (CmAssociation, LoadedPairsNoDictionaryKeepsLetKeyAndValueGo)
{
	auto pairOf = [] (int32 key, int32 value) { return new CmAssociation (new Item (key), new Item (value)); };
	auto dropPair = [] (CmObject* object) {
		auto* pair = static_cast<CmAssociation*> (object);
		pair->getKey ()->release ();
		pair->getValue ()->release ();
		pair->release ();
	};

	// A top-level record.
	{
		CmObject* pair = pairOf (1, 2);
		std::vector<uint8> bytes = dictArchived (*pair, false);
		dropPair (pair);
		FMemoryStream stream;
		vdtest::fill (stream, bytes);
		FNewArchive reader (&stream, false);
		IPtr<CmObject> loaded = adoptPtr (reader.readObject ("CmAssociation"));
		ASSERT_NE (loaded, nullptr);
		EXPECT_EQ (Item::alive, 2);
	}
	EXPECT_EQ (Item::alive, 0);

	// An element of an owning array, and a pair cut off after its key.
	{
		CmArray array;
		array.ownership = CmContainer::kOwns;
		array.add (pairOf (3, 4));
		std::vector<uint8> bytes = dictArchived (array, false);
		for (int32 i = 0; i < array.size (); i++)
			dropPair (array.at (i));
		array.ownership = CmContainer::kBorrows;
		for (size_t cut : {bytes.size (), bytes.size () - 3})
		{
			FMemoryStream stream;
			vdtest::fill (stream, std::vector<uint8> (bytes.begin (), bytes.begin () + (ptrdiff_t)cut));
			FNewArchive reader (&stream, false);
			IPtr<CmObject> loaded = adoptPtr (reader.readObject ("CmArray"));
		}
	}
	EXPECT_EQ (Item::alive, 0);

	// A pair a dictionary refuses (its key is there already), and the
	// dictionary stored while it borrowed: it comes back sharing.
	{
		CmLinkedList list;
		list.add (pairOf (5, 6));
		list.add (pairOf (5, 7));
		std::vector<uint8> bytes = dictArchived (list, true);
		while (!list.isEmpty ())
			dropPair (list.detachFirst ());
		for (const DictionaryKind& kind : kDictionaries)
		{
			SCOPED_TRACE (kind.name);
			IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
			{
				FMemoryStream stream;
				vdtest::fill (stream, bytes);
				FNewArchive reader (&stream, false);
				EXPECT_FALSE (dictionary->load (reader));
			}
			EXPECT_EQ (dictionary->size (), 1);
			EXPECT_EQ (dictionary->ownership, CmContainer::kShares);
			EXPECT_EQ (Item::alive, 2); // the refused pair went with its key and value
		}
	}
	EXPECT_EQ (Item::alive, 0);
}

// A pair held by a dictionary and elsewhere too (a pair a caller keeps, a
// record an archive read twice) may outlive the dictionary: it still has its
// key and value then, and lets them go with itself.
TEST (CmDictionaries, PairsHeldElsewhereOutliveTheDictionary)
{
	for (const DictionaryKind& kind : kDictionaries)
		for (int16 mode : {CmContainer::kOwns, CmContainer::kShares})
		{
			SCOPED_TRACE (testing::Message () << kind.name << " mode " << mode);
			CmAssociation original (new Item (1), new Item (10));
			IPtr<CmAssociation> kept = adoptPtr (static_cast<CmAssociation*> (original.clone ()));
			original.getKey ()->release ();
			original.getValue ()->release ();
			{
				IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
				dictionary->ownership = mode;
				ASSERT_TRUE (dictionary->add (kept.get ()));
				kept->addRef (); // the caller's own, besides the dictionary's
			}
			ASSERT_EQ (Item::alive, 2);
			EXPECT_EQ (static_cast<Item*> (kept->getKey ())->value, 1);
			EXPECT_EQ (static_cast<Item*> (kept->getValue ())->value, 10);
			kept = nullptr;
			EXPECT_EQ (Item::alive, 0);
		}

	// Stored as an element of the dictionary and again as a record of its
	// own, which the archive reads as the same pair.
	for (const DictionaryKind& kind : kDictionaries)
	{
		SCOPED_TRACE (kind.name);
		std::vector<uint8> bytes;
		{
			ItemPool item;
			IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
			ASSERT_TRUE (kind.put (*dictionary, item (2), item (20)));
			std::unique_ptr<CmIterator> it (dictionary->newIterator ());
			CmObject* pair = it->next ();
			FMemoryStream stream;
			{
				FNewArchive writer (&stream, true);
				ASSERT_TRUE (writer.writeObject (dictionary.get ()));
				ASSERT_TRUE (writer.writeObjectEx (pair, true));
			}
			bytes = vdtest::bytesOf (stream);
		}
		IPtr<CmObject> pair;
		{
			FMemoryStream stream;
			vdtest::fill (stream, bytes);
			FNewArchive reader (&stream, false);
			IPtr<CmObject> dictionary = adoptPtr (reader.readObject (kind.name));
			ASSERT_NE (dictionary, nullptr);
			pair = adoptPtr (reader.readObjectEx ("CmAssociation", true));
			ASSERT_NE (pair, nullptr);
		} // the dictionary goes before the pair, and the archive with it
		auto* read = FCast<CmAssociation> (pair.get ());
		ASSERT_NE (read, nullptr);
		ASSERT_EQ (Item::alive, 2);
		EXPECT_EQ (static_cast<Item*> (read->getKey ())->value, 2);
		EXPECT_EQ (static_cast<Item*> (read->getValue ())->value, 20);
		IPtr<CmObject> copy = adoptPtr (read->clone ());
		EXPECT_EQ (Item::alive, 4);
		copy = nullptr;
		pair = nullptr;
		EXPECT_EQ (Item::alive, 0);

		// Loaded into a dictionary that holds a pair already: that pair
		// gets no second reference from the load.
		for (int16 mode : {CmContainer::kOwns, CmContainer::kShares})
		{
			SCOPED_TRACE (testing::Message () << "loaded into a full one, mode " << mode);
			std::vector<uint8> body;
			{
				ItemPool item;
				IPtr<CmContainer> stored = adoptPtr (kind.make ()); // borrowing
				ASSERT_TRUE (kind.put (*stored, item (4), item (40)));
				body = dictArchived (*stored, true);
			}
			IPtr<CmContainer> dictionary = adoptPtr (kind.make ());
			dictionary->ownership = mode;
			CmAssociation model (new Item (3), new Item (30));
			ASSERT_TRUE (dictionary->add (model.clone ()));
			model.getKey ()->release ();
			model.getValue ()->release ();
			{
				FMemoryStream stream;
				vdtest::fill (stream, body);
				FNewArchive reader (&stream, false);
				EXPECT_TRUE (dictionary->load (reader));
			}
			EXPECT_EQ (dictionary->size (), 2);
			dictionary = nullptr;
			EXPECT_EQ (Item::alive, 0);
		}
	}
}

} // namespace

// Removing at the iterator while walking: the iterator stands on the next
// element afterwards, whichever container it walks (the lists and tables
// once left it on the deleted node, and the next step read freed memory).
TEST (CmContainers, RemovingAtTheIteratorWhileWalkingKeepsTheWalk)
{
	struct Kind
	{
		const char* name;
		std::function<CmContainer*()> make;
		bool pairs;
	} kinds[] = {
	    {"CmArray", [] { return new CmArray; }, false},
	    {"CmLinkedList", [] { return new CmLinkedList; }, false},
	    {"CmDLinkedList", [] { return new CmDLinkedList; }, false},
	    {"CmHashTable", [] { return new CmHashTable (4); }, false},
	    {"CmDictionary", [] { return new CmDictionary; }, true},
	    {"CmHashDictionary", [] { return new CmHashDictionary (4); }, true},
	    {"CmBTree", [] { return new CmBTree; }, false},
	    {"CmBTreeDictionary", [] { return new CmBTreeDictionary; }, true},
	};
	for (const Kind& kind : kinds)
		for (bool everything : {false, true})
		{
			SCOPED_TRACE (testing::Message () << kind.name << (everything ? ", every element" : ", the even ones"));
			ItemPool item;
			std::unique_ptr<CmContainer> container (kind.make ());
			for (int32 v = 1; v <= 6; v++)
				container->add (kind.pairs ? static_cast<CmObject*> (new CmAssociation (item (v), nullptr)) : item (v));
			auto valueOf = [&] (CmObject* element) {
				if (kind.pairs)
					element = static_cast<CmAssociation*> (element)->getKey ();
				return static_cast<Item*> (element)->value;
			};
			std::unique_ptr<CmIterator> it (container->newIterator ());
			std::vector<int32> seen, kept;
			for (int32 guard = 0; !it->done () && guard < 20; guard++)
			{
				const int32 value = valueOf (it->current ());
				seen.push_back (value);
				if (everything || value % 2 == 0)
					EXPECT_TRUE (container->removeCurrent (*it));
				else
					it->next ();
			}
			EXPECT_TRUE (it->done ());
			std::sort (seen.begin (), seen.end ());
			EXPECT_EQ (seen, (std::vector<int32> {1, 2, 3, 4, 5, 6})) << "each element met once";
			std::unique_ptr<CmIterator> rest (container->newIterator ());
			while (!rest->done ())
				kept.push_back (valueOf (rest->next ()));
			std::sort (kept.begin (), kept.end ());
			EXPECT_EQ (kept, everything ? std::vector<int32> {} : (std::vector<int32> {1, 3, 5}));
			EXPECT_EQ (container->size (), int32 (kept.size ()));
		}
}
