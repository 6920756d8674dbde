// UBitmap: the image object of the user interface. It holds a counted
// platform bitmap of the drawing back end (premultiplied ARGB32 pixels), its
// size and an opacity, and draws itself on a physical draw device in a few
// modes. Bitmaps come from image files (decoded by the back end's codecs),
// from streams, from a size (empty, to draw into) or from another bitmap.
// Shared by reference count; copies, cut-outs and scaled bitmaps have pixels
// of their own.
//
// UDelegatedBitmap shows another bitmap; UBitmapResource is a bitmap found
// by number among the application's resource images; UOffscreen is the draw
// device on a bitmap; UBitmapAccess walks a bitmap's pixels.
//
// Without pixels a bitmap is not valid, reports size 0 x 0 and draws
// nothing. Main thread only.
#pragma once

#include "ui/base/ugeometry.h"
#include "ui/graphics/uphysicaldrawdevice.h"

#include <string>

class FNPath;
class FPath;
class FStream;
namespace Graphics
{
class IBitmapFilter;
class IBitmapFilterFactory;
} // namespace Graphics
class UColor;
class UView;

class UBitmap : public CmObject
{
public:
	DECLARE_CMCLASS (UBitmap, CmObject)

	/** Drawing modes. */
	enum Mode : int32
	{
		kNormal = 0,
		kWhiteTransparent = 3, ///< white made transparent once, then normal
		kGreyed = 5,           ///< cut out, desaturated, half transparent
		kWhiteTransparentGreyed = 8,
	};

	/** No pixels, opacity 1. */
	UBitmap () = default;
	/** New transparent pixels; none when a side is below 1. */
	UBitmap (const UPoint& size, int32 options);
	/** Wraps the platform bitmap (a reference of its own). */
	explicit UBitmap (Graphics::IBitmap* platformBitmap);
	/** Decoded from the stream's position by the back end's codecs. */
	explicit UBitmap (FStream* stream);
	/** Decoded from a file: a native path through the native file system, a
	 * "file" URL as its native path, any other path by the back end. */
	explicit UBitmap (const FPath& source);
	/** New pixels with the other's image (its opacity drawn in); opacity 1. */
	UBitmap (const UBitmap& other);
	UBitmap& operator= (const UBitmap&) = delete;
	~UBitmap () override;

	/** The platform bitmap's interface (a reference added) when there are
	 * pixels; other IDs go to the base. */
	tresult queryInterface (const TUID _iid, void** obj) override;

