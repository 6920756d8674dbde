// The time edit controller: zoom steps and their undo burst, the visible
// range, auto scroll in page and stationary mode with its suspension, the
// deferred refresh of zoom gestures, the zoom history, layout attributes and
// settings, the command table, the frame of views, and the mends (copies,
// stored ranges and factors).
#include "editors/timeedit/ptimeedit.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "editors/timeedit/ptimeedittransport.h"
#include "editors/timeedit/ptimescaleview.h"
#include "editors/timeviews/pcursor.h"
#include "editors/timeedit/timeedittestsupport.h"
#include "framework/actions/gaction.h"
#include "storage/fattributes.h"
#include "transport/time/ttimevalue.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uoverlayview.h"
#include "values/uintvalue.h"
#include "values/uscrollvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using timeedittest::TransportScope;

using timeedittest::Editor;
using timeedittest::EditorRig;
using timeedittest::editSeconds;
using timeedittest::StubDevice;

TEST (TimeEditController, ZoomStepsAroundTheAnchorWithOneUndoStepPerBurst)
{
	EditorRig rig;
	URect shown;
	rig.ruler ()->getVisibleRect (shown);
	ASSERT_EQ (shown.getWidth (), 1000);
	rig.editor->setVisibleRange (editSeconds (480.), editSeconds (530.), true, false, 0);
	rig.editor->setPosition (editSeconds (500.), true);
	const double before = rig.scale ()->getUnitsPerPixel ();
	rig.editor->zoomStep (true);
	rig.editor->zoomStep (true);
	rig.editor->zoomStep (false);
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), before * 0.8333333333333334 * 0.8333333333333334 * 1.2);
	EXPECT_EQ (rig.editor->getZoomHistory ()->countUndo (), 1) << "a burst records one step";
	// Its undo goes back to the view before the burst's first step, its
	// redo to the burst's end.
	const double after = rig.scale ()->getUnitsPerPixel ();
	rig.editor->getZoomHistory ()->undo ();
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), before);
	rig.editor->getZoomHistory ()->redo ();
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), after);
	// The anchor (the cursor) stands in the middle of the view.
	EXPECT_NEAR (rig.editor->getCursorPixel () - rig.scroll (), 500, 1);
	// 1000 ms after the recorded step the next zoom records again.
	rig.editor->idle (int32 (UController::getTickCount () + 1001));
	rig.editor->zoomStep (true);
	EXPECT_EQ (rig.editor->getZoomHistory ()->countUndo (), 2);
	// The limits: never beyond the maximum (the whole range in the view).
	for (int32 i = 0; i < 80; i++)
		rig.editor->zoomStep (false);
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), rig.scale ()->getMaxUnitsPerPixel ());
	EXPECT_GT (rig.device.editorZoom, 0.) << "the transport device hears the editor's zoom";
	// The zoom factor: -1 is fully zoomed out, a factor in seconds else.
	rig.editor->setZoomFactor (editSeconds (0.01));
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), 0.01);
	rig.editor->setZoomFactor (editSeconds (-1.));
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), rig.scale ()->getMaxUnitsPerPixel ());
	// Fitting: a range narrower than the view fills it.
	rig.scale ()->setEnd (editSeconds (10.));
	EXPECT_TRUE (rig.editor->fitContent ());
	double left = 0., right = 0.;
	rig.visible (left, right);
	EXPECT_NEAR (left, 0., 0.02);
	EXPECT_NEAR (right, 10., 0.02);
}

TEST (TimeEditController, VisibleRangeWithMarginAndWhatItRefuses)
{
	EditorRig rig;
	double left = 0., right = 0.;
	EXPECT_TRUE (rig.editor->setVisibleRange (editSeconds (10.), editSeconds (30.), true, true, 0));
	rig.visible (left, right);
	EXPECT_NEAR (left, 9., 0.03);
	EXPECT_NEAR (right, 31., 0.03);
	EXPECT_NEAR (rig.editor->getLeftTimeValue ()->getTime ().seconds (), 9., 0.03);
	// Times of different domains get no margin.
	EXPECT_TRUE (rig.editor->setVisibleRange (editSeconds (10.), TTime (TTimeDomain::kSamples, 48000., 30. * 48000.),
	                                          true, true, 0));
	rig.visible (left, right);
	EXPECT_NEAR (left, 10., 0.03);
	EXPECT_NEAR (right, 30., 0.03);

	const double zoom = rig.scale ()->getUnitsPerPixel ();
	const int32 scroll = rig.scroll ();
	const struct
	{
		double left, right;
	} refused[] = {{30., 10.}, {5., 5.}, {NAN, 10.}, {0., INFINITY}};
	for (const auto& c : refused)
	{
		EXPECT_FALSE (rig.editor->setVisibleRange (editSeconds (c.left), editSeconds (c.right), true, false, 0))
		    << c.left << " " << c.right;
		EXPECT_EQ (rig.scale ()->getUnitsPerPixel (), zoom);
		EXPECT_EQ (rig.scroll (), scroll);
	}
	// Without a scroll view nothing is visible.
	auto alone = adoptPtr (new Editor);
	TTime l, r;
	EXPECT_FALSE (alone->getVisibleRange (l, r));
	EXPECT_FALSE (alone->setVisibleRange (editSeconds (1.), editSeconds (2.), true, false, 0));
}

