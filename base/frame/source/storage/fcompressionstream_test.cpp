/*
 * Checks compression by packing generated bytes in memory, unpacking them again and comparing the
 * result with the original. The fixture registers the zlib engine before each test, because a null
 * engine argument means a lookup of the default one. Data runs from patternData through memoryOf
 * and packed into a reader or a helper, with separate cases for refused writes, corrupt data and
 * cancellation. A memory stream has one position for writing and reading, so it must be rewound
 * between filling and reading it.
 */
#include "storage/fcompressionstream.h"

#include "components/zlibengine.h"
#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/uprogresshook.h"
#include "vdtest/onewaystream.h"
#include "vdtest/bytes.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8>;

// The i / 300 term shifts the pattern by one every 300 bytes, so it does not simply repeat every
// 256. Index 300 gives 2100 + 1 = 2101, which masks to 53.
Bytes patternData (size_t size)
{
	Bytes data (size);
	for (size_t i = 0; i < size; i++)
		data[i] = (uint8)((i * 7 + i / 300) & 0xFF);
	return data;
}

IPtr<FMemoryStream> memoryOf (const Bytes& bytes)
{
	auto stream = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	stream->writeRaw (bytes.data (), (int64)bytes.size ());
	// Writing leaves the position at the end, and compressStream starts at the current position,
	// so without this it would find nothing to read.
	stream->rewind ();
	return stream;
}

class FCompressionStreamTest : public ::testing::Test
{
protected:
	// A failed assertion here keeps the test body from running, so a missing engine shows up as
	// one clear failure.
	void SetUp () override { ASSERT_TRUE (ZLibEngine::registerEngine ()); }

	// The data compressed by compressStream with the default engine.
	Bytes packed (const Bytes& data, float level = 0.5f)
	{
		auto source = memoryOf (data);
		auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		EXPECT_TRUE (compressStream (source.get (), target.get (), nullptr, nullptr, level));
		return vdtest::streamBytes (*target);
	}
};

TEST_F (FCompressionStreamTest, FindsTheEngineByDefaultAndByClassId)
{
	auto defaultEngine = IPtr<FCompressionEngine>::adopt (findDefaultCompressionEngine ());
	ASSERT_TRUE (defaultEngine);
	EXPECT_TRUE (engineHasClassId (defaultEngine.get (), kZLibEngineClassId));
	EXPECT_FALSE (engineHasClassId (defaultEngine.get (), FUID (1, 2, 3, 4)));

	auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	auto byId = IPtr<FCompressionStream>::adopt (new FCompressionStream (target.get (), kZLibEngineClassId));
	EXPECT_TRUE (byId->getEngine ());
	// An unknown class ID leaves the engine null instead of falling back to the default, and
	// opening and sizing then report failure.
	auto unknown = IPtr<FCompressionStream>::adopt (new FCompressionStream (target.get (), FUID (1, 2, 3, 4)));
	EXPECT_FALSE (unknown->getEngine ());
	EXPECT_FALSE (unknown->openForWriting (0.5f));
	int64 size = 0;
	EXPECT_EQ (unknown->getStreamSize (&size), kOutOfMemory);
	EXPECT_EQ (unknown->setStreamSize (10), kNotImplemented);
}

TEST_F (FCompressionStreamTest, WritesAndReadsThroughTheStreamFaces)
{
	const Bytes data = patternData (150000);
	auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	{
		auto writer = IPtr<FCompressionStream>::adopt (new FCompressionStream (target.get (), nullptr));
		ASSERT_TRUE (writer->openForWriting (1.0f));
		int32 written = 0;
		// The cast selects the interface's write with its 32-bit count. Together with the writeRaw
		// of the other 149000 bytes it must advance one shared position to 150000.
		EXPECT_EQ (static_cast<IBStream*> (writer.get ())->write (data.data (), 1000, &written), kResultOk);
		EXPECT_EQ (writer->writeRaw (data.data () + 1000, (int64)data.size () - 1000), (int64)data.size () - 1000);
		EXPECT_EQ (writer->tell (), (int64)data.size ());
		// Closing explicitly is what makes the result of finishing the data testable. The block
		// then releases the writer before the target is read.
		EXPECT_TRUE (writer->close ());
	}
	EXPECT_LT (target->getSize (), (int64)data.size ());
	target->rewind ();

	auto reader = IPtr<FCompressionStream>::adopt (new FCompressionStream (target.get (), nullptr));
	ASSERT_TRUE (reader->openForReading ((int64)data.size ()));
	int64 size = 0;
	EXPECT_EQ (reader->getStreamSize (&size), kResultOk);
	EXPECT_EQ (size, (int64)data.size ());
	// Ten bytes more than the data holds: the read must come back short with 150000, not fail, and
	// the next read must answer 0 rather than -1.
	Bytes out (data.size () + 10);
	EXPECT_EQ (reader->readRaw (out.data (), (int64)out.size ()), (int64)data.size ());
	out.resize (data.size ());
	EXPECT_TRUE (out == data);
	EXPECT_EQ (reader->readRaw (out.data (), 10), 0);
}

