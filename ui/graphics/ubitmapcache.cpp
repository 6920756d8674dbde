/*
 * Stores derived bitmaps in hash buckets keyed by source pointer and operation text, and keeps a
 * separate list of bitmaps by name. Ownership rests on reference counts: an item holds one
 * reference to its source and one to its result, and purge and releaseProcessedBitmap read the
 * count to tell whether others still use the result. Items are plain structs with raw pointers, so
 * code that takes one out of a bucket must pass it to releaseItem once. The free functions at the
 * end reach the pool through instance and cope with having none.
 */
#include "ui/graphics/ubitmapcache.h"

#include "core/singleton.h"
#include "storage/archiveobjects.h"
#include "ui/graphics/ubitmap.h"

#include <cstring>

DEFINE_ABSTRACT_FCLASS (UBitmapCache::UProcessedBitmapPool, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UBitmapCache::BitmapCache, &CmObject::metaClass, 1);

namespace {

// Holds the pool's creation reference. Its address goes to registerSingleton, so the variable must
// keep its place.
UBitmapCache::UProcessedBitmapPool* poolPointer = nullptr;

/** The number of references an object has now. */
int32 referencesOf (FUnknown* object)
{
	// addRef returns the count after the increment, so two holders give 3 - 1 = 2.
	const int32 count = int32 (object->addRef ()) - 1;
	object->release ();
	return count;
}

/** A text hash modulo n: r = (h + c) mod n, h = r x 64 for every byte. */
uint64 textHash (const char8* text, uint64 n)
{
	// With n = 25, "ab" gives r = 97 mod 25 = 22 and h = 1408, then r = (1408 + 98) mod 25 = 6.
	// Reducing at every byte keeps h below 64 x n, so long texts cannot overflow it. Null and
	// empty text give 0.
	uint64 h = 0, r = 0;
	if (text)
		for (const char8* at = text; *at; at++)
		{
			r = (h + uint8 (*at)) % n;
			h = r * 64;
		}
	return r;
}

} // namespace

