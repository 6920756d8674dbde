#include "storage/fnewarchive.h"

#include "core/buffer.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "vdtest/archivetestclasses.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vdtest;

namespace {

IPtr<ArcValue> makeValue (int32 value, bool leaf = true)
{
	IPtr<ArcValue> object = IPtr<ArcValue>::adopt (leaf ? new ArcLeaf : new ArcValue);
	object->value = value;
	return object;
}

// The next object read, which must be an ArcValue holding the value.
IPtr<CmObject> readValueOf (FNewArchive& reader, int32 expected)
{
	auto object = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
	auto* value = FCast<ArcValue> (object.get ());
	EXPECT_TRUE (value && value->value == expected) << expected;
	return object;
}

// A memory stream in big-endian order holding the given bytes, at position 0.
void loadStreamBytes (FMemoryStream& stream, const Bytes& bytes)
{
	stream.byteOrder = kBigEndian;
	stream.writeRaw (bytes.data (), (int64)bytes.size ());
	stream.rewind ();
}

// Replaces the first occurrence of a class name in the stored bytes by
// another of the same length, so that the reader does not know the class.
void renameClass (FMemoryStream& stream, const char* from, const char* to)
{
	ASSERT_EQ (std::strlen (from), std::strlen (to));
	uint8* data = stream.getData ();
	for (int64 i = 0; i + (int64)std::strlen (from) <= stream.getSize (); i++)
		if (std::memcmp (data + i, from, std::strlen (from)) == 0)
		{
			std::memcpy (data + i, to, std::strlen (to));
			return;
		}
	FAIL () << "class name not found";
}

// The class header chain of ArcLeaf when nothing was written before it.
Bytes leafChain ()
{
	return join ({be32 (-2), counted ("ArcValue"), be16 (3), be32 (-2), counted ("CmObject"), be16 (0), be32 (-1),
	              counted ("ArcLeaf"), be16 (5)});
}

// An interface of its own ahead of CmObject among its bases, and a create
// function that hands back that interface's face: the reader must find the
// CmObject part at its distance from the face.
class IArcFaced : public FUnknown
{
public:
	virtual int32 facedValue () const = 0;
	static constexpr FUID iid {0x5A1C0DE5, 0x11E24C6B, 0x9A3F0C21, 0x7D4B8E90};

protected:
	~IArcFaced () = default;
};

class ArcFaced : public IArcFaced, public CmObject
{
public:
	DECLARE_CMCLASS (ArcFaced, CmObject)
	int32 value = 0;
	int32 facedValue () const override { return value; }
	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IArcFaced::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IArcFaced*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }
	bool store (FArchive& archive) override { return archive.getStream ()->writeInt32 (value); }
	bool load (FArchive& archive) override { return archive.getStream ()->readInt32 (value); }
};
MetaClass ArcFaced::metaClass ("ArcFaced", [] () -> FUnknown* { return static_cast<IArcFaced*> (new ArcFaced); },
                               nullptr, &CmObject::metaClass, 1);

TEST (FNewArchive, ByteLayoutOfObjectsIsPinned)
{
	const Bytes chain = leafChain ();
	const int64 firstLength = (int64)chain.size (); // position of the first body length
	const int64 leafEntry = firstLength - 2 - 12 - 4; // position of ArcLeaf's -1 tag

	struct Case
	{
		const char* name;
		std::vector<CmObject*> objects;
		bool shared;
		Bytes expected;
	};
	IPtr<ArcValue> a = makeValue (0x01020304);
	IPtr<ArcValue> b = makeValue (7);
	IPtr<ArcValue> sibling = IPtr<ArcValue>::adopt (new ArcSibling);
	sibling->value = 9;
	const Case cases[] = {
	    {"null object", {nullptr}, true, be32 (0)},
	    {"one object", {a.get ()}, true, join ({chain, be32 (4), be32 (0x01020304)})},
	    {"one object twice, shared", {a.get (), a.get ()}, true,
	     join ({chain, be32 (4), be32 (0x01020304), be32 (firstLength)})},
	    {"one object twice, unshared", {a.get (), a.get ()}, false,
	     join ({chain, be32 (4), be32 (0x01020304), be32 (leafEntry | 0x80000000), be32 (4), be32 (0x01020304)})},
	    {"two objects of one class", {a.get (), b.get ()}, true,
	     join ({chain, be32 (4), be32 (0x01020304), be32 (leafEntry | 0x80000000), be32 (4), be32 (7)})},
	    {"sibling class after its parent", {a.get (), sibling.get ()}, true,
	     join ({chain, be32 (4), be32 (0x01020304), be32 (-1), counted ("ArcSibling"), be16 (1), be32 (4), be32 (9)})},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		FNewArchive archive (&stream, true);
		for (CmObject* object : c.objects)
			ASSERT_TRUE (archive.writeObjectEx (object, c.shared));
		EXPECT_EQ (vdtest::streamBytes (stream), c.expected);
		EXPECT_EQ (archive.getResult (), 0);
	}
}

