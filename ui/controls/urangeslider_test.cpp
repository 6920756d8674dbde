/*
 * Tests the two-ended range slider headlessly through scripted drags, wheel steps, pixels of an
 * offscreen draw, and cloning. The fixture holds two values from 0 to 1000 and opens a view on
 * them, so the tests read most results from the values and not from the view. With 200 px of
 * travel one pixel is 5 units, and a handle's centre lies at 5 px plus a fifth of its value (200
 * is at 45, 600 at 125); the press points follow from that.
 */
#include "ui/controls/urangeslider.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlesskeys.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/uknobmode.h"
#include "ui/controls/ubitmapslider.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 210 x 80 range view at (10, 10) of a window at (100, 100), with a
// 10 x 10 handle: 200 px of travel.
class RangeSliderTest : public ::testing::Test
{
protected:
	// Members are destroyed in reverse order, so the platform scope and the controller outlive the
	// window and the values.
	uitest::HeadlessScope scope;
	UController controller {0};
	// The tests write the mode through the reference that sliderMode returns, so the mode found at
	// the start is kept here for the destructor to put back.
	int16 savedMode = sliderMode ();
	IPtr<uitest::TestWindow> window;
	IPtr<UIntDefValue> lower = adoptPtr (new UIntDefValue (0, 1000, 100));
	IPtr<UIntDefValue> upper = adoptPtr (new UIntDefValue (0, 1000, 900));
	IPtr<UBitmap> handle = uitest::filledBitmap (10, 10, 0xFF0000FFu);

	~RangeSliderTest () override { sliderMode () = savedMode; }

	URangeSliderView* open (int32 style, int32 lo, int32 hi)
	{
		lower->setValue (lo);
		upper->setValue (hi);
		auto* view = new URangeSliderView (URect (10, 10, 220, 90), style | URangeSliderView::kHorizontal, lower.get (),
		                                   handle.get (), nullptr, upper.get (), UPoint ());
		window = adoptPtr (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kWindowStyle, u"W"));
		window->addView (view);
		EXPECT_TRUE (window->open ());
		return view;
	}
	// Press at the first point, moves through the others, release.
	void drag (const std::vector<UPoint>& points, uint32 held = 0)
	{
		// View-local to screen: 100 for the window plus 10 for the view, on both axes.
		std::vector<Point> screen;
		for (const UPoint& point : points)
			screen.push_back (Point (point.x + 110, point.y + 110));
		uitest::scriptDrag (scope.platform (), screen, held);
	}
};

} // namespace

TEST_F (RangeSliderTest, DragsMoveWidenAndJumpTheRange)
{
	struct Case
	{
		const char* what;
		int32 style;
		int16 mode;
		int32 lo, hi;
		std::vector<UPoint> points;
		int32 expectedLo, expectedHi;
	};
	// The first drag covers 50 px and adds 250 to both ends. Across the track the ends move about
	// 62 each in opposite directions, so their middle stays; under no-reverse 450 and 550 would
	// pass each other at 512 and 487, so both stop at 500. With jump, the press at 20 puts the
	// lower end at (20 - 5) * 5 = 75, and 10 px more make 125.
	const Case cases[] = {
	    {"between the ends: a quarter to the right", 0, 1, 200, 600, {UPoint (80, 40), UPoint (130, 40)}, 450, 850},
	    {"up by a quarter narrows", 0, 1, 200, 600, {UPoint (80, 60), UPoint (80, 10)}, 262, 537},
	    {"down by a quarter widens", 0, 1, 300, 600, {UPoint (80, 10), UPoint (80, 60)}, 237, 662},
	    {"no-reverse: the ends meet at their mean", URangeSliderView::kNoReverse, 1, 450, 550,
	     {UPoint (100, 60), UPoint (100, 10)}, 500, 500},
	    {"outside, touch mode: the range moves", 0, 1, 200, 600, {UPoint (20, 40), UPoint (30, 40)}, 250, 650},
	    {"outside with jump: the lower end jumps and follows", URangeSliderView::kJump, 1, 200, 600,
	     {UPoint (20, 40), UPoint (30, 40)}, 125, 600},
	    {"outside in jump mode: the same", 0, 0, 200, 600, {UPoint (20, 40), UPoint (30, 40)}, 125, 600},
	    {"a handle drags its end alone", 0, 1, 200, 600, {UPoint (125, 40), UPoint (175, 40)}, 200, 850},
	};
	for (const Case& c : cases)
	{
		sliderMode () = c.mode;
		open (c.style, c.lo, c.hi);
		drag (c.points);
		EXPECT_NEAR (lower->getValue (), c.expectedLo, 2) << c.what;
		EXPECT_NEAR (upper->getValue (), c.expectedHi, 2) << c.what;
		// Drops this window before the next case opens another one on the same two values.
		window = nullptr;
	}
}

