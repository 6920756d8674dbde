/*
 * Tests the colour rules through transform directly, then the memo through getColor with a rule
 * that counts its runs, and last the variant whose offsets follow a value object. Expected colours
 * are mostly given as packed words, so they pin the limits as well as the formulas.
 */
#include "ui/graphics/ucolorcache.h"

#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/graphics/ucolor.h"
#include "values/uintvalue.h"

#include <gtest/gtest.h>

namespace
{

/** Counts how often its rule runs. */
struct CountingCache : UColorCacheBase
{
	int32 runs = 0;
	void transform (UColor& color) override
	{
		runs++;
		// Flips the colour bits and sets alpha to 0x80: 0xFF123456 becomes 0x80EDCBA9.
		color.setARGB (0x80000000u | ((color.getARGB () & 0xFFFFFF) ^ 0xFFFFFF));
	}
};

int32 lightnessOf (const UColor& c)
{
	int h, s, l;
	c.getHueSatLum (h, s, l);
	return l;
}

int32 saturationOf (const UColor& c)
{
	int h, s, l;
	c.getHueSatLum (h, s, l);
	return s;
}

} // namespace

TEST (ColorCache, RulesLimitTheirResults)
{
	struct Case
	{
		const char* name;
		UColorCacheBase* cache;
		uint32 input;
		int32 lightness;  // -1: not checked
		int32 saturation; // -1: not checked
	};
	UColorCacheInvertLum invert;
	UColorCacheFixedSL fixedL (-1, 100);
	UColorCacheOffsetSL offset (0, 300);
	// Black gives 256 - 0, limited to 250, and white 256 - 255 = 1, raised to 5. The third row
	// keeps red's saturation of 255, which is still limited to 250.
	const Case cases[] = {
	    {"invert black", &invert, 0xFF000000u, 250, -1},
	    {"invert white", &invert, 0xFFFFFFFFu, 5, -1},
	    {"fixed lightness", &fixedL, 0xFFFF0000u, 100, 250},
	    {"offset beyond", &offset, 0xFF808080u, 250, -1},
	};
	for (const Case& c : cases)
	{
		UColor color (c.input);
		c.cache->transform (color);
		if (c.lightness >= 0)
		{
			// One step of tolerance, because the lightness is measured again from the channels
			// written back.
			EXPECT_NEAR (lightnessOf (color), c.lightness, 1) << c.name;
		}
		if (c.saturation >= 0)
		{
			EXPECT_NEAR (saturationOf (color), c.saturation, 3) << c.name; // through 8-bit channels
		}
		EXPECT_EQ (color.alpha, UColor (c.input).alpha) << c.name;
	}

	// Scale 1.0 still limits: full saturation to 250, black's value to 5.
	UColorCacheScaleSV scale (1.0f, 1.0f);
	UColor red (0xFFFF0000u);
	scale.transform (red);
	// The weaker channels come from 250 * 5 / 255 = 4.9, expected as 4.
	EXPECT_EQ (red.getARGB (), 0xFFFA0404u); // value 250, saturation 250
	UColor black (0xFF000000u);
	scale.transform (black);
	// Saturation and value both rise from 0 to 5, and hue 0 makes red the strongest channel.
	EXPECT_EQ (black.getARGB (), 0xFF050404u);
	UColorCacheFixedSV fixedV (-1, 128);
	UColor blue (0xFF0000FFu);
	fixedV.transform (blue);
	EXPECT_EQ (blue.getARGB (), 0xFF020480u);
}

TEST (ColorCache, RememberEachColourOnceUntilEmptied)
{
	CountingCache cache;
	UColor a (0xFF123456u), b (0xFF123456u);
	cache.getColor (a);
	cache.getColor (b);
	// The second call finds the first one's entry, so the rule ran once.
	EXPECT_EQ (cache.runs, 1);
	EXPECT_EQ (a, b);
	EXPECT_TRUE (cache.contains (0xFF123456u));
	UColorCacheBase::clearAll ();
	EXPECT_EQ (cache.count (), 0);
	UColor c (0xFF123456u);
	cache.getColor (c);
	EXPECT_EQ (cache.runs, 2);
	// Compared relative to this number, since cache and possibly others are already registered.
	const int32 caches = UColorCacheBase::countCaches ();
	{
		UColorCacheInvertLum another;
		EXPECT_EQ (UColorCacheBase::countCaches (), caches + 1);
	}
	EXPECT_EQ (UColorCacheBase::countCaches (), caches);
}

TEST (ColorCache, DependentOffsetsFollowTheirValues)
{
	IPtr<UIntValue> saturation = adoptPtr (new UIntValue (-100, 100));
	saturation->setValue (20);
	{
		IPtr<UColorCacheDependentOffsetSL> cache =
		    adoptPtr (new UColorCacheDependentOffsetSL (saturation.get (), nullptr, UColorCacheDependentOffsetSL::kNegateSaturation));
		EXPECT_EQ (cache->getSaturationOffset (), -20);
		EXPECT_EQ (cache->getLuminanceOffset (), 0);
		UColor color (0xFF336699u);
		cache->getColor (color);
		EXPECT_EQ (cache->count (), 1);
		saturation->setValue (30);
		// Has pending change messages delivered before the offset and the emptied memo are
		// checked.
		UpdateHandler::instance ()->flushDeferred (nullptr);
		EXPECT_EQ (cache->getSaturationOffset (), -30);
		EXPECT_EQ (cache->count (), 0);
	}
	// The cache let its source go.
	saturation->setValue (40);
	// The cache is destroyed by now, so this change must not reach it; its destructor has to have
	// removed it from the value's dependents.
	UpdateHandler::instance ()->flushDeferred (nullptr);
}
