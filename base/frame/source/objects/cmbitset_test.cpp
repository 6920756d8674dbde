#include "objects/cmbitset.h"

#include "core/classfactory.h"
#include "core/iptr.h"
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
