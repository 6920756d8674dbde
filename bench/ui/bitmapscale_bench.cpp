// A meter bridge: 256 vertical bitmap scales of 8 x 200 with peak markers,
// each redrawn at a new level and peak 30 times (the lit part from the on
// bitmap, the rest from the off bitmap, the one-step peak from the on
// bitmap), against what a user would write instead: the same level
// arithmetic and the same three bitmap parts copied with direct Cairo calls.
// Ratios: compare the items (meter redraws) per second of the pair.
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/controls/ubitmapdisplay.h"
#include "ui/graphics/ubitmap.h"
#include "ui/values/uintvalue.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

constexpr int kMeters = 256;
constexpr int kFramesPerRun = 30;
constexpr int kMeterWidth = 8;
constexpr int kMeterHeight = 200;
constexpr int kMeterStep = 2;
constexpr int kBridgeWidth = kMeters * kMeterWidth;

// Level and peak (of 1000) of meter m in frame f: a moving pattern.
int32 bitmapScaleBenchLevel (int m, int f)
{
	return (m * 37 + f * 101) % 1000;
}

int32 bitmapScaleBenchPeak (int m, int f)
{
	const int32 level = bitmapScaleBenchLevel (m, f);
	return level + (1000 - level) / 3;
}

void BM_BitmapScaleBridge (benchmark::State& state)
{
	auto canvas = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kBridgeWidth, kMeterHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (canvas.get ()));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, kBridgeWidth, kMeterHeight)));
	root->setDrawDevice (device.get ());
	auto on = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kMeterWidth, kMeterHeight), 0));
	on->colorize (UColor (0xFF20E040u), 0);
	auto off = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kMeterWidth, kMeterHeight), 0));
	off->colorize (UColor (0xFF103018u), 0);
	std::vector<IPtr<UIntValue>> levels, peaks;
	std::vector<UBitmapScale*> scales;
	for (int m = 0; m < kMeters; ++m)
	{
		levels.push_back (adoptPtr (new UIntValue (0, 1000)));
		peaks.push_back (adoptPtr (new UIntValue (0, 1000)));
		auto* scale = new UBitmapScale (URect (m * kMeterWidth, 0, (m + 1) * kMeterWidth, kMeterHeight),
		                                levels.back ().get (), peaks.back ().get (), UDrawnScale::kVertical, on.get (),
		                                off.get (), UPoint ());
		scale->setStep (kMeterStep);
		root->addView (scale);
		scales.push_back (scale);
	}
	const URect all (0, 0, kMeterWidth, kMeterHeight);
	for (auto _ : state)
	{
		for (int f = 0; f < kFramesPerRun; ++f)
		{
			for (int m = 0; m < kMeters; ++m)
			{
				levels[m]->setValue (bitmapScaleBenchLevel (m, f));
				peaks[m]->setValue (bitmapScaleBenchPeak (m, f));
			}
			// What the main loop's idle step does between two meter frames.
			UpdateHandler::instance ()->flushDeferred (nullptr);
			for (UBitmapScale* scale : scales)
				scale->draw (all);
		}
	}
	root->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * kMeters * kFramesPerRun);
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
				levels[m]->setValue (bitmapScaleBenchLevel (m, f));
				peaks[m]->setValue (bitmapScaleBenchPeak (m, f));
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
