/*
 * Checks the byte queue's order and limits when it wraps, overwrites, peeks and fills, and its
 * creation through the class registry. Most cases use capacity 4, which means five bytes of
 * storage, so a few short writes are enough to cross its end.
 */
#include "objects/cmringbuffer.h"

#include "core/classfactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string readAll (CmRingBuffer& ring, uint32 count)
{
	std::string text (count, '\0');
	// Shrinks the text to the bytes really read, so an empty buffer gives "".
	text.resize (static_cast<size_t> (ring.read (text.data (), count)));
	return text;
}

} // namespace

TEST (CmRingBuffer, FillsWrapsAndEmpties)
{
	CmRingBuffer ring (4);
	EXPECT_EQ (ring.getCapacity (), 4);
	EXPECT_EQ (ring.write ("abcd", 4), 4);
	EXPECT_EQ (ring.write ("e", 1), 0);
	EXPECT_EQ (ring.getFreeSpace (), 0);
	EXPECT_EQ (ring.getDataSize (), 4);
	ring.clear ();

	EXPECT_EQ (ring.write ("abc", 3), 3);
	EXPECT_EQ (readAll (ring, 2), "ab");
	// d and e land at indexes 3 and 4, f at 0.
	EXPECT_EQ (ring.write ("def", 3), 3); // wraps around the end of the storage
	EXPECT_EQ (readAll (ring, 10), "cdef");
	EXPECT_EQ (readAll (ring, 1), "");
	EXPECT_EQ (ring.write ("xyzzy", 5), 4); // only what fits
	EXPECT_EQ (ring.read (nullptr, 1), 0);
	EXPECT_EQ (ring.write (nullptr, 1), 0);
}

TEST (CmRingBuffer, OverwritePeekAndFill)
{
	CmRingBuffer ring (4);
	EXPECT_EQ (ring.write ("abcdef", 6, true), 6);
	EXPECT_EQ (ring.getDataSize (), 4);
	EXPECT_EQ (readAll (ring, 4), "cdef");

	ring.write ("abc", 3);
	// One byte is free, so X and Y overwrite the spare byte and run up to index 3; readPos moves
	// from 4 to 0 and a is lost.
	EXPECT_EQ (ring.write ("XY", 2, true), 2); // drops the oldest byte
	EXPECT_EQ (ring.getDataSize (), 4);
	char peeked[8] = {};
	EXPECT_EQ (ring.peek (peeked, 1, 8), 3);
	EXPECT_EQ (std::string (peeked, 3), "cXY");
	EXPECT_EQ (ring.peek (peeked, 4, 1), 0);
	EXPECT_EQ (ring.getDataSize (), 4);
	EXPECT_EQ (readAll (ring, 4), "bcXY");

	EXPECT_EQ (ring.fill ('z', 9), 4);
	EXPECT_EQ (readAll (ring, 4), "zzzz");

	CmRingBuffer copy (ring);
	// The copy was taken while empty and has its own positions, so this write must not show in it.
	ring.write ("q", 1);
	EXPECT_EQ (copy.getDataSize (), 0);
}

TEST (CmRingBuffer, CreatedByClassIdWithoutStorage)
{
	FUnknown* created = ClassFactory::instance ()->createInstance (IRingBuffer::iid);
	ASSERT_NE (created, nullptr);
	IRingBuffer* ring = nullptr;
	ASSERT_EQ (created->queryInterface (IRingBuffer::iid, reinterpret_cast<void**> (&ring)), kResultOk);
	// The queried interface holds its own reference, which keeps the object alive.
	created->release ();

	// No storage yet: capacity and free space are both -1, so their difference, the data size, is
	// 0.
	EXPECT_EQ (ring->getCapacity (), -1);
	EXPECT_EQ (ring->getFreeSpace (), -1);
	EXPECT_EQ (ring->getDataSize (), 0);
	EXPECT_EQ (ring->write ("a", 1), 0);
	EXPECT_EQ (ring->setCapacity (8), kResultOk);
	EXPECT_EQ (ring->write ("abc", 3), 3);
	char out[3] = {};
	EXPECT_EQ (ring->read (out, 3), 3);
	ring->release ();
}