TEST (FNewArchive, ReadsBackObjectsVersionsAndSharing)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	IPtr<ArcValue> a = makeValue (11);
	IPtr<ArcHolder> holder = IPtr<ArcHolder>::adopt (new ArcHolder);
	holder->child = IPtr<CmObject>::share (a.get ());
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (holder.get ()));
		ASSERT_TRUE (writer.writeObject (a.get ()));          // shared: a back reference
		ASSERT_TRUE (writer.writeObjectEx (a.get (), false)); // a full record again
		ASSERT_TRUE (writer.writeObject (nullptr));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	IPtr<CmObject> readHolder = IPtr<CmObject>::adopt (reader.readObject ("ArcHolder"));
	IPtr<CmObject> again = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
	IPtr<CmObject> copy = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	IPtr<CmObject> none = IPtr<CmObject>::adopt (reader.readObject (nullptr));

	auto* h = FCast<ArcHolder> (readHolder.get ());
	ASSERT_NE (h, nullptr);
	auto* child = FCast<ArcLeaf> (h->child.get ());
	ASSERT_NE (child, nullptr);
	EXPECT_EQ (child->value, 11);
	EXPECT_EQ (child->seenVersion, 5) << "a body is read with its own class's version";
	EXPECT_EQ (h->versionAfterChild, 7) << "the enclosing version comes back after a sub-object";
	EXPECT_EQ (again.get (), h->child.get ()) << "a shared record reads as the same object";
	ASSERT_NE (copy.get (), nullptr);
	EXPECT_NE (copy.get (), again.get ());
	EXPECT_EQ (none.get (), nullptr);
	EXPECT_EQ (reader.getResult (), 0);
	EXPECT_EQ (reader.getVersion (), 0);
	EXPECT_EQ (reader.getClassVersion ("ArcValue"), 3);
	EXPECT_EQ (reader.getClassVersion ("ArcLeaf"), 5);
	EXPECT_EQ (reader.getClassVersion ("ArcSibling"), 0);
	EXPECT_EQ (reader.getClassVersion (nullptr), 0);
}

TEST (FNewArchive, NullsBetweenObjectsTakeOneWordEach)
{
	// Nulls amid other records (an event without a node), in both orders
	// against a repeated class, read from a memory stream's window.
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObjectEx (makeValue (1).get (), false));
		ASSERT_TRUE (writer.writeObject (nullptr));
		ASSERT_TRUE (writer.writeObject (nullptr));
		ASSERT_TRUE (writer.writeObjectEx (makeValue (2).get (), false));
		ASSERT_TRUE (writer.writeObject (nullptr));
		ASSERT_TRUE (writer.writeObjectEx (makeValue (3).get (), false));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	std::vector<int32> read;
	for (int32 i = 0; i < 6; i++)
	{
		IPtr<CmObject> object = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
		auto* value = FCast<ArcValue> (object.get ());
		read.push_back (value ? value->value : 0);
	}
	EXPECT_EQ (read, (std::vector<int32> {1, 0, 0, 2, 0, 3}));
	EXPECT_EQ (reader.getResult (), 0);
	EXPECT_EQ (stream.tell (), stream.getSize ());
	EXPECT_EQ (reader.getClassVersion ("ArcValue"), 3) << "asked again, the same answer";
	EXPECT_EQ (reader.getClassVersion ("ArcValue"), 3);
}

TEST (FNewArchive, UnknownClassIsSkippedAndReadingCarriesOn)
{
	// Hand-made: an object of a class nobody registered, then a known one.
	const Bytes bytes = join ({be32 (-2), counted ("Nowhere"), be16 (2), be32 (-1), counted ("NowhereLeaf"), be16 (4),
	                           be32 (3), Bytes {0xAA, 0xBB, 0xCC}, be32 (-1), counted ("ArcValue"), be16 (3), be32 (4),
	                           be32 (42)});
	FMemoryStream stream;
	loadStreamBytes (stream, bytes);
	RecordingHook hook;
	FNewArchive reader (&stream, false, &hook);
	EXPECT_EQ (reader.readObject (nullptr), nullptr);
	EXPECT_EQ (reader.checkStatus (), FArchive::kUnknownClass);
	IPtr<CmObject> known = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	auto* value = FCast<ArcValue> (known.get ());
	ASSERT_NE (value, nullptr);
	EXPECT_EQ (value->value, 42);
	EXPECT_EQ (reader.getResult (), 0);
	EXPECT_EQ (stream.tell (), stream.getSize ());
	EXPECT_EQ (hook.heard, (std::vector<std::string> {"-98:NowhereLeaf", "-98:-"}));
	EXPECT_EQ (reader.getErrors ().count (), 1);
	EXPECT_EQ (reader.getClassVersion ("Nowhere"), 0);
}

