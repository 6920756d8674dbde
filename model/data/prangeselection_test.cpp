/*
 * Drives a range selection through a small recording view, a counting listener and a row layout,
 * so no editor is needed. The view turns seconds into pixels with fixed arithmetic, which lets the
 * expected numbers be worked out by hand, and it writes what it is asked into a log that the tests
 * compare in order. Ranges without a view check the times alone. Global editing and cycle follow
 * are process-wide, so a test that turns one on turns it off again before it ends.
 */
#include "model/data/prangeselection.h"

#include "core/fmessage.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uscale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TTime rangeSec (double s)
{
	return TTime (secondsDomain, s);
}

/** A view of 10 pixels per second whose scale starts at origin seconds,
 * 400 by 200 pixels, that records what the selection asks of it. */
class RangeView : public CmObject, public IRangeSelectionView
{
public:
	// The second shown at pixel 0. A test may move it while a range exists, because stored times
	// are relative to it.
	double origin = 0.;
	bool hasScale = true;
	std::vector<std::string> calls;
	FStringIDAttributeList attributes;
	std::vector<CmObject*> events;

	bool rangeTimeToPixel (const TTime& time, int32& x) const override
	{
		if (!hasScale)
			return false;
		// Adding 0.5 before the cut to an integer rounds positions from 0 up to the nearest pixel:
		// with origin 100, 105 s gives 50.5 and so 50.
		x = int32 ((time.seconds () - origin) * 10. + 0.5);
		return true;
	}
	bool rangePixelToTime (int32 x, TTime& time) const override
	{
		// The division is in floating point, so pixel 25 is 2.5 s and not 2 s.
		time.assign (rangeSec (origin + x / 10.));
		return hasScale;
	}
	bool rangeScaleStart (TTime& start) const override
	{
		start.assign (rangeSec (origin));
		return hasScale;
	}
	// Taller than four rows of 20 pixels, so a test can tell the bottom of the last row (80) from
	// the bottom of the view (200).
	int32 rangeViewHeight () const override { return 200; }
	int32 rangeViewWidth () const override { return 400; }
	void rangeSelectionPainted (const URect& rect) override {}
	bool rangeVisibleRect (URect& out) const override
	{
		out = URect (0, 0, 400, 200);
		return true;
	}
	void rangeRedraw (const URect& r) override { calls.push_back ("redraw " + std::to_string (r.left) + "-" + std::to_string (r.right)); }
	void rangeInvalidate (const URect& r) override { calls.push_back ("invalidate"); }
	bool rangeCollect (CmContainer& list) override
	{
		// Logged so that a test can count how often the covered events were really gathered
		// instead of taken from the cache.
		calls.push_back ("collect");
		for (CmObject* event : events)
			list.add (event);
		return !events.empty ();
	}
	FStringIDAttributeList* rangeAttributes () override { return &attributes; }
	void rangeSelectionSettled (PRangeSelection*) override { calls.push_back ("settled"); }
	void rangeFollowCycle (const TTime& s, const TTime& e) override
	{
		// Times are cut to whole seconds, so tests that read this entry use whole seconds.
		calls.push_back ("cycle " + std::to_string (int (s.seconds ())) + " " + std::to_string (int (e.seconds ())));
	}
};

class RangeListener : public CmObject
{
public:
	int32 heard = 0;
	// Counts message 1 alone, the one a range sends for a change.
	void updateFrom (CmObject* sender, int32 message) override { heard += message == 1 ? 1 : 0; }
};

/** A 4-row layout, 20 pixels a row. */
IPtr<UScale> rangeRows (int32 count = 4)
{
	auto scale = adoptPtr (new UScale (1., 0.1, 4.));
	// Rows lie end to end: row 1 covers 20 to 40 and row 3 covers 60 to 80.
	for (int32 i = 0; i < count; i++)
		scale->addTab (20);
	return scale;
}

} // namespace

