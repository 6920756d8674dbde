/*
 * Builds bitmaps from sizes, files, streams or other bitmaps, edits their pixels, and draws them
 * through the back end's devices. Constructors end in setPlatformBitmap, which owns the counted
 * reference and keeps size in step with the pixels; a failed decode or creation leaves a bitmap
 * without pixels instead of raising an error. Drawing runs from draw to drawBlend, and copying
 * goes the same way with a UOffscreen opened on the receiving bitmap. Pixel edits go through a
 * scoped UBitmapAccess, which has to end before the result is drawn. The delegating class forwards
 * this work to its target, while the resource class searches a folder and then decodes like the
 * others.
 */
#include "ui/graphics/ubitmap.h"

#include "core/iptr.h"
#include "storage/fnfilesystem.h"
#include "storage/fnpath.h"
#include "storage/fstream.h"
#include "storage/furl.h"
#include "ui/app/ucontroller.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/views/uview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

DEFINE_FCLASS (UBitmap, &CmObject::metaClass, 0);
DEFINE_FCLASS (UDelegatedBitmap, &UBitmap::metaClass, 0);
DEFINE_FCLASS (UBitmapResource, &UBitmap::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UOffscreen, &UPhysicalDrawDevice::metaClass, 0);

namespace
{

using Graphics::PointD;
using Graphics::RectD;

// Borrowed pointer, null when there is no drawing factory. Callers test it and then leave the
// bitmap without pixels.
Graphics::IBitmapFactory* bitmapFactory ()
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	return factory ? factory->getBitmapFactory () : nullptr;
}

// RectD takes a position and an extent, not two corners: left 10 and right 30 become x 10 and
// width 20.
RectD toRectD (const Rect& r)
{
	return RectD {double (r.left), double (r.top), double (r.getWidth ()), double (r.getHeight ())};
}

// Pixel edits work on straight (not premultiplied) colours, converted back
// when the access ends.
constexpr int32 kEditAccess = Graphics::kWriteStraight;

} // namespace

//--- UBitmap ---------------------------------------------------------------

UBitmap::UBitmap (const UPoint& wanted, int32 options)
{
	if (wanted.x < 1 || wanted.y < 1)
		return;
	// The back end takes no options: the value is accepted and not used.
	if (Graphics::IBitmapFactory* factory = bitmapFactory ())
	{
		// The creation reference belongs to made, and setPlatformBitmap adds one of its own. When
		// made goes out of scope the count falls from 2 to 1, held by this object.
		auto made = IPtr<Graphics::IBitmap>::adopt (factory->createBitmap (Graphics::SizeD {double (wanted.x), double (wanted.y)}));
		setPlatformBitmap (made.get ());
	}
}

UBitmap::UBitmap (Graphics::IBitmap* bitmap)
{
	setPlatformBitmap (bitmap);
}

UBitmap::UBitmap (FStream* stream)
{
	Graphics::IBitmapFactory* factory = stream ? bitmapFactory () : nullptr;
	if (!factory)
		return;
	auto decoded = IPtr<Graphics::IBitmap>::adopt (factory->loadFromStream (static_cast<IBStream*> (stream)));
	setPlatformBitmap (decoded.get ());
}

