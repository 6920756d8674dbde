/*
 * Holds the two data sources behind copies and drags: one stores what it is given, the other wraps
 * a source and fills in missing kinds. The wrapper asks its source first and turns to its convert
 * methods only when the source lacks the kind. Queries for presence run these in test mode, which
 * builds nothing, while counts and getters build and keep the result. Conversions read the wrapped
 * source's own data and never derived data, so one conversion does not set off another. Both
 * classes hold references to what they carry and drop them in their destructors.
 */
#include "ui/dnd/udatapackage.h"

#include "core/iptr.h"
#include "objects/cmstring.h"
#include "storage/fpath.h"
#include "ui/base/objectconverter.h"
#include "ui/graphics/ubitmap.h"

namespace
{

FUID makeDataSourceIID ()
{
	FUID id;
	id.generate ();
	return id;
}

/** Fills an array that owns its elements with shared references to other's
 * elements, so copies never clone what they carry. */
void shareElements (CmArray& into, const CmArray& from, int16 mode)
{
	// While the mode is sharing, add takes a reference for each element. Switching to the final
	// mode afterwards leaves the array holding exactly those references, so an owning array can
	// drop them later without taking any from the other array.
	into.ownership = CmContainer::kShares;
	for (int32 i = 0; i < from.size (); i++)
		into.add (from.at (i));
	into.ownership = mode;
}

} // namespace

// Drawn at every start, before every ordinary static initialiser, so no query
// of the run sees it change; valid within one run only.
__attribute__ ((init_priority (101))) const FUID IDataSource::iid = makeDataSourceIID ();

// Both have two FUnknown faces: the registry hands out the object's.
MetaClass UStdDataPackage::metaClass (
    "UStdDataPackage", [] () -> FUnknown* { return static_cast<FObject*> (new UStdDataPackage); }, nullptr,
    &CmObject::metaClass, 0);
// The converter's class ID is fixed; its interface ID is drawn at every start.
static const FUID kDataConverterClassID {0x6B2D90E4, 0x3C1A4E87, 0x95F0A2D6, 0x18E7C45B};
MetaClass UDataConverter::metaClass (
    "UDataConverter", [] () -> FUnknown* { return static_cast<FObject*> (new UDataConverter (nullptr, false)); },
    kDataConverterClassID.toTUID (), &CmObject::metaClass, 0);

//------------------------------------------------------------------------
// UStdDataPackage
//------------------------------------------------------------------------

UStdDataPackage::UStdDataPackage () : objects (10), paths (10)
{
	objects.ownership = CmContainer::kShares;
	paths.ownership = CmContainer::kOwns;
}

// Objects and bitmap are shared, but each path is cloned: the owning array takes over the clone's
// reference, and a change to a path in one package does not show in the other.
UStdDataPackage::UStdDataPackage (const UStdDataPackage& other)
: CmObject (other), IDataPackage (), objects (10), paths (10), text (other.text), richText (other.richText)
{
	shareElements (objects, other.objects, CmContainer::kShares);
	paths.ownership = CmContainer::kOwns;
	for (int32 i = 0; i < other.paths.size (); i++)
		paths.add (other.paths.at (i)->clone ());
	bitmap = other.bitmap;
	if (bitmap)
		bitmap->addRef ();
}

UStdDataPackage::~UStdDataPackage ()
{
	if (bitmap)
		bitmap->release ();
	objects.removeAll ();
	paths.removeAll ();
}