TEST (TimeEditController, AutoScrollPagesKeepsTheCursorInTheMiddleAndSuspends)
{
	EditorRig rig;
	rig.editor->getHorizontalScrollValue ()->setValue (0);
	// Page mode over 0 to 1000 pixels: the margin is 99.
	rig.editor->setPosition (rig.timeAt (899), false);
	EXPECT_EQ (rig.scroll (), 0);
	rig.editor->setPosition (rig.timeAt (902), false);
	EXPECT_EQ (rig.scroll (), 803);
	rig.editor->setPosition (rig.timeAt (5000), false);
	EXPECT_EQ (rig.scroll (), 4901) << "a cursor running right re-enters 99 pixels inside the left edge";
	rig.editor->setPosition (rig.timeAt (4700), false);
	EXPECT_EQ (rig.scroll (), 3799) << "a cursor running left 99 pixels inside the right edge";

	// Auto scroll off: the cursor moves, the view stays.
	rig.editor->getHorizontalScrollValue ()->setValue (0);
	rig.editor->setAutoScroll (false);
	rig.editor->setPosition (rig.timeAt (3000), false);
	EXPECT_EQ (rig.editor->getCursorPixel (), 3000);
	EXPECT_EQ (rig.scroll (), 0);
	rig.editor->setAutoScroll (true);

	// Stationary cursors: the content scrolls under a cursor in the middle.
	PTimeEditController::preferenceFlag (0)->store (true);
	rig.editor->setPosition (rig.timeAt (4000), false);
	EXPECT_EQ (rig.scroll (), 3500);
	PTimeEditController::preferenceFlag (0)->store (false);

	// Suspension: only while the transport runs (or a gesture allows it).
	auto suspend = adoptPtr (new FMessage ("SuspendAutoScroll"));
	EXPECT_EQ (rig.editor->handleMessage (suspend.get ()), 1);
	EXPECT_FALSE (rig.editor->isAutoScrollSuspended ());
	rig.device.playState = TGTransport::kRunning;
	rig.editor->handleMessage (suspend.get ());
	EXPECT_TRUE (rig.editor->isAutoScrollSuspended ());
	EXPECT_EQ (rig.editor->getAutoScrollValue ()->getValue (), 0);
	EXPECT_EQ (rig.editor->findValue ("autoScrollSuspended")->getValue (), 1);
	auto settings = adoptPtr (new FDefaults ("Editor"));
	rig.editor->storeSettings (*settings);
	EXPECT_EQ (settings->getIntValue ("Auto Scroll OnOff"), 1) << "stored as on while suspended";
	// The stop reaches the listener (on any thread): the main thread ends it.
	ASSERT_EQ (rig.device.listeners.size (), 1u);
	rig.device.playState = 0;
	rig.device.listeners.front ()->stop ();
	EXPECT_TRUE (rig.editor->isAutoScrollSuspended ()) << "posted, not done on the calling thread";
	FMessenger::instance ()->dispatchPending ();
	EXPECT_FALSE (rig.editor->isAutoScrollSuspended ());
	EXPECT_EQ (rig.editor->getAutoScrollValue ()->getValue (), 1);
	EXPECT_EQ (rig.editor->findValue ("autoScrollSuspended")->getValue (), 0);
}

TEST (TimeEditController, DefersRefreshesDuringZoomGestures)
{
	EditorRig rig;
	rig.editor->setZooming (true);
	const uint32 start = PTimeEditController::lastZoomTick ();
	rig.editor->requestRefresh ();
	const int32 during = PTimeEditController::kRefreshDuringZoom;
	EXPECT_TRUE (rig.editor->getControllerFlags () & during);
	rig.editor->idle (int32 (start + 300));
	EXPECT_TRUE (rig.editor->getControllerFlags () & during) << "not before 300 ms";
	rig.editor->idle (int32 (start + 301));
	EXPECT_FALSE (rig.editor->getControllerFlags () & during);
	EXPECT_TRUE (rig.editor->isZooming ()) << "the gesture goes on";
	rig.editor->setZooming (false);
	EXPECT_FALSE (rig.editor->isZooming ());
	// After a gesture: 200 ms after the last zoom.
	rig.editor->requestRefresh ();
	const int32 after = PTimeEditController::kRefreshAfterZoom;
	EXPECT_TRUE (rig.editor->getControllerFlags () & after);
	const uint32 last = PTimeEditController::lastZoomTick ();
	rig.editor->idle (int32 (last + 200));
	EXPECT_TRUE (rig.editor->getControllerFlags () & after);
	rig.editor->idle (int32 (last + 201));
	EXPECT_FALSE (rig.editor->getControllerFlags () & after);
}

