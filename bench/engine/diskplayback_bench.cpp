// Playback from disk through the whole engine: 64 audio channels, each
// playing its own take out of its time buffer through its chain and the
// mixer into the main output, at 64 and 256 frames a block, against a plain
// loop copying the same 64 lines of samples into an output (what a user's
// own player with the audio already in memory would do). Frames the time
// buffers did not hold are counted (countLostFrames) and reported.
//
// Beside them the mixer's channel "Preview" plays (second argument): 0
// nothing, 1 a preview in sync with the transport (the audio thread renders
// its stream from the read-ahead the feeder keeps; blocks it lacked are
// counted as preview_missed), 2 a stream player fed as a program feeds
// one: a producer thread of its own writes its rings while the engine
// pulls blocks out of them (DiskPlaybackBench::PlayerFeeder), so the timed
// block is the audio thread's side alone, the producer's writes on another
// core (underruns counted as preview_missed). The preview channel has one
// owner at a time, so the two run apart.
//
// The blocks run back to back, tens of times faster than a device would ask
// for them, while the synced preview's feeder refills its read-ahead every
// 2 ms as it does at the device's pace: unpaced, the feeder falls behind and
// most blocks would miss (about 13,700 a run). So before a block whose
// frames the read-ahead does not hold yet the timer stops until the feeder
// has them (preview_waits counts those waits, the player's producer's
// too): the block then meets what a real-time device would meet. Each return to the start is a locate the
// preview learns of from that block itself, so its first block misses: it
// plays the old position's continuation faded out and counts as missed
// (preview_locates; preview_missed beyond them is a loss of the preview).
//
// The same blocks with frames leases off (BM_DiskPlayback64ChannelsBlockReads:
// each record reads every block from its time buffer) show what the leases
// save in the same run, and with the bus's pass off
// (BM_DiskPlayback64ChannelsOwnPasses: each frames-leased record checked and
// mixed on its own) what the pass saves, and with the steady pass off
// (BM_DiskPlayback64ChannelsBusPasses: quiet records checked and mixed by
// the bus's pass) what the steady pass saves.
//
// Ratio: engine block / plain copy of the same frames.
#include "diskplaybackrun.h"

#include "engine/channel/kpxmixrecord.h"
#include "engine/channel/kpxprocesschannel.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/testsupport/playingtracksrig.h"

#include "core/fmessenger.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace EngineTest;
using namespace DiskPlaybackBench;

namespace {

/** The same blocks with every block read from the time buffer on its own
 * (no frames leases): what the leases save, in the same run. */
void diskBenchBlockReads (benchmark::State& state)
{
	KpxMixRecord::setFramesLeases (false);
	diskBenchEngine (state);
	KpxMixRecord::setFramesLeases (true);
}

/** The same blocks with each record mixed on its own (no bus pass over
 * a run of frames-leased records): what the pass saves, in the same run. */
void diskBenchOwnPasses (benchmark::State& state)
{
	KpxMixRecord::setBusPasses (false);
	diskBenchEngine (state);
	KpxMixRecord::setBusPasses (true);
}

/** The same blocks with the steady pass off (each run of quiet records
 * checked and mixed by the bus's pass): what the steady pass saves, in
 * the same run. */
void diskBenchBusPasses (benchmark::State& state)
{
	KpxMixRecord::setSteadyPasses (false);
	diskBenchEngine (state);
	KpxMixRecord::setSteadyPasses (true);
}

/** Armed tracks nobody monitors with nothing on them (tracks of them,
 * each a take of the loader's silence, 64 frames a block) through the
 * mixer into the main output: their mix records on silence leases
 * (leases 1) against each silent block read from its time buffer (0);
 * none at all (tracks 0) is the mixer's own block. */
void silentTracksEngine (benchmark::State& state)
{
	const int32 tracks = int32 (state.range (0));
	const bool leases = state.range (1) != 0;
	KpxMixRecord::setSilenceLeases (leases);
	{
		PlayingTracksRig rig (tracks, kDiskBenchFrames, 1 << 17, 64, [] (int32, int32) { return 0.f; });
		if (int32 (rig.channels.size ()) != tracks)
		{
			state.SkipWithError ("the mixer made fewer channels");
			KpxMixRecord::setSilenceLeases (true);
			return;
		}
		rig.step (2);
		const int64 lostBefore = rig.lostFrames ();
		for (auto _ : state)
			rig.play ();
		int64 silent = 0, leased = 0;
		for (KPXAudioChannel* channel : rig.channels)
		{
			silent += channel->getProcessChannel ()->countSilentMixedBlocks ();
			leased += channel->getProcessChannel ()->countLeasedMixedBlocks ();
		}
		state.counters["lost_frames"] = double (rig.lostFrames () - lostBefore);
		state.counters["silent_share"] =
		    tracks > 0 ? double (silent) / (double (state.iterations ()) * double (tracks)) : 0.0;
		state.counters["leased_share"] = silent > 0 ? double (leased) / double (silent) : 0.0;
		state.SetItemsProcessed (int64 (state.iterations ()) * std::max (1, tracks));
	}
	KpxMixRecord::setSilenceLeases (true);
	FMessenger::instance ()->dispatchPending ();
}

} // namespace

BENCHMARK (silentTracksEngine)
    ->Name ("BM_SilentArmedTracks")
    ->ArgsProduct ({{0, 64, 256}, {0, 1}})
    ->ArgNames ({"tracks", "leases"})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (diskBenchEngine)
    ->Name ("BM_DiskPlayback64Channels")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (diskBenchCopy)->Name ("BM_DiskPlayback64ChannelsPlainCopy")->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
// After the plain copy: the copy runs where it ran before the comparison
// came (its lines meet the memory the engine's rig left, as ever).
BENCHMARK (diskBenchBlockReads)
    ->Name ("BM_DiskPlayback64ChannelsBlockReads")
    ->ArgsProduct ({{64, 256}, {0}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (diskBenchBusPasses)
    ->Name ("BM_DiskPlayback64ChannelsBusPasses")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (diskBenchOwnPasses)
    ->Name ("BM_DiskPlayback64ChannelsOwnPasses")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
