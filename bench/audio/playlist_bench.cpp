// Playback flattening and processing streams: 10,000 overlapping events
// flattened into the stretches that play, against sorting and cutting the
// same ranges in a plain loop (a sweep that keeps the topmost range); and a
// crossfade of two float streams read through the processing stream, against
// the same arithmetic (two curves, two gains) in a plain loop.
#include "audio/events/maudiocollector.h"
#include "audio/streams/aprocessingstreams.h"
#include "audioformats/streams/audiomemorystream.h"
#include "core/iptr.h"
#include "model/math/minterpolator.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr int32 kEvents = 10000;

std::vector<MAudioCollector::PlaySlice> overlappingSlices ()
{
	std::mt19937 random (7);
	std::uniform_real_distribution<double> place (0, 3600);
	std::uniform_real_distribution<double> size (0.5, 30);
	std::uniform_int_distribution<int32> priority (0, 3);
	std::vector<MAudioCollector::PlaySlice> slices;
	for (int32 i = 0; i < kEvents; i++)
	{
		double start = place (random);
		slices.push_back ({start, start + size (random), priority (random), i, nullptr});
	}
	std::stable_sort (slices.begin (), slices.end (), [] (auto& a, auto& b) { return a.start < b.start; });
	return slices;
}

void BM_FlattenCollector (benchmark::State& state)
{
	const auto slices = overlappingSlices ();
	std::vector<MAudioCollector::PlaySlice> output;
	for (auto _ : state)
	{
		auto input = slices;
		output.clear ();
		MAudioCollector::flatten (input, output);
		benchmark::DoNotOptimize (output.data ());
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}

// The plain alternative: cut the timeline at every start and end, sort the
// cuts, and for each stretch between two cuts pick the topmost range that
// covers it (a sweep with a heap of open ranges).
void BM_FlattenPlainSweep (benchmark::State& state)
{
	const auto slices = overlappingSlices ();
	struct Cut
	{
		double at;
		int32 index;
		bool opens;
	};
	std::vector<std::pair<double, double>> output;
	for (auto _ : state)
	{
		std::vector<Cut> cuts;
		cuts.reserve (slices.size () * 2);
		for (int32 i = 0; i < (int32)slices.size (); i++)
		{
			cuts.push_back ({slices[size_t (i)].start, i, true});
			cuts.push_back ({slices[size_t (i)].end, i, false});
		}
		std::sort (cuts.begin (), cuts.end (), [] (const Cut& a, const Cut& b) { return a.at < b.at; });
		auto above = [&] (int32 a, int32 b) {
			const auto& x = slices[size_t (a)];
			const auto& y = slices[size_t (b)];
			return x.priority != y.priority ? x.priority < y.priority : x.order < y.order;
		};
		std::vector<int32> heap;
		std::vector<char> closed (slices.size (), 0);
		output.clear ();
		double last = 0;
		for (const Cut& cut : cuts)
		{
			while (!heap.empty () && closed[size_t (heap.front ())])
			{
				std::pop_heap (heap.begin (), heap.end (), above);
				heap.pop_back ();
			}
			if (!heap.empty () && cut.at > last)
				output.push_back ({last, cut.at});
			last = cut.at;
			if (cut.opens)
			{
				heap.push_back (cut.index);
				std::push_heap (heap.begin (), heap.end (), above);
			}
			else
				closed[size_t (cut.index)] = 1;
		}
		benchmark::DoNotOptimize (output.data ());
	}
	state.SetItemsProcessed (state.iterations () * kEvents);
}

constexpr int32 kFrames = 48000 * 10;
constexpr int32 kBlock = 512;

IPtr<AudioMemoryStream> floatStream (float value)
{
	auto memory = adoptPtr (new AudioMemoryStream);
	memory->setSampleSize (32);
	memory->setSampleFormat (2);
	memory->setSampleRate (48000.f);
	std::vector<float> values (size_t (kFrames), value);
	memory->write (kFrames, values.data ());
	return memory;
}

IPtr<MInterpolator> equalPower (bool rising)
{
	auto curve = adoptPtr (new MEqualPowerInterpolator);
	curve->addPoint ({0, rising ? 0. : 1.});
	curve->addPoint ({0.5, 0.5});
	curve->addPoint ({1, rising ? 1. : 0.});
	curve->recalculate ();
	return curve;
}

void BM_CrossfadeStream (benchmark::State& state)
{
	auto first = floatStream (0.8f);
	auto second = floatStream (0.3f);
	auto down = equalPower (false);
	auto up = equalPower (true);
	auto crossfade = adoptPtr (new ACrossfadeStream (first.get (), 0, down.get (), kFrames, second.get (), 0, up.get (),
	                                                  kFrames, 0, 0.7f));
	std::vector<float> block (kBlock);
	AudioAccessStream* sample = crossfade->openSampleStream (kAudioOpenRead);
	for (auto _ : state)
	{
		sample->seek (0);
		for (int32 at = 0; at + kBlock <= kFrames; at += kBlock)
			sample->read (kBlock, block.data ());
		benchmark::DoNotOptimize (block.data ());
	}
	sample->close ();
	state.SetItemsProcessed (state.iterations () * kFrames);
}

// The same crossfade in a plain loop: both streams' frames copied out, both
// curves evaluated at every frame, gains applied and summed.
void BM_CrossfadePlainLoop (benchmark::State& state)
{
	auto first = floatStream (0.8f);
	auto second = floatStream (0.3f);
	auto down = equalPower (false);
	auto up = equalPower (true);
	down->setRange (0, kFrames, 0, 1);
	up->setRange (0, kFrames, 0, 1);
	down->recalculate ();
	up->recalculate ();
	std::vector<float> a (kBlock), b (kBlock);
	for (auto _ : state)
	{
		first->seek (0);
		second->seek (0);
		for (int32 at = 0; at + kBlock <= kFrames; at += kBlock)
		{
			first->read (kBlock, a.data ());
			second->read (kBlock, b.data ());
			for (int32 i = 0; i < kBlock; i++)
				b[size_t (i)] = (float)(down->evaluate (at + i) * a[size_t (i)] + 0.7 * up->evaluate (at + i) * b[size_t (i)]);
		}
		benchmark::DoNotOptimize (b.data ());
	}
	state.SetItemsProcessed (state.iterations () * kFrames);
}

} // namespace

BENCHMARK (BM_FlattenCollector)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FlattenPlainSweep)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CrossfadeStream)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CrossfadePlainLoop)->Unit (benchmark::kMillisecond);
