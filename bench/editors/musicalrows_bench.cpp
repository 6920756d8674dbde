// The marker and signature rows of the project window over 1,000 bars (a
// signature change every 10 bars, a marker every 4 bars and a cycle marker
// every 40) drawn by the track area at five zooms onto a 1,600 x 64
// offscreen, against the same flags, pennants, lines and labels handed to
// Cairo directly on a surface of that size: every shape the rows draw (a
// pennant's staff line, a cycle marker's frame and its two edge lines) and
// the bar numbers the signature row picks (a number where the last one's
// text and 8 pixels end). Ratio: the area's time over Cairo's, zoom by zoom.
#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/pmarkertrackview.h"
#include "editors/tracklist/psignaturetrackview.h"
#include "editors/tracklist/ptracklist.h"
#include "model/context/meditcontext.h"
#include "model/data/maccessor.h"
#include "model/root/mroot.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/msignaturetrack.h"
#include "model/tempo/mtempotrack.h"
#include "model/tracks/mtracklist.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kBars = 1000;
constexpr int kWidth = 1600;
constexpr int kRowHeight = 32;
// Seconds per pixel: all 1,000 bars (2,000 s) over the width, then closer.
constexpr double kZooms[] = {2000. / kWidth, 500. / kWidth, 100. / kWidth, 20. / kWidth, 4. / kWidth};

struct RowsProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	MSignatureTrackEvent* signatures = nullptr;
	MMarkerTrackEvent* markers = nullptr;
	IPtr<PTrackList> list;
	IPtr<MEditContext> context;
	IPtr<PTrackViewList> area;
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);

	RowsProject ()
	{
		root->activate ();
		SignatureTrackEditUnitFactory::registerComponent ();
		MarkerTrackEditUnitFactory::registerComponent ();
		signatures = FCast<MSignatureTrackEvent> (root->getSignatureTrack ());
		markers = FCast<MMarkerTrackEvent> (root->getMarkerTrack ());
		{
			IPtr<MAccessor> writer = IPtr<MAccessor>::adopt (signatures->getChildNode ()->newAccessor (MAccessor::kWrite));
			for (int bar = 10; bar < kBars; bar += 10)
				writer->insert (new MTimeSignatureEvent (bar, bar % 20 ? int16 (3) : int16 (4), 4));
		}
		root->applyPendingUpdates ();
		auto* tempo = FCast<MTempoTrackEvent> (root->getTempoTrack ());
		for (int bar = 0; bar < kBars; bar += 4)
		{
			const double at = tempo->ticksToSeconds (signatures->barToTicks (bar, 0, 0.));
			if (bar % 40 == 0)
				markers->getChildNode ()->insertChild (new MRangeMarkerEvent (at, 8., u"Verse", bar / 40 + 1));
			else
				markers->getChildNode ()->insertChild (new MMarkerEvent (at, u"Cue", bar / 4 + 1));
		}
		signatures->addRef ();
		markers->addRef ();
		root->getTrackList ()->insertChild (signatures);
		if (markers->getParentNode () != root->getTrackList ())
			root->getTrackList ()->insertChild (markers);
		root->applyPendingUpdates ();
		list = adoptPtr (new PTrackList (root.get (), -1));
		context = IPtr<MEditContext>::adopt (root->createEditContext (signatures, true));
		area = adoptPtr (new PTrackViewList (list.get (), context.get ()));
		scale->setEnd (TTime (secondsDomain, 2100.));
		area->setTimeScale (scale.get ());
		list->relayout ();
		area->setFrame (URect (0, 0, kWidth, 2 * kRowHeight), false);
	}
	~RowsProject ()
	{
		area = nullptr;
		list = nullptr;
		root->deactivate ();
	}
};

void BM_MusicalRowsDraw (benchmark::State& state)
{
	RowsProject project;
	project.scale->setUnitsPerPixel (kZooms[state.range (0)]);
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kWidth, 2 * kRowHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	project.area->setDrawDevice (device.get ());
	const URect all (0, 0, kWidth, 2 * kRowHeight);
	project.area->draw (all); // caches warmed, as Cairo's glyphs are below
	for (auto _ : state)
		project.area->draw (all);
	project.area->setDrawDevice (nullptr);
}
BENCHMARK (BM_MusicalRowsDraw)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

