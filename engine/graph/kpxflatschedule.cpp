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
	inputGains.resize (inputs.size (), nullptr);
}

void KpxFlatSchedule::addUnits (int32 first)
{
	if (!steps.empty () && steps.back ().kind == kUnits && steps.back ().first + steps.back ().count == first)
	{
		steps.back ().count++;
		return;
	}
	steps.push_back ({.kind = kUnits, .count = 1, .first = first});
	inputOffsets.push_back (0);
}

void KpxFlatSchedule::rollback (const Mark& to)
{
	steps.resize (std::min (steps.size (), to.steps));
	inputOffsets.resize (steps.size ());
	inputs.resize (std::min (inputs.size (), to.inputs));
	inputGains.resize (inputs.size ());
	guards.resize (std::min (guards.size (), to.guards));
	privates.resize (std::min (privates.size (), to.privates));
}

int32 KpxFlatSchedule::countKernels () const
{
	return static_cast<int32> (
	    std::count_if (steps.begin (), steps.end (), [] (const Step& step) { return step.kind != kUnits; }));
}

int32 KpxFlatSchedule::countUnitSteps () const
{
	int32 count = 0;
	for (const Step& step : steps)
		if (step.kind == kUnits)
			count += step.count;
	return count;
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
			if (step.kind == kUnits)
			{
				// The units may read or write whatever the kernels before
				// them touched (a unit reads the outputs of the units it
				// follows): to the fusing it touches all of it.
				for (auto& entry : touches)
					entry.second.push_back ({i, true, true});
				continue;
			}
			switch (step.kind)
			{
				case kUnits:
				case kClear: break;
				case kCopy:
				case kScale:
				case kAddScaled: note (step.from, i, true, false); break;
				case kMix:
				case kMixAdd:
				case kSumScaled:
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
			else if (step.kind == kMix)
			{
				// A sum of buffers each fed by a copy or a scale: with the
				// feeds in the sum's order, the first feed writes the sum,
				// the others add into it, and nothing else touches the sum
				// from the first feed to the reader; in another order, the
				// feeds run at the sum's place (kSumScaled).
				std::vector<size_t> feeds;
				bool fits = true;
				bool inOrder = true;
				for (int32 k = 0; k < step.count && fits; k++)
				{
					const float* input = inputOf (r, k);
					const std::ptrdiff_t w = soleFeed (input, r);
					// The sum may lie over its first input (a merger in place).
					fits = w >= 0 && !touched[static_cast<size_t> (w)] && (input != step.to || k == 0) &&
					       steps[static_cast<size_t> (w)].from != step.to &&
					       std::find (feeds.begin (), feeds.end (), static_cast<size_t> (w)) == feeds.end ();
					if (fits)
					{
						inOrder = inOrder && (feeds.empty () || static_cast<size_t> (w) > feeds.back ());
						feeds.push_back (static_cast<size_t> (w));
					}
				}
				if (!fits || feeds.empty ())
					continue;
				if (!inOrder)
				{
					// The feeds in another order: all of them at the sum's
					// place, in the sum's order (each feed's source is not
					// written and its buffer not touched between it and the
					// sum: soleFeed). The sum is written where it was.
					const size_t offset = inputs.size ();
					for (size_t feed : feeds)
					{
						inputs.push_back (steps[feed].from);
						inputGains.push_back (steps[feed].kind == kScale ? steps[feed].gain : nullptr);
						dropped[feed] = 1;
						touched[feed] = 1;
					}
					step.kind = kSumScaled;
					inputOffsets[r] = offset;
					touched[r] = 1;
					fused += static_cast<int32> (feeds.size ());
					changed = true;
					continue;
				}
				// In order, the feeds write the sum: a buffer of the pool,
				// which past the first feed (which may write it already, in
				// place) nothing touches until the reader.
				if (!own.count (step.to) || touchedFrom (step.to, feeds.front () + 1, r))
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
		if (steps[i].kind == kMix || steps[i].kind == kMixAdd || steps[i].kind == kSumScaled)
		{
			steps[i].froms = inputs.data () + inputOffsets[i];
			steps[i].gains = inputGains.data () + inputOffsets[i];
		}
	privates.clear ();
	privates.shrink_to_fit ();
}

bool KpxFlatSchedule::run (int32 frames) const
{
	static const std::atomic<uint32> noEpoch {0};
	return run (frames, nullptr, noEpoch, 0, false);
}

bool KpxFlatSchedule::run (int32 frames, const KpxProcessUnit::Step* table, const std::atomic<uint32>& epoch,
                           int64 position, bool compact) const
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
			case kSumScaled:
				// The feeds' own kernels, in the sum's order: the first
				// written, the others added (the product rounded, then the add).
				if (const float* first = step.gains[0])
					primitives->copyScaled (frames, step.froms[0], step.to, *first);
				else
					primitives->copySamples (frames, step.froms[0], step.to);
				for (int32 k = 1; k < step.count; k++)
					primitives->addScaled (frames, step.froms[k], step.to, step.gains[k] ? *step.gains[k] : 1.f);
				break;
			case kUnits:
				if (table)
					KpxProcessUnit::runSteps (table + step.first, static_cast<size_t> (step.count), epoch, position,
					                          compact);
				break;
		}
	}
	return true;
}
