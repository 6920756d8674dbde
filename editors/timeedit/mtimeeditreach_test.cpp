// How far the project window's time reaches: the project's content and a
// margin, the position, the growth while the transport plays or records,
// the project's length as the limit; and an editor that follows its
// project through its idle step.
#include "editors/timeedit/ptimeedit.h"

#include "editors/timeedit/timeedittestsupport.h"
#include "model/commands/commandtestsupport.h"
#include "model/commands/mstructuralcommands.h"
#include "model/root/mroot.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "values/uscrollvalue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

using timeedittest::editSeconds;
using timeedittest::StubDevice;
using timeedittest::TransportScope;

TEST (ProjectReach, ContentAndMarginPositionGrowthAndTheLengthAsLimit)
{
	constexpr int32 stopped = MTimeEditController::kTransportStopped;
	constexpr int32 playing = MTimeEditController::kTransportPlaying;
	constexpr int32 recording = MTimeEditController::kTransportRecording;
	const double nan = std::numeric_limits<double>::quiet_NaN ();
	const struct
	{
		const char* what;
		double previous, content, position;
		int32 run;
		double length, end;
	} cases[] = {
	    {"a take of 20 s in a project of two hours: 10 s past its end", 7200., 20., 0., stopped, 7200., 30.},
	    {"an empty project: the margin alone", 0., 0., 0., stopped, 7200., 10.},
	    {"the cursor located past the content stays inside", 30., 20., 100., stopped, 7200., 110.},
	    {"stopped after a long play: back to the content", 400., 20., 5., stopped, 7200., 30.},
	    {"recording 30 s before the end keeps it", 30., 0., 0., recording, 7200., 30.},
	    {"recording within 30 s of the end grows 330 s past the position", 330., 0., 301., recording, 7200., 631.},
	    {"recording 30 s or more before the end keeps it", 330., 0., 299., recording, 7200., 330.},
	    {"playing inside the content keeps the end", 30., 20., 5., playing, 7200., 30.},
	    {"playing within the margin of the end: 30 s past the position", 30., 20., 25., playing, 7200., 55.},
	    {"never past a short project's length", 0., 10., 0., stopped, 15., 15.},
	    {"content beyond the length stays in sight", 0., 40., 0., stopped, 15., 40.},
	    {"recording near the length stops there", 7000., 0., 7190., recording, 7200., 7200.},
	    {"no number anywhere: the margin alone", nan, nan, nan, stopped, nan, 10.},
	};
	for (const auto& c : cases)
		EXPECT_DOUBLE_EQ (MTimeEditController::followedEnd (c.previous, c.content, c.position, c.run, c.length), c.end)
		    << c.what;
	// The end found is kept by the next look (no growth step after step).
	for (const auto& c : cases)
	{
		const double once = MTimeEditController::followedEnd (c.previous, c.content, c.position, c.run, c.length);
		EXPECT_DOUBLE_EQ (MTimeEditController::followedEnd (once, c.content, c.position, c.run, c.length), once)
		    << c.what;
	}
}

namespace {

/** A project of two hours with its editor in an open window (the ruler 1000
 * pixels wide), following the project or not. */
struct ReachRig
{
	commandtest::Project project;
	UController controller {1};
	TransportScope scaleTransport;
	StubDevice device;
	IPtr<uitest::TestWindow> window = sharePtr (new uitest::TestWindow (URect (100, 100, 1200, 300), 0, u"Editor"));
	IPtr<MTimeEditController> editor;
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);
	int32 now = 0;
	double openedZoom = 0.;

