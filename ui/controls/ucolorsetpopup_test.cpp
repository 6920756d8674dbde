#include "ui/controls/ucolorsetpopup.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ucolorset.h"
#include "values/uintvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

class ColorSetPopupTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UColorSet> set = adoptPtr (new UColorSet (u"Event Colors"));
	IPtr<uitest::TestWindow> window;

	ColorSetPopupTest ()
	{
		set->addColor ("Red", UColor (uint32 (0xFFFF0000)));
		set->addColor ("Green", UColor (uint32 (0xFF00FF00)));
		set->addColor ("Blue", UColor (uint32 (0xFF0000FF)));
	}
	/** Runs the action once a popup runs (ms from now). */
	void during (int32 ms, std::function<void ()> action)
	{
		auto shared = std::make_shared<int32> (0);
		*shared = scope.platform ().addTimer (ms, [this, action, shared] {
			scope.platform ().removeTimer (*shared);
			action ();
		});
	}
	/** The view of the open popup, or null. */
	static UColorSetView* openView ()
	{
		UPopupWindow* popup = UPopupSelector::getOpenWindow ();
		return popup && popup->countChildren () > 0 ? dynamic_cast<UColorSetView*> (popup->getChildAt (0)) : nullptr;
	}
	/** Once the popup runs: the item is highlighted and Return (or Esc)
	 * pressed. */
	void answer (int32 item, bool choose = true)
	{
		during (20, [item, choose] {
			if (UColorSetView* view = openView ())
				view->setSelectedItem (item, true);
			if (UPopupWindow* popup = UPopupSelector::getOpenWindow ())
				popup->onKeyDown (UKeyCode (0, choose ? kVKeyReturn : kVKeyEscape, 0));
		});
	}
	uint32 pixel (int32 x, int32 y) { return uitest::headlessWindowOf (window.get ())->getPixel (x, y); }
};

} // namespace

// The swatch row holds the default swatch and one per colour; a point's
// item is its slice of the client width, the margin after the last swatch
// belonging to the last item.
TEST_F (ColorSetPopupTest, ViewLayoutAndItemsUnderPoints)
{
	UColorSetView view (20, 20, set.get (), UColor (7), nullptr, false);
	EXPECT_EQ (view.countItems (), 4);
	EXPECT_EQ (view.getSwatchRect (), URect (2, 2, 82, 22));
	EXPECT_TRUE (view.getLabelRect ().isEmpty ());
	EXPECT_EQ (view.getFrame (), URect (2, 2, 86, 26));
	struct Case
	{
		int32 x, y;
		bool inside;
		int32 item;
	} const cases[] = {{0, 0, true, 0}, {20, 5, true, 0}, {21, 5, true, 1}, {63, 5, true, 3},
	                   {83, 23, true, 3}, {84, 5, false, -1}, {5, 24, false, -1}, {-1, 5, false, -1}};
	for (const Case& c : cases)
	{
		int32 item = -1;
		EXPECT_EQ (view.getItemAt (UPoint (c.x, c.y), item), c.inside) << c.x << "," << c.y;
		EXPECT_EQ (item, c.item) << c.x << "," << c.y;
	}

	IPtr<UColorSet> empty = adoptPtr (new UColorSet (u"None"));
	UColorSetView alone (20, 20, empty.get (), UColor (7), nullptr, true);
	EXPECT_EQ (alone.countItems (), 1) << "only the default swatch";
	EXPECT_EQ (alone.getSwatchRect (), URect (2, 2, 22, 22));
	EXPECT_EQ (alone.getLabelRect ().top, 22) << "labels below the swatches";

	// Slices of no width answer no item instead of dividing by zero: six
	// items over the four pixels of the frame's margins.
	set->addColor ("Cyan", UColor (uint32 (0xFF00FFFF)));
	set->addColor ("Magenta", UColor (uint32 (0xFFFF00FF)));
	UColorSetView narrow (0, 20, set.get (), UColor (7), nullptr, false);
	int32 item = -1;
	EXPECT_FALSE (narrow.getItemAt (UPoint (1, 1), item));
}