// The concrete path class picks the loader, and each branch leaves decoded null on failure, so the
// single setPlatformBitmap at the end serves success and failure alike.
UBitmap::UBitmap (const FPath& source)
{
	Graphics::IBitmapFactory* factory = bitmapFactory ();
	if (!factory)
		return;
	IPtr<Graphics::IBitmap> decoded;
	if (auto* url = FCast<FUrl> (&source))
	{
		if (url->getProtocol () == "file")
		{
			auto native = IPtr<FNPath>::adopt (new FNPath);
			native->setNativePath (url->getFile ().c_str ());
			decoded = IPtr<Graphics::IBitmap>::adopt (factory->loadFromFile (static_cast<IPath2*> (native.get ())));
		}
		else
			decoded = IPtr<Graphics::IBitmap>::adopt (factory->loadFromFile (static_cast<IPath2*> (const_cast<FUrl*> (url))));
	}
	else if (FCast<FNPath> (&source))
	{
		FNFileSystem& files = FNFileSystem::instance ();
		// The stream belongs to the file system, so it goes back through closeStream instead of
		// being released here, and only after decoding has read from it.
		if (FStream* stream = files.openStream (source, kStreamRead, nullptr))
		{
			decoded = IPtr<Graphics::IBitmap>::adopt (factory->loadFromStream (static_cast<IBStream*> (stream)));
			files.closeStream (stream);
		}
	}
	else
		decoded = IPtr<Graphics::IBitmap>::adopt (
		    factory->loadFromFile (static_cast<IPath2*> (const_cast<FPath*> (&source))));
	setPlatformBitmap (decoded.get ());
}

// Copies by drawing, so the new pixels are independent of the other's. A source without pixels
// returns early and keeps the copied opacity; otherwise the opacity is drawn into the pixels and
// reset to 1.0, or later draws would apply it twice.
UBitmap::UBitmap (const UBitmap& other)
: CmObject (other), opacity (other.opacity), size (other.size), transparencyApplied (other.transparencyApplied)
{
	if (!other.platformBitmap)
		return;
	// draw is not const because the white modes edit pixels. The kNormal used below leaves the
	// source as it is.
	UBitmap* source = const_cast<UBitmap*> (&other);
	if (Graphics::IBitmapFactory* factory = bitmapFactory ())
	{
		auto made = IPtr<Graphics::IBitmap>::adopt (
		    factory->createBitmap (Graphics::SizeD {double (other.size.x), double (other.size.y)}));
		setPlatformBitmap (made.get ());
	}
	if (platformBitmap)
	{
		URect whole (0, 0, size.x, size.y);
		// The device picks up the pixels when it is built, so setPlatformBitmap has to come first.
		// During construction the virtual getPlatformBitmap resolves to UBitmap's own version,
		// which returns the member just set.
		UOffscreen device (this);
		source->draw (&device, whole, whole, kNormal);
	}
	// The other's opacity is in the copied pixels now.
	opacity = 1.0;
}

UBitmap::~UBitmap ()
{
	setPlatformBitmap (nullptr);
}

tresult UBitmap::queryInterface (const TUID _iid, void** obj)
{
	if (Graphics::IBitmap::iid.equals (_iid))
	{
		// Without pixels the request fails here and does not fall through to the base, and the out
		// pointer is cleared so that the caller holds no stale value.
		if (!platformBitmap)
		{
			*obj = nullptr;
			return kNoInterface;
		}
		return platformBitmap->queryInterface (_iid, obj);
	}
	return CmObject::queryInterface (_iid, obj);
}

void UBitmap::setPlatformBitmap (Graphics::IBitmap* bitmap)
{
	// The new reference is taken before the old one is dropped, so passing the bitmap already held
	// cannot free it in between.
	if (bitmap)
		bitmap->addRef ();
	if (Graphics::IBitmap* old = std::exchange (platformBitmap, bitmap))
		old->release ();
	// Size is reset first so that null pixels report 0 x 0. Fractional back-end sizes are cut, not
	// rounded: 10.9 gives 10.
	size = UPoint ();
	if (platformBitmap)
	{
		Graphics::SizeD s = platformBitmap->getSize ();
		size = UPoint (int32 (s.width), int32 (s.height));
	}
}

