// The send pass of 256 channels with 4 sends each, at 64 and 256 frames:
// every block the automation writes each send's level (a new value every
// block, as a moving send-level curve does), then each channel's splitter
// runs its taps (the gains glide to the new levels, each tap through its
// output patcher into its bus). The peer is a plain gain loop over the same
// 256 x 4 blocks (one steady gain a send, no glide, no patcher). The walk
// goes over a flat list of the splitters and asks for the lines of the
// splitter four ahead (the ones its block reads, nameWalkLines), as the
// root's walk over its units fetches each unit's list ahead.
//
// The same walks with the automation storing through a send table a
// channel (sendPassWithAutomationThroughTables), as the program's channels
// store it: the stores no longer read the splitters.
//
// The flat form runs the same blocks through one send pass (kpxsendpass.h):
// the automation stores all levels in one call, each splitter runs its main
// path, then one run over every channel's taps.
//
// Each runs again with 32 channels, whose blocks all stay in the core's
// cache: there the instructions decide, not where the data lies.
//
// Ratio: send pass / plain loop at each block size; the steady-level pass
// shows what the gliding gains cost. The plain loop in the pass's memory
// (from the kept inputs into the taps' own buffers) shows what of the gap is
// where the samples lie; the kernel alone over the plain loop's arrays shows
// what the gliding gains cost in arithmetic; the same kernel from the kept
// inputs into the taps' own buffers shows both together: what any pass over
// the engine's buffers costs before it keeps a single tap's state.
//
// The floor of a pass with one queue a send: the kernel over the plain
// loop's arrays plus the least bookkeeping a send keeps, every tap's state
// in flat arrays (levels and switches latched in one run over the level
// table, the glide's start and step, the hold count, the look at its bus's
// activity before a publish, each send's queue on a line of its own). What
// no layout of the taps' state can go below while each send publishes into
// a queue of its own. The same without the queues, one publish for the
// whole pass, is what the layout allows once the buses take a pass's
// blocks by one stamp.
#include "bench/engine/operatorbenchrig.h"

#include "engine/bus/kpxopbus.h"
#include "engine/channel/kpxsendtable.h"
#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopoutputpatcher.h"
#include "engine/operators/kpxsendpass.h"
#include "engine/operators/kpxtaplevels.h"

#include "optimaudio/primitivemodules.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace OperatorBench;

constexpr int32 kPassSends = 4;

/** The channel count of a run: 256, or 32 (every block in the core's
 * cache, where the instructions decide). */
int32 channelCount (const benchmark::State& state)
{
	return int32 (state.range (1));
}
/** One channel's post splitter with its sends, in a rig of its own. */
struct SendChannel
{
	EngineTest::NodeOwner buses;
	EngineTest::NodeOwner senders;
	KpxOpChannelVuSplitter* splitter = new KpxOpChannelVuSplitter ("post splitter", kPassSends);
	std::unique_ptr<Rig> rig;

	explicit SendChannel (int32 frames)
	{
		ASpeakerArrangement mono = EngineTest::genericArrangement (1);
		splitter->applyArrangements (mono, mono);
		// The main output left unwanted: the program's post splitter runs in
		// place, so its block copies nothing into a main output.
		rig = std::make_unique<Rig> (splitter, 1, 0);
		for (int32 t = 0; t < kPassSends; t++)
		{
			auto* bus = buses.own (new KpxOpBus ("send bus"));
			bus->applyArrangements (mono, mono);
			splitter->connectTap (t, senders.own (new KpxOpOutputPatcher ("send")), bus);
			splitter->setTapLevel (t, 0.5f);
			splitter->setTapEnabled (t, true);
		}
		rig->source->setBlockSize (frames, frames);
		splitter->setBlockSize (frames, frames);
		rig->pool.prepare (frames, 0, false);
		rig->source->resolveBuffers (&rig->pool);
		splitter->resolveBuffers (&rig->pool);
		splitter->process ();
		splitter->process ();
	}
};

/** The walk over the channels as the root walks its units
 * (KpxProcessUnit::runUnits): a flat list, and for each splitter the lines
 * its block reads (nameWalkLines: seven of a mono splitter with four
 * sends, at most eight, one line of the list a splitter), asked for
 * kAhead splitters ahead so their misses come while the blocks before
 * run. */