TEST (TimeEditController, ADueRelayoutIsDoneByTheNextIdleStep)
{
	// A range changed underneath (an editor whose reach moved) is laid out
	// by the idle step while the re-layout is due, once.
	EditorRig rig;
	ASSERT_TRUE (rig.editor->setVisibleRange (editSeconds (0.), editSeconds (100.), true, false, 0));
	const int32 due = PTimeEditController::kRelayoutDue;
	const int32 wide = rig.ruler ()->getFrame ().getWidth ();
	EXPECT_NEAR (wide, 10000, 20) << "1000 s at 0.1 s a pixel";
	rig.scale ()->setEnd (editSeconds (200.));
	rig.editor->idle (int32 (UController::getTickCount ()));
	EXPECT_EQ (rig.ruler ()->getFrame ().getWidth (), wide) << "nothing due: no layout";
	rig.editor->setControllerFlag (due, true);
	rig.editor->idle (int32 (UController::getTickCount ()));
	EXPECT_FALSE (rig.editor->getControllerFlags () & due);
	EXPECT_NEAR (rig.ruler ()->getFrame ().getWidth (), 2000, 20) << "200 s at the same zoom";
	EXPECT_NEAR (rig.scale ()->getUnitsPerPixel (), 0.1, 1e-9);
	// A range narrower than the view: the fit fills the view with it.
	rig.scale ()->setEnd (editSeconds (50.));
	rig.editor->setControllerFlag (due, true);
	rig.editor->idle (int32 (UController::getTickCount ()));
	EXPECT_FALSE (rig.editor->getControllerFlags () & due);
	EXPECT_NEAR (rig.scale ()->getUnitsPerPixel (), 0.05, 1e-3) << "50 s across the 1000 pixels";
	double left = 0., right = 0.;
	rig.visible (left, right);
	EXPECT_NEAR (right, 50., 0.1);
}

TEST (TimeEditController, ZoomHistoryRecordsTrimsAndSwaps)
{
	EditorRig rig;
	PZoomHistory& history = *rig.editor->getZoomHistory ();
	auto show = [&] (double left) { rig.editor->setVisibleRange (editSeconds (left), editSeconds (left + 50.), true, false, 0); };
	double left = 0., right = 0.;
	for (int32 i = 0; i <= 20; i++)
	{
		show (10. * i);
		rig.editor->pushZoomUndo ();
	}
	EXPECT_EQ (history.countUndo (), 20) << "twenty-one pushes keep the newest twenty";
	for (int32 i = 0; i < 20; i++)
		history.undo ();
	rig.visible (left, right);
	EXPECT_NEAR (left, 10., 0.05) << "the first state is gone";
	EXPECT_EQ (history.countRedo (), 20);
	history.redo ();
	rig.visible (left, right);
	EXPECT_NEAR (left, 20., 0.05);
	// Undo then redo comes back; a push empties the redo stack.
	show (300.);
	rig.editor->pushZoomUndo ();
	EXPECT_FALSE (history.hasRedo ());
	show (600.);
	history.undo ();
	rig.visible (left, right);
	EXPECT_NEAR (left, 300., 0.05);
	history.redo ();
	rig.visible (left, right);
	EXPECT_NEAR (left, 600., 0.05);
	// No time view in front: no vertical snapshot.
	auto command = adoptPtr (new PZoomUndoCommand (rig.editor.get ()));
	EXPECT_EQ (command->getVerticalSnapshot (), nullptr);
	// Unlimited.
	PZoomHistory unlimited (-1);
	for (int32 i = 0; i < 25; i++)
		unlimited.push (command.get ());
	EXPECT_EQ (unlimited.countUndo (), 25);
	// The commands "Undo Zoom" and "Redo Zoom" reach the history.
	history.clear ();
	EXPECT_EQ (rig.command ("Zoom", "Undo Zoom", false), -1);
	rig.command ("Zoom", "Zoom Full", true);
	EXPECT_EQ (rig.command ("Zoom", "Undo Zoom", true), 1);
	rig.visible (left, right);
	EXPECT_NEAR (left, 600., 0.05);
	EXPECT_EQ (rig.command ("Zoom", "Redo Zoom", true), 1);

	// "Zoom to Locators" shows the locators' range; locators that enclose
	// no time are greyed and keep no zoom undo.
	history.clear ();
	for (double right : {0., 10.})
	{
		rig.device.setCycle (editSeconds (10.), editSeconds (right), false);
		EXPECT_EQ (rig.command ("Zoom", "Zoom to Locators", false), -1) << right;
		EXPECT_EQ (rig.command ("Zoom", "Zoom to Locators", true), -1) << right;
		EXPECT_FALSE (history.hasUndo ()) << right;
	}
	rig.device.setCycle (editSeconds (10.), editSeconds (30.), false);
	EXPECT_EQ (rig.command ("Zoom", "Zoom to Locators", true), 1);
	EXPECT_TRUE (history.hasUndo ());
	rig.visible (left, right);
	EXPECT_LE (left, 10.);
	EXPECT_GE (right, 30.);
	EXPECT_LT (right - left, 40.) << "the locators' range across the display";
}

