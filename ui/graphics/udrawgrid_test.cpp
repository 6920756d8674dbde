// Pixels of the drawing primitives on a real Cairo surface at device scales 1
// and 2, drawn on the screen device and through the draw port of a view, and
// compared with the same shapes drawn by direct Cairo calls under the
// pixel-grid rule: a whole-pixel pen covers whole pixels, lines from their
// first through their last point, outlines inside the shape's rectangle.
#include "core/iptr.h"
#include "objects/tarray.h"
#include "platform/graphics/igraphics.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uphysicaldrawdevice.h"
#include "ui/graphics/upolygon.h"
#include "ui/views/uview.h"

#include <cairo.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kSide = 40;
constexpr uint32 kBlack = 0xFF000000;
constexpr float kCircle = 6.2831855f; // a full turn as the devices take it

// A surface of kSide x kSide units at a device scale, cleared.
struct Surface
{
	cairo_surface_t* surface;
	cairo_t* context;
	int scale;

	explicit Surface (int s) : scale (s)
	{
		surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kSide * s, kSide * s);
		cairo_surface_set_device_scale (surface, s, s);
		context = cairo_create (surface);
	}
	~Surface ()
	{
		cairo_destroy (context);
		cairo_surface_destroy (surface);
	}
	/** Alpha of a device pixel. */
	int alpha (int x, int y)
	{
		cairo_surface_flush (surface);
		const uint8* data = cairo_image_surface_get_data (surface);
		int stride = cairo_image_surface_get_stride (surface);
		return reinterpret_cast<const uint32*> (data + y * stride)[x] >> 24;
	}
	int side () const { return kSide * scale; }
};

// Direct Cairo: a one-unit pen through pixel centres with square caps covers
// exactly the pixels from the first point through the last.
void gridLine (cairo_t* c, double x1, double y1, double x2, double y2)
{
	cairo_set_line_width (c, 1);
	cairo_set_line_cap (c, CAIRO_LINE_CAP_SQUARE);
	cairo_move_to (c, x1 + 0.5, y1 + 0.5);
	cairo_line_to (c, x2 + 0.5, y2 + 0.5);
	cairo_stroke (c);
}

// A path of a rectangle with round corners, stroked or filled by the caller:
// each corner one cubic curve with both control points on the corner (the
// shape the draw devices give; the radius is below half of either side).
void roundRectPath (cairo_t* c, double l, double t, double r, double b, double radius)
{
	cairo_new_sub_path (c);
	cairo_move_to (c, l + radius, t);
	cairo_line_to (c, r - radius, t);
	cairo_curve_to (c, r, t, r, t, r, t + radius);
	cairo_line_to (c, r, b - radius);
	cairo_curve_to (c, r, b, r, b, r - radius, b);
	cairo_line_to (c, l + radius, b);
	cairo_curve_to (c, l, b, l, b, l, b - radius);
	cairo_line_to (c, l, t + radius);
	cairo_curve_to (c, l, t, l, t, l + radius, t);
	cairo_close_path (c);
}

// The pie the draw devices give: from the centre, one line a
// single-precision degree from the start while the sweep lasts (the last may
// pass the end by under a degree), back to the centre.
void degreePiePath (cairo_t* c, double cx, double cy, double radius, float sweep)
{
	const float degree = 0.017453292f;
	cairo_move_to (c, cx, cy);
	cairo_line_to (c, cx + radius, cy);
	float angle = 0.0f;
	for (float remaining = sweep; remaining > 0; remaining -= degree)
	{
		angle += degree;
		cairo_line_to (c, cx + radius * std::cos (angle), cy + radius * std::sin (angle));
	}
	cairo_close_path (c);
}

void ellipsePath (cairo_t* c, double l, double t, double r, double b)
{
	cairo_save (c);
	cairo_translate (c, (l + r) / 2, (t + b) / 2);
	cairo_scale (c, (r - l) / 2, (b - t) / 2);
	cairo_new_path (c);
	cairo_arc (c, 0, 0, 1, 0, 2 * M_PI);
	cairo_restore (c);
}

UPen pen (int32 width, bool smooth = false)
{
	return UPen (UColor (kBlack), width, smooth);
}

// The polygon of the corners (3, 4), (30, 4), (30, 20), (3, 20).
UPolygon box ()
{
	UPolygon p;
	for (auto [x, y] : {std::pair{3, 4}, {30, 4}, {30, 20}, {3, 20}})
		p.addPoint (x, y);
	return p;
}

UBrush smoothBrush ()
{
	UBrush brush{UColor (kBlack)};
	brush.antialias = true;
	return brush;
}

