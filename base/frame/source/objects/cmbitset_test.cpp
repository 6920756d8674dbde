#include "objects/cmbitset.h"

#include "vdtest/onewaystream.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CountingBitSet : CmBitSet
{
	void onChangeDone (int32 message) override { changes++; }
	int changes = 0;
};

} // namespace

// Body: int32 bit count in the stream's byte order, the words little-endian.
TEST (CmBitSet, ArchiveBodyIsPinnedInBothByteOrders)
{
	CmBitSet bits (40);
	bits.set (0);
	bits.set (9);
	bits.set (39);
	struct Case
	{
		int16 order;
		std::vector<uint8> expected;
	};
	const Case cases[] = {
	    {kBigEndian, {0, 0, 0, 40, 0x01, 0x02, 0, 0, 0x80, 0, 0, 0}},
	    {kLittleEndian, {40, 0, 0, 0, 0x01, 0x02, 0, 0, 0x80, 0, 0, 0}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.order);
		bool ok = false;
		EXPECT_EQ (vdtest::storeBody (bits, c.order, &ok), c.expected);
		EXPECT_TRUE (ok);
		CmBitSet loaded;
		ASSERT_TRUE (vdtest::loadBody (loaded, c.expected, c.order));
		EXPECT_TRUE (loaded.equals (bits));
	}

	// The words switch the stream to little-endian; its byte order is restored.
	FMemoryStream stream;
	stream.byteOrder = kBigEndian;
	vdtest::BodyArchive writer (&stream, true);
	ASSERT_TRUE (bits.store (writer));
	EXPECT_EQ (stream.byteOrder, kBigEndian);

	CmBitSet empty;
	EXPECT_EQ (vdtest::storeBody (empty, kLittleEndian), (std::vector<uint8> {0, 0, 0, 0}));
}

