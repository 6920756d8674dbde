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
// counted as preview_missed), 2 a stream player the benchmark's thread
// keeps two blocks ahead of what the engine pulled (underruns counted as
// preview_missed). A return to the start plays two blocks in one step (the
// last before it and the first after), so the feed tops the player up by
// what it played rather than by one block a step: fed a block a step, each
// locate found the ring empty and counted as a miss of the player. The
// preview channel has one owner at a time, so the two run apart.
//
// The blocks run back to back, tens of times faster than a device would ask
// for them, while the synced preview's feeder refills its read-ahead every
// 2 ms as it does at the device's pace: unpaced, the feeder falls behind and
// most blocks would miss (about 13,700 a run). So before a block whose
// frames the read-ahead does not hold yet the timer stops until the feeder
// has them (preview_waits counts those waits): the block then meets what a
// real-time device would meet. Each return to the start is a locate the
// preview learns of from that block itself, so its first block misses: it
// plays the old position's continuation faded out and counts as missed
// (preview_locates; preview_missed beyond them is a loss of the preview).
//
// The same blocks with frames leases off (BM_DiskPlayback64ChannelsBlockReads:
// each record reads every block from its time buffer) show what the leases
// save in the same run, and with the bus's pass off
// (BM_DiskPlayback64ChannelsOwnPasses: each frames-leased record checked and
// mixed on its own) what the pass saves.
//
// Ratio: engine block / plain copy of the same frames.
#include "engine/bus/kpxoptiroxbus.h"
#include "engine/channel/kpxmixrecord.h"
#include "engine/channel/kpxprocesschannel.h"
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxaudiochannel.h"
#include "mixer/kpxiochannel.h"
#include "mixer/kpxpreviewaudiochannel.h"
#include "engine/preview/kpxaudiostreamplayer.h"
#include "engine/preview/kpxpreviewer.h"
#include "mixer/testsupport/playingtracksrig.h"

#include "core/fmessenger.h"

#include "audioformats/streams/aspeakerarrangement.h"
#include "audioformats/streams/testaudiostream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace EngineTest;

namespace {

constexpr int32 kDiskBenchChannels = 64;
constexpr int32 kDiskBenchFrames = 96000;
constexpr double kDiskBenchRate = 48000;

float diskBenchSample (int32 track, int32 frame)
{
	return float (std::sin (frame * 0.001 * (track + 1)) * 0.01);
}

void diskBenchEngine (benchmark::State& state)
{
	const int32 block = int32 (state.range (0));
	const int32 preview = int32 (state.range (1));
	PlayingTracksRig rig (kDiskBenchChannels, kDiskBenchFrames, 1 << 17, block, diskBenchSample);
	if (int32 (rig.channels.size ()) != kDiskBenchChannels)
	{
		state.SkipWithError ("the mixer made fewer channels");
		return;
	}
	// The preview's own stereo stream, or the player and its frames.
	auto previewStream = adoptPtr (
	    new audiotest::MemoryAudioStream (audiotest::streamFormat (float (kDiskBenchRate), 2, 32, 2), kDiskBenchFrames));
	IPtr<KPXPreviewer> previewer;
	IPtr<KPXAudioStreamPlayer> player;
	std::vector<float> playerFrames (size_t (block) * 2, 0.001f);
	int64 underrunsBefore = 0;
	int64 playerWritten = 0;
	// The producer's side: the player holds two blocks more than it played.
	auto feedPlayer = [&] () {
		while (playerWritten - player->getFramesPlayed () < 2 * int64 (block) &&
		       player->write (block, playerFrames.data ()) == block)
			playerWritten += block;
	};
	if (preview == 1)
	{
		previewer = adoptPtr (new KPXPreviewer);
		previewer->setSyncToTransport (true);
		if (!previewer->preview (static_cast<CmObject*> (previewStream.get ()), 0, 0, false))
		{
			state.SkipWithError ("the synced preview did not start");
			return;
		}
	}
	else if (preview == 2)
	{
		player = adoptPtr (new KPXAudioStreamPlayer (2));
		if (!player->openSampleStream (2))
		{
			state.SkipWithError ("the stream player did not attach");
			return;
		}
	}
	auto previewMissed = [&] () -> int64 {
		if (player)
			return rig.mixer->getPreviewChannel ()->countFedBlocks () - player->getFramesPlayed () / block;
		return previewer ? previewer->countMissedBlocks () : 0;
	};
	if (player)
		feedPlayer ();
	rig.step (2);
	const int64 lostBefore = rig.lostFrames ();
	underrunsBefore = previewMissed ();
	int64 waits = 0;
	int64 locates = 0;
	for (auto _ : state)
	{
		if (player)
			feedPlayer ();
		if (previewer && !previewer->isReadAhead (block))
		{
			// The feeder's time between two device blocks, outside the timer.
			state.PauseTiming ();
			waits++;
			const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (1);
			while (!previewer->isReadAhead (block) && std::chrono::steady_clock::now () < until)
				std::this_thread::yield ();
			state.ResumeTiming ();
		}
		const int64 before = rig.root->getSamplePosition (true);
		rig.play ();
		locates += rig.root->getSamplePosition (true) < before ? 1 : 0;
	}
	state.counters["lost_frames"] = double (rig.lostFrames () - lostBefore);
	if (preview != 0)
	{
		state.counters["preview_missed"] = double (previewMissed () - underrunsBefore);
		state.counters["preview_locates"] = double (locates);
	}
	if (previewer)
		state.counters["preview_waits"] = double (waits);
	state.SetItemsProcessed (int64 (state.iterations ()) * block * kDiskBenchChannels);
	if (player)
		player->close ();
	if (previewer)
		previewer->stop ();
	FMessenger::instance ()->dispatchPending ();
}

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

void diskBenchCopy (benchmark::State& state)
{
	const int32 block = int32 (state.range (0));
	std::vector<std::vector<float>> lines (kDiskBenchChannels, std::vector<float> (kDiskBenchFrames));
	for (int32 c = 0; c < kDiskBenchChannels; c++)
		for (int32 f = 0; f < kDiskBenchFrames; f++)
			lines[size_t (c)][size_t (f)] = diskBenchSample (c, f);
	std::vector<float> out (static_cast<size_t> (block));
	int64 position = 0;
	for (auto _ : state)
	{
		// The plain player: each line's block into the output, summed.
		std::fill (out.begin (), out.end (), 0.f);
		for (int32 c = 0; c < kDiskBenchChannels; c++)
		{
			const float* from = lines[size_t (c)].data () + position;
			for (int32 f = 0; f < block; f++)
				out[size_t (f)] += from[f];
		}
		benchmark::DoNotOptimize (out.data ());
		position += block;
		if (position > kDiskBenchFrames - block)
			position = 0;
	}
	state.SetItemsProcessed (int64 (state.iterations ()) * block * kDiskBenchChannels);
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
BENCHMARK (diskBenchOwnPasses)
    ->Name ("BM_DiskPlayback64ChannelsOwnPasses")
    ->ArgsProduct ({{64, 256}, {0, 1, 2}})
    ->Unit (benchmark::kMicrosecond);