// Pango on the same options the back end lays text out with.
// At the baseline y, or with the line's top at y when fromTop is set.
void pangoText (cairo_t* c, const UFont& font, const char* text, double x, double y, bool fromTop = false)
{
	void* face = nullptr;
	ASSERT_EQ (font.getPlatformFont ()->queryInterface (Graphics::ICoreTextFont::iid, &face), kResultOk);
	auto* native = static_cast<Graphics::ICoreTextFont*> (face);
	PangoLayout* layout = pango_cairo_create_layout (c);
	cairo_font_options_t* options = cairo_font_options_create ();
	cairo_font_options_set_antialias (options, CAIRO_ANTIALIAS_GRAY);
	cairo_font_options_set_hint_style (options, CAIRO_HINT_STYLE_NONE);
	cairo_font_options_set_hint_metrics (options, CAIRO_HINT_METRICS_OFF);
	pango_cairo_context_set_font_options (pango_layout_get_context (layout), options);
	cairo_font_options_destroy (options);
	pango_context_set_round_glyph_positions (pango_layout_get_context (layout), FALSE);
	pango_layout_context_changed (layout);
	pango_layout_set_font_description (layout, native->getNativeFont ());
	native->release ();
	pango_layout_set_text (layout, text, -1);
	if (fromTop)
		y += pango_layout_get_baseline (layout) / double (PANGO_SCALE);
	cairo_move_to (c, x, y);
	pango_cairo_show_layout_line (c, pango_layout_get_line_readonly (layout, 0));
	g_object_unref (layout);
}

std::vector<uint32> checkerWords ()
{
	std::vector<uint32> words;
	for (int y = 0; y < 6; y++)
		for (int x = 0; x < 8; x++)
			words.push_back ((x + y) % 2 ? 0x80400000u : 0xFF00FF00u); // premultiplied half-alpha red
	return words;
}

struct Case
{
	const char* name;
	std::function<void (UDrawDevice&)> port;
	std::function<void (cairo_t*)> cairo;
	int tolerance; // largest alpha difference of one pixel (antialiased edges)
};

} // namespace