TEST (FNewArchive, ClassHeaderInsideASkippedBodyIsFound)
{
	// The holder's body holds the first ArcLeaf, so ArcLeaf's chain lies inside
	// it; once the holder's class is unknown, the later records refer into
	// bytes the reader skipped: to ArcLeaf's entry and to its parent's.
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		IPtr<ArcHolder> holder = IPtr<ArcHolder>::adopt (new ArcHolder);
		holder->child = IPtr<CmObject>::adopt (makeValue (1).detach ());
		IPtr<ArcValue> parentClass = makeValue (3, false);
		// The writer knows objects by address: every one lives until it ends
		// (a freed one's memory may come back for the next).
		IPtr<ArcValue> second = makeValue (2), fourth = makeValue (4);
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeObject (holder.get ()));
		ASSERT_TRUE (writer.writeObject (second.get ()));
		ASSERT_TRUE (writer.writeObject (parentClass.get ()));
		ASSERT_TRUE (writer.writeObject (fourth.get ()));
	}
	renameClass (stream, "ArcHolder", "ArcHolded");
	stream.rewind ();
	FNewArchive reader (&stream, false);
	EXPECT_EQ (reader.readObject (nullptr), nullptr);
	EXPECT_EQ (reader.checkStatus (), FArchive::kUnknownClass);

	IPtr<CmObject> second = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	IPtr<CmObject> third = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	IPtr<CmObject> fourth = IPtr<CmObject>::adopt (reader.readObject (nullptr));
	ASSERT_NE (FCast<ArcLeaf> (second.get ()), nullptr);
	EXPECT_EQ (static_cast<ArcValue*> (second.get ())->value, 2);
	EXPECT_EQ (static_cast<ArcValue*> (second.get ())->seenVersion, 5);
	ASSERT_NE (third.get (), nullptr);
	EXPECT_TRUE (third->isA ("ArcValue")) << "a reference to a base entry creates the base class";
	EXPECT_EQ (static_cast<ArcValue*> (third.get ())->value, 3);
	EXPECT_EQ (static_cast<ArcValue*> (third.get ())->seenVersion, 3);
	ASSERT_NE (FCast<ArcLeaf> (fourth.get ()), nullptr);
	EXPECT_EQ (static_cast<ArcValue*> (fourth.get ())->value, 4);
	EXPECT_EQ (stream.tell (), stream.getSize ());
}

TEST (FNewArchive, BodiesReadShortOrLongAreCorrected)
{
	for (int32 bytesToRead : {0, 4, 8, 12})
	{
		SCOPED_TRACE (bytesToRead);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		{
			FNewArchive writer (&stream, true);
			IPtr<CmObject> odd = IPtr<CmObject>::adopt (new ArcOdd);
			ASSERT_TRUE (writer.writeObject (odd.get ()));
			ASSERT_TRUE (writer.writeObject (makeValue (5).get ()));
		}
		stream.rewind ();
		ArcOdd::bytesToRead = bytesToRead;
		FNewArchive reader (&stream, false);
		IPtr<CmObject> odd = IPtr<CmObject>::adopt (reader.readObject (nullptr));
		IPtr<CmObject> next = IPtr<CmObject>::adopt (reader.readObject (nullptr));
		EXPECT_NE (odd.get (), nullptr);
		ASSERT_NE (FCast<ArcValue> (next.get ()), nullptr);
		EXPECT_EQ (static_cast<ArcValue*> (next.get ())->value, 5);
	}
	ArcOdd::bytesToRead = 8;
}

