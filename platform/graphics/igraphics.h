// The graphics interfaces: what the user-interface framework draws through.
// The drawing back end (platform/linux/graphics/) implements them; the
// framework reaches it only through the factory (IFactory), made by
// createPlatformGraphicsFactory ("default").
//
// Operations keep their declared order (callers in other modules use the
// table). Results are the foundation's codes: 0 success, 1 false or refused,
// 2 invalid argument, 3 not implemented, 4 an argument's native object is
// missing, 6 a native object could not be made. Operations that make an
// object give the caller one reference; getters of owned parts give none.
//
// Everything here is used by one thread at a time (the thread that draws);
// nothing locks.
#pragma once

#include "core/funknown.h"
#include "platform/graphics/graphicstypes.h"

class IList;
class IPath;
class IBStream;
class IFileIterator;

namespace Graphics
{

class IBitmapFilterFactory;
class IFastLines;
class IFastRects;

/** Result code: an argument's native object is missing. */
constexpr tresult kNativeObjectMissing = 4;
/** Result code: a native object could not be made. */
constexpr tresult kNativeObjectFailed = 6;

//------------------------------------------------------------------------
// Draw device
//------------------------------------------------------------------------

/** A drawing surface: a window's view, an offscreen bitmap or a context
 * handed to the factory. Coordinates in points, origin top left. */
class IDrawDevice : public FUnknown
{
public:
	virtual tresult drawLine (const PointD& p1, const PointD& p2) = 0;
	virtual tresult drawRect (const RectD& rect, int32 mode) = 0;
	virtual tresult drawEllipse (const RectD& rect, int32 mode) = 0;
	/** 1 when the path is missing or not a path of this back end. */
	virtual tresult drawPath (FUnknown* path, int32 mode, const TransformMatrix* transform) = 0;
	/** One line of text, neither wrapped nor clipped to the rectangle; always
	 * anti-aliased. 1 without a usable font, 4 when it has no native font. */
	virtual tresult drawString (const char16* text, const RectD& rect, FUnknown* font, Color color, int32 flags) = 0;
	/** The part src of the bitmap, unscaled, its top-left corner at dst. */
	virtual tresult drawBitmap (FUnknown* bitmap, const RectD& src, const PointD& dst, double alpha) = 0;
	/** The whole bitmap scaled into dst. */
	virtual tresult drawImage (FUnknown* bitmap, const RectD& dst, double alpha) = 0;
	virtual tresult clearRect (const RectD& rect) = 0;
	virtual tresult setAntialias (int32 flag) = 0;
	virtual tresult setStrokeColor (Color color) = 0;
	virtual tresult setLineWidth (double width) = 0;
	virtual tresult setLineStyle (const LineStyle& style) = 0;
	virtual tresult setFillColor (Color color) = 0;
	/** Concatenates to the current transform. */
	virtual tresult setTransform (const TransformMatrix& transform) = 0;
	/** Sets the clip; a larger rectangle widens it again. */
	virtual tresult setClipRect (const RectD& rect) = 0;
	virtual tresult saveState () = 0;
	virtual tresult restoreState () = 0;
	/** A batch for count lines (negative: 1000). */
	virtual IFastLines* createFastLines (int32 count) = 0;
	/** 1 when the batch is not one of this back end. */
	virtual tresult drawFastLines (FUnknown* lines) = 0;
	/** A batch for count rectangles (negative: 1000). */
	virtual IFastRects* createFastRects (int32 count) = 0;
	virtual tresult drawFastRects (FUnknown* rects, int32 mode) = 0;

	static constexpr FUID iid{0x6E727823, 0x381641DB, 0x901FDD22, 0x7B17F153};

protected:
	~IDrawDevice () = default;
};

/** The native side of a draw device. */
class IQuartzDrawDevice : public FUnknown
{
public:
	/** The Cairo context, borrowed. */
	virtual cairo_t* getNativeContext () = 0;
	/** Drawing after this call casts a shadow (offset in device pixels, y
	 * down; blur radius in pixels) until it is switched off. */
	virtual tresult setShadow (int32 on, const PointD& offset, Color color, double blur) = 0;

