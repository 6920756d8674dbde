// UBitmap's filters (the back end's "Rotate", "Mirror", "AdjustHSL",
// "Desaturate", "Tint" and "PNMScale") and image files: the codec list, the
// image file types and saving.
#include "core/classfactory.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "core/ihostservices.h"
#include "core/onetimeprocedure.h"
#include "objects/cmarray.h"
#include "platform/graphics/graphicsvector.h"
#include "platform/graphics/ibitmapfilter.h"
#include "storage/ffiletype.h"
#include "storage/filesystemservices.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "storage/syssafefile.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/uimagefiles.h"

#include <cstring>
#include <utility>

namespace
{

// The callers here ignore the result, so a parameter the filter refuses doesn't stop the
// operation.
tresult setFloat (Graphics::IBitmapFilter* filter, const char* name, double value)
{
	return filter->setParameter (name, FVariant (value));
}

/** The filter's output "Bitmap" with a reference for the caller, or null. */
Graphics::IBitmap* takeOutput (Graphics::IBitmapFilter* filter)
{
	// The third argument asks for the output side; the input bitmap goes by the same name
	// "Bitmap".
	FVariant value;
	if (filter->getParameter ("Bitmap", value, true) != kResultOk || value.kind () != FVariant::kObject ||
	    !value.object)
	{
		value.clear ();
		return nullptr;
	}
	// The interface is fetched before the variant is cleared, because clearing may drop the last
	// other reference to the object. The reference gained here goes to the caller, who has to
	// adopt or release it.
	void* face = nullptr;
	if (value.object->queryInterface (Graphics::IBitmap::iid, &face) != kResultOk)
		face = nullptr;
	value.clear ();
	return static_cast<Graphics::IBitmap*> (face);
}

// Gives an empty pointer when there is no filter factory or it doesn't know the name. Callers then
// skip the parameters and pass the null on to filteredCopy or filterInPlace, which turn it into
// null or false.
IPtr<Graphics::IBitmapFilter> makeFilter (const char* name)
{
	return IPtr<Graphics::IBitmapFilter>::adopt (UBitmap::createFilter (name));
}

// Shared by mirrored and mirror, so that the copy and the edit in place set the same parameters.
IPtr<Graphics::IBitmapFilter> mirrorFilter (bool horizontal, bool vertical)
{
	auto filter = makeFilter ("Mirror");
	if (filter)
	{
		setFloat (filter.get (), "horizontal", horizontal ? 1.0 : 0.0);
		setFloat (filter.get (), "vertical", vertical ? 1.0 : 0.0);
	}
	return filter;
}

IPtr<Graphics::IBitmapFilter> desaturateFilter (float grayFactor, float alphaFactor)
{
	auto filter = makeFilter ("Desaturate");
	if (filter)
	{
		setFloat (filter.get (), "grayFactor", grayFactor);
		setFloat (filter.get (), "alphaFactor", alphaFactor);
	}
	return filter;
}

} // namespace

//--- Filters ---------------------------------------------------------------

Graphics::IBitmapFilterFactory* UBitmap::getFilterFactory ()
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	return factory ? factory->getBitmapFilterFactory () : nullptr;
}

Graphics::IBitmapFactory* UBitmap::getBitmapFactory ()
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	return factory ? factory->getBitmapFactory () : nullptr;
}

// The filter comes with a reference for the caller, which makeFilter adopts.
Graphics::IBitmapFilter* UBitmap::createFilter (const char* name)
{
	Graphics::IBitmapFilterFactory* filters = getFilterFactory ();
	return filters ? filters->createFilter (name) : nullptr;
}

// Sets the current pixels as input, asks for the output and wraps it in a new UBitmap owned by the
// caller. This bitmap keeps its own pixels. The result is null without a filter, without pixels or
// without output.
UBitmap* UBitmap::filteredCopy (Graphics::IBitmapFilter* filter)
{
	if (!filter || !platformBitmap)
		return nullptr;
	filter->setParameter ("Bitmap", FVariant (static_cast<FUnknown*> (platformBitmap), false));
	auto output = IPtr<Graphics::IBitmap>::adopt (takeOutput (filter));
	if (!output)
		return nullptr;
	auto* result = new UBitmap (output.get ());
	// Opacity belongs to the UBitmap and isn't part of the platform bitmap, so it has to be
	// carried over by hand.
	result->setOpacity (opacity);
	return result;
}

