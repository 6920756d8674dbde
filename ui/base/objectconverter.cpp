/*
 * Holds two process-wide registries: converters that turn one object into another class, and the
 * file filters. Both are made on first use, handed to the singleton list for release, and not made
 * again once the singletons are released, so callers must expect null then. Adding hands the
 * caller's reference to the registry, which releases it in its destructor. A conversion asks the
 * converters in the order they were added, and the typed helpers such as toString rest on the type
 * check in convertTo.
 */
#include "ui/base/objectconverter.h"

#include "core/singleton.h"
#include "objects/cmstring.h"
#include "storage/archiveobjects.h"
#include "storage/ffiletype.h"
#include "storage/fpath.h"
#include "ui/graphics/ubitmap.h"

#include <cstring>

DEFINE_FCLASS (Converter, &CmObject::metaClass, 0);

namespace {

// Installed before main: the domain's converters (components/iobjectconverter.h)
// join this registry in every binary that links the interface.
[[maybe_unused]] const bool converterAdderInstalled = (setObjectConverterAdder ([] (IObjectConverter* converter) {
	Converter* registry = Converter::instance ();
	// With no registry left the converter is not taken over, and false tells the caller so.
	if (!registry)
		return false;
	registry->addConverter (converter);
	return true;
}), true);

} // namespace

// Uses up the caller's reference and returns one the caller owns. The new reference is taken
// before the old one is released, or an object with a single reference would be gone. An object
// that is no CmObject is released all the same and gives null.
CmObject* adoptAsCmObject (FUnknown* object)
{
	if (!object)
		return nullptr;
	CmObject* result = asCmObject (object);
	if (result)
		result->addRef ();
	object->release ();
	return result;
}

namespace
{
Converter* theConverter = nullptr;
} // namespace

Converter* Converter::instance ()
{
	if (!theConverter && !singletonsReleased ())
	{
		theConverter = new Converter;
		registerSingleton (reinterpret_cast<FObject**> (&theConverter));
	}
	return theConverter;
}

// Swaps the pointer only: no reference is taken or released, so the previous registry is left to
// the caller. After setting null, the next instance () makes a new one.
Converter* Converter::setInstance (Converter* registry)
{
	Converter* previous = theConverter;
	theConverter = registry;
	return previous;
}

Converter::Converter (const Converter& other) : CmObject (other), converters (other.converters)
{
	// The copy shares the converters and needs its own references, since both destructors release
	// them.
	for (IObjectConverter* converter : converters)
		converter->addRef ();
}

Converter::~Converter ()
{
	for (IObjectConverter* converter : converters)
		converter->release ();
}

// Takes over the caller's reference without adding one. A converter added twice is listed twice
// and needs two references.
void Converter::addConverter (IObjectConverter* converter)
{
	if (converter)
		converters.push_back (converter);
}

bool Converter::removeConverter (IObjectConverter* converter)
{
	for (auto it = converters.begin (); it != converters.end (); ++it)
		if (*it == converter)
		{
			// Leaves the list before its release, which may delete it. Only the first match goes.
			converters.erase (it);
			converter->release ();
			return true;
		}
	return false;
}

FUnknown* Converter::convert (FUnknown* object, const char* className) const
{
	if (!object || !className)
		return nullptr;
	// A copy: a converter may register others while it runs.
	std::vector<IObjectConverter*> list (converters);
	// The first converter that says it can decides the result, even when it then returns null.
	for (IObjectConverter* converter : list)
		if (converter->canConvert (object, className) == kCanConvert)
			return converter->convert (object, className);
	return nullptr;
}

// The order counts: kStopSearch hides the converters behind it. With the answers "no",
// kStopSearch, kCanConvert the result is false; any answer other than these two constants moves on
// to the next converter.
bool Converter::queryConverters (FUnknown* object, const char* className) const
{
	for (IObjectConverter* converter : converters)
	{
		int32 answer = converter->canConvert (object, className);
		if (answer == kCanConvert)
			return true;
		if (answer == kStopSearch)
			return false;
	}
	return false;
}

bool Converter::canConvert (FUnknown* object, const char* className) const
{
	return object && className && queryConverters (object, className);
}

// Returns a reference the caller must release, or null. When the converters give nothing of the
// class, the object itself will do if it already is of that class: a CmString asked for as a
// CmString comes back with one more reference.
CmObject* Converter::convertTo (FUnknown* object, const char* className) const
{
	if (!object || !className)
		return nullptr;
	std::vector<IObjectConverter*> list (converters);
	for (IObjectConverter* converter : list)
	{
		if (converter->canConvert (object, className) != kCanConvert)
			continue;
		CmObject* result = adoptAsCmObject (converter->convert (object, className));
		// What a converter returns is checked, because toString, toPath and toBitmap cast it
		// without a check of their own.
		if (result && result->isTypeOf (className))
			return result;
		if (result)
			result->release ();
		break; // a converter that gave nothing ends the search
	}
	CmObject* self = asCmObject (object);
	if (self && self->isTypeOf (className))
	{
		self->addRef ();
		return self;
	}
	return nullptr;
}