struct WalkList
{
	static constexpr size_t kAhead = 4;
	static constexpr size_t kLines = 8;
	std::vector<KpxOpChannelSplitter*> splitters;
	std::vector<const char*> lines; // kLines a splitter, the unused null

	explicit WalkList (const std::vector<std::unique_ptr<SendChannel>>& channels)
	{
		for (const auto& channel : channels)
		{
			splitters.push_back (channel->splitter);
			const size_t first = lines.size ();
			lines.resize (first + kLines, nullptr);
			size_t named = 0;
			channel->splitter->nameWalkLines ([&] (const void* address, size_t bytes) {
				const uintptr_t start = reinterpret_cast<uintptr_t> (address) & ~uintptr_t (63);
				const uintptr_t end = reinterpret_cast<uintptr_t> (address) + bytes;
				for (uintptr_t line = start; line < end && named < kLines; line += 64)
					if (std::find (&lines[first], &lines[first] + named, reinterpret_cast<const char*> (line)) ==
					    &lines[first] + named)
						lines[first + named++] = reinterpret_cast<const char*> (line);
			});
		}
	}
	size_t size () const { return splitters.size (); }
	/** Asks for the lines of splitter c's block (none past the list). */
	void fetch (size_t c) const
	{
		if (c >= splitters.size ())
			return;
		for (const char* const* line = &lines[c * kLines]; line < &lines[c * kLines] + kLines && *line; line++)
			__builtin_prefetch (*line, 0, 3);
	}
	void fetchFirst () const
	{
		for (size_t c = 0; c < kAhead; c++)
			fetch (c);
	}
};

void sendPass (benchmark::State& state, bool automated)
{
	const int32 frames = int32 (state.range (0));
	std::vector<std::unique_ptr<SendChannel>> channels;
	const int32 count = channelCount (state);
	for (int32 c = 0; c < count; c++)
		channels.push_back (std::make_unique<SendChannel> (frames));
	const WalkList walk (channels);
	int64 block = 0;
	for (auto _ : state)
	{
		// The automation's read: a level for every send, then the blocks.
		const float level = automated ? 0.25f + 0.5f * float (block++ % 64) / 64.f : 0.5f;
		walk.fetchFirst ();
		for (size_t c = 0; c < walk.size (); c++)
		{
			walk.fetch (c + WalkList::kAhead);
			KpxOpChannelSplitter* splitter = walk.splitters[c];
			for (int32 t = 0; t < kPassSends; t++)
				splitter->setTapLevel (t, level);
			splitter->process ();
		}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * channelCount (state) * kPassSends * frames);
}

void sendPassWithAutomation (benchmark::State& state)
{
	sendPass (state, true);
}

/** The same with steady levels: the pass without gliding gains. */
void sendPassSteadyLevels (benchmark::State& state)
{
	sendPass (state, false);
}

/** The walks with the automation's stores through a send table a channel
 * (kpxsendtable.h), as the program's channels make them: a store reads the
 * table and the tap's request, not the splitter, whose lines the block
 * then reads first. */
void sendPassWithAutomationThroughTables (benchmark::State& state)
{
	const int32 frames = int32 (state.range (0));
	const int32 count = channelCount (state);
	std::vector<std::unique_ptr<SendChannel>> channels;
	std::vector<std::unique_ptr<KpxSendTable>> tables;
	for (int32 c = 0; c < count; c++)
	{
		channels.push_back (std::make_unique<SendChannel> (frames));
		tables.push_back (std::make_unique<KpxSendTable> (kPassSends));
		KpxOpChannelSplitter* splitter = channels.back ()->splitter;
		tables.back ()->refresh ([splitter] (int32 t, KpxSendTable::Entry& entry) {
			const KpxOpChannelSplitter::TapStore store = splitter->getTapStore (t);
			entry.request = store.request;
			entry.counter = store.counter;
			entry.switchable = store.switchable;
		});
	}
	const WalkList walk (channels);
	int64 block = 0;
	for (auto _ : state)
	{
		const float level = 0.25f + 0.5f * float (block++ % 64) / 64.f;
		walk.fetchFirst ();
		for (size_t c = 0; c < walk.size (); c++)
		{
			walk.fetch (c + WalkList::kAhead);
			const KpxSendTable& table = *tables[c];
			KpxSendTable::Entry entry;
			for (int32 t = 0; t < kPassSends; t++)
				if (table.read (t, entry) && entry.request)
					entry.request->gain.store (level * entry.panGain, std::memory_order_relaxed);
			walk.splitters[c]->process ();
		}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * count * kPassSends * frames);
}

