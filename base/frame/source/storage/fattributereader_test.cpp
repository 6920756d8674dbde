// The binary attribute form read straight from bytes: what the reader hands
// out, where it gives way to the tree, crafted and cut bytes, and sets kept as
// their bytes by a read and written back.
#include "storage/fattributereader.h"

#include "components/fattributevalue.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fattrlist.h"
#include "storage/fattributewriter.h"
#include "storage/fbinarchive.h"
#include "storage/fmemorystream.h"
#include "storage/fxmlarchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/** An object the archive writes as an instance of its class. */
class ReaderTestObject : public CmObject
{
public:
	DECLARE_CMCLASS (ReaderTestObject, CmObject)
	bool storeAttributes (FAttributes& set) override
	{
		set.setInt ("N", 1);
		return true;
	}
};
DEFINE_FCLASS (ReaderTestObject, &CmObject::metaClass, 0);

namespace {

std::vector<uint8> readerBytesOf (FMemoryStream& stream)
{
	return std::vector<uint8> (stream.getData (), stream.getData () + stream.getSize ());
}

/** The set in the binary form, in the byte order. */
std::vector<uint8> readerWrittenSet (FAttributes& set, int16 order)
{
	auto stream = adoptPtr (new FMemoryStream);
	stream->byteOrder = order;
	EXPECT_TRUE (FBinArchive::writeSetTo (stream.get (), set));
	return readerBytesOf (*stream);
}

bool readerSwapsFor (int16 order)
{
	FMemoryStream probe;
	probe.byteOrder = order;
	return probe.swapsBytes ();
}

/** A set of every plain form. */
IPtr<FAttributes> readerEveryForm ()
{
	auto set = adoptPtr (new FAttributes);
	set->setInt ("Number", -7);
	set->setFloat ("Real", 0.25);
	set->setString ("Narrow", String ("eight bits"));
	set->setString ("Wide", String (u"f\u00fcnf"));
	auto nested = adoptPtr (new FAttributes);
	nested->setInt ("Inner", 3);
	set->setObject ("Nested", nested.detach (), true);
	for (int32 i = 0; i < 2; i++)
	{
		auto item = adoptPtr (new FAttributes);
		item->setInt ("Item", i);
		set->addSubAttributes ("Items", item.detach ());
	}
	set->addInt ("Numbers", 1);
	set->addInt ("Numbers", 2);
	set->addString ("Texts", u"a\u00e9");
	const uint8 block[3] = {1, 2, 3};
	set->setBinary ("Block", block, 3, true);
	set->setInt ("Last", 9);
	return set;
}

} // namespace

