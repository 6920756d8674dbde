#include "storage/fmemorystream.h"

#include "core/buffer.h"
#include "core/classfactory.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "vdtest/binaryattributes.h"
#include "vdtest/bodyarchive.h"
#include "vdtest/onewaystream.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8>;

void writeFilled (FMemoryStream& stream, int64 count, uint8 value)
{
	std::vector<uint8> bytes (static_cast<size_t> (count), value);
	ASSERT_EQ (stream.writeBytes (bytes.data (), count), count);
}

} // namespace

TEST (FMemoryStream, GrowsInWholePagesAndSetSizeNeverShrinksTheAllocation)
{
	FMemoryStream stream;
	EXPECT_EQ (stream.getSize (), 0);
	EXPECT_EQ (stream.getCapacity (), 0);
	EXPECT_TRUE (stream.isOk ());
	writeFilled (stream, 1, 1);
	EXPECT_EQ (stream.getCapacity (), 4096);
	writeFilled (stream, 4096, 2);
	EXPECT_EQ (stream.getCapacity (), 8192);
	EXPECT_EQ (stream.getSize (), 4097);

	FMemoryStream sized;
	sized.setSize (10000);
	EXPECT_EQ (sized.getCapacity (), 12288);
	EXPECT_EQ (sized.getSize (), 10000);
	sized.setSize (5);
	EXPECT_EQ (sized.getCapacity (), 12288);
	EXPECT_EQ (sized.getSize (), 5);
	sized.seek (3, IBStream::kSeekSet);
	sized.setSize (0);
	EXPECT_EQ (sized.getCapacity (), 0);
	EXPECT_EQ (sized.getData (), nullptr);
	EXPECT_EQ (sized.tell (), 0);
}

TEST (FMemoryStream, SeekAndReadAtTheEnd)
{
	FMemoryStream stream;
	writeFilled (stream, 100, 7);
	struct Case
	{
		int64 offset;
		int32 mode;
		int64 expected;
	};
	const Case cases[] = {{10, 2, 100}, {-10, 2, 90}, {500, 0, 500}, {-5, 1, 495}, {-3, 0, -3}, {7, 9, -3}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.offset);
		EXPECT_EQ (stream.seek (c.offset, c.mode), c.expected);
	}

	uint8 buffer[16];
	stream.seek (95, 0);
	EXPECT_EQ (stream.readBytes (buffer, 10), 5);
	EXPECT_EQ (stream.readBytes (buffer, 10), 0);
	EXPECT_EQ (stream.tell (), 100);
	stream.seek (500, 0);
	EXPECT_EQ (stream.readBytes (buffer, 10), 0);
	EXPECT_EQ (stream.tell (), 100);
	// As far past the end as a position goes: no overflow, nothing read.
	stream.seek (std::numeric_limits<int64>::max (), 0);
	EXPECT_EQ (stream.readBytes (buffer, 10), 0);
	EXPECT_EQ (stream.tell (), 100);
}

TEST (FMemoryStream, GapsAndGrowthReadAsZeroNotAsStaleMemory)
{
	FMemoryStream stream;
	writeFilled (stream, 100, 0xFF);
	stream.clear (); // keeps the allocation and its old bytes
	stream.seek (50, 0);
	writeFilled (stream, 1, 0xAA);
	ASSERT_EQ (stream.getSize (), 51);
	for (int i = 0; i < 50; i++)
		ASSERT_EQ (stream.getData ()[i], 0) << i;

	stream.setSize (80); // grows within the allocation
	for (int i = 51; i < 80; i++)
		ASSERT_EQ (stream.getData ()[i], 0) << i;
}

TEST (FMemoryStream, BorrowedMemoryNeverGrowsAndIsNeverFreed)
{
	uint8 block[100] = {};
	{
		FMemoryStream stream (block, sizeof (block));
		EXPECT_EQ (stream.getSize (), 100);
		writeFilled (stream, 10, 3);
		EXPECT_EQ (block[9], 3);
		EXPECT_TRUE (stream.isOk ());
		stream.seek (100, 0);
		const uint8 one = 1;
		EXPECT_EQ (stream.writeBytes (&one, 1), 0);
		EXPECT_FALSE (stream.isOk ());
		EXPECT_EQ (stream.writeBytes (&one, 1), 0); // failure is sticky
		EXPECT_EQ (stream.setStreamSize (50), kOutOfMemory);
		EXPECT_FALSE (stream.shrinkToFit ());
	}
	EXPECT_EQ (block[0], 3); // still ours: the stream freed nothing
}

