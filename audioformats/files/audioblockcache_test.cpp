#include "audioformats/files/audioblockcache.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/testformat.h"
#include "core/iptr.h"
#include "storage/ffilestream.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace audiotest;

namespace {

// Counts the reads that reach the "disk".
class CountingStream : public FMemoryStream
{
public:
	int32 reads = 0;
	tresult read (void* buffer, int32 numBytes, int32* numBytesRead) override
	{
		reads++;
		return FMemoryStream::read (buffer, numBytes, numBytesRead);
	}
};

uint8 byteAt (int64 i)
{
	return uint8 ((i * 7) ^ (i >> 8));
}

// A file of one 8-bit channel (frame p is byte p; no handler, so no data
// offset) and a block stream over its bytes in memory.
struct ByteFile
{
	IPtr<AudioFile> file = adoptPtr (new AudioFile);
	CountingStream* bytes = new CountingStream;
	AudioBlockAccessStream* stream;

	explicit ByteFile (int64 size)
	{
		file->setSampleSize (8);
		file->setChannelCount (1);
		file->setFrameCount (size);
		std::vector<uint8> data (static_cast<size_t> (size));
		for (int64 i = 0; i < size; i++)
			data[size_t (i)] = byteAt (i);
		int32 put = 0;
		bytes->write (data.data (), int32 (size), &put);
		bytes->seek (0, IBStream::kSeekSet, nullptr);
		stream = new AudioBlockAccessStream (file.get (), bytes);
	}
	~ByteFile ()
	{
		stream->close ();
		stream->release ();
	}
	int32 blockSize () const
	{
		AudioBlockBuffers* set = acquireBlockBuffers (file.get ());
		int32 size = set->blockSize;
		releaseBlockBuffers (set);
		return size;
	}

	// Reads count frames at frame and checks them; the frames read.
	int32 readAt (int64 frame, int32 count)
	{
		std::vector<uint8> out (static_cast<size_t> (count));
		stream->seek (frame);
		int32 got = stream->read (count, out.data ());
		for (int32 i = 0; i < got; i++)
			if (out[size_t (i)] != byteAt (frame + i))
				return -1;
		return got;
	}
};

struct LimitScope
{
	~LimitScope () { setBlockCacheLimit (0); }
};

} // namespace

TEST (AudioBlockCache, BlockSizesCycleDownInFiveSteps)
{
	std::vector<IPtr<AudioFile>> files;
	std::vector<int32> sizes;
	for (int i = 0; i < 6; i++)
	{
		files.push_back (adoptPtr (new AudioFile));
		AudioBlockBuffers* set = acquireBlockBuffers (files.back ().get ());
		sizes.push_back (set->blockSize);
		releaseBlockBuffers (set);
	}
	EXPECT_EQ (sizes[5], sizes[0]);
	for (int i = 0; i < 5; i++)
	{
		EXPECT_EQ ((327680 - sizes[size_t (i)]) % 10240, 0);
		int32 step = sizes[size_t (i)] - sizes[size_t (i + 1)];
		EXPECT_TRUE (step == 10240 || step == -40960) << step; // down, or back to the top
	}
}

TEST (AudioBlockCache, ReadsCrossBlocksStopAtTheFrameCountAndReplaceFirstIn)
{
	ByteFile f (6 * 327680);
	int64 b = f.blockSize ();

	EXPECT_EQ (f.readAt (b - 100, 1000), 1000); // two blocks
	EXPECT_EQ (f.bytes->reads, 2);

	// Blocks 0..3 fill the set; a hit reads nothing and protects nothing.
	f.readAt (2 * b, 10);
	f.readAt (3 * b, 10);
	EXPECT_EQ (f.bytes->reads, 4);
	f.readAt (0, 10);
	EXPECT_EQ (f.bytes->reads, 4);
	f.readAt (4 * b, 10); // replaces block 0, assigned first
	EXPECT_EQ (f.bytes->reads, 5);
	f.readAt (3 * b + 5, 10);
	EXPECT_EQ (f.bytes->reads, 5);
	EXPECT_EQ (f.readAt (0, 10), 10); // from disk again
	EXPECT_EQ (f.bytes->reads, 6);

	// The frame count bounds every read.
	f.file->setFrameCount (2 * b + 50);
	EXPECT_EQ (f.readAt (2 * b + 50, 10), 0);
	EXPECT_EQ (f.readAt (2 * b + 40, 100), 10);
	EXPECT_EQ (f.stream->tell (), 2 * b + 50);

	uint8 frame = 1;
	EXPECT_EQ (f.stream->write (1, &frame), kAudioResultFailed);
	EXPECT_EQ (f.readAt (0, 1), 1);
}

