#include "ui/controls/uoptionpopup.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/upopupwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A palette that records which cells it drew highlighted.
class RecordingPalette : public USubRectView
{
public:
	using USubRectView::USubRectView;
	std::vector<int32> highlighted;
	void drawCell (int32 index, bool on) override
	{
		if (on)
			highlighted.push_back (index);
	}
};

// A popup that counts its runs.
class CountingOptionPopup : public UOptionPopup
{
public:
	using UOptionPopup::UOptionPopup;
	int32 runs = 0;
	bool runPopup () override
	{
		++runs;
		return true;
	}
};

class OptionPopupTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	void post (HeadlessEvent::Kind kind, Point where, int32 delay)
	{
		HeadlessEvent e;
		e.kind = kind;
		e.where = where;
		scope.platform ().postEvent (e, delay);
	}
};

} // namespace

// Cells in row and in column order.
TEST_F (OptionPopupTest, GridCellsByOrder)
{
	struct Case
	{
		int16 order;
		int32 index;
		URect expected;
	} cases[] = {
	    {0, 4, URect (20, 20, 40, 40)}, {1, 4, URect (20, 20, 40, 40)}, {0, 2, URect (40, 0, 60, 20)},
	    {1, 2, URect (0, 40, 20, 60)},  {0, 0, URect (0, 0, 20, 20)},
	};
	for (const Case& c : cases)
		EXPECT_EQ (USubRects (3, 6, 20, 20, c.order).getCellRect (c.index), c.expected) << c.order << " " << c.index;
	EXPECT_EQ (USubRects (3, 6, 20, 20, 0).getBoundingRect (), URect (0, 0, 60, 40));
	EXPECT_EQ (USubRects (3, 6, 20, 20, 1).getBoundingRect (), URect (0, 0, 40, 60));
	EXPECT_EQ (USubRects (3, 6, 20, 20, 0).cellAt (UPoint (70, 5)), -1);
}

// The palette opens below the control; the cell under the mouse at the
// release becomes the value, a release outside every cell keeps it.
TEST_F (OptionPopupTest, PalettePicksTheCellUnderTheRelease)
{
	struct Case
	{
		Point release;
		int32 expected;
	} cases[] = {{Point (135, 155), 4}, {Point (400, 400), 2}};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 1));
		auto palette = adoptPtr (new RecordingPalette (USubRects (3, 6, 20, 20, 0)));
		auto window = sharePtr (new uitest::TestWindow (URect (100, 100, 400, 300), 0, u"Palette"));
		auto* control = new UPopupWindowControl (URect (10, 10, 110, 28), nullptr, palette.get (), value.get ());
		window->addView (control);
		window->open ();
		EXPECT_EQ (value->getMax (), 5) << "the range follows the cells";
		value->setValue (2);

		post (HeadlessEvent::kMouseDown, Point (120, 115), 0);
		post (HeadlessEvent::kMouseMove, Point (125, 135), 150); // cell 0
		post (HeadlessEvent::kMouseMove, c.release, 200);
		post (HeadlessEvent::kMouseUp, c.release, 250);
		scope.platform ().advance (500);
		EXPECT_EQ (value->getValue (), c.expected);
		EXPECT_FALSE (palette->highlighted.empty ());
		EXPECT_EQ (palette->highlighted.front (), 0);
		EXPECT_EQ (palette->getParent (), nullptr) << "the palette is back with the control";
		window->doClose ();
	}
}

// A disabled value swallows the click without the popup.
TEST_F (OptionPopupTest, OptionPopupRunsOnlyWhenEnabled)
{
	auto value = adoptPtr (new UIntValue (0, 3));
	CountingOptionPopup popup (URect (0, 0, 100, 20), 0, value.get (), nullptr);
	EXPECT_TRUE (popup.onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (popup.runs, 1);
	value->setEnabled (false);
	EXPECT_TRUE (popup.onMouseDown (UPoint (5, 5)));
	EXPECT_EQ (popup.runs, 1);
}

// The listing of 30 entries 100 pixels below the top of a 900-pixel
// monitor is 450 high and opens downwards beside the control; a second
// request while it shows does nothing; once the value's edit ends it fades
// out, no longer counts, and closes.
TEST_F (OptionPopupTest, ListingFadesInFollowsAndFadesOut)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1600, 900)}, {Rect (0, 0, 1600, 900)});
	auto menu = adoptPtr (new UMenu (u"Takes"));
	for (int32 i = 0; i < 30; ++i)
		menu->appendItem (String ().format ("Take %d", i).text16 (), i, nullptr);
	auto value = adoptPtr (new UMenuValue (menu.get ()));
	value->setValue (3);

	UPopupWindow* listing = showOptionMenuListing (URect (200, 100, 300, 120), value.get (), nullptr);
	ASSERT_NE (listing, nullptr);
	auto held = sharePtr (listing); // its own reference goes with its close
	EXPECT_EQ (listing->getFrame (), URect (300, 100, 450, 550));
	EXPECT_EQ (showOptionMenuListing (URect (200, 100, 300, 120), value.get (), nullptr), nullptr);
	scope.platform ().advance (400);
	EXPECT_TRUE (listing->isOpen ());
	EXPECT_NEAR (listing->getOpacity (), 0.85, 0.01);

	value->notifyChanged (UValueFlags::kEditingChanged);
	scope.platform ().advance (100);
	EXPECT_EQ (getOptionMenuListing (), nullptr) << "fading out";
	UPopupWindow* next = showOptionMenuListing (URect (200, 100, 300, 120), value.get (), nullptr);
	EXPECT_NE (next, nullptr) << "a new one opens while the old one fades";
	auto heldNext = next ? sharePtr (next) : IPtr<UPopupWindow> ();
	scope.platform ().advance (1000);
	EXPECT_FALSE (listing->isOpen ());
	if (next && next->isOpen ())
		next->doClose ();

	auto empty = adoptPtr (new UMenuValue (nullptr));
	EXPECT_EQ (showOptionMenuListing (URect (200, 100, 300, 120), empty.get (), nullptr), nullptr);
}

// The listing's place: down from the control's top-right corner, the room
// below when short of room but at least 30 % of the monitor, else aligned
// with the control's bottom; on the control's left without room on the
// right.
TEST_F (OptionPopupTest, ListingPlacementOnTheMonitor)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1600, 900)}, {Rect (0, 0, 1600, 900)});
	auto menu = adoptPtr (new UMenu (u"Takes"));
	for (int32 i = 0; i < 30; ++i)
		menu->appendItem (String ().format ("Take %d", i).text16 (), i, nullptr);
	auto value = adoptPtr (new UMenuValue (menu.get ()));
	struct Case
	{
		URect control;
		URect expected;
	} cases[] = {
	    {URect (200, 500, 300, 520), URect (300, 500, 450, 900)},   // room 400 >= 270: the room below
	    {URect (200, 800, 300, 820), URect (300, 370, 450, 820)},   // room 100: bottom-aligned, 450 high
	    {URect (1500, 100, 1580, 120), URect (1350, 100, 1500, 550)}, // no room on the right
	};
	for (const Case& c : cases)
	{
		UPopupWindow* listing = showOptionMenuListing (c.control, value.get (), nullptr);
		ASSERT_NE (listing, nullptr);
		auto held = sharePtr (listing);
		EXPECT_EQ (listing->getFrame (), c.expected) << c.control.top << " " << c.control.left;
		listing->doClose ();
		EXPECT_EQ (getOptionMenuListing (), nullptr);
	}
}
