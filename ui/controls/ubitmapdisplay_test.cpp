/*
 * Draws scales and bitmap displays on a recording device and compares the recorded calls with
 * expected text, so that each expectation is an exact rectangle or bitmap part. bitmapDisplayValue
 * makes the integer value a control shows; bitmapDisplayDrawn draws the control once and filters
 * the record. Blinking runs on the headless platform's clock, which the test advances by hand. The
 * drag fixture opens a scale in a window and plays scripted mouse events at it, turning view
 * points into screen points.
 */
#include "ui/controls/ubitmapdisplay.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a control draws on a recording device, the brush and rectangle
// calls and the bitmap calls only.
std::vector<std::string> bitmapDisplayDrawn (UView& view)
{
	// The device is attached for this one draw and detached before the local reference to it goes,
	// so the view does not keep pointing to it. A device set earlier is not restored.
	auto device = IPtr<uitest::RecordingDrawDevice>::adopt (new uitest::RecordingDrawDevice);
	view.setDrawDevice (device.get ());
	view.draw (view.getClientRect ());
	view.setDrawDevice (nullptr);
	std::vector<std::string> kept;
	// These are prefix tests, so "drawBitmap" keeps the drawBitmapRect calls too. The calls stay
	// in drawing order, which the expected lists rely on.
	for (const std::string& call : device->take ())
		if (call.rfind ("setBrushColor", 0) == 0 || call.rfind ("drawRect", 0) == 0 || call.rfind ("drawBitmap", 0) == 0)
			kept.push_back (call);
	return kept;
}

IPtr<UIntValue> bitmapDisplayValue (int32 min, int32 max, int32 v)
{
	auto value = adoptPtr (new UIntValue (min, max));
	value->setValue (v);
	return value;
}

} // namespace

// The lit length is rounded down to whole steps and measured from the bottom of a vertical bar:
// half of 100 pixels with step 4 gives 48, so the lit part starts at 100 - 48 = 52. The peak is
// rounded the same way: 75 becomes 72, so the marker starts at 28 and is one step high. Brush
// colour 16 goes with lit parts, 0 with the rest.
TEST (UDrawnScale, FillsWholeStepsAndMarksThePeak)
{
	struct Case
	{
		const char* what;
		uint32 style;
		int32 step, level, peak; // of 100; peak -1: no second value
		std::vector<std::string> drawn;
	};
	// Level 1 rounds down to no lit pixels and level 100 leaves no unlit ones; the missing part
	// must give no call at all, not an empty rectangle. With step 8 a peak of 100 rounds down to
	// 96, so its marker spans 4 to 12.
	const Case cases[] = {
	    {"vertical half, step 4: 50 rounds down to 48", UDrawnScale::kVertical, 4, 50, -1,
	     {"setBrushColor 16", "drawRect 0,52,10,100", "setBrushColor 0", "drawRect 0,0,10,52"}},
	    {"below one step: all unlit", UDrawnScale::kVertical, 4, 1, -1, {"setBrushColor 0", "drawRect 0,0,10,100"}},
	    {"full: no unlit part", UDrawnScale::kVertical, 4, 100, -1, {"setBrushColor 16", "drawRect 0,0,10,100"}},
	    {"peak at 0.75: one step from 28", UDrawnScale::kVertical, 4, 50, 75,
	     {"setBrushColor 16", "drawRect 0,52,10,100", "setBrushColor 0", "drawRect 0,0,10,52", "setBrushColor 16",
	      "drawRect 0,28,10,32"}},
	    {"peak at 0: no marker", UDrawnScale::kVertical, 4, 50, 0,
	     {"setBrushColor 16", "drawRect 0,52,10,100", "setBrushColor 0", "drawRect 0,0,10,52"}},
	    {"peak at the top is cut at the bar", UDrawnScale::kVertical, 8, 0, 100,
	     {"setBrushColor 0", "drawRect 0,0,10,100", "setBrushColor 16", "drawRect 0,4,10,12"}},
	};
	for (const Case& c : cases)
	{
		auto value = bitmapDisplayValue (0, 100, c.level);
		// Made for every case but passed on only when the case has a peak. A null second value and
		// a present one at 0 are separate cases, though neither draws a marker.
		auto peak = bitmapDisplayValue (0, 100, c.peak);
		auto scale = adoptPtr (new UDrawnScale (URect (0, 0, 10, 100), value.get (), c.peak >= 0 ? peak.get () : nullptr,
		                                        c.style));
		scale->setStep (c.step);
		EXPECT_EQ (bitmapDisplayDrawn (*scale), c.drawn) << c.what;
	}
	// Horizontal, growing from the left; the peak's end is cut at the width.
	auto value = bitmapDisplayValue (0, 100, 37);
	// 37 of 100 over 200 pixels is 74, which step 10 rounds down to 70. The peak of 99 falls at
	// 198, rounded down to 190, so the marker takes the last ten pixels.
	auto peak = bitmapDisplayValue (0, 100, 99);
	auto scale = adoptPtr (new UDrawnScale (URect (0, 0, 200, 8), value.get (), peak.get (), 0));
	scale->setStep (10);
	EXPECT_EQ (bitmapDisplayDrawn (*scale),
	           (std::vector<std::string> {"setBrushColor 16", "drawRect 0,0,70,8", "setBrushColor 0", "drawRect 70,0,200,8",
	                                      "setBrushColor 16", "drawRect 190,0,200,8"}));
	EXPECT_FLOAT_EQ (scale->getLastSecondLevel (), 0.99f);
	scale->setStep (0);
	EXPECT_EQ (scale->getStep (), 1) << "a step of 0 would divide by zero";
}

