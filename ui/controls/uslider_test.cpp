/*
 * Checks the slider's geometry, tracking, keys, wheel and bars against exact numbers. Geometry,
 * key and wheel tests call a slider directly without a window; drag tests open one in a headless
 * window, post mouse events to the platform and advance its clock, so the drag runs only while
 * time is advanced. The value then tells what happened, through its final number and, in
 * SliderTestValue, the recorded edit brackets and notifications. Most drag tests share one
 * geometry: a 100 px track less a 16 px handle leaves 84 px of travel, and a press beside the
 * handle grabs it 7 px from its leading edge.
 */
#include "ui/controls/uslider.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uknobmode.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/uscheme.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using uitest::TestWindow;

namespace {

// An integer value that counts its edit brackets and every user change.
class SliderTestValue : public UIntDefValue
{
public:
	SliderTestValue (int32 min, int32 max, int32 def) : UIntDefValue (min, max, def) {}
	int32 begins = 0, finalEnds = 0, otherEnds = 0;
	// Holds the value at each notification in order, so a test can check the steps of a drag as
	// well as where it ended.
	std::vector<int32> notified;
	// When false, getDefault reports no default and leaves its output untouched, so a drag has
	// nothing to snap to and Space has nothing to restore.
	bool withDefault = true;
	void beginEdit () override
	{
		++begins;
		UIntDefValue::beginEdit ();
	}
	void endEdit (bool final) override
	{
		// The brackets are needed: they pick which counter the increment applies to, so one call
		// raises exactly one of the two.
		++(final ? finalEnds : otherEnds);
		UIntDefValue::endEdit (final);
	}
	void notifyTarget () override
	{
		notified.push_back (getValue ());
		UIntDefValue::notifyTarget ();
	}
	bool getDefault (int32* v) override { return withDefault && UIntDefValue::getDefault (v); }
};

// Members are destroyed in reverse order, so the window goes first, then the controller, and the
// headless scope last. A new member that needs the platform has to be declared after scope.
class SliderTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	// The mode is process-wide and handed out by reference, so it is saved before a test body can
	// assign it and put back in the destructor; otherwise one test's setting would carry over into
	// the next.
	int16 savedMode = sliderMode ();
	IPtr<TestWindow> window;

	~SliderTest () override { sliderMode () = savedMode; }

	// A window at (100, 100) holding the slider at (10, 10).
	void open (UView* slider)
	{
		// Replaces the window of an earlier call. Tests pass a slider made with plain new and
		// never release it themselves, while sliders used without a window are held by adoptPtr.
		window = adoptPtr (new TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (slider);
		// A failed ASSERT returns from this helper only; the calling test carries on.
		ASSERT_TRUE (window->open ());
	}
	HeadlessEvent event (HeadlessEvent::Kind kind, int32 x, int32 y)
	{
		HeadlessEvent e;
		e.kind = kind;
		// 110 is the window's 100 plus the slider's 10, so the slider point (50, 5) becomes (160,
		// 115) on the screen. A slider placed anywhere but (10, 10) would need another offset.
		e.where = Point (x + 110, y + 110); // slider coordinates to the screen
		return e;
	}
	// A press at the first point, moves through the others, the release at
	// the last, 20 ms apart; the modifiers given apply from the second point.
	void drag (std::vector<UPoint> points, uint32 modifiers = 0, int32 holdMs = 0)
	{
		auto& p = scope.platform ();
		int32 t = 0;
		p.postEvent (event (HeadlessEvent::kMouseDown, points[0].x, points[0].y), t);
		for (size_t i = 1; i < points.size (); ++i)
		{
			HeadlessEvent m = event (HeadlessEvent::kMouseMove, points[i].x, points[i].y);
			// The modifier event falls halfway between two mouse events: with Shift, the press is
			// at 0 ms, Shift at 10 and the first move at 20. The press itself is therefore handled
			// without it.
			if (modifiers)
			{
				HeadlessEvent mod;
				mod.kind = HeadlessEvent::kModifiers;
				mod.key.state = modifiers;
				p.postEvent (mod, t + 10);
			}
			p.postEvent (m, t += 20);
		}
		HeadlessEvent up = event (HeadlessEvent::kMouseUp, points.back ().x, points.back ().y);
		p.postEvent (up, t += 20 + holdMs);
		// The clock moves only after the whole sequence is queued. A local-loop drag stays inside
		// the mouse-down call until the release, so the later events must already be waiting by
		// then.
		p.advance (t + 100);
	}
};

} // namespace

