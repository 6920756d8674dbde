// AIFF and Wave64 files: writing and reading a 10-minute 48 kHz stereo
// 24-bit file in blocks through our handlers against libsndfile on the same
// files, and finishing each header (sizes, markers, iXML) against finishing a
// WAVE one.
#include "audioformats/files/aifffile.h"
#include "audioformats/files/audiofile.h"
#include "audioformats/files/audiofilehandler.h"
#include "audioformats/files/wave64file.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32 kRate = 48000;
// 28,800,000 frames of 6 bytes, 172.8 MB of samples in each file. The byte count of one file still
// fits an int32.
constexpr int32 kFrames = kRate * 600;
constexpr int32 kBlock = 4096;
constexpr int32 kFrameBytes = 6;

// The values also index ReadFiles::names, so they have to stay 0 to 2, or the array has to grow
// with them.
enum Kind
{
	kAiff,
	kW64,
	kWave
};

const char* extension (Kind kind)
{
	return kind == kAiff ? ".aif" : kind == kW64 ? ".w64" : ".wav";
}

// The container follows the kind, while the sample format is 24-bit PCM for all three, so a frame
// has kFrameBytes bytes everywhere.
int sndfileFormat (Kind kind)
{
	return (kind == kAiff ? SF_FORMAT_AIFF : kind == kW64 ? SF_FORMAT_W64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_24;
}

std::string tempName (const char* stem, Kind kind)
{
	return (std::filesystem::temp_directory_path () / (std::string (stem) + extension (kind))).string ();
}

// Called by the benchmarks of our own handlers before they open or create a file. The libsndfile
// ones don't need it.
void registerAll ()
{
	registerAiffFileHandler ();
	registerWave64FileHandler ();
	registerWaveFileHandler ();
}

// One block of 24,576 bytes, made on first use and written over and over. The pattern wraps at
// 256: byte 37 is 259 - 256 = 3. Both writers hand on these same bytes, so neither has samples to
// convert from another format.
const std::vector<uint8>& block ()
{
	static std::vector<uint8> bytes = [] {
		std::vector<uint8> b (size_t (kBlock * kFrameBytes));
		for (size_t i = 0; i < b.size (); i++)
			b[i] = uint8 (i * 7);
		return b;
	}();
	return bytes;
}

IPtr<AudioFile> fileAt (const std::string& name, bool create)
{
	auto path = adoptPtr (new FNPath (std::u16string (name.begin (), name.end ()).c_str (), FPath::kFile));
	return adoptPtr (new AudioFile (path.get (), create));
}

void writeOurs (const std::string& name)
{
	auto file = fileAt (name, true);
	file->setChannelCount (2);
	file->setSampleSize (24);
	file->setSampleRate (float (kRate));
	// Switched on before the samples are written, so that finishing the header has the iXML chunk
	// to deal with as well.
	file->setChunkEnabled ("IXML", true);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	for (int32 done = 0; done < kFrames; done += kBlock)
		stream->write (std::min (kBlock, kFrames - done), block ().data ());
	stream->close ();
	stream->release ();
}

void writeSndfile (const std::string& name, Kind kind)
{
	SF_INFO info {};
	info.samplerate = kRate;
	info.channels = 2;
	info.format = sndfileFormat (kind);
	SNDFILE* file = sf_open (name.c_str (), SFM_WRITE, &info);
	for (int32 done = 0; done < kFrames; done += kBlock)
		sf_write_raw (file, block ().data (), std::min (kBlock, kFrames - done) * kFrameBytes);
	sf_close (file);
}

void writeFileOurs (benchmark::State& state, Kind kind)
{
	registerAll ();
	std::string name = tempName ("vd-bench-write-ours", kind);
	// Each pass writes the whole file again under the same name, including creating and closing
	// it. It is deleted only after the loop, outside the timing.
	for (auto _ : state)
		writeOurs (name);
	state.SetBytesProcessed (state.iterations () * int64 (kFrames) * kFrameBytes);
	std::filesystem::remove (name);
}

void writeFileLibsndfile (benchmark::State& state, Kind kind)
{
	std::string name = tempName ("vd-bench-write-sndfile", kind);
	for (auto _ : state)
		writeSndfile (name, kind);
	state.SetBytesProcessed (state.iterations () * int64 (kFrames) * kFrameBytes);
	std::filesystem::remove (name);
}

// One file per kind, written by libsndfile, read by both.
// The files are removed when the benchmark ends (they are 173 MB each).
struct ReadFiles
{
	// An empty name means that no file of this kind has been made yet, so only the files that were
	// needed are removed.
	std::string names[3];
	~ReadFiles ()
	{
		for (const std::string& name : names)
			if (!name.empty ())
				std::filesystem::remove (name);
	}
};

const std::string& fileToRead (Kind kind)
{
	// Static, so the files last over all runs and both readers, and the destructor removes them at
	// the end of the process.
	static ReadFiles files;
	std::string* names = files.names;
	// Writing 173 MB takes a while, so a file is made only when its kind is first asked for. The
	// callers ask before their loops, which keeps it out of the timing.
	if (names[kind].empty ())
	{
		names[kind] = tempName ("vd-bench-read", kind);
		writeSndfile (names[kind], kind);
	}
	return names[kind];
}

void readFileOurs (benchmark::State& state, Kind kind)
{
	registerAll ();
	const std::string& name = fileToRead (kind);
	std::vector<uint8> buffer (size_t (kBlock * kFrameBytes));
	for (auto _ : state)
	{
		auto file = fileAt (name, false);
		AudioAccessStream* stream = file->openSampleStream (kAudioOpenRead);
		int64 total = 0;
		// read returns frames, and 0 or less ends the loop. The sum has to match kFrames, so a
		// reader that stops early is reported as an error and not as a fast one.
		for (int32 got = 0; (got = stream->read (kBlock, buffer.data ())) > 0;)
			total += got;
		stream->close ();
		stream->release ();
		if (total != kFrames)
			state.SkipWithError ("short read");
	}
	state.SetBytesProcessed (state.iterations () * int64 (kFrames) * kFrameBytes);
}

void readFileLibsndfile (benchmark::State& state, Kind kind)
{
	const std::string& name = fileToRead (kind);
	std::vector<uint8> buffer (size_t (kBlock * kFrameBytes));
	for (auto _ : state)
	{
		SF_INFO info {};
		SNDFILE* file = sf_open (name.c_str (), SFM_READ, &info);
		int64 total = 0;
		for (sf_count_t got = 0; (got = sf_read_raw (file, buffer.data (), kBlock * kFrameBytes)) > 0;)
			total += got / kFrameBytes;
		sf_close (file);
		if (total != kFrames)
			state.SkipWithError ("short read");
	}
	state.SetBytesProcessed (state.iterations () * int64 (kFrames) * kFrameBytes);
}

// Finishing the header of a file written by our handler (iXML behind the
// samples), as a take's end and every metadata rewrite do.
void finishHeader (benchmark::State& state, Kind kind)
{
	registerAll ();
	std::string name = tempName ("vd-bench-finish", kind);
	writeOurs (name);
	auto file = fileAt (name, false);
	// The result is dropped. The call comes before the loop, so that whatever reading it makes the
	// file do is not measured with finishFile.
	file->getFrameCount ();
	for (auto _ : state)
		benchmark::DoNotOptimize (file->getHandler ()->finishFile ());
	std::filesystem::remove (name);
}

} // namespace

// Each pass moves 173 MB, so the counts are fixed at 3 for writing and 5 for reading; the library
// then makes no trial runs to find them. The two sides of a format stand next to each other to
// compare them.
BENCHMARK_CAPTURE (writeFileOurs, aiff, kAiff)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (writeFileLibsndfile, aiff, kAiff)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (writeFileOurs, w64, kW64)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (writeFileLibsndfile, w64, kW64)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (readFileOurs, aiff, kAiff)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (readFileLibsndfile, aiff, kAiff)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (readFileOurs, w64, kW64)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (readFileLibsndfile, w64, kW64)->Unit (benchmark::kMillisecond)->Iterations (5);
// Finishing a header is short enough for the library to choose the count itself. The WAVE line is
// the reference for the other two.
BENCHMARK_CAPTURE (finishHeader, aiff, kAiff)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (finishHeader, w64, kW64)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (finishHeader, wave, kWave)->Unit (benchmark::kMicrosecond);
