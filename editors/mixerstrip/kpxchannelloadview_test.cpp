/*
 * Checks the load view without drawing anything: the zoom values are changed through a real window
 * in a headless scope, while bar geometry and tick limiting are tested on bare views. The tick
 * test depends on the order of its calls, since the last accepted tick outlives each view and
 * carries over from one expectation to the next.
 */
#include "editors/mixerstrip/kpxchannelloadview.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

#include <limits>

TEST (ChannelLoadView, ZoomBoxesSetRowsAndTimeScale)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	auto window = IPtr<KpxChannelLoadWindow>::adopt (new KpxChannelLoadWindow (URect (80, 80, 1000, 480)));
	KpxChannelLoadView* view = window->getLoadView ();
	ASSERT_NE (view, nullptr);
	// Both boxes start at 25: 30-pixel rows, a time zoom of 2.55.
	EXPECT_NEAR (view->getRowZoom () * 2000, 30.0, 1e-9);
	EXPECT_NEAR (view->getTimeZoom (), 2.55, 1e-9);
	// The top of the range gives n = 1, so 0.0525 * 2000 = 105 pixels; the 0 below leaves just the
	// constant 0.05.
	window->getZoomValue ()->setValueAndNotify (100);
	EXPECT_NEAR (view->getRowZoom () * 2000, 105.0, 1e-9);
	window->getTimeZoomValue ()->setValueAndNotify (0);
	EXPECT_NEAR (view->getTimeZoom (), 0.05, 1e-9);
}

TEST (ChannelLoadView, RowBarsAroundTheCurrentTime)
{
	KpxChannelLoadView view (URect (0, 0, 600, 300));
	view.setRowZoom (0.01); // 20-pixel rows
	view.setTimeZoom (1.0); // one second either side
	// The inner bar runs from 201 to 599: 398 wide, half 199.
	struct Case
	{
		const char* what;
		double fromSeconds, toSeconds, time;
		bool drawn;
		int32 behindWidth, aheadWidth;
	} cases[] = {
	    {"half a second behind, a quarter ahead", 9.5, 10.25, 10.0, true, 99 - 2, 49 - 2},
	    {"more than the scale either side is capped", 5.0, 20.0, 10.0, true, 199 - 2, 199 - 2},
	    {"all behind the window", 1.0, 8.9, 10.0, false, 0, 0},
	    {"all ahead of the window", 11.1, 12.0, 10.0, false, 0, 0},
	};
	const double rate = 48000;
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		const auto bars = view.computeRow (20, 600, static_cast<int64> (c.fromSeconds * rate),
		                                   static_cast<int64> (c.toSeconds * rate), rate, c.time);
		EXPECT_EQ (bars.drawn, c.drawn);
		if (!c.drawn)
			continue;
		// The widths are the truncated pixel lengths less one pixel at each end: a quarter second
		// ahead is 49.75, cut to 49, and the bar from 400 to 447 is 47 wide.
		EXPECT_EQ (bars.behind.getWidth (), c.behindWidth);
		EXPECT_EQ (bars.ahead.getWidth (), c.aheadWidth);
		EXPECT_EQ (bars.ahead.left, 199 + 201) << "ahead starts at the bar's middle";
		EXPECT_LE (bars.behind.right, 201 + 199 - 1) << "behind ends there";
		EXPECT_EQ (bars.behind.top, 22);
		EXPECT_EQ (bars.behind.bottom, 20 + 20 - 2);
	}
}

TEST (ChannelLoadView, BroadcastTicksRedrawAtMostEveryFortyOne)
{
	KpxChannelLoadView first (URect (0, 0, 10, 10));
	KpxChannelLoadView second (URect (0, 0, 10, 10));
	int32 redraws = 0;
	// 1000000 / 30 is 33333, an odd number, so first hears the ticks at +0, +60, +120 and +180 and
	// accepts them; second hears those between, each 30 after an accepted one, and refuses.
	for (int32 tick = 1000000; tick < 1000000 + 30 * 8; tick += 30)
		redraws += (tick / 30) % 2 ? first.onBroadcastTick (tick) : second.onBroadcastTick (tick);
	EXPECT_EQ (redraws, 4) << "30 apart: every other tick, whichever view hears it";

	// The counter wraps past its top: 41 apart across the wrap still redraws,
	// 40 does not; a counter that starts again lower is not held back.
	EXPECT_TRUE (first.onBroadcastTick (std::numeric_limits<int32>::max () - 10));
	// From max - 10 it is 11 steps to min, and 29 more make 40. The refusal leaves the stored tick
	// alone, so min + 30 is 41 away.
	EXPECT_FALSE (first.onBroadcastTick (std::numeric_limits<int32>::min () + 29));
	EXPECT_TRUE (second.onBroadcastTick (std::numeric_limits<int32>::min () + 30));
	EXPECT_TRUE (first.onBroadcastTick (1000));
	EXPECT_FALSE (second.onBroadcastTick (1040));
}
