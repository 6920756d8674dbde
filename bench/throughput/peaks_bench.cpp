// The peak pairs of a recording's blocks (4096 frames in cache, one and two
// interleaved channels): raisePeakPairs beside the sample-by-sample form with
// a branch on each sample's sign (what the peak writer did before), the plain
// loop a user would write over the same pairs (compiled -O3 like everything
// here, for the x86-64 base and for AVX2) and memcpy of the block.
#include "ratios.h"

#include "core/alignedalloc.h"
#include "optimaudio/peakpairs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr int kPeakFrames = 4096;

struct PeakBlocks
{
	explicit PeakBlocks (int channels) : channels (channels)
	{
		std::mt19937 rng (7);
		std::uniform_real_distribution<float> dist (-1.f, 1.f);
		for (int i = 0; i < kPeakFrames * channels; i++)
			samples[i] = dist (rng);
	}
	~PeakBlocks () { alignedFree (arena); }
	PeakBlocks (const PeakBlocks&) = delete;
	PeakBlocks& operator= (const PeakBlocks&) = delete;
	int channels;
	uint8* arena = static_cast<uint8*> (alignedAlloc (8 * kPeakFrames * channels + 4096 + 1088, 64));
	float* samples = reinterpret_cast<float*> (arena);
	float* copy = reinterpret_cast<float*> (arena + ((4 * kPeakFrames * channels + 4095) & ~4095) + 1088);
	float pairs[16] = {};
};

// The channel count fixed at compile time and the running maxima in locals,
// as a user writing for one layout would; the same loop compiled twice.
#define VD_PLAIN_PEAKS_LOOP \
	float positive[Channels], negative[Channels]; \
	for (int c = 0; c < Channels; c++) \
		positive[c] = pairs[2 * c], negative[c] = pairs[2 * c + 1]; \
	for (int f = 0; f < frames; f++) \
		for (int c = 0; c < Channels; c++) \
		{ \
			const float x = samples[f * Channels + c]; \
			positive[c] = std::max (positive[c], x); \
			negative[c] = std::max (negative[c], -x); \
		} \
	for (int c = 0; c < Channels; c++) \
		pairs[2 * c] = positive[c], pairs[2 * c + 1] = negative[c];

template <int Channels>
void plainPeaks (const float* samples, int frames, float* pairs)
{
	VD_PLAIN_PEAKS_LOOP
}

template <int Channels>
__attribute__ ((target ("avx2"))) void plainPeaksAvx2 (const float* samples, int frames, float* pairs)
{
	VD_PLAIN_PEAKS_LOOP
}

void plainPeaks (const float* samples, int frames, int channels, float* pairs)
{
	channels == 1 ? plainPeaks<1> (samples, frames, pairs) : plainPeaks<2> (samples, frames, pairs);
}

__attribute__ ((target ("avx2"))) void plainPeaksAvx2 (const float* samples, int frames, int channels, float* pairs)
{
	channels == 1 ? plainPeaksAvx2<1> (samples, frames, pairs) : plainPeaksAvx2<2> (samples, frames, pairs);
}

template <class Run>
void measurePeaks (benchmark::State& state, int channels, Run run)
{
	PeakBlocks b (channels);
	for (auto _ : state)
	{
		std::fill (b.pairs, b.pairs + 16, 0.f);
		run (b);
		benchmark::DoNotOptimize (b.pairs);
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kPeakFrames * channels);
}

struct PeaksRegistrar
{
	PeaksRegistrar ()
	{
		for (int channels : {1, 2})
		{
			const std::string base = std::string ("Peaks/") + (channels == 1 ? "Mono" : "Stereo");
			benchmark::RegisterBenchmark ((base + "/fastest").c_str (), [channels] (benchmark::State& s) {
				measurePeaks (s, channels,
				              [] (PeakBlocks& b) { raisePeakPairs (b.samples, kPeakFrames, b.channels, b.pairs); });
			});
			benchmark::RegisterBenchmark ((base + "/branch-per-sample").c_str (), [channels] (benchmark::State& s) {
				measurePeaks (s, channels, [] (PeakBlocks& b) {
					raisePeakPairsGeneric (b.samples, kPeakFrames, b.channels, b.pairs);
				});
			});
			benchmark::RegisterBenchmark ((base + "/plain-loop").c_str (), [channels] (benchmark::State& s) {
				measurePeaks (s, channels,
				              [] (PeakBlocks& b) { plainPeaks (b.samples, kPeakFrames, b.channels, b.pairs); });
			});
			benchmark::RegisterBenchmark ((base + "/plain-loop-avx2").c_str (), [channels] (benchmark::State& s) {
				measurePeaks (s, channels,
				              [] (PeakBlocks& b) { plainPeaksAvx2 (b.samples, kPeakFrames, b.channels, b.pairs); });
			});
			benchmark::RegisterBenchmark ((base + "/memcpy").c_str (), [channels] (benchmark::State& s) {
				measurePeaks (s, channels, [] (PeakBlocks& b) {
					std::memcpy (b.copy, b.samples, size_t (kPeakFrames) * size_t (b.channels) * 4);
				});
			});
			const std::string label = base.substr (6);
			RatioRows::all ().push_back ({"Peaks " + label + ": fastest to plain loop", base + "/fastest", base + "/plain-loop"});
			RatioRows::all ().push_back (
			    {"Peaks " + label + ": fastest to plain loop (AVX2)", base + "/fastest", base + "/plain-loop-avx2"});
			RatioRows::all ().push_back ({"Peaks " + label + ": fastest to memcpy", base + "/fastest", base + "/memcpy"});
			RatioRows::all ().push_back (
			    {"Peaks " + label + ": branch per sample to plain loop", base + "/branch-per-sample", base + "/plain-loop"});
		}
	}
} peaksRegistrar;

} // namespace
