// The time edit controller and the ruler against what an editor would write
// without them.
//
// Zoom and scroll: an editor of 64 time views (1000 x 20 pixels each, in
// one scroll view bound to the controller) takes a zoom step in and out and
// a page scroll right and back; the controller changes its one scale (every
// view hears it) and the window's area is drawn once, as the collected
// redraw paints it. Peer: 64 views with a scale each, as an editor without
// a controller keeps them: each view's scale is set and the view redrawn on
// its own, for the zoom steps and the scrolls alike. Ratio: the
// controller's time over the peer's (goal: at most 1).
//
// Ruler: the ruler's ticks and labels on a 4,000 x 20 pixel offscreen at
// ten zooms (the scale finds the steps and levels, formats each label and
// draws through the port's line batches and text) against the same ticks
// handed to Cairo directly, a stroke per level colour, and the same label
// texts, made beforehand, drawn at the same points through one Pango layout
// in the same font, as the back end draws text. Ratio: the ruler's time
// over Cairo's (goal: at most 1.5).
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "timezooms.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeedit/ptimeview.h"

#include "core/fstring.h"
#include "core/iptr.h"
#include "core/textcodec.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "values/uscrollvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int kViews = 64;
constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 20;
constexpr double kEditorLength = 3600.;

/** The area of a window: an offscreen of the views' size holding one
 * scroll view of the views' column. */
struct EditorArea
{
	IPtr<UBitmap> bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kViewWidth, kViews * kViewHeight), 0));
	IPtr<UOffscreen> device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	IPtr<UView> root = IPtr<UView>::adopt (new UView (URect (0, 0, kViewWidth, kViews * kViewHeight)));
	UView* column = new UView (URect (0, 0, kViewWidth, kViews * kViewHeight));
	UScrollView* scroller = nullptr;
	std::vector<PTimeView*> views;

	EditorArea ()
	{
		root->setDrawDevice (device.get ());
		for (int i = 0; i < kViews; i++)
		{
			auto* view = new PTimeView (URect (0, i * kViewHeight, kViewWidth, (i + 1) * kViewHeight));
			column->addView (view);
			views.push_back (view);
		}
		// Transparent, as the time views' scroll views of an editor are.
		scroller = new UScrollView (URect (0, 0, kViewWidth, kViews * kViewHeight), UScrollView::kTransparent, column, 0);
		root->addView (scroller);
	}
	~EditorArea () { root->setDrawDevice (nullptr); }
	void paint () { root->paint (URect (0, 0, kViewWidth, kViews * kViewHeight)); }
};

void BM_ControllerZoomAndScroll64Views (benchmark::State& state)
{
	EditorArea area;
	auto editor = IPtr<PTimeEditController>::adopt (new PTimeEditController);
	auto unit = IPtr<PEditUnitController>::adopt (new PEditUnitController);
	editor->getTimeScale ()->setEnd (TTime (secondsDomain, kEditorLength));
	editor->addUnitController (unit.get ());
	area.scroller->setHorizontalValue (editor->getHorizontalScrollValue ());
	for (PTimeView* view : area.views)
		unit->addView (view);
	UScrollValue* scroll = editor->getHorizontalScrollValue ();
	for (auto _ : state)
	{
		for (bool in : {true, false})
		{
			editor->zoomStep (in);
			area.paint ();
		}
		for (int32 page : {kViewWidth, -kViewWidth})
		{
			scroll->setValue (scroll->getValue () + page);
			area.paint ();
		}
	}
	for (PTimeView* view : area.views)
		unit->removeView (view);
	state.SetItemsProcessed (state.iterations () * 4);
}
BENCHMARK (BM_ControllerZoomAndScroll64Views);

void BM_EachViewItsScale64Views (benchmark::State& state)
{
	EditorArea area;
	std::vector<IPtr<PTimeScale>> scales;
	for (PTimeView* view : area.views)
	{
		auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
		scale->setEnd (TTime (secondsDomain, kEditorLength));
		view->setTimeScale (scale.get ());
		scales.push_back (scale);
	}
	double zoom = scales[0]->getUnitsPerPixel ();
	int32 offset = 0;
	auto redrawEach = [&] {
		for (size_t i = 0; i < area.views.size (); i++)
		{
			scales[i]->setUnitsPerPixel (zoom);
			scales[i]->setPixelOffset (-offset);
			area.views[i]->paint (URect (0, 0, kViewWidth, kViewHeight));
		}
	};
	for (auto _ : state)
	{
		for (double factor : {PTimeEditController::kZoomInFactor, 1. / PTimeEditController::kZoomInFactor})
		{
			zoom *= factor;
			redrawEach ();
		}
		for (int32 page : {kViewWidth, -kViewWidth})
		{
			offset += page;
			redrawEach ();
		}
	}
	for (PTimeView* view : area.views)
		view->setTimeScale (nullptr);
	state.SetItemsProcessed (state.iterations () * 4);
}
BENCHMARK (BM_EachViewItsScale64Views);

constexpr int kRulerWidth = 4000;
constexpr int kRulerHeight = 20;


/** Keeps what the ruler draws: each label's text and point. */
struct RulerLabelCopy : IStringDrawer
{
	struct Label
	{
		std::string text;
		int32 x, y;
	};
	std::vector<Label> labels;
	void drawString (UDrawPort&, const char16* text, const UPoint& where) override
	{
		String wide (text);
		wide.toMultiByte (kCodePageUTF8);
		labels.push_back ({wide.text8 () ? wide.text8 () : "", where.x + 2, where.y});
	}
};