	explicit ReachRig (bool follows)
	{
		project.root->setLength (7200.);
		editor = adoptPtr (new MTimeEditController (project.root.get ()));
		editor->setFlag (MTimeEditController::kFollowsProject, follows);
		editor->addUnitController (unit.get ());
		window->addView (editor->createRuler (URect (0, 0, 1000 + 15, 20), 6));
		unit->addView (editor->getRuler ());
		window->open ();
		openedZoom = editor->getTimeScale ()->getUnitsPerPixel ();
		// Zoomed in: the 1000 pixels show 5 s.
		editor->getTimeScale ()->setUnitsPerPixel (0.005);
		editor->layoutChanged (true);
	}
	~ReachRig ()
	{
		if (window->isOpen ())
			window->doClose ();
		editor = nullptr;
	}
	double end () { return editor->getTimeScale ()->getEnd ().seconds (); }
	/** A part put on the track as an undoable step of the project's. */
	void insert (MEvent* track, double start, double length)
	{
		IPtr<MEvent> part = adoptPtr<MEvent> (commandtest::newPart (start, length));
		auto step = adoptPtr<MCommand> (new MInsertCommand (commandtest::handed (part), project.list (track)));
		EXPECT_TRUE (step->submit (u"Insert", project.root.get ()));
	}
	/** The deferred notices delivered, then an idle step 300 ms on (of the
	 * controller's clock, which the content's walk is timed by). */
	void idle ()
	{
		scaleTransport.flush ();
		now = std::max (now, int32 (UController::getTickCount ())) + 300;
		editor->idle (now);
	}
	/** The transport's position moved there, told to the editor. */
	void locate (double seconds)
	{
		device.position = editSeconds (seconds);
		editor->transportPositionChanged (seconds);
	}
	/** The times at the view's left and right edges. */
	std::pair<double, double> shown ()
	{
		TTime left = editSeconds (0.), right = editSeconds (0.);
		EXPECT_TRUE (editor->getVisibleRange (left, right));
		return {left.seconds (), right.seconds ()};
	}
	/** The scroll position at its far right and the time at the view's right edge. */
	double rightEdgeAtTheEnd ()
	{
		UScrollValue* scroll = editor->getHorizontalScrollValue ();
		scroll->setValueAndNotify (scroll->getMax ());
		TTime left = editSeconds (0.), right = editSeconds (0.);
		EXPECT_TRUE (editor->getVisibleRange (left, right));
		return right.seconds ();
	}
};

} // namespace

TEST (ProjectReach, TheEditorFollowsItsProjectsContentAndTheTransport)
{
	ReachRig rig (true);
	EXPECT_DOUBLE_EQ (rig.openedZoom, 0.05) << "the scale's own zoom: a short project is not zoomed in on";
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 10.) << "an empty project of two hours shows 10 s";

	// A take of 20 s: its end and the margin, in sight at the scroll's end.
	rig.insert (rig.project.trackA, 0., 20.);
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 30.);
	EXPECT_LE (rig.rightEdgeAtTheEnd (), 30.5) << "no empty hours past the project's end";
	rig.editor->getHorizontalScrollValue ()->setValueAndNotify (0);

	// Zoomed out past the project's end, the view is not zoomed in by force:
	// the time reaches to its right edge (100 s), and Zoom Full shows the
	// project again (the take and its margin); the zoom may widen as far as
	// the project's length.
	rig.editor->getTimeScale ()->setUnitsPerPixel (0.1);
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.editor->getTimeScale ()->getUnitsPerPixel (), 0.1);
	EXPECT_NEAR (rig.end (), 105., 0.5) << "the view's 100 s and a twentieth";
	TTime dataStart = editSeconds (0.), dataEnd = editSeconds (0.);
	ASSERT_TRUE (rig.editor->getDataRange (dataStart, dataEnd));
	EXPECT_DOUBLE_EQ (dataEnd.seconds (), 30.);
	ASSERT_TRUE (rig.editor->setVisibleRange (dataStart, dataEnd, true, false, 0));
	rig.idle ();
	EXPECT_NEAR (rig.end (), 31.5, 0.5) << "Zoom Full: the project whole (and the view's twentieth)";
	EXPECT_NEAR (rig.editor->getTimeScale ()->getMaxUnitsPerPixel (), 7200. / 1000., 0.1);
	rig.editor->getTimeScale ()->setUnitsPerPixel (0.005);
	rig.editor->layoutChanged (true);

	// Recording grows the time ahead of the position; the stop takes it back.
	rig.device.running = rig.device.record = true;
	rig.device.position = editSeconds (20.);
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 350.);
	rig.device.position = editSeconds (321.);
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 651.);
	rig.insert (rig.project.trackB, 0., 325.);
	rig.device.running = rig.device.record = false;
	rig.device.position = editSeconds (325.);
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 335.) << "the recorded take and the margin";
	// Its undo takes the time back to the first take.
	rig.device.position = editSeconds (0.);
	ASSERT_TRUE (rig.project.history ()->undo ());
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 30.);
}

