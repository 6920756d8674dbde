#include "app/application/psequencerscheme.h"

#include "app/application/schemetestsupport.h"
#include "ui/app/uiservices.h"
#include "ui/controls/ucontrol.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcollection.h"
#include "values/uscrollvalue.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32 kSchemeDark2 = 0xFF112233;  // "framebottom2" (11)
constexpr uint32 kSchemeLight2 = 0xFF445566; // "frametop2" (10)
constexpr uint32 kSchemeFrame2 = 0xFF778899; // "frame2" (9)

void schemeSetColors (UScheme& scheme)
{
	scheme.setColor (11, UColor (kSchemeDark2), 0);
	scheme.setColor (10, UColor (kSchemeLight2), 0);
	scheme.setColor (9, UColor (kSchemeFrame2), 0);
	scheme.setColor (8, UColor (uint32 (0xFFAA0000)), 0);  // "framebottom"
	scheme.setColor (18, UColor (uint32 (0xFF00AA00)), 0); // "dialogback"
	scheme.setColor (4, UColor (uint32 (0xFF0000AA)), 0);  // "buttontop2"
	scheme.setColor (5, UColor (uint32 (0xFFAAAA00)), 0);  // "buttonbottom2"
	scheme.setColor (3, UColor (uint32 (0xFF00AAAA)), 0);  // "buttonbottom"
}

} // namespace

TEST (SequencerSchemes, TheWorkAreaIsSunkenAndCutsTheScrollBarCornerForElementOne)
{
	auto scheme = adoptPtr (new PSequencerScheme);
	schemeSetColors (*scheme);
	scheme->setSize (PSequencerScheme::kScrollBarWidth, 8);
	for (int32 kind : {0, 1})
	{
		SCOPED_TRACE (kind);
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect& rect) { scheme->drawElement (port, rect, kind, nullptr); });
		// (x, y, colour): outer top-left dark, inner frame2, outer bottom-right light.
		struct Pixel
		{
			int32 x, y;
			uint32 argb;
		} expected[] = {{0, 10, kSchemeDark2}, {20, 0, kSchemeDark2}, {1, 10, kSchemeFrame2},
		                {20, 1, kSchemeFrame2}, {10, 29, kSchemeLight2}, {39, 5, kSchemeLight2},
		                {10, 28, kSchemeDark2}, {38, 5, kSchemeDark2}, {20, 15, 0xFF000000}};
		for (const Pixel& p : expected)
			EXPECT_EQ (pixels.at (p.x, p.y), p.argb) << p.x << "," << p.y;
		// The bottom-right corner: drawn around the scroll bars' square for 1.
		EXPECT_EQ (pixels.at (35, 29), kind == 0 ? kSchemeLight2 : 0xFF000000u);
		EXPECT_EQ (pixels.at (39, 25), kind == 0 ? kSchemeLight2 : 0xFF000000u);
		if (kind == 1)
		{
			EXPECT_EQ (pixels.at (31, 25), kSchemeLight2); // the square's left side
			EXPECT_EQ (pixels.at (35, 21), kSchemeLight2); // its top
		}
	}
}

TEST (SequencerSchemes, TheSecondDialogSchemeDrawsBoxesSeparatorsAndWorkAreas)
{
	auto base = adoptPtr (new PSequencerScheme);
	schemeSetColors (*base);
	auto dialog = adoptPtr (new PSequencerDialogScheme (base.get ()));
	auto second = adoptPtr (new PSequencerDialogScheme2 (dialog.get ()));
	{
		// A box with its top edge: filled with "dialogback", left edge
		// "buttontop2", outer bottom and right "buttonbottom2" with the corner
		// cut, inner ones "buttonbottom".
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect& rect) {
			second->drawElement (port, URect (2, 2, 38, 28), 16, nullptr);
		});
		EXPECT_EQ (pixels.at (20, 15), 0xFF00AA00u);
		EXPECT_EQ (pixels.at (2, 15), 0xFF0000AAu);
		EXPECT_EQ (pixels.at (20, 27), 0xFFAAAA00u);
		EXPECT_EQ (pixels.at (37, 15), 0xFFAAAA00u);
		EXPECT_EQ (pixels.at (37, 27), 0xFF00AA00u); // the cut corner
		EXPECT_EQ (pixels.at (20, 26), 0xFF00AAAAu);
		EXPECT_EQ (pixels.at (36, 15), 0xFF00AAAAu);
		EXPECT_EQ (pixels.at (20, 2), 0xFF00AAAAu);
		EXPECT_EQ (pixels.at (1, 2), 0xFF00AAAAu); // one pixel wider
		EXPECT_EQ (pixels.at (20, 3), 0xFFAAAA00u);
	}
	{
		// Separators follow the rectangle's longer side in the port's pen.
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect&) {
			port.setPen (UPen (UColor (uint32 (0xFFFFFFFF))));
			second->drawElement (port, URect (5, 5, 6, 25), 17, nullptr);
			second->drawElement (port, URect (10, 5, 35, 6), 17, nullptr);
		});
		EXPECT_EQ (pixels.at (5, 20), 0xFFFFFFFFu);
		EXPECT_EQ (pixels.at (30, 5), 0xFFFFFFFFu);
		EXPECT_EQ (pixels.at (30, 6), 0xFF000000u);
	}
	{
		// The work area is one rectangle in "framebottom".
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect& rect) { second->drawWorkArea (port, rect, false); });
		EXPECT_EQ (pixels.at (0, 10), 0xFFAA0000u);
		EXPECT_EQ (pixels.at (39, 10), 0xFFAA0000u);
		EXPECT_EQ (pixels.at (20, 29), 0xFFAA0000u);
		EXPECT_EQ (pixels.at (1, 10), 0xFF000000u);
	}
}

