// The sample converter on one block of 4096 samples in cache, beside a memcpy
// of the larger of its input and output blocks and a plain loop of the same
// conversion as a user would write it (compiled -O3 like everything here).
// "fastest" is the variant this processor gets, "generic" the portable one.
#include "ratios.h"

#include "core/alignedalloc.h"
#include "optimaudio/processorinfo.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticintfloatconverter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace {

constexpr int kFrames = 4096;

ModuleRef<IntFloatConverter> converter (bool fastest)
{
	ProcessorInfo cpu;
	if (!fastest)
		cpu.featureFlagsEcx = cpu.featureFlagsEdx = 0;
	return ModuleRef<IntFloatConverter> (createIntFloatConverter (cpu));
}

// Blocks on 16-byte boundaries, as the engine allocates them: two float
// channels in [-1, 1) and a byte block with room for any stored format. They
// lie in one allocation, each kGap bytes past a multiple of 4 KiB from the
// others: blocks allocated one by one lay wherever the heap left room, and
// where a destination lay a few bytes past a multiple of 4 KiB from its
// source, every load waited on a store to another address with the same low
// bits, which halved memcpy's speed in one build and not the next.
constexpr size_t kGap = 1088;
struct Blocks
{
	Blocks ()
	{
		std::mt19937 rng (1);
		std::uniform_real_distribution<float> dist (-1.f, 1.f);
		for (int i = 0; i < kFrames; i++)
		{
			left[i] = dist (rng);
			right[i] = dist (rng);
		}
		for (int i = 0; i < 8 * kFrames; i++)
			bytes[i] = static_cast<uint8> (rng ());
	}
	~Blocks () { alignedFree (arena); }
	uint8* arena = static_cast<uint8*> (alignedAlloc (24 * kFrames + 4 * kGap, 64));
	float* left = reinterpret_cast<float*> (arena);
	float* right = reinterpret_cast<float*> (arena + 4 * kFrames + kGap);
	uint8* bytes = arena + 8 * kFrames + 2 * kGap;
	uint8* scratch = arena + 16 * kFrames + 3 * kGap;
};

template <class Run>
void measure (benchmark::State& state, Run run)
{
	Blocks b;
	for (auto _ : state)
	{
		run (b);
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kFrames);
}

// One conversion: the converter call, the plain loop, and its block sizes.
struct Case
{
	const char* name;
	int inBytes, outBytes; // per frame
	void (*call) (IntFloatConverter&, Blocks&);
	void (*plain) (Blocks&);
};

const float kGain = 0.9f;

// Plain loops -----------------------------------------------------------------

template <class T>
T plainLoad (const uint8* p)
{
	T v;
	std::memcpy (&v, p, sizeof (T));
	return v;
}

