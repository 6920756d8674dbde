/*
 * Exercises a reference-counted set of named values, each with a flag word, from single reads and
 * writes up to copying, comparing, merging and storing. Several tests start from one shared sample
 * of six attributes and build further sets beside it. Reading a value fills a variant that can own
 * a reference, so the tests clear object values before counting again. Removal is followed
 * throughout: a removed name normally stays in the set with a mark, and that mark has to survive
 * both the binary archive and the XML form.
 */
#include "audioformats/media/mediaattributes.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Dovrel::PAttributes;
using Dovrel::PStringIDMediaAttribute;

namespace {

constexpr int32 kTransient = PStringIDMediaAttribute::kTransient;
constexpr int32 kRemoved = PStringIDMediaAttribute::kRemoved;

// Reads the reference count by taking a reference and returning what release reports as left: an
// object held once goes to 2 and back, giving 1. Somebody must already hold the object, or the
// release here would destroy it.
template <class T> uint32 countOf (T* object)
{
	object->addRef ();
	return object->release ();
}

IPtr<PAttributes> newSet (int32 mode = 0)
{
	// adopt takes over the reference that new created instead of adding one, so the returned
	// pointer is the sole holder.
	return IPtr<PAttributes>::adopt (new PAttributes (mode));
}

std::vector<std::string> namesOf (PAttributes& set)
{
	// Walks by index, so names marked as removed are listed too, because count () includes them.
	std::vector<std::string> names;
	for (int32 i = 0; i < set.count (); i++)
		names.push_back (set.getName (i));
	return names;
}

// Meant for integer attributes: the union member is read without looking at the type. A failed get
// is reported under the attribute's name but does not stop the test.
int64 intOf (PAttributes& set, const char* name)
{
	FVariant value;
	EXPECT_EQ (set.get (name, &value), kResultOk) << name;
	int64 result = value.intValue;
	value.clear ();
	return result;
}

// A set with one value of every kind, "FilePath" transient.
IPtr<PAttributes> sample ()
{
	auto set = newSet ();
	set->set ("AudioSampleRate", FVariant (int64 (48000)), 2);
	set->set ("AudioFrameFormat", FVariant (1.5), 1);
	set->set ("Artist", FVariant ("Ensemble"), 0);
	// Text outside ASCII, so that a lossy 16-bit conversion in the set or in an archive would
	// show.
	set->set ("Title", FVariant (u"\u00C9t\u00E9"), 0);
	set->set ("FilePath", FVariant ("/tmp/take.wav"), kTransient);
	// The variant is built without a reference of its own; the set takes over the one from new, so
	// nothing is released here.
	set->set ("Note", FVariant (static_cast<FObject*> (new CmString ("kept")), false), 0);
	return set;
}

} // namespace

TEST (PAttributes, ValuesOfEveryKindInNameOrder)
{
	auto set = sample ();
	// The sample is filled in another order, so this list shows that the set sorts by name and not
	// by time of insertion.
	EXPECT_EQ (namesOf (*set), (std::vector<std::string>{"Artist", "AudioFrameFormat", "AudioSampleRate", "FilePath",
	                                                     "Note", "Title"}));
	EXPECT_EQ (intOf (*set, "AudioSampleRate"), 48000);
	FVariant value;
	ASSERT_EQ (set->get ("AudioFrameFormat", &value), kResultOk);
	EXPECT_EQ (value.type, FVariant::kFloat);
	EXPECT_EQ (value.floatValue, 1.5);
	ASSERT_EQ (set->get ("Artist", &value), kResultOk);
	EXPECT_EQ (value.type, FVariant::kString8);
	EXPECT_STREQ (value.string8, "Ensemble");
	ASSERT_EQ (set->get ("Title", &value), kResultOk);
	EXPECT_EQ (value.type, FVariant::kString16);
	EXPECT_EQ (std::u16string (value.string16), u"\u00C9t\u00E9");
	ASSERT_EQ (set->get ("Note", &value), kResultOk);
	// The owner bit shows that get hands out a counted reference with the object. Until the
	// variant is cleared, the object has two holders.
	EXPECT_EQ (value.type, FVariant::kObject | FVariant::kOwner);
	EXPECT_EQ (countOf (value.object), 2u); // the set's and the variant's
	value.clear ();
	int32 flags = 0;
	EXPECT_EQ (set->getFlags ("AudioSampleRate", &flags), kResultOk);
	EXPECT_EQ (flags, 2);
	EXPECT_EQ (set->getFlags ("Nothing", &flags), kResultFalse);
	EXPECT_EQ (set->get ("Nothing", &value), kResultFalse);
	EXPECT_EQ (set->getName (99), nullptr);
	EXPECT_TRUE (set->isTypeOf ("Dovrel::PAttributes") && set->isTypeOf ("CmObject"));

	// Created through the class registry by the interface ID.
	auto created = IPtr<FUnknown>::adopt (ClassFactory::instance ()->createInstance (Dovrel::IAttributes::iid.toTUID ()));
	ASSERT_TRUE (created);
	// The instance was requested by the ID of IAttributes, so the pointer that came back is that
	// interface and the cast only restores its type.
	auto* face = static_cast<Dovrel::IAttributes*> (created.get ());
	EXPECT_EQ (face->count (), 0);
	EXPECT_EQ (face->set ("x", FVariant (int64 (1)), 0), kResultOk);
	EXPECT_TRUE (face->has ("x"));
}