	virtual bool isValid () const { return platformBitmap != nullptr; }
	/** Borrowed. */
	virtual Graphics::IBitmap* getPlatformBitmap () const { return platformBitmap; }
	virtual int32 getWidth () const { return size.x; }
	virtual int32 getHeight () const { return size.y; }
	virtual int32 getDepth () const { return 32; }
	/** The bitmap whose pixels this one shows (itself here). */
	virtual UBitmap* getBaseBitmap () { return this; }
	/** The bitmap this one draws from (itself here). */
	virtual UBitmap* getDelegate () { return this; }
	/** Every pixel equal to the colour becomes fully transparent; runs once
	 * per bitmap. */
	virtual void makeColorTransparent (const UColor& color);
	/** Draws the source part of another bitmap into this one's pixels. */
	virtual bool copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode);
	/** A new bitmap (caller's reference) of that part; null for an empty
	 * rectangle or without pixels. */
	virtual UBitmap* extract (const URect& rect);
	/** Draws in a mode (Mode); a device's drawBitmapRect lands here. */
	virtual bool draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode);
	virtual UPoint getPixelOrigin () const { return UPoint (0, 0); }
	/** A scaled copy (caller's reference); quality 1 is the "PNMScale"
	 * filter, quality 0 the same in halfway steps while a side shrinks more
	 * than twofold, others the back end's scaled drawing. Null without pixels
	 * or for a side below 1. */
	virtual UBitmap* createScaled (const int32 size[2], int32 quality);
	/** Draws with that opacity; 0 draws nothing and succeeds. */
	virtual bool drawBlend (UPhysicalDrawDevice* device, const URect& source, const URect& destination, double opacity);

	double getOpacity () const { return opacity; }
	void setOpacity (double value) { opacity = value; }
	bool isTransparencyApplied () const { return transparencyApplied; }
	/** Replaces the pixels (a filter's result); every holder sees them. */
	void setPlatformBitmap (Graphics::IBitmap* bitmap);

	/** Every alpha byte becomes int (alpha × factor); colours stay. */
	void scaleAlpha (double factor);
	/** Every byte 0: transparent black. */
	void clear ();
	/** Mode 1: opaque-ish pixels take the colour, keep alpha; mode 2 also
	 * scales alpha by the colour's; else every pixel becomes the colour.
	 * False without pixels. */
	bool colorize (const UColor& color, int32 mode);

	//--- Filters of the drawing back end (ubitmapfilters.cpp). Copies are new
	// bitmaps (caller's reference) with this one's opacity, or null; in-place
	// operations replace the pixels and answer true, or leave the bitmap
	// without pixels and answer false when the filter gives no bitmap.
	/** "Rotate" by degrees (interpolated about the centre); extend grows the
	 * result to hold the whole turned image. */
	UBitmap* rotated (bool extend, float degrees);
	UBitmap* mirrored (bool horizontal, bool vertical);
	bool mirror (bool horizontal, bool vertical);
	/** Hue in degrees, saturation and luminance shifts in percent. */
	bool adjustHSL (int32 hueDegrees, int32 saturation, int32 luminance);
	/** Grey = grayFactor × the mean of the colours, alpha × alphaFactor. */
	UBitmap* desaturated (float grayFactor, float alphaFactor);
	bool desaturate (float grayFactor, float alphaFactor);
	/** Recolours keeping each pixel's luminance, mixed by factor. */
	bool tint (const UColor& color, float factor);
	/** tint with the factor (percent modulo 101) / 100. */
	bool tintPercent (const UColor& color, int32 percent);

	/** A filter of the back end by name (caller's reference), or null. */
	static Graphics::IBitmapFilter* createFilter (const char* name);
	/** The drawing factory's filter and bitmap factories (borrowed), or null
	 * without a factory. */
	static Graphics::IBitmapFilterFactory* getFilterFactory ();
	static Graphics::IBitmapFactory* getBitmapFactory ();

	//--- Image files (uimagefiles.h has the codec list)
	/** Encodes with the codec of the path's file type and replaces the file
	 * in one step (a temporary file renamed over it: a failed save leaves
	 * what was there). False without pixels, without a codec that writes the
	 * type, for a path that is not native, or when writing fails. */
	bool saveToFile (const FPath& path, FUnknown* options = nullptr);
	/** Encodes with the codec of the stream's file type into the stream. */
	bool saveToStream (FStream& stream, FUnknown* options = nullptr);

protected:
	double opacity = 1.0;
	Graphics::IBitmap* platformBitmap = nullptr;
	UPoint size;
	bool transparencyApplied = false;

	void drawGreyed (UPhysicalDrawDevice* device, const URect& source, const URect& destination);
	UBitmap* scaledByBackEnd (int32 width, int32 height);
	/** "PNMScale" to the size. */
	UBitmap* scaledByFilter (int32 width, int32 height);
	/** The filter run on the pixels: a new bitmap with this opacity, or null. */
	UBitmap* filteredCopy (Graphics::IBitmapFilter* filter);
	/** The filter's output becomes the pixels; false leaves none. */
	bool filterInPlace (Graphics::IBitmapFilter* filter);
};

/** A bitmap that shows another. */
class UDelegatedBitmap : public UBitmap
{
public:
	DECLARE_CMCLASS (UDelegatedBitmap, UBitmap)

	explicit UDelegatedBitmap (UBitmap* delegate = nullptr);
	UDelegatedBitmap (const UDelegatedBitmap& other) : UDelegatedBitmap (other.delegate) {}
	~UDelegatedBitmap () override;

	void setDelegate (UBitmap* delegate);

	Graphics::IBitmap* getPlatformBitmap () const override
	{
		return delegate ? delegate->getPlatformBitmap () : nullptr;
	}
	int32 getWidth () const override { return delegate ? delegate->getWidth () : 0; }
	int32 getHeight () const override { return delegate ? delegate->getHeight () : 0; }
	int32 getDepth () const override { return delegate ? delegate->getDepth () : 32; }
	UBitmap* getDelegate () override { return delegate; }
	void makeColorTransparent (const UColor& color) override;
	bool copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode) override;
	UBitmap* extract (const URect& rect) override;
	bool draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode) override;
	bool drawBlend (UPhysicalDrawDevice* device, const URect& source, const URect& destination, double opacity) override;
	/** The delegate's scaled copy. */
	virtual UBitmap* createScaled (const UPoint& size);
	using UBitmap::createScaled;

protected:
	UBitmap* delegate = nullptr;
};

