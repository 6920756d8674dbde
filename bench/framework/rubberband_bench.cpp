// A rubber band over 10,000 rows: a tree viewer of 10,000 entries under the
// root with rubber-band selection, in a headless window; a press on the
// first row with the pointer already on the last one, released one tracking
// step later, so the tracking loop selects the first row, follows the
// pointer over every row between (selecting each, repainting its row, the
// band shown and moved) and ends with the band gone. Beside it, what a
// caller would otherwise pick: a plain rectangle test of the same 10,000
// row rectangles against the band's rectangle, collecting the rows it
// touches.
#include "bench/ui/headlessbenchscope.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/tree/gtree.h"
#include "framework/tree/gtreeinformer.h"
#include "framework/tree/gtreeselection.h"
#include "framework/tree/gtreeviewer.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/views/uviewtestsupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32 kRows = 10000;

struct RubberBandRig
{
	HeadlessBenchScope scope; // first made, last gone
	IPtr<GTree> tree = adoptPtr (new GTree (u"Root"));
	IPtr<GTreeInformer> informer;
	IPtr<uitest::TestWindow> window;
	GTreeViewer* viewer = nullptr;

	RubberBandRig ()
	{
		for (int32 i = 0; i < kRows; i++)
			tree->addTextEntry (tree->getRoot (), u"Entry")->setFlag (GTreeEntry::kFolder, false);
		informer = adoptPtr (new GTreeInformer (tree.get (), GTreeInformer::kNoDrag));
		window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (0, 0, 300, 400), 0, u"bench"));
		viewer = new GTreeViewer (URect (0, 0, 300, 400), informer.get (),
		                          GTreeViewerBase::kHideRoot | GTreeViewerBase::kMultiSelect | GTreeViewerBase::kRubberSelect);
		window->addView (viewer);
		window->open ();
		window->redraw ();
	}
	~RubberBandRig ()
	{
		window->doClose ();
		window = nullptr;
		informer = nullptr;
	}
	UPoint rowPoint (int32 row) const { return UPoint (40, viewer->rowToY (row) + 4); }
	/** A press on the first row, the pointer on the last, the release one
	 * tracking step later. */
	void sweep ()
	{
		HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
		UPoint last = rowPoint (kRows - 1);
		viewer->localToScreen (last);
		platform.setMouseButtons (kLeftButton);
		platform.setMousePosition (Point (last.x, last.y));
		HeadlessEvent up;
		up.kind = HeadlessEvent::kMouseUp;
		up.where = Point (last.x, last.y);
		platform.postEvent (up, 1);
		viewer->trackSelection (rowPoint (0), false);
	}
};

void BM_RubberBandOverTreeRows (benchmark::State& state)
{
	RubberBandRig rig;
	for (auto _ : state)
	{
		rig.sweep ();
		benchmark::DoNotOptimize (rig.viewer->getTreeSelection ()->count ());
		state.PauseTiming ();
		if (rig.viewer->getTreeSelection ()->count () != kRows)
			state.SkipWithError ("the band did not select every row");
		rig.viewer->selectAll (false);
		if (UpdateHandler* handler = UpdateHandler::instance ())
			handler->flushDeferred (nullptr);
		state.ResumeTiming ();
	}
	state.SetItemsProcessed (state.iterations () * kRows);
}
BENCHMARK (BM_RubberBandOverTreeRows)->Unit (benchmark::kMillisecond);

void BM_RubberBandPlainRectangles (benchmark::State& state)
{
	std::vector<URect> rows;
	std::vector<const void*> entries;
	for (int32 i = 0; i < kRows; i++)
	{
		rows.emplace_back (6, i * 16, 300, i * 16 + 16);
		entries.push_back (&rows.back ());
	}
	const URect band (40, 4, 40, (kRows - 1) * 16 + 4);
	std::vector<const void*> selected;
	selected.reserve (kRows);
	for (auto _ : state)
	{
		selected.clear ();
		for (int32 i = 0; i < kRows; i++)
		{
			const URect& r = rows[size_t (i)];
			if (r.left <= band.right && band.left < r.right && r.top <= band.bottom && band.top < r.bottom)
				selected.push_back (entries[size_t (i)]);
		}
		benchmark::DoNotOptimize (selected.data ());
	}
	state.SetItemsProcessed (state.iterations () * kRows);
}
BENCHMARK (BM_RubberBandPlainRectangles)->Unit (benchmark::kMillisecond);

} // namespace
