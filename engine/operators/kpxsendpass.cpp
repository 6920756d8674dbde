// The send pass (see kpxsendpass.h).
#include "engine/operators/kpxsendpass.h"

#include "engine/operators/kpxopchannelsplitter.h"
#include "engine/operators/kpxopoutputpatcher.h"

#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"
#include "optimaudio/staticchannelsplitter.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

constexpr uintptr_t kLine = 64;

/** Keeps the line of an address once in a group's list. */
void noteLine (std::vector<const void*>& lines, size_t first, const void* address)
{
	const auto line = reinterpret_cast<uintptr_t> (address) & ~(kLine - 1);
	for (size_t i = first; i < lines.size (); i++)
		if (reinterpret_cast<uintptr_t> (lines[i]) == line)
			return;
	lines.push_back (reinterpret_cast<const void*> (line));
}

/** Asks for the first lines of a buffer (at most kBufferLines; the
 * processor's own prefetch follows a run it has seen begin). */
constexpr size_t kBufferLines = 1;
void prefetchBuffer (const float* buffer, int32 frames, bool write)
{
	const auto* bytes = reinterpret_cast<const char*> (buffer);
	const size_t size = std::min (static_cast<size_t> (frames) * sizeof (float), kBufferLines * kLine);
	for (size_t offset = 0; offset < size; offset += kLine)
		if (write)
			__builtin_prefetch (bytes + offset, 1);
		else
			__builtin_prefetch (bytes + offset, 0);
}

// Groups ahead of the one running: the splitter's own lines first, then
// (with the splitter's buffer set known) its sources and targets.
constexpr size_t kOwnAhead = 6;
constexpr size_t kBuffersAhead = 3;

} // namespace

/** What the blocks read, made once per graph change; only the scratch
 * lists are written (by the one thread that runs the pass). */
struct KpxSendPass::Schedule
{
	/** One splitter: its rows, buffer set after buffer set. */
	struct Group
	{
		KpxOpChannelSplitter* splitter = nullptr;
		uint32 stamp = 0;
		int32 sets = 0;
		int32 channels = 0;
		int32 firstRow = 0;
		int32 firstLine = 0; ///< into lines: what the walk reads of the splitter
		int32 lineCount = 0;
	};
	/** One input channel of one buffer set: its source and its targets, as
	 * the splitter's own records list them (count first, then the taps). */
	struct Row
	{
		const float* source = nullptr;
		int32 firstTarget = 0; ///< into taps (count + taps) and buffers
		uint8 live = 0;
	};
	std::vector<Group> groups;
	std::vector<Row> rows;
	std::vector<int32> taps;      // per row: its count, then its tap numbers
	std::vector<float*> buffers;  // per row: its count's targets (one slot more, unused)
	std::vector<KpxTapRequest*> requests; // per send, in the order of setLevels
	std::vector<const void*> lines;       // per group: the cache lines its block reads first
	// The block's lists, sized for the longest row.
	std::vector<float*> list;
	std::vector<float> gains;
	std::vector<float> steps;
};

KpxSendPass::KpxSendPass () = default;

KpxSendPass::~KpxSendPass ()
{
	clear ();
	delete current.exchange (nullptr, std::memory_order_acq_rel);
}

template <class F> void KpxSendPass::withSchedule (F&& use)
{
	// The count comes before the load, the main thread's exchange before
	// its look at the count (both sequentially consistent): a schedule a
	// thread holds is never freed under it, whichever threads hold one.
	inUse.fetch_add (1, std::memory_order_seq_cst);
	if (Schedule* schedule = current.load (std::memory_order_seq_cst))
		use (*schedule);
	inUse.fetch_sub (1, std::memory_order_release);
}

