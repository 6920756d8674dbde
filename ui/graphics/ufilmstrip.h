// UFilmStrip: one strip bitmap holding a row or a column of equally sized
// frames (knob positions, slider steps, animation images). It draws one
// frame by index or by a value from 0 to 1, or the leading part of the
// strip. As a UBitmap it stands for its current frame: it reports one
// frame's size, and copying into it or cutting out of it works relative to
// the current frame; it has no pixels of its own (not valid) and drawing it
// as a plain bitmap draws nothing.
//
// A count below one frame is one frame; frame sizes drop the remainder, so
// pixels beyond the last whole frame never show. Main thread.
#pragma once

#include "ui/graphics/ubitmap.h"
#include "ui/graphics/utransform2d.h"

class UDrawDevice;

class UFilmStrip : public UBitmap
{
public:
	DECLARE_CMCLASS (UFilmStrip, UBitmap)

	/** Holds a reference to the strip; horizontal 1: frames side by side. */
	UFilmStrip (UBitmap* strip, int32 frameCount, int32 horizontal, int32 interval, int32 currentFrame);
	/** The same strip (its own reference), count, direction, frame, interval. */
	UFilmStrip (const UFilmStrip& other);
	~UFilmStrip () override;

	int32 getWidth () const override;
	int32 getHeight () const override;
	UBitmap* getBaseBitmap () override { return strip; }
	void makeColorTransparent (const UColor& color) override;
	/** Moved by the current frame's offset onto the strip. */
	bool copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode) override;
	UBitmap* extract (const URect& rect) override;
	/** Draws nothing: frames are drawn with drawFrame and its kin. */
	bool draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode) override;
	bool drawBlend (UPhysicalDrawDevice* device, const URect& source, const URect& destination, double opacity) override;
	/** A new film strip whose frames are each scaled to size (one frame's
	 * width and height) with the quality; null without a strip. */
	UBitmap* createScaled (const int32 size[2], int32 quality) override;

	UBitmap* getStrip () const { return strip; }
	int32 getFrameCount () const { return frameCount; }
	bool isHorizontal () const { return horizontal != 0; }
	int32 getCurrentFrame () const { return currentFrame; }
	int32 getInterval () const { return interval; }
	const UTransform2D& getFrameOffset () const { return frameOffset; }

	/** The frame's rectangle in the strip; any index is accepted. */
	void getFrameRect (URect& out, int32 index) const;
	/** The frame of the value clamped to 0..1: int ((count - 1) × value + 0.5). */
	void getFrameRectForValue (URect& out, float value) const;
	/** The frame unscaled with its top-left corner at the point. */
	void drawFrame (UDrawDevice* device, const UPoint& at, int32 index, int32 mode);
	void drawFrameForValueAt (UDrawDevice* device, const UPoint& at, int32 mode, float value);
	/** The frame of the value scaled into (at, at + size). */
	void drawFrameForValue (UDrawDevice* device, const UPoint& at, const UPoint& size, int32 mode, float value);
	/** The leading part of the strip holding int (count × fraction) frames
	 * (the fraction is not clamped). */
	void getLeadingFramesSize (URect& out, float fraction) const;
	void drawLeadingFrames (UDrawDevice* device, const UPoint& at, float fraction);

	/** Frame sizes: the strip's size, divided by the count along the frames. */
	int32 getFrameWidth () const;
	int32 getFrameHeight () const;

protected:
	UBitmap* strip = nullptr;
	int32 frameCount = 1;
	int32 horizontal = 0;
	int32 currentFrame = 0;
	int32 interval = 100;
	UTransform2D frameOffset;

	URect moved (const URect& rect) const;
	void drawUnscaled (UDrawDevice* device, const URect& part, const UPoint& at, int32 mode);
};