TEST_F (SliderTest, HandleRectanglesFollowOrientationSizeInvertAndReversal)
{
	struct Case
	{
		const char* what;
		URect rect;
		uint32 style;
		int32 value; // of 0..100
		// With the same style and value, kind 4 reverses the track and kind 2 does not: a quarter
		// of 84 px is 21, and reversed it is 84 - 21 = 63.
		int32 kind;
		int32 handleSize, travel, leading; // leading: left or top
	};
	// Travel is the track length less the handle and, for a small ramp slider, less two 12 px
	// buttons: 100 - 10 - 24 = 66. A vertical track has its minimum at the bottom, so a quarter
	// gives 84 - 21 = 63 from the top, and the ramp slider's minimum lies at 66 plus the 12 px top
	// button. A track shorter than its handle keeps the negative travel, 10 - 16 = -6, rather than
	// clamping it to 0.
	const Case cases[] = {
	    {"horizontal, half", URect (0, 0, 100, 20), USlider::kHorizontal, 50, 2, 16, 84, 42},
	    {"vertical, quarter", URect (0, 0, 20, 100), USlider::kVertical, 25, 2, 16, 84, 63},
	    {"small vertical ramp: buttons", URect (0, 0, 20, 100), USlider::kVerticalSmall | USlider::kRamp, 0, 2, 10, 66,
	     66 + 12},
	    {"small horizontal: 10 px", URect (0, 0, 100, 20), USlider::kHorizontalSmall, 100, 2, 10, 90, 90},
	    {"invert: the top is the minimum", URect (0, 0, 20, 100), USlider::kVertical | USlider::kInvert, 0, 2, 16, 84, 0},
	    {"reversed kind", URect (0, 0, 100, 20), USlider::kHorizontal, 25, 4, 16, 84, 63},
	    {"reversed kind, no-reverse", URect (0, 0, 100, 20), USlider::kHorizontal | USlider::kNoReverse, 25, 4, 16, 84, 21},
	    {"reversed orientation", URect (0, 0, 100, 20), USlider::kHorizontalSmallReversed, 0, 2, 10, 90, 90},
	    {"light strip: square handle", URect (0, 0, 100, 20), USlider::kLightStripLinear, 50, 2, 20, 80, 40},
	    {"shorter than the handle", URect (0, 0, 10, 20), USlider::kHorizontal, 100, 2, 16, -6, -6},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (c.value);
		value->setKind (c.kind);
		auto slider = adoptPtr (new USlider (c.rect, c.style, value.get ()));
		URect handle;
		int32 travel = 0;
		// The display position already includes "invert", while reversal by kind or orientation
		// shows up only in the rectangle, so both calls are needed to test the whole mapping.
		slider->getHandleRect (slider->getDisplayPosition (value.get ()), handle, &travel);
		EXPECT_EQ (slider->getHandleSize (), c.handleSize) << c.what;
		EXPECT_EQ (travel, c.travel) << c.what;
		EXPECT_EQ (slider->isVertical () ? handle.top : handle.left, c.leading) << c.what;
		EXPECT_EQ ((slider->isVertical () ? handle.getHeight () : handle.getWidth ()), c.handleSize) << c.what;
	}
}

TEST_F (SliderTest, NoTravelGivesALimitNeverNaN)
{
	auto value = adoptPtr (new UIntValue (0, 100));
	// The track is exactly as long as the 16 px handle, which leaves no travel.
	auto slider = adoptPtr (new USlider (URect (0, 0, 16, 20), USlider::kHorizontal, value.get ()));
	// With a grab offset of 8, x = 8 is the critical point: the distance is 0 too, and a plain
	// division would be 0 / 0. The loop accepts either limit there; only the far points below are
	// tied to a particular end.
	for (int32 x : {-5, 0, 8, 9, 40})
	{
		const float v = slider->positionToValue (UPoint (x, 5), 0, false, 8, 0.f);
		EXPECT_FALSE (std::isnan (v)) << x;
		EXPECT_TRUE (v == 0.f || v == 1.f) << x;
	}
	EXPECT_EQ (slider->positionToValue (UPoint (40, 5), 0, false, 8, 0.f), 1.f);
	EXPECT_EQ (slider->positionToValue (UPoint (-5, 5), 0, false, 8, 0.f), 0.f);
}

