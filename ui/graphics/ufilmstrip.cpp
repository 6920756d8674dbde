/*
 * Maps a frame index or a value to a rectangle of one shared strip bitmap and has a draw device
 * paint that part. Frame sizes are worked out from the strip on each call, while the current
 * frame's offset is computed once in the constructor and then added to rectangles by copyFrom and
 * extract. The drawing methods choose their frame from their arguments and ignore the current one.
 * Each film strip holds its own reference to the strip from construction to destruction, and
 * without a strip sizes are 0 and drawing does nothing.
 */
#include "ui/graphics/ufilmstrip.h"

#include "core/iptr.h"
#include "ui/graphics/udrawdevice.h"

#include <cmath>

DEFINE_ABSTRACT_FCLASS (UFilmStrip, &UBitmap::metaClass, 0);

namespace
{

/** A float to an int32, truncated; NaN gives 0 and values beyond the range
 * the nearest end. */
int32 truncated (float value)
{
	// NaN is the one value that differs from itself.
	if (!(value == value))
		return 0;
	// As a float this constant rounds up to 2147483648, so the test catches all values too large
	// for the cast below, whose result would be undefined.
	if (value >= 2147483647.0f)
		return INT32_MAX;
	if (value <= -2147483648.0f)
		return INT32_MIN;
	return int32 (value);
}

/** index × size, wrapped to 32 bits (any index is accepted). */
int32 times (int32 index, int32 size)
{
	// Multiplying in 64 bits avoids signed overflow: 30000 x 100000 = 3000000000 wraps to
	// -1294967296.
	return int32 (uint32 (int64 (index) * size));
}

} // namespace

// The count is raised to at least 1 because the frame sizes divide by it; the current frame is
// taken unchecked.
UFilmStrip::UFilmStrip (UBitmap* stripBitmap, int32 count, int32 horizontalFrames, int32 frameInterval, int32 frame)
: strip (stripBitmap), frameCount (count < 1 ? 1 : count), horizontal (horizontalFrames), currentFrame (frame),
  interval (frameInterval)
{
	if (strip)
		strip->addRef ();
	frameOffset.reset ();
	// Frame 3 of ten in a strip 300 wide gives the offset 90,0.
	if (horizontal)
		frameOffset.translate (Point (times (currentFrame, getFrameWidth ()), 0));
	else
		frameOffset.translate (Point (0, times (currentFrame, getFrameHeight ())));
}

UFilmStrip::UFilmStrip (const UFilmStrip& other)
: UBitmap (), strip (other.strip), frameCount (other.frameCount), horizontal (other.horizontal),
  currentFrame (other.currentFrame), interval (other.interval), frameOffset (other.frameOffset)
{
	// The base part is built afresh by UBitmap (), so the opacity has to be carried over by hand.
	opacity = other.opacity;
	if (strip)
		strip->addRef ();
}

UFilmStrip::~UFilmStrip ()
{
	if (strip)
		strip->release ();
}

int32 UFilmStrip::getFrameWidth () const
{
	if (!strip)
		return 0;
	return horizontal ? strip->getWidth () / frameCount : strip->getWidth ();
}

int32 UFilmStrip::getFrameHeight () const
{
	if (!strip)
		return 0;
	return horizontal ? strip->getHeight () : strip->getHeight () / frameCount;
}

int32 UFilmStrip::getWidth () const
{
	return getFrameWidth ();
}

int32 UFilmStrip::getHeight () const
{
	return getFrameHeight ();
}

// Shifts a rectangle given relative to the current frame to its place on the strip; it is not
// clipped to the frame.
URect UFilmStrip::moved (const URect& rect) const
{
	return URect (rect.left + frameOffset.offsetX, rect.top + frameOffset.offsetY, rect.right + frameOffset.offsetX,
	              rect.bottom + frameOffset.offsetY);
}

void UFilmStrip::makeColorTransparent (const UColor& color)
{
	// Changes the strip itself, hence all its frames and whatever else shares that bitmap.
	if (strip)
		strip->makeColorTransparent (color);
}

bool UFilmStrip::copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode)
{
	return strip && strip->copyFrom (source, sourceRect, moved (destinationRect), mode);
}

UBitmap* UFilmStrip::extract (const URect& rect)
{
	return strip ? strip->extract (moved (rect)) : nullptr;
}

bool UFilmStrip::draw (UPhysicalDrawDevice*, const URect&, const URect&, int16)
{
	return false;
}

bool UFilmStrip::drawBlend (UPhysicalDrawDevice*, const URect&, const URect&, double)
{
	return false;
}

