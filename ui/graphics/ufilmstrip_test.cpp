/*
 * Checks that a film strip cuts one bitmap into equal frames, picks frames by index or by value,
 * and draws, scales, copies and clones them. Small helpers build a strip and turn its frame
 * rectangles into text, so the expectations read as left,top,right,bottom. Drawing goes to a
 * recording device whose lines are compared, and the pixel test paints each frame in its own
 * colour to show which one an operation touched.
 */
#include "ui/graphics/ufilmstrip.h"

#include "core/iptr.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/ubitmaptestsupport.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::string>;
using uitest::rectText;

namespace
{

// The local bitmap pointer gives up its reference on return, so the film strip has to hold one of
// its own. The 100 is the interval, which no test built on this helper reads.
IPtr<UFilmStrip> strip (int32 w, int32 h, int32 frames, bool horizontal, int32 current = 0)
{
	auto bitmap = IPtr<UBitmap>::adopt (new UBitmap (UPoint (w, h), 0));
	return IPtr<UFilmStrip>::adopt (new UFilmStrip (bitmap.get (), frames, horizontal ? 1 : 0, 100, current));
}

std::string frameText (UFilmStrip& film, int32 index)
{
	URect r;
	film.getFrameRect (r, index);
	return rectText (r);
}

std::string valueText (UFilmStrip& film, float value)
{
	URect r;
	film.getFrameRectForValue (r, value);
	return rectText (r);
}

} // namespace

TEST (FilmStrip, FramesDivideTheStripAlongItsDirection)
{
	struct Case
	{
		int32 w, h, frames;
		bool horizontal;
		int32 frameW, frameH;
		int32 index;
		const char* frame;
	};
	// The frame size is the strip's length divided by the count, truncated: 103 / 5 = 20, so frame
	// 4 covers rows 80 to 100. Index 9 of 25-pixel frames starts at 9 × 25 = 225, beyond the
	// 100-pixel strip.
	const Case cases[] = {
	    {100, 20, 4, true, 25, 20, 2, "50,0,75,20"},
	    {20, 103, 5, false, 20, 20, 4, "0,80,20,100"}, // the last 3 rows never show
	    {40, 30, 0, true, 40, 30, 0, "0,0,40,30"},     // no frames: one frame
	    {40, 30, -2, false, 40, 30, 0, "0,0,40,30"},
	    {100, 20, 4, true, 25, 20, 9, "225,0,250,20"}, // any index is accepted
	};
	for (const Case& c : cases)
	{
		auto film = strip (c.w, c.h, c.frames, c.horizontal);
		EXPECT_EQ (c.frameW, film->getWidth ()) << c.w << "x" << c.h << "/" << c.frames;
		EXPECT_EQ (c.frameH, film->getHeight ());
		EXPECT_EQ (c.frame, frameText (*film, c.index));
		EXPECT_GE (film->getFrameCount (), 1);
		EXPECT_FALSE (film->isValid ()) << "a film strip has no pixels of its own";
		EXPECT_EQ (nullptr, film->getPlatformBitmap ());
		EXPECT_EQ (film->getStrip (), film->getBaseBitmap ());
	}
}

TEST (FilmStrip, ValuesChooseTheNearestFrame)
{
	auto film = strip (20, 100, 5, false);
	struct Case
	{
		float value;
		int32 frame;
	};
	// With 5 frames the value is scaled by 4 and rounded: 0.62 gives 2.48, frame 2, and 0.63 gives
	// 2.52, frame 3. Values above 1 end at the last frame; negative values and NaN end at the
	// first.
	for (Case c : {Case {0.0f, 0}, Case {0.5f, 2}, Case {0.62f, 2}, Case {0.63f, 3}, Case {1.0f, 4}, Case {7.0f, 4},
	               Case {-1.0f, 0}, Case {__builtin_nanf (""), 0}})
		EXPECT_EQ (frameText (*film, c.frame), valueText (*film, c.value)) << c.value;
}

