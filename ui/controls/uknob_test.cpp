/*
 * Checks knobs from the pure mapping of points up to whole drags. Drags run on a headless
 * platform: open puts a knob into a test window, and drag posts timed modifier and mouse events
 * and advances the clock until they are done. The drawing tests paint into a bitmap in memory and
 * read single pixels back. KnobTestValue counts edit brackets, so the tests can demand exactly one
 * beginEdit and one final endEdit per drag. The ring knob tests at the end use the same fixture
 * with values that also have a default.
 */
#include "ui/controls/uknob.h"
#include "ui/controls/uringknob.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/uknobmode.h"
#include "ui/controls/upopupslider.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ufilmstrip.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using uitest::TestWindow;

namespace {

// 0..1000, counting edit brackets.
class KnobTestValue : public UIntValue
{
public:
	// With 1000 units one unit is 0.001 of the range, which sets the smallest useful tolerance for
	// the positions below.
	KnobTestValue () : UIntValue (0, 1000) {}
	int32 begins = 0, finalEnds = 0;
	void beginEdit () override
	{
		++begins;
		UIntValue::beginEdit ();
	}
	void endEdit (bool final) override
	{
		// An endEdit that is not final does not count, so finalEnds == 1 shows that the drag was
		// closed as finished.
		finalEnds += final ? 1 : 0;
		UIntValue::endEdit (final);
	}
	float at () { return getNormalized (); }
};

// A point on the circle of radius 40 around (50, 50) at an angle clockwise
// from 12 o'clock, in degrees.
UPoint knobTestPoint (double degrees)
{
	// Rounding to whole pixels moves the point by at most 0.7 pixels. At radius 40 that is about
	// one degree, or 0.004 of a 270 degree range, so the checks allow about 0.01.
	const double a = degrees * 3.14159265358979323846 / 180.;
	return UPoint (int32 (std::lround (50 + 40 * std::sin (a))), int32 (std::lround (50 - 40 * std::cos (a))));
}

// Members are destroyed in reverse order, so the window goes before the controller, and the
// controller before the headless platform. Keep the window declared last.
class KnobTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	// knobMode is one setting for the whole process. It is saved here and put back by the
	// destructor, so a mode chosen in one test does not leak into the next.
	int16 savedMode = knobMode ();
	IPtr<TestWindow> window;

	~KnobTest () override { knobMode () = savedMode; }

	// A window at (100, 100) holding the 100 x 100 knob at (10, 10).
	void open (UView* knob)
	{
		// A failed ASSERT in this helper leaves just the helper; the calling test carries on.
		window = adoptPtr (new TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (knob);
		ASSERT_TRUE (window->open ());
	}
	HeadlessEvent event (HeadlessEvent::Kind kind, const UPoint& at)
	{
		HeadlessEvent e;
		e.kind = kind;
		// From the knob's coordinates to the screen: 100 for the window plus 10 for the knob. A
		// knob that is not at (10, 10) would be hit in the wrong place.
		e.where = Point (at.x + 110, at.y + 110);
		return e;
	}
	void modifiers (uint32 state, int32 at)
	{
		HeadlessEvent mod;
		mod.kind = HeadlessEvent::kModifiers;
		// This is the whole set of keys held from that moment, not a change to it: 0 lets go of
		// all of them.
		mod.key.state = state;
		scope.platform ().postEvent (mod, at);
	}
	// Press at the first point (with the modifiers held), moves through the
	// others 20 ms apart, release at the last. shiftFrom: Shift goes down
	// before that move.
	void drag (const std::vector<UPoint>& points, uint32 held = 0, size_t shiftFrom = 0,
	           std::vector<float>* seen = nullptr, KnobTestValue* value = nullptr)
	{
		// The press comes at 5 ms, the moves at 25, 45 and so on, and the release 20 ms after the
		// last move. Without seen the clock is not advanced until the end, and the whole queue is
		// then played in one go.
		auto& p = scope.platform ();
		int32 t = 0;
		// Posted at 0, ahead of the press at 5, because the knob reads the modifiers when the
		// button goes down.
		if (held)
			modifiers (held, t);
		p.postEvent (event (HeadlessEvent::kMouseDown, points[0]), t += 5);
		if (seen)
		{
			// Runs the clock past the press so its effect can be read on its own. seen therefore
			// gets one entry per point, and value must be given whenever seen is.
			p.advance (t + 10);
			seen->push_back (value->at ());
		}
		for (size_t i = 1; i < points.size (); ++i)
		{
			// Shift goes down halfway between two moves. An index of 0 means no Shift, so it
			// cannot be asked for at the press itself.
			if (shiftFrom && i == shiftFrom)
				modifiers (held | kNativeShift, t + 10);
			p.postEvent (event (HeadlessEvent::kMouseMove, points[i]), t += 20);
			if (seen)
			{
				p.advance (t + 5);
				seen->push_back (value->at ());
			}
		}
		p.postEvent (event (HeadlessEvent::kMouseUp, points.back ()), t += 20);
		// Let go after the release, so the drag ends with the keys still held and the next drag
		// starts without them.
		if (held || shiftFrom)
			modifiers (0, t + 5);
		p.advance (t + 100);
	}
};

} // namespace

