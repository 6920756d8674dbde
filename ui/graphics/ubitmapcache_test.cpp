/*
 * Exercises the pool of derived bitmaps, the cache by name and the cached bitmap pointers that
 * draw on the pool. The pool is process-wide, so the tests use PoolScope to keep items of one from
 * showing up in another. Holders are added and dropped on purpose, through inner blocks, extra
 * references and nulled pointers, because purging and giving back depend on their number. Time in
 * the timer test is simulated by the headless platform.
 */
#include "ui/graphics/ubitmapcache.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/graphics/ubitmapfill.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ucachedbitmap.h"

#include <gtest/gtest.h>

using UBitmapCache::UProcessedBitmapPool;

namespace
{

/** A fresh pool for the test, released after it. */
struct PoolScope
{
	// Releasing here as well drops whatever was left in the pool earlier; the next instance (true)
	// makes an empty one.
	PoolScope () { UProcessedBitmapPool::releaseInstance (); }
	~PoolScope () { UProcessedBitmapPool::releaseInstance (); }
	UProcessedBitmapPool& pool () { return *UProcessedBitmapPool::instance (true); }
};

} // namespace

TEST (ProcessedBitmapPool, SharesOnePerSourceAndText)
{
	PoolScope scope;
	IPtr<UBitmap> a = uitest::filledBitmap (4, 4, 0xFF000000u);
	IPtr<UBitmap> b = uitest::filledBitmap (4, 4, 0xFFFFFFFFu);
	IPtr<UBitmap> c = uitest::filledBitmap (4, 4, 0xFF808080u);
	EXPECT_TRUE (addProcessedBitmap (a.get (), "scale-4-4-1", b.get ()));
	EXPECT_FALSE (addProcessedBitmap (a.get (), "scale-4-4-1", b.get ()));
	// Another result for a known pair is refused too, and the first one stays, as the next line
	// shows.
	EXPECT_FALSE (addProcessedBitmap (a.get (), "scale-4-4-1", c.get ()));
	EXPECT_EQ (findProcessedBitmap (a.get (), "scale-4-4-1"), b.get ());
	EXPECT_EQ (findProcessedBitmap (a.get (), "SCALE-4-4-1"), nullptr);
	EXPECT_EQ (findProcessedBitmap (c.get (), "scale-4-4-1"), nullptr);
	EXPECT_TRUE (addProcessedBitmap (a.get (), "color-1-1", c.get ()));
	EXPECT_EQ (scope.pool ().count (), 2);
	EXPECT_TRUE (scope.pool ().remove (a.get (), "color-1-1"));
	EXPECT_FALSE (scope.pool ().remove (a.get (), "color-1-1"));

	// The same text spreads over buckets by source.
	EXPECT_GE (UProcessedBitmapPool::bucketOf (a.get (), "x"), 0);
	// The value is used as an array index, so it must stay within 0 to 24.
	EXPECT_LT (UProcessedBitmapPool::bucketOf (a.get (), "x"), 25);

	// Held by a control: purging keeps it until the control lets go.
	UBitmap* held = b.get ();
	// The count is now 3: b, the pool and held. Nulling b leaves 2, which is above the single
	// reference at which a purge removes an item.
	held->addRef ();
	b = nullptr; // only the pool and the control now
	purgeProcessedBitmaps ();
	EXPECT_EQ (findProcessedBitmap (a.get (), "scale-4-4-1"), held);
	// The count is 2 and the pool owns one of them, so the item leaves the pool together with this
	// reference.
	releaseProcessedBitmap (held);
	EXPECT_EQ (held, nullptr);
	EXPECT_EQ (findProcessedBitmap (a.get (), "scale-4-4-1"), nullptr);

	// A skin change empties the pool.
	IPtr<UBitmap> d = uitest::filledBitmap (2, 2, 0xFF0000FFu);
	addProcessedBitmap (a.get (), "other", d.get ());
	// d still holds its bitmap here, so the empty pool shows that a skin change, unlike a purge,
	// ignores other holders.
	ISkinDependent::skinLoaded ();
	EXPECT_EQ (scope.pool ().count (), 0);
}

TEST (ProcessedBitmapPool, PurgesOnTheTimer)
{
	// Locals go in reverse order: the pool, with its timer, is released before the controller and
	// the headless platform.
	uitest::HeadlessScope headless;
	UController controller {1};
	PoolScope scope;
	IPtr<UBitmap> source = uitest::filledBitmap (4, 4, 0xFF000000u);
	{
		// The inner block drops the maker's reference, leaving the pool as sole holder, so that a
		// purge can take the item.
		IPtr<UBitmap> made = uitest::filledBitmap (4, 4, 0xFF00FF00u);
		addProcessedBitmap (source.get (), "made", made.get ());
	}
	EXPECT_FALSE (isProcessedPurgeTimerOn ());
	// More than one interval of 5000 ms passes, but without a timer nothing is purged.
	headless.platform ().advance (6000);
	EXPECT_EQ (scope.pool ().count (), 1);
	setProcessedPurgeTimer (true);
	EXPECT_TRUE (isProcessedPurgeTimerOn ());
	// 4000 ms is short of the first tick; the 1500 ms that follow make 5500 and pass it.
	headless.platform ().advance (4000);
	EXPECT_EQ (scope.pool ().count (), 1);
	headless.platform ().advance (1500);
	EXPECT_EQ (scope.pool ().count (), 0);
	setProcessedPurgeTimer (false);
	headless.platform ().setClock (0);
}

