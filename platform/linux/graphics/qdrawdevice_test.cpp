#include "core/fstring.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "coretextfont.h"
#include "graphicstext.h"
#include "qbitmap.h"
#include "qdrawdevice.h"
#include "quartzgraphicspath.h"

#include <cairo.h>
#include <cstring>
#include <gtest/gtest.h>
#include <pango/pango.h>
#include <pango/pangocairo.h>

using namespace Graphics;

namespace
{

constexpr Color kBlack = 0xFF000000;
constexpr Color kRed = 0xFFFF0000;
constexpr Color kBlue = 0xFF0000FF;

// A device drawing into a fresh transparent bitmap; pixels are read back as
// premultiplied 0xAARRGGBB words once the device is gone.
struct Canvas
{
	IPtr<QBitmap> bitmap;
	IPtr<QDrawDevice> device;

	explicit Canvas (int w = 40, int h = 40)
	{
		bitmap = IPtr<QBitmap>::adopt (QBitmap::createBitmapOfSize (w, h));
		device = IPtr<QDrawDevice>::adopt (new QuartzOffscreenDrawDevice (bitmap.get ()));
		EXPECT_TRUE (device->initialize ());
	}
	uint32 pixel (int x, int y)
	{
		cairo_surface_flush (cairo_get_target (device->getNativeContext ()));
		auto access = IPtr<IBitmapPixelAccessor>::adopt (bitmap->createPixelAccess (kReadPremultiplied));
		return static_cast<uint32*> (access->getScanline (uint32 (y)))[x];
	}
	uint8 alpha (int x, int y) { return uint8 (pixel (x, y) >> 24); }
	// The rows (or columns) that hold any ink in a column (or row).
	std::vector<int> inkedRows (int x)
	{
		std::vector<int> rows;
		for (int y = 0; y < 40; y++)
			if (alpha (x, y))
				rows.push_back (y);
		return rows;
	}
	bool cairoOk () { return cairo_status (device->getNativeContext ()) == CAIRO_STATUS_SUCCESS; }
	// Every pixel transparent again.
	void clear ()
	{
		cairo_t* cr = device->getNativeContext ();
		cairo_save (cr);
		cairo_set_operator (cr, CAIRO_OPERATOR_CLEAR);
		cairo_paint (cr);
		cairo_restore (cr);
	}
};

} // namespace

TEST (SnapLine, FollowsTheHalfPixelRule)
{
	struct Case
	{
		PointD p1, p2;
		double width;
		bool dashed;
		PointD start, end;
	};
	const Case cases[] = {
	    {{10, 10}, {20, 10}, 1, false, {10, 10.5}, {20, 10.5}},
	    {{20, 10}, {10, 10}, 1, false, {10, 10.5}, {20, 10.5}}, // reversed gives the same line
	    {{10, 10}, {20, 10}, 2, false, {10, 11}, {20, 11}},
	    {{10.7, 3.2}, {19.2, 3.2}, 1, false, {10, 3.5}, {20, 3.5}},
	    {{10, 10}, {10, 20}, 1, false, {10.5, 10}, {10.5, 20}}, // ends on pixel edges as horizontal lines
	    {{10, 20}, {10, 10}, 1, false, {10.5, 10}, {10.5, 20}},
	    {{10, 10}, {10, 20}, 2, false, {11, 10}, {11, 20}},
	    {{10.7, 9.6}, {10.7, 3.2}, 1, false, {10.5, 3}, {10.5, 10}},
	    {{10.7, 3.2}, {10.7, 9.6}, 2, false, {11, 3}, {11, 10}},
	    {{10, 20}, {10, 10}, 1, true, {10.5, 20}, {10.5, 10.5}}, // dashes start at the first point
	    {{10, 20}, {10, 10}, 2, true, {11, 20}, {11, 10.5}},
	    {{1, 2}, {5, 9}, 1, false, {1.5, 2.5}, {5.5, 9.5}},
	};
	for (const Case& c : cases)
	{
		PointD s, e;
		snapLine (c.p1, c.p2, c.width, c.dashed, s, e);
		EXPECT_EQ (c.start, s) << c.p1.x << "," << c.p1.y << " " << c.p2.x << "," << c.p2.y << " w" << c.width;
		EXPECT_EQ (c.end, e) << c.p1.x << "," << c.p1.y << " " << c.p2.x << "," << c.p2.y << " w" << c.width;
	}
}

