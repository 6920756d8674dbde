// The time view base: wheel scrolling and zooming, vertical zoom and the
// navigation commands, cursor and mouse-line strips, the automatic
// selection's throttle, snapping messages and the preferences.
#include "editors/timeedit/ptimeview.h"
#include "editors/timeviews/prangeselectionpainter.h"
#include "editors/timeedit/prangeselectioncontroller.h"
#include "transport/time/ttimelengthvalues.h"
#include "transport/time/ttimevalue.h"

#include "core/fmessage.h"
#include "editors/timeedit/timeedittestsupport.h"
#include "editors/timeviews/pcursor.h"
#include "framework/actions/gaction.h"
#include "framework/preferences/gpreference.h"
#include "model/data/prangeselection.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/uscale.h"
#include "ui/desktop/uoverlayview.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "values/uscrollvalue.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using timeedittest::RecordingController;
using timeedittest::TransportScope;

namespace
{

/** A time view whose objects are one per pixel column: the column's object
 * is found under the cursor. */
class ColumnTimeView : public PTimeView
{
public:
	using PTimeView::PTimeView;
	std::vector<IPtr<CmObject>> columns;
	int32 collected = 0;

	bool collectObjectsInRect (const URect& rect, CmContainer& list) override
	{
		collected++;
		for (int32 x = rect.left; x <= rect.right && x >= 0 && x < int32 (columns.size ()); x++)
			list.add (columns[size_t (x)].get ());
		return true;
	}
	void markViewer (int32 bit, bool on) { setViewerFlag (bit, on); }
};

/** A window with a scroll view of 100 x 100 pixels around a time view of an
 * editor over 0 to 100 seconds, and a controller able to drive it. */
struct ViewRig
{
	uitest::HeadlessScope headless;
	UController controller{1};
	TransportScope transport;
	uitest::TestWindowView window{URect (0, 0, 400, 300)};
	IPtr<RecordingController> editor = IPtr<RecordingController>::adopt (new RecordingController);
	IPtr<PEditUnitController> unit = IPtr<PEditUnitController>::adopt (new PEditUnitController);
	ColumnTimeView* view = new ColumnTimeView (URect (0, 0, 100, 1000));
	UScrollView* scroll = nullptr;

	explicit ViewRig (int32 visibleHeight = 100)
	{
		editor->recordOnly = false;
		PTimeScale* scale = editor->getTimeScale ();
		scale->setEnd (TTime (secondsDomain, 100.));
		scroll = new UScrollView (URect (10, 10, 110, 10 + visibleHeight), 0, view, 0);
		window.addView (scroll);
		editor->addUnitController (unit.get ());
		unit->addView (view);
		for (int32 i = 0; i < 4000; i++)
			view->columns.push_back (IPtr<CmObject>::adopt (new CmObject));
	}
	~ViewRig ()
	{
		window.removeAllViews ();
		UController::instance ()->setModifiers (0);
	}
	PTimeScale* scale () { return editor->getTimeScale (); }
	int32 wheel (int32 axis, double distance, int32 modifiers)
	{
		UController::instance ()->setModifiers (modifiers);
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setInt ("Axis", axis);
		message->setFloat ("Distance", distance);
		const int32 answer = view->handleMessage (message.get ());
		UController::instance ()->setModifiers (0);
		return answer;
	}
	int32 command (const char8* category, const char8* name, bool perform)
	{
		auto action = adoptPtr (new GAction (category, name));
		auto message = adoptPtr (new FMessage (perform ? "Interpret" : "CanInterpret"));
		message->setObject ("Action", action.get (), false);
		return view->handleMessage (message.get ());
	}
};

} // namespace

