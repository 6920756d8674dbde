// The event time view against what an editor would write without it.
//
// Drawing: 10,000 events (100 tracks of 100 takes, each with its name, the
// locked ones with a state bitmap where the skin has one) drawn by an event
// time view through its event image and the live edition's scheme onto a
// 4,000 x 2,400 offscreen, against the same background, frame and inner
// fill rectangles, the same translucent name bands and the same names at
// the same places handed to Cairo directly on a surface of the same size.
// Ratio: the view's time over Cairo's.
//
// Finding: the event under each of 100,000 points spread over the view
// (the view's own hit test, plain and layered) against a binary search over
// every row's sorted starts (the row from y, then the last start at or
// before the point's time, then its end). Ratio: the view's time over the
// binary search's.
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/meventimagescheme.h"
#include "editors/timeviews/mtimeview.h"
#include "editors/timeviews/pveloraeventimagescheme.h"

#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "model/context/meditcontext.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

DEFINE_FCLASS (MTestNote, &MEvent::metaClass, 0);
DEFINE_FCLASS (MTestPart, &MPartEvent::metaClass, 0);
DEFINE_FCLASS (MTestTrack, &MPartEvent::metaClass, 0);

namespace
{

constexpr int kTracks = 100;
constexpr int kTakes = 100;
constexpr int kRow = 24;
constexpr double kPixelsPerSecond = 40.;
constexpr int kWidth = int (kTakes * kPixelsPerSecond);
constexpr int kHeight = kTracks * kRow;
constexpr int kPoints = 100000;

/** Take j of a track starts at j seconds and lasts 0.8 s. */
double takeStart (int take)
{
	return take;
}
constexpr double kTakeLength = 0.8;

/** One row per track context, at 40 pixels a second. */
class BenchRowsView : public MTimeView
{
public:
	explicit BenchRowsView (PTimeScale* scale) : MTimeView (URect (0, 0, kWidth, kHeight))
	{
		setTimeScale (scale);
		setEventImage (new MEventImage (this));
	}
	~BenchRowsView () override { setTimeScale (nullptr); }

	std::vector<MEditContext*> rows;

	int32 countViewContexts () const override { return int32 (rows.size ()); }
	MEditContext* getViewContextAt (int32 index) const override { return rows[size_t (index)]; }
	bool getEventRect (MEvent* event, MContext* context, URect& out) override
	{
		const int32 row = rowOf (context);
		if (row < 0)
			return false;
		const auto left = int32 (context->getGlobalStart (event) * kPixelsPerSecond);
		const auto right = int32 (context->getGlobalEnd (event) * kPixelsPerSecond);
		out = URect (left, row * kRow + 1, right, row * kRow + kRow - 1);
		return true;
	}
	bool getViewContextRect (int32 index, URect& out) const override
	{
		out = URect (0, index * kRow, kWidth, index * kRow + kRow);
		return true;
	}
	/** The rows never move. */
	uint64 getViewLayoutRevision () const override { return 1; }
	int32 rowOf (MContext* context) const
	{
		// The contexts were made in row order: their index is their row.
		const auto found = std::find (rows.begin (), rows.end (), context);
		return found == rows.end () ? -1 : int32 (found - rows.begin ());
	}
};

struct BenchProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<IPtr<MEditContext>> contexts;
	IPtr<PTimeScale> scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	IPtr<BenchRowsView> view;

	BenchProject ()
	{
		root->setLength (kTakes + 10.);
		for (int t = 0; t < kTracks; t++)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (u"Track"));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			for (int j = 0; j < kTakes; j++)
			{
				char name[32];
				std::snprintf (name, sizeof (name), "Track %03d_%02d", t + 1, j + 1);
				const String text (name);
				auto content = IPtr<MPartNode>::adopt (new MPartNode (text.text16 ()));
				auto* take = new MTestPart (takeStart (j), kTakeLength, content.get ());
				take->setNodeName (text.text16 ());
				// Every seventh take locked: a state bitmap where the skin
				// has one.
				if (j % 7 == 0)
					take->setEditLock (4);
				track->getChildNode ()->insertChild (take);
			}
			contexts.push_back (IPtr<MEditContext>::adopt (root->createEditContext (track, false)));
		}
		scale->setEnd (TTime (secondsDomain, kTakes + 10.));
		scale->setUnitsPerPixel (1. / kPixelsPerSecond);
		view = IPtr<BenchRowsView>::adopt (new BenchRowsView (scale.get ()));
		for (auto& context : contexts)
		{
			view->addContext (context.get ());
			view->rows.push_back (context.get ());
		}
		setEventImageScheme (new PVeloraEventImageScheme);
	}
	~BenchProject () { setEventImageScheme (nullptr); }
};

void BM_EventViewDraw (benchmark::State& state)
{
	BenchProject project;
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (kWidth, kHeight), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	project.view->setDrawDevice (device.get ());
	project.view->setFlag (MTimeView::kSelectionShown, true);
	const URect area (0, 0, kWidth, kHeight);
	// One draw first: the process-wide caches (name widths, laid-out names,
	// fills) are built once per run, as Cairo's glyph cache is warmed by
	// the measuring of the names' widths before its loop.
	{
		UDrawPort port (project.view.get ());
		project.view->drawEvents (port, area);
	}
	for (auto _ : state)
	{
		UDrawPort port (project.view.get ());
		project.view->drawEvents (port, area);
	}
	project.view->setDrawDevice (nullptr);
	state.SetItemsProcessed (state.iterations () * kTracks * kTakes);
}
BENCHMARK (BM_EventViewDraw)->Unit (benchmark::kMillisecond);