// The 270 degree dial loses the bottom quarter, where the left half reads 0 and the right half, 6
// o'clock included, reads 1. 9 o'clock is half a turn from 3, so it gives 1 - 0.625 * 4 / 3 = 1 /
// 6. On the full circle (49, 100) is 1.15 degrees past the seam, and 1.15 / 360 is 0.0032.
TEST_F (KnobTest, PointsMapToValuesOnBothDials)
{
	struct Case
	{
		const char* what;
		uint32 style;
		UPoint at;
		float expected;
	};
	const Case cases[] = {
	    {"12 o'clock", 0, UPoint (50, 0), 0.5f},
	    {"3 o'clock", 0, UPoint (100, 50), 5.f / 6.f},
	    {"9 o'clock", 0, UPoint (0, 50), 1.f / 6.f},
	    {"the centre counts as 9 o'clock", 0, UPoint (50, 50), 1.f / 6.f},
	    {"bottom quarter left of 6", 0, UPoint (40, 95), 0.f},
	    {"6 o'clock itself", 0, UPoint (50, 100), 1.f},
	    {"bottom quarter right of 6", 0, UPoint (60, 95), 1.f},
	    {"full circle: just left of 6", UKnob::kAlphaDial, UPoint (49, 100), 0.0032f},
	    {"full circle: 9 o'clock", UKnob::kAlphaDial, UPoint (0, 50), 0.25f},
	    {"full circle: 12 o'clock", UKnob::kAlphaDial, UPoint (50, 0), 0.5f},
	    {"full circle: 3 o'clock", UKnob::kAlphaDial, UPoint (100, 50), 0.75f},
	    {"full circle: 6 o'clock", UKnob::kAlphaDial, UPoint (50, 100), 1.f},
	};
	for (const Case& c : cases)
	{
		auto knob = adoptPtr (new UKnob (URect (0, 0, 100, 100), c.style, nullptr));
		EXPECT_NEAR (knob->pointToValue (c.at), c.expected, 0.001f) << c.what;
	}
	// A wrap-around value makes a full circle too.
	auto wrapping = adoptPtr (new UIntValue (0, 100));
	wrapping->setWrapping (true);
	// The check applies when the value has really taken up wrapping; otherwise the knob would use
	// the 270 degree dial.
	if (wrapping->isWrapping ())
	{
		auto knob = adoptPtr (new UKnob (URect (0, 0, 100, 100), 0, wrapping.get ()));
		EXPECT_NEAR (knob->pointToValue (UPoint (0, 50)), 0.25f, 0.001f);
	}
}

// Value 0 lies at 225 degrees: 50 - 35.36 = 14.64 rounds to 15, and 50 + 35.36 = 85.36 rounds to
// 85. With kInvert 200 of 1000 is shown at 0.8, so its handle must land exactly where a plain 800
// does.
TEST_F (KnobTest, HandlePointsFollowTheValueAndInvert)
{
	struct Case
	{
		uint32 style;
		int32 value; // of 1000
		UPoint handle;
	};
	const Case cases[] = {
	    {0, 500, UPoint (50, 0)},
	    {0, 0, UPoint (15, 85)},    // 7:30
	    {0, 1000, UPoint (85, 85)}, // 4:30
	    {0, 800, UPoint (99, 42)},
	    {UKnob::kInvert, 200, UPoint (99, 42)}, // drawn where 0.8 is
	    {UKnob::kAlphaDial, 0, UPoint (50, 100)},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 1000));
		value->setValue (c.value);
		auto knob = adoptPtr (new UKnob (URect (0, 0, 100, 100), c.style, value.get ()));
		UPoint p;
		knob->valueToPoint (p, value.get ());
		EXPECT_EQ (p, c.handle) << c.style << " " << c.value;
	}
}

