// A project's mixer as the program makes it: N audio tracks (64 and 256),
// each a mixer channel playing its own take out of its time buffer, its
// fader off unity (so the chain runs, as in a mix), its meter after the
// fader, into the stereo output bus and through the output channel to the
// device, at 64 and 256 frames a block; against the plain fused loop a user
// would write over the same samples in memory (per track one pass: the
// sample times the fader's gain added into the output, its peak kept for
// the meter).
//
// Ratio: program mixer / fused loop at equal tracks and frames (printed by
// engine_bench's main with the block's other ratios).
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxflatschedule.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxchannelvalues.h"
#include "mixer/testsupport/projectmixerrig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace EngineTest;

namespace {

void projectMixerEngine (benchmark::State& state)
{
	const auto tracks = int32 (state.range (0));
	const auto block = int32 (state.range (1));
	ProjectRig rig (tracks, block);
	if (int32 (rig.channels.size ()) != tracks)
	{
		state.SkipWithError ("the mixer made fewer channels");
		return;
	}
	if (!rig.fadersSet ())
	{
		state.SkipWithError ("a fader did not reach its channel");
		return;
	}
	rig.step (2);
	const int64 lostBefore = rig.lostFrames ();
	const int64 flatBefore = rig.root->countFlatBlocks ();
	// A count of every channel's process channel, summed.
	auto sumOf = [&rig] (int64 (KpxProcessChannel::*count) () const) {
		int64 sum = 0;
		for (KPXAudioChannel* channel : rig.channels)
			sum += (channel->getProcessChannel ()->*count) ();
		return sum;
	};
	auto countScaled = [&sumOf] { return sumOf (&KpxProcessChannel::countScaledBlocks); };
	auto countMixed = [&sumOf] { return sumOf (&KpxProcessChannel::countMixedBlocks); };
	const int64 scaledBefore = countScaled ();
	const int64 mixedBefore = countMixed ();
	const int64 positionBefore = rig.driver.getDevicePosition ();
	for (auto _ : state)
		rig.play ();
	// The engine's blocks (a wrap of the takes steps twice).
	const int64 blocks = (rig.driver.getDevicePosition () - positionBefore) / block;
	state.counters["lost_frames"] = double (rig.lostFrames () - lostBefore);
	// The share of the channels' blocks that took the lean pass through the
	// fader (1: every channel, every block).
	state.counters["scaled_share"] =
	    double (countScaled () - scaledBefore) / double (std::max<int64> (blocks * tracks, 1));
	// Of them, the blocks the output bus mixed straight from the channels'
	// mix records (1: every channel, every block).
	state.counters["mixed_share"] =
	    double (countMixed () - mixedBefore) / double (std::max<int64> (blocks * tracks, 1));
	state.counters["flat_blocks"] = double (rig.root->countFlatBlocks () - flatBefore) / double (std::max<int64> (blocks, 1));
	const KpxFlatSchedule* flat = rig.root->getFlatSchedule ();
	state.counters["flat_kernels"] = flat ? flat->countKernels () : 0;
	double lines = 0;
	for (KPXAudioChannel* channel : rig.channels)
		lines += channel->getProcessChannel ()->countPrefetchLines ();
	state.counters["prefetch_lines"] = lines / double (std::max<size_t> (rig.channels.size (), 1));
	state.SetItemsProcessed (int64 (state.iterations ()) * block * tracks);
}

void projectMixerFusedLoop (benchmark::State& state)
{
	const auto tracks = int32 (state.range (0));
	const auto block = int32 (state.range (1));
	ProjectLines project (tracks, block);
	float* left = project.left.data ();
	for (auto _ : state)
	{
		project.runBlock ([left, block] (const float* from, float gain, float& peak) {
			// The peak in a register, as a user's loop keeps it.
			float held = peak;
			for (int32 f = 0; f < block; f++)
			{
				const float v = from[f] * gain;
				left[f] += v;
				held = std::max (held, std::fabs (v));
			}
			peak = held;
		});
		benchmark::DoNotOptimize (project.left.data ());
		benchmark::DoNotOptimize (project.right.data ());
		benchmark::DoNotOptimize (project.peaks.data ());
	}
	state.SetItemsProcessed (int64 (state.iterations ()) * block * tracks);
}

} // namespace

BENCHMARK (projectMixerEngine)->Name ("BM_ProjectMixerBlock")->Apply (projectSizes<benchmark::internal::Benchmark>)->Unit (benchmark::kMicrosecond);
BENCHMARK (projectMixerFusedLoop)->Name ("BM_ProjectMixerFusedLoop")->Apply (projectSizes<benchmark::internal::Benchmark>)->Unit (benchmark::kMicrosecond);