TEST (FMemoryStream, CopiesMoveAndDetach)
{
	FMemoryStream source;
	source.byteOrder = kBigEndian;
	source.setFileType (FFileType::textFileType ());
	writeFilled (source, 10, 5);

	FMemoryStream copy (source);
	EXPECT_EQ (vdtest::bytesOf (copy), vdtest::bytesOf (source));
	EXPECT_EQ (copy.tell (), 10);
	EXPECT_EQ (copy.byteOrder, kBigEndian);
	EXPECT_TRUE (copy.getFileType ().matches (FFileType::textFileType ()));

	auto* clone = static_cast<FMemoryStream*> (source.clone ());
	EXPECT_EQ (vdtest::bytesOf (*clone), vdtest::bytesOf (source));
	clone->release ();

	FMemoryStream assigned;
	writeFilled (assigned, 3000, 1);
	assigned = source;
	EXPECT_EQ (vdtest::bytesOf (assigned), vdtest::bytesOf (source));

	FMemoryStream moved;
	moved.take (copy);
	EXPECT_EQ (moved.getSize (), 10);
	EXPECT_EQ (copy.getSize (), 0);
	EXPECT_EQ (copy.getData (), nullptr);

	void* bytes = moved.detach ();
	EXPECT_NE (bytes, nullptr);
	EXPECT_EQ (moved.getSize (), 0);
	EXPECT_TRUE (moved.ownsData ());
	std::free (bytes);
}

TEST (FMemoryStream, ShrinkAndTruncate)
{
	FMemoryStream stream;
	writeFilled (stream, 100, 9);
	stream.seek (40, 0);
	EXPECT_TRUE (stream.truncateAtPosition ());
	EXPECT_EQ (stream.getSize (), 40);
	EXPECT_EQ (stream.getCapacity (), 40);

	// A position beyond the data cuts nothing and never exposes memory
	// outside the allocation.
	stream.seek (5000, 0);
	EXPECT_TRUE (stream.truncateAtPosition ());
	EXPECT_EQ (stream.getSize (), 40);
	stream.seek (-5, 0);
	EXPECT_TRUE (stream.truncateAtPosition ());
	EXPECT_EQ (stream.getSize (), 0);
}

TEST (FMemoryStream, CopyFromGrowsOnceAndReportsShortSources)
{
	FMemoryStream source;
	writeFilled (source, 3000, 4);
	source.rewind ();

	FMemoryStream target;
	writeFilled (target, 5000, 8);
	target.rewind ();
	EXPECT_TRUE (target.copyFrom (&source, 1000));
	EXPECT_EQ (source.tell (), 1000);
	EXPECT_EQ (target.getSize (), 5000); // the tail is kept
	EXPECT_EQ (target.getData ()[999], 4);
	EXPECT_EQ (target.getData ()[1000], 8);

	EXPECT_FALSE (target.copyFrom (&source, 2001)); // only 2000 remain
	EXPECT_TRUE (target.copyFrom (&source, 0));
}

TEST (FMemoryStream, SizeableAndMemoryInterfacesAndRegistration)
{
	FMemoryStream stream;
	ISizeableStream* sizeable = nullptr;
	ASSERT_EQ (stream.queryInterface (ISizeableStream::iid, reinterpret_cast<void**> (&sizeable)), kResultOk);
	EXPECT_EQ (sizeable->setStreamSize (300), kResultOk);
	int64 size = 0;
	EXPECT_EQ (sizeable->getStreamSize (&size), kResultOk);
	EXPECT_EQ (size, 300);
	sizeable->release ();

	IMemoryStream* memory = nullptr;
	ASSERT_EQ (stream.queryInterface (IMemoryStream::iid, reinterpret_cast<void**> (&memory)), kResultOk);
	memory->release ();

	FUnknown* created = ClassFactory::instance ()->createInstance (IMemoryStream::iid);
	ASSERT_NE (created, nullptr);
	IBStream* face = nullptr;
	ASSERT_EQ (created->queryInterface (IBStream::iid, reinterpret_cast<void**> (&face)), kResultOk);
	EXPECT_EQ (face->write ("abc", 3, nullptr), kResultOk);
	face->release ();
	created->release ();

	FObject* byName = ClassFactory::instance ()->createObject ("FMemoryStream");
	ASSERT_NE (byName, nullptr);
	EXPECT_TRUE (byName->isTypeOf ("FStream", true));
	byName->release ();
}