// 150 degrees is in the right half of the dead zone and reads 1, which becomes the last accepted
// value. 200 degrees then reads 0 and 270 reads 1 / 6, both more than 0.5 away, so the value stays
// at 1. 12 o'clock reads 0.5; that is exactly half the range away, not more, and is accepted.
TEST_F (KnobTest, CircularDragsFollowTheAngleAndStickAcrossTheDeadZone)
{
	knobMode () = kKnobCircular;
	auto value = adoptPtr (new KnobTestValue);
	auto* knob = new UKnob (URect (10, 10, 110, 110), 0, value.get ());
	open (knob);
	std::vector<float> seen;
	// 0.9 lies at 108 degrees past 12 o'clock; clockwise through the bottom,
	// on to 9 o'clock, then back up to 12.
	drag ({knobTestPoint (108), knobTestPoint (150), knobTestPoint (200), knobTestPoint (270), knobTestPoint (0)}, 0, 0,
	      &seen, value.get ());
	ASSERT_EQ (seen.size (), 5u);
	EXPECT_NEAR (seen[0], 0.9f, 0.01f);
	EXPECT_EQ (seen[1], 1.f) << "the dead zone: the end it came from";
	EXPECT_EQ (seen[2], 1.f) << "past the bottom: stuck";
	EXPECT_EQ (seen[3], 1.f) << "9 o'clock is more than half the range away";
	EXPECT_NEAR (seen[4], 0.5f, 0.01f) << "back within half the range";
	EXPECT_EQ (value->begins, 1);
	EXPECT_EQ (value->finalEnds, 1);
	EXPECT_FALSE (knob->isTracking ());
}

// Each row drags a fresh knob in one mode. Relative: 90 of 270 degrees add a third to 0.3. Linear:
// 100 pixels right plus 100 up at 0.005 make 1, although the last point lies outside the knob.
// Option with Shift on a circular knob gives a fine linear drag, so 40 pixels make 0.02; Option
// alone would open the popup slider.
TEST_F (KnobTest, ModesAndModifiersChooseTheTracking)
{
	struct Case
	{
		const char* what;
		int16 mode;
		uint32 style;
		uint32 held;
		std::vector<UPoint> points;
		int32 start;
		float expected;
	};
	const Case cases[] = {
	    {"relative: a click leaves the value", kKnobRelativeCircular, 0, 0, {knobTestPoint (-90)}, 300, 0.3f},
	    {"relative: 90 degrees clockwise add a third", kKnobRelativeCircular, 0, 0,
	     {knobTestPoint (-90), knobTestPoint (-45), knobTestPoint (0)}, 300, 0.3f + 1.f / 3.f},
	    {"circular with Shift turns relative", kKnobCircular, 0, kNativeShift, {knobTestPoint (-90)}, 300, 0.3f},
	    {"relative with Shift turns circular", kKnobRelativeCircular, 0, kNativeShift, {knobTestPoint (-90)}, 300,
	     1.f / 6.f},
	    {"linear: 100 right and 100 up reach the top", kKnobLinear, 0, 0,
	     {UPoint (50, 95), UPoint (100, 45), UPoint (150, -5)}, 0, 1.f},
	    {"linear word in circular mode", kKnobCircular, UKnob::kLinear, 0, {UPoint (50, 50), UPoint (90, 50)}, 0, 0.2f},
	    {"Option with Shift toggles linear", kKnobCircular, 0, kNativeAlt | kNativeShift,
	     {UPoint (50, 50), UPoint (90, 50)}, 0, 0.02f},
	    {"alphaDial never drags linearly", kKnobLinear, UKnob::kAlphaDial, 0, {UPoint (50, 0), UPoint (51, 0)}, 0, 0.5f},
	};
	for (const Case& c : cases)
	{
		knobMode () = c.mode;
		auto value = adoptPtr (new KnobTestValue);
		value->setValue (c.start);
		auto* knob = new UKnob (URect (10, 10, 110, 110), c.style, value.get ());
		open (knob);
		drag (c.points, c.held);
		EXPECT_NEAR (value->at (), c.expected, 0.012f) << c.what;
		// A click that leaves the value as it was still has to open and close one edit.
		EXPECT_EQ (value->begins, 1) << c.what;
		EXPECT_EQ (value->finalEnds, 1) << c.what;
		// Lets go of the window before the next row opens its own. The knob pointer must not be
		// used after this.
		window = nullptr;
	}
}

// The tolerance is just over one unit of 0..1000. At the coarse step the last 21 pixels would have
// given 0.305, so 0.21 shows both that the step is finer and that the start was moved to where
// Shift changed.
TEST_F (KnobTest, ShiftInALinearDragReanchorsAndMovesFinely)
{
	knobMode () = kKnobLinear;
	auto value = adoptPtr (new KnobTestValue);
	auto* knob = new UKnob (URect (10, 10, 110, 110), 0, value.get ());
	open (knob);
	std::vector<float> seen;
	// 40 px right: 0.2; Shift down, then 1 px and 20 px more.
	drag ({UPoint (50, 50), UPoint (90, 50), UPoint (91, 50), UPoint (111, 50)}, 0, 2, &seen, value.get ());
	ASSERT_EQ (seen.size (), 4u);
	EXPECT_NEAR (seen[1], 0.2f, 0.0011f);
	EXPECT_NEAR (seen[2], 0.2f, 0.0011f) << "no jump where Shift went down";
	EXPECT_NEAR (seen[3], 0.2105f, 0.0011f) << "21 px at 0.0005";
}

