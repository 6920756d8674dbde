#include "ui/views/ucrosshaircursor.h"

#include "components/fdefaults.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/ucolor.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32 kCrossHost = 0xFFFF0000;

// Counts how often the view itself is drawn.
class CountedCrossHairView : public UCrossHairView
{
public:
	using UCrossHairView::UCrossHairView;
	int32 drawn = 0;
	void draw (const URect& area) override
	{
		drawn++;
		UCrossHairView::draw (area);
	}
};

// A red 200 x 100 window at (100, 100) with a 160 x 80 cross-hair view at
// (20, 10); the settings are the built-in ones and are put back after.
class CrossHairTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<uitest::TestWindow> window;
	CountedCrossHairView* view = nullptr;

	void SetUp () override
	{
		UCrossHairSettings::reset ();
		window = uitest::openFilledWindow (URect (100, 100, 300, 200), kCrossHost, u"Host");
		view = new CountedCrossHairView (URect (20, 10, 180, 90));
		window->addView (view);
		window->redraw ();
	}
	void TearDown () override
	{
		if (window->isOpen ())
			window->doClose ();
		UCrossHairSettings::reset ();
	}
	// The composited pixel at a point of the view.
	uint32 at (int32 x, int32 y) { return uitest::headlessWindowOf (window.get ())->getCompositePixel (x + 20, y + 10); }
	bool hostUntouched () { return uitest::surfaceIsAll (window.get (), kCrossHost); }
};

} // namespace

// The cursor follows the mouse on the overlay: the host is never drawn, a
// move erases the old line and draws the new one, the same point changes
// nothing, leaving hides it.
TEST_F (CrossHairTest, FollowsTheMouseOnTheOverlay)
{
	UCrossHairCursor* cursor = view->getCrossHairCursor ();
	ASSERT_TRUE (cursor);
	cursor->applyPreferences ();
	const int32 drawnBefore = view->drawn;
	view->onMouseEnter (UPoint (30, 20));
	EXPECT_TRUE (cursor->isShown ());
	EXPECT_NE (at (30, 40), kCrossHost) << "the vertical line";
	EXPECT_NE (at (31, 40), kCrossHost) << "the mask band beside it";
	EXPECT_EQ (at (33, 40), kCrossHost) << "the 3-pixel band ends";
	EXPECT_EQ (at (60, 20), kCrossHost) << "no horizontal line by default";

	const URect dirty = cursor->getOverlay ()->getDirty ();
	view->onMouseMove (UPoint (30, 20));
	EXPECT_EQ (cursor->getOverlay ()->getDirty (), dirty) << "the same point draws nothing";

	view->onMouseMove (UPoint (90, 50));
	EXPECT_EQ (at (30, 40), kCrossHost) << "the old line is erased";
	EXPECT_NE (at (90, 5), kCrossHost);
	EXPECT_EQ (view->drawn, drawnBefore) << "the view underneath is never redrawn";
	EXPECT_TRUE (hostUntouched ());

	view->onMouseLeave (UPoint (200, 50));
	EXPECT_FALSE (cursor->isShown ());
	EXPECT_EQ (at (90, 5), kCrossHost);
	EXPECT_TRUE (cursor->getOverlay ()->getDirty ().isEmpty ());
}

// Bands and lines follow the settings: both lines with a 5-pixel band in a
// dotted line; with the horizontal line off its band is empty.
TEST_F (CrossHairTest, AreasAndLinesFollowTheSettings)
{
	auto plain = adoptPtr (new UCrossHairCursor (view, 0));
	plain->applyPreferences ();
	plain->moveTo (UPoint (40, 30));
	UCrossHairCursor::Area area;
	plain->getArea (area);
	EXPECT_EQ (area.vertical, URect (38, 0, 44, 80));
	EXPECT_EQ (area.horizontal, URect (0, 0, 0, 0));
	EXPECT_EQ (plain->getLinesOff (), UCrossHairCursor::kHorizontalOff);
	EXPECT_TRUE (plain->intersects (URect (41, 70, 50, 75)));
	EXPECT_FALSE (plain->intersects (URect (0, 28, 30, 33))) << "no horizontal band";

	UCrossHairSettings::setShowHorizontal (true);
	UCrossHairSettings::setMaskWidth (3);
	UCrossHairSettings::setLineStyle (1);
	auto both = adoptPtr (new UCrossHairCursor (view, 0));
	both->applyPreferences ();
	EXPECT_EQ (both->getPen ().style, UPen::kDotted);
	EXPECT_EQ (both->getBrush ().getColor ().alpha, 52428);
	both->moveTo (UPoint (40, 30));
	both->getArea (area);
	EXPECT_EQ (area.horizontal, URect (0, 27, 160, 36));
	both->show ();
	EXPECT_NE (at (100, 30), kCrossHost);
	EXPECT_NE (at (100, 32), kCrossHost) << "a 5-pixel band";
	EXPECT_EQ (at (100, 33), kCrossHost);
	both->hide ();
	EXPECT_EQ (at (100, 30), kCrossHost);

	// Lines off only accumulate.
	UCrossHairSettings::setShowVertical (false);
	both->applyPreferences ();
	UCrossHairSettings::setShowVertical (true);
	both->applyPreferences ();
	EXPECT_EQ (both->getLinesOff (), UCrossHairCursor::kVerticalOff);
}

