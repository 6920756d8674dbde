#include "ui/controls/uswitch.h"
#include "ui/controls/uswitchvariants.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "storage/fnpath.h"
#include "vdtest/tempfolder.h"
#include "values/uintvalue.h"
#include "ui/views/uanimator.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using uitest::TestWindow;

namespace {

// The value's target: every value the user set, with its tick time.
class SwitchEditLog : public CmObject
{
public:
	std::vector<int32> edits;
	std::vector<uint32> times;
	int32 messages = 0;
	void updateFrom (CmObject* sender, int32 message) override
	{
		if (auto* value = FCast<UValue> (sender))
		{
			edits.push_back (value->getValue ());
			times.push_back (UController::getTickCount ());
		}
	}
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId (USwitchBase::kSwitchMessage))
			messages++;
		return 1;
	}
};

class SwitchTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<SwitchEditLog> log = adoptPtr (new SwitchEditLog);

	// A window at (100, 100) holding the view.
	IPtr<TestWindow> openWindowWith (UView* view)
	{
		auto window = sharePtr (new TestWindow (URect (100, 100, 400, 200), UWindow::kWindowStyle, u"W", 0));
		window->addView (view);
		EXPECT_TRUE (window->open ());
		return window;
	}
	IPtr<UIntValue> newValue (int32 v, int32 min, int32 max)
	{
		auto value = adoptPtr (new UIntValue (min, max));
		value->setValue (v);
		value->setTarget (log.get (), 0, false);
		return value;
	}
	// A press at the window point, released at the second point after the
	// hold time.
	void clickAndRelease (Point down, Point up, uint32 holdMs = 40)
	{
		auto event = [] (HeadlessEvent::Kind kind, Point where) {
			HeadlessEvent e;
			e.kind = kind;
			e.where = Point (where.x + 100, where.y + 100);
			return e;
		};
		scope.platform ().postEvent (event (HeadlessEvent::kMouseDown, down));
		scope.platform ().postEvent (event (HeadlessEvent::kMouseMove, up), holdMs / 2);
		scope.platform ().postEvent (event (HeadlessEvent::kMouseUp, up), holdMs);
		scope.platform ().advance (holdMs + 100);
	}
};

} // namespace

TEST_F (SwitchTest, ClicksChangeTheValueByTheMode)
{
	struct Case
	{
		const char* what;
		uint32 style;
		int32 start, min, max;
		bool releaseInside;
		std::vector<int32> edits;
		int32 end;
	};
	const Case cases[] = {
	    {"onoff toggles on", USwitchBase::kOnOff, 0, 0, 1, true, {1}, 1},
	    {"onoff toggles off", USwitchBase::kOnOff, 1, 0, 1, true, {0}, 0},
	    {"onoff released outside", USwitchBase::kOnOff, 0, 0, 1, false, {}, 0},
	    {"onoff immediate ignores the release", USwitchBase::kOnOff | USwitchBase::kImmediate, 0, 0, 1, false, {1}, 1},
	    {"push: maximum then minimum", USwitchBase::kPush, 0, 0, 1, true, {1, 0}, 0},
	    {"button: only the maximum is heard", USwitchBase::kButton, 0, 0, 1, true, {1}, 0},
	    {"on", USwitchBase::kOn, 0, 0, 1, true, {1}, 1},
	    {"off (never tracked)", USwitchBase::kOff, 1, 0, 1, false, {0}, 0},
	    {"increment wraps", USwitchBase::kIncrement, 3, 0, 3, true, {0}, 0},
	    {"increment steps", USwitchBase::kIncrement, 1, 0, 3, true, {2}, 2},
	    {"multiple 0..1 is a push", USwitchBase::kMultiple, 0, 0, 1, true, {1, 0}, 0},
	    {"multiple steps", USwitchBase::kMultiple, 1, 0, 3, true, {2}, 2},
	};
	for (const Case& c : cases)
	{
		log->edits.clear ();
		auto value = newValue (c.start, c.min, c.max);
		auto* sw = new USwitch (URect (10, 10, 40, 30), value.get (), nullptr, c.style);
		auto window = openWindowWith (sw);
		clickAndRelease (Point (15, 15), c.releaseInside ? Point (16, 16) : Point (250, 80));
		EXPECT_EQ (log->edits, c.edits) << c.what;
		EXPECT_EQ (value->getValue (), c.end) << c.what;
		EXPECT_FALSE (sw->isPressed ()) << c.what;
		window->doClose ();
	}
}

