// The basic operators' cost around their kernels: a splitter of one channel
// to 8 at 64 frames against the fan-out primitive alone and a plain loop, and
// a metered gain (1.0, in place) on 8 channels against the scale-with-peak primitive alone.
//
// Ratios: operator time / primitive time (the graph's overhead per block),
// plain loop / primitive.
#include "engine/graph/kpxbasicoperators.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/enginetestgraph.h"

#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32 kFrames = 64;
constexpr int32 kChannels = 8;

/** Live outputs for an operator's input. */
class Source : public KpxOperator
{
public:
	explicit Source (int32 channels) : KpxOperator ("source")
	{
		setInputBusCount (0);
		setOutputArrangement (0, EngineTest::genericArrangement (channels));
	}
};

/** Inputs that want everything. */
class Sink : public KpxOperator
{
public:
	explicit Sink (int32 channels) : KpxOperator ("sink")
	{
		setInputArrangement (0, EngineTest::genericArrangement (channels));
		setOutputBusCount (0);
	}
};

/** source -> op -> sink inside one unit of a root, buffers resolved. */
struct Rig : EngineTest::OperatorRig
{
	Source* source;

	Rig (KpxOperator* op, int32 inputs, int32 outputs)
	{
		start ();
		source = add (new Source (inputs));
		add (op);
		auto* sink = add (new Sink (outputs));
		op->setBlockSize (kFrames, kFrames);
		for (int32 c = 0; c < inputs; c++)
			op->connectInput (0, -(c + 1), source, 0, -(c + 1));
		for (int32 c = 0; c < outputs; c++)
			op->connectOutput (0, -(c + 1), sink, 0, -(c + 1));
		frames = kFrames;
		resolve ({source, op});
		for (int32 c = 0; c < inputs; c++)
			for (int32 i = 0; i < kFrames; i++)
				source->getOutputs (0)[c][i] = static_cast<float> (i % 17) * 0.01f;
	}
	~Rig () { stop (); }
};

struct Buffers
{
	std::vector<float> input = std::vector<float> (kFrames, 0.25f);
	std::vector<std::vector<float>> outputs = std::vector<std::vector<float>> (kChannels, std::vector<float> (kFrames));
	std::vector<float*> pointers;
	Buffers ()
	{
		for (auto& output : outputs)
			pointers.push_back (output.data ());
	}
};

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