// The press shows the handle at 0.8, and the value behind it becomes 1 - 0.8.
TEST_F (KnobTest, InvertedKnobsSetTheMirroredValue)
{
	knobMode () = kKnobCircular;
	auto value = adoptPtr (new KnobTestValue);
	auto* knob = new UKnob (URect (10, 10, 110, 110), UKnob::kInvert, value.get ());
	open (knob);
	// The angle of 0.8 is 81 degrees past 12 o'clock.
	drag ({knobTestPoint (81)});
	EXPECT_NEAR (value->at (), 0.2f, 0.01f);
}

// The style word opens the popup slider with Shift held too, while the Option key has to be the
// sole modifier. The last row is the counter-check: a plain press drags and opens nothing.
TEST_F (KnobTest, OptionOrThePopupWordOpensThePopupSlider)
{
	struct Case
	{
		uint32 style;
		uint32 held;
		bool opens;
	};
	const Case cases[] = {
	    {0, kNativeAlt, true},
	    {UKnob::kPopupSlider, 0, true},
	    {UKnob::kPopupSlider, kNativeShift, true},
	    {0, 0, false},
	};
	for (const Case& c : cases)
	{
		knobMode () = kKnobLinear;
		auto value = adoptPtr (new KnobTestValue);
		auto* knob = new UKnob (URect (10, 10, 110, 110), c.style, value.get ());
		open (knob);
		UPopupSlider* seen = nullptr;
		// The popup slider is gone again once the drag is over, so it has to be caught while
		// events are delivered. The pointer is compared with null and never followed, as its
		// object may no longer exist.
		scope.platform ().setEventObserver ([&] (const HeadlessEvent&) {
			if (!seen)
				seen = UPopupSlider::getOpenPopup ();
		});
		drag ({UPoint (50, 50), UPoint (50, 40), UPoint (50, 30)}, c.held);
		scope.platform ().setEventObserver (nullptr);
		EXPECT_EQ (seen != nullptr, c.opens) << c.style << " " << c.held;
		EXPECT_EQ (UPopupSlider::getOpenPopup (), nullptr);
		EXPECT_FALSE (knob->isTracking ());
		window = nullptr;
	}
}

// Both axes must give the same step, since the knob passes a horizontal turn on as a vertical one.
// The corner (95, 95) is 45 off the centre both ways, and 4050 is more than 50 * 50, so the press
// is refused.
TEST_F (KnobTest, WheelsOnBothAxesStepAndCornersMiss)
{
	for (int32 axis : {1, 2})
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (50);
		auto knob = adoptPtr (new UKnob (URect (0, 0, 100, 100), 0, value.get ()));
		auto wheel = adoptPtr (new FMessage ("Wheel"));
		wheel->setFloat ("Distance", 1.0);
		wheel->setInt ("Inverted", 1);
		wheel->setInt ("Axis", axis);
		knob->handleMessage (wheel.get ());
		EXPECT_EQ (value->getValue (), 49) << "axis " << axis << ": an inverted turn steps down";
	}
	auto knob = adoptPtr (new UKnob (URect (0, 0, 100, 100), 0, nullptr));
	EXPECT_TRUE (knob->hitTest (UPoint (50, 1)));
	EXPECT_FALSE (knob->hitTest (UPoint (5, 5)));
	EXPECT_FALSE (knob->onMouseDown (UPoint (95, 95))) << "a corner is not the knob's";
}

// A circular press near the top would give about 50 and a linear one would leave 90, so 40 can
// come from nothing but the default.
TEST_F (KnobTest, ResetClicksPutTheDefaultBack)
{
	auto value = adoptPtr (new UIntDefValue (0, 100, 40));
	value->setValue (90);
	auto* knob = new UKnob (URect (10, 10, 110, 110), 0, value.get ());
	open (knob);
	drag ({UPoint (50, 5)}, kNativeControl);
	EXPECT_EQ (value->getValue (), 40);
	EXPECT_FALSE (knob->isTracking ());
}

