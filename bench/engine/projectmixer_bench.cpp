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
#include "mixer/testsupport/playingtracksrig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kProjectFrames = 1 << 15;

float projectSample (int32 track, int32 frame)
{
	return float (std::sin (frame * 0.001 * (track + 1)) * 0.01);
}

/** The fader of track t: off unity, a different gain per track. */
float projectGain (int32 track)
{
	return 0.25f + float (track % 8) / 16.f;
}

/** The tracks playing, their faders set and their meters after the fader. */
struct ProjectRig : PlayingTracksRig
{
	ProjectRig (int32 tracks, int32 block) : PlayingTracksRig (tracks, kProjectFrames, kProjectFrames, block, projectSample)
	{
		for (size_t t = 0; t < channels.size (); t++)
		{
			channels[t]->getVolumeValue ().setGain (projectGain (int32 (t)));
			channels[t]->getProcessChannel ()->setMeterPosition (KpxProcessChannel::kPostFaderMeter);
		}
		root->resumeAllPending ();
	}
	bool fadersSet () const
	{
		// Through the fader's law and back: near the gain, never unity.
		for (size_t t = 0; t < channels.size (); t++)
		{
			const float gain = channels[t]->getProcessChannel ()->getGain ();
			if (gain == 1.f || std::fabs (gain - projectGain (int32 (t))) > 0.01f)
				return false;
		}
		return true;
	}
};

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
	auto countScaled = [&rig] {
		int64 scaled = 0;
		for (KPXAudioChannel* channel : rig.channels)
			scaled += channel->getProcessChannel ()->countScaledBlocks ();
		return scaled;
	};
	const int64 scaledBefore = countScaled ();
	int64 blocks = 0;
	for (auto _ : state)
	{
		rig.play ();
		blocks++;
	}
	state.counters["lost_frames"] = double (rig.lostFrames () - lostBefore);
	// The share of the channels' blocks that took the lean pass through the
	// fader (1: every channel, every block).
	state.counters["scaled_share"] =
	    double (countScaled () - scaledBefore) / double (std::max<int64> (blocks * tracks, 1));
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
	std::vector<std::vector<float>> lines (static_cast<size_t> (tracks), std::vector<float> (kProjectFrames));
	std::vector<float> gains;
	for (int32 t = 0; t < tracks; t++)
	{
		gains.push_back (projectGain (t));
		for (int32 f = 0; f < kProjectFrames; f++)
			lines[size_t (t)][size_t (f)] = projectSample (t, f);
	}
	std::vector<float> left (static_cast<size_t> (block)), right (static_cast<size_t> (block));
	std::vector<float> peaks (static_cast<size_t> (tracks));
	int32 position = 0;
	for (auto _ : state)
	{
		std::fill (left.begin (), left.end (), 0.f);
		std::fill (right.begin (), right.end (), 0.f);
		for (int32 t = 0; t < tracks; t++)
		{
			const float* from = lines[size_t (t)].data () + position;
			const float gain = gains[size_t (t)];
			float peak = peaks[size_t (t)];
			for (int32 f = 0; f < block; f++)
			{
				const float v = from[f] * gain;
				left[size_t (f)] += v;
				peak = std::max (peak, std::fabs (v));
			}
			peaks[size_t (t)] = peak;
		}
		benchmark::DoNotOptimize (left.data ());
		benchmark::DoNotOptimize (right.data ());
		benchmark::DoNotOptimize (peaks.data ());
		position += block;
		if (position > kProjectFrames - block)
			position = 0;
	}
	state.SetItemsProcessed (int64 (state.iterations ()) * block * tracks);
}

void projectArgs (benchmark::internal::Benchmark* b)
{
	for (int32 tracks : {64, 256})
		for (int32 frames : {64, 256})
			b->Args ({tracks, frames});
}

} // namespace

BENCHMARK (projectMixerEngine)->Name ("BM_ProjectMixerBlock")->Apply (projectArgs)->Unit (benchmark::kMicrosecond);
BENCHMARK (projectMixerFusedLoop)->Name ("BM_ProjectMixerFusedLoop")->Apply (projectArgs)->Unit (benchmark::kMicrosecond);