// The archive body: int32 length in the stream's byte order, then the bytes.
TEST (FMemoryStream, ArchiveBodyIsPinnedInBothByteOrders)
{
	struct Case
	{
		int16 order;
		std::vector<uint8> expected;
	};
	const Case cases[] = {
	    {kLittleEndian, {3, 0, 0, 0, 'a', 'b', 'c'}},
	    {kBigEndian, {0, 0, 0, 3, 'a', 'b', 'c'}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.order);
		FMemoryStream body;
		body.writeBytes ("abc", 3);
		EXPECT_EQ (vdtest::storeBody (body, c.order), c.expected);
		FMemoryStream loaded;
		ASSERT_TRUE (vdtest::loadBody (loaded, c.expected, c.order));
		EXPECT_EQ (vdtest::bytesOf (loaded), vdtest::bytesOf (body));
		EXPECT_EQ (loaded.tell (), 0);
	}

	FMemoryStream empty;
	EXPECT_EQ (vdtest::storeBody (empty, kLittleEndian), (std::vector<uint8> {0, 0, 0, 0}));
	FMemoryStream loaded;
	EXPECT_TRUE (vdtest::loadBody (loaded, {0, 0, 0, 0}));
	EXPECT_EQ (loaded.getSize (), 0);
}

// A body whose length promises more than the stream holds fails, whatever kind
// of stream carries it, and allocates nothing for a length the stream cannot
// hold.
TEST (FMemoryStream, TruncatedOrOverlongBodiesFailToLoad)
{
	const std::vector<uint8> truncated = {10, 0, 0, 0, 'a', 'b', 'c', 'd'};
	const std::vector<uint8> huge = {0xFF, 0xFF, 0xFF, 0x7F, 'a'};
	const std::vector<uint8> negative = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
	for (const auto* bytes : {&truncated, &huge, &negative})
	{
		SCOPED_TRACE (bytes->size ());
		FMemoryStream memorySource;
		memorySource.writeBytes (bytes->data (), static_cast<int64> (bytes->size ()));
		memorySource.rewind ();
		vdtest::OneWayStream pipe (*bytes); // cannot tell its end: the copy must notice

		for (FStream* source : {static_cast<FStream*> (&memorySource), static_cast<FStream*> (&pipe)})
		{
			vdtest::BodyArchive reader (source, false);
			FMemoryStream loaded;
			EXPECT_FALSE (loaded.load (reader));
			EXPECT_LE (loaded.getCapacity (), 4096);
		}
	}
}

// Attribute form: the bytes as the binary attribute "Data", not copied.
TEST (FMemoryStream, AttributeFormRoundTrips)
{
	const size_t sizes[] = {0, 3, 5000};
	for (size_t n : sizes)
	{
		SCOPED_TRACE (n);
		FMemoryStream stream;
		for (size_t i = 0; i < n; i++)
		{
			const uint8 byte = static_cast<uint8> (i * 7);
			stream.writeBytes (&byte, 1);
		}
		IPtr<FAttributes> set = adoptPtr (new FAttributes);
		ASSERT_TRUE (stream.storeAttributes (*set));
		ASSERT_TRUE (set->hasAttribute ("Data"));
		EXPECT_EQ (set->getBinaryDataSize ("Data"), static_cast<int32> (n));
		EXPECT_EQ (set->getBinaryData ("Data"), stream.getData ()) << "the set refers to the stream's bytes";

		FMemoryStream loaded;
		writeFilled (loaded, 9000, 0xAA);
		ASSERT_TRUE (loaded.loadAttributes (*set));
		EXPECT_EQ (vdtest::bytesOf (loaded), vdtest::bytesOf (stream));
		EXPECT_EQ (loaded.tell (), 0);

		// Written out in the binary attribute form and read back, the block
		// arrives as a stream of its own.
		IPtr<FAttributes> read = vdtest::throughBinaryForm (*set);
		ASSERT_NE (read.get (), nullptr);
		FMemoryStream reloaded;
		ASSERT_TRUE (reloaded.loadAttributes (*read));
		EXPECT_EQ (vdtest::bytesOf (reloaded), vdtest::bytesOf (stream));
	}
}

