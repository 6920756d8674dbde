/*
 * Checks the simple archive from both ends: the exact bytes a writer produces, and what a reader
 * makes of well-formed and malformed bytes. Round trips write to a memory stream, rewind it and
 * read it back with a second archive, so that each archive makes a single pass. Hand-built byte
 * strings reach states that a writer would not produce, such as an object that refers to itself.
 * Objects that come back from a read carry a reference, which IPtr::adopt takes over.
 */
#include "storage/fsimplearchive.h"

#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "vdtest/archivetestclasses.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

using namespace vdtest;

namespace {

IPtr<ArcValue> simpleValue (int32 value)
{
	IPtr<ArcValue> object = IPtr<ArcValue>::adopt (new ArcValue);
	object->value = value;
	return object;
}

// Compares whole streams, so a change in tags, numbering or field order shows up here even when
// writer and reader still agree with each other.
TEST (FSimpleArchive, ByteLayoutIsPinned)
{
	IPtr<ArcValue> a = simpleValue (5);
	IPtr<ArcValue> b = simpleValue (6);
	// The entry that introduces a class: tag -1, the counted name, then version 3 as an int16. The
	// object's body follows directly, with no length between them.
	const Bytes newClass = join ({be32 (-1), counted ("ArcValue"), be16 (3)});
	struct Case
	{
		const char* name;
		std::vector<CmObject*> objects;
		bool shared;
		Bytes expected;
	};
	// In the unshared case only the class is numbered: the second record is 0x80000000 | 1
	// followed by its body, and the objects take no numbers.
	const Case cases[] = {
	    {"null", {nullptr}, true, be32 (0)},
	    {"two objects of one class, unshared", {a.get (), b.get ()}, false,
	     join ({newClass, be32 (5), be32 (0x80000001), be32 (6)})},
	    // the class takes number 1, the object number 2
	    {"one object twice, shared", {a.get (), a.get ()}, true, join ({newClass, be32 (5), be32 (2)})},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		// Set before anything is written, because the expected bytes are big-endian and the
		// archive writes in the stream's order.
		stream.byteOrder = kBigEndian;
		FSimpleArchive writer (&stream, true);
		for (CmObject* object : c.objects)
			ASSERT_TRUE (writer.writeObjectEx (object, c.shared));
		EXPECT_EQ (vdtest::streamBytes (stream), c.expected);
	}
}

TEST (FSimpleArchive, RoundTripKeepsSharingAndVersions)
{
	FMemoryStream stream;
	IPtr<ArcValue> a = simpleValue (5);
	{
		FSimpleArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (a.get ()));
		ASSERT_TRUE (writer.writeObject (a.get ()));
		// The writer knows objects by address, so this temporary may go at once only because
		// nothing is written after it.
		ASSERT_TRUE (writer.writeObject (simpleValue (7).get ()));
	}
	stream.rewind ();
	FSimpleArchive reader (&stream, false);
	IPtr<CmObject> first = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	IPtr<CmObject> again = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
	IPtr<CmObject> third = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	ASSERT_NE (FCast<ArcValue> (first.get ()), nullptr);
	EXPECT_EQ (static_cast<ArcValue*> (first.get ())->value, 5);
	// The stored class version, 3, is in force only while the object's load runs. The reader then
	// puts its own version back, which is why getVersion gives 0 at the end.
	EXPECT_EQ (static_cast<ArcValue*> (first.get ())->seenVersion, 3);
	// The same address, not just an equal value: the second record is only a number, which the
	// reader answers from its table.
	EXPECT_EQ (again.get (), first.get ());
	ASSERT_NE (FCast<ArcValue> (third.get ()), nullptr);
	EXPECT_EQ (static_cast<ArcValue*> (third.get ())->value, 7);
	EXPECT_EQ (reader.getResult (), 0);
	EXPECT_EQ (reader.getVersion (), 0);
}

TEST (FSimpleArchive, UnresolvableRecordsReadAsNullWithWrongClass)
{
	struct Case
	{
		const char* name;
		Bytes bytes;
		const char* expected;
	};
	// Number 9 lies beyond a table that holds just the empty item 0. The unknown class enters the
	// table without a MetaClass, so reading stops before its body. 0x80000002 strips to item 2, an
	// object, whose entry has no class to give.
	const Case cases[] = {
	    {"reference beyond the table", be32 (9), nullptr},
	    {"unknown class", join ({be32 (-1), counted ("NoSuchSimple"), be16 (0), be32 (1)}), nullptr},
	    {"reference of the wrong class",
	     join ({be32 (-1), counted ("ArcValue"), be16 (3), be32 (5), be32 (2)}), "ArcBroken"},
	    {"class reference naming an object",
	     join ({be32 (-1), counted ("ArcValue"), be16 (3), be32 (5), be32 (0x80000002), be32 (5)}), nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		stream.writeRaw (c.bytes.data (), (int64)c.bytes.size ());
		stream.rewind ();
		FSimpleArchive reader (&stream, false);
		IPtr<CmObject> object = IPtr<CmObject>::adopt (reader.readObject (c.expected));
		// The malformed record may follow one that reads well, so reading goes on until a null
		// comes back. If the bytes ran out first, object would still be set and the check below
		// would fail.
		while (object && stream.tell () < stream.getSize ())
			object = IPtr<CmObject>::adopt (reader.readObject (c.expected));
		EXPECT_EQ (object.get (), nullptr);
		EXPECT_EQ (reader.getResult (), FArchive::kWrongClass);
	}
}

TEST (FSimpleArchive, FailedStoreIsReported)
{
	FMemoryStream stream;
	FSimpleArchive writer (&stream, true);
	IPtr<CmObject> broken = IPtr<CmObject>::adopt (new ArcBroken);
	EXPECT_FALSE (writer.writeObject (broken.get ()));
	EXPECT_EQ (writer.getResult (), FArchive::kStreamFailure);
	// One error, although the class entry was already written when the store failed: writeObjectEx
	// records a failure once, at its end.
	EXPECT_EQ (writer.getErrors ().count (), 1);
}

} // namespace