TEST (FilmStrip, DrawsFramesByIndexValueAndLeadingPart)
{
	auto film = strip (100, 20, 5, true);
	uitest::RecordingDrawDevice device;
	film->drawFrame (&device, UPoint (3, 4), 1, 5);
	film->drawFrameForValueAt (&device, UPoint (0, 0), 0, 1.0f);
	// Value 0.5 picks frame 2 (source 40 to 60), stretched from 20 × 20 to the 40 × 40 size given.
	film->drawFrameForValue (&device, UPoint (10, 10), UPoint (40, 40), 3, 0.5f);
	film->drawLeadingFrames (&device, UPoint (1, 1), 0.5f); // int (5 × 0.5) = 2 frames
	// No leading frames means no call at all: five draws leave four recorded lines.
	film->drawLeadingFrames (&device, UPoint (1, 1), 0.0f);
	EXPECT_EQ ((Lines {"drawBitmapRect 20,0,40,20 3,4,23,24 5", "drawBitmapRect 80,0,100,20 0,0,20,20 0",
	                   "drawBitmapRect 40,0,60,20 10,10,50,50 3", "drawBitmapRect 0,0,40,20 1,1,41,21 0"}),
	           device.take ());
	URect leading;
	// int (5 × 2.0) = 10 frames of 20 pixels give a width of 200, twice the strip.
	film->getLeadingFramesSize (leading, 2.0f); // not clamped
	EXPECT_EQ ("0,0,200,20", rectText (leading));

	// Drawn as a plain bitmap it draws nothing.
	uitest::RecordingBackEnd backEnd;
	UPhysicalDrawDevice physical;
	physical.setBackEnd (&backEnd);
	EXPECT_FALSE (film->draw (&physical, URect (0, 0, 20, 20), URect (0, 0, 20, 20), 3));
	EXPECT_TRUE (backEnd.calls.empty ());
	physical.setBackEnd (nullptr);
}

TEST (FilmStrip, StandsForItsCurrentFrame)
{
	// Four 10-pixel frames in red, green, blue and white; current frame 2.
	auto bitmap = uitest::filledBitmap (40, 5, 0xFFFF0000);
	const uint32 colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
	// Starts at 1 because the whole bitmap is already red, which serves as frame 0.
	for (int32 i = 1; i < 4; i++)
	{
		auto frame = uitest::filledBitmap (10, 5, colours[i]);
		bitmap->copyFrom (frame.get (), URect (0, 0, 10, 5), URect (i * 10, 0, i * 10 + 10, 5), 0);
	}
	auto film = IPtr<UFilmStrip>::adopt (new UFilmStrip (bitmap.get (), 4, 1, 80, 2));
	EXPECT_EQ (20, film->getFrameOffset ().offsetX);
	EXPECT_EQ (0, film->getFrameOffset ().offsetY);
	// The rectangle is relative to the current frame: pixel (5, 2) of the part is pixel (25, 2) of
	// the strip, which is blue.
	auto part = IPtr<UBitmap>::adopt (film->extract (URect (0, 0, 10, 5)));
	ASSERT_TRUE (part);
	EXPECT_EQ (0xFF0000FFu, uitest::pixelAt (*part, 5, 2)) << "cut from the current frame";

	// A scaled film strip cuts every frame from the strip itself, whatever
	// the current frame.
	const int32 half[2] = {5, 3};
	// Must come before the black copy below, or frame 2 would no longer be blue in the scaled
	// strip. Frames shrink from 10 to 5 pixels, so the new strip is 20 wide and column i × 5 + 2
	// is the middle of frame i.
	auto scaled = IPtr<UBitmap>::adopt (film->createScaled (half, 1));
	auto* scaledFilm = FCast<UFilmStrip> (scaled.get ());
	ASSERT_TRUE (scaledFilm);
	EXPECT_EQ (4, scaledFilm->getFrameCount ());
	EXPECT_EQ (2, scaledFilm->getCurrentFrame ());
	EXPECT_EQ (80, scaledFilm->getInterval ());
	EXPECT_EQ (5, scaledFilm->getWidth ());
	ASSERT_EQ (20, scaledFilm->getStrip ()->getWidth ());
	for (int32 i = 0; i < 4; i++)
		EXPECT_EQ (colours[i], uitest::pixelAt (*scaledFilm->getStrip (), i * 5 + 2, 1)) << "frame " << i;

	// Copying into it lands in the current frame; a clone shares the strip.
	auto black = uitest::filledBitmap (10, 5, 0xFF000000);
	film->copyFrom (black.get (), URect (0, 0, 10, 5), URect (0, 0, 10, 5), 0);
	// Column 25 is 20 + 5, inside frame 2; column 15 in frame 1 stays green. Reading through the
	// original bitmap also shows that the film strip works on it and not on a copy.
	EXPECT_EQ (0xFF000000u, uitest::pixelAt (*bitmap, 25, 2));
	EXPECT_EQ (0xFF00FF00u, uitest::pixelAt (*bitmap, 15, 2));
	auto copy = IPtr<UFilmStrip>::adopt (film->clone ());
	EXPECT_EQ (film->getStrip (), copy->getStrip ());
	EXPECT_EQ (20, copy->getFrameOffset ().offsetX);
}