TEST_F (FCompressionStreamTest, SeeksForwardByReadingAndBackByRewinding)
{
	const Bytes data = patternData (5000);
	auto source = memoryOf (packed (data));
	auto reader = IPtr<FCompressionStream>::adopt (new FCompressionStream (source.get (), nullptr));
	// The size is left unknown, so the seeks below have to work without it.
	ASSERT_TRUE (reader->openForReading (-1));
	uint8 byte = 0;

	// Reads and drops 100 bytes. The byte that follows is 700 & 0xFF = 188, and reading it moves
	// the position to 101.
	EXPECT_EQ (reader->seek (100, IBStream::kSeekSet), 100);
	ASSERT_EQ (reader->readRaw (&byte, 1), 1);
	EXPECT_EQ (byte, data[100]);
	// Backwards goes to the start, not to the target.
	EXPECT_EQ (reader->seek (50, IBStream::kSeekSet), 0);
	// Shows that the decompressor really restarted and not just the position: carrying on from 101
	// would give 195, while the first byte is 0.
	ASSERT_EQ (reader->readRaw (&byte, 1), 1);
	EXPECT_EQ (byte, data[0]);
	// One byte was read since the rewind, so 1 + 9 = 10.
	EXPECT_EQ (reader->seek (9, IBStream::kSeekCur), 10);
	ASSERT_EQ (reader->readRaw (&byte, 1), 1);
	EXPECT_EQ (byte, data[10]);
	// From the end, or backwards from here: the position stays.
	EXPECT_EQ (reader->seek (-5, IBStream::kSeekEnd), 11);
	// The target would be 6. Unlike a backward kSeekSet, a backward relative move does not rewind.
	EXPECT_EQ (reader->seek (-5, IBStream::kSeekCur), 11);
	// Forward past the end stops at the end.
	EXPECT_EQ (reader->seek (100000, IBStream::kSeekSet), 5000);
}

TEST_F (FCompressionStreamTest, WholeStreamHelpers)
{
	// Larger than 65536, so the default buffer needs four pieces, the last one of 3392 bytes,
	// while 1000 divides the data evenly.
	const Bytes data = patternData (200000);
	const Bytes compressed = packed (data);

	// decompressStream with every buffer size, 0 meaning 65536.
	for (int32 bufferSize : {0, 1000, 65536})
	{
		// Each round needs a new source, as decompressing consumes it.
		auto source = memoryOf (compressed);
		auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
		EXPECT_TRUE (decompressStream (source.get (), target.get (), nullptr, nullptr, bufferSize));
		EXPECT_TRUE (vdtest::streamBytes (*target) == data) << bufferSize;
	}

	// Corrupt data fails instead of ending early.
	Bytes corrupt = compressed;
	// The damage sits in the middle, leaving the start intact, so decompression opens normally and
	// has to notice the error on the way.
	corrupt[corrupt.size () / 2] ^= 0xFF;
	corrupt[corrupt.size () / 2 + 1] ^= 0xFF;
	auto source = memoryOf (corrupt);
	auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	EXPECT_FALSE (decompressStream (source.get (), target.get (), nullptr, nullptr, 0));

	// A target that refuses bytes fails both directions.
	auto refusing = IPtr<vdtest::OneWayStream>::adopt (new vdtest::OneWayStream ({}, 100));
	auto plain = memoryOf (data);
	EXPECT_FALSE (compressStream (plain.get (), refusing.get (), nullptr, nullptr, 0.5f));
	auto again = memoryOf (compressed);
	// A separate refusing target keeps whatever the first attempt left behind from deciding this
	// result.
	auto refusing2 = IPtr<vdtest::OneWayStream>::adopt (new vdtest::OneWayStream ({}, 100));
	EXPECT_FALSE (decompressStream (again.get (), refusing2.get (), nullptr, nullptr, 0));

	// Estimates: 1.0 for nothing; below 1 for data that packs well.
	auto empty = memoryOf ({});
	EXPECT_FLOAT_EQ (estimateCompressionRatio (empty.get (), nullptr, 0.5f), 1.0f);
	// More than 8192 bytes, so the position check below can tell a limited read from a complete
	// one. A ratio under 0.1 means at most 819 compressed bytes for the 8192 read.
	auto repetitive = memoryOf (Bytes (20000, 'a'));
	const float ratio = estimateCompressionRatio (repetitive.get (), nullptr, 0.5f);
	EXPECT_GT (ratio, 0.0f);
	EXPECT_LT (ratio, 0.1f);
	EXPECT_EQ (repetitive->tell (), 8192); // only the first 8192 bytes were read
}