// Choosing from a popup: the chosen item less one, the given item when
// cancelled; chooseColorIndex keeps the cell height to 20..60.
TEST_F (ColorSetPopupTest, ChoosingFromThePopup)
{
	answer (3);
	EXPECT_EQ (UColorSetView::chooseColor (set.get (), UColor (7), UPoint (100, 100), nullptr, 1, 21, 20), 2);
	answer (3, false);
	EXPECT_EQ (UColorSetView::chooseColor (set.get (), UColor (7), UPoint (100, 100), nullptr, 2, 21, 20), 2)
	    << "cancelled: the item given, not an index";
	answer (0);
	EXPECT_EQ (UColorSetView::chooseColor (set.get (), UColor (7), UPoint (100, 100), nullptr, 2, 21, 20), -1)
	    << "the default swatch";

	struct Case
	{
		int32 height, cellHeight;
	} const cases[] = {{10, 20}, {100, 60}, {30, 30}};
	for (const Case& c : cases)
	{
		int32 seen = -1;
		int32 preselected = -2;
		during (20, [&] {
			if (UColorSetView* view = openView ())
			{
				seen = view->getSwatchRect ().getHeight ();
				view->getSelectedItem (preselected);
			}
			UPopupSelector::getOpenWindow ()->onKeyDown (UKeyCode (0, kVKeyReturn, 0));
		});
		int32 index = 1;
		EXPECT_TRUE (UColorSetView::chooseColorIndex (set.get (), index, UPoint (100, 100), UColor (7), nullptr, 22,
		                                              c.height));
		EXPECT_EQ (seen, c.cellHeight) << c.height;
		EXPECT_EQ (preselected, 2) << "index + 1";
		EXPECT_EQ (index, 1) << "Return keeps the preselected colour";
	}
	int32 index = 0;
	answer (1, false);
	EXPECT_FALSE (UColorSetView::chooseColorIndex (set.get (), index, UPoint (0, 0), UColor (7), nullptr, 22, 20));
	EXPECT_EQ (index, 0);
}

// The face shows the current colour (the default for -1, or nothing with
// kNoDefaultPaint), an arrow in black or white by brightness; a click opens
// the popup and the choice becomes the value.
TEST_F (ColorSetPopupTest, PopupFaceAndChoice)
{
	auto value = adoptPtr (new UIntValue (-1, 2));
	value->setValue (1);
	auto* popup = new UColorSetPopup (set.get (), URect (10, 10, 30, 30), UColorSetPopup::kArrow, value.get ());
	window = adoptPtr (new uitest::TestWindow (URect (100, 100, 300, 300), UWindow::kWindowStyle, u"W"));
	window->addView (popup);
	ASSERT_TRUE (window->open ());
	window->redraw ();
	EXPECT_EQ (pixel (12, 12), 0xFF00FF00u) << "the set's colour 1";
	EXPECT_EQ (pixel (10 + 9, 10 + 10), 0xFF000000u) << "a black arrow on a bright colour";

	value->setValue (-1);
	popup->setDefaultIndex (2);
	popup->invalidate ();
	window->redraw ();
	EXPECT_EQ (pixel (12, 12), 0xFF0000FFu) << "the default index's colour";
	EXPECT_EQ (pixel (10 + 9, 10 + 10), 0xFFFFFFFFu) << "a white arrow on a dark colour";
	popup->setDefaultColor (UColor (uint32 (0xFF123456)));
	EXPECT_EQ (popup->getDefaultIndex (), -1);
	EXPECT_EQ (popup->getDefaultColor (), UColor (uint32 (0xFF123456)));
	auto* unpainted = new UColorSetPopup (set.get (), URect (40, 10, 60, 30), UColorSetPopup::kNoDefaultPaint, value.get ());
	window->addView (unpainted);
	window->redraw ();
	EXPECT_NE (pixel (42, 12), 0xFF123456u) << "no colour chosen: the face is left unpainted";
	EXPECT_NE (pixel (42, 12), UColor (7).getARGB ());

	answer (1);
	EXPECT_TRUE (popup->openPopup ());
	EXPECT_EQ (value->getValue (), 0);
	answer (3, false);
	EXPECT_TRUE (popup->onMouseDown (UPoint (2, 2)));
	EXPECT_EQ (value->getValue (), 0) << "cancelled";

	// Refusals: no popup at all, clicks only with a modifier.
	auto closed = adoptPtr (new UColorSetPopup (set.get (), URect (0, 0, 20, 20), UColorSetPopup::kNoPopup, value.get ()));
	EXPECT_FALSE (closed->openPopup ());
	auto modified =
	    adoptPtr (new UColorSetPopup (set.get (), URect (0, 0, 20, 20), UColorSetPopup::kClickWithModifier, value.get ()));
	EXPECT_FALSE (modified->onMouseDown (UPoint (2, 2)));
	value->setEnabled (false);
	EXPECT_TRUE (popup->onMouseDown (UPoint (2, 2))) << "a disabled value swallows the click";
	value->setEnabled (true);
	EXPECT_EQ (UPopupSelector::getOpenWindow (), nullptr);
	EXPECT_TRUE (popup->isTypeOf ("UOptionPopup", true));
	window->close ();
}