TEST (SequencerSchemes, OnlyAPressedButtonHasAnEdgeAndSwitchesWithoutABitmapAreTransparent)
{
	uitest::HeadlessScope headless;
	auto scheme = adoptPtr (new PSequencerScheme);
	schemeSetColors (*scheme);
	// Without a skin: check boxes and radio buttons are the base's, a
	// switch whose title names no bitmap a transparent button.
	IPtr<UControl> box = adoptPtr (scheme->createControl (2, URect (0, 0, 80, 18), 0, nullptr, u"Box"));
	EXPECT_TRUE (box && !box->isTypeOf ("UBitmapCheckBox", true));
	IPtr<UControl> toggle = adoptPtr (scheme->createControl (7, URect (0, 0, 20, 20), 0, nullptr, u"bmNoSuchBitmap"));
	EXPECT_TRUE (toggle && toggle->isTypeOf ("UTransparentButton", true));
	{
		schemetest::SchemePixels pixels ([&] (UDrawPort& port, const URect& rect) { scheme->drawButtonEdge (port, rect, false); });
		for (int32 x : {0, 20, 39})
			EXPECT_EQ (pixels.at (x, 0), 0xFF000000u);
		EXPECT_EQ (pixels.at (39, 29), 0xFF000000u);
	}
}

TEST (SequencerSchemes, SlidersTakeTheSkinBitmapsTheirStyleNames)
{
	using S = PSequencerScheme;
	// (style, main track, dialog track): a small volume slider of a window
	// gets none; dialog sliders take "ramp" only when horizontal.
	struct Case
	{
		uint32 style;
		const char* mainTrack;
		const char* dialogTrack;
		const char* dialogHandle;
	} cases[] = {
	    {S::kVerticalSmallStyle, "bmVSlider", "bmDialogSliderBackV", "bmDialogSliderKnobV"},
	    {S::kVerticalSmallStyle | S::kVolumeStyle, nullptr, "bmDialogSliderBackV", "bmDialogSliderKnobV"},
	    {S::kVerticalSmallReversedStyle | S::kRampStyle, "bmVSliderRamps", nullptr, nullptr},
	    {S::kHorizontalSmallStyle | S::kRampStyle, "bmHSliderRamps", "bmHSlider2sRamps", "bmHSlider2sHandle"},
	    {S::kHorizontalStyle | S::kRampStyle, nullptr, "bmHSlider2sRamps", "bmHSlider2sHandle"},
	    {S::kHorizontalStyle, nullptr, "bmDialogSliderBackH", "bmDialogSliderKnobH"},
	    {S::kVerticalStyle | S::kRampStyle, nullptr, "bmDialogSliderBackV", "bmDialogSliderKnobV"},
	    {0, nullptr, nullptr, nullptr},
	};
	auto text = [] (const char* name) { return std::string (name ? name : "-"); };
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.style);
		const S::SliderBitmaps main = S::mainSliderBitmapsOf (c.style);
		EXPECT_EQ (text (main.track), text (c.mainTrack));
		const S::SliderBitmaps dialog = S::dialogSliderBitmapsOf (c.style);
		EXPECT_EQ (text (dialog.track), text (c.dialogTrack));
		EXPECT_EQ (text (dialog.handle), text (c.dialogHandle));
		EXPECT_EQ (dialog.extraStyle, dialog.track ? 0x1000000u : 0u);
	}
	// Without the skin's bitmaps the slider is the base's.
	uitest::HeadlessScope headless;
	auto scheme = adoptPtr (new PSequencerScheme);
	IPtr<UControl> slider =
	    adoptPtr (scheme->createControl (5, URect (0, 0, 20, 100), S::kVerticalSmallStyle, nullptr, nullptr));
	ASSERT_TRUE (slider);
	EXPECT_FALSE (slider->isTypeOf ("UBitmapSlider", true));
}

