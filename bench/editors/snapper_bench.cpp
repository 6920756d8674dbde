// The project window's snapper against what an editor would write without
// it.
//
// Snapping: 100,000 drag positions snapped in the "Events + Grid + Cursor"
// mode among 10,000 events (10 tracks of 1,000 takes) through the snapper
// and its event time view, against a plain lower bound on a sorted array of
// every event edge plus rounding to the grid step and the cursor test.
// Ratio: the snapper's time over the plain form's (goal at most 3).
#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/mtimeview.h"

#include "core/iptr.h"
#include "model/context/meditcontext.h"
#include "model/modeltestsupport.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "values/uintvalue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int kSnapPositions = 100000;
// Sets the scale to 0.1 s per pixel. The plain loop uses the same figure to turn its 20-pixel
// reach into seconds.
constexpr double kSnapPixelsPerSecond = 10.;

// Shows the contexts as stacked rows, row i answering for rows[i]. At a row height of 20, row 3
// spans y 60 to 80.
class SnapBenchView : public MTimeView
{
public:
	SnapBenchView (PTimeScale* scale, int rows, int rowHeight) : MTimeView (URect (0, 0, 20000, rows * rowHeight)), rowHeight (rowHeight)
	{
		setTimeScale (scale);
	}
	// The scale comes from the editor. The project declares its view last, so the view is released
	// first and detaches here while the project still holds the editor.
	~SnapBenchView () override { setTimeScale (nullptr); }
	// Plain pointers; the references are held by SnapBenchProject::contexts, which is declared
	// before the view and so outlives the project's hold on it.
	std::vector<MEditContext*> rows;
	int rowHeight;
	int32 countViewContexts () const override { return int32 (rows.size ()); }
	MEditContext* getViewContextAt (int32 index) const override { return rows[size_t (index)]; }
	bool getViewContextRect (int32 index, URect& out) const override
	{
		out = URect (0, index * rowHeight, 20000, (index + 1) * rowHeight);
		return true;
	}
};

class SnapBenchEditor : public PTimeEditController
{
};

/** Tracks of takes: take j of every track from j * 1.3 s for 0.9 s. */
struct SnapBenchProject
{
	IPtr<MRoot> root = IPtr<MRoot>::adopt (new MRoot (static_cast<IRootDocument*> (nullptr)));
	std::vector<IPtr<MEditContext>> contexts;
	// events[t] holds the takes of track t and pairs with contexts[t]; the plain benchmark needs
	// that pairing to ask for global times.
	std::vector<std::vector<MEvent*>> events;
	IPtr<SnapBenchEditor> editor = adoptPtr (new SnapBenchEditor);
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	IPtr<UIntValue> snapOn = adoptPtr (new UIntValue (0, 1));
	IPtr<PSnapper> snapper;
	IPtr<SnapBenchView> view;

	SnapBenchProject (int tracks, int takes)
	{
		const double length = takes * 1.3 + 10.;
		root->setLength (length);
		for (int t = 0; t < tracks; t++)
		{
			auto node = IPtr<MListNode>::adopt (new MListNode (u"Track"));
			auto record = IPtr<MTrack>::adopt (new MTrack (root.get (), MTrackConnection ()));
			auto* track = new MTrackEvent (node.get (), record.get ());
			root->getTrackList ()->insertChild (track);
			events.emplace_back ();
			for (int j = 0; j < takes; j++)
			{
				auto content = IPtr<MPartNode>::adopt (new MPartNode (u"Take"));
				// The shift of 0.01 s per track keeps the tracks' edges from coinciding: take 2 of
				// track 3 runs from 2.63 s to 3.53 s.
				auto* take = new MTestPart (j * 1.3 + t * 0.01, 0.9, content.get ());
				track->getChildNode ()->insertChild (take);
				events.back ().push_back (take);
			}
			contexts.push_back (IPtr<MEditContext>::adopt (root->createEditContext (track, false)));
		}
		PTimeScale* scale = editor->getTimeScale ();
		scale->setEnd (TTime (secondsDomain, length));
		scale->setUnitsPerPixel (1. / kSnapPixelsPerSecond);
		view = adoptPtr (new SnapBenchView (scale, tracks, 20));
		for (auto& context : contexts)
		{
			view->addContext (context.get ());
			view->rows.push_back (context.get ());
		}
		editor->addUnitController (unit.get ());
		unit->addView (view.get ());
		snapper = adoptPtr (new PSnapper (unit.get ()));
		editor->setSnapper (snapper.get ());
		snapOn->setValue (1);
		editor->setSnapSwitch (snapOn.get ());
		snapper->getModeValue ()->setValueAndNotify (PSnapper::kGridEventsCursor);
		// The plain loop repeats this 100 s as its own cursor constant, so the two must change
		// together.
		editor->setPosition (TTime (secondsDomain, 100.), true);
	}
	~SnapBenchProject () { editor->setSnapper (nullptr); }
};