TEST (TimeEditController, LayoutAttributesAndSettingsRoundTrip)
{
	EditorRig rig;
	rig.editor->setVisibleRange (editSeconds (20.), editSeconds (40.), true, false, 0);
	auto snap = adoptPtr (new UIntValue (0, 1));
	rig.editor->setSnapSwitch (snap.get ());
	rig.scale ()->getSnapValue ()->UIntValue::setValue (1);
	UWindowManager* manager = UWindowManager::instance ();
	ASSERT_NE (manager, nullptr);
	manager->beginStateTransfer ();
	auto stored = adoptPtr (new FAttributes);
	rig.editor->storeAttributes (*stored);
	EXPECT_NEAR (stored->getDoubleValue ("Zoom Left"), 20., 0.03);
	EXPECT_EQ (stored->getInt64Value ("SnapMode"), 1);
	EXPECT_EQ (stored->getInt64Value ("DisplayDomain"), TTimeDomain::kSeconds);

	rig.editor->setVisibleRange (editSeconds (100.), editSeconds (400.), true, false, 0);
	rig.scale ()->getSnapValue ()->UIntValue::setValue (3);
	rig.editor->loadAttributes (*stored);
	double left = 0., right = 0.;
	rig.visible (left, right);
	EXPECT_NEAR (left, 20., 0.03);
	EXPECT_NEAR (right, 40., 0.03);
	EXPECT_EQ (rig.scale ()->getSnapValue ()->getValue (), 1);
	// Stored ranges are outside input: not finite or inverted is ignored.
	for (const auto& c : std::vector<std::pair<double, double>> {{NAN, 40.}, {50., 10.}, {0., INFINITY}})
	{
		stored->setFloat ("Zoom Left", c.first);
		stored->setFloat ("Zoom Right", c.second);
		rig.editor->loadAttributes (*stored);
		rig.visible (left, right);
		EXPECT_NEAR (left, 20., 0.03) << c.first << " " << c.second;
	}
	manager->endStateTransfer ();

	// Settings: the zoom factor -1 (fully out), 0 (the whole range), not
	// finite (ignored); the switches.
	auto settings = adoptPtr (new FDefaults ("Editor"));
	PTimeEditController::registerDefaults (*settings, true);
	EXPECT_EQ (settings->getIntValue ("Scale Mode Seconds"), 3);
	rig.editor->storeSettings (*settings);
	EXPECT_NEAR (settings->getFloatValue ("Window Zoom Factor"), rig.scale ()->getUnitsPerPixel (), 1e-12);
	settings->setFloat ("Window Zoom Factor", -1.);
	settings->setInt ("Auto Scroll OnOff", 0);
	rig.editor->loadSettings (*settings);
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), rig.scale ()->getMaxUnitsPerPixel ());
	EXPECT_EQ (rig.editor->getAutoScrollValue ()->getValue (), 0);
	rig.editor->setZoomFactor (editSeconds (0.01));
	settings->setFloat ("Window Zoom Factor", NAN);
	rig.editor->loadSettings (*settings);
	EXPECT_DOUBLE_EQ (rig.scale ()->getUnitsPerPixel (), 0.01);
	settings->setFloat ("Window Zoom Factor", 0.);
	rig.editor->loadSettings (*settings);
	rig.visible (left, right);
	EXPECT_NEAR (left, 0., 0.1);
	EXPECT_NEAR (right, 1000., 1.5);
}

// The project window's editor (the project-aware one) on one unit, whose
// settings group is the editor's.
struct ProjectEditorRig
{
	uitest::HeadlessScope headless;
	UController controller{1};
	TransportScope scaleTransport;
	StubDevice device;
	IPtr<MTimeEditController> editor = adoptPtr (new MTimeEditController);
	IPtr<PEditUnitController> unit = adoptPtr (new PEditUnitController);

	ProjectEditorRig () { editor->addUnitController (unit.get ()); }
};

