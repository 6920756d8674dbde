// Scheme drawings and image views against the same pictures drawn with
// direct Cairo calls (what a user would pick instead):
// - a scheme drawing 20 raised frames, 20 bevel buttons (theme elements) and
//   20 checked check boxes through a draw port onto an offscreen device,
//   against two-colour polylines, filled and outlined faces and boxes with a
//   cross on a Cairo image surface;
// - a nine-part image (corners fixed, edges and centre repeated) and a tiled
//   image filling 400 x 240 from a 30 x 30 and a 16 x 16 bitmap, against
//   Cairo copies of the same parts (a repeating surface pattern for the
//   tiles, the user's usual shortcut).
// Ratios: compare the items per second of each pair.
#include "core/iptr.h"
#include "ui/controls/uimage.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

namespace {

constexpr int kElements = 20;
constexpr int kWidth = 400;
constexpr int kHeight = 240;

URect cellOf (int i)
{
	return URect ((i % 5) * 70 + 5, (i / 5) * 50 + 5, (i % 5) * 70 + 65, (i / 5) * 50 + 35);
}

/** An offscreen view to draw on. */
struct Canvas
{
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kWidth, kHeight), 0));
	IPtr<UOffscreen> device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, kWidth, kHeight)));
	Canvas () { root->setDrawDevice (device.get ()); }
	~Canvas () { root->setDrawDevice (nullptr); }
};

void BM_SchemeElements (benchmark::State& state)
{
	Canvas canvas;
	IPtr<UScheme> scheme = adoptPtr (new UScheme);
	scheme->reset ();
	const UColor frame (0xFF303030u), fill (0xFFFFFFFFu), mark (0xFF2060C0u);
	for (auto _ : state)
	{
		UDrawPort port (canvas.root.get ());
		for (int i = 0; i < kElements; i++)
		{
			const URect r = cellOf (i);
			scheme->drawFrame3D (port, r, true);
			scheme->drawElement (port, r, 4, nullptr);
			scheme->drawCheckBox (port, r, 1, frame, fill, mark, 14);
		}
	}
	state.SetItemsProcessed (state.iterations () * kElements * 3);
}
BENCHMARK (BM_SchemeElements);

void cairoLine (cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3)
{
	cairo_move_to (cr, x1 + 0.5, y1 + 0.5);
	cairo_line_to (cr, x2 + 0.5, y2 + 0.5);
	cairo_line_to (cr, x3 + 0.5, y3 + 0.5);
	cairo_stroke (cr);
}

void BM_SchemeElementsCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	for (auto _ : state)
	{
		for (int i = 0; i < kElements; i++)
		{
			const URect r = cellOf (i);
			const double l = r.left, t = r.top, rt = r.right, b = r.bottom;
			// Raised frame: light top-left, dark bottom-right.
			cairo_set_antialias (cr, CAIRO_ANTIALIAS_NONE);
			cairo_set_line_width (cr, 1);
			cairo_set_source_rgb (cr, 1, 1, 1);
			cairoLine (cr, l, b - 1, l, t, rt - 2, t);
			cairo_set_source_rgb (cr, 0.63, 0.63, 0.63);
			cairoLine (cr, l + 1, b - 1, rt - 1, b - 1, rt - 1, t);
			// Bevel button: a flat face with an outline.
			cairo_set_antialias (cr, CAIRO_ANTIALIAS_DEFAULT);
			cairo_rectangle (cr, l, t, rt - l, b - t);
			cairo_set_source_rgb (cr, 0.93, 0.93, 0.93);
			cairo_fill (cr);
			cairo_rectangle (cr, l + 0.5, t + 0.5, rt - l - 1, b - t - 1);
			cairo_set_source_rgb (cr, 0.55, 0.55, 0.55);
			cairo_stroke (cr);
			// Check box with a cross.
			const double bl = l + (rt - 14 - l) / 2, bt = t + (b - 14 - t) / 2;
			cairo_set_antialias (cr, CAIRO_ANTIALIAS_NONE);
			cairo_rectangle (cr, bl, bt, 14, 14);
			cairo_set_source_rgb (cr, 1, 1, 1);
			cairo_fill (cr);
			cairo_rectangle (cr, bl + 0.5, bt + 0.5, 13, 13);
			cairo_set_source_rgb (cr, 0.19, 0.19, 0.19);
			cairo_stroke (cr);
			cairo_set_antialias (cr, CAIRO_ANTIALIAS_DEFAULT);
			cairo_set_line_width (cr, 2);
			cairo_set_source_rgb (cr, 0.13, 0.38, 0.75);
			cairo_move_to (cr, bl + 3, bt + 3);
			cairo_line_to (cr, bl + 11, bt + 11);
			cairo_move_to (cr, bl + 11, bt + 3);
			cairo_line_to (cr, bl + 3, bt + 11);
			cairo_stroke (cr);
		}
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kElements * 3);
}
BENCHMARK (BM_SchemeElementsCairo);

