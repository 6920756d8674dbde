// The event viewer against what an editor would do without it.
//
// Moving: 10,000 selected takes dropped from one track context into another
// (and 2 s later) through the viewer's "Move" drop, as one undo step,
// against the same moves gathered directly with the model's move commands
// (MCommandPreparer::moveEvent for each event, one commit). Each iteration
// undoes its step outside the timing. Ratio: the viewer's time over the
// model's.
//
// Feedback: 1,000 feedback steps while 1,000 events are dragged: the move
// feedback places its copies and draws them through the view's event image
// onto a 4,000 x 480 offscreen, against filling and framing the same 1,000
// rectangles at the same offsets with Cairo directly. Ratio: the
// feedback's time over Cairo's.
#include "editors/eventedit/meventviewer.h"
#include "editors/eventedit/mevfeedback.h"

#include "core/iptr.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimage.h"
#include "framework/actions/gaction.h"
#include "framework/actions/gactionprocessor.h"
#include "framework/edit/gselection.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "ui/dnd/udragpack.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/udrawport.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

namespace
{

// At one take a second and 4 pixels a second, 1,000 dragged takes reach x = 4,000, the full width
// of the view and its offscreen. kDragged and kPixelsPerSecond must therefore change together with
// that width.
constexpr int kMoved = 10000;
constexpr int kDragged = 1000;
constexpr int kSteps = 1000;
constexpr int kRowHeight = 40;
constexpr double kPixelsPerSecond = 4.;

/** Two contexts, one band of rows each (rows 0-4 and 5-9), at 4 pixels a
 * second. */
class BenchViewer : public MEventViewer
{
public:
	explicit BenchViewer (PTimeScale* scale) : MEventViewer (URect (0, 0, 4000, 480))
	{
		setTimeScale (scale);
		setEventImage (new MEventImage (this));
		setOption (kInvertedVertical, true);
	}
	// Lets go of the time scale while the view is still a BenchViewer. BenchScene declares the
	// scale before the view, so the scale outlives this call.
	~BenchViewer () override { setTimeScale (nullptr); }
	// A context's index here is its band number. The pointers are bare; BenchScene owns the
	// contexts and fills this in the order it appends them to the view.
	std::vector<MEditContext*> bands;
	int32 bandOf (MContext* context) const
	{
		for (size_t i = 0; i < bands.size (); i++)
			if (bands[i] == context)
				return int32 (i);
		return -1;
	}
	// Division truncates towards zero, so y = -20 also yields row 0; only the return value tells
	// that the point lies above the rows. There is no check at the lower end: y = 480 gives row 12
	// and true.
	bool getRowAt (int32 y, int32& row) override
	{
		row = y / kRowHeight;
		return y >= 0;
	}
	bool getRowTop (int32 row, int32& y) override
	{
		y = row * kRowHeight;
		return true;
	}
	int32 getMaxRow () override { return 9; }
	// For an unknown context bandOf gives -1 and the rows come out as -5 to -1, so they mean
	// something only when the result is true.
	bool getContextRows (MEditContext* context, int32& first, int32& last) override
	{
		const int32 band = bandOf (context);
		first = band * 5;
		last = first + 4;
		return band >= 0;
	}
	bool getEventRect (MEvent* event, MContext* context, URect& out) override
	{
		const int32 band = bandOf (context);
		if (band < 0)
			return false;
		const auto left = int32 (context->getGlobalStart (event) * kPixelsPerSecond);
		const auto right = int32 (context->getGlobalEnd (event) * kPixelsPerSecond);
		const int32 top = (band * 5 + event->getVertical ()) * kRowHeight;
		// Leaves one pixel free above and below, so a 40 pixel row holds a 38 pixel box. A take
		// from 3 s to 3.8 s spans x = 12 to 15 (15.2 cut down); the max keeps a very short event
		// at least one pixel wide.
		out = URect (left, top + 1, std::max (right, left + 1), top + kRowHeight - 1);
		return true;
	}
};

/** A feedback whose position the benchmark sets. */
class BenchFeedback : public MEVMoveFeedback
{
public:
	using MEVMoveFeedback::MEVMoveFeedback;
	// Writes the inherited position directly, so a step needs no mouse tracking and its cost stays
	// out of the measurement.
	void moveTo (const UPoint& point) { position = point; }
	const UPoint& start () const { return origin; }
};

// Members are destroyed in reverse order: the view goes first, then the scale and the contexts,
// and the root last. Tracks and takes are bare pointers to objects inserted below the root.
struct BenchScene
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<MTrackEvent*> tracks;
	std::vector<IPtr<MEditContext>> contexts;
	std::vector<MTestPart*> takes;
	IPtr<PTimeScale> scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	IPtr<BenchViewer> view;

	explicit BenchScene (int count)
	{
		// The 100 s of slack keep the moved takes inside the project: the last of 10,000 ends at
		// 9,999.8 s, and at 10,001.8 s after the move.
		root->setLength (count + 100.);
		for (int t = 0; t < 2; t++)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (u"Track"));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			tracks.push_back (track);
			contexts.push_back (IPtr<MEditContext>::adopt (root->createEditContext (track, false)));
		}
		// Every take goes into the first track, 0.8 s long and one second apart, so none overlap
		// and the second track starts empty.
		for (int j = 0; j < count; j++)
		{
			auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Take"));
			auto* take = new MTestPart (j * 1.0, 0.8, content.get ());
			tracks[0]->getChildNode ()->insertChild (take);
			takes.push_back (take);
		}
		scale->setEnd (TTime (secondsDomain, count + 100.));
		// 0.25 s a pixel, the inverse of the factor getEventRect uses. If the two differed, a drop
		// would move takes by another time than their rectangles show.
		scale->setUnitsPerPixel (1. / kPixelsPerSecond);
		view = IPtr<BenchViewer>::adopt (new BenchViewer (scale.get ()));
		for (auto& context : contexts)
		{
			view->appendContext (context.get ());
			view->bands.push_back (context.get ());
		}
		GSelection* selection = view->getSelection ();
		for (MTestPart* take : takes)
			selection->add (take);
	}
};

