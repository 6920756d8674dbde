// The run of 64 channels playing from disk through the mixer into the main
// output, beside an optional preview, and the plain copy loop it is measured
// against (diskplayback_bench.cpp describes both): shared by engine_bench's
// rows and plugins_bench's rows of the same channels through the program's
// panners (panneddiskplayback_bench.cpp). Header only: include it in one
// source file of a benchmark binary.
#pragma once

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
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace DiskPlaybackBench {

using namespace EngineTest;

constexpr int32 kDiskBenchChannels = 64;
constexpr int32 kDiskBenchFrames = 96000;
constexpr double kDiskBenchRate = 48000;

inline float diskBenchSample (int32 track, int32 frame)
{
	return float (std::sin (frame * 0.001 * (track + 1)) * 0.01);
}

/** The stream player's producer as a program runs one: a thread of its
 * own writing the player's rings while the audio thread pulls blocks out
 * of them, so a timed block holds the audio thread's side alone (the pull,
 * with the lines the producer wrote on its own core). It keeps the rings
 * about kLead frames ahead of what was played, kChunk frames a write, and
 * sleeps kNap between its looks. The lead stays below half the rings, so
 * a write never takes the player's own wait (50 ms a period, a device's
 * pace); the blocks run back to back, tens of times faster than a device
 * asks for them, and kLead covers some seven naps of them at 256 frames
 * (under load the feeder's wake comes late). A block whose frames the
 * rings do not hold yet waits outside the timer (counted with the synced
 * preview's as preview_waits); so does a block before which they hold
 * fewer than two, since a return to the start plays two blocks in one step
 * (the last before it and the first after). A block the engine played
 * silent is an underrun (preview_missed). */
class PlayerFeeder
{
public:
	static constexpr int32 kChunk = 1024;
	static constexpr int64 kLead = 14336;
	static constexpr auto kNap = std::chrono::microseconds (50);
	static_assert (kLead + kChunk <= KPXAudioStreamPlayer::kRingSize / 2, "a write would wait");

	~PlayerFeeder () { stop (); }

	/** Starts the thread and waits (at most 1 s) until the rings hold the
	 * lead; false when they never did (the writes failed). */
	bool start (KPXAudioStreamPlayer& player)
	{
		running.store (true, std::memory_order_release);
		thread = std::thread ([this, &player] {
			std::vector<float> frames (size_t (kChunk) * size_t (player.getChannelCount ()), 0.001f);
			while (running.load (std::memory_order_acquire))
			{
				if (held (player) > kLead - kChunk)
					std::this_thread::sleep_for (kNap);
				else if (player.write (kChunk, frames.data ()) != kChunk)
					break;
			}
		});
		const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (1);
		while (held (player) <= kLead - kChunk && std::chrono::steady_clock::now () < until)
			std::this_thread::yield ();
		return held (player) > kLead - kChunk;
	}
	/** Whether the rings hold the next step's frames (two blocks: see
	 * the class's comment). */
	bool holds (const KPXAudioStreamPlayer& player, int32 block) const { return held (player) >= 2 * int64 (block); }
	void stop ()
	{
		running.store (false, std::memory_order_release);
		if (thread.joinable ())
			thread.join ();
	}

private:
	static int64 held (const KPXAudioStreamPlayer& player)
	{
		return player.getFramesWritten () - player.getFramesPlayed ();
	}
	std::atomic<bool> running {false};
	std::thread thread;
};

/** The engine's blocks: state.range (0) frames a block, state.range (1)
 * the preview beside (0 none, 1 synced, 2 a stream player). With panned
 * every channel must carry its panner on the main output (the caller
 * registered the panners' classes), else the benchmark is skipped. With
 * trackChannels 2 the tracks are stereo. */
inline void runDiskBench (benchmark::State& state, bool panned, int32 trackChannels = 1)
{
	const int32 block = int32 (state.range (0));
	const int32 preview = int32 (state.range (1));
	PlayingTracksRig rig (kDiskBenchChannels, kDiskBenchFrames, 1 << 17, block, diskBenchSample, trackChannels);
	if (int32 (rig.channels.size ()) != kDiskBenchChannels)
	{
		state.SkipWithError ("the mixer made fewer channels");
		return;
	}
	for (KPXAudioChannel* channel : rig.channels)
		if (panned != (channel->getProcessChannel ()->getMainOutputOperator () != nullptr))
		{
			state.SkipWithError (panned ? "a channel into the stereo bus has no panner" : "a channel pans");
			return;
		}
	// The preview's own stereo stream (a signal, as a user auditions one:
	// a silent stream's blocks would take the channel's silent way, whose
	// source is cleared and never looked at again), or the player and its
	// frames.
	auto previewStream = adoptPtr (
	    new audiotest::MemoryAudioStream (audiotest::streamFormat (float (kDiskBenchRate), 2, 32, 2), kDiskBenchFrames));
	{
		auto* samples = reinterpret_cast<float*> (previewStream->data.data ());
		for (int32 f = 0; f < kDiskBenchFrames; f++)
			for (int32 c = 0; c < 2; c++)
				samples[size_t (f) * 2 + size_t (c)] = diskBenchSample (kDiskBenchChannels + c, f);
	}
	IPtr<KPXPreviewer> previewer;
	IPtr<KPXAudioStreamPlayer> player;
	PlayerFeeder feeder;
	int64 underrunsBefore = 0;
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
	if (player && !feeder.start (*player))
	{
		state.SkipWithError ("the stream player's feeder wrote nothing");
		return;
	}
	rig.step (2);
	const int64 lostBefore = rig.lostFrames ();
	underrunsBefore = previewMissed ();
	auto countPassed = [&rig] {
		int64 passed = 0;
		for (KPXAudioChannel* channel : rig.channels)
			passed += channel->getProcessChannel ()->countPassMixedBlocks ();
		return passed;
	};
	const int64 passedBefore = countPassed ();
	// The preview channel's blocks handed straight to the bus (asked only
	// beside a preview: asking makes the channel).
	auto countHanded = [&rig, preview] {
		KPXPreviewAudioChannel* channel = preview != 0 ? rig.mixer->getPreviewChannel () : nullptr;
		return channel && channel->getProcessChannel () ? channel->getProcessChannel ()->countHandedBlocks () : 0;
	};
	const int64 handedBefore = countHanded ();
	const int64 positionBefore = rig.driver.getDevicePosition ();
	int64 waits = 0;
	int64 locates = 0;
	// Whether the preview's feeder (the loader's read-ahead, the player's
	// producer) holds the next block's frames.
	auto ahead = [&] { return previewer ? previewer->isReadAhead (block) : !player || feeder.holds (*player, block); };
	for (auto _ : state)
	{
		if (!ahead ())
		{
			// The feeder's time between two device blocks, outside the timer.
			state.PauseTiming ();
			waits++;
			const auto until = std::chrono::steady_clock::now () + std::chrono::seconds (1);
			while (!ahead () && std::chrono::steady_clock::now () < until)
				std::this_thread::yield ();
			state.ResumeTiming ();
		}
		const int64 before = rig.root->getSamplePosition (true);
		rig.play ();
		locates += rig.root->getSamplePosition (true) < before ? 1 : 0;
	}
	state.counters["lost_frames"] = double (rig.lostFrames () - lostBefore);
	// The share of the channels' blocks the bus's pass mixed (a return to
	// the start steps twice: the device's blocks are counted).
	const double blocks = double (std::max<int64> ((rig.driver.getDevicePosition () - positionBefore) / block, 1));
	state.counters["pass_share"] = double (countPassed () - passedBefore) / (blocks * kDiskBenchChannels);
	if (preview != 0)
	{
		state.counters["preview_missed"] = double (previewMissed () - underrunsBefore);
		state.counters["preview_locates"] = double (locates);
		state.counters["preview_handed"] = double (countHanded () - handedBefore) / blocks;
	}
	if (preview != 0)
		state.counters["preview_waits"] = double (waits);
	state.SetItemsProcessed (int64 (state.iterations ()) * block * kDiskBenchChannels);
	feeder.stop ();
	if (player)
		player->close ();
	if (previewer)
		previewer->stop ();
	FMessenger::instance ()->dispatchPending ();
}

/** runDiskBench of the channels without panners. */
inline void diskBenchEngine (benchmark::State& state)
{
	runDiskBench (state, false);
}

/** The plain player of the same lines: state.range (0) frames a block. */
inline void diskBenchCopy (benchmark::State& state)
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

} // namespace DiskPlaybackBench
