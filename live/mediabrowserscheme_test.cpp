#include "live/mediabrowserscheme.h"

#include "app/application/schemetestsupport.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/ucolor.h"

#include <gtest/gtest.h>

TEST (MediaBrowserScheme, CheckBoxesAreFramedOnlyAndCheckedOnesGetTheBoldMarkInside)
{
	auto scheme = adoptPtr (new MediaBrowserScheme (nullptr));
	const UColor frame (uint32 (0xFFFF0000)), fill (uint32 (0xFF0000FF)), mark (uint32 (0xFF00FF00));
	// (state, marked): a box of 12 in a 20 by 20 rectangle at (10, 5) is framed
	// at offset 4, 4; its mark lies in the 6 by 6 square inside.
	for (int32 state : {0, 1, 2})
	{
		SCOPED_TRACE (state);
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect&) {
			scheme->drawCheckBox (port, URect (10, 5, 30, 25), state, frame, fill, mark, 12);
		});
		EXPECT_EQ (pixels.at (14, 12), 0xFFFF0000u); // the left side of the frame
		EXPECT_EQ (pixels.at (20, 9), 0xFFFF0000u);  // its top
		EXPECT_EQ (pixels.at (13, 12), 0xFF000000u); // outside
		// Never filled; the mark only for states 1 and 2.
		bool marked = false;
		for (int32 y = 12; y < 18; y++)
			for (int32 x = 17; x < 23; x++)
			{
				EXPECT_NE (pixels.at (x, y), 0xFF0000FFu);
				marked = marked || pixels.at (x, y) != 0xFF000000u;
			}
		EXPECT_EQ (marked, state != 0);
	}
	EXPECT_EQ (MediaBrowserScheme::checkMarkWidthOf (Rect (0, 0, 6, 6)), 2);
	EXPECT_EQ (MediaBrowserScheme::checkMarkWidthOf (Rect (0, 0, 30, 18)), 4);
	EXPECT_EQ (MediaBrowserScheme::checkMarkWidthOf (Rect (0, 0, 2, 2)), 1);
}

TEST (MediaBrowserScheme, ColumnHeadersSortMarkersAndControlsKeepTheCurrentScheme)
{
	auto scheme = adoptPtr (new MediaBrowserScheme (nullptr));
	{
		// Without a skin: white headers, green marked ones, no sort marker.
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect&) {
			scheme->drawColumnHeader (port, URect (0, 0, 20, 10), false);
			scheme->drawColumnHeader (port, URect (20, 0, 40, 10), true);
			EXPECT_EQ (scheme->drawSortMarker (port, URect (0, 20, 10, 30), true), 0);
		});
		EXPECT_EQ (pixels.at (10, 5), 0xFFFFFFFFu);
		EXPECT_EQ (pixels.at (30, 5), 0xFF00FF00u);
		EXPECT_EQ (pixels.at (5, 25), 0xFF000000u);
	}
	// A control made through the scheme leaves the current scheme as it was.
	uitest::HeadlessScope headless;
	auto other = adoptPtr (new UScheme);
	IPtr<UScheme> previous = IPtr<UScheme>::share (UScheme::getCurrent ());
	UScheme::setCurrent (other.get ());
	IPtr<UControl> button = adoptPtr (scheme->createControl (0, URect (0, 0, 80, 20), 0, nullptr, u"OK"));
	EXPECT_TRUE (button);
	EXPECT_EQ (UScheme::getCurrent (), other.get ());
	UScheme::setCurrent (previous.get ());
}
