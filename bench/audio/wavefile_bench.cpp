// WAVE files: writing a 10-second stereo 24-bit take in engine-sized blocks
// (header with bext and iXML, then finished) and opening a take's header,
// against libsndfile doing the same and against plain writes of the bytes.
#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "core/iptr.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Three benchmarks write the same PCM data, one through AudioFile, one through libsndfile and one
// through stdio, and two more time opening a header. The writers share the constants below and the
// bytes of block (), so they differ only in the path to the file. The openers share one take,
// written once through writeOurs before either starts its timed loop.
constexpr int32 kRate = 48000;
constexpr int32 kFrames = kRate * 10;
constexpr int32 kBlock = 512;
// Two channels of three bytes each; must match the channel count and sample size set in both WAVE
// writers.
constexpr int32 kFrameBytes = 6;

std::string tempName (const char* name)
{
	return (std::filesystem::temp_directory_path () / name).string ();
}

// Filled on the first call only; later calls hand back the same 3072 bytes.
const std::vector<uint8>& block ()
{
	static std::vector<uint8> bytes = [] {
		std::vector<uint8> b (size_t (kBlock * kFrameBytes));
		// The product wraps at 256: byte 36 is 252, byte 37 is 3.
		for (size_t i = 0; i < b.size (); i++)
			b[i] = uint8 (i * 7);
		return b;
	}();
	return bytes;
}

// Each char is widened to one UTF-16 unit without decoding, so the name has to be plain ASCII.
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
	file->setChunkEnabled ("BWF", true);
	file->setChunkEnabled ("IXML", true);
	AudioAccessStream* stream = file->createSampleStream (kAudioOpenReadWrite);
	// done runs from 0 to 479744, so 938 whole blocks go out, 480256 frames. The other two writers
	// use the same bound and so write as much.
	for (int32 done = 0; done < kFrames; done += kBlock)
		stream->write (kBlock, block ().data ());
	stream->close ();
	// The stream is a raw pointer, so its reference is given back by hand, while file still holds
	// the AudioFile.
	stream->release ();
}

void writeTakeOurs (benchmark::State& state)
{
	// The library may call a benchmark function several times while it settles the iteration
	// count, so this setup and the removal below repeat too.
	registerWaveFileHandler ();
	std::string name = tempName ("vd-wave-bench-ours.wav");
	for (auto _ : state)
		writeOurs (name);
	state.SetBytesProcessed (state.iterations () * int64 (kFrames) * kFrameBytes);
	std::filesystem::remove (name);
}

void writeTakeLibsndfile (benchmark::State& state)
{
	std::string name = tempName ("vd-wave-bench-sndfile.wav");
	for (auto _ : state)
	{
		SF_INFO info {};
		info.samplerate = kRate;
		info.channels = 2;
		info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
		SNDFILE* file = sf_open (name.c_str (), SFM_WRITE, &info);
		// sf_write_raw counts bytes, not frames, and takes samples already packed as 24-bit, so no
		// conversion is timed.
		for (int32 done = 0; done < kFrames; done += kBlock)
			sf_write_raw (file, block ().data (), kBlock * kFrameBytes);
		sf_close (file);
	}
	state.SetBytesProcessed (state.iterations () * int64 (kFrames) * kFrameBytes);
	std::filesystem::remove (name);
}

void writeTakePlain (benchmark::State& state)
{
	std::string name = tempName ("vd-wave-bench-plain.raw");
	for (auto _ : state)
	{
		FILE* file = std::fopen (name.c_str (), "wb");
		for (int32 done = 0; done < kFrames; done += kBlock)
			std::fwrite (block ().data (), 1, block ().size (), file);
		std::fclose (file);
	}
	state.SetBytesProcessed (state.iterations () * int64 (kFrames) * kFrameBytes);
	std::filesystem::remove (name);
}

// Both open benchmarks, and their repeated calls, read this one file, so neither may remove it.
const std::string& takeToOpen ()
{
	static std::string name = [] {
		registerWaveFileHandler ();
		std::string n = tempName ("vd-wave-bench-open.wav");
		writeOurs (n);
		return n;
	}();
	return name;
}

void openHeaderOurs (benchmark::State& state)
{
	const std::string& name = takeToOpen ();
	for (auto _ : state)
	{
		// The AudioFile is destroyed at the end of each pass, so its teardown is timed, as
		// sf_close is below.
		auto file = fileAt (name, false);
		benchmark::DoNotOptimize (file->getFrameCount ());
	}
}

void openHeaderLibsndfile (benchmark::State& state)
{
	const std::string& name = takeToOpen ();
	for (auto _ : state)
	{
		// libsndfile wants format to be zero when it opens a file with a header for reading; it
		// then fills in info, frames included.
		SF_INFO info {};
		SNDFILE* file = sf_open (name.c_str (), SFM_READ, &info);
		benchmark::DoNotOptimize (info.frames);
		sf_close (file);
	}
}

} // namespace

BENCHMARK (writeTakeOurs)->Unit (benchmark::kMillisecond);
BENCHMARK (writeTakeLibsndfile)->Unit (benchmark::kMillisecond);
BENCHMARK (writeTakePlain)->Unit (benchmark::kMillisecond);
BENCHMARK (openHeaderOurs)->Unit (benchmark::kMicrosecond);
BENCHMARK (openHeaderLibsndfile)->Unit (benchmark::kMicrosecond);