int32_t plainRead24 (const uint8* p)
{
	return static_cast<int32_t> (static_cast<uint32_t> (p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
}

// Clipped, then rounded half away from zero by truncation: the form compilers
// turn into vector code (a call of lrintf stays scalar). The plain loops keep
// no peak, which the converter always measures.
int32_t plainClipRound (float y, float lo, float hi)
{
	const float c = y > hi ? hi : (y < lo ? lo : y);
	return static_cast<int32_t> (c + (c >= 0.f ? 0.5f : -0.5f));
}

const Case kCases[] = {
    {"Int16ToFloat", 2, 4, [] (IntFloatConverter& c, Blocks& b) { c.int16ToFloat (b.bytes, b.left, kFrames, kGain); },
     [] (Blocks& b) {
	     const float scale = kGain / 32768.f;
	     for (int i = 0; i < kFrames; i++)
		     b.left[i] = plainLoad<int16_t> (b.bytes + 2 * i) * scale;
     }},
    {"Int24ToFloat", 3, 4, [] (IntFloatConverter& c, Blocks& b) { c.int24ToFloat (b.bytes, b.left, kFrames, kGain); },
     [] (Blocks& b) {
	     const float scale = kGain / 8388608.f;
	     for (int i = 0; i < kFrames; i++)
		     b.left[i] = plainRead24 (b.bytes + 3 * i) * scale;
     }},
    {"Int32ToFloat", 4, 4, [] (IntFloatConverter& c, Blocks& b) { c.int32ToFloat (b.bytes, b.left, kFrames, 0, kGain); },
     [] (Blocks& b) {
	     const float scale = kGain / 2147483648.f;
	     for (int i = 0; i < kFrames; i++)
		     b.left[i] = plainLoad<int32_t> (b.bytes + 4 * i) * scale;
     }},
    {"Int16StereoToFloat", 4, 8,
     [] (IntFloatConverter& c, Blocks& b) { c.int16StereoToFloat (b.bytes, b.left, b.right, kFrames, kGain, kGain); },
     [] (Blocks& b) {
	     const float scale = kGain / 32768.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     b.left[i] = plainLoad<int16_t> (b.bytes + 4 * i) * scale;
		     b.right[i] = plainLoad<int16_t> (b.bytes + 4 * i + 2) * scale;
	     }
     }},
    {"Int24StereoToFloat", 6, 8,
     [] (IntFloatConverter& c, Blocks& b) { c.int24StereoToFloat (b.bytes, b.left, b.right, kFrames, kGain, kGain); },
     [] (Blocks& b) {
	     const float scale = kGain / 8388608.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     b.left[i] = plainRead24 (b.bytes + 6 * i) * scale;
		     b.right[i] = plainRead24 (b.bytes + 6 * i + 3) * scale;
	     }
     }},
    {"FloatToInt16", 4, 2,
     [] (IntFloatConverter& c, Blocks& b) {
	     benchmark::DoNotOptimize (c.floatToInt16 (b.left, b.scratch, kFrames, false, kGain, 0.f, -1.f));
     },
     [] (Blocks& b) {
	     const float g = kGain * 32768.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     const int16_t v = static_cast<int16_t> (plainClipRound (b.left[i] * g, -32768.f, 32767.f));
		     std::memcpy (b.scratch + 2 * i, &v, 2);
	     }
     }},
    {"FloatToInt24", 4, 3,
     [] (IntFloatConverter& c, Blocks& b) {
	     benchmark::DoNotOptimize (c.floatToInt24 (b.left, b.scratch, kFrames, false, kGain, 0.f, -1.f));
     },
     [] (Blocks& b) {
	     const float g = kGain * 8388608.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     const int32_t v = plainClipRound (b.left[i] * g, -8388608.f, 8388607.f);
		     b.scratch[3 * i] = static_cast<uint8> (v);
		     b.scratch[3 * i + 1] = static_cast<uint8> (v >> 8);
		     b.scratch[3 * i + 2] = static_cast<uint8> (v >> 16);
	     }
     }},
    {"FloatToInt32", 4, 4,
     [] (IntFloatConverter& c, Blocks& b) {
	     benchmark::DoNotOptimize (c.floatToInt32 (b.left, b.scratch, kFrames, false, 0, kGain, 0.f, -1.f));
     },
     [] (Blocks& b) {
	     const float g = kGain * 2147483648.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     const float y = b.left[i] * g;
		     const int32_t v = y >= 2147483648.f ? INT32_MAX : plainClipRound (y, -2147483648.f, 2147483520.f);
		     std::memcpy (b.scratch + 4 * i, &v, 4);
	     }
     }},
    // Unit gain with a sample at full scale below zero (-1.0), as in any take
    // that reached it.
    {"FloatToInt32FullScale", 4, 4,
     [] (IntFloatConverter& c, Blocks& b) {
	     b.left[0] = -1.f;
	     benchmark::DoNotOptimize (c.floatToInt32 (b.left, b.scratch, kFrames, false, 0, 1.f, 0.f, -1.f));
     },
     [] (Blocks& b) {
	     b.left[0] = -1.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     const float y = b.left[i] * 2147483648.f;
		     const int32_t v = y >= 2147483648.f ? INT32_MAX : plainClipRound (y, -2147483648.f, 2147483520.f);
		     std::memcpy (b.scratch + 4 * i, &v, 4);
	     }
     }},
    {"FloatToInt16Stereo", 8, 4,
     [] (IntFloatConverter& c, Blocks& b) {
	     c.floatToInt16Stereo (b.left, b.right, b.scratch, kFrames, nullptr, kGain, kGain, 0.f, 0.f, nullptr, false);
     },
     [] (Blocks& b) {
	     for (int i = 0; i < kFrames; i++)
	     {
		     const float y[2] = {b.left[i] * kGain * 32768.f, b.right[i] * kGain * 32768.f};
		     for (int c = 0; c < 2; c++)
		     {
			     const int16_t v = static_cast<int16_t> (plainClipRound (y[c], -32768.f, 32767.f));
			     std::memcpy (b.scratch + 4 * i + 2 * c, &v, 2);
		     }
	     }
     }},
    {"FloatToInt16Ramped", 4, 2,
     [] (IntFloatConverter& c, Blocks& b) {
	     benchmark::DoNotOptimize (c.floatToInt16 (b.left, b.scratch, kFrames, false, kGain, kGain / kFrames, -1.f));
     },
     [] (Blocks& b) {
	     const float step = kGain / kFrames * 32768.f;
	     float g = 0.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     g += step;
		     const int16_t v = static_cast<int16_t> (plainClipRound (b.left[i] * g, -32768.f, 32767.f));
		     std::memcpy (b.scratch + 2 * i, &v, 2);
	     }
     }},
    // A glide within one binade of the gains (0.5 to 0.9): runs without edges.
    {"FloatToInt16Glide", 4, 2,
     [] (IntFloatConverter& c, Blocks& b) {
	     benchmark::DoNotOptimize (c.floatToInt16 (b.left, b.scratch, kFrames, false, kGain, 0.4f / kFrames, -1.f));
     },
     [] (Blocks& b) {
	     const float step = 0.4f / kFrames * 32768.f;
	     float g = 0.5f * 32768.f;
	     for (int i = 0; i < kFrames; i++)
	     {
		     g += step;
		     const int16_t v = static_cast<int16_t> (plainClipRound (b.left[i] * g, -32768.f, 32767.f));
		     std::memcpy (b.scratch + 2 * i, &v, 2);
	     }
     }},
};