TEST_F (SliderTest, JumpDragIsOneEditAndEndsOnRelease)
{
	// The range equals the travel of 84 px, so one pixel is one unit and expected values can be
	// read straight from the mouse position.
	auto value = adoptPtr (new SliderTestValue (0, 84, 0));
	value->withDefault = false;
	auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kJump, value.get ());
	open (slider);
	// Off the handle: the grab offset is half the handle less one (7), so
	// x = 7 + n puts the value at n of 84.
	drag ({UPoint (50, 5), UPoint (60, 5), UPoint (200, 5)});
	EXPECT_EQ (value->begins, 1);
	EXPECT_EQ (value->finalEnds, 1);
	EXPECT_EQ (value->otherEnds, 0);
	// Stops the test here if there are too few entries, since the next two lines index the vector.
	ASSERT_GE (value->notified.size (), 2u);
	// The press alone already moves the value, 50 - 7 = 43; the first move then gives 60 - 7 = 53.
	// The last point would give 193 and is held at 84.
	EXPECT_EQ (value->notified[0], 43);
	EXPECT_EQ (value->notified[1], 53);
	EXPECT_EQ (value->getValue (), 84) << "past the end: the maximum";
	EXPECT_FALSE (slider->isTracking ());
}

TEST_F (SliderTest, ShiftDragsFineFromWhereShiftWasPressed)
{
	auto value = adoptPtr (new SliderTestValue (0, 840, 0));
	value->withDefault = false;
	auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kJump, value.get ());
	open (slider);
	// Jump to 420 (x = 49), then 20 px with Shift move by 2 px' worth: 20.
	drag ({UPoint (49, 5), UPoint (69, 5)}, kNativeShift);
	// One pixel is 10 units here, so the 20 px would normally add 200; a tenth of that is 20.
	// Counting from the press position keeps the value from jumping when Shift goes down.
	EXPECT_EQ (value->getValue (), 440);
}

TEST_F (SliderTest, DragSnapsToTheDefaultForOnePixel)
{
	// 0..1000 over 84 px: one pixel is about 11.9 units; the default 503
	// lies between the positions of x = 49 (500) and x = 50 (512).
	auto value = adoptPtr (new SliderTestValue (0, 1000, 503));
	auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kJump, value.get ());
	open (slider);
	std::vector<UPoint> points;
	for (int32 x = 40; x < 60; ++x)
		points.push_back (UPoint (x, 5));
	drag (points);
	EXPECT_NE (std::find (value->notified.begin (), value->notified.end (), 503), value->notified.end ());
	// x = 49 is part of the sweep and would give 500, so its absence shows that the default
	// replaces that pixel's value instead of being sent as well.
	EXPECT_EQ (std::find (value->notified.begin (), value->notified.end (), 500), value->notified.end ());
}

TEST_F (SliderTest, TouchIgnoresClicksBesideTheHandleUnlessOption)
{
	for (bool option : {false, true})
	{
		auto value = adoptPtr (new SliderTestValue (0, 84, 0));
		value->withDefault = false;
		auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kTouch, value.get ());
		open (slider);
		// Set before the drag because the modifiers passed to drag reach the slider only after the
		// press, and the press is what decides whether a click beside the handle counts.
		scope.platform ().setModifierState (option ? uint32 (kNativeAlt) : 0u);
		drag ({UPoint (60, 5), UPoint (70, 5)});
		scope.platform ().setModifierState (0);
		EXPECT_EQ (value->begins, option ? 1 : 0) << option;
		// With the option key the touch slider behaves like a jump one: 70 - 7 = 63.
		EXPECT_EQ (value->getValue (), option ? 63 : 0) << option;
		// Releases the window, and the slider with it, while this pass still holds its value.
		window = nullptr;
	}
}

TEST_F (SliderTest, RelativeDragMovesByTheMouseMovement)
{
	auto value = adoptPtr (new SliderTestValue (0, 84, 0));
	value->withDefault = false;
	value->setValue (20);
	auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kRelative, value.get ());
	open (slider);
	// A click far from the handle moves nothing; 10 px more move the handle
	// 10 px on from where its centre less one pixel lay (21).
	drag ({UPoint (70, 5), UPoint (70, 5), UPoint (80, 5)});
	// The result is one more than 20 + 10 because the movement is counted from 21, not from the
	// handle's own leading edge at 20.
	EXPECT_EQ (value->getValue (), 31);
	EXPECT_EQ (value->begins, 1);
}