TEST (RangeSelection, StatesClampsAndEdges)
{
	const struct
	{
		const char* what;
		double a, b;
		int32 state;
		double start, end;
	} cases[] = {
	    {"a point", 3, 3, PRangeSelection::kPoint, 3, 3},
	    {"0 to 0 is empty", 0, 0, PRangeSelection::kEmpty, 0, 0},
	    {"reversed", 8, 2, PRangeSelection::kSpan, 2, 8},
	    {"start held at 0", -2, 5, PRangeSelection::kSpan, 0, 5},
	    {"both before 0: the end held at the start", -5, -2, PRangeSelection::kEmpty, 0, 0},
	};
	// For -5 to -2 the start is lifted to 0, the end then lies before it and is lifted too, and 0
	// to 0 counts as empty, unlike 3 to 3, which is a point.
	for (const auto& c : cases)
	{
		// No view here, hence no scale start to add: project times and stored times are the same.
		PRangeSelection range;
		range.select (rangeSec (c.a), rangeSec (c.b));
		TTime s, e;
		range.getRange (s, e);
		EXPECT_EQ (range.getState (), c.state) << c.what;
		EXPECT_EQ (s.seconds (), c.start) << c.what;
		EXPECT_EQ (e.seconds (), c.end) << c.what;
		EXPECT_FALSE (e.isLess (s)) << c.what;
	}

	PRangeSelection range (2., 6.);
	TTime s, e;
	range.setEnd (rangeSec (-1.));
	range.getRange (s, e);
	EXPECT_EQ (s.seconds (), -1.) << "the end is not clamped; the start follows it";
	range.setStart (rangeSec (4.));
	range.getRange (s, e);
	EXPECT_EQ (e.seconds (), 4.) << "the end follows a start moved past it";
	range.select (rangeSec (2.), rangeSec (6.));
	// Widening 2..6 by 1..3 moves the start alone; the end stays at 6 because 3 already lies
	// inside.
	range.extend (rangeSec (1.), rangeSec (3.));
	range.getRange (s, e);
	EXPECT_EQ (s.seconds (), 1.);
	EXPECT_EQ (e.seconds (), 6.);
	range.removeAll ();
	// Emptiness is told by the state. The times still read 1 and 6 afterwards, so they can't be
	// used to test for it.
	EXPECT_EQ (range.getState (), PRangeSelection::kEmpty);
	range.getStart (s);
	EXPECT_EQ (s.seconds (), 1.) << "removeAll keeps the times";
	EXPECT_FALSE (range.add (&range));
}

TEST (RangeSelection, TwoTimeFramesAndPixels)
{
	RangeView view;
	view.origin = 100.;
	PRangeSelection range (&view, nullptr);
	range.select (rangeSec (105.), rangeSec (110.));
	TTime s, e;
	range.getRange (s, e);
	EXPECT_EQ (s.seconds (), 105.);
	EXPECT_EQ (e.seconds (), 110.);
	PStoredRangeSelection stored (range);
	EXPECT_EQ (stored.start.seconds (), 5.) << "stored relative to the scale start";
	EXPECT_EQ (range.getLeftPixel (), 50);
	EXPECT_EQ (range.getRightPixel (), 100);
	range.select (rangeSec (105.), rangeSec (105.));
	EXPECT_EQ (range.getRightPixel (), 52) << "a point is 2 pixels wide";
	// Pixels -30 and 900 would be 97 s and 190 s. Held to 0 and 400 they become 100 s and 140 s.
	range.selectPixels (-30, 900);
	range.getRange (s, e);
	EXPECT_EQ (s.seconds (), 100.);
	EXPECT_EQ (e.seconds (), 140.) << "held to the view's width";
	// The range isn't told of the move. Its stored start is 0, so the new origin alone makes it
	// 200.
	view.origin = 200.;
	range.getStart (s);
	EXPECT_EQ (s.seconds (), 200.) << "the range moves with its scale's start";
}

