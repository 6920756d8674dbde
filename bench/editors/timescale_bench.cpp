// The time scale against what an editor would write without it.
//
// Conversions: 1,000,000 times converted to pixels (rounded half away from
// zero, held within the 32-bit range) and 1,000,000 pixels converted to
// times (the caller's time objects, in their own domain) through the scale,
// against a plain loop of the same multiply and add on the same times'
// values (and on plain doubles for the pixels). Ratio: the scale's time
// over the plain loop's.
//
// Grid: the grid of a 4,000-pixel view drawn at ten zooms (the scale finds
// the step, levels and the 6-pixel spacing, and draws through the port's
// line batches onto an offscreen) against the same lines at the same x
// handed to Cairo directly on a surface of the same size, clipped to it as
// the port clips, one stroke per level colour. Ratio: the scale's time over
// Cairo's.
#include "editors/timeedit/ptimescale.h"
#include "timezooms.h"

#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kConversions = 1000000;
constexpr int kRing = 1024;
constexpr int kGridWidth = 4000;
constexpr int kGridHeight = 100;

IPtr<PTimeScale> benchScale ()
{
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, 3600.));
	scale->setPixelOffset (6);
	scale->setStart (TTime (secondsDomain, 1.5));
	scale->setUnitsPerPixel (0.0125);
	return scale;
}

std::vector<TTime> benchTimes ()
{
	std::vector<TTime> times;
	for (int i = 0; i < kRing; i++)
		times.emplace_back (secondsDomain, 1.5 + i * 0.37);
	return times;
}

// Each run converts 1,000,000 values taken in turn from a ring of 1,024;
// every result is kept (DoNotOptimize) as a caller would use it. The plain
// loops read their start, zoom and offset from an axis record in memory, as
// the scale reads its own (constants folded into the loop would measure
// something no editor has).
struct PlainAxis
{
	double start = 1.5;
	double unitsPerPixel = 0.0125;
	double pixelsPerUnit = 80.;
	double offset = 6.;
};

void BM_ScaleTimeToPixel (benchmark::State& state)
{
	auto kept = benchScale ();
	// Held as the plain loop holds its axis: a pointer the loop keeps.
	const PTimeScale* scale = kept.get ();
	benchmark::DoNotOptimize (scale);
	const std::vector<TTime> times = benchTimes ();
	for (auto _ : state)
	{
		for (int i = 0; i < kConversions; i++)
		{
			int32 x = 0;
			scale->timeToPixel (times[size_t (i & (kRing - 1))], x);
			benchmark::DoNotOptimize (x);
		}
	}
	state.SetItemsProcessed (state.iterations () * kConversions);
}
BENCHMARK (BM_ScaleTimeToPixel);

void BM_PlainTimeToPixel (benchmark::State& state)
{
	const std::vector<TTime> times = benchTimes ();
	auto axis = std::make_unique<PlainAxis> ();
	benchmark::DoNotOptimize (axis.get ());
	for (auto _ : state)
	{
		for (int i = 0; i < kConversions; i++)
		{
			const double x =
			    axis->offset + (times[size_t (i & (kRing - 1))].getValue () - axis->start) * axis->pixelsPerUnit;
			int32 pixel = x < 0 ? int32 (x - 0.5) : int32 (x + 0.5);
			benchmark::DoNotOptimize (pixel);
		}
	}
	state.SetItemsProcessed (state.iterations () * kConversions);
}
BENCHMARK (BM_PlainTimeToPixel);

void BM_ScalePixelToTime (benchmark::State& state)
{
	auto scale = benchScale ();
	TTime time (secondsDomain, 0.);
	for (auto _ : state)
	{
		for (int i = 0; i < kConversions; i++)
		{
			scale->pixelToTime (i & (kRing - 1), time);
			double value = time.getValue ();
			benchmark::DoNotOptimize (value);
		}
	}
	state.SetItemsProcessed (state.iterations () * kConversions);
}
BENCHMARK (BM_ScalePixelToTime);

void BM_PlainPixelToTime (benchmark::State& state)
{
	auto axis = std::make_unique<PlainAxis> ();
	benchmark::DoNotOptimize (axis.get ());
	for (auto _ : state)
	{
		for (int i = 0; i < kConversions; i++)
		{
			double value = (double (i & (kRing - 1)) - axis->offset) * axis->unitsPerPixel + axis->start;
			benchmark::DoNotOptimize (value);
		}
	}
	state.SetItemsProcessed (state.iterations () * kConversions);
}
BENCHMARK (BM_PlainPixelToTime);


void BM_ScaleGrid (benchmark::State& state)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kGridWidth, kGridHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	auto view = IPtr<UView>::adopt (new UView (URect (0, 0, kGridWidth, kGridHeight)));
	view->setDrawDevice (device.get ());
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, 36000.));
	const std::vector<double> zooms = benchTimeZooms ();
	const URect area (0, 0, kGridWidth, kGridHeight);
	for (auto _ : state)
		for (double zoom : zooms)
		{
			scale->setUnitsPerPixel (zoom);
			UDrawPort port (view.get ());
			scale->drawGridStyle (port, area, 0, 0);
		}
	view->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * int64 (zooms.size ()));
}
BENCHMARK (BM_ScaleGrid);

void BM_CairoGridLines (benchmark::State& state)
{
	// The lines the scale draws, found once: x and level per zoom.
	struct Line
	{
		int32 x;
		int32 level;
	};
	std::vector<std::vector<Line>> lines;
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, 36000.));
	for (double zoom : benchTimeZooms ())
	{
		scale->setUnitsPerPixel (zoom);
		std::vector<Line> drawn;
		int32 last = -20;
		for (int32 i = 0;; i++)
		{
			int32 x = 0, level = 0;
			scale->getGridLine (i, x, level);
			if (x >= kGridWidth)
				break;
			if (x > last + 5)
			{
				drawn.push_back ({x, level});
				last = x;
			}
		}
		lines.push_back (drawn);
	}
	const UColor* colours = PTimeScale::getColorSet (0);
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kGridWidth, kGridHeight);
	cairo_t* c = cairo_create (surface);
	cairo_set_line_width (c, 1);
	cairo_set_antialias (c, CAIRO_ANTIALIAS_NONE);
	for (auto _ : state)
		for (const std::vector<Line>& zoom : lines)
		{
			// Clipped to the view, as the port draws.
			cairo_save (c);
			cairo_rectangle (c, 0, 0, kGridWidth, kGridHeight);
			cairo_clip (c);
			for (int32 level = 1; level <= 3; level++)
			{
				const uint32 argb = colours[level].getARGB ();
				cairo_set_source_rgba (c, ((argb >> 16) & 0xFF) / 255., ((argb >> 8) & 0xFF) / 255.,
				                       (argb & 0xFF) / 255., (argb >> 24) / 255.);
				bool any = false;
				for (const Line& line : zoom)
					if (line.level == level)
					{
						cairo_move_to (c, line.x + 0.5, 0.5);
						cairo_line_to (c, line.x + 0.5, kGridHeight + 0.5);
						any = true;
					}
				if (any)
					cairo_stroke (c);
			}
			cairo_restore (c);
		}
	cairo_destroy (c);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * int64 (lines.size ()));
}
BENCHMARK (BM_CairoGridLines);

} // namespace
