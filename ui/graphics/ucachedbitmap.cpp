/*
 * Turns a source bitmap plus parameters into a derived bitmap that is looked up in the pool before
 * it is made. Each free getter builds a key text and a callback, and derive runs the callback only
 * when the pool has no bitmap under that key. UCachedBitmap stores the parameters and picks the
 * getter by kind; the pointer classes on top of it also keep the reference they received. Anything
 * that changes the pixels has to be part of the key, or two different results would share one
 * entry.
 */
#include "ui/graphics/ucachedbitmap.h"

#include "core/iptr.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/ubitmapcache.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/udrawport.h"
#include "ui/views/uview.h"

#include <cstdarg>
#include <cstdio>
#include <functional>

namespace {

/** The pool's bitmap of the key, else the made one once the pool takes it;
 * a reference for the caller either way (null when it cannot be had). */
UBitmap* derive (UBitmap* source, const std::string& key, const std::function<UBitmap* ()>& make)
{
	// The callbacks use the source without a check of their own, so this test has to come before
	// make is called.
	if (!source)
		return nullptr;
	UBitmap* result = findProcessedBitmap (source, key.c_str ());
	if (!result)
	{
		// Owns the new bitmap until the end of this block, so it is released if the pool refuses
		// it. After a successful add the pool's own reference has to keep it alive, since made
		// lets go before the addRef below.
		IPtr<UBitmap> made = IPtr<UBitmap>::adopt (make ());
		if (!made || !addProcessedBitmap (source, key.c_str (), made.get ()))
			return nullptr;
		result = made.get ();
	}
	result->addRef ();
	return result;
}

/** A copy of the whole source changed in place; null when the change fails. */
UBitmap* changedCopy (UBitmap* source, const std::function<bool (UBitmap&)>& change)
{
	if (!source->isValid ())
		return nullptr;
	// Works on a copy because the source is shared and has to keep its pixels for other
	// derivations. If the change fails, the smart pointer frees the copy; detach hands its
	// reference to the caller.
	IPtr<UBitmap> copy = IPtr<UBitmap>::adopt (new UBitmap (*source));
	return copy->isValid () && change (*copy) ? copy.detach () : nullptr;
}

std::string formatted (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
std::string formatted (const char* format, ...)
{
	// Longer text would be cut off. The longest integer key is the woven one: 6 characters of
	// prefix, seven numbers of up to 11 characters and 6 dashes make 89.
	char text[160];
	va_list args;
	va_start (args, format);
	std::vsnprintf (text, sizeof text, format, args);
	va_end (args);
	return text;
}

} // namespace

std::string keyNumber (double value)
{
	std::string text = formatted ("%lf", value);
	const size_t point = text.find ('.');
	// Infinity and not-a-number print without a point and are returned unchanged.
	if (point == std::string::npos)
		return text;
	size_t end = text.find_last_not_of ('0');
	// For 1.0 the text is "1.000000" and the last character that is not a zero is the point
	// itself, so end moves on by one and "1.0" remains. For 0.5 the search stops at the 5 and
	// gives "0.5".
	if (end == point)
		end++; // one digit stays after the point
	text.erase (end + 1);
	return text;
}

std::string scaledBitmapKey (int32 width, int32 height, int32 scaleMode)
{
	return formatted ("scale-%d-%d-%d", width, height, scaleMode);
}

std::string wovenBitmapKey (int32 width, int32 height, int32 fillMode, const URect& m)
{
	return formatted ("weave-%d-%d-%d-%d-%d-%d-%d", width, height, fillMode, m.left, m.top, m.right, m.bottom);
}

std::string desaturatedBitmapKey (float grayFactor, float alphaFactor)
{
	return "desat-" + keyNumber (grayFactor) + "-" + keyNumber (alphaFactor);
}

std::string coloredBitmapKey (const UColor& color, int32 mode)
{
	// The cast makes the argument match %lu whatever the width of the packed colour type. Opaque
	// black, 0xFF000000, in mode 1 gives "color-4278190080-1".
	return formatted ("color-%lu-%d", (unsigned long)color.getARGB (), mode);
}

std::string tintedBitmapKey (const UColor& color, float amount)
{
	return formatted ("tint-%lu-", (unsigned long)color.getARGB ()) + keyNumber (amount);
}

std::string adjustedBitmapKey (int32 hue, int32 saturation, int32 luminance)
{
	return formatted ("adjust-%d-%d-%d", hue, saturation, luminance);
}

void renderBitmapByMode (UBitmap* source, UBitmap* target, int32 fillMode, const URect& margins)
{
	if (!source || !target || !target->isValid ())
		return;
	const URect whole (0, 0, target->getWidth (), target->getHeight ());
	// Drawing goes through a temporary view whose draw device is an offscreen wrapped around the
	// target, so the same routine that draws into views can fill a bitmap.
	IPtr<UOffscreen> offscreen = IPtr<UOffscreen>::adopt (new UOffscreen (target));
	IPtr<UView> canvas = IPtr<UView>::adopt (new UView (whole));
	canvas->setDrawDevice (offscreen.get ());
	{
		UDrawPort port (canvas.get ());
		drawBitmapByMode (port, source, fillMode, whole, whole, margins);
	}
	canvas->setDrawDevice (nullptr);
}

UBitmap* getScaledBitmap (UBitmap* source, int32 width, int32 height, int32 scaleMode)
{
	return derive (source, scaledBitmapKey (width, height, scaleMode), [=] () -> UBitmap* {
		const int32 size[2] = {width, height};
		return source->createScaled (size, scaleMode);
	});
}

UBitmap* getWovenBitmap (UBitmap* source, int32 width, int32 height, int32 fillMode, const URect& margins)
{
	return derive (source, wovenBitmapKey (width, height, fillMode, margins), [=] () -> UBitmap* {
		// Starts as a new bitmap of the requested size. The rendering step reports no result, so
		// only a failed allocation makes this callback answer null.
		IPtr<UBitmap> woven = IPtr<UBitmap>::adopt (new UBitmap (UPoint (width, height), 0));
		if (!woven->isValid ())
			return nullptr;
		renderBitmapByMode (source, woven.get (), fillMode, margins);
		return woven.detach ();
	});
}

UBitmap* getDesaturatedBitmap (UBitmap* source, float grayFactor, float alphaFactor)
{
	return derive (source, desaturatedBitmapKey (grayFactor, alphaFactor),
	               [=] { return changedCopy (source, [=] (UBitmap& b) { return b.desaturate (grayFactor, alphaFactor); }); });
}

UBitmap* getColoredBitmap (UBitmap* source, const UColor& color, int32 mode)
{
	return derive (source, coloredBitmapKey (color, mode),
	               [=] { return changedCopy (source, [=] (UBitmap& b) { return b.colorize (color, mode); }); });
}

UBitmap* getTintedBitmap (UBitmap* source, const UColor& color, float amount)
{
	return derive (source, tintedBitmapKey (color, amount),
	               [=] { return changedCopy (source, [=] (UBitmap& b) { return b.tint (color, amount); }); });
}

UBitmap* getAdjustedBitmap (UBitmap* source, int32 hue, int32 saturation, int32 luminance)
{
	return derive (source, adjustedBitmapKey (hue, saturation, luminance), [=] {
		return changedCopy (source, [=] (UBitmap& b) { return b.adjustHSL (hue, saturation, luminance); });
	});
}

//--- UCachedBitmap ---------------------------------------------------------------------

UCachedBitmap::UCachedBitmap (UBitmap* givenSource, int32 kind) : kind (kind)
{
	setSource (givenSource);
}

UCachedBitmap::~UCachedBitmap ()
{
	if (source)
		source->release ();
}

void UCachedBitmap::setSource (UBitmap* newSource)
{
	// The new source is referenced before the old one is released, so setting the same source
	// again cannot drop its last reference in between.
	if (newSource)
		newSource->addRef ();
	if (source)
		source->release ();
	source = newSource;
	// Overwrites any size set earlier, so a caller that wants another target size has to assign it
	// after this call.
	size = source ? UPoint (source->getWidth (), source->getHeight ()) : UPoint ();
}

std::string UCachedBitmap::getKey () const
{
	// Has to pass the same fields per kind as getBitmap does, otherwise the text would not name
	// the pool entry that getBitmap uses.
	switch (kind)
	{
	case kScaled: return scaledBitmapKey (size.x, size.y, scaleMode);
	case kWoven: return wovenBitmapKey (size.x, size.y, fillMode, margins);
	case kDesaturated: return desaturatedBitmapKey (desaturation[0], desaturation[1]);
	case kColored: return coloredBitmapKey (color, colorMode);
	case kTinted: return tintedBitmapKey (tintColor, tintAmount);
	case kAdjusted: return adjustedBitmapKey (hueShift, saturationShift, luminanceShift);
	default: return std::string ();
	}
}

UBitmap* UCachedBitmap::getBitmap ()
{
	switch (kind)
	{
	case kScaled: return getScaledBitmap (source, size.x, size.y, scaleMode);
	case kWoven: return getWovenBitmap (source, size.x, size.y, fillMode, margins);
	case kDesaturated: return getDesaturatedBitmap (source, desaturation[0], desaturation[1]);
	case kColored: return getColoredBitmap (source, color, colorMode);
	case kTinted: return getTintedBitmap (source, tintColor, tintAmount);
	case kAdjusted: return getAdjustedBitmap (source, hueShift, saturationShift, luminanceShift);
	default: return nullptr;
	}
}

UCachedBitmapPtr::~UCachedBitmapPtr ()
{
	// Runs before the base destructor, so the derived bitmap is given back while the source is
	// still referenced.
	reset ();
}

void UCachedBitmapPtr::reset ()
{
	releaseProcessedBitmap (held);
}

UBitmap* UCachedBitmapPtr::get ()
{
	// The new reference is taken before the old one is given back, so when both are the same pool
	// bitmap it stays in use throughout. If the derivation fails, the old bitmap is still given up
	// and held becomes null.
	UBitmap* next = getBitmap ();
	reset ();
	held = next;
	return held;
}

UBitmap* UScaledBitmapPtr::getScaled (int32 width, int32 height)
{
	// The size alone is not enough: it starts as the source's own size, so a first request for
	// exactly that size still has to derive. After a failure held is null, and the next call tries
	// again.
	if (held && size.x == width && size.y == height)
		return held;
	size = UPoint (width, height);
	return get ();
}
