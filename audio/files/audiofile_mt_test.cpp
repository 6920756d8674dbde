#include "audio/files/audiofile.h"

#include "audio/files/testformat.h"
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
