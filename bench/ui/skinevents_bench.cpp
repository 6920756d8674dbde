// Mouse moves over a window of 1,000 views (a grid of 40 by 25) with skin
// event handlers (an over and an out handler on every view, doing nothing
// themselves) against the same window without: without handlers a move
// costs the window's own hit test, with them the event collection's
// hover step comes on top (its own hit test, two look-ups, the handlers'
// start rule). Each iteration moves the mouse across one row of views.
#include "core/iptr.h"
#include "ui/base/ugeometry.h"
#include "ui/skins/uieventhandlers.h"
#include "ui/views/uview.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kSkinEventsColumns = 40;
constexpr int kSkinEventsRows = 25;
constexpr int kSkinEventsCell = 20;

class SkinEventsIdleHandler : public UIEventHandler
{
public:
	SkinEventsIdleHandler () = default;
	SkinEventsIdleHandler (const SkinEventsIdleHandler& other) = default;
	const char* getClassName () const override { return "SkinEventsIdleHandler"; }
	SkinEventsIdleHandler* clone () const override { return new SkinEventsIdleHandler (*this); }
	void execute () override { benchmark::ClobberMemory (); }
};

IPtr<UView> skinEventsGrid (bool withHandlers)
{
	auto root = IPtr<UView>::adopt (
	    new UView (URect (0, 0, kSkinEventsColumns * kSkinEventsCell, kSkinEventsRows * kSkinEventsCell)));
	for (int y = 0; y < kSkinEventsRows; y++)
		for (int x = 0; x < kSkinEventsColumns; x++)
		{
			auto* view = new UView (URect (x * kSkinEventsCell, y * kSkinEventsCell, (x + 1) * kSkinEventsCell,
			                               (y + 1) * kSkinEventsCell));
			root->addView (view);
			if (withHandlers)
			{
				UIEventCollection::instance ().setHandler (view, UIEventCollection::kMouseOver,
				                                           new SkinEventsIdleHandler);
				UIEventCollection::instance ().setHandler (view, UIEventCollection::kMouseOut,
				                                           new SkinEventsIdleHandler);
			}
		}
	return root;
}

void BM_MouseMovesWithoutHandlers (benchmark::State& state)
{
	IPtr<UView> root = skinEventsGrid (false);
	int row = 0;
	for (auto _ : state)
	{
		const int y = (row++ % kSkinEventsRows) * kSkinEventsCell + 5;
		for (int x = 5; x < kSkinEventsColumns * kSkinEventsCell; x += kSkinEventsCell)
			benchmark::DoNotOptimize (root->findViewAt (UPoint (x, y), true));
	}
	state.SetItemsProcessed ((int64_t)state.iterations () * kSkinEventsColumns);
}
BENCHMARK (BM_MouseMovesWithoutHandlers);

void BM_MouseMovesWithHandlers (benchmark::State& state)
{
	IPtr<UView> root = skinEventsGrid (true);
	UIEventCollection& events = UIEventCollection::instance ();
	int row = 0;
	for (auto _ : state)
	{
		const int y = (row++ % kSkinEventsRows) * kSkinEventsCell + 5;
		for (int x = 5; x < kSkinEventsColumns * kSkinEventsCell; x += kSkinEventsCell)
		{
			const UPoint where (x, y);
			benchmark::DoNotOptimize (root->findViewAt (where, true));
			events.mouseMoved (root.get (), where);
		}
	}
	state.SetItemsProcessed ((int64_t)state.iterations () * kSkinEventsColumns);
}
BENCHMARK (BM_MouseMovesWithHandlers);

} // namespace