	static constexpr FUID iid{0x42FC1016, 0x407D4278, 0x94965A18, 0x89CF4578};

protected:
	~IQuartzDrawDevice () = default;
};

//------------------------------------------------------------------------
// Paths and batches
//------------------------------------------------------------------------

class IGraphicsPathAccessor;

class IGraphicsPath : public FUnknown
{
public:
	/** A builder that adds figures to this path; null without a native path. */
	virtual IGraphicsPathAccessor* createAccessor () = 0;
	/** The bounding box of all figures, control points included; 4 without a
	 * native path (bounds untouched). */
	virtual tresult getBounds (RectD& bounds) = 0;

	static constexpr FUID iid{0x395C40B4, 0x97DA44AC, 0x907BE022, 0x1F636EC2};

protected:
	~IGraphicsPath () = default;
};

class IQuartzGraphicsPath : public FUnknown
{
public:
	/** The path record, borrowed. */
	virtual NativePath* getNativePath () = 0;

	static constexpr FUID iid{0xF05ACFC2, 0xB25141DE, 0x96C0F729, 0x068E0B50};

protected:
	~IQuartzGraphicsPath () = default;
};

/** Builds figures; the caller keeps the path alive while it builds. */
class IGraphicsPathAccessor : public FUnknown
{
public:
	virtual tresult moveTo (const PointD& point) = 0;
	/** Closes the current figure only when the flag's low byte is not 0. */
	virtual tresult closeFigure (int32 close) = 0;
	virtual tresult lineTo (const PointD& point) = 0;
	virtual tresult curveTo (const PointD& control1, const PointD& control2, const PointD& end) = 0;

	static constexpr FUID iid{0x10C17573, 0x2E0148E7, 0xBD17D92A, 0x35B1E04A};

protected:
	~IGraphicsPathAccessor () = default;
};

class IFastLines : public FUnknown
{
public:
	/** 1 when the batch is full (nothing added). */
	virtual tresult addLine (const PointD& p1, const PointD& p2) = 0;

	static constexpr FUID iid{0xFED67522, 0x858C4ACA, 0x8A02BA40, 0x8249C740};

protected:
	~IFastLines () = default;
};

class IFastRects : public FUnknown
{
public:
	/** 1 when the batch is full (nothing added). */
	virtual tresult addRect (const RectD& rect) = 0;

	static constexpr FUID iid{0x60F77F1C, 0x109C496E, 0xB6359F33, 0x53807517};

protected:
	~IFastRects () = default;
};

//------------------------------------------------------------------------
// Bitmaps
//------------------------------------------------------------------------

class IBitmapPixelAccessor;

class IBitmap : public FUnknown
{
public:
	virtual SizeD getSize () = 0;
	/** Pixel access in a PixelAccessMode; null when there are no pixels. */
	virtual IBitmapPixelAccessor* createPixelAccess (int32 mode) = 0;

	static constexpr FUID iid{0x742D5252, 0x57414C5E, 0xBF18C465, 0x9BE2BDC1};

protected:
	~IBitmap () = default;
};

class IQuartzBitmap : public FUnknown
{
public:
	/** The image surface (rebuilt first when the pixels changed), borrowed;
	 * may be null. */
	virtual cairo_surface_t* getNativeImage () = 0;
	/** A new context on the pixel buffer, owned by the caller; null without
	 * a pixel buffer. */
	virtual cairo_t* getNativeContext () = 0;

	static constexpr FUID iid{0x9426D814, 0x13DD4AA5, 0x9E11043F, 0xEC817293};

protected:
	~IQuartzBitmap () = default;
};

class IQuartzBitmapDrawer : public FUnknown
{
public:
	/** Draws the bitmap scaled into the rectangle of the context. */
	virtual void drawInto (cairo_t* context, const RectD& rect) = 0;

	static constexpr FUID iid{0xEB01A80A, 0x9E4A4519, 0xA2E64609, 0xFD85CF90};

protected:
	~IQuartzBitmapDrawer () = default;
};

/** Rows of 4-byte pixels; releasing the accessor converts back and marks the
 * bitmap changed as its mode says. */
class IBitmapPixelAccessor : public FUnknown
{
public:
	/** The byte order of a pixel (PixelFormat). */
	virtual int32 getPixelFormat () = 0;
	virtual int32 getRowBytes () = 0;
	/** The row's first pixel; null for rows at or beyond the height. */
	virtual void* getScanline (uint32 row) = 0;

	static constexpr FUID iid{0xE5B0915D, 0x9DE04CC5, 0xB92563DD, 0x2B53BF6D};

protected:
	~IBitmapPixelAccessor () = default;
};

class IMacOSXIcon : public FUnknown
{
public:
	virtual IIconSource* getIconRef () = 0;

