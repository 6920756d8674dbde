// UDrawDevice: the abstract drawing interface of the user interface. Views
// draw through a UDrawPort (a device itself) onto a physical device: a
// window's UScreen or a UOffscreen on a bitmap. Drawing code takes a
// UDrawDevice and does not care which it got.
//
// Coordinates are int32 pixels, x to the right and y down; rectangles are
// left, top, right, bottom with right and bottom exclusive. Texts are
// NUL-terminated 16-bit texts. Operations that draw answer 0 on success or
// the back end's result code.
//
// The operations keep their declared order. Main thread only.
#pragma once

#include "objects/cmobject.h"
#include "objects/tcontainer.h"
#include "ui/base/ugeometry.h"

class UBitmap;
class UBrush;
class UFont;
class UPen;
class UPolygon;
struct FontMetrics;

/** Text flags of drawString (shared by the draw devices and the text
 * displays). */
enum UTextFlags : int32
{
	kTextLeft = 0x01,    ///< wins over kTextRight; neither: centred
	kTextRight = 0x02,
	kTextTop = 0x10,     ///< baseline at top + ascent; wins over kTextBottom
	kTextBottom = 0x20,  ///< baseline at bottom - descent; neither: centred
	kTextWrapped = 0x40,
};

class UDrawDevice : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDrawDevice, CmObject)

	/** A line with the pen from the pen position to the point, which becomes
	 * the pen position. */
	virtual tresult lineTo (const UPoint& point) = 0;
	virtual tresult moveTo (const UPoint& point) = 0;
	virtual tresult moveBy (const UPoint& delta) = 0;
	/** Independent segments: count int32 values, four a segment. */
	virtual tresult drawLines (int32* coordinates, int32 count) = 0;
	/** Clears the rectangle to transparent. */
	virtual tresult eraseRect (const URect& rect) = 0;
	/** Strokes the outline with the pen. */
	virtual tresult frameRect (const URect& rect) = 0;
	/** Fills with the brush. */
	virtual tresult drawRect (const URect& rect) = 0;
	virtual tresult frameRoundRect (const URect& rect, int32 radius) = 0;
	virtual tresult fillRoundRect (const URect& rect, int32 radius) = 0;
	/** Frames (fill false) or fills every rectangle of the container. */
	virtual tresult drawRects (TContainer<URect>& rects, bool fill) = 0;
	/** The ellipse in bounds or a pie slice of it; angles in radians. */
	virtual tresult frameEllipse (const URect& bounds, float startAngle, float sweepAngle) = 0;
	virtual tresult fillEllipse (const URect& bounds, float startAngle, float sweepAngle) = 0;
	virtual tresult framePolygon (const UPolygon& polygon) = 0;
	virtual tresult fillPolygon (const UPolygon& polygon) = 0;
	virtual tresult drawPolyline (const UPolygon& polygon) = 0;
	virtual tresult setPen (const UPen& pen) = 0;
	/** A pen of a named colour, width 1. */
	virtual tresult setPenColor (int32 colorIndex) = 0;
	virtual const UPen& getPen () = 0;
	virtual tresult setBrush (const UBrush& brush) = 0;
	virtual tresult setBrushColor (int32 colorIndex) = 0;
	virtual const UBrush& getBrush () = 0;
	virtual tresult setFont (const UFont& font) = 0;
	virtual const UFont& getFont () = 0;
	/** The text aligned in the rectangle (UTextFlags), inset on the left and
	 * right. */
	virtual tresult drawString (const char16* text, const URect& rect, int32 flags, int32 inset) = 0;
	/** The text with the left end of its baseline at the point. */
	virtual tresult drawStringAt (const char16* text, const UPoint& point) = 0;
	virtual tresult drawChar (char16 character, const UPoint& point) = 0;
	virtual int32 getStringWidth (const char16* text) = 0;
	/** getStringWidth's width and each 16-bit unit's share of the line in
	 * pixels (advances: one number per unit of the text), for measuring
	 * many cuts of one text; -1 where the device cannot tell. */
	virtual int32 getUnitWidths (const char16* text, double* advances) { return -1; }
	virtual tresult getStringBounds (const char16* text, URect& bounds) = 0;
	virtual tresult getFontMetrics (FontMetrics& metrics) = 0;
	/** The whole bitmap with its top-left corner at the point. */
	virtual tresult drawBitmap (UBitmap* bitmap, const UPoint& point, int32 mode) = 0;
	/** The source part (bitmap pixels) into the destination. */
	virtual tresult drawBitmapRect (UBitmap* bitmap, const URect& source, const URect& destination, int32 mode) = 0;
	/** As drawBitmapRect with a constant opacity 0-255. */
	virtual tresult drawBitmapAlpha (UBitmap* bitmap, const URect& source, const URect& destination, uint8 alpha) = 0;

	//--- The names the drawing clients (draw context, plug-in cells) use, one
	// mapping for every device and port
	/** The pie slice of the ellipse in the rectangle (radians, 0 at three
	 * o'clock, clockwise); a sweep of 2 pi is the whole ellipse. */
	tresult frameArc (const URect& bounds, float startAngle, float sweepAngle)
	{
		return frameEllipse (bounds, startAngle, sweepAngle);
	}
	tresult fillArc (const URect& bounds, float startAngle, float sweepAngle)
	{
		return fillEllipse (bounds, startAngle, sweepAngle);
	}
	/** The whole bitmap, unscaled, its top-left corner at the point. */
	tresult drawBitmapAt (UBitmap* bitmap, const UPoint& point, int32 mode) { return drawBitmap (bitmap, point, mode); }

	virtual tresult setClipRect (const URect& rect) = 0;
	virtual tresult getClipRect (URect& rect) = 0;
};