TEST (ProcessedBitmapPool, NamedCacheGivesProcessedBitmapsBack)
{
	PoolScope scope;
	IPtr<UBitmap> source = uitest::filledBitmap (4, 4, 0xFF000000u);
	auto cache = IPtr<UBitmapCache::IBitmapCache>::adopt (createBitmapCache ());
	IPtr<UBitmap> first = uitest::filledBitmap (2, 2, 0xFF00FF00u);
	IPtr<UBitmap> second = uitest::filledBitmap (2, 2, 0xFF0000FFu);
	EXPECT_TRUE (cache->addBitmap ("knob", first.get ()));
	EXPECT_TRUE (cache->addBitmap ("knob", second.get ()));
	EXPECT_EQ (cache->findBitmap ("knob"), static_cast<FUnknown*> (first.get ()));
	EXPECT_EQ (cache->findBitmap ("Knob"), nullptr);
	addProcessedBitmap (source.get (), "knob-op", first.get ());
	// first now has two holders, cache and pool, so clearing the cache takes it out of the pool as
	// well. second also has two, cache and local pointer, but no item in the pool, and merely
	// loses the cache's reference.
	first = nullptr; // held by the cache and the pool only
	cache->clear ();
	EXPECT_EQ (findProcessedBitmap (source.get (), "knob-op"), nullptr);
	EXPECT_EQ (cache->findBitmap ("knob"), nullptr);
}

TEST (CachedBitmap, KeysAndSharing)
{
	PoolScope scope;
	EXPECT_EQ (desaturatedBitmapKey (0.5f, 1.0f), "desat-0.5-1.0");
	// Colours enter the key as unsigned decimals: 0xFFFF0000 is 4294901760.
	EXPECT_EQ (coloredBitmapKey (UColor (0xFFFF0000u), 1), "color-4294901760-1");
	EXPECT_EQ (scaledBitmapKey (40, 30, 1), "scale-40-30-1");
	EXPECT_EQ (wovenBitmapKey (8, 9, 5, URect (1, 2, 3, 4)), "weave-8-9-5-1-2-3-4");
	EXPECT_EQ (tintedBitmapKey (UColor (0x80000001u), 0.25f), "tint-2147483649-0.25");
	// The double dash is the separator followed by the minus sign of -10.
	EXPECT_EQ (adjustedBitmapKey (-10, 0, 5), "adjust--10-0-5");
	EXPECT_EQ (keyNumber (12.0), "12.0");

	IPtr<UBitmap> source = uitest::filledBitmap (8, 8, 0xFF336699u);
	UCachedBitmapPtr one (source.get (), UCachedBitmap::kScaled);
	UCachedBitmapPtr two (source.get (), UCachedBitmap::kScaled);
	// The size is set after construction and still counts, so it must be in place before get makes
	// the bitmap. Equal source, kind and size lead to one shared bitmap.
	one.size = two.size = UPoint (4, 4);
	UBitmap* a = one.get ();
	UBitmap* b = two.get ();
	ASSERT_NE (a, nullptr);
	EXPECT_EQ (a, b);
	EXPECT_EQ (a->getWidth (), 4);

	for (int32 kind : {0, 1, 2, 3, 4, 5, 6})
	{
		UCachedBitmap empty (nullptr, kind);
		EXPECT_EQ (empty.getBitmap (), nullptr) << kind;
	}
	// This one has a source, so the null comes from the kind, which is not a known one.
	UCachedBitmap unknown (source.get (), 6);
	EXPECT_EQ (unknown.getBitmap (), nullptr);

	// Coloured and woven copies are made once and shared.
	UCachedBitmapPtr colored (source.get (), UCachedBitmap::kColored);
	colored.color = UColor (0xFFFF0000u);
	colored.colorMode = 0;
	ASSERT_NE (colored.get (), nullptr);
	EXPECT_EQ (uitest::pixelAt (*colored.getHeld (), 1, 1), 0xFFFF0000u);
	UCachedBitmapPtr woven (source.get (), UCachedBitmap::kWoven);
	woven.size = UPoint (20, 6);
	woven.fillMode = kFillTiled;
	ASSERT_NE (woven.get (), nullptr);
	EXPECT_EQ (woven.getHeld ()->getWidth (), 20);
	// The last pixel of 20 x 6. Tiles are 8 wide, so a third one is needed to reach column 19.
	EXPECT_EQ (uitest::pixelAt (*woven.getHeld (), 19, 5), 0xFF336699u);
	// The 4 is the value of kFillTiled, and the zeros are the rectangle, which was left unset.
	EXPECT_NE (findProcessedBitmap (source.get (), "weave-20-6-4-0-0-0-0"), nullptr);

	UScaledBitmapPtr scaled (source.get ());
	UBitmap* first = scaled.getScaled (6, 6);
	// first is borrowed, so it is compared before the next size is asked for, which may destroy
	// it.
	EXPECT_EQ (scaled.getScaled (6, 6), first);
	EXPECT_EQ (scaled.getScaled (5, 6)->getWidth (), 5);
	// The copy of width 6 was given back: nothing else holds it.
	EXPECT_EQ (findProcessedBitmap (source.get (), "scale-6-6-1"), nullptr);
}
