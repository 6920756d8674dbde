// The ruler: what it draws and in which order, its labels per display
// format, the bound of the label walk below zero, and the mouse (locate, a
// new range, moving the range, dragging an end, Escape, double click, the
// Shift zoom drag, the format menu) scripted on the headless platform's
// virtual clock; the snap rows it stores per format.
#include "editors/timeedit/ptimescaleview.h"

#include "components/applicationservices.h"
#include "components/fdefaults.h"
#include "core/fmessenger.h"
#include "core/fstring.h"
#include "core/textcodec.h"
#include "editors/timeedit/prangeselecttool.h"
#include "editors/timeedit/timeedittestsupport.h"
#include "framework/edit/gmanipulator.h"
#include "framework/edit/gtool.h"
#include "platform/headless/headlessservices.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/menus/umenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using timeedittest::EditorRig;
using timeedittest::editSeconds;

namespace
{

/** Keeps the label texts and points a scale hands it. */
struct LabelRecorder : IStringDrawer
{
	std::vector<std::string> texts;
	std::vector<UPoint> points;
	void drawString (UDrawPort&, const char16* text, const UPoint& where) override
	{
		String wide (text);
		wide.toMultiByte (kCodePageUTF8);
		texts.push_back (wide.text8 () ? wide.text8 () : "");
		points.push_back (where);
	}
};

/** The rig's editor (0 to 1000 s, 20 pixels a second) with the
 * transport's cycle from 10 to 30 s; mouse points are the ruler's. */
struct RulerRig : EditorRig
{
	RulerRig ()
	{
		device.setCycle (editSeconds (10.), editSeconds (30.), false);
		device.calls.clear ();
	}
	~RulerRig () { HeadlessServices::setMenuPopupHandler (nullptr); }

	/** A point of the ruler's visible part on the screen. */
	Point screen (const UPoint& where)
	{
		UPoint p (where.x + scroll (), where.y);
		ruler ()->localToScreen (p);
		return Point (p.x, p.y);
	}
	/** The mouse comes to the first point (the ruler sees its zone), then a
	 * press there, moves through the others, a release at the last. */
	void drag (const std::vector<UPoint>& points, uint32 held = 0)
	{
		HeadlessEvent move;
		move.kind = HeadlessEvent::kMouseMove;
		move.where = screen (points.front ());
		headless.platform ().postEvent (move, 5);
		headless.platform ().advance (20);
		std::vector<Point> onScreen;
		for (const UPoint& point : points)
			onScreen.push_back (screen (point));
		uitest::scriptDrag (headless.platform (), onScreen, held);
	}
	/** A press and release at the point; twice, 100 ms apart, for a double
	 * click (the first press asks for the second). */
	void click (const UPoint& where, bool twice = false, uint16 button = kLeftButton)
	{
		HeadlessEvent e;
		e.where = screen (where);
		e.button = button;
		for (int32 n = 1; n <= (twice ? 2 : 1); n++)
		{
			e.kind = HeadlessEvent::kMouseDown;
			e.clickCount = n;
			headless.platform ().postEvent (e, 100 * n - 80);
			e.kind = HeadlessEvent::kMouseUp;
			headless.platform ().postEvent (e, 100 * n - 60);
		}
		headless.platform ().advance (twice ? 700 : 140);
	}
	std::string at (int32 x) { return std::to_string (timeAt (x).seconds ()); }
	int32 pixelOf (double seconds)
	{
		int32 x = 0;
		scale ()->timeToPixel (editSeconds (seconds), x);
		return x;
	}
};

} // namespace

TEST (Ruler, DrawsTicksAndLabelsAndLeavesThemStanding)
{
	RulerRig rig;
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window->setDrawDevice (device.get ());
	rig.ruler ()->draw (URect (0, 0, 1000, 20));
	rig.window->setDrawDevice (nullptr);
	const std::vector<std::string> calls = device->take ();
	auto last = [&] (const std::string& prefix) {
		for (size_t i = calls.size (); i-- > 0;)
			if (calls[i].rfind (prefix, 0) == 0)
				return int (i);
		return -1;
	};
	const int labels = last ("drawString ");
	ASSERT_GE (labels, 0) << "no label drawn";
	EXPECT_GE (last ("drawLines "), 0) << "no tick drawn";
	// The ruler used to end with the time view's range-selection step, whose
	// background fill painted over every tick and label.
	for (size_t i = size_t (labels) + 1; i < calls.size (); i++)
		EXPECT_NE (calls[i].rfind ("drawRect 0,", 0), 0u) << "a fill over the labels: " << calls[i];
}

