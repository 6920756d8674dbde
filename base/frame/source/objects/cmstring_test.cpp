/*
 * Checks CmString through the object interface, the archive body, the attribute set, the interface
 * faces and the two split functions. The body and attribute tests go both ways: they look at what
 * was written, then load it into an object with other contents, so a load that does nothing would
 * show. Text width is checked beside the text itself, because equality ignores it and only isWide
 * tells the two forms apart.
 */
#include "objects/cmstring.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "storage/fattributes.h"
#include "vdtest/binaryattributes.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The cast is unchecked, so the container may hold nothing but CmString objects. Each text is
// copied, so the result stays valid when the container goes.
std::vector<std::u16string> pieces (CmContainer& container)
{
	std::vector<std::u16string> result;
	for (int32 i = 0; i < container.size (); i++)
		result.emplace_back (static_cast<CmString*> (container.at (i))->String::text16 ());
	return result;
}

} // namespace

TEST (CmString, EqualityOrderAndHashFollowTheText)
{
	CmString narrow ("ab");
	CmString wide (u"ab");
	CmString upper ("AB");
	EXPECT_TRUE (narrow.isEqual (&wide));
	EXPECT_FALSE (narrow.isEqual (&upper));
	// The cast hands the other string over as a plain object, so compare has to find the text
	// behind it. Lower case sorts after upper case here: 'a' is 97 and 'A' is 65.
	EXPECT_EQ (narrow.compare (static_cast<const CmObject*> (&wide)), 0);
	EXPECT_GT (narrow.compare (static_cast<const CmObject*> (&upper)), 0);
	EXPECT_LT (upper.compare (static_cast<const CmObject*> (&narrow)), 0);

	CmString narrow2 ("ab");
	EXPECT_EQ (narrow.hash (50), narrow2.hash (50));
	// Worked through: 97 mod 50 is 47, 47 * 64 + 98 is 3106, and 3106 mod 50 is 6.
	EXPECT_EQ (narrow.hash (50), 6u); // ((97 mod 50) * 64 + 98) mod 50
	EXPECT_EQ (CmString ().hash (50), 0u);

	// An object that is no string must be unequal; its order only has to be nonzero, with no fixed
	// sign.
	CmObject plain;
	EXPECT_FALSE (narrow.isEqual (&plain));
	EXPECT_NE (narrow.compare (&plain), 0);
}

