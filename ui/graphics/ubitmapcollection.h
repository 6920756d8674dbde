// Bitmaps that survive a change of skin.
//
// UBitmapCollection: an ordered set of bitmaps, each with an optional name,
// and a current selection (not counted). It owns its bitmaps: add hands the
// caller's reference over, and the collection releases them when it goes.
//
// USkinBitmapCollection: a collection known by name whose contents are the
// loaded skin's "bitmapcollection" resource of that name, looked up again on
// every skin change (none when the new skin lacks it).
//
// USkinBitmap: a bitmap known by name showing the skin's current bitmap of
// that name, looked up again on every skin change. Once it has a bitmap it
// keeps one: a skin without the name (or only one without pixels) leaves the
// previous bitmap in place.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "ui/graphics/ubitmap.h"
#include "ui/graphics/uskindependent.h"

#include <vector>

class UBitmapCollection : public CmObject
{
public:
	DECLARE_CMCLASS (UBitmapCollection, CmObject)

	UBitmapCollection () = default;
	/** One bitmap (the caller's reference passes over), selected. */
	UBitmapCollection (UBitmap* bitmap, const char8* name);
	/** One resource bitmap per number up to the first 0; the first selected. */
	UBitmapCollection (const int32* resourceNumbers, void* owner);
	/** Resource bitmaps of the numbers first .. first + count - 1. */
	UBitmapCollection (int32 firstResourceNumber, int32 count, void* owner);
	/** Both lists and the selection; the copy holds its own references. */
	UBitmapCollection (const UBitmapCollection& other);
	~UBitmapCollection () override;

	virtual bool isValid () const { return true; }
	/** Appends the bitmap (the caller's reference) and its name (empty when
	 * null). True. */
	virtual bool add (UBitmap* bitmap, const char8* name);
	/** Appends a new UBitmapResource. True. */
	virtual bool addResource (int32 resourceNumber, void* owner);
	virtual int32 count () const { return int32 (bitmaps.size ()); }
	/** The bitmap at the index becomes current (none outside the range). True. */
	virtual bool select (int32 index);
	virtual UBitmap* getCurrent () const { return current; }
	/** None outside 0..count-1. */
	virtual UBitmap* at (int32 index) const;
	/** The first bitmap of that name (exact), or none. */
	virtual UBitmap* find (const char8* name) const;

protected:
	std::vector<UBitmap*> bitmaps;
	std::vector<String> names;
	UBitmap* current = nullptr;
};

class USkinBitmapCollection : public UBitmapCollection, public ISkinDependent
{
public:
	DECLARE_CMCLASS (USkinBitmapCollection, UBitmapCollection)

	/** Empty until the first skin change after it is made. */
	explicit USkinBitmapCollection (const char8* name = nullptr);
	USkinBitmapCollection (const USkinBitmapCollection& other);
	~USkinBitmapCollection () override;

	/** A skin collection is present. */
	bool isValid () const override { return skinCollection != nullptr; }
	// The skin collection's answers; false, 0 or none without one. add is
	// the object's own, which these do not read.
	bool addResource (int32 resourceNumber, void* owner) override;
	int32 count () const override;
	bool select (int32 index) override;
	UBitmap* getCurrent () const override;
	UBitmap* at (int32 index) const override;
	UBitmap* find (const char8* name) const override;

	/** The skin's "bitmapcollection" of this name, or none. */
	void skinChanged () override;
	const String& getName () const { return name; }
	UBitmapCollection* getSkinCollection () const { return skinCollection; }

private:
	UBitmapCollection* skinCollection = nullptr;
	String name;
};

class USkinBitmap : public UDelegatedBitmap, public ISkinDependent
{
public:
	DECLARE_CMCLASS (USkinBitmap, UDelegatedBitmap)

	/** No delegate, opacity 1; looks the skin up at once. */
	explicit USkinBitmap (const char8* name = nullptr);
	/** The same name showing the same bitmap. */
	USkinBitmap (const USkinBitmap& other);

	UBitmap* getBaseBitmap () override { return getDelegate (); }
	/** Takes the skin's valid bitmap of this name (and its opacity); keeps
	 * the previous one when the skin has none. */
	virtual void updateFromSkin ();
	void skinChanged () override { updateFromSkin (); }
	const String& getName () const { return name; }

private:
	String name;
};