TEST_F (SwitchTest, RepeatActsAtOnceAfter650MsThenEvery50Ms)
{
	auto value = newValue (0, 0, 1);
	auto* sw = new USwitch (URect (10, 10, 40, 30), value.get (), nullptr, USwitchBase::kRepeat);
	auto window = openWindowWith (sw);
	const uint32 start = UController::getTickCount ();
	clickAndRelease (Point (15, 15), Point (15, 15), 1000);
	ASSERT_GE (log->edits.size (), 4u);
	EXPECT_EQ (log->edits.back (), 0) << "the minimum at release";
	EXPECT_LT (log->times[0] - start, 20u) << "the first at mouse down";
	EXPECT_GT (log->times[1] - log->times[0], 650u);
	EXPECT_LT (log->times[1] - log->times[0], 700u);
	for (size_t i = 2; i + 1 < log->edits.size (); i++)
	{
		EXPECT_EQ (log->edits[i], 1);
		EXPECT_GT (log->times[i] - log->times[i - 1], 50u);
		EXPECT_LT (log->times[i] - log->times[i - 1], 80u);
	}
	const size_t repeats = log->edits.size () - 1;
	EXPECT_GE (repeats, 6u); // 0, ~651, then ~every 51 ms up to 1000
	window->doClose ();
}

TEST_F (SwitchTest, KeysActByTheMode)
{
	const UKeyCode ret (0, 4, 0), enter (0, 19, 0), space (u' ', 7, 0);
	struct Case
	{
		const char* what;
		uint32 mode;
		int32 start;
		std::vector<int32> edits;
		int32 end;
	};
	const Case cases[] = {
	    {"push: maximum, then minimum", USwitchBase::kPush, 0, {1, 0}, 0},
	    {"onoff toggles", USwitchBase::kOnOff, 0, {1}, 1},
	    {"off does nothing", USwitchBase::kOff, 1, {}, 1},
	    {"menu does nothing", USwitchBase::kMenu, 0, {}, 0},
	};
	for (const Case& c : cases)
	{
		log->edits.clear ();
		auto value = newValue (c.start, 0, 1);
		auto sw = adoptPtr (new USwitch (URect (0, 0, 20, 20), value.get (), nullptr, c.mode));
		const uint32 before = UController::getTickCount ();
		EXPECT_TRUE (sw->onKeyDown (ret)) << c.what;
		EXPECT_EQ (log->edits, c.edits) << c.what;
		EXPECT_EQ (value->getValue (), c.end) << c.what;
		if (c.mode == USwitchBase::kPush)
		{
			EXPECT_GE (UController::getTickCount () - before, 130u) << "the pressed look lasts 130 ms";
		}
		EXPECT_FALSE (sw->isPressed ());
	}
	auto value = newValue (0, 0, 1);
	auto sw = adoptPtr (new USwitch (URect (0, 0, 20, 20), value.get (), nullptr, USwitchBase::kNotify));
	EXPECT_TRUE (sw->onKeyDown (enter));
	EXPECT_EQ (log->messages, 1);
	EXPECT_EQ (value->getValue (), 0) << "notify leaves the value";
	EXPECT_FALSE (sw->onKeyDown (space));
}

