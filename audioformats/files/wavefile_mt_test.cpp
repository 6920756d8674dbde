// The WAVE handler while two threads meet at one file: a take written or its
// header refreshed on one thread while the main thread reads the file.
#include "audioformats/files/wavefile.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/wavefiletestsupport.h"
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
#include <vector>

namespace {

/** A folder and the WAVE handler for a test; takes made there. */
struct WaveFileThreads : ::testing::Test
{
	vdtest::TempFolder folder;
	cliptest::WaveHandlerScope handler;
	std::string pathOf (const char* name) const { return folder.path ().string () + "/" + name; }
	/** A new 16-bit 48 kHz take of the channels, its sample stream open for
	 * writing (the caller closes and releases it). */
	IPtr<AudioFile> makeTake (const std::string& name, int32 channels, AudioAccessStream*& stream)
	{
		auto file = adoptPtr (new AudioFile (cliptest::nativePath (name).get (), true));
		file->setChannelCount (channels);
		file->setSampleSize (16);
		file->setSampleRate (48000.f);
		file->setChunkEnabled ("BWF", true);
		stream = file->createSampleStream (kAudioOpenReadWrite);
		return file;
	}
};

} // namespace

// A take past 4 GB is an RF64 file, and every refresh of its header walks the
// whole header (its sizes no longer fit the quick update of a RIFF file).
// Those refreshes run on the worker thread while the main thread reads the
// file's set and type: a refresh changes neither once the file became RF64
// (it removed the RF64 mark and set it again, and wrote the type's text
// anew, each time: entries freed under the main thread's reads).
TEST_F (WaveFileThreads, ALargeTakesRefreshesLeaveItsSetAndTypeAsTheyAre)
{
	const std::string name = pathOf ("long.wav");
	AudioAccessStream* stream = nullptr;
	auto file = makeTake (name, 2, stream);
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
	auto back = adoptPtr (new AudioFile (file->getStreamPath ()));
	EXPECT_EQ (back->getFrameCount (), frames);
}

// A take's frame count grows with every write on the writing thread while the
// main thread asks the file for it (the track's event follows the take at
// every idle step): the count is raised in place in one step, so the reader
// sees it grow, never past the frames written, and nothing else of the set
// changes under it. So is a count set lower (the stream cut at fewer frames,
// as where a full disk held fewer than were written).
TEST_F (WaveFileThreads, ATakesFrameCountIsReadWhileItIsWritten)
{
	AudioAccessStream* stream = nullptr;
	auto file = makeTake (pathOf ("take.wav"), 1, stream);
	ASSERT_NE (stream, nullptr);
	constexpr int32 kWrites = 2000, kFrames = 64, kCuts = 100;
	std::atomic<int64> written {0};
	std::atomic<int32> cuts {0};
	std::atomic<bool> writing {true}, done {false};
	std::thread writer ([&] {
		const std::vector<int16> frames (kFrames, 7);
		for (int32 i = 0; i < kWrites; i++)
			if (stream->write (kFrames, frames.data ()) == kFrames)
				written += kFrames;
		writing = false;
		for (int32 i = 1; i <= kCuts; i++)
			if (stream->truncate (written.load () - i))
				cuts++;
		done = true;
	});
	int64 last = 0;
	int32 backwards = 0, ahead = 0;
	while (!done.load ())
	{
		// The count first, then whether the writer still grows it: a count
		// read after the cuts began is never taken for a growing one.
		const int64 count = file->getFrameCount ();
		const bool growing = writing.load ();
		backwards += growing && count < last ? 1 : 0;
		ahead += count > written.load () + kFrames ? 1 : 0;
		last = count;
	}
	writer.join ();
	EXPECT_EQ (backwards, 0);
	EXPECT_EQ (ahead, 0);
	EXPECT_EQ (written.load (), int64 (kWrites) * kFrames);
	EXPECT_EQ (cuts.load (), kCuts);
	EXPECT_EQ (file->getFrameCount (), written.load () - kCuts);
	EXPECT_TRUE (stream->close ());
	stream->release ();
}
