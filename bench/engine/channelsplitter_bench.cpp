// A channel splitter feeding 8 sends at 64 frames (every send on at a steady
// level, each through its output patcher, the main output in place) against
// the channel-splitting primitive alone and a plain loop.
//
// Ratios: operator time / primitive time (the cost of taps, hold counts and
// running the 8 output patchers around the kernel), plain loop / primitive.
#include "bench/engine/operatorbenchrig.h"

#include "engine/bus/kpxopbus.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopoutputpatcher.h"

#include "optimaudio/optchannelsplitter.h"
#include "optimaudio/staticchannelsplitter.h"

#include <benchmark/benchmark.h>

namespace {

using namespace OperatorBench;

constexpr int32 kSends = 8;

void channelSplitterOperator (benchmark::State& state)
{
	EngineTest::NodeOwner buses;
	EngineTest::NodeOwner senders;
	ASpeakerArrangement mono = EngineTest::genericArrangement (1);
	auto* splitter = new KpxOpChannelVuSplitter ("post splitter", kSends);
	splitter->applyArrangements (mono, mono);
	Rig rig (splitter, 1, 1);
	for (int32 t = 0; t < kSends; t++)
	{
		auto* bus = buses.own (new KpxOpBus ("send bus"));
		bus->applyArrangements (mono, mono);
		splitter->connectTap (t, senders.own (new KpxOpOutputPatcher ("send")), bus);
		splitter->setTapLevel (t, 0.5f);
		splitter->setTapEnabled (t, true);
	}
	rig.pool.prepare (kFrames, 0, false);
	rig.source->resolveBuffers (&rig.pool);
	splitter->resolveBuffers (&rig.pool);
	// Past the fade-ins: every block glides nothing and holds every send.
	splitter->process ();
	splitter->process ();
	for (auto _ : state)
	{
		splitter->process ();
		benchmark::ClobberMemory ();
	}
}

struct SendBuffers : Buffers
{
	std::vector<float> gains = std::vector<float> (kSends, 0.5f);
	std::vector<float> steps = std::vector<float> (kSends, 0.f);
};

void channelSplitterPrimitive (benchmark::State& state)
{
	bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	SendBuffers b;
	for (auto _ : state)
	{
		StaticOptChannelSplitter::Instance ()->splitInPlace (kFrames, kFrames, b.input.data (), b.pointers.data (),
		                                                      b.gains.data (), b.steps.data (), kSends);
		benchmark::ClobberMemory ();
	}
	if (made)
		stopPrimitiveModules ();
}

void channelSplitterPlainLoop (benchmark::State& state)
{
	SendBuffers b;
	for (auto _ : state)
	{
		for (int32 t = 0; t < kSends; t++)
			for (int32 i = 0; i < kFrames; i++)
				b.pointers[static_cast<size_t> (t)][i] = b.input[static_cast<size_t> (i)] * b.gains[static_cast<size_t> (t)];
		benchmark::ClobberMemory ();
	}
}

} // namespace

BENCHMARK (channelSplitterOperator);
BENCHMARK (channelSplitterPrimitive);
BENCHMARK (channelSplitterPlainLoop);
