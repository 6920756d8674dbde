/*
 * Applies colour rules and remembers their results. getColor searches the memo by packed colour
 * and calls the virtual transform only on a miss; the rules split the colour into hue, saturation
 * and lightness or value, change the parts, limit them and write them back. A cache enters the
 * shared registry in its constructor and leaves it in its destructor, which is how clearAll
 * reaches it. A rule's parameters must not change while old results remain, so the dependent
 * variant empties its memo after reading a new offset.
 */
#include "ui/graphics/ucolorcache.h"

#include "ui/graphics/ucolor.h"
#include "values/uvalue.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UColorCacheDependentOffsetSL, &CmObject::metaClass, 1);

namespace {

/** The process-wide list of caches (not owned). Main thread. */
std::vector<UColorCacheBase*>& colorCacheRegistry ()
{
	// Created on first use, inside the first cache's constructor, so it exists for static caches
	// in other translation units and is destroyed after them.
	static std::vector<UColorCacheBase*> caches;
	return caches;
}

int32 limited (int64 v)
{
	// Takes 64 bits so that a part plus a large offset cannot overflow before it is limited. 4
	// becomes 5, 128 stays, 251 becomes 250.
	return v <= 4 ? 5 : v > 250 ? 250 : int32 (v);
}

/** A source's value, negated when asked (the smallest integer saturates). */
int32 offsetOf (UValue* source, bool negate)
{
	const int64 v = source->getValue ();
	// Negation happens in 64 bits; the smallest int32 has no positive counterpart in 32 bits,
	// hence the special case.
	return int32 (negate ? (v == INT32_MIN ? INT32_MAX : -v) : v);
}

int32 limitedHue (int32 v)
{
	return v < 0 ? 0 : v > 255 ? 255 : v;
}

/** Hue, saturation and lightness on the 0..255 scale (integer parts). */
struct Hsl
{
	int32 h, s, l;
};

Hsl hslOf (const UColor& color)
{
	const double r = (color.red >> 8) / 255.0, g = (color.green >> 8) / 255.0, b = (color.blue >> 8) / 255.0;
	const double max = std::max ({r, g, b}), min = std::min ({r, g, b});
	const double l = (max + min) / 2;
	double s = 0, h = 0;
	// Greys keep hue and saturation 0. The test also keeps the divisions below away from zero: d
	// is positive, and so are both saturation divisors.
	if (max != min)
	{
		const double d = max - min;
		s = l <= 0.5 ? d / (max + min) : d / (2 - max - min);
		if (r == max)
			h = (g - b) / d;
		else if (g == max)
			h = (b - r) / d + 2;
		else
			h = (r - g) / d + 4;
		h /= 6;
		// Only the red sector can go negative. Full red with full blue gives (0 - 1) / 6, which
		// wraps to 5/6 and ends as hue 212.
		if (h < 0)
			h += 1;
	}
	return {int32 (h * 255), int32 (s * 255), int32 (l * 255)};
}

void setHsl (UColor& color, int32 hue, int32 saturation, int32 lightness)
{
	color.setHueSatLum (limitedHue (hue), saturation, lightness);
}

/** Hue (0..255 scale), saturation and value of the integer high bytes. */
struct Hsv
{
	int32 h, s, v;
};

Hsv hsvOf (const UColor& color)
{
	const int32 r = color.red >> 8, g = color.green >> 8, b = color.blue >> 8;
	const int32 v = std::max ({r, g, b});
	if (v == 0)
		return {0, 0, 0};
	const int32 d = v - std::min ({r, g, b});
	const int32 s = int32 (float (d * 255) / float (v));
	int32 h = 0;
	// With d of at least 1 and v of at most 255, s is at least 1, so s is 0 only for greys and
	// this also guards the divisions by d. Pure green gives x = 1 + 2 - 1 = 2 and hue 85.
	if (s != 0)
	{
		const float rc = float (v - r) / float (d), gc = float (v - g) / float (d), bc = float (v - b) / float (d);
		float x = r == v ? bc - gc : g == v ? rc + 2 - bc : gc + 4 - rc;
		if (x < 0)
			x += 6;
		h = int32 (x / 6 * 255);
	}
	return {h, s, v};
}

void setHsv (UColor& color, int32 h, int32 s, int32 v)
{
	// The analysis gives hues of 0..255 only.
	int r = 0, g = 0, b = 0;
	UColor::levelsFromHsv (h, s, v, r, g, b);
	// Puts the 8-bit level in the high byte and leaves the low byte 0: 0xFA becomes 0xFA00. Alpha
	// is not touched.
	auto store = [] (int32 c) { return uint16 ((c & 0xFF) << 8); };
	color.red = store (r);
	color.green = store (g);
	color.blue = store (b);
}

} // namespace

//--- The cache -------------------------------------------------------------------

UColorCacheBase::UColorCacheBase ()
{
	colorCacheRegistry ().push_back (this);
}