TEST (Ruler, LabelsPerDisplayFormat)
{
	timeedittest::TransportScope scope;
	// Format, seconds per pixel; the first three labels from 0 with their x.
	const struct
	{
		int32 type;
		double secondsPerPixel;
		std::vector<std::string> texts;
		std::vector<int32> xs;
	} cases[] = {
	    {TTimeDomain::kSeconds, 0.05, {"0:00:00", "0:00:05", "0:00:10"}, {0, 100, 200}},
	    {TTimeDomain::kSeconds, 0.0005, {"0:00:00", "0:00:00.05", "0:00:00.1"}, {0, 100, 200}},
	    {TTimeDomain::kFrames25, 0.05, {"0:00:00:00", "0:00:05:00", "0:00:10:00"}, {0, 100, 200}},
	    {TTimeDomain::kSamples, 0.05, {"0000", "250000", "500000"}, {0, 113, 227}},
	};
	for (const auto& c : cases)
	{
		auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
		scale->setDisplayFormat (c.type);
		scale->setUnitsPerPixel (c.secondsPerPixel);
		uitest::TestWindowView window (URect (0, 0, 400, 20));
		auto device = adoptPtr (new uitest::RecordingDrawDevice);
		window.setDrawDevice (device.get ());
		LabelRecorder recorder;
		{
			UDrawPort port (&window);
			scale->drawLabels (port, URect (0, 0, 400, 19), URect (0, 0, 250, 20), UColor (0xFFFFFFFFu), nullptr,
			                   true, 0, recorder);
		}
		window.setDrawDevice (nullptr);
		ASSERT_GE (recorder.texts.size (), 3u) << c.type << " " << c.secondsPerPixel;
		for (size_t i = 0; i < 3; i++)
		{
			EXPECT_EQ (recorder.texts[i], c.texts[i]) << c.type << " " << c.secondsPerPixel;
			EXPECT_EQ (recorder.points[i], UPoint (c.xs[i], 18)) << c.type << " " << c.secondsPerPixel;
		}
	}
}

// A strip narrower than a label (the cursor's, while playing) right of a
// label's start still draws that label, cut by the strip: a strip used to
// clear the label's tail and leave "0:0" for good.
TEST (Ruler, ANarrowStripRedrawsTheLabelReachingIntoIt)
{
	timeedittest::TransportScope scope;
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setDisplayFormat (TTimeDomain::kSeconds);
	scale->setUnitsPerPixel (0.05);
	uitest::TestWindowView window (URect (0, 0, 400, 20));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	window.setDrawDevice (device.get ());
	LabelRecorder recorder;
	{
		UDrawPort port (&window);
		scale->drawLabels (port, URect (0, 0, 400, 19), URect (125, 0, 128, 20), UColor (0xFFFFFFFFu), nullptr,
		                   true, 0, recorder);
	}
	window.setDrawDevice (nullptr);
	const auto at = std::find (recorder.texts.begin (), recorder.texts.end (), "0:00:05");
	ASSERT_NE (at, recorder.texts.end ()) << "the label left of the strip was not drawn";
	EXPECT_EQ (recorder.points[size_t (at - recorder.texts.begin ())], UPoint (100, 18));
}

