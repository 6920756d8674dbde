// A bus summing the blocks of 64 senders (2 channels, 256 frames each; every
// sender publishes its block, the bus finds it in each queue, sums and hands
// it back) against the mix kernel alone over the same buffers and against
// the memory bound: memcpy of the same sender bytes.
//
// Ratios: bus / mix kernel (the bus's own cost per block), bus / memcpy.
#include "engine/bus/kpxopbus.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/bustestsupport.h"

#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32 kSenders = 64;
constexpr int32 kChannels = 2;
constexpr int32 kFrames = 256;

/** A bus with its senders inside one unit of a root, buffers resolved. */
struct BusRig : EngineTest::BusFixture
{
	KpxOpBus* bus = nullptr;
	std::vector<EngineTest::QueueSender*> senders;

	BusRig ()
	{
		start ();
		bus = add (new KpxOpBus ("bus"));
		bus->setBlockSize (kFrames, kFrames);
		frames = kFrames;
		ASpeakerArrangement stereo;
		stereo.setGenericChannels (kChannels);
		bus->applyArrangements (stereo, stereo);
		for (int32 s = 0; s < kSenders; s++)
		{
			auto* sender = add (new EngineTest::QueueSender (stereo, 1, kFrames));
			for (int32 c = 0; c < kChannels; c++)
				sender->fill (0, c, 0.001f * static_cast<float> (s), 0.0001f);
			bus->addSender (sender);
			sender->open ();
			senders.push_back (sender);
		}
		resolve ({bus});
	}
	~BusRig () { stop (); }
};

void busOf64Senders (benchmark::State& state)
{
	BusRig rig;
	const int64 pos = rig.position ();
	for (auto _ : state)
	{
		for (EngineTest::QueueSender* sender : rig.senders)
			sender->publish (pos, 0);
		rig.bus->process ();
		benchmark::ClobberMemory ();
	}
	state.SetBytesProcessed (state.iterations () * int64 (kSenders) * kChannels * kFrames * 4);
}

void mixKernelOf64 (benchmark::State& state)
{
	BusRig rig;
	std::vector<std::vector<const float*>> inputs (kChannels);
	for (int32 c = 0; c < kChannels; c++)
		for (EngineTest::QueueSender* sender : rig.senders)
			inputs[c].push_back (sender->buffer (0, c));
	float* const* out = rig.bus->getOutputs (0);
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (auto _ : state)
	{
		for (int32 c = 0; c < kChannels; c++)
			primitives->mixScaled (kFrames, inputs[c].data (), out[c], kSenders, 1.f);
		benchmark::ClobberMemory ();
	}
	state.SetBytesProcessed (state.iterations () * int64 (kSenders) * kChannels * kFrames * 4);
}

void memcpyOf64 (benchmark::State& state)
{
	BusRig rig;
	std::vector<float> target (size_t (kSenders) * kChannels * kFrames);
	for (auto _ : state)
	{
		float* to = target.data ();
		for (EngineTest::QueueSender* sender : rig.senders)
			for (int32 c = 0; c < kChannels; c++, to += kFrames)
				std::memcpy (to, sender->buffer (0, c), kFrames * sizeof (float));
		benchmark::ClobberMemory ();
	}
	state.SetBytesProcessed (state.iterations () * int64 (kSenders) * kChannels * kFrames * 4);
}

} // namespace

BENCHMARK (busOf64Senders);
BENCHMARK (mixKernelOf64);
BENCHMARK (memcpyOf64);