// False has two meanings for the pixels. With no filter or no pixels nothing is changed; if the
// filter ran but gave no output, the bitmap has lost its pixels.
bool UBitmap::filterInPlace (Graphics::IBitmapFilter* filter)
{
	if (!filter || !platformBitmap)
		return false;
	filter->setParameter ("Bitmap", FVariant (static_cast<FUnknown*> (platformBitmap), false));
	auto output = IPtr<Graphics::IBitmap>::adopt (takeOutput (filter));
	// Done even for a null output, which is what empties the bitmap. The filter may also hand back
	// the very bitmap it was given.
	setPlatformBitmap (output.get ());
	return output != nullptr;
}

UBitmap* UBitmap::rotated (bool extend, float degrees)
{
	auto filter = makeFilter ("Rotate");
	if (filter)
	{
		// The filter counts in full turns, so 90 degrees become 0.25. The angle isn't wrapped: 450
		// degrees are passed as 1.25.
		setFloat (filter.get (), "angle", degrees / 360.0);
		setFloat (filter.get (), "extend", extend ? 1.0 : 0.0);
		setFloat (filter.get (), "interpolation", 1.0);
	}
	return filteredCopy (filter.get ());
}

UBitmap* UBitmap::mirrored (bool horizontal, bool vertical)
{
	// The temporary pointer holds the filter until the end of the full expression, so it's still
	// alive while filteredCopy uses it.
	return filteredCopy (mirrorFilter (horizontal, vertical).get ());
}

bool UBitmap::mirror (bool horizontal, bool vertical)
{
	return filterInPlace (mirrorFilter (horizontal, vertical).get ());
}

bool UBitmap::adjustHSL (int32 hueDegrees, int32 saturation, int32 luminance)
{
	auto filter = makeFilter ("AdjustHSL");
	if (filter)
	{
		// All three values are centred on 0.5, which means no change. Hue maps -180 to 180 degrees
		// onto 0 to 1; the other two map -100 to 100 onto 0 to 1. The divisors are floating point
		// because integer division would turn nearly every input into 0. Nothing is limited to the
		// range here.
		setFloat (filter.get (), "hueOffset", hueDegrees / 360.0 + 0.5);
		setFloat (filter.get (), "saturationShift", saturation / 200.0 + 0.5);
		setFloat (filter.get (), "luminanceShift", luminance / 200.0 + 0.5);
	}
	return filterInPlace (filter.get ());
}

UBitmap* UBitmap::desaturated (float grayFactor, float alphaFactor)
{
	return filteredCopy (desaturateFilter (grayFactor, alphaFactor).get ());
}

bool UBitmap::desaturate (float grayFactor, float alphaFactor)
{
	return filterInPlace (desaturateFilter (grayFactor, alphaFactor).get ());
}

bool UBitmap::tint (const UColor& color, float factor)
{
	auto filter = makeFilter ("Tint");
	if (filter)
	{
		// Widened to 64 bits as an unsigned value, so an opaque colour such as 0xFF102030 stays
		// positive.
		filter->setParameter ("color", FVariant (int64 (color.getARGB ())));
		setFloat (filter.get (), "factor", factor);
	}
	return filterInPlace (filter.get ());
}

bool UBitmap::tintPercent (const UColor& color, int32 percent)
{
	// Values above 100 wrap round instead of being limited: 100 gives 1.0, 101 gives 0 and 150
	// gives 0.49. A negative percentage keeps its sign.
	return tint (color, float ((percent % 101) / 100.0));
}

UBitmap* UBitmap::scaledByFilter (int32 width, int32 height)
{
	auto filter = makeFilter ("PNMScale");
	if (filter)
	{
		// This reference ends with the block, before filteredCopy asks for the output, so the
		// filter can't count on it later.
		auto wanted = IPtr<Graphics::Vector>::adopt (new Graphics::Vector (width, height));
		filter->setParameter ("destinationSize",
		                      FVariant (static_cast<Graphics::IVector*> (wanted.get ()), false));
	}
	return filteredCopy (filter.get ());
}