// Scrolled so that a label's tick lies just left of the visible part (the
// track list's edge) and another's text runs past its right edge: neither
// is drawn cut ("05" for "0:00:05"), and every label drawn stands whole
// inside; the ruler drawn anew after the scroll brings in the one that now
// fits.
TEST (Ruler, LabelsCutByTheVisibleEdgesAreLeftOut)
{
	RulerRig rig;
	// 20 pixels a second, a label every 5 seconds (100 pixels).
	auto labelsDrawn = [&] {
		auto device = adoptPtr (new uitest::RecordingDrawDevice);
		rig.window->setDrawDevice (device.get ());
		URect visible;
		EXPECT_TRUE (rig.ruler ()->getVisibleRect (visible));
		rig.ruler ()->draw (visible);
		rig.window->setDrawDevice (nullptr);
		std::vector<std::string> texts;
		for (const std::string& call : device->take ())
			if (call.rfind ("drawString ", 0) == 0)
				texts.push_back (call.substr (11, call.find (' ', 11) - 11));
		return texts;
	};
	const std::vector<std::string> whole = labelsDrawn ();
	ASSERT_FALSE (whole.empty ());
	EXPECT_EQ (whole.front (), "0:00:00");
	EXPECT_EQ (whole.back (), "0:00:45") << "0:00:50 at the right edge would be cut";

	// Scrolled by the window itself: the pixels copied, then what it
	// repaints. The ruler repaints whole, or 0:00:50 (left out at the old
	// right edge) would stay missing.
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	rig.window->setDrawDevice (device.get ());
	rig.editor->getHorizontalScrollValue ()->setValueAndNotify (60);
	rig.headless.platform ().advance (20);
	rig.window->setDrawDevice (nullptr);
	ASSERT_EQ (rig.scroll (), 60);
	std::vector<std::string> repainted;
	for (const std::string& call : device->take ())
		if (call.rfind ("drawString 0:00:", 0) == 0)
			repainted.push_back (call.substr (11, 7));
	EXPECT_NE (std::find (repainted.begin (), repainted.end (), "0:00:50"), repainted.end ())
	    << "the label come in whole was not drawn";
	const std::vector<std::string> scrolled = labelsDrawn ();
	ASSERT_FALSE (scrolled.empty ());
	EXPECT_EQ (scrolled.front (), "0:00:05") << "0:00:00 starts left of the visible part";
	EXPECT_EQ (scrolled.back (), "0:00:50");

	// Time code and samples alike: the first and last labels scrolled by 60
	// pixels, the one at 0 (cut by the left edge) and the one just past the
	// right edge left out.
	const struct
	{
		int32 type;
		const char* first;
		const char* last;
	} formats[] = {
	    {TTimeDomain::kFrames25, "0:00:05:00", "0:00:45:00"},
	    {TTimeDomain::kSamples, "250000", "2000000"},
	};
	for (const auto& f : formats)
	{
		rig.scale ()->setDisplayFormat (f.type);
		const std::vector<std::string> texts = labelsDrawn ();
		ASSERT_FALSE (texts.empty ()) << f.type;
		EXPECT_EQ (texts.front (), f.first) << f.type;
		EXPECT_EQ (texts.back (), f.last) << f.type;
	}
}

TEST (Ruler, LabelWalkBelowZeroStaysNearTheVisibleSpan)
{
	timeedittest::TransportScope scope;
	// The one-frame fallback grid has no level 3: from an index below zero
	// the walk back used to run 32,000 lines to the left and then never
	// reached the visible area.
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	scale->setDisplayFormat (TTimeDomain::kFrames25);
	scale->setStart (editSeconds (-1e6));
	scale->setEnd (editSeconds (1e8));
	scale->setUnitsPerPixel (1e4);
	ASSERT_EQ (scale->getGridSubdivision (), 0);
	uitest::TestWindowView window (URect (0, 0, 4000, 20));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	window.setDrawDevice (device.get ());
	LabelRecorder recorder;
	{
		UDrawPort port (&window);
		scale->drawLabels (port, URect (0, 0, 4000, 19), URect (1000, 0, 3000, 20), UColor (0xFFFFFFFFu), nullptr,
		                   true, 0, recorder);
	}
	window.setDrawDevice (nullptr);
	ASSERT_FALSE (recorder.points.empty ()) << "no label in the visible span";
	EXPECT_LT (recorder.points.back ().x, 3000);
	EXPECT_GE (recorder.points.back ().x, 2000) << "the labels reach the right of the span";
}

