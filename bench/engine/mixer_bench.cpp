// The mixer's channel set and bus menus.
//
// - 256 mixer channels set up and torn down inside one graph edit (each
//   channel's own edit nested in it, one rebuild at the end), against making
//   and dropping the same 256 process channels directly in the root.
// - The output-bus menu of a group channel among 256 group buses chained one
//   into the next (the loop test walks the units' inputs for every bus),
//   against a plain breadth-first reachability search over the same graph
//   held as index lists.
//
// - The graph rebuild of a mixer of 256 audio channels (a graph edit that
//   changes nothing, then the rebuild its end makes: the schedule, the
//   buffers and each unit's prefetch lines), against ordering the same
//   graph held as index lists (a depth-first topological sort).
//
// Ratios: mixer channels / process channels; bus menu / plain search;
// rebuild / plain ordering.
#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxbusvalue.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/enginetestgraph.h"
#include "bench/engine/mixerbenchrig.h"

#include "core/iptr.h"
#include "ui/menus/umenu.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int32 kCount = 256;

using MixerRig = MixerBench::Rig;

std::vector<std::string> channelNames ()
{
	std::vector<std::string> names;
	for (int32 i = 0; i < kCount; i++)
		names.push_back ("Audio " + std::to_string (i + 1));
	return names;
}

void BM_MixerChannelsInOneEdit (benchmark::State& state)
{
	MixerRig rig;
	const std::vector<std::string> names = channelNames ();
	const KPXChannelConfig config;
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		for (const std::string& name : names)
			rig.mixer->addChannel (KPXChannel::create (KPXChannel::kAudioChannel, name.c_str (), config));
		rig.mixer->removeAllChannels ();
		rig.root->markGraphChanged ();
		rig.root->resumeAllPending ();
	}
	state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_MixerChannelsInOneEdit)->Unit (benchmark::kMicrosecond);

void BM_ProcessChannelsDirectly (benchmark::State& state)
{
	MixerRig rig;
	std::vector<KpxProcessChannel*> channels (kCount);
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		for (KpxProcessChannel*& channel : channels)
		{
			channel = new KpxProcessChannel;
			rig.root->addChild (channel);
		}
		for (KpxProcessChannel* channel : channels)
		{
			rig.root->removeChild (channel);
			channel->release ();
		}
		rig.root->markGraphChanged ();
		rig.root->resumeAllPending ();
	}
	state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_ProcessChannelsDirectly)->Unit (benchmark::kMicrosecond);

/** 256 group channels, each reading a group bus of its own; channel i feeds
 * bus i + 1, so the channel in the middle depends on every channel before it. */
struct GroupChain : MixerRig
{
	std::vector<KPXChannel*> groups;
	GroupChain ()
	{
		ASpeakerArrangement stereo = EngineTest::genericArrangement (2);
		for (int32 i = 0; i < kCount; i++)
		{
			const std::string name = "Group " + std::to_string (i + 1);
			KPXChannel* group = KPXChannel::create (KPXChannel::kGroupChannel, name.c_str (), KPXChannelConfig ());
			mixer->addChannel (group);
			IPtr<KpxOpBus> bus = adoptPtr (new KpxOpBus (name.c_str (), KpxBusType::kGroup));
			bus->applyArrangements (stereo, stereo);
			group->replaceInputBus (bus.get ());
			mixer->getBusCollection ().addBus (bus.get ());
			groups.push_back (group);
		}
		for (int32 i = 0; i + 1 < kCount; i++)
			groups[i]->getOutputBusValue ().setValueAndNotify (groups[i + 1]->getInputBus ()->getBusId ());
		root->resumeAllPending ();
	}
};