//--- Image files -------------------------------------------------------------

namespace
{

// Holds one reference to the list once getImageCodecs has succeeded, and null before that and
// after releaseImageCodecs.
IList* codecList = nullptr;

String bitmapFilterTextOf (const char16* text)
{
	String s;
	s.assign (text ? text : u"");
	return s;
}

/** The codec's identifier as the file type carries it: a MIME type (it has a
 * slash) or a type identifier. */
void setIdentifier (FFileType& type, const char16* identifier)
{
	// A codec without an identifier leaves the type as it was, and hasIdentifier then tells such
	// types apart.
	String text = bitmapFilterTextOf (identifier);
	if (text.isEmpty ())
		return;
	if (text.findChar (0, char16 (u'/')) >= 0)
		type.setMimeType (identifier);
	else
		type.setTypeIdentifier (identifier);
}

// Describes the codec under one of its extensions. The description and identifier are the same for
// each index; just the extension differs.
FFileType typeOf (Graphics::IBitmapCodec* codec, int32 extensionIndex)
{
	const char16* extension = codec->getFileExtension (extensionIndex);
	FFileType type (codec->getDescription (), nullptr, extension, extension);
	setIdentifier (type, codec->getTypeIdentifier ());
	return type;
}

// Returns a borrowed pointer, valid only while the list holds the codec; callers mustn't release
// it. An entry that isn't a codec gives null, and the loops below skip it.
Graphics::IBitmapCodec* codecAt (IList* list, int32 index)
{
	FUnknown* entry = list->getAt (index);
	void* face = nullptr;
	if (!entry || entry->queryInterface (Graphics::IBitmapCodec::iid, &face) != kResultOk)
		return nullptr;
	auto* codec = static_cast<Graphics::IBitmapCodec*> (face);
	codec->release (); // the list keeps it
	return codec;
}

bool hasIdentifier (const FFileType& type)
{
	return !type.getMimeType ().isEmpty () || !type.getTypeIdentifier ().isEmpty ();
}

// Does no harm if the list was never built or has been released already, since releaseImageCodecs
// checks for null.
ONE_TIME_SHUTDOWN (releaseCodecList, "UBitmap", 50)
{
	UImageFiles::releaseImageCodecs ();
	return true;
}

// Only the first codec matching the type is asked. If it can't encode, the answer is null and no
// later codec is tried.
Graphics::IBitmapCodec* writerFor (const FFileType& type)
{
	Graphics::IBitmapCodec* codec = UImageFiles::findImageCodec (type);
	return codec && codec->canEncode () ? codec : nullptr;
}

bool encode (Graphics::IBitmapCodec* codec, Graphics::IBitmap* bitmap, FUnknown* options, FStream& stream)
{
	auto encoder = IPtr<Graphics::IBitmapEncoder>::adopt (codec->createEncoder ());
	if (!encoder || encoder->addBitmap (bitmap, options) != kResultOk)
		return false;
	return encoder->writeToStream (static_cast<IBStream*> (&stream)) == kResultOk;
}

} // namespace

