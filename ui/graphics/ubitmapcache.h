// The processed-bitmap pool: one process-wide table that maps a pair (source
// bitmap, operation text) to the bitmap made from it ("scale-40-40-1",
// "color-4294901760-1", ...), so that every control showing the same
// derivation shares one bitmap. A maker asks first, makes the bitmap when
// the pool has none and offers it; what the pool holds is what everyone
// uses. The pool empties itself on every skin change; while its purge timer
// is on it also drops, every 5000 ms, the bitmaps only it still holds.
// Beside it, BitmapCache keeps bitmaps by name and gives processed ones
// back to the pool when emptied.
//
// Main thread only; nothing is locked. The pool is a singleton released at
// exit (releaseInstance also serves tests).
#pragma once

#include "core/ftimer.h"
#include "objects/cmobject.h"
#include "ui/graphics/uskindependent.h"

#include <string>
#include <vector>

class UBitmap;

namespace UBitmapCache {

class UProcessedBitmapPool : public CmObject, public ISkinDependent, public ITimerCallback
{
public:
	DECLARE_ABSTRACT_CMCLASS (UProcessedBitmapPool, CmObject)

	static constexpr int32 kBuckets = 25;
	static constexpr int32 kPurgeInterval = 5000;

	struct Item
	{
		UBitmap* source = nullptr;
		std::string operation;
		UBitmap* processed = nullptr;
	};

	/** The pool, made when asked for and possible (not after the singletons
	 * were released); null otherwise. */
	static UProcessedBitmapPool* instance (bool create);
	/** Releases the pool (the at-exit step; tests start afresh with it). */
	static void releaseInstance ();

	/** The processed bitmap of (source, operation), borrowed; null. */
	UBitmap* find (UBitmap* source, const char8* operation) const;
	/** Takes a reference to both bitmaps; false, nothing changed, when the
	 * pair is there already. */
	bool add (UBitmap* source, const char8* operation, UBitmap* processed);
	bool remove (UBitmap* source, const char8* operation);
	/** Removes the item holding that processed bitmap. */
	bool removeResult (UBitmap* processed);
	/** Removes every item whose processed bitmap only the pool holds. */
	void purge ();
	/** Removes every item. */
	void clear ();
	int32 count () const;
	void setPurgeTimer (bool on);
	bool isPurgeTimerOn () const { return purgeTimerOn; }

	void skinChanged () override { clear (); }
	void onTimer (Timer* timer) override { purge (); }

	/** The bucket of a pair: ((source address >> 4) + text hash) mod 25. */
	static int32 bucketOf (const UBitmap* source, const char8* operation);

private:
	UProcessedBitmapPool () = default;
	~UProcessedBitmapPool () override;

	std::vector<Item> buckets[kBuckets];
	bool purgeTimerOn = false;
	Timer* purgeTimer = nullptr;

	static void releaseItem (Item& item);
};

/** Bitmaps by name; a name added twice is found as its first entry. */
class IBitmapCache : public FUnknown
{
public:
	/** Appends (a reference held); true. */
	virtual bool addBitmap (const char8* name, FUnknown* bitmap) = 0;
	/** The first bitmap of the name (case-sensitive), borrowed; null. */
	virtual FUnknown* findBitmap (const char8* name) = 0;
	/** Lets every bitmap go as releaseProcessedBitmap does and empties. */
	virtual void clear () = 0;

	static constexpr FUID iid{0xF1C310A6, 0x64C54944, 0xB5804E12, 0x1F508B4F};

protected:
	~IBitmapCache () = default;
};

class BitmapCache : public CmObject, public IBitmapCache, public ISkinDependent
{
public:
	DECLARE_ABSTRACT_CMCLASS (BitmapCache, CmObject)

	BitmapCache () = default;
	~BitmapCache () override;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool addBitmap (const char8* name, FUnknown* bitmap) override;
	FUnknown* findBitmap (const char8* name) override;
	void clear () override;
	void skinChanged () override { clear (); }
	int32 count () const { return int32 (items.size ()); }

private:
	std::vector<std::pair<std::string, FUnknown*>> items;
};

} // namespace UBitmapCache

/** The process-wide faces of the pool (each makes it when needed and
 * answers false or null without one). */
UBitmap* findProcessedBitmap (UBitmap* source, const char8* operation);
bool addProcessedBitmap (UBitmap* source, const char8* operation, UBitmap* processed);
bool removeProcessedResult (UBitmap* processed);
/** Purges an existing pool (makes none). */
void purgeProcessedBitmaps ();
void setProcessedPurgeTimer (bool on);
bool isProcessedPurgeTimerOn ();
/** Releases the caller's reference and clears the pointer; a bitmap that
 * only the caller and the pool held leaves the pool too. */
void releaseProcessedBitmap (UBitmap*& bitmap);
/** A new cache's interface (the caller's reference). */
UBitmapCache::IBitmapCache* createBitmapCache ();