TEST (FMemoryStream, LoadFromAttributesOfAnyBlockHolder)
{
	const uint8 bytes[] = {1, 2, 3, 4};
	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	set->putBinary ("copied", bytes, 4, true);
	set->putBinary ("borrowed", bytes, 4, false);
	auto* held = new FMemoryStream;
	held->writeBytes (bytes, 4);
	set->setObject ("stream", held, true);
	set->setInt ("number", 4);
	for (const char* name : {"copied", "borrowed", "stream"})
	{
		SCOPED_TRACE (name);
		FMemoryStream loaded;
		ASSERT_TRUE (loaded.loadFromAttributes (*set, name));
		EXPECT_EQ (vdtest::bytesOf (loaded), (std::vector<uint8> {1, 2, 3, 4}));
	}

	// No block under the name: the stream becomes empty.
	for (const char* name : {"absent", "number"})
	{
		SCOPED_TRACE (name);
		FMemoryStream loaded;
		writeFilled (loaded, 10, 1);
		EXPECT_TRUE (loaded.loadFromAttributes (*set, name));
		EXPECT_EQ (loaded.getSize (), 0);
	}

	// Borrowed memory that would have to grow cannot take the block.
	uint8 small[2] = {9, 9};
	FMemoryStream borrowed (small, sizeof (small));
	EXPECT_FALSE (borrowed.loadFromAttributes (*set, "copied"));
	EXPECT_EQ (small[0], 9);
}

// A stream loaded from a set it filled itself reads its own bytes: growing
// the allocation first would free them under the copy.
TEST (FMemoryStream, LoadAttributesFromItsOwnBlock)
{
	FMemoryStream stream;
	stream.writeBytes ("abcdef", 6);
	ASSERT_TRUE (stream.shrinkToFit ()); // capacity 6: any setSize reallocates
	IPtr<FAttributes> set = adoptPtr (new FAttributes);
	ASSERT_TRUE (stream.storeAttributes (*set));
	ASSERT_TRUE (stream.loadAttributes (*set));
	EXPECT_EQ (vdtest::bytesOf (stream), (std::vector<uint8> {'a', 'b', 'c', 'd', 'e', 'f'}));
	EXPECT_EQ (stream.tell (), 0);
}

TEST (FBufferStream, PositionIsTheFillSize)
{
	Buffer buffer;
	FBufferStream stream (&buffer);
	EXPECT_EQ (stream.writeRaw ("hello", 5), 5);
	EXPECT_EQ (stream.tell (), 5);
	EXPECT_EQ (buffer.getCapacity (), 4096);

	EXPECT_EQ (stream.seek (1, IBStream::kSeekSet), 1);
	char text[4] = {};
	EXPECT_EQ (stream.readRaw (text, 3), 3);
	EXPECT_EQ (std::string (text, 3), "ell");

	// At the end of the capacity a read delivers nothing and rewinds.
	EXPECT_EQ (stream.seek (0, IBStream::kSeekEnd), 4096);
	EXPECT_EQ (stream.readRaw (text, 1), 0);
	EXPECT_EQ (stream.tell (), 0);
	EXPECT_EQ (stream.seek (9, 7), 0); // unknown mode: unchanged
}

TEST (FStreamCounter, CountsWithoutStoring)
{
	FStreamCounter counter;
	char bytes[100] = {};
	EXPECT_EQ (counter.writeRaw (bytes, 100), 100);
	EXPECT_EQ (counter.seek (30, IBStream::kSeekEnd), 70);
	EXPECT_EQ (counter.getCount (), 100);
	EXPECT_EQ (counter.readRaw (bytes, 10), 0);
	EXPECT_EQ (counter.seek (-500, IBStream::kSeekCur), 0);
	EXPECT_EQ (counter.seek (1, 3), -1);
	EXPECT_EQ (counter.seek (150, IBStream::kSeekSet), 150);
	EXPECT_EQ (counter.getCount (), 150);
	counter.rewind ();
	EXPECT_EQ (counter.getCount (), 0);
}