namespace UImageFiles
{

// The list is built on first use and lent to the caller. Failures aren't remembered, so a later
// call tries again, for example once a graphics factory exists.
IList* getImageCodecs ()
{
	if (codecList)
		return codecList;
	Graphics::IBitmapFactory* factory = UBitmap::getBitmapFactory ();
	ClassFactory* classes = ClassFactory::instance ();
	if (!factory || !classes)
		return nullptr;
	auto* list = static_cast<IList*> (classes->createInstance (IList::iid));
	if (!list)
		return nullptr;
	if (factory->collectCodecs (list) != kResultOk)
	{
		// A list that couldn't be filled is dropped here, so the cache never holds one whose
		// collection failed.
		list->release ();
		return nullptr;
	}
	codecList = list;
	return codecList;
}

void releaseImageCodecs ()
{
	if (codecList)
		std::exchange (codecList, nullptr)->release ();
}

Graphics::IBitmapCodec* findImageCodec (const FFileType& type)
{
	IList* list = getImageCodecs ();
	for (int32 i = 0; list && i < list->getCount (); i++)
	{
		Graphics::IBitmapCodec* codec = codecAt (list, i);
		if (!codec)
			continue;
		for (int32 e = 0; e < codec->countFileExtensions (); e++)
		{
			FFileType candidate = typeOf (codec, e);
			if (candidate.matches (type))
				return codec;
			// A codec's candidates all carry one identifier. If both sides have one and the first
			// candidate fails, the other extensions are passed over and the next codec is tried.
			// If either side has none, each extension gets its turn.
			if (e == 0 && hasIdentifier (candidate) && hasIdentifier (type))
				break;
		}
	}
	return nullptr;
}

void collectImageFileTypes (CmContainer& types, bool writable)
{
	// The container deletes the types allocated below, so the caller has nothing to free but the
	// container.
	types.ownership = CmContainer::kOwns;
	IList* list = getImageCodecs ();
	for (int32 i = 0; list && i < list->getCount (); i++)
	{
		Graphics::IBitmapCodec* codec = codecAt (list, i);
		if (!codec || !(writable ? codec->canEncode () : codec->canDecode ()))
			continue;
		int32 count = codec->countFileExtensions ();
		// Without an identifier to join them, extensions become separate entries: two extensions
		// give two types. A codec with an identifier gives a single type under its first
		// extension, or with no extension if it has none.
		if (bitmapFilterTextOf (codec->getTypeIdentifier ()).isEmpty ())
		{
			for (int32 e = 0; e < count; e++)
				types.add (new FFileType (typeOf (codec, e)));
			continue;
		}
		auto* type = new FFileType (codec->getDescription (), nullptr, nullptr, nullptr);
		if (count > 0)
			type->assign (typeOf (codec, 0));
		else
			setIdentifier (*type, codec->getTypeIdentifier ());
		types.add (type);
	}
}

bool canSaveImageFile (const FPath& path)
{
	// Answers just for the type; the write itself can still fail.
	return writerFor (const_cast<FPath&> (path).getFileType ()) != nullptr;
}

FNPath* chooseImageFileToOpen ()
{
	CmArray types;
	collectImageFileTypes (types, false);
	return runFileSelector (nullptr, &types, 0, nullptr, nullptr, nullptr);
}

FNPath* chooseImageFileToSave (FPath* start)
{
	CmArray types;
	// Only types with an encoder are offered, as saveToFile would refuse the rest.
	collectImageFileTypes (types, true);
	return runFileSelector (nullptr, &types, 0, FCast<FNPath> (start), nullptr, nullptr);
}

} // namespace UImageFiles

bool UBitmap::saveToFile (const FPath& path, FUnknown* options)
{
	const auto* native = FCast<FNPath> (&path);
	// Needs pixels, a native path and a codec that can write the path's type. Everything is
	// settled before the file is touched.
	Graphics::IBitmapCodec* codec = platformBitmap && native ? writerFor (const_cast<FPath&> (path).getFileType ()) : nullptr;
	if (!codec)
		return false;
	char8 nativeText[FNPath::kNativePathSize] = {};
	if (!native->getNativePath (nativeText))
		return false;
	// Encoded in memory first, then written to a temporary file renamed over
	// the path: a failure leaves whatever was there, never a partial image.
	FMemoryStream encoded;
	if (!encode (codec, platformBitmap, options, encoded))
		return false;
	return SysSafeFile::replaceContents (nativeText, encoded.getData (), encoded.getSize (), 0644) == 0;
}

// The stream's file type picks the codec, so it must be set beforehand. Encoding goes straight
// into the stream without the buffer saveToFile uses, so a failure may leave some bytes behind.
bool UBitmap::saveToStream (FStream& stream, FUnknown* options)
{
	Graphics::IBitmapCodec* codec = platformBitmap ? writerFor (stream.getFileType ()) : nullptr;
	return codec && encode (codec, platformBitmap, options, stream);
}