// Walks forward in steps of 0.7371 s and wraps at length, giving both benchmarks the same
// repeatable positions. With a length of 1300, i = 2000 gives 1474.2 - 1300 = 174.2 s.
double snapPosition (int i, double length)
{
	return std::fmod (i * 0.7371, length);
}

void BM_SnapperGridEventsCursor (benchmark::State& state)
{
	SnapBenchProject project (10, 1000);
	const double length = 1000 * 1.3;
	double sum = 0.;
	for (auto _ : state)
		for (int i = 0; i < kSnapPositions; i++)
		{
			// snapTime writes its result back into the time it is given, so each position needs a
			// fresh one.
			TTime time (secondsDomain, snapPosition (i, length));
			project.snapper->snapTime (time, nullptr, 0);
			sum += time.getValue ();
		}
	benchmark::DoNotOptimize (sum);
	state.SetItemsProcessed (state.iterations () * kSnapPositions);
}
BENCHMARK (BM_SnapperGridEventsCursor)->Unit (benchmark::kMillisecond);

void BM_PlainEdgesLowerBound (benchmark::State& state)
{
	SnapBenchProject project (10, 1000);
	const double length = 1000 * 1.3;
	// The leading 0 keeps the list from being empty, which edges.back () below depends on. With
	// two edges for each of 10,000 takes it holds 20,001 values.
	std::vector<double> edges {0.};
	for (size_t t = 0; t < project.events.size (); t++)
		for (MEvent* event : project.events[t])
		{
			edges.push_back (project.contexts[t]->getGlobalStart (event));
			edges.push_back (project.contexts[t]->getGlobalEnd (event));
		}
	std::sort (edges.begin (), edges.end ());
	const double step = project.editor->getTimeScale ()->getQuantizeStep ();
	// A step of zero or less falls back to 1 s, so the rounding below never divides by zero.
	const double grid = step > 0. ? step : 1.;
	const double cursor = 100.;
	// 20 pixels at 10 pixels per second make a reach of 2 s.
	const double reach = 20. / kSnapPixelsPerSecond;
	double sum = 0.;
	for (auto _ : state)
		for (int i = 0; i < kSnapPositions; i++)
		{
			const double x = snapPosition (i, length);
			double best = std::round (x / grid) * grid;
			// Finds the first edge at or after x; the nearest one is either that or its
			// predecessor. Beyond the last edge the last one is taken, and at the first there is
			// no predecessor to read.
			auto at = std::lower_bound (edges.begin (), edges.end (), x);
			double edge = at == edges.end () ? edges.back () : *at;
			if (at != edges.begin () && std::fabs (*(at - 1) - x) < std::fabs (edge - x))
				edge = *(at - 1);
			// On equal distance the edge beats the grid. With a grid of 1 s and x = 2.5, rounding
			// gives 3 (0.5 away), but an edge at 2.6 is 0.1 away and wins.
			if (std::fabs (edge - x) <= reach && std::fabs (edge - x) <= std::fabs (best - x))
				best = edge;
			// The cursor has to be strictly nearer, so a tie keeps the edge or grid line already
			// chosen.
			if (std::fabs (cursor - x) <= reach && std::fabs (cursor - x) < std::fabs (best - x))
				best = cursor;
			sum += best;
		}
	benchmark::DoNotOptimize (sum);
	state.SetItemsProcessed (state.iterations () * kSnapPositions);
}
BENCHMARK (BM_PlainEdgesLowerBound)->Unit (benchmark::kMillisecond);

} // namespace
