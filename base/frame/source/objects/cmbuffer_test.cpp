#include "objects/cmbuffer.h"

#include "vdtest/onewaystream.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "vdtest/bodyarchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Body: uint32 capacity, uint32 fill, then the capacity's bytes with zeros
// beyond the fill.
TEST (CmBuffer, ArchiveBodyIsPinnedAndWritesNoStaleMemory)
{
	CmBuffer buffer (6, 0xEE); // six bytes of old contents, nothing filled
	buffer.put ("ab", 2);
	struct Case
	{
		int16 order;
		std::vector<uint8> expected;
	};
	const Case cases[] = {
	    {kBigEndian, {0, 0, 0, 6, 0, 0, 0, 2, 'a', 'b', 0, 0, 0, 0}},
	    {kLittleEndian, {6, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.order);
		EXPECT_EQ (vdtest::storeBody (buffer, c.order), c.expected);
		CmBuffer loaded;
		ASSERT_TRUE (vdtest::loadBody (loaded, c.expected, c.order));
		EXPECT_EQ (loaded.getCapacity (), 6u);
		EXPECT_EQ (loaded.getFillSize (), 2u);
		EXPECT_EQ (std::memcmp (loaded.at (0), "ab", 2), 0);
	}
}

TEST (CmBuffer, ShortOrOverlongBodiesFail)
{
	struct Case
	{
		const char* name;
		std::vector<uint8> bytes;
	};
	const Case cases[] = {
	    {"short bytes", {4, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}},
	    {"no fill", {4, 0, 0, 0, 2, 0}},
	    {"capacity beyond the stream", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'a'}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		CmBuffer loaded;
		EXPECT_FALSE (vdtest::loadBody (loaded, c.bytes));
		EXPECT_LE (loaded.getCapacity (), 4u);
	}
}

TEST (CmBuffer, EqualityCoversTheWholeCapacity)
{
	CmBuffer a (8, 0);
	CmBuffer b (8, 0);
	a.put ("xy", 2);
	b.put ("xy", 2);
	EXPECT_TRUE (a.isEqual (&b));
	*b.at (7) = 1; // beyond the fill
	EXPECT_FALSE (a.isEqual (&b));
	CmObject other;
	EXPECT_FALSE (a.isEqual (&other));
}

TEST (CmBufferPool, ObtainRecycleTakeAndGiveBack)
{
	CmBufferPool pool;
	CmBuffer* empty = pool.obtain (0);
	EXPECT_EQ (empty->getCapacity (), 0u);
	pool.recycle (empty); // no memory: released, not kept
	EXPECT_EQ (pool.countIdle (), 0);

	CmBuffer* small = new CmBuffer (512);
	CmBuffer* large = new CmBuffer (4096);
	pool.recycle (small);
	pool.recycle (large);
	CmBuffer* got = pool.obtain (1000);
	EXPECT_EQ (got, large);
	EXPECT_EQ (pool.countIdle (), 1);
	pool.recycle (got);

	Buffer target;
	pool.take (target, 300); // the first fitting idle buffer: the 512-byte one
	EXPECT_EQ (target.getCapacity (), 512u);
	EXPECT_EQ (pool.countIdle (), 1);
	pool.take (target, 2000); // already has memory: resized, pool untouched
	EXPECT_EQ (target.getCapacity (), 2000u);
	EXPECT_EQ (pool.countIdle (), 1);

	pool.giveBack (target);
	EXPECT_EQ (target.getCapacity (), 0u);
	EXPECT_EQ (pool.countIdle (), 2);
	Buffer nothing;
	pool.giveBack (nothing);
	EXPECT_EQ (pool.countIdle (), 2);

	pool.trim (1);
	EXPECT_EQ (pool.countIdle (), 1);
	// The destructor releases what is left (the leak checker watches).
}

// A stored capacity never sizes the memory on its own: a stream that cannot
// tell its end is read in growing pieces, and a failed load leaves the
// buffer empty.
TEST (CmBuffer, CapacityFromAStreamWithoutAnEndSizesNoMemory)
{
	const std::vector<uint8> huge {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'a', 'b', 'c'};
	std::vector<uint8> whole {0xA0, 0x86, 0x01, 0, 0x10, 0, 0, 0}; // 100000 bytes, 16 filled
	for (uint32 i = 0; i < 100000; i++)
		whole.push_back ((uint8)i);
	for (bool oneWay : {false, true})
	{
		SCOPED_TRACE (oneWay);
		auto load = [&] (CmBuffer& buffer, const std::vector<uint8>& bytes) {
			IPtr<FStream> stream = IPtr<FStream>::adopt (oneWay ? static_cast<FStream*> (new vdtest::OneWayStream (bytes))
			                                                    : new FMemoryStream);
			if (!oneWay)
			{
				vdtest::fill (static_cast<FMemoryStream&> (*stream), bytes);
			}
			vdtest::BodyArchive archive (stream.get (), false);
			return buffer.load (archive);
		};
		CmBuffer buffer (64, 'x');
		EXPECT_FALSE (load (buffer, huge));
		EXPECT_EQ (buffer.getCapacity (), 0u);
		EXPECT_EQ (buffer.getFillSize (), 0u);
		EXPECT_TRUE (load (buffer, whole));
		EXPECT_EQ (buffer.getCapacity (), 100000u);
		EXPECT_EQ (buffer.getFillSize (), 16u);
		EXPECT_EQ (std::memcmp (buffer.at (0), whole.data () + 8, 100000), 0);
	}
}