void BM_CairoEventRects (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, kWidth, kHeight);
	std::vector<std::string> names;
	for (int t = 0; t < kTracks; t++)
		for (int j = 0; j < kTakes; j++)
		{
			char name[32];
			std::snprintf (name, sizeof (name), "Track %03d_%02d", t + 1, j + 1);
			names.emplace_back (name);
		}
	// The names' widths, measured once as the view keeps them, size the
	// name bands.
	std::vector<double> widths;
	{
		cairo_t* cr = cairo_create (surface);
		cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size (cr, 11.);
		for (const std::string& name : names)
		{
			cairo_text_extents_t extents;
			cairo_text_extents (cr, name.c_str (), &extents);
			widths.push_back (extents.x_advance);
		}
		cairo_destroy (cr);
	}
	for (auto _ : state)
	{
		cairo_t* cr = cairo_create (surface);
		cairo_select_font_face (cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
		cairo_set_font_size (cr, 11.);
		cairo_set_line_width (cr, 1.);
		for (int t = 0; t < kTracks; t++)
			for (int j = 0; j < kTakes; j++)
			{
				const double left = takeStart (j) * kPixelsPerSecond;
				const double right = (takeStart (j) + kTakeLength) * kPixelsPerSecond;
				const double top = t * kRow + 1;
				const double bottom = t * kRow + kRow - 1;
				cairo_set_source_rgb (cr, 0.17, 0.29, 0.41);
				cairo_rectangle (cr, left + 0.5, top + 0.5, right - left - 1, bottom - top - 1);
				cairo_stroke (cr);
				cairo_set_source_rgb (cr, 0.25, 0.44, 0.62);
				cairo_rectangle (cr, left + 1, top + 1, right - left - 2, bottom - top - 2);
				cairo_fill (cr);
				cairo_save (cr);
				cairo_rectangle (cr, left + 2, top + 2, right - left - 4, bottom - top - 4);
				cairo_clip (cr);
				// The name band behind the name, the event's colour at 75 %.
				cairo_set_source_rgba (cr, 0.25, 0.44, 0.62, 0.75);
				cairo_rectangle (cr, left + 1, top + 1, widths[size_t (t * kTakes + j)] + 8, 18);
				cairo_fill (cr);
				cairo_set_source_rgb (cr, 1., 1., 1.);
				cairo_move_to (cr, left + 5, top + 14);
				cairo_show_text (cr, names[size_t (t * kTakes + j)].c_str ());
				cairo_restore (cr);
			}
		cairo_destroy (cr);
		cairo_surface_flush (surface);
	}
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kTracks * kTakes);
}
BENCHMARK (BM_CairoEventRects)->Unit (benchmark::kMillisecond);

/** 100,000 points spread over the view, on events and between them. */
std::vector<UPoint> benchPoints ()
{
	std::vector<UPoint> points;
	uint32 seed = 12345;
	for (int i = 0; i < kPoints; i++)
	{
		seed = seed * 1664525u + 1013904223u;
		const auto x = int32 ((seed >> 8) % uint32 (kWidth));
		seed = seed * 1664525u + 1013904223u;
		const auto y = int32 ((seed >> 8) % uint32 (kHeight));
		points.emplace_back (x, y);
	}
	return points;
}

void findUnderPoints (benchmark::State& state, bool layered)
{
	BenchProject project;
	project.view->setFlag (MTimeView::kLayeredDrawing, layered);
	const std::vector<UPoint> points = benchPoints ();
	int64 hits = 0;
	for (auto _ : state)
		for (const UPoint& where : points)
		{
			MEvent* event = nullptr;
			MContext* context = nullptr;
			hits += project.view->findEventsAt (where, event, context) ? 1 : 0;
			benchmark::DoNotOptimize (event);
		}
	state.counters["hits"] = double (hits) / double (state.iterations ());
	state.SetItemsProcessed (state.iterations () * kPoints);
}

void BM_EventViewFind (benchmark::State& state)
{
	findUnderPoints (state, false);
}
BENCHMARK (BM_EventViewFind)->Unit (benchmark::kMillisecond);

void BM_EventViewFindLayered (benchmark::State& state)
{
	findUnderPoints (state, true);
}
BENCHMARK (BM_EventViewFindLayered)->Unit (benchmark::kMillisecond);

void BM_BinarySearchFind (benchmark::State& state)
{
	// Every row's starts and ends in pixels, sorted by start.
	struct Row
	{
		std::vector<int32> starts;
		std::vector<int32> ends;
	};
	std::vector<Row> rows (kTracks);
	for (auto& row : rows)
		for (int j = 0; j < kTakes; j++)
		{
			row.starts.push_back (int32 (takeStart (j) * kPixelsPerSecond));
			row.ends.push_back (int32 ((takeStart (j) + kTakeLength) * kPixelsPerSecond));
		}
	const std::vector<UPoint> points = benchPoints ();
	int64 hits = 0;
	for (auto _ : state)
		for (const UPoint& where : points)
		{
			const int32 index = where.y / kRow;
			const int32 inRow = where.y % kRow;
			int32 found = -1;
			if (index < kTracks && inRow >= 1 && inRow <= kRow - 1)
			{
				const Row& row = rows[size_t (index)];
				auto at = std::upper_bound (row.starts.begin (), row.starts.end (), where.x);
				if (at != row.starts.begin ())
				{
					const auto i = size_t (at - row.starts.begin () - 1);
					if (where.x <= row.ends[i])
						found = int32 (i);
				}
			}
			hits += found >= 0 ? 1 : 0;
			benchmark::DoNotOptimize (found);
		}
	state.counters["hits"] = double (hits) / double (state.iterations ());
	state.SetItemsProcessed (state.iterations () * kPoints);
}
BENCHMARK (BM_BinarySearchFind)->Unit (benchmark::kMillisecond);

} // namespace