tresult UStdDataPackage::queryInterface (const TUID _iid, void** obj)
{
	// One pointer answers for both interface IDs. The isValid test keeps an ID that has not been
	// generated from matching a request.
	if ((IDataSource::iid.isValid () && IDataSource::iid.equals (_iid)) || IDataPackage::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IDataPackage*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool UStdDataPackage::getText (String& result)
{
	// An empty text counts as no text: the result is left untouched and the answer is false, in
	// agreement with hasText.
	if (text.isEmpty ())
		return false;
	result.assign (text);
	return true;
}

bool UStdDataPackage::getRichText (String& result)
{
	if (richText.isEmpty ())
		return false;
	result.assign (richText);
	return true;
}

FPath* UStdDataPackage::getPath (int32 n)
{
	return FCast<FPath> (static_cast<FObject*> (paths.at (n)));
}

// Null is skipped but still reported as success, so the return value does not tell whether the
// count grew.
bool UStdDataPackage::addObject (CmObject* object)
{
	if (object)
		objects.add (object);
	return true;
}

bool UStdDataPackage::setText (const String& newText)
{
	text.assign (newText);
	return true;
}

bool UStdDataPackage::setRichText (const String& newText)
{
	richText.assign (newText);
	return true;
}

bool UStdDataPackage::addPath (FPath* path)
{
	// The array takes over the caller's reference, so the caller must not release the path after
	// this call. This differs from addObject, where the package adds a reference of its own.
	if (path)
		paths.add (path);
	return true;
}

bool UStdDataPackage::setBitmap (UBitmap* newBitmap)
{
	if (bitmap && bitmap != newBitmap)
		bitmap->release ();
	// The reference passes to the package, with no addRef here; null leaves the package without a
	// bitmap.
	bitmap = newBitmap;
	return true;
}

IDataPackage* createDataPackage ()
{
	return new UStdDataPackage;
}

//------------------------------------------------------------------------
// UDataConverter
//------------------------------------------------------------------------

UDataConverter::UDataConverter (IDataSource* source, bool noDerivedObjects)
: source (source), noDerivedObjects (noDerivedObjects ? 1 : 0), derivedObjects (10), derivedPaths (10)
{
	if (source)
		source->addRef ();
	// Both lists own their elements, so whatever is added to them must bring one reference along.
	derivedObjects.ownership = CmContainer::kOwns;
	derivedPaths.ownership = CmContainer::kOwns;
}

UDataConverter::UDataConverter (const UDataConverter& other)
: CmObject (other),
  IDataSource (),
  source (other.source),
  noDerivedObjects (other.noDerivedObjects),
  derivedObjects (10),
  derivedPaths (10),
  derivedBitmap (other.derivedBitmap),
  derivedText (other.derivedText)
{
	if (source)
		source->addRef ();
	if (derivedBitmap)
		derivedBitmap->addRef ();
	if (derivedText)
		derivedText->addRef ();
	// The elements are shared rather than converted again, so both converters return the same
	// derived objects for the same index.
	shareElements (derivedObjects, other.derivedObjects, CmContainer::kOwns);
	shareElements (derivedPaths, other.derivedPaths, CmContainer::kOwns);
}

UDataConverter::~UDataConverter ()
{
	if (derivedText)
		derivedText->release ();
	if (derivedBitmap)
		derivedBitmap->release ();
	if (source)
		source->release ();
	derivedObjects.removeAll ();
	derivedPaths.removeAll ();
}

tresult UDataConverter::queryInterface (const TUID _iid, void** obj)
{
	if (IDataSource::iid.isValid () && IDataSource::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IDataSource*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool UDataConverter::hasObjects ()
{
	if (!source)
		return false;
	// Test mode makes this a forecast: it can answer true before anything is built, and a
	// conversion that yields nothing later still leaves a count of 0.
	return source->hasObjects () || convertObjects (true);
}

int32 UDataConverter::countObjects ()
{
	if (!source)
		return 0;
	// Source objects and derived objects are never mixed. An index refers either to the source's
	// list or to the derived one, and getObject makes the same choice, so counts and indexes
	// agree.
	if (source->hasObjects ())
		return source->countObjects ();
	convertObjects (false);
	return derivedObjects.size ();
}

CmObject* UDataConverter::getObject (int32 n)
{
	if (!source)
		return nullptr;
	if (source->hasObjects ())
		return source->getObject (n);
	convertObjects (false);
	// No reference is added for the caller; the derived object stays owned by the converter and
	// lives as long as its list.
	return derivedObjects.at (n);
}

bool UDataConverter::hasText ()
{
	if (!source)
		return false;
	return source->hasText () || convertText (true);
}

bool UDataConverter::getText (String& result)
{
	if (!source)
		return false;
	if (source->hasText ())
		return source->getText (result);
	// A true answer in build mode means derivedText is set, so it can be dereferenced below.
	if (!convertText (false))
		return false;
	result.assign (*derivedText);
	return true;
}

bool UDataConverter::hasRichText ()
{
	return source && source->hasRichText ();
}

bool UDataConverter::getRichText (String& result)
{
	return source && source->getRichText (result);
}

bool UDataConverter::hasPaths ()
{
	if (!source)
		return false;
	return source->hasPaths () || convertPaths (true);
}

int32 UDataConverter::countPaths ()
{
	if (!source)
		return 0;
	if (source->hasPaths ())
		return source->countPaths ();
	convertPaths (false);
	return derivedPaths.size ();
}

FPath* UDataConverter::getPath (int32 n)
{
	if (!source)
		return nullptr;
	if (source->hasPaths ())
		return source->getPath (n);
	convertPaths (false);
	return FCast<FPath> (static_cast<FObject*> (derivedPaths.at (n)));
}

bool UDataConverter::hasBitmap ()
{
	if (!source)
		return false;
	return source->hasBitmap () || convertBitmap (true);
}

UBitmap* UDataConverter::getBitmap ()
{
	if (!source)
		return nullptr;
	if (source->hasBitmap ())
		return source->getBitmap ();
	convertBitmap (false);
	return derivedBitmap;
}

// Appends paths first, then the text, then the bitmap to one list. A source with two paths, a text
// and a bitmap gives the paths at 0 and 1, the text at 2 and the bitmap at 3.
bool UDataConverter::convertObjects (bool test)
{
	// Also stops a second build from appending the same items again. A build that found nothing
	// leaves the list empty, so the next call tries once more.
	if (!derivedObjects.isEmpty ())
		return true;
	if (!source || noDerivedObjects != 0)
		return false;
	Converter* registry = Converter::instance ();
	if (source->hasPaths ())
	{
		if (test)
			return true;
		int32 count = source->countPaths ();
		for (int32 n = 0; n < count; n++)
		{
			FPath* path = source->getPath (n);
			if (!path)
				continue;
			CmObject* object = registry ? adoptAsCmObject (registry->convert (static_cast<CmObject*> (path), CmObject::kFClassName)) : nullptr;
			// Without a registry or a fitting conversion the path itself stands in. It belongs to
			// the source, so the owning list needs an added reference.
			if (!object)
			{
				object = path;
				object->addRef ();
			}
			derivedObjects.add (object);
		}
	}
	if (source->hasText ())
	{
		if (test)
			return true;
		auto string = IPtr<CmString>::adopt (new CmString);
		if (source->getText (*string))
		{
			CmObject* object = registry ? adoptAsCmObject (registry->convert (static_cast<CmObject*> (string.get ()), CmObject::kFClassName)) : nullptr;
			if (!object)
			{
				// The local pointer drops its reference at the end of the block; the added one
				// keeps the string alive in the list.
				object = string.get ();
				object->addRef ();
			}
			derivedObjects.add (object);
		}
	}
	if (source->hasBitmap ())
	{
		if (test)
			return true;
		if (UBitmap* bitmap = source->getBitmap ())
		{
			bitmap->addRef ();
			derivedObjects.add (bitmap);
		}
	}
	return !derivedObjects.isEmpty ();
}

// Tries the source as a whole first, then its objects one by one.
bool UDataConverter::convertText (bool test)
{
	if (derivedText)
		return true;
	Converter* registry = Converter::instance ();
	if (!source || !registry)
		return false;
	// Once the registry accepts the whole source, its answer is final: the objects are not asked
	// even if toString returns null.
	if (registry->canConvertToString (source))
	{
		if (test)
			return true;
		derivedText = registry->toString (source);
		return derivedText != nullptr;
	}
	if (source->hasObjects ())
	{
		int32 count = source->countObjects ();
		// Stops at the first object that yields text. If only the second of three converts, the
		// loop ends after n is 1 and the third is not asked.
		for (int32 n = 0; n < count && !derivedText; n++)
		{
			CmObject* object = source->getObject (n);
			if (!object || !registry->canConvertToString (object))
				continue;
			if (test)
				return true;
			derivedText = registry->toString (object);
		}
	}
	return derivedText != nullptr;
}

bool UDataConverter::convertPaths (bool test)
{
	if (!derivedPaths.isEmpty ())
		return true;
	Converter* registry = Converter::instance ();
	if (!source || !registry || !source->hasObjects ())
		return false;
	int32 count = source->countObjects ();
	for (int32 n = 0; n < count; n++)
	{
		CmObject* object = source->getObject (n);
		// Objects that do not convert leave no gap, so path and object indexes may differ: if
		// object 1 of three is skipped, path 1 comes from object 2.
		if (!object || !registry->canConvertToPath (object))
			continue;
		if (test)
			return true;
		if (FPath* path = registry->toPath (object))
			derivedPaths.add (path);
	}
	return !derivedPaths.isEmpty ();
}

bool UDataConverter::convertBitmap (bool test)
{
	if (derivedBitmap)
		return true;
	Converter* registry = Converter::instance ();
	if (!source || !registry)
		return false;
	if (source->hasObjects ())
	{
		int32 count = source->countObjects ();
		for (int32 n = 0; n < count && !derivedBitmap; n++)
		{
			CmObject* object = source->getObject (n);
			if (!object || !registry->canConvertToBitmap (object))
				continue;
			if (test)
				return true;
			derivedBitmap = registry->toBitmap (object);
		}
	}
	// Paths are a second choice, reached when no object gave a bitmap. In test mode that means no
	// object was convertible, since a convertible one has already returned true.
	if (!derivedBitmap && source->hasPaths ())
	{
		int32 count = source->countPaths ();
		for (int32 n = 0; n < count && !derivedBitmap; n++)
		{
			FPath* path = source->getPath (n);
			if (!path || !registry->canConvertToBitmap (static_cast<CmObject*> (path)))
				continue;
			if (test)
				return true;
			derivedBitmap = registry->toBitmap (static_cast<CmObject*> (path));
		}
	}
	return derivedBitmap != nullptr;
}