UColorCacheBase::~UColorCacheBase ()
{
	auto& caches = colorCacheRegistry ();
	caches.erase (std::remove (caches.begin (), caches.end (), this), caches.end ());
}

bool UColorCacheBase::contains (uint32 argb) const
{
	for (const auto& entry : entries)
		if (entry.first == argb)
			return true;
	return false;
}

void UColorCacheBase::getColor (UColor& color)
{
	// Taken before the rule runs. Colours that differ only below 8 bits per channel share this key
	// and so the first one's result.
	const uint32 key = color.getARGB ();
	for (const auto& entry : entries)
		if (entry.first == key)
		{
			color.setARGB (entry.second);
			return;
		}
	UColor result (color);
	transform (result);
	// Reached only when no entry matched, so a key occurs once. This caller gets the rule's result
	// itself; later ones get the packed word.
	entries.emplace_back (key, result.getARGB ());
	color = result;
}

void UColorCacheBase::clearAll ()
{
	for (UColorCacheBase* cache : colorCacheRegistry ())
		cache->removeAll ();
}

int32 UColorCacheBase::countCaches ()
{
	return int32 (colorCacheRegistry ().size ());
}

//--- The rules ---------------------------------------------------------------------

void UColorCacheInvertLum::transform (UColor& color)
{
	const Hsl hsl = hslOf (color);
	// Lies in 1..256 because the lightness is 0..255, so the division below never meets zero. With
	// lightness 100 and saturation 200 the result is lightness 156 and saturation 20000 / 156 =
	// 128.
	const int32 lightness = 256 - hsl.l;
	setHsl (color, hsl.h, limited (hsl.l * hsl.s / lightness), limited (lightness));
}

void UColorCacheOffsetSL::transform (UColor& color)
{
	const Hsl hsl = hslOf (color);
	setHsl (color, hsl.h, limited (int64 (hsl.s) + saturationOffset), limited (int64 (hsl.l) + luminanceOffset));
}

void UColorCacheFixedSL::transform (UColor& color)
{
	const Hsl hsl = hslOf (color);
	// A kept part is limited too: a saturation of 255 comes out as 250 even when only the
	// luminance is replaced.
	setHsl (color, hsl.h, limited (saturation >= 0 ? saturation : hsl.s), limited (luminance >= 0 ? luminance : hsl.l));
}

void UColorCacheFixedSV::transform (UColor& color)
{
	const Hsv hsv = hsvOf (color);
	setHsv (color, hsv.h, limited (saturation >= 0 ? saturation : hsv.s), limited (value >= 0 ? value : hsv.v));
}

void UColorCacheScaleSV::transform (UColor& color)
{
	const Hsv hsv = hsvOf (color);
	// Integer parts; a factor that is not a number counts as 0.
	auto scaled = [] (int32 v, float factor) {
		const float x = v * factor;
		// x == x is false only for not-a-number. The clamp comes before the cast because
		// converting a float outside the integer's range is undefined; infinity ends as 250.
		return x == x ? limited (int64 (std::clamp (x, -1e6f, 1e6f))) : limited (0);
	};
	setHsv (color, hsv.h, scaled (hsv.s, saturationFactor), scaled (hsv.v, valueFactor));
}

//--- Offsets that follow values ------------------------------------------------------

UColorCacheDependentOffsetSL::UColorCacheDependentOffsetSL (UValue* saturation, UValue* luminance, int32 flags)
: UColorCacheOffsetSL (0, 0), saturationSource (saturation), luminanceSource (luminance), flags (flags)
{
	if (saturationSource)
	{
		saturationSource->addRef ();
		saturationSource->addDependent (this);
		// Read at once, so the first look-up already uses the current value; a null source leaves
		// the offset at 0.
		saturationOffset = offsetOf (saturationSource, flags & kNegateSaturation);
	}
	if (luminanceSource)
	{
		luminanceSource->addRef ();
		luminanceSource->addDependent (this);
		luminanceOffset = offsetOf (luminanceSource, flags & kNegateLuminance);
	}
}

UColorCacheDependentOffsetSL::~UColorCacheDependentOffsetSL ()
{
	for (UValue* source : {saturationSource, luminanceSource})
		if (source)
		{
			// Deregisters first, since the release may destroy the source.
			source->removeDependent (this);
			source->release ();
		}
}

void UColorCacheDependentOffsetSL::updateFrom (CmObject* sender, int32 message)
{
	if (message != 1 || sender == nullptr)
		return;
	if (saturationSource && sender == static_cast<CmObject*> (saturationSource))
		saturationOffset = offsetOf (saturationSource, flags & kNegateSaturation);
	else if (luminanceSource && sender == static_cast<CmObject*> (luminanceSource))
		luminanceOffset = offsetOf (luminanceSource, flags & kNegateLuminance);
	else
		return;
	// Reached only when one of the two sources sent the message; the remembered results were made
	// with the old offset.
	removeAll ();
}