// The reader hands out the entries of what the archive writes, in both byte
// orders: names, numbers and texts as stored, nested sets and lists passed
// or entered, the set's length found whole.
TEST (AttributeReader, readsEveryPlainFormInBothOrders)
{
	IPtr<FAttributes> set = readerEveryForm ();
	for (int16 order : {int16 (kLittleEndian), int16 (kBigEndian)})
	{
		const std::vector<uint8> bytes = readerWrittenSet (*set, order);
		const bool swap = readerSwapsFor (order);
		EXPECT_EQ (FAttributeReader::plainSetLength (bytes.data (), int64 (bytes.size ()), swap), int64 (bytes.size ()));

		FAttributeReader reader (bytes.data (), int64 (bytes.size ()), swap);
		int32 count = 0;
		ASSERT_TRUE (reader.beginSet (count));
		std::vector<std::string> names;
		FAttributeReader::Entry entry;
		for (int32 i = 0; i < count; i++)
		{
			ASSERT_TRUE (reader.next (entry)) << i;
			names.emplace_back (entry.name);
			if (entry.is ("Number"))
			{
				EXPECT_EQ (entry.integer, -7);
			}
			else if (entry.is ("Real"))
			{
				EXPECT_EQ (entry.real, 0.25);
			}
			else if (entry.is ("Narrow"))
			{
				EXPECT_EQ (std::string (entry.text, size_t (entry.textLength)), "eight bits");
				EXPECT_FALSE (entry.wide);
			}
			else if (entry.is ("Wide"))
			{
				EXPECT_TRUE (entry.wide);
				EXPECT_EQ (std::string (entry.text, size_t (entry.textLength)), "f\xc3\xbcnf");
			}
			else if (entry.is ("Nested"))
			{
				ASSERT_EQ (entry.subkind, FAttributeReader::kSet);
				int32 inner = 0;
				ASSERT_TRUE (reader.beginSet (inner));
				ASSERT_EQ (inner, 1);
				ASSERT_TRUE (reader.next (entry));
				EXPECT_TRUE (entry.is ("Inner"));
				EXPECT_EQ (entry.integer, 3);
				continue;
			}
			else if (entry.is ("Items"))
			{
				EXPECT_EQ (entry.count, 2);
			}
			else if (entry.is ("Last"))
			{
				EXPECT_EQ (entry.integer, 9);
			}
			ASSERT_TRUE (reader.skipRest (entry)) << entry.name;
		}
		EXPECT_EQ (names, (std::vector<std::string> {"Number", "Real", "Narrow", "Wide", "Nested", "Items", "Numbers",
		                                             "Texts", "Block", "Last"}));
		EXPECT_EQ (reader.position (), int64 (bytes.size ()));
		EXPECT_FALSE (reader.unusual ());

		// The same set as a tree, from the bytes.
		FAttributeReader again (bytes.data (), int64 (bytes.size ()), swap);
		auto tree = adoptPtr (new FAttributes);
		ASSERT_TRUE (again.readSetTree (*tree));
		EXPECT_EQ (again.position (), int64 (bytes.size ()));
		EXPECT_EQ (readerWrittenSet (*tree, order), bytes);
	}
}

// What only the tree reads makes the reader give way (unusual, not failed);
// bytes cut anywhere, counts past the bytes and sets nested without end fail
// without a read past the bytes (each cut is a copy of exactly that length).
TEST (AttributeReader, givesWayToTheTreeAndNeverReadsPastTheBytes)
{
	// An object written as an instance of its class, an unknown kind, a
	// 16-bit text that is no UTF-8.
	{
		// Objects' records are passed (and told), and references to them.
		auto set = adoptPtr (new FAttributes);
		auto* object = new ReaderTestObject;
		set->setObject ("Object", object, true);
		std::vector<uint8> bytes = readerWrittenSet (*set, kLittleEndian);
		bool instances = false, references = false;
		EXPECT_EQ (FAttributeReader::plainSetLength (bytes.data (), int64 (bytes.size ()), false, &instances, &references),
		           int64 (bytes.size ()));
		EXPECT_TRUE (instances);
		EXPECT_FALSE (references);
		set->setObject ("Again", sharePtr (object).detach (), true);
		bytes = readerWrittenSet (*set, kLittleEndian);
		EXPECT_EQ (FAttributeReader::plainSetLength (bytes.data (), int64 (bytes.size ()), false, &instances, &references),
		           int64 (bytes.size ()));
		EXPECT_TRUE (references);
	}
	const auto entryBytes = [] (uint16 kind, std::vector<uint8> payload) {
		std::vector<uint8> bytes {1, 0, 0, 0, 2, 0, 0, 0, 'k', 0};
		bytes.push_back (uint8 (kind));
		bytes.push_back (uint8 (kind >> 8));
		bytes.insert (bytes.end (), payload.begin (), payload.end ());
		return bytes;
	};
	const std::vector<uint8> unknownKind = entryBytes (0x10, {0, 0, 0, 0, 0, 0, 0, 0});
	const std::vector<uint8> instance = entryBytes (FAttributeValue::kObject, {1, 0, 0, 0, 0, 0}); // the archive's objects
	const std::vector<uint8> badUtf8 = entryBytes (FAttributeValue::kText, {6, 0, 0, 0, 0xC0, 0x80, 0, 0xEF, 0xBB, 0xBF});
	for (const std::vector<uint8>* bytes : {&unknownKind, &instance, &badUtf8})
	{
		EXPECT_EQ (FAttributeReader::plainSetLength (bytes->data (), int64 (bytes->size ()), false), -1);
		FAttributeReader reader (bytes->data (), int64 (bytes->size ()), false);
		EXPECT_FALSE (reader.skipSet ());
		EXPECT_TRUE (reader.unusual ());
		EXPECT_FALSE (reader.failed ());
	}

	IPtr<FAttributes> set = readerEveryForm ();
	const std::vector<uint8> whole = readerWrittenSet (*set, kLittleEndian);
	for (size_t cut = 0; cut < whole.size (); cut++)
	{
		auto* shorter = new uint8[cut ? cut : 1];
		std::copy (whole.begin (), whole.begin () + ptrdiff_t (cut), shorter);
		EXPECT_EQ (FAttributeReader::plainSetLength (shorter, int64 (cut), false), -1) << cut;
		FAttributeReader reader (shorter, int64 (cut), false);
		auto tree = adoptPtr (new FAttributes);
		EXPECT_FALSE (reader.readSetTree (*tree)) << cut;
		delete[] shorter;
	}

	// A count past the bytes, and sets inside sets deeper than the archive
	// reads.
	const std::vector<uint8> hugeCount {0xFF, 0xFF, 0xFF, 0x7F, 0};
	EXPECT_EQ (FAttributeReader::plainSetLength (hugeCount.data (), int64 (hugeCount.size ()), false), -1);
	std::vector<uint8> deep;
	for (int32 i = 0; i < FAttributeReader::kMaxDepth + 10; i++)
	{
		const std::vector<uint8> head = entryBytes (FAttributeValue::kObject, {6, 0});
		deep.insert (deep.end (), head.begin (), head.end ());
	}
	deep.insert (deep.end (), {0, 0, 0, 0});
	FAttributeReader reader (deep.data (), int64 (deep.size ()), false);
	EXPECT_FALSE (reader.skipSet ());
	EXPECT_TRUE (reader.failed ());
}

