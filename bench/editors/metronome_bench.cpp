// The metronome's tick, on both of its threads, against what a program
// without one would spend.
//
// Timer: one 10 ms tick of a playing transport at 120 bpm in 4/4 on a manual
// clock, the metronome open and clicking (each click handed to an audio
// click's ring, as the program's metronome does), against the same tick of
// the same transport without a metronome. Ratio: the metronome's tick over
// the bare one (its cost is the difference).
//
// Audio: ten seconds at 44.1 kHz in blocks of 64 frames through the audio
// click's render (the synthesised click, 100 ms, every half second, scheduled
// a block ahead through its ring), against a plain loop that adds a click
// computed once into the same blocks at the same positions. Ratio: render
// over the plain loop.
#include "editors/metronome/tmetronome.h"

#include "components/fdefaults.h"
#include "core/iptr.h"
#include "engine/record/kpxaudioclick.h"
#include "transport/transport_testsupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double kMetronomeRate = 44100.;
constexpr int32 kMetronomeBlock = 64;
constexpr int64 kMetronomeFrames = 441000;     // ten seconds
constexpr int64 kMetronomeInterval = 22050;    // a click every half second
constexpr int32 kMetronomeClickFrames = 4410;  // 100 ms

/** Hands its clicks to an audio click of its own (the program's metronome
 * finds the process-wide one, which a benchmark does not make). */
class RingMetronome : public TMetronome
{
public:
	KpxAudioClick* click = nullptr;
	int64 clicks = 0;

protected:
	void emitClick (bool countIn, bool accent, int64 samplePosition) override
	{
		clicks++;
		if (countIn)
			click->scheduleImmediateClick (accent, samplePosition);
		else
			click->scheduleClick (accent, samplePosition);
	}
};

class MetronomeBenchSwitches : public IMetronomeSwitches
{
public:
	bool isMetronomeOn () override { return true; }
	bool isPrecountOn () override { return false; }
};

void metronomeTick (benchmark::State& state, bool withMetronome)
{
	transporttest::Rig rig;
	rig.transport->setSampleRate (kMetronomeRate);
	MetronomeBenchSwitches switches;
	TMetronome::setSwitches (&switches);
	auto click = IPtr<KpxAudioClick>::adopt (new KpxAudioClick);
	click->setFallbackSampleRate (kMetronomeRate);
	IPtr<RingMetronome> metronome;
	if (withMetronome)
	{
		metronome = IPtr<RingMetronome>::adopt (new RingMetronome);
		metronome->click = click.get ();
		metronome->openPorts ();
		if (!metronome->isActivated ())
			state.SkipWithError ("the metronome did not activate");
	}
	rig.transport->locate (TTime (secondsDomain, 0));
	rig.runUntil (1.1);
	rig.transport->start ();
	rig.runUntil (2.0);
	int64 played = 0;
	for (auto _ : state)
	{
		rig.tickAt (rig.now () + 0.01);
		state.PauseTiming ();
		// The audio side takes the clicks, so the ring never fills.
		if (++played % 64 == 0)
			click->stop ();
		state.ResumeTiming ();
	}
	if (metronome)
	{
		state.counters["clicks"] = (double)metronome->clicks;
		metronome->closePorts ();
	}
	TMetronome::setSwitches (nullptr);
	state.SetItemsProcessed (state.iterations ());
}

void BM_MetronomeTickPlaying (benchmark::State& state)
{
	metronomeTick (state, true);
}
BENCHMARK (BM_MetronomeTickPlaying);

void BM_BareTickPlayingWithoutMetronome (benchmark::State& state)
{
	metronomeTick (state, false);
}
BENCHMARK (BM_BareTickPlayingWithoutMetronome);

void BM_ClickRender (benchmark::State& state)
{
	auto click = IPtr<KpxAudioClick>::adopt (new KpxAudioClick);
	click->setFallbackSampleRate (kMetronomeRate);
	click->setUseSamples (false);
	std::vector<float> left (kMetronomeBlock), right (kMetronomeBlock);
	float sum = 0;
	for (auto _ : state)
	{
		int64 next = 0;
		int32 beat = 0;
		for (int64 at = 0; at < kMetronomeFrames; at += kMetronomeBlock)
		{
			// Scheduled a block ahead, as the metronome does (it leads by 150 ms).
			while (next < at + 2 * kMetronomeBlock)
			{
				click->scheduleClick (beat++ % 4 == 0, next);
				next += kMetronomeInterval;
			}
			std::fill (left.begin (), left.end (), 0.f);
			std::fill (right.begin (), right.end (), 0.f);
			click->render (true, kMetronomeBlock, at, left.data (), right.data (), 1.f, 1.f);
			sum += left[0] + right[kMetronomeBlock - 1];
		}
		click->stop ();
	}
	benchmark::DoNotOptimize (sum);
	state.SetItemsProcessed (state.iterations () * kMetronomeFrames);
}
BENCHMARK (BM_ClickRender)->Unit (benchmark::kMillisecond);

void BM_PlainClickLoop (benchmark::State& state)
{
	// The click computed once (a decaying square wave, as the synthesised one).
	std::vector<float> normal (kMetronomeClickFrames), accent (kMetronomeClickFrames);
	for (int32 k = 0; k < kMetronomeClickFrames; k++)
	{
		float env = std::max (1.f - (float)k / (float)kMetronomeClickFrames, 0.f);
		env *= env;
		normal[(size_t)k] = env * env * 0.375f * ((k % 88) <= 44 ? -1.f : 1.f);
		accent[(size_t)k] = env * env * 0.375f * ((k % 44) <= 22 ? -1.f : 1.f);
	}
	std::vector<float> left (kMetronomeBlock), right (kMetronomeBlock);
	float sum = 0;
	for (auto _ : state)
	{
		for (int64 at = 0; at < kMetronomeFrames; at += kMetronomeBlock)
		{
			std::fill (left.begin (), left.end (), 0.f);
			std::fill (right.begin (), right.end (), 0.f);
			const int64 start = at / kMetronomeInterval * kMetronomeInterval;
			const float* wave = (start / kMetronomeInterval) % 4 == 0 ? accent.data () : normal.data ();
			for (int32 k = 0; k < kMetronomeBlock; k++)
			{
				const int64 d = at + k - start;
				if (d < kMetronomeClickFrames)
				{
					left[(size_t)k] += wave[d];
					right[(size_t)k] += wave[d];
				}
			}
			sum += left[0] + right[kMetronomeBlock - 1];
		}
	}
	benchmark::DoNotOptimize (sum);
	state.SetItemsProcessed (state.iterations () * kMetronomeFrames);
}
BENCHMARK (BM_PlainClickLoop)->Unit (benchmark::kMillisecond);

} // namespace