void BM_ViewerMovesBetweenContexts (benchmark::State& state)
{
	BenchScene scene (kMoved);
	for (auto _ : state)
	{
		auto action = adoptPtr (new GAction ("Edit", "Move"));
		// The drop is 8 pixels to the right, 2 s at this scale, and goes from y = 20 (row 0, first
		// band) to y = 220 (row 5, the first row of the second band).
		action->setObjectAttribute ("Origin", new UPoint (2, 20), true);
		action->setObjectAttribute ("Destination", new UPoint (10, 220), true);
		benchmark::DoNotOptimize (scene.view->moveCopyEvents (action.get (), false));
		state.PauseTiming ();
		// Puts the takes back on the first track at their old times, so the next iteration
		// measures the same move. A single undo is enough because the drop is one step.
		scene.root->getActionProcessor ()->undo ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kMoved);
}
BENCHMARK (BM_ViewerMovesBetweenContexts)->Unit (benchmark::kMillisecond);

void BM_ModelMovesBetweenContexts (benchmark::State& state)
{
	BenchScene scene (kMoved);
	MEditContext* from = scene.contexts[0].get ();
	MEditContext* to = scene.contexts[1].get ();
	for (auto _ : state)
	{
		MCommandPreparer preparer (scene.root.get ());
		// getStart is read afresh, which works because the undo has restored it; otherwise the
		// target would drift by 2 s an iteration.
		for (MTestPart* take : scene.takes)
			preparer.moveEvent (take, from, to, 0, take->getStart () + 2.);
		benchmark::DoNotOptimize (preparer.commit (u"Move Events"));
		state.PauseTiming ();
		scene.root->getActionProcessor ()->undo ();
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kMoved);
}
BENCHMARK (BM_ModelMovesBetweenContexts)->Unit (benchmark::kMillisecond);

void BM_MoveFeedbackSteps (benchmark::State& state)
{
	BenchScene scene (kDragged);
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (4000, 480), 0));
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (bitmap.get ()));
	// The device is a local that dies before the scene, so it is taken from the view again after
	// the loop.
	scene.view->setDrawDevice (device.get ());
	auto pack = adoptPtr (new UDragPack (scene.view->getSelection (), scene.view.get (), 0));
	BenchFeedback feedback (scene.view.get (), pack.get ());
	feedback.setDrawMode (GDragFeedback::kViewPortMode);
	const UPoint start = feedback.start ();
	for (auto _ : state)
		for (int step = 0; step < kSteps; step++)
		{
			// Offsets count from the fixed start and never add up. Step 401 lies 1 pixel right and
			// 80 down (401 % 200 = 1, 401 % 3 = 2); the row changes at every step, so no two
			// successive steps draw at the same place.
			feedback.moveTo (UPoint (start.x + step % 200, start.y + (step % 3) * kRowHeight));
			URect drawn;
			feedback.drawFrame (pack.get (), drawn, true);
			benchmark::DoNotOptimize (drawn);
		}
	scene.view->setDrawDevice (nullptr);
	// An item is a whole feedback step of 1,000 rectangles, here and in the Cairo loop.
	state.SetItemsProcessed (state.iterations () * kSteps);
}
BENCHMARK (BM_MoveFeedbackSteps)->Unit (benchmark::kMillisecond);

void BM_CairoFeedbackRects (benchmark::State& state)
{
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 4000, 480);
	for (auto _ : state)
		for (int step = 0; step < kSteps; step++)
		{
			// A new context for each step keeps that setup inside the timing. The surface is not
			// cleared between steps; the opaque colours simply paint over what is there.
			cairo_t* cr = cairo_create (surface);
			cairo_set_line_width (cr, 1.);
			const double dx = step % 200;
			const double dy = (step % 3) * kRowHeight;
			for (int j = 0; j < kDragged; j++)
			{
				const double left = j * kPixelsPerSecond + dx;
				const double width = 0.8 * kPixelsPerSecond;
				const double top = 1 + dy;
				cairo_set_source_rgb (cr, 0.25, 0.44, 0.62);
				// The fill is inset by one pixel to leave room for the frame: 36 pixels high
				// inside the 38 pixel box.
				cairo_rectangle (cr, left + 1, top + 1, width - 2, kRowHeight - 4);
				cairo_fill (cr);
				cairo_set_source_rgb (cr, 0.17, 0.29, 0.41);
				// Cairo centres a stroke on its path, so the half pixel offset makes the 1 pixel
				// line cover whole pixels at the left and top, from the box's edge to where the
				// fill begins.
				cairo_rectangle (cr, left + 0.5, top + 0.5, width - 1, kRowHeight - 3);
				cairo_stroke (cr);
			}
			cairo_destroy (cr);
		}
	cairo_surface_flush (surface);
	cairo_surface_destroy (surface);
	state.SetItemsProcessed (state.iterations () * kSteps);
}
BENCHMARK (BM_CairoFeedbackRects)->Unit (benchmark::kMillisecond);

} // namespace