TEST (TimeView, JoiningAnEditorTakesItsScaleAndFitsTheView)
{
	ViewRig rig;
	EXPECT_EQ (rig.view->getTimeScale (), rig.scale ());
	EXPECT_EQ (rig.view->getTimeEditController (), rig.editor.get ());
	EXPECT_EQ (rig.scroll->getHorizontalValue (), static_cast<UValue*> (rig.editor->getHorizontalScrollValue ()));
	// 100 seconds at 20 pixels per second; the whole range never narrower
	// than the visible 100 pixels.
	EXPECT_EQ (rig.view->getFrame ().getWidth (), 2000);
	EXPECT_DOUBLE_EQ (rig.scale ()->getMaxUnitsPerPixel (), 1.);
	EXPECT_TRUE (rig.view->getCursorPixel () == rig.editor->getCursorPixel ());

	// A scale of no range keeps the width and answers false.
	auto empty = IPtr<PTimeScale>::adopt (new PTimeScale);
	auto alone = IPtr<PTimeView>::adopt (new PTimeView (URect (0, 0, 70, 20)));
	alone->setTimeScale (empty.get ());
	EXPECT_FALSE (alone->fitScaleToWidth ());
	EXPECT_EQ (alone->getFrame ().getWidth (), 70);
}

TEST (TimeView, WheelScrollsAndZoomsAroundThePointer)
{
	ViewRig rig;
	rig.scroll->setVerticalPosition (100);
	rig.editor->getHorizontalScrollValue ()->setValue (300);
	// Axis, distance, modifiers (1 Shift, 4 Command): vertical and
	// horizontal positions after.
	const struct
	{
		int32 axis;
		double distance;
		int32 modifiers;
		int32 vertical;
		int32 horizontal;
	} cases[] = {
	    {0, 1., 0, 80, 300},                         // plain: a fifth of the visible height per notch
	    {1, -2., 0, 140, 300}, {0, 1., 1, 100, 310}, // shift: a tenth of the visible width
	    {0, -3., 1, 100, 270}, {2, 1., 0, 100, 310}, // another axis scrolls horizontally
	    {0, NAN, 0, 100, 300},                       // a distance that is not finite is ignored
	};
	for (const auto& c : cases)
	{
		rig.scroll->setVerticalPosition (100);
		rig.editor->getHorizontalScrollValue ()->setValue (300);
		rig.transport.flush ();
		EXPECT_EQ (rig.wheel (c.axis, c.distance, c.modifiers), 1);
		EXPECT_EQ (rig.scroll->getVerticalPosition (), c.vertical) << c.axis << " " << c.distance;
		EXPECT_EQ (rig.editor->getHorizontalScrollValue ()->getValue (), c.horizontal) << c.axis << " " << c.distance;
	}

	// Command: e^(distance / -5) times the zoom, the time under the pointer
	// kept in place.
	rig.window.knowsMouse = true;
	rig.window.mouse = UPoint (60, 50); // 50 pixels into the visible part
	for (double distance : {5., -5.})
	{
		rig.scale ()->setUnitsPerPixel (0.05);
		rig.editor->getHorizontalScrollValue ()->setValue (300);
		rig.transport.flush ();
		TTime before (secondsDomain, 0.);
		rig.scale ()->pixelToTime (300 + 50, before);
		EXPECT_EQ (rig.wheel (0, distance, 4), 1);
		EXPECT_NEAR (rig.scale ()->getUnitsPerPixel (), 0.05 * std::exp (distance / -5.), 1e-12) << distance;
		TTime after (secondsDomain, 0.);
		rig.scale ()->pixelToTime (rig.editor->getHorizontalScrollValue ()->getValue () + 50, after);
		EXPECT_NEAR (after.getValue (), before.getValue (), rig.scale ()->getUnitsPerPixel ()) << distance;
	}

	// Outside a scroll view the wheel is the viewer's.
	auto alone = IPtr<PTimeView>::adopt (new PTimeView (URect (0, 0, 50, 50)));
	auto message = adoptPtr (new FMessage ("Wheel"));
	message->setFloat ("Distance", 1.);
	EXPECT_EQ (alone->handleMessage (message.get ()), 0);
}

