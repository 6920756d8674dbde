// Image codecs: one codec per image type the installed decoders and encoders
// of gdk-pixbuf know, and an encoder that writes bitmaps of a type into a
// byte stream. The bitmap factory lists them (collectCodecs).
//
// Type identifiers are "public.png", "public.jpeg", "public.tiff" and
// "public.svg-image" for those types, the MIME type for any other.
// Main thread; nothing locks.
#pragma once

#include "core/fobject.h"
#include "core/fstring.h"
#include "core/iptr.h"
#include "platform/graphics/igraphics.h"

#include <vector>

typedef struct _GdkPixbufFormat GdkPixbufFormat;

namespace Graphics
{

class QuartzBitmapCodec : public FObject, public IBitmapCodec, public IQuartzBitmapCodec
{
public:
	DECLARE_FCLASS (QuartzBitmapCodec, FObject)

	explicit QuartzBitmapCodec (GdkPixbufFormat* format);

	enum : uint8
	{
		kCanRead = 1,
		kCanWrite = 2,
	};

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	const char16* getDescription () override;
	int32 countFileExtensions () override;
	const char16* getFileExtension (int32 index) override;
	const char16* getTypeIdentifier () override { return typeIdentifier.text16 (); }
	bool canDecode () override { return (flags & kCanRead) != 0; }
	bool canEncode () override { return (flags & kCanWrite) != 0; }
	IBitmapEncoder* createEncoder () override;

	void setFlags (uint8 f) { flags |= f; }

	/** One codec per type the platform reads (in its order, first) or only
	 * writes (after them); types without a description are left out. False
	 * when the platform lists no types. */
	static bool collect (std::vector<IPtr<QuartzBitmapCodec>>& out);

private:
	void collectExtensions ();

	GdkPixbufFormat* format;
	String typeIdentifier;
	String description;
	std::vector<String> extensions;
	uint8 flags = 0;
};

/** The bitmap and its options as added to an encoder; each held counted. */
struct BitmapAndOptions
{
	IPtr<FUnknown> bitmap;
	IPtr<FUnknown> options;
};

class QuartzBitmapEncoder : public FObject, public IBitmapEncoder
{
public:
	DECLARE_FCLASS (QuartzBitmapEncoder, FObject)

	explicit QuartzBitmapEncoder (GdkPixbufFormat* format) : format (format) {}

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	tresult setProperty (FUnknown* property) override { return kNotImplemented; }
	tresult addBitmap (FUnknown* bitmap, FUnknown* options) override;
	/** The encoders here write one image per file: more than one usable bitmap
	 * is refused (1) rather than silently dropped. */
	tresult writeToStream (IBStream* stream) override;

private:
	GdkPixbufFormat* format;
	std::vector<BitmapAndOptions> images;
};

} // namespace Graphics