TEST (CmBitSet, ShortNegativeOrOverlongBodiesFail)
{
	struct Case
	{
		const char* name;
		std::vector<uint8> bytes;
	};
	const Case cases[] = {
	    {"missing word", {40, 0, 0, 0, 1, 2, 3, 4}},
	    {"cut word", {8, 0, 0, 0, 1, 2}},
	    {"no size", {8, 0}},
	    {"negative size", {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}},
	    {"size beyond the stream", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		CmBitSet loaded;
		EXPECT_FALSE (vdtest::loadBody (loaded, c.bytes));
		EXPECT_LE (loaded.getSize (), 40u);
	}
}

// Attribute form: "Bitsize" and "Bits" (the words, least significant byte first).
TEST (CmBitSet, AttributeFormRoundTrips)
{
	const struct Case
	{
		uint32 size;
		std::vector<uint32> setBits;
		std::vector<uint8> block;
	} cases[] = {
	    {1, {0}, {0x01, 0, 0, 0}},
	    {32, {1, 31}, {0x02, 0, 0, 0x80}},
	    {40, {0, 9, 39}, {0x01, 0x02, 0, 0, 0x80, 0, 0, 0}},
	    {64, {}, {0, 0, 0, 0, 0, 0, 0, 0}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.size);
		CmBitSet bits (static_cast<int32> (c.size));
		for (uint32 bit : c.setBits)
			bits.set (bit);
		IPtr<FAttributes> set = adoptPtr (new FAttributes);
		ASSERT_TRUE (bits.storeAttributes (*set));
		EXPECT_EQ (set->getInt64Value ("Bitsize"), c.size);
		ASSERT_EQ (set->getBinaryDataSize ("Bits"), static_cast<int32> (c.block.size ()));
		const auto* block = static_cast<const uint8*> (set->getBinaryData ("Bits"));
		EXPECT_EQ (std::vector<uint8> (block, block + c.block.size ()), c.block);

		CmBitSet loaded (100);
		loaded.setAll ();
		ASSERT_TRUE (loaded.loadAttributes (*set));
		EXPECT_TRUE (loaded.equals (bits));
	}

	// An empty set stores nothing; loading without "Bitsize" empties the set.
	CmBitSet empty;
	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	ASSERT_TRUE (empty.storeAttributes (*set));
	EXPECT_EQ (set->countAttributes (), 0);
	CmBitSet full (10);
	full.setAll ();
	EXPECT_TRUE (full.loadAttributes (*set));
	EXPECT_EQ (full.getSize (), 0u);
}

TEST (CmBitSet, AttributeBlocksShortOfTheSize)
{
	// Words the block does not reach keep their bits; a word it reaches in
	// part takes the bytes it has.
	const struct Case
	{
		const char* name;
		std::vector<uint8> block;
		uint32 word0, word1;
	} cases[] = {
	    {"one word", {0x0F, 0, 0, 0}, 0x0F, 0x80},
	    {"one word and a byte", {0x0F, 0, 0, 0, 0x01}, 0x0F, 0x01},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		CmBitSet bits (40);
		bits.set (39);
		IPtr<FAttributes> set = adoptPtr (new FAttributes);
		set->setInt ("Bitsize", 40);
		set->putBinary ("Bits", c.block.data (), static_cast<int32> (c.block.size ()), true);
		ASSERT_TRUE (bits.loadAttributes (*set));
		EXPECT_EQ (bits.getWord (0), c.word0);
		EXPECT_EQ (bits.getWord (1), c.word1);
	}

	// No block for a non-empty size, or a size no bit set can have: false.
	const struct Failing
	{
		const char* name;
		int64 size;
	} failing[] = {{"no block", 8},
	               {"negative", -1},
	               {"beyond 32 bits", int64 (1) << 32},
	               {"more words than the set or a block holds", int64 (1) << 31}};
	for (const auto& c : failing)
	{
		SCOPED_TRACE (c.name);
		IPtr<FAttributes> set = adoptPtr (new FAttributes);
		set->setInt ("Bitsize", c.size);
		CmBitSet bits (4);
		EXPECT_FALSE (bits.loadAttributes (*set));
		EXPECT_LE (bits.getSize (), 8u);
	}
}

TEST (CmBitSet, ModificationsNotifyAndCloneCopies)
{
	CountingBitSet bits;
	bits.set (3);
	bits.clear (3);
	EXPECT_EQ (bits.changes, 2);

	CmBitSet original (10);
	original.set (4);
	IPtr<CmObject> clone = adoptPtr (original.clone ());
	EXPECT_TRUE (static_cast<CmBitSet*> (clone.get ())->test (4));
	EXPECT_TRUE (original.isTypeOf ("CmObject", true));
	EXPECT_FALSE (original.isTypeOf ("BitSet", true));
	EXPECT_NE (ClassFactory::instance ()->findByName ("CmBitSet"), nullptr);
}

// On a stream that cannot tell its end the words are read as they arrive; a
// failed load leaves the set empty, whatever it held before.
TEST (CmBitSet, SizeFromAStreamWithoutAnEndSizesNoMemory)
{
	const std::vector<uint8> huge {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4};
	const std::vector<uint8> whole {40, 0, 0, 0, 1, 2, 3, 4, 0x1F, 0, 0, 0};
	for (bool oneWay : {false, true})
	{
		SCOPED_TRACE (oneWay);
		auto load = [&] (CmBitSet& set, const std::vector<uint8>& bytes) {
			IPtr<FStream> stream = IPtr<FStream>::adopt (oneWay ? static_cast<FStream*> (new vdtest::OneWayStream (bytes))
			                                                    : new FMemoryStream);
			if (!oneWay)
			{
				vdtest::fill (static_cast<FMemoryStream&> (*stream), bytes);
			}
			vdtest::BodyArchive archive (stream.get (), false);
			return set.load (archive);
		};
		CmBitSet set (100);
		EXPECT_FALSE (load (set, huge));
		EXPECT_EQ (set.getSize (), 0u);
		EXPECT_TRUE (load (set, whole));
		EXPECT_EQ (set.getSize (), 40u);
		EXPECT_EQ (set.getWord (0), 0x04030201u);
		EXPECT_EQ (set.getWord (1), 0x1Fu);
	}
}