// Registration ------------------------------------------------------------------

struct Registrar
{
	Registrar ()
	{
		for (const Case& c : kCases)
		{
			const std::string base = std::string ("Convert/") + c.name;
			benchmark::RegisterBenchmark ((base + "/fastest").c_str (), [&c] (benchmark::State& s) {
				auto conv = converter (true);
				s.SetLabel ("level " + std::to_string (conv->getOptimizationLevel ()));
				measure (s, [&] (Blocks& b) { c.call (*conv, b); });
			});
			benchmark::RegisterBenchmark ((base + "/generic").c_str (), [&c] (benchmark::State& s) {
				auto conv = converter (false);
				measure (s, [&] (Blocks& b) { c.call (*conv, b); });
			});
			benchmark::RegisterBenchmark ((base + "/plain-loop").c_str (),
			                              [&c] (benchmark::State& s) { measure (s, c.plain); });
			const int bytes = (c.inBytes > c.outBytes ? c.inBytes : c.outBytes) * kFrames;
			benchmark::RegisterBenchmark ((base + "/memcpy").c_str (), [bytes] (benchmark::State& s) {
				measure (s, [bytes] (Blocks& b) { std::memcpy (b.scratch, b.bytes, static_cast<size_t> (bytes)); });
			});
			RatioRows::all ().push_back ({std::string (c.name) + ": fastest to memcpy", base + "/fastest", base + "/memcpy"});
			RatioRows::all ().push_back ({std::string (c.name) + ": fastest to plain loop", base + "/fastest", base + "/plain-loop"});
			RatioRows::all ().push_back ({std::string (c.name) + ": generic to plain loop", base + "/generic", base + "/plain-loop"});
		}
	}
} registrar;

} // namespace