TEST (RangeSelection, RowsShiftsAndAllTracks)
{
	RangeView view;
	auto layout = rangeRows (4);
	PRangeSelection range (&view, layout.get ());
	// A last row before the first is raised to it, leaving row 5 alone. The layout has just four
	// rows, so setTracks doesn't hold the first row to it.
	range.setTracks (5, 2);
	EXPECT_EQ (range.getFirstTrack (), 5);
	EXPECT_EQ (range.countTracks (), 1);
	range.setTracks (-3, 1);
	EXPECT_EQ (range.getFirstTrack (), 0);
	EXPECT_EQ (range.getLastTrack (), 1);

	// Shifts: bounded stops at the layout's edge, unbounded grows the set.
	range.setTracks (2, 3);
	// Row 3 would become row 4, outside the layout, so the shift is refused as a whole and row 2
	// stays as well.
	EXPECT_FALSE (range.shiftTracks (1, true));
	EXPECT_EQ (range.getLastTrack (), 3);
	EXPECT_TRUE (range.shiftTracks (1, false));
	EXPECT_EQ (range.getFirstTrack (), 3);
	EXPECT_EQ (range.getLastTrack (), 4);
	// Rows 3 and 4 are now set, and the set has grown to five bits, the highest row plus one.
	EXPECT_EQ (range.getRows ().getSize (), 5u);
	EXPECT_TRUE (range.shiftTracks (-2, true));
	EXPECT_EQ (range.getFirstTrack (), 1);

	range.clearRows ();
	// selectRow sets single bits, which leaves row 2 as a gap between rows 1 and 3.
	range.selectRow (1, true);
	range.selectRow (3, true);
	EXPECT_FALSE (range.areTracksContiguous ());
	EXPECT_EQ (range.countTracks (), 2);
	EXPECT_EQ (range.getTopPixel (), 20);
	EXPECT_EQ (range.getBottomPixel (), 80);
	// At 20 pixels a row, y 65 lies in row 3 and y 45 in the gap at row 2.
	EXPECT_TRUE (range.isTrackSelectedAt (65));
	EXPECT_FALSE (range.isTrackSelectedAt (45));
	// Row 3 drops out, leaving 1 and 2. Moving the first row to 0 then gives 0 to 2, three rows.
	range.setLastTrack (2);
	EXPECT_EQ (range.getFirstTrack (), 1);
	EXPECT_EQ (range.getLastTrack (), 2);
	range.setFirstTrack (0);
	EXPECT_EQ (range.countTracks (), 3);
	range.addTrack (9);
	EXPECT_TRUE (range.isTrackSelected (3)) << "held to the layout";

	range.setAllTracks (true);
	EXPECT_EQ (range.countTracks (), 4);
	EXPECT_EQ (range.getTopPixel (), 0);
	// With all tracks on, the bottom is the view's height of 200, not the 80 where the last row
	// ends.
	EXPECT_EQ (range.getBottomPixel (), 200);
	range.setAllTracks (false);
	range.setTracks (2, 2);
	// The range holds row 2 alone. Global editing changes the answers and not the stored rows, so
	// the old answer is back once it is off.
	PRangeSelection::setGlobalEditing (true);
	EXPECT_TRUE (range.isTrackSelected (0));
	EXPECT_EQ (range.getFirstTrack (), 0);
	EXPECT_EQ (range.getLastTrack (), 3);
	PRangeSelection::setGlobalEditing (false);
	EXPECT_FALSE (range.isTrackSelected (0));
}

