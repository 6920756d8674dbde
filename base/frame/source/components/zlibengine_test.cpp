#include "components/zlibengine.h"

#include "components/fcomponentregistry.h"
#include "objects/fencryptionkey.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "vdtest/chunklister.h"
#include "vdtest/onewaystream.h"
#include "vdtest/tempfolder.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Bytes = std::vector<uint8>;

// Mixed data: a stretch of text that compresses well, then noise that does not.
Bytes sampleData (size_t size, uint32 seed = 1)
{
	Bytes data (size);
	uint32 state = seed;
	for (size_t i = 0; i < size; i++)
	{
		state = state * 1664525u + 1013904223u;
		data[i] = (i / 4096) % 2 ? (uint8)(state >> 24) : (uint8)("the quick brown fox "[i % 20]);
	}
	return data;
}

IPtr<FCompressionEngine> engine ()
{
	ZLibEngine::registerEngine ();
	FObject* created =
	    FComponentRegistry::instance ()->createInstanceByIdAs ("FCompressionEngine", nullptr, kZLibEngineClassId);
	return IPtr<FCompressionEngine>::adopt (static_cast<FCompressionEngine*> (created));
}

// An output stream that records the size of every write.
class RecordingStream : public FMemoryStream
{
public:
	int64 writeRaw (const void* buffer, int64 size) override
	{
		writes.push_back (size);
		return FMemoryStream::writeRaw (buffer, size);
	}
	std::vector<int64> writes;
};

Bytes compress (FCompressionEngine* engine, const Bytes& data, float level, bool flushHalfway = false)
{
	auto output = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	std::unique_ptr<ICompressor> compressor (engine->createCompressor ());
	EXPECT_TRUE (compressor->open (output.get (), level));
	const int32 half = (int32)data.size () / 2;
	EXPECT_TRUE (compressor->write (data.data (), flushHalfway ? half : (int32)data.size ()));
	if (flushHalfway)
	{
		EXPECT_TRUE (compressor->flush ());
		EXPECT_TRUE (compressor->write (data.data () + half, (int32)data.size () - half));
	}
	EXPECT_TRUE (compressor->finish ());
	return Bytes (output->getData (), output->getData () + output->getSize ());
}

// Reads in pieces until a short read; -1 when the decompressor reported an error.
int64 decompress (FCompressionEngine* engine, const Bytes& packed, Bytes& out, int32 piece = 10000)
{
	auto input = IPtr<FMemoryStream>::adopt (new FMemoryStream);
	input->writeRaw (packed.data (), (int64)packed.size ());
	input->rewind ();
	std::unique_ptr<IDecompressor> decompressor (engine->createDecompressor ());
	if (!decompressor->open (input.get ()))
		return -2;
	out.clear ();
	Bytes buffer ((size_t)piece);
	for (;;)
	{
		const int32 got = decompressor->read (buffer.data (), piece);
		if (got < 0)
			return -1;
		out.insert (out.end (), buffer.begin (), buffer.begin () + got);
		if (got < piece)
			break;
	}
	EXPECT_EQ (decompressor->read (buffer.data (), piece), 0); // after the end
	EXPECT_TRUE (decompressor->close ());
	return (int64)out.size ();
}

TEST (ZLibEngineTest, IsFoundByClassIdAndRegisteredOnce)
{
	auto zlib = engine ();
	ASSERT_TRUE (zlib);
	EXPECT_STREQ (zlib->getClassName (), "FCompressionEngine");
	FUID id;
	zlib->getClassId (id);
	EXPECT_EQ (id, kZLibEngineClassId);

	FComponentRegistry* registry = FComponentRegistry::instance ();
	ASSERT_TRUE (ZLibEngine::registerEngine ());
	EXPECT_EQ (registry->countInCategory ("Compression Engine"), 1);
	FComponentDescription* description = registry->findByName ("Compression Engine", "zlib compressor");
	ASSERT_TRUE (description);
	EXPECT_EQ (description->getCardinality (), FComponentDescription::kManyInstances);
	EXPECT_EQ (description->getClassId (), kZLibEngineClassId);
}

