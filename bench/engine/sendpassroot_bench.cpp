// The send pass against the channels' own walks, through a driven root: 256
// (and 32) of the program's audio channels, each fed from a device pin, with
// a gain on its main output that rewrites the post splitter's block in place
// (as the program's panner does) into a mix bus, and 4 sends switched on into
// 4 send buses (device outputs). Every block the automation gives every send
// a new level (KpxProcessChannel::setSendGainFromEngine, the engine's
// automation call), then the root runs one block on the device thread.
//
// The same graph with the root's send pass on (the post splitters keep their
// input, one pass runs every channel's taps after the channels) and off
// (each post splitter runs its taps inside its channel's block): whichever is
// faster by the medians is what the program's root uses (docs/engine.md).
//
// Ratio: pass on / pass off at 64 and 256 frames.
//
// The automation's stores alone (sendStoresFromTheAutomation): the 4 sends'
// levels of every channel through the channels' send tables, timed between
// the root's blocks, against the same count of stores into one flat array
// of levels under the same blocks (a fixed count of blocks: the timed
// stores are a small part of each).
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/bus/kpxprocessbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/channel/kpxprocesssendpass.h"
#include "engine/graph/kpxprocessroot.h"
#include "engine/testsupport/drivenroot.h"
#include "engine/testsupport/enginetestports.h"
#include "mixer/aslotfolder.h"
#include "mixer/kpxchannel.h"
#include "mixer/testsupport/channelgraph.h"

#include "core/iptr.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace EngineTest;

constexpr int32 kRootSends = 4;

/** The driven root with its channels, sends switched on. */
struct SendRoot
{
	std::unique_ptr<DrivenRoot> rig;
	std::vector<IPtr<DevicePort>> ports;
	std::vector<IPtr<KPXChannel>> owners;
	std::vector<KpxProcessChannel*> channels;
	int32 scheduled = -1;

	SendRoot (int32 frames, int32 count, bool pass)
	{
		DrivenRootSetup setup;
		setup.inputPins = 2;
		setup.outputPins = 1 + kRootSends;
		setup.blockSize = frames;
		rig = std::make_unique<DrivenRoot> (setup);
		rig->root->setSendPass (pass);
		ASpeakerArrangement mono = genericArrangement (1);
		const KPXChannelConfig config = KPXChannelConfig::forKind (KPXChannel::kAudioChannel);
		rig->edit ();
		std::vector<KpxProcessTiroxOutputs*> outputs;
		for (int32 pin = 0; pin < 1 + kRootSends; pin++)
		{
			auto* unit = rig->own (new KpxProcessTiroxOutputs ("out"));
			unit->getOutputBus ()->applyArrangements (mono, mono);
			ports.push_back (adoptPtr (new DevicePort (rig->driver.getOutputBuffer (pin))));
			unit->getOutputBus ()->getPin (0)->connect (ports.back ()->unknown ());
			rig->root->addChild (unit);
			outputs.push_back (unit);
		}
		for (int32 c = 0; c < count; c++)
		{
			owners.push_back (adoptPtr (KPXChannel::create (KPXChannel::kAudioChannel, "Audio", config)));
			KpxProcessChannel* channel = owners.back ()->getProcessChannel ();
			rig->root->addChild (channel);
			feedFromPin (*rig, channel, mono, c & 1);
			channel->setMainOutputTarget (outputs[0]->getOutputBus ());
			channel->setMainOutputOperator (rig->own (new GainInsert (0.5f)));
			for (int32 s = 0; s < kRootSends; s++)
				channel->setSendTarget (s, outputs[size_t (1 + s)]->getOutputBus ());
			channels.push_back (channel);
		}
		rig->commit ();
		for (auto& owner : owners)
			for (int32 s = 0; s < kRootSends; s++)
			{
				ASlot* send = owner->getSendFolder ()->getSlot (s);
				send->setLevel (0.5f);
				send->changed (ASlotChange::kLevel);
				send->setOn (true);
				send->changed (ASlotChange::kSwitchedOn);
			}
		auto* stage = FCast<KpxProcessSendPass> (rig->root->getScheduleStage ());
		scheduled = stage ? stage->countScheduled () : 0;
		rig->step (4);
	}
	~SendRoot ()
	{
		rig->edit ();
		for (KpxProcessChannel* channel : channels)
		{
			channel->setMainOutputTarget (nullptr);
			channel->setMainOutputOperator (nullptr);
			for (int32 s = 0; s < kRootSends; s++)
				channel->setSendTarget (s, nullptr);
		}
		for (auto& owner : owners)
			rig->root->removeChild (owner->getProcessChannel ());
		rig->commit ();
		owners.clear ();
		rig->stop ();
	}
};

