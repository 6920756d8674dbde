// A project's mixer as the program makes it, with its panners: the project
// mixer of engine_bench (mixer/testsupport/projectmixerrig.h: N mono audio
// tracks playing their takes out of their time buffers, faders off unity,
// meters after the fader, into the stereo output bus) with the built-in
// panner's classes registered as the program's start-up hooks register
// them, so every channel into the stereo bus carries the panner device on
// its main output, at its centre, as a new channel of the program does.
// Against the fused loop a user would write over the same samples in
// memory: per track the sample times the fader's gain, its peak kept, the
// product times the left and the right gain added into the two outputs.
//
// Ratio: panned mixer / fused pan loop at equal tracks and frames (printed
// by plugins_bench's main).
#include "plugins/builtin/kpxplugpanner.h"
#include "plugins/hosting/kpxctrlinternaleffect.h"

#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/testsupport/playingtracksrig.h"
#include "mixer/testsupport/projectmixerrig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace EngineTest;

namespace {

/** Whether every channel into the stereo bus carries its panner (else the
 * benchmark is skipped with an error). */
bool everyChannelPans (benchmark::State& state, const std::vector<KPXAudioChannel*>& channels)
{
	for (KPXAudioChannel* channel : channels)
		if (!channel->getProcessChannel ()->getMainOutputOperator ())
		{
			state.SkipWithError ("a channel into the stereo bus has no panner");
			return false;
		}
	return true;
}

void pannedMixerEngine (benchmark::State& state)
{
	const auto tracks = int32 (state.range (0));
	const auto block = int32 (state.range (1));
	KpxPannerClassesScope panners;
	ProjectRig rig (tracks, block);
	if (int32 (rig.channels.size ()) != tracks || !rig.fadersSet ())
	{
		state.SkipWithError ("the mixer made fewer channels or a fader did not reach its channel");
		return;
	}
	if (!everyChannelPans (state, rig.channels))
		return;
	rig.step (2);
	const int64 lostBefore = rig.lostFrames ();
	auto countBlocks = [&rig] (int64& lean, int64& settled, int64& mixed, int64& held) {
		for (KPXAudioChannel* channel : rig.channels)
		{
			lean += channel->getProcessChannel ()->countLeanBlocks ();
			mixed += channel->getProcessChannel ()->countMixedBlocks ();
			held += channel->getProcessChannel ()->countHeldBlocks ();
			if (auto* device = FCast<KpxCtrlInternalEffect> (channel->getPannerDevice ()))
				settled += device->countSettledBlocks ();
		}
	};
	int64 leanBefore = 0, settledBefore = 0, mixedBefore = 0, heldBefore = 0;
	countBlocks (leanBefore, settledBefore, mixedBefore, heldBefore);
	const int64 blocksBefore = rig.driver.getDevicePosition () / block;
	for (auto _ : state)
		rig.play ();
	int64 lean = 0, settled = 0, mixed = 0, held = 0;
	countBlocks (lean, settled, mixed, held);
	// The engine's blocks (a wrap of the takes steps twice).
	const int64 blocks = std::max<int64> ((rig.driver.getDevicePosition () / block - blocksBefore) * tracks, 1);
	state.counters["lost_frames"] = double (rig.lostFrames () - lostBefore);
	// The share of the channels' blocks that skipped the walk, and of the
	// panners' blocks that ran settled.
	state.counters["lean_share"] = double (lean - leanBefore) / double (blocks);
	state.counters["settled_share"] = double (settled - settledBefore) / double (blocks);
	// Of them, the blocks the output bus mixed straight from the channels'
	// mix records through the panners' gains (1: every channel, every block).
	state.counters["mixed_share"] = double (mixed - mixedBefore) / double (blocks);
	// Of those, the blocks mixed through the panners' held gains, their
	// devices not asked (1: all of them).
	state.counters["held_share"] = double (held - heldBefore) / double (blocks);
	state.SetItemsProcessed (int64 (state.iterations ()) * block * tracks);
}

void pannedMixerFusedLoop (benchmark::State& state)
{
	const auto tracks = int32 (state.range (0));
	const auto block = int32 (state.range (1));
	ProjectLines project (tracks, block);
	// A centred pan at equal power.
	const float leftGain = std::sqrt (0.5f);
	const float rightGain = std::sqrt (0.5f);
	float* left = project.left.data ();
	float* right = project.right.data ();
	for (auto _ : state)
	{
		project.runBlock ([=] (const float* from, float gain, float& peak) {
			// The peak in a register, as a user's loop keeps it.
			float held = peak;
			for (int32 f = 0; f < block; f++)
			{
				const float v = from[f] * gain;
				left[f] += v * leftGain;
				right[f] += v * rightGain;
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

/** A project's armed tracks nobody monitors, with nothing on them, as the
 * program makes them (tracks of them, each a mono take of the loader's
 * silence through the panner at its centre into the stereo bus, 64 frames
 * a block, blocks back to back): their mix records' silent blocks on
 * silence leases with the panners' gains held, what each such track costs
 * the audio thread a block (the lines its block touches are the cost: run
 * it under callgrind's cache simulation for the misses a track). Tracks 0
 * is the mixer's own block. */
void silentPannedTracks (benchmark::State& state)
{
	const auto tracks = int32 (state.range (0));
	KpxPannerClassesScope panners;
	PlayingTracksRig rig (tracks, 96000, 1 << 17, 64, [] (int32, int32) { return 0.f; });
	if (int32 (rig.channels.size ()) != tracks)
	{
		state.SkipWithError ("the mixer made fewer channels");
		return;
	}
	if (!everyChannelPans (state, rig.channels))
		return;
	rig.step (2);
	const int64 lostBefore = rig.lostFrames ();
	auto count = [&rig] (int64& leased, int64& held) {
		for (KPXAudioChannel* channel : rig.channels)
		{
			leased += channel->getProcessChannel ()->countLeasedMixedBlocks ();
			held += channel->getProcessChannel ()->countHeldBlocks ();
		}
	};
	int64 leasedBefore = 0, heldBefore = 0;
	count (leasedBefore, heldBefore);
	for (auto _ : state)
		rig.play ();
	int64 leased = 0, held = 0;
	count (leased, held);
	const double blocks = std::max (1.0, double (state.iterations ()) * double (tracks));
	state.counters["lost_frames"] = double (rig.lostFrames () - lostBefore);
	// The share of the tracks' blocks mixed on a silence lease, and of
	// those through the panners' held gains (1: every block).
	state.counters["leased_share"] = double (leased - leasedBefore) / blocks;
	state.counters["held_share"] = double (held - heldBefore) / blocks;
	state.SetItemsProcessed (int64 (state.iterations ()) * std::max (1, tracks));
}

} // namespace

BENCHMARK (silentPannedTracks)->Name ("BM_SilentArmedPannedTracks")->Arg (0)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedMixerEngine)->Name ("BM_PannedMixerBlock")->Apply (projectSizes<benchmark::internal::Benchmark>)->Unit (benchmark::kMicrosecond);
BENCHMARK (pannedMixerFusedLoop)->Name ("BM_PannedMixerFusedLoop")->Apply (projectSizes<benchmark::internal::Benchmark>)->Unit (benchmark::kMicrosecond);
