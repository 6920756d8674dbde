// Line batches and switching views against what a user would do instead:
// - a 1,920-column waveform drawn as 9,600 vertical strokes (five touching
//   strokes a column, which the batch joins into one line a column) and
//   10,000 separate short lines, through a line batch and a draw port onto
//   an offscreen device, against the same strokes drawn by direct Cairo
//   calls (move_to / line_to, one stroke, or a stroke for each line) on an
//   image surface;
// - film-strip animation steps: 64 steps of a 32-frame strip of 48 x 48
//   frames (the next frame, then the frame drawn into its view through a
//   port), against copying the same frames out of the strip surface with
//   direct Cairo calls;
// - switching a view by its value in an alternate view (both contents
//   built once) against building the content anew from a skin template on
//   every change (an exchangeable view).
// Ratios: compare the items per second of each pair.
#include "core/iptr.h"
#include "ui/graphics/uanimation.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ufilmstrip.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ulinebatch.h"
#include "ui/graphics/upen.h"
#include "ui/skins/uiwizard.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/uswitchviews.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 1920;
constexpr int kStrokesPerColumn = 5;
constexpr int kHeight = 200;
constexpr int kLines = 10000;

/** An offscreen view to draw on. */
struct LbCanvas
{
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kColumns, kHeight), 0));
	IPtr<UOffscreen> device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, kColumns, kHeight)));
	LbCanvas () { root->setDrawDevice (device.get ()); }
	~LbCanvas () { root->setDrawDevice (nullptr); }
};

// A peak envelope: per column its top and bottom, split into touching strokes.
std::vector<int> waveformStrokes ()
{
	std::vector<int> s;
	for (int x = 0; x < kColumns; x++)
	{
		const int amplitude = 5 + (int)(90 * std::fabs (std::sin (x * 0.013) * std::cos (x * 0.0021)));
		const int top = kHeight / 2 - amplitude, bottom = kHeight / 2 + amplitude;
		for (int k = 0; k < kStrokesPerColumn; k++)
		{
			const int y1 = top + (bottom - top) * k / kStrokesPerColumn;
			const int y2 = top + (bottom - top) * (k + 1) / kStrokesPerColumn;
			s.insert (s.end (), {x, y1, x, y2});
		}
	}
	return s;
}

// Short separate lines (never joined).
std::vector<int> separateLines ()
{
	std::vector<int> s;
	for (int i = 0; i < kLines; i++)
	{
		const int x = (i * 7) % kColumns, y = (i * 13) % (kHeight - 10);
		s.insert (s.end (), {x, y, x + 6, y + 9});
	}
	return s;
}

void drawBatched (benchmark::State& state, const std::vector<int>& strokes)
{
	LbCanvas canvas;
	const UPen pen (UColor (0xFF2060C0u));
	for (auto _ : state)
	{
		UDrawPort port (canvas.root.get ());
		ULineBatch batch (port);
		batch.setPen (pen);
		for (size_t i = 0; i < strokes.size (); i += 4)
			batch.addLine (strokes[i], strokes[i + 1], strokes[i + 2], strokes[i + 3]);
	}
	state.SetItemsProcessed (state.iterations () * (int64_t)(strokes.size () / 4));
}

void drawCairo (benchmark::State& state, const std::vector<int>& strokes, bool strokeEach = false)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kColumns, kHeight);
	for (auto _ : state)
	{
		cairo_t* cr = cairo_create (surface);
		cairo_set_source_rgb (cr, 0x20 / 255.0, 0x60 / 255.0, 0xC0 / 255.0);
		cairo_set_line_width (cr, 1);
		cairo_set_antialias (cr, CAIRO_ANTIALIAS_NONE); // the same pixels as the port's unsmoothed pen
		for (size_t i = 0; i < strokes.size (); i += 4)
		{
			cairo_move_to (cr, strokes[i] + 0.5, strokes[i + 1] + 0.5);
			cairo_line_to (cr, strokes[i + 2] + 0.5, strokes[i + 3] + 0.5);
			if (strokeEach)
				cairo_stroke (cr);
		}
		cairo_stroke (cr);
		cairo_destroy (cr);
	}
	cairo_surface_flush (surface);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * (int64_t)(strokes.size () / 4));
}

void BM_LineBatchWaveform (benchmark::State& state) { drawBatched (state, waveformStrokes ()); }
void BM_CairoWaveform (benchmark::State& state) { drawCairo (state, waveformStrokes ()); }
void BM_LineBatchSeparateLines (benchmark::State& state) { drawBatched (state, separateLines ()); }
void BM_CairoSeparateLines (benchmark::State& state) { drawCairo (state, separateLines ()); }
// The same strokes, each stroked on its own (no path of thousands of
// crossing segments for the stroker).
void BM_CairoWaveformEach (benchmark::State& state) { drawCairo (state, waveformStrokes (), true); }
void BM_CairoSeparateLinesEach (benchmark::State& state) { drawCairo (state, separateLines (), true); }
BENCHMARK (BM_LineBatchWaveform);
BENCHMARK (BM_CairoWaveformEach);
BENCHMARK (BM_CairoSeparateLinesEach);
BENCHMARK (BM_CairoWaveform);
BENCHMARK (BM_LineBatchSeparateLines);
BENCHMARK (BM_CairoSeparateLines);

