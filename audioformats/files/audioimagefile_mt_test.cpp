#include "audioformats/files/audioimagefile.h"

#include "audioformats/files/audioimagewriter.h"
#include "audioformats/files/peaktestsupport.h"
#include "audioformats/streams/testaudiostream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace audiotest;

// The thread that writes a take must never wait for the user interface: readers
// held open for their whole life (the overview reader of a zoomed-out view, a
// file reader) do not hold up the writer, and they see the peaks grow.
TEST (PeakRecording, ReadersHeldOpenNeverStopTheWriter)
{
	PeakScope scope;
	const int16 channels = 2;
	const int32 block = 4096, blocks = 120;
	const int64 frames = int64 (block) * blocks;
	auto stream = adoptPtr (new MemoryAudioStream (streamFormat (48000.f, channels, 24), frames));
	stream->setModified (true);
	auto image = adoptPtr (new AudioImageFile (stream.get (), pathAt (scope.folder.file ("take.peak")).get (), false));
	AudioImageWriter* writer = image->createRecordingWriter ();
	ASSERT_NE (writer, nullptr);

	auto sample = [] (int64 f, int16 c) { return float ((f / 256) % 100) / 200.f + float (c) * 0.25f; };
	// Something to read before the readers open.
	std::vector<float> first (size_t (block) * channels);
	for (int32 f = 0; f < block; f++)
		for (int16 c = 0; c < channels; c++)
			first[size_t (f * channels + c)] = sample (f, c);
	ASSERT_TRUE (writer->addSamples (first.data (), block));

	IPtr<IAudioImageAccessor> overview = adoptPtr (image->createAccessor (65536.0));
	IPtr<IAudioImageAccessor> detail = adoptPtr (image->createAccessor (16.0));
	ASSERT_NE (overview.get (), nullptr);
	ASSERT_NE (detail.get (), nullptr);

	std::atomic<bool> finished {false};
	std::atomic<bool> finishedWell {false};
	std::atomic<bool> readersSawPeaks {false};
	std::thread recorder ([&] {
		std::vector<float> samples (size_t (block) * channels);
		for (int32 b = 1; b < blocks; b++)
		{
			// Half way, the take goes on only once the readers have read
			// something: on a loaded machine the whole take could otherwise be
			// written before the test's thread ran at all.
			while (b == blocks / 2 && !readersSawPeaks.load ())
				std::this_thread::yield ();
			for (int32 f = 0; f < block; f++)
				for (int16 c = 0; c < channels; c++)
					samples[size_t (f * channels + c)] = sample (int64 (b) * block + f, c);
			writer->addSamples (samples.data (), block);
		}
		finishedWell = writer->finish ();
		finished = true;
	});

	// The readers stay open and keep reading while the take is written.
	int64 seen = 0;
	while (!finished)
	{
		const int64 pairs = image->getPairCount ();
		for (int64 i = std::max<int64> (0, pairs - 64); i < pairs; i++)
		{
			PeakPair p;
			if (detail->getPeak (i, p))
			{
				const int64 entry = i / channels;
				ASSERT_FLOAT_EQ (p.positive, sample (entry * 256, int16 (i % channels))) << i;
				seen = std::max (seen, i + 1);
				readersSawPeaks = true;
			}
		}
		PeakPair o;
		overview->getPeak (0, o);
		std::this_thread::yield ();
	}
	recorder.join ();
	EXPECT_TRUE (finishedWell);
	EXPECT_GT (seen, 0);
	EXPECT_EQ (image->getPairCount (), frames / 256 * channels);
	PeakPair last;
	ASSERT_TRUE (detail->getPeak (frames / 256 * channels - 1, last));
	EXPECT_FLOAT_EQ (last.positive, sample (frames - 1, 1));
	writer->release ();
	stream->setModified (false);
}