TEST_F (RangeSliderTest, WheelsMoveTheNearerEndAndResetsGoToIt)
{
	URangeSliderView* view = open (0, 200, 600);
	view->wheel (1.0, false, UPoint (125, 40));
	EXPECT_EQ (upper->getValue (), 590) << "1 % of the range";
	EXPECT_EQ (lower->getValue (), 200);
	// The lower handle is centred at 45, so x = 40 belongs to it; inverted turns the step round,
	// and 10 is added.
	view->wheel (1.0, true, UPoint (40, 40));
	EXPECT_EQ (lower->getValue (), 210);
	auto& p = scope.platform ();
	p.setModifierState (kNativeShift);
	view->wheel (1.0, true, UPoint (40, 40));
	p.setModifierState (0);
	EXPECT_NEAR (lower->getValue (), 212, 1) << "0.2 % with Shift";
	// At 590 the upper handle is centred at 123, so 190 is on its side; 900 is the default from
	// the fixture.
	drag ({UPoint (190, 40)}, kNativeControl);
	EXPECT_EQ (upper->getValue (), 900) << "the reset click resets the nearer end";
	EXPECT_EQ (lower->getValue (), 212);
}

TEST_F (RangeSliderTest, TheDefaultBitmapShowsRangeAndCrossing)
{
	struct Case
	{
		int32 lo, hi;
		uint32 inside;
	};
	// Swapped ends cover the same pixels, 45 to 125, so only the colour between them may change.
	const Case cases[] = {{200, 600, UColor (19).getARGB ()}, {600, 200, UColor (13).getARGB ()}};
	for (const Case& c : cases)
	{
		lower->setValue (c.lo);
		upper->setValue (c.hi);
		auto view = adoptPtr (new URangeSliderView (URect (0, 0, 210, 20), URangeSliderView::kHorizontal, lower.get (),
		                                            handle.get (), nullptr, upper.get (), UPoint ()));
		ASSERT_EQ (view->getRangeBitmap ()->getHeight (), 100) << "five bands of the view's height";
		auto canvas = uitest::filledBitmap (210, 20, 0xFFFFFFFFu);
		{
			// The inner block ends the device before the canvas is read.
			UOffscreen device (canvas.get (), view.get ());
			view->draw (URect (0, 0, 210, 20));
		}
		EXPECT_EQ (uitest::pixelAt (*canvas, 80, 15), c.inside) << c.lo;
		EXPECT_EQ (uitest::pixelAt (*canvas, 20, 15), 0xFF000000u) << c.lo << ": before";
		EXPECT_EQ (uitest::pixelAt (*canvas, 190, 15), 0xFF000000u) << c.lo << ": after";
		// The clone has its own sliders but shares the value objects, so both views edit the same
		// range.
		auto copy = adoptPtr (static_cast<URangeSliderView*> (view->clone ()));
		EXPECT_NE (copy->getLowerSlider (), view->getLowerSlider ());
		EXPECT_EQ (copy->getLower (), lower.get ());
	}
	auto view = adoptPtr (new URangeSliderView (URect (0, 0, 210, 20), URangeSliderView::kHorizontal, lower.get (),
	                                            nullptr, nullptr, upper.get (), UPoint ()));
	EXPECT_EQ (view->getHandleBitmap ()->getWidth (), 20) << "a square handle of the view's height";
	auto other = adoptPtr (new UIntValue (0, 10));
	// A pair with one value missing is refused, while one value serving both ends is accepted.
	EXPECT_FALSE (view->setValues (other.get (), nullptr));
	EXPECT_TRUE (view->setValues (other.get (), other.get ()));
	EXPECT_EQ (view->getLowerSlider ()->getValue (), other.get ());
}