TEST (DrawDevice, OnePixelLineCoversOneRow)
{
	Canvas canvas;
	canvas.device->drawLine ({10, 10}, {20, 10});
	EXPECT_EQ ((std::vector<int>{10}), canvas.inkedRows (15));
	EXPECT_EQ (kBlack, canvas.pixel (10, 10));
	EXPECT_EQ (kBlack, canvas.pixel (19, 10));
	EXPECT_EQ (0u, canvas.pixel (9, 10));
	EXPECT_EQ (0u, canvas.pixel (20, 10));

	canvas.device->setLineWidth (2);
	canvas.device->drawLine ({30, 20}, {22, 20});
	EXPECT_EQ ((std::vector<int>{20, 21}), canvas.inkedRows (25)); // drawn at y = 21
}

TEST (DrawDevice, AntialiasOrTransformDrawsLinesAsGiven)
{
	Canvas smooth;
	smooth.device->setAntialias (1);
	smooth.device->drawLine ({10, 10}, {20, 10});
	EXPECT_EQ ((std::vector<int>{9, 10}), smooth.inkedRows (15));
	EXPECT_NEAR (128, smooth.alpha (15, 9), 1);

	Canvas moved;
	moved.device->setTransform ({1, 0, 0, 1, 0, 5});
	moved.device->drawLine ({10, 10}, {20, 10});
	EXPECT_EQ ((std::vector<int>{14, 15}), moved.inkedRows (15));
}

TEST (DrawDevice, RectanglesFillExactlyAndFramesSnap)
{
	Canvas canvas;
	canvas.device->setFillColor (kRed);
	canvas.device->drawRect ({2, 2, 5, 3}, kDrawFill);
	EXPECT_EQ (kRed, canvas.pixel (2, 2));
	EXPECT_EQ (kRed, canvas.pixel (6, 4));
	EXPECT_EQ (0u, canvas.pixel (7, 4));
	EXPECT_EQ (0u, canvas.pixel (6, 5));

	canvas.device->drawRect ({3.2, 14.7, 10, 10}, kDrawFrame); // stroked at (3.5, 14.5)
	EXPECT_EQ (kBlack, canvas.pixel (3, 14));
	EXPECT_EQ (kBlack, canvas.pixel (13, 24));
	EXPECT_EQ (0u, canvas.pixel (8, 19));
	EXPECT_EQ (0u, canvas.pixel (8, 13));
}

TEST (DrawDevice, DrawModesMapToFillRulesAndFrames)
{
	auto path = IPtr<QuartzGraphicsPath>::adopt (new QuartzGraphicsPath);
	{
		auto b = IPtr<IGraphicsPathAccessor>::adopt (path->createAccessor ());
		for (RectD r : {RectD{0, 0, 30, 30}, RectD{10, 10, 10, 10}}) // same winding: a hole only by even-odd
		{
			b->moveTo ({r.left, r.top});
			b->lineTo ({r.left + r.width, r.top});
			b->lineTo ({r.left + r.width, r.top + r.height});
			b->lineTo ({r.left, r.top + r.height});
			b->closeFigure (1);
		}
	}
	// Centre: inside the hole; ring: between the two figures; outside: the
	// pixel left of the outer edge, which only a frame half covers.
	struct Case
	{
		int32 mode;
		uint32 centre, ring, outside;
	};
	const uint32 halfBlue = 0x80000080;
	for (Case c :
	     {Case{kDrawFill, kRed, kRed, 0}, Case{7, 0, kRed, 0}, Case{0x107, 0, kRed, 0}, Case{3, kRed, kRed, halfBlue},
	      Case{kDrawFrame, 0, 0, halfBlue}, Case{4, 0, 0, halfBlue}, Case{0, 0, 0, halfBlue}})
	{
		Canvas canvas;
		canvas.device->setFillColor (kRed);
		canvas.device->setStrokeColor (kBlue);
		canvas.device->setAntialias (1);
		const TransformMatrix shift{1, 0, 0, 1, 5, 5};
		EXPECT_EQ (kResultOk, canvas.device->drawPath (static_cast<IGraphicsPath*> (path.get ()), c.mode, &shift));
		EXPECT_EQ (c.centre, canvas.pixel (20, 20)) << c.mode;
		EXPECT_EQ (c.ring, canvas.pixel (8, 20)) << c.mode;
		EXPECT_EQ (c.outside, canvas.pixel (4, 20)) << c.mode;
	}
	Canvas canvas;
	EXPECT_EQ (kResultFalse, canvas.device->drawPath (nullptr, 2, nullptr));
	EXPECT_EQ (kResultFalse, canvas.device->drawPath (static_cast<IBitmap*> (canvas.bitmap.get ()), 2, nullptr));
}