	static constexpr FUID iid{0x6B6A5BB0, 0x21D244B1, 0x9C121D04, 0x4836F0BD};

protected:
	~IMacOSXIcon () = default;
};

//------------------------------------------------------------------------
// Fonts
//------------------------------------------------------------------------

class IFontFace;

class IFontDescription : public FUnknown
{
public:
	/** The font's display name, owned by the description. */
	virtual const char16* getName () = 0;
	/** A face of the style bits (1 bold, 2 italic, 4 condensed, 8 expanded)
	 * and size in points. */
	virtual IFontFace* createFont (int32 style, double size) = 0;

	static constexpr FUID iid{0x488E03BA, 0x56324AC8, 0xBA431EE0, 0x721D2632};

protected:
	~IFontDescription () = default;
};

class IFontFace : public FUnknown
{
public:
	/** The description it was made from, borrowed. */
	virtual IFontDescription* getDescription () = 0;
	/** 1 without a native font. */
	virtual tresult getMetrics (FontMetrics& metrics) = 0;
	/** The size asked for. */
	virtual double getSize () = 0;
	/** The style bits asked for. */
	virtual int32 getStyle () = 0;
	/** The typographic width of one line of text; 1 without a native font or
	 * when the text cannot be laid out, 6 when the text cannot be made. */
	virtual tresult measureString (const char16* text, double& width) = 0;
	/** measureString's width and, laid out as one line, each 16-bit unit's
	 * share of it (advances holds one number per unit; the second half of a
	 * surrogate pair and the later units of a cluster get 0). */
	virtual tresult measureUnits (const char16* text, double& width, double* advances) = 0;

	static constexpr FUID iid{0xC018DEC2, 0xEE864889, 0x8FFCC320, 0x21156B68};

protected:
	~IFontFace () = default;
};

class ICoreTextFont : public FUnknown
{
public:
	/** The Pango font description, borrowed; may be null. */
	virtual PangoFontDescription* getNativeFont () = 0;

	static constexpr FUID iid{0x23DEF9B8, 0x06E745E7, 0xBFA6510D, 0x99994B37};

protected:
	~ICoreTextFont () = default;
};

class IFontCollection : public FUnknown
{
public:
	virtual int32 getCount () = 0;
	/** Borrowed; null out of range. */
	virtual IFontDescription* getAt (int32 index) = 0;
	/** The first font whose name equals the text (case-sensitive), else the
	 * installed family that the alias table gives for the name; borrowed;
	 * null when none. */
	virtual IFontDescription* findByName (const char16* name) = 0;
	/** Registers the font files for this process; 0 when all were registered. */
	virtual tresult registerFontFiles (IFileIterator* files) = 0;

	static constexpr FUID iid{0x498712FC, 0x30B34272, 0xA38145BC, 0x34991F83};

protected:
	~IFontCollection () = default;
};

//------------------------------------------------------------------------
// Image codecs
//------------------------------------------------------------------------

class IBitmapEncoder;

class IBitmapCodec : public FUnknown
{
public:
	virtual const char16* getDescription () = 0;
	virtual int32 countFileExtensions () = 0;
	/** Without dot; null at or beyond the count, empty for a negative index. */
	virtual const char16* getFileExtension (int32 index) = 0;
	/** The type identifier ("public.png"). */
	virtual const char16* getTypeIdentifier () = 0;
	virtual bool canDecode () = 0;
	virtual bool canEncode () = 0;
	/** Made whatever canEncode says; callers check it first. */
	virtual IBitmapEncoder* createEncoder () = 0;

	static constexpr FUID iid{0x9B513816, 0x77D24A45, 0x861B3D9B, 0xC0314180};

protected:
	~IBitmapCodec () = default;
};

/** Marks a codec as one of this back end's image library. */
class IQuartzBitmapCodec : public FUnknown
{
public:
	static constexpr FUID iid{0x5299F41F, 0x2A69401E, 0xB3AD11A4, 0x4D6A69A3};

protected:
	~IQuartzBitmapCodec () = default;
};

class IBitmapEncoder : public FUnknown
{
public:
	/** Not implemented: answers 3. */
	virtual tresult setProperty (FUnknown* property) = 0;
	/** Appends the bitmap and its options (may be null), keeping a reference
	 * to each. */
	virtual tresult addBitmap (FUnknown* bitmap, FUnknown* options) = 0;
	/** Writes the added bitmaps as one file; 0 written, 1 not. Empties the
	 * list of bitmaps whatever the result. */
	virtual tresult writeToStream (IBStream* stream) = 0;

