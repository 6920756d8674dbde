#include "ui/controls/ubitmapslider.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/udrawport.h"
#include "values/uintvalue.h"
#include "values/valueflags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BitmapSliderTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	// What the slider draws of its background on a canvas of its size.
	std::vector<std::string> drawnParts (UBitmapSlider& slider, uitest::RecordingBitmap& background)
	{
		auto canvas = uitest::filledBitmap (slider.getFrame ().getWidth (), slider.getFrame ().getHeight (), 0xFFFFFFFFu);
		UOffscreen device (canvas.get (), &slider);
		const URect all (0, 0, slider.getFrame ().getWidth (), slider.getFrame ().getHeight ());
		background.take ();
		UDrawPort port (&slider);
		slider.drawBackground (port, all);
		return background.take ();
	}
};

} // namespace

TEST_F (BitmapSliderTest, HandleSizesComeFromTheBitmapOrTheView)
{
	auto handle = uitest::filledBitmap (12, 30, 0xFFFF0000u);
	struct Case
	{
		const char* what;
		uint32 style;
		bool withHandle;
		int32 expected;
	};
	const Case cases[] = {
	    {"horizontal: the bitmap's width", USlider::kHorizontal, true, 12},
	    {"vertical: its height", USlider::kVertical, true, 30},
	    {"no bitmap", USlider::kHorizontal, false, 1},
	    {"no bitmap, light-strip handle", USlider::kHorizontal | USlider::kLightStripHandle, false, 20},
	};
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		auto slider = adoptPtr (new UBitmapSlider (URect (0, 0, 200, 20), c.style, value.get (),
		                                           c.withHandle ? handle.get () : nullptr, nullptr, UPoint ()));
		EXPECT_EQ (slider->getHandleSize (), c.expected) << c.what;
		EXPECT_FALSE (slider->getStyle () & USlider::kScale);
	}
	auto value = adoptPtr (new UIntValue (0, 100));
	auto scaled = adoptPtr (new UBitmapSlider (URect (0, 0, 200, 20), USlider::kHorizontal | USlider::kScale,
	                                           value.get (), nullptr, nullptr, UPoint ()));
	EXPECT_TRUE (scaled->isScaled ()) << "'scale' is kept apart from 'no-background'";
	EXPECT_FALSE (scaled->getStyle () & USlider::kNoBackground);
	auto texts = adoptPtr (new UBitmapSlider (URect (0, 0, 200, 20), USlider::kHorizontal | USlider::kShowValue,
	                                          value.get (), handle.get (), nullptr, UPoint ()));
	EXPECT_GE (texts->getHandleSize (), 24) << "room for the value's text";
}

TEST_F (BitmapSliderTest, BackgroundsSplitTileAndSegment)
{
	struct Case
	{
		const char* what;
		uint32 style;
		int32 value; // of 100
		bool withHandle;
		std::vector<std::string> parts;
	};
	const Case cases[] = {
	    {"split at the middle", USlider::kHorizontal | USlider::kSplit, 50, true,
	     {"0,20,100,40 > 0,0,100,20", "100,0,200,20 > 100,0,200,20"}},
	    {"split reversed", USlider::kHorizontal | USlider::kSplitReversed, 50, true,
	     {"0,0,100,20 > 0,0,100,20", "100,20,200,40 > 100,0,200,20"}},
	    {"centred split at a quarter", USlider::kHorizontal | USlider::kSplitCentered, 25, false,
	     {"0,0,200,20 > 0,0,200,20", "47,20,103,40 > 47,0,103,20"}},
	    {"stretched top", USlider::kHorizontal | USlider::kSplit | USlider::kStretchSplitTop, 50, true,
	     {"0,20,200,40 > 0,0,100,20", "100,0,200,20 > 100,0,200,20"}},
	    {"segments", USlider::kHorizontal | USlider::kSegments, 30, false,
	     {"0,20,60,40 > 0,0,60,20", "60,0,200,20 > 60,0,200,20"}},
	    {"tiled: caps of half the handle", USlider::kHorizontal | USlider::kTiled, 0, true,
	     {"0,0,10,40 > 0,0,10,40", "190,0,200,40 > 190,0,200,40", "10,0,190,40 > 10,0,190,40"}},
	    {"scaled", USlider::kHorizontal | USlider::kScale, 0, true, {"0,0,200,40 > 0,0,200,20"}},
	    {"offset", USlider::kHorizontal, 0, true, {"5,3,205,23 > 0,0,200,20"}},
	};
	auto handle = uitest::filledBitmap (20, 20, 0xFFFF0000u);
	for (const Case& c : cases)
	{
		auto background = adoptPtr (new uitest::RecordingBitmap (200, 40));
		auto value = adoptPtr (new UIntValue (0, 100));
		value->setValue (c.value);
		auto slider = adoptPtr (new UBitmapSlider (URect (0, 0, 200, 20), c.style, value.get (),
		                                           c.withHandle ? handle.get () : nullptr, background.get (),
		                                           UPoint (5, 3)));
		EXPECT_EQ (drawnParts (*slider, *background), c.parts) << c.what;
	}
}

TEST_F (BitmapSliderTest, VerticalSplitsStackTheHalvesSideBySide)
{
	auto background = adoptPtr (new uitest::RecordingBitmap (40, 100));
	auto value = adoptPtr (new UIntValue (0, 100));
	value->setValue (75);
	auto slider = adoptPtr (new UBitmapSlider (URect (0, 0, 20, 100), USlider::kVertical | USlider::kSplit, value.get (),
	                                           nullptr, background.get (), UPoint ()));
	EXPECT_EQ (slider->getSplitPoint (0.75f), 25);
	EXPECT_EQ (drawnParts (*slider, *background),
	           (std::vector<std::string>{"0,0,20,25 > 0,0,20,25", "20,25,40,100 > 0,25,20,100"}))
	    << "unlit above the split, lit below, both in the left half's place";
}