TEST (RangeSelection, ListenersHearAtOnceAndABatchGivesOneIdleStep)
{
	uitest::HeadlessScope headless;
	// Controller and view are declared outside the inner block because the last idle call comes
	// after the range is gone.
	UController controller{1};
	RangeView view;
	RangeListener listener;
	{
		PRangeSelection range (&view, nullptr);
		range.setActive (true);
		range.addListener (&listener);
		range.select (rangeSec (1.), rangeSec (2.));
		range.setEnd (rangeSec (4.));
		EXPECT_EQ (listener.heard, 2) << "each change at once";
		EXPECT_TRUE (range.hasFlag (PRangeSelection::kIdlePending));

		PRangeSelection::cycleFollowFlag () = true;
		controller.idle (false);
		controller.idle (false);
		// The step reports the final range, 1 to 4, and not the 1 to 2 of the first change. The
		// second idle call adds nothing.
		EXPECT_EQ (view.calls, (std::vector<std::string>{"settled", "cycle 1 4"})) << "one step for the batch";
		EXPECT_FALSE (range.hasFlag (PRangeSelection::kIdlePending));

		// A drag skips the settle hook; quiet listeners hear nothing.
		view.calls.clear ();
		// The skip flag serves the next idle step, while the quiet flag stays until it is cleared
		// below.
		range.setFlag (PRangeSelection::kSkipSettleHook | PRangeSelection::kListenersQuiet, true);
		range.setStart (rangeSec (2.));
		EXPECT_EQ (listener.heard, 2);
		PRangeSelection::cycleFollowFlag () = false;
		controller.idle (false);
		EXPECT_TRUE (view.calls.empty ());
		range.setFlag (PRangeSelection::kListenersQuiet, false);

		// The covered events: filled on demand, once per change.
		CmObject event;
		view.events = {&event};
		EXPECT_EQ (range.size (), 1);
		EXPECT_EQ (range.size (), 1);
		EXPECT_EQ (std::count (view.calls.begin (), view.calls.end (), "collect"), 1);
		range.setActive (false);
		EXPECT_EQ (range.size (), 0) << "an inactive range covers nothing";
		EXPECT_EQ (range.getCoveredEvents (), nullptr);
		range.select (rangeSec (3.), rangeSec (5.)); // pending again when it goes
	}
	controller.idle (false); // the destroyed range left the idle clients
}

TEST (RangeSelection, RangeComesBackToItsViewAndRefreshKeepsAPoint)
{
	RangeView view;
	auto layout = rangeRows (4);
	{
		PRangeSelection range (&view, layout.get ());
		range.select (rangeSec (3.), rangeSec (7.));
		range.setTracks (1, 2);
		range.setAllTracks (true);
		// Parks the range in the view's attributes, the one thing that outlives this block. The
		// rows and the all-tracks bit are both set, to show that each comes back.
		range.viewerClosing ();
	}
	RangeListener listener;
	PRangeSelection back (&view, layout.get ());
	back.addListener (&listener);
	TTime s, e;
	back.getRange (s, e);
	EXPECT_EQ (s.seconds (), 3.);
	EXPECT_EQ (e.seconds (), 7.);
	EXPECT_TRUE (back.isAllTracks ());
	EXPECT_TRUE (back.isRowSelected (1) && back.isRowSelected (2));
	EXPECT_EQ (listener.heard, 0) << "restored without notification";
	EXPECT_FALSE (back.isActive ());

	// refresh: a span is invalidated; a point stays shown.
	back.setFlag (PRangeSelection::kShading, true);
	view.calls.clear ();
	back.refresh ();
	EXPECT_EQ (view.calls, (std::vector<std::string>{"invalidate"}));
	back.select (rangeSec (3.), rangeSec (3.));
	// Clears what select logged, so that the comparison sees the calls of refresh alone.
	view.calls.clear ();
	back.refresh ();
	EXPECT_TRUE (back.isShading ());
	// The point at 3 s starts at pixel 30 and is 2 pixels wide.
	EXPECT_EQ (view.calls, (std::vector<std::string>{"redraw 30-32"}));
	back.hideShading ();
	EXPECT_FALSE (back.isShading ());
}

TEST (RangeSelection, MoveCommandSwapsItsCopies)
{
	// Without a window of the root only the copies swap: each perform hands
	// the other copy on.
	auto before = new PRangeSelection (1., 2.);
	auto after = new PRangeSelection (5., 6.);
	// The command takes over both references, so the test doesn't release the two ranges.
	PRangeSelectionMoveCommand command (nullptr, before, after);
	auto copy = adoptPtr (static_cast<PRangeSelectionMoveCommand*> (command.clone ()));
	EXPECT_TRUE (command.doIt ());
	EXPECT_TRUE (command.undoIt ());
	EXPECT_TRUE (copy->redoIt ());
}

