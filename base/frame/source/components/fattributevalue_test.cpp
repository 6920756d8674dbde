#include "components/fattributevalue.h"

#include "components/fattributelistimp.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmbuffer.h"
#include "objects/cmorderedarray.h"
#include "objects/cmstring.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An interface object that is no CmObject; counts its references.
class BareUnknown : public FUnknown
{
public:
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		*obj = FUnknown::iid.equals (_iid) ? this : nullptr;
		if (!*obj)
			return kNoInterface;
		addRef ();
		return kResultOk;
	}
	uint32 addRef () override { return ++count; }
	uint32 release () override { return --count; }
	uint32 count = 1;
};

uint32 refs (FObject* object)
{
	object->addRef ();
	return object->release ();
}

TEST (FAttributeList, LookupFindsTheFirstEntryOfEveryKeyAtEverySize)
{
	// Up to two entries are searched linearly, more by binary search: both
	// must give the same answers.
	const char* const names[] = {"delta", "alpha", "echo", "bravo", "charlie", "alpha"};
	for (int32 size = 1; size <= 6; size++)
	{
		SCOPED_TRACE (size);
		FStringIDAttributeList list;
		for (int32 i = 0; i < size; i++)
			list.setInt (names[i], i, FAttributeValue::kAddNew);
		for (int32 i = 0; i < size; i++)
		{
			int32 first = 0;
			while (std::strcmp (names[first], names[i]) != 0)
				first++;
			FStringIDAttribute* found = list.findAttribute (names[i]);
			ASSERT_NE (found, nullptr);
			EXPECT_EQ (found->getInt (), first);
		}
		EXPECT_EQ (list.findAttribute ("zulu"), nullptr);
		EXPECT_EQ (list.findAttribute ("Alpha"), nullptr) << "names are case-sensitive";
	}

	FAttributeList<FIntIDAttribute, uint32, CmOrderedArray> byId;
	byId.setInt (0xFFFFFFFF, 1);
	byId.setInt (1, 2);
	byId.setInt (0x80000000, 3);
	EXPECT_EQ (byId.attributeAt (0)->getKey (), 1u) << "IDs order as unsigned numbers";
	EXPECT_EQ (byId.attributeAt (2)->getKey (), 0xFFFFFFFFu);
	EXPECT_EQ (byId.findAttribute (0x80000000)->getInt (), 3);
}

TEST (FAttributeList, SettersReplaceUnlessAskedToAdd)
{
	FAttributeList<FStringIDAttribute, const char8*, CmArray> list;
	EXPECT_EQ (list.getAttributes (), nullptr) << "the container comes with the first entry";
	list.setInt ("n", 1);
	list.setInt ("n", 2);
	EXPECT_EQ (list.countAttributes (), 1);
	EXPECT_EQ (list.findAttribute ("n")->getInt (), 2);
	list.setInt ("n", 3, FAttributeValue::kAddNew);
	EXPECT_EQ (list.countAttributes (), 2);
	EXPECT_EQ (list.findAttribute ("n")->getInt (), 2);
	EXPECT_EQ (list.attributeAt (1)->getInt (), 3);
	EXPECT_TRUE (list.removeAttribute ("n"));
	EXPECT_EQ (list.findAttribute ("n")->getInt (), 3);
	EXPECT_FALSE (list.removeAttribute ("absent"));
}