TEST (TimeView, VerticalZoomAndNavigationCommands)
{
	ViewRig rig (280);
	EXPECT_EQ (rig.command ("Zoom", "Zoom In Vertically", false), -1) << "no vertical zoom value";
	EXPECT_EQ (rig.command ("Navigate", "Left", true), 0) << "no range selection";

	auto rows = IPtr<UScale>::adopt (new UScale (1., 1., 4.));
	for (int32 i = 0; i < 4; i++)
		rows->addTab (50);
	rig.view->setVerticalScale (rows.get ());
	UZoomValue* zoom = rig.view->getVerticalZoomValue ();
	ASSERT_NE (zoom, nullptr);
	EXPECT_TRUE (zoom->hasEditMessages ()) << "flag 0x10000 of a time view's vertical zoom";
	EXPECT_EQ (rig.command ("Zoom", "Zoom In Vertically", false), 1);
	EXPECT_EQ (zoom->getValue (), 0) << "asking changes nothing";
	EXPECT_EQ (rig.command ("Zoom", "Zoom In Vertically", true), 1);
	EXPECT_EQ (zoom->getValue (), 500);
	EXPECT_EQ (rig.command ("Zoom", "Zoom Out Vertically", true), 1);
	EXPECT_EQ (zoom->getValue (), 0);

	// The span of 100 pixels with 20 above and below fills the 280 visible
	// pixels: factor 2, the span's top 20 pixels from the top.
	auto tall = IPtr<UScale>::adopt (new UScale (1., 0.1, 4.));
	rig.view->setVerticalScale (tall.get ());
	EXPECT_TRUE (rig.view->zoomVerticallyToSpan (100, 200));
	EXPECT_DOUBLE_EQ (rig.view->getVerticalZoomValue ()->getZoom (), 2.);
	EXPECT_EQ (rig.scroll->getVerticalPosition (), 160);
	rig.view->setVerticalScale (rows.get ());

	// Navigation with a range selection of rows 1 and 2.
	auto range = IPtr<PRangeSelection>::adopt (new PRangeSelection (rig.view, nullptr));
	range->addRef ();
	rig.view->setSelection (range.get ());
	EXPECT_EQ (rig.command ("Navigate", "Up", true), 0) << "an empty range";
	range->select (TTime (secondsDomain, 1.), TTime (secondsDomain, 2.));
	EXPECT_EQ (rig.command ("Navigate", "Left", false), 1);
	EXPECT_EQ (rig.command ("Navigate", "Up", true), 0) << "no row layout";
	EXPECT_EQ (rig.command ("Navigate", "Elsewhere", true), 1);

	auto rowsRange = IPtr<PRangeSelection>::adopt (new PRangeSelection (rig.view, rows.get ()));
	rowsRange->select (TTime (secondsDomain, 1.), TTime (secondsDomain, 2.));
	rowsRange->selectRow (1, true);
	rowsRange->selectRow (2, true);
	rowsRange->addRef ();
	rig.view->setSelection (rowsRange.get ());
	EXPECT_EQ (rig.command ("Navigate", "Up", true), 1);
	EXPECT_EQ (rowsRange->getFirstTrack (), 0);
	EXPECT_EQ (rowsRange->getLastTrack (), 1);
	EXPECT_TRUE (rowsRange->isShading ()) << "shown again after the change";
	EXPECT_EQ (rig.command ("Navigate", "Up", true), 1) << "bounded: row 0 stays";
	EXPECT_EQ (rowsRange->getFirstTrack (), 0);
	EXPECT_EQ (rig.command ("Navigate", "Down", true), 1);
	EXPECT_EQ (rowsRange->getFirstTrack (), 1);
}