int32 KpxSendPass::schedule (const std::vector<KpxOpChannelSplitter*>& wanted)
{
	auto* next = new Schedule;
	std::vector<KpxOpChannelSplitter*> taken;
	size_t longest = 1;
	for (KpxOpChannelSplitter* s : wanted)
	{
		if (!s || !s->keepsInput () || (s->sendPass && s->sendPass != this) ||
		    std::find (taken.begin (), taken.end (), s) != taken.end ())
			continue;
		Schedule::Group group;
		group.splitter = s;
		group.stamp = s->getResolutionStamp ();
		group.sets = std::max (s->bufferCount, 1);
		group.channels = std::max (std::min (s->inputChannels, s->recordCount), 0);
		group.firstRow = static_cast<int32> (next->rows.size ());
		const size_t stride = static_cast<size_t> (s->recordCount + 1);
		const size_t setTargets = static_cast<size_t> (s->recordCount * s->tapCount);
		// The kept input: every channel the splitter has, one block each
		// (made here when the splitter has none this large yet).
		s->prepareKeptInput ();
		for (int32 set = 0; set < group.sets; set++)
			for (int32 c = 0; c < group.channels; c++)
			{
				Schedule::Row row;
				const size_t io = static_cast<size_t> (set) * stride + 1 + static_cast<size_t> (c);
				if (io < s->recordIo.size ())
					row.live = s->recordIo[io].live;
				row.source = s->getKeptInput (c);
				row.firstTarget = static_cast<int32> (next->taps.size ());
				const int32* record = s->channelTaps (c);
				const size_t first = static_cast<size_t> (set) * setTargets + static_cast<size_t> (c * s->tapCount);
				// Without the set's targets the row lists none, as the
				// splitter's walk does.
				const int32 count = first + static_cast<size_t> (s->tapCount) <= s->recordTargets.size () ? record[0] : 0;
				next->taps.push_back (count);
				next->buffers.push_back (nullptr);
				for (int32 e = 0; e < count; e++)
				{
					next->taps.push_back (record[1 + e]);
					next->buffers.push_back (s->recordTargets[first + static_cast<size_t> (e)]);
				}
				longest = std::max (longest, static_cast<size_t> (count));
				next->rows.push_back (row);
			}
		for (int32 t = 0; t < s->tapCount; t++)
			next->requests.push_back (&s->requests[t]);
		// What the block reads before the samples: the splitter's fields,
		// its taps' runs and requests, the patchers' queue lines.
		const size_t firstLine = next->lines.size ();
		group.firstLine = static_cast<int32> (firstLine);
		for (const void* field : {static_cast<const void*> (&s->currentIo), static_cast<const void*> (&s->bufferIndex),
		                          static_cast<const void*> (&s->blockSize), static_cast<const void*> (&s->sliceInverse),
		                          static_cast<const void*> (&s->changeCounter), static_cast<const void*> (&s->latchedCounter),
		                          static_cast<const void*> (&s->tapsRunning), static_cast<const void*> (&s->holdLength),
		                          static_cast<const void*> (&s->resolutionStamp)})
			noteLine (next->lines, firstLine, field);
		for (size_t t = 0; t < static_cast<size_t> (s->tapCount); t++)
		{
			noteLine (next->lines, firstLine, &s->runs[t]);
			noteLine (next->lines, firstLine, &s->requests[t]);
			if (const KpxOpOutputPatcher* patcher = s->outputPatchers[t])
				noteLine (next->lines, firstLine, patcher->getActivityLine ());
		}
		group.lineCount = static_cast<int32> (next->lines.size () - firstLine);
		next->groups.push_back (group);
		taken.push_back (s);
	}
	next->list.assign (longest, nullptr);
	next->gains.assign (longest, 0.f);
	next->steps.assign (longest, 0.f);

	// Inside the graph edit no block runs: the splitters change hands
	// between two blocks.
	for (KpxOpChannelSplitter* s : splitters)
		if (std::find (taken.begin (), taken.end (), s) == taken.end ())
		{
			s->sendPass = nullptr;
			s->releaseKeptInput ();
			s->passDue.store (false, std::memory_order_relaxed);
		}
	for (KpxOpChannelSplitter* s : taken)
		if (s->sendPass != this)
		{
			s->sendPass = this;
			s->passDue.store (false, std::memory_order_relaxed);
		}
	Schedule* old = current.exchange (next, std::memory_order_seq_cst);
	while (inUse.load (std::memory_order_seq_cst) != 0)
		std::this_thread::yield ();
	delete old;
	splitters = std::move (taken);
	sendCount = static_cast<int32> (next->requests.size ());
	return static_cast<int32> (splitters.size ());
}

void KpxSendPass::forget (KpxOpChannelSplitter* splitter)
{
	std::vector<KpxOpChannelSplitter*> kept = splitters;
	kept.erase (std::remove (kept.begin (), kept.end (), splitter), kept.end ());
	if (kept.size () != splitters.size ())
	{
		// The splitter is going: it hands nothing back.
		splitter->sendPass = nullptr;
		splitter->releaseKeptInput ();
		splitter->passDue.store (false, std::memory_order_relaxed);
		splitters.erase (std::remove (splitters.begin (), splitters.end (), splitter), splitters.end ());
		schedule (kept);
	}
}

void KpxSendPass::setLevels (const float* levels, int32 count)
{
	// Audio thread: no allocation, no lock, no system call.
	withSchedule ([&] (Schedule& schedule) {
		const int32 n = std::min (count, static_cast<int32> (schedule.requests.size ()));
		for (int32 i = 0; i < n; i++)
			schedule.requests[static_cast<size_t> (i)]->gain.store (levels[i], std::memory_order_relaxed);
	});
}