TEST (TimeEditController, ProjectEditorReadsTheSwitchesOfItsMainUnit)
{
	// The project window's editor keeps the keys its unit's settings group
	// always had.
	ProjectEditorRig rig;
	MTimeEditController* editor = rig.editor.get ();
	FDefaults* group = rig.unit->getSettings ();
	ASSERT_NE (group, nullptr);
	group->setInt ("Show Status", 1);
	group->setInt ("Show Info", 0);
	group->setInt ("Snap State", 0);
	EXPECT_EQ (editor->getShowStatus ()->getValue (), 1);
	EXPECT_EQ (editor->getShowInfo ()->getValue (), 0);
	EXPECT_EQ (editor->getShowOverview ()->getValue (), 0);
	EXPECT_EQ (editor->getSnapOnOff ()->getValue (), 0);
	EXPECT_EQ (editor->getSnapSwitch (), editor->getSnapOnOff ());
	editor->getShowOverview ()->setValueAndNotify (1);
	EXPECT_EQ (group->getIntValue ("Show Overview"), 1) << "written back to the group";
	for (const char8* key : {"Show Status", "Show Info", "Show Overview", "Snap State"})
		group->removeValue (key);
}

TEST (TimeEditController, ProjectEditorStoresTheInfoLineItsWindowShows)
{
	// The project window embeds the editor and shows the info line itself,
	// by the editor's value: the editor has no info view of its own. Closing
	// a project stores the value, so the next project opens with the line
	// the engineer left (it used to store 0, and the line was gone).
	ProjectEditorRig rig;
	ASSERT_EQ (rig.editor->getInfoView (), nullptr);
	for (int32 shown : {1, 0, 1})
	{
		rig.editor->getShowInfo ()->setValueAndNotify (shown);
		auto settings = adoptPtr (new FDefaults ("Editor"));
		rig.editor->storeSettings (*settings);
		EXPECT_EQ (settings->getIntValue ("Show Info"), shown);
	}
	if (FDefaults* group = rig.unit->getSettings ())
		group->removeValue ("Show Info");
}

TEST (TimeEditController, CommandsAnswerAsTheirTables)
{
	EditorRig rig;
	PTimeScaleSnapValue* grid = rig.scale ()->getSnapValue ();
	auto snapper = adoptPtr (new PSnapper (rig.unit.get ()));
	rig.editor->setSnapper (snapper.get ());
	UValue* mode = snapper->getModeValue ();
	mode->setMax (7);

	// Grid and snap types wrap at both ends.
	grid->UIntValue::setValue (grid->getMax ());
	EXPECT_EQ (rig.command ("Edit", "Select Next Grid Type", true), 1);
	EXPECT_EQ (grid->getValue (), grid->getMin ());
	EXPECT_EQ (rig.command ("Edit", "Select Prev Grid Type", true), 1);
	EXPECT_EQ (grid->getValue (), grid->getMax ());
	EXPECT_EQ (rig.command ("Edit", "Snap Type: Events + Grid + Cursor", true), 1);
	EXPECT_EQ (mode->getValue (), 7);
	EXPECT_EQ (rig.command ("Edit", "Snap Type: Nowhere", true), 1);
	EXPECT_EQ (mode->getValue (), 7) << "a name outside the table changes nothing";
	EXPECT_EQ (rig.command ("Edit", "Select Next Snap Type", true), 1);
	EXPECT_EQ (mode->getValue (), 0);
	rig.editor->setSnapper (nullptr);
	EXPECT_EQ (rig.command ("Edit", "Select Next Snap Type", false), -1);

	const struct
	{
		const char8* category;
		const char8* name;
		bool perform;
		int32 answer;
	} answers[] = {
	    {"Edit", "Autoscroll", false, 1},          {"Edit", "Snap On/Off", true, 1},
	    {"Zoom", "Zoom In", false, 1},             {"Zoom", "Zoom Full", false, 1},
	    {"Nudge", "Loop Range Left", false, 1},    {"Editors", "Show/Hide Status Line", false, -1},
	    {"Editors", "Show/Hide Infoview", false, -1}, {"Zoom", "Undo Zoom", false, -1},
	};
	for (const auto& c : answers)
		EXPECT_EQ (rig.command (c.category, c.name, c.perform), c.answer) << c.name;
	EXPECT_EQ (rig.command ("Editors", "Show/Hide Status Line", true), 1);
	EXPECT_EQ (rig.editor->getShowStatusValue ()->getValue (), 1);
	// A message without an action is not taken.
	auto bare = adoptPtr (new FMessage ("CanInterpret"));
	EXPECT_EQ (rig.editor->handleMessage (bare.get ()), -1);

	// "Autoscroll" toggles.
	rig.command ("Edit", "Autoscroll", true);
	EXPECT_EQ (rig.editor->getAutoScrollValue ()->getValue (), 0);

	// "Loop Range Left": the cycle from 0.5 to 2.5 s with a 1 s step keeps
	// its length, never before 0.
	rig.device.setCycle (editSeconds (0.5), editSeconds (2.5), false);
	rig.device.calls.clear ();
	EXPECT_EQ (rig.command ("Nudge", "Loop Range Left", true), 1);
	EXPECT_DOUBLE_EQ (rig.device.left.seconds (), 0.);
	EXPECT_DOUBLE_EQ (rig.device.right.seconds (), 2.);
	EXPECT_EQ (rig.command ("Nudge", "Loop Range Right", true), 1);
	EXPECT_DOUBLE_EQ (rig.device.left.seconds (), 1.);

	// "Nudge Cursor Right" on a grid line moves one step; Left goes back
	// to the line before.
	rig.device.position = editSeconds (3.);
	rig.device.calls.clear ();
	EXPECT_EQ (rig.command ("Transport", "Nudge Cursor Right", true), 1);
	EXPECT_DOUBLE_EQ (rig.device.position.seconds (), 4.);
	EXPECT_EQ (rig.device.calls, (std::vector<std::string> {"locate 4.000000 9"}));
	EXPECT_EQ (rig.command ("Transport", "Nudge Cursor Left", true), 1);
	EXPECT_DOUBLE_EQ (rig.device.position.seconds (), 3.);
	rig.device.running = true;
	EXPECT_EQ (rig.command ("Transport", "Nudge Cursor Right", true), 0) << "refused while running";
	rig.device.running = false;
	rig.device.displayFormat = TTimeDomain::kSamples;
	EXPECT_EQ (rig.command ("Transport", "Nudge Cursor Right", true), 0) << "another format, not from a key";
	EXPECT_EQ (rig.command ("Transport", "Nudge Cursor Right", true, 'k'), 1);

	// "Ruler Display Format" walks seconds, timecode, samples.
	EXPECT_EQ (rig.command ("Edit", "Ruler Display Format", true), 1);
	EXPECT_EQ (rig.scale ()->getTimeDomain ().getType (), rig.scaleTransport.transport.frameRateType);
	rig.command ("Edit", "Ruler Display Format", true);
	EXPECT_EQ (rig.scale ()->getTimeDomain ().getType (), TTimeDomain::kSamples);
	rig.command ("Edit", "Ruler Display Format", true);
	EXPECT_EQ (rig.scale ()->getTimeDomain ().getType (), TTimeDomain::kSeconds);

	// The popups of the format steps close by themselves.
	rig.headless.platform ().advance (2500);

	// "WorkArea Insets" of -1 and -1 keeps everything.
	auto insets = adoptPtr (new FMessage ("WorkArea Insets"));
	insets->setInt ("InsetLeft", -1);
	insets->setInt ("InsetRight", -1);
	const URect before = rig.rulerRow->getFrame ();
	EXPECT_EQ (rig.editor->handleMessage (insets.get ()), 1);
	EXPECT_EQ (rig.rulerRow->getFrame (), before);
	insets->setInt ("InsetLeft", 30);
	EXPECT_EQ (rig.editor->handleMessage (insets.get ()), 1);
	EXPECT_EQ (rig.editor->getLeftInset (), 30);
	EXPECT_EQ (rig.rulerRow->getFrame ().left, before.left + 30);
}

