/*
 * Gives components a bitmap to draw into, made here or handed in. Both ways end in takeBitmap,
 * which keeps a reference and makes an offscreen device the port of the inherited drawing context.
 * getBitmap then goes through that device to find the bitmap it returns.
 */
#include "ui/graphics/uoffscreencontext.h"

#include "core/classfactory.h"
#include "ui/graphics/ubitmap.h"

DEFINE_ABSTRACT_FCLASS (UOffscreenContext, &UDrawContext::metaClass, 1);

namespace {

FUnknown* createOffscreenContext ()
{
	// The class has two FUnknown bases, so the cast picks the face that callers cast back to.
	return static_cast<IOffscreenContext*> (new UOffscreenContext);
}

MetaClass offscreenContextRecord (nullptr, createOffscreenContext, IOffscreenContext::iid.toTUID (), nullptr, 0);

} // namespace

UOffscreenContext::UOffscreenContext () = default;

UOffscreenContext::~UOffscreenContext ()
{
	bitmap = nullptr;
}

UOffscreen* UOffscreenContext::getDevice () const
{
	return port ? FCast<UOffscreen> (port.get ()) : nullptr;
}

tresult UOffscreenContext::queryInterface (const TUID _iid, void** obj)
{
	if (IOffscreenContext::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IOffscreenContext*> (this);
		return kResultOk;
	}
	return UDrawContext::queryInterface (_iid, obj);
}

tresult UOffscreenContext::takeBitmap (UBitmap* newBitmap)
{
	bitmap = IPtr<UBitmap>::share (newBitmap);
	auto device = IPtr<UOffscreen>::adopt (new UOffscreen (newBitmap));
	// Clients draw anywhere in the bitmap.
	device->setClipRect (URect (0, 0, newBitmap->getWidth (), newBitmap->getHeight ()));
	return setPort (device.get ());
}

tresult UOffscreenContext::createBitmap (int32 width, int32 height)
{
	if (bitmap || width <= 0 || height <= 0)
		return kResultFalse;
	auto created = IPtr<UBitmap>::adopt (new UBitmap (UPoint (width, height), 1));
	return takeBitmap (created.get ());
}

tresult UOffscreenContext::attachBitmap (FUnknown* object)
{
	if (bitmap || !object)
		return kResultFalse;
	FObject* face = nullptr;
	if (object->queryInterface (FObject::iid.toTUID (), (void**)&face) != kResultOk || !face)
		return kResultFalse;
	// Releases the reference from queryInterface on every way out; takeBitmap has taken its own by
	// then.
	auto held = IPtr<FObject>::adopt (face);
	auto* given = FCast<UBitmap> (face);
	return given ? takeBitmap (given) : kResultFalse;
}

void UOffscreenContext::applyMinimumAlpha (UBitmap& target, int32 minimumAlpha)
{
	if (minimumAlpha <= 0 || minimumAlpha >= 255 || !target.getPlatformBitmap ())
		return;
	// With straight alpha the colour bytes do not depend on the alpha, so raising it leaves them
	// alone. A minimum of 128 turns 0, 100, 200 into 128, 128, 200.
	UBitmapAccess access (target.getPlatformBitmap (), Graphics::kWriteStraight);
	const uint8 minimum = (uint8)minimumAlpha;
	for (int32 y = 0; y < access.getHeight (); y++)
	{
		uint8* pixel = access.getRow (y);
		for (int32 x = 0; x < access.getWidth (); x++, pixel += 4)
			if (pixel[access.alphaIndex] < minimum)
				pixel[access.alphaIndex] = minimum;
	}
}

tresult UOffscreenContext::getBitmap (FUnknown** out, int32 minimumAlpha)
{
	UOffscreen* device = getDevice ();
	UBitmap* own = device ? device->getBitmap () : nullptr;
	if (!own || !out)
		return kResultFalse;
	// Changes the context's own pixels for good: a later call with a lower minimum does not bring
	// the old alphas back.
	applyMinimumAlpha (*own, minimumAlpha);
	*out = static_cast<FObject*> (own);
	return kResultOk;
}