TEST (Ruler, DragsLocateDrawMoveAndStretchTheCycle)
{
	struct Case
	{
		const char* what;
		std::vector<UPoint> points;
		uint32 held;
		// The transport calls, from the rig's pixels (filled in below).
		std::vector<std::string> (*expected) (RulerRig& rig);
	};
	const Case cases[] = {
	    {"a click below the top quarter locates", {UPoint (500, 15)}, 0,
	     [] (RulerRig& r) { return std::vector<std::string>{"locate " + r.at (500) + " 0"}; }},
	    {"the pencil draws a new range", {UPoint (700, 2), UPoint (750, 2), UPoint (800, 2)}, 0,
	     [] (RulerRig& r) {
		     return std::vector<std::string>{"cycle " + r.at (700) + " " + r.at (700),
		                                     "cycle " + r.at (700) + " " + r.at (800)};
	     }},
	    {"the move zone moves the range, its length kept", {UPoint (400, 2), UPoint (430, 2), UPoint (450, 2)}, 0,
	     [] (RulerRig& r) {
		     const double left = r.timeAt (r.pixelOf (10.) + 50).seconds ();
		     return std::vector<std::string>{"cycle " + std::to_string (left) + " " + std::to_string (left + 20.)};
	     }},
	    {"the left handle drags the left end", {UPoint (-1, 3), UPoint (-1, 3), UPoint (-1, 3)}, 0, nullptr},
	    {"the right handle drags the right end", {UPoint (-2, 3), UPoint (-2, 3), UPoint (-2, 3)}, 0, nullptr},
	    {"Option drags the left end from anywhere", {UPoint (700, 15), UPoint (650, 15)}, kNativeAlt,
	     [] (RulerRig& r) {
		     return std::vector<std::string>{"cycle " + r.at (650) + " " + std::to_string (30.)};
	     }},
	};
	// Each also with a toolkit that lags at the release: the button is
	// found up while the last motion still waits. The drag ends where it
	// went up all the same.
	for (const Case& c : cases)
		for (bool lag : {false, true})
		{
			RulerRig rig;
			std::vector<UPoint> points = c.points;
			std::vector<std::string> expected;
			const int32 x1 = rig.pixelOf (10.), x2 = rig.pixelOf (30.);
			if (points[0].x == -1)
			{
				points = {UPoint (x1 + 2, 3), UPoint (x1 - 20, 3), UPoint (x1 - 40, 3)};
				expected = {"cycle " + rig.at (x1 - 40) + " " + std::to_string (30.)};
			}
			else if (points[0].x == -2)
			{
				points = {UPoint (x2 - 2, 3), UPoint (x2 + 20, 3), UPoint (x2 + 40, 3)};
				expected = {"cycle " + std::to_string (10.) + " " + rig.at (x2 + 40)};
			}
			else
				expected = c.expected (rig);
			if (lag && points.size () < 3)
				continue;
			if (lag)
				rig.headless.platform ().lagReleaseAfterMotionTo (rig.screen (points[1]));
			rig.drag (points, c.held);
			std::vector<std::string> calls;
			for (const std::string& call : rig.device.calls)
				if (call != "request")
					calls.push_back (call);
			EXPECT_EQ (calls, expected) << c.what << (lag ? ", lagging" : "");
			EXPECT_FALSE (rig.editor->isScrollMode ()) << c.what << ": scroll mode ends with the press";
	}
}

// A locate the transport had not carried out when the wait for it ran out
// is told once (the cursor goes there later); one carried out tells nothing.
TEST (Ruler, ALocateTheTransportHasNotCarriedOutIsTold)
{
	static std::vector<std::string> told;
	told.clear ();
	AlertHandler was = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
		told.push_back (String (message).text8 ());
		return int32 (1);
	});
	for (const bool settles : {false, true})
	{
		SCOPED_TRACE (settles ? "carried out" : "still queued");
		told.clear ();
		RulerRig rig;
		rig.device.settles = settles;
		rig.click (UPoint (500, 15));
		FMessenger::instance ()->dispatchPending ();
		EXPECT_NE (std::find (rig.device.calls.begin (), rig.device.calls.end (), "locate " + rig.at (500) + " 0"),
		           rig.device.calls.end ());
		if (settles)
		{
			EXPECT_TRUE (told.empty ());
		}
		else
		{
			ASSERT_EQ (told.size (), 1u);
			EXPECT_NE (told[0].find ("has not yet moved to the time clicked in the ruler"), std::string::npos) << told[0];
		}
	}
	setAlertHandler (was);
}

