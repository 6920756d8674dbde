/*
 * Checks the bitmaps that wrap another bitmap, and the opacity scope, with GoogleTest. The
 * nine-part and animation tests pass a null device and wrap a recording delegate, so what they
 * compare is text: source rectangle, destination rectangle and, in the animation test, the mode 5.
 * Taking the record also empties it, so each check sees just the draws made since the last one.
 * The section test works on real pixels instead, drawing through an offscreen device and reading
 * the target back.
 */
#include "ui/graphics/udynamicbitmap.h"
#include "ui/graphics/uanimation.h"

#include "core/iptr.h"
#include "ui/graphics/ubitmaptestsupport.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;

namespace
{

// A nine-part bitmap over a 30 x 30 delegate; the default centre cuts it into nine squares of 10 x
// 10.
struct NinePart
{
	// Must stay declared before bitmap: members are initialised in declaration order, and the
	// constructor hands delegate.get () to the new bitmap.
	IPtr<uitest::RecordingBitmap> delegate = IPtr<uitest::RecordingBitmap>::adopt (new uitest::RecordingBitmap (30, 30));
	IPtr<UDynamicBitmap> bitmap;

	explicit NinePart (int32 flags, const URect& centre = URect (10, 10, 20, 20))
	: bitmap (IPtr<UDynamicBitmap>::adopt (new UDynamicBitmap (delegate.get (), flags, centre)))
	{
	}

	Lines drawInto (const URect& destination, const URect& source = URect (0, 0, 30, 30))
	{
		bitmap->draw (nullptr, source, destination, 0);
		return delegate->take ();
	}
};

// Counts the calls and answers with draws, so a test can choose whether the bitmap falls back to
// its delegate.
struct Animation : UAnimation
{
	Animation () : UAnimation (nullptr, 0) {}
	bool draws = false;
	int32 calls = 0;
	bool drawAnimation (UPhysicalDrawDevice*, const URect&, const URect&) override
	{
		calls++;
		return draws;
	}
};

} // namespace

TEST (NinePartBitmap, CornersKeepTheirSizeAndEdgesStretch)
{
	NinePart n (0);
	EXPECT_EQ (30, n.bitmap->getWidth ());
	// The right and bottom margins are 30 - 20 = 10, so the middle runs from 10 to 100 - 10 = 90
	// across and from 10 to 50 - 10 = 40 down.
	EXPECT_EQ ((Lines {"0,0,10,10 > 0,0,10,10", "10,0,20,10 > 10,0,90,10", "20,0,30,10 > 90,0,100,10",
	                   "0,10,10,20 > 0,10,10,40", "10,10,20,20 > 10,10,90,40", "20,10,30,20 > 90,10,100,40",
	                   "0,20,10,30 > 0,40,10,50", "10,20,20,30 > 10,40,90,50", "20,20,30,30 > 90,40,100,50"}),
	           n.drawInto (URect (0, 0, 100, 50)));
	// 15 pixels high: the top keeps 15 - 10 rows, stretched over 10 in the
	// top edge; no middle row; the bottom row starts at 5.
	EXPECT_EQ ((Lines {"0,0,10,5 > 0,0,10,5", "10,0,20,5 > 10,0,90,10", "20,0,30,5 > 90,0,100,5",
	                   "0,20,10,30 > 0,5,10,15", "10,20,20,30 > 10,5,90,15", "20,20,30,30 > 90,5,100,15"}),
	           n.drawInto (URect (0, 0, 100, 15)));
	// Smaller than the corners: all four drawn unscaled, overlapping.
	Lines small = n.drawInto (URect (0, 0, 12, 25));
	// The right column starts at 12 - 10 = 2 and the bottom row at 25 - 10 = 15. The corners are
	// searched for one by one because the stretched left and right edges, 5 rows high, are in the
	// list too.
	for (const char* corner : {"0,0,10,10 > 0,0,10,10", "20,0,30,10 > 2,0,12,10", "0,20,10,30 > 0,15,10,25",
	                           "20,20,30,30 > 2,15,12,25"})
		EXPECT_NE (small.end (), std::find (small.begin (), small.end (), corner)) << corner;
}

TEST (NinePartBitmap, RepeatsWholeCopiesAndCutsTheLast)
{
	NinePart across (UDynamicBitmap::kRepeatHorizontally);
	Lines lines = across.drawInto (URect (0, 0, 100, 50));
	// Entry 0 is the top left corner; the 80 pixels between the corners take eight copies, entries
	// 1 to 8.
	Lines top (lines.begin () + 1, lines.begin () + 9);
	for (int32 i = 0; i < 8; i++)
		EXPECT_EQ ("10,0,20,10 > " + std::to_string (10 + 10 * i) + ",0," + std::to_string (20 + 10 * i) + ",10",
		           top[size_t (i)]);
	// Now 75 pixels lie between the corners: seven whole copies end at 80, and the eighth has 5
	// columns left.
	lines = across.drawInto (URect (0, 0, 95, 50));
	EXPECT_EQ ("10,0,20,10 > 70,0,80,10", lines[7]);
	EXPECT_EQ ("10,0,15,10 > 80,0,85,10", lines[8]) << "the last copy cut, not scaled";
	// The centre repeated across, each copy stretched to the full height.
	EXPECT_NE (lines.end (), std::find (lines.begin (), lines.end (), "10,10,20,20 > 10,10,20,40"));

	NinePart both (UDynamicBitmap::kRepeatHorizontally | UDynamicBitmap::kRepeatVertically);
	// The middle is 20 wide and 25 high here, from 10 to 30 and from 10 to 35: two copies across,
	// and down two whole ones and 5 rows.
	lines = both.drawInto (URect (0, 0, 40, 45));
	// Left edge down at its width: 10,10,20,10 then the last 5 rows cut.
	EXPECT_NE (lines.end (), std::find (lines.begin (), lines.end (), "0,10,10,20 > 0,10,10,20"));
	EXPECT_NE (lines.end (), std::find (lines.begin (), lines.end (), "0,10,10,15 > 0,30,10,35"));
	EXPECT_NE (lines.end (), std::find (lines.begin (), lines.end (), "10,10,20,15 > 20,30,30,35"));

	// A centre without width or height repeats nothing (and ends).
	NinePart empty (UDynamicBitmap::kRepeatHorizontally | UDynamicBitmap::kRepeatVertically, URect (10, 10, 10, 10));
	// The cuts at 10 and 10 coincide, so edges and centre have no extent and the gap between the
	// corners stays undrawn.
	lines = empty.drawInto (URect (0, 0, 100, 100));
	EXPECT_EQ (4u, lines.size ()) << "only the corners";

	auto copy = IPtr<UDynamicBitmap>::adopt (both.bitmap->clone ());
	EXPECT_EQ (3, copy->getRepeatFlags ());
	EXPECT_EQ (both.delegate.get (), copy->getDelegate ());
}