// A popup drawn in an update of part of the window leaves the update's clip
// to the views drawn after it: a view below it repaints only the part of it
// inside the update (a header column's rows under a moving drop indicator
// lost their controls where the next row's background flooded them).
TEST_F (ColorSetPopupTest, ThePartialUpdateStaysClippedAfterThePopup)
{
	auto value = adoptPtr (new UIntValue (-1, 2));
	value->setValue (1);
	window = adoptPtr (new uitest::TestWindow (URect (100, 100, 300, 300), UWindow::kWindowStyle, u"W"));
	window->addView (new UColorSetPopup (set.get (), URect (10, 10, 30, 30), 0, value.get ()));
	auto* below = new uitest::FillView (URect (0, 40, 100, 80), 0xFFFF0000u);
	window->addView (below);
	ASSERT_TRUE (window->open ());
	window->redraw ();
	ASSERT_EQ (pixel (50, 70), 0xFFFF0000u);

	below->color = 0xFF0000FFu;
	window->invalidateRect (URect (0, 20, 100, 50));
	window->redraw ();
	EXPECT_EQ (pixel (12, 22), 0xFF00FF00u) << "the popup repainted";
	EXPECT_EQ (pixel (50, 45), 0xFF0000FFu) << "inside the update";
	EXPECT_EQ (pixel (50, 70), 0xFFFF0000u) << "outside the update: left alone";
	window->close ();
}

// The open popup as the engineer sees it: every swatch painted in its
// colour (the default swatch first), the chosen one marked by a black ring
// and named below the row.
TEST_F (ColorSetPopupTest, TheOpenPopupPaintsEverySwatchInItsColourAndMarksTheChosenOne)
{
	const UColor defaultColor (uint32 (0xFF8A8F99));
	std::vector<uint32> centres;
	uint32 ring = 0, unmarked = 0, darkest = 0xFF, backGreen = 0;
	auto green = [] (uint32 argb) { return (argb >> 8) & 0xFF; };
	URect swatches;
	URect label;
	bool named = false;
	during (20, [&] {
		UPopupWindow* popup = UPopupSelector::getOpenWindow ();
		UColorSetView* view = openView ();
		if (!popup || !view)
			return;
		// The label font as a dark skin gives it: light text. The scheme's
		// font is put back once drawn.
		UFont& labelFont = view->getScheme ()->getFont (5);
		const UColor text = labelFont.getColor ();
		labelFont.setColor (UColor (uint32 (0xFFEEF2F6)));
		popup->redraw ();
		labelFont.setColor (text);
		CocoaBaseWindow* drawn = uitest::headlessWindowOf (popup);
		UPoint origin (0, 0);
		view->localToWindow (origin);
		swatches = view->getSwatchRect ();
		label = view->getLabelRect ();
		const int32 slice = swatches.getWidth () / view->countItems ();
		for (int32 item = 0; item < view->countItems (); item++)
			centres.push_back (drawn->getPixel (origin.x + swatches.left + item * slice + slice / 2,
			                                    origin.y + swatches.top + swatches.getHeight () / 2));
		// The chosen item (index 1 + 1) is ringed in black; another has its
		// light frame.
		ring = drawn->getPixel (origin.x + swatches.left + 2 * slice + 1, origin.y + swatches.top + 4);
		unmarked = drawn->getPixel (origin.x + swatches.left + 1 * slice + 2, origin.y + swatches.top + 4);
		// Something other than the background is drawn in the label row.
		// Its darkest pixel stands out of the light row, whatever text
		// colour the scheme's font has.
		const uint32 back = drawn->getPixel (origin.x + 1, origin.y + label.top + 1);
		// The name keeps 4 pixels off either side; the frame is left out.
		const URect& client = view->getClientRect ();
		for (int32 x = 4; x < client.getWidth () - 4; x++)
			for (int32 y = label.top; y < std::min (label.bottom, client.getHeight () - 1); y++)
			{
				const uint32 p = drawn->getPixel (origin.x + x, origin.y + y);
				named = named || p != back;
				darkest = std::min (darkest, green (p));
			}
		backGreen = green (back);
		popup->onKeyDown (UKeyCode (0, kVKeyReturn, 0));
	});
	int32 index = 1;
	EXPECT_TRUE (UColorSetView::chooseColorIndex (set.get (), index, UPoint (100, 100), defaultColor, nullptr,
	                                              UColorSetPopup::kCellWidth, 20));
	ASSERT_EQ (centres.size (), 4u) << "the default swatch and one per colour";
	EXPECT_EQ (centres[0], defaultColor.getARGB ()) << "the default swatch";
	for (int32 i = 0; i < set->count (); i++)
		EXPECT_EQ (centres[size_t (i + 1)], set->getColor (i).getARGB ()) << "swatch of colour " << i;
	EXPECT_EQ (ring, 0xFF000000u) << "the chosen colour ringed in black";
	EXPECT_NE (unmarked, 0xFF000000u);
	EXPECT_FALSE (label.isEmpty ());
	EXPECT_TRUE (named) << "the chosen colour's name below the row";
	EXPECT_GE (int32 (backGreen) - int32 (darkest), 96) << "the name dark on the light row, readable";
}