// The same shapes straight onto Cairo: a flag, a line and "n/d" per
// signature change in view, a pennant, a line and the name per marker (a
// title bar for cycle markers) and the bar numbers at least 28 pixels apart.
void BM_MusicalRowsCairo (benchmark::State& state)
{
	RowsProject project;
	const double perPixel = kZooms[state.range (0)];
	auto* tempo = FCast<MTempoTrackEvent> (project.root->getTempoTrack ());
	auto xOf = [&] (double seconds) { return seconds / perPixel; };
	struct Flag
	{
		double x;
		std::string text;
	};
	std::vector<Flag> flags, pennants, cycles;
	std::vector<double> cycleEnds;
	std::vector<std::pair<double, std::string>> numbers;
	MSignatureTrackNode* node = project.signatures->getSignatureNode ();
	for (int32 i = 0; i < node->countChildren (); i++)
	{
		MTimeSignatureEvent* s = node->signatureAt (i);
		char text[16];
		std::snprintf (text, sizeof (text), "%d/%d", s->getNumerator (), s->getDenominator ());
		flags.push_back ({xOf (tempo->ticksToSeconds (project.signatures->barToTicks (s->getBar (), 0, 0.))), text});
	}
	for (int32 i = 0; i < project.markers->countMarkers (); i++)
	{
		MMarkerEvent* m = project.markers->markerAt (i);
		// The label the row shows: the marker's number, then its name.
		std::u16string name (m->getNodeName ());
		Flag f {xOf (m->getStart ()), std::to_string (m->getId ()) + ": " + std::string (name.begin (), name.end ())};
		if (m->isZeroLength ())
			pennants.push_back (f);
		else
		{
			cycles.push_back (f);
			cycleEnds.push_back (xOf (m->getStart () + m->getLength ()));
		}
	}
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, 2 * kRowHeight);
	{
		cairo_t* cr = cairo_create (surface);
		cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size (cr, 10.);
		double lastRight = -1e9;
		for (int bar = 0; bar < kBars; bar++)
		{
			const double x = xOf (tempo->ticksToSeconds (project.signatures->barToTicks (bar, 0, 0.)));
			if (x > kWidth)
				break;
			if (x < lastRight)
				continue;
			numbers.emplace_back (x, std::to_string (bar + 1));
			cairo_text_extents_t extents;
			cairo_text_extents (cr, numbers.back ().second.c_str (), &extents);
			lastRight = x + extents.x_advance + 8;
		}
		cairo_destroy (cr);
	}
	auto draw = [&] () {
		cairo_t* cr = cairo_create (surface);
		cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size (cr, 10.);
		cairo_set_line_width (cr, 1.);
		cairo_set_source_rgb (cr, 0.09, 0.1, 0.12);
		cairo_paint (cr);
		for (size_t i = 0; i < cycles.size (); i++)
			if (cycles[i].x <= kWidth && cycleEnds[i] >= 0)
			{
				const double left = cycles[i].x, right = cycleEnds[i];
				cairo_set_source_rgb (cr, 0.3, 0.5, 0.7);
				cairo_rectangle (cr, left, 1, right - left + 1, 15);
				cairo_fill (cr);
				cairo_set_source_rgb (cr, 0.2, 0.35, 0.5);
				cairo_rectangle (cr, left + 0.5, 1.5, right - left, 14);
				cairo_move_to (cr, left + 0.5, 1);
				cairo_line_to (cr, left + 0.5, 29);
				cairo_move_to (cr, right + 0.5, 1);
				cairo_line_to (cr, right + 0.5, 29);
				cairo_stroke (cr);
				cairo_set_source_rgb (cr, 1, 1, 1);
				cairo_move_to (cr, left + 3, 12);
				cairo_show_text (cr, cycles[i].text.c_str ());
			}
		for (const Flag& p : pennants)
			if (p.x <= kWidth && p.x + 60 >= 0)
			{
				cairo_text_extents_t extents;
				cairo_text_extents (cr, p.text.c_str (), &extents);
				cairo_set_source_rgb (cr, 0.3, 0.5, 0.7);
				cairo_move_to (cr, p.x, 16);
				cairo_line_to (cr, p.x + extents.width + 20, 16);
				cairo_line_to (cr, p.x + extents.width + 14, 30);
				cairo_line_to (cr, p.x, 30);
				cairo_close_path (cr);
				cairo_fill_preserve (cr);
				cairo_stroke (cr);
				cairo_move_to (cr, p.x + 0.5, 3);
				cairo_line_to (cr, p.x + 0.5, 30);
				cairo_stroke (cr);
				cairo_set_source_rgb (cr, 1, 1, 1);
				cairo_move_to (cr, p.x + 3, 27);
				cairo_show_text (cr, p.text.c_str ());
			}
		for (const Flag& f : flags)
			if (f.x <= kWidth && f.x + 60 >= 0)
			{
				cairo_text_extents_t extents;
				cairo_text_extents (cr, f.text.c_str (), &extents);
				const double top = kRowHeight + 1;
				cairo_set_source_rgb (cr, 0.3, 0.5, 0.7);
				cairo_move_to (cr, f.x, top);
				cairo_line_to (cr, f.x, top + 18);
				cairo_line_to (cr, f.x + extents.width + 3, top + 18);
				cairo_line_to (cr, f.x + extents.width + 21, top);
				cairo_close_path (cr);
				cairo_fill_preserve (cr);
				cairo_stroke (cr);
				cairo_move_to (cr, f.x + 0.5, top + 1);
				cairo_line_to (cr, f.x + 0.5, 2 * kRowHeight - 2);
				cairo_stroke (cr);
				cairo_set_source_rgb (cr, 1, 1, 1);
				cairo_move_to (cr, f.x + 3, top + 14);
				cairo_show_text (cr, f.text.c_str ());
			}
		cairo_set_source_rgb (cr, 0.54, 0.59, 0.64);
		for (const auto& [x, text] : numbers)
		{
			cairo_move_to (cr, x + 2, 2 * kRowHeight - 3);
			cairo_show_text (cr, text.c_str ());
		}
		cairo_destroy (cr);
		cairo_surface_flush (surface);
	};
	draw ();
	for (auto _ : state)
		draw ();
	cairo_surface_destroy (surface);
}
BENCHMARK (BM_MusicalRowsCairo)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

} // namespace