/** The channels, their splitters scheduled in one send pass. */
struct PassedChannels
{
	std::vector<std::unique_ptr<SendChannel>> channels;
	std::vector<KpxOpChannelSplitter*> splitters;
	KpxSendPass pass;

	PassedChannels (int32 frames, int32 count)
	{
		for (int32 c = 0; c < count; c++)
		{
			channels.push_back (std::make_unique<SendChannel> (frames));
			splitters.push_back (channels.back ()->splitter);
		}
		pass.schedule (splitters);
	}
	~PassedChannels () { pass.clear (); }
};

/** The same blocks through one send pass over all splitters. */
void sendPassFlat (benchmark::State& state, bool automated)
{
	const int32 frames = int32 (state.range (0));
	PassedChannels passed (frames, channelCount (state));
	KpxSendPass& pass = passed.pass;
	std::vector<float> levels (size_t (pass.countSends ()), 0.5f);
	int64 block = 0;
	for (auto _ : state)
	{
		const float level = automated ? 0.25f + 0.5f * float (block++ % 64) / 64.f : 0.5f;
		std::fill (levels.begin (), levels.end (), level);
		pass.setLevels (levels.data (), int32 (levels.size ()));
		for (KpxOpChannelSplitter* splitter : passed.splitters)
			splitter->process ();
		pass.process ();
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * channelCount (state) * kPassSends * frames);
}

void sendPassFlatWithAutomation (benchmark::State& state)
{
	sendPassFlat (state, true);
}

void sendPassFlatSteadyLevels (benchmark::State& state)
{
	sendPassFlat (state, false);
}

void sendPassPlainGainLoop (benchmark::State& state)
{
	const size_t frames = size_t (state.range (0));
	const size_t count = size_t (channelCount (state));
	std::vector<float> input (frames * count, 0.25f);
	std::vector<float> outputs (frames * channelCount (state) * kPassSends);
	std::vector<float> gains (channelCount (state) * kPassSends, 0.5f);
	for (auto _ : state)
	{
		for (size_t c = 0; c < count; c++)
			for (size_t t = 0; t < size_t (kPassSends); t++)
			{
				const float g = gains[c * kPassSends + t];
				const float* in = &input[c * frames];
				float* out = &outputs[(c * kPassSends + t) * frames];
				for (size_t i = 0; i < frames; i++)
					out[i] = in[i] * g;
			}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * channelCount (state) * kPassSends * int64 (frames));
}

/** The pass's kernel alone over the plain loop's arrays: each channel's
 * input into its four sends in one fused run, the gains gliding over the
 * block to the automation's new level as the pass's do. What the gliding
 * sends cost in arithmetic, without the taps' state or the engine's
 * buffers. */
void sendPassKernelAlone (benchmark::State& state)
{
	const int32 frames = int32 (state.range (0));
	const size_t n = size_t (frames);
	// The kernels' modules, made here when no rig made them yet.
	const bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	const size_t count = size_t (channelCount (state));
	std::vector<float> input (n * count, 0.25f);
	std::vector<float> outputs (n * channelCount (state) * kPassSends);
	OptChannelSplitter* kernel = StaticOptChannelSplitter::Instance ();
	float gains[kPassSends];
	float steps[kPassSends];
	float* targets[kPassSends];
	float from = 0.5f;
	int64 block = 0;
	for (auto _ : state)
	{
		const float level = 0.25f + 0.5f * float (block++ % 64) / 64.f;
		for (int32 t = 0; t < kPassSends; t++)
		{
			gains[t] = from;
			steps[t] = (level - from) / float (frames);
		}
		for (size_t c = 0; c < count; c++)
		{
			for (size_t t = 0; t < size_t (kPassSends); t++)
				targets[t] = &outputs[(c * kPassSends + t) * n];
			kernel->splitInPlace (frames, frames, &input[c * n], targets, gains, steps, kPassSends);
		}
		from = level;
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * channelCount (state) * kPassSends * frames);
	if (made)
		stopPrimitiveModules ();
}

