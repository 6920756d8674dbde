/*
 * Stresses one audio file object from sixteen threads at once. Each test first writes its file
 * through a separate AudioFile that is closed and released before a second object opens the path,
 * so the threads see what is on disk. The threads only add to an atomic counter, and the main
 * thread checks it after joining them.
 */
#include "audioformats/files/audiofile.h"

#include "audioformats/files/audioblockcache.h"
#include "audioformats/files/testformat.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace audiotest;

// Sixteen threads ask a fresh file for its format at once: the header is
// read exactly once, under the process-wide header lock, and every thread
// sees the format.
TEST (AudioFileThreads, SixteenReadersReadTheHeaderOnce)
{
	TestFormatScope format;
	vdtest::TempFolder folder;
	std::string name = folder.path ().string () + "/shared.tsta";
	auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
	{
		// With formatKnown true the attributes define the format and nothing is read from disk.
		// Only the channel count is set, so the default 16 bits apply and two frames take four
		// int16 values.
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (2);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_NE (stream, nullptr);
		int16 frames[4] = {1, 2, 3, 4};
		EXPECT_EQ (stream->write (2, frames), 2);
		stream->close ();
		stream->release ();
	}
	auto file = adoptPtr (new AudioFile (path.get ()));
	// Taken after the setup file was written, so the difference counts only reads that the threads
	// cause.
	int before = headerReads;
	std::atomic<int> wrong {0};
	std::vector<std::thread> threads;
	for (int i = 0; i < 16; i++)
		threads.emplace_back ([&] {
			if (file->getChannelCount () != 2 || file->getFrameCount () != 2)
				wrong++;
		});
	for (std::thread& t : threads)
		t.join ();
	EXPECT_EQ (wrong, 0);
	EXPECT_EQ (headerReads - before, 1);
}

// Sixteen streaming readers share one file's blocks: every reader sees the
// frames in order, and the file never holds more than four blocks.
TEST (AudioFileThreads, SixteenStreamingReadersShareTheBlockCache)
{
	TestFormatScope format;
	vdtest::TempFolder folder;
	std::string name = folder.path ().string () + "/stream.tsta";
	auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
	constexpr int32 kFrames = 300000; // several blocks of 16-bit stereo
	{
		auto file = adoptPtr (new AudioFile (path.get (), true));
		file->setChannelCount (2);
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		ASSERT_NE (stream, nullptr);
		std::vector<int16> frames;
		// A frame number needs both channels because 300000 does not fit 16 bits: frame 70000 is
		// stored as 4464 and 1, while frame 4464 is 4464 and 0.
		for (int32 i = 0; i < kFrames; i++)
			frames.insert (frames.end (), {int16 (i), int16 (i >> 16)});
		EXPECT_EQ (stream->write (kFrames, frames.data ()), kFrames);
		stream->close ();
		stream->release ();
	}
	setBlockCacheLimit (16);
	auto file = adoptPtr (new AudioFile (path.get ()));
	ASSERT_TRUE (file->open ());
	std::vector<AudioAccessStream*> readers;
	for (int i = 0; i < 16; i++)
	{
		readers.push_back (file->beginSampleStream (kAudioOpenStreaming));
		ASSERT_NE (readers.back (), nullptr);
	}
	std::atomic<int> wrong {0};
	std::vector<std::thread> threads;
	for (int i = 0; i < 16; i++)
		threads.emplace_back ([&, i] {
			AudioAccessStream* reader = readers[size_t (i)];
			// Starts differ by 997 frames while reads take 1000, so the readers stay out of step.
			// The last one starts at 14955.
			reader->seek (i * 997);
			int16 block[2 * 1000];
			int32 expected = i * 997;
			for (int32 got; (got = reader->read (1000, block)) > 0;)
				for (int32 f = 0; f < got; f++, expected++)
					if (block[2 * f] != int16 (expected) || block[2 * f + 1] != int16 (expected >> 16))
						wrong++;
			// The read loop also ends on an error, so a reader that stopped early is caught here.
			if (expected != kFrames)
				wrong++;
		});
	for (std::thread& t : threads)
		t.join ();
	EXPECT_EQ (wrong, 0);
	// Counted while the readers are still open; the bound comes to 72.
	EXPECT_LE (countCachedBlocks (), 4 * 16 + 4 + 4);
	for (AudioAccessStream* reader : readers)
		AudioStream::endSampleStream (reader);
	setBlockCacheLimit (0);
}