// The comparison includes alpha: for opaque white, 0xFFFFFFFF, a white pixel with alpha 254 stays.
// Matching pixels lose colour and alpha together. The flag is set even when nothing matched, so a
// later call with another colour does nothing.
void UBitmap::makeColorTransparent (const UColor& color)
{
	if (!platformBitmap || transparencyApplied)
		return;
	uint32 wanted = color.getARGB ();
	UBitmapAccess access (platformBitmap, kEditAccess);
	for (int32 y = 0; y < access.getHeight (); y++)
	{
		uint8* p = access.getRow (y);
		for (int32 x = 0; p && x < access.getWidth (); x++, p += 4)
		{
			uint32 argb = uint32 (p[access.alphaIndex]) << 24 | uint32 (p[access.redIndex]) << 16 |
			              uint32 (p[access.greenIndex]) << 8 | p[access.blueIndex];
			if (argb == wanted)
				std::memset (p, 0, 4);
		}
	}
	transparencyApplied = true;
}

bool UBitmap::copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode)
{
	UOffscreen device (this);
	device.drawBitmapRect (source, sourceRect, destinationRect, mode);
	return true;
}

// Cuts out by drawing unscaled into a new bitmap of the rectangle's size. Both rectangles passed
// to copyFrom have equal sides, so drawBlend takes its unscaled branch and does not call extract
// again. Columns or rows past the right or bottom edge of this bitmap stay transparent in the
// result.
UBitmap* UBitmap::extract (const URect& rect)
{
	if (rect.isEmpty () || !platformBitmap)
		return nullptr;
	auto* part = new UBitmap (UPoint (rect.getWidth (), rect.getHeight ()), 0);
	if (!part->isValid ())
	{
		// The object exists even when its pixels could not be made, so the reference from new has
		// to be given back before answering null.
		part->release ();
		return nullptr;
	}
	part->copyFrom (this, rect, URect (0, 0, rect.getWidth (), rect.getHeight ()), kNormal);
	return part;
}

bool UBitmap::draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode)
{
	switch (mode)
	{
		// The white modes edit the stored pixels, not a temporary copy, so later draws in kNormal
		// show the transparency too. The pixel access has ended by the time drawBlend reads the
		// bitmap.
		case kWhiteTransparent:
			makeColorTransparent (UColor (1));
			return drawBlend (device, source, destination, opacity);
		case kGreyed:
			drawGreyed (device, source, destination);
			return true;
		case kWhiteTransparentGreyed:
			makeColorTransparent (UColor (1));
			drawGreyed (device, source, destination);
			return true;
		default:
			return drawBlend (device, source, destination, opacity);
	}
}

// Works on a cut-out so that desaturating does not alter this bitmap's own pixels. The cut-out was
// drawn with this bitmap's opacity, so its own opacity is passed on, not this one's.
void UBitmap::drawGreyed (UPhysicalDrawDevice* device, const URect& source, const URect& destination)
{
	IPtr<UBitmap> part = IPtr<UBitmap>::adopt (extract (source));
	if (!part || !part->desaturate (0.5f, 0.5f))
		return;
	part->drawBlend (device, URect (0, 0, part->getWidth (), part->getHeight ()), destination, part->getOpacity ());
}

// Chooses between three ways to draw: unscaled for equal sizes, scaled directly for the whole
// bitmap, and scaled from a cut-out for a part. Opacity 0 is tested first and so succeeds even
// without a device or pixels.
bool UBitmap::drawBlend (UPhysicalDrawDevice* device, const URect& source, const URect& destination, double alpha)
{
	if (alpha == 0.0)
		return true;
	Graphics::IDrawDevice* backEnd = device ? device->getBackEnd () : nullptr;
	if (!backEnd || !platformBitmap)
		return false;
	if (source.getWidth () == destination.getWidth () && source.getHeight () == destination.getHeight ())
	{
		URect s (source);
		// The source is trimmed to the bitmap while the destination corner stays put. With a width
		// of 100, a source from 80 to 120 becomes 80 to 100, and 20 columns are drawn unstretched.
		// A source wholly past the edge is empty and counts as success.
		s.right = std::min (s.right, size.x);
		s.bottom = std::min (s.bottom, size.y);
		if (s.isEmpty ())
			return true;
		return backEnd->drawBitmap (platformBitmap, toRectD (s), PointD {double (destination.left), double (destination.top)},
		                            alpha) == kResultOk;
	}
	if (source.left == 0 && source.top == 0 && source.right == size.x && source.bottom == size.y)
		return backEnd->drawImage (platformBitmap, toRectD (destination), alpha) == kResultOk;
	// drawImage takes no source rectangle, so a part has to become a bitmap of its own before it
	// can be stretched.
	IPtr<UBitmap> part = IPtr<UBitmap>::adopt (extract (source));
	if (!part)
		return false;
	return backEnd->drawImage (part->getPlatformBitmap (), toRectD (destination), alpha) == kResultOk;
}

