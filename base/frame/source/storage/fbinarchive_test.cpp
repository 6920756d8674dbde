#include "storage/fbinarchive.h"

#include "components/fattributevalue.h"
#include "core/buffer.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "objects/cmstring.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fmemorystream.h"
#include "storage/fnewarchive.h"
#include "storage/fsimplearchive.h"
#include "vdtest/archivetestclasses.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/bytes.h"
#include "vdtest/onewaystream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace vdtest;

namespace {

Bytes entryHead (const char* name, uint16 kind)
{
	return join ({counted (name), be16 (kind)});
}

// The bytes set.store writes into a stream without a memory window.
Bytes storeWindowless (FAttributes& set, int16 order)
{
	Buffer buffer;
	FBufferStream windowless (&buffer);
	windowless.byteOrder = order;
	BodyArchive archive (&windowless, true);
	EXPECT_TRUE (set.store (archive));
	const auto* bytes = static_cast<const uint8*> (buffer.getAddress ());
	return Bytes (bytes, bytes + windowless.tell ());
}

TEST (FBinArchive, ByteLayoutIsPinned)
{
	IPtr<AttrPoint> point = IPtr<AttrPoint>::adopt (new AttrPoint (1, 2));
	const Bytes pointSet = join ({be32 (2), entryHead ("x", 1), be64 (1), entryHead ("y", 1), be64 (2)});
	struct Case
	{
		const char* name;
		void (*fill) (FAttributes&, CmObject*);
		Bytes expected;
	};
	const Case cases[] = {
	    {"empty set", [] (FAttributes&, CmObject*) {}, be32 (0)},
	    {"integer", [] (FAttributes& s, CmObject*) { s.setInt ("a", 1); }, join ({be32 (1), entryHead ("a", 1), be64 (1)})},
	    {"double", [] (FAttributes& s, CmObject*) { s.setFloat ("d", 1.0); },
	     join ({be32 (1), entryHead ("d", 4), be64 (0x3FF0000000000000)})},
	    {"8-bit text", [] (FAttributes& s, CmObject*) { s.setText8 ("t", "hi"); },
	     join ({be32 (1), entryHead ("t", 8), be32 (3), chars ("hi", true)})},
	    {"16-bit text", [] (FAttributes& s, CmObject*) { s.setText16 ("w", u"\u00e9"); },
	     join ({be32 (1), entryHead ("w", 8), be32 (6), Bytes {0xC3, 0xA9, 0, 0xEF, 0xBB, 0xBF}})},
	    {"nested set",
	     [] (FAttributes& s, CmObject*) {
		     auto* nested = new FAttributes;
		     nested->setInt ("a", 1);
		     s.setObject ("n", nested, true);
	     },
	     join ({be32 (1), entryHead ("n", 2), be16 (6), be32 (1), entryHead ("a", 1), be64 (1)})},
	    {"integer list", [] (FAttributes& s, CmObject*) { s.addInt ("l", 5); },
	     join ({be32 (1), entryHead ("l", 2), be16 (2), be32 (1), be64 (5)})},
	    {"empty byte block", [] (FAttributes& s, CmObject*) { s.putBinary ("b", nullptr, 0, true); },
	     join ({be32 (1), entryHead ("b", 2), be16 (7), be32 (0)})},
	    {"object twice: a record, then a reference",
	     [] (FAttributes& s, CmObject* p) {
		     s.setObject ("p", p, false);
		     s.appendObjectEntry ("q", p, false);
	     },
	     join ({be32 (2), entryHead ("p", 2), be16 (20), counted ("AttrPoint"), be64 (1),
	            pointSet, entryHead ("q", 2), be16 (21), be64 (1)})},
	    {"short entries, then an object twice (the second a reference)",
	     [] (FAttributes& s, CmObject* p) {
		     s.setInt ("a", 1);
		     s.setObject ("p", p, false);
		     s.setText8 ("t", "hi");
		     s.appendObjectEntry ("q", p, false);
	     },
	     join ({be32 (4), entryHead ("a", 1), be64 (1), entryHead ("p", 2), be16 (20), counted ("AttrPoint"),
	            be64 (1), pointSet, entryHead ("t", 8), be32 (3), chars ("hi", true),
	            entryHead ("q", 2), be16 (21), be64 (1)})},
	    {"object held through an interface only",
	     [] (FAttributes& s, CmObject* p) { s.appendEntry ("i")->setInterface (p, FAttributeValue::kShared); },
	     join ({be32 (1), entryHead ("i", 0x100)})},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FAttributes set;
		c.fill (set, point.get ());
		bool stored = false;
		EXPECT_EQ (storeBody (set, kBigEndian, &stored), c.expected);
		EXPECT_TRUE (stored);
		// A stream without a memory window takes every value through its
		// writer: the same bytes.
		EXPECT_EQ (storeWindowless (set, kBigEndian), c.expected);
	}
}

TEST (FBinArchive, RoundTripInsideAnObjectArchive)
{
	IPtr<AttrPoint> point = IPtr<AttrPoint>::adopt (new AttrPoint (3, 4));
	IPtr<FAttributes> set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setInt ("int", -2);
	set->setFloat ("float", 0.5);
	set->setText8 ("eight", "abc");
	set->setText16 ("wide", u"\u00e9t\u00e9");
	set->setText8 ("empty", "");
	set->setObject ("point", point.get (), false);
	set->appendObject ("points", point.get (), false);
	IPtr<AttrPoint> other = IPtr<AttrPoint>::adopt (new AttrPoint (5, 6));
	EXPECT_TRUE (set->appendObject ("points", other.get (), false));
	set->setObject ("subclass", new AttrSubSet, true);
	set->addString ("strings", u"one", true);
	set->addString ("strings", u"", true);
	set->setObject ("no strings", new FStringList (true), true);
	set->setObject ("no ints", new FIntList, true);
	for (int64 v : {1, 2})
	{
		auto* list = new FIntList;
		list->add (v);
		set->appendObjectEntry ("merged", list, true);
	}
	set->addFloat ("floats", 2.5);
	set->putBinary ("nothing", nullptr, 0, true);
	const uint8 bytes[] = {7, 8, 9};
	set->putBinary ("bytes", bytes, 3, false);
	auto* nested = new FAttributes;
	nested->setInt ("deep", 1);
	set->addSubAttributes ("subs", nested);
	set->appendEntry ("interface only")->setInterface (static_cast<CmObject*> (point.get ()), FAttributeValue::kShared);

	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (set.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<FAttributes> read = IPtr<FAttributes>::adopt (static_cast<FAttributes*> (reader.readObject ("FAttributes")));
	ASSERT_NE (read.get (), nullptr);
	EXPECT_EQ (reader.getResult (), 0);

	EXPECT_EQ (read->getInt64Value ("int"), -2);
	EXPECT_EQ (read->getDoubleValue ("float"), 0.5);
	EXPECT_STREQ (read->getValueText8 ("eight"), "abc");
	EXPECT_EQ (std::u16string (read->getValueText16 ("wide")), u"\u00e9t\u00e9");
	EXPECT_FALSE (read->hasAttribute ("empty")) << "an empty 8-bit text is written but not read back";

	IPtr<CmObject> a = IPtr<CmObject>::adopt (read->getObject ("point", "AttrPoint"));
	IPtr<CmObject> b = IPtr<CmObject>::adopt (read->nextObject ("points"));
	IPtr<CmObject> c = IPtr<CmObject>::adopt (read->nextObject ("points"));
	ASSERT_NE (a.get (), nullptr);
	EXPECT_NE (a.get (), point.get ());
	EXPECT_EQ (b.get (), a.get ()) << "two entries of one object resolve to one created object";
	ASSERT_NE (c.get (), nullptr);
	EXPECT_EQ (static_cast<AttrPoint*> (c.get ())->y, 6);

	auto* subclass = FCast<FXmlInstance> (read->findEntry ("subclass")->getObjectValue ());
	ASSERT_NE (subclass, nullptr) << "a subclass of the set is an object record";
	IPtr<CmObject> made = IPtr<CmObject>::adopt (read->getObject ("subclass", "AttrSubSet"));
	EXPECT_NE (made.get (), nullptr);

	String text;
	EXPECT_EQ (read->countList ("strings"), 2);
	EXPECT_TRUE (read->nextString ("strings", text));
	EXPECT_TRUE (read->nextString ("strings", text));
	EXPECT_TRUE (text.isEmpty ());
	EXPECT_TRUE (read->hasAttribute ("no strings")) << "an empty text list is kept";
	EXPECT_FALSE (read->hasAttribute ("no ints")) << "an empty number list is not";
	EXPECT_EQ (read->countList ("merged"), 2) << "two integer lists of one name read back as one";
	EXPECT_EQ (read->countList ("floats"), 1);
	EXPECT_TRUE (read->hasAttribute ("nothing"));
	EXPECT_EQ (read->getBinaryDataSize ("nothing"), 0);
	ASSERT_EQ (read->getBinaryDataSize ("bytes"), 3);
	EXPECT_EQ (static_cast<const uint8*> (read->getBinaryData ("bytes"))[2], 9);
	EXPECT_FALSE (read->hasAttribute ("interface only")) << "it is written without a payload";
	IPtr<FAttributes> sub = IPtr<FAttributes>::adopt (read->nextSubAttributes ("subs"));
	ASSERT_NE (sub.get (), nullptr);
	EXPECT_EQ (sub->getInt64Value ("deep"), 1);
}

TEST (FBinArchive, CopiesMadeForOneRecordAreNotTakenForAnother)
{
	// Each holder's record hands out a fresh copy that is freed once written;
	// the next copy gets the same address. Each must be written as itself,
	// not as a reference to the object the address belonged to before.
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	for (int64 x : {1, 2, 3})
		set->appendObject ("holders", new vdtest::AttrCopyHolder (x), true);
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (set.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<FAttributes> read = IPtr<FAttributes>::adopt (static_cast<FAttributes*> (reader.readObject ("FAttributes")));
	ASSERT_NE (read.get (), nullptr);
	for (int64 x : {1, 2, 3})
	{
		auto holder = IPtr<CmObject>::adopt (read->nextObject ("holders", "AttrCopyHolder"));
		ASSERT_TRUE (holder);
		EXPECT_EQ (static_cast<vdtest::AttrCopyHolder*> (holder.get ())->x, x);
	}
}

TEST (FBinArchive, TheSameContentsGiveTheSameBytes)
{
	// Objects are numbered in the order they are first written, not known by
	// their addresses: two sets of the same contents in other objects give
	// the same bytes, through the archive's store and the stream writer
	// alike, and read back with a reference to an object written before
	// finding it.
	auto make = [] {
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		auto* shared = new vdtest::AttrPoint (1, 2);
		set->appendObject ("points", shared, true);
		shared->addRef ();
		set->appendObject ("points", shared, true);
		set->appendObject ("points", new vdtest::AttrPoint (3, 4), true);
		set->setInt ("count", 3);
		auto* nested = new FAttributes;
		nested->setObject ("again", shared, false);
		set->setObject ("nested", nested, true);
		return set;
	};
	auto bytes = [] (FAttributes& set) {
		FMemoryStream stream;
		EXPECT_TRUE (FBinArchive::writeSetTo (&stream, set));
		return vdtest::bytesOf (stream);
	};
	IPtr<FAttributes> first = make (), second = make ();
	const std::vector<uint8> written = bytes (*first);
	EXPECT_EQ (written, bytes (*second));
	EXPECT_EQ (written, bytes (*first)) << "written again";
	EXPECT_EQ (vdtest::storeBody (*first, kLittleEndian), written) << "the archive's store writes the same";
	EXPECT_EQ (vdtest::storeBody (*first, kBigEndian), vdtest::storeBody (*second, kBigEndian));

	FMemoryStream stream;
	vdtest::fill (stream, written);
	FSimpleArchive reader (&stream, false);
	auto read = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (read->load (reader));
	EXPECT_EQ (read->getInt64Value ("count"), 3);
	std::vector<CmObject*> points;
	for (int32 i = 0; i < 3; i++)
		points.push_back (read->nextObject ("points", "AttrPoint"));
	ASSERT_TRUE (points[0] && points[1] && points[2]);
	EXPECT_EQ (points[0], points[1]) << "the reference finds the object written first";
	EXPECT_EQ (static_cast<vdtest::AttrPoint*> (points[2])->x, 3);
	IPtr<FAttributes> nested = IPtr<FAttributes>::adopt (static_cast<FAttributes*> (read->getObject ("nested")));
	ASSERT_TRUE (nested);
	IPtr<CmObject> again = IPtr<CmObject>::adopt (nested->getObject ("again", "AttrPoint"));
	EXPECT_EQ (again.get (), points[0]) << "a reference in a nested set";
	// Read back and written again: the same bytes once more (the
	// placeholders' own IDs are numbered as the objects were).
	EXPECT_EQ (bytes (*read), written);
	for (CmObject* point : points)
		point->release ();
}

TEST (FBinArchive, StoredIdsOfAnyValueStillRead)
{
	// Files of earlier versions hold objects' addresses as their IDs; any
	// value reads, and a reference finds the record of its ID.
	const Bytes pointSet = join ({be32 (2), entryHead ("x", 1), be64 (7), entryHead ("y", 1), be64 (8)});
	for (uint64 id : {uint64 (0x00007f3a12c45e90), uint64 (1), ~uint64 (0)})
	{
		SCOPED_TRACE (id);
		const Bytes stored = join ({be32 (2), entryHead ("p", 2), be16 (20), counted ("AttrPoint"), be64 (id), pointSet,
		                            entryHead ("q", 2), be16 (21), be64 (id)});
		auto read = IPtr<FAttributes>::adopt (new FAttributes);
		ASSERT_TRUE (loadBody (*read, stored, kBigEndian));
		IPtr<CmObject> p = IPtr<CmObject>::adopt (read->getObject ("p", "AttrPoint"));
		IPtr<CmObject> q = IPtr<CmObject>::adopt (read->getObject ("q", "AttrPoint"));
		ASSERT_TRUE (p);
		EXPECT_EQ (static_cast<vdtest::AttrPoint*> (p.get ())->y, 8);
		EXPECT_EQ (q.get (), p.get ());
	}
}

TEST (FBinArchive, PlaceholdersOfEqualIdsFromTwoReadsStayTwoObjects)
{
	// Two sets read apart both hold an object of ID 1; one set holding both
	// placeholders writes two records, each reference finding its own.
	auto readOne = [] (int64 x) {
		auto set = IPtr<FAttributes>::adopt (new FAttributes);
		set->setObject ("p", new vdtest::AttrPoint (x, x), true);
		FMemoryStream stream;
		EXPECT_TRUE (FBinArchive::writeSetTo (&stream, *set));
		stream.rewind ();
		FSimpleArchive reader (&stream, false);
		auto read = IPtr<FAttributes>::adopt (new FAttributes);
		EXPECT_TRUE (read->load (reader));
		return read;
	};
	IPtr<FAttributes> a = readOne (1), b = readOne (2);
	auto both = IPtr<FAttributes>::adopt (new FAttributes);
	for (FAttributes* from : {a.get (), b.get ()})
	{
		CmObject* placeholder = from->findEntry ("p")->getObjectValue ();
		ASSERT_NE (FCast<FXmlInstance> (placeholder), nullptr);
		both->appendObject ("records", placeholder, false);
		both->appendObject ("references", placeholder, false);
	}
	FMemoryStream stream;
	ASSERT_TRUE (FBinArchive::writeSetTo (&stream, *both));
	stream.rewind ();
	FSimpleArchive reader (&stream, false);
	auto read = IPtr<FAttributes>::adopt (new FAttributes);
	ASSERT_TRUE (read->load (reader));
	for (int64 x : {1, 2})
	{
		IPtr<CmObject> record = IPtr<CmObject>::adopt (read->nextObject ("records", "AttrPoint"));
		IPtr<CmObject> reference = IPtr<CmObject>::adopt (read->nextObject ("references", "AttrPoint"));
		ASSERT_TRUE (record);
		EXPECT_EQ (static_cast<vdtest::AttrPoint*> (record.get ())->x, x);
		EXPECT_EQ (reference.get (), record.get ());
	}
}

TEST (FBinArchive, TruncatedSetFailsThroughTheArchiveStatus)
{
	FAttributes set;
	set.setInt ("n", 1);
	set.setText8 ("t", "text");
	set.addFloat ("f", 1.5);
	auto* nested = new FAttributes;
	nested->setText16 ("w", u"wide");
	set.setObject ("s", nested, true);
	IPtr<AttrPoint> point = IPtr<AttrPoint>::adopt (new AttrPoint (1, 2));
	set.setObject ("p", point.get (), false);
	const Bytes whole = storeBody (set, kBigEndian);

	for (size_t cut = 0; cut < whole.size (); cut++)
	{
		SCOPED_TRACE (cut);
		FMemoryStream stream;
		stream.writeRaw (whole.data (), (int64)cut);
		stream.rewind ();
		stream.byteOrder = kBigEndian;
		BodyArchive archive (&stream, false);
		FAttributes read;
		EXPECT_FALSE (read.load (archive));
		EXPECT_EQ (archive.checkStatus (), FArchive::kStreamFailure);
	}

	FAttributes read;
	EXPECT_TRUE (loadBody (read, whole, kBigEndian));
	EXPECT_EQ (read.countAttributes (), set.countAttributes ());
}

// Sets nested deeper than the bound fail the read as a truncated one does
// (-100 in the embedding archive) instead of exhausting the stack.
TEST (FBinArchive, DeepNestingFailsTheRead)
{
	for (int depth : {FBinArchive::kMaxDepth, 20000})
	{
		SCOPED_TRACE (depth);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		for (int i = 1; i < depth; i++)
		{
			const Bytes head = join ({be32 (1), entryHead ("s", FAttributeValue::kObject), be16 (6)});
			stream.writeRaw (head.data (), (int64)head.size ());
		}
		stream.writeInt32 (0);
		stream.rewind ();
		BodyArchive archive (&stream, false);
		FAttributes read;
		EXPECT_EQ (read.load (archive), depth == FBinArchive::kMaxDepth);
		EXPECT_EQ (archive.checkStatus (), depth == FBinArchive::kMaxDepth ? FArchive::kOk : FArchive::kStreamFailure);
	}
}

// An older set embeds object records; one that refers back to the set being
// read would make the set own itself (and clone without end): it is refused.
TEST (FBinArchive, EmbeddedRecordReferringToTheSetBeingReadIsRefused)
{
	FMemoryStream one;
	one.byteOrder = kBigEndian;
	{
		FNewArchive writer (&one, true);
		ASSERT_TRUE (writer.writeObject (IPtr<FAttributes>::adopt (new FAttributes).get ()));
	}
	const Bytes empty = vdtest::bytesOf (one);
	const int64 lengthField = (int64)empty.size () - 8; // then the count 0
	const Bytes header (empty.begin (), empty.begin () + lengthField);
	const Bytes body = join ({be32 (1), entryHead ("self", FAttributeValue::kObject), be16 (8), be32 (lengthField)});
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	fill (stream, join ({header, be32 ((int64)body.size ()), body}));
	FNewArchive reader (&stream, false);
	IPtr<CmObject> set = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	EXPECT_EQ (reader.getResult (), FArchive::kWrongClass);
	if (auto* read = FCast<FAttributes> (set.get ()))
	{
		EXPECT_FALSE (read->hasAttribute ("self"));
		IPtr<CmObject> copy = IPtr<CmObject>::adopt (read->clone ());
		EXPECT_NE (copy.get (), nullptr);
	}
}

// A byte block's stored size never sizes the memory on a stream that cannot
// tell its end: the bytes are read as they arrive.
TEST (FBinArchive, ByteBlockOnAStreamWithoutAnEnd)
{
	const Bytes head = join ({be32 (1), entryHead ("b", FAttributeValue::kObject), be16 (7)});
	struct Case
	{
		const char* name;
		Bytes bytes;
		bool read;
	};
	Bytes whole = join ({head, be32 (100000)});
	for (int i = 0; i < 100000; i++)
		whole.push_back ((uint8)i);
	const Case cases[] = {
	    {"size far beyond the bytes", join ({head, be32 (0x7FFFFFF0), chars ("abc")}), false},
	    {"100000 bytes", whole, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		IPtr<OneWayStream> stream = IPtr<OneWayStream>::adopt (new OneWayStream (c.bytes));
		stream->byteOrder = kBigEndian;
		BodyArchive archive (stream.get (), false);
		FAttributes read;
		EXPECT_EQ (read.load (archive), c.read);
		EXPECT_EQ (read.getBinaryDataSize ("b"), c.read ? 100000 : 0);
	}
}

// The bytes in a big-endian stream: one that tells its end (a memory
// stream) or one that cannot (a one-way stream).
IPtr<FStream> bigEndianStreamOver (const Bytes& bytes, bool oneWay)
{
	IPtr<FStream> stream;
	if (oneWay)
		stream = IPtr<FStream>::adopt (new OneWayStream (bytes));
	else
	{
		auto* memory = new FMemoryStream;
		fill (*memory, bytes);
		stream = IPtr<FStream>::adopt (memory);
	}
	stream->byteOrder = kBigEndian;
	return stream;
}

// A stored entry count far beyond the bytes that follow never sizes the
// memory: the read fails as a truncated one, on streams with and without an end.
TEST (FBinArchive, EntryCountBeyondTheBytesIsRefused)
{
	const Bytes bytes = join ({be32 (0x7FFFFFF0), entryHead ("n", FAttributeValue::kInteger), be32 (0), be32 (7)});
	for (bool oneWay : {false, true})
	{
		SCOPED_TRACE (oneWay);
		IPtr<FStream> stream = bigEndianStreamOver (bytes, oneWay);
		BodyArchive archive (stream.get (), false);
		FAttributes read;
		EXPECT_FALSE (read.load (archive));
		EXPECT_EQ (archive.checkStatus (), FArchive::kStreamFailure);
		EXPECT_EQ (read.getInt64Value ("n"), 7);
	}
}

// An object array's stored count far beyond the bytes that follow: refused
// as a truncated read where the stream tells its end; where it cannot, the
// first object read that takes nothing ends the loop (an archive that reads
// no objects, a stream that ends without failing).
TEST (FBinArchive, ObjectArrayCountBeyondTheBytesEnds)
{
	const Bytes bytes = join ({be32 (1), entryHead ("o", FAttributeValue::kObject), be16 (1), be32 (0x7FFFFFF0)});
	for (bool oneWay : {false, true})
	{
		SCOPED_TRACE (oneWay);
		IPtr<FStream> stream = bigEndianStreamOver (bytes, oneWay);
		BodyArchive archive (stream.get (), false);
		FAttributes read;
		EXPECT_EQ (read.load (archive), oneWay);
		EXPECT_EQ (archive.checkStatus (), oneWay ? FArchive::kOk : FArchive::kStreamFailure);
	}
}

// The bytes of attribute entries by their definition, in either byte order.
struct SetEncoder
{
	int16 order;
	Bytes out;

	void number (uint64 value, int width)
	{
		for (int i = 0; i < width; i++)
			out.push_back ((uint8)(value >> (8 * (order == kBigEndian ? width - 1 - i : i))));
	}
	void text (const std::string& t)
	{
		if (t.empty ())
			return number (0, 4);
		number (t.size () + 1, 4);
		out.insert (out.end (), t.begin (), t.end ());
		out.push_back (0);
	}
};

// Names and texts of every length around those written inline, at every
// alignment and ending right before a page that cannot be read, give the
// bytes of their definition in both byte orders: through a memory stream
// (with its room ending anywhere inside the set) and through a stream without
// a memory window.
TEST (FBinArchive, EntriesOfEveryLengthAndPlace)
{
	const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
	struct Entry
	{
		std::string name;
		uint16 kind;
		uint64 number;
		std::string text;
	};
	std::vector<Entry> entries;
	FAttributes set;
	// Texts held by reference, each starting n % 8 bytes after an aligned word.
	alignas (64) static char referenced[41][64];
	for (size_t n = 1; n <= 40; n++)
	{
		const std::string name = letters.substr (0, n);
		const std::string text = letters.substr (n % 7, (n * 7) % 41);
		const double real = (double)n + 0.25;
		switch (n % 4)
		{
		case 0:
			set.setInt (name.c_str (), (int64)n * 1000003 - 7);
			entries.push_back ({name, FAttributeValue::kInteger, (uint64)n * 1000003 - 7, ""});
			break;
		case 1:
			set.setFloat (name.c_str (), real);
			entries.push_back ({name, FAttributeValue::kFloat, 0, ""});
			std::memcpy (&entries.back ().number, &real, 8);
			break;
		case 2:
			set.setText8 (name.c_str (), text.c_str ());
			entries.push_back ({name, FAttributeValue::kText, 0, text});
			break;
		default:
		{
			char* at = referenced[n] + n % 8;
			std::memcpy (at, text.c_str (), text.size () + 1);
			set.setText8 (name.c_str (), at, false);
			entries.push_back ({name, FAttributeValue::kText, 0, text});
			break;
		}
		}
	}
#if defined(__unix__)
	// Texts ending at the last byte of a page whose next page cannot be read:
	// the ends of one text there, of every length written inline.
	const size_t page = (size_t)sysconf (_SC_PAGESIZE);
	void* mapped = mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE (mapped, MAP_FAILED);
	auto* pages = static_cast<char*> (mapped);
	ASSERT_EQ (mprotect (pages + page, page, PROT_NONE), 0);
	const std::string last = letters.substr (0, 31);
	std::memcpy (pages + page - 1 - last.size (), last.c_str (), last.size () + 1);
	for (size_t n = 0; n <= last.size (); n++)
	{
		const std::string name = "end" + std::to_string (n);
		set.setText8 (name.c_str (), pages + page - 1 - n, false);
		entries.push_back ({name, FAttributeValue::kText, 0, last.substr (last.size () - n)});
	}
#endif

	for (int16 order : {kLittleEndian, kBigEndian})
	{
		SCOPED_TRACE (order);
		SetEncoder expected {order, {}};
		expected.number (entries.size (), 4);
		for (const Entry& entry : entries)
		{
			expected.text (entry.name);
			expected.number (entry.kind, 2);
			if (entry.kind == FAttributeValue::kText)
				expected.text (entry.text);
			else
				expected.number (entry.number, 8);
		}
		EXPECT_EQ (storeBody (set, order), expected.out);

		EXPECT_EQ (storeWindowless (set, order), expected.out);

		// A memory stream's room ends where it last grew (4096 bytes): the set
		// starts shortly before, so that the end falls inside any entry.
		for (int64 before = 1; before <= 120; before++)
		{
			FMemoryStream memory;
			memory.byteOrder = order;
			const Bytes filler ((size_t)(4096 - before), 0xEE);
			memory.writeBytes (filler.data (), (int64)filler.size ());
			ASSERT_EQ (memory.getCapacity (), 4096);
			BodyArchive archive (&memory, true);
			EXPECT_TRUE (set.store (archive));
			ASSERT_EQ (memory.getSize (), (int64)(filler.size () + expected.out.size ())) << before;
			EXPECT_EQ (Bytes (memory.getData () + filler.size (), memory.getData () + memory.getSize ()), expected.out)
			    << before;
		}
	}
#if defined(__unix__)
	set.clear ();
	munmap (mapped, 2 * page);
#endif
}

// Every entry of a set as one line: name, kind and value (a 16-bit text by
// its units, so that nothing converts).
std::string describeEntries (FAttributes& set)
{
	std::string out;
	for (int32 i = 0; i < set.countAttributes (); i++)
	{
		FStringIDAttribute* entry = set.entryAt (i);
		out += std::string (entry->getKey ()) + " | " + std::to_string (entry->getKind ()) + " | ";
		switch (entry->getKind ())
		{
		case FAttributeValue::kInteger:
			out += std::to_string (entry->getRawInt ());
			break;
		case FAttributeValue::kFloat:
			out += std::to_string (std::bit_cast<uint64> (entry->getRawFloat ()));
			break;
		case FAttributeValue::kText:
			if (entry->isText16 ())
				for (const char16* t = entry->getText16 (); t && *t; t++)
					out += "u" + std::to_string ((int)*t);
			else
				out += std::string ("'") + entry->getText8 () + "'";
			break;
		default:
			break;
		}
		out += "\n";
	}
	return out;
}

// Reads the bytes as a set through a memory stream (entries taken straight
// from its window) or through a stream without a window; the entries read
// and whether the read succeeded.
std::string readEntries (const Bytes& bytes, int16 order, bool window, bool& loaded)
{
	FAttributes set;
	OneWayStream windowless (bytes);
	FMemoryStream memory;
	FStream* stream = &windowless;
	if (window)
	{
		fill (memory, bytes);
		stream = &memory;
	}
	stream->byteOrder = order;
	BodyArchive archive (stream, false);
	loaded = set.load (archive);
	return describeEntries (set);
}

// Entries read from a memory stream's window give what the general reader
// gives for the same bytes, whatever the bytes: names and texts of every
// length around the bounds of the shortcuts, with zero bytes inside, without
// their zero byte, with the UTF-8 mark, lengths out of range, and the bytes
// cut anywhere.
TEST (FBinArchive, EntriesReadFromAWindowAsFromAnyStream)
{
	for (int16 order : {kLittleEndian, kBigEndian})
	{
		SCOPED_TRACE (order);
		SetEncoder e {order, {}};
		auto raw = [&e] (const std::string& bytes) { e.out.insert (e.out.end (), bytes.begin (), bytes.end ()); };
		// A name or text: length field, then the bytes as given.
		auto counted = [&e, &raw] (int64 length, const std::string& bytes) {
			e.number ((uint64)length, 4);
			raw (bytes);
		};
		auto named = [&e, &counted] (const std::string& name, uint16 kind) {
			counted ((int64)name.size () + 1, name + std::string (1, '\0'));
			e.number (kind, 2);
		};
		int32 count = 0;
		const std::string letters (300, 'n');
		e.number (0, 4); // the count, set below
		for (size_t n : {1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 47, 48, 49, 254, 255, 256})
		{
			std::string name = letters.substr (0, n);
			name[n / 2] = (char)('a' + n % 26);
			named (name, FAttributeValue::kInteger);
			e.number (n * 77, 8);
			named (name + "f", FAttributeValue::kFloat);
			e.number (std::bit_cast<uint64> (n + 0.5), 8);
			count += 2;
		}
		for (size_t n : {0, 1, 2, 3, 4, 14, 15, 16, 17, 61, 62, 63, 64, 65, 100})
		{
			named ("t" + std::to_string (n), FAttributeValue::kText);
			e.text (std::string (n, (char)('A' + n % 26)));
			count++;
		}
		const std::string mark = "\xEF\xBB\xBF";
		struct Odd
		{
			int64 nameLength;
			std::string name;
			int64 textLength;
			std::string text;
		};
		const Odd odd[] = {
		    {6, std::string ("ab\0cd\0", 6), 4, std::string ("xyz\0", 4)},  // zero bytes inside
		    {2, "y" + std::string (1, '\0'), 5, std::string ("ab\0c\0", 5)},
		    {3, "abc", 3, "xyz"},                                         // no zero bytes
		    {5, mark + "m" + std::string (1, '\0'), 6, "\xC3\xA9" + std::string (1, '\0') + mark}, // UTF-8
		    {5, mark + "m" + std::string (1, '\0'), 2, "q" + std::string (1, '\0')},
		    {3, std::string ("Na\0", 3), 6, mark + "\xC3\xA9" + std::string (1, '\0')},
		    {1, std::string (1, '\0'), 2, "q" + std::string (1, '\0')},  // an empty name
		    {0, "", 6, std::string ("\0\0abc\0", 6)},                  // no name; a text empty at its start
		    {2, "s" + std::string (1, '\0'), -5, ""},                      // a negative text length
		    {2, "z" + std::string (1, '\0'), 0, ""},                       // an empty text
		};
		for (const Odd& o : odd)
		{
			counted (o.nameLength, o.name);
			e.number (FAttributeValue::kText, 2);
			counted (o.textLength, o.text);
			count++;
		}
		// A nested set and entries after it.
		named ("nested", FAttributeValue::kObject);
		e.number (6, 2);
		e.number (1, 4);
		named ("inner", FAttributeValue::kInteger);
		e.number (5, 8);
		named ("after", FAttributeValue::kText);
		e.text ("last");
		count += 2;
		// A text longer than readers accept ends the set.
		named ("long", FAttributeValue::kText);
		e.number (kMaxArchiveStringLength + 1, 4);
		count++;
		const Bytes whole = e.out;
		SetEncoder head {order, {}};
		head.number ((uint64)count, 4);
		Bytes bytes = whole;
		std::copy (head.out.begin (), head.out.end (), bytes.begin ());

		bool windowLoaded = false, plainLoaded = false;
		const std::string fromWindow = readEntries (bytes, order, true, windowLoaded);
		EXPECT_EQ (fromWindow, readEntries (bytes, order, false, plainLoaded));
		EXPECT_EQ (windowLoaded, plainLoaded);
		std::string longName = letters.substr (0, 255);
		longName[127] = (char)('a' + 255 % 26);
		EXPECT_NE (fromWindow.find (longName + " | 1 | " + std::to_string (255 * 77) + "\n"), std::string::npos);
		EXPECT_NE (fromWindow.find ("ab | 8 | 'xyz'\n"), std::string::npos);
		EXPECT_NE (fromWindow.find ("t17 | 8 | 'RRRRRRRRRRRRRRRRR'\n"), std::string::npos);
		EXPECT_EQ (fromWindow.find ("t0 |"), std::string::npos) << "an empty text adds no entry";
		EXPECT_NE (fromWindow.find ("after | 8 | 'last'\n"), std::string::npos);

		for (size_t cut = 0; cut < bytes.size (); cut++)
		{
			const Bytes part (bytes.begin (), bytes.begin () + (ptrdiff_t)cut);
			EXPECT_EQ (readEntries (part, order, true, windowLoaded), readEntries (part, order, false, plainLoaded))
			    << cut;
			EXPECT_EQ (windowLoaded, plainLoaded) << cut;
		}
	}
}

} // namespace