namespace UBitmapCache {

UProcessedBitmapPool* UProcessedBitmapPool::instance (bool create)
{
	if (!poolPointer && create && !singletonsReleased ())
	{
		poolPointer = new UProcessedBitmapPool;
		registerSingleton (reinterpret_cast<FObject**> (&poolPointer));
	}
	return poolPointer;
}

void UProcessedBitmapPool::releaseInstance ()
{
	if (UProcessedBitmapPool* pool = poolPointer)
	{
		// Cleared before the release, because the destructor lets bitmaps go, and code reached
		// from there must not get the dying pool from instance.
		poolPointer = nullptr;
		pool->release ();
	}
}

UProcessedBitmapPool::~UProcessedBitmapPool ()
{
	setPurgeTimer (false);
	clear ();
}

int32 UProcessedBitmapPool::bucketOf (const UBitmap* source, const char8* operation)
{
	const uint64 address = uint64 (reinterpret_cast<uintptr_t> (source));
	// Heap objects are commonly aligned to 16 bytes, so the low four address bits would add
	// nothing. Address 0x1000 gives 256; with a text hash of 6 that is 262 mod 25 = bucket 12.
	return int32 (((address >> 4) + textHash (operation, kBuckets)) % kBuckets);
}

void UProcessedBitmapPool::releaseItem (Item& item)
{
	if (item.source)
		item.source->release ();
	if (item.processed)
		item.processed->release ();
	item.source = item.processed = nullptr;
}

UBitmap* UProcessedBitmapPool::find (UBitmap* source, const char8* operation) const
{
	const char8* text = operation ? operation : "";
	// Different pairs can share a bucket, so both halves of the key are compared.
	for (const Item& item : buckets[bucketOf (source, text)])
		if (item.source == source && item.operation == text)
			return item.processed;
	return nullptr;
}

bool UProcessedBitmapPool::add (UBitmap* source, const char8* operation, UBitmap* processed)
{
	const char8* text = operation ? operation : "";
	// Tested before any addRef, so a refused offer leaves the counts alone. A null result is
	// refused because find could not tell it from a missing item.
	if (find (source, text) || !processed)
		return false;
	if (source)
		source->addRef ();
	processed->addRef ();
	buckets[bucketOf (source, text)].push_back (Item {source, text, processed});
	return true;
}

bool UProcessedBitmapPool::remove (UBitmap* source, const char8* operation)
{
	const char8* text = operation ? operation : "";
	auto& bucket = buckets[bucketOf (source, text)];
	for (auto it = bucket.begin (); it != bucket.end (); ++it)
		if (it->source == source && it->operation == text)
		{
			// Copied out first, since erase invalidates the iterator; the release comes last
			// because it may destroy bitmaps, and the bucket is in order by then.
			Item item = *it;
			bucket.erase (it);
			releaseItem (item);
			return true;
		}
	return false;
}

bool UProcessedBitmapPool::removeResult (UBitmap* processed)
{
	// The bucket depends on source and text, which are not known here, so all buckets are
	// searched. Only the first match goes; the same result stored under another pair stays.
	for (auto& bucket : buckets)
		for (auto it = bucket.begin (); it != bucket.end (); ++it)
			if (it->processed == processed)
			{
				Item item = *it;
				bucket.erase (it);
				releaseItem (item);
				return true;
			}
	return false;
}

void UProcessedBitmapPool::purge ()
{
	// A count of 1 is the pool's own reference. The index stands still after an erase, as the next
	// item has moved into its place. A result that is also another item's source has two
	// references from the pool and stays until that item is gone.
	for (auto& bucket : buckets)
		for (size_t i = 0; i < bucket.size ();)
			if (bucket[i].processed && referencesOf (bucket[i].processed) <= 1)
			{
				Item item = bucket[i];
				bucket.erase (bucket.begin () + std::ptrdiff_t (i));
				releaseItem (item);
			}
			else
				i++;
}

void UProcessedBitmapPool::clear ()
{
	for (auto& bucket : buckets)
	{
		// Released after the bucket is empty: a bitmap going may reach the
		// pool again.
		std::vector<Item> gone;
		gone.swap (bucket);
		for (Item& item : gone)
			releaseItem (item);
	}
}

int32 UProcessedBitmapPool::count () const
{
	int32 n = 0;
	for (const auto& bucket : buckets)
		n += int32 (bucket.size ());
	return n;
}

void UProcessedBitmapPool::setPurgeTimer (bool on)
{
	purgeTimerOn = on;
	// An old timer is dropped in either case, so turning the timer on twice leaves one timer and
	// starts the interval afresh.
	if (purgeTimer)
	{
		purgeTimer->stop ();
		purgeTimer->release ();
		purgeTimer = nullptr;
	}
	if (on)
		purgeTimer = createTimer (this, kPurgeInterval);
}

//--- BitmapCache ---------------------------------------------------------------------

BitmapCache::~BitmapCache ()
{
	clear ();
}

tresult BitmapCache::queryInterface (const TUID iid, void** obj)
{
	if (IBitmapCache::iid.equals (iid))
	{
		addRef ();
		*obj = static_cast<IBitmapCache*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (iid, obj);
}

bool BitmapCache::addBitmap (const char8* name, FUnknown* bitmap)
{
	// A null bitmap is stored as well; findBitmap then answers null for that name, even if a later
	// entry has a bitmap.
	if (bitmap)
		bitmap->addRef ();
	items.emplace_back (name ? name : "", bitmap);
	return true;
}

FUnknown* BitmapCache::findBitmap (const char8* name)
{
	const char8* text = name ? name : "";
	for (const auto& item : items)
		if (item.first == text)
			return item.second;
	return nullptr;
}

void BitmapCache::clear ()
{
	std::vector<std::pair<std::string, FUnknown*>> gone;
	// The list is emptied before anything is released, so a call back into this cache does not
	// disturb the loop.
	gone.swap (items);
	for (auto& item : gone)
		if (item.second)
		{
			if (auto* bitmap = FCast<UBitmap> (asCmObject (item.second)))
				releaseProcessedBitmap (bitmap);
			else
				item.second->release ();
		}
	items.reserve (gone.capacity ());
}

} // namespace UBitmapCache

using UBitmapCache::UProcessedBitmapPool;

UBitmap* findProcessedBitmap (UBitmap* source, const char8* operation)
{
	UProcessedBitmapPool* pool = UProcessedBitmapPool::instance (true);
	return pool ? pool->find (source, operation) : nullptr;
}

bool addProcessedBitmap (UBitmap* source, const char8* operation, UBitmap* processed)
{
	UProcessedBitmapPool* pool = UProcessedBitmapPool::instance (true);
	return pool && pool->add (source, operation, processed);
}

bool removeProcessedResult (UBitmap* processed)
{
	UProcessedBitmapPool* pool = UProcessedBitmapPool::instance (true);
	return pool && pool->removeResult (processed);
}

void purgeProcessedBitmaps ()
{
	if (UProcessedBitmapPool* pool = UProcessedBitmapPool::instance (false))
		pool->purge ();
}

void setProcessedPurgeTimer (bool on)
{
	if (UProcessedBitmapPool* pool = UProcessedBitmapPool::instance (true))
		pool->setPurgeTimer (on);
}

bool isProcessedPurgeTimerOn ()
{
	UProcessedBitmapPool* pool = UProcessedBitmapPool::instance (true);
	return pool && pool->isPurgeTimerOn ();
}

void releaseProcessedBitmap (UBitmap*& bitmap)
{
	if (!bitmap)
		return;
	UBitmap* held = bitmap;
	bitmap = nullptr;
	// Two references mean the caller and one other holder. If removeResult finds the bitmap, that
	// other was the pool: its reference goes, then the caller's, 2 to 1 to 0. If not, only the
	// caller's is released. With three or more the item stays for the others.
	if (referencesOf (held) == 2)
		if (UProcessedBitmapPool* pool = UProcessedBitmapPool::instance (false))
			if (pool->removeResult (held))
			{
				held->release ();
				return;
			}
	held->release ();
}

UBitmapCache::IBitmapCache* createBitmapCache ()
{
	return new UBitmapCache::BitmapCache;
}
