// The drawing interface of plug-in clients (IDrawContext) and the polygon
// they fill for it (IPolygon, IPolygon2). Plain values cross it: colours as
// packed 0xAARRGGBB words with a separate float alpha (0 to 1) where one is
// given, int32 points and rectangles (Kpx::ViewPoint, Kpx::ViewRect), 16-bit
// texts ending with a zero, and host objects found by interface query:
// bitmaps (one of our UBitmap objects, or any Graphics::IBitmap), fonts (a
// UFont of ours) and polygons (a UHostPolygon the client made through the
// class registry).
//
// Shape modes: 0 outline, 1 fill, 2 fill and then outline; any other mode
// draws nothing. No operation reports a failure: every one answers 0.
// Operations keep their slot order. Main thread only.
#pragma once

#include "components/iplugview.h"

class IDrawContext : public FUnknown
{
public:
	virtual tresult setPen (uint32 color, int32 width, float alpha) = 0;
	virtual tresult setBrush (uint32 color, float alpha) = 0;
	/** A null or empty face keeps the current font's face. */
	virtual tresult setFont (const char16* faceName, int32 size, int32 style, float alpha) = 0;
	virtual tresult setFontObject (FUnknown* font) = 0;
	virtual tresult setFontColor (uint32 color) = 0;
	virtual tresult drawLine (const Kpx::ViewPoint* from, const Kpx::ViewPoint* to) = 0;
	virtual tresult drawRect (const Kpx::ViewRect* rect, int32 mode) = 0;
	/** The ellipse inscribed in the rectangle. */
	virtual tresult drawEllipse (const Kpx::ViewRect* rect, int32 mode) = 0;
	virtual tresult drawPolygon (FUnknown* polygon, int32 mode) = 0;
	virtual tresult drawPolyline (FUnknown* polygon) = 0;
	/** alignment and flags are text flags of the host (left 0x1, right 0x2,
	 * top 0x10, bottom 0x20, wrapped 0x40; neither side: centred). */
	virtual tresult drawString (const char16* text, const Kpx::ViewRect* rect, int32 alignment, int32 flags) = 0;
	/** The width in pixels; the out value stays untouched when nothing is
	 * drawn to. */
	virtual tresult getStringWidth (const char16* text, int32* width) = 0;
	virtual tresult drawBitmapAt (FUnknown* bitmap, const Kpx::ViewPoint* where) = 0;
	/** Kept inside the area the host lets the client draw in. */
	virtual tresult setClipRect (const Kpx::ViewRect* rect) = 0;
	virtual tresult getClipRect (Kpx::ViewRect* rect) = 0;
	virtual tresult drawBitmap (FUnknown* bitmap, const Kpx::ViewRect* source, const Kpx::ViewRect* destination) = 0;
	/** Scrolls that part of the window by the distance. */
	virtual tresult scrollRect (const Kpx::ViewRect* rect, const Kpx::ViewPoint* distance) = 0;
	/** alpha 0 (nothing shows) to 255 (as drawBitmap). */
	virtual tresult drawBitmapAlpha (FUnknown* bitmap, const Kpx::ViewRect* source, const Kpx::ViewRect* destination,
	                                 int32 alpha) = 0;

	static constexpr FUID iid{0xC2E0503B, 0x2162487B, 0xAE0B1DEF, 0x5C41B8B8};

protected:
	~IDrawContext () = default;
};

class IPolygon : public FUnknown
{
public:
	virtual tresult addPoint (const Kpx::ViewPoint* point) = 0;
	/** No points; the next point starts a new figure. */
	virtual tresult clear () = 0;

	static constexpr FUID iid{0x5C208435, 0xB7864DC6, 0xBD23ED67, 0x324F04E1};

protected:
	~IPolygon () = default;
};

class IPolygon2 : public IPolygon
{
public:
	virtual tresult addPointF (double x, double y) = 0;

	static constexpr FUID iid{0x6A193D38, 0xC39C4CA7, 0x862CB9CC, 0x6D95E92A};

protected:
	~IPolygon2 () = default;
};
