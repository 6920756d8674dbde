/*
 * Keeps bitmaps in order with a parallel list of names and a current one, and adds two classes
 * that fetch their content from the active skin by name. USkinBitmapCollection passes its calls to
 * the collection that skinChanged last found, and answers 0, false or null while there is none.
 * USkinBitmap shows the bitmap it finds as its delegate. Both lookups come from uiServices and may
 * be unset, in which case nothing changes.
 */
#include "ui/graphics/ubitmapcollection.h"

#include "ui/app/uiservices.h"

#include <utility>

DEFINE_FCLASS (UBitmapCollection, &CmObject::metaClass, 0);
DEFINE_FCLASS (USkinBitmapCollection, &UBitmapCollection::metaClass, 0);
DEFINE_FCLASS (USkinBitmap, &UDelegatedBitmap::metaClass, 0);

UBitmapCollection::UBitmapCollection (UBitmap* bitmap, const char8* name)
{
	add (bitmap, name);
	// current is borrowed from the list and carries no reference of its own.
	current = bitmap;
}

UBitmapCollection::UBitmapCollection (const int32* resourceNumbers, void* owner)
{
	// The array ends with 0, so {7, 8, 0} adds two bitmaps; a null array gives an empty
	// collection.
	for (const int32* number = resourceNumbers; number && *number != 0; number++)
		addResource (*number, owner);
	current = bitmaps.empty () ? nullptr : bitmaps.front ();
}

UBitmapCollection::UBitmapCollection (int32 firstResourceNumber, int32 count, void* owner)
{
	for (int32 i = 0; i < count; i++)
		addResource (firstResourceNumber + i, owner);
	current = bitmaps.empty () ? nullptr : bitmaps.front ();
}

UBitmapCollection::UBitmapCollection (const UBitmapCollection& other)
    : CmObject (other), bitmaps (other.bitmaps), names (other.names), current (other.current)
{
	// Both collections share the same bitmaps and both destructors release them, so the copy needs
	// its own references.
	for (UBitmap* bitmap : bitmaps)
		if (bitmap)
			bitmap->addRef ();
}

UBitmapCollection::~UBitmapCollection ()
{
	for (UBitmap* bitmap : bitmaps)
		if (bitmap)
			bitmap->release ();
}

bool UBitmapCollection::add (UBitmap* bitmap, const char8* name)
{
	// The caller's reference passes to the list, with no addRef here, and the destructor releases
	// it. A caller who goes on using the bitmap needs another one.
	bitmaps.push_back (bitmap);
	// An unnamed bitmap gets an empty name, because find uses one index for both lists.
	names.emplace_back (name ? name : "");
	return true;
}

bool UBitmapCollection::addResource (int32 resourceNumber, void* owner)
{
	// The entry is added whether or not an image was loaded, so indexes follow the order of the
	// numbers.
	return add (new UBitmapResource (resourceNumber, owner), nullptr);
}

bool UBitmapCollection::select (int32 index)
{
	// An index out of range leaves no current bitmap, and the answer is still true.
	current = at (index);
	return true;
}

UBitmap* UBitmapCollection::at (int32 index) const
{
	return index >= 0 && index < int32 (bitmaps.size ()) ? bitmaps[size_t (index)] : nullptr;
}

UBitmap* UBitmapCollection::find (const char8* name) const
{
	// Null is looked up as the empty name and so finds the first unnamed bitmap.
	const ConstString wanted (name ? name : "");
	for (size_t i = 0; i < names.size (); i++)
		if (names[i].compare (wanted) == 0)
			return bitmaps[i];
	return nullptr;
}

//------------------------------------------------------------------------
USkinBitmapCollection::USkinBitmapCollection (const char8* collectionName) : name (collectionName ? collectionName : "")
{
}

USkinBitmapCollection::USkinBitmapCollection (const USkinBitmapCollection& other)
    : UBitmapCollection (other), ISkinDependent (other), skinCollection (other.skinCollection), name (other.name)
{
	if (skinCollection)
		skinCollection->addRef ();
}

USkinBitmapCollection::~USkinBitmapCollection ()
{
	if (skinCollection)
		skinCollection->release ();
}

bool USkinBitmapCollection::addResource (int32 resourceNumber, void* owner)
{
	return skinCollection && skinCollection->addResource (resourceNumber, owner);
}

int32 USkinBitmapCollection::count () const
{
	return skinCollection ? skinCollection->count () : 0;
}

bool USkinBitmapCollection::select (int32 index)
{
	return skinCollection && skinCollection->select (index);
}

UBitmap* USkinBitmapCollection::getCurrent () const
{
	return skinCollection ? skinCollection->getCurrent () : nullptr;
}

UBitmap* USkinBitmapCollection::at (int32 index) const
{
	return skinCollection ? skinCollection->at (index) : nullptr;
}

UBitmap* USkinBitmapCollection::find (const char8* wanted) const
{
	return skinCollection ? skinCollection->find (wanted) : nullptr;
}

// The constructor stores just the name, so this call is what first connects the object to a skin's
// collection.
void USkinBitmapCollection::skinChanged ()
{
	const auto& lookup = uiServices ().skinBitmapCollection;
	if (!lookup)
		return;
	// The old collection goes even if the new skin has none of that name. The member is cleared
	// before the release, so nothing reached from there sees the old pointer.
	if (UBitmapCollection* old = std::exchange (skinCollection, nullptr))
		old->release ();
	skinCollection = lookup (name.text8 ());
	// The lookup's result is borrowed, so a reference is taken to match the release in the
	// destructor.
	if (skinCollection)
		skinCollection->addRef ();
}

//------------------------------------------------------------------------
USkinBitmap::USkinBitmap (const char8* bitmapName) : name (bitmapName ? bitmapName : "")
{
	setOpacity (1.0);
	updateFromSkin ();
}

USkinBitmap::USkinBitmap (const USkinBitmap& other)
    : UDelegatedBitmap (other), ISkinDependent (other), name (other.name)
{
}

void USkinBitmap::updateFromSkin ()
{
	const auto& lookup = uiServices ().skinBitmap;
	if (!lookup)
		return;
	UBitmap* bitmap = lookup (name.text8 ());
	// A missing or invalid bitmap leaves the former delegate in place, so the old picture stays
	// rather than turning empty.
	if (bitmap && bitmap->isValid ())
		setDelegate (bitmap);
}