namespace {

/** A unit that builds every part of the frame. */
class PaneUnit : public PEditUnitController
{
public:
	int32 leftColumn = 0;
	UView* createFrame (const URect& rect, int32, int32) override { return new UView (rect, u"Content"); }
	UView* createTopLeftView (const URect& rect) override { return new UView (rect, u"TopLeft"); }
	UView* createBottomRightView (const URect& rect) override { return new UView (rect, u"BottomRight"); }
	UView* createPane (const URect& rect, bool& always) override { return new UView (rect, u"Overview"); }
	UView* createInfoView (const URect& rect) override { return new UView (rect, u"Info"); }
	UView* createStatusView (const URect& rect) override { return new UView (rect, u"Status"); }
	int32 getLeftColumnWidth () override { return leftColumn; }
};

std::vector<std::string> frameNames (UView* container)
{
	std::vector<std::string> names;
	for (UView* child : container->getChildren ())
		names.push_back (String (child->getName ()).isEmpty () ? std::string (child->getClassName ())
		                                                       : std::string (String (child->getName ()).text8 ()));
	return names;
}

} // namespace

TEST (TimeEditController, FramesWithAndWithoutPanesOverOneAndTwoUnits)
{
	uitest::HeadlessScope headless;
	UController controller{1};
	TransportScope scaleTransport;
	StubDevice device;
	const URect size (0, 0, 800, 400);
	{
		auto editor = adoptPtr (new Editor);
		auto unit = adoptPtr (new PaneUnit);
		unit->setUnitFlags (PEditUnitController::kOwnFrame);
		unit->leftColumn = 120;
		editor->addUnitController (unit.get ());
		auto frame = adoptPtr (editor->createFrameView (size));
		// The status line starts hidden (no "Show Status"), the info line
		// shown, the overview hidden.
		EXPECT_EQ (frameNames (frame.get ()),
		           (std::vector<std::string> {"Info", "Ruler", "Content", "TopLeft", "BottomRight", "ZoomStrip"}));
		EXPECT_EQ (editor->getLeftInset (), 120);
		EXPECT_EQ (editor->getRuler ()->getParent ()->getParent ()->getParent ()->getFrame (), URect (120, 28, 800, 48));
		EXPECT_EQ (editor->countUnitControllers (), 2) << "the ruler's own unit";
		EXPECT_FALSE (editor->getUnitController (1)->activate ()) << "the ruler's unit is never active";
		EXPECT_TRUE (editor->getTimeScale ()->getFlags () & PTimeScale::kOption1);
		// Panes show and hide through their values.
		editor->getShowStatusValue ()->setValueAndNotify (1);
		EXPECT_EQ (frameNames (frame.get ()).back (), "Status");
		EXPECT_EQ (editor->getStatusView ()->getFrame ().top, 0);
		editor->getShowInfoValue (true)->setValueAndNotify (0);
		EXPECT_EQ (editor->getInfoView ()->getParent (), nullptr);
		editor->getShowInfoValue (true)->setValueAndNotify (1);
		EXPECT_EQ (editor->getInfoView ()->getFrame ().top, 18) << "below the status line";
	}
	{
		// Two units: the ruler row and the strip, no content of a unit.
		auto editor = adoptPtr (new Editor);
		auto first = adoptPtr (new PaneUnit);
		auto second = adoptPtr (new PaneUnit);
		editor->addUnitController (first.get ());
		editor->addUnitController (second.get ());
		editor->setControllerFlag (PTimeEditController::kNoInfoView, true);
		auto frame = adoptPtr (editor->createFrameView (size));
		EXPECT_EQ (frameNames (frame.get ()), (std::vector<std::string> {"Ruler", "ZoomStrip"}));
	}
	{
		// One unit that is no time unit: its whole view, no ruler row.
		auto editor = adoptPtr (new Editor);
		auto plain = adoptPtr (new GEditUnitController);
		editor->addUnitController (plain.get ());
		auto frame = adoptPtr (editor->createFrameView (size));
		EXPECT_EQ (editor->getRuler (), nullptr);
		EXPECT_EQ (editor->getZoomStrip (), nullptr);
	}
}

