// The mixing kernels adding scaled and scaling with a peak on blocks of 64 and
// 4096 samples in cache, beside the plain loops a user would write (compiled
// -O3 like everything here, once for the x86-64 base and once for AVX2, the
// better of the two being the one to beat) and memcpy of the block.
// "fastest" is the variant this processor gets, "generic" the portable one.
#include "ratios.h"

#include "core/alignedalloc.h"
#include "optimaudio/processorinfo.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticaudioprimitives.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

ModuleRef<OptAudioprimitives> primitives (bool fastest)
{
	ProcessorInfo cpu;
	if (!fastest)
		cpu.featureFlagsEcx = cpu.featureFlagsEdx = 0;
	return ModuleRef<OptAudioprimitives> (createAudioPrimitives (cpu));
}

// Input and output in one allocation, 1088 bytes past a multiple of 4 KiB
// apart (see the converter benchmark: no load waits on a store to an address
// with the same low bits).
struct MixBlocks
{
	explicit MixBlocks (int frames) : frames (frames)
	{
		std::mt19937 rng (3);
		std::uniform_real_distribution<float> dist (-1.f, 1.f);
		for (int i = 0; i < frames; i++)
		{
			input[i] = dist (rng);
			output[i] = dist (rng);
		}
	}
	~MixBlocks () { alignedFree (arena); }
	MixBlocks (const MixBlocks&) = delete;
	MixBlocks& operator= (const MixBlocks&) = delete;
	int frames;
	uint8* arena = static_cast<uint8*> (alignedAlloc (8 * frames + 2 * 4096 + 1088, 64));
	float* input = reinterpret_cast<float*> (arena);
	float* output = reinterpret_cast<float*> (arena + ((4 * frames + 4095) & ~4095) + 1088);
};

// A gain small enough that adding again and again keeps the output finite.
constexpr float kAddGain = 1e-3f;
constexpr float kPeakGain = 0.7f;

void plainAddScaled (int n, const float* in, float* out, float g)
{
	for (int i = 0; i < n; i++)
		out[i] += in[i] * g;
}

__attribute__ ((target ("avx2"))) void plainAddScaledAvx2 (int n, const float* in, float* out, float g)
{
	for (int i = 0; i < n; i++)
		out[i] += in[i] * g;
}

float plainScaleWithPeak (int n, const float* in, float* out, float g, float peak)
{
	for (int i = 0; i < n; i++)
	{
		const float y = in[i] * g;
		out[i] = y;
		peak = std::fabs (y) > peak ? std::fabs (y) : peak;
	}
	return peak;
}

__attribute__ ((target ("avx2"))) float plainScaleWithPeakAvx2 (int n, const float* in, float* out, float g,
                                                                float peak)
{
	for (int i = 0; i < n; i++)
	{
		const float y = in[i] * g;
		out[i] = y;
		peak = std::fabs (y) > peak ? std::fabs (y) : peak;
	}
	return peak;
}

template <class Run>
void measureMix (benchmark::State& state, int frames, Run run)
{
	MixBlocks b (frames);
	for (auto _ : state)
	{
		run (b);
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * frames);
}

struct MixRegistrar
{
	MixRegistrar ()
	{
		for (int frames : {64, 4096})
		{
			const std::string n = std::to_string (frames);
			const std::string add = "Mix/AddScaled/" + n, peak = "Mix/ScaleWithPeak/" + n;
			for (bool fastest : {true, false})
			{
				benchmark::RegisterBenchmark ((add + (fastest ? "/fastest" : "/generic")).c_str (),
				                              [frames, fastest] (benchmark::State& s) {
					                              auto p = primitives (fastest);
					                              measureMix (s, frames, [&] (MixBlocks& b) {
						                              p->addScaled (b.frames, b.input, b.output, kAddGain);
					                              });
				                              });
				benchmark::RegisterBenchmark ((peak + (fastest ? "/fastest" : "/generic")).c_str (),
				                              [frames, fastest] (benchmark::State& s) {
					                              auto p = primitives (fastest);
					                              measureMix (s, frames, [&] (MixBlocks& b) {
						                              float m = 0.f;
						                              p->scaleWithPeak (b.frames, b.input, b.output, &m, kPeakGain);
						                              benchmark::DoNotOptimize (m);
					                              });
				                              });
			}
			benchmark::RegisterBenchmark ((add + "/plain-loop").c_str (), [frames] (benchmark::State& s) {
				measureMix (s, frames, [] (MixBlocks& b) { plainAddScaled (b.frames, b.input, b.output, kAddGain); });
			});
			benchmark::RegisterBenchmark ((add + "/plain-loop-avx2").c_str (), [frames] (benchmark::State& s) {
				measureMix (s, frames,
				            [] (MixBlocks& b) { plainAddScaledAvx2 (b.frames, b.input, b.output, kAddGain); });
			});
			benchmark::RegisterBenchmark ((peak + "/plain-loop").c_str (), [frames] (benchmark::State& s) {
				measureMix (s, frames, [] (MixBlocks& b) {
					benchmark::DoNotOptimize (plainScaleWithPeak (b.frames, b.input, b.output, kPeakGain, 0.f));
				});
			});
			benchmark::RegisterBenchmark ((peak + "/plain-loop-avx2").c_str (), [frames] (benchmark::State& s) {
				measureMix (s, frames, [] (MixBlocks& b) {
					benchmark::DoNotOptimize (plainScaleWithPeakAvx2 (b.frames, b.input, b.output, kPeakGain, 0.f));
				});
			});
			for (const std::string& base : {add, peak})
			{
				benchmark::RegisterBenchmark ((base + "/memcpy").c_str (), [frames] (benchmark::State& s) {
					measureMix (s, frames, [] (MixBlocks& b) {
						std::memcpy (b.output, b.input, static_cast<size_t> (b.frames) * 4);
					});
				});
				const std::string label = base.substr (4);
				RatioRows::all ().push_back ({label + ": fastest to plain loop", base + "/fastest", base + "/plain-loop"});
				RatioRows::all ().push_back (
				    {label + ": fastest to plain loop (AVX2)", base + "/fastest", base + "/plain-loop-avx2"});
				RatioRows::all ().push_back ({label + ": fastest to memcpy", base + "/fastest", base + "/memcpy"});
				RatioRows::all ().push_back ({label + ": generic to plain loop", base + "/generic", base + "/plain-loop"});
			}
		}
	}
} mixRegistrar;

} // namespace
