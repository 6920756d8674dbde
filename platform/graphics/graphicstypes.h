// Values that cross the graphics interfaces (platform/graphics/igraphics.h):
// points, rectangles, sizes, colours, transforms, line styles, font metrics
// and the codes of draw modes, text alignment, pixel access and pixel
// formats. Plain records, no behaviour; any thread.
//
// The native types of the drawing back end (Cairo contexts and surfaces,
// Pango font descriptions, gdk-pixbuf images) appear here only as forward
// declarations, so including this header pulls in no library header.
#pragma once

#include "core/ftypes.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _GdkPixbuf GdkPixbuf;

namespace Graphics
{

/** A colour: 0xAARRGGBB, alpha in the top byte; straight (not premultiplied). */
using Color = uint32;

/** A point in drawing coordinates (origin top left, y grows downwards). */
struct PointD
{
	double x = 0.0;
	double y = 0.0;

	bool operator== (const PointD&) const = default;
};

/** A rectangle: left, top, width, height. */
struct RectD
{
	double left = 0.0;
	double top = 0.0;
	double width = 0.0;
	double height = 0.0;

	bool operator== (const RectD&) const = default;
};

/** A size in pixels. */
struct SizeD
{
	double width = 0.0;
	double height = 0.0;

	bool operator== (const SizeD&) const = default;
};

/** An affine transform in the row-vector convention: a point (x, y) maps to
 * (x·m11 + y·m21 + tX, x·m12 + y·m22 + tY). Identity 1, 0, 0, 1, 0, 0. */
struct TransformMatrix
{
	double m11 = 1.0;
	double m12 = 0.0;
	double m21 = 0.0;
	double m22 = 1.0;
	double tX = 0.0;
	double tY = 0.0;

	bool isIdentity () const { return m11 == 1.0 && m12 == 0.0 && m21 == 0.0 && m22 == 1.0 && tX == 0.0 && tY == 0.0; }
	bool operator== (const TransformMatrix&) const = default;
};

/** Line caps, joins and dashes. All fields 0: butt caps, miter joins, solid. */
struct LineStyle
{
	enum : int32
	{
		kCapButt = 0,
		kCapRound = 1,
		kCapSquare = 2,
		kJoinMiter = 0,
		kJoinRound = 1,
		kJoinBevel = 2,
		kMaxDashes = 12,
	};
	int32 cap = 0;  ///< other values leave the cap as it is
	int32 join = 0; ///< other values leave the join as it is
	double reserved = 0.0;
	double dashPhase = 0.0;
	int32 dashCount = 0; ///< 0 solid; at most kMaxDashes are used
	double dashes[kMaxDashes] = {};

	bool operator== (const LineStyle&) const = default;
};

/** Metrics of a font face in points; descent is positive below the baseline. */
struct FontMetrics
{
	double ascent = 0.0;
	double descent = 0.0;
	double leading = 0.0;
	double capHeight = 0.0;
};

/** Draw modes: only the low byte counts. 3 fills and frames; any other value
 * with bit 2 set fills (by the even-odd rule when bit 4 is also set); the
 * rest frame. */
enum DrawMode : int32
{
	kDrawFrame = 1,
	kDrawFill = 2,
	kDrawFillAndFrame = 3,
	kDrawEvenOdd = 4,
};

/** Text alignment bits of drawString: right wins over left, top over bottom;
 * no bit of a pair centres. Baseline wins over both: the text's baseline
 * lies on the rectangle's bottom edge (text drawn at a point). */
enum TextAlignment : int32
{
	kAlignLeft = 1,
	kAlignRight = 2,
	kAlignTop = 4,
	kAlignBottom = 8,
	kAlignBaseline = 16,
};

/** Pixel access modes: bit 0 clear hands out straight alpha (converted in
 * place for the accessor's life); modes 0, 2 and 3 mark the bitmap changed. */
enum PixelAccessMode : int32
{
	kReadStraight = 0,
	kReadPremultiplied = 1,
	kWriteStraight = 2,
	kWritePremultiplied = 3,
};

/** Byte orders of a 4-byte pixel, as getPixelFormat answers them. */
enum PixelFormat : int32
{
	kPixelARGB = 0,
	kPixelRGBA = 1,
	kPixelABGR = 2,
	kPixelBGRA = 3,
};

/** Where red, green, blue and alpha lie in a 4-byte pixel of a PixelFormat
 * (any other value: the blue-green-red-alpha order). */
struct ChannelOffsets
{
	int32 red = 2;
	int32 green = 1;
	int32 blue = 0;
	int32 alpha = 3;

	static constexpr ChannelOffsets forFormat (int32 format)
	{
		switch (format)
		{
			case kPixelARGB: return {1, 2, 3, 0};
			case kPixelRGBA: return {0, 1, 2, 3};
			case kPixelABGR: return {3, 2, 1, 0};
			default: return {2, 1, 0, 3};
		}
	}
};

/** Our own path record behind IQuartzGraphicsPath (linux/graphics/nativepath.h). */
class NativePath;

/** What the desktop layer's content view offers a view draw device: a context
 * while the view's focus is locked. Implemented by the desktop layer. */
class IDrawableView
{
public:
	/** Locks the view's focus and answers its context (borrowed), or null when
	 * the view cannot draw now (nothing stays locked then). */
	virtual cairo_t* lockFocusIfCanDraw () = 0;
	/** Ends what a successful lockFocusIfCanDraw began. */
	virtual void unlockFocus () = 0;

protected:
	~IDrawableView () = default;
};

/** A system icon as the desktop layer hands it to the bitmap factory: drawn
 * sharp at any size. The icon bitmap keeps the pointer as handed over and
 * never releases it. */
class IIconSource
{
public:
	/** Draws the icon scaled into the rectangle of the context. */
	virtual void plot (cairo_t* context, const RectD& rect) = 0;

protected:
	~IIconSource () = default;
};

} // namespace Graphics
