#include "storage/fattributewriter.h"

#include "core/iptr.h"
#include "objects/cmuid.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "vdtest/onewaystream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

/** An object whose attribute form is two entries. */
struct TwoEntryObject : CmObject
{
	bool storeAttributes (FAttributes& set) override
	{
		set.setInt ("Left", 1);
		set.setFloat ("Right", 0.5);
		return true;
	}
};

/** An object whose attribute form fails. */
struct FailingStoreObject : CmObject
{
	bool storeAttributes (FAttributes&) override { return false; }
};

std::vector<uint8> writtenBytesOf (FMemoryStream& stream)
{
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

/** A set of every kind the writer writes, as a tree. */
IPtr<FAttributes> treeOfEveryKind ()
{
	auto set = adoptPtr (new FAttributes);
	set->setInt ("Count", -7);
	set->setFloat ("Level", -6.02);
	set->setText8 ("Short", "abc");
	set->setText8 ("Long", "a text longer than the thirty-two bytes of a short one");
	set->setText8 ("Empty", "");
	set->setText16 ("Plain16", u"plain");
	set->setText16 ("Wide", u"\u00e9l\u00e8ve \u266a");
	auto nested = adoptPtr (new FAttributes);
	nested->setInt ("Inner", 3);
	set->setObject ("Nested", nested.detach (), true);
	set->setObject ("Hollow", new FAttributes, true);
	auto first = adoptPtr (new FAttributes);
	first->setInt ("Item", 1);
	set->addSubAttributes ("Items", first.detach ());
	set->addSubAttributes ("Items", new FAttributes);
	set->addInt ("Types", 1);
	set->addInt ("Types", 2);
	set->addString8 ("Paths", "a/b");
	set->addString8 ("Paths", "c\xC3\xA9");
	auto made = adoptPtr (new FAttributes);
	made->setText8 ("Made", "as a tree");
	set->setObject ("Tree", made.detach (), true);
	TwoEntryObject pair;
	set->storeObject ("Object", &pair);
	// Object values: records of their class, numbered within the write (a
	// key repeated), a byte block, a set.
	set->setObject ("Uid", new CmUID (1, 2, 3, 4), true);
	set->appendObjectEntry ("Uids", new CmUID (5, 6, 7, 8), true);
	set->appendObjectEntry ("Uids", new CmUID (9, 10, 11, 12), true);
	auto* block = new FMemoryStream;
	block->writeBytes ("bytes", 5);
	set->setObject ("Block", block, true);
	auto held = adoptPtr (new FAttributes);
	held->setInt ("Held", 4);
	set->setObject ("HeldSet", held.detach (), true);
	set->setObject ("Record", new TwoEntryObject, true);
	set->setInt ("Spliced", 9);
	set->setInt ("Last", 0);
	return set;
}

/** The same set through the writer. */
bool writeEveryKind (FAttributeWriter& writer)
{
	writer.beginSet ();
	writer.putInt ("Count", -7);
	writer.putFloat ("Level", -6.02);
	writer.putText8 ("Short", "abc");
	writer.putText8 ("Long", "a text longer than the thirty-two bytes of a short one");
	writer.putText8 ("Empty", "");
	writer.putText16 ("Plain16", u"plain");
	writer.putText16 ("Wide", u"\u00e9l\u00e8ve \u266a");
	writer.beginSetEntry ("Nested");
	writer.putInt ("Inner", 3);
	writer.end ();
	writer.beginSetEntry ("Hollow");
	writer.end ();
	writer.beginSetList ("Items");
	writer.beginSet ();
	writer.putInt ("Item", 1);
	writer.end ();
	writer.beginSet ();
	writer.end ();
	writer.end ();
	const int64 types[] = {1, 2};
	writer.putIntList ("Types", types, 2);
	String wide ("c\xC3\xA9");
	wide.toWideString ();
	const char16* paths[] = {u"a/b", wide.text16 ()};
	writer.putText16List ("Paths", paths, 2);
	FAttributes made;
	made.setText8 ("Made", "as a tree");
	bool written = writer.putSet ("Tree", made);
	TwoEntryObject pair;
	written &= writer.putObject ("Object", pair);
	FailingStoreObject broken;
	written &= !writer.putObject ("FailingStoreObject", broken); // nothing written, as storeObject
	for (auto [key, object] : {std::pair<const char8*, CmObject*> {"Uid", new CmUID (1, 2, 3, 4)},
	                           {"Uids", new CmUID (5, 6, 7, 8)}, {"Uids", new CmUID (9, 10, 11, 12)}})
	{
		// The write holds a record's object until it ends.
		written &= writer.putObjectValue (key, *object);
		object->release ();
	}
	auto block = adoptPtr (new FMemoryStream);
	block->writeBytes ("bytes", 5);
	written &= writer.putObjectValue ("Block", *block);
	FAttributes held;
	held.setInt ("Held", 4);
	written &= writer.putObjectValue ("HeldSet", held);
	// A record whose attributes its owner writes: the bytes of its set's;
	// the same object a second time is no new record.
	auto record = adoptPtr (new TwoEntryObject);
	written &= writer.beginRecord ("Record", *record);
	writer.putInt ("Left", 1);
	writer.putFloat ("Right", 0.5);
	writer.end ();
	written &= !writer.beginRecord ("Record", *record);
	FAttributes spliced;
	spliced.setInt ("Spliced", 9);
	spliced.setInt ("Last", 0);
	written &= writer.putEntries (spliced);
	writer.end ();
	return written;
}

/** An object whose attribute form holds an object the archive writes as an
 * instance of its class (numbered within the write). */
struct HoldingObject : CmObject
{
	bool storeAttributes (FAttributes& set) override
	{
		set.setObject ("Id", new CmUID (1, 2, 3, 4), true);
		return true;
	}
};

/** A set its owner writes itself: the holding object, then a set of the
 * same kind made as a tree. */
struct HoldingStandIn : FStreamedSet
{
	HoldingObject held;
	bool writeEntries (FAttributeWriter& writer) override
	{
		FAttributes made;
		held.storeAttributes (made);
		return writer.putObject ("Held", held) && writer.putSet ("Made", made);
	}
	bool storeAttributes (FAttributes& set) override
	{
		set.storeObject ("Held", &held);
		auto made = adoptPtr (new FAttributes);
		held.storeAttributes (*made);
		set.setObject ("Made", made.detach (), true);
		return true;
	}
};

} // namespace

