// Bitmap fill modes: free functions that fill a destination rectangle of a
// draw port with a bitmap, repeated along one or both axes, or cut by four
// margins into three or nine parts whose corners stay fixed while edges and
// centre are repeated (copies at the bitmap's own size, the last one cut by
// shortening its source) or stretched. Every function takes the update
// rectangle U being repainted: a part is drawn only where its destination
// meets U (touching counts), and grids stay anchored at the destination's
// corner however U lies, so a partial repaint matches a full one.
//
// Margins are passed in a URect as widths: left, top, right, bottom.
// Modes: 0 repeat horizontally, 1 vertically, 2 horizontal margins, 3
// vertical margins, 4 tiled, 5 nine parts repeated, 6 nine parts without
// centre, 9 nine parts stretched, 10 without centre; others draw nothing.
//
// UBitmapFill is a bitmap of one colour drawn tiled (mode 4) at an opacity;
// USkinBitmapFill takes its colour from the skin by name and follows skin
// changes. Main thread.
#pragma once

#include "ui/graphics/ubitmap.h"
#include "ui/graphics/uskindependent.h"

#include <string>

class UDrawPort;

enum UBitmapFillMode : int32
{
	kFillRepeatHorizontally = 0,
	kFillRepeatVertically = 1,
	kFillHorizontalMargins = 2,
	kFillVerticalMargins = 3,
	kFillTiled = 4,
	kFillWithMargins = 5,
	kFillTiledBorder = 6,
	kFillStretchedMargins = 9,
	kFillStretchedBorder = 10,
};

void drawBitmapByMode (UDrawPort& port, UBitmap* bitmap, int32 mode, const URect& dest, const URect& update,
                       const URect& margins);
void drawBitmapRepeatedHorizontally (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update);
void drawBitmapRepeatedVertically (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update);
void drawBitmapTiled (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update);
void drawBitmapHorizontalMargins (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                                  const URect& margins);
/** The band of the bitmap from sourceTop, partHeight high (-1: the bitmap's
 * height), is the source. */
void drawBitmapVerticalMargins (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                                const URect& margins, int32 sourceTop, int32 partHeight);
void drawBitmapWithMargins (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                            const URect& margins);
void drawBitmapTiledBorder (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                            const URect& margins);
void drawBitmapStretchedMargins (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                                 const URect& margins);
void drawBitmapStretchedBorder (UDrawPort& port, UBitmap* bitmap, const URect& dest, const URect& update,
                                const URect& margins);
/** Covers dest with copies of the bitmap on a grid of its size fixed in
 * offset space (dest moved by offset), so a changed offset moves the
 * pattern with it. Tiles start at the floor multiple, so negative offsets
 * leave no strip uncovered. */
void drawBitmapTiledAligned (UDrawPort& port, UBitmap* bitmap, const URect& dest, const UPoint& offset);
/** The whole bitmap centred in rect: unscaled when it fits and stretch is
 * off, else scaled to the largest size of its aspect ratio that fits. */
void drawBitmapFitted (UDrawPort& port, UBitmap* bitmap, const URect& rect, bool stretch, int32 mode = 0);
/** Lowers the margins until they fit the destination: while left + right
 * exceed its width, left drops by 1 (while above 0), then right unless the
 * sum fits; the same for top and bottom against its height. */
void fitMargins (URect& margins, const URect& dest);
/** Shrinks rect to the box of the pixels (inside rect and the bitmap) whose
 * alpha byte exceeds threshold x 255; unchanged when none does. */
void getOpticalBounds (UBitmap* bitmap, URect& rect, float threshold);

class UBitmapFill : public UBitmap
{
public:
	DECLARE_CMCLASS (UBitmapFill, UBitmap)

	UBitmapFill () = default;
	/** Every pixel the colour; the opacity clamped to 0..1. */
	UBitmapFill (int32 width, int32 height, const UColor& color, float opacity);
	UBitmapFill (const UBitmapFill& other) : UBitmap (other), color (other.color) {}

	const UColor& getColor () const { return color; }
	/** Refills every pixel, unless the colour is the one held. */
	void setColor (const UColor& newColor);
	/** Clamped to 0..1. */
	void setOpacity (float value);
	/** Tiles the rectangle (the update rectangle is the rectangle). */
	void fill (UDrawPort& port, const URect& rect);
	void fillUpdate (UDrawPort& port, const URect& rect, const URect& update);

protected:
	UColor color;
};

class USkinBitmapFill : public UBitmapFill, public ISkinDependent
{
public:
	DECLARE_CMCLASS (USkinBitmapFill, UBitmapFill)

	USkinBitmapFill () = default;
	/** The skin's colour of the name, else the fallback. */
	USkinBitmapFill (int32 width, int32 height, const char8* colorName, const UColor& fallback, float opacity);
	USkinBitmapFill (const USkinBitmapFill& other);

	/** Resolves the name again and refills. */
	virtual void updateColor ();
	void skinChanged () override { updateColor (); }

	const std::string& getColorName () const { return colorName; }

private:
	std::string colorName;
	uint32 fallbackARGB = 0xFF000000;
};
