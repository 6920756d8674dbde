#include "engine/graph/kpxflatschedule.h"

#include "optimaudio/optaudioprimitives.h"
#include "optimaudio/staticaudioprimitives.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

void KpxFlatSchedule::addClear (float* to)
{
	steps.push_back ({.kind = kClear, .to = to});
	inputOffsets.push_back (0);
}

void KpxFlatSchedule::addCopy (const float* from, float* to)
{
	steps.push_back ({.kind = kCopy, .from = from, .to = to});
	inputOffsets.push_back (0);
}

void KpxFlatSchedule::addScale (const float* from, float* to, const float* gain)
{
	steps.push_back ({.kind = kScale, .from = from, .to = to, .gain = gain});
	inputOffsets.push_back (0);
}

void KpxFlatSchedule::addScaled (const float* from, float* to, const float* gain)
{
	steps.push_back ({.kind = kAddScaled, .from = from, .to = to, .gain = gain});
	inputOffsets.push_back (0);
}

void KpxFlatSchedule::addMix (const float* const* list, int32 count, float* to, bool add)
{
	// One input is a copy (the primitive copies it bit for bit), no input
	// a cleared block.
	if (count == 1)
		return add ? addScaled (list[0], to, nullptr) : addCopy (list[0], to);
	if (count < 1)
	{
		if (!add)
			addClear (to);
		return;
	}
	steps.push_back ({.kind = add ? kMixAdd : kMix, .count = count, .to = to});
	inputOffsets.push_back (inputs.size ());
	inputs.insert (inputs.end (), list, list + count);
}

void KpxFlatSchedule::addGuard (const std::atomic<bool>* raised)
{
	if (raised && std::find (guards.begin (), guards.end (), raised) == guards.end ())
		guards.push_back (raised);
}

void KpxFlatSchedule::addPrivate (const float* buffer)
{
	if (buffer)
		privates.push_back (buffer);
}

namespace {

/** One kernel's touch of a buffer. */
struct Access
{
	size_t step;
	bool read;
	bool write;
};

} // namespace