/** A channel's kept input and the buffers its taps feed, after one block
 * through the pass. */
struct KeptRow
{
	const float* in;
	float* out[kPassSends];
};
std::vector<KeptRow> keptRows (PassedChannels& passed)
{
	std::vector<KeptRow> rows;
	for (KpxOpChannelSplitter* splitter : passed.splitters)
	{
		splitter->process ();
		KeptRow row {splitter->getKeptInput (0), {}};
		for (int32 t = 0; t < kPassSends; t++)
			row.out[t] = splitter->getOutputs (t + 1)[0];
		rows.push_back (row);
	}
	passed.pass.process ();
	return rows;
}

/** The plain gain loop in the pass's own memory: from each channel's kept
 * input (the pass's arena) into the buffers its taps feed (each channel's
 * patchers, from its own pool), one steady gain a send. What the pass's
 * kernel reads and writes, without the taps' state. */
void sendPassPlainLoopSameBuffers (benchmark::State& state)
{
	const int32 frames = int32 (state.range (0));
	PassedChannels passed (frames, channelCount (state));
	const std::vector<KeptRow> rows = keptRows (passed);
	std::vector<float> gains (channelCount (state) * kPassSends, 0.5f);
	for (auto _ : state)
	{
		for (size_t c = 0; c < rows.size (); c++)
			for (size_t t = 0; t < size_t (kPassSends); t++)
			{
				const float g = gains[c * kPassSends + t];
				const float* in = rows[c].in;
				float* out = rows[c].out[t];
				for (int32 i = 0; i < frames; i++)
					out[i] = in[i] * g;
			}
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * channelCount (state) * kPassSends * frames);
}

/** The gliding kernel from each channel's kept input into the buffers its
 * taps feed (the pass's own memory), no tap state: what the pass's
 * arithmetic costs where the engine keeps the samples. */
void sendPassKernelSameBuffers (benchmark::State& state)
{
	const int32 frames = int32 (state.range (0));
	PassedChannels passed (frames, channelCount (state));
	const std::vector<KeptRow> rows = keptRows (passed);
	OptChannelSplitter* kernel = StaticOptChannelSplitter::Instance ();
	float gains[kPassSends];
	float steps[kPassSends];
	float from = 0.5f;
	int64 block = 0;
	for (auto _ : state)
	{
		const float level = 0.25f + 0.5f * float (block++ % 64) / 64.f;
		for (int32 t = 0; t < kPassSends; t++)
		{
			gains[t] = from;
			steps[t] = (level - from) / float (frames);
		}
		for (const KeptRow& row : rows)
			kernel->splitInPlace (frames, frames, row.in, row.out, gains, steps, kPassSends);
		from = level;
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * channelCount (state) * kPassSends * frames);
}

/** One send's queue as the floor keeps it: the bus's activity the publish
 * looks at and the ring it writes, on a line of its own. */
struct alignas (64) FloorQueue
{
	std::atomic<int32> activity {0};
	std::atomic<int32> writeIndex {0};
	int32 ring[2] = {};
	int64 stamps[2] = {};
};

/** The floor of a pass with a queue a send (see the notes at the top): the
 * kernel over the plain loop's arrays, each tap's state in flat arrays;
 * with queuePerSend false one publish for the pass instead. */