TEST (ZLibEngineTest, LevelsMapToZLibLevels)
{
	const struct
	{
		float level;
		int32 zlib;
	} cases[] = {{1.0f, 9}, {0.5f, 4}, {0.1f, 0}, {0.0f, 0}, {0.99f, 8}, {2.0f, 9}, {-0.5f, -1}, {NAN, -1}};
	for (const auto& c : cases)
		EXPECT_EQ (ZLibEngine::zlibLevel (c.level), c.zlib) << c.level;
}

TEST (ZLibEngineTest, RoundTripsAtEverySizeAndLevel)
{
	auto zlib = engine ();
	for (size_t size : {(size_t)0, (size_t)1, (size_t)65535, (size_t)65536, (size_t)65537, (size_t)300000})
		for (float level : {-1.0f, 0.0f, 0.5f, 1.0f})
		{
			const Bytes data = sampleData (size, (uint32)size + 7);
			Bytes out;
			EXPECT_EQ (decompress (zlib.get (), compress (zlib.get (), data, level), out), (int64)size);
			EXPECT_TRUE (out == data) << size << " at level " << level;
		}
	// A flush in the middle leaves the data readable as one stream.
	const Bytes data = sampleData (200000);
	Bytes out;
	EXPECT_EQ (decompress (zlib.get (), compress (zlib.get (), data, 0.5f, true), out), 200000);
	EXPECT_TRUE (out == data);
}

TEST (ZLibEngineTest, OutputGoesOutInWholeBuffers)
{
	auto zlib = engine ();
	const Bytes noise = [] {
		Bytes data (200000);
		uint32 state = 99;
		for (uint8& b : data)
			b = (uint8)((state = state * 1103515245u + 12345u) >> 23);
		return data;
	}();
	auto output = IPtr<RecordingStream>::adopt (new RecordingStream);
	std::unique_ptr<ICompressor> compressor (zlib->createCompressor ());
	ASSERT_TRUE (compressor->open (output.get (), 0.0f)); // stored: bigger than the input
	ASSERT_TRUE (compressor->write (noise.data (), (int32)noise.size ()));
	ASSERT_TRUE (compressor->finish ());
	ASSERT_GE (output->writes.size (), 4u);
	for (size_t i = 0; i + 1 < output->writes.size (); i++)
		EXPECT_EQ (output->writes[i], 65536);
	EXPECT_GE (output->writes.back (), 1);
	EXPECT_LE (output->writes.back (), 65536);
	EXPECT_GT (output->getSize (), (int64)noise.size ());
}

TEST (ZLibEngineTest, CorruptCutOffAndEmptyInputsAreErrors)
{
	auto zlib = engine ();
	const Bytes data = sampleData (100000);
	const Bytes packed = compress (zlib.get (), data, 0.5f);
	Bytes out;

	// An empty input cannot even be opened.
	EXPECT_EQ (decompress (zlib.get (), Bytes (), out), -2);

	// Corrupt bytes inside the data: an error, not the end.
	Bytes corrupt = packed;
	for (size_t i = 20; i < 60 && i < corrupt.size (); i++)
		corrupt[i] ^= 0x5A;
	EXPECT_EQ (decompress (zlib.get (), corrupt, out), -1);

	// A wrong check sum at the very end is corrupt data too.
	Bytes badSum = packed;
	badSum.back () ^= 1;
	EXPECT_EQ (decompress (zlib.get (), badSum, out), -1);

	// Data cut off before its end: an error as well, at whatever piece size.
	Bytes cut (packed.begin (), packed.begin () + (long)packed.size () / 2);
	EXPECT_EQ (decompress (zlib.get (), cut, out), -1);
	EXPECT_EQ (decompress (zlib.get (), cut, out, 1 << 20), -1);

	// Bytes that are no zlib stream at all.
	EXPECT_EQ (decompress (zlib.get (), Bytes (64, 0x41), out), -1);
}

