// UPhysicalDrawDevice: the draw device that really paints. It carries out
// the drawing interface on a back-end surface of the drawing back end
// (Graphics::IDrawDevice) and keeps what the back end must be told: pen,
// brush, font, pen position and clip. Integer pixel coordinates become the
// back end's doubles; lines, frames and polygons get the half-pixel offset
// (0.5 while the pen width is odd) so that a 1-pixel line covers exactly one
// pixel row.
//
// UScreen is the physical device of a window: it draws into the backing
// surface of the window's platform window (or into a native context it is
// given) and registers itself as the window's draw device (not counted).
//
// Without a back end nothing is drawn; state setters still update the
// fields. Main thread only.
#pragma once

#include "platform/graphics/igraphics.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawdevice.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"

class UWindow;

/** What a back-end surface that a window keeps for good (stored in the
 * window under "permanentDD") offers beside Graphics::IDrawDevice. */
class IPermanentDrawDevice : public FUnknown
{
public:
	/** A screen took the device as its back end. */
	virtual void adopted () = 0;
	/** kStatusDiscard when the screen going away should drop it from the
	 * window. */
	virtual int32 getStatus () = 0;

	static constexpr int32 kStatusDiscard = -42;
	static constexpr FUID iid{0x5C3A19E2, 0x7D4B4F0A, 0x9E61C2B8, 0x3F0D7A14};

protected:
	~IPermanentDrawDevice () = default;
};

class UPhysicalDrawDevice : public UDrawDevice
{
public:
	DECLARE_CMCLASS (UPhysicalDrawDevice, UDrawDevice)

	/** The clip of a fresh or reset device. */
	static constexpr int32 kUnbounded = 30000;

	/** No back end: white brush, black width-1 pen, default font, unbounded
	 * clip. */
	UPhysicalDrawDevice ();
	/** Same window, state and back end (its own reference). */
	UPhysicalDrawDevice (const UPhysicalDrawDevice& other);
	UPhysicalDrawDevice& operator= (const UPhysicalDrawDevice&) = delete;
	~UPhysicalDrawDevice () override;

	//--- UDrawDevice
	tresult lineTo (const UPoint& point) override;
	tresult moveTo (const UPoint& point) override;
	tresult moveBy (const UPoint& delta) override;
	tresult drawLines (int32* coordinates, int32 count) override;
	tresult eraseRect (const URect& rect) override;
	tresult frameRect (const URect& rect) override;
	tresult drawRect (const URect& rect) override;
	tresult frameRoundRect (const URect& rect, int32 radius) override;
	tresult fillRoundRect (const URect& rect, int32 radius) override;
	tresult drawRects (TContainer<URect>& rects, bool fill) override;
	tresult frameEllipse (const URect& bounds, float startAngle, float sweepAngle) override;
	tresult fillEllipse (const URect& bounds, float startAngle, float sweepAngle) override;
	tresult framePolygon (const UPolygon& polygon) override;
	tresult fillPolygon (const UPolygon& polygon) override;
	tresult drawPolyline (const UPolygon& polygon) override;
	tresult setPen (const UPen& pen) override;
	tresult setPenColor (int32 colorIndex) override;
	const UPen& getPen () override { return pen; }
	tresult setBrush (const UBrush& brush) override;
	tresult setBrushColor (int32 colorIndex) override;
	const UBrush& getBrush () override { return brush; }
	tresult setFont (const UFont& font) override;
	const UFont& getFont () override { return font; }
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
	/** Stores the rectangle with an inverted side collapsed (a right left of
	 * the left moves the left onto it; a bottom above the top moves the top
	 * onto it) and hands that, never a negative extent, to the back end. */
	tresult setClipRect (const URect& rect) override;
	tresult getClipRect (URect& rect) override;

	/** White brush, black width-1 solid pen, unbounded clip. */
	virtual void resetState ();
	virtual UWindow* getWindow () const { return window; }
	virtual tresult saveState ();
	virtual tresult restoreState ();

	/** The back-end surface (borrowed), or null. */
	Graphics::IDrawDevice* getBackEnd () const { return backEnd; }
	/** Takes a reference to the new back end and releases the old one. */
	void setBackEnd (Graphics::IDrawDevice* device);
	const UPoint& getPenPosition () const { return penPosition; }

	/** While on, a full-circle fillEllipse also strokes the outline (radio
	 * buttons draw their circles so). Process-wide; main thread. */
	static bool ellipseOutline;

protected:
	UWindow* window = nullptr;
	URect clipRect {-kUnbounded, -kUnbounded, kUnbounded, kUnbounded};
	UBrush brush;
	UPen pen;
	UFont font;
	UPoint penPosition;
	Graphics::IDrawDevice* backEnd = nullptr;

	/** 0.5 while the pen width is odd, else 0. */
	double halfPixel () const;
	/** Where an outline's path runs: the rectangle inset by half the pen. */
	Graphics::RectD outlineRect (const Rect& rect) const;
	tresult drawPathAndRelease (Graphics::IGraphicsPath* path, int32 mode);
	Graphics::IGraphicsPath* makePolygonPath (const UPolygon& polygon, bool close);
	const char16* translate (const char16* text, const URect& rect);
};

/** The physical device of a window. */
class UScreen : public UPhysicalDrawDevice
{
public:
	DECLARE_ABSTRACT_CMCLASS (UScreen, UPhysicalDrawDevice)

	/** Each may be none. With a native context the back end draws on it;
	 * else with a window, on the window's permanent device or the backing
	 * surface of its platform window. Registers with the window. */
	UScreen (UWindow* window, cairo_t* context = nullptr, const URect* clip = nullptr);
	/** Same window, state and back end; not registered with the window. */
	UScreen (const UScreen& other) : UPhysicalDrawDevice (other) {}
	~UScreen () override;

	UScreen* clone () const override { return new UScreen (*this); }
};
