// A meter bridge: 256 vertical bitmap scales of 8 x 200 with peak markers,
// each redrawn at a new level and peak 30 times (the lit part from the on
// bitmap, the rest from the off bitmap, the one-step peak from the on
// bitmap), against what a user would write instead: the same level
// arithmetic and the same three bitmap parts copied with direct Cairo calls.
// Ratios: compare the items (meter redraws) per second of the pair.
#include "bench/ui/bitmapscalebridge.h"
#include "values/uintvalue.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

using namespace benchbridge;

constexpr int kMeters = kBridgeMeters;
constexpr int kFramesPerRun = kBridgeFrames;
constexpr int kMeterWidth = kBridgeMeterWidth;
constexpr int kMeterHeight = kBridgeMeterHeight;
constexpr int kMeterStep = kBridgeMeterStep;

/** A level of 1000 steps. */
struct BenchLevel : UIntValue
{
	BenchLevel () : UIntValue (0, 1000) {}
};

void BM_BitmapScaleBridge (benchmark::State& state)
{
	runBridge<BenchLevel> (
	    state,
	    [] (const URect& r, UValue* level, UValue* peak, UBitmap* on, UBitmap* off) -> UBitmapScale* {
		    return new UBitmapScale (r, level, peak, UDrawnScale::kVertical, on, off, UPoint ());
	    },
	    [] (BenchLevel& value, float level) { value.setValue (int32 (level * 1000.0f)); });
}
BENCHMARK (BM_BitmapScaleBridge);

void bitmapScaleBenchCopy (cairo_t* cr, cairo_surface_t* source, int x, int top, int bottom)
{
	if (top >= bottom)
		return;
	cairo_set_source_surface (cr, source, x, 0);
	cairo_rectangle (cr, x, top, kMeterWidth, bottom - top);
	cairo_fill (cr);
}

void BM_BitmapScaleBridgeCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kBridgeWidth, kMeterHeight);
	cairo_surface_t* on = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kMeterWidth, kMeterHeight);
	cairo_surface_t* off = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kMeterWidth, kMeterHeight);
	for (auto [bitmap, r, g, b] : {std::tuple {on, 0.125, 0.88, 0.25}, std::tuple {off, 0.06, 0.19, 0.09}})
	{
		cairo_t* fill = cairo_create (bitmap);
		cairo_set_source_rgb (fill, r, g, b);
		cairo_paint (fill);
		cairo_destroy (fill);
	}
	cairo_t* cr = cairo_create (surface);
	std::vector<IPtr<UIntValue>> levels, peaks;
	for (int m = 0; m < kMeters; ++m)
	{
		levels.push_back (adoptPtr (new UIntValue (0, 1000)));
		peaks.push_back (adoptPtr (new UIntValue (0, 1000)));
	}
	for (auto _ : state)
	{
		for (int f = 0; f < kFramesPerRun; ++f)
		{
			for (int m = 0; m < kMeters; ++m)
			{
				const float level = bridgeLevel (m, f);
				levels[m]->setValue (int32 (level * 1000.0f));
				peaks[m]->setValue (int32 (bridgePeak (level) * 1000.0f));
				const int x = m * kMeterWidth;
				const int n = int (levels[m]->getNormalized () * float (kMeterHeight));
				const int top = kMeterHeight - (n - n % kMeterStep);
				bitmapScaleBenchCopy (cr, on, x, top, kMeterHeight);
				bitmapScaleBenchCopy (cr, off, x, 0, top);
				const float s = peaks[m]->getNormalized ();
				if (s > 0.f)
				{
					const int p = int (s * float (kMeterHeight));
					const int peakTop = kMeterHeight - (p - p % kMeterStep);
					bitmapScaleBenchCopy (cr, on, x, peakTop, std::min (peakTop + kMeterStep, kMeterHeight));
				}
			}
			UpdateHandler::instance ()->flushDeferred (nullptr);
		}
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (off);
	cairo_surface_destroy (on);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kMeters * kFramesPerRun);
}
BENCHMARK (BM_BitmapScaleBridgeCairo);

} // namespace