TEST (UDrawnScale, EmptyRangesAndViewsDrawNothingOdd)
{
	// Minimum and maximum are both 5, so there is a range of 0 to divide by. The level must then
	// count as 0, which leaves the whole bar unlit.
	auto empty = bitmapDisplayValue (5, 5, 5);
	auto scale = adoptPtr (new UDrawnScale (URect (0, 0, 10, 100), empty.get (), nullptr, UDrawnScale::kVertical));
	EXPECT_EQ (bitmapDisplayDrawn (*scale), (std::vector<std::string> {"setBrushColor 0", "drawRect 0,0,10,100"}));
	auto value = bitmapDisplayValue (0, 100, 50);
	auto flat = adoptPtr (new UDrawnScale (URect (0, 0, 10, 0), value.get (), nullptr, UDrawnScale::kVertical));
	EXPECT_TRUE (bitmapDisplayDrawn (*flat).empty ());
}

TEST (UDrawnScale, FollowsAndForgetsItsSecondValue)
{
	auto value = bitmapDisplayValue (0, 100, 10);
	// Held by a raw pointer so that the test can give up its one reference below while two scales
	// still point to the value.
	auto* peak = new UIntValue (0, 100);
	peak->setValue (50);
	auto scale = adoptPtr (new UDrawnScale (URect (0, 0, 10, 100), value.get (), peak, UDrawnScale::kVertical));
	auto copy = IPtr<UDrawnScale>::adopt (scale->clone ());
	EXPECT_EQ (copy->getSecondValue (), peak);
	FMessage wheel ("Wheel");
	EXPECT_EQ (scale->handleMessage (&wheel), 1);
	EXPECT_EQ (value->getValue (), 10) << "the wheel is swallowed";
	// The scales do not keep the second value alive, so it goes away here. Each must clear its own
	// pointer, or getSecondValue would return a dangling one.
	peak->release ();
	EXPECT_EQ (scale->getSecondValue (), nullptr);
	EXPECT_EQ (copy->getSecondValue (), nullptr) << "the copy was a dependent too";
	EXPECT_FLOAT_EQ (scale->getSecondLevel (), 0.f);
	EXPECT_EQ (bitmapDisplayDrawn (*copy).size (), 4u) << "bar and rest, no marker";
}

