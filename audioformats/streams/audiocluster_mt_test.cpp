/*
 * Runs an AudioCluster under real threads to check that readers get a consistent timeline while
 * another thread changes it. One test has the main thread cut and restore a range while readers
 * open the cluster and read it; the other has a recording thread append blocks while watchers take
 * the published table. In both, an atomic flag ends the helper loops and the threads are joined
 * before the cluster is released.
 */
#include "audioformats/streams/audiocluster.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"
#include "vdtest/utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ClusterThreads : ::testing::Test
{
	vdtest::TempFolder folder;
	ClusterThreads () { registerWaveFileHandler (); }
	~ClusterThreads () override { unregisterWaveFileHandler (); }

	IPtr<FNPath> pathOf (const char* name)
	{
		std::string full = folder.path ().string () + "/" + name;
		return adoptPtr (new FNPath (vdtest::utf16 (full).c_str (), FPath::kFile));
	}
	// Mono 16-bit, so one int16 in the tests' buffers is one frame.
	IPtr<AudioFile> newFile (const char* name)
	{
		auto file = adoptPtr (new AudioFile (pathOf (name).get (), true));
		file->setChannelCount (1);
		file->setSampleSize (16);
		file->setSampleRate (48000.f);
		return file;
	}
};

} // namespace

TEST_F (ClusterThreads, ReadersSeeOneWholeTimelineWhileTheMainThreadEdits)
{
	{
		auto file = newFile ("a.wav");
		AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
		std::vector<int16> values (100);
		for (int32 i = 0; i < 100; i++)
			values[size_t (i)] = int16 (1000 + i);
		ASSERT_EQ (stream->write (100, values.data ()), 100);
		stream->close ();
		stream->release ();
	}
	auto file = adoptPtr (new AudioFile (pathOf ("a.wav").get (), false));
	ASSERT_EQ (file->getFrameCount (), 100);
	auto cluster = adoptPtr (new AudioCluster (file.get ()));

	// The two timelines the edits switch between, as a reader of 100 frames sees them.
	std::vector<int16> whole (100), cut (100, 0);
	for (int32 i = 0; i < 100; i++)
		whole[size_t (i)] = int16 (1000 + i);
	// With frames 10 to 14 removed, position 10 plays 1015 and position 94 plays 1099; the last
	// five stay 0 because a cluster reads as silence past its end.
	for (int32 i = 0; i < 95; i++)
		cut[size_t (i)] = int16 (1000 + (i < 10 ? i : i + 5));

	std::atomic<bool> done {false};
	std::atomic<int32> reads {0};
	std::vector<std::thread> readers;
	for (int32 r = 0; r < 4; r++)
		readers.emplace_back ([&] {
			std::vector<int16> got (100);
			while (!done.load ())
			{
				// Opened anew on each pass, since an open sample stream keeps its own copy of the
				// segments and would never show a later edit.
				AudioAccessor accessor (cluster.get (), kAudioOpenRead, true);
				if (!accessor.isOpen ())
				{
					ADD_FAILURE () << "the cluster did not open";
					return;
				}
				// Neither timeline contains -1, so a frame the read left untouched fails the
				// comparison.
				std::fill (got.begin (), got.end (), int16 (-1));
				EXPECT_EQ (accessor.readFrames (100, got.data ()), 100);
				EXPECT_TRUE (got == whole || got == cut);
				// This asks the table current now, which may be newer than the one just read, so
				// the count is not matched to the samples.
				int64 frames = cluster->getFrameCount ();
				EXPECT_TRUE (frames == 100 || frames == 95);
				reads.fetch_add (1);
			}
		});
	// At least 400 edits, continued until 40 reads are done, so slow-starting readers still
	// overlap with the editing.
	for (int32 edit = 0; edit < 400 || reads.load () < 40; edit++)
	{
		// Even passes leave 95 frames in two segments; odd passes put file frames 10 to 14 back,
		// giving 100 again.
		if (edit % 2 == 0)
			cluster->removeRange (10, 5);
		else
			cluster->insertRange (10, 5, file.get (), 10);
		std::this_thread::yield ();
	}
	done.store (true);
	for (std::thread& reader : readers)
		reader.join ();
	EXPECT_GE (reads.load (), 40);
}

TEST_F (ClusterThreads, ATakeGrowsItsClusterWhileOtherThreadsLookAtIt)
{
	auto take = newFile ("take.wav");
	auto cluster = adoptPtr (new AudioCluster (take.get ()));
	AudioAccessStream* writer = cluster->createSampleStream (kAudioOpenReadWrite);
	ASSERT_TRUE (writer);
	constexpr int32 kBlocks = 300, kBlock = 32;
	std::atomic<bool> done {false};
	std::vector<std::thread> watchers;
	for (int32 w = 0; w < 3; w++)
		watchers.emplace_back ([&] {
			int64 last = 0;
			while (!done.load ())
			{
				// The published timeline: whole, growing, its pieces end to end.
				AudioCluster::Table* table = cluster->acquireTable ();
				std::vector<AudioCluster::Piece> pieces;
				const int64 frames = table->copyPieces (pieces);
				int64 next = 0;
				for (const AudioCluster::Piece& piece : pieces)
				{
					EXPECT_EQ (piece.start, next);
					next += piece.length;
				}
				EXPECT_EQ (next, frames);
				EXPECT_GE (frames, last);
				// Asked after the copy, the same table may already report more, because a lone
				// piece grows in place.
				EXPECT_GE (table->getFrameCount (), frames);
				last = frames;
				table->release ();
				EXPECT_GE (cluster->getFrameCount (), last);
				std::this_thread::yield ();
			}
		});
	std::thread recorder ([&] {
		std::vector<int16> block (kBlock);
		for (int32 b = 0; b < kBlocks; b++)
		{
			for (int32 i = 0; i < kBlock; i++)
				block[size_t (i)] = int16 (b * kBlock + i);
			// Every tenth block is a gap of silence.
			EXPECT_EQ (writer->write (kBlock, b % 10 == 9 ? nullptr : block.data ()), kBlock);
		}
	});
	recorder.join ();
	done.store (true);
	for (std::thread& watcher : watchers)
		watcher.join ();
	EXPECT_TRUE (writer->close ());
	writer->release ();
	EXPECT_EQ (cluster->getFrameCount (), int64 (kBlocks) * kBlock);
	// Nine sounding blocks extend one segment and the tenth adds a silent one, so 300 blocks give
	// 30 pairs, 60 segments.
	EXPECT_EQ (cluster->countSegments (), 2 * (kBlocks / 10));
}