TEST (DrawDevice, EllipseFillsItsInscribedArea)
{
	Canvas canvas;
	canvas.device->setFillColor (kBlue);
	canvas.device->drawEllipse ({0, 0, 20, 10}, kDrawFill);
	EXPECT_EQ (kBlue, canvas.pixel (10, 5));
	EXPECT_EQ (kBlue, canvas.pixel (1, 5));
	EXPECT_EQ (0u, canvas.pixel (1, 1));
	EXPECT_EQ (0u, canvas.pixel (10, 11));
}

TEST (DrawDevice, ClipWidensAgainAndKeepsTheState)
{
	Canvas canvas;
	canvas.device->setFillColor (kRed);
	canvas.device->setLineWidth (3);
	LineStyle dashed;
	dashed.dashCount = 2;
	dashed.dashes[0] = 4;
	dashed.dashes[1] = 2;
	canvas.device->setLineStyle (dashed);
	canvas.device->setTransform ({1, 0, 0, 1, 2, 0});
	canvas.device->setClipRect ({0, 0, 10, 10});
	canvas.device->setClipRect ({2, 2, 4, 4}); // narrows
	canvas.device->drawRect ({0, 0, 40, 40}, kDrawFill);
	EXPECT_EQ (0u, canvas.pixel (3, 3));
	EXPECT_EQ (kRed, canvas.pixel (4, 4));
	EXPECT_EQ (0u, canvas.pixel (8, 4));

	canvas.device->setClipRect ({0, 0, 30, 30}); // widens
	EXPECT_EQ ((RectD{2, 0, 30, 30}), canvas.device->getState ().clip);
	canvas.device->drawRect ({0, 20, 5, 5}, kDrawFill);
	EXPECT_EQ (kRed, canvas.pixel (2, 20)); // colour and transform still in force
	EXPECT_EQ (0u, canvas.pixel (1, 20));
	cairo_t* cr = canvas.device->getNativeContext ();
	EXPECT_EQ (3.0, cairo_get_line_width (cr));
	EXPECT_EQ (2, cairo_get_dash_count (cr));
}

// A clip reaches the context at the next drawing: one set and set back
// with nothing drawn between clips nothing; one set before a save is the
// one a restore brings back, also when a narrower one waited at the restore.
TEST (DrawDevice, AClipTakesEffectAtTheNextDrawing)
{
	Canvas canvas;
	canvas.device->setFillColor (kRed);
	canvas.device->setClipRect ({0, 0, 40, 40});
	canvas.device->setClipRect ({2, 2, 4, 4});
	canvas.device->setClipRect ({0, 0, 40, 40});
	canvas.device->drawRect ({0, 0, 10, 10}, kDrawFill);
	EXPECT_EQ (kRed, canvas.pixel (8, 8)) << "the narrow clip never drew";

	canvas.device->setFillColor (kBlue);
	canvas.device->setClipRect ({20, 20, 10, 10});
	canvas.device->saveState ();
	canvas.device->setClipRect ({20, 20, 2, 2});
	canvas.device->restoreState ();
	EXPECT_EQ ((RectD{20, 20, 10, 10}), canvas.device->getState ().clip);
	canvas.device->drawRect ({0, 0, 40, 40}, kDrawFill);
	EXPECT_EQ (kBlue, canvas.pixel (25, 25));
	EXPECT_EQ (kRed, canvas.pixel (8, 8)) << "outside the clip";
	EXPECT_EQ (0u, canvas.pixel (35, 35));
	EXPECT_TRUE (canvas.cairoOk ());
}