// The strip has one frame for each value of the range: five values on 100 pixels make frames of
// 20. The frame index is value - minimum, so 3 of 0..4 starts at 60, while 0 of -1..3 has index 1
// and starts at 20. The recorded call lists the source, then the target, then the draw mode.
TEST (UBitmapDisplay, ShowsTheValuesFrameAndOverlays)
{
	IPtr<UBitmap> strip = uitest::filledBitmap (20, 100, 0xFF00FF00u);
	IPtr<UBitmap> wide = uitest::filledBitmap (100, 20, 0xFF00FF00u);
	IPtr<UBitmap> overlay = uitest::filledBitmap (6, 4, 0xFFFF0000u);
	// The two overlays differ in size so that the position tells which one was drawn. Centred in
	// the 20 x 20 view, this one lands at 5,5 and is expected while the value is not 0; the 6 x 4
	// one lands at 7,8.
	IPtr<UBitmap> active = uitest::filledBitmap (10, 10, 0xFF0000FFu);
	struct Case
	{
		const char* what;
		uint32 style;
		bool horizontal, enabled;
		int32 min, max, v;
		std::vector<std::string> drawn;
	};
	const Case cases[] = {
	    {"value 3 of 0..4: top 60", 0, false, true, 0, 4, 3,
	     {"drawBitmapRect 0,60,20,80 0,0,20,20 0", "drawBitmap 5,5 0"}},
	    {"side by side", UBitmapDisplay::kHorizontalStrip, true, true, 0, 4, 2,
	     {"drawBitmapRect 40,0,60,20 0,0,20,20 0", "drawBitmap 5,5 0"}},
	    {"frames count from the minimum; 0 is not the active value", 0, false, true, -1, 3, 0,
	     {"drawBitmapRect 0,20,20,40 0,0,20,20 0", "drawBitmap 7,8 0"}},
	    {"disabled, greyed", UBitmapDisplay::kGrayWhenDisabled, false, false, 0, 4, 3,
	     {"drawBitmapRect 0,60,20,80 0,0,20,20 5", "drawBitmap 5,5 5"}},
	    {"disabled, hidden", UBitmapDisplay::kHideWhenDisabled, false, false, 0, 4, 3, {}},
	    {"disabled without a style bit draws plainly", 0, false, false, 0, 4, 1,
	     {"drawBitmapRect 0,20,20,40 0,0,20,20 0", "drawBitmap 5,5 0"}},
	};
	for (const Case& c : cases)
	{
		auto value = bitmapDisplayValue (c.min, c.max, c.v);
		value->setEnabled (c.enabled);
		auto display = adoptPtr (new UBitmapDisplay (URect (0, 0, 20, 20), value.get (),
		                                             c.horizontal ? wide.get () : strip.get (), c.style, overlay.get (),
		                                             active.get ()));
		EXPECT_EQ (bitmapDisplayDrawn (*display), c.drawn) << c.what;
	}
	// The offset moves the overlay from the centre.
	auto value = bitmapDisplayValue (0, 4, 0);
	auto display =
	    adoptPtr (new UBitmapDisplay (URect (0, 0, 20, 20), value.get (), strip.get (), 0, overlay.get (), nullptr));
	display->setOverlayOffset (UPoint (3, -2));
	EXPECT_EQ (bitmapDisplayDrawn (*display),
	           (std::vector<std::string> {"drawBitmapRect 0,0,20,20 0,0,20,20 0", "drawBitmap 10,6 0"}));
}

TEST (UBitmapDisplay, NoStripOrAnEmptyRangeDrawsNothing)
{
	IPtr<UBitmap> strip = uitest::filledBitmap (20, 100, 0xFF00FF00u);
	auto none = adoptPtr (new UBitmapDisplay (URect (0, 0, 20, 20), nullptr, nullptr, 0));
	EXPECT_TRUE (bitmapDisplayDrawn (*none).empty ());
	auto empty = bitmapDisplayValue (0, 4, 0);
	empty->setMax (-1); // no frames at all: maximum - minimum + 1 is 0
	// Checks the precondition: had setMax refused a maximum below the minimum, the check for an
	// empty drawing would not be testing an empty range.
	ASSERT_EQ (empty->getMax () - empty->getMin () + 1, 0);
	auto display = adoptPtr (new UBitmapDisplay (URect (0, 0, 20, 20), empty.get (), strip.get (), 0));
	EXPECT_TRUE (bitmapDisplayDrawn (*display).empty ()) << "an empty range has no frame";
	auto wheelValue = bitmapDisplayValue (0, 4, 2);
	auto wheeled = adoptPtr (new UBitmapDisplay (URect (0, 0, 20, 20), wheelValue.get (), strip.get (), 0));
	FMessage wheel ("Wheel");
	EXPECT_EQ (wheeled->handleMessage (&wheel), 1);
	EXPECT_EQ (wheelValue->getValue (), 2);
}