TEST (FNewArchive, MalformedRecordsReportTheirCodes)
{
	const Bytes valueRecord = join ({be32 (-1), counted ("ArcValue"), be16 (3), be32 (4), be32 (42)});
	const int64 valueEntry = 0;
	const int64 valueLength = 4 + 13 + 2;
	struct Case
	{
		const char* name;
		Bytes bytes;
		const char* expected; // class asked of the last record
		int32 code;
		bool nextReadable; // an ArcValue record of 99 follows and is read
	};
	const Case cases[] = {
	    {"negative length", join ({valueRecord, be32 (valueEntry | 0x80000000), be32 (-4)}), nullptr,
	     FArchive::kNegativeLength, false},
	    {"negative length of a new class", join ({valueRecord, be32 (-1), counted ("ArcValue"), be16 (3), be32 (-8)}),
	     nullptr,
	     FArchive::kNegativeLength, false},
	    {"back reference to nothing", join ({valueRecord, be32 (3)}), nullptr, FArchive::kWrongClass, true},
	    {"new object of the wrong class",
	     join ({valueRecord, be32 (valueEntry | 0x80000000), be32 (4), be32 (43)}), "ArcHolder", FArchive::kWrongClass,
	     true},
	    {"back reference of the wrong class", join ({valueRecord, be32 (valueLength)}), "ArcHolder",
	     FArchive::kWrongClass, true},
	    {"load fails", join ({valueRecord, be32 (-1), counted ("ArcBroken"), be16 (0), be32 (2), be16 (0)}), nullptr,
	     FArchive::kWrongClass, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		loadStreamBytes (stream, join ({c.bytes, be32 (valueEntry | 0x80000000), be32 (4), be32 (99)}));
		RecordingHook hook;
		FNewArchive reader (&stream, false, &hook);
		IPtr<CmObject> first = IPtr<CmObject>::adopt (reader.readObject (nullptr));
		ASSERT_NE (first.get (), nullptr);
		EXPECT_EQ (reader.readObject (c.expected), nullptr);
		EXPECT_EQ (reader.getResult (), c.code);
		ASSERT_FALSE (hook.heard.empty ());
		if (!c.nextReadable)
			continue;
		IPtr<CmObject> next = IPtr<CmObject>::adopt (reader.readObject (nullptr));
		ASSERT_NE (FCast<ArcValue> (next.get ()), nullptr) << "the records after it stay readable";
		EXPECT_EQ (static_cast<ArcValue*> (next.get ())->value, 99);
	}
}

// A reference to the class of the objects just read is taken in one piece
// only when it is whole and sound: a negative length, a cut record and an
// object of a class not asked for fail as they do for any other class.
TEST (FNewArchive, MalformedRecordsAfterObjectsOfTheSameClass)
{
	const Bytes valueRecord = join ({be32 (-1), counted ("ArcValue"), be16 (3), be32 (4), be32 (42)});
	const Bytes reference = be32 (0x80000000);
	// Three objects of the class, then the tail, whose record fails with code.
	auto check = [&] (const char* name, const Bytes& tail, const char* expected, int32 code) {
		SCOPED_TRACE (name);
		FMemoryStream stream;
		loadStreamBytes (stream, join ({valueRecord, reference, be32 (4), be32 (43), reference, be32 (4), be32 (45), tail}));
		RecordingHook hook;
		FNewArchive reader (&stream, false, &hook);
		for (int32 value : {42, 43, 45})
		{
			IPtr<CmObject> read = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
			ASSERT_NE (FCast<ArcValue> (read.get ()), nullptr);
			EXPECT_EQ (static_cast<ArcValue*> (read.get ())->value, value);
		}
		EXPECT_EQ (reader.readObject (expected), nullptr);
		EXPECT_EQ (reader.getResult (), code);
		EXPECT_FALSE (hook.heard.empty ());
	};
	check ("negative length", join ({reference, be32 (-4), be32 (44)}), nullptr, FArchive::kNegativeLength);
	check ("length cut", join ({reference, be16 (0)}), nullptr, FArchive::kStreamFailure);
	check ("object of the wrong class", join ({reference, be32 (4), be32 (44)}), "ArcHolder", FArchive::kWrongClass);
}

TEST (FNewArchive, StreamFailureIsPermanent)
{
	FMemoryStream stream;
	loadStreamBytes (stream, be16 (1)); // too short for a tag
	RecordingHook hook;
	FNewArchive reader (&stream, false, &hook);
	EXPECT_EQ (reader.readObject (nullptr), nullptr);
	EXPECT_EQ (reader.getResult (), FArchive::kStreamFailure);
	EXPECT_EQ (reader.readObject (nullptr), nullptr);
	EXPECT_EQ (reader.getResult (), FArchive::kStreamFailure);
	EXPECT_EQ (reader.getErrors ().count (), 1);
}

TEST (FNewArchive, FailedStoreFailsTheWrite)
{
	FMemoryStream stream;
	RecordingHook hook;
	FNewArchive writer (&stream, true, &hook);
	IPtr<CmObject> broken = IPtr<CmObject>::adopt (new ArcBroken);
	EXPECT_FALSE (writer.writeObject (broken.get ()));
	EXPECT_EQ (writer.getResult (), FArchive::kStreamFailure);
	EXPECT_EQ (hook.heard, (std::vector<std::string> {"-100:ArcBroken"}));
	EXPECT_FALSE (writer.writeObject (makeValue (1).get ())) << "nothing more is written after a failure";
}

// A memory stream that runs out of room (borrowed bytes never grow) fails
// the object being written and every write after it, also where the object's
// store does not look at the results of its writes (an attribute set's).
TEST (FNewArchive, MemoryStreamOutOfRoomFailsTheWriteForGood)
{
	uint8 bytes[300] = {};
	FMemoryStream stream (bytes, sizeof bytes);
	RecordingHook hook;
	FNewArchive writer (&stream, true, &hook);
	auto set = IPtr<FAttributes>::adopt (new FAttributes);
	set->setText8 ("Name", "a text of some length");
	set->setInt ("Color", 3);
	int written = 0;
	while (written < 100 && writer.writeObjectEx (set.get (), false))
		written++;
	EXPECT_GT (written, 0);
	EXPECT_LT (written, 100);
	EXPECT_EQ (writer.getResult (), FArchive::kStreamFailure);
	EXPECT_FALSE (writer.writeObjectEx (set.get (), false));
	EXPECT_FALSE (writer.writeObject (set.get ()));
	ASSERT_EQ (hook.heard.size (), 1u);
	EXPECT_EQ (hook.heard[0].substr (0, 5), "-100:");
}

TEST (FNewArchive, ClassHeaderAloneAndDeferredRelease)
{
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	{
		FNewArchive writer (&stream, true);
		ASSERT_TRUE (writer.writeClassHeader (&ArcValue::metaClass));
		ASSERT_TRUE (writer.writeObject (makeValue (6, false).get ()));
	}
	const Bytes header =
	    join ({be32 (-2), counted ("CmObject"), be16 (0), be32 (-1), counted ("ArcValue"), be16 (3), be32 (0)});
	EXPECT_EQ (Bytes (stream.getData (), stream.getData () + header.size ()), header);
	stream.rewind ();
	ArcValue* kept = nullptr;
	{
		FNewArchive reader (&stream, false);
		EXPECT_EQ (reader.readClassHeader (), &ArcValue::metaClass);
		EXPECT_EQ (reader.getVersion (), 3);
		kept = static_cast<ArcValue*> (reader.readObject ("ArcValue"));
		ASSERT_NE (kept, nullptr);
		EXPECT_EQ (kept->value, 6);
		kept->addRef (); // one reference beyond the caller's
		EXPECT_TRUE (reader.deferRelease (kept));
		IPtr<CmObject> stranger = IPtr<CmObject>::adopt (new CmObject);
		EXPECT_FALSE (reader.deferRelease (stranger.get ()));
		kept->addRef ();
	}
	// The archive released its own reference and the deferred one.
	EXPECT_EQ (kept->release (), 1u);
	kept->release ();
}

// A holder chain written by hand, innermost first: each record a class
// reference, its length and the next record; the innermost holds null.
Bytes holderChain (int depth)
{
	FMemoryStream one;
	one.byteOrder = kBigEndian;
	{
		FNewArchive writer (&one, true);
		EXPECT_TRUE (writer.writeObject (IPtr<ArcHolder>::adopt (new ArcHolder).get ()));
	}
	const Bytes holder = vdtest::streamBytes (one);
	const Bytes chain (holder.begin (), holder.end () - 8); // length and null body follow
	const int64 classEntry = (int64)chain.size () - (4 + 4 + 10 + 2);
	// Outermost first: the body of the level k records from the innermost
	// is 8 bytes per record inside it and the final null.
	Bytes bytes = join ({chain, be32 (4 + 8 * (int64)(depth - 1))});
	const Bytes tag = be32 ((int64)(0x80000000u | (uint32)classEntry));
	for (int level = depth - 2; level >= 0; level--)
	{
		const Bytes length = be32 (4 + 8 * (int64)level);
		bytes.insert (bytes.end (), tag.begin (), tag.end ());
		bytes.insert (bytes.end (), length.begin (), length.end ());
	}
	const Bytes null = be32 (0);
	bytes.insert (bytes.end (), null.begin (), null.end ());
	return bytes;
}

// Bodies nested deeper than the bound fail the archive (-100) instead of
// exhausting the stack; a reference to an object from inside its own body
// is refused (-99), so nothing comes to hold itself.
TEST (FNewArchive, DeepNestingAndSelfReferenceAreRefused)
{
	{
		FMemoryStream stream;
		loadStreamBytes (stream, holderChain (FNewArchive::kMaxDepth));
		FNewArchive reader (&stream, false);
		IPtr<CmObject> first = IPtr<CmObject>::adopt (reader.readObject (nullptr));
		EXPECT_NE (first.get (), nullptr);
		EXPECT_EQ (reader.getResult (), FArchive::kOk);
	}
	{
		FMemoryStream stream;
		loadStreamBytes (stream, holderChain (20000));
		FNewArchive reader (&stream, false);
		EXPECT_EQ (reader.readObject (nullptr), nullptr);
		EXPECT_EQ (reader.getResult (), FArchive::kStreamFailure);
	}
	{
		// The writer stores a holder holding itself as a reference to its own
		// length field.
		IPtr<ArcHolder> self = IPtr<ArcHolder>::adopt (new ArcHolder);
		self->child = IPtr<CmObject>::share (self.get ());
		FMemoryStream stream;
		{
			FNewArchive writer (&stream, true);
			ASSERT_TRUE (writer.writeObject (self.get ()));
		}
		self->child = IPtr<CmObject> ();
		stream.rewind ();
		FNewArchive reader (&stream, false);
		// The holder fails its load once its child is refused.
		EXPECT_EQ (reader.readObject (nullptr), nullptr);
		EXPECT_EQ (reader.getResult (), FArchive::kWrongClass);
	}
}

} // namespace