TEST (DrawDevice, RestoreBringsBackTheColours)
{
	Canvas canvas;
	canvas.device->setStrokeColor (kBlue);
	canvas.device->saveState ();
	canvas.device->setStrokeColor (kRed);
	canvas.device->setLineWidth (4);
	canvas.device->restoreState ();
	EXPECT_EQ (kBlue, canvas.device->getState ().strokeColor);
	canvas.device->drawLine ({0, 5}, {10, 5});
	EXPECT_EQ (kBlue, canvas.pixel (5, 5));
	EXPECT_EQ (0u, canvas.pixel (5, 7)); // width 1 again
}

TEST (DrawDevice, BadArgumentsNeverDisableTheContext)
{
	Canvas canvas;
	EXPECT_EQ (kInvalidArgument, canvas.device->setTransform ({0, 0, 0, 0, 0, 0}));
	EXPECT_EQ (kInvalidArgument, canvas.device->setTransform ({__builtin_nan (""), 0, 0, 1, 0, 0}));
	LineStyle zeros;
	zeros.dashCount = 3;
	canvas.device->setLineStyle (zeros);
	LineStyle tooMany;
	tooMany.dashCount = 99;
	for (double& d : tooMany.dashes)
		d = 1;
	canvas.device->setLineStyle (tooMany);
	EXPECT_EQ (12, cairo_get_dash_count (canvas.device->getNativeContext ()));
	canvas.device->restoreState (); // no matching save
	canvas.device->restoreState ();
	EXPECT_TRUE (canvas.cairoOk ());
	canvas.device->setFillColor (kRed);
	canvas.device->drawRect ({0, 0, 2, 2}, kDrawFill);
	EXPECT_EQ (kRed, canvas.pixel (1, 1));
}

TEST (DrawDevice, BatchesDrawOnlyTheirOwnKind)
{
	Canvas canvas;
	auto lines = IPtr<IFastLines>::adopt (canvas.device->createFastLines (2));
	auto rects = IPtr<IFastRects>::adopt (canvas.device->createFastRects (2));
	lines->addLine ({0, 0.5}, {10, 0.5});
	lines->addLine ({0, 4.5}, {10, 4.5});
	rects->addRect ({20, 20, 2, 2});
	EXPECT_EQ (kResultFalse, canvas.device->drawFastLines (rects.get ()));
	EXPECT_EQ (kResultFalse, canvas.device->drawFastRects (lines.get (), kDrawFill));
	EXPECT_EQ (0u, canvas.pixel (20, 20));
	EXPECT_EQ (kResultOk, canvas.device->drawFastLines (lines.get ()));
	EXPECT_EQ (kResultOk, canvas.device->drawFastRects (rects.get (), kDrawFill));
	EXPECT_EQ (kBlack, canvas.pixel (5, 0));
	EXPECT_EQ (kBlack, canvas.pixel (5, 4));
	EXPECT_EQ (kBlack, canvas.pixel (21, 21));
}

TEST (DrawDevice, BitmapsDrawUnscaledPartsAndScaledWholes)
{
	auto source = IPtr<QBitmap>::adopt (QBitmap::createBitmapOfSize (4, 4));
	{
		auto access = IPtr<IBitmapPixelAccessor>::adopt (source->createPixelAccess (kWritePremultiplied));
		for (uint32 y = 0; y < 4; y++)
			for (int x = 0; x < 4; x++)
				static_cast<uint32*> (access->getScanline (y))[x] = 0xFF000000 | (y << 20) | uint32 (x << 4);
	}
	Canvas canvas;
	EXPECT_EQ (kResultOk,
	           canvas.device->drawBitmap (static_cast<IBitmap*> (source.get ()), {1, 1, 2, 2}, {10, 10}, 1.0));
	EXPECT_EQ (0xFF100010u, canvas.pixel (10, 10));
	EXPECT_EQ (0xFF200020u, canvas.pixel (11, 11));
	EXPECT_EQ (0u, canvas.pixel (12, 12)); // only the part asked for
	EXPECT_EQ (0u, canvas.pixel (9, 9));

	EXPECT_EQ (kResultOk, canvas.device->drawImage (static_cast<IBitmap*> (source.get ()), {20, 20, 8, 8}, 0.5));
	EXPECT_EQ (0x80u, canvas.alpha (20, 20));
	EXPECT_EQ (0x80u, canvas.alpha (27, 27));
	EXPECT_EQ (0u, canvas.alpha (28, 28));

	EXPECT_EQ (kResultFalse, canvas.device->drawBitmap (nullptr, {0, 0, 1, 1}, {0, 0}, 1.0));
	auto path = IPtr<QuartzGraphicsPath>::adopt (new QuartzGraphicsPath);
	EXPECT_EQ (kResultFalse, canvas.device->drawImage (static_cast<IGraphicsPath*> (path.get ()), {0, 0, 1, 1}, 1.0));
}

