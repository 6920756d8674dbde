// The basic operators' cost around their kernels: a splitter of one channel
// to 8 at 64 frames against the fan-out primitive alone and a plain loop, and
// a metered gain (1.0, in place) on 8 channels against the scale-with-peak primitive alone.
//
// Ratios: operator time / primitive time (the graph's overhead per block),
// plain loop / primitive.
#include "bench/engine/operatorbenchrig.h"

#include "engine/graph/kpxbasicoperators.h"

#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <benchmark/benchmark.h>

namespace {

using namespace OperatorBench;

void splitterOperator (benchmark::State& state)
{
	auto* split = new KpxOpSplitter ("split", EngineTest::genericArrangement (kChannels));
	Rig rig (split, 1, kChannels);
	for (auto _ : state)
	{
		split->process ();
		benchmark::ClobberMemory ();
	}
}

void splitterPrimitive (benchmark::State& state)
{
	bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	Buffers b;
	for (auto _ : state)
	{
		StaticOptAudioPrimitives::Instance ()->copyScaledToMany (kFrames, b.input.data (), b.pointers.data (),
		                                                         kChannels, 1.f);
		benchmark::ClobberMemory ();
	}
	if (made)
		stopPrimitiveModules ();
}

void splitterPlainLoop (benchmark::State& state)
{
	Buffers b;
	for (auto _ : state)
	{
		for (int32 c = 0; c < kChannels; c++)
			for (int32 i = 0; i < kFrames; i++)
				b.pointers[static_cast<size_t> (c)][i] = b.input[static_cast<size_t> (i)];
		benchmark::ClobberMemory ();
	}
}

void meteredGainOperator (benchmark::State& state)
{
	auto* gain = new KpxOpGainVu;
	gain->applyArrangements (EngineTest::genericArrangement (kChannels), EngineTest::genericArrangement (kChannels));
	gain->setMetering (true);
	Rig rig (gain, kChannels, kChannels);
	for (auto _ : state)
	{
		gain->process ();
		benchmark::ClobberMemory ();
	}
}

void meteredGainPrimitive (benchmark::State& state)
{
	bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	Buffers b;
	float peaks[kChannels] = {};
	for (auto _ : state)
	{
		for (int32 c = 0; c < kChannels; c++)
			StaticOptAudioPrimitives::Instance ()->scaleWithPeak (kFrames, b.pointers[static_cast<size_t> (c)],
			                                                      b.pointers[static_cast<size_t> (c)], &peaks[c], 1.f);
		benchmark::ClobberMemory ();
	}
	if (made)
		stopPrimitiveModules ();
}

} // namespace

BENCHMARK (splitterOperator);
BENCHMARK (splitterPrimitive);
BENCHMARK (splitterPlainLoop);
BENCHMARK (meteredGainOperator);
BENCHMARK (meteredGainPrimitive);
