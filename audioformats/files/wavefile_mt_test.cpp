// The WAVE handler while two threads meet at one file: a take's header
// refreshed on the worker thread while the main thread reads the file.
#include "audioformats/files/wavefile.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/ffiletype.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// A take past 4 GB is an RF64 file, and every refresh of its header walks the
// whole header (its sizes no longer fit the quick update of a RIFF file).
// Those refreshes run on the worker thread while the main thread reads the
// file's set and type: a refresh changes neither once the file became RF64
// (it removed the RF64 mark and set it again, and wrote the type's text
// anew, each time: entries freed under the main thread's reads).
TEST (WaveFileThreads, ALargeTakesRefreshesLeaveItsSetAndTypeAsTheyAre)
{
	vdtest::TempFolder folder;
	const bool registered = registerWaveFileHandler ();
	const std::string name = folder.path ().string () + "/long.wav";
	auto path = adoptPtr (new FNPath (vdtest::utf16 (name).c_str (), FPath::kFile));
	auto file = adoptPtr (new AudioFile (path.get (), true));
	file->setChannelCount (2);
	file->setSampleSize (16);
	file->setSampleRate (48000.f);
	file->setChunkEnabled ("BWF", true);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	ASSERT_NE (stream, nullptr);
	const int16 frames4[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	ASSERT_EQ (stream->write (4, frames4), 4);
	// The samples reach past 4 GiB (a sparse file): the first refresh makes it RF64.
	const int64 frames = (int64 (1) << 30) + 7;
	std::filesystem::resize_file (name, std::uintmax_t (file->getHandler ()->getDataOffset () + frames * 4));
	file->setFrameCount (frames);
	ASSERT_EQ (stream->refresh (false), frames);
	ASSERT_TRUE (file->hasAttribute ("AudioRF64FileFormat"));

	constexpr int32 kRefreshes = 200;
	std::atomic<int32> refreshed {0}, wrong {0};
	std::thread worker ([&] {
		for (int32 i = 0; i < kRefreshes; i++)
			if (stream->refresh (false) == frames)
				refreshed++;
	});
	String type;
	for (int32 reads = 0; refreshed.load () < kRefreshes && reads < 2000000; reads++)
	{
		if (file->getFrameCount () != frames || !file->hasAttribute ("AudioRF64FileFormat") ||
		    !file->getStringAttribute ("FileType", type) ||
		    !(file->getStreamPath ()->getFileType ().getDescription () == type))
			wrong++;
		if (reads % 64 == 0)
			std::this_thread::yield ();
	}
	worker.join ();
	EXPECT_EQ (refreshed.load (), kRefreshes);
	EXPECT_EQ (wrong.load (), 0);
	EXPECT_TRUE (type == ConstString (u"RF64 Broadcast Wave File")) << type.text8 ();
	EXPECT_TRUE (stream->close ());
	stream->release ();

	std::ifstream in (name, std::ios::binary);
	char head[4] = {};
	in.read (head, 4);
	EXPECT_EQ (std::string (head, 4), "RF64");
	auto back = adoptPtr (new AudioFile (path.get ()));
	EXPECT_EQ (back->getFrameCount (), frames);
	if (registered)
		unregisterWaveFileHandler ();
}
