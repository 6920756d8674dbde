#include "components/fattributevalue.h"

#include "components/fattributelistimp.h"
#include "core/iptr.h"
#include "core/platformtext.h"
#include "core/textcodec.h"
#include "objects/cmarray.h"
#include "objects/cmbuffer.h"
#include "objects/cmorderedarray.h"
#include "objects/cmstring.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
	EXPECT_TRUE (text.hasOwnedText ());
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
		shared->addRef ();
		a.setObject (shared.get (), FAttributeValue::kOwned);
		EXPECT_EQ (refs (shared.get ()), 2u) << "a reference handed over for the object it holds is dropped";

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
	borrowed.setObject (shared.get (), FAttributeValue::kShared);
	EXPECT_EQ (refs (shared.get ()), 2u) << "a borrowed entry takes the new holding mode";
	borrowed.setObject (shared.get (), 0);
	EXPECT_EQ (refs (shared.get ()), 2u);
	shared->release ();
	EXPECT_EQ (borrowed.takeObject (), shared.get ());
	EXPECT_EQ (borrowed.getObjectValue (), nullptr);
}

// An entry of a subclass that tells when it is destroyed.
class CountedEntry : public FStringIDAttribute
{
public:
	CountedEntry (const char8* name, int* destroyed) : FStringIDAttribute (name, 0), destroyed (destroyed) {}
	~CountedEntry () override { ++*destroyed; }
	int* destroyed;
	char8 padding[24] = {}; // a larger block than an entry's
};

// A list freeing its entries: those of its own class directly, others
// through their own destructors; an entry held elsewhere, or an array shared
// with another list, stays.
TEST (FAttributeList, FreeingLeavesWhatOthersHoldAndDestroysSubclasses)
{
	using List = FAttributeList<FStringIDAttribute, const char8*, CmArray>;
	int destroyed = 0;
	FStringIDAttribute* held = nullptr;
	{
		List list;
		list.setString ("name", "a text longer than what fits inside the value");
		list.setInt ("n", 3);
		list.getAttributes ()->add (new CountedEntry ("sub", &destroyed));
		held = list.findAttribute ("name");
		held->addRef ();
	}
	EXPECT_EQ (destroyed, 1);
	EXPECT_EQ (refs (held), 1u);
	EXPECT_STREQ (held->getText8 (), "a text longer than what fits inside the value");
	EXPECT_STREQ (held->getKey (), "name");
	held->release ();

	auto* shared = new List;
	shared->setInt ("n", 4);
	List other;
	other.shareContainer (shared->getAttributes ());
	delete shared;
	ASSERT_NE (other.findAttribute ("n"), nullptr);
	EXPECT_EQ (other.findAttribute ("n")->getInt (), 4);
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
	EXPECT_NE (copy.findAttribute ("text")->getText16 (), list.findAttribute ("text")->getText16 ())
	    << "a copy owns a text of its own";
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

// A name looked up with its end known is the name up to its first zero byte,
// found as without the end: every byte tells (names that differ in any one
// byte, of every length around the words a short name is known by, are never
// taken for each other, also when found again in the thread's cache).
TEST (FStringIDAttribute, SharedNamesOfAKnownEnd)
{
	for (size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 24, 47, 48, 49})
	{
		const std::string base (n, 'k');
		for (int pass = 0; pass < 2; pass++)
			for (size_t at = 0; at <= n; at++)
			{
				std::string name = base;
				if (at < n)
					name[at] = (char)('A' + (n + at) % 26);
				SCOPED_TRACE (name);
				const char8* kept = sharedAttributeName (name.c_str (), n);
				EXPECT_EQ (kept, sharedAttributeName (name.c_str ()));
				if (n > 48)
				{
					EXPECT_EQ (kept, nullptr);
				}
				else if (kept)
				{
					EXPECT_EQ (std::string (kept), name);
				}
			}
	}
	struct Case
	{
		std::string bytes; // the zero byte at the bound follows
		const char* name;
	};
	const Case cases[] = {
	    {std::string ("ab\0cd", 5), "ab"},
	    {std::string ("abcdefghij\0kl", 13), "abcdefghij"},
	    {std::string ("abcdefghijklmnopqrstu\0w", 23), "abcdefghijklmnopqrstu"},
	    {std::string ("\0abc", 4), ""},
	    {"", ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		EXPECT_EQ (sharedAttributeName (c.bytes.c_str (), c.bytes.size ()), sharedAttributeName (c.name));
	}
	EXPECT_EQ (sharedAttributeName (nullptr, 4), nullptr);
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
		ASSERT_TRUE (value.hasOwnedText ());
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

// ---- owned texts inside the value and in a CmString of their own ----

namespace {

std::string repeated8 (int32 count)
{
	std::string text;
	for (int32 i = 0; i < count; i++)
		text += (char)('a' + i % 26);
	return text;
}

std::u16string repeated16 (int32 count)
{
	std::u16string text;
	for (int32 i = 0; i < count; i++)
		text += (char16)(0x3b1 + i % 20); // Greek letters: no 8-bit form of one byte each
	return text;
}

// The bytes a value writes through the binary archive.
std::vector<uint8> archived (FAttributeValue& value)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		FNewArchive writer (stream.get (), true);
		EXPECT_TRUE (writer.writeObject (&value));
	}
	return std::vector<uint8> (stream->getData (), stream->getData () + stream->getSize ());
}

IPtr<FAttributeValue> readBack (const std::vector<uint8>& bytes)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeBytes (bytes.data (), (int64)bytes.size ());
	stream->rewind ();
	FNewArchive reader (stream.get (), false);
	return IPtr<FAttributeValue>::adopt (FCast<FAttributeValue> (reader.readObject ("FAttributeValue")));
}