TEST (Ruler, EscapePutsTheOldCycleBack)
{
	RulerRig rig;
	auto& p = rig.headless.platform ();
	HeadlessEvent move;
	move.kind = HeadlessEvent::kMouseMove;
	move.where = rig.screen (UPoint (700, 2));
	p.postEvent (move, 5);
	p.advance (20);
	HeadlessEvent e;
	e.kind = HeadlessEvent::kMouseDown;
	e.where = rig.screen (UPoint (700, 2));
	p.postEvent (e, 20);
	e.kind = HeadlessEvent::kMouseMove;
	e.where = rig.screen (UPoint (800, 2));
	p.postEvent (e, 40);
	HeadlessKeyEvent escape;
	escape.keysym = 0xFF1B;
	p.postKey (escape, true, 60);
	p.postKey (escape, false, 65);
	e.where = rig.screen (UPoint (900, 2));
	p.postEvent (e, 80);
	e.kind = HeadlessEvent::kMouseUp;
	p.postEvent (e, 100);
	p.advance (200);
	// The pencil set both locators at the press; the cancel restores them.
	const std::vector<std::string> expected{"cycle " + rig.at (700) + " " + rig.at (700),
	                                        "cycle " + std::to_string (10.) + " " + std::to_string (30.)};
	EXPECT_EQ (rig.device.calls, expected);
	EXPECT_DOUBLE_EQ (rig.device.left.seconds (), 10.);
	EXPECT_DOUBLE_EQ (rig.device.right.seconds (), 30.);
}

namespace
{

/** A tool whose press counts and makes a manipulator that does nothing. */
class CountingTool : public GTool
{
public:
	int32 presses = 0;
	GManipulator* createManipulator (GViewer*, const UPoint&) override
	{
		presses++;
		return new GNullManipulator (true);
	}
};

} // namespace

// A press on the ruler goes to the editor's current tool first: a tool that
// makes a manipulator there (the scrub tool) takes the press; the select and
// range tools make nothing on the ruler, which has no selection, so the
// ruler locates as it always does. On a scale that follows another the
// ruler keeps the press.
TEST (Ruler, ThePressGoesToTheEditorsToolFirst)
{
	RulerRig rig;
	EXPECT_EQ (rig.ruler ()->getSelection (), nullptr);
	auto* counting = new CountingTool;
	GTool* tools[] = {new GSelectTool, new PRangeSelectTool, counting};
	for (GTool* tool : tools)
		rig.unit->addTool (tool);
	const std::string locate = "locate " + rig.at (500) + " 0";
	for (int32 index : {0, 1})
	{
		rig.editor->selectTool (index);
		ASSERT_EQ (rig.editor->getCurrentTool (), tools[index]);
		rig.device.calls.clear ();
		rig.click (UPoint (500, 15));
		EXPECT_NE (std::find (rig.device.calls.begin (), rig.device.calls.end (), locate), rig.device.calls.end ())
		    << "tool " << index << " leaves the ruler its locate";
	}
	rig.editor->selectTool (2);
	ASSERT_EQ (rig.editor->getCurrentTool (), counting);
	rig.device.calls.clear ();
	rig.click (UPoint (500, 15));
	EXPECT_EQ (counting->presses, 1);
	EXPECT_EQ (std::count (rig.device.calls.begin (), rig.device.calls.end (), locate), 0) << "the tool took the press";

	auto follower = adoptPtr (new PTimeScale (rig.scale ()));
	rig.ruler ()->setTimeScale (follower.get ());
	rig.device.calls.clear ();
	rig.click (UPoint (500, 15));
	EXPECT_EQ (counting->presses, 1) << "a following scale's ruler keeps the press";
	EXPECT_FALSE (rig.device.calls.empty ());
	rig.ruler ()->setTimeScale (rig.scale ());
}

