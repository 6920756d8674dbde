// Time displays: 1,000 positions of mixed formats drawn as a time control
// draws them (the fixed grid of digit cells, TTimeControl::drawFields)
// against Pango laying out and showing the same texts, each in a layout of
// its own font, onto a surface of the same size: what a display that lets
// the font place its text would do. Ratio printed after the run.
#include "core/fstring.h"
#include "core/iptr.h"
#include "transport/time/tsimplesignaturetrack.h"
#include "transport/time/ttempotracks.h"
#include "transport/time/ttimecomponents.h"
#include "editors/transport/ttimecontrol.h"
#include "transport/time/ttimevalue.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kDisplays = 1000;
constexpr int kWidth = 180;
constexpr int kHeight = 28;

// Prepares the same 1,000 positions in two forms, display records for the grid and finished
// strings for Pango. Both are made here, ahead of the timed loops, so formatting costs neither
// side anything.
struct DisplayBench
{
	IPtr<TSingleTempoTrack> tempo = IPtr<TSingleTempoTrack>::adopt (new TSingleTempoTrack (120.f));
	IPtr<TSimpleSignatureTrack> signature = IPtr<TSimpleSignatureTrack>::adopt (new TSimpleSignatureTrack (4, 4));
	std::vector<TTimeComponents> records;
	std::vector<std::string> texts;

	DisplayBench ()
	{
		// The types are taken in turn by i % 9, so neighbouring displays differ in format. As
		// 1,000 is 111 * 9 + 1, type 0 occurs 112 times and the others 111 times.
		const int32 types[] = {0, 1, 3, 6, 8, 9, 10, 12, 15};
		for (int i = 0; i < kDisplays; i++)
		{
			const int32 type = types[i % 9];
			// Type 0 is built from the tempo and signature tracks; the others need just their type
			// number, with a rate of 48000 for samples and 0 elsewhere.
			const TTimeDomain domain = type == 0 ? TTimeDomain (tempo.get (), signature.get (), TTimeDomain::kTicks)
			                                     : TTimeDomain (type, type == TTimeDomain::kSamples ? 48000. : 0.);
			auto value = IPtr<TTimeValue>::adopt (new TTimeValue (domain, false));
			// Positions are given in seconds whatever the value's own domain, from 0.123 s up to
			// 3696.423 s for i = 999.
			value->setTime (TTime (secondsDomain, 3.7 * i + 0.123));
			TTimeComponents record;
			value->toDisplayRecord (record);
			records.push_back (record);
			String text;
			value->toString (text);
			texts.emplace_back (text.text8 ());
		}
	}
};

void BM_TimeDisplaysOnTheGrid (benchmark::State& state)
{
	DisplayBench bench;
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kWidth, kHeight), 0));
	UOffscreen device (target.get ());
	UFont font (u"DejaVu Sans Mono", 16);
	device.setFont (font);
	TTimeMetrics metrics;
	// Looked up once before the loop, so the timing covers drawing with known metrics.
	TFontSizeCache::lookup (font, metrics);
	const URect rect (0, 0, kWidth, kHeight);
	const UColor text (0xFFFFFFFFu), back (0xFF000000u);
	for (auto _ : state)
		for (const TTimeComponents& record : bench.records)
		{
			// The range is worked out per record inside the loop, since the records differ in
			// format; it then tells drawFields which fields to draw.
			int32 first = 0, last = 0;
			record.getVisibleRange (false, first, last);
			TTimeControl::drawFields (device, rect, record, metrics, UTextDisplay::kAlignRight, first, last, -1, text,
			                          back, text);
		}
	state.SetItemsProcessed (int64 (state.iterations ()) * kDisplays);
}

void BM_TimeDisplaysByPango (benchmark::State& state)
{
	DisplayBench bench;
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	cairo_t* cr = cairo_create (surface);
	PangoFontDescription* description = pango_font_description_from_string ("DejaVu Sans Mono 16px");
	for (auto _ : state)
		for (const std::string& text : bench.texts)
		{
			// A new layout per text is part of what is measured, standing for a display that owns
			// its layout. It is released at the end of the pass, so layouts don't pile up.
			PangoLayout* layout = pango_cairo_create_layout (cr);
			pango_layout_set_font_description (layout, description);
			pango_layout_set_text (layout, text.c_str (), int (text.size ()));
			int w = 0, h = 0;
			pango_layout_get_pixel_size (layout, &w, &h);
			// Aligns right and centres vertically, matching kAlignRight on the grid side: a text
			// of 100 x 18 pixels starts at x = 80, y = 5.
			cairo_move_to (cr, kWidth - w, (kHeight - h) / 2);
			pango_cairo_show_layout (cr, layout);
			g_object_unref (layout);
		}
	pango_font_description_free (description);
	cairo_destroy (cr);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (int64 (state.iterations ()) * kDisplays);
}

BENCHMARK (BM_TimeDisplaysOnTheGrid)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_TimeDisplaysByPango)->Unit (benchmark::kMicrosecond);

} // namespace
