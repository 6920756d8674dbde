#include "core/hostservices.h"

#include "core/queryface.h"
#include "core/fdynlibrary.h"
#include "core/fstring.h"
#include "storage/archiveobjects.h"
#include "storage/fpath.h"

#include <cstdlib>

DEFINE_ABSTRACT_FCLASS (FDynLibHostClass, &CmObject::metaClass, 0);
MetaClass UHostList::metaClass (
    "UHostList", [] () -> FUnknown* { return static_cast<FObject*> (new UHostList); }, nullptr, &CmObject::metaClass, 0);

namespace {

// Nameless records: the registry hands out the interface faces by ID.
MetaClass dynamicLibraryRecord (
    nullptr, [] () -> FUnknown* { return static_cast<IDynamicLibrary*> (new FDynLibHostClass); }, IDynamicLibrary::iid,
    nullptr, 0);
MetaClass listRecord (nullptr, [] () -> FUnknown* { return static_cast<IList*> (new UHostList); }, IList::iid,
                      nullptr, 0);
MetaClass comparerRecord (nullptr, [] () -> FUnknown* { return &UComparer::instance (); }, IComparer::iid, nullptr, 0);
MetaClass allocatorRecord (nullptr, [] () -> FUnknown* { return &FMemoryAllocatorImp::instance (); },
                           IMemoryAllocator::iid, nullptr, 0);

// The object's FUnknown face, borrowed (the query's reference is dropped at
// once); null for null or an object that does not answer.
FUnknown* unknownFace (FUnknown* object)
{
	if (!object)
		return nullptr;
	void* face = nullptr;
	if (object->queryInterface (FUnknown::iid, &face) != kResultOk || !face)
		return nullptr;
	static_cast<FUnknown*> (face)->release ();
	return static_cast<FUnknown*> (face);
}

// Answers one of the two faces of a static service object.
template <class Interface> tresult answerStatic (Interface* self, const TUID _iid, void** obj)
{
	if (answerFace<Interface> (self, _iid, obj) || answerFace<FUnknown> (self, _iid, obj))
		return kResultOk;
	*obj = nullptr;
	return kNoInterface;
}

} // namespace

//------------------------------------------------------------------------------------------------

FDynLibHostClass::~FDynLibHostClass ()
{
	if (library)
		library->release ();
}

tresult FDynLibHostClass::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IDynamicLibrary> (this, _iid, obj))
		return kResultOk;
	return CmObject::queryInterface (_iid, obj);
}

tresult FDynLibHostClass::load (IPath2* path)
{
	if (library)
		return kOutOfMemory;
	if (!path)
		return kInvalidArgument;
	char16 text[IPath2::kPathBufferSize] = {};
	if (path->getFullPathText (text) != kResultOk || text[0] == 0)
		return kResultFalse;
	auto* loaded = new FDynLibrary (ConstString (text), false);
	if (!loaded->isLoaded ())
	{
		loaded->release ();
		return kResultFalse;
	}
	library = loaded;
	return kResultOk;
}

void* FDynLibHostClass::getHandle ()
{
	return library ? library->getHandle () : nullptr;
}

void* FDynLibHostClass::getProcAddress (const char8* name)
{
	return library ? library->getFunction (name) : nullptr;
}

//------------------------------------------------------------------------------------------------

UHostList::UHostList (const UHostList& other) : CmObject (other)
{
	for (int32 i = 0; i < other.entries.count (); i++)
		add (const_cast<UHostList&> (other).entries.at (i));
}

UHostList::~UHostList ()
{
	for (int32 i = 0; i < entries.count (); i++)
		entries.at (i)->release ();
}

tresult UHostList::queryInterface (const TUID _iid, void** obj)
{
	if (answerFace<IList> (this, _iid, obj))
		return kResultOk;
	return CmObject::queryInterface (_iid, obj);
}

int32 UHostList::getCount ()
{
	return entries.count ();
}

FUnknown* UHostList::getAt (int32 index)
{
	return index >= 0 && index < entries.count () ? entries.at (index) : nullptr;
}

tresult UHostList::add (FUnknown* object)
{
	if (!object)
		return kInvalidArgument;
	if (!entries.add (object))
		return kOutOfMemory;
	object->addRef ();
	return kResultOk;
}

tresult UHostList::remove (FUnknown* object)
{
	if (!object)
		return kInvalidArgument;
	if (!entries.remove (object))
		return kResultFalse;
	object->release ();
	return kResultOk;
}

int32 UHostList::compare (const CmObject* other) const
{
	const UHostList* list = FCast<UHostList> (other);
	if (!list)
		return 1;
	auto& mine = const_cast<TArray<FUnknown*>&> (entries);
	auto& theirs = const_cast<TArray<FUnknown*>&> (list->entries);
	for (int32 i = 0; i < mine.count (); i++)
	{
		if (i >= theirs.count ())
			return 1;
		CmObject* a = asCmObject (mine.at (i));
		if (!a)
			return -1;
		CmObject* b = asCmObject (theirs.at (i));
		if (!b)
			return 1;
		if (int32 result = a->compare (b))
			return result;
	}
	return 0;
}

//------------------------------------------------------------------------------------------------

UComparer& UComparer::instance ()
{
	static UComparer comparer;
	return comparer;
}

tresult UComparer::queryInterface (const TUID _iid, void** obj)
{
	return answerStatic<IComparer> (this, _iid, obj);
}

tresult UComparer::isSameObject (FUnknown* a, FUnknown* b)
{
	CmObject* objectA = asCmObject (a);
	CmObject* objectB = asCmObject (b);
	if (objectA && objectB)
		return objectA == objectB ? kResultOk : kResultFalse;
	return unknownFace (a) == unknownFace (b) ? kResultOk : kResultFalse;
}

tresult UComparer::compare (FUnknown* a, FUnknown* b, int32* result)
{
	CmObject* objectA = asCmObject (a);
	CmObject* objectB = asCmObject (b);
	if (!result || !objectA || !objectB)
		return kInvalidArgument;
	int32 order = objectA->compare (objectB);
	*result = order < 0 ? -1 : (order > 0 ? 1 : 0);
	return kResultOk;
}

//------------------------------------------------------------------------------------------------

FMemoryAllocatorImp& FMemoryAllocatorImp::instance ()
{
	static FMemoryAllocatorImp allocator;
	return allocator;
}

tresult FMemoryAllocatorImp::queryInterface (const TUID _iid, void** obj)
{
	return answerStatic<IMemoryAllocator> (this, _iid, obj);
}

void* FMemoryAllocatorImp::allocate (uint32 size)
{
	return std::malloc (size);
}

void* FMemoryAllocatorImp::reallocate (void* block, uint32 size)
{
	if (size == 0)
	{
		std::free (block);
		return nullptr;
	}
	return std::realloc (block, size);
}

void FMemoryAllocatorImp::free (void* block)
{
	std::free (block);
}

//------------------------------------------------------------------------------------------------

tresult FHostClasses::createInstance (const TUID classID, FUnknown** out)
{
	if (!out)
		return kInvalidArgument;
	ClassFactory* factory = ClassFactory::instance ();
	*out = factory && classID ? factory->createInstance (classID) : nullptr;
	return *out ? kResultOk : kResultFalse;
}