// Hovering over the ruler shows the current tool's cursor before any press
// (the range tool's beam, whatever range it hovered in the event area
// before), and a zone's cursor inside the zone: the left handle's hand.
TEST (Ruler, HoverShowsTheToolsCursorAndTheZonesInThem)
{
	RulerRig rig;
	auto shown = [] { return UDesktop::instance () ? UDesktop::instance ()->getCurrentCursor () : nullptr; };
	auto hoverAt = [&] (const UPoint& where) {
		HeadlessEvent move;
		move.kind = HeadlessEvent::kMouseMove;
		move.where = rig.screen (where);
		rig.headless.platform ().postEvent (move, 5);
		rig.headless.platform ().advance (20);
	};
	const int32 x1 = rig.pixelOf (10.);
	const struct
	{
		const char* what;
		bool withTool;
		UPoint where;
		const char8* cursor; ///< null: the default
	} cases[] = {
	    {"no tool, plain ruler", false, UPoint (500, 15), nullptr},
	    {"the range tool, plain ruler", true, UPoint (500, 15), "beam"},
	    {"the range tool, the left handle", true, UPoint (x1 + 2, 3), "pointhand"},
	    {"the range tool, back on the plain ruler", true, UPoint (500, 15), "beam"},
	};
	for (const auto& c : cases)
	{
		if (c.withTool && !rig.editor->getCurrentTool ())
		{
			rig.unit->addTool (new PRangeSelectTool);
			rig.editor->selectTool (0);
		}
		ASSERT_EQ (rig.editor->getCurrentTool () != nullptr, c.withTool) << c.what;
		hoverAt (c.where);
		EXPECT_EQ (shown (), c.cursor ? UCursor::getCursor (c.cursor) : nullptr) << c.what;
	}
}

TEST (Ruler, DoubleClickStartsOrStopsAndRecordingRefuses)
{
	const struct
	{
		bool playing;
		bool record;
		const char* expected; // the last transport call, or "" for none
	} cases[] = {{false, false, "start"}, {true, false, "stop"}, {false, true, ""}};
	for (const auto& c : cases)
	{
		RulerRig rig;
		rig.device.playing = c.playing;
		rig.device.record = c.record;
		rig.click (UPoint (500, 15), true);
		if (*c.expected)
		{
			ASSERT_FALSE (rig.device.calls.empty ()) << c.expected;
			EXPECT_EQ (rig.device.calls.back (), c.expected);
			EXPECT_EQ (std::count (rig.device.calls.begin (), rig.device.calls.end (), std::string (c.expected)), 1);
		}
		else
		{
			// Refused, the take running on, and each press told (the device
			// tells once a burst).
			EXPECT_EQ (rig.device.calls, std::vector<std::string> (2, "kept"))
			    << "a click while the record switch is on is refused";
			rig.device.calls.clear ();
			rig.click (UPoint (200, 15));
			rig.drag ({UPoint (200, 15), UPoint (300, 15)});
			EXPECT_EQ (rig.device.calls, std::vector<std::string> (2, "kept")) << "a click and a drag: no locate";
		}
	}
}

TEST (Ruler, ShiftDragZoomsAroundTheClickedTime)
{
	RulerRig rig;
	const double before = rig.scale ()->getUnitsPerPixel ();
	const TTime anchor = rig.timeAt (400);
	// Below the ruler: in, by 1 / f per move, one gesture; nothing located.
	rig.drag ({UPoint (400, 10), UPoint (400, 40), UPoint (400, 60)}, kNativeShift);
	const double zoomedIn = rig.scale ()->getUnitsPerPixel ();
	EXPECT_LT (zoomedIn, before);
	int32 x = 0;
	rig.scale ()->timeToPixel (anchor, x);
	EXPECT_NEAR (x - rig.scroll (), 400, 1) << "the clicked time stays under the mouse";
	EXPECT_FALSE (rig.editor->isZooming ()) << "the gesture ends with the release";
	EXPECT_TRUE (rig.device.calls.empty ());
	// Above it: out again, by f.
	rig.drag ({UPoint (400, 10), UPoint (400, -10), UPoint (400, -30)}, kNativeShift);
	EXPECT_GT (rig.scale ()->getUnitsPerPixel (), zoomedIn);
	EXPECT_TRUE (rig.device.calls.empty ());
}