TEST (FAttributeValue, ConversionsBetweenKinds)
{
	struct Case
	{
		const char* name;
		void (*set) (FAttributeValue&);
		int64 asInt;
		double asFloat;
	};
	const Case cases[] = {
	    {"integer", [] (FAttributeValue& v) { v.setInt (-7); }, -7, 0},
	    {"float", [] (FAttributeValue& v) { v.setFloat (2.5); }, 0, 2.5},
	    {"8-bit text with a trailing number", [] (FAttributeValue& v) { v.setText8 ("abc12"); }, 12, 12},
	    {"16-bit text with a decimal comma", [] (FAttributeValue& v) { v.setText16 (u"1,5"); }, 1, 1.5},
	    {"text by reference", [] (FAttributeValue& v) { v.setText8 ("x 42", true); }, 42, 42},
	    {"text without a number", [] (FAttributeValue& v) { v.setText8 ("x"); }, 0, 0},
	    {"pointer", [] (FAttributeValue& v) { v.setPointer (&v); }, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FAttributeValue value;
		c.set (value);
		EXPECT_EQ (value.getInt (), c.asInt);
		EXPECT_DOUBLE_EQ (value.getFloat (), c.asFloat);
	}

	FAttributeValue text;
	text.setText8 ("abc", true);
	EXPECT_FALSE (text.isText16 ());
	EXPECT_EQ (std::u16string (text.getText16 ()), u"abc") << "a referenced text is copied to convert it";
	EXPECT_NE (text.getOwnedText (), nullptr);
}

TEST (FAttributeValue, OwnershipOfObjectsAndCopies)
{
	IPtr<CmString> shared = IPtr<CmString>::adopt (new CmString ("s"));
	auto* owned = new CmString ("o");
	{
		FAttributeValue a;
		a.setObject (shared.get (), FAttributeValue::kShared);
		EXPECT_EQ (refs (shared.get ()), 2u);
		a.setObject (shared.get (), FAttributeValue::kShared);
		EXPECT_EQ (refs (shared.get ()), 2u) << "setting the object it holds changes nothing";

		FAttributeValue b;
		b.setObject (owned, FAttributeValue::kOwned);
		FAttributeValue copyOfA (a);
		FAttributeValue copyOfB (b);
		EXPECT_EQ (copyOfA.getObjectValue (), shared.get ());
		EXPECT_EQ (refs (shared.get ()), 3u) << "a shared object is shared again";
		ASSERT_NE (copyOfB.getObjectValue (), nullptr);
		EXPECT_NE (copyOfB.getObjectValue (), owned) << "an owned object is cloned";
		EXPECT_TRUE (copyOfB.getObjectValue ()->isEqual (owned));
		EXPECT_EQ (std::string (copyOfB.getText8 ()), "o") << "a CmString object answers as text";
	}
	EXPECT_EQ (refs (shared.get ()), 1u);

	FAttributeValue borrowed;
	borrowed.setObject (shared.get (), 0);
	EXPECT_EQ (refs (shared.get ()), 1u);
	EXPECT_EQ (borrowed.takeObject (), shared.get ());
	EXPECT_EQ (borrowed.getObjectValue (), nullptr);
}

TEST (FAttributeList, CopyLeavesOutEntriesMarkedNotCopied)
{
	FStringIDAttributeList list;
	list.setInt ("kept", 1);
	list.setInt ("dropped", 2, 2); // constructor flag bit 1: not copied
	list.setString ("text", u"t");
	FStringIDAttributeList copy (list);
	EXPECT_EQ (copy.countAttributes (), 2);
	EXPECT_EQ (copy.findAttribute ("dropped"), nullptr);
	EXPECT_EQ (copy.findAttribute ("kept")->getInt (), 1);
	EXPECT_NE (copy.findAttribute ("text")->getOwnedText (), list.findAttribute ("text")->getOwnedText ());
	EXPECT_EQ (list.findAttribute ("dropped")->getFlags () & FAttributeValue::kPersistentMask,
	           FAttributeValue::kNotCopied);
}

TEST (FAttributeValue, BinaryFormRoundTripsAndRefusesWhatCannotBeKept)
{
	FStringIDAttributeList list;
	list.setInt ("int", -5);
	list.setFloat ("float", 0.25);
	list.setString ("eight", "abc");
	list.setString ("wide", u"\u00e9t\u00e9");
	list.setAttributeObject ("object", new CmString ("inner"), 1);

	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		for (int32 i = 0; i < list.countAttributes (); i++)
			ASSERT_TRUE (writer.writeObject (list.attributeAt (i)));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	FStringIDAttributeList read;
	for (int32 i = 0; i < list.countAttributes (); i++)
	{
		auto* entry = FCast<FStringIDAttribute> (reader.readObject ("FStringIDAttribute"));
		ASSERT_NE (entry, nullptr);
		read.getAttributes () ? read.getAttributes ()->add (entry) : read.ensureContainer ()->add (entry);
	}
	EXPECT_EQ (read.findAttribute ("int")->getInt (), -5);
	EXPECT_EQ (read.findAttribute ("float")->getFloat (), 0.25);
	EXPECT_EQ (std::string (read.findAttribute ("eight")->getText8 ()), "abc");
	EXPECT_TRUE (read.findAttribute ("wide")->isText16 ());
	EXPECT_EQ (std::u16string (read.findAttribute ("wide")->getText16 ()), u"\u00e9t\u00e9");
	auto* inner = FCast<CmString> (read.getObject ("object"));
	ASSERT_NE (inner, nullptr);
	EXPECT_EQ (std::string (inner->text8 ()), "inner");

	// A text held by reference, a pointer and an empty value have no binary form.
	for (int32 kind = 0; kind < 3; kind++)
	{
		SCOPED_TRACE (kind);
		FMemoryStream out;
		FNewArchive writer (&out, true);
		IPtr<FStringIDAttribute> entry = IPtr<FStringIDAttribute>::adopt (new FStringIDAttribute ("x", 0));
		if (kind == 0)
			entry->setText8 ("kept by the caller", true);
		else if (kind == 1)
			entry->setPointer (&out);
		EXPECT_FALSE (writer.writeObject (entry.get ()));
	}
}

// Short names are kept once for the process; entries referring to them keep
// their names through copies, stores and renames like entries with copies,
// and longer names (or names past the table's bound) are copied.
TEST (FStringIDAttribute, SharedNamesBehaveAsOwnedCopies)
{
	char name[] = "Gain";
	const char8* shared = sharedAttributeName (name);
	ASSERT_NE (shared, nullptr);
	EXPECT_NE (shared, name);
	EXPECT_EQ (sharedAttributeName ("Gain"), shared);
	EXPECT_EQ (sharedAttributeName (""), nullptr);
	EXPECT_EQ (sharedAttributeName (nullptr), nullptr);
	const std::string longName (200, 'n');
	EXPECT_EQ (sharedAttributeName (longName.c_str ()), nullptr);

	FStringIDAttribute entry (name, 0);
	name[0] = 'X'; // the caller's text is not referred to
	EXPECT_STREQ (entry.getKey (), "Gain");
	FStringIDAttribute copy (entry);
	EXPECT_STREQ (copy.getKey (), "Gain");
	FStringIDAttribute longEntry (longName.c_str (), 0);
	EXPECT_EQ (std::string (longEntry.getKey ()), longName);
	copy.setName ("Other");
	EXPECT_STREQ (copy.getKey (), "Other");
	longEntry.setName (longEntry.getKey ()); // its own copy as the new name
	EXPECT_EQ (std::string (longEntry.getKey ()), longName);
	EXPECT_STREQ (entry.getKey (), "Gain");

	// Stored and read back with the name, the same bytes as an entry whose name is a copy.
	entry.setInt (3);
	longEntry.setInt (3);
	for (FStringIDAttribute* e : {&entry, &longEntry})
	{
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			ASSERT_TRUE (writer.writeObject (e));
		}
		stream.rewind ();
		FNewArchive reader (&stream, false);
		auto* read = FCast<FStringIDAttribute> (reader.readObject ("FStringIDAttribute"));
		ASSERT_NE (read, nullptr);
		EXPECT_STREQ (read->getKey (), e->getKey ());
		EXPECT_EQ (read->getInt (), 3);
		read->release ();
	}

	// Past the table's bound names are copied, and every entry keeps its own.
	std::vector<IPtr<FStringIDAttribute>> many;
	for (int i = 0; i < 10000; i++)
		many.push_back (IPtr<FStringIDAttribute>::adopt (new FStringIDAttribute (("n" + std::to_string (i)).c_str (), 0)));
	for (int i = 0; i < 10000; i++)
		ASSERT_EQ (std::string (many[(size_t)i]->getKey ()), "n" + std::to_string (i));
}