TEST (ProjectReach, AnEditorThatDoesNotFollowShowsTheProjectsLength)
{
	ReachRig rig (false);
	rig.insert (rig.project.trackA, 0., 20.);
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 7200.);
}

// Zoom In on a short project, the reach following the view's width: each
// step stays (the reach shrinks with the view, the zoom is not refitted).
TEST (ProjectReach, ZoomStepsStayWhenTheReachFollowsTheView)
{
	ReachRig rig (true);
	rig.insert (rig.project.trackA, 0., 4.);
	rig.editor->getTimeScale ()->setUnitsPerPixel (0.035);
	rig.editor->layoutChanged (true);
	rig.idle ();
	for (int32 step = 0; step < 4; step++)
	{
		const double before = rig.editor->getTimeScale ()->getUnitsPerPixel ();
		rig.editor->zoomStep (true);
		rig.idle ();
		rig.idle ();
		EXPECT_LT (rig.editor->getTimeScale ()->getUnitsPerPixel (), before * 0.9) << step;
	}
}

// The reach moved by a caller of its own (a change of the mouse time, of
// the display format) while the views stood laid out to the reach before
// (the first layout, before the view had its width): the next idle step
// lays them out again, not leaving 10 s of ruler and no scroll bar.
TEST (ProjectReach, AReachMovedOutsideTheIdleStepIsLaidOut)
{
	ReachRig rig (true);
	rig.editor->getTimeScale ()->setUnitsPerPixel (0.05);
	rig.editor->layoutChanged (true);
	rig.editor->fitContent ();
	rig.idle ();
	UView* ruler = rig.editor->getRuler ();
	const int32 wide = ruler->getFrame ().getWidth ();
	EXPECT_NEAR (wide, 1050, 20) << "the view's 50 s and a twentieth at 0.05 s a pixel";
	// As the first layout left it: the empty project's 10 s.
	rig.editor->getTimeScale ()->setEnd (editSeconds (10.));
	URect frame (ruler->getFrame ());
	frame.right = frame.left + 200;
	ruler->setFrame (frame, false);
	rig.editor->updateScaleRange ();
	EXPECT_NEAR (rig.end (), 52.5, 0.5);
	rig.idle ();
	EXPECT_NEAR (ruler->getFrame ().getWidth (), wide, 2) << "the ruler as wide as the reach";
	rig.idle ();
	EXPECT_FALSE (rig.editor->getControllerFlags () & PTimeEditController::kRelayoutDue) << "laid out once";
}