// A read under a scope keeps the nested sets it names as their bytes (when
// plain); anyone asking for such a set gets its tree in its place, and the
// bytes are written back as they were into the same byte order, as their
// tree into the other and into the XML form. The scope serves one read.
TEST (AttributeReader, aScopeKeepsNamedSetsAsTheirBytes)
{
	auto devices = adoptPtr (new FAttributes);
	devices->setObject ("Kept", readerEveryForm ().detach (), true);
	devices->setObject ("Other", readerEveryForm ().detach (), true);
	auto withObject = adoptPtr (new FAttributes);
	auto* shared = new ReaderTestObject;
	withObject->setObject ("Instance", shared, true);
	withObject->setObject ("Again", sharePtr (shared).detach (), true);
	devices->setObject ("Shared", withObject.detach (), true);
	auto withRecord = adoptPtr (new FAttributes);
	withRecord->setObject ("Instance", new ReaderTestObject, true);
	devices->setObject ("Records", withRecord.detach (), true);
	for (int16 order : {int16 (kLittleEndian), int16 (kBigEndian)})
	{
		const std::vector<uint8> bytes = readerWrittenSet (*devices, order);
		auto stream = adoptPtr (new FMemoryStream);
		stream->byteOrder = order;
		stream->writeRaw (bytes.data (), int64 (bytes.size ()));
		stream->rewind ();
		auto back = adoptPtr (new FAttributes);
		const std::vector<const char8*> names {"Kept", "Shared", "Records"};
		{
			FBinarySetScope keep (names);
			FBinArchive reader (stream.get (), FBinArchive::kRead, nullptr);
			ASSERT_TRUE (reader.readTopLevelSet (*back));
			EXPECT_EQ (FBinarySetScope::claim (), nullptr) << "used by that read";
		}
		ASSERT_NE (back->findEntry ("Kept"), nullptr);
		EXPECT_NE (FCast<FBinarySet> (back->findEntry ("Kept")->getObjectValue ()), nullptr);
		EXPECT_EQ (FCast<FBinarySet> (back->findEntry ("Other")->getObjectValue ()), nullptr) << "not named";
		EXPECT_EQ (FCast<FBinarySet> (back->findEntry ("Shared")->getObjectValue ()), nullptr) << "holds a reference";
		EXPECT_EQ (FCast<FBinarySet> (back->findEntry ("Records")->getObjectValue ()), nullptr)
		    << "records, and a reference elsewhere in the read: a tree after all";

		// Written back: the same bytes.
		EXPECT_EQ (readerWrittenSet (*back, order), bytes);
		const int16 other = order == kLittleEndian ? kBigEndian : kLittleEndian;
		EXPECT_EQ (readerWrittenSet (*back, other), readerWrittenSet (*devices, other));

		auto xml = adoptPtr (new FMemoryStream);
		{
			FXmlArchive writer (xml.get (), FXmlArchive::kWrite);
			ASSERT_TRUE (writer.writeSet ("Devices", *back));
		}
		xml->rewind ();
		auto fromXml = adoptPtr (new FAttributes);
		{
			FXmlArchive reader (xml.get (), FXmlArchive::kRead);
			ASSERT_TRUE (reader.readSet ("Devices", *fromXml));
		}
		ASSERT_NE (fromXml->getSubAttributes ("Kept"), nullptr);
		EXPECT_EQ (fromXml->getSubAttributes ("Kept")->getInt64Value ("Last"), 9);

		// Asked for as a set: the tree takes the bytes' place.
		FAttributes* kept = back->getSubAttributes ("Kept");
		ASSERT_NE (kept, nullptr);
		EXPECT_EQ (kept->getInt64Value ("Number"), -7);
		EXPECT_EQ (back->getSubAttributes ("Kept"), kept);
		EXPECT_EQ (readerWrittenSet (*back, order), bytes);
	}
}