// Thousands of shared objects (the written table grows many times over):
// every second meeting is a back reference, the body lengths are patched in
// place in a memory stream and with seeks in a stream without a window, and
// both give the same bytes, which read back to the same objects.
TEST (FNewArchive, ManySharedObjectsAndPatchedLengthsInAnyStream)
{
	constexpr int kCount = 5000;
	std::vector<IPtr<ArcValue>> values;
	for (int i = 0; i < kCount; i++)
		values.push_back (makeValue (i, i % 2 == 0));
	auto writeAll = [&] (FStream& stream) {
		FNewArchive writer (&stream, true);
		for (int pass = 0; pass < 2; pass++)
			for (const auto& value : values)
				ASSERT_TRUE (writer.writeObject (value.get ()));
	};
	FMemoryStream memory;
	memory.byteOrder = kBigEndian;
	writeAll (memory);
	Buffer buffer;
	FBufferStream windowless (&buffer);
	windowless.byteOrder = kBigEndian;
	writeAll (windowless);
	ASSERT_EQ (windowless.tell (), memory.getSize ());
	EXPECT_EQ (std::memcmp (buffer.getAddress (), memory.getData (), (size_t)memory.getSize ()), 0);

	memory.rewind ();
	FNewArchive reader (&memory, false);
	std::vector<IPtr<CmObject>> first;
	for (int i = 0; i < kCount; i++)
		first.push_back (readValueOf (reader, i));
	for (int i = 0; i < kCount; i++)
	{
		IPtr<CmObject> again = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
		ASSERT_EQ (again.get (), first[i].get ()) << i;
	}
	EXPECT_EQ (reader.getResult (), 0);
}