TEST_F (BitmapSliderTest, DisabledSlidersAreDimmedWithoutHandle)
{
	auto background = uitest::filledBitmap (100, 20, 0xFFFFFFFFu);
	auto handle = uitest::filledBitmap (10, 20, 0xFFFF0000u);
	auto value = adoptPtr (new UIntValue (0, 100));
	auto slider = adoptPtr (new UBitmapSlider (URect (0, 0, 100, 20), USlider::kHorizontal, value.get (), handle.get (),
	                                           background.get (), UPoint ()));
	auto canvas = uitest::filledBitmap (100, 20, 0xFF0000FFu);
	auto draw = [&] {
		UOffscreen device (canvas.get (), slider.get ());
		slider->draw (URect (0, 0, 100, 20));
	};
	draw ();
	EXPECT_EQ (uitest::pixelAt (*canvas, 3, 10), 0xFFFF0000u) << "the handle at 0";
	EXPECT_EQ (uitest::pixelAt (*canvas, 50, 10), 0xFFFFFFFFu) << "the background";
	value->setEnabled (false);
	draw ();
	const uint32 dimmed = uitest::pixelAt (*canvas, 50, 10);
	EXPECT_EQ (dimmed & 0xFF, 0x99u) << "white under 40 % black";
	EXPECT_EQ (uitest::pixelAt (*canvas, 3, 10), dimmed) << "no handle";
}

TEST_F (BitmapSliderTest, BarsAndDragsFollowTheHandleBitmap)
{
	auto handle = uitest::filledBitmap (10, 20, 0xFFFF0000u);
	auto value = adoptPtr (new UIntValue (0, 90));
	auto slider = adoptPtr (new UBitmapSlider (URect (0, 0, 100, 20),
	                                           USlider::kHorizontal | USlider::kJump | USlider::kLightStripLinear,
	                                           value.get (), handle.get (), nullptr, UPoint ()));
	URect handleRect, bar;
	slider->getHandleRect (0.5f, handleRect, nullptr);
	slider->getBarRect (handleRect, bar);
	EXPECT_EQ (bar, URect (0, 2, handleRect.left, 18)) << "2 px off both sides across the track";
	auto root = adoptPtr (new UView (URect (0, 0, 100, 20)));
	root->addView (slider.get ());
	slider->onMouseDown (UPoint (4, 10));
	slider->onMouseMove (UPoint (49, 10));
	slider->onMouseUp (UPoint (49, 10));
	EXPECT_EQ (value->getValue (), 45) << "the handle's 10 px leave 90 px of travel";
	root->removeView (slider.get ());
}

TEST_F (BitmapSliderTest, SelectorsChooseTheHandle)
{
	struct Case
	{
		std::vector<int32> selectors;
		int32 handle;
	};
	const Case cases[] = {{{1, 0}, 1}, {{0, 1}, 2}, {{1, 1}, 3}, {{2}, 2}, {{0, 0}, 0}, {{9}, 0}};
	std::vector<IPtr<UBitmap>> bitmaps;
	for (int32 i = 0; i < 4; ++i)
		bitmaps.push_back (uitest::filledBitmap (10, 10, 0xFF000000u + uint32 (i)));
	for (const Case& c : cases)
	{
		auto value = adoptPtr (new UIntValue (0, 100));
		auto slider = adoptPtr (new UMultiHandleBitmapSlider (URect (0, 0, 100, 10), USlider::kHorizontal, value.get (),
		                                                      bitmaps[0].get (), nullptr, UPoint ()));
		for (size_t i = 1; i < bitmaps.size (); ++i)
			EXPECT_TRUE (slider->addHandleBitmap (bitmaps[i].get ()));
		EXPECT_FALSE (slider->addHandleBitmap (nullptr));
		std::vector<IPtr<UIntValue>> selectors;
		for (int32 v : c.selectors)
		{
			selectors.push_back (adoptPtr (new UIntValue (0, 10)));
			selectors.back ()->setValue (v);
			slider->addSelector (selectors.back ().get ());
		}
		EXPECT_EQ (slider->getHandleBitmap (), bitmaps[size_t (c.handle)].get ()) << c.selectors.size ();
	}
	// A change of a selector reselects; one that goes is dropped.
	auto value = adoptPtr (new UIntValue (0, 100));
	auto slider = adoptPtr (new UMultiHandleBitmapSlider (URect (0, 0, 100, 10), USlider::kHorizontal, value.get (),
	                                                      bitmaps[0].get (), nullptr, UPoint ()));
	slider->addHandleBitmap (bitmaps[1].get ());
	auto selector = adoptPtr (new UIntValue (0, 10));
	slider->addSelector (selector.get ());
	selector->setValue (1);
	slider->updateFrom (selector.get (), UValueFlags::kValueChanged);
	EXPECT_EQ (slider->getHandleBitmap (), bitmaps[1].get ());
	slider->updateFrom (selector.get (), UValueFlags::kValueDestroyed);
	EXPECT_EQ (slider->getSelectorState (), 0);
	auto copy = adoptPtr (static_cast<UMultiHandleBitmapSlider*> (slider->clone ()));
	EXPECT_EQ (copy->countHandleBitmaps (), 2);
}
