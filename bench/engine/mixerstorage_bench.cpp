// The mixer's state in a project and its idle step.
//
// - A mixer of 128 mono inputs and 128 mono outputs (256 channels) saved as
//   the project's binary form saves it (the devices' set holding the set the
//   mixer writes itself, createStreamedState, written through the archive the
//   project's device root uses), read back and loaded into the same
//   channels; its counters give each phase's share of the round (store,
//   write, read, load, rebuild, free). The read keeps the mixer's state as
//   its bytes (FBinarySetScope, as a project's read does) and the mixer
//   reads them straight into its channels (readStreamedState). Against
//   a plain encoding of the same channel values (each channel's gain,
//   mute, solo, monitor and meter point written to and read from a flat
//   buffer, then set on the channel). The stored form holds far more than
//   those five values (about 164 entries a channel: the node's keys, every
//   value, the buses with their arrangements, the insert slots), so a second
//   plain side encodes the same content: every entry of the stored tree as a
//   flat length-prefixed record (key index, kind, value; a set or a list of
//   sets as its count), written, read back into plain records, and the five
//   values set as before. Both plain sides rebuild the graph once, as the
//   stored form's round does.
// - The idle step of a mixer with 256 audio channels and a pending graph
//   edit (every channel's meters moved, the edits ended); against a plain
//   loop that moves 256 meter values and ends the edit.
//
// Ratios: stored form / plain encoding of the five values, stored form /
// plain encoding of the same content; idle step / plain loop.
#include "bench/engine/mixerstoragerounds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace MixerStorageBench;

void BM_MixerStateSavedAndReopened (benchmark::State& state)
{
	StorageRig rig (true);
	measureMixerState (state, rig);
}
BENCHMARK (BM_MixerStateSavedAndReopened)->Unit (benchmark::kMicrosecond);

void BM_PlainChannelValuesSavedAndReopened (benchmark::State& state)
{
	StorageRig rig (true);
	measurePlainValues (state, rig);
}
BENCHMARK (BM_PlainChannelValuesSavedAndReopened)->Unit (benchmark::kMicrosecond);

void BM_PlainStoredContentSavedAndReopened (benchmark::State& state)
{
	StorageRig rig (true);
	measurePlainContent (state, rig);
}
BENCHMARK (BM_PlainStoredContentSavedAndReopened)->Unit (benchmark::kMicrosecond);

void BM_MixerIdleWithPendingEdit (benchmark::State& state)
{
	StorageRig rig (false);
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		rig.root->markGraphChanged ();
		rig.mixer->idle ();
	}
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
}
BENCHMARK (BM_MixerIdleWithPendingEdit)->Unit (benchmark::kMicrosecond);

void BM_PlainMeterLoopWithPendingEdit (benchmark::State& state)
{
	StorageRig rig (false);
	std::vector<float> meters (2 * kHalf, 0.5f);
	for (auto _ : state)
	{
		rig.root->beginGraphEdit ();
		rig.root->markGraphChanged ();
		for (float& meter : meters)
			meter = std::max (meter * 0.7f, 0.f);
		rig.root->resumeAllPending ();
		benchmark::DoNotOptimize (meters.data ());
	}
	state.SetItemsProcessed (state.iterations () * 2 * kHalf);
}
BENCHMARK (BM_PlainMeterLoopWithPendingEdit)->Unit (benchmark::kMicrosecond);

} // namespace