void BM_RulerTicksAndLabels (benchmark::State& state)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kRulerWidth, kRulerHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	auto ruler = IPtr<PTimeScaleView>::adopt (new PTimeScaleView (URect (0, 0, kRulerWidth, kRulerHeight)));
	ruler->setDrawDevice (device.get ());
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, 36000.));
	ruler->setTimeScale (scale.get ());
	const std::vector<double> zooms = benchTimeZooms ();
	const URect labels (0, 0, kRulerWidth, kRulerHeight - 1);
	const URect area (0, 0, kRulerWidth, kRulerHeight);
	const UColor text (0xFFFFFFFFu);
	for (auto _ : state)
		for (double zoom : zooms)
		{
			scale->setUnitsPerPixel (zoom);
			UDrawPort port (ruler.get ());
			scale->drawLabels (port, labels, area, text, ruler->getTickPalette (), true, 0, *ruler);
		}
	ruler->setTimeScale (nullptr);
	ruler->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * int64 (zooms.size ()));
}
BENCHMARK (BM_RulerTicksAndLabels);

void BM_CairoTicksAndText (benchmark::State& state)
{
	// What the ruler draws, found once per zoom: ticks (x, level) and labels.
	struct Tick
	{
		int32 x, level;
	};
	struct Zoom
	{
		std::vector<Tick> ticks;
		std::vector<RulerLabelCopy::Label> labels;
	};
	std::vector<Zoom> drawn;
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setEnd (TTime (secondsDomain, 36000.));
	{
		auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kRulerWidth, kRulerHeight), 0));
		auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
		auto view = IPtr<UView>::adopt (new UView (URect (0, 0, kRulerWidth, kRulerHeight)));
		view->setDrawDevice (device.get ());
		for (double zoom : benchTimeZooms ())
		{
			scale->setUnitsPerPixel (zoom);
			Zoom z;
			RulerLabelCopy copy;
			{
				UDrawPort port (view.get ());
				scale->drawLabels (port, URect (0, 0, kRulerWidth, kRulerHeight - 1),
				                   URect (0, 0, kRulerWidth, kRulerHeight), UColor (0xFFFFFFFFu), nullptr, false, 0,
				                   copy);
			}
			z.labels = copy.labels;
			int32 last = -10000;
			for (int32 i = 0;; i++)
			{
				int32 x = 0, level = 0;
				scale->getGridLine (i, x, level);
				if (x >= kRulerWidth)
					break;
				if (x > last + 5)
				{
					z.ticks.push_back ({x, level});
					last = x;
				}
			}
			drawn.push_back (z);
		}
		view->setDrawDevice (nullptr);
	}
	const int32 h = kRulerHeight - 1;
	const int32 heights[4] = {h / 16, h / 8 - 1, h / 4 - 2, h / 2 - 4};
	const UColor* colours = PTimeScale::getColorSet (3);
	UScheme* scheme = UScheme::getCurrent () ? UScheme::getCurrent () : UScheme::getDefault ();
	const UFont font = scheme ? scheme->getFont (2) : UFont ();
	String face (font.getFaceName ());
	face.toMultiByte (kCodePageUTF8);
	PangoFontDescription* description = pango_font_description_new ();
	pango_font_description_set_family (description, face.text8 () && *face.text8 () ? face.text8 () : "Sans");
	pango_font_description_set_absolute_size (description, std::max (1, font.getSize ()) * PANGO_SCALE);

	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kRulerWidth, kRulerHeight);
	cairo_t* c = cairo_create (surface);
	PangoContext* context = pango_font_map_create_context (pango_cairo_font_map_get_default ());
	PangoLayout* layout = pango_layout_new (context);
	pango_layout_set_single_paragraph_mode (layout, TRUE);
	pango_layout_set_font_description (layout, description);
	cairo_set_line_width (c, 1);
	for (auto _ : state)
		for (const Zoom& zoom : drawn)
		{
			cairo_save (c);
			cairo_rectangle (c, 0, 0, kRulerWidth, kRulerHeight);
			cairo_clip (c);
			cairo_set_antialias (c, CAIRO_ANTIALIAS_NONE);
			for (int32 level = 0; level <= 3; level++)
			{
				const uint32 argb = colours[level].getARGB ();
				cairo_set_source_rgba (c, ((argb >> 16) & 0xFF) / 255., ((argb >> 8) & 0xFF) / 255.,
				                       (argb & 0xFF) / 255., (argb >> 24) / 255.);
				bool any = false;
				for (const Tick& tick : zoom.ticks)
					if (tick.level == level)
					{
						cairo_move_to (c, tick.x + 0.5, 0.5);
						cairo_line_to (c, tick.x + 0.5, heights[level] + 0.5);
						any = true;
					}
				if (any)
					cairo_stroke (c);
			}
			cairo_set_antialias (c, CAIRO_ANTIALIAS_DEFAULT);
			cairo_set_source_rgba (c, 1., 1., 1., 1.);
			pango_cairo_update_context (c, context);
			for (const RulerLabelCopy::Label& label : zoom.labels)
			{
				pango_layout_set_text (layout, label.text.data (), int (label.text.size ()));
				cairo_move_to (c, label.x, label.y);
				pango_cairo_show_layout_line (c, pango_layout_get_line_readonly (layout, 0));
			}
			cairo_new_path (c);
			cairo_restore (c);
		}
	g_object_unref (layout);
	g_object_unref (context);
	pango_font_description_free (description);
	cairo_destroy (c);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * int64 (drawn.size ()));
}
BENCHMARK (BM_CairoTicksAndText);

} // namespace