// Locators typed past the content (a punch range set up ahead of a take):
// the ruler reaches them, so they can be scrolled to and dragged, and Zoom
// to Locators shows their whole range; never past the project's length.
// The scale used to end at the content's margin, cutting the range off.
TEST (ProjectReach, TheLocatorsStayInReach)
{
	ReachRig rig (true);
	rig.insert (rig.project.trackA, 0., 4.);
	rig.idle ();
	EXPECT_DOUBLE_EQ (rig.end (), 14.) << "the take and its margin";
	const struct
	{
		const char* what;
		double left, right, end;
	} cases[] = {
	    {"a range past the content", 40., 60., 70.},
	    {"reversed locators: the later one", 90., 30., 100.},
	    {"a range past the project's length stops there", 7000., 7300., 7200.},
	    {"both at the start: the content alone", 0., 0., 14.},
	};
	for (const auto& c : cases)
	{
		rig.editor->getHorizontalScrollValue ()->setValueAndNotify (0);
		rig.device.setCycle (editSeconds (c.left), editSeconds (c.right), false);
		rig.idle ();
		rig.idle ();
		EXPECT_NEAR (rig.end (), c.end, 0.01) << c.what;
		EXPECT_NEAR (rig.rightEdgeAtTheEnd (), c.end, 0.5) << c.what << ": scrolled to the far right";
	}
	// Zoom to Locators from Zoom Full (the take alone in the view): the
	// whole range across the display.
	rig.device.setCycle (editSeconds (40.), editSeconds (60.), false);
	rig.idle ();
	TTime start = editSeconds (0.), end = editSeconds (0.);
	ASSERT_TRUE (rig.editor->getDataRange (start, end));
	EXPECT_DOUBLE_EQ (end.seconds (), 14.) << "Zoom Full still shows the content";
	ASSERT_TRUE (rig.editor->setVisibleRange (start, end, true, false, 0));
	rig.idle ();
	ASSERT_TRUE (rig.editor->setVisibleRange (editSeconds (40.), editSeconds (60.), true, true, 0));
	TTime left = editSeconds (0.), right = editSeconds (0.);
	ASSERT_TRUE (rig.editor->getVisibleRange (left, right));
	EXPECT_LE (left.seconds (), 40.);
	EXPECT_GE (right.seconds (), 60.);
	EXPECT_LT (right.seconds () - left.seconds (), 25.);
}

// The position typed far past the content while the transport stands (the
// position display, a locate key): the scale reaches it only at the next
// idle step, so the page the auto scroll asked for was cut at the old end
// and the cursor stayed out of sight. The idle step that lays the editor
// out to the new reach pages to the cursor, as a locate inside the reach
// does; one inside the view leaves the scroll alone.
TEST (ProjectReach, APositionLocatedPastTheReachIsPagedToOnceItIsInReach)
{
	ReachRig rig (true);
	rig.insert (rig.project.trackA, 0., 20.);
	rig.idle ();
	ASSERT_DOUBLE_EQ (rig.end (), 30.);
	UScrollValue* scroll = rig.editor->getHorizontalScrollValue ();
	for (const double at : {100., 40., 300.})
	{
		SCOPED_TRACE (at);
		rig.locate (at);
		rig.idle ();
		rig.idle ();
		EXPECT_GE (rig.end (), at);
		const auto [left, right] = rig.shown ();
		EXPECT_TRUE (left <= at && at <= right);
	}
	// Inside the view: no page.
	const int32 before = scroll->getValue ();
	rig.locate (301.);
	rig.idle ();
	EXPECT_EQ (scroll->getValue (), before);
}

// Stationary cursors: the cursor stays in the middle and the content
// scrolls under it, located past the old reach while the transport stands
// and playing on past the project's content.
TEST (ProjectReach, AStationaryCursorStaysInTheMiddlePastTheOldReach)
{
	ReachRig rig (true);
	rig.insert (rig.project.trackA, 0., 20.);
	rig.idle ();
	ASSERT_DOUBLE_EQ (rig.end (), 30.);
	struct Stationary
	{
		std::atomic<bool>* flag = PTimeEditController::preferenceFlag (0);
		const bool was = flag->exchange (true);
		~Stationary () { flag->store (was); }
	} stationary;
	auto centred = [&] (double seconds) {
		const auto [left, right] = rig.shown ();
		return std::abs ((left + right) / 2. - seconds) < 0.05;
	};
	for (const double at : {100., 40., 300.})
	{
		SCOPED_TRACE (at);
		rig.locate (at);
		rig.idle ();
		rig.idle ();
		EXPECT_TRUE (centred (at));
	}
	// Playing on from the content's end and past it, at two zooms.
	for (const double zoom : {0.005, 0.05})
	{
		SCOPED_TRACE (zoom);
		rig.editor->getTimeScale ()->setUnitsPerPixel (zoom);
		rig.editor->layoutChanged (true);
		rig.device.running = true;
		for (double at = 15.; at < 80.; at += 0.25)
		{
			rig.locate (at);
			rig.idle ();
			if (at >= 26.)
			{
				ASSERT_TRUE (centred (at)) << at;
			}
		}
		rig.device.running = false;
	}
}