TEST_F (SliderTest, TheSettingChoosesTheModeAndTheStyleOverridesIt)
{
	struct Case
	{
		int16 setting;
		uint32 style;
		int32 expected; // value after a click beside the handle at x = 60
	};
	const Case cases[] = {
	    {0, 0, 53},                 // jump
	    {1, 0, 0},                  // touch: ignored
	    {1, USlider::kJump, 53},    // jump word wins
	    {0, USlider::kTouch, 0},    // touch word wins
	};
	// The setting is assigned before the press, and the repeated point makes the drag a click
	// without movement: 60 - 7 = 53 if it is taken, 0 if it is ignored.
	for (const Case& c : cases)
	{
		sliderMode () = c.setting;
		auto value = adoptPtr (new SliderTestValue (0, 84, 0));
		value->withDefault = false;
		auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | c.style, value.get ());
		open (slider);
		drag ({UPoint (60, 5), UPoint (60, 5)});
		EXPECT_EQ (value->getValue (), c.expected) << c.setting << " " << c.style;
		window = nullptr;
	}
}

TEST_F (SliderTest, RampMovesOnceThenEveryFiftyMillisecondsUntilTheMouse)
{
	auto value = adoptPtr (new SliderTestValue (0, 100, 0));
	value->withDefault = false;
	auto* slider = new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kRamp, value.get ());
	open (slider);
	// Hold the button right of the handle for 1 s: one step at once, the
	// next after 500 ms, then one every 50 ms (1 % each).
	auto& p = scope.platform ();
	p.postEvent (event (HeadlessEvent::kMouseDown, 60, 5), 0);
	p.advance (100);
	EXPECT_EQ (value->getValue (), 1);
	p.advance (1000);
	const int32 held = value->getValue ();
	// By 1100 ms the steps at 0, 500, 550 and so on up to 1100 add up to at most 14; the lower
	// bound leaves room for steps that come late. The mouse lies at about 63 %, so the ramp is
	// still far from reaching it and the count depends on time alone.
	EXPECT_GE (held, 9);
	EXPECT_LE (held, 14);
	p.postEvent (event (HeadlessEvent::kMouseUp, 60, 5), 0);
	p.advance (50);
	EXPECT_EQ (value->begins, 1);
	EXPECT_EQ (value->finalEnds, 1);
	EXPECT_FALSE (slider->isTracking ());
}

TEST_F (SliderTest, ALocalLoopRunsTheWholeDragInsideTheClick)
{
	auto value = adoptPtr (new SliderTestValue (0, 84, 0));
	value->withDefault = false;
	auto* slider =
	    new USlider (URect (10, 10, 110, 30), USlider::kHorizontal | USlider::kJump | USlider::kMessageLoop, value.get ());
	open (slider);
	drag ({UPoint (50, 5), UPoint (60, 5), UPoint (30, 5)});
	// The drag goes back at the end, to 30 - 7 = 23, so the result must come from the last move
	// and not from the furthest one.
	EXPECT_EQ (value->getValue (), 23);
	EXPECT_EQ (value->begins, 1);
	EXPECT_EQ (value->finalEnds, 1);
}

TEST_F (SliderTest, KeysStepAndReachTheLimits)
{
	auto value = adoptPtr (new SliderTestValue (0, 100, 30));
	auto slider = adoptPtr (new USlider (URect (0, 0, 100, 20), USlider::kHorizontal, value.get ()));
	slider->setFlag (UView::kWantsFocus, true);
	struct Case
	{
		uint8 key;
		int32 expected;
	};
	value->setValue (50);
	// The cases run in order on one value, each starting from the previous result: 50, 51, 50, 60,
	// 50, 100, 0, then the default 30. Reordering them changes the expected numbers.
	const Case cases[] = {{kVKeyRight, 51}, {kVKeyDown, 50}, {kVKeyPageUp, 60}, {kVKeyPageDown, 50},
	                      {kVKeyHome, 100}, {kVKeyEnd, 0}, {kVKeySpace, 30}};
	for (const Case& c : cases)
	{
		EXPECT_TRUE (slider->onKeyDown (UKeyCode (0, c.key, 0))) << int (c.key);
		EXPECT_EQ (value->getValue (), c.expected) << int (c.key);
	}
	EXPECT_FALSE (slider->onKeyDown (UKeyCode (0, kVKeyRight, kShiftModifier))) << "modifiers: not taken";
	value->withDefault = false;
	value->setValue (70);
	EXPECT_TRUE (slider->onKeyDown (UKeyCode (0, kVKeySpace, 0)));
	EXPECT_EQ (value->getValue (), 70) << "no default: nothing";
	value->setEnabled (false);
	// Returning true while disabled keeps the key from being passed on, though the value stays at
	// 70.
	EXPECT_TRUE (slider->onKeyDown (UKeyCode (0, kVKeyRight, 0))) << "disabled: swallowed";
	EXPECT_EQ (value->getValue (), 70);
}