TEST (Ruler, TheFormatMenuSetsThisScaleOrWithAModifierEveryScale)
{
	// The popup handler is a plain function: what it sees and picks lives
	// in statics, set afresh for every run of the test in one process.
	static std::vector<std::string> titles;
	static int32 checked;
	static int32 answer;
	static int32 choosable;
	titles.clear ();
	checked = -1;
	choosable = 0;
	answer = 2;
	{
		RulerRig rig; // its headless scope drops any handler: set it after
		HeadlessServices::setMenuPopupHandler ([] (UMenu* menu, const Point&) -> UMenuItem* {
			titles.clear ();
			for (int32 i = 0; i < menu->countItems (); i++)
			{
				String title (menu->getItem (i)->getTitle ());
				title.toMultiByte (kCodePageUTF8);
				titles.push_back (title.text8 () ? title.text8 () : "");
				if (menu->getItem (i)->isChecked ())
					checked = i;
				// The desktop's menu asks its items before it shows.
				if (menu->getItem (i)->updateEnabled ())
					choosable++;
			}
			return menu->getItem (answer);
		});
		rig.click (UPoint (500, 15), false, kRightButton);
		EXPECT_EQ (titles.size (), 3u) << "seconds, time code, samples";
		EXPECT_EQ (titles.size () > 1 ? titles[1] : "", "Timecode");
		EXPECT_EQ (checked, 0) << "the shown format is checked";
		EXPECT_EQ (choosable, 3) << "every format can be chosen";
		EXPECT_EQ (rig.scale ()->getTimeDomain ().getType (), TTimeDomain::kSamples);
		EXPECT_EQ (rig.device.format->getValue (), 0) << "the transport's format stays";
		EXPECT_TRUE (rig.device.calls.empty ()) << "a context click does not locate";

		// With a modifier held as the item is chosen: the transport's format.
		answer = 1;
		rig.headless.platform ().setModifierState (kNativeShift);
		rig.click (UPoint (500, 15), false, kRightButton);
		rig.headless.platform ().setModifierState (0);
		EXPECT_EQ (rig.device.format->getValue (), 1);
		EXPECT_EQ (checked, 2) << "samples were shown";
		// And not at all on a ruler that has no format menu.
		titles.clear ();
		rig.ruler ()->setFlag (PTimeScaleView::kNoFormatMenu, true);
		rig.click (UPoint (500, 15), false, kRightButton);
		EXPECT_TRUE (titles.empty ());
	}
}

TEST (Ruler, SnapRowsAreStoredPerFormatAndHeldWithinItsRowsWhenRead)
{
	timeedittest::TransportScope scope;
	auto scale = IPtr<PTimeScale>::adopt (new PTimeScale);
	PTimeScaleSnapValue* rows = scale->getSnapValue ();
	rows->setValue (1); // seconds: "10 ms"
	scale->setDisplayFormat (TTimeDomain::kFrames25);
	rows->setValue (4);
	scale->setDisplayFormat (TTimeDomain::kSamples);
	rows->setValue (0);
	auto settings = adoptPtr (new FDefaults ("Ruler"));
	scale->storeSnapSettings (*settings);
	EXPECT_EQ (settings->getIntValue ("Scale Mode Seconds"), 1);
	EXPECT_EQ (settings->getIntValue ("Scale Mode Frames"), 4);
	EXPECT_EQ (settings->getIntValue ("Scale Mode Samples"), 0);

	// Read back into a fresh scale, and edited settings outside the rows.
	const struct
	{
		const char8* key;
		int64 stored;
		int32 type;
		int32 row;
	} cases[] = {
	    {"Scale Mode Seconds", 1, TTimeDomain::kSeconds, 1},  {"Scale Mode Frames", 4, TTimeDomain::kFrames25, 4},
	    {"Scale Mode Seconds", 99, TTimeDomain::kSeconds, 3}, {"Scale Mode Frames", -7, TTimeDomain::kFrames30, 0},
	    {"Scale Mode Samples", 0x7FFFFFFF, TTimeDomain::kSamples, 3},
	};
	for (const auto& c : cases)
	{
		settings->setInt (c.key, c.stored);
		auto fresh = IPtr<PTimeScale>::adopt (new PTimeScale);
		fresh->loadSnapSettings (*settings);
		fresh->setDisplayFormat (c.type);
		EXPECT_EQ (fresh->getSnapValue ()->getValue (), c.row) << c.key << " " << c.stored;
		EXPECT_GT (fresh->getQuantizeStep (), 0.) << c.key << " " << c.stored << ": a step to quantize by";
	}
}
