// Track channels lent as the program lends them when tracks are added at
// once or a project opens (the main controller, one channel batch): 496
// at once into an empty mixer, against 31 passes of 16 at once (the same
// 496 channels, the mixer emptied between passes, untimed): per track,
// what a large addition costs over a small one. And the same 496 lent each
// with its own stop and restart of the engine, as before the batch (on
// this stepped root no device block is waited for, which the program pays
// on top at every stop).
//
// Ratios (engine_bench's main prints them): 496 at once / 31 x 16 at once
// (goal 2.5: per track, a large addition costs about twice a small one,
// the fresh memory it touches most of that); each its own stop / at once
// (over 6).
#include "engine/graph/kpxprocessroot.h"
#include "mixer/kpxchannel.h"
#include "mixer/kpxmixerdevice.h"
#include "engine/testsupport/enginetestgraph.h"
#include "bench/engine/mixerbenchrig.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32 kLargeAddition = 496;
constexpr int32 kSmallAddition = 16;

/** The mixer benchmarks' rig, lending track channels. */
struct TrackChannelRig : MixerBench::Rig
{
	/** count channels lent, inside one batch or each on its own. */
	bool lend (int32 count, bool batch)
	{
		if (batch)
			mixer->beginChannelBatch ();
		bool all = true;
		for (int32 i = 0; i < count; i++)
		{
			FUnknown* channel = mixer->obtainTrackChannel (mixer->getAudioChannelCount (), nullptr);
			all = all && channel;
			if (channel)
				channel->release (); // the mixer keeps its own
		}
		if (batch)
			mixer->endChannelBatch ();
		return all && !root->isStoppedForEdit ();
	}
	/** Every audio channel removed in one edit, as an undone addition. */
	void empty ()
	{
		root->beginGraphEdit ();
		while (mixer->getAudioChannelCount () > 0)
			mixer->removeChannel (mixer->getAudioChannel (mixer->getAudioChannelCount () - 1));
		root->markGraphChanged ();
		root->resumeAllPending ();
	}
};

void lendInPasses (benchmark::State& state, int32 perPass, bool batch)
{
	TrackChannelRig rig;
	const int32 passes = kLargeAddition / perPass;
	for (auto _ : state)
		for (int32 pass = 0; pass < passes; pass++)
		{
			const bool lent = rig.lend (perPass, batch);
			state.PauseTiming ();
			const bool counted = rig.mixer->getAudioChannelCount () == perPass;
			rig.empty ();
			state.ResumeTiming ();
			if (!lent || !counted)
			{
				state.SkipWithError ("another number of channels, or the engine left stopped");
				return;
			}
		}
	state.SetItemsProcessed (state.iterations () * kLargeAddition);
}

void BM_TrackChannels496AtOnce (benchmark::State& state)
{
	lendInPasses (state, kLargeAddition, true);
}
BENCHMARK (BM_TrackChannels496AtOnce)->Unit (benchmark::kMillisecond);

void BM_TrackChannels16AtOnce31Times (benchmark::State& state)
{
	lendInPasses (state, kSmallAddition, true);
}
BENCHMARK (BM_TrackChannels16AtOnce31Times)->Unit (benchmark::kMillisecond);

void BM_TrackChannels496EachItsOwnStop (benchmark::State& state)
{
	lendInPasses (state, kLargeAddition, false);
}
BENCHMARK (BM_TrackChannels496EachItsOwnStop)->Unit (benchmark::kMillisecond);

} // namespace