TEST_F (SliderTest, WheelTakesTheHorizontalAxisAndTurnsOnReversedSliders)
{
	struct Case
	{
		uint32 style;
		int32 axis;
		int32 expected;
	};
	// Axis 2 is the horizontal wheel and axis 1 the vertical one. A distance of 1 is one step from
	// 50, so 49 marks a turned direction and 50 a wheel that was not taken.
	const Case cases[] = {
	    {USlider::kHorizontal, 2, 51},
	    {USlider::kVertical, 2, 50}, // not taken across the track
	    {USlider::kVertical, 1, 51},
	    {USlider::kHorizontalSmallReversed, 1, 49},
	    {USlider::kHorizontalSmallReversed | USlider::kNoReverse, 1, 51},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (50);
		auto slider = adoptPtr (new USlider (URect (0, 0, 100, 20), c.style, value.get ()));
		auto wheel = adoptPtr (new FMessage ("Wheel"));
		wheel->setFloat ("Distance", 1.0);
		wheel->setInt ("Axis", c.axis);
		slider->handleMessage (wheel.get ());
		EXPECT_EQ (value->getValue (), c.expected) << c.style << " axis " << c.axis;
	}
}

TEST_F (SliderTest, LightStripBarsRunFromTheirEndOrCentreToTheHandle)
{
	struct Case
	{
		uint32 style;
		int32 value;
		URect bar;
	};
	// 100 x 20: the square handle is 20 px, travel 80.
	const Case cases[] = {
	    {USlider::kLightStripLinear, 50, URect (0, 0, 40, 20)},
	    {USlider::kLightStripLinearMax, 50, URect (60, 0, 100, 20)},
	    {USlider::kLightStripBilinear, 100, URect (50, 0, 80, 20)},
	    {USlider::kLightStripBilinear, 0, URect (20, 0, 50, 20)},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (c.value);
		auto slider = adoptPtr (new USlider (URect (0, 0, 100, 20), USlider::kHorizontal | c.style, value.get ()));
		URect handle, bar;
		slider->getHandleRect (slider->getDisplayPosition (value.get ()), handle, nullptr);
		slider->getBarRect (handle, bar);
		EXPECT_EQ (bar, c.bar) << c.style << " at " << c.value;
	}
}

TEST_F (SliderTest, OwnValuesAreSetQuietlyAndCopiesDoNotTrack)
{
	auto slider = adoptPtr (new USlider (URect (0, 0, 100, 20), 0, 30, 0, 100, 40));
	EXPECT_EQ (slider->getValue ()->getValue (), 30);
	EXPECT_TRUE (slider->getValue ()->resetToDefault ());
	EXPECT_EQ (slider->getValue ()->getValue (), 40);
	auto copy = adoptPtr (static_cast<USlider*> (slider->clone ()));
	// The copy points to the same value object, so a change through either slider shows in both.
	EXPECT_EQ (copy->getValue (), slider->getValue ());
	EXPECT_EQ (copy->getHandleSize (), 16);
	EXPECT_FALSE (copy->isTracking ());
	slider->setHandleSize (-3);
	EXPECT_EQ (slider->getHandleSize (), 16) << "negative sizes are ignored";

	UScheme scheme;
	auto made = adoptPtr (scheme.createControl (5, URect (0, 0, 20, 100), USlider::kVertical, slider->getValue (), nullptr));
	ASSERT_NE (FCast<USlider> (made.get ()), nullptr) << "control kind 5 is a slider";
	EXPECT_TRUE (FCast<USlider> (made.get ())->isVertical ());
}
