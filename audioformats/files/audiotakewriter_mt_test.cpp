#include "audioformats/files/audiotakewriter.h"

#include "audioformats/files/attributeaccess.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/taketestsupport.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "audioformats/media/mediaattributes.h"
#include "vdtest/tempfolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct TakeWriterTest : ::testing::Test
{
	vdtest::TempFolder folder;
	TakeWriterTest () { registerWaveFileHandler (); }
	~TakeWriterTest () override { unregisterWaveFileHandler (); }

	IPtr<AudioFile> take (const char* name, bool create)
	{
		return audiotest::takeAt (folder.path ().string () + "/" + name, create);
	}
};

} // namespace

TEST_F (TakeWriterTest, AudioThreadBlocksReachTheFileAndTheWorkerFinishesIt)
{
	auto file = take ("take.wav", true);
	AudioTakeWriter writer (file.get (), 1000);
	writer.setRefreshInterval (1);
	ASSERT_TRUE (writer.open ());
	ASSERT_TRUE (writer.startWorker ());
	constexpr int32 kBlocks = 400, kBlock = 64;
	std::atomic<int64> pushed {0};
	std::atomic<bool> done {false};
	// Refreshes asked for while the take runs: what the writer counts only
	// grows and never passes what was pushed.
	std::thread watcher ([&] {
		int64 last = 0;
		while (!done.load ())
		{
			writer.requestRefresh ();
			int64 now = writer.getWrittenFrames ();
			EXPECT_GE (now, last);
			EXPECT_LE (now, pushed.load ());
			last = now;
			std::this_thread::yield ();
		}
	});
	std::thread audio ([&] {
		std::vector<int16> block (kBlock * 2);
		for (int32 b = 0; b < kBlocks; b++)
		{
			for (int32 i = 0; i < kBlock; i++)
			{
				block[size_t (2 * i)] = int16 (b * kBlock + i);
				block[size_t (2 * i + 1)] = int16 (-(b * kBlock + i));
			}
			// A real audio thread would drop; the test waits for room so none is
			// lost, and the ring wraps many times.
			while (writer.getFreeFrames () < kBlock)
				std::this_thread::yield ();
			// Counted before the push: the worker may write the block out
			// before this thread runs on, and the watcher must never see more
			// written than pushed.
			pushed.fetch_add (kBlock);
			EXPECT_EQ (writer.push (block.data (), kBlock), kBlock);
		}
		writer.requestFinish ();
	});
	audio.join ();
	done.store (true);
	watcher.join ();
	EXPECT_TRUE (writer.waitFinished ());
	EXPECT_TRUE (writer.isFinished ());
	EXPECT_EQ (writer.getWrittenFrames (), int64 (kBlocks) * kBlock);
	EXPECT_EQ (writer.getDroppedFrames (), 0);

	auto back = take ("take.wav", false);
	ASSERT_EQ (back->getFrameCount (), int64 (kBlocks) * kBlock);
	EXPECT_TRUE (back->hasAttribute ("ChunkBroadast"));
	AudioAccessStream* stream = back->openSampleStream (kAudioOpenRead);
	ASSERT_TRUE (stream);
	std::vector<int16> frames (size_t (kBlocks * kBlock * 2));
	EXPECT_EQ (stream->read (kBlocks * kBlock, frames.data ()), kBlocks * kBlock);
	for (int32 i = 0; i < kBlocks * kBlock; i += 997)
		EXPECT_EQ (frames[size_t (2 * i + 1)], int16 (-i));
	stream->close ();
	stream->release ();
}

TEST_F (TakeWriterTest, AFullRingDropsInsteadOfWaitingAndTheTakeReportsIt)
{
	auto file = take ("drop.wav", true);
	AudioTakeWriter writer (file.get (), 64);
	ASSERT_TRUE (writer.open ());
	std::vector<int16> block (100 * 2, 5);
	EXPECT_EQ (writer.push (block.data (), 100), 64); // no worker yet: the ring fills
	EXPECT_EQ (writer.getDroppedFrames (), 36);
	ASSERT_TRUE (writer.startWorker ());
	EXPECT_FALSE (writer.waitFinished ()); // frames were lost: reported
	EXPECT_EQ (take ("drop.wav", false)->getFrameCount (), 64); // what arrived is kept
}