void sendPassFloor (benchmark::State& state, bool queuePerSend)
{
	const int32 frames = int32 (state.range (0));
	const size_t n = size_t (frames);
	const bool made = !StaticOptAudioPrimitives::sAudioPrimitives && startPrimitiveModules ();
	const size_t count = size_t (channelCount (state));
	const size_t sends = count * size_t (kPassSends);
	std::vector<float> input (n * count, 0.25f);
	std::vector<float> outputs (n * sends);
	std::unique_ptr<KpxTapRequest[]> requests (new KpxTapRequest[sends]);
	std::vector<float> current (sends, 0.5f), latched (sends, 0.5f);
	std::vector<int32> hold (sends, 2);
	std::vector<uint8> active (sends, 1);
	std::vector<FloorQueue> queues (queuePerSend ? sends : 1);
	for (size_t i = 0; i < sends; i++)
		requests[i].state.store (1, std::memory_order_relaxed);
	OptChannelSplitter* kernel = StaticOptChannelSplitter::Instance ();
	const float sliceInverse = 1.f / float (frames);
	constexpr int32 kHold = 2;
	float gains[kPassSends];
	float steps[kPassSends];
	float* targets[kPassSends];
	std::vector<float> levels (sends);
	int64 block = 0;
	for (auto _ : state)
	{
		// The automation stores every level, the pass latches them in one run.
		const float level = 0.25f + 0.5f * float (block % 64) / 64.f;
		for (size_t i = 0; i < sends; i++)
			requests[i].gain.store (level, std::memory_order_relaxed);
		for (size_t i = 0; i < sends; i++)
		{
			active[i] = requests[i].state.load (std::memory_order_relaxed);
			latched[i] = requests[i].gain.load (std::memory_order_relaxed);
		}
		for (size_t c = 0; c < count; c++)
		{
			int32 listed = 0;
			for (size_t t = 0; t < size_t (kPassSends); t++)
			{
				const size_t i = c * kPassSends + t;
				if (hold[i] < 1 && !active[i])
					continue;
				const float from = hold[i] < 1 ? 0.f : current[i];
				gains[listed] = from;
				steps[listed] = ((active[i] ? latched[i] : 0.f) - from) * sliceInverse;
				targets[listed++] = &outputs[i * n];
			}
			if (listed > 0)
				kernel->splitInPlace (frames, frames, &input[c * n], targets, gains, steps, listed);
		}
		for (size_t i = 0; i < sends; i++)
		{
			if (active[i])
			{
				hold[i] = kHold;
				current[i] = latched[i];
			}
			else
				current[i] = 0.f;
			if (hold[i] > 0 && queuePerSend)
			{
				FloorQueue& queue = queues[i];
				// The publish while the bus listens (in this row it does not,
				// as in the rows above: only its activity is looked at).
				if ((queue.activity.load (std::memory_order_acquire) & 1) != 0)
				{
					const int32 w = queue.writeIndex.load (std::memory_order_relaxed);
					queue.stamps[block & 1] = block;
					queue.ring[w & 1] = int32 (block & 1);
					queue.writeIndex.store (w + 1, std::memory_order_release);
				}
				hold[i]--;
			}
			else if (hold[i] > 0)
				hold[i]--;
		}
		if (!queuePerSend && (queues[0].activity.load (std::memory_order_acquire) & 1) != 0)
			queues[0].writeIndex.store (int32 (block), std::memory_order_release);
		block++;
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * channelCount (state) * kPassSends * frames);
	if (made)
		stopPrimitiveModules ();
}

void sendPassFloorFlatState (benchmark::State& state)
{
	sendPassFloor (state, true);
}

void sendPassFloorOnePublish (benchmark::State& state)
{
	sendPassFloor (state, false);
}

/** 64 and 256 frames, 256 channels, then 32. */
void sizes (benchmark::internal::Benchmark* b)
{
	for (int64 channels : {256, 32})
		for (int64 frames : {64, 256})
			b->Args ({frames, channels});
}

} // namespace

BENCHMARK (sendPassWithAutomation)->Apply (sizes);
BENCHMARK (sendPassWithAutomationThroughTables)->Apply (sizes);
BENCHMARK (sendPassSteadyLevels)->Apply (sizes);
BENCHMARK (sendPassFlatWithAutomation)->Apply (sizes);
BENCHMARK (sendPassFlatSteadyLevels)->Apply (sizes);
BENCHMARK (sendPassPlainGainLoop)->Apply (sizes);
BENCHMARK (sendPassPlainLoopSameBuffers)->Apply (sizes);
BENCHMARK (sendPassKernelAlone)->Apply (sizes);
BENCHMARK (sendPassKernelSameBuffers)->Apply (sizes);
BENCHMARK (sendPassFloorFlatState)->Apply (sizes);
BENCHMARK (sendPassFloorOnePublish)->Apply (sizes);
