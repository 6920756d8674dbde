// The audio thread's cost of keeping device input while a graph edit stands
// the root still, and of feeding it back afterwards, against what one would
// write instead: a plain memcpy of the same blocks into a slab and back.
//
// - InputHoldRoundTrip/N: one block of N capture channels (64 frames) kept
//   (KpxInputHold::hold with its block record), copied back into the capture
//   buffers and popped: the stopped callback's and the feeding callback's
//   work for one block.
// - PlainCopyRoundTrip/N: the same N channels memcpy'd into a preallocated
//   slab and back.
// Ratio: InputHoldRoundTrip / PlainCopyRoundTrip at the same N.
#include "engine/graph/kpxinputhold.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int32 kFrames = 64;

struct Captures
{
	std::vector<std::vector<float>> storage;
	std::vector<float*> table;
	explicit Captures (int32 channels)
	{
		for (int32 c = 0; c < channels; c++)
		{
			storage.emplace_back (kFrames);
			for (int32 i = 0; i < kFrames; i++)
				storage.back ()[size_t (i)] = float (c * kFrames + i);
			table.push_back (storage.back ().data ());
		}
	}
};

void InputHoldRoundTrip (benchmark::State& state)
{
	const auto channels = static_cast<int32> (state.range (0));
	Captures captures (channels);
	KpxInputHold hold (channels, kFrames, 48000);
	KpxInputHold::Block block;
	for (auto _ : state)
	{
		hold.hold (captures.table.data (), channels, kFrames, block);
		hold.copyFront (captures.table.data (), channels);
		hold.pop ();
		block.enginePosition += kFrames;
		benchmark::DoNotOptimize (captures.table[0][0]);
		benchmark::ClobberMemory ();
	}
	state.SetBytesProcessed (int64 (state.iterations ()) * channels * kFrames * int64 (sizeof (float)) * 2);
}

void PlainCopyRoundTrip (benchmark::State& state)
{
	const auto channels = static_cast<int32> (state.range (0));
	Captures captures (channels);
	// A slab as large as the hold's ring, walked slot by slot as the ring is.
	const int32 slots = 48000 / kFrames + 1;
	std::vector<float> slab (size_t (slots) * size_t (channels) * kFrames);
	int32 slot = 0;
	for (auto _ : state)
	{
		float* at = slab.data () + size_t (slot) * size_t (channels) * kFrames;
		for (int32 c = 0; c < channels; c++)
			std::memcpy (at + size_t (c) * kFrames, captures.table[size_t (c)], sizeof (float) * kFrames);
		for (int32 c = 0; c < channels; c++)
			std::memcpy (captures.table[size_t (c)], at + size_t (c) * kFrames, sizeof (float) * kFrames);
		slot = (slot + 1) % slots;
		benchmark::DoNotOptimize (captures.table[0][0]);
		benchmark::ClobberMemory ();
	}
	state.SetBytesProcessed (int64 (state.iterations ()) * channels * kFrames * int64 (sizeof (float)) * 2);
}

} // namespace

BENCHMARK (InputHoldRoundTrip)->Arg (2)->Arg (16)->Arg (64)->Arg (256);
BENCHMARK (PlainCopyRoundTrip)->Arg (2)->Arg (16)->Arg (64)->Arg (256);
