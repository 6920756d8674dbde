// One block of a process channel (stereo, 64 frames: input splitter, fader,
// post-fader and output splitters with output metering, main output
// patcher) fed by a bus that holds a signal, and the same channel with a
// silent input while "Activate Silence Flags" is on (the block is skipped);
// against the same operators run by hand in a plain loop (what a channel adds
// around its chain: readiness, the level test, the automation check) and a
// memcpy of the block's samples.
//
// Ratios: channel with signal / operators by hand, channel with signal /
// memcpy, skipped channel / channel with signal.
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/iptr.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32 kFrames = 64;
constexpr int32 kChannels = 2;

/** A bus whose block is whatever its buffers hold: a source without senders. */
class HeldBus : public KpxOpBus
{
public:
	HeldBus () : KpxOpBus ("input bus") {}
	bool process () override { return true; }
};

/** A channel in a root (not running), buffers resolved, its chain resumed. */
struct ChannelRig : EngineTest::OperatorRig
{
	IPtr<KPXChannel> owner = adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio 1", KPXChannelConfig ()));
	KpxProcessChannel* channel = owner->getProcessChannel ();
	HeldBus* source = own (new HeldBus);

	explicit ChannelRig (float level)
	{
		start ();
		root->addChild (channel);
		channel->setBlockSize (kFrames, kFrames);
		ASpeakerArrangement stereo = EngineTest::genericArrangement (kChannels);
		source->applyArrangements (stereo, stereo);
		channel->setSourceOperator (source);
		channel->getPreSplitter ()->setVolume (0.5f);
		channel->setBufferCount (1);
		for (int32 pass = 0; pass < 2; pass++)
		{
			pool.prepare (kFrames, 0, false);
			channel->assignBuffers (&pool);
		}
		channel->resume ();
		channel->resumeOperators ();
		for (int32 c = 0; c < kChannels; c++)
			for (int32 i = 0; i < kFrames; i++)
				source->getOutputs (0)[c][i] = level * static_cast<float> (i % 17 + 1) * 0.01f;
		channel->updateSilenceTail ();
	}
	~ChannelRig ()
	{
		root->removeChild (channel);
		owner = nullptr;
		stop ();
	}
};

/** Restores the setting when the benchmark ends. */
struct Setting
{
	bool saved = KpxProcessChannel::isSilenceFlagsActive ();
	explicit Setting (bool on) { KpxProcessChannel::setSilenceFlagsActive (on); }
	~Setting () { KpxProcessChannel::setSilenceFlagsActive (saved); }
};

void processChannelWithSignal (benchmark::State& state)
{
	Setting setting (true);
	ChannelRig rig (1.f);
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (rig.channel->process ());
		benchmark::ClobberMemory ();
	}
}

void processChannelSilentSkipped (benchmark::State& state)
{
	Setting setting (true);
	ChannelRig rig (0.f);
	for (int32 b = 0; b < 4; b++)
		rig.channel->process ();
	for (auto _ : state)
	{
		benchmark::DoNotOptimize (rig.channel->process ());
		benchmark::ClobberMemory ();
	}
	if (rig.channel->process ())
		state.SkipWithError ("the silent channel was not skipped");
}

void operatorsByHand (benchmark::State& state)
{
	ChannelRig rig (1.f);
	KpxProcessChannel* c = rig.channel;
	for (auto _ : state)
	{
		rig.source->process ();
		c->getInputSplitter ()->process ();
		for (KpxOpPatcher* patcher = c->getInputSplitterPatcher ()->getNext (); patcher; patcher = patcher->getNext ())
			patcher->process ();
		benchmark::ClobberMemory ();
	}
}

void memcpyOfTheBlock (benchmark::State& state)
{
	std::vector<float> from (kChannels * kFrames, 0.25f);
	std::vector<float> to (kChannels * kFrames);
	for (auto _ : state)
	{
		std::memcpy (to.data (), from.data (), from.size () * sizeof (float));
		benchmark::ClobberMemory ();
	}
}

} // namespace

BENCHMARK (processChannelWithSignal);
BENCHMARK (processChannelSilentSkipped);
BENCHMARK (operatorsByHand);
BENCHMARK (memcpyOfTheBlock);
