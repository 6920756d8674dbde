// Throughput of the sample conversions and the mixing kernels, for the generic
// variant (second argument 0) and the fastest one this processor supports (1).
#include "core/alignedalloc.h"
#include "optimaudio/optchannelsplittervariants.h"
#include "optimaudio/processorinfo.h"
#include "optimaudio/processorprofiles.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"
#include "optimaudio/staticintfloatconverter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Times each kernel over blocks of random samples, once per block size and variant. Every
// benchmark reads the frame count from its first argument and the variant from its second, gets
// its module from a factory through make, and allocates its buffers before the timed loop. The two
// case templates hold this common frame, and the benchmarks built on them pass only a lambda with
// the kernel call; the splitter's benchmark has a loop of its own because it knows a third
// variant. Items are frames, so the reported rate is samples per second for one channel.
template <class Module>
ModuleRef<Module> make (Module* (*factory) (const ProcessorInfo&), bool fastest)
{
	ProcessorInfo cpu;
	if (!fastest)
	{
		// With no feature bits set the factory sees a processor without extensions and has only
		// the generic variant to choose.
		cpu.featureFlagsEcx = 0;
		cpu.featureFlagsEdx = 0;
	}
	return ModuleRef<Module> (factory (cpu));
}

// An aligned block of the foundation, as the engine allocates its buffers.
template <class T>
struct AlignedBlock
{
	explicit AlignedBlock (int count)
	: data (static_cast<T*> (alignedAlloc (static_cast<int32> (sizeof (T)) * count, 16))), size (count)
	{
	}
	~AlignedBlock () { alignedFree (data); }
	// The destructor frees data, so a copy would free the same block twice.
	AlignedBlock (const AlignedBlock&) = delete;
	AlignedBlock& operator= (const AlignedBlock&) = delete;
	T* data;
	int size;
};

// Samples in [-1, 1) and room for any stored format.
struct Buffers
{
	// Four bytes per frame fit the widest format, with 16 spare. For 64 frames that is 272 bytes,
	// of which 16-bit samples take 128, 24-bit ones 192 and 32-bit ones 256.
	explicit Buffers (int frames) : floats (frames), second (frames), bytes (frames * 4 + 16)
	{
		// The fixed seed gives the same samples in every run and in every Buffers of the same
		// size, so variants are compared on equal input.
		std::mt19937 rng (1);
		std::uniform_real_distribution<float> dist (-1.f, 1.f);
		for (int i = 0; i < frames; i++)
			floats.data[i] = second.data[i] = dist (rng);
		// Any bit pattern is a valid integer sample, so raw random bytes serve all three widths.
		for (int i = 0; i < bytes.size; i++)
			bytes.data[i] = static_cast<uint8> (rng ());
	}
	AlignedBlock<float> floats, second;
	AlignedBlock<uint8> bytes;
};

// Ten runs per benchmark: the five sizes for the generic variant, then the same five for the
// fastest.
void sizes (benchmark::internal::Benchmark* b)
{
	for (int variant : {0, 1})
		for (int frames : {64, 512, 4096, 32768, 65536})
			b->Args ({frames, variant});
}

template <class Run>
void converterCase (benchmark::State& state, Run run)
{
	const int frames = static_cast<int> (state.range (0));
	auto conv = make<IntFloatConverter> (createIntFloatConverter, state.range (1) != 0);
	Buffers buf (frames);
	for (auto _ : state)
	{
		run (*conv, buf, frames);
		// Makes the compiler treat the written buffers as read, so the kernel's stores can't be
		// dropped.
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * frames);
	// Shows which variant really ran: where the processor offers nothing better, both arguments
	// may give the same level.
	state.SetLabel ("level " + std::to_string (conv->getOptimizationLevel ()));
}

void Int16ToFloat (benchmark::State& state)
{
	converterCase (state, [] (IntFloatConverter& c, Buffers& b, int n) { c.int16ToFloat (b.bytes.data, b.floats.data, n, 1.f); });
}
void Int24ToFloat (benchmark::State& state)
{
	converterCase (state, [] (IntFloatConverter& c, Buffers& b, int n) { c.int24ToFloat (b.bytes.data, b.floats.data, n, 1.f); });
}
void Int32ToFloat (benchmark::State& state)
{
	converterCase (state, [] (IntFloatConverter& c, Buffers& b, int n) { c.int32ToFloat (b.bytes.data, b.floats.data, n, 0, 1.f); });
}
void FloatToInt16 (benchmark::State& state)
{
	converterCase (state, [] (IntFloatConverter& c, Buffers& b, int n) {
		// The result is consumed here so that the work behind it counts as used.
		benchmark::DoNotOptimize (c.floatToInt16 (b.floats.data, b.bytes.data, n, false, 0.9f, 0.f, -1.f));
	});
}
void FloatToInt24 (benchmark::State& state)
{
	converterCase (state, [] (IntFloatConverter& c, Buffers& b, int n) {
		benchmark::DoNotOptimize (c.floatToInt24 (b.floats.data, b.bytes.data, n, false, 0.9f, 0.f, -1.f));
	});
}
void FloatToInt32 (benchmark::State& state)
{
	converterCase (state, [] (IntFloatConverter& c, Buffers& b, int n) {
		benchmark::DoNotOptimize (c.floatToInt32 (b.floats.data, b.bytes.data, n, false, 0, 0.9f, 0.f, -1.f));
	});
}
void MixToInt24 (benchmark::State& state)
{
	converterCase (state, [] (IntFloatConverter& c, Buffers& b, int n) {
		benchmark::DoNotOptimize (c.mixToInt24 (b.floats.data, b.second.data, b.bytes.data, b.bytes.data, n, 0.5f,
		                                        0.5f, 0.f, 0.f, -1.f, false));
	});
}

