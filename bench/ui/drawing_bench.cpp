// Drawing through the framework's layers against the back end alone: 100
// filled rectangles drawn by a view through a draw port onto an offscreen
// device (port construction, mapping and clipping included) against the same
// 100 rectangles handed straight to the back end's device on the same pixels
// (what a user would pick instead). Batched lines and round frames drawn
// through a port against the same shapes drawn by direct Cairo calls on a
// surface of the same size. Text widths measured with a font that keeps its
// cached face against a face made for every measurement.
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <vector>

namespace
{

constexpr int kRects = 100;

URect rectOf (int i)
{
	return URect ((i * 7) % 200, (i * 13) % 200, (i * 7) % 200 + 20, (i * 13) % 200 + 12);
}

void BM_RectsThroughPort (benchmark::State& state)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (256, 256), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 256, 256)));
	UView* child = new UView (URect (10, 10, 240, 240));
	root->addView (child);
	root->setDrawDevice (device.get ());
	device->setBrushColor (12);
	for (auto _ : state)
	{
		UDrawPort port (child);
		for (int i = 0; i < kRects; i++)
			port.drawRect (rectOf (i));
	}
	root->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * kRects);
}
BENCHMARK (BM_RectsThroughPort);

void BM_RectsOnTheBackEnd (benchmark::State& state)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (256, 256), 0));
	auto device = IPtr<Graphics::IDrawDevice>::adopt (
	    getGraphicsFactory (true)->createOffscreenDevice (bitmap->getPlatformBitmap ()));
	device->setFillColor (0xFFFF0000);
	for (auto _ : state)
	{
		device->setClipRect (Graphics::RectD{10, 10, 230, 230});
		for (int i = 0; i < kRects; i++)
		{
			URect r = rectOf (i);
			device->drawRect (
			    Graphics::RectD{r.left + 10.0, r.top + 10.0, double (r.getWidth ()), double (r.getHeight ())},
			    Graphics::kDrawFill);
		}
	}
	state.SetItemsProcessed (state.iterations () * kRects);
}
BENCHMARK (BM_RectsOnTheBackEnd);

// Port set-up shared by the line and frame runs: a 256 x 256 offscreen.
struct PortBench
{
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (256, 256), 0));
	IPtr<UOffscreen> device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, 256, 256)));
	UView* child = new UView (URect (10, 10, 240, 240));

	PortBench ()
	{
		root->addView (child);
		root->setDrawDevice (device.get ());
	}
	~PortBench () { root->setDrawDevice (nullptr); }
};

struct CairoBench
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 256, 256);
	cairo_t* c = cairo_create (surface);

	CairoBench ()
	{
		cairo_set_source_rgb (c, 1, 0, 0);
		cairo_set_line_width (c, 1);
		cairo_set_antialias (c, CAIRO_ANTIALIAS_NONE);
	}
	~CairoBench ()
	{
		cairo_destroy (c);
		cairo_surface_destroy (surface);
	}
	/** One run: the shapes inside the port's clip, as the port draws them;
	 * with batch set, one stroke for all (as the port's line batch). */
	template <class Shapes> void run (Shapes shapes, bool batch = false)
	{
		cairo_save (c);
		cairo_rectangle (c, 10, 10, 230, 230);
		cairo_clip (c);
		for (int i = 0; i < kRects; i++)
			shapes (rectOf (i));
		if (batch)
			cairo_stroke (c);
		cairo_restore (c);
	}
};

void BM_LinesThroughPort (benchmark::State& state)
{
	PortBench b;
	std::vector<int32> coordinates;
	for (int i = 0; i < kRects; i++)
	{
		URect r = rectOf (i);
		int32 segment[] = {r.left, r.top, r.right, r.top, r.left, r.top, r.left, r.bottom};
		coordinates.insert (coordinates.end (), segment, segment + 8);
	}
	std::vector<int32> mapped;
	for (auto _ : state)
	{
		mapped = coordinates; // the port maps the coordinates in place
		UDrawPort port (b.child);
		port.drawLines (mapped.data (), int32 (mapped.size ()));
	}
	state.SetItemsProcessed (state.iterations () * kRects * 2);
}
BENCHMARK (BM_LinesThroughPort);

void BM_LinesDirectCairo (benchmark::State& state)
{
	CairoBench b;
	for (auto _ : state)
		b.run (
		    [&] (const URect& r)
		    {
			    double l = r.left + 10, t = r.top + 10;
			    cairo_move_to (b.c, l, t + 0.5);
			    cairo_line_to (b.c, r.right + 11, t + 0.5);
			    cairo_move_to (b.c, l + 0.5, t);
			    cairo_line_to (b.c, l + 0.5, r.bottom + 11);
		    },
		    true);
	state.SetItemsProcessed (state.iterations () * kRects * 2);
}
BENCHMARK (BM_LinesDirectCairo);

void BM_RoundFramesThroughPort (benchmark::State& state)
{
	PortBench b;
	for (auto _ : state)
	{
		UDrawPort port (b.child);
		for (int i = 0; i < kRects; i++)
			port.frameRoundRect (rectOf (i), 4);
	}
	state.SetItemsProcessed (state.iterations () * kRects);
}
BENCHMARK (BM_RoundFramesThroughPort);

void BM_RoundFramesDirectCairo (benchmark::State& state)
{
	CairoBench b;
	cairo_set_antialias (b.c, CAIRO_ANTIALIAS_DEFAULT);
	for (auto _ : state)
		b.run (
		    [&] (const URect& r)
		    {
			    double l = r.left + 10.5, t = r.top + 10.5, w = r.getWidth () - 1.0, h = r.getHeight () - 1.0,
			           rad = 3.5;
			    cairo_new_sub_path (b.c);
			    cairo_arc (b.c, l + w - rad, t + rad, rad, -M_PI / 2, 0);
			    cairo_arc (b.c, l + w - rad, t + h - rad, rad, 0, M_PI / 2);
			    cairo_arc (b.c, l + rad, t + h - rad, rad, M_PI / 2, M_PI);
			    cairo_arc (b.c, l + rad, t + rad, rad, M_PI, 3 * M_PI / 2);
			    cairo_close_path (b.c);
			    cairo_stroke (b.c);
		    });
	state.SetItemsProcessed (state.iterations () * kRects);
}
BENCHMARK (BM_RoundFramesDirectCairo);

const char16* kText = u"Master Bus Output 1/2";

void BM_TextWidthCachedFace (benchmark::State& state)
{
	UFont font (u"DejaVu Sans", 11);
	for (auto _ : state)
		benchmark::DoNotOptimize (font.getStringWidth (kText));
}
BENCHMARK (BM_TextWidthCachedFace);

void BM_TextWidthFreshFace (benchmark::State& state)
{
	Graphics::IFontDescription* description =
	    getGraphicsFactory (true)->getFontCollection ()->findByName (u"DejaVu Sans");
	for (auto _ : state)
	{
		auto face = IPtr<Graphics::IFontFace>::adopt (description->createFont (0, 11.0));
		double width = 0;
		face->measureString (kText, width);
		benchmark::DoNotOptimize (width);
	}
}
BENCHMARK (BM_TextWidthFreshFace);

} // namespace