TEST (UBitmapDisplay, BlinksWhileTheValueIsNotZero)
{
	// Declared first because locals are destroyed in reverse order: the headless platform has to
	// outlast the controller and the display's timer.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UBitmap> strip = uitest::filledBitmap (20, 100, 0xFF00FF00u);
	auto value = bitmapDisplayValue (0, 4, 0);
	value->setImmediateChanges (true);
	auto display =
	    adoptPtr (new UBitmapDisplay (URect (0, 0, 20, 20), value.get (), strip.get (), UBitmapDisplay::kBlink));
	auto shownTop = [&] () {
		std::vector<std::string> drawn = bitmapDisplayDrawn (*display);
		return drawn.empty () ? std::string () : drawn.front ();
	};
	EXPECT_FALSE (display->isBlinking ());
	value->setValue (3);
	ASSERT_TRUE (display->isBlinking ());
	EXPECT_EQ (shownTop (), "drawBitmapRect 0,60,20,80 0,0,20,20 0");
	auto& p = scope.platform ();
	// The phase flips every 350 ms, counted from the value leaving 0: still on at 349, off at 351,
	// on again at 701.
	p.advance (349);
	EXPECT_TRUE (display->isBlinkOn ());
	p.advance (2);
	EXPECT_FALSE (display->isBlinkOn ());
	EXPECT_EQ (shownTop (), "drawBitmapRect 0,0,20,20 0,0,20,20 0") << "frame 0 in the off phase";
	p.advance (350);
	EXPECT_TRUE (display->isBlinkOn ());
	EXPECT_EQ (shownTop (), "drawBitmapRect 0,60,20,80 0,0,20,20 0");
	value->setValue (0);
	EXPECT_FALSE (display->isBlinking ());
	EXPECT_FALSE (display->isBlinkOn ());
	p.advance (1000);
	EXPECT_FALSE (display->isBlinkOn ()) << "no timer left to flip it";
	EXPECT_EQ (shownTop (), "drawBitmapRect 0,0,20,20 0,0,20,20 0");
	value->setValue (2);
	auto copy = IPtr<UBitmapDisplay>::adopt (display->clone ());
	EXPECT_FALSE (copy->isBlinking ()) << "a copy starts without a timer";
}

TEST (UBitmapScale, DrawsLitAndUnlitPartsFromItsBitmaps)
{
	IPtr<UBitmap> on = uitest::filledBitmap (10, 100, 0xFF00FF00u);
	IPtr<UBitmap> off = uitest::filledBitmap (20, 120, 0xFF003300u);
	IPtr<UBitmap> small = uitest::filledBitmap (10, 50, 0xFF00FF00u);
	auto value = bitmapDisplayValue (0, 100, 50);
	auto peak = bitmapDisplayValue (0, 100, 75);
	// The on bitmap is read at the view's own coordinates, the off bitmap from the offset 5,10 on,
	// so the unlit part 0,0,10,52 comes from 5,10,15,62. The peak marker is a one-step slice of
	// the on bitmap.
	auto scale = adoptPtr (new UBitmapScale (URect (0, 0, 10, 100), value.get (), peak.get (), UDrawnScale::kVertical,
	                                         on.get (), off.get (), UPoint (5, 10)));
	scale->setStep (4);
	EXPECT_EQ (bitmapDisplayDrawn (*scale),
	           (std::vector<std::string> {"drawBitmapRect 0,52,10,100 0,52,10,100 0",
	                                      "drawBitmapRect 5,10,15,62 0,0,10,52 0",
	                                      "drawBitmapRect 0,28,10,32 0,28,10,32 0"}));
	EXPECT_EQ (scale->getLevelEdge (), 52);
	EXPECT_EQ (scale->getOnBitmap (), on.get ()) << "at its own size the source itself";

	// Scaled to the view: a 10 x 50 bitmap stretched over 10 x 100, then
	// following the view's new size.
	auto scaled = adoptPtr (new UBitmapScale (URect (0, 0, 10, 100), value.get (),
	                                          UDrawnScale::kVertical | UDrawnScale::kScaleBitmaps, small.get (),
	                                          nullptr, UPoint ()));
	// This bitmap is made for the current height. It is fetched again after setFrame, as this
	// pointer need not outlive the resize.
	UBitmap* stretched = scaled->getOnBitmap ();
	ASSERT_NE (stretched, nullptr);
	EXPECT_EQ (stretched->getHeight (), 100);
	EXPECT_EQ (scaled->getLevelEdge (), 50);
	scaled->setFrame (URect (0, 0, 10, 40), false);
	ASSERT_NE (scaled->getOnBitmap (), nullptr);
	EXPECT_EQ (scaled->getOnBitmap ()->getHeight (), 40);
	EXPECT_EQ (bitmapDisplayDrawn (*scaled), (std::vector<std::string> {"drawBitmapRect 0,20,10,40 0,20,10,40 0"}))
	    << "no off bitmap: the unlit part is left alone";
	auto copy = IPtr<UBitmapScale>::adopt (scaled->clone ());
	EXPECT_EQ (copy->getOnBitmap ()->getHeight (), 40);

	// Without the on bitmap it draws as a drawn scale.
	auto plain = adoptPtr (new UBitmapScale (URect (0, 0, 100, 10), value.get (), 0, nullptr, off.get (), UPoint ()));
	EXPECT_EQ (bitmapDisplayDrawn (*plain), (std::vector<std::string> {"setBrushColor 16", "drawRect 0,0,50,10",
	                                                                    "setBrushColor 0", "drawRect 50,0,100,10"}));
	EXPECT_EQ (plain->getLevelEdge (), 50);
}