TEST (TimeView, CursorAndMouseLineStrips)
{
	ViewRig rig;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	// Cursor width, pixel: the strip from x - w/2 to x + (w + 1)/2.
	const struct
	{
		int32 width;
		int32 x;
		int32 left;
		int32 right;
	} cases[] = {{1, 40, 40, 41}, {2, 40, 39, 41}, {3, 40, 39, 42}, {4, 40, 38, 42}};
	rig.view->showMouseLine (true);
	for (const auto& c : cases)
	{
		PTimeView::setCursorWidth (c.width);
		rig.view->setMouseLinePixel (c.x, false);
		device->take ();
		rig.view->drawSelectionInRect (URect (0, 0, 100, 50), c.x);
		const std::vector<std::string> calls = device->take ();
		const std::string strip =
		    "drawRect " + std::to_string (c.left + 10) + ",10," + std::to_string (c.right + 10) + ",60";
		EXPECT_NE (std::find (calls.begin (), calls.end (), strip), calls.end ()) << c.width;
		// The cursor overlay's strip, widened by a pixel on either side.
		rig.view->getCursor ()->setRect (URect (c.left, 0, c.right, 50));
		EXPECT_EQ (rig.view->getCursor ()->getWidth (), c.right - c.left + 2) << c.width;
	}
	// Moving the mouse line redraws the 10-pixel strips around both places.
	rig.window.collecting = true;
	rig.window.invalid.clear ();
	rig.view->setMouseLinePixel (60, true);
	ASSERT_EQ (rig.window.invalid.size (), 2u);
	EXPECT_EQ (rig.window.invalid[0], URect (45, 10, 55, 110));
	EXPECT_EQ (rig.window.invalid[1], URect (65, 10, 75, 110));
	rig.window.invalid.clear ();
	rig.view->setMouseLinePixel (20, false);
	EXPECT_TRUE (rig.window.invalid.empty ());
	rig.view->showMouseLine (false);
	EXPECT_EQ (rig.window.invalid.size (), 1u);
	rig.window.setDrawDevice (nullptr);

	// Mend: a stored width outside 1 to 4 is held within it.
	auto stored = IPtr<UIntValue>::adopt (new UIntValue (0, 100));
	for (const auto& c : {std::pair<int32, int32>{9, 4}, {0, 1}, {3, 3}})
	{
		stored->setValue (c.first);
		PTimeView::cursorWidthChanged (stored.get (), 1);
		EXPECT_EQ (PTimeView::getCursorWidth (), c.second) << c.first;
	}
	PTimeView::cursorWidthChanged (stored.get (), 0);
	EXPECT_EQ (stored->getValue (), 3);
}

TEST (TimeView, SelectsUnderTheMovingCursorAtMostEvery61Ms)
{
	ViewRig rig;
	rig.view->markViewer (PTimeView::kAutoSelects, true);
	GSelection* selection = rig.view->getSelection ();
	ASSERT_EQ (selection->getKind (), GSelection::kObjects);
	// Off: nothing is selected however the cursor moves.
	for (int32 t = 1000; t <= 1200; t += 10)
	{
		rig.view->setCursorPixel (t / 10, false);
		rig.view->desktopNotify (t);
	}
	EXPECT_EQ (rig.view->collected, 0);

	PTimeView::setAutoSelectUnderCursor (true);
	std::vector<int32> selected;
	for (int32 t = 2000; t <= 2200; t += 10)
	{
		rig.view->setCursorPixel (t / 10, false);
		const int32 before = rig.view->collected;
		rig.view->desktopNotify (t);
		if (rig.view->collected != before)
			selected.push_back (t);
	}
	EXPECT_EQ (selected, (std::vector<int32>{2000, 2070, 2140}));
	EXPECT_EQ (selection->count (), 1);
	EXPECT_TRUE (selection->contains (rig.view->columns[214].get ()));

	// With a button held (and the editor not in scroll mode) it waits.
	rig.window.buttons = 1;
	rig.view->setCursorPixel (300, false);
	rig.view->desktopNotify (3000);
	EXPECT_FALSE (selection->contains (rig.view->columns[300].get ()));
	rig.editor->setScrollMode (true);
	rig.view->setCursorPixel (301, false);
	rig.view->desktopNotify (3100);
	EXPECT_TRUE (selection->contains (rig.view->columns[301].get ()));
}

