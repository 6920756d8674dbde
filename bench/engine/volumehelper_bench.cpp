// The fader law over 1,000,000 fader positions: position to gain, the gain's
// text and the text read back to a position, through the shared helper (as
// the channels' values call it; the gains also through its interface, as
// the meters do), against the same formulas written inline (mode 0,
// snprintf and strtod on 8-bit texts). The gain-only pair measures the law.
//
// Ratios: helper / inline for the gains, and for the whole round trip.
#include "engine/signal/volumehelper.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int32 kPositions = 1000000;

double position (int32 i) { return double (i) / double (kPositions - 1); }

double inlineGain (double p)
{
	const double v = p * 32767.0;
	if (v < 18688.0)
		return v * 1.43167471e-9 * v;
	if (std::fabs (v - 25856.0) < 0.001)
		return 1.0;
	if (v < 25856.0)
		return v * 6.975446428e-5 - 0.80357142857;
	if (v == 32767.0)
		return 2.0;
	return v * 0.00014469686 - 2.74128201418;
}

double inlinePosition (double g)
{
	double v;
	if (g < 0.5)
		v = std::sqrt (g * 698482688.0);
	else if (g < 1.0)
		v = (g + 0.80357142857) * 14336.0;
	else if (g > 2.0)
		v = 32767.0;
	else
		v = (g + 2.74128201418) * 6911.0 + 1e-7;
	return v / 32767.0;
}

void faderGainsHelper (benchmark::State& state)
{
	const VolumeHelper* helper = VolumeHelper::getInstance (true);
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kPositions; ++i)
			sum += helper->gainToFader (0, true, helper->faderToGain (0, position (i)));
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kPositions);
}

void faderGainsInterface (benchmark::State& state)
{
	const IVolumeHelper* helper = VolumeHelper::getInstance (true);
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kPositions; ++i)
			sum += helper->gainToFader (0, true, helper->faderToGain (0, position (i)));
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kPositions);
}

void faderGainsInline (benchmark::State& state)
{
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kPositions; ++i)
			sum += inlinePosition (inlineGain (position (i)));
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kPositions);
}

void faderTextsHelper (benchmark::State& state)
{
	const VolumeHelper* helper = VolumeHelper::getInstance (true);
	char16 text[IVolumeHelper::kFaderTextSize];
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kPositions; ++i)
		{
			const double p = position (i);
			sum += helper->faderToGain (0, p);
			helper->faderText (text, 0, 0, p);
			sum += helper->faderFromText (text, 0);
		}
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kPositions);
}

void faderTextsInline (benchmark::State& state)
{
	char text[32];
	for (auto _ : state)
	{
		double sum = 0;
		for (int32 i = 0; i < kPositions; ++i)
		{
			const double p = position (i);
			const double g = inlineGain (p);
			sum += g;
			if (g < 1e-6)
				std::snprintf (text, sizeof (text), "-oo");
			else
				std::snprintf (text, sizeof (text), g < 0.01 ? "%.1f" : "%.2f", 20.0 * std::log10 (g));
			char* end = nullptr;
			const double dB = text[0] == '-' && text[1] == 'o' ? -1000.0 : std::strtod (text, &end);
			sum += dB < -120.0 ? 0.0 : inlinePosition (std::pow (10.0, dB / 20.0));
		}
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * kPositions);
}

} // namespace

BENCHMARK (faderGainsHelper)->Unit (benchmark::kMillisecond);
BENCHMARK (faderGainsInterface)->Unit (benchmark::kMillisecond);
BENCHMARK (faderGainsInline)->Unit (benchmark::kMillisecond);
BENCHMARK (faderTextsHelper)->Unit (benchmark::kMillisecond);
BENCHMARK (faderTextsInline)->Unit (benchmark::kMillisecond);