// One value feeds all three knobs, and they paint over each other on the same canvas; each check
// reads a pixel that the knob drawn last has covered or, for the first one, left white.
TEST_F (KnobTest, TheThreeLooksDrawTheValue)
{
	auto value = adoptPtr (new UIntValue (0, 100));
	value->setValue (50);
	auto canvas = uitest::filledBitmap (40, 40, 0xFFFFFFFFu);
	auto draw = [&] (UView* view) {
		// The device lives for one call, so the canvas is read after drawing into it has ended.
		UOffscreen device (canvas.get (), view);
		view->draw (URect (0, 0, 40, 40));
	};
	// The base knob: a grey line from the centre to 12 o'clock.
	auto plain = adoptPtr (new UKnob (URect (0, 0, 40, 40), 0, value.get ()));
	draw (plain.get ());
	EXPECT_NE (uitest::pixelAt (*canvas, 20, 10), 0xFFFFFFFFu) << "the line handle";
	EXPECT_EQ (uitest::pixelAt (*canvas, 10, 20), 0xFFFFFFFFu) << "nothing left of the centre";
	EXPECT_EQ (plain->getLastHandlePoint (), UPoint (20, 0));

	// A film strip of three frames (red, green, blue): 0.5 shows green.
	std::vector<uint32> words;
	for (uint32 colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu})
		words.insert (words.end (), 40 * 40, colour);
	// The three frames lie one below the other, each 40 x 40. Position 0.5 picks the second and 1
	// the last.
	auto stripBitmap = uitest::bitmapOfWords (40, 120, words);
	auto strip = adoptPtr (new UFilmStrip (stripBitmap.get (), 3, 0, 0, 0));
	auto animated = adoptPtr (new UAnimatedKnob (URect (0, 0, 40, 40), 0, value.get (), strip.get ()));
	draw (animated.get ());
	EXPECT_EQ (uitest::pixelAt (*canvas, 5, 5), 0xFF00FF00u);
	value->setValue (100);
	draw (animated.get ());
	EXPECT_EQ (uitest::pixelAt (*canvas, 5, 5), 0xFF0000FFu);

	// A bitmap knob: the background, and the handle placed on its circle.
	auto background = uitest::filledBitmap (40, 40, 0xFF000000u);
	auto handle = uitest::filledBitmap (4, 4, 0xFFFF0000u);
	value->setValue (50);
	auto bitmapKnob = adoptPtr (
	    new UBitmapKnob (URect (0, 0, 40, 40), 0, value.get (), handle.get (), background.get (), UPoint (0, 0)));
	draw (bitmapKnob.get ());
	// Inset 2 of radius 20: the handle's centre at (20, 20 - 18) = (20, 2).
	EXPECT_EQ (uitest::pixelAt (*canvas, 19, 1), 0xFFFF0000u) << "the handle at 12 o'clock";
	// The 4 x 4 handle covers x 18 to 21 and y 0 to 3, so the centre of the knob shows the
	// background.
	EXPECT_EQ (uitest::pixelAt (*canvas, 20, 20), 0xFF000000u) << "the background";
}

// The angles follow 135 - 270 * position, with 360 added below 0. The handle is as large as the
// background, so its rotation alone shows the value.
TEST_F (KnobTest, RotatedHandlesTurnWithTheValue)
{
	struct Case
	{
		float position;
		float degrees;
	};
	const Case cases[] = {{0.5f, 0.f}, {0.f, 135.f}, {1.f, 225.f}, {0.75f, 292.5f}};
	for (const Case& c : cases)
		EXPECT_NEAR (UBitmapKnob::handleRotation (c.position), c.degrees, 0.01f) << c.position;

	auto value = adoptPtr (new UIntValue (0, 100));
	auto background = uitest::filledBitmap (40, 40, 0xFF000000u);
	auto handle = uitest::filledBitmap (40, 40, 0xFFFF0000u);
	auto knob = adoptPtr (new UBitmapKnob (URect (0, 0, 40, 40), UKnob::kRotateHandle, value.get (), handle.get (),
	                                       background.get (), UPoint (0, 0)));
	EXPECT_NE (knob->getRotatedHandle (), nullptr) << "made at construction";
	// Called directly, so the drop is seen without waiting for the controller to hand out the
	// change.
	knob->updateFrom (value.get (), UValueFlags::kValueChanged);
	EXPECT_EQ (knob->getRotatedHandle (), nullptr) << "dropped by a value change";
	auto copy = adoptPtr (static_cast<UBitmapKnob*> (knob->clone ()));
	// The radius is half the width of 40; with an offset of (0, 0) the handle's height does not
	// reduce it.
	EXPECT_EQ (copy->getRadius (), 20);
	EXPECT_FALSE (copy->isTracking ());
}

// Both clicks lie inside the circle of radius 5, so alpha alone tells them apart: 0x31 is 49 and
// refused, 0x32 is 50 and taken. The refused press opens no edit, which is why one final end is
// expected. The knob is in no window here, so the press and release are called directly.
TEST_F (KnobTest, ShapedFilmStripsLetNearlyTransparentClicksThrough)
{
	knobMode () = kKnobCircular;
	// A 10 x 10 strip of one frame: alpha 49 on the left half, 50 on the right.
	std::vector<uint32> words;
	for (int32 y = 0; y < 10; ++y)
		for (int32 x = 0; x < 10; ++x)
			words.push_back (x < 5 ? 0x31000000u : 0x32000000u);
	auto stripBitmap = uitest::bitmapOfWords (10, 10, words);
	auto strip = adoptPtr (new UFilmStrip (stripBitmap.get (), 1, 0, 0, 0));
	auto value = adoptPtr (new KnobTestValue);
	auto knob = adoptPtr (new UAnimatedKnob (URect (0, 0, 10, 10), UKnob::kShaped, value.get (), strip.get ()));
	EXPECT_FALSE (knob->onMouseDown (UPoint (3, 5)));
	EXPECT_TRUE (knob->onMouseDown (UPoint (7, 5)));
	EXPECT_TRUE (knob->isTracking ());
	knob->onMouseUp (UPoint (7, 5));
	EXPECT_EQ (value->finalEnds, 1);
}