// Objects met again while new ones keep coming (each new object followed by
// one written before, near or far back): every repeat is a reference to the
// first record, so reading gives the same object back.
TEST (FNewArchive, RepeatsAmongNewObjectsReferToTheFirstRecord)
{
	constexpr int kCount = 3000;
	std::vector<IPtr<ArcValue>> values;
	for (int i = 0; i < kCount; i++)
		values.push_back (makeValue (i));
	FMemoryStream memory;
	{
		FNewArchive writer (&memory, true);
		for (int i = 0; i < kCount; i++)
		{
			ASSERT_TRUE (writer.writeObject (values[i].get ()));
			ASSERT_TRUE (writer.writeObject (values[i / 2].get ()));
		}
	}
	memory.rewind ();
	FNewArchive reader (&memory, false);
	std::vector<IPtr<CmObject>> first;
	for (int i = 0; i < kCount; i++)
	{
		first.push_back (readValueOf (reader, i));
		IPtr<CmObject> again = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
		ASSERT_EQ (again.get (), first[i / 2].get ()) << i;
	}
	EXPECT_EQ (reader.getResult (), 0);
}

// Objects of classes created through different faces, mixed, come back
// whole and of their own classes, however many of each are read.
TEST (FNewArchive, ObjectsCreatedThroughAnInterfaceFaceReadBack)
{
	std::vector<IPtr<CmObject>> written;
	for (int32 i = 0; i < 40; i++)
	{
		if (i % 3 == 0)
		{
			auto faced = IPtr<ArcFaced>::adopt (new ArcFaced);
			faced->value = i;
			written.push_back (IPtr<CmObject> (faced));
		}
		else
			written.push_back (IPtr<CmObject> (makeValue (i, i % 3 == 1)));
	}
	FMemoryStream stream;
	{
		FNewArchive writer (&stream, true);
		for (const auto& object : written)
			ASSERT_TRUE (writer.writeObject (object.get ()));
	}
	stream.rewind ();
	FNewArchive reader (&stream, false);
	for (int32 i = 0; i < 40; i++)
	{
		auto object = IPtr<CmObject>::adopt (reader.readObject (nullptr));
		ASSERT_TRUE (object) << i;
		EXPECT_STREQ (object->getClassName (), written[i]->getClassName ()) << i;
		if (auto* faced = FCast<ArcFaced> (object.get ()))
			EXPECT_EQ (faced->facedValue (), i);
		else
			EXPECT_EQ (FCast<ArcValue> (object.get ())->value, i);
	}
	EXPECT_EQ (reader.getResult (), 0);
}

namespace {

// What a read gave: the object's class and value (or null), and the result
// and the hook's count of errors right after it.
std::string describeRead (CmObject* object, FNewArchive& reader, const RecordingHook& hook)
{
	std::string text = object ? object->getClassInfo ()->getClassName () : "null";
	if (auto* value = FCast<ArcValue> (object))
		text += " " + std::to_string (value->value);
	return text + " result " + std::to_string (reader.getResult ()) + " heard " + std::to_string (hook.heard.size ());
}

} // namespace

