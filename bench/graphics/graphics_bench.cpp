// The draw device against plain Cairo calls doing the same work, into a
// 1920 × 1080 bitmap: 10,000 small filled rectangles, 1,000 text runs, and a
// 1,920-point waveform polyline.
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>
#include <vector>

using namespace Graphics;

namespace
{

// The width does double duty: it sizes the bitmap and is the waveform's point count, so the
// polyline benchmarks count 1,920 items per iteration.
constexpr int kWidth = 1920, kHeight = 1080;

// Members are initialised in the order declared, and each needs the ones above it: the factory
// makes the bitmap, which the device then draws into. Reordering them would use an empty pointer.
struct Target
{
	IPtr<IFactory> factory = IPtr<IFactory>::adopt (createPlatformGraphicsFactory ("default"));
	IPtr<IBitmap> bitmap = IPtr<IBitmap>::adopt (factory->getBitmapFactory ()->createBitmap ({kWidth, kHeight}));
	IPtr<IDrawDevice> device = IPtr<IDrawDevice>::adopt (factory->createOffscreenDevice (bitmap.get ()));
};

// Owns both Cairo handles and releases them in its destructor, so it must not be copied.
struct PlainCairo
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	~PlainCairo ()
	{
		cairo_destroy (cr);
		cairo_surface_destroy (surface);
	}
};

// Spreads the rectangles by index, the same way for both benchmarks. The modulo keeps each one
// inside the bitmap: left is at most 1911, so the right edge is at most 1917. For i = 100, left is
// 3700 % 1912 = 1788 and top is 5300 % 1072 = 1012.
RectD smallRect (int i)
{
	return {double ((i * 37) % (kWidth - 8)), double ((i * 53) % (kHeight - 8)), 6, 6};
}

// One point per pixel column; y stays within 540 ± 400, inside the bitmap's height.
std::vector<PointD> waveform ()
{
	std::vector<PointD> points (kWidth);
	for (int x = 0; x < kWidth; x++)
		points[size_t (x)] = {double (x), kHeight / 2 + 400 * std::sin (x * 0.05) * std::cos (x * 0.0031)};
	return points;
}

void DrawDevice_FillRects (benchmark::State& state)
{
	Target t;
	for (auto _ : state)
		for (int i = 0; i < 10000; i++)
		{
			// The unsigned product wraps, and the shift leaves 24 bits, so the opaque alpha never
			// mixes with the colour: i = 1 gives 0xFF9E3779.
			t.device->setFillColor (0xFF000000 | uint32 (i * 2654435761u >> 8));
			t.device->drawRect (smallRect (i), kDrawFill);
		}
	state.SetItemsProcessed (state.iterations () * 10000);
}
BENCHMARK (DrawDevice_FillRects)->Unit (benchmark::kMillisecond);

void PlainCairo_FillRects (benchmark::State& state)
{
	PlainCairo c;
	for (auto _ : state)
		for (int i = 0; i < 10000; i++)
		{
			uint32 color = uint32 (i * 2654435761u >> 8);
			cairo_set_source_rgba (c.cr, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0,
			                       (color & 0xFF) / 255.0, 1.0);
			RectD r = smallRect (i);
			cairo_rectangle (c.cr, r.left, r.top, r.width, r.height);
			// Filling also clears the current path, so the next rectangle starts from an empty
			// one.
			cairo_fill (c.cr);
		}
	state.SetItemsProcessed (state.iterations () * 10000);
}
BENCHMARK (PlainCairo_FillRects)->Unit (benchmark::kMillisecond);

void DrawDevice_TextRuns (benchmark::State& state)
{
	Target t;
	IFontDescription* sans = t.factory->getFontCollection ()->findByName (u"DejaVu Sans");
	auto font = IPtr<IFontFace>::adopt (sans->createFont (0, 11));
	for (auto _ : state)
		for (int i = 0; i < 1000; i++)
			t.device->drawString (u"Track 12 - Vocals", {double ((i * 97) % 1800), double ((i * 13) % 1060), 120, 16},
			                      font.get (), 0xFF202020, kAlignLeft);
	state.SetItemsProcessed (state.iterations () * 1000);
}
BENCHMARK (DrawDevice_TextRuns)->Unit (benchmark::kMillisecond);

void PlainCairo_TextRuns (benchmark::State& state)
{
	PlainCairo c;
	PangoLayout* layout = pango_cairo_create_layout (c.cr);
	PangoFontDescription* desc = pango_font_description_from_string ("DejaVu Sans");
	// An absolute size is in device units, not points, so the font resolution doesn't change it.
	pango_font_description_set_absolute_size (desc, 11 * PANGO_SCALE);
	pango_layout_set_font_description (layout, desc);
	for (auto _ : state)
		for (int i = 0; i < 1000; i++)
		{
			// Setting the text drops the layout's computed lines, so each run pays for layout
			// again.
			pango_layout_set_text (layout, "Track 12 - Vocals", -1);
			cairo_set_source_rgb (c.cr, 0.125, 0.125, 0.125);
			// A layout line is drawn from its baseline, not its top, hence the 12 added to y.
			cairo_move_to (c.cr, (i * 97) % 1800, (i * 13) % 1060 + 12);
			pango_cairo_show_layout_line (c.cr, pango_layout_get_line_readonly (layout, 0));
		}
	pango_font_description_free (desc);
	g_object_unref (layout);
	state.SetItemsProcessed (state.iterations () * 1000);
}
BENCHMARK (PlainCairo_TextRuns)->Unit (benchmark::kMillisecond);

void DrawDevice_WaveformPolyline (benchmark::State& state)
{
	Target t;
	std::vector<PointD> points = waveform ();
	auto path = IPtr<IGraphicsPath>::adopt (t.factory->createGraphicsPath ());
	{
		// The inner block releases the accessor before the path is drawn.
		auto builder = IPtr<IGraphicsPathAccessor>::adopt (path->createAccessor ());
		builder->moveTo (points[0]);
		for (size_t i = 1; i < points.size (); i++)
			builder->lineTo (points[i]);
	}
	t.device->setAntialias (1);
	for (auto _ : state)
		t.device->drawPath (path.get (), kDrawFrame, nullptr);
	state.SetItemsProcessed (state.iterations () * kWidth);
}
BENCHMARK (DrawDevice_WaveformPolyline)->Unit (benchmark::kMillisecond);

void PlainCairo_WaveformPolyline (benchmark::State& state)
{
	PlainCairo c;
	std::vector<PointD> points = waveform ();
	cairo_set_line_width (c.cr, 1.0);
	for (auto _ : state)
	{
		// The path is rebuilt in every iteration because cairo_stroke consumes it; the line width
		// set above persists.
		cairo_move_to (c.cr, points[0].x, points[0].y);
		for (size_t i = 1; i < points.size (); i++)
			cairo_line_to (c.cr, points[i].x, points[i].y);
		cairo_set_source_rgb (c.cr, 0, 0, 0);
		cairo_stroke (c.cr);
	}
	state.SetItemsProcessed (state.iterations () * kWidth);
}
BENCHMARK (PlainCairo_WaveformPolyline)->Unit (benchmark::kMillisecond);

} // namespace