//--- Ring knobs -----------------------------------------------------------------------

namespace {

// 0..1000 with a default.
class RingTestValue : public KnobTestValue
{
public:
	// Set without a notification, as nothing is listening yet during construction.
	explicit RingTestValue (int32 v, int32 def = 0) : defaultValue (def) { setValue (v); }
	int32 defaultValue;
	bool getDefault (int32* v) override
	{
		*v = defaultValue;
		return true;
	}
	bool resetToDefault () override
	{
		setValueAndNotify (defaultValue);
		return true;
	}
};

// A point of a 100 x 100 ring knob at the value's angle and a distance from
// the centre (the knob lies at (10, 10) in the test window).
UPoint ringTestPoint (float position, double distance)
{
	// Position 0 is -135 degrees (7:30), 0.5 is 0 (12 o'clock) and 1 is 135 (4:30). The tests use
	// distance 45, which lies on the ring: the disc inside it ends at 75 percent of the radius of
	// 50 by default.
	const double a = (position * 270. - 135.) * 3.14159265358979323846 / 180.;
	return UPoint (int32 (std::lround (50 + distance * std::sin (a))), int32 (std::lround (50 - distance * std::cos (a))));
}

constexpr double kPi = 3.14159265358979323846;

} // namespace

// Lists the expected arcs as pairs of start and sweep, so half the length of the list is the
// number of arcs. A left end above the right one still gives an arc from the lower to the higher
// position, but in the reverse colour.
TEST_F (KnobTest, RingArcsRunFromTheStartOrTheTopAndShowRanges)
{
	struct Case
	{
		const char* what;
		uint32 style;
		int32 main, left, right; // -1: no such value
		bool hover;
		std::vector<double> arcs; // start, sweep pairs
		bool reverse;             // the first arc in the reverse colour
	};
	// Radians clockwise from 3 o'clock: b0 is 7:30 and top is 12 o'clock. The number in top, 270
	// degrees, is also the length of the whole range, so 0.2 * top below means a fifth of the
	// range. m is half the width of a hover mark.
	const double b0 = 3 * kPi / 4, top = 3 * kPi / 2, m = 0.04363323129985824;
	const Case cases[] = {
	    {"0: nothing", 0, 0, -1, -1, false, {b0, 0}, false},
	    {"1: the whole range", 0, 1000, -1, -1, false, {b0, 3 * kPi / 2}, false},
	    {"centered 0.5: nothing", URingKnob::kCentered, 500, -1, -1, false, {top, 0}, false},
	    {"centered 0: 7:30 up to 12", URingKnob::kCentered, 0, -1, -1, false, {b0, 3 * kPi / 4}, false},
	    {"hovered: shortened, with a mark", 0, 1000, -1, -1, true, {b0, 3 * kPi / 2 - m, b0 + 3 * kPi / 2 - m, 2 * m},
	     false},
	    {"range", 0, 500, 200, 600, false, {b0 + 0.2 * top, 0.4 * top}, false},
	    {"crossed range", 0, 500, 700, 300, false, {b0 + 0.3 * top, 0.4 * top}, true},
	    {"hovered range: two marks", 0, 500, 200, 600, true,
	     {b0 + 0.2 * top + m, 0.4 * top - 2 * m, b0 + 0.2 * top - m, 2 * m, b0 + 0.6 * top - m, 2 * m}, false},
	};
	for (const Case& c : cases)
	{
		auto main = adoptPtr (new UIntValue (0, 1000));
		main->setValue (c.main);
		IPtr<UIntValue> left, right;
		// -1 leaves both range values null and makes a ring with a single value.
		if (c.left >= 0)
		{
			left = adoptPtr (new UIntValue (0, 1000));
			left->setValue (c.left);
			right = adoptPtr (new UIntValue (0, 1000));
			right->setValue (c.right);
		}
		auto knob = adoptPtr (new URingKnob (URect (0, 0, 100, 100), main.get (), left.get (), right.get (), nullptr,
		                                     c.style | (c.hover ? uint32 (URingKnob::kRollover) : 0u), nullptr, nullptr,
		                                     nullptr, nullptr));
		if (c.hover)
			knob->getHoverValue ()->setValueAndNotify (1);
		URingKnob::Arc arcs[3];
		const int32 n = knob->getArcs (arcs);
		ASSERT_EQ (size_t (n) * 2, c.arcs.size ()) << c.what;
		for (int32 i = 0; i < n; ++i)
		{
			EXPECT_NEAR (arcs[i].start, c.arcs[size_t (i) * 2], 1e-4) << c.what << " arc " << i;
			EXPECT_NEAR (arcs[i].sweep, c.arcs[size_t (i) * 2 + 1], 1e-4) << c.what << " arc " << i;
		}
		// Compares two truths, so a plain range drawn in the reverse colour fails as well.
		EXPECT_EQ (arcs[0].color == UColor (13), c.reverse) << c.what;
	}
}