// This bitmap's opacity goes into the drawn pixels, and the result keeps its default opacity of
// 1.0. The caller has checked that there are pixels and that both sides are at least 1.
UBitmap* UBitmap::scaledByBackEnd (int32 width, int32 height)
{
	auto* result = new UBitmap (UPoint (width, height), 0);
	if (!result->isValid ())
	{
		result->release ();
		return nullptr;
	}
	UOffscreen device (result);
	if (Graphics::IDrawDevice* backEnd = device.getBackEnd ())
		backEnd->drawImage (platformBitmap, RectD {0, 0, double (width), double (height)}, opacity);
	return result;
}

UBitmap* UBitmap::createScaled (const int32 wanted[2], int32 quality)
{
	if (!platformBitmap || wanted[0] < 1 || wanted[1] < 1)
		return nullptr;
	if (wanted[0] == size.x && wanted[1] == size.y)
		return new UBitmap (*this);
	// One side shrinking more than twofold is enough. From 1000 x 1000 to 100 x 100, 1000 exceeds
	// 200, so a 550 x 550 step comes first; 200 to 100 is exactly twofold and goes directly. Both
	// calls below pass quality 1, so there is a single intermediate bitmap. Halfway sides cannot
	// fall below 1, since both sizes are at least 1.
	if (quality == 0 && (size.x > 2 * wanted[0] || size.y > 2 * wanted[1]))
	{
		// A halfway step first keeps the high-quality scaler's input close.
		const int32 halfway[2] = {(size.x + wanted[0]) / 2, (size.y + wanted[1]) / 2};
		IPtr<UBitmap> step = IPtr<UBitmap>::adopt (createScaled (halfway, 1));
		return step ? step->createScaled (wanted, 1) : nullptr;
	}
	if (quality == 0 || quality == 1)
		return scaledByFilter (wanted[0], wanted[1]);
	return scaledByBackEnd (wanted[0], wanted[1]);
}

// Straight access lets alpha change without touching the colours. Results are cut to whole numbers
// and held to 0 to 255: 255 x 0.5 gives 127, and 200 x 2 gives 255. Without pixels the access
// reports height 0 and the loop does not run.
void UBitmap::scaleAlpha (double factor)
{
	UBitmapAccess access (platformBitmap, kEditAccess);
	for (int32 y = 0; y < access.getHeight (); y++)
	{
		uint8* p = access.getRow (y);
		for (int32 x = 0; p && x < access.getWidth (); x++, p += 4)
		{
			double scaled = p[access.alphaIndex] * factor;
			p[access.alphaIndex] = uint8 (scaled <= 0 ? 0 : scaled >= 255 ? 255 : int32 (scaled));
		}
	}
}

void UBitmap::clear ()
{
	// Zero bytes mean the same in premultiplied and straight form, so this access avoids asking
	// for straight colours.
	UBitmapAccess access (platformBitmap, Graphics::kWritePremultiplied);
	for (int32 y = 0; y < access.getHeight (); y++)
		if (uint8* row = access.getRow (y))
			std::memset (row, 0, size_t (access.getWidth ()) * 4);
}

