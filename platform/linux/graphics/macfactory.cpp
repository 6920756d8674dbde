/*
 * Makes the back end's objects and settles who owns them. The three parts behind the factory's
 * getters are lent: the factory keeps one reference to each until its destructor. What the create
 * and load calls return belongs to the caller. Both loads read through decodeImage, turn the
 * surface into a bitmap with bitmapFromDecoded and leave their reason in a string kept for each
 * thread. Devices are built in two steps, construction and initialize; one that fails the second
 * step is released and answered as null.
 */
#include "macfactory.h"

#include "bitmapcodec.h"
#include "bitmapfilter.h"
#include "core/ihostservices.h"
#include "core/textcodec.h"
#include "coretextfont.h"
#include "pixbufimage.h"
#include "qbitmap.h"
#include "qdrawdevice.h"
#include "quartzgraphicspath.h"
#include "storage/fpath.h"
#include "storage/ibstream.h"

#include <cairo.h>
#include <cstdio>
#include <cstring>

namespace Graphics
{

// The match is exact and case counts; null is caught first because strcmp cannot take it.
IFactory* createPlatformGraphicsFactory (const char* name)
{
	if (!name || std::strcmp (name, "default") != 0)
		return nullptr;
	return new MacFactory;
}

namespace
{

// One string for each thread, so a load elsewhere cannot overwrite the reason this thread is about
// to read. The next load on the same thread replaces it.
std::string& lastLoadError ()
{
	static thread_local std::string error;
	return error;
}

// Takes over the caller's reference to the surface, which must not be used afterwards. Null passes
// through, so a failed decode becomes a failed load.
IBitmap* bitmapFromDecoded (cairo_surface_t* image)
{
	if (!image)
		return nullptr;
	QBitmap* bitmap = QBitmap::createBitmapFromImage (image);
	cairo_surface_destroy (image);
	return bitmap;
}

} // namespace

//------------------------------------------------------------------------
// BitmapFactory

tresult BitmapFactory::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IBitmapFactory> (this, _iid, obj) || answerInterface<IQuartzBitmapFactory> (this, _iid, obj) ||
	    answerInterface<IMacOSXBitmapFactory> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

const std::string& BitmapFactory::getLastLoadError ()
{
	return lastLoadError ();
}

IBitmap* BitmapFactory::loadFromFile (IPath* path)
{
	void* face = nullptr;
	if (!path || path->queryInterface (IPath2::iid, &face) != kResultOk)
	{
		lastLoadError () = "There is no path.";
		return nullptr;
	}
	char16 text[IPath2::kPathBufferSize] = {};
	tresult got = static_cast<IPath2*> (face)->getFullPathText (text);
	// Given back before the result is looked at, so both ways on leave the count balanced.
	static_cast<IPath2*> (face)->release ();
	if (got != kResultOk)
	{
		lastLoadError () = "The path has no text.";
		return nullptr;
	}
	// Native paths are UTF-8; the system code page only for text UTF-8 cannot take.
	char8 native[IPath2::kPathBufferSize * 4] = {};
	// UTF-8 needs at most three bytes for a 16-bit unit (the euro sign takes three), so four for
	// each leave room. When both conversions give 0 the buffer is emptied, and the load ends as a
	// file that cannot be opened.
	if (wideToMultiByte (native, text, sizeof (native), kCodePageUTF8) == 0 &&
	    wideToMultiByte (native, text, sizeof (native), kCodePageDefault) == 0)
		native[0] = 0;
	FILE* file = native[0] ? std::fopen (native, "rb") : nullptr;
	if (!file)
	{
		lastLoadError () = std::string ("The file cannot be opened: ") + native;
		return nullptr;
	}
	std::string error;
	// The reader holds the bare file pointer, so the file stays open until decodeImage has
	// returned. At the end of the file fread gives 0.
	cairo_surface_t* image = decodeImage ([file] (uint8* buffer, int32 count)
	                                      { return static_cast<int32> (std::fread (buffer, 1, size_t (count), file)); },
	                                      error);
	std::fclose (file);
	// Stored after a success too, so the text of an earlier failure does not outlive this load.
	lastLoadError () = error;
	return bitmapFromDecoded (image);
}

IBitmap* BitmapFactory::loadFromStream (IBStream* stream)
{
	if (!stream)
	{
		lastLoadError () = "There is no stream.";
		return nullptr;
	}
	std::string error;
	cairo_surface_t* image = decodeImage (
	    [stream] (uint8* buffer, int32 count)
	    {
		    // Starts at 0, so a read that fails without setting it counts as no bytes.
		    int32 read = 0;
		    stream->read (buffer, count, &read); // a short read still hands over what came
		    return read;
	    },
	    error);
	lastLoadError () = error;
	return bitmapFromDecoded (image);
}

IBitmap* BitmapFactory::createBitmap (const SizeD& size)
{
	return QBitmap::createBitmapOfSize (size.width, size.height);
}

tresult BitmapFactory::collectCodecs (IList* list)
{
	// With a null list the call only answers whether the codecs could be collected.
	std::vector<IPtr<QuartzBitmapCodec>> codecs;
	if (!QuartzBitmapCodec::collect (codecs))
		return kResultFalse;
	if (list)
		for (auto& codec : codecs)
			list->add (static_cast<IBitmapCodec*> (codec.get ()));
	return kResultOk;
}

IBitmap* BitmapFactory::createFromImage (cairo_surface_t* image)
{
	// Unlike bitmapFromDecoded, this leaves the caller's reference to the surface alone.
	return QBitmap::createBitmapFromImage (image);
}

IBitmap* BitmapFactory::createFromNSImage (GdkPixbuf* image)
{
	return bitmapFromDecoded (surfaceFromPixbuf (image));
}

IBitmap* BitmapFactory::createFromIcon (IIconSource* icon)
{
	return MacOSXIcon::createIconBitmap (icon);
}

//------------------------------------------------------------------------
// MacFactory

MacFactory::~MacFactory ()
{
	// A part nobody asked for is still null. The filter factory was built with a pointer to this
	// factory, so it goes while the other parts still stand.
	if (filterFactory)
		filterFactory->release ();
	if (bitmapFactory)
		bitmapFactory->release ();
	if (fontCollection)
		fontCollection->release ();
}

tresult MacFactory::queryInterface (const TUID _iid, void** obj)
{
	if (answerInterface<IFactory> (this, _iid, obj) || answerInterface<IQuartzFactory> (this, _iid, obj) ||
	    answerInterface<IMacOSXFactory> (this, _iid, obj))
		return kResultOk;
	return FObject::queryInterface (_iid, obj);
}

IBitmapFactory* MacFactory::getBitmapFactory ()
{
	if (!bitmapFactory)
		bitmapFactory = new BitmapFactory;
	return bitmapFactory;
}

IBitmapFilterFactory* MacFactory::getBitmapFilterFactory ()
{
	if (!filterFactory)
		filterFactory = new BitmapFilterFactory (static_cast<IFactory*> (this));
	return filterFactory;
}

IFontCollection* MacFactory::getFontCollection ()
{
	if (!fontCollection)
		fontCollection = new CoreTextFontCollection;
	return fontCollection;
}

IGraphicsPath* MacFactory::createGraphicsPath ()
{
	return new QuartzGraphicsPath;
}

IDrawDevice* MacFactory::createOffscreenDevice (FUnknown* bitmap)
{
	void* face = nullptr;
	if (!bitmap || bitmap->queryInterface (IQuartzBitmap::iid, &face) != kResultOk)
		return nullptr;
	auto* quartzBitmap = static_cast<IQuartzBitmap*> (face);
	auto* device = new QuartzOffscreenDrawDevice (quartzBitmap);
	// The query's reference covers the device's construction and is dropped before initialize, so
	// success and failure leave it balanced alike.
	quartzBitmap->release ();
	if (!device->initialize ())
	{
		device->release ();
		return nullptr;
	}
	return device;
}

IDrawDevice* MacFactory::createDeviceForContext (cairo_t* context)
{
	if (!context)
		return nullptr;
	auto* device = new QDrawDevice (context);
	if (!device->initialize ())
	{
		device->release ();
		return nullptr;
	}
	return device;
}

const ColorSpace* MacFactory::getColorSpace ()
{
	// One object for the whole process: callers may compare it by address and must not free it.
	static const ColorSpace kDeviceRGB{"sRGB"};
	return &kDeviceRGB;
}

IDrawDevice* MacFactory::createDeviceForView (IDrawableView* view)
{
	auto* device = new QuartzNSViewDrawDevice (view);
	if (!device->initialize ())
	{
		device->release (); // unlocks nothing: the view was not locked
		return nullptr;
	}
	return device;
}

} // namespace Graphics