namespace {

// Two cells of one array have a defined address order, so low and high keep theirs on every
// platform. Comparing the stored address, not the key object, is what lets the writer look items
// up with a temporary key.
TEST (FSimpleArchive, TableKeysOrderByAddressAndCloneTheirValue)
{
	int32 cells[2] = {};
	FPointer low (&cells[0]);
	FPointer high (&cells[1]);
	EXPECT_LT (low.compare (&high), 0);
	EXPECT_GT (high.compare (&low), 0);
	EXPECT_TRUE (low.isEqual (IPtr<FPointer>::adopt (low.clone ()).get ()));
	FIndex index (7);
	IPtr<FIndex> copy = IPtr<FIndex>::adopt (index.clone ());
	EXPECT_EQ (copy->index, 7);
	EXPECT_TRUE (copy->isTypeOf ("FObject", true));
}

// The read table holds what it numbers: a later reference finds the object
// even when its first reader let it go at once.
TEST (FSimpleArchive, ReferenceToAnObjectItsFirstReaderReleasedStillResolves)
{
	FMemoryStream stream;
	IPtr<ArcValue> a = simpleValue (5);
	{
		FSimpleArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (a.get ()));
		ASSERT_TRUE (writer.writeObject (a.get ()));
	}
	stream.rewind ();
	FSimpleArchive reader (&stream, false);
	reader.readObject (nullptr)->release (); // as a loader that does not keep it
	IPtr<CmObject> again = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
	ASSERT_NE (FCast<ArcValue> (again.get ()), nullptr);
	EXPECT_EQ (static_cast<ArcValue*> (again.get ())->value, 5);
}

// A new record of another class than expected is refused (-99) like a
// reference to one; its body is read, so the next record still reads.
TEST (FSimpleArchive, NewRecordOfAnotherClassIsRefusedAndReadingGoesOn)
{
	FMemoryStream stream;
	{
		// The writer knows objects by address: both live until it ends (a
		// freed one's memory may come back for the next).
		IPtr<ArcValue> five = simpleValue (5), six = simpleValue (6);
		FSimpleArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (five.get ()));
		ASSERT_TRUE (writer.writeObject (six.get ()));
	}
	stream.rewind ();
	FSimpleArchive reader (&stream, false);
	// The class entry takes number 1 although null comes back, so the class reference 0x80000001
	// that starts the next record still resolves.
	EXPECT_EQ (reader.readObject ("ArcHolder"), nullptr);
	EXPECT_EQ (reader.getResult (), FArchive::kWrongClass);
	IPtr<CmObject> next = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
	ASSERT_NE (next.get (), nullptr);
	EXPECT_EQ (static_cast<ArcValue*> (next.get ())->value, 6);
}

// Bodies nested deeper than the bound fail the archive instead of the stack;
// a reference to an object from inside its own body is refused.
TEST (FSimpleArchive, DeepNestingAndSelfReferenceAreRefused)
{
	FMemoryStream one;
	{
		FSimpleArchive writer (&one, true);
		ASSERT_TRUE (writer.writeObject (IPtr<ArcHolder>::adopt (new ArcHolder).get ()));
	}
	Bytes holder = vdtest::streamBytes (one);
	// Cutting the last 4 bytes removes the null child, so whatever is appended is read as the
	// holder's child.
	const Bytes header (holder.begin (), holder.end () - 4); // class entry 1; object 2
	struct Case
	{
		const char* name;
		Bytes bytes;
		int32 result;
	};
	// Makes 20001 holders: the header's own, then one for each class reference, with a null in the
	// innermost. Reading stops where the 201st body would open, since depth is 200 by then.
	Bytes deep = header;
	const Bytes reference = be32 (0x80000001);
	for (int i = 0; i < 20000; i++)
		deep.insert (deep.end (), reference.begin (), reference.end ());
	const Bytes null = be32 (0);
	deep.insert (deep.end (), null.begin (), null.end ());
	// The holder fails its load when its child is refused: -100 either way.
	const Case cases[] = {
	    {"20000 holders in each other", deep, FArchive::kStreamFailure},
	    {"a holder holding itself", join ({header, be32 (2)}), FArchive::kStreamFailure},
	};
	// In the second case the child is number 2, the holder itself, whose table entry is still
	// marked open while its body loads.
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		// The header was written in the first stream's byte order, so it has to be read in the
		// same one.
		stream.byteOrder = one.byteOrder;
		stream.writeRaw (c.bytes.data (), (int64)c.bytes.size ());
		stream.rewind ();
		FSimpleArchive reader (&stream, false);
		EXPECT_EQ (reader.readObject (nullptr), nullptr);
		EXPECT_EQ (reader.getResult (), c.result);
	}
}

} // namespace