TEST_F (SwitchTest, FramesFollowStatePhaseRolloverAndInvert)
{
	// Two states of three rows (normal, pressed, hover), 10 pixels each.
	auto strip = adoptPtr (new UBitmap (UPoint (16, 60), 0));
	struct Case
	{
		const char* what;
		uint32 style;
		int32 value;
		bool pressed, over, enabled;
		int32 frame;
	};
	const uint32 onoff = USwitchBase::kOnOff | USwitchBase::kRollover;
	const Case cases[] = {
	    {"off", onoff, 0, false, false, true, 0},
	    {"off pressed", onoff, 0, true, false, true, 1},
	    {"off hover", onoff, 0, false, true, true, 2},
	    {"on", onoff, 1, false, false, true, 3},
	    {"on hover", onoff, 1, false, true, true, 5},
	    {"disabled shows state 0", onoff, 1, false, false, false, 0},
	    {"invert: the on frame at the minimum", onoff | USwitchBase::kInvert, 0, false, false, true, 3},
	};
	for (const Case& c : cases)
	{
		auto value = newValue (c.value, 0, 1);
		value->setEnabled (c.enabled);
		auto sw = adoptPtr (new USwitch (URect (0, 0, 0, 0), value.get (), strip.get (), c.style));
		EXPECT_EQ (sw->getFrame ().getWidth (), 16) << c.what;
		EXPECT_EQ (sw->getFrame ().getHeight (), 10) << c.what;
		sw->setFlag (UView::kPressed, c.pressed);
		if (c.over)
			sw->onMouseEnter (UPoint (1, 1));
		EXPECT_EQ (sw->getFrameIndex (), c.frame) << c.what;
	}
	// A push switch at a value above its minimum looks pressed.
	auto value = newValue (1, 0, 1);
	auto push = adoptPtr (new USwitch (URect (0, 0, 0, 0), value.get (), strip.get (), USwitchBase::kPush));
	EXPECT_EQ (push->getFrameHeight (), 30);
	EXPECT_EQ (push->getFrameIndex (), 1);
}

TEST_F (SwitchTest, DisabledSwitchesDrawDimmedOrNothingAndShapesTakeOpaquePixels)
{
	// One frame pair, 2 x 1 pixels each: left pixel opaque, right transparent.
	auto strip = uitest::bitmapOfWords (2, 2, {0xFF0000FFu, 0, 0xFF00FF00u, 0});
	auto value = newValue (0, 0, 1);
	auto sw = adoptPtr (new USwitch (URect (0, 0, 0, 0), value.get (), strip.get (),
	                                 USwitchBase::kPush | USwitchBase::kShaped | USwitchBase::kHideInactive));
	EXPECT_TRUE (sw->hitsShape (UPoint (0, 0)));
	EXPECT_FALSE (sw->hitsShape (UPoint (1, 0)));
	EXPECT_TRUE (sw->hitsShape (UPoint (5, 5))) << "outside the bitmap counts as a hit";
	EXPECT_FALSE (sw->onMouseDown (UPoint (1, 0))) << "a transparent pixel takes no click";
	sw->setTooltip (u"Solo");
	String tip;
	sw->getTooltip (tip, UPoint (1, 0));
	EXPECT_TRUE (tip.isEmpty ());

	auto root = IPtr<UView>::adopt (new UView (URect (0, 0, 100, 100)));
	sw->addRef ();
	root->addView (sw.get ());
	uitest::RecordingDrawDevice recorder;
	root->setDrawDevice (&recorder);
	value->setEnabled (false);
	sw->draw (URect (0, 0, 2, 1));
	EXPECT_TRUE (recorder.take ().empty ()) << "hide-inactive draws nothing";
	EXPECT_FALSE (sw->hasTooltip ());
	sw->setStyle (USwitchBase::kPush);
	sw->draw (URect (0, 0, 2, 1));
	EXPECT_FALSE (recorder.take ().empty ());
	root->setDrawDevice (nullptr);
	root->removeView (sw.get ());
	sw->release ();
}