TEST (TimeEditController, CopiesOwnWhatTheyHold)
{
	// A copy that shared the scale and values named the original in their
	// back pointers, which dangled once the original went first.
	uitest::HeadlessScope headless;
	UController controller{1};
	TransportScope scaleTransport;
	StubDevice device;
	auto original = adoptPtr (new Editor);
	original->getTimeScale ()->setEnd (editSeconds (50.));
	original->getAutoScrollValue ()->setValue (0);
	auto copy = IPtr<Editor>::adopt (new Editor (*original));
	EXPECT_NE (copy->getTimeScale (), original->getTimeScale ());
	EXPECT_NE (copy->getZoomHistory (), original->getZoomHistory ());
	EXPECT_EQ (copy->getTimeScale ()->getController (), copy.get ());
	EXPECT_EQ (copy->getAutoScrollValue ()->getValue (), 0);
	EXPECT_DOUBLE_EQ (copy->getTimeScale ()->getEnd ().seconds (), 50.);
	original.reset ();
	copy->getTimeScale ()->setUnitsPerPixel (0.02);
	copy->pushZoomUndo ();
	EXPECT_EQ (copy->getZoomHistory ()->countUndo (), 1);
}

namespace
{

/** An overview 400 pixels wide below the rig's ruler, over the editor's
 * 1000 seconds (2.5 s a pixel). */
struct OverviewRig
{
	EditorRig rig;
	IPtr<PTimeScale> scale = adoptPtr (new PTimeScale);
	PTimeOverview* overview = nullptr;

	OverviewRig ()
	{
		overview = new PTimeOverview (URect (0, 30, 400, 68), rig.editor.get (), scale.get ());
		rig.window->addView (overview);
		rig.window->redraw ();
	}
	Point screen (int32 x, int32 y)
	{
		UPoint p (x, y);
		overview->localToScreen (p);
		return Point (p.x, p.y);
	}
	void drag (const std::vector<UPoint>& points)
	{
		std::vector<Point> onScreen;
		for (const UPoint& point : points)
			onScreen.push_back (screen (point.x, point.y));
		uitest::scriptDrag (rig.headless.platform (), onScreen);
	}
	std::pair<double, double> visible ()
	{
		double l = 0., r = 0.;
		rig.visible (l, r);
		return {l, r};
	}
};

} // namespace

