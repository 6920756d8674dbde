/*
 * Checks the block streams by putting them over streams the tests can inspect: real files in a
 * temporary folder, and a memory stream that notes the position and size of transfers made on it.
 * The file tests look at lengths and contents, the memory tests also at which calls reach the
 * stream below. Several tests set the buffered stream to null before they look below, because its
 * destructor writes the last block and cuts the length. A file is closed only after that, since
 * the destructor still works on it.
 */
#include "storage/fbufferedstream.h"

#include "core/iptr.h"
#include "objects/cmbuffer.h"
#include "storage/ffilesystem.h"
#include "storage/ffilestream.h"
#include "storage/fnfilesystem.h"
#include "storage/uprogresshook.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A memory stream that notes every transfer (position, size) made on it.
class BlockRecordingStream : public FMemoryStream
{
public:
	struct Transfer
	{
		bool write;
		int64 at, size;
	};
	int64 readRaw (void* buffer, int64 count) override
	{
		// Noted before the base call moves the position, so this is where the transfer starts. The
		// size is what was asked for, even when less is delivered.
		transfers.push_back ({false, tell (), count});
		return FMemoryStream::readRaw (buffer, count);
	}
	int64 writeRaw (const void* buffer, int64 count) override
	{
		transfers.push_back ({true, tell (), count});
		// A refused write is noted but stores nothing. Of 4096 bytes it reports 2048, a short
		// count that the buffered stream must treat as a failed write.
		if (refuseWrites)
			return count / 2;
		return FMemoryStream::writeRaw (buffer, count);
	}
	std::string bytes () const { return std::string (reinterpret_cast<const char*> (getData ()), getSize ()); }
	int32 reads () const
	{
		int32 n = 0;
		for (const Transfer& t : transfers)
			n += t.write ? 0 : 1;
		return n;
	}

	std::vector<Transfer> transfers;
	bool refuseWrites = false;
};

// Steps of 7 through 26 letters repeat only after 26 bytes, and 4096 is no multiple of 26, so data
// misplaced by one block shows up as different bytes. The seed shifts the letters, so neighbouring
// rounds write different data.
std::string pattern (size_t n, int seed = 0)
{
	std::string s (n, '\0');
	for (size_t i = 0; i < n; i++)
		s[i] = static_cast<char> ('a' + (i * 7 + seed) % 26);
	return s;
}

class BufferedStreams : public ::testing::Test
{
protected:
	FFileStream* create ()
	{
		return FCast<FFileStream> (FNFileSystem::instance ().createStream (path, kStreamRead | kStreamReadWrite, nullptr));
	}
	FFileStream* openForReading ()
	{
		return FCast<FFileStream> (FNFileSystem::instance ().openStream (path, kStreamRead, nullptr));
	}

	// Has to stay above path: members are initialised in the order they are declared, and path is
	// built from temp.
	vdtest::TempFolder temp;
	FNPath path {vdtest::wide (temp.file ("project.bin").c_str ()).text16 (), FPath::kFile};
};

} // namespace

TEST_F (BufferedStreams, SmallWriteThroughALargeBlockLeavesTheExactFile)
{
	{
		FFileStream* file = create ();
		ASSERT_TRUE (file);
		IPtr<FBufferedStream> buffered = adoptPtr (new FBufferedStream (file, 65536, true));
		ASSERT_TRUE (buffered->isUsable ());
		EXPECT_EQ (buffered->writeRaw (pattern (100).data (), 100), 100);
		buffered = nullptr; // writes one block of 65536 bytes, then cuts the file
		EXPECT_EQ (file->getSize (), 100);
		FNFileSystem::instance ().closeStream (file);
	}
	EXPECT_EQ (vdtest::readFile (temp.file ("project.bin")), pattern (100));
}

TEST_F (BufferedStreams, ReadingStreamStopsAtTheEnd)
{
	{
		FFileStream* file = create ();
		file->writeRaw (pattern (100).data (), 100);
		FNFileSystem::instance ().closeStream (file);
	}
	FFileStream* file = openForReading ();
	ASSERT_TRUE (file);
	IPtr<FBufferedStream> buffered = adoptPtr (new FBufferedStream (file, 1000, false));
	EXPECT_EQ (buffered->getBlockSize (), 4096) << "rounded up to whole 4096-byte steps";
	// A stream for reading keeps seeks within its 100 bytes: 1000 becomes 100, 100 - 300 becomes
	// 0, and 100 - 10 gives 90. A stream for writing may go past its end, as the random test below
	// relies on.
	EXPECT_EQ (buffered->seek (1000, IBStream::kSeekSet), 100);
	EXPECT_EQ (buffered->seek (-300, IBStream::kSeekCur), 0);
	EXPECT_EQ (buffered->seek (-10, IBStream::kSeekEnd), 90);
	char tail[32] = {};
	EXPECT_EQ (buffered->readRaw (tail, sizeof tail), 10);
	EXPECT_EQ (std::string (tail, 10), pattern (100).substr (90));
	EXPECT_EQ (buffered->writeRaw ("x", 1), -1) << "not opened for writing";
	buffered = nullptr;
	FNFileSystem::instance ().closeStream (file);
}