TEST (PAttributes, RemovedAttributesStayMarkedUntilSetAgain)
{
	auto set = sample ();
	EXPECT_EQ (set->set ("Missing", FVariant (), 0), kResultOk); // empty on a missing name: nothing
	EXPECT_FALSE (set->has ("Missing"));
	// Six here: the empty value for "Missing" added no entry.
	const int32 before = set->count ();

	EXPECT_EQ (set->remove ("Artist"), kResultOk);
	EXPECT_EQ (set->remove ("Missing"), kResultFalse);
	EXPECT_EQ (set->count (), before); // still counted
	EXPECT_FALSE (set->has ("Artist"));
	FVariant value;
	EXPECT_EQ (set->get ("Artist", &value), kResultFalse);
	int32 flags = 0;
	EXPECT_EQ (set->getFlags ("Artist", &flags), kResultOk);
	// "Artist" was set with flags 0, so the word now holds the removal mark and nothing else.
	EXPECT_EQ (flags, kRemoved);
	// Index 0 is "Artist" by name order. With a null value pointer there is nothing to convert, so
	// the name comes back even for a removed attribute.
	EXPECT_EQ (set->getAt (0, &flags, nullptr), std::string ("Artist"));
	EXPECT_EQ (set->getAt (0, &flags, &value), nullptr); // an empty value does not convert
	EXPECT_EQ (flags, kRemoved);

	EXPECT_EQ (set->set ("Artist", FVariant ("Choir"), 1), kResultOk); // a fresh attribute
	EXPECT_TRUE (set->has ("Artist"));
	EXPECT_EQ (set->getFlags ("Artist", &flags), kResultOk);
	// Exactly 1: setting the name again replaces the whole flag word, and the removal mark goes
	// with it.
	EXPECT_EQ (flags, 1);

	// An empty value removes; with mode bit 1 it is kept; with bit 4 removal takes it out.
	set->set ("Artist", FVariant (), 0);
	EXPECT_FALSE (set->has ("Artist"));
	auto keeping = newSet (PAttributes::kKeepEmpty);
	keeping->set ("a", FVariant (), 4);
	// Present but without a value: has answers true while get still has nothing to hand out.
	// Callers of a set in this mode can't take has as proof that get will succeed.
	EXPECT_TRUE (keeping->has ("a"));
	EXPECT_EQ (keeping->get ("a", &value), kResultFalse);
	auto dropping = newSet (PAttributes::kDropRemoved);
	dropping->set ("a", FVariant (int64 (1)), 0);
	dropping->remove ("a");
	EXPECT_EQ (dropping->count (), 0);
}