// A kept set's record that a reference elsewhere in the read names: the set
// is read as a tree after all, and the reference finds its object.
TEST (AttributeReader, aReferenceIntoAKeptSetFindsItsObject)
{
	auto devices = adoptPtr (new FAttributes);
	auto* object = new ReaderTestObject;
	auto kept = adoptPtr (new FAttributes);
	kept->setObject ("Instance", object, true);
	devices->setObject ("Kept", kept.detach (), true);
	devices->setObject ("Outer", sharePtr (object).detach (), true);
	const std::vector<uint8> bytes = readerWrittenSet (*devices, kLittleEndian);
	auto stream = adoptPtr (new FMemoryStream);
	stream->writeRaw (bytes.data (), int64 (bytes.size ()));
	stream->rewind ();
	auto back = adoptPtr (new FAttributes);
	const std::vector<const char8*> names {"Kept"};
	{
		FBinarySetScope keep (names);
		FBinArchive reader (stream.get (), FBinArchive::kRead, nullptr);
		ASSERT_TRUE (reader.readTopLevelSet (*back));
	}
	ASSERT_NE (back->findEntry ("Kept"), nullptr);
	EXPECT_EQ (FCast<FBinarySet> (back->findEntry ("Kept")->getObjectValue ()), nullptr);
	FAttributes* tree = back->getSubAttributes ("Kept");
	ASSERT_NE (tree, nullptr);
	ASSERT_NE (tree->findEntry ("Instance"), nullptr);
	CmObject* inner = tree->findEntry ("Instance")->getObjectValue ();
	auto* outer = FCast<FXmlReference> (back->findEntry ("Outer")->getObjectValue ());
	ASSERT_NE (inner, nullptr);
	ASSERT_NE (outer, nullptr);
	EXPECT_EQ (outer->getTarget (), inner);
	EXPECT_EQ (readerWrittenSet (*back, kLittleEndian), bytes);

	// Without the reference the set stays kept, and is written back through
	// its tree (its records numbered by the write).
	devices->removeAttribute ("Outer");
	const std::vector<uint8> alone = readerWrittenSet (*devices, kLittleEndian);
	auto again = adoptPtr (new FMemoryStream);
	again->writeRaw (alone.data (), int64 (alone.size ()));
	again->rewind ();
	auto kept2 = adoptPtr (new FAttributes);
	{
		FBinarySetScope keep (names);
		FBinArchive reader (again.get (), FBinArchive::kRead, nullptr);
		ASSERT_TRUE (reader.readTopLevelSet (*kept2));
	}
	EXPECT_NE (FCast<FBinarySet> (kept2->findEntry ("Kept")->getObjectValue ()), nullptr);
	EXPECT_EQ (readerWrittenSet (*kept2, kLittleEndian), alone);
}