// getRingImage is null whenever the cached image has been dropped, so the test reads the cache
// through it. The ring pixel at (20, 2) is 18 from the centre, between the inner radius 15 and the
// rim at 20.
TEST_F (KnobTest, RingImagesAreCachedUntilAWatchedChangeAndDrawTheRing)
{
	auto main = adoptPtr (new UIntValue (0, 1000));
	main->setValue (1000);
	auto knob = adoptPtr (new URingKnob (URect (0, 0, 40, 40), main.get (), nullptr, nullptr, nullptr,
	                                     URingKnob::kRollover, nullptr, nullptr, nullptr, nullptr));
	auto canvas = uitest::filledBitmap (40, 40, 0xFFFFFFFFu);
	{
		UOffscreen device (canvas.get (), knob.get ());
		knob->draw (URect (0, 0, 40, 40));
	}
	ASSERT_NE (knob->getRingImage (), nullptr);
	EXPECT_EQ (uitest::pixelAt (*canvas, 20, 2), UColor (19).getARGB ()) << "the ring at 12 o'clock";
	EXPECT_EQ (uitest::pixelAt (*canvas, 20, 20), 0xFF000000u) << "the inner disc";
	EXPECT_EQ (uitest::pixelAt (*canvas, 20, 38), 0xFF000000u) << "the gap at the bottom";
	knob->getHoverValue ()->setValueAndNotify (1);
	EXPECT_EQ (knob->getRingImage (), nullptr) << "hover renders again";
	// Fills the cache again; otherwise the null check after the value change would pass without
	// testing anything.
	knob->draw (URect (0, 0, 40, 40));
	main->setValueAndNotify (10);
	// Has the controller hand out pending changes before the check.
	controller.flushChanges ();
	EXPECT_EQ (knob->getRingImage (), nullptr) << "a value change renders again";
}

// The inner size is a diameter: 30 of 40 is 75 percent and radius 15, and 20 of 40 is 50 percent
// and radius 10. Whole-number division would turn 20 / 40 into 0 and the film strip's size with
// it.
TEST_F (KnobTest, RingSizesKeepTheirRatiosInFloatingPoint)
{
	auto knob = adoptPtr (new URingKnob (URect (0, 0, 40, 40), nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
	                                     nullptr, nullptr));
	EXPECT_EQ (knob->getInnerPercent (), 75);
	EXPECT_EQ (knob->getInnerRadius (), 15);
	knob->setInnerSize (30);
	EXPECT_EQ (knob->getInnerPercent (), 75);
	EXPECT_EQ (knob->getInnerRadius (), 15);
	knob->setInnerSize (20);
	EXPECT_EQ (knob->getInnerRadius (), 10);
	// The film strip lies on the inner disc: half the size at 50 %, not 0.
	knob->setImageSize (UPoint (40, 40));
	EXPECT_EQ (knob->getFilmStripSize (), UPoint (20, 20));
	EXPECT_FALSE (knob->onMouseDown (UPoint (39, 39))) << "beyond the radius: not taken";
}

// The range starts at 0.2 to 0.6. With Option the press on the left end moves the right one by the
// same 0.1, to 0.7. A press at 0.9 is nearer to the right end, which jumps there and follows to
// 0.8.
TEST_F (KnobTest, RingRangesDragTheirEndsAndJumpTheNearerEnd)
{
	struct Case
	{
		const char* what;
		float click, to;
		uint32 held;
		float left, right;
	};
	const Case cases[] = {
	    {"the left end alone", 0.2f, 0.3f, 0, 0.3f, 0.6f},
	    {"Option moves the other end", 0.2f, 0.3f, kNativeAlt, 0.2f, 0.7f},
	    {"outside: the nearer end jumps and follows", 0.9f, 0.8f, 0, 0.2f, 0.8f},
	    {"below the range: the left end", 0.05f, 0.1f, 0, 0.1f, 0.6f},
	};
	for (const Case& c : cases)
	{
		knobMode () = kKnobCircular;
		auto main = adoptPtr (new RingTestValue (500));
		auto left = adoptPtr (new RingTestValue (200));
		auto right = adoptPtr (new RingTestValue (600));
		auto* knob = new URingKnob (URect (10, 10, 110, 110), main.get (), left.get (), right.get (), nullptr, 0, nullptr,
		                            nullptr, nullptr, nullptr);
		open (knob);
		drag ({ringTestPoint (c.click, 45), ringTestPoint ((c.click + c.to) / 2, 45), ringTestPoint (c.to, 45)}, c.held);
		EXPECT_NEAR (left->at (), c.left, 0.006f) << c.what;
		EXPECT_NEAR (right->at (), c.right, 0.006f) << c.what;
		// Both ends are bracketed even though one of them moves, and the main value stays out of
		// it.
		EXPECT_EQ (left->begins + right->begins, 2) << c.what << ": both ends in one bracket each";
		EXPECT_EQ (left->finalEnds + right->finalEnds, 2) << c.what;
		EXPECT_EQ (main->begins, 0) << c.what;
		window = nullptr;
	}
}