TEST (CmString, ArchiveBodyRoundTripsInItsWidth)
{
	struct Case
	{
		const char* name;
		CmString text;
		std::vector<uint8> littleEndian;
	};
	// The first four bytes count what follows, including the closing zero: 3 for "ab". The wide
	// text is written as UTF-8 with the mark EF BB BF behind its zero, so 2 + 3 + 1 + 3 gives 9.
	// An empty text is the zero count alone.
	const Case cases[] = {
	    {"empty", CmString (), {0, 0, 0, 0}},
	    {"8-bit", CmString ("ab"), {3, 0, 0, 0, 'a', 'b', 0}},
	    {"16-bit", CmString (u"\u00E9\u4E2D"), {9, 0, 0, 0, 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0, 0xEF, 0xBB, 0xBF}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		CmString text (c.text);
		EXPECT_EQ (vdtest::storeBody (text, kLittleEndian), c.littleEndian);
		CmString loaded ("old");
		ASSERT_TRUE (vdtest::loadBody (loaded, c.littleEndian));
		EXPECT_TRUE (loaded.isEqual (&text));
		// An empty body carries no mark, so the default string, which is wide, comes back as an
		// 8-bit one.
		EXPECT_EQ (loaded.ConstString::isWide (), text.ConstString::isWide () && !text.ConstString::isEmpty ());
	}

	// Too long for any reader: the store fails instead of writing it.
	CmString tooLong (std::string (60000, 'x').c_str ());
	// Starts as true, so that only the failed store can turn it to false.
	bool ok = true;
	vdtest::storeBody (tooLong, kLittleEndian, &ok);
	EXPECT_FALSE (ok);
}

// Attribute form: "s" in the text's width, kept by pointer.
TEST (CmString, AttributeFormKeepsTheWidth)
{
	const struct Case
	{
		const char* name;
		CmString text;
	} cases[] = {
	    {"8-bit", CmString ("ab")},
	    {"16-bit", CmString (u"\u00E9\u4E2D")},
	    {"empty 16-bit", CmString ()},
	    {"empty 8-bit", CmString ("")},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		// A copy, so that c.text stays untouched as the reference for the check after the object
		// has loaded itself.
		CmString text (c.text);
		IPtr<FAttributes> set = adoptPtr (new FAttributes);
		ASSERT_TRUE (text.storeAttributes (*set));
		ASSERT_TRUE (set->hasAttribute ("s"));
		EXPECT_EQ (set->findEntry ("s")->isText16 (), text.ConstString::isWide ());

		// The target starts in the other width: the load must switch the width as well as replace
		// the text.
		CmString loaded (text.ConstString::isWide () ? CmString ("old") : CmString (u"old"));
		ASSERT_TRUE (loaded.loadAttributes (*set));
		EXPECT_TRUE (loaded.isEqual (&text));
		EXPECT_EQ (loaded.ConstString::isWide (), text.ConstString::isWide ());

		// The entry refers to the object's own text: loading it back into the
		// same object must not lose it.
		ASSERT_TRUE (text.loadAttributes (*set));
		EXPECT_TRUE (text.isEqual (&c.text));
	}

	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	set->setInt ("s", 5);
	CmString kept ("kept");
	EXPECT_FALSE (kept.loadAttributes (*set)) << "not a text";
	EXPECT_EQ (std::string (kept.String::text8 ()), "kept");
}

// The binary attribute form does not read an empty text back: an empty string
// in a stored list must still come back as an (empty) string, in its place.
TEST (CmString, EmptyStringsSurviveTheBinaryAttributeForm)
{
	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	IPtr<CmString> texts[] = {adoptPtr (new CmString ("a")), adoptPtr (new CmString ("")), adoptPtr (new CmString ())};
	for (auto& text : texts)
		ASSERT_TRUE (set->appendObject ("names", text.get (), false));

	IPtr<FAttributes> read = vdtest::throughBinaryForm (*set);
	ASSERT_NE (read.get (), nullptr);
	// The loop below compares by position, so an empty text that was dropped or moved would show
	// up here or there.
	ASSERT_EQ (read->countList ("names"), 3);
	for (auto& text : texts)
	{
		IPtr<CmObject> loaded = IPtr<CmObject>::adopt (read->nextObject ("names", "CmString"));
		ASSERT_NE (loaded.get (), nullptr);
		EXPECT_TRUE (loaded->isEqual (text.get ()));
	}
}

TEST (CmString, InterfacesAndRegistration)
{
	IPtr<CmString> text = adoptPtr (new CmString (u"wide"));
	IString* face = nullptr;
	ASSERT_EQ (text->queryInterface (IString::iid, reinterpret_cast<void**> (&face)), kResultOk);
	IStringResult* result = nullptr;
	ASSERT_EQ (face->queryInterface (IStringResult::iid, reinterpret_cast<void**> (&result)), kResultOk);
	// One reference from creation, two from the queryInterface calls and this one make 4: both
	// faces count on the object itself.
	EXPECT_EQ (text->addRef (), 4u);
	text->release ();

	EXPECT_TRUE (face->isWide ());
	EXPECT_STREQ (face->text8 (), "wide");
	EXPECT_FALSE (face->isWide ()); // converted in place
	// Written through one face and read through the other, which shows that both work on the same
	// text.
	result->assignText ("eight");
	EXPECT_STREQ (face->text8 (), "eight");
	face->assignText16 (u"sixteen");
	EXPECT_TRUE (face->isWide ());
	result->release ();
	face->release ();

	FObject* created = ClassFactory::instance ()->createObject ("CmString");
	ASSERT_NE (created, nullptr);
	EXPECT_TRUE (static_cast<CmString*> (created)->ConstString::isWide ());
	EXPECT_TRUE (created->isTypeOf ("CmObject", true));
	created->release ();
}

TEST (CmString, Splitting)
{
	{
		CmArray array;
		EXPECT_EQ (splitText8Into ("a,,b,", array, ',', false, true), 2);
		// The array owns the pieces afterwards, so the test releases none of them.
		EXPECT_EQ (array.ownership, CmContainer::kOwns);
		EXPECT_EQ (pieces (array), (std::vector<std::u16string> {u"a", u"b"}));
	}
	{
		CmArray array;
		// The last argument decides about the empty piece after the final comma, which is kept
		// here. The two commas in a row give no empty piece in either case.
		EXPECT_EQ (splitText8Into ("a,,b,", array, ',', false, false), 3);
		EXPECT_EQ (pieces (array), (std::vector<std::u16string> {u"a", u"b", u""}));
	}
	{
		CmArray array;
		// With the fourth argument true the spaces around each piece are taken off.
		EXPECT_EQ (splitText16Into (u" x ; y ", array, u';', true, true), 2);
		EXPECT_EQ (pieces (array), (std::vector<std::u16string> {u"x", u"y"}));
	}
	{
		CmArray array;
		EXPECT_EQ (splitText16Into (u"whole", array, u';', false, true), 1);
		EXPECT_EQ (pieces (array), (std::vector<std::u16string> {u"whole"}));
	}
}