// A forecast only: a converter may say it can and still return nothing, so callers of convertTo
// must check for null even after true here.
bool Converter::canConvertTo (FUnknown* object, const char* className) const
{
	if (!object || !className)
		return false;
	if (queryConverters (object, className))
		return true;
	CmObject* self = asCmObject (object);
	return self && self->isTypeOf (className);
}

CmString* Converter::toString (FUnknown* object) const
{
	return static_cast<CmString*> (convertTo (object, CmString::kFClassName));
}

bool Converter::canConvertToString (FUnknown* object) const
{
	return canConvertTo (object, CmString::kFClassName);
}

FPath* Converter::toPath (FUnknown* object) const
{
	return static_cast<FPath*> (convertTo (object, FPath::kFClassName));
}

bool Converter::canConvertToPath (FUnknown* object) const
{
	return canConvertTo (object, FPath::kFClassName);
}

UBitmap* Converter::toBitmap (FUnknown* object) const
{
	return static_cast<UBitmap*> (convertTo (object, UBitmap::kFClassName));
}

bool Converter::canConvertToBitmap (FUnknown* object) const
{
	return canConvertTo (object, UBitmap::kFClassName);
}

DEFINE_FCLASS (UFileFilter, &CmObject::metaClass, 0);
DEFINE_FCLASS (UFileFilterList, &CmObject::metaClass, 0);

// The constructors each make a file type of their own, so the pointer is never null and the
// destructor can release it unchecked.
UFileFilter::UFileFilter () : fileType (new FFileType) {}

UFileFilter::UFileFilter (const char* name, const FFileType& type)
: name (name ? name : ""), fileType (new FFileType (type))
{
}

// Copies the file type instead of sharing it, so a change to one filter's type leaves the other
// alone.
UFileFilter::UFileFilter (const UFileFilter& other)
: CmObject (other), name (other.name), fileType (new FFileType (*other.fileType))
{
}

UFileFilter::~UFileFilter ()
{
	fileType->release ();
}

namespace
{
UFileFilterList* theFileFilters = nullptr;
} // namespace

UFileFilterList* UFileFilterList::instance ()
{
	if (!theFileFilters && !singletonsReleased ())
	{
		theFileFilters = new UFileFilterList;
		registerSingleton (reinterpret_cast<FObject**> (&theFileFilters));
	}
	return theFileFilters;
}

UFileFilterList* UFileFilterList::setInstance (UFileFilterList* list)
{
	UFileFilterList* previous = theFileFilters;
	theFileFilters = list;
	return previous;
}

// Unlike the copy of a single filter, a copied list shares its filters and adds a reference to
// each.
UFileFilterList::UFileFilterList (const UFileFilterList& other) : CmObject (other), filters (other.filters)
{
	for (CmObject* filter : filters)
		filter->addRef ();
}

UFileFilterList::~UFileFilterList ()
{
	for (CmObject* filter : filters)
		filter->release ();
}

void UFileFilterList::add (UFileFilter* filter)
{
	if (filter)
		filters.push_back (filter);
}

// The pointer is borrowed; the list keeps its reference. Null also comes back for a valid index
// whose entry is not a UFileFilter, so loops over the count must test each result.
UFileFilter* UFileFilterList::at (int32 index) const
{
	if (index < 0 || index >= count ())
		return nullptr;
	CmObject* entry = filters[(size_t)index];
	return entry->isTypeOf (UFileFilter::kFClassName) ? static_cast<UFileFilter*> (entry) : nullptr;
}

// Compares the exact name, including case; of two filters with the same name the one added first
// is found.
UFileFilter* UFileFilterList::findByName (const char* name) const
{
	if (!name)
		return nullptr;
	for (int32 i = 0; i < count (); i++)
		if (UFileFilter* filter = at (i))
			if (filter->getName () && std::strcmp (filter->getName (), name) == 0)
				return filter;
	return nullptr;
}

UFileFilter* UFileFilterList::findByType (const FFileType& type) const
{
	// The filter's own type judges the match, and the first that accepts wins, so a broad filter
	// added early hides a narrower one behind it.
	for (int32 i = 0; i < count (); i++)
		if (UFileFilter* filter = at (i))
			if (filter->getFileType ().matches (type))
				return filter;
	return nullptr;
}

// Uses up the caller's reference in both cases: the list takes it, or it is released here when the
// list is already gone.
void addFileFilter (UFileFilter* filter)
{
	if (UFileFilterList* list = UFileFilterList::instance ())
		list->add (filter);
	else if (filter)
		filter->release ();
}

int32 countFileFilters ()
{
	UFileFilterList* list = UFileFilterList::instance ();
	return list ? list->count () : 0;
}

UFileFilter* getFileFilter (int32 index)
{
	UFileFilterList* list = UFileFilterList::instance ();
	return list ? list->at (index) : nullptr;
}

UFileFilter* findFileFilterByName (const char* name)
{
	UFileFilterList* list = UFileFilterList::instance ();
	return list ? list->findByName (name) : nullptr;
}

UFileFilter* findFileFilterByType (const FFileType& type)
{
	UFileFilterList* list = UFileFilterList::instance ();
	return list ? list->findByType (type) : nullptr;
}