void KpxSendPass::prefetchRows (const Schedule& schedule, size_t index)
{
	const Schedule::Group& group = schedule.groups[index];
	// Audio thread. The splitter's fields were asked for a few groups ago.
	// Only a splitter whose block ran is read: until the pass took that
	// block no edit of its channel begins (KpxProcessChannel::isDrained).
	const KpxOpChannelSplitter* s = group.splitter;
	if (!s->passDue.load (std::memory_order_acquire))
		return;
	const int32 set = s->bufferIndex;
	if (set < 0 || set >= group.sets)
		return;
	const Schedule::Row* row = schedule.rows.data () + group.firstRow + set * group.channels;
	for (int32 c = 0; c < group.channels; c++, row++)
	{
		const size_t first = static_cast<size_t> (row->firstTarget);
		const int32 count = schedule.taps[first];
		if (row->source && row->live)
			prefetchBuffer (row->source, s->blockSize, false);
		for (int32 e = 0; e < count; e++)
			if (const float* target = schedule.buffers[first + 1 + static_cast<size_t> (e)])
				prefetchBuffer (target, s->blockSize, true);
	}
}

void KpxSendPass::runGroup (const Schedule& schedule, size_t index, OptChannelSplitter* kernels,
                            OptAudioprimitives* primitives, float** list, float* gains, float* steps)
{
	// Audio thread: no allocation, no lock, no system call.
	const Schedule::Group& group = schedule.groups[index];
	KpxOpChannelSplitter* s = group.splitter;
	if (!s->currentIo)
		return;
	const int32 set = s->bufferIndex;
	if (s->getResolutionStamp () != group.stamp || set < 0 || set >= group.sets)
	{
		s->runTapsAlone ();
		return;
	}
	const Schedule::Row* row = schedule.rows.data () + group.firstRow + set * group.channels;
	if (s->tapCount <= KpxOpChannelSplitter::kFusedTaps)
	{
		// The splitter's one pass over its taps, each row's list from the
		// block's gains (the splitter's walk, the lists from the rows).
		KpxOpChannelSplitter::BlockTaps taps;
		KpxOpChannelSplitter::TapGains lanes;
		if (!s->beginTapsFor (taps, lanes))
			return;
		KpxOpChannelSplitter::ListRoom room;
		const int32 ramp = clampedRamp (s->blockSize, s->sliceSize);
		for (int32 c = 0; c < group.channels; c++, row++)
		{
			const size_t first = static_cast<size_t> (row->firstTarget);
			const KpxOpChannelSplitter::ChannelList l =
			    s->listRecord (schedule.taps.data () + first, schedule.buffers.data () + first + 1, taps, lanes, room);
			if (!row->live)
				for (int32 k = 0; k < l.count; k++)
					primitives->fillAlternating (s->blockSize, l.destinations[k], 0.f);
			else if (l.count > 0)
				kernels->splitKnown (s->blockSize, ramp, l.gliding, row->source, l.destinations, l.gains, l.steps,
				                     l.count);
		}
		s->endTapsFor (taps);
		return;
	}
	uint32 counter = 0;
	if (!s->beginBlock (counter))
		return;
	for (int32 c = 0; c < group.channels; c++, row++)
	{
		const size_t first = static_cast<size_t> (row->firstTarget);
		const int32 n =
		    s->listTaps (schedule.taps.data () + first, schedule.buffers.data () + first + 1, gains, steps, list);
		if (!row->live)
			for (int32 k = 0; k < n; k++)
				primitives->fillAlternating (s->blockSize, list[k], 0.f);
		else if (n > 0)
			kernels->splitInPlace (s->blockSize, s->sliceSize, row->source, list, gains, steps, n);
	}
	s->finishTaps (counter);
}

void KpxSendPass::process ()
{
	// Audio thread: no allocation, no lock, no system call. Each splitter's
	// block of taps as its own walk runs it (the one pass over its taps or,
	// beyond kFusedTaps, beginBlock, the lists and finishTaps; the kernel),
	// the lists read from the schedule's flat rows.
	OptChannelSplitter* kernels = StaticOptChannelSplitter::Instance ();
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	withSchedule ([&] (Schedule& schedule) {
		float** list = schedule.list.data ();
		float* gains = schedule.gains.data ();
		float* steps = schedule.steps.data ();
		const size_t groups = schedule.groups.size ();
		for (size_t g = 0; g < groups; g++)
		{
			// The memory of the splitters ahead comes while this one works.
			if (g + kOwnAhead < groups)
			{
				const Schedule::Group& ahead = schedule.groups[g + kOwnAhead];
				for (int32 i = 0; i < ahead.lineCount; i++)
					__builtin_prefetch (schedule.lines[static_cast<size_t> (ahead.firstLine + i)]);
			}
			if (g + kBuffersAhead < groups)
				prefetchRows (schedule, g + kBuffersAhead);
			const Schedule::Group& group = schedule.groups[g];
			KpxOpChannelSplitter* s = group.splitter;
			// Only the taps of a block the splitter ran: a channel that
			// skipped its chain sends nothing, as its own walk would.
			if (!s->passDue.load (std::memory_order_acquire))
				continue;
			runGroup (schedule, g, kernels, primitives, list, gains, steps);
			// The last the pass touches of the splitter: from here on an
			// edit of its channel may begin.
			s->passDue.store (false, std::memory_order_release);
		}
	});
}