UBitmap* UFilmStrip::createScaled (const int32 wanted[2], int32 quality)
{
	if (!strip)
		return nullptr;
	// The wanted size is for one frame; the new strip is that size times the count along its
	// direction.
	const int32 w = wanted[0], h = wanted[1];
	auto scaledStrip = IPtr<UBitmap>::adopt (
	    new UBitmap (horizontal ? UPoint (times (w, frameCount), h) : UPoint (w, times (h, frameCount)), 0));
	if (!scaledStrip->isValid ())
		return nullptr;
	{
		// The block ends the device before the finished strip is passed on.
		UOffscreen device (scaledStrip.get ());
		for (int32 index = frameCount - 1; index >= 0; index--)
		{
			// Frames are cut from the strip itself: the film strip's own
			// extract would move these whole-strip rectangles by the current
			// frame's offset a second time.
			URect frame;
			getFrameRect (frame, index);
			auto part = IPtr<UBitmap>::adopt (strip->extract (frame));
			auto scaled = IPtr<UBitmap>::adopt (part ? part->createScaled (wanted, quality) : nullptr);
			// A frame that could not be cut or scaled is skipped, and the others are still drawn.
			if (scaled)
				device.drawBitmap (scaled.get (), horizontal ? UPoint (index * w, 0) : UPoint (0, index * h),
				                   UBitmap::kNormal);
		}
	}
	// The new film strip adds its own reference, so the local one can go when the function
	// returns.
	return new UFilmStrip (scaledStrip.get (), frameCount, horizontal, interval, currentFrame);
}

void UFilmStrip::getFrameRect (URect& out, int32 index) const
{
	if (horizontal)
	{
		int32 fw = getFrameWidth ();
		// The end is the start of the next frame: with frames 30 wide, index 2 covers 60 to 90.
		out = URect (times (index, fw), 0, times (index + 1, fw), strip ? strip->getHeight () : 0);
	}
	else
	{
		int32 fh = getFrameHeight ();
		out = URect (0, times (index, fh), strip ? strip->getWidth () : 0, times (index + 1, fh));
	}
}

void UFilmStrip::getFrameRectForValue (URect& out, float value) const
{
	// Written as a negation so that NaN also becomes 0.
	if (!(value >= 0.0f))
		value = 0.0f;
	if (value > 1.0f)
		value = 1.0f;
	// Adding 0.5 rounds to the nearest frame: with 5 frames, 0.6 gives 4 x 0.6 + 0.5 = 2.9, so
	// frame 2, and 1 gives 4.5, the last frame, 4.
	getFrameRect (out, truncated (float (frameCount - 1) * value + 0.5f));
}

void UFilmStrip::drawUnscaled (UDrawDevice* device, const URect& part, const UPoint& at, int32 mode)
{
	// A destination of the part's own size keeps the drawing 1:1.
	if (device && strip)
		device->drawBitmapRect (strip, part, URect (at.x, at.y, at.x + part.getWidth (), at.y + part.getHeight ()),
		                        mode);
}

void UFilmStrip::drawFrame (UDrawDevice* device, const UPoint& at, int32 index, int32 mode)
{
	URect frame;
	getFrameRect (frame, index);
	drawUnscaled (device, frame, at, mode);
}

void UFilmStrip::drawFrameForValueAt (UDrawDevice* device, const UPoint& at, int32 mode, float value)
{
	URect frame;
	getFrameRectForValue (frame, value);
	drawUnscaled (device, frame, at, mode);
}

void UFilmStrip::drawFrameForValue (UDrawDevice* device, const UPoint& at, const UPoint& size, int32 mode, float value)
{
	URect frame;
	getFrameRectForValue (frame, value);
	if (device && strip)
		device->drawBitmapRect (strip, frame, URect (at.x, at.y, at.x + size.x, at.y + size.y), mode);
}

void UFilmStrip::getLeadingFramesSize (URect& out, float fraction) const
{
	// Cut off, not rounded: 10 frames at 0.57 give 5. A fraction of 1.5 gives 15 frames, a
	// rectangle longer than the strip.
	int32 n = truncated (float (frameCount) * fraction);
	if (!strip)
		out = URect ();
	else if (horizontal)
		out = URect (0, 0, times (n, getFrameWidth ()), strip->getHeight ());
	else
		out = URect (0, 0, strip->getWidth (), times (n, getFrameHeight ()));
}

void UFilmStrip::drawLeadingFrames (UDrawDevice* device, const UPoint& at, float fraction)
{
	URect part;
	getLeadingFramesSize (part, fraction);
	// A fraction too small for one whole frame leaves an empty part, and nothing is drawn.
	if (!part.isEmpty ())
		drawUnscaled (device, part, at, UBitmap::kNormal);
}
