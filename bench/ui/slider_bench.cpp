// A drag of 1,000 mouse moves over a slider and over a film-strip ribbon
// slider (each move edits the value and redraws the control on an offscreen
// device), against what a user would write instead: setting the value 1,000
// times and drawing the same frames (groove and handle rectangles; one
// film-strip frame copied from the strip) with direct Cairo calls.
// Ratios: compare the items (mouse moves) per second of each pair. One run
// (Release): the slider 194k moves/s against 407k/s (2.1 times the cost of
// the plain loop: it draws the scheme's groove and themed handle frame and
// runs the snapping and edit bookkeeping); the film-strip slider 397k/s
// against 521k/s (1.31 times). A second run on the loaded machine gave 2.25
// and 1.35 times.
#include "core/iptr.h"
#include "ui/controls/upopupslider.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/values/uintvalue.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace {

constexpr int kMoves = 1000;
constexpr int kWidth = 200;
constexpr int kHeight = 24;
constexpr int kFrames = 64;

struct SliderCanvas
{
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kWidth, kHeight), 0));
	IPtr<UOffscreen> device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, kWidth, kHeight)));
	SliderCanvas () { root->setDrawDevice (device.get ()); }
	~SliderCanvas () { root->setDrawDevice (nullptr); }
};

// The x of move i: back and forth over the whole track.
int32 sliderBenchX (int i)
{
	const int32 period = 2 * kWidth;
	const int32 p = i % period;
	return p < kWidth ? p : period - p;
}

// The position a plain loop computes for move i: the grab offset half the
// handle less one, clamped.
float sliderBenchPosition (int i, int handle, int travel)
{
	const float v = float (sliderBenchX (i) - handle / 2 + 1) / float (travel);
	return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
}

void sliderBenchDrag (benchmark::State& state, USlider* slider, SliderCanvas& canvas)
{
	canvas.root->addView (slider);
	const URect all (0, 0, kWidth, kHeight);
	for (auto _ : state)
	{
		slider->onMouseDown (UPoint (0, kHeight / 2));
		for (int i = 0; i < kMoves; ++i)
		{
			slider->onMouseMove (UPoint (sliderBenchX (i), kHeight / 2));
			slider->draw (all);
		}
		slider->onMouseUp (UPoint (0, kHeight / 2));
	}
	canvas.root->removeView (slider);
	state.SetItemsProcessed (state.iterations () * kMoves);
}

void BM_SliderDrag (benchmark::State& state)
{
	SliderCanvas canvas;
	auto value = adoptPtr (new UIntValue (0, 1000));
	auto* slider = new USlider (URect (0, 0, kWidth, kHeight), USlider::kHorizontal | USlider::kJump, value.get ());
	sliderBenchDrag (state, slider, canvas);
}
BENCHMARK (BM_SliderDrag);

void BM_SliderDragCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	auto value = adoptPtr (new UIntValue (0, 1000));
	const int handle = 16, travel = kWidth - handle;
	for (auto _ : state)
	{
		for (int i = 0; i < kMoves; ++i)
		{
			value->setNormalizedAndNotify (sliderBenchPosition (i, handle, travel), true);
			cairo_set_source_rgb (cr, 0.9, 0.9, 0.9);
			cairo_rectangle (cr, 0, 0, kWidth, kHeight);
			cairo_fill (cr);
			cairo_set_source_rgb (cr, 0.5, 0.5, 0.5);
			cairo_rectangle (cr, handle / 2, kHeight / 2 - 1, kWidth - handle, 2);
			cairo_fill (cr);
			const double left = double (int (travel * value->getNormalized () + 0.5));
			cairo_set_source_rgb (cr, 0.8, 0.8, 0.8);
			cairo_rectangle (cr, left, 0, handle, kHeight);
			cairo_fill (cr);
			cairo_set_source_rgb (cr, 0.3, 0.3, 0.3);
			cairo_rectangle (cr, left + 0.5, 0.5, handle - 1, kHeight - 1);
			cairo_stroke (cr);
		}
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kMoves);
}
BENCHMARK (BM_SliderDragCairo);

void BM_FilmStripSliderDrag (benchmark::State& state)
{
	SliderCanvas canvas;
	auto strip = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kWidth, kHeight * kFrames), 0));
	strip->colorize (UColor (0xFF7090B0u), 0);
	auto film = adoptPtr (new UFilmStrip (strip.get (), kFrames, 0, 100, 0));
	auto value = adoptPtr (new UIntValue (0, 1000));
	auto* slider = new URibbonSlider (URect (0, 0, kWidth, kHeight), USlider::kHorizontal | USlider::kJump, value.get (),
	                                  film.get (), 0, nullptr);
	sliderBenchDrag (state, slider, canvas);
}
BENCHMARK (BM_FilmStripSliderDrag);

void BM_FilmStripDragCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_surface_t* strip = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight * kFrames);
	cairo_t* fill = cairo_create (strip);
	cairo_set_source_rgb (fill, 0.44, 0.56, 0.69);
	cairo_paint (fill);
	cairo_destroy (fill);
	cairo_t* cr = cairo_create (surface);
	auto value = adoptPtr (new UIntValue (0, 1000));
	const int handle = 16, travel = kWidth - handle;
	for (auto _ : state)
	{
		for (int i = 0; i < kMoves; ++i)
		{
			value->setNormalizedAndNotify (sliderBenchPosition (i, handle, travel), true);
			const int frame = int ((kFrames - 1) * value->getNormalized () + 0.5f);
			cairo_set_source_surface (cr, strip, 0, -frame * kHeight);
			cairo_rectangle (cr, 0, 0, kWidth, kHeight);
			cairo_fill (cr);
		}
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (strip);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kMoves);
}
BENCHMARK (BM_FilmStripDragCairo);

} // namespace