// Sets a text of the width in one of the four ways an owned text comes in.
void setOwned (FAttributeValue& value, int32 way, const std::string& eight, const std::u16string& wide, bool isWide)
{
	String taken;
	switch (way)
	{
	case 0:
		isWide ? value.setText16 (wide.c_str ()) : value.setText8 (eight.c_str ());
		break;
	case 1:
		isWide ? value.setCountedText (wide.data (), (int32)wide.size ())
		       : value.setCountedText (eight.data (), (int32)eight.size ());
		break;
	case 2:
		taken = isWide ? String (wide.c_str ()) : String (eight.c_str ());
		value.takeText (taken);
		EXPECT_TRUE (taken.isEmpty ()) << "a taken text is left empty";
		EXPECT_EQ (taken.isWide (), isWide) << "in its width";
		break;
	default:
		isWide ? value.setText16 (wide.c_str (), true) : value.setText8 (eight.c_str (), true);
		value.makeTextOwned ();
		break;
	}
}

} // namespace

// Every way of setting an owned text, at and around the length kept inside,
// in both widths and over every earlier form of the value: the text, its
// width and its form come out right, and only long texts have an object.
TEST (FAttributeValue, OwnedTextsAroundTheInsideLimit)
{
	const int32 limit8 = FAttributeValue::kInlineUnits8;
	const int32 limit16 = FAttributeValue::kInlineUnits16;
	struct Case
	{
		bool wide;
		int32 length;
	};
	const Case cases[] = {{false, 0},          {false, 1},           {false, limit8 - 1}, {false, limit8},
	                      {false, limit8 + 1}, {false, 100},         {true, 0},           {true, limit16 - 1},
	                      {true, limit16},     {true, limit16 + 1},  {true, 60}};
	// What the value held before: nothing, a short or a long text of either
	// width, an object.
	const std::function<void (FAttributeValue&)> before[] = {
	    [] (FAttributeValue&) {},
	    [] (FAttributeValue& v) { v.setText8 ("short"); },
	    [] (FAttributeValue& v) { v.setText16 (u"a text longer than what fits inside"); },
	    [] (FAttributeValue& v) { v.setText8 ("an 8-bit text longer than what fits"); },
	    [] (FAttributeValue& v) { v.setObject (new CmString ("o"), FAttributeValue::kOwned); },
	};
	for (const Case& c : cases)
		for (int32 way = 0; way < 4; way++)
			for (size_t b = 0; b < std::size (before); b++)
			{
				SCOPED_TRACE (::testing::Message () << "wide " << c.wide << " length " << c.length << " way " << way
				                                    << " before " << b);
				const std::string eight = repeated8 (c.length);
				const std::u16string wide = repeated16 (c.length);
				FAttributeValue value;
				before[b](value);
				setOwned (value, way, eight, wide, c.wide);
				EXPECT_EQ (value.getKind (), FAttributeValue::kText);
				EXPECT_TRUE (value.hasOwnedText ());
				EXPECT_EQ (value.isText16 (), c.wide);
				EXPECT_EQ ((value.getFlags () & FAttributeValue::kWide) != 0, c.wide);
				const bool inside = c.length <= (c.wide ? limit16 : limit8);
				EXPECT_EQ (value.getTextObject () == nullptr, inside);
				if (c.wide)
					EXPECT_EQ (std::u16string (value.getText16 ()), wide);
				else
					EXPECT_EQ (std::string (value.getText8 ()), eight);
				if (inside)
				{
					const void* text = c.wide ? (const void*)value.getText16 () : (const void*)value.getText8 ();
					EXPECT_TRUE (text >= (const void*)&value && text < (const void*)(&value + 1))
					    << "a short text lives inside the value";
				}
			}
}