TEST_F (BufferedStreams, BufferSizeFollowsTheFileBlockSize)
{
	FFileStream* file = create ();
	file->setBlockSize (4096);
	struct Case
	{
		int32 asked, used;
	};
	// 65536 and 8192 are whole multiples of 4096 and stay. 1000 is too small and 6000 leaves a
	// remainder of 1904, so both become 4096.
	for (Case c : {Case {65536, 65536}, Case {1000, 4096}, Case {6000, 4096}, Case {8192, 8192}})
		EXPECT_EQ (adjustBufferSize (file, c.asked), c.used) << c.asked;
	// Without a block size on the file, or over a stream that is no file, the size asked for
	// stands.
	file->setBlockSize (0);
	EXPECT_EQ (adjustBufferSize (file, 1000), 1000);
	FMemoryStream memory;
	EXPECT_EQ (adjustBufferSize (&memory, 1000), 1000);
	EXPECT_EQ (createBufferedStream (nullptr, 4096), nullptr);
	FNFileSystem::instance ().closeStream (file);
}

TEST (BufferedStream, StreamBelowSeesOnlyWholeAlignedBlocksAndTheResultMatchesAPlainStream)
{
	// Random writes, reads and seeks through a buffered stream and the same
	// operations on a plain memory stream must give the same bytes.
	std::mt19937 random (7);
	IPtr<BlockRecordingStream> below = adoptPtr (new BlockRecordingStream);
	FMemoryStream model;
	{
		IPtr<FBufferedStream> buffered = adoptPtr (new FBufferedStream (below.get (), 4096, true));
		for (int round = 0; round < 400; round++)
		{
			// Starts up to 19999 and sizes up to 8999 give unaligned ends, gaps past the end and
			// ranges over as many as four blocks, such as bytes 4095 to 13093. The fixed seed
			// makes a failing round repeatable.
			int64 at = random () % 20000;
			int64 n = random () % 9000;
			ASSERT_EQ (buffered->seek (at, IBStream::kSeekSet), at);
			model.seek (at, IBStream::kSeekSet);
			if (random () % 3)
			{
				std::string bytes = pattern (n, round);
				ASSERT_EQ (buffered->writeRaw (bytes.data (), n), n);
				model.writeRaw (bytes.data (), n);
			}
			else
			{
				std::string got (n, '\0'), want (n, '\0');
				int64 wantCount = model.readRaw (want.data (), n);
				// The model may answer with a negative count where the buffered stream gives 0.
				// Both strings start as zeros, so comparing them whole also catches bytes stored
				// beyond the count.
				ASSERT_EQ (buffered->readRaw (got.data (), n), std::max<int64> (wantCount, 0)) << round;
				ASSERT_EQ (got, want) << round;
			}
		}
	}
	for (const BlockRecordingStream::Transfer& t : below->transfers)
		if (t.write)
		{
			EXPECT_EQ (t.at % 4096, 0);
			EXPECT_EQ (t.size, 4096);
		}
	// Comparing whole strings compares lengths too: zero bytes left behind the data by the last
	// whole-block write would fail here.
	EXPECT_EQ (below->bytes (), std::string (reinterpret_cast<const char*> (model.getData ()), model.getSize ()));
}

TEST (BufferedStream, FailedBlockWriteMakesTheStreamUnusable)
{
	IPtr<BlockRecordingStream> below = adoptPtr (new BlockRecordingStream);
	below->refuseWrites = true;
	IPtr<FBufferedStream> buffered = adoptPtr (new FBufferedStream (below.get (), 4096, true));
	std::string bytes = pattern (5000);
	// The first 4096 bytes fill block 0, and moving on to block 1 forces it out. That write falls
	// short, so the whole call answers -1 and not a partial count.
	EXPECT_EQ (buffered->writeRaw (bytes.data (), 5000), -1) << "the first block could not be written";
	EXPECT_FALSE (buffered->isUsable ());
	EXPECT_EQ (buffered->writeRaw ("x", 1), -1);
	EXPECT_EQ (buffered->writeRaw ("x", -1), -1);
}

TEST (BufferedStream, ListenerFollowsSeeksByItsStepAndCancels)
{
	IPtr<FMemoryStream> below = adoptPtr (new FMemoryStream);
	IPtr<FBufferedStream> buffered = adoptPtr (new FBufferedStream (below.get (), 4096, true));
	UProgressHook hook;
	buffered->setListener (&hook, 1000);
	buffered->seek (500, IBStream::kSeekSet);
	// 500 is not more than the step of 1000, so the listener is left alone.
	EXPECT_EQ (hook.getValue (), 0);
	buffered->seek (1500, IBStream::kSeekCur);
	// 500 + 1500 is 2000 away from the last value, 0, so the value jumps to the position itself.
	EXPECT_EQ (hook.getValue (), 2000);
	bool cancelled = true;
	hook.setCancelFlag (&cancelled);
	char byte = 0;
	EXPECT_EQ (buffered->writeRaw (&byte, 1), -1);
	EXPECT_EQ (buffered->readRaw (&byte, 1), -1);
}