TEST (DrawDevice, ShadowFallsAtTheOffset)
{
	Canvas canvas;
	canvas.device->setFillColor (kRed);
	canvas.device->setShadow (1, {4, 4}, kBlue, 0);
	canvas.device->drawRect ({5, 5, 5, 5}, kDrawFill);
	canvas.device->setShadow (0, {0, 0}, 0, 0);
	canvas.device->drawRect ({30, 30, 2, 2}, kDrawFill);
	EXPECT_EQ (kRed, canvas.pixel (9, 9));    // the rectangle over its shadow
	EXPECT_EQ (kBlue, canvas.pixel (12, 12)); // the shadow beside it
	EXPECT_EQ (0u, canvas.pixel (4, 4));
	EXPECT_EQ (0u, canvas.pixel (34, 34)); // switched off again

	Canvas blurred;
	blurred.device->setShadow (1, {0, 10}, kBlack, 6);
	blurred.device->drawRect ({10, 5, 10, 10}, kDrawFill);
	uint8 inside = blurred.alpha (15, 20), edge = blurred.alpha (15, 25), outside = blurred.alpha (15, 29);
	EXPECT_GT (inside, edge);
	EXPECT_GT (edge, outside);
	EXPECT_GT (edge, 0);
}

namespace
{

IPtr<IFontFace> dejaVu (double size, IPtr<CoreTextFontCollection>& fonts)
{
	fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	return IPtr<IFontFace>::adopt (fonts->findByName (u"DejaVu Sans")->createFont (0, size));
}

// The ink's bounding box in the canvas, as left, top, right, bottom
// (exclusive) in the four fields.
RectD inkBounds (Canvas& canvas)
{
	int left = 40, top = 40, right = -1, bottom = -1;
	for (int y = 0; y < 40; y++)
		for (int x = 0; x < 40; x++)
			if (canvas.alpha (x, y) > 64)
			{
				left = std::min (left, x);
				right = std::max (right, x + 1);
				top = std::min (top, y);
				bottom = std::max (bottom, y + 1);
			}
	return {double (left), double (top), double (right), double (bottom)};
}

} // namespace

TEST (DrawDevice, TextIsPlacedByTheAlignmentFlags)
{
	IPtr<CoreTextFontCollection> fonts;
	IPtr<IFontFace> font = dejaVu (20, fonts);
	FontMetrics m;
	font->getMetrics (m);
	double width = 0;
	font->measureString (u"HH", width);

	struct Case
	{
		int32 flags;
		double left, bottom; // where the ink of "HH" should start and end
	};
	const RectD box{2, 4, 36, 32};
	const double baselineCentred = box.top + (box.height - (m.ascent + m.descent + 0.5)) * 0.5 + m.ascent;
	const Case cases[] = {
	    {kAlignLeft | kAlignTop, box.left, box.top + m.ascent},
	    {kAlignRight | kAlignBottom, box.left + box.width - width - 0.5, box.top + box.height - m.descent},
	    {0, box.left + (box.width - width - 0.5) / 2, baselineCentred},
	};
	for (const Case& c : cases)
	{
		Canvas canvas;
		ASSERT_EQ (kResultOk, canvas.device->drawString (u"HH", box, font.get (), kBlue, c.flags));
		RectD ink = inkBounds (canvas);
		EXPECT_NEAR (c.left + 20 * 0.098, ink.left, 1.0) << c.flags; // H's left side bearing
		EXPECT_NEAR (c.bottom, ink.height, 1.0) << c.flags;          // H sits on the baseline
		EXPECT_NEAR (m.capHeight, ink.height - ink.top, 1.0) << c.flags;
	}
}

TEST (DrawDevice, StringNeedsAFontOfThisBackEnd)
{
	Canvas canvas;
	EXPECT_EQ (kResultFalse, canvas.device->drawString (u"x", {0, 0, 10, 10}, nullptr, kBlack, 0));
	auto path = IPtr<QuartzGraphicsPath>::adopt (new QuartzGraphicsPath);
	EXPECT_EQ (kResultFalse,
	           canvas.device->drawString (u"x", {0, 0, 10, 10}, static_cast<IGraphicsPath*> (path.get ()), kBlack, 0));
}

