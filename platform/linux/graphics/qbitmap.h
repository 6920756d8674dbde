// Bitmaps: 32-bit images in memory that can be drawn, drawn into (an
// offscreen draw device) and read or written pixel by pixel.
//
// Pixels are Cairo ARGB32: one native-endian 32-bit word 0xAARRGGBB per
// pixel, premultiplied by alpha (byte order blue, green, red, alpha on a
// little-endian machine, which getPixelFormat answers); rows are aligned to
// 16 bytes. Accessors in straight-alpha modes un-premultiply the buffer in
// place while they live and premultiply it again on release; opaque pixels
// come back unchanged.
//
// The pixel buffer is shared by every image surface made on it, so a surface
// that a caller keeps after the bitmap is gone still reads valid memory.
// One thread at a time; nothing locks.
#pragma once

#include "core/fobject.h"
#include "platform/graphics/igraphics.h"

namespace Graphics
{

class PixelBlock;

class QBitmap : public FObject, public IBitmap, public IQuartzBitmap, public IQuartzBitmapDrawer
{
public:
	DECLARE_FCLASS (QBitmap, FObject)

	/** Cairo's limit for either side of an image surface. */
	static constexpr double kMaxSide = 32767.0;

	/** A transparent bitmap; null for a side below 1 or above kMaxSide, or
	 * when the buffer cannot be allocated. */
	static QBitmap* createBitmapOfSize (double width, double height);
	/** A bitmap on an image surface (referenced); null for anything else. */
	static QBitmap* createBitmapFromImage (cairo_surface_t* image);
	/** Row bytes for a width: width × 4 truncated, rounded up to 16. */
	static uint64 rowBytesForWidth (double width);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	// IBitmap
	SizeD getSize () override;
	IBitmapPixelAccessor* createPixelAccess (int32 mode) override;
	// IQuartzBitmapDrawer
	void drawInto (cairo_t* context, const RectD& rect) override { drawInto (context, rect, 1.0); }
	// IQuartzBitmap
	cairo_surface_t* getNativeImage () override;
	cairo_t* getNativeContext () override;

	/** Draws scaled into the rectangle with an opacity (the draw device's path). */
	virtual void drawInto (cairo_t* context, const RectD& rect, double alpha);

	bool hasPixelBuffer () const { return block != nullptr; }
	bool isChanged () const { return changed; }
	uint64 getRowBytes () const { return rowBytes; }

	/** Called by accessors. */
	void beginStraight ();
	void endStraight ();
	void markChanged () { changed = true; }
	uint8* getBuffer () const;

protected:
	QBitmap (double width, double height) : width (width), height (height) {}
	~QBitmap () override;

	/** Makes the zeroed pixel buffer; false when it cannot be allocated. */
	bool allocateBuffer ();
	/** A new surface on the pixel buffer (the buffer stays alive with it). */
	cairo_surface_t* createSurfaceOnBuffer () const;
	/** Makes the pixel buffer from whatever the bitmap shows, when it has none. */
	virtual void fillBufferIfNeeded ();

	cairo_surface_t* image = nullptr; // owned reference
	PixelBlock* block = nullptr;      // one reference
	double width;
	double height;
	uint64 rowBytes = 0;
	bool changed = false;
	int32 straightAccessors = 0; // accessors alive that hold the buffer un-premultiplied
};

/** Pixel access to a bitmap in one mode; holds the bitmap. */
class QuartzBitmapPixelAccess : public FObject, public IBitmapPixelAccessor
{
public:
	DECLARE_FCLASS (QuartzBitmapPixelAccess, FObject)

	QuartzBitmapPixelAccess (QBitmap* bitmap, int32 mode);
	~QuartzBitmapPixelAccess () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	int32 getPixelFormat () override;
	int32 getRowBytes () override { return static_cast<int32> (rowBytes); }
	void* getScanline (uint32 row) override;

	int32 getMode () const { return mode; }

private:
	QBitmap* bitmap;
	uint8* buffer;
	uint64 rowBytes;
	int32 mode;
};

/** A bitmap showing a system icon: 512 × 512, drawn sharp at any size until
 * its pixels are taken. The icon source is kept as handed over. */
class MacOSXIcon : public QBitmap, public IMacOSXIcon
{
public:
	DECLARE_FCLASS (MacOSXIcon, QBitmap)

	static MacOSXIcon* createIconBitmap (IIconSource* icon);

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	SizeD getSize () override;
	using QBitmap::drawInto;
	void drawInto (cairo_t* context, const RectD& rect, double alpha) override;
	IIconSource* getIconRef () override { return icon; }

protected:
	void fillBufferIfNeeded () override;

private:
	explicit MacOSXIcon (IIconSource* icon) : QBitmap (512, 512), icon (icon) {}
	IIconSource* icon;
};

/** One channel premultiplied by alpha: round (c × a / 255). */
inline uint32 premultiplyChannel (uint32 c, uint32 a)
{
	uint32 x = c * a + 128;
	return (x + (x >> 8)) >> 8;
}

/** One premultiplied channel back to straight: round (c × 255 / a), at most
 * 255 (a value above its alpha is invalid); 0 for alpha 0. */
inline uint32 unpremultiplyChannel (uint32 c, uint32 a)
{
	if (a == 0)
		return 0;
	uint32 v = (c * 255 + a / 2) / a;
	return v > 255 ? 255 : v;
}

/** Whole-buffer alpha conversions of ARGB32 pixels, rounded exactly. */
void unpremultiplyPixels (uint8* buffer, int32 width, int32 height, uint64 rowBytes);
void premultiplyPixels (uint8* buffer, int32 width, int32 height, uint64 rowBytes);

} // namespace Graphics