// Typed transfers copy straight into and out of the stream's bytes; every
// other operation must see their effect on position and size at once, in
// both byte orders, on owned and on borrowed memory.
TEST (FMemoryStream, TypedTransfersAgreeWithEveryOtherOperation)
{
	for (int16 order : {kLittleEndian, kBigEndian})
	{
		SCOPED_TRACE (order);
		FMemoryStream stream;
		stream.byteOrder = order;
		ASSERT_TRUE (stream.writeInt32 (0x01020304));
		EXPECT_EQ (stream.tell (), 4);
		EXPECT_EQ (stream.getSize (), 4);
		int64 size = 0;
		EXPECT_EQ (stream.getStreamSize (&size), kResultOk);
		EXPECT_EQ (size, 4);
		const Bytes expected = order == kLittleEndian ? Bytes {4, 3, 2, 1} : Bytes {1, 2, 3, 4};
		EXPECT_EQ (Bytes (stream.getData (), stream.getData () + 4), expected);

		// Overwriting inside the bytes keeps the size; writing on past them
		// extends it, and a copy takes all of it.
		stream.seek (2, IBStream::kSeekSet);
		ASSERT_TRUE (stream.writeInt16 (0x0506));
		ASSERT_TRUE (stream.writeDouble (1.5));
		EXPECT_EQ (stream.getSize (), 12);
		FMemoryStream copy (stream);
		EXPECT_EQ (copy.getSize (), 12);
		EXPECT_EQ (std::memcmp (copy.getData (), stream.getData (), 12), 0);

		stream.rewind ();
		int16 first = 0, second = 0;
		double real = 0;
		ASSERT_TRUE (stream.readInt16 (first) && stream.readInt16 (second) && stream.readDouble (real));
		EXPECT_EQ (first, order == kLittleEndian ? 0x0304 : 0x0102);
		EXPECT_EQ (second, 0x0506);
		EXPECT_EQ (real, 1.5);
		int32 past = 7;
		EXPECT_FALSE (stream.readInt32 (past)); // at the end: nothing more
		EXPECT_EQ (past, 0);

		// Raw reads and writes in between the typed ones share the position.
		stream.seek (4, IBStream::kSeekSet);
		uint8 raw[2] = {};
		EXPECT_EQ (stream.readBytes (raw, 2), 2);
		EXPECT_EQ (stream.tell (), 6);
		stream.setSize (6);
		ASSERT_TRUE (stream.writeInt8u (9) && stream.writeInt32 (1));
		EXPECT_EQ (stream.getSize (), 11);
		EXPECT_TRUE (stream.truncateAtPosition ());
		EXPECT_EQ (stream.getCapacity (), 11);
	}

	// Borrowed memory takes typed writes up to its end and not a byte more.
	uint8 block[6] = {};
	FMemoryStream borrowed (block, sizeof (block));
	EXPECT_TRUE (borrowed.writeInt32 (-1));
	EXPECT_FALSE (borrowed.writeInt32 (-1));
	EXPECT_FALSE (borrowed.isOk ());
	EXPECT_EQ (borrowed.getSize (), 6);
	EXPECT_EQ (Bytes (block, block + 6), (Bytes {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
}

// A stream written in many small pieces grows its allocation geometrically:
// the number of reallocations (capacity changes) grows with the logarithm of
// the size, not with the size over 4096.
TEST (FMemoryStream, SmallAppendsGrowTheAllocationGeometrically)
{
	FMemoryStream stream;
	const std::string piece (100, 'x');
	constexpr int64 kTotal = 16 << 20;
	int changes = 0;
	int64 capacity = 0;
	for (int64 written = 0; written < kTotal; written += 100)
	{
		ASSERT_EQ (stream.writeBytes (piece.data (), 100), 100);
		if (stream.getCapacity () != capacity)
		{
			changes++;
			capacity = stream.getCapacity ();
			EXPECT_EQ (capacity % 4096, 0);
		}
		// Typed writes between them take the same path.
		ASSERT_TRUE (stream.writeInt32 (0x78787878));
		written += 4;
	}
	EXPECT_LE (changes, 14); // 4 KiB to 16 MiB in doublings; 4096-byte steps needed 4096
	EXPECT_GE (stream.getSize (), kTotal);
	EXPECT_EQ (std::count (stream.getData (), stream.getData () + stream.getSize (), uint8 ('x')), stream.getSize ());
}
