/*
 * Checks the colour wheel's geometry, the controls that edit a colour value, the selector views
 * that post messages and the fade view over a colour set. The control tests share one path: open
 * puts the view into a recording window, drag turns view points into scripted screen input, and
 * the outcome is read from the value, the cursor sprite or the window's recorded changes. The
 * geometry test needs no window and calls the calculation directly. Where a result arrives through
 * the UpdateHandler, the test flushes it before looking.
 */
#include "ui/controls/ucolorwheel.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ucolorset.h"
#include "ui/graphics/usprite.h"
#include "values/umiscvalues.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the "HLS Change" messages it hears.
class ColorWheelWindow : public uitest::TestWindow
{
public:
	using uitest::TestWindow::TestWindow;
	struct Change
	{
		// lum is -1 for a message without "Lum", which keeps it apart from a real luminance of 0.
		int64 hue, sat, lum;
		// A plain pointer that holds no reference; the tests compare it for identity.
		FUnknown* sender;
	};
	std::vector<Change> changes;
	int32 handleMessage (FMessage* message) override
	{
		if (message && message->hasId ("HLS Change"))
		{
			int64 lum = 0;
			if (message->getInt ("Lum", lum) != kResultOk)
				lum = -1;
			changes.push_back ({message->getInt ("Hue"), message->getInt ("Sat"), lum, message->getObject ("Sender")});
			return 1;
		}
		return uitest::TestWindow::handleMessage (message);
	}
};

// A view at (10, 10) of a window at (100, 100).
class ColorWheelTest : public ::testing::Test
{
protected:
	// Members are built in this order and destroyed in reverse, so the platform scope exists
	// before the controller and the window and goes after both.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<ColorWheelWindow> window;

	// Returns the concrete type so that a test can create the view and keep using it in one line.
	// A failed open is reported by EXPECT, because the fatal ASSERT macros cannot be used in a
	// function that returns a value.
	template <class View> View* open (View* view)
	{
		window = adoptPtr (new ColorWheelWindow (URect (100, 100, 400, 400), UWindow::kWindowStyle, u"W"));
		window->addView (view);
		EXPECT_TRUE (window->open ());
		return view;
	}
	// The points are relative to the view: 100 for the window plus 10 for the view gives the
	// offset, so (56, 56) is sent as screen (166, 166). This holds only for views placed at (10,
	// 10).
	void drag (const std::vector<UPoint>& points)
	{
		std::vector<Point> screen;
		for (const UPoint& p : points)
			screen.push_back (Point (p.x + 110, p.y + 110));
		uitest::scriptDrag (scope.platform (), screen);
	}
	// Reads the stored colour back as whole-number components, so comparisons after a conversion
	// allow a few units of rounding.
	static void hslOf (UColorValue& value, int& h, int& s, int& l)
	{
		UColor color;
		value.getColor (color);
		color.getHueSatLum (h, s, l);
	}
};

} // namespace

TEST (UColorWheelGeometry, HueGrowsCounterClockwiseFromTheTop)
{
	// A 100 x 100 wheel inside a margin of 6 has its centre at 6 + 50 = 56 and a radius of 50.
	const UColorWheelGeometry wheel {100, 100, 6};
	struct Case
	{
		const char* what;
		UPoint point;
		int32 hue, saturation;
		bool inside;
	};
	// A full turn is 255 and fractions are cut off: left is a quarter turn, 63.75, giving 63.
	// Saturation is the distance over the radius: (31, 31) lies 35.36 from the centre, so 35.36 /
	// 50 x 255 = 180.3 gives 180. The centre has no direction and reports the same hue as "right".
	const Case cases[] = {
	    {"the exact centre: the dy = 0 branch", UPoint (56, 56), 191, 0, true},
	    {"straight up on the rim", UPoint (56, 6), 0, 255, true},
	    {"left", UPoint (6, 56), 63, 255, true},
	    {"down", UPoint (56, 106), 127, 255, true},
	    {"right", UPoint (106, 56), 191, 255, true},
	    {"half way up", UPoint (56, 31), 0, 127, true},
	    {"outside keeps full saturation", UPoint (56, -30), 0, 255, false},
	    {"up and left", UPoint (31, 31), 31, 180, true},
	};
	for (const Case& c : cases)
	{
		// Starting at -1, which no case expects, shows that both outputs are written even when the
		// point lies outside and the result is false.
		int32 h = -1, s = -1;
		EXPECT_EQ (wheel.hueSatFromPoint (c.point, h, s), c.inside) << c.what;
		EXPECT_EQ (h, c.hue) << c.what;
		EXPECT_EQ (s, c.saturation) << c.what;
	}
	EXPECT_EQ (wheel.pointFromHueSat (0, 255), UPoint (56, 6));
	// The offset is 49.999, cut to 49, and 56 - 49 = 7. So the way back from a hue can miss the
	// exact rim point by a pixel.
	EXPECT_EQ (wheel.pointFromHueSat (64, 255), UPoint (7, 56)) << "sin of 64 / 255 of a turn is just below 1";
	EXPECT_EQ (wheel.pointFromHueSat (0, 0), UPoint (56, 56));
	const UColorWheelGeometry empty {0, 0, 0};
	int32 h = 0, s = 0;
	EXPECT_TRUE (empty.hueSatFromPoint (UPoint (0, 0), h, s));
	EXPECT_EQ (s, 0) << "a wheel of no size divides nothing";
}

