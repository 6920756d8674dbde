// UDrawPort: the device a view draws through. Made on the stack for one
// drawing operation, it finds the view's device up the view tree (a counted
// reference), maps the view's coordinates to the device's with an integer
// offset and scale, keeps every clip inside the view's visible part and the
// device clip it found, and puts that clip back when it goes. Pen, brush and
// font changes are not undone.
//
// Ports nest: each restores the clip it found, so ports destroyed in the
// reverse order of their making leave the device as it was.
//
// A port without a device (no device up the tree) draws nothing: its drawing
// operations answer 1 (kResultFalse) and its getters answer defaults.
//
// Main thread only.
#pragma once

#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/utransform2d.h"

class UView;

class UDrawPort : public UDrawDevice
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDrawPort, UDrawDevice)

	/** Bits of the flag word. */
	enum Flags : int32
	{
		kFrameCoordinates = 0x1,
	};

	/** The port for a view: client coordinates, clipped to the view's
	 * visible area and the device's current clip. */
	explicit UDrawPort (UView* view);
	/** A port with a screen device of its own on the view's window, for
	 * drawing outside the update cycle (drag feedback): client coordinates
	 * of the view; the rectangle (client coordinates) becomes the screen's
	 * clip. The port sets no clip of its own (a setClipRect cuts to
	 * nothing). Draws nothing when the view has no window. Never from a
	 * view's draw: its screen takes the place of the window's device, and
	 * the views drawn after it in the same update would draw unclipped. */
	UDrawPort (UView* view, const URect& rect);
	/** Same view, flags, clip bounds and transform; its own reference to
	 * the device. The clip it finds (and puts back) is the device's now, the
	 * other port's: the other port stays clipped after the copy goes. */
	UDrawPort (const UDrawPort& other);
	UDrawPort& operator= (const UDrawPort&) = delete;
	/** Sets the device's clip back to what it was and releases the device. */
	~UDrawPort () override;

	UDrawPort* clone () const override { return new UDrawPort (*this); }

	//--- UDrawDevice
	tresult lineTo (const UPoint& point) override;
	tresult moveTo (const UPoint& point) override;
	tresult moveBy (const UPoint& delta) override;
	/** Maps the caller's array in place: it holds device coordinates after. */
	tresult drawLines (int32* coordinates, int32 count) override;
	tresult eraseRect (const URect& rect) override;
	tresult frameRect (const URect& rect) override;
	tresult drawRect (const URect& rect) override;
	tresult frameRoundRect (const URect& rect, int32 radius) override;
	tresult fillRoundRect (const URect& rect, int32 radius) override;
	/** Maps the caller's rectangles in place. */
	tresult drawRects (TContainer<URect>& rects, bool fill) override;
	tresult frameEllipse (const URect& bounds, float startAngle, float sweepAngle) override;
	tresult fillEllipse (const URect& bounds, float startAngle, float sweepAngle) override;
	/** Polygons are copied and moved by the offset (never scaled). */
	tresult framePolygon (const UPolygon& polygon) override;
	tresult fillPolygon (const UPolygon& polygon) override;
	tresult drawPolyline (const UPolygon& polygon) override;
	tresult setPen (const UPen& pen) override;
	tresult setPenColor (int32 colorIndex) override;
	const UPen& getPen () override;
	tresult setBrush (const UBrush& brush) override;
	tresult setBrushColor (int32 colorIndex) override;
	const UBrush& getBrush () override;
	/** A copy whose size is multiplied by scale y when that is not 1. */
	tresult setFont (const UFont& font) override;
	const UFont& getFont () override;
	tresult drawString (const char16* text, const URect& rect, int32 flags, int32 inset) override;
	tresult drawStringAt (const char16* text, const UPoint& point) override;
	tresult drawChar (char16 character, const UPoint& point) override;
	int32 getStringWidth (const char16* text) override;
	int32 getUnitWidths (const char16* text, double* advances) override;
	tresult getStringBounds (const char16* text, URect& bounds) override;
	tresult getFontMetrics (FontMetrics& metrics) override;
	tresult drawBitmap (UBitmap* bitmap, const UPoint& point, int32 mode) override;
	tresult drawBitmapRect (UBitmap* bitmap, const URect& source, const URect& destination, int32 mode) override;
	tresult drawBitmapAlpha (UBitmap* bitmap, const URect& source, const URect& destination, uint8 alpha) override;
	/** Cut down to the clip bounds (never wider than the view's visible part
	 * and the clip found), mapped, set. */
	tresult setClipRect (const URect& rect) override;
	/** The device's clip mapped back to port coordinates. */
	tresult getClipRect (URect& rect) override;

	/** Back to client coordinates; nothing when they are active. */
	virtual void deactivate ();
	/** Frame coordinates: (0, 0) is the frame's top-left corner. */
	virtual void activate ();

	UTransform2D& getTransform () { return transform; }
	UView* getView () const { return view; }
	/** Borrowed; null without a device. */
	UDrawDevice* getDevice () const { return device; }
	bool isActive () const { return (flags & kFrameCoordinates) != 0; }
	const URect& getClipBounds () const { return clipBounds; }
	void setClipBounds (const URect& bounds) { clipBounds = bounds; }
	const URect& getSavedClip () const { return savedClip; }

	/** The port's intersection: the common part of a and b, never inverted
	 * (an empty result keeps zero width or height at the corner). */
	static URect intersect (const URect& a, const URect& b);

	void mapPoint (UPoint& p) const;
	void mapRect (URect& r) const;

private:
	UView* view = nullptr;
	int32 flags = 0;
	URect savedClip;
	URect clipBounds;
	UTransform2D transform;
	UDrawDevice* device = nullptr;

	void switchCoordinates (bool toFrame);
};
