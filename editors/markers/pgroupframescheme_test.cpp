#include "editors/markers/pgroupframescheme.h"

#include "core/iptr.h"
#include "ui/app/uiservices.h"
#include "ui/app/uitestsupport.h"
#include "ui/controls/ubitmapscrollbar.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "ui/skins/uiregistries.h"

#include <gtest/gtest.h>

#include <string>

// Without a skin the metrics are the defaults; a scroll bar is a bitmap
// scroll bar only with a collection of more than 11 bitmaps; other kinds
// and the rest go to the parent.
TEST (GroupFrameScheme, MetricsAndBitmapScrollBars)
{
	uitest::HeadlessScope scope;
	PGroupFrameScheme* scheme = PGroupFrameScheme::getGroupFrameScheme (true);
	ASSERT_TRUE (scheme);
	EXPECT_EQ (PGroupFrameScheme::getGroupFrameScheme (false), scheme) << "one per process";
	EXPECT_EQ (scheme->getSize (PGroupFrameScheme::kRowHeight), 16);
	EXPECT_EQ (scheme->getSize (PGroupFrameScheme::kScrollBarWidth), 8);
	EXPECT_EQ (scheme->getSize (PGroupFrameScheme::kColumnHeaderSpacing), 0);

	for (int32 count : {11, 12})
	{
		auto parts = adoptPtr (new UBitmapCollection);
		for (int32 i = 0; i < count; ++i)
			parts->add (new UBitmap (UPoint (8, 8), 0), nullptr);
		UBitmapCollection* shared = parts.get ();
		uiServices ().skinBitmapCollection = [shared] (const char8* name) -> UBitmapCollection* {
			return std::string (name) == "gsBitmapScrollbars" ? shared : nullptr;
		};
		auto control = adoptPtr (scheme->createControl (PGroupFrameScheme::kScrollBarKind, URect (0, 0, 8, 100), 0,
		                                                nullptr, nullptr));
		EXPECT_EQ (FCast<UBitmapScrollBar> (control.get ()) != nullptr, count > 11) << count;
	}
	uiServices ().skinBitmapCollection = nullptr;
	auto button = adoptPtr (scheme->createControl (0, URect (0, 0, 60, 20), 0, nullptr, u"OK"));
	EXPECT_TRUE (button) << "a text button from the parent";
}