TEST (PAttributes, RaiseIntegerGrowsOnlyAHeldSmallerInteger)
{
	auto set = sample ();
	set->set ("Frames", FVariant (int64 (100)), 1);
	set->set ("Gone", FVariant (int64 (5)), 0);
	// "Gone" held 5, which is less than the 9 offered below, yet a removed attribute must answer
	// kNotInteger and must not come back to life.
	set->remove ("Gone");
	struct Case
	{
		const char* name;
		int64 value;
		PAttributes::Raise answer;
	};
	// The order of the "Frames" rows matters, as they share one attribute that starts at 100: 50
	// is smaller and 100 is equal, so both are kept, then 150 raises it. With 150 first, the
	// others would be tested against the wrong value.
	const Case cases[] = {
	    {"Frames", 50, PAttributes::kKept},   {"Frames", 100, PAttributes::kKept},
	    {"Frames", 150, PAttributes::kRaised}, {"AudioFrameFormat", 9, PAttributes::kNotInteger},
	    {"Artist", 9, PAttributes::kNotInteger}, {"Missing", 9, PAttributes::kNotInteger},
	    {"Gone", 9, PAttributes::kNotInteger},
	};
	for (const Case& c : cases)
		EXPECT_EQ (set->raiseInteger (c.name, c.value, 2), c.answer) << c.name << " " << c.value;
	EXPECT_EQ (intOf (*set, "Frames"), 150);
	int32 flags = 0;
	EXPECT_EQ (set->getFlags ("Frames", &flags), kResultOk);
	EXPECT_EQ (flags, 2); // a raise sets the flags given
	// Nothing else changed: the float, the removed and the missing ones.
	FVariant value;
	EXPECT_EQ (set->get ("AudioFrameFormat", &value), kResultOk);
	EXPECT_EQ (value.kind (), FVariant::kFloat);
	EXPECT_FALSE (set->has ("Gone"));
	EXPECT_FALSE (set->has ("Missing"));
}

TEST (PAttributes, ObjectValuesAreOwnedOrShared)
{
	auto owning = newSet ();
	auto* owned = new CmString ("a");
	owning->set ("o", FVariant (static_cast<FObject*> (owned), false), 0); // takes the reference over
	// The raw pointer holds no reference of its own; it stays valid because the set keeps the
	// object.
	EXPECT_EQ (countOf (owned), 1u);
	owned->addRef (); // handed over again with the same object: the set keeps one
	owning->set ("o", FVariant (static_cast<FObject*> (owned), false), 0);
	// The count went from 1 to 2 with addRef. The set accepted that second reference and gave up
	// the one it held before, which leaves 1.
	EXPECT_EQ (countOf (owned), 1u);

	auto sharing = newSet (PAttributes::kShareObjects);
	auto shared = IPtr<CmString>::adopt (new CmString ("b"));
	sharing->set ("o", FVariant (static_cast<FObject*> (shared.get ()), false), 0);
	// A sharing set adds its own reference beside the caller's: 1 + 1 = 2. Removing the attribute
	// gives back just that one.
	EXPECT_EQ (countOf (shared.get ()), 2u);
	sharing->remove ("o");
	EXPECT_EQ (countOf (shared.get ()), 1u);

	// Copies clone CmObject values: the copy is independent.
	auto copy = newSet ();
	Dovrel::copyAttributes (owning.get (), copy.get (), true);
	FVariant value;
	ASSERT_EQ (copy->get ("o", &value), kResultOk);
	EXPECT_NE (value.object, static_cast<FUnknown*> (static_cast<FObject*> (owned)));
	value.clear ();
	Dovrel::copyAttributes (owning.get (), sharing.get (), true); // into a sharing set: no reference lost or left over
	ASSERT_EQ (sharing->get ("o", &value), kResultOk);
	// The clone made for this copy is held by the sharing set and by the variant. A third count
	// would mean that the copying kept its temporary reference.
	EXPECT_EQ (countOf (value.object), 2u);
	value.clear ();
}