void KpxFlatSchedule::fuse ()
{
	const std::unordered_set<const float*> own (privates.begin (), privates.end ());
	std::vector<uint8> dropped (steps.size (), 0);
	auto inputOf = [this] (size_t step, int32 k) { return inputs[inputOffsets[step] + static_cast<size_t> (k)]; };
	for (bool changed = true; changed;)
	{
		changed = false;
		// Who touches which buffer, in order (the kernels left).
		std::unordered_map<const float*, std::vector<Access>> touches;
		auto note = [&touches] (const float* buffer, size_t step, bool read, bool write) {
			std::vector<Access>& list = touches[buffer];
			if (!list.empty () && list.back ().step == step)
			{
				list.back ().read |= read;
				list.back ().write |= write;
			}
			else
				list.push_back ({step, read, write});
		};
		for (size_t i = 0; i < steps.size (); i++)
		{
			if (dropped[i])
				continue;
			const Step& step = steps[i];
			switch (step.kind)
			{
				case kClear: break;
				case kCopy:
				case kScale:
				case kAddScaled: note (step.from, i, true, false); break;
				case kMix:
				case kMixAdd:
					for (int32 k = 0; k < step.count; k++)
						note (inputOf (i, k), i, true, false);
					break;
			}
			const bool readsTarget = step.kind == kAddScaled || step.kind == kMixAdd;
			note (step.to, i, readsTarget, true);
		}
		auto writtenBetween = [&touches] (const float* buffer, size_t after, size_t before) {
			auto found = touches.find (buffer);
			if (found != touches.end ())
				for (const Access& access : found->second)
					if (access.write && access.step > after && access.step < before)
						return true;
			return false;
		};
		auto touchedFrom = [&touches] (const float* buffer, size_t first, size_t before) {
			auto found = touches.find (buffer);
			if (found != touches.end ())
				for (const Access& access : found->second)
					if (access.step >= first && access.step < before)
						return true;
			return false;
		};
		// The kernel that alone writes a pool buffer a later kernel alone
		// reads: the writer's index, or -1. Later kernels may touch the
		// buffer when the reader writes all of it anew (a gain in place).
		auto soleFeed = [&] (const float* buffer, size_t reader) -> std::ptrdiff_t {
			if (!own.count (buffer))
				return -1;
			auto found = touches.find (buffer);
			if (found == touches.end () || found->second.size () < 2)
				return -1;
			const Access& first = found->second[0];
			const Access& second = found->second[1];
			const Step& read = steps[reader];
			const bool rewrites = read.to == buffer && (read.kind == kCopy || read.kind == kScale || read.kind == kMix);
			if (first.read || !first.write || second.step != reader || !second.read ||
			    (found->second.size () > 2 && !rewrites))
				return -1;
			const Step& feed = steps[first.step];
			if (feed.kind != kCopy && feed.kind != kScale)
				return -1;
			if (feed.from == buffer || writtenBetween (feed.from, first.step, reader))
				return -1;
			return static_cast<std::ptrdiff_t> (first.step);
		};
		std::vector<uint8> touched (steps.size (), 0);
		for (size_t r = 0; r < steps.size (); r++)
		{
			if (dropped[r] || touched[r])
				continue;
			Step& step = steps[r];
			if (step.kind == kCopy || step.kind == kScale || step.kind == kAddScaled)
			{
				// A copy read by a scale or an add: the reader reads the
				// copy's source; a scale read by a copy: the copy scales.
				// An add also reads its target: it must not be the buffer.
				const std::ptrdiff_t w = soleFeed (step.from, r);
				if (w < 0 || touched[static_cast<size_t> (w)] || (step.kind == kAddScaled && step.to == step.from))
					continue;
				const Step& feed = steps[static_cast<size_t> (w)];
				if (feed.kind == kScale && step.kind != kCopy)
					continue;
				if (feed.kind == kScale)
				{
					step.kind = kScale;
					step.gain = feed.gain;
				}
				step.from = feed.from;
				dropped[static_cast<size_t> (w)] = 1;
				touched[r] = touched[static_cast<size_t> (w)] = 1;
				fused++;
				changed = true;
			}
			else if (step.kind == kMix && own.count (step.to))
			{
				// A sum of buffers each fed by a copy or a scale, the feeds
				// in the sum's order: the first feed writes the sum, the
				// others add into it, and nothing else touches the sum
				// from the first feed to the reader.
				std::vector<size_t> feeds;
				bool fits = true;
				for (int32 k = 0; k < step.count && fits; k++)
				{
					const float* input = inputOf (r, k);
					const std::ptrdiff_t w = soleFeed (input, r);
					// The sum may lie over its first input (a merger in place).
					fits = w >= 0 && !touched[static_cast<size_t> (w)] && (input != step.to || k == 0) &&
					       steps[static_cast<size_t> (w)].from != step.to &&
					       (feeds.empty () || static_cast<size_t> (w) > feeds.back ());
					if (fits)
						feeds.push_back (static_cast<size_t> (w));
				}
				// Past the first feed (which may write the sum already, in
				// place) nothing touches the sum until the reader.
				if (!fits || feeds.empty () || touchedFrom (step.to, feeds.front () + 1, r))
					continue;
				for (size_t k = 0; k < feeds.size (); k++)
				{
					Step& feed = steps[feeds[k]];
					if (k > 0)
						feed.kind = kAddScaled; // a copy's gain (null) adds at 1
					feed.to = step.to;
					touched[feeds[k]] = 1;
				}
				dropped[r] = 1;
				touched[r] = 1;
				fused++;
				changed = true;
			}
		}
	}
	std::vector<Step> kept;
	std::vector<size_t> keptOffsets;
	for (size_t i = 0; i < steps.size (); i++)
		if (!dropped[i])
		{
			kept.push_back (steps[i]);
			keptOffsets.push_back (inputOffsets[i]);
		}
	steps = std::move (kept);
	inputOffsets = std::move (keptOffsets);
}

void KpxFlatSchedule::finish ()
{
	fuse ();
	for (size_t i = 0; i < steps.size (); i++)
		if (steps[i].kind == kMix || steps[i].kind == kMixAdd)
			steps[i].froms = inputs.data () + inputOffsets[i];
	privates.clear ();
	privates.shrink_to_fit ();
}

bool KpxFlatSchedule::run (int32 frames) const
{
	for (const std::atomic<bool>* guard : guards)
		if (guard->load (std::memory_order_relaxed))
			return false;
	OptAudioprimitives* primitives = StaticOptAudioPrimitives::Instance ();
	for (const Step& step : steps)
	{
		const float gain = step.gain ? *step.gain : 1.f;
		switch (step.kind)
		{
			case kClear: primitives->fillAlternating (frames, step.to, 0.f); break;
			case kCopy:
				if (step.from != step.to)
					primitives->copySamples (frames, step.from, step.to);
				break;
			case kScale:
				// A gain of 1 in place leaves the block as it is.
				if (step.from != step.to || gain != 1.f)
					primitives->copyScaled (frames, step.from, step.to, gain);
				break;
			case kAddScaled: primitives->addScaled (frames, step.from, step.to, gain); break;
			case kMix: primitives->mixScaled (frames, step.froms, step.to, step.count, 1.f); break;
			case kMixAdd: primitives->mixScaledAdd (frames, step.froms, step.to, step.count, 1.f); break;
		}
	}
	return true;
}
