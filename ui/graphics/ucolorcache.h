// Colour caches: one fixed colour rule (offset, scale or fixed saturation,
// luminance or value, inverted luminance) with a memo of its result for
// every input colour seen, keyed by the packed 0xAARRGGBB word. A colour is
// transformed once per cache; later look-ups answer the stored word (8-bit
// precision). Every cache is listed process-wide so clearAll empties them
// all when the colours feeding them change; the dependent variant empties
// itself when one of its source values changes.
//
// HSL rules work on the 8-bit scale of the colour analysis and write back
// through UColor::setHueSatLum; HSV rules work on the integer high bytes.
// Results are limited to 5..250 (4 or less gives 5, above 250 gives 250).
//
// Main thread only; nothing is locked.
#pragma once

#include "objects/cmobject.h"

#include <utility>
#include <vector>

class UColor;
class UValue;

class UColorCacheBase
{
public:
	UColorCacheBase ();
	UColorCacheBase (const UColorCacheBase&) = delete;
	UColorCacheBase& operator= (const UColorCacheBase&) = delete;
	virtual ~UColorCacheBase ();

	/** The memo's result for the colour, else the rule's (remembered). */
	void getColor (UColor& color);
	/** The rule itself, without the memo. */
	virtual void transform (UColor& color) = 0;

	/** Forgets every result. */
	void removeAll () { entries.clear (); }
	int32 count () const { return int32 (entries.size ()); }
	bool contains (uint32 argb) const;

	/** Empties every cache of the process, in the order they were made. */
	static void clearAll ();
	static int32 countCaches ();

private:
	std::vector<std::pair<uint32, uint32>> entries;
};

/** Lightness inverted, saturation rescaled (HSL). */
class UColorCacheInvertLum : public UColorCacheBase
{
public:
	void transform (UColor& color) override;
};

/** Offsets added to saturation and luminance (HSL). */
class UColorCacheOffsetSL : public UColorCacheBase
{
public:
	UColorCacheOffsetSL (int32 saturationOffset, int32 luminanceOffset)
	: saturationOffset (saturationOffset), luminanceOffset (luminanceOffset)
	{
	}
	void transform (UColor& color) override;

protected:
	int32 saturationOffset;
	int32 luminanceOffset;
};

/** Saturation and/or luminance replaced (negative: kept) (HSL). */
class UColorCacheFixedSL : public UColorCacheBase
{
public:
	UColorCacheFixedSL (int32 saturation, int32 luminance) : saturation (saturation), luminance (luminance) {}
	void transform (UColor& color) override;

private:
	int32 saturation;
	int32 luminance;
};

/** Saturation and/or value replaced (negative: kept), hue kept (HSV). */
class UColorCacheFixedSV : public UColorCacheBase
{
public:
	UColorCacheFixedSV (int32 saturation, int32 value) : saturation (saturation), value (value) {}
	void transform (UColor& color) override;

private:
	int32 saturation;
	int32 value;
};

/** Saturation and value multiplied, hue kept (HSV). */
class UColorCacheScaleSV : public UColorCacheBase
{
public:
	UColorCacheScaleSV (float saturationFactor, float valueFactor)
	: saturationFactor (saturationFactor), valueFactor (valueFactor)
	{
	}
	void transform (UColor& color) override;

private:
	float saturationFactor;
	float valueFactor;
};

/** Offsets that follow two values (either may be null): each source's value,
 * negated by flag bit 1 (saturation) or 2 (luminance); a change of a source
 * reads it again and empties the cache. Holds a reference to each source. */
class UColorCacheDependentOffsetSL : public UColorCacheOffsetSL, public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UColorCacheDependentOffsetSL, CmObject)

	enum Flags : int32
	{
		kNegateSaturation = 1,
		kNegateLuminance = 2,
	};

	UColorCacheDependentOffsetSL (UValue* saturationSource, UValue* luminanceSource, int32 flags);
	~UColorCacheDependentOffsetSL () override;

	void updateFrom (CmObject* sender, int32 message) override;
	int32 getSaturationOffset () const { return saturationOffset; }
	int32 getLuminanceOffset () const { return luminanceOffset; }

private:
	UValue* saturationSource;
	UValue* luminanceSource;
	int32 flags;
};