bool UBitmap::colorize (const UColor& color, int32 mode)
{
	if (!platformBitmap)
		return false;
	UBitmapAccess access (platformBitmap, kEditAccess);
	// Colour channels have 16 bits and pixel bytes 8, so the high byte is kept: 65535 becomes 255.
	uint8 r = uint8 (color.red >> 8), g = uint8 (color.green >> 8), b = uint8 (color.blue >> 8);
	for (int32 y = 0; y < access.getHeight (); y++)
	{
		uint8* p = access.getRow (y);
		for (int32 x = 0; p && x < access.getWidth (); x++, p += 4)
		{
			// Modes 1 and 2 leave fully transparent pixels alone, so the image keeps its shape. In
			// other modes each pixel is overwritten, alpha included.
			if ((mode == 1 || mode == 2) && p[access.alphaIndex] == 0)
				continue;
			p[access.redIndex] = r, p[access.greenIndex] = g, p[access.blueIndex] = b;
			// The colour's alpha acts as a fraction of 65535: 32768 with a pixel alpha of 200
			// gives 100.
			if (mode == 2)
				p[access.alphaIndex] = uint8 (int32 (color.alpha / 65535.0 * p[access.alphaIndex]));
			else if (mode != 1)
				p[access.alphaIndex] = uint8 (color.alpha >> 8);
		}
	}
	return true;
}

//--- UDelegatedBitmap ----------------------------------------------------------

UDelegatedBitmap::UDelegatedBitmap (UBitmap* target)
{
	setDelegate (target);
}

UDelegatedBitmap::~UDelegatedBitmap ()
{
	setDelegate (nullptr);
}

void UDelegatedBitmap::setDelegate (UBitmap* target)
{
	// Taking the new reference first keeps the target alive when it is already the delegate.
	if (target)
		target->addRef ();
	if (UBitmap* old = std::exchange (delegate, target))
		old->release ();
	// This is a snapshot: a later change to the target's opacity does not reach this copy, though
	// draw still uses the target's own value. Clearing the delegate leaves the last opacity in
	// place.
	if (delegate)
		opacity = delegate->getOpacity ();
}

// This edits the target's pixels, so whoever else shows that bitmap sees the change.
void UDelegatedBitmap::makeColorTransparent (const UColor& color)
{
	if (delegate)
		delegate->makeColorTransparent (color);
}

bool UDelegatedBitmap::copyFrom (UBitmap* source, const URect& sourceRect, const URect& destinationRect, int32 mode)
{
	return delegate && delegate->copyFrom (source, sourceRect, destinationRect, mode);
}

UBitmap* UDelegatedBitmap::extract (const URect& rect)
{
	return delegate ? delegate->extract (rect) : nullptr;
}

bool UDelegatedBitmap::draw (UPhysicalDrawDevice* device, const URect& source, const URect& destination, int16 mode)
{
	return delegate && delegate->draw (device, source, destination, mode);
}

bool UDelegatedBitmap::drawBlend (UPhysicalDrawDevice* device, const URect& source, const URect& destination,
                                  double alpha)
{
	return delegate && delegate->drawBlend (device, source, destination, alpha);
}

UBitmap* UDelegatedBitmap::createScaled (const UPoint& wanted)
{
	if (!delegate)
		return nullptr;
	const int32 pair[2] = {wanted.x, wanted.y};
	// Quality 0 asks for the filter, with a halfway step for large reductions.
	return delegate->createScaled (pair, 0);
}

//--- UBitmapResource ---------------------------------------------------------------

std::string UBitmapResource::resourceName (int32 number)
{
	char name[32];
	// Five digits is a minimum, not a limit: 42 gives bmp00042 and 123456 gives bmp123456. The
	// buffer has room for the longest 32-bit number with its sign.
	std::snprintf (name, sizeof name, "bmp%05d", int (number));
	return name;
}