TEST_F (SwitchTest, FireCommandRunsOncePerClickAndRestsAtZero)
{
	std::vector<std::string> ran;
	uiServices ().runCommand = [&] (const char8* category, const char8* name, bool execute) {
		ran.push_back (std::string (category) + "|" + name);
		return true;
	};
	auto value = newValue (0, 0, 1);
	auto* sw = new USwitch (URect (10, 10, 40, 30), value.get (), nullptr, USwitchBase::kOn | USwitchBase::kFireCommand);
	sw->setString (UControl::kCommandCategory, "Transport");
	sw->setString (UControl::kCommandName, "Start");
	auto window = openWindowWith (sw);
	clickAndRelease (Point (15, 15), Point (15, 15));
	scope.platform ().advance (50);
	EXPECT_EQ (ran, std::vector<std::string> {"Transport|Start"});
	EXPECT_EQ (value->getValue (), 0);
	window->doClose ();
}

TEST_F (SwitchTest, OffOnRemoveAndBlendFades)
{
	auto value = newValue (1, 0, 1);
	auto strip = adoptPtr (new UBitmap (UPoint (8, 40), 0));
	auto* sw = new USwitch (URect (10, 10, 0, 0), value.get (), strip.get (),
	                        USwitchBase::kOnOff | USwitchBase::kBlend | USwitchBase::kOffOnRemove);
	auto window = openWindowWith (sw);
	// The first change only records the frame; the next one fades.
	value->setValue (0);
	scope.platform ().advance (20);
	value->setValue (1);
	scope.platform ().advance (20);
	ASSERT_TRUE (sw->getBlendData ());
	EXPECT_TRUE (UAnimator::isAnimating (sw));
	EXPECT_TRUE (sw->getBlendData ()->result);
	scope.platform ().advance (1000);
	EXPECT_FALSE (UAnimator::isAnimating (sw));
	EXPECT_FALSE (sw->getBlendData ()->result) << "the images go when the fade ends";
	log->edits.clear ();
	window->removeView (sw); // hands the window's reference back
	EXPECT_EQ (value->getValue (), 0) << "off-on-remove";
	EXPECT_TRUE (log->edits.empty ()) << "silently";
	sw->release ();
	window->doClose ();
}

TEST_F (SwitchTest, FocusFrameTakesTheSchemesFocusColourAtTheStatesInset)
{
	// A dark skin's "focus" colour: the frame must not be drawn in black.
	// Off, the frame runs 3 pixels inside the edges; on, 4 from the top
	// left and 3 from the bottom right (the pressed look).
	auto scheme = adoptPtr (new UScheme);
	scheme->setColor (UScheme::kFocusColor, UColor (0xFF4D9CFFu), 0);
	auto root = adoptPtr (new UBaseView (URect (0, 0, 200, 40), 0, u"R"));
	root->setScheme (scheme.get ());
	for (int32 state : {0, 1})
	{
		auto value = newValue (state, 0, 1);
		auto* sw = new USwitch (URect (10, 10, 50, 30), value.get (), nullptr, USwitchBase::kOnOff);
		root->addView (sw);
		uitest::RecordingDrawDevice recorder;
		root->setDrawDevice (&recorder);
		sw->drawFocus (true);
		std::vector<std::string> calls = recorder.take ();
		root->setDrawDevice (nullptr);
		std::string pen;
		std::vector<std::string> points;
		for (const std::string& call : calls)
		{
			if (call.rfind ("setPen ", 0) == 0)
				pen = call;
			if (call.rfind ("moveTo ", 0) == 0 || call.rfind ("lineTo ", 0) == 0)
			{
				points.push_back (call);
				EXPECT_EQ (pen.rfind ("setPen FF4D9CFF", 0), 0u) << "drawn with " << pen;
			}
		}
		// The view is 40 x 20 at (10, 10) of the root.
		const std::vector<std::string> off = {"moveTo 13,13", "lineTo 46,13", "lineTo 46,26", "lineTo 13,26",
		                                      "lineTo 13,13"};
		const std::vector<std::string> on = {"moveTo 14,14", "lineTo 47,14", "lineTo 47,27", "lineTo 14,27",
		                                     "lineTo 14,14"};
		EXPECT_EQ (points, state ? on : off) << "state " << state;
		root->removeView (sw);
		sw->release ();
	}
}