constexpr int kFrames = 32;
constexpr int kFrameSize = 48;
constexpr int kSteps = 64;

void BM_FilmStripAnimationSteps (benchmark::State& state)
{
	auto strip = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kFrameSize, kFrameSize * kFrames), 0));
	auto film = IPtr<UFilmStrip>::adopt (new UFilmStrip (strip.get (), kFrames, 0, 40, 0));
	auto canvas = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kFrameSize, kFrameSize), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (canvas.get ()));
	auto view = IPtr<UView>::adopt (new UView (URect (0, 0, kFrameSize, kFrameSize)));
	view->setDrawDevice (device.get ());
	auto animation = IPtr<UFilmStripAnimation>::adopt (new UFilmStripAnimation (view.get (), film.get ()));
	animation->setRepeat (1);
	// Stepped here by hand as the animator steps a started one (a stopped
	// animation draws nothing).
	animation->setFlags (animation->getFlags () & ~UAnimation::kStopped);
	const URect all (0, 0, kFrameSize, kFrameSize);
	for (auto _ : state)
		for (int i = 0; i < kSteps; i++)
		{
			animation->step ();
			UDrawPort port (view.get ());
			animation->drawFrame (&port, all, all);
		}
	view->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * kSteps);
}

void BM_FilmStripFramesCairo (benchmark::State& state)
{
	cairo_surface_t* strip = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kFrameSize, kFrameSize * kFrames);
	cairo_surface_t* canvas = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kFrameSize, kFrameSize);
	int frame = 0;
	for (auto _ : state)
		for (int i = 0; i < kSteps; i++)
		{
			frame = (frame + 1) % kFrames;
			cairo_t* cr = cairo_create (canvas);
			cairo_set_source_surface (cr, strip, 0, -frame * kFrameSize);
			cairo_rectangle (cr, 0, 0, kFrameSize, kFrameSize);
			cairo_fill (cr);
			cairo_destroy (cr);
		}
	cairo_surface_destroy (canvas);
	cairo_surface_destroy (strip);
	state.SetItemsProcessed (state.iterations () * kSteps);
}
BENCHMARK (BM_FilmStripAnimationSteps);
BENCHMARK (BM_FilmStripFramesCairo);

constexpr int kViewsPerContent = 50;

// A content of 50 views, as a template and in code.
std::string swContentTemplate (const char* name)
{
	std::string t = std::string ("<template name=\"") + name + "\">";
	for (int i = 0; i < kViewsPerContent; i++)
		t += "<view size=\"" + std::to_string ((i % 10) * 20) + "," + std::to_string ((i / 10) * 20) + ",18,18\"/>";
	return t + "</template>";
}

UView* swContent ()
{
	auto* content = new UView (URect (0, 0, 200, 100));
	for (int i = 0; i < kViewsPerContent; i++)
		content->addView (new UView (URect ((i % 10) * 20, (i / 10) * 20, (i % 10) * 20 + 18, (i / 10) * 20 + 18)));
	return content;
}

void BM_SwitchAlternateView (benchmark::State& state)
{
	auto value = adoptPtr (new UIntValue (0, 1));
	value->setImmediateChanges (true);
	auto view = adoptPtr (new UAlternateView (URect (0, 0, 200, 100), value.get (), 0));
	view->addView (swContent ());
	view->addView (swContent ());
	int32 next = 1;
	for (auto _ : state)
	{
		value->setValue (next);
		next ^= 1;
	}
	state.SetItemsProcessed (state.iterations ());
}

void BM_SwitchByBuildingAnew (benchmark::State& state)
{
	UIWizard wizard;
	const std::string text = "<skin><templates>" + swContentTemplate ("A") + swContentTemplate ("B") + "</templates></skin>";
	String error, context;
	wizard.loadSkinText (text.c_str (), (int32)text.size (), false, error, context);
	auto list = adoptPtr (new UStringListValue);
	list->setImmediateChanges (true);
	auto view = adoptPtr (new UExchangeableView ({"A", "B"}, "A", URect (0, 0, 200, 100), list.get (), 0, nullptr, &wizard));
	view->exchange ();
	int32 next = 1;
	for (auto _ : state)
	{
		list->setValue (next);
		next ^= 1;
	}
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_SwitchAlternateView);
BENCHMARK (BM_SwitchByBuildingAnew);

} // namespace