// The band value shows the band in pixels and takes a typed width back.
TEST (CrossHairWidth, TextsAreBandWidths)
{
	auto value = adoptPtr (new CCursorWidthValue);
	const char* shown[] = {"1", "3", "5"};
	for (int32 w = 1; w <= 3; w++)
	{
		value->setValue (w);
		String text;
		value->toString (text);
		EXPECT_EQ (text, String (shown[w - 1]));
	}
	const struct
	{
		const char16* typed;
		int32 width;
	} cases[] = {{u"1", 1}, {u"3", 2}, {u"4", 2}, {u"5", 3}, {u"9", 3}, {u"x", 1}, {u"", 1}, {u"-7", 1}};
	for (const auto& c : cases)
	{
		value->setValue (3);
		value->fromString (c.typed);
		EXPECT_EQ (value->getValue (), c.width) << String (c.typed).text8 ();
	}
}

// Stored settings: attributes and defaults round trip; a colour without
// alpha comes back opaque; missing keys keep their settings; numbers from
// outside stay within their ranges.
TEST (CrossHairSettings, StoredFormsAndTheirRanges)
{
	UCrossHairSettings::reset ();
	EXPECT_EQ (UCrossHairSettings::getMaskColor (), UColor::getNamedColor (4));
	UCrossHairSettings::setShowHorizontal (true);
	UCrossHairSettings::setLineStyle (1);
	UCrossHairSettings::setLineColor (0xFF102030);
	FAttributes stored;
	UCrossHairSettings::storeAttributes (stored);
	FDefaults group ("UCrossHairCursor");
	UCrossHairSettings::writeDefaults (group);

	UCrossHairSettings::reset ();
	UCrossHairSettings::loadAttributes (stored);
	EXPECT_TRUE (UCrossHairSettings::getShowHorizontal ());
	EXPECT_EQ (UCrossHairSettings::getLineStyle (), 1);
	EXPECT_EQ (UCrossHairSettings::getLineColor (), 0xFF102030u);
	UCrossHairSettings::reset ();
	UCrossHairSettings::readDefaults (group);
	EXPECT_TRUE (UCrossHairSettings::getShowHorizontal ());
	EXPECT_EQ (UCrossHairSettings::getLineColor (), 0xFF102030u);

	FAttributes partial;
	partial.setInt ("UserMaskColor", 0x00FF0000);
	partial.setInt ("MaskWidth", 1000000000);
	partial.setInt ("Enabled V", 0);
	UCrossHairSettings::setLineStyle (1);
	UCrossHairSettings::loadAttributes (partial);
	EXPECT_EQ (UCrossHairSettings::getMaskColor (), 0xFFFF0000u);
	EXPECT_EQ (UCrossHairSettings::getMaskWidth (), 3);
	EXPECT_FALSE (UCrossHairSettings::getShowVertical ());
	EXPECT_EQ (UCrossHairSettings::getLineStyle (), 1) << "no LineStyle: kept";
	partial.setInt ("MaskWidth", -5);
	partial.setInt ("LineStyle", 77);
	UCrossHairSettings::loadAttributes (partial);
	EXPECT_EQ (UCrossHairSettings::getMaskWidth (), 1);
	EXPECT_EQ (UCrossHairSettings::getLineStyle (), 1);
	UCrossHairSettings::reset ();
}