namespace {

// A 200 x 20 scale at (10, 10) of a window at (100, 100).
class DrawnScaleDragTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<uitest::TestWindow> window;

	UDrawnScale* open (UValue* value, uint32 style, const URect& frame = URect (10, 10, 210, 30))
	{
		// The window is handed the scale, so use the returned pointer only until the next open or
		// until window is cleared. A frame other than the default must also start at (10, 10),
		// because drag adds fixed offsets.
		auto* scale = new UDrawnScale (frame, value, nullptr, style);
		window = adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (scale);
		EXPECT_TRUE (window->open ());
		return scale;
	}
	// Presses at the first point, moves through the others (Shift held from
	// the event numbered shiftFrom on), releases.
	void drag (const std::vector<UPoint>& points, size_t shiftFrom = 1000)
	{
		std::vector<Point> screen;
		// 110 is the window's 100 plus the frame's 10, on both axes: view point 99,5 becomes
		// screen point 209,115.
		for (const UPoint& point : points)
			screen.push_back (Point (point.x + 110, point.y + 110));
		uitest::scriptDrag (scope.platform (), screen, kNativeShift, shiftFrom);
	}
};

} // namespace

TEST_F (DrawnScaleDragTest, DragsToTheNearestUnitAndFinelyWithShift)
{
	auto value = bitmapDisplayValue (0, 100, 0);
	open (value.get (), UDrawnScale::kEditable);
	drag ({UPoint (99, 5)});
	EXPECT_EQ (value->getValue (), 50);
	// The press sets 50 as before, then Shift is held from event 1, the first move. The mouse
	// travels 100 of 200 pixels, worth 50 units; a tenth of that is 5, hence 55.
	drag ({UPoint (99, 5), UPoint (150, 5), UPoint (199, 5)}, 1);
	EXPECT_EQ (value->getValue (), 55) << "a tenth of the way from where fine steps began";
	drag ({UPoint (0, 5), UPoint (250, 5)});
	EXPECT_EQ (value->getValue (), 100) << "constrained";

	auto reversed = bitmapDisplayValue (0, 100, 0);
	reversed->setKind (4);
	open (reversed.get (), UDrawnScale::kEditable);
	drag ({UPoint (49, 5)});
	EXPECT_EQ (reversed->getValue (), 75) << "a reversed value counts from the right";

	auto vertical = bitmapDisplayValue (0, 100, 0);
	open (vertical.get (), UDrawnScale::kEditable | UDrawnScale::kVertical, URect (10, 10, 30, 110));
	drag ({UPoint (5, 25)});
	EXPECT_EQ (vertical->getValue (), 75) << "from the bottom up";
}

TEST_F (DrawnScaleDragTest, NothingToDragLeavesTheValueAlone)
{
	struct Case
	{
		const char* what;
		int32 min, max;
		bool enabled;
		uint32 style;
		URect frame;
	};
	// Each row takes away one thing a drag needs: the style bit, the enabled state, the range or
	// the length along the drag axis. The last row keeps a width of 200, since only the height
	// counts for a vertical scale.
	const Case cases[] = {
	    {"not editable", 0, 100, true, 0, URect (10, 10, 210, 30)},
	    {"disabled", 0, 100, false, UDrawnScale::kEditable, URect (10, 10, 210, 30)},
	    {"empty range", 7, 7, true, UDrawnScale::kEditable, URect (10, 10, 210, 30)},
	    {"no width", 0, 100, true, UDrawnScale::kEditable, URect (10, 10, 10, 30)},
	    {"no height, vertical", 0, 100, true, UDrawnScale::kEditable | UDrawnScale::kVertical, URect (10, 10, 210, 10)},
	};
	for (const Case& c : cases)
	{
		auto value = bitmapDisplayValue (c.min, c.max, c.min);
		value->setEnabled (c.enabled);
		UDrawnScale* scale = open (value.get (), c.style, c.frame);
		// The press goes straight to the scale, because a view without width or height has no area
		// for a scripted mouse to hit. It must still report the press as handled.
		EXPECT_TRUE (scale->onMouseDown (UPoint (0, 0))) << c.what;
		EXPECT_EQ (value->getValue (), c.min) << c.what;
		window = nullptr;
	}
}