TEST_F (FCompressionStreamTest, ProgressAndCancellation)
{
	struct Hook : UProgressHook
	{
		int32 calls = 0;
		void setValue (int32 value) override
		{
			// The base must store the value first, since getValue is compared after the run.
			UProgressHook::setValue (value);
			calls++;
		}
	} hook;
	const Bytes data = patternData (200000);
	auto source = memoryOf (data);
	auto target = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	EXPECT_TRUE (compressStream (source.get (), target.get (), nullptr, &hook, 0.5f));
	EXPECT_GT (hook.calls, 1);
	// Progress is counted in the hook's units, with a unit size of 0 treated as 1: a unit of 1000
	// would end at 200.
	EXPECT_EQ (hook.getValue (), 200000 / (hook.getUnitSize () > 0 ? hook.getUnitSize () : 1));

	bool cancelled = true;
	hook.setCancelFlag (&cancelled);
	// The first run left the source at its end. Rewinding gives the second run data to work on, so
	// that cancellation is what stops it.
	source->rewind ();
	EXPECT_FALSE (compressStream (source.get (), target.get (), nullptr, &hook, 0.5f));
	// The flag is declared after the hook and so destroyed before it; clearing the pointer keeps
	// the hook from holding a dead address.
	hook.setCancelFlag (nullptr);
}

TEST_F (FCompressionStreamTest, DecompressedCopyOnlyForKnownSizesTheDataCanHold)
{
	const Bytes data = patternData (30000);
	const Bytes compressed = packed (data);
	{
		auto source = memoryOf (compressed);
		auto reader = IPtr<FCompressionStream>::adopt (new FCompressionStream (source.get (), nullptr));
		ASSERT_TRUE (reader->openForReading ((int64)data.size ()));
		// Declared after the reader, so it is destroyed first and its pointer to the given stream
		// stays valid throughout.
		DecompressedStreamCopy copy (reader.get ());
		ASSERT_NE (copy.getStream (), reader.get ());
		auto* memory = FCast<FMemoryStream> (copy.getStream ());
		ASSERT_TRUE (memory);
		EXPECT_TRUE (vdtest::streamBytes (*memory) == data);
	}
	{
		// A size no compressed data of this length can hold sizes nothing.
		auto source = memoryOf (compressed);
		auto reader = IPtr<FCompressionStream>::adopt (new FCompressionStream (source.get (), nullptr));
		// Opening accepts the claimed 2147483632 bytes; the copy is what rejects them. Deflate
		// expands by roughly 1032 to 1 at best, so even 30000 compressed bytes would yield only
		// about 31 million.
		ASSERT_TRUE (reader->openForReading (0x7FFFFFF0));
		DecompressedStreamCopy copy (reader.get ());
		EXPECT_EQ (copy.getStream (), reader.get ());
	}
	{
		// Not a compression stream, so there is nothing to unpack and the same pointer comes back.
		auto plain = memoryOf (data);
		DecompressedStreamCopy copy (plain.get ());
		EXPECT_EQ (copy.getStream (), plain.get ());
	}
}

} // namespace