// What the shading and a point's line cover, as the editors paint them: one
// band over contiguous rows, one per selected row otherwise, all inside the
// clip; nothing while the shading is off, nothing outside the clip.
TEST (RangeSelection, ShadingBandsAndStartLineFollowTheRows)
{
	RangeView view;
	auto layout = rangeRows (4);
	PRangeSelection range (&view, layout.get ());
	const URect clip (0, 0, 100, 1000);
	std::vector<URect> bands;
	// Writes each band as left,top,right,bottom with a space after it, which is why the expected
	// strings end in a space.
	const auto text = [] (const std::vector<URect>& rects) {
		std::string out;
		for (const URect& r : rects)
			out += std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
			       std::to_string (r.bottom) + " ";
		return out;
	};
	range.showShading ();
	// True without bands means shading is on but has nothing to cover. False is kept for shading
	// being off.
	EXPECT_TRUE (range.shadingBands (clip, bands));
	EXPECT_TRUE (bands.empty ()) << "empty: shades nothing";

	range.select (rangeSec (1.), rangeSec (2.));
	range.selectRow (1, true);
	range.selectRow (3, true);
	EXPECT_TRUE (range.shadingBands (clip, bands));
	EXPECT_EQ (text (bands), "10,20,20,40 10,60,20,80 ") << "a band per row";
	range.selectRow (2, true);
	EXPECT_TRUE (range.shadingBands (clip, bands));
	EXPECT_EQ (text (bands), "10,20,20,80 ") << "contiguous: one band";
	// The band 10,20,20,80 is cut on three sides by this clip.
	EXPECT_TRUE (range.shadingBands (URect (0, 30, 15, 50), bands));
	EXPECT_EQ (text (bands), "10,30,15,50 ") << "held to the clip";
	EXPECT_TRUE (range.shadingBands (URect (50, 0, 100, 1000), bands));
	EXPECT_TRUE (bands.empty ()) << "outside the clip";
	range.hideShading ();
	EXPECT_FALSE (range.shadingBands (clip, bands));
	EXPECT_TRUE (bands.empty ());

	range.select (rangeSec (3.), rangeSec (3.));
	range.selectRow (2, false);
	int32 x = 0;
	std::vector<std::pair<int32, int32>> spans;
	// Shading is off at this point, and the line still shows. Rows 1 and 3 give two spans, and x
	// is the middle of the point's pixels 30 to 32.
	ASSERT_TRUE (range.startLineSpans (clip, x, spans));
	EXPECT_EQ (x, 31);
	EXPECT_EQ (spans, (std::vector<std::pair<int32, int32>>{{20, 40}, {60, 80}}));
	ASSERT_TRUE (range.startLineSpans (URect (0, 30, 100, 70), x, spans));
	EXPECT_EQ (spans, (std::vector<std::pair<int32, int32>>{{30, 40}, {60, 70}}));
	EXPECT_FALSE (range.startLineSpans (URect (50, 0, 100, 1000), x, spans)) << "outside the clip";
	// Rows to reach and none selected (a range drawn in the space between
	// rows): no band, no line, though the times stand.
	range.select (rangeSec (1.), rangeSec (2.));
	range.clearRows ();
	range.showShading ();
	EXPECT_TRUE (range.reachesNoRow ());
	EXPECT_TRUE (range.shadingBands (clip, bands));
	EXPECT_TRUE (bands.empty ()) << "no row: no band";
	EXPECT_FALSE (range.startLineSpans (clip, x, spans)) << "no row: no line";
	range.setFlag (PRangeSelection::kAllTracks, true);
	EXPECT_FALSE (range.reachesNoRow ());
	EXPECT_TRUE (range.shadingBands (clip, bands));
	// The band runs to the clip's bottom at 1000, past the view's height of 200.
	EXPECT_EQ (text (bands), "10,0,20,1000 ") << "all tracks: the whole height";
	range.setFlag (PRangeSelection::kAllTracks, false);
	range.removeAll ();
	EXPECT_FALSE (range.startLineSpans (clip, x, spans)) << "no selection: no line";
}