void sendsThroughTheRoot (benchmark::State& state, bool pass)
{
	const int32 frames = int32 (state.range (0));
	const int32 count = int32 (state.range (1));
	SendRoot sends (frames, count, pass);
	// The pass takes every channel when on, none when off.
	if (sends.scheduled != (pass ? count : 0))
	{
		state.SkipWithError ("the pass did not take the channels as asked");
		return;
	}
	int64 block = 0;
	for (auto _ : state)
	{
		const float level = 0.25f + 0.5f * float (block++ % 64) / 64.f;
		for (KpxProcessChannel* channel : sends.channels)
			for (int32 s = 0; s < kRootSends; s++)
				channel->setSendGainFromEngine (s, level);
		sends.rig->step (1);
	}
	state.SetItemsProcessed (state.iterations () * count * kRootSends * frames);
}

void sendsThroughTheRootWithPass (benchmark::State& state)
{
	sendsThroughTheRoot (state, true);
}

void sendsThroughTheRootWithWalks (benchmark::State& state)
{
	sendsThroughTheRoot (state, false);
}

/** The automation's stores alone, as the program's root meets them: every
 * send of every channel a new level, timed, then one block of the root
 * (untimed), whose samples push the channels' lines out of the caches
 * again. With table the stores go through the channels' send tables
 * (setSendGainFromEngine); without, into one flat array of levels: the
 * peer, a plain store a send under the same blocks. */
void sendStores (benchmark::State& state, bool table)
{
	const int32 frames = int32 (state.range (0));
	const int32 count = int32 (state.range (1));
	SendRoot sends (frames, count, false);
	std::vector<float> levels (size_t (count) * kRootSends, 0.5f);
	int64 block = 0;
	for (auto _ : state)
	{
		const float level = 0.25f + 0.5f * float (block++ % 64) / 64.f;
		const auto start = std::chrono::steady_clock::now ();
		if (table)
		{
			for (KpxProcessChannel* channel : sends.channels)
				for (int32 s = 0; s < kRootSends; s++)
					channel->setSendGainFromEngine (s, level);
		}
		else
		{
			for (float& stored : levels)
				stored = level;
			benchmark::ClobberMemory ();
		}
		const auto end = std::chrono::steady_clock::now ();
		state.SetIterationTime (std::chrono::duration<double> (end - start).count ());
		sends.rig->step (1);
	}
	state.SetItemsProcessed (state.iterations () * count * kRootSends);
}

void sendStoresFromTheAutomation (benchmark::State& state)
{
	sendStores (state, true);
}

void sendStoresPlainLevelArray (benchmark::State& state)
{
	sendStores (state, false);
}

void rootSizes (benchmark::internal::Benchmark* b)
{
	for (int64 channels : {256, 32})
		for (int64 frames : {64, 256})
			b->Args ({frames, channels});
}

} // namespace

BENCHMARK (sendsThroughTheRootWithPass)->Apply (rootSizes)->Unit (benchmark::kMicrosecond);
BENCHMARK (sendsThroughTheRootWithWalks)->Apply (rootSizes)->Unit (benchmark::kMicrosecond);
BENCHMARK (sendStoresFromTheAutomation)->Apply (rootSizes)->UseManualTime ()->Iterations (2000)->Unit (benchmark::kMicrosecond);
BENCHMARK (sendStoresPlainLevelArray)->Apply (rootSizes)->UseManualTime ()->Iterations (2000)->Unit (benchmark::kMicrosecond);