TEST (ZLibEngineTest, OutputWriteFailuresAreReported)
{
	auto zlib = engine ();
	const Bytes data = sampleData (300000);
	{
		// The output takes nothing: a full buffer cannot go out.
		auto output = IPtr<vdtest::OneWayStream>::adopt (new vdtest::OneWayStream ({}, 0));
		std::unique_ptr<ICompressor> compressor (zlib->createCompressor ());
		ASSERT_TRUE (compressor->open (output.get (), 0.0f));
		EXPECT_FALSE (compressor->write (data.data (), (int32)data.size ()));
	}
	{
		// The output takes a little: the last part is lost in finish.
		auto output = IPtr<vdtest::OneWayStream>::adopt (new vdtest::OneWayStream ({}, 10));
		std::unique_ptr<ICompressor> compressor (zlib->createCompressor ());
		ASSERT_TRUE (compressor->open (output.get (), 1.0f));
		EXPECT_TRUE (compressor->write (data.data (), 100)); // still in zlib's buffer
		EXPECT_FALSE (compressor->flush ());
	}
	{
		auto output = IPtr<vdtest::OneWayStream>::adopt (new vdtest::OneWayStream ({}, 10));
		std::unique_ptr<ICompressor> compressor (zlib->createCompressor ());
		ASSERT_TRUE (compressor->open (output.get (), 1.0f));
		EXPECT_TRUE (compressor->write (data.data (), 100));
		EXPECT_FALSE (compressor->finish ());
	}
}

TEST (ZLibEngineTest, OutputIsReadByPythonsZLib)
{
	if (vdtest::runProgram ({"python3", "-c", "import zlib"}).first != 0)
		GTEST_SKIP () << "python3 with zlib is not available";
	auto zlib = engine ();
	vdtest::TempFolder temp;
	const char* script = R"(
import sys, zlib
packed = open(sys.argv[1], 'rb').read()
original = open(sys.argv[2], 'rb').read()
print(zlib.decompress(packed) == original, packed[1] >> 6)
)";
	// The header's level field: 0 fastest (levels 0 and 1), 1 fast (2 to 5), 2 default, 3 best.
	const struct
	{
		float level;
		size_t size;
		const char* expected;
	} cases[] = {{1.0f, 150000, "True 3\n"}, {-1.0f, 70000, "True 2\n"}, {0.0f, 66000, "True 0\n"}, {0.5f, 0, "True 1\n"}};
	for (const auto& c : cases)
	{
		const Bytes data = sampleData (c.size);
		const Bytes packed = compress (zlib.get (), data, c.level);
		std::ofstream (temp.file ("packed"), std::ios::binary).write ((const char*)packed.data (), (long)packed.size ());
		std::ofstream (temp.file ("original"), std::ios::binary).write ((const char*)data.data (), (long)data.size ());
		auto [status, output] = vdtest::runProgram ({"python3", "-c", script, temp.file ("packed"), temp.file ("original")});
		EXPECT_EQ (status, 0);
		EXPECT_EQ (output, c.expected) << "level " << c.level;
	}
}

} // namespace

namespace {

// An engine that works with a key, as a packing engine of a pack would.
class KeyedTestEngine : public FCompressionEngine
{
public:
	int32 getFlags () override { return kGeneralPurpose | kUsesKey; }
	void setKey (const FEncryptionKey& given) override { key.setBytes (given.getBytes (), given.getLength ()); }
	void getKey (FEncryptionKey& out) override { out.setBytes (key.getBytes (), key.getLength ()); }
	FEncryptionKey key;
};

} // namespace

TEST (CompressionEngineBase, FlagsDefaultsAndKeyCopies)
{
	auto base = IPtr<FCompressionEngine>::adopt (new FCompressionEngine);
	EXPECT_EQ (base->getFlags (), 1); // a plain engine counts as general purpose
	EXPECT_EQ (base->createCompressor (), nullptr);
	EXPECT_EQ (base->createDecompressor (), nullptr);
	auto zlib = IPtr<ZLibEngine>::adopt (new ZLibEngine);
	EXPECT_EQ (zlib->getFlags (), FCompressionEngine::kGeneralPurpose);
	std::unique_ptr<IDecompressor> decompressor (zlib->createDecompressor ());
	EXPECT_FALSE (decompressor->canSeek (0, 0)); // the stream emulates seeking

	// A key goes from engine to engine only when the source works with one.
	auto keyed = IPtr<KeyedTestEngine>::adopt (new KeyedTestEngine);
	auto other = IPtr<KeyedTestEngine>::adopt (new KeyedTestEngine);
	const uint8 bytes[] = {1, 2, 3, 4};
	keyed->key.setBytes (bytes, 4);
	EXPECT_TRUE (copyCompressionKey (*keyed, *other));
	EXPECT_EQ (other->key.getLength (), 4);
	EXPECT_FALSE (copyCompressionKey (*zlib, *other));
}