// Lists the folder, sorts it, and decodes the first file whose stem matches. Each failure on the
// way returns with the object built but without pixels, so callers test isValid.
UBitmapResource::UBitmapResource (int32 resourceNumber, void* moduleHandle)
: UResource (kPicture, resourceNumber, moduleHandle)
{
	UController* controller = UController::instance ();
	Graphics::IBitmapFactory* factory = controller ? bitmapFactory () : nullptr;
	if (!factory)
		return;
	char8 folderText[FNPath::kNativePathSize] = {};
	if (!controller->getApplicationPath ().getNativePath (folderText))
		return;
	std::error_code error;
	std::filesystem::path folder = std::filesystem::path (folderText) / "Resources";
	std::vector<std::filesystem::path> files;
	// With the error code passed in, a folder that cannot be opened gives an empty listing instead
	// of an exception.
	for (const auto& entry : std::filesystem::directory_iterator (folder, error))
		if (entry.is_regular_file (error))
			files.push_back (entry.path ());
	// Directory order is unspecified, so sorting makes the choice repeatable: bmp00042.bmp is
	// taken before bmp00042.png.
	std::sort (files.begin (), files.end ());
	const std::string wanted = resourceName (resourceNumber);
	for (const auto& file : files)
		if (file.stem ().string () == wanted)
		{
			auto path = IPtr<FNPath>::adopt (new FNPath);
			path->setNativePath (file.string ().c_str ());
			FNFileSystem& files = FNFileSystem::instance ();
			if (FStream* stream = files.openStream (*path, kStreamRead, nullptr))
			{
				auto decoded = IPtr<Graphics::IBitmap>::adopt (factory->loadFromStream (static_cast<IBStream*> (stream)));
				files.closeStream (stream);
				setPlatformBitmap (decoded.get ());
			}
			// The first match ends the search even if it could not be opened or decoded; a second
			// file with the same stem is not tried.
			return;
		}
}

//--- UOffscreen --------------------------------------------------------------------

UOffscreen::UOffscreen () = default;

UOffscreen::UOffscreen (UBitmap* target, UView* forView) : bitmap (target)
{
	Graphics::IFactory* factory = getGraphicsFactory (true);
	Graphics::IBitmap* pixels = bitmap ? bitmap->getPlatformBitmap () : nullptr;
	if (factory && pixels)
	{
		auto device = IPtr<Graphics::IDrawDevice>::adopt (factory->createOffscreenDevice (pixels));
		setBackEnd (device.get ());
	}
	// Redirecting only with a back end keeps a view from drawing into a device that has nowhere to
	// put it. The view is borrowed and called again by the destructor, so it has to outlive this
	// device.
	if (forView && getBackEnd ())
	{
		view = forView;
		view->redirectDrawing (this, true);
		registered = true;
	}
}

UOffscreen::~UOffscreen ()
{
	// This runs before the base class is destroyed, so the view stops using the device while it is
	// still whole.
	if (view && registered)
		view->redirectDrawing (this, false);
}

//--- UBitmapAccess -------------------------------------------------------------------

UBitmapAccess::UBitmapAccess (Graphics::IBitmap* target, int32 accessMode) : bitmap (target)
{
	if (!bitmap)
		return;
	bitmap->addRef ();
	accessor = bitmap->createPixelAccess (accessMode);
	Graphics::SizeD s = bitmap->getSize ();
	width = int32 (s.width);
	height = int32 (s.height);
	// Channel positions come from the accessor's format, so the loops index by name and do not
	// assume a byte order.
	auto offsets = Graphics::ChannelOffsets::forFormat (accessor ? accessor->getPixelFormat () : Graphics::kPixelBGRA);
	redIndex = offsets.red, greenIndex = offsets.green, blueIndex = offsets.blue, alphaIndex = offsets.alpha;
}

UBitmapAccess::~UBitmapAccess ()
{
	// The accessor works on the bitmap's pixels, so it is released while the bitmap is still held.
	if (accessor)
		accessor->release ();
	if (bitmap)
		bitmap->release ();
}

uint8* UBitmapAccess::getRow (int32 y) const
{
	// The test for negative rows has to precede the unsigned conversion below, which would turn -1
	// into a huge row number.
	if (!accessor || y < 0 || y >= height)
		return nullptr;
	return static_cast<uint8*> (accessor->getScanline (uint32 (y)));
}