TEST (PAttributes, CopiesLeaveOutTransientAttributesUnlessAsked)
{
	auto set = sample ();
	auto without = newSet ();
	EXPECT_TRUE (Dovrel::copyAttributes (set.get (), without.get (), false));
	EXPECT_FALSE (without->has ("FilePath"));
	// Six attributes less the transient "FilePath" leaves five.
	EXPECT_EQ (without->count (), set->count () - 1);
	auto with = newSet ();
	Dovrel::copyAttributes (set.get (), with.get (), true);
	EXPECT_TRUE (with->has ("FilePath"));
	EXPECT_TRUE (Dovrel::compareAttributes (set.get (), with.get ()));
	EXPECT_FALSE (Dovrel::compareAttributes (set.get (), without.get ()));
	EXPECT_EQ (set->compare (with.get ()), 0);

	auto one = newSet ();
	// The destination comes first here and the source last, the reverse of copyAttributes, which
	// takes the source first.
	EXPECT_TRUE (Dovrel::copyAttribute (one.get (), "AudioSampleRate", set.get ()));
	EXPECT_FALSE (Dovrel::copyAttribute (one.get (), "Nothing", set.get ()));
	EXPECT_EQ (intOf (*one, "AudioSampleRate"), 48000);

	auto clone = IPtr<PAttributes>::adopt (set->clone ());
	EXPECT_TRUE (Dovrel::compareAttributes (set.get (), clone.get ()));
	// Changing the clone must leave the original alone, so the two now differ in "Artist".
	clone->set ("Artist", FVariant ("Other"), 0);
	EXPECT_FALSE (Dovrel::compareAttributes (set.get (), clone.get ()));
}

TEST (PAttributes, ComparisonReportsEveryDifference)
{
	// Gathers the reported names in the order they arrive. One instance per kind of outcome shows
	// which slot of the reports a name went to.
	struct Collect : Dovrel::IAttributeReport
	{
		std::vector<std::string> names;
		void report (const char8* name, const FVariant&, int32) override { names.push_back (name); }
	} differs, missingInB, missingInA, equal;
	auto a = newSet ();
	auto b = newSet ();
	a->set ("same", FVariant (int64 (1)), 0);
	b->set ("same", FVariant (int64 (1)), 7); // flag words are not compared
	a->set ("value", FVariant (int64 (1)), 0);
	b->set ("value", FVariant (int64 (2)), 0);
	a->set ("onlyA", FVariant (1.), 0);
	b->set ("onlyB", FVariant ("x"), 0);
	b->set ("gone", FVariant (int64 (3)), 0);
	b->remove ("gone"); // removed ones are passed over
	EXPECT_FALSE (Dovrel::compareAttributes (a.get (), b.get ()));
	Dovrel::AttributeReports reports;
	// Slot 0 reports from the side of the first set and slot 1 from the side of the second. Both
	// differs slots point to the same collector, so "value" is expected twice, while equal has
	// only slot 0 filled and gets "same" once.
	reports.differs[0] = &differs;
	reports.missing[0] = &missingInB;
	reports.missing[1] = &missingInA;
	reports.equal[0] = &equal;
	reports.differs[1] = &differs;
	EXPECT_FALSE (Dovrel::compareAttributes (a.get (), b.get (), &reports));
	EXPECT_EQ (differs.names, (std::vector<std::string>{"value", "value"}));
	EXPECT_EQ (missingInB.names, (std::vector<std::string>{"onlyA"}));
	EXPECT_EQ (missingInA.names, (std::vector<std::string>{"onlyB"}));
	EXPECT_EQ (equal.names, (std::vector<std::string>{"same"}));
	// 5 is greater than 1.0 as a number, but the integer type sorts before the float type and
	// decides the result.
	EXPECT_LT (Dovrel::compareVariants (FVariant (int64 (5)), FVariant (1.)), 0); // by type first
	EXPECT_GT (Dovrel::compareVariants (FVariant (u"b"), FVariant (u"a")), 0);
}

TEST (PAttributes, MergeOverwritesRemovesAndAdds)
{
	auto a = newSet ();
	auto b = newSet ();
	a->set ("both", FVariant (int64 (1)), 5);
	a->set ("onlyA", FVariant (int64 (2)), 0);
	a->set ("removedInA", FVariant (int64 (3)), 0);
	a->remove ("removedInA");
	b->set ("both", FVariant (int64 (10)), 0);
	b->set ("onlyB", FVariant (int64 (20)), 0);
	b->set ("removedInA", FVariant (int64 (30)), 0);

	Dovrel::mergeAttributes (a.get (), b.get (), 2 | 4); // overwrite shared names, drop the others
	EXPECT_EQ (intOf (*b, "both"), 1);
	int32 flags = 0;
	b->getFlags ("both", &flags);
	// The flag word travels with the value: 5 from the first set replaces the 0 held in the
	// second.
	EXPECT_EQ (flags, 5);
	EXPECT_FALSE (b->has ("onlyB"));
	// Without bit 1 the merge adds no names, so "onlyA" stays out until the second merge.
	EXPECT_FALSE (b->has ("onlyA"));

	Dovrel::mergeAttributes (a.get (), b.get (), 1); // put everything of a into b
	EXPECT_EQ (intOf (*b, "onlyA"), 2);
	EXPECT_FALSE (b->has ("removedInA"));
}