TEST (TimeView, SnapRangeAndSizeMessages)
{
	ViewRig rig;
	auto result = IPtr<TTime>::adopt (new TTime (secondsDomain, 7.));
	auto message = adoptPtr (new FMessage ("GetSnapRange"));
	message->setObject ("Result", result.get (), false);
	EXPECT_EQ (rig.view->handleMessage (message.get ()), -1) << "snapping is off";
	EXPECT_DOUBLE_EQ (result->getValue (), 7.);
	auto snap = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	snap->setValue (1);
	rig.editor->setSnapSwitch (snap.get ());
	EXPECT_EQ (rig.view->handleMessage (message.get ()), 1);
	EXPECT_DOUBLE_EQ (result->getValue (), 1.) << "the quantize step of a seconds display";
	rig.scale ()->getSnapValue ()->setRememberedRow (PTimeScaleSnapValue::kSampleRows, 4);
	rig.scale ()->setDisplayFormat (TTimeDomain::kSamples);
	EXPECT_EQ (rig.view->handleMessage (message.get ()), 1);
	EXPECT_DOUBLE_EQ (result->getValue (), 0.) << "no step: a time of 0";

	// Snapping a point goes to the grid while snapping is on.
	rig.scale ()->setDisplayFormat (TTimeDomain::kSeconds);
	UPoint point (47, 33);
	EXPECT_TRUE (rig.view->snapPoint (point, nullptr));
	EXPECT_EQ (point.x, 40);
	rig.editor->setSnapSwitch (nullptr);

	auto before = IPtr<URect>::adopt (new URect (0, 0, 100, 10));
	auto after = IPtr<URect>::adopt (new URect (0, 0, 100, 30));
	auto size = adoptPtr (new FMessage ("UpdateSize"));
	size->setObject ("OldSize", before.get (), false);
	size->setObject ("NewSize", after.get (), false);
	EXPECT_EQ (rig.view->handleMessage (size.get ()), 1);
	auto missing = adoptPtr (new FMessage ("Navigation Scroll"));
	EXPECT_EQ (rig.view->handleMessage (missing.get ()), -1);
}

TEST (TimeView, RegistersItsThreePreferences)
{
	uitest::HeadlessScope headless;
	TransportScope transport;
	GPreferenceManager manager;
	GPreferenceManager* previous = GPreferenceManager::install (&manager);
	ASSERT_TRUE (PTimeView::registerPreferences ());
	const struct
	{
		const char8* key;
		const char8* title;
		const char8* page;
	} expected[] = {
	    {"Auto Select Events under Cursor", "Auto Select Events under Cursor", "Editing"},
	    {"Cursor Width", "Cursor Width", "Transport"},
	    {"Locate When Clicked in Empty Space", "Locate when Clicked in Empty Space", "Transport"},
	};
	for (const auto& e : expected)
	{
		GPreference* preference = manager.findPreference ("PTimeView", e.key);
		ASSERT_NE (preference, nullptr) << e.key;
		EXPECT_EQ (std::string (preference->getName ().text8 ()), e.title);
		const std::vector<String> path = manager.getCategoryPath (preference);
		ASSERT_EQ (path.size (), 1u);
		EXPECT_EQ (std::string (path[0].text8 ()), e.page);
	}
	// The boolean ones mirror the settings.
	auto* locate =
	    static_cast<GPrefBoolValue*> (manager.findPreference ("PTimeView", "Locate When Clicked in Empty Space"));
	PTimeView::setLocateOnEmptyClick (true);
	EXPECT_TRUE (locate->getFlag ());
	GPreferenceManager::install (previous);
}

TEST (TimeView, RangeShadingIsDrawnPerRowAndAPointAsItsStartLine)
{
	// Rows of 20 pixels, 20 pixels a second; the view stands at 10,10 in the
	// window. A range of 1-2 s over rows 1 and 3 shades those two bands
	// only; a point at 1 s draws its start line a pixel in, over each row.
	ViewRig rig;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window.setDrawDevice (device.get ());
	auto rows = IPtr<UScale>::adopt (new UScale (1., 0.1, 4.));
	for (int32 i = 0; i < 6; i++)
		rows->addTab (20);
	auto range = IPtr<PRangeSelection>::adopt (new PRangeSelection (rig.view, rows.get ()));
	range->select (TTime (secondsDomain, 1.), TTime (secondsDomain, 2.));
	range->selectRow (1, true);
	range->selectRow (3, true);
	range->showShading ();
	const auto drawn = [&] (bool startLine) {
		UDrawPort port (rig.view);
		device->take ();
		UColor colour;
		if (startLine)
			paintRangeStartLine (*range, port, URect (0, 0, 100, 1000));
		else
			paintRangeSelection (*range, port, URect (0, 0, 100, 1000), colour);
		return device->take ();
	};
	const auto has = [] (const std::vector<std::string>& calls, const std::string& call) {
		return std::find (calls.begin (), calls.end (), call) != calls.end ();
	};
	std::vector<std::string> calls = drawn (false);
	EXPECT_TRUE (has (calls, "drawRect 30,30,50,50")) << "row 1";
	EXPECT_TRUE (has (calls, "drawRect 30,70,50,90")) << "row 3";
	EXPECT_FALSE (has (calls, "drawRect 30,50,50,70")) << "row 2 is not in the range";
	EXPECT_FALSE (has (calls, "drawRect 30,30,50,90")) << "no band over the gap";

	range->select (TTime (secondsDomain, 1.), TTime (secondsDomain, 1.));
	calls = drawn (true);
	for (const char* call : {"moveTo 31,30", "lineTo 31,50", "moveTo 31,70", "lineTo 31,90"})
		EXPECT_TRUE (has (calls, call)) << call;
	EXPECT_FALSE (has (calls, "moveTo 31,50")) << "no line over row 2";
	rig.window.setDrawDevice (nullptr);
}