	static constexpr FUID iid{0xAC8F313B, 0x1EC64CFC, 0x87251A5A, 0xE29FD0CB};

protected:
	~IBitmapEncoder () = default;
};

//------------------------------------------------------------------------
// Factories
//------------------------------------------------------------------------

class IBitmapFactory : public FUnknown
{
public:
	/** Null when the file cannot be decoded. */
	virtual IBitmap* loadFromFile (IPath* path) = 0;
	/** Decodes from the stream's position; null when the data cannot be decoded. */
	virtual IBitmap* loadFromStream (IBStream* stream) = 0;
	/** A transparent bitmap; null on failure. */
	virtual IBitmap* createBitmap (const SizeD& size) = 0;
	/** Adds one IBitmapCodec per image type; 1 when the platform lists none. */
	virtual tresult collectCodecs (IList* list) = 0;

	static constexpr FUID iid{0x4E506309, 0x6D034655, 0x86627E67, 0xB3153844};

protected:
	~IBitmapFactory () = default;
};

class IQuartzBitmapFactory : public FUnknown
{
public:
	/** A bitmap on the image surface (referenced). */
	virtual IBitmap* createFromImage (cairo_surface_t* image) = 0;

	static constexpr FUID iid{0x92178335, 0x311B42F2, 0xAB1A83E0, 0x3D09C46B};

protected:
	~IQuartzBitmapFactory () = default;
};

class IMacOSXBitmapFactory : public FUnknown
{
public:
	/** A bitmap from the desktop layer's image; null without an image. */
	virtual IBitmap* createFromNSImage (GdkPixbuf* image) = 0;
	/** An icon bitmap of 512 × 512; the icon passes to it. */
	virtual IBitmap* createFromIcon (IIconSource* icon) = 0;

	static constexpr FUID iid{0xAD14B7C7, 0x78704AD5, 0xB8A45F00, 0xA524C0D1};

protected:
	~IMacOSXBitmapFactory () = default;
};

class IFactory : public FUnknown
{
public:
	/** Made on first use; borrowed. */
	virtual IBitmapFactory* getBitmapFactory () = 0;
	/** Made on first use; borrowed (platform/graphics/ibitmapfilter.h). */
	virtual IBitmapFilterFactory* getBitmapFilterFactory () = 0;
	/** Made (empty) on first use; borrowed. */
	virtual IFontCollection* getFontCollection () = 0;
	virtual IGraphicsPath* createGraphicsPath () = 0;
	/** A device drawing into a bitmap of this back end; null otherwise. */
	virtual IDrawDevice* createOffscreenDevice (FUnknown* bitmap) = 0;

	static constexpr FUID iid{0x8F42CCBF, 0x88AC43E5, 0xA075D378, 0x6D8ED9F9};

protected:
	~IFactory () = default;
};

/** The colour space of the back end: Cairo works in the device's sRGB. */
struct ColorSpace
{
	const char* name;
};

class IQuartzFactory : public FUnknown
{
public:
	/** A device on the context (borrowed by the caller, referenced by the
	 * device); null for a null context. */
	virtual IDrawDevice* createDeviceForContext (cairo_t* context) = 0;
	/** The shared colour space, borrowed. */
	virtual const ColorSpace* getColorSpace () = 0;

	static constexpr FUID iid{0x7123BD3D, 0xA49D49B2, 0x95CCF699, 0x38B28A3E};

protected:
	~IQuartzFactory () = default;
};

class IMacOSXFactory : public FUnknown
{
public:
	/** A device drawing into the view; null when the view cannot draw now. */
	virtual IDrawDevice* createDeviceForView (IDrawableView* view) = 0;
	/** Reserved: answers null. */
	virtual void* reserved () = 0;

	static constexpr FUID iid{0xD2636036, 0x1C9D4096, 0xACE8C373, 0x95F8A808};

protected:
	~IMacOSXFactory () = default;
};

/** The platform's graphics factory for a name: a new factory (one reference,
 * nothing made yet) for exactly "default", null for any other name. */
IFactory* createPlatformGraphicsFactory (const char* name);

} // namespace Graphics