TEST (PAttributes, StoredFormsKeepRemovalMarksAndDropTransients)
{
	auto set = sample ();
	set->remove ("Artist");

	// Binary: the attribute record inside an object archive.
	FMemoryStream file;
	{
		FNewArchive writer (&file, true);
		ASSERT_TRUE (writer.writeObject (set.get ()));
	}
	// The writer's scope has ended and the stream stands behind the written data, so it has to go
	// back to the start before reading.
	file.rewind ();
	FNewArchive reader (&file, false);
	auto back = IPtr<PAttributes>::adopt (static_cast<PAttributes*> (reader.readObject ("Dovrel::PAttributes")));
	ASSERT_TRUE (back);
	// Five of the six names: "Artist" is stored although it is removed, and the transient
	// "FilePath" is left out.
	EXPECT_EQ (namesOf (*back), (std::vector<std::string>{"Artist", "AudioFrameFormat", "AudioSampleRate", "Note",
	                                                      "Title"}));
	int32 flags = 0;
	back->getFlags ("Artist", &flags);
	EXPECT_EQ (flags, kRemoved);
	EXPECT_FALSE (back->has ("Artist"));
	EXPECT_EQ (intOf (*back, "AudioSampleRate"), 48000);
	FVariant value;
	ASSERT_EQ (back->get ("Title", &value), kResultOk);
	EXPECT_EQ (std::u16string (value.string16), u"\u00C9t\u00E9");
	ASSERT_EQ (back->get ("Note", &value), kResultOk);
	// The variant carries a plain interface pointer; the checked cast shows that the object came
	// back as its own class.
	auto* note = FCast<CmString> (static_cast<FObject*> (value.object));
	ASSERT_NE (note, nullptr);
	value.clear ();
	back->remove ("FilePath"); // never stored
	EXPECT_TRUE (Dovrel::compareAttributes (back.get (), back.get ()));

	// Attribute record: one object list "PAttr" of the media attributes.
	auto record = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (set->storeAttributes (*record));
	EXPECT_EQ (record->countList ("PAttr"), 5);
	auto only = newSet ();
	only->set ("FilePath", FVariant ("/x"), kTransient);
	auto empty = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (only->storeAttributes (*empty));
	// A set with nothing to store still writes its list, present with zero entries.
	EXPECT_TRUE (empty->hasAttribute ("PAttr"));
	EXPECT_EQ (empty->countList ("PAttr"), 0);
	auto loaded = newSet ();
	loaded->set ("stale", FVariant (int64 (1)), 0);
	ASSERT_TRUE (loaded->loadAttributes (*record));
	// Loading replaces the contents; a merge would have kept "stale".
	EXPECT_FALSE (loaded->has ("stale"));
	EXPECT_EQ (loaded->count (), 5);

	// The record through an XML attribute document and back.
	auto xml = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		FXmlArchive writer (xml.get (), FXmlArchive::kWrite);
		ASSERT_TRUE (writer.writeSet ("Media", *record));
	}
	xml->rewind ();
	auto reread = IPtr<FAttributes>::adopt (new FAttributes);
	{
		FXmlArchive reader (xml.get (), FXmlArchive::kRead);
		ASSERT_TRUE (reader.readSet ("Media", *reread));
	}
	auto fromXml = newSet ();
	ASSERT_TRUE (fromXml->loadAttributes (*reread));
	EXPECT_TRUE (Dovrel::compareAttributes (fromXml.get (), back.get ()));
	// The comparison above passes over removed attributes and ignores flag words, so the mark on
	// "Artist" needs its own check.
	fromXml->getFlags ("Artist", &flags);
	EXPECT_EQ (flags, kRemoved);
}