TEST (RangeInfoLine, FieldsShowAndEditTheRange)
{
	ViewRig rig;
	auto rows = IPtr<UScale>::adopt (new UScale (1., 0.1, 4.));
	for (int32 i = 0; i < 12; i++)
		rows->addTab (20);
	auto range = IPtr<PRangeSelection>::adopt (new PRangeSelection (rig.view, rows.get ()));
	auto controller = adoptPtr (new PRangeSelectionController (range.get ()));
	auto* left = FCast<TTimeValue> (controller->findValue ("rsleft"));
	auto* right = FCast<TTimeValue> (controller->findValue ("rsright"));
	auto* length = FCast<TDiffTimeValue> (controller->findValue ("rslength"));
	UValue* top = controller->findValue ("rstop");
	UValue* bottom = controller->findValue ("rsbottom");
	ASSERT_TRUE (left && right && length && top && bottom);
	EXPECT_TRUE (range->hasListener (controller.get ()));

	// An empty range: 0 everywhere, 1 in the row fields.
	EXPECT_EQ (left->getTime ().seconds (), 0.);
	EXPECT_EQ (top->getValue (), 1);
	EXPECT_EQ (bottom->getValue (), 1);

	// All tracks of 12 rows: 1 and 12.
	range->setAllTracks (true);
	range->select (TTime (secondsDomain, 10.), TTime (secondsDomain, 14.));
	EXPECT_EQ (left->getTime ().seconds (), 10.);
	EXPECT_EQ (right->getTime ().seconds (), 14.);
	EXPECT_DOUBLE_EQ (length->getEnd ().seconds () - length->getStart ().seconds (), 4.);
	EXPECT_EQ (top->getValue (), 1);
	EXPECT_EQ (bottom->getValue (), 12);

	// The start moves the range and keeps its length; before 0 it is held.
	const struct
	{
		double typed, start, end;
	} starts[] = {{20., 20., 24.}, {-5., 0., 4.}};
	for (const auto& c : starts)
	{
		left->setTimeAndNotify (TTime (secondsDomain, c.typed));
		TTime s, e;
		range->getRange (s, e);
		EXPECT_EQ (s.seconds (), c.start) << c.typed;
		EXPECT_EQ (e.seconds (), c.end) << c.typed;
		EXPECT_EQ (right->getTime ().seconds (), c.end) << "the other fields follow";
	}
	// An end before the start moves the start there.
	range->select (TTime (secondsDomain, 10.), TTime (secondsDomain, 14.));
	right->setTimeAndNotify (TTime (secondsDomain, 6.));
	EXPECT_EQ (left->getTime ().seconds (), 6.);

	// A top row typed on all tracks: the flag goes, rows 2 to the highest set.
	range->setTracks (0, 7);
	range->setAllTracks (true);
	top->setValueAndNotify (3);
	EXPECT_FALSE (range->isAllTracks ());
	EXPECT_EQ (range->getFirstTrack (), 2);
	EXPECT_EQ (range->getLastTrack (), 7);
	// Up on the top row is the row above: 3 becomes 2.
	top->increment ();
	EXPECT_EQ (top->getValue (), 2);
	EXPECT_EQ (range->getFirstTrack (), 1);
	bottom->decrement ();
	EXPECT_EQ (range->getLastTrack (), 8);
	EXPECT_TRUE (range->isShading ()) << "shown after an edit";

	controller = nullptr;
	EXPECT_FALSE (range->hasListener (nullptr));
	range->select (TTime (secondsDomain, 1.), TTime (secondsDomain, 2.)); // no listener left
}