TEST (TimeOverview, TheZoneScrollsAndZoomsItsEditor)
{
	OverviewRig o;
	EXPECT_DOUBLE_EQ (o.scale->getEnd ().seconds (), 1000.);
	EXPECT_DOUBLE_EQ (o.scale->getUnitsPerPixel (), 2.5) << "the whole range across the width";
	ASSERT_TRUE (o.rig.editor->setVisibleRange (editSeconds (100.), editSeconds (200.), true, false, 0));
	URect zone = o.overview->getZoneRect ();
	EXPECT_EQ (zone.left, 40);
	EXPECT_EQ (zone.right, 80);

	// Hit codes: lower half edges and move; upper half only a narrow zone.
	const struct
	{
		int32 x, y, code;
	} hits[] = {{42, 30, PTimeOverview::kLeftEdge},  {78, 30, PTimeOverview::kRightEdge},
	            {60, 30, PTimeOverview::kMoveZone},  {300, 30, PTimeOverview::kRightEdge},
	            {10, 30, PTimeOverview::kLeftEdge},
	            {60, 5, PTimeOverview::kNoHit}};
	for (const auto& h : hits)
		EXPECT_EQ (o.overview->hitZone (UPoint (h.x, h.y), zone), h.code) << h.x << "," << h.y;

	// Dragging the zone by 40 pixels scrolls by 100 s, keeping its width,
	// also when the toolkit lags at the release (the button found up while
	// the last motion still waits); against the end it stops there.
	o.rig.headless.platform ().lagReleaseAfterMotionTo (o.screen (80, 30));
	o.drag ({UPoint (60, 30), UPoint (80, 30), UPoint (100, 30)});
	auto [l, r] = o.visible ();
	EXPECT_NEAR (l, 200., 3.);
	EXPECT_NEAR (r, 300., 3.);
	o.drag ({UPoint (100, 30), UPoint (300, 30), UPoint (600, 30)});
	std::tie (l, r) = o.visible ();
	EXPECT_NEAR (r, 1000., 3.);
	EXPECT_NEAR (r - l, 100., 3.);

	// The left edge dragged to 0 zooms out to 0 .. the right edge.
	zone = o.overview->getZoneRect ();
	o.drag ({UPoint (zone.left + 2, 30), UPoint (100, 30), UPoint (0, 30)});
	std::tie (l, r) = o.visible ();
	EXPECT_NEAR (l, 0., 3.);
	EXPECT_NEAR (r, 1000., 3.);

	// A click in the upper half of a wide zone centres it; near the end the
	// range ends at the range's end.
	ASSERT_TRUE (o.rig.editor->setVisibleRange (editSeconds (100.), editSeconds (200.), true, false, 0));
	o.drag ({UPoint (200, 5)});
	std::tie (l, r) = o.visible ();
	EXPECT_NEAR (l, 450., 3.);
	EXPECT_NEAR (r, 550., 3.);
	o.drag ({UPoint (398, 5)});
	std::tie (l, r) = o.visible ();
	EXPECT_NEAR (r, 1000., 3.);
	EXPECT_NEAR (l, 900., 3.);
}

// A zoom or a scroll moves the position line on the screen: its overlay is
// placed again (the old column given back, the new one drawn), not left at
// its old pixel until the transport next moves it. A zoom without a redraw
// repaints only the strip its frame grew by, so the re-layout places it.
TEST (TimeEditController, ZoomAndScrollPlaceThePositionLineAgain)
{
	EditorRig rig;
	PTimeScaleView* ruler = rig.ruler ();
	ASSERT_NE (ruler->getCursor ()->getOverlay (), nullptr);
	rig.editor->getHorizontalScrollValue ()->setValue (0);
	rig.editor->setPosition (rig.timeAt (300), false);
	const auto placed = [&] { return ruler->getCursor ()->getOverlay ()->getFrame (); };
	// Where the line belongs: the overlay placed afresh at the editor's pixel.
	const auto wanted = [&] {
		ruler->setCursorPixel (rig.editor->getCursorPixel (), true);
		return placed ();
	};
	const URect start = wanted ();
	ASSERT_FALSE (start.isEmpty ());

	const struct
	{
		const char* what;
		std::function<void ()> change;
	} cases[] = {
	    {"zoom out with a redraw",
	     [&] {
		     rig.scale ()->setUnitsPerPixel (rig.scale ()->getUnitsPerPixel () * 2.);
		     rig.editor->layoutChanged (true);
	     }},
	    {"zoom in without a redraw",
	     [&] {
		     rig.scale ()->setUnitsPerPixel (rig.scale ()->getUnitsPerPixel () / 4.);
		     rig.editor->layoutChanged (false);
	     }},
	    // The scroll view moves its content once the deferred notice arrives,
	    // and the view's drawing places the line.
	    {"a scroll",
	     [&] {
		     rig.editor->getHorizontalScrollValue ()->setValueAndNotify (120);
		     rig.scaleTransport.flush ();
	     }},
	    {"a scroll back",
	     [&] {
		     rig.editor->getHorizontalScrollValue ()->setValueAndNotify (0);
		     rig.scaleTransport.flush ();
	     }},
	};
	URect before = start;
	for (const auto& c : cases)
	{
		c.change ();
		const URect now = placed ();
		EXPECT_NE (now.left, before.left) << c.what << ": the line left at its old column";
		EXPECT_EQ (now, wanted ()) << c.what;
		before = now;
	}
}