// A taken text is owned in its width, as a copy would be.
TEST (FAttributeValue, TakenTextIsOwnedInItsWidth)
{
	FAttributeValue value;
	for (bool wide : {false, true})
	{
		SCOPED_TRACE (wide);
		String text = wide ? String (u"\u00e9t\u00e9") : String ("plain");
		value.takeText (text);
		EXPECT_TRUE (text.isEmpty ());
		EXPECT_EQ (value.getKind (), FAttributeValue::kText);
		ASSERT_NE (value.getOwnedText (), nullptr);
		EXPECT_EQ (value.isText16 (), wide);
		if (wide)
			EXPECT_EQ (std::u16string (value.getText16 ()), u"\u00e9t\u00e9");
		else
			EXPECT_STREQ (value.getText8 (), "plain");
	}
}

TEST (FAttributeValue, UnknownStoredKindFailsWithNegativeLengthCode)
{
	FMemoryStream stream;
	stream.writeInt16u (0x4000); // flags of no known kind
	stream.rewind ();
	FNewArchive reader (&stream, false);
	FAttributeValue value;
	EXPECT_FALSE (value.load (reader));
	EXPECT_EQ (reader.getResult (), FArchive::kNegativeLength);
}

TEST (FAttributeListImp, InterfaceOperations)
{
	IPtr<FAttributeListImp> imp = IPtr<FAttributeListImp>::adopt (new FAttributeListImp);
	EXPECT_TRUE (imp->isEmpty ());
	imp->setInt ("i", 3);
	imp->setFloat ("f", 1.5);
	imp->setString ("s", u"txt");
	int64 i = 0;
	double f = 0;
	EXPECT_TRUE (imp->getIntChecked ("i", i));
	EXPECT_EQ (i, 3);
	EXPECT_FALSE (imp->getIntChecked ("absent", i));
	EXPECT_TRUE (imp->getFloatChecked ("f", f));
	EXPECT_EQ (f, 1.5);
	EXPECT_EQ (std::u16string (imp->getString ("s")), u"txt");

	const uint8 bytes[] = {1, 2, 3};
	EXPECT_FALSE (imp->setBinary ("b", nullptr, 3));
	EXPECT_TRUE (imp->setBinary ("b", bytes, 3));
	const void* data = nullptr;
	int32 size = 0;
	EXPECT_TRUE (imp->getBinary ("b", data, size));
	EXPECT_EQ (size, 3);
	EXPECT_EQ (std::memcmp (data, bytes, 3), 0);
	EXPECT_NE (imp->getBinaryData ("b", 3), nullptr);
	EXPECT_EQ (imp->getBinaryData ("b", 4), nullptr);

	// copyTo passes integers, floats and texts only.
	IPtr<FAttributeListImp> target = IPtr<FAttributeListImp>::adopt (new FAttributeListImp);
	EXPECT_TRUE (imp->copyTo (target.get ()));
	EXPECT_EQ (target->getInt ("i"), 3);
	EXPECT_EQ (target->getFloat ("f"), 1.5);
	EXPECT_TRUE (target->hasAttribute ("s"));
	EXPECT_FALSE (target->hasAttribute ("b"));

	// A CmObject is stored borrowed; any other object travels in a wrapper
	// that takes over the caller's reference.
	IPtr<CmString> text = IPtr<CmString>::adopt (new CmString ("t"));
	EXPECT_TRUE (imp->setObject ("c", static_cast<CmObject*> (text.get ())));
	EXPECT_EQ (imp->getObject ("c"), static_cast<CmObject*> (text.get ()));
	EXPECT_EQ (refs (text.get ()), 1u);

	BareUnknown bare;
	EXPECT_TRUE (imp->setObject ("o", &bare));
	EXPECT_EQ (bare.count, 1u);
	FUnknown* stored = imp->getObject ("o");
	ASSERT_NE (stored, nullptr);
	void* queried = nullptr;
	ASSERT_EQ (stored->queryInterface (FUnknown::iid, &queried), kResultOk);
	EXPECT_EQ (queried, &bare);
	bare.release ();
	EXPECT_TRUE (imp->removeAttribute ("o"));
	EXPECT_EQ (bare.count, 0u);
	EXPECT_FALSE (imp->removeAttribute ("o"));

	ASSERT_EQ (imp->queryInterface (IAttributeList2::iid, &queried), kResultOk);
	EXPECT_EQ (queried, static_cast<IAttributeList2*> (imp.get ()));
	imp->release ();
}

} // namespace