// getText8 and getText16 convert an owned text in place; a text that no
// longer fits inside moves to an object (and back only when set again). The
// flags keep the width the text was set in, as the stored form always had.
TEST (FAttributeValue, ConversionInPlaceAcrossTheInsideLimit)
{
	const TextEncoding saved = defaultMultiByteEncoding ();
	setDefaultMultiByteEncoding (kTextEncodingUTF8);
	struct Case
	{
		const char* name;
		std::string eight;     // the text in 8 bits (UTF-8)
		std::u16string wide;   // the same in 16 bits
		bool setWide;          // set in this width, then converted to the other
		bool insideAfter;      // where the converted text is
	};
	const Case cases[] = {
	    {"8-bit to 16-bit, still fits", "seven u", u"seven u", false, true},
	    {"8-bit inside to 16-bit outside", "twelve chars", u"twelve chars", false, false},
	    {"8-bit outside stays in its object (converted there)",
	     "\xce\xb1\xce\xb2\xce\xb3\xce\xb4\xce\xb5\xce\xb6\xce\xb7\xce\xb8",
	     u"\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8", false, false},
	    {"16-bit to 8-bit, still fits", "abc", u"abc", true, true},
	    {"16-bit inside to 8-bit outside", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
	     u"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", true, false},
	    {"16-bit inside to 8-bit inside at the limit", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac",
	     u"\u20ac\u20ac\u20ac\u20ac\u20ac", true, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FAttributeValue value;
		c.setWide ? value.setText16 (c.wide.c_str ()) : value.setText8 (c.eight.c_str ());
		const uint16 flags = value.getFlags ();
		if (c.setWide)
		{
			EXPECT_EQ (std::string (value.getText8 ()), c.eight);
			EXPECT_FALSE (value.isText16 ());
		}
		else
		{
			EXPECT_EQ (std::u16string (value.getText16 ()), c.wide);
			EXPECT_TRUE (value.isText16 ());
		}
		EXPECT_EQ (value.getTextObject () == nullptr, c.insideAfter);
		EXPECT_EQ (value.getFlags (), flags) << "the flags keep the width the text was set in";
		// And back again, to the text it was set as.
		if (c.setWide)
			EXPECT_EQ (std::u16string (value.getText16 ()), c.wide);
		else
			EXPECT_EQ (std::string (value.getText8 ()), c.eight);
		EXPECT_EQ (value.isText16 (), c.setWide);
		EXPECT_EQ (value.getInt (), 0);
	}
	setDefaultMultiByteEncoding (saved);
}

// Copies, clearing and the numbers read from texts of both forms.
TEST (FAttributeValue, CopyAndClearOfOwnedTextsOfBothForms)
{
	for (const char8* text : {"x 17", "a text of 24 chars, 2.5"})
	{
		SCOPED_TRACE (text);
		FAttributeValue value;
		value.setText8 (text);
		const double number = std::strlen (text) <= (size_t)FAttributeValue::kInlineUnits8 ? 17 : 24;
		EXPECT_EQ (value.getFloat (), number);
		{
			FAttributeValue copy (value);
			EXPECT_NE ((const void*)copy.getText8 (), (const void*)value.getText8 ());
			value.setText8 ("changed");
			EXPECT_STREQ (copy.getText8 (), text) << "the copy owns a text of its own";
			EXPECT_EQ (copy.getInt (), (int64)number);
			value.setText8 (text);
		}
		EXPECT_STREQ (value.getText8 (), text) << "freeing the copy leaves the original";

		// A referenced text made owned no longer follows the caller's buffer.
		std::string callers = text;
		FStringIDAttribute entry ("e", 0);
		entry.setText8 (callers.c_str (), true);
		entry.makeTextOwned ();
		callers[0] = '#';
		EXPECT_STREQ (entry.getText8 (), text);
		EXPECT_STREQ (entry.getKey (), "e");
		FStringIDAttribute entryCopy (entry);
		EXPECT_STREQ (entryCopy.getText8 (), text);
		EXPECT_STREQ (entryCopy.getKey (), "e");

		value.setText16 (u"\u03b1\u03b2");
		value.clear ();
		EXPECT_EQ (value.getKind (), FAttributeValue::kText) << "clearing keeps the flags";
		EXPECT_EQ (value.getText16 (), nullptr);
		EXPECT_EQ (value.getText8 (), nullptr);
		EXPECT_EQ (value.getTextObject (), nullptr);
		value.setInt (3);
		EXPECT_EQ (value.getInt (), 3);
	}
}

// The archive form of an owned text is its flags and then a CmString
// object, whichever form the text has in memory: the bytes equal those of
// the same text held as a CmString object (from the flags on), and a value
// read back writes them again unchanged.
TEST (FAttributeValue, ArchiveFormOfOwnedTextsIsTheSameForBothForms)
{
	const std::string long8 = repeated8 (FAttributeValue::kInlineUnits8 + 9);
	const std::u16string short16 = repeated16 (3), long16 = repeated16 (FAttributeValue::kInlineUnits16 + 5);
	struct Case
	{
		std::function<void (FAttributeValue&)> set;
		bool flagsMatchWidth; // else reading it back sets the flags' width from the text
	};
	const Case cases[] = {
	    {[] (FAttributeValue& v) { v.setText8 ("short"); }, true},
	    {[] (FAttributeValue& v) { v.setText8 (""); }, true},
	    {[&] (FAttributeValue& v) { v.setText8 (long8.c_str ()); }, true},
	    {[&] (FAttributeValue& v) { v.setText16 (short16.c_str ()); }, true},
	    {[&] (FAttributeValue& v) { v.setText16 (long16.c_str ()); }, true},
	    {[] (FAttributeValue& v) {
		     v.setText8 ("converted");
		     v.getText16 (); // in place: 16-bit now, the flags still 8-bit
	     },
	     false},
	};
	for (size_t i = 0; i < std::size (cases); i++)
	{
		SCOPED_TRACE (i);
		FAttributeValue value;
		cases[i].set (value);
		const bool wide = value.isText16 ();
		const std::u16string text16 = wide ? std::u16string (value.getText16 ()) : std::u16string ();
		const std::string text8 = wide ? std::string () : std::string (value.getText8 ());
		const std::vector<uint8> bytes = archived (value);

		FAttributeValue asObject;
		asObject.setObject (wide ? new CmString (text16.c_str ()) : new CmString (text8.c_str ()),
		                    FAttributeValue::kOwned);
		const std::vector<uint8> objectBytes = archived (asObject);
		ASSERT_EQ (bytes.size (), objectBytes.size ());
		// Past the class header and the body length: the flags differ (kind),
		// the CmString after them is the same.
		size_t firstDifference = 0;
		while (firstDifference < bytes.size () && bytes[firstDifference] == objectBytes[firstDifference])
			firstDifference++;
		size_t lastDifference = bytes.size ();
		while (lastDifference > 0 && bytes[lastDifference - 1] == objectBytes[lastDifference - 1])
			lastDifference--;
		EXPECT_LE (lastDifference - firstDifference, 2u) << "only the flags differ";

		IPtr<FAttributeValue> read = readBack (bytes);
		ASSERT_TRUE (read);
		if (wide)
			EXPECT_EQ (std::u16string (read->getText16 ()), text16);
		else
			EXPECT_EQ (std::string (read->getText8 ()), text8);
		if (cases[i].flagsMatchWidth)
		{
			EXPECT_EQ (archived (*read), bytes) << "written again unchanged";
		}
		// The value keeps its text after writing it.
		if (wide)
			EXPECT_EQ (std::u16string (value.getText16 ()), text16);
		else
			EXPECT_EQ (std::string (value.getText8 ()), text8);
	}
}
