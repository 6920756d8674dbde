// The idle step's meter marks at 256 and at 500 channel strips.
//
// A mixer-like tree: a 1,600 x 1,000 window, a strip row scrolled inside
// it (strips 60 px wide, so about 27 show and the rest lie out of sight),
// each strip's meter six views down, as the skin nests it. One step is
// what a meter tick asks of the views: every meter marks its changed band
// and its old and new peak segments.
//
//   BM_MeterMarksSeparateWalks  the parts one by one as invalidateRect did
//                               (the window, visibility, the visible part,
//                               the window offset: a walk each, and
//                               isEnabled besides), every strip walked
//                               whether it shows or not;
//   BM_MeterMarksOnePlacement   one findPlacement per meter and its parts
//                               through invalidateParts (a strip out of
//                               sight stops where it is clipped away);
//   BM_MeterMarksInSightOnly    the same, a meter found out of sight
//                               walking nothing until it is drawn again
//                               (KpxChannelMeterBitmapScale);
//   BM_MeterReadsPlain          the natural floor: reading as many meter
//                               levels as there are strips (an atomic
//                               float each), nothing marked.
//
// Ratio: the marks' times against the separate walks, and each over the
// plain reads.
#include "headlessbenchscope.h"

#include "core/iptr.h"
#include "ui/desktop/uwindow.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace {

constexpr int32 kStripWidth = 60;

/** A shown window without platform window that counts what reaches it. */
class MarkWindow : public UWindow
{
public:
	explicit MarkWindow (const URect& size)
	{
		frame = size;
		updateClientRect ();
	}
	int32 getWindowType () const override { return kDocumentWindow; }
	bool keepsOnScreen () const override { return false; }
	bool invalidateRect (const URect& area) override
	{
		marks += area.isEmpty () ? 0 : 1;
		return true;
	}
	int64 marks = 0;
};

struct StripRow
{
	HeadlessBenchScope scope;
	IPtr<MarkWindow> window = IPtr<MarkWindow>::adopt (new MarkWindow (URect (0, 0, 1600, 1000)));
	std::vector<UView*> meters;

	explicit StripRow (int32 strips)
	{
		auto* scroller = new UView (URect (0, 0, 1600, 1000));
		window->addView (scroller);
		// Scrolled a few strips in: strips lie out of sight on both sides.
		auto* row = new UView (URect (-5 * kStripWidth, 0, (strips - 5) * kStripWidth, 1000));
		scroller->addView (row);
		for (int32 i = 0; i < strips; i++)
		{
			UView* parent = new UView (URect (i * kStripWidth, 0, (i + 1) * kStripWidth, 1000));
			row->addView (parent);
			for (int32 depth = 0; depth < 4; depth++)
			{
				auto* box = new UView (URect (1, 2, kStripWidth - 2, 980 - depth * 10));
				parent->addView (box);
				parent = box;
			}
			auto* meter = new UView (URect (10, 500, 30, 800));
			parent->addView (meter);
			meters.push_back (meter);
		}
	}
};

const URect kParts[] = {URect (0, 120, 20, 128), URect (0, 40, 20, 43), URect (0, 36, 20, 39)};

/** invalidateRect as it was: each question of the tree a walk of its own. */
bool markAsBefore (UView* view, const URect& area)
{
	UWindow* window = view->getWindow ();
	if (window == nullptr || window == view || !view->isVisible ())
		return false;
	URect visible;
	view->getVisibleRect (visible);
	Rect r;
	visible.intersect (area, r); // empty where nothing of it shows: the window ignores it
	UPoint o;
	view->getWindowOffset (o);
	return window->invalidateRect (URect (r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y));
}

void BM_MeterMarksSeparateWalks (benchmark::State& state)
{
	StripRow rig (int32 (state.range (0)));
	for (auto _ : state)
		for (UView* meter : rig.meters)
		{
			benchmark::DoNotOptimize (meter->isEnabled ());
			for (const URect& part : kParts)
				markAsBefore (meter, part);
		}
	state.SetItemsProcessed (state.iterations () * state.range (0));
	state.counters["marks/step"] = double (rig.window->marks) / double (state.iterations ());
}
BENCHMARK (BM_MeterMarksSeparateWalks)->Arg (256)->Arg (500)->Unit (benchmark::kMicrosecond);

void BM_MeterMarksOnePlacement (benchmark::State& state)
{
	StripRow rig (int32 (state.range (0)));
	for (auto _ : state)
		for (UView* meter : rig.meters)
		{
			UView::Placement placement;
			if (meter->findPlacement (placement))
				meter->invalidateParts (placement, kParts, 3);
		}
	state.SetItemsProcessed (state.iterations () * state.range (0));
	state.counters["marks/step"] = double (rig.window->marks) / double (state.iterations ());
}
BENCHMARK (BM_MeterMarksOnePlacement)->Arg (256)->Arg (500)->Unit (benchmark::kMicrosecond);

void BM_MeterMarksInSightOnly (benchmark::State& state)
{
	StripRow rig (int32 (state.range (0)));
	// As the channel meter does: one found out of sight walks nothing
	// until it is drawn again (nothing here scrolls, so none is).
	std::vector<char> outOfSight (rig.meters.size (), 0);
	for (auto _ : state)
		for (size_t i = 0; i < rig.meters.size (); i++)
		{
			if (outOfSight[i])
				continue;
			UView::Placement placement;
			if (rig.meters[i]->findPlacement (placement))
				rig.meters[i]->invalidateParts (placement, kParts, 3);
			else
				outOfSight[i] = 1;
		}
	state.SetItemsProcessed (state.iterations () * state.range (0));
	state.counters["marks/step"] = double (rig.window->marks) / double (state.iterations ());
}
BENCHMARK (BM_MeterMarksInSightOnly)->Arg (256)->Arg (500)->Unit (benchmark::kMicrosecond);

void BM_MeterReadsPlain (benchmark::State& state)
{
	std::vector<std::atomic<float>> levels (size_t (state.range (0)));
	for (size_t i = 0; i < levels.size (); i++)
		levels[i].store (float (i) / float (levels.size ()));
	for (auto _ : state)
	{
		float sum = 0;
		for (auto& level : levels)
			sum += level.load (std::memory_order_relaxed);
		benchmark::DoNotOptimize (sum);
	}
	state.SetItemsProcessed (state.iterations () * state.range (0));
}
BENCHMARK (BM_MeterReadsPlain)->Arg (256)->Arg (500)->Unit (benchmark::kMicrosecond);

} // namespace
