// Clusters and memory streams: a cluster of eight WAVE files read end to end
// through an accessor, against libsndfile reading the same files one after
// another; a memory stream read in blocks, against memcpy of the same bytes.
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "audioformats/streams/audioaccessor.h"
#include "audioformats/streams/audiocluster.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Four benchmarks in two pairs, each pair moving the same amount of audio in blocks of kBlock
// frames. The first pair shares takes (), which writes its WAVE files on first use; the second
// works in memory alone. The byte rates come from the constants here rather than from what the
// reads returned, so sizes and loops must change together.
constexpr int32 kRate = 48000;
constexpr int32 kFilesInCluster = 8;
constexpr int32 kFramesPerFile = kRate * 5;
constexpr int32 kFrameBytes = 6; // stereo 24-bit
constexpr int32 kBlock = 4096;

IPtr<AudioFile> fileAt (const std::string& name, bool create)
{
	auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
	return adoptPtr (new AudioFile (path.get (), create));
}

// Eight takes of five seconds, written once.
const std::vector<std::string>& takes ()
{
	static std::vector<std::string> names = [] {
		registerWaveFileHandler ();
		std::vector<std::string> n;
		std::vector<uint8> block (size_t (kBlock) * kFrameBytes);
		// The product wraps to a byte: index 20 gives 260, stored as 4. The pattern repeats every
		// 256 bytes.
		for (size_t i = 0; i < block.size (); i++)
			block[i] = uint8 (i * 13);
		for (int32 f = 0; f < kFilesInCluster; f++)
		{
			std::string name = (std::filesystem::temp_directory_path () /
			                    ("vd-cluster-bench-" + std::to_string (f) + ".wav"))
			                       .string ();
			auto file = fileAt (name, true);
			file->setChannelCount (2);
			file->setSampleSize (24);
			file->setSampleRate (float (kRate));
			AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
			// 240,000 frames are no multiple of 4096, so the 59th and last write is cut to 2432
			// frames.
			for (int32 done = 0; done < kFramesPerFile; done += kBlock)
				stream->write (std::min (kBlock, kFramesPerFile - done), block.data ());
			stream->close ();
			stream->release ();
			n.push_back (name);
		}
		return n;
	}();
	return names;
}

void readClusterOurs (benchmark::State& state)
{
	auto cluster = adoptPtr (new AudioCluster);
	cluster->removeRange (0, 1);
	for (const std::string& name : takes ())
	{
		auto file = fileAt (name, false);
		// Inserting at the current frame count appends, so the takes follow one another in the
		// order of their names.
		cluster->insertRange (cluster->getFrameCount (), file->getFrameCount (), file.get (), 0);
	}
	cluster->makePrimaryStream (cluster->getFile (0));
	std::vector<uint8> buffer (size_t (kBlock) * kFrameBytes);
	for (auto _ : state)
	{
		// Made anew in each iteration, so setting up the accessor is timed, as sf_open is in the
		// libsndfile run.
		AudioAccessor accessor (cluster.get (), kAudioOpenRead, true);
		int64 total = 0;
		for (;;)
		{
			int32 n = accessor.readFrames (kBlock, buffer.data ());
			// A count of zero or less ends the loop before it is added. Otherwise total grows
			// first and is then compared, so no extra empty read is made once the cluster's end is
			// reached.
			if (n <= 0 || (total += n) >= cluster->getFrameCount ())
				break;
		}
		benchmark::DoNotOptimize (total);
	}
	state.SetBytesProcessed (state.iterations () * int64 (kFilesInCluster) * kFramesPerFile * kFrameBytes);
}

void readFilesLibsndfile (benchmark::State& state)
{
	std::vector<uint8> buffer (size_t (kBlock) * kFrameBytes);
	for (auto _ : state)
	{
		int64 total = 0;
		for (const std::string& name : takes ())
		{
			// libsndfile expects the info zeroed when a file is opened for reading.
			SF_INFO info {};
			SNDFILE* file = sf_open (name.c_str (), SFM_READ, &info);
			for (;;)
			{
				// Counts bytes, not frames, and does no sample conversion. The request must be a
				// whole number of frames: 24,576 bytes are 4096 frames of six. Here total is
				// therefore in bytes, while the cluster run counts frames.
				sf_count_t n = sf_read_raw (file, buffer.data (), sf_count_t (buffer.size ()));
				if (n <= 0)
					break;
				total += n;
			}
			sf_close (file);
		}
		benchmark::DoNotOptimize (total);
	}
	state.SetBytesProcessed (state.iterations () * int64 (kFilesInCluster) * kFramesPerFile * kFrameBytes);
}

constexpr int32 kMemoryFrames = kRate * 10; // ten seconds of stereo 16-bit

void readMemoryStream (benchmark::State& state)
{
	auto stream = adoptPtr (new AudioMemoryStream);
	stream->setChannelCount (2);
	stream->setFrameCount (kMemoryFrames);
	std::vector<int16> buffer (size_t (kBlock) * 2);
	for (auto _ : state)
	{
		// Reading moves the stream's position, so each iteration has to go back to the start.
		stream->seek (0);
		// 480,000 frames take 118 reads, the last one of 768 frames.
		for (int32 done = 0; done < kMemoryFrames; done += kBlock)
			stream->read (std::min (kBlock, kMemoryFrames - done), buffer.data ());
		benchmark::DoNotOptimize (buffer.data ());
		benchmark::ClobberMemory ();
	}
	state.SetBytesProcessed (state.iterations () * int64 (kMemoryFrames) * 4);
}

void readMemcpy (benchmark::State& state)
{
	std::vector<int16> source (size_t (kMemoryFrames) * 2, 1);
	std::vector<int16> buffer (size_t (kBlock) * 2);
	for (auto _ : state)
	{
		// The source offset counts int16 samples, two per frame, while the copied length counts
		// bytes, four per frame.
		for (int32 done = 0; done < kMemoryFrames; done += kBlock)
			std::memcpy (buffer.data (), source.data () + size_t (done) * 2,
			             size_t (std::min (kBlock, kMemoryFrames - done)) * 4);
		benchmark::DoNotOptimize (buffer.data ());
		// Together with the line above, this makes the compiler treat the buffer as read, so the
		// copies cannot be dropped.
		benchmark::ClobberMemory ();
	}
	state.SetBytesProcessed (state.iterations () * int64 (kMemoryFrames) * 4);
}

} // namespace

BENCHMARK (readClusterOurs)->Unit (benchmark::kMillisecond);
BENCHMARK (readFilesLibsndfile)->Unit (benchmark::kMillisecond);
BENCHMARK (readMemoryStream)->Unit (benchmark::kMicrosecond);
BENCHMARK (readMemcpy)->Unit (benchmark::kMicrosecond);