TEST (DrawDevice, SlantedItalicLeansRight)
{
	// Drawn both ways on the same face, so the test does not depend on the
	// italic faces a machine has.
	IPtr<CoreTextFontCollection> fonts;
	IPtr<IFontFace> upright = dejaVu (30, fonts);
	auto* description = static_cast<CoreTextFontDescription*> (upright->getDescription ());
	PangoFontDescription* native =
	    pango_font_description_copy (static_cast<CoreTextFont*> (upright.get ())->getNativeFont ());
	auto slanted = IPtr<CoreTextFont>::adopt (new CoreTextFont (description, native, 30, 2, true));
	auto topInk = [] (Canvas& c)
	{
		for (int x = 39; x >= 0; x--)
			if (c.alpha (x, 12) > 64)
				return x;
		return -1;
	};
	Canvas a, b;
	a.device->drawString (u"l", {5, 5, 30, 30}, upright.get (), kBlack, kAlignLeft | kAlignTop);
	b.device->drawString (u"l", {5, 5, 30, 30}, static_cast<IFontFace*> (slanted.get ()), kBlack,
	                      kAlignLeft | kAlignTop);
	EXPECT_GT (topInk (b), topInk (a) + 3);
}

namespace
{

// Pango's renderer drawing the text on a layout of its own in the canvas,
// blue on the box's bottom edge, with the font features given ("" for the
// font's own).
void pangoDraws (Canvas& canvas, const char16* text, PangoFontDescription* native, const RectD& box,
                 const char* features)
{
	cairo_t* cr = canvas.device->getNativeContext ();
	cairo_save (cr);
	cairo_set_antialias (cr, CAIRO_ANTIALIAS_DEFAULT);
	cairo_translate (cr, box.left, box.top + box.height);
	PangoContext* context = pango_font_map_create_context (pango_cairo_font_map_get_default ());
	applyTextOptions (context);
	pango_cairo_update_context (cr, context);
	PangoLayout* layout = pango_layout_new (context);
	pango_layout_set_single_paragraph_mode (layout, TRUE);
	pango_layout_set_font_description (layout, native);
	if (*features)
	{
		PangoAttrList* list = pango_attr_list_new ();
		pango_attr_list_insert (list, pango_attr_font_features_new (features));
		pango_layout_set_attributes (layout, list);
		pango_attr_list_unref (list);
	}
	std::string utf8;
	utf16ToUtf8 (text, utf8);
	pango_layout_set_text (layout, utf8.data (), int (utf8.size ()));
	cairo_set_source_rgba (cr, 0, 0, 1, 1);
	cairo_move_to (cr, 0, 0);
	pango_cairo_show_layout_line (cr, pango_layout_get_line_readonly (layout, 0));
	cairo_new_path (cr);
	cairo_restore (cr);
	g_object_unref (layout);
	g_object_unref (context);
}

int32 differentPixels (Canvas& a, Canvas& b)
{
	int32 different = 0;
	for (int y = 0; y < 40; y++)
		for (int x = 0; x < 40; x++)
			different += a.pixel (x, y) != b.pixel (x, y) ? 1 : 0;
	return different;
}

} // namespace

// A line drawn again goes from the glyphs kept with its layout straight to
// Cairo (or, where a run needs it, through Pango's renderer): the pixels
// are those of Pango's renderer drawing a layout of the same text and font
// at the same baseline, for one run, several scripts, right to left, a
// private-use character and an unassigned one (no font has a glyph for it:
// Pango's renderer draws its box, so that line keeps going through it).
TEST (DrawDevice, KeptGlyphsDrawWhatPangosRendererDraws)
{
	IPtr<CoreTextFontCollection> fonts;
	IPtr<IFontFace> font = dejaVu (13, fonts);
	PangoFontDescription* native = static_cast<CoreTextFont*> (font.get ())->getNativeFont ();
	const char16* texts[] = {u"Track 001_01", u"Take \u03A9\u03BC\u03AD\u03B3\u03B1 7", u"\u05E9\u05DC\u05D5\u05DD abc",
	                         u"box \uE000 here", u"no \u0378 glyph"};
	const RectD box{3, 4, 34, 26};
	for (const char16* text : texts)
	{
		Canvas ours;
		for (int32 pass = 0; pass < 2; pass++) // laid out, then drawn from the kept glyphs
		{
			ours.clear ();
			ASSERT_EQ (kResultOk, ours.device->drawString (text, box, font.get (), kBlue, kAlignLeft | kAlignBaseline));
		}
		// Pango's renderer on a layout of its own.
		Canvas theirs;
		pangoDraws (theirs, text, native, box, "calt=0");
		int32 inked = 0, different = 0;
		for (int y = 0; y < 40; y++)
			for (int x = 0; x < 40; x++)
			{
				inked += ours.alpha (x, y) ? 1 : 0;
				different += ours.pixel (x, y) != theirs.pixel (x, y) ? 1 : 0;
			}
		EXPECT_GT (inked, 20) << String (text).text8 ();
		EXPECT_EQ (different, 0) << String (text).text8 ();
	}
}