// The objects of a set written straight inside a larger write are numbered
// on from those the write wrote before (as in the write of the whole tree),
// never from 1 again: the bytes are those of the tree, and each record keeps
// a number of its own.
TEST (AttributeWriter, ObjectsOfAStreamedSetAreNumberedOnWithinTheWrite)
{
	const auto bytesOf = [] (bool streamed) {
		auto top = adoptPtr (new FAttributes);
		top->setObject ("Before", new CmUID (5, 6, 7, 8), true);
		auto stand = adoptPtr (new HoldingStandIn);
		if (streamed)
			top->setObject ("State", stand.detach (), true);
		else
		{
			auto tree = adoptPtr (new FAttributes);
			stand->storeAttributes (*tree);
			top->setObject ("State", tree.detach (), true);
		}
		auto stream = adoptPtr (new FMemoryStream);
		EXPECT_TRUE (FBinArchive::writeSetTo (stream.get (), *top));
		return writtenBytesOf (*stream);
	};
	const std::vector<uint8> streamed = bytesOf (true);
	EXPECT_EQ (streamed, bytesOf (false));
	// Three records, numbered 1, 2 and 3 after their class name.
	const std::string name ("CmUID");
	std::vector<uint64> numbers;
	for (size_t at = 0; at + name.size () + 9 <= streamed.size (); at++)
		if (std::equal (name.begin (), name.end (), streamed.begin () + ptrdiff_t (at)) && streamed[at + name.size ()] == 0)
		{
			uint64 number = 0;
			std::memcpy (&number, streamed.data () + at + name.size () + 1, 8);
			numbers.push_back (number);
		}
	EXPECT_EQ (numbers, (std::vector<uint64> {1, 2, 3}));
}

// What the writer puts entry by entry is byte for byte what the set of the
// same entries writes, in either byte order.
TEST (AttributeWriter, EveryKindWritesTheBytesOfTheSameSet)
{
	for (int32 order : {kLittleEndian, kBigEndian})
	{
		auto viaSet = adoptPtr (new FMemoryStream);
		viaSet->byteOrder = order;
		IPtr<FAttributes> tree = treeOfEveryKind ();
		ASSERT_TRUE (FBinArchive::writeSetTo (viaSet.get (), *tree));

		auto viaWriter = adoptPtr (new FMemoryStream);
		viaWriter->byteOrder = order;
		FAttributeWriter writer (*viaWriter);
		EXPECT_TRUE (writeEveryKind (writer));
		EXPECT_TRUE (writer.isComplete ());
		EXPECT_EQ (writtenBytesOf (*viaWriter), writtenBytesOf (*viaSet)) << order;

		// And it reads back as that set.
		viaWriter->rewind ();
		auto back = adoptPtr (new FAttributes);
		FBinArchive reader (viaWriter.get (), FBinArchive::kRead, nullptr);
		ASSERT_TRUE (reader.readTopLevelSet (*back));
		int64 last = -1;
		EXPECT_TRUE (back->getInt64 ("Last", last));
		EXPECT_EQ (last, 0);
		EXPECT_EQ (back->countList ("Items"), 2);
		EXPECT_NE (back->getSubAttributes ("Object"), nullptr);
		EXPECT_EQ (String (back->getValueText16 ("Wide")), String (u"\u00e9l\u00e8ve \u266a"));
	}
}

// A write that cannot be whole says so: a stream that takes no more, one
// that cannot go back to a set's count, a set left open or one ended twice.
TEST (AttributeWriter, AnIncompleteWriteIsToldAsSuch)
{
	{
		vdtest::OneWayStream full ({}, 10);
		FAttributeWriter writer (full);
		writeEveryKind (writer);
		EXPECT_FALSE (writer.isComplete ()) << "the stream took no more";
	}
	{
		vdtest::OneWayStream pipe;
		FAttributeWriter writer (pipe);
		writer.beginSet ();
		writer.putInt ("Count", 1);
		writer.end ();
		EXPECT_FALSE (writer.isComplete ()) << "no way back to the count";
	}
	{
		auto bytes = adoptPtr (new FMemoryStream);
		FAttributeWriter open (*bytes);
		open.beginSet ();
		EXPECT_FALSE (open.isComplete ()) << "a set left open";
		FAttributeWriter twice (*bytes);
		twice.end ();
		EXPECT_FALSE (twice.isComplete ()) << "an end without a set";
	}
}
