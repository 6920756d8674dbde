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
// and 1.35 times. Knobs: the base knob (circle and line handle, antialiased)
// 27.1k moves/s against 27.4k/s for a plain Cairo arc and line (1.01
// times); the film-strip knob 328k/s against 468k/s (1.42 times).
#include "core/iptr.h"
#include "ui/app/uknobmode.h"
#include "ui/controls/uknob.h"
#include "ui/controls/upopupslider.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufilmstrip.h"
#include "values/uintvalue.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

namespace {

constexpr int kMoves = 1000;
constexpr int kWidth = 200;
constexpr int kHeight = 24;
constexpr int kFrames = 64;

struct SliderCanvas
{
	IPtr<UBitmap> bitmap;
	IPtr<UOffscreen> device;
	IPtr<UView> root;
	explicit SliderCanvas (int32 width = kWidth, int32 height = kHeight)
	: bitmap (IPtr<UBitmap>::adopt (new UBitmap (UPoint (width, height), 0))),
	  device (IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()))),
	  root (IPtr<UView>::adopt (new UView (URect (0, 0, width, height))))
	{
		root->setDrawDevice (device.get ());
	}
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

// A film strip of kFrames frames of w x h in one colour.
IPtr<UFilmStrip> sliderBenchFilmStrip (int w, int h)
{
	auto strip = IPtr<UBitmap>::adopt (new UBitmap (UPoint (w, h * kFrames), 0));
	strip->colorize (UColor (0xFF7090B0u), 0);
	return adoptPtr (new UFilmStrip (strip.get (), kFrames, 0, 100, 0));
}

void BM_FilmStripSliderDrag (benchmark::State& state)
{
	SliderCanvas canvas;
	auto film = sliderBenchFilmStrip (kWidth, kHeight);
	auto value = adoptPtr (new UIntValue (0, 1000));
	auto* slider = new URibbonSlider (URect (0, 0, kWidth, kHeight), USlider::kHorizontal | USlider::kJump, value.get (),
	                                  film.get (), 0, nullptr);
	sliderBenchDrag (state, slider, canvas);
}
BENCHMARK (BM_FilmStripSliderDrag);

// Setting the value for each move and copying its frame out of a film strip
// of w x h frames with Cairo; position (i) is the value of move i.
template <typename Position>
void filmStripCairoDrag (benchmark::State& state, int w, int h, Position position)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, w, h);
	cairo_surface_t* strip = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, w, h * kFrames);
	cairo_t* fill = cairo_create (strip);
	cairo_set_source_rgb (fill, 0.44, 0.56, 0.69);
	cairo_paint (fill);
	cairo_destroy (fill);
	cairo_t* cr = cairo_create (surface);
	auto value = adoptPtr (new UIntValue (0, 1000));
	for (auto _ : state)
	{
		for (int i = 0; i < kMoves; ++i)
		{
			value->setNormalizedAndNotify (position (i), true);
			const int frame = int ((kFrames - 1) * value->getNormalized () + 0.5f);
			cairo_set_source_surface (cr, strip, 0, -frame * h);
			cairo_rectangle (cr, 0, 0, w, h);
			cairo_fill (cr);
		}
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (strip);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kMoves);
}

void BM_FilmStripDragCairo (benchmark::State& state)
{
	const int handle = 16, travel = kWidth - handle;
	filmStripCairoDrag (state, kWidth, kHeight, [=] (int i) { return sliderBenchPosition (i, handle, travel); });
}
BENCHMARK (BM_FilmStripDragCairo);

//--- Knobs: a circular drag round a 64 x 64 knob ---------------------------------

constexpr int kKnobSide = 64;
constexpr double kKnobBenchPi = 3.14159265358979323846;

// The point of move i on the circle of radius 24 and the position it sets:
// back and forth over the 270 degrees, sampled at 500 angles.
UPoint knobBenchPoint (int i, float* position)
{
	const int period = 1000;
	const int p = i % period;
	const float v = float (p < period / 2 ? p : period - p) / float (period / 2);
	if (position)
		*position = v;
	const double a = (v * 270. - 135.) * kKnobBenchPi / 180.;
	return UPoint (int32 (32 + 24 * std::sin (a)), int32 (32 - 24 * std::cos (a)));
}

void knobBenchDrag (benchmark::State& state, UKnob* knob)
{
	SliderCanvas canvas (kKnobSide, kKnobSide);
	canvas.root->addView (knob);
	const int16 saved = knobMode ();
	knobMode () = kKnobCircular;
	const URect all (0, 0, kKnobSide, kKnobSide);
	for (auto _ : state)
	{
		knob->onMouseDown (knobBenchPoint (0, nullptr));
		for (int i = 0; i < kMoves; ++i)
		{
			knob->onMouseMove (knobBenchPoint (i, nullptr));
			knob->draw (all);
		}
		knob->onMouseUp (knobBenchPoint (0, nullptr));
	}
	knobMode () = saved;
	canvas.root->removeView (knob);
	state.SetItemsProcessed (state.iterations () * kMoves);
}

void BM_KnobDrag (benchmark::State& state)
{
	auto value = adoptPtr (new UIntValue (0, 1000));
	knobBenchDrag (state, new UKnob (URect (0, 0, kKnobSide, kKnobSide), 0, value.get ()));
}
BENCHMARK (BM_KnobDrag);

// The same circle and line handle with a plain Cairo arc and line.
void BM_KnobDragCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kKnobSide, kKnobSide);
	cairo_t* cr = cairo_create (surface);
	auto value = adoptPtr (new UIntValue (0, 1000));
	const double r = kKnobSide / 2.;
	for (auto _ : state)
	{
		for (int i = 0; i < kMoves; ++i)
		{
			float position = 0.f;
			knobBenchPoint (i, &position);
			value->setNormalizedAndNotify (position, true);
			const double a = value->getNormalized () * 3. * kKnobBenchPi / 2. + 5. * kKnobBenchPi / 4.;
			cairo_set_source_rgb (cr, 0.47, 0.47, 0.47);
			cairo_set_line_width (cr, 3);
			cairo_new_path (cr);
			cairo_arc (cr, r, r, r - 1, 0, 2 * kKnobBenchPi);
			cairo_stroke (cr);
			cairo_move_to (cr, r, r);
			cairo_line_to (cr, std::sin (a) * r + r, r - std::cos (a) * r);
			cairo_stroke (cr);
		}
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kMoves);
}
BENCHMARK (BM_KnobDragCairo);

void BM_FilmStripKnobDrag (benchmark::State& state)
{
	auto film = sliderBenchFilmStrip (kKnobSide, kKnobSide);
	auto value = adoptPtr (new UIntValue (0, 1000));
	knobBenchDrag (state, new UAnimatedKnob (URect (0, 0, kKnobSide, kKnobSide), 0, value.get (), film.get ()));
}
BENCHMARK (BM_FilmStripKnobDrag);

void BM_FilmStripKnobCairo (benchmark::State& state)
{
	filmStripCairoDrag (state, kKnobSide, kKnobSide, [] (int i) {
		float position = 0.f;
		knobBenchPoint (i, &position);
		return position;
	});
}
BENCHMARK (BM_FilmStripKnobCairo);

} // namespace