// Scroll bars are the skin's when its collection "scrollbar" has more than
// eleven parts (both directions' arrows, tracks and thumbs), else the base's.
TEST (SequencerSchemes, ScrollBarsTakeTheSkinsPartsWhenThereAreEnough)
{
	uitest::HeadlessScope headless;
	struct Case
	{
		int32 parts;
		bool bitmapBar;
	} cases[] = {{0, false}, {11, false}, {12, true}, {16, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.parts);
		IPtr<UBitmapCollection> collection;
		for (int32 i = 0; i < c.parts; i++)
		{
			auto* part = new UBitmap (UPoint (14, 28), 0); // the collection takes this reference
			if (!collection)
				collection = adoptPtr (new UBitmapCollection (part, "part"));
			else
				collection->add (part, "part");
		}
		uiServices ().skinBitmapCollection = [&collection] (const char8* name) -> UBitmapCollection* {
			return std::string (name) == "scrollbar" ? collection.get () : nullptr;
		};
		auto scheme = adoptPtr (new PSequencerScheme);
		auto value = adoptPtr (new UScrollValue);
		IPtr<UControl> bar = adoptPtr (scheme->createControl (4, URect (0, 0, 20, 200), 1, value.get (), nullptr));
		ASSERT_TRUE (bar);
		EXPECT_EQ (bar->isTypeOf ("UBitmapScrollBar", true), c.bitmapBar);
		if (c.bitmapBar)
		{
			EXPECT_EQ (bar->getValue (), value.get ());
			EXPECT_EQ (bar->getFrame ().getWidth (), 14) << "as thick as its arrows";
		}
	}
}

// The second dialog scheme's scroll bars take the skin's small parts
// ("scrollbar2s", 12 thick) when there are more than eleven, else its
// parent's: the default scheme's bitmap scroll bar over "scrollbar". The
// first dialog scheme asks its parent too.
TEST (SequencerSchemes, DialogScrollBarsTakeTheSkinsSmallPartsOrTheParents)
{
	uitest::HeadlessScope headless;
	auto partsOf = [] (int32 count, int32 thickness) {
		IPtr<UBitmapCollection> collection;
		for (int32 i = 0; i < count; i++)
		{
			auto* part = new UBitmap (UPoint (thickness, 2 * thickness), 0); // the collection takes this reference
			if (!collection)
				collection = adoptPtr (new UBitmapCollection (part, "part"));
			else
				collection->add (part, "part");
		}
		return collection;
	};
	IPtr<UBitmapCollection> large = partsOf (16, 15);
	struct Case
	{
		int32 smallParts;
		int32 width;
	} cases[] = {{0, 15}, {11, 15}, {12, 12}, {16, 12}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.smallParts);
		IPtr<UBitmapCollection> small = partsOf (c.smallParts, 12);
		uiServices ().skinBitmapCollection = [&] (const char8* name) -> UBitmapCollection* {
			const std::string wanted (name);
			return wanted == "scrollbar" ? large.get () : wanted == "scrollbar2s" ? small.get () : nullptr;
		};
		auto parent = adoptPtr (new PSequencerScheme);
		auto dialog = adoptPtr (new PSequencerDialogScheme (parent.get ()));
		auto second = adoptPtr (new PSequencerDialogScheme2 (parent.get ()));
		auto value = adoptPtr (new UScrollValue);
		for (UScheme* scheme : {static_cast<UScheme*> (dialog.get ()), static_cast<UScheme*> (second.get ())})
		{
			IPtr<UControl> bar = adoptPtr (scheme->createControl (4, URect (0, 0, 20, 200), 1, value.get (), nullptr));
			ASSERT_TRUE (bar);
			EXPECT_TRUE (bar->isTypeOf ("UBitmapScrollBar", true));
			EXPECT_EQ (bar->getFrame ().getWidth (), scheme == second.get () ? c.width : 15);
		}
	}
	uiServices ().skinBitmapCollection = nullptr;
}