// The spans the whole set's check records are those a plain pass finds (each
// set's end, its records and references), and a reader that knows them ends
// every skip where one that walks the entries does, telling the same.
TEST (AttributeReader, theCheckedSpansPassSetsAsAWalkDoes)
{
	auto set = adoptPtr (new FAttributes);
	IPtr<FAttributes> every = readerEveryForm ();
	set->setObject ("Every", every.detach (), true);
	auto* object = new ReaderTestObject;
	auto holder = adoptPtr (new FAttributes);
	holder->setObject ("Object", object, true);
	holder->setString ("Padding", String ("text enough to make the set a long one"));
	set->setObject ("Holder", holder.detach (), true);
	auto again = adoptPtr (new FAttributes);
	again->setObject ("Again", sharePtr (object).detach (), true);
	again->setString ("Padding", String ("text enough to make the set a long one"));
	set->setObject ("Referring", again.detach (), true);
	for (int32 i = 0; i < 3; i++)
		set->addSubAttributes ("List", readerEveryForm ().detach ());
	set->setInt ("Last", 1);

	for (int16 order : {int16 (kLittleEndian), int16 (kBigEndian)})
	{
		const std::vector<uint8> bytes = readerWrittenSet (*set, order);
		const bool swap = readerSwapsFor (order);
		FAttributeReader::SetSpans spans;
		ASSERT_EQ (FAttributeReader::plainSetLength (bytes.data (), int64 (bytes.size ()), swap, nullptr, nullptr, &spans),
		           int64 (bytes.size ()));
		ASSERT_GE (spans.size (), 6u);
		int64 previous = -1;
		for (const FAttributeReader::SetSpan& span : spans)
		{
			EXPECT_GT (span.start, previous);
			previous = span.start;
			FAttributeReader plain (bytes.data (), int64 (bytes.size ()), swap);
			plain.seek (span.start);
			ASSERT_TRUE (plain.skipSet ());
			EXPECT_EQ (plain.position (), span.end);
			EXPECT_EQ (plain.passedInstances (), span.instances);
			EXPECT_EQ (plain.passedReferences (), span.references);
		}

		FAttributeReader walking (bytes.data (), int64 (bytes.size ()), swap);
		FAttributeReader knowing = walking;
		knowing.knowSpans (&spans);
		int32 count = 0, same = 0;
		ASSERT_TRUE (walking.beginSet (count) && knowing.beginSet (same));
		for (int32 i = 0; i < count; i++)
		{
			FAttributeReader::Entry entry, known;
			ASSERT_TRUE (walking.next (entry) && knowing.next (known));
			ASSERT_TRUE (walking.skipRest (entry) && knowing.skipRest (known));
			EXPECT_EQ (knowing.position (), walking.position ()) << entry.name;
			EXPECT_EQ (knowing.passedInstances (), walking.passedInstances ()) << entry.name;
			EXPECT_EQ (knowing.passedReferences (), walking.passedReferences ()) << entry.name;
		}
		EXPECT_EQ (knowing.position (), int64 (bytes.size ()));
		EXPECT_TRUE (knowing.passedReferences ());

		// Bytes that do not pass leave no spans.
		EXPECT_EQ (FAttributeReader::plainSetLength (bytes.data (), int64 (bytes.size ()) - 1, swap, nullptr, nullptr,
		                                             &spans),
		           -1);
		EXPECT_TRUE (spans.empty ());
	}
}