// Text shows the characters it holds: the skin's font (Inter) draws an "x"
// between digits as a multiplication sign by its contextual alternates, so
// a folder path "vd-63a9c9x4" read "vd-63a9c9×4". Drawn (laid out and from
// the kept glyphs) and measured, the text is that of a layout without them.
TEST (DrawDevice, TextShowsTheCharactersTyped)
{
	IPtr<CoreTextFontCollection> fonts = IPtr<CoreTextFontCollection>::adopt (new CoreTextFontCollection);
	IFontDescription* inter = fonts->findByName (u"Inter");
	if (!inter)
		inter = fonts->findByName (u"Inter Regular");
	if (!inter)
		GTEST_SKIP () << "the skin's font Inter is not installed";
	IPtr<IFontFace> font = IPtr<IFontFace>::adopt (inter->createFont (0, 20));
	PangoFontDescription* native = static_cast<CoreTextFont*> (font.get ())->getNativeFont ();
	const char16* text = u"9x4";
	const RectD box{2, 4, 36, 24};
	Canvas alternates, plain;
	pangoDraws (alternates, text, native, box, "");
	pangoDraws (plain, text, native, box, "calt=0");
	if (differentPixels (alternates, plain) == 0)
		GTEST_SKIP () << "this Inter has no multiplication sign among its alternates";
	Canvas ours;
	for (int32 pass = 0; pass < 2; pass++)
	{
		ours.clear ();
		ASSERT_EQ (kResultOk, ours.device->drawString (text, box, font.get (), kBlue, kAlignLeft | kAlignBaseline));
		EXPECT_EQ (differentPixels (ours, plain), 0) << "pass " << pass;
	}
	// Measured as drawn.
	PangoLayout* layout = pango_layout_new (getMeasuringContext ());
	pango_layout_set_font_description (layout, native);
	PangoAttrList* list = pango_attr_list_new ();
	pango_attr_list_insert (list, pango_attr_font_features_new ("calt=0"));
	pango_layout_set_attributes (layout, list);
	pango_attr_list_unref (list);
	pango_layout_set_text (layout, "9x4", -1);
	PangoRectangle logical;
	pango_layout_get_extents (layout, nullptr, &logical);
	g_object_unref (layout);
	double width = 0;
	ASSERT_EQ (kResultOk, font->measureString (text, width));
	EXPECT_DOUBLE_EQ (width, double (logical.width) / PANGO_SCALE);
}

// Upright text goes straight onto the context as it is: after it, the
// device's anti-aliasing and transform are those set before, and the next
// fill paints in its own colour.
TEST (DrawDevice, TextLeavesTheContextAsItWas)
{
	IPtr<CoreTextFontCollection> fonts;
	IPtr<IFontFace> font = dejaVu (13, fonts);
	Canvas canvas;
	cairo_t* cr = canvas.device->getNativeContext ();
	canvas.device->setAntialias (0);
	cairo_matrix_t before, after;
	cairo_get_matrix (cr, &before);
	for (int32 pass = 0; pass < 2; pass++) // laid out, then drawn from the kept glyphs
		ASSERT_EQ (kResultOk, canvas.device->drawString (u"Cue 12", {3.5, 2, 30, 20}, font.get (), kBlue,
		                                                kAlignLeft | kAlignBaseline));
	EXPECT_EQ (CAIRO_ANTIALIAS_NONE, cairo_get_antialias (cr));
	cairo_get_matrix (cr, &after);
	EXPECT_EQ (0, std::memcmp (&before, &after, sizeof (before)));
	canvas.device->setFillColor (kBlack);
	canvas.device->drawRect ({0, 30, 40, 10}, kDrawFill);
	EXPECT_EQ (0xFF000000u, canvas.pixel (20, 35));
	EXPECT_GT (canvas.alpha (6, 18), 0) << "the text was drawn";
}