/** One piece of read-only data that ships with the application, opened as
 * a stream: a file among a bundle's resources named by a relative path
 * (an optional folder part, then the file name with its extension), or a
 * numbered resource of a kind. Bundles are folders: the application's is
 * "Resources" in the program's folder of its own files; module, when set,
 * is a borrowed FPath of another bundle's resource folder. This platform has
 * no classic resource file, so numbered resources are never found (null or
 * 0). The name is borrowed. Main thread. */
class UResource
{
public:
	/** Kinds and their classic type codes. */
	enum Kind : int16
	{
		kPicture = 0, ///< PICT
		kCursor = 1,  ///< CURS
		kData = 2,    ///< DATA
		kText = 3,    ///< TEXT
	};

	UResource () = default;
	/** A numbered resource. */
	UResource (int32 kind, int32 number, void* module);
	/** A named resource (number -1), looked up in the bundle whatever its
	 * kind. */
	UResource (int32 kind, const char16* name, void* module);
	virtual ~UResource () = default;

	/** The classic type code of a kind; 0 outside 0 to 3. */
	static uint32 typeCodeOf (int32 kind);
	/** Whether resources without a module have the application's default to
	 * search: set once the UI controller exists. */
	static bool hasApplicationDefault ();

	/** The file of a named resource as a new native path (the caller
	 * releases it), or null: no name, no bundle, a name that leaves the
	 * bundle (an absolute name or a ".." part), or no such file. */
	FNPath* resolveBundleURL () const;
	/** A numbered resource's handle; null here (no classic resource file). */
	void* loadHandle () const;
	/** Gives back a handle of loadHandle; nothing for a named resource. */
	void releaseHandle (void* handle);
	/** A new stream for reading (the caller releases it), or null. */
	FStream* openStream ();
	/** The size in bytes, measured once and then cached; 0 when unknown. */
	int32 getSize ();

	int16 kind = 0;
	int16 number = -1;
	const char16* name = nullptr;
	void* module = nullptr;
	int32 size = 0;
};

/** A bitmap found by number: the first file named "bmp%05d" (without its
 * extension, case-sensitive) in the folder "Resources" of the application's
 * folder. */
class UBitmapResource : public UBitmap, public UResource
{
public:
	DECLARE_CMCLASS (UBitmapResource, UBitmap)

	UBitmapResource () = default;
	UBitmapResource (int32 resourceNumber, void* module);
	UBitmapResource (const UBitmapResource& other) : UBitmap (other), UResource (other) {}

	/** The file name looked for (bmp00042), without extension. */
	static std::string resourceName (int32 number);
};

/** The draw device on a bitmap. Built for a view, it redirects that view's
 * drawing into the bitmap until it goes. */
/** The physical device on a bitmap (borrowed: it must outlive the device).
 * Without pixels (or without a drawing factory) the device has no back end
 * and draws nothing. Built for a view with a back end, it redirects that
 * view's drawing to itself (the view finds it as its device) and withdraws
 * when it goes; a device that never announced itself never touches the
 * view. */
class UOffscreen : public UPhysicalDrawDevice
{
public:
	DECLARE_ABSTRACT_CMCLASS (UOffscreen, UPhysicalDrawDevice)

	/** No bitmap, no view, no back end. */
	UOffscreen ();
	UOffscreen (UBitmap* bitmap, UView* view = nullptr);
	UOffscreen (const UOffscreen&) = delete;
	~UOffscreen () override;

	UBitmap* getBitmap () const { return bitmap; }
	UView* getView () const { return view; }
	/** Whether the device redirects its view's drawing. */
	bool isRegistered () const { return registered; }

private:
	UBitmap* bitmap = nullptr;
	UView* view = nullptr;
	bool registered = false;
};

/** Walks a platform bitmap's pixels row by row (4 bytes a pixel), holding a
 * reference to the bitmap and its accessor; tells where red, green, blue and
 * alpha lie in a pixel by the accessor's pixel format. */
class UBitmapAccess
{
public:
	UBitmapAccess (Graphics::IBitmap* bitmap, int32 accessMode);
	~UBitmapAccess ();
	UBitmapAccess (const UBitmapAccess&) = delete;
	UBitmapAccess& operator= (const UBitmapAccess&) = delete;

	int32 getWidth () const { return width; }
	/** 0 without pixels. */
	int32 getHeight () const { return accessor ? height : 0; }
	/** The row's first byte, null beyond the height. */
	uint8* getRow (int32 y) const;

	int32 redIndex = 2, greenIndex = 1, blueIndex = 0, alphaIndex = 3;

private:
	Graphics::IBitmap* bitmap = nullptr;
	Graphics::IBitmapPixelAccessor* accessor = nullptr;
	int32 width = 0;
	int32 height = 0;
};