// A run of records read at once gives what reading them one by one gives,
// also where the run breaks: another class, a class entry of its own, a
// reference to an earlier object, an object of a class not asked for, a
// null, damaged records, and the end of the stream.
TEST (FNewArchive, ARunOfRecordsReadsAsRecordByRecord)
{
	FMemoryStream written;
	written.byteOrder = kBigEndian;
	std::vector<IPtr<CmObject>> objects;
	for (int32 value : {1, 2, 3})
		objects.push_back (IPtr<CmObject>::share (makeValue (value).get ()));
	objects.push_back (IPtr<CmObject>::share (makeValue (4, false).get ())); // an ArcValue among ArcLeafs
	objects.push_back (IPtr<CmObject>::share (makeValue (5).get ()));
	objects.push_back (objects[0]); // shared: a reference to the first
	objects.push_back (IPtr<CmObject>::adopt (new ArcHolder));
	objects.push_back (IPtr<CmObject>::share (makeValue (6).get ()));
	objects.push_back (nullptr);
	objects.push_back (IPtr<CmObject>::share (makeValue (7).get ()));
	objects.push_back (IPtr<CmObject>::share (makeValue (8).get ()));
	{
		FNewArchive writer (&written, true);
		for (const IPtr<CmObject>& object : objects)
			ASSERT_TRUE (writer.writeObject (object.get ()));
	}
	const Bytes prefix (written.getData (), written.getData () + written.getSize ());
	// ArcLeaf's class entry: the first -1 tag (after ArcValue's and
	// CmObject's -2 entries).
	const Bytes entryTag = be32 (-1);
	const auto entry = std::search (prefix.begin (), prefix.end (), entryTag.begin (), entryTag.end ());
	ASSERT_NE (entry, prefix.end ());
	const Bytes leaf = be32 ((int32)(0x80000000u | (uint32)(entry - prefix.begin ())));
	const Bytes next = join ({leaf, be32 (4), be32 (99)});
	struct Case
	{
		const char* name;
		Bytes tail;
	};
	const Case cases[] = {
	    {"sound", {}},
	    {"negative length", join ({leaf, be32 (-4), be32 (44)})},
	    {"body shorter than its length", join ({leaf, be32 (8), be32 (44), be32 (45)})},
	    {"body longer than its length", join ({leaf, be32 (2), be32 (44)})},
	    {"reference to nothing", be32 (3)},
	    {"load fails", join ({be32 (-1), counted ("ArcBroken"), be16 (0), be32 (2), be16 (0)})},
	    {"unknown class", join ({be32 (-1), counted ("ArcNone"), be16 (0), be32 (4), be32 (44)})},
	    {"record cut", join ({leaf, be16 (0)})},
	};
	constexpr int32 kRecords = 15; // past the end of every stream
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		const Bytes bytes = join ({prefix, c.tail, next});
		std::vector<std::string> one, run;
		std::vector<std::string> heardOne, heardRun;
		{
			FMemoryStream stream;
			loadStreamBytes (stream, bytes);
			RecordingHook hook;
			FNewArchive reader (&stream, false, &hook);
			for (int32 i = 0; i < kRecords; i++)
			{
				IPtr<CmObject> object = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
				one.push_back (describeRead (object.get (), reader, hook));
			}
			heardOne = hook.heard;
		}
		{
			FMemoryStream stream;
			loadStreamBytes (stream, bytes);
			RecordingHook hook;
			FNewArchive reader (&stream, false, &hook);
			struct Context
			{
				FNewArchive& reader;
				RecordingHook& hook;
				std::vector<std::string>& run;
			} context {reader, hook, run};
			const int32 handed = reader.readObjects (
			    "ArcValue", kRecords,
			    [] (void* into, CmObject* object) {
				    auto& to = *static_cast<Context*> (into);
				    const IPtr<CmObject> held = IPtr<CmObject>::adopt (object);
				    to.run.push_back (describeRead (object, to.reader, to.hook));
				    return true;
			    },
			    &context);
			EXPECT_EQ (kRecords, handed);
			heardRun = hook.heard;
		}
		EXPECT_EQ (one, run);
		EXPECT_EQ (heardOne, heardRun);
	}

	// A take that answers false ends the run after its record: the next
	// read goes on from there.
	FMemoryStream stream;
	loadStreamBytes (stream, prefix);
	FNewArchive reader (&stream, false);
	int32 seen = 0;
	EXPECT_EQ (2, reader.readObjects (
	                  "ArcValue", kRecords,
	                  [] (void* into, CmObject* object) {
		                  const IPtr<CmObject> held = IPtr<CmObject>::adopt (object);
		                  return ++*static_cast<int32*> (into) < 2;
	                  },
	                  &seen));
	readValueOf (reader, 3);
}