// Every value has the default 1 and starts elsewhere, so the one that reads 1 afterwards is the
// one that was reset. Position 0.25 on the ring is nearer to the left end at 0.2 than to the right
// one at 0.6.
TEST_F (KnobTest, RingResetsPickTheEndTheAlternativeOrTheMain)
{
	struct Case
	{
		const char* what;
		UPoint at;
		uint32 held;
		bool withAlternative;
		int32 main, left, right, alternative;
	};
	const Case cases[] = {
	    {"Option+Command in the disc: the alternative", UPoint (50, 50), kNativeAlt | kNativeControl, true, 500, 200, 600, 1},
	    {"Option+Command without one: the main", UPoint (50, 50), kNativeAlt | kNativeControl, false, 1, 200, 600, 900},
	    {"the reset click in the disc: the main", UPoint (50, 50), kNativeControl, true, 1, 200, 600, 900},
	    {"on the ring: the nearer end", ringTestPoint (0.25f, 45), kNativeControl, true, 500, 1, 600, 900},
	};
	for (const Case& c : cases)
	{
		auto main = adoptPtr (new RingTestValue (500, 1));
		auto left = adoptPtr (new RingTestValue (200, 1));
		auto right = adoptPtr (new RingTestValue (600, 1));
		auto alternative = adoptPtr (new RingTestValue (900, 1));
		auto* knob = new URingKnob (URect (10, 10, 110, 110), main.get (), left.get (), right.get (),
		                            c.withAlternative ? alternative.get () : nullptr, 0, nullptr, nullptr, nullptr,
		                            nullptr);
		open (knob);
		drag ({c.at}, c.held);
		EXPECT_EQ (main->getValue (), c.main) << c.what;
		EXPECT_EQ (left->getValue (), c.left) << c.what;
		EXPECT_EQ (right->getValue (), c.right) << c.what;
		EXPECT_EQ (alternative->getValue (), c.alternative) << c.what;
		window = nullptr;
	}
}

// The press lies at the value's own position, so a jump cannot be confused with the turn that
// follows. The main value gets its one bracket in both passes, even when Option sends the movement
// to the alternative.
TEST_F (KnobTest, SingleRingsTurnInALocalLoopAndOptionTurnsTheAlternative)
{
	knobMode () = kKnobCircular;
	for (bool option : {false, true})
	{
		auto main = adoptPtr (new RingTestValue (500));
		auto alternative = adoptPtr (new RingTestValue (500));
		auto* knob = new URingKnob (URect (10, 10, 110, 110), main.get (), nullptr, nullptr, alternative.get (), 0,
		                            nullptr, nullptr, nullptr, nullptr);
		open (knob);
		// On the ring at 0.5 (no jump), then a quarter of the range on.
		drag ({ringTestPoint (0.5f, 45), ringTestPoint (0.6f, 45), ringTestPoint (0.75f, 45)},
		      option ? uint32 (kNativeAlt) : 0u);
		EXPECT_NEAR ((option ? alternative : main)->at (), 0.75f, 0.006f) << option;
		EXPECT_NEAR ((option ? main : alternative)->at (), 0.5f, 0.001f) << option;
		EXPECT_EQ (main->begins, 1) << option;
		EXPECT_EQ (main->finalEnds, 1) << option;
		window = nullptr;
	}
}

// No button is down here, so the pointer alone must switch the hover state. The second point lies
// beyond the knob but still inside the window.
TEST_F (KnobTest, RingRolloverFollowsThePointer)
{
	auto main = adoptPtr (new UIntValue (0, 1000));
	auto* knob = new URingKnob (URect (10, 10, 110, 110), main.get (), nullptr, nullptr, nullptr, URingKnob::kRollover,
	                            nullptr, nullptr, nullptr, nullptr);
	open (knob);
	auto& p = scope.platform ();
	p.postEvent (event (HeadlessEvent::kMouseMove, UPoint (50, 50)), 0);
	p.advance (400);
	EXPECT_TRUE (knob->isHovered ()) << "over the knob";
	URingKnob::Arc arcs[3];
	// The arc of the value plus the mark; without hover the mark goes and one arc is left.
	EXPECT_EQ (knob->getArcs (arcs), 2) << "the hover mark";
	p.postEvent (event (HeadlessEvent::kMouseMove, UPoint (250, 150)), 0);
	p.advance (400);
	EXPECT_FALSE (knob->isHovered ()) << "left";
	EXPECT_EQ (knob->getArcs (arcs), 1);
}
