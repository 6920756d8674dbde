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
//
// Making channels: N audio channels (64, 256), each with a plug-in of its
// own latency, routed into one mix bus of a root, made in one graph edit or
// one edit each (as the mixer makes tracks), and removed again. The same
// making with the walk a channel's compensation once did (every channel of
// the root looked at for each channel, at every edit) added shows what the
// pass costs without the root's gathering of the latest total once per edit.
// Ratio: with the walk / as made.
#include "engine/bus/kpxopbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopeffect.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/testsupport/enginetestgraph.h"

#include "core/iptr.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

/** What a channel's compensation did before the root gathered the latest
 * total: every channel of the root looked at, for each channel. */
int32 formerWalk (KpxProcessRoot* root)
{
	int32 sum = 0;
	for (int32 c = 0; c < root->countChildren (); c++)
	{
		if (!FCast<KpxProcessChannel> (root->getChild (c)))
			continue;
		int32 aligned = 0;
		for (int32 i = 0; i < root->countChildren (); i++)
			if (auto* channel = FCast<KpxProcessChannel> (root->getChild (i)))
				aligned = std::max (aligned, channel->getAlignmentLatency ());
		sum += aligned;
	}
	return sum;
}

/** range 0: channels; range 1: 1 = one edit each; range 2: 1 = the former walk added. */
void makeChannels (benchmark::State& state)
{
	const int32 count = static_cast<int32> (state.range (0));
	const bool editEach = state.range (1) != 0;
	const bool walk = state.range (2) != 0;
	EngineTest::OperatorRig rig;
	rig.start ();
	auto* busUnit = rig.own (new KpxProcessBus ("mix"));
	auto* mix = rig.own (new KpxOpBus ("mix"));
	mix->applyArrangements (EngineTest::genericArrangement (1), EngineTest::genericArrangement (1));
	busUnit->setBus (mix);
	rig.root->addChild (busUnit);
	rig.root->markGraphChanged ();
	rig.root->resumeAllPending ();
	KpxProcessRoot* root = rig.root;
	auto edit = [&] (auto&& change) {
		root->beginGraphEdit ();
		change ();
		root->markGraphChanged ();
		root->resumeAllPending ();
		if (walk)
			benchmark::DoNotOptimize (formerWalk (root));
	};
	for (auto _ : state)
	{
		state.PauseTiming ();
		std::vector<IPtr<KPXChannel>> owners;
		std::vector<KpxOpEffect*> plugins;
		for (int32 i = 0; i < count; i++)
		{
			owners.push_back (adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio", KPXChannelConfig ())));
			plugins.push_back (rig.own (new KpxOpEffect ("plug-in")));
			plugins.back ()->setDelay (i * 37 % 512);
		}
		state.ResumeTiming ();
		auto make = [&] (int32 i) {
			KpxProcessChannel* channel = owners[i]->getProcessChannel ();
			root->addChild (channel);
			channel->setMainOutputOperator (plugins[i]);
			channel->setMainOutputTarget (mix);
		};
		if (editEach)
			for (int32 i = 0; i < count; i++)
				edit ([&] { make (i); });
		else
			edit ([&] {
				for (int32 i = 0; i < count; i++)
					make (i);
			});
		state.PauseTiming ();
		root->beginGraphEdit ();
		for (IPtr<KPXChannel>& owner : owners)
		{
			KpxProcessChannel* channel = owner->getProcessChannel ();
			channel->setMainOutputTarget (nullptr);
			channel->setMainOutputOperator (nullptr);
			root->removeChild (channel);
		}
		root->markGraphChanged ();
		root->resumeAllPending ();
		owners.clear ();
		state.ResumeTiming ();
	}
	root->beginGraphEdit ();
	root->removeChild (busUnit);
	rig.stop ();
}

} // namespace

BENCHMARK (processChannelWithSignal);
BENCHMARK (processChannelSilentSkipped);
BENCHMARK (operatorsByHand);
BENCHMARK (memcpyOfTheBlock);
BENCHMARK (makeChannels)
    ->ArgsProduct ({{64, 256}, {0, 1}, {0, 1}})
    ->ArgNames ({"channels", "editEach", "formerWalk"})
    ->Unit (benchmark::kMillisecond)
    ->Iterations (3);