template <class Run>
void primitivesCase (benchmark::State& state, Run run)
{
	const int frames = static_cast<int> (state.range (0));
	auto prim = make<OptAudioprimitives> (createAudioPrimitives, state.range (1) != 0);
	// All four are filled from the same seed, so the three inputs hold equal samples and out
	// starts with them too.
	Buffers a (frames), b (frames), c (frames), out (frames);
	for (auto _ : state)
	{
		run (*prim, a, b, c, out, frames);
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * frames);
	state.SetLabel ("level " + std::to_string (prim->getOptimizationLevel ()));
}

void MixScaledThreeInputs (benchmark::State& state)
{
	primitivesCase (state, [] (OptAudioprimitives& p, Buffers& a, Buffers& b, Buffers& c, Buffers& out, int n) {
		const float* inputs[3] = {a.floats.data, b.floats.data, c.floats.data};
		p.mixScaled (n, inputs, out.floats.data, 3, 0.5f);
	});
}
void MixScaledAddThreeInputs (benchmark::State& state)
{
	primitivesCase (state, [] (OptAudioprimitives& p, Buffers& a, Buffers& b, Buffers& c, Buffers& out, int n) {
		const float* inputs[3] = {a.floats.data, b.floats.data, c.floats.data};
		// The output is not reset between iterations, so the sums build up in it. The small factor
		// keeps that slow: three inputs below 1 in magnitude add at most 0.003 per pass.
		p.mixScaledAdd (n, inputs, out.floats.data, 3, 1e-3f);
	});
}
void AddScaled (benchmark::State& state)
{
	primitivesCase (state, [] (OptAudioprimitives& p, Buffers& a, Buffers&, Buffers&, Buffers& out, int n) {
		// Accumulates in out across iterations as well, by at most 0.001 per pass.
		p.addScaled (n, a.floats.data, out.floats.data, 1e-3f);
	});
}
void ScaleWithPeak (benchmark::State& state)
{
	primitivesCase (state, [] (OptAudioprimitives& p, Buffers& a, Buffers&, Buffers&, Buffers& out, int n) {
		// Starts from 0 in each call, so no pass begins with the peak of the one before.
		float peak = 0.f;
		p.scaleWithPeak (n, a.floats.data, out.floats.data, &peak, 0.7f);
		benchmark::DoNotOptimize (peak);
	});
}

// The splitter's peak over a block (an input's every block: the compact
// record step's scan), the plain scan (variant 0), the four-lane chain
// (2, the vector variant held to SSE) and the fastest variant (1).
void SplitterPeak (benchmark::State& state)
{
	const int frames = static_cast<int> (state.range (0));
	// Argument 2 also gets the fastest variant here; the x86 branch below then replaces it. On
	// other processors it stays, and 2 measures the same as 1.
	ModuleRef<OptChannelSplitter> splitter = make<OptChannelSplitter> (createOptChannelSplitter, state.range (1) != 0);
#if VD_OPTIMAUDIO_X86
	if (state.range (1) == 2)
	{
		auto* narrow = new OptChannelSplitterPIII;
		// Built by hand instead of by the factory, so the generic variant it refers to and its
		// width have to be set here before the first call.
		narrow->generic = new OptChannelSplitterGeneric;
		narrow->setWide (false);
		splitter = ModuleRef<OptChannelSplitter> (narrow);
	}
#endif
	Buffers buf (frames);
	for (auto _ : state)
	{
		float peak = 0.f;
		// One block serves as both inputs, and the three pointers after it are null: the peak is
		// the result that is wanted.
		splitter->splitWithPeak (frames, 0, buf.floats.data, buf.floats.data, nullptr, nullptr, nullptr, 0, &peak);
		benchmark::DoNotOptimize (peak);
	}
	state.SetItemsProcessed (state.iterations () * frames);
	state.SetLabel ("level " + std::to_string (splitter->getOptimizationLevel ()));
}

} // namespace

// Six runs: two short block sizes, each with the plain scan, the four-lane chain and the fastest
// variant.
BENCHMARK (SplitterPeak)->ArgsProduct ({{64, 256}, {0, 2, 1}});
BENCHMARK (Int16ToFloat)->Apply (sizes);
BENCHMARK (Int24ToFloat)->Apply (sizes);
BENCHMARK (Int32ToFloat)->Apply (sizes);
BENCHMARK (FloatToInt16)->Apply (sizes);
BENCHMARK (FloatToInt24)->Apply (sizes);
BENCHMARK (FloatToInt32)->Apply (sizes);
BENCHMARK (MixToInt24)->Apply (sizes);
BENCHMARK (MixScaledThreeInputs)->Apply (sizes);
BENCHMARK (MixScaledAddThreeInputs)->Apply (sizes);
BENCHMARK (AddScaled)->Apply (sizes);
BENCHMARK (ScaleWithPeak)->Apply (sizes);
