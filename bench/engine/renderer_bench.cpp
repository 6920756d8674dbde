// A preview renderer reading a one-hour stereo 16-bit WAVE file block by
// block (512 frames into two float channel buffers, read ahead in blocks of
// 44100 frames), against libsndfile reading the same file in the same
// blocks (sf_readf_float, then split into the two channel buffers).
#include "engine/preview/kpxrenderer.h"

#include "audioformats/files/audiofile.h"
#include "audioformats/files/wavefile.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticintfloatconverter.h"
#include "storage/fnpath.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64 kFrames = int64 (48000) * 3600;
constexpr int32 kBlock = 512;

/** A one-hour stereo 16-bit 48 kHz WAVE file (its samples a sparse area). */
struct HourFile
{
	std::string path = (std::filesystem::temp_directory_path () / "vd_renderer_bench_hour.wav").string ();
	HourFile ()
	{
		// Four bytes a frame: 172,800,000 frames give 691,200,000 bytes. The header's size fields
		// hold 32 bits, so the length must stay below that limit.
		const uint32 data = uint32 (kFrames * 4);
		FILE* out = std::fopen (path.c_str (), "wb");
		// Writes the value's bytes as they lie in memory; RIFF fields are little-endian, so this
		// relies on a little-endian host.
		auto put32 = [&] (uint32 v) { std::fwrite (&v, 4, 1, out); };
		auto put16 = [&] (uint16 v) { std::fwrite (&v, 2, 1, out); };
		std::fwrite ("RIFF", 1, 4, out);
		// Counts what follows this field: the 44 header bytes less the first 8, plus the samples.
		put32 (36 + data);
		std::fwrite ("WAVEfmt ", 1, 8, out);
		put32 (16);
		put16 (1);
		put16 (2);
		put32 (48000);
		put32 (48000 * 4);
		put16 (4);
		put16 (16);
		std::fwrite ("data", 1, 4, out);
		put32 (data);
		std::fclose (out);
		// Extends the closed file past its 44 header bytes without writing samples; the added
		// range reads as zeros, so both readers decode silence.
		std::filesystem::resize_file (path, 44 + uint64 (data));
	}
	~HourFile () { std::filesystem::remove (path); }
};

// Created on the first call, shared by both benchmarks and deleted at program exit.
HourFile& hour ()
{
	static HourFile file;
	return file;
}

void BM_RendererHourStereo (benchmark::State& state)
{
	if (!StaticIntFloatConverter::sIntFloatConverter)
		StaticIntFloatConverter::sIntFloatConverter = createIntFloatConverter ();
	const bool registered = registerWaveFileHandler ();
	std::u16string wide (hour ().path.begin (), hour ().path.end ());
	auto path = adoptPtr (new FNPath (wide.c_str (), FPath::kFile));
	std::vector<float> left (kBlock), right (kBlock);
	float* planes[2] = {left.data (), right.data ()};
	for (auto _ : state)
	{
		auto file = adoptPtr (new AudioFile (path.get ()));
		// Declared after the file, so it is destroyed before the file's reference is released.
		AStreamRenderer renderer (static_cast<AudioStream*> (file.get ()), 0, 0, nullptr);
		if (!renderer.isOpen ())
		{
			state.SkipWithError ("the file did not open");
			// Leaves the loop rather than the function, so the handler registered above is still
			// unregistered.
			break;
		}
		// Each pass overwrites the same two buffers; the hour divides into exactly 337,500 blocks
		// of 512.
		while (!renderer.isFinished ())
			renderer.render (0, kBlock, 2, planes);
		benchmark::DoNotOptimize (left.data ());
	}
	if (registered)
		unregisterWaveFileHandler ();
	state.SetItemsProcessed (state.iterations () * kFrames);
}

void BM_LibsndfileHourStereo (benchmark::State& state)
{
	std::vector<float> frames (size_t (kBlock) * 2), left (kBlock), right (kBlock);
	for (auto _ : state)
	{
		SF_INFO info {};
		SNDFILE* file = sf_open (hour ().path.c_str (), SFM_READ, &info);
		if (!file)
		{
			state.SkipWithError ("libsndfile did not open the file");
			break;
		}
		sf_count_t got = 0;
		// Counts frames, not samples, and returns 0 at the end; the split runs to got because a
		// block may come back short.
		while ((got = sf_readf_float (file, frames.data (), kBlock)) > 0)
			for (sf_count_t i = 0; i < got; i++)
			{
				left[size_t (i)] = frames[size_t (2 * i)];
				right[size_t (i)] = frames[size_t (2 * i + 1)];
			}
		sf_close (file);
		benchmark::DoNotOptimize (left.data ());
	}
	state.SetItemsProcessed (state.iterations () * kFrames);
}

} // namespace

// Each iteration opens and reads the whole hour, so the count is fixed at three for both rows.
BENCHMARK (BM_RendererHourStereo)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_LibsndfileHourStereo)->Unit (benchmark::kMillisecond)->Iterations (3);
