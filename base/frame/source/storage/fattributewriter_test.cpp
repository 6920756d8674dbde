#include "storage/fattributewriter.h"

#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "vdtest/onewaystream.h"

#include <gtest/gtest.h>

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
	FAttributes spliced;
	spliced.setInt ("Spliced", 9);
	spliced.setInt ("Last", 0);
	written &= writer.putEntries (spliced);
	writer.end ();
	return written;
}

} // namespace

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