TEST (BufferedStream, PooledBlocksGoBackToThePool)
{
	// Declared first so that it outlives the streams, which give their blocks back when they end.
	CmBufferPool pool;
	IPtr<FMemoryStream> below = adoptPtr (new FMemoryStream);
	{
		IPtr<FBufferedStream> buffered = adoptPtr (new FDoubleBufferedStream (below.get (), 4096, true, &pool));
		EXPECT_TRUE (buffered->isUsable ());
		EXPECT_STREQ (buffered->getClassName (), "FBufferedStream");
	}
	// One block for writing and one for reading back.
	EXPECT_EQ (pool.countIdle (), 2);
	IPtr<FBufferedStream> again = adoptPtr (new FBufferedStream (below.get (), 4096, false, &pool));
	EXPECT_EQ (pool.countIdle (), 1) << "one block taken from the pool";
}

TEST (DoubleBufferedStream, ReadsBackTheBlockJustWrittenOutWithoutTheStreamBelow)
{
	IPtr<BlockRecordingStream> below = adoptPtr (new BlockRecordingStream);
	IPtr<FDoubleBufferedStream> stream = adoptPtr (new FDoubleBufferedStream (below.get (), 4096, true));
	std::string data = pattern (4096 + 100);
	ASSERT_EQ (stream->writeRaw (data.data (), data.size ()), (int64)data.size ()); // now writing block 1
	EXPECT_EQ (below->reads (), 0);
	char back[20] = {};
	stream->seek (10, IBStream::kSeekSet);
	EXPECT_EQ (stream->readRaw (back, 20), 20);
	EXPECT_EQ (std::string (back, 20), data.substr (10, 20));
	stream->seek (4096 + 90, IBStream::kSeekSet);
	EXPECT_EQ (stream->readRaw (back, 20), 10) << "the block being written ends at its data";
	EXPECT_EQ (std::string (back, 10), data.substr (4096 + 90));
	EXPECT_EQ (below->reads (), 0) << "both blocks served from memory";
	// Reads and writes share one position, so writing is put back at the end, byte 4196, before it
	// goes on.
	stream->seek (data.size (), IBStream::kSeekSet);
	EXPECT_EQ (stream->writeRaw ("zz", 2), 2);
	stream = nullptr;
	EXPECT_EQ (below->bytes (), data + "zz");
}

TEST (BlockStreamReader, DeliversTheSourceInAnyPieceSizes)
{
	std::string data = pattern (10000);
	IPtr<BlockRecordingStream> source = adoptPtr (new BlockRecordingStream);
	source->writeRaw (data.data (), data.size ());
	source->seek (0, IBStream::kSeekSet);
	source->transfers.clear ();
	IPtr<FBlockStreamReader> reader = adoptPtr (new FBlockStreamReader (source.get (), 1024));
	std::string got;
	// The pieces add up to 11804, more than the source holds: the last one starts at 7804 and gets
	// only 2196 bytes.
	for (int64 piece : {3, 100, 2000, 1, 5000, 700, 4000})
	{
		std::string part (piece, '\0');
		int64 n = reader->readRaw (part.data (), piece);
		got += part.substr (0, std::max<int64> (n, 0));
	}
	EXPECT_EQ (got, data);
	EXPECT_EQ (reader->tell (), 10000);
	for (const BlockRecordingStream::Transfer& t : source->transfers)
		EXPECT_GE (t.size, 1024) << "small reads come from the block";
	EXPECT_EQ (reader->writeRaw ("x", 1), 0);
	EXPECT_EQ (reader->seek (0, IBStream::kSeekEnd), -1);
}

TEST (BlockStreamReader, SeeksWithinTheBlockWithoutTouchingTheSource)
{
	std::string data = pattern (5000);
	IPtr<BlockRecordingStream> source = adoptPtr (new BlockRecordingStream);
	source->writeRaw (data.data (), data.size ());
	source->seek (0, IBStream::kSeekSet);
	IPtr<FBlockStreamReader> reader = adoptPtr (new FBlockStreamReader (source.get (), 1024));
	char c[10] = {};
	reader->readRaw (c, 10); // fills the block: 1014 bytes left unread
	int64 sourceAt = source->tell ();
	// The block holds bytes 0 to 1023, so 5 and 1000 both lie inside it, even though 5 was already
	// read. Position 3000 does not.
	EXPECT_EQ (reader->seek (-5, IBStream::kSeekCur), 5);
	EXPECT_EQ (reader->seek (1000, IBStream::kSeekSet), 1000);
	EXPECT_EQ (source->tell (), sourceAt);
	reader->readRaw (c, 4);
	EXPECT_EQ (std::string (c, 4), data.substr (1000, 4));
	EXPECT_EQ (reader->seek (3000, IBStream::kSeekSet), 3000) << "outside the block: the source moves";
	reader->readRaw (c, 4);
	EXPECT_EQ (std::string (c, 4), data.substr (3000, 4));
}
