// A bridge of 256 skin-bitmap level meters (KpxMeterBitmapScale, 8 x 200,
// step 2, with peaks) redrawn 30 times at new float levels, against the
// framework's plain bitmap scale on integer values drawing the same parts:
// the meter's own share is the meter law of its level and peak. Ratio: the
// items per second of the plain scale over the meter's.
//
// Translating a block of 1,024 peak amplitudes into meter levels through the
// fast translator (the warp and one table read per value) against what a
// meter would do without it: a plain loop of 20 * log10 per value, which
// gives decibels only, before any scale is applied. Ratio: the time of the
// plain loop over the time of the translator.
#include "editors/meters/kpxmeterscale.h"
#include "editors/meters/ppmtranslator.h"

#include "bench/ui/bitmapscalebridge.h"
#include "values/ufloatvalue.h"
#include "values/uintvalue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kMeterBlock = 1024;

std::vector<float> meterBenchPeaks ()
{
	std::minstd_rand random (1234);
	std::uniform_real_distribution<float> level (-90.0f, 3.0f);
	std::vector<float> peaks (kMeterBlock);
	for (float& peak : peaks)
		peak = std::pow (10.0f, level (random) / 20.0f);
	return peaks;
}

void BM_MeterFastTranslatorBlock (benchmark::State& state)
{
	const std::vector<float> peaks = meterBenchPeaks ();
	std::vector<float> levels (kMeterBlock);
	PeakMeterTranslatorFast* fast = PeakMeterTranslatorFast::instance ();
	for (auto _ : state)
	{
		fast->levelsFromAmplitudes (1001, peaks.data (), levels.data (), kMeterBlock);
		benchmark::DoNotOptimize (levels.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kMeterBlock);
}
BENCHMARK (BM_MeterFastTranslatorBlock);

void BM_MeterPlainLog10Block (benchmark::State& state)
{
	const std::vector<float> peaks = meterBenchPeaks ();
	std::vector<float> levels (kMeterBlock);
	for (auto _ : state)
	{
		for (int i = 0; i < kMeterBlock; i++)
			levels[size_t (i)] = 20.0f * std::log10 (peaks[size_t (i)]);
		benchmark::DoNotOptimize (levels.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kMeterBlock);
}
BENCHMARK (BM_MeterPlainLog10Block);

void BM_MeterStandardTableBlock (benchmark::State& state)
{
	const std::vector<float> peaks = meterBenchPeaks ();
	std::vector<float> levels (kMeterBlock);
	PeakMeterTranslator* standard = PeakMeterTranslator::instance ();
	for (auto _ : state)
	{
		for (int i = 0; i < kMeterBlock; i++)
			levels[size_t (i)] = float (standard->levelFromAmplitudeFor (8, 0, peaks[size_t (i)]));
		benchmark::DoNotOptimize (levels.data ());
		benchmark::ClobberMemory ();
	}
	state.SetItemsProcessed (state.iterations () * kMeterBlock);
}
BENCHMARK (BM_MeterStandardTableBlock);

/** A float level of the meter's range (0..4, as a channel's). */
struct MeterBenchFloat : UFloatValue
{
	MeterBenchFloat () : UFloatValue (0.0f, 4.0f) {}
};

/** An integer level of 1000 steps. */
struct MeterBenchInt : UIntValue
{
	MeterBenchInt () : UIntValue (0, 1000) {}
};

void BM_MeterBitmapScaleBridge (benchmark::State& state)
{
	benchbridge::runBridge<MeterBenchFloat> (
	    state,
	    [] (const URect& r, UValue* level, UValue* peak, UBitmap* on, UBitmap* off) -> UBitmapScale* {
		    return new KpxMeterBitmapScale (r, level, peak, UDrawnScale::kVertical, on, off, UPoint ());
	    },
	    [] (MeterBenchFloat& value, float level) { value.setFloat (level); });
}
BENCHMARK (BM_MeterBitmapScaleBridge);

void BM_MeterPlainBitmapScaleBridge (benchmark::State& state)
{
	benchbridge::runBridge<MeterBenchInt> (
	    state,
	    [] (const URect& r, UValue* level, UValue* peak, UBitmap* on, UBitmap* off) -> UBitmapScale* {
		    return new UBitmapScale (r, level, peak, UDrawnScale::kVertical, on, off, UPoint ());
	    },
	    [] (MeterBenchInt& value, float level) { value.setValue (int32 (level * 1000.0f)); });
}
BENCHMARK (BM_MeterPlainBitmapScaleBridge);

} // namespace