IPtr<UBitmap> patternBitmap (int32 size)
{
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (size, size), 0));
	bitmap->colorize (UColor (0xFF7090B0u), 0);
	return bitmap;
}

void drawImage (benchmark::State& state, int32 type, int32 bitmapSize)
{
	Canvas canvas;
	IPtr<UBitmap> bitmap = patternBitmap (bitmapSize);
	UImage* image = createImage (URect (0, 0, kWidth, kHeight), bitmap.get (), type, URect (10, 10, 10, 10));
	canvas.root->addView (image);
	const URect all (0, 0, kWidth, kHeight);
	for (auto _ : state)
		image->draw (all);
	canvas.root->removeView (image);
	image->release ();
	state.SetItemsProcessed (state.iterations ());
}

void BM_NinePartImage (benchmark::State& state)
{
	drawImage (state, 128, 30);
}
BENCHMARK (BM_NinePartImage);

void BM_TiledImage (benchmark::State& state)
{
	drawImage (state, 6, 16);
}
BENCHMARK (BM_TiledImage);

/** One part of a source surface copied to a place (a plain Cairo copy). */
void copyPart (cairo_t* cr, cairo_surface_t* source, double sx, double sy, double w, double h, double dx, double dy)
{
	cairo_set_source_surface (cr, source, dx - sx, dy - sy);
	cairo_rectangle (cr, dx, dy, w, h);
	cairo_fill (cr);
}

cairo_surface_t* sourceSurface (int size)
{
	cairo_surface_t* source = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, size, size);
	cairo_t* cr = cairo_create (source);
	cairo_set_source_rgb (cr, 0.44, 0.56, 0.69);
	cairo_paint (cr);
	cairo_destroy (cr);
	return source;
}

void BM_NinePartCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_surface_t* source = sourceSurface (30);
	cairo_t* cr = cairo_create (surface);
	const int m = 10, g = 10;
	for (auto _ : state)
	{
		for (int y = 0; y < kHeight; y += g)
		{
			const bool top = y == 0, bottom = y + g >= kHeight;
			const double sy = top ? 0 : bottom ? 20 : 10;
			for (int x = 0; x < kWidth; x += g)
			{
				const double sx = x == 0 ? 0 : x + g >= kWidth ? 20 : 10;
				copyPart (cr, source, sx, sy, g, g, x, y);
			}
		}
		cairo_surface_flush (surface);
	}
	(void)m;
	cairo_destroy (cr);
	cairo_surface_destroy (source);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_NinePartCairo);

void BM_TiledCairo (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_surface_t* source = sourceSurface (16);
	cairo_t* cr = cairo_create (surface);
	for (auto _ : state)
	{
		cairo_pattern_t* pattern = cairo_pattern_create_for_surface (source);
		cairo_pattern_set_extend (pattern, CAIRO_EXTEND_REPEAT);
		cairo_set_source (cr, pattern);
		cairo_rectangle (cr, 0, 0, kWidth, kHeight);
		cairo_fill (cr);
		cairo_pattern_destroy (pattern);
		cairo_surface_flush (surface);
	}
	cairo_destroy (cr);
	cairo_surface_destroy (source);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations ());
}
BENCHMARK (BM_TiledCairo);

} // namespace