TEST (AnimatedBitmap, DrawsTheAnimationWhileItDraws)
{
	auto delegate = IPtr<uitest::RecordingBitmap>::adopt (new uitest::RecordingBitmap (8, 8));
	auto bitmap = IPtr<UAnimatedBitmap>::adopt (new UAnimatedBitmap (delegate.get ()));
	URect whole (0, 0, 8, 8);
	bitmap->draw (nullptr, whole, whole, 5);
	EXPECT_EQ ((Lines {"0,0,8,8 > 0,0,8,8 5"}), delegate->take ());
	// The bitmap stores the bare pointer, so the animation has to live until the last draw below.
	Animation animation;
	bitmap->setAnimation (&animation);
	bitmap->draw (nullptr, whole, whole, 0);
	// drawAnimation was called but returned false, which sends the draw on to the delegate.
	EXPECT_EQ (1u, delegate->take ().size ()) << "the animation drew nothing";
	animation.draws = true;
	bitmap->draw (nullptr, whole, whole, 0);
	EXPECT_TRUE (delegate->take ().empty ());
	// The first draw came before setAnimation and is not counted.
	EXPECT_EQ (2, animation.calls);
}

TEST (BitmapSection, StandsForItsRectangleAndScalesOnlyItsPixels)
{
	auto picture = uitest::filledBitmap (100, 100, 0xFF0000FF);
	auto red = uitest::filledBitmap (10, 20, 0xFFFF0000);
	// The red block fills exactly the section's rectangle, so any other colour read later must
	// have come from outside it.
	picture->copyFrom (red.get (), URect (0, 0, 10, 20), URect (10, 10, 20, 30), 0);
	auto section = IPtr<UBitmapSection>::adopt (new UBitmapSection (picture.get (), URect (10, 10, 20, 30)));
	EXPECT_EQ (10, section->getWidth ());
	EXPECT_EQ (20, section->getHeight ());
	EXPECT_EQ (UPoint (10, 10), section->getPixelOrigin ());

	// Twice the section's size, which forces the path that extracts first and scales the cut-out.
	auto target = IPtr<UBitmap>::adopt (new UBitmap (UPoint (20, 40), 0));
	{
		// The inner scope ends the device before the target's pixels are read.
		UOffscreen device (target.get ());
		EXPECT_TRUE (section->draw (&device, URect (0, 0, 10, 20), URect (0, 0, 20, 40), 0));
	}
	for (int32 y = 0; y < 40; y += 3)
		for (int32 x = 0; x < 20; x += 3)
			ASSERT_EQ (0xFFFF0000u, uitest::pixelAt (*target, x, y)) << x << "," << y;

	// Section point 0,0 is picture point 10,10; without the shift this would read the surrounding
	// colour.
	auto part = IPtr<UBitmap>::adopt (section->extract (URect (0, 0, 5, 5)));
	ASSERT_TRUE (part);
	EXPECT_EQ (0xFFFF0000u, uitest::pixelAt (*part, 0, 0));
	auto copy = IPtr<UBitmapSection>::adopt (section->clone ());
	EXPECT_EQ (picture.get (), copy->getDelegate ());
	EXPECT_EQ (10, copy->getSection ().left);
}

TEST (ScopedBitmapOpacity, SetsForTheScopeAndRestores)
{
	auto bitmap = uitest::filledBitmap (2, 2, 0xFF000000);
	bitmap->setOpacity (0.5);
	{
		// The opacities used with a bitmap here are exact in binary, so float and double compare
		// equal.
		ScopedBitmapOpacity scope (bitmap.get (), 0.25f);
		EXPECT_EQ (0.25, bitmap->getOpacity ());
	}
	EXPECT_EQ (0.5, bitmap->getOpacity ());
	{
		// The constructor has nothing to set, but it still remembers 0.5 for the destructor.
		ScopedBitmapOpacity same (bitmap.get (), 0.5f);
		EXPECT_EQ (0.5, bitmap->getOpacity ());
		bitmap->setOpacity (0.75); // changed meanwhile: the remembered opacity comes back
	}
	EXPECT_EQ (0.5, bitmap->getOpacity ());
	// With a null bitmap, constructor and destructor both return early.
	ScopedBitmapOpacity none (nullptr, 0.3f);
}