namespace {

// Holds the values it reads in one run as a list node holds its events:
// their keeper (FArchive::readKeptObjects). Its stored form: the count, the
// values, then the place of one to let go of at the end of its load (-1
// none) and whether the load then fails.
class ArcKeeper : public CmObject
{
public:
	DECLARE_CMCLASS (ArcKeeper, CmObject)
	~ArcKeeper () override
	{
		for (CmObject* object : kept)
			object->release ();
	}
	std::vector<CmObject*> kept;
	int32 letGo = -1;
	int32 fails = 0;
	bool store (FArchive& archive) override
	{
		FStream* s = archive.getStream ();
		if (!s->writeInt32 ((int32)kept.size ()))
			return false;
		for (CmObject* object : kept)
			if (!archive.writeObject (object))
				return false;
		return s->writeInt32 (letGo) && s->writeInt32 (fails);
	}
	bool load (FArchive& archive) override
	{
		FStream* s = archive.getStream ();
		int32 count = 0;
		if (!s->readInt32 (count))
			return false;
		archive.readKeptObjects (
		    "ArcValue", count,
		    [] (void* keeper, CmObject* object) {
			    if (object)
				    static_cast<ArcKeeper*> (keeper)->kept.push_back (object);
			    return true;
		    },
		    this, this,
		    [] (CmObject* keeper, FArchive::KeptObject visit, void* context) {
			    for (CmObject* object : static_cast<ArcKeeper*> (keeper)->kept)
				    visit (context, object);
		    });
		if (!s->readInt32 (letGo) || !s->readInt32 (fails))
			return false;
		if (letGo >= 0 && letGo < (int32)kept.size ())
		{
			kept[(size_t)letGo]->release ();
			kept.erase (kept.begin () + letGo);
		}
		return fails == 0;
	}
};
MetaClass ArcKeeper::metaClass ("ArcKeeper", [] () -> FUnknown* { return new ArcKeeper; }, nullptr,
                                &CmObject::metaClass, 1);

uint32 referencesOn (CmObject* object)
{
	uint32 count = object->addRef ();
	object->release ();
	return count - 1;
}

} // namespace

// A keeper's run leaves the archive without a reference on the objects it
// keeps (the first two of the run, read on their own while the class entry
// is new, excepted). Whatever reaches
// one of them again finds it safely: a later reference to it, a deferred
// release, the keeper letting go of one (a reference to it then gives null
// and -99) or failing its load (what it kept stays readable by reference
// until the archive ends). Every count comes out even (the sanitizer build
// reports any object freed early or never).
TEST (FNewArchive, AKeepersRunLendsItsObjectsSafely)
{
	struct Case
	{
		const char* name;
		int32 letGo;
		int32 fails;
		bool referToKept;   // a reference to the third value follows the keeper
		bool deferRelease;  // the third value handed back to the archive
		const char* third;  // what the reference reads
	};
	const Case cases[] = {
	    {"kept", -1, 0, true, false, "ArcLeaf 3"},
	    {"let go", 2, 0, true, false, "null"},
	    {"keeper fails", -1, 1, true, false, "ArcLeaf 3"},
	    {"deferred release", -1, 0, false, true, ""},
	    {"nothing reaches them", -1, 0, false, false, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.name);
		FMemoryStream stream;
		stream.byteOrder = kBigEndian;
		{
			auto keeper = IPtr<ArcKeeper>::adopt (new ArcKeeper);
			for (int32 value : {1, 2, 3, 4})
				keeper->kept.push_back (makeValue (value).detach ());
			keeper->letGo = c.letGo;
			keeper->fails = c.fails;
			FNewArchive writer (&stream, true);
			ASSERT_TRUE (writer.writeObject (keeper.get ()));
			if (c.referToKept)
			{
				ASSERT_TRUE (writer.writeObject (keeper->kept[2]));
			}
		}
		stream.rewind ();
		RecordingHook hook;
		IPtr<CmObject> third;
		IPtr<CmObject> keeperRead;
		CmObject* lastKept = nullptr;
		{
			FNewArchive reader (&stream, false, &hook);
			keeperRead = IPtr<CmObject>::adopt (reader.readObject ("ArcKeeper"));
			auto* keeper = FCast<ArcKeeper> (keeperRead.get ());
			EXPECT_EQ (keeper == nullptr, c.fails != 0);
			if (keeper)
			{
				ASSERT_EQ (keeper->kept.size (), c.letGo >= 0 ? 3u : 4u);
				lastKept = keeper->kept.back ();
				// Only the keeper holds the last value read in the run.
				EXPECT_EQ (referencesOn (lastKept), 1u);
			}
			if (c.referToKept)
			{
				third = IPtr<CmObject>::adopt (reader.readObject ("ArcValue"));
				EXPECT_EQ (describeRead (third.get (), reader, hook).substr (0, std::strlen (c.third)), c.third);
				if (lastKept) // held by the archive since the reference
				{
					EXPECT_EQ (referencesOn (lastKept), 2u);
				}
			}
			if (c.deferRelease)
			{
				CmObject* value = keeper->kept[2];
				value->addRef ();
				keeper->kept.erase (keeper->kept.begin () + 2); // its reference goes to the archive
				EXPECT_TRUE (reader.deferRelease (value));
				value->release ();
				EXPECT_EQ (referencesOn (value), 2u); // the archive releases it twice at its end
			}
		}
		if (lastKept)
		{
			EXPECT_EQ (referencesOn (lastKept), 1u);
		}
		if (third)
		{
			EXPECT_EQ (referencesOn (third.get ()), c.fails ? 1u : 2u);
		}
	}
}