TEST (AudioBlockCache, AFileEndingBeforeItsFramesEndsTheReadAtItsLastByte)
{
	// The header claims two blocks of frames, the file holds one: a read
	// across its end answers the frames it holds, the next one fails.
	ByteFile f (2 * 327680);
	const int64 b = f.blockSize ();
	f.bytes->setSize (b);
	EXPECT_EQ (f.readAt (b - 100, 1000), 100);
	EXPECT_EQ (f.stream->tell (), b);
	uint8 out[10] = {};
	EXPECT_EQ (f.stream->read (10, out), kAudioResultFailed);
	EXPECT_EQ (f.stream->tell (), b);
	EXPECT_EQ (f.readAt (b - 10, 10), 10); // what it holds still reads
}

TEST (AudioBlockCache, UnusedSetsAndPooledBlocksAreTrimmedToTheLimit)
{
	LimitScope restore;
	setBlockCacheLimit (0);
	// Five files read one block each and are released: four unused sets
	// stay, the oldest goes.
	std::vector<IPtr<AudioFile>> files;
	for (int i = 0; i < 5; i++)
	{
		files.push_back (adoptPtr (new AudioFile));
		AudioBlockBuffers* set = acquireBlockBuffers (files.back ().get ());
		CountingStream bytes;
		int32 put = 0;
		bytes.write ("0123456789", 10, &put);
		{
			FGuard guard (set->lock);
			EXPECT_NE (set->fetch (0, bytes), nullptr);
		}
		releaseBlockBuffers (set);
	}
	EXPECT_LE (countBlockSets (), 4);
	AudioBlockBuffers* oldest = acquireBlockBuffers (files[0].get ());
	EXPECT_EQ (oldest->countBlocks (), 0); // made anew
	AudioBlockBuffers* newest = acquireBlockBuffers (files[4].get ());
	EXPECT_EQ (newest->countBlocks (), 1); // still cached
	releaseBlockBuffers (oldest);
	releaseBlockBuffers (newest);

	// The pool is filled ahead to 4L + 4 blocks in all, once.
	files.clear ();
	setBlockCacheLimit (0);
	int32 before = countCachedBlocks ();
	ASSERT_LE (before, 44);
	reserveBlockCache (10);
	EXPECT_EQ (countCachedBlocks (), 44);
	reserveBlockCache (10);
	EXPECT_EQ (countCachedBlocks (), 44);
	EXPECT_EQ (getBlockCacheLimit (), 10);
	setBlockCacheLimit (2); // free blocks beyond 4L + 4 go
	EXPECT_EQ (countCachedBlocks (), 12);
	setBlockCacheLimit (500);
	EXPECT_EQ (getBlockCacheLimit (), 300);
}

TEST (AudioBlockCache, StreamingOpensAreUncachedAndOnlyWritersFinishTheHeader)
{
	TestFormatScope format;
	vdtest::TempFolder folder;
	std::string name = folder.path ().string () + "/blocks.tsta";
	auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
	int finishes = headerFinishes;
	{
		auto file = adoptPtr (new AudioFile (path.get (), true));
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_NE (stream, nullptr);
		int16 frames[3] = {1, 2, 3};
		EXPECT_EQ (stream->write (3, frames), 3);
		EXPECT_TRUE (stream->close ());
		stream->release ();
	}
	EXPECT_EQ (headerFinishes - finishes, 1);

	auto file = adoptPtr (new AudioFile (path.get ()));
	AudioAccessStream* plain = file->beginSampleStream (kAudioOpenRead);
	AudioAccessStream* streaming = file->beginSampleStream (kAudioOpenStreaming);
	ASSERT_NE (plain, nullptr);
	ASSERT_NE (streaming, nullptr);
	auto* blockStream = dynamic_cast<AudioBlockAccessStream*> (streaming);
	ASSERT_NE (blockStream, nullptr);
	auto* direct = FCast<FFileStream> (blockStream->getByteStream ());
	ASSERT_NE (direct, nullptr);
	EXPECT_TRUE (direct->isDirect ());
	EXPECT_EQ (dynamic_cast<AudioBlockAccessStream*> (plain), nullptr);
	int16 back[3] = {};
	EXPECT_EQ (streaming->read (3, back), 3);
	EXPECT_EQ (back[2], 3);
	EXPECT_EQ (plain->read (3, back), 3);
	EXPECT_TRUE (AudioStream::endSampleStream (plain));
	EXPECT_TRUE (AudioStream::endSampleStream (streaming));
	EXPECT_EQ (headerFinishes - finishes, 1); // readers finish nothing
}