TEST_F (ColorWheelTest, TheWheelPicksHueAndSaturationByDrags)
{
	auto value = adoptPtr (new UColorValue (UColor (0xFF808080u)));
	auto wheel = uitest::filledBitmap (100, 100, 0xFFFFFFFFu);
	// The given 10 x 10 rectangle supplies only the position: the frame grows to the bitmap plus
	// the margin on both sides, 100 + 2 x 6 = 112, hence 10 to 122.
	auto* control = open (new UColorHueSatControl (URect (10, 10, 20, 20), value.get (), wheel.get (), nullptr));
	EXPECT_EQ (control->getMargin (), 6);
	EXPECT_EQ (control->getFrame (), URect (10, 10, 122, 122));
	ASSERT_NE (control->getCursorSprite (), nullptr) << "a cross without a cursor bitmap";
	EXPECT_EQ (control->getCursorSprite ()->getSize ().getWidth (), 12);
	int h = 0, s = 0, l = 0;
	hslOf (*value, h, s, l);
	// Kept because picking on the wheel must change hue and saturation but not luminance.
	const int32 grey = l;

	drag ({UPoint (56, 56)});
	hslOf (*value, h, s, l);
	EXPECT_EQ (s, 0) << "the centre is grey";
	EXPECT_NEAR (l, grey, 1) << "of the current luminance";

	// The last point is 96 above the centre, far past the radius of 50, so the drag has to go on
	// tracking outside the wheel and clamp to the rim.
	drag ({UPoint (56, 56), UPoint (56, 30), UPoint (56, -40)});
	EXPECT_EQ (control->getHue (), 0);
	EXPECT_EQ (control->getSaturation (), 255) << "outside the wheel: on the rim";
	UPoint rim;
	control->pointFromHueSat (0, 255, rim);
	// The sprite is 12 wide and placed by its corner, so taking off 6 centres it on the picked
	// point.
	EXPECT_EQ (control->getCursorSprite ()->getPosition (), UPoint (rim.x - 6, rim.y - 6)) << "the cursor on the rim";
	EXPECT_FALSE (value->isEditing ()) << "the edit is closed";
	EXPECT_TRUE (HeadlessServices::isCursorShown ()) << "the pointer is back";

}

TEST_F (ColorWheelTest, TheLuminanceBarNeverGivesBlack)
{
	auto value = adoptPtr (new UColorValue (UColor (0xFF2060A0u)));
	auto* bar = open (new UColorLumControl (URect (10, 10, 30, 110), value.get (), nullptr));
	EXPECT_EQ (bar->getMargin (), 1);
	ASSERT_NE (bar->getCursorSprite (), nullptr) << "a black bar without a cursor bitmap";
	// The bar is 100 high and the scale runs over 99 steps: (1 - 1 / 99) x 255 = 252.4, cut to
	// 252.
	EXPECT_EQ (bar->luminanceFromPosition (1), 252);
	EXPECT_EQ (bar->positionFromLuminance (255), 0);
	int h0 = 0, s0 = 0, l0 = 0;
	hslOf (*value, h0, s0, l0);
	drag ({UPoint (5, 80), UPoint (5, 50)});
	int h = 0, s = 0, l = 0;
	hslOf (*value, h, s, l);
	EXPECT_NEAR (l, 126, 1) << "(1 - 50 / 99) x 255";
	EXPECT_NEAR (h, h0, 2) << "hue and saturation stay";
	EXPECT_NEAR (s, s0, 3);
	// Delivers the pending change notifications, so that the sprite's position is compared after
	// the bar has heard of the new value.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (bar->getCursorSprite ()->getPosition ().y, bar->positionFromLuminance (l) - 1)
	    << "the cursor's centre row follows the value";
	// Ends well below the 100 high bar, so the position is clamped. Luminance 0 would be black,
	// from which hue and saturation cannot be read back.
	drag ({UPoint (5, 50), UPoint (5, 200)});
	EXPECT_EQ (bar->getLuminance (), 1) << "the bottom gives luminance 1, not 0";

	auto cursor = uitest::filledBitmap (14, 8, 0xFF000000u);
	// The cursor bitmap sets the measures: its width of 14 replaces the 40 asked for, and half its
	// height of 8 is the margin.
	auto withCursor = adoptPtr (new UColorLumControl (URect (0, 0, 40, 100), value.get (), cursor.get ()));
	EXPECT_EQ (withCursor->getFrame (), URect (0, 0, 14, 100)) << "as wide as the cursor";
	EXPECT_EQ (withCursor->getMargin (), 4);
}