TEST (DrawGrid, PrimitivesMatchDirectCairoAtScalesOneAndTwo)
{
	UFont sans (u"DejaVu Sans", 12);
	sans.setColor (UColor (kBlack));
	ASSERT_NE (sans.getPlatformFont (), nullptr);
	FontMetrics metrics;
	ASSERT_EQ (sans.getMetrics (metrics), kResultOk);
	std::vector<uint32> words = checkerWords ();

	const Case cases[] = {
	    {"horizontal line",
	     [] (UDrawDevice& d)
	     {
		     d.moveTo (UPoint (3, 5));
		     d.lineTo (UPoint (30, 5));
	     },
	     [] (cairo_t* c) { gridLine (c, 3, 5, 30, 5); }, 0},
	    {"vertical line",
	     [] (UDrawDevice& d)
	     {
		     d.moveTo (UPoint (7, 2));
		     d.lineTo (UPoint (7, 33));
	     },
	     [] (cairo_t* c) { gridLine (c, 7, 2, 7, 33); }, 0},
	    {"lines backwards",
	     [] (UDrawDevice& d)
	     {
		     d.moveTo (UPoint (30, 9));
		     d.lineTo (UPoint (4, 9));
		     d.lineTo (UPoint (4, 1));
	     },
	     [] (cairo_t* c)
	     {
		     gridLine (c, 4, 9, 30, 9);
		     gridLine (c, 4, 1, 4, 9);
	     },
	     0},
	    {"batched lines",
	     [] (UDrawDevice& d)
	     {
		     int32 c[] = {3, 5, 30, 5, 7, 2, 7, 33, 30, 20, 10, 20, 12, 30, 12, 25};
		     d.drawLines (c, 16);
	     },
	     [] (cairo_t* c)
	     {
		     gridLine (c, 3, 5, 30, 5);
		     gridLine (c, 7, 2, 7, 33);
		     gridLine (c, 10, 20, 30, 20);
		     gridLine (c, 12, 25, 12, 30);
	     },
	     0},
	    {"frame", [] (UDrawDevice& d) { d.frameRect (URect (3, 4, 30, 20)); },
	     [] (cairo_t* c)
	     {
		     cairo_rectangle (c, 3.5, 4.5, 26, 15);
		     cairo_set_line_width (c, 1);
		     cairo_stroke (c);
	     },
	     0},
	    {"frame, 2-pixel pen",
	     [] (UDrawDevice& d)
	     {
		     d.setPen (pen (2));
		     d.frameRect (URect (3, 4, 30, 20));
	     },
	     [] (cairo_t* c)
	     {
		     cairo_rectangle (c, 4, 5, 25, 14);
		     cairo_set_line_width (c, 2);
		     cairo_stroke (c);
	     },
	     0},
	    {"batched frames",
	     [] (UDrawDevice& d)
	     {
		     TArray<URect> rects;
		     rects.add (URect (3, 4, 30, 20));
		     rects.add (URect (10, 22, 20, 38));
		     d.drawRects (rects, false);
	     },
	     [] (cairo_t* c)
	     {
		     cairo_rectangle (c, 3.5, 4.5, 26, 15);
		     cairo_rectangle (c, 10.5, 22.5, 9, 15);
		     cairo_set_line_width (c, 1);
		     cairo_stroke (c);
	     },
	     0},
	    {"fill",
	     [] (UDrawDevice& d)
	     {
		     d.setBrush (UBrush (UColor (kBlack)));
		     d.drawRect (URect (3, 4, 30, 20));
	     },
	     [] (cairo_t* c)
	     {
		     cairo_rectangle (c, 3, 4, 27, 16);
		     cairo_fill (c);
	     },
	     0},
	    {"round frame", [] (UDrawDevice& d) { d.frameRoundRect (URect (3, 4, 33, 24), 6); },
	     [] (cairo_t* c)
	     {
		     roundRectPath (c, 3.5, 4.5, 32.5, 23.5, 5.5);
		     cairo_set_line_width (c, 1);
		     cairo_stroke (c);
	     },
	     48},
	    {"round frame, 2-pixel pen",
	     [] (UDrawDevice& d)
	     {
		     d.setPen (pen (2));
		     d.frameRoundRect (URect (3, 4, 33, 24), 6);
	     },
	     [] (cairo_t* c)
	     {
		     roundRectPath (c, 4, 5, 32, 23, 5);
		     cairo_set_line_width (c, 2);
		     cairo_stroke (c);
	     },
	     48},
	    {"round fill",
	     [] (UDrawDevice& d)
	     {
		     d.setBrush (smoothBrush ());
		     d.fillRoundRect (URect (3, 4, 33, 24), 6);
	     },
	     [] (cairo_t* c)
	     {
		     // Filled and stroked with a 1-pixel pen of the fill colour.
		     roundRectPath (c, 3, 4, 33, 24, 6);
		     cairo_fill_preserve (c);
		     cairo_set_line_width (c, 1);
		     cairo_stroke (c);
	     },
	     48},
	    {"ellipse frame",
	     [] (UDrawDevice& d)
	     {
		     d.setPen (pen (1, true));
		     d.frameEllipse (URect (3, 4, 33, 24), 0, kCircle);
	     },
	     [] (cairo_t* c)
	     {
		     ellipsePath (c, 3.5, 4.5, 32.5, 23.5);
		     cairo_set_line_width (c, 1);
		     cairo_stroke (c);
	     },
	     48},
	    {"ellipse fill",
	     [] (UDrawDevice& d)
	     {
		     d.setBrush (smoothBrush ());
		     d.fillEllipse (URect (3, 4, 33, 24), 0, kCircle);
	     },
	     [] (cairo_t* c)
	     {
		     ellipsePath (c, 3, 4, 33, 24);
		     cairo_fill (c);
	     },
	     48},
	    {"arc frame",
	     [] (UDrawDevice& d)
	     {
		     d.setPen (pen (1, true));
		     d.frameEllipse (URect (3, 4, 33, 34), 0, float (M_PI / 2));
	     },
	     [] (cairo_t* c)
	     {
		     degreePiePath (c, 18, 19, 14.5, float (M_PI / 2));
		     cairo_set_line_width (c, 1);
		     cairo_stroke (c);
	     },
	     96},
	    {"pie fill",
	     [] (UDrawDevice& d)
	     {
		     d.setBrush (smoothBrush ());
		     d.fillEllipse (URect (3, 4, 33, 34), 0, float (M_PI / 2));
	     },
	     [] (cairo_t* c)
	     {
		     degreePiePath (c, 18, 19, 15, float (M_PI / 2));
		     cairo_fill (c);
	     },
	     64},
	    {"polygon frame", [] (UDrawDevice& d) { d.framePolygon (box ()); },
	     [] (cairo_t* c)
	     {
		     gridLine (c, 3, 4, 30, 4);
		     gridLine (c, 30, 4, 30, 20);
		     gridLine (c, 3, 20, 30, 20);
		     gridLine (c, 3, 4, 3, 20);
	     },
	     0},
	    {"polygon fill",
	     [] (UDrawDevice& d)
	     {
		     d.setBrush (UBrush (UColor (kBlack)));
		     d.fillPolygon (box ());
	     },
	     [] (cairo_t* c)
	     {
		     cairo_rectangle (c, 3.5, 4.5, 27, 16);
		     cairo_fill (c);
	     },
	     0},
	    {"text at a point",
	     [&] (UDrawDevice& d)
	     {
		     d.setFont (sans);
		     d.drawStringAt (u"Hxg", UPoint (4, 20));
	     },
	     [&] (cairo_t* c) { pangoText (c, sans, "Hxg", 4, 20); }, 48},
	    {"character at a point",
	     [&] (UDrawDevice& d)
	     {
		     d.setFont (sans);
		     d.drawChar (u'H', UPoint (9, 31));
	     },
	     [&] (cairo_t* c) { pangoText (c, sans, "H", 9, 31); }, 48},
	    {"text in a box",
	     [&] (UDrawDevice& d)
	     {
		     d.setFont (sans);
		     d.drawString (u"Hxg", URect (4, 6, 36, 6 + metrics.ascent + metrics.descent), kTextLeft | kTextTop, 0);
	     },
	     [&] (cairo_t* c) { pangoText (c, sans, "Hxg", 4, 6, true); }, 48},
	    {"bitmap",
	     [&] (UDrawDevice& d) { d.drawBitmap (uitest::bitmapOfWords (8, 6, words).get (), UPoint (5, 7), 0); },
	     [&] (cairo_t* c)
	     {
		     cairo_surface_t* image = cairo_image_surface_create_for_data (
		         reinterpret_cast<unsigned char*> (words.data ()), CAIRO_FORMAT_ARGB32, 8, 6, 32);
		     cairo_rectangle (c, 5, 7, 8, 6);
		     cairo_clip (c);
		     cairo_set_source_surface (c, image, 5, 7);
		     // Padded: at scale 2 the edge pixels stay opaque (no fading).
		     cairo_pattern_set_extend (cairo_get_source (c), CAIRO_EXTEND_PAD);
		     cairo_paint (c);
		     cairo_surface_destroy (image);
	     },
	     2},
	};

	for (bool throughPort : {false, true})
		for (int scale : {1, 2})
			for (const Case& row : cases)
			{
				Surface ours (scale), theirs (scale);
				{
					IPtr<UScreen> screen = IPtr<UScreen>::adopt (new UScreen (nullptr, ours.context));
					screen->setClipRect (URect (0, 0, kSide, kSide));
					screen->setPen (pen (1));
					if (throughPort)
					{
						// A view at (2, 3): the port moves every shape by its offset.
						IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, kSide, kSide)));
						UView* child = new UView (URect (2, 3, kSide, kSide));
						root->addView (child);
						root->setDrawDevice (screen.get ());
						{
							UDrawPort port (child);
							port.setPen (pen (1));
							row.port (port);
						}
						root->setDrawDevice (nullptr);
					}
					else
						row.port (*screen);
				}
				cairo_set_source_rgba (theirs.context, 0, 0, 0, 1);
				if (throughPort)
				{
					cairo_rectangle (theirs.context, 2, 3, kSide, kSide);
					cairo_clip (theirs.context);
					cairo_translate (theirs.context, 2, 3);
				}
				row.cairo (theirs.context);
				if (std::string (row.name) == "bitmap")
					cairo_surface_flush (theirs.surface);
				int worst = 0, worstX = 0, worstY = 0, inked = 0;
				for (int y = 0; y < ours.side (); y++)
					for (int x = 0; x < ours.side (); x++)
					{
						int d = std::abs (ours.alpha (x, y) - theirs.alpha (x, y));
						inked += theirs.alpha (x, y) > 0;
						if (d > worst)
							worst = d, worstX = x, worstY = y;
					}
				EXPECT_GT (inked, 0) << row.name;
				EXPECT_LE (worst, row.tolerance)
				    << row.name << (throughPort ? " through a port" : "") << " at scale " << scale << ": device pixel "
				    << worstX << "," << worstY << " is " << ours.alpha (worstX, worstY) << ", direct Cairo "
				    << theirs.alpha (worstX, worstY);
			}
}

// The baseline of text drawn at a point lies on the point: a flat-bottomed
// capital inks the row above it and nothing below, for several faces and sizes.
TEST (DrawGrid, TextAtAPointSitsOnItsBaseline)
{
	for (const char16* face : {u"DejaVu Sans", u"DejaVu Serif", u"DejaVu Sans Mono"})
		for (int32 size : {9, 12, 17, 24})
			for (int scale : {1, 2})
			{
				UFont font (face, size);
				font.setColor (UColor (kBlack));
				ASSERT_NE (font.getPlatformFont (), nullptr);
				Surface s (scale);
				{
					IPtr<UScreen> screen = IPtr<UScreen>::adopt (new UScreen (nullptr, s.context));
					screen->setFont (font);
					screen->drawStringAt (u"HHH", UPoint (3, 30));
				}
				auto rowInk = [&] (int y)
				{
					int most = 0;
					for (int x = 0; x < s.side (); x++)
						most = std::max (most, s.alpha (x, y));
					return most;
				};
				int baseline = 30 * scale;
				EXPECT_GT (rowInk (baseline - 1), 160) << size << " at scale " << scale;
				EXPECT_LT (rowInk (baseline), 32) << size << " at scale " << scale;
			}
}