TEST (AudioBlockCache, AReadEndingInsideAFrameLeavesTheStreamBeforeIt)
{
	// Two 16-bit channels (four bytes a frame) whose last frame is only
	// half there: the file was cut short, or its writer has put out only
	// part of it. Once the rest arrives, the next read takes the whole
	// frame, not its tail and the frame after.
	auto frameFile = [] (int64 frames) {
		IPtr<AudioFile> file = adoptPtr (new AudioFile);
		file->setSampleSize (16);
		file->setChannelCount (2);
		file->setFrameCount (frames);
		return file;
	};
	auto fill = [] (FMemoryStream& bytes, int64 from, int64 to) {
		std::vector<uint8> data;
		for (int64 i = from; i < to; i++)
			data.push_back (byteAt (i));
		int64 at = 0;
		bytes.seek (from, IBStream::kSeekSet, &at);
		int32 put = 0;
		bytes.write (data.data (), int32 (data.size ()), &put);
	};
	auto frameAt = [] (const uint8* got, int64 frame) {
		for (int64 i = 0; i < 4; i++)
			if (got[i] != byteAt (frame * 4 + i))
				return false;
		return true;
	};

	{
		IPtr<AudioFile> file = frameFile (4);
		auto* bytes = new FMemoryStream;
		fill (*bytes, 0, 10);
		auto* plain = new AudioFileAccessStream (file.get (), bytes);
		uint8 got[16] = {};
		plain->seek (0);
		EXPECT_EQ (plain->read (4, got), 2);
		EXPECT_EQ (plain->tell (), 2);
		fill (*bytes, 10, 16);
		EXPECT_EQ (plain->read (2, got), 2);
		EXPECT_TRUE (frameAt (got, 2));
		EXPECT_TRUE (frameAt (got + 4, 3));
		plain->close ();
		plain->release ();
	}

	// The block stream: the short block is read again once a second stream
	// of the file has filled the set with four other blocks.
	IPtr<AudioFile> file = frameFile (1 << 20);
	auto* bytes = new FMemoryStream;
	auto* copy = new FMemoryStream;
	auto* stream = new AudioBlockAccessStream (file.get (), bytes);
	auto* other = new AudioBlockAccessStream (file.get (), copy);
	AudioBlockBuffers* set = acquireBlockBuffers (file.get ());
	ASSERT_EQ (set->blockSize % 4, 0);
	const int64 frames = set->blockSize / 4;
	releaseBlockBuffers (set);
	fill (*bytes, 0, 16 * frames + 6);
	fill (*copy, 0, 16 * frames);
	uint8 got[8] = {};
	stream->seek (4 * frames); // the first frame of block 4
	EXPECT_EQ (stream->read (2, got), 1);
	fill (*bytes, 16 * frames + 6, 16 * frames + 8);
	for (int64 block = 0; block < 4; block++)
	{
		other->seek (block * frames);
		EXPECT_EQ (other->read (1, got), 1);
	}
	EXPECT_EQ (stream->read (1, got), 1);
	EXPECT_TRUE (frameAt (got, 4 * frames + 1));
	other->close ();
	other->release ();
	stream->close ();
	stream->release ();
}

TEST (AudioBlockCache, AFileShrinkingWhileReadResumesOnAFrame)
{
	// A large read straight from the file (one positional read) that the
	// file, cut short meanwhile inside a frame, ends early: once the file
	// holds its frames again, the next read starts on the frame after the
	// last whole one.
	TestFormatScope format;
	vdtest::TempFolder folder;
	std::string name = folder.path ().string () + "/shrinking.tsta";
	auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
	constexpr int32 kFrames = 10000;
	std::vector<int16> frames (kFrames);
	for (int32 i = 0; i < kFrames; i++)
		frames[size_t (i)] = int16 (i);
	{
		auto file = adoptPtr (new AudioFile (path.get (), true));
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_NE (stream, nullptr);
		ASSERT_EQ (stream->write (kFrames, frames.data ()), kFrames);
		EXPECT_TRUE (stream->close ());
		stream->release ();
	}
	const auto size = std::filesystem::file_size (name);
	const auto dataOffset = size - 2 * kFrames;
	constexpr int32 kHeld = 8200; // whole frames left, and half of the next
	auto file = adoptPtr (new AudioFile (path.get ()));
	AudioAccessStream* plain = file->beginSampleStream (kAudioOpenRead);
	ASSERT_NE (plain, nullptr);
	ASSERT_EQ (dynamic_cast<AudioBlockAccessStream*> (plain), nullptr);
	std::filesystem::resize_file (name, dataOffset + 2 * kHeld + 1);
	std::vector<int16> back (kFrames);
	EXPECT_EQ (plain->read (kFrames, back.data ()), kHeld);
	EXPECT_EQ (back[kHeld - 1], kHeld - 1);
	{
		std::fstream out (name, std::ios::in | std::ios::out | std::ios::binary);
		out.seekp (std::streamoff (dataOffset + 2 * kHeld));
		out.write (reinterpret_cast<const char*> (frames.data () + kHeld), 2 * (kFrames - kHeld));
	}
	int16 next[2] = {};
	EXPECT_EQ (plain->read (2, next), 2);
	EXPECT_EQ (next[0], kHeld);
	EXPECT_EQ (next[1], kHeld + 1);
	EXPECT_TRUE (AudioStream::endSampleStream (plain));
}