TEST_F (ColorWheelTest, SelectorViewsTellTheirWindow)
{
	auto* wheel = open (new UHueSatSelectorView (URect (10, 10, 110, 110), nullptr));
	ASSERT_NE (wheel->getCursorSprite (), nullptr);
	EXPECT_EQ (wheel->getCursorSprite ()->getSize ().getWidth (), 11);
	// Without a margin the centre of this 100 x 100 view is (50, 50), so (50, 0) is on the rim
	// straight up: hue 0, full saturation.
	drag ({UPoint (50, 0), UPoint (50, -50)});
	ASSERT_EQ (window->changes.size (), 2u) << "the press and one move";
	EXPECT_EQ (window->changes[0].hue, 0);
	EXPECT_EQ (window->changes[0].sat, 255);
	EXPECT_EQ (window->changes[0].lum, -1) << "no luminance from the wheel";
	EXPECT_EQ (window->changes[0].sender, static_cast<FUnknown*> (static_cast<FObject*> (wheel)));
	EXPECT_EQ (wheel->getSaturation (), 255);

	auto* bar = new ULumSelectorView (URect (150, 10, 170, 110));
	// The bar cannot pick these two itself; it has to send them along unchanged with each
	// luminance.
	bar->hue = 40;
	bar->saturation = 200;
	window->addView (bar);
	ASSERT_NE (bar->getCursorSprite (), nullptr);
	// Drops the wheel's two messages, so that index 0 below is the bar's.
	window->changes.clear ();
	// drag adds the wheel's offset, so this is (160, 35) in the window and (10, 25) inside the bar
	// at (150, 10). Here the full height of 100 divides, not 99 as in UColorLumControl.
	drag ({UPoint (150, 25)});
	ASSERT_EQ (window->changes.size (), 1u);
	EXPECT_EQ (window->changes[0].hue, 40);
	EXPECT_EQ (window->changes[0].sat, 200);
	EXPECT_EQ (window->changes[0].lum, 191) << "(1 - 25 / 100) x 255";
	bar->luminance = 0;
	bar->updateCursor ();
	EXPECT_EQ (bar->getCursorSprite ()->getPosition ().y, 98) << "kept a sprite's height above the bottom";
}

TEST (UColorFadeView, FollowsItsSet)
{
	uitest::HeadlessScope scope;
	UpdateHandler::instance (); // the process-wide handler the set's dependents register with
	auto set = adoptPtr (new UColorSet (u"Meters"));
	set->addColor (u"low", UColor (0xFF000000u));
	set->addColor (u"mid", UColor (0xFF808080u));
	set->addColor (u"high", UColor (0xFFFFFFFFu));
	// Fades from the colour at index 0 to the one at index 2 of the set.
	auto fade = adoptPtr (new UColorFadeView (URect (0, 0, 100, 10), set.get (), 0, 2));
	EXPECT_EQ (fade->getToColor ().getARGB (), 0xFFFFFFFFu);
	set->setColor (2, UColor (0xFFFF0000u));
	// The set's change reaches the view as a deferred update, so the new colour shows only after
	// the flush.
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (fade->getToColor ().getARGB (), 0xFFFF0000u);
	// clone returns a reference the caller owns, which adopt takes over without counting another.
	auto copy = IPtr<UColorFadeView>::adopt (fade->clone ());
	set->setColor (0, UColor (0xFF00FF00u));
	UpdateHandler::instance ()->flushDeferred (nullptr);
	EXPECT_EQ (copy->getFromColor ().getARGB (), 0xFF00FF00u) << "a copy watches the set too";
}