void BM_BusMenuWithLoopTest (benchmark::State& state)
{
	GroupChain chain;
	KPXBusValue& value = chain.groups[kCount / 2]->getOutputBusValue ();
	int32 disabled = 0;
	for (auto _ : state)
	{
		auto menu = adoptPtr (new UMenu);
		value.buildMenu (menu.get (), -1, true);
		benchmark::DoNotOptimize (menu->countItems ());
	}
	for (int32 i = 0; i < kCount; i++)
		disabled += value.closesLoop (chain.groups[i]->getInputBus ());
	state.counters["refused"] = disabled;
	state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_BusMenuWithLoopTest)->Unit (benchmark::kMicrosecond);

void BM_PlainReachabilitySearch (benchmark::State& state)
{
	// The same graph as index lists: node i's inputs are the nodes feeding it.
	std::vector<std::vector<int32>> inputs (kCount);
	for (int32 i = 0; i + 1 < kCount; i++)
		inputs[i + 1].push_back (i);
	const int32 channel = kCount / 2;
	std::vector<int32> queue;
	std::vector<uint8_t> seen (kCount);
	queue.reserve (kCount);
	int32 disabled = 0;
	for (auto _ : state)
	{
		disabled = 0;
		for (int32 bus = 0; bus < kCount; bus++)
		{
			// Does the channel already depend on the bus's unit?
			std::fill (seen.begin (), seen.end (), 0);
			queue.assign (1, channel);
			seen[channel] = 1;
			bool found = false;
			for (size_t next = 0; next < queue.size () && !found; next++)
			{
				found = queue[next] == bus;
				for (int32 input : inputs[queue[next]])
					if (!seen[input])
					{
						seen[input] = 1;
						queue.push_back (input);
					}
			}
			disabled += found;
		}
		benchmark::DoNotOptimize (disabled);
	}
	state.counters["refused"] = disabled;
	state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_PlainReachabilitySearch)->Unit (benchmark::kMicrosecond);

void BM_RebuildOf256Channels (benchmark::State& state)
{
	MixerRig rig;
	const KPXChannelConfig config;
	rig.root->beginGraphEdit ();
	for (const std::string& name : channelNames ())
		rig.mixer->addChannel (KPXChannel::create (KPXChannel::kAudioChannel, name.c_str (), config));
	rig.root->markGraphChanged ();
	rig.root->resumeAllPending ();
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		rig.root->markGraphChanged ();
		rig.root->resumeAllPending ();
	}
	rig.root->beginGraphEdit ();
	rig.mixer->removeAllChannels ();
	rig.root->markGraphChanged ();
	rig.root->resumeAllPending ();
	state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_RebuildOf256Channels)->Unit (benchmark::kMicrosecond);

void BM_PlainOrderingOf256Channels (benchmark::State& state)
{
	// Each channel's recorder, the channel, then the master bus reading all.
	const int32 nodes = 2 * kCount + 1;
	std::vector<std::vector<int32>> inputs (nodes);
	for (int32 i = 0; i < kCount; i++)
	{
		inputs[kCount + i].push_back (i);
		inputs[2 * kCount].push_back (kCount + i);
	}
	std::vector<int32> order, stack;
	std::vector<uint8_t> mark (nodes);
	for (auto _ : state)
	{
		order.clear ();
		std::fill (mark.begin (), mark.end (), 0);
		for (int32 start = nodes; start-- > 0;)
		{
			if (mark[start])
				continue;
			stack.assign (1, start);
			while (!stack.empty ())
			{
				const int32 n = stack.back ();
				if (mark[n] == 0)
				{
					mark[n] = 1;
					for (int32 input : inputs[n])
						if (!mark[input])
							stack.push_back (input);
				}
				else
				{
					stack.pop_back ();
					if (mark[n] == 1)
					{
						mark[n] = 2;
						order.push_back (n);
					}
				}
			}
		}
		benchmark::DoNotOptimize (order.data ());
	}
	state.SetItemsProcessed (state.iterations () * kCount);
}
BENCHMARK (BM_PlainOrderingOf256Channels)->Unit (benchmark::kMicrosecond);

} // namespace