TEST (DrawDevice, BatchedColumnsPaintWhatTheirStrokePaints)
{
	// A grid's columns at several spacings (zooms), in the two colours of a
	// grid's levels and a translucent one over lines that meet, drawn by the
	// batch and by stroking the snapped lines directly: the same pixels at
	// one device pixel a unit, an offset, a scaled window and a scale that
	// puts edges between pixels, unclipped, clipped to whole pixels and
	// clipped between them.
	constexpr int kW = 120, kH = 30;
	struct Base
	{
		double scale, dx, dy;
	};
	const Base bases[] = {{1, 0, 0}, {1, 3, 7}, {2, 0, 0}, {2, 5, 1}, {1.5, 0, 0}, {3, 0.5, 0}};
	const Color colours[] = {0xFFC8C8C8, 0xFFB4B4B4, 0x80FF0000};
	const double spacings[] = {6, 13.25, 50.5};
	const RectD clips[] = {{}, {7, 4, 60, 17}, {7.5, 4.25, 60, 17}};
	for (const Base& base : bases)
		for (double width : {1.0, 2.0, 3.0})
			for (int cap : {0, 2})
				for (const RectD& clip : clips)
			{
				auto draw = [&] (bool batched)
				{
					cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kW, kH);
					cairo_t* c = cairo_create (surface);
					cairo_translate (c, base.dx, base.dy);
					cairo_scale (c, base.scale, base.scale);
					{
						auto device = IPtr<QDrawDevice>::adopt (new QDrawDevice (c));
						EXPECT_TRUE (device->initialize ());
						device->setLineWidth (width);
						LineStyle style;
						style.cap = cap;
						device->setLineStyle (style);
						if (clip.width > 0)
							device->setClipRect (clip);
						for (int k = 0; k < 3; k++)
						{
							device->setStrokeColor (colours[k]);
							std::vector<std::pair<PointD, PointD>> lines;
							for (double x = 0.3 + k; x < kW / base.scale; x += spacings[k])
								lines.push_back ({{x, 2.4 + k}, {x, kH - 3.6}});
							if (k == 2)
								lines.push_back ({{lines[0].first.x, 0}, {lines[0].first.x, 10}}); // meets the first
							if (batched)
							{
								auto batch = IPtr<IFastLines>::adopt (device->createFastLines (int32 (lines.size ())));
								for (auto& line : lines)
									batch->addLine (line.first, line.second);
								EXPECT_EQ (kResultOk, device->drawFastLines (batch.get ()));
								continue;
							}
							cairo_t* n = device->getNativeContext ();
							cairo_new_path (n);
							for (auto& line : lines)
							{
								PointD s, e;
								snapLine (line.first, line.second, width, false, s, e);
								cairo_move_to (n, s.x, s.y);
								cairo_line_to (n, e.x, e.y);
							}
							cairo_set_source_rgba (n, ((colours[k] >> 16) & 0xFF) / 255.0,
							                       ((colours[k] >> 8) & 0xFF) / 255.0, (colours[k] & 0xFF) / 255.0,
							                       (colours[k] >> 24) / 255.0);
							cairo_stroke (n);
						}
					}
					cairo_destroy (c);
					cairo_surface_flush (surface);
					const unsigned char* data = cairo_image_surface_get_data (surface);
					std::vector<unsigned char> pixels (data, data + cairo_image_surface_get_stride (surface) * kH);
					cairo_surface_destroy (surface);
					return pixels;
				};
				const std::vector<unsigned char> batched = draw (true), stroked = draw (false);
				EXPECT_TRUE (batched == stroked) << "scale " << base.scale << " offset " << base.dx << ","
				                                 << base.dy << " width " << width << " cap " << cap
				                                 << " clip " << clip.left;
				EXPECT_NE (std::count (batched.begin (), batched.end (), 0), std::ptrdiff_t (batched.size ()));
			}
}
