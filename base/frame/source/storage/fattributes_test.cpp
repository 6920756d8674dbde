/*
 * Exercises FAttributes through its own methods and through the IAttributes2 interface: replacing
 * and appending entries, number conversion, queues and list cursors, id names, placeholders for
 * objects and owned copies. Every test builds its own sets and needs nothing from another. Objects
 * handed over with true become the set's, while those passed with false stay with an IPtr in the
 * test. Objects that come back from getObject or nextObject carry a reference, which the tests
 * adopt. AttrPoint and RecordingHook are not defined here; AttrPoint must be creatable by its
 * class name for the placeholder tests to pass.
 */
#include "storage/fattributes.h"

#include <limits>
#include <cmath>
#include "core/classfactory.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"
#include "vdtest/archivetestclasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vdtest;

namespace {

TEST (FAttributes, ReplaceStoresOverTheFirstEntryAppendAddsOne)
{
	FAttributes set;
	set.setInt ("n", 1);
	set.setInt ("n", 2);
	EXPECT_EQ (set.countAttributes (), 1);
	EXPECT_EQ (set.getInt64Value ("n"), 2);
	// Unlike setInt, this leaves the 2 in place: index 0 holds 2 and index 1 holds 3, and a lookup
	// by name stops at index 0.
	set.appendInt ("n", 3);
	EXPECT_EQ (set.countAttributes (), 2);
	EXPECT_EQ (set.getInt64Value ("n"), 2) << "the first entry of a name wins";
	EXPECT_STREQ (set.getAttributeName (1), "n");
	// With two entries the valid indices are 0 and 1; one past the end answers null.
	EXPECT_EQ (set.getAttributeName (2), nullptr);
	// The false result still changes the set: the entry holding 2 goes, so the appended 3 becomes
	// the first one found.
	EXPECT_FALSE (set.setText8 ("n", nullptr));
	EXPECT_EQ (set.getInt64Value ("n"), 3) << "a null text removes the first entry";
}

TEST (FAttributes, StoreAndLoadAttributesShareTheEntriesCloneCopies)
{
	// These sets live on the heap under IPtr because one of them is dropped halfway while the
	// other goes on using the entries.
	IPtr<FAttributes> a = IPtr<FAttributes>::adopt (new FAttributes);
	IPtr<FAttributes> b = IPtr<FAttributes>::adopt (new FAttributes);
	b->setInt ("old", 1);
	// Storing makes b a second view of a's entries, not a copy, so writes show up in both
	// directions afterwards.
	EXPECT_TRUE (a->storeAttributes (*b));
	EXPECT_FALSE (b->hasAttribute ("old")) << "the target gave up its own entries";
	b->setInt ("x", 5);
	EXPECT_EQ (a->getInt64Value ("x"), 5);
	a->setInt ("y", 6);
	EXPECT_EQ (b->getInt64Value ("y"), 6);

	IPtr<FAttributes> c = IPtr<FAttributes>::adopt (new FAttributes);
	// Loading joins the same sharing from the other side: c takes a's entries, which b already
	// shares, so a write through c is seen in b.
	EXPECT_TRUE (c->loadAttributes (*a));
	c->setInt ("z", 7);
	EXPECT_EQ (b->getInt64Value ("z"), 7);

	a.reset ();
	EXPECT_EQ (b->getInt64Value ("x"), 5) << "the shared entries outlive one of the sets";

	// A clone has entries of its own, so setting x to 9 there leaves the 5 in b.
	IPtr<FAttributes> copy = IPtr<FAttributes>::adopt (b->clone ());
	copy->setInt ("x", 9);
	EXPECT_EQ (b->getInt64Value ("x"), 5);
}

TEST (FAttributes, NumbersFromEveryKind)
{
	struct Case
	{
		const char* name;
		// A lambda without captures converts to this plain function pointer, so each row can fill
		// a fresh set in its own way.
		void (*set) (FAttributes&);
		bool hasInt;
		int64 asInt;
		bool hasDouble;
		double asDouble;
	};
	// Texts are searched for a number: "ab 17" skips the letters and gives 17, and "1,5" reads as
	// 1.5 but as the integer 1. A text without digits, a missing entry and an object make both
	// reads return false, even when the object is a string holding "5".
	const Case cases[] = {
	    {"integer", [] (FAttributes& s) { s.setInt ("v", -3); }, true, -3, true, -3},
	    {"double truncates", [] (FAttributes& s) { s.setFloat ("v", 2.9); }, true, 2, true, 2.9},
	    {"digits then letters", [] (FAttributes& s) { s.setText8 ("v", "42abc"); }, true, 42, true, 42},
	    {"letters, blank, digits", [] (FAttributes& s) { s.setText16 ("v", u"ab 17"); }, true, 17, true, 17},
	    {"one letter", [] (FAttributes& s) { s.setText8 ("v", "x"); }, false, 0, false, 0},
	    {"decimal comma", [] (FAttributes& s) { s.setText8 ("v", "1,5"); }, true, 1, true, 1.5},
	    {"absent", [] (FAttributes&) {}, false, 0, false, 0},
	    {"object", [] (FAttributes& s) { s.setObject ("v", new CmString ("5"), true); }, false, 0, false, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FAttributes set;
		c.set (set);
		int64 i = 0;
		double d = 0;
		EXPECT_EQ (set.getInt64 ("v", i), c.hasInt);
		EXPECT_EQ (set.getDouble ("v", d), c.hasDouble);
		// The value is compared only where the read should succeed; what a failed read leaves in
		// the variable is not part of the check.
		if (c.hasInt)
		{
			EXPECT_EQ (i, c.asInt);
		}
		if (c.hasDouble)
		{
			EXPECT_DOUBLE_EQ (d, c.asDouble);
		}
	}

	FAttributes set;
	// This value needs 37 bits. Reading it as int16 succeeds and keeps the low 16 bits, 0x7890 or
	// 30864, without limiting it to the int16 range.
	set.setInt ("big", 0x1234567890);
	int16 narrow = 0;
	bool flag = false;
	EXPECT_TRUE (set.getInt16 ("big", narrow));
	EXPECT_EQ (narrow, (int16)0x7890);
	EXPECT_TRUE (set.getBool ("big", flag));
	EXPECT_TRUE (flag);
}

TEST (FAttributes, TypedInterfaceOperations)
{
	FAttributes set;
	// The calls below go through the interface pointer, where answers are result codes and values
	// travel in FVariant records.
	IAttributes2* face = &set;
	EXPECT_EQ (face->setTyped ("i", FVariant ((int64)4)), kResultOk);
	EXPECT_EQ (face->setTyped ("t", FVariant (u"wide")), kResultOk);
	EXPECT_EQ (face->setTyped ("t", FVariant ((const char16*)nullptr)), kResultFalse);
	EXPECT_FALSE (set.hasAttribute ("t")) << "a null text removes the entry";
	// Removal goes by name and not by kind: a null 8-bit text also takes away an integer entry.
	EXPECT_EQ (face->setTyped ("i", FVariant ((const char8*)nullptr)), kResultFalse);
	EXPECT_FALSE (set.hasAttribute ("i"));
	EXPECT_EQ (face->setTyped ("i", FVariant ((int64)4)), kResultOk);

	auto* owned = new CmString ("mine");
	// The record starts out owning the new object's reference. The two casts fix which FUnknown
	// base is meant, and the comparison below repeats them so that the addresses match.
	FVariant record (static_cast<FUnknown*> (static_cast<CmObject*> (owned)), true);
	EXPECT_EQ (face->setTyped ("o", record), kResultOk);
	// The owner flag is gone from the type, so the reference now belongs to the set and the record
	// will not release it as well.
	EXPECT_EQ (record.type, FVariant::kObject) << "the set took the record's reference";
	FVariant out;
	EXPECT_EQ (face->getTyped ("o", out), kResultOk);
	EXPECT_EQ (out.object, static_cast<FUnknown*> (static_cast<CmObject*> (owned)));
	EXPECT_EQ (face->getTyped ("absent", out), kResultFalse);
	EXPECT_EQ (face->getTyped ("i", out), kResultOk);
	EXPECT_EQ (out.type, FVariant::kInteger);
	EXPECT_EQ (out.intValue, 4);

	// Queues: an 8-bit text goes in as 16-bit text, and the answer says so.
	EXPECT_EQ (face->queueTyped ("q", FVariant ("eight")), kResultOk);
	EXPECT_EQ (face->queueTyped ("q", FVariant (u"sixteen")), kResultOk);
	EXPECT_EQ (face->countQueue ("q"), 2);
	// Taking from a queue moves a cursor and keeps the elements. The calls give "eight",
	// "sixteen", the end, and then "eight" again.
	EXPECT_EQ (face->unqueueTyped ("q", out), kResultOk);
	EXPECT_EQ (out.type, FVariant::kString16);
	EXPECT_EQ (std::u16string (out.string16), u"eight");
	EXPECT_EQ (face->unqueueTyped ("q", out), kResultOk);
	EXPECT_EQ (face->unqueueTyped ("q", out), kResultFalse) << "the end of the queue";
	EXPECT_EQ (face->unqueueTyped ("q", out), kResultOk) << "and it starts over";
	EXPECT_EQ (std::u16string (out.string16), u"eight");

	EXPECT_EQ (face->queueTyped ("n", FVariant (1.5)), kResultOk);
	EXPECT_EQ (face->unqueueTyped ("n", out), kResultOk);
	EXPECT_EQ (out.floatValue, 1.5);

	auto* sub = new FAttributes;
	FVariant subRecord (static_cast<FUnknown*> (static_cast<IAttributes2*> (sub)), true);
	EXPECT_EQ (face->queueTyped ("s", subRecord), kResultOk);
	EXPECT_EQ (face->unqueueTyped ("s", out), kResultOk);
	// A queued object comes back with the owner flag, so the record holds a reference that has to
	// be given up by clear.
	EXPECT_EQ (out.type, FVariant::kObject | FVariant::kOwner);
	out.clear ();

	const uint8 bytes[] = {9, 8, 7};
	EXPECT_EQ (face->setBinary ("b", bytes, 3, true), kResultOk);
	EXPECT_EQ (face->getBinarySize ("b"), 3);
	uint8 back[3] = {};
	EXPECT_EQ (face->getBinary ("b", back, 3), kResultOk);
	EXPECT_EQ (back[2], 7);
	// Three bytes are stored, so a request for four is refused.
	EXPECT_EQ (face->getBinary ("b", back, 4), kResultFalse);
}

TEST (FAttributes, ListsAndTheirCursors)
{
	FAttributes set;
	set.setInt ("list", 9);
	// The 9 is dropped and not taken over as the first element, which is why the list counts 2 and
	// not 3.
	set.addInt ("list", 1);
	set.addInt ("list", 2);
	EXPECT_EQ (set.countAttributes (), 1) << "a plain integer gives way to the list";
	EXPECT_EQ (set.countList ("list"), 2);
	int64 value = 0;
	std::vector<int64> seen;
	// The loop ends on the call that returns false, and that same call puts the cursor back at the
	// start.
	while (set.nextInt64 ("list", value))
		seen.push_back (value);
	EXPECT_EQ (seen, (std::vector<int64> {1, 2}));
	EXPECT_TRUE (set.nextInt64 ("list", value));
	EXPECT_EQ (value, 1) << "after the end the cursor starts over";

	EXPECT_TRUE (set.addString ("texts", u"a", true));
	// The first text made this an owning list, so an addition in the other mode is refused. The
	// object list below follows the same rule, and the refused point stays with its IPtr.
	EXPECT_FALSE (set.addString ("texts", u"b", false)) << "the list's owning mode does not change";
	EXPECT_FALSE (set.addString ("texts", nullptr, true));
	EXPECT_TRUE (set.appendObject ("objects", new AttrPoint (1, 2), true));
	IPtr<AttrPoint> borrowed = IPtr<AttrPoint>::adopt (new AttrPoint (3, 4));
	EXPECT_FALSE (set.appendObject ("objects", borrowed.get (), false));

	IPtr<CmObject> first = IPtr<CmObject>::adopt (set.nextObject ("objects", "AttrPoint"));
	ASSERT_NE (first.get (), nullptr);
	EXPECT_EQ (static_cast<AttrPoint*> (first.get ())->x, 1);
	set.resetCursors ();
	// The list has one element. Asking for the wrong class gives null but still moves the cursor,
	// so the null of the next call comes from the end of the list and not from a class check.
	IPtr<CmObject> again = IPtr<CmObject>::adopt (set.nextObject ("objects", "CmString"));
	EXPECT_EQ (again.get (), nullptr) << "an element of another class gives null";
	EXPECT_EQ (set.nextObject ("objects"), nullptr) << "but is passed";

	// A sub list keeps the object's attributes, not the object, so they can be loaded into another
	// AttrPoint on the stack.
	EXPECT_TRUE (set.storeObjectInSubList ("points", borrowed.get (), false));
	AttrPoint loaded;
	EXPECT_TRUE (set.loadNextFromSubList ("points", &loaded));
	EXPECT_EQ (loaded.y, 4);
	EXPECT_FALSE (set.loadNextFromSubList ("points", &loaded));
}

TEST (FAttributes, IntIDNamesRoundTrip)
{
	struct Case
	{
		uint32 id;
		const char* name;
	};
	// The lowest byte is the first character: 0x44434241 gives "ABCD". The last two ids contain a
	// byte of 0x80 or more and take the decimal form, 0xC3 becoming "IntID:195".
	const Case cases[] = {
	    {'D' << 24 | 'C' << 16 | 'B' << 8 | 'A', "ABCD"},
	    {'b' << 8 | 'a', "ab"},
	    {0x80414243, "IntID:2151760451"},
	    {0xC3, "IntID:195"},
	};
	FIntIDAttributeList list;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		String name;
		FAttributes::nameOfIntID (c.id, name);
		EXPECT_STREQ (name.text8 (), c.name);
		uint32 back = 0;
		EXPECT_TRUE (FAttributes::intIDOfName (c.name, back));
		EXPECT_EQ (back, c.id);
		// The remainders are 561, 185, 451 and 195, all different, so a value that came back under
		// the wrong id would show.
		list.setInt (c.id, c.id % 1000);
	}
	uint32 id = 0;
	// The prefix alone is not enough; a number has to follow it.
	EXPECT_FALSE (FAttributes::intIDOfName ("IntID:none", id));

	// The id 't' is a single low byte and becomes the name "t". Its 8-bit text must be readable as
	// 16-bit text once stored.
	list.setString ('t', "eight-bit");
	FAttributes set;
	EXPECT_TRUE (set.storeAdditionalIntIDs (list));
	FAttributes* stored = set.getSubAttributes (FAttributes::kAdditionalAttributes);
	ASSERT_NE (stored, nullptr);
	EXPECT_TRUE (stored->hasAttribute ("ABCD"));
	EXPECT_NE (stored->getValueText16 ("t"), nullptr);
	FIntIDAttributeList back;
	EXPECT_TRUE (set.loadAdditionalIntIDs (back));
	EXPECT_EQ (back.countAttributes (), list.countAttributes ());
	for (const Case& c : cases)
		EXPECT_EQ (back.findAttribute (c.id)->getInt (), c.id % 1000);
}

TEST (FAttributes, AdditionalAttributesSkipMarkedEntriesAndKeepExisting)
{
	FStringIDAttributeList list;
	list.setInt ("a", 1);
	list.setInt ("hidden", 2, 1); // constructor flag bit 0: not carried into attribute sets
	list.setString ("s", u"text");
	FAttributes set;
	EXPECT_TRUE (set.storeAdditional (list, "Extra"));
	FAttributes* stored = set.getSubAttributes ("Extra");
	ASSERT_NE (stored, nullptr);
	EXPECT_FALSE (stored->hasAttribute ("hidden"));

	FStringIDAttributeList target;
	target.setInt ("a", 100);
	// With true the target's own entries win: "a" stays 100 although the set holds 1, while "s" is
	// added because the target lacks it.
	EXPECT_TRUE (set.loadAdditional (target, "Extra", true));
	EXPECT_EQ (target.findAttribute ("a")->getInt (), 100);
	EXPECT_EQ (std::u16string (target.findAttribute ("s")->getText16 ()), u"text");
	EXPECT_FALSE (set.loadAdditional (target, "Missing", false));
}

TEST (FAttributes, UnknownClassOfAPlaceholderIsReportedOnce)
{
	IPtr<FAttributes> stored = IPtr<FAttributes>::adopt (new FAttributes);
	stored->setInt ("x", 1);
	stored->setInt ("y", 2);
	FAttributes set;
	// Each placeholder takes over one reference to the attributes. Share and detach make a new one
	// for it, so the test's own pointer stays valid beside both.
	set.setObject ("known", new FXmlInstance (7, IPtr<FAttributes>::share (stored.get ()).detach (), "AttrPoint"), true);
	set.setObject ("unknown", new FXmlInstance (8, IPtr<FAttributes>::share (stored.get ()).detach (), "NoSuchClass"),
	              true);
	RecordingHook hook;
	// Declared after the hook, the scope is destroyed before it, so the hook outlives its
	// registration.
	AttributeErrorHookScope scope (&hook);
	EXPECT_EQ (set.getInstanceAttributes ("unknown"), stored.get ());
	EXPECT_EQ (set.getObject ("unknown"), nullptr);
	// The repeated request fails as well but adds nothing to the hook's list, which the exact
	// comparison below proves.
	EXPECT_EQ (set.getObject ("unknown"), nullptr);
	EXPECT_EQ (hook.heard, (std::vector<std::string> {"-98:NoSuchClass"}));
	// After the failed creation the attributes that were readable above can no longer be had from
	// this entry.
	EXPECT_EQ (set.getInstanceAttributes ("unknown"), nullptr);

	// The object is made from the stored attributes at this request, so x is the 1 stored above.
	IPtr<CmObject> point = IPtr<CmObject>::adopt (set.getObject ("known", "AttrPoint"));
	ASSERT_NE (point.get (), nullptr);
	EXPECT_EQ (static_cast<AttrPoint*> (point.get ())->x, 1);
	EXPECT_EQ (set.getObject ("known", "CmString"), nullptr);
}

TEST (FAttributes, OwnedCopiesReferToNoLiveObject)
{
	IPtr<AttrPoint> point = IPtr<AttrPoint>::adopt (new AttrPoint (5, 6));
	const char8 text[] = "borrowed";
	const uint8 bytes[] = {1, 2};
	FAttributes set;
	// All four entries borrow from this test: the same live point twice, a text and a byte block.
	// "point" comes before "points", which decides where the record goes and where the reference
	// to it goes.
	set.setObject ("point", point.get (), false);
	set.appendObject ("points", point.get (), false);
	set.setText8 ("text", text, false);
	set.putBinary ("bytes", bytes, 2, false);
	ASSERT_TRUE (set.makeOwnedCopies ());

	auto* snapshot = FCast<FXmlInstance> (set.findEntry ("point")->getObjectValue ());
	ASSERT_NE (snapshot, nullptr);
	EXPECT_TRUE (snapshot->isClass ("AttrPoint"));
	auto* list = FCast<FObjectList> (set.findEntry ("points")->getObjectValue ());
	ASSERT_NE (list, nullptr);
	auto* reference = FCast<FXmlReference> (list->at (0));
	ASSERT_NE (reference, nullptr) << "a second meeting of one object refers to the first record";
	EXPECT_EQ (reference->getTarget (), snapshot);
	EXPECT_NE (set.getValueText8 ("text"), text);
	EXPECT_NE (set.getBinaryData ("bytes"), (const void*)bytes);
	EXPECT_EQ (set.getBinaryDataSize ("bytes"), 2);

	// The live point changes after the copies were made. What the set then creates is a different
	// object with x still 5, as it was at the time of the snapshot.
	point->x = 99;
	IPtr<CmObject> made = IPtr<CmObject>::adopt (set.getObject ("point"));
	ASSERT_NE (made.get (), nullptr);
	EXPECT_NE (made.get (), point.get ());
	EXPECT_EQ (static_cast<AttrPoint*> (made.get ())->x, 5);
}

TEST (FAttributes, RegisteredByNameAliasAndInterfaceIDs)
{
	for (const char* name : {"FAttributes", "Attributes"})
	{
		SCOPED_TRACE (name);
		// Creation returns a reference that the caller must release; both names have to lead to
		// the same class.
		FObject* object = ClassFactory::instance ()->createObject (name);
		ASSERT_NE (object, nullptr);
		EXPECT_TRUE (object->isA ("FAttributes"));
		object->release ();
	}
	for (const FUID* id : {&IAttributes::iid, &IAttributes2::iid})
	{
		FUnknown* created = ClassFactory::instance ()->createInstance (*id);
		ASSERT_NE (created, nullptr);
		void* face = nullptr;
		// A successful query adds a reference of its own, so the interface pointer and the created
		// object are each released once.
		EXPECT_EQ (created->queryInterface (IAttributes2::iid, &face), kResultOk);
		static_cast<IAttributes2*> (face)->release ();
		created->release ();
	}
}

// A float entry read as an integer: truncated, NaN 0, beyond the range its
// nearest end (a plain conversion of those is undefined).
TEST (FAttributes, FloatsOutsideTheIntegerRangeReadAsItsEnds)
{
	struct Case
	{
		double value;
		int64 expected;
	};
	// 9223372036854775808.0 is 2^63, one more than INT64_MAX, and must already count as too large.
	// Its negative is exactly INT64_MIN and fits.
	const Case cases[] = {
	    {std::nan (""), 0},
	    {1e300, INT64_MAX},
	    {-1e300, INT64_MIN},
	    {9223372036854775808.0, INT64_MAX},
	    {-9223372036854775808.0, INT64_MIN},
	    {std::numeric_limits<double>::infinity (), INT64_MAX},
	    {-2.9, -2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.value);
		FAttributes set;
		set.setFloat ("v", c.value);
		// No expected result is 1, neither here nor for the int16 below, so an unwritten variable
		// would be noticed.
		int64 value = 1;
		EXPECT_TRUE (set.getInt64 ("v", value));
		EXPECT_EQ (value, c.expected);
		int16 narrow = 1;
		EXPECT_TRUE (set.getInt16 ("v", narrow));
		// The narrow read cuts the limited 64-bit value to its low 16 bits: INT64_MAX gives -1 and
		// INT64_MIN gives 0.
		EXPECT_EQ (narrow, (int16)c.expected);
	}
}

} // namespace
