#include "storage/fattrlist.h"

#include "core/classfactory.h"
#include "objects/cmarray.h"
#include "storage/archiveobjects.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"

#include <cstdlib>
#include <cstring>

DEFINE_ABSTRACT_FCLASS (FAttrList, &CmObject::metaClass, 0);
DEFINE_FCLASS (FIntList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FFloatList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FStringList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FObjectList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FSubList, &FAttrList::metaClass, 0);
DEFINE_FCLASS (FAttrBuffer, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (FXmlObject, &CmObject::metaClass, 0);
DEFINE_FCLASS (FXmlReference, &FXmlObject::metaClass, 0);
DEFINE_FCLASS (FXmlInstance, &FXmlObject::metaClass, 0);

namespace {

const char16* copyText16 (const char16* text)
{
	String copy (text ? text : u"");
	if (copy.isEmpty ())
	{
		auto* empty = static_cast<char16*> (std::malloc (sizeof (char16)));
		if (empty)
			*empty = 0;
		return empty;
	}
	return static_cast<const char16*> (copy.detachBuffer ());
}

CmArray* newArray (bool owning)
{
	auto* array = new CmArray (0, 10);
	array->ownership = owning ? CmContainer::kOwns : CmContainer::kBorrows;
	return array;
}

} // namespace

// ---- FStringList ----

FStringList::FStringList (const FStringList& other) : FAttrList (other), owned (true)
{
	cursor = 0;
	for (int32 i = 0; i < other.texts.count (); i++)
		texts.add (copyText16 (const_cast<FStringList&> (other).texts.at (i)));
}

FStringList::~FStringList ()
{
	if (owned)
		for (int32 i = 0; i < texts.count (); i++)
			std::free (const_cast<char16*> (texts.at (i)));
}

void FStringList::add (const char16* text, bool copy, bool setOwned)
{
	if (setOwned)
		owned = true;
	texts.add (copy || !text ? copyText16 (text) : text);
}

// ---- FObjectList / FSubList ----

FObjectList::FObjectList (bool owning) : objects (newArray (owning)) {}

FObjectList::FObjectList (const FObjectList& other) : FAttrList (other), objects (new CmArray (*other.objects)) {}

FObjectList::~FObjectList ()
{
	objects->release ();
}

int32 FObjectList::count () const
{
	return objects->size ();
}

void FObjectList::add (CmObject* object)
{
	if (object)
		objects->add (object);
}

CmObject* FObjectList::at (int32 index) const
{
	return objects->at (index);
}

bool FObjectList::isOwning () const
{
	return objects->ownership == CmContainer::kOwns;
}

FSubList::FSubList () : sets (newArray (true)) {}

FSubList::FSubList (const FSubList& other) : FAttrList (other), sets (new CmArray (*other.sets)) {}

FSubList::~FSubList ()
{
	sets->release ();
}

int32 FSubList::count () const
{
	return sets->size ();
}

void FSubList::add (FAttributes* set)
{
	if (set)
		sets->add (set);
}

FAttributes* FSubList::at (int32 index) const
{
	return static_cast<FAttributes*> (sets->at (index));
}

// ---- placeholders ----

bool FXmlObject::isEqual (const CmObject* other) const
{
	const auto* that = FCast<FXmlObject> (other);
	return that ? that->id == id : other == this;
}

int32 FXmlObject::compare (const CmObject* other) const
{
	const auto* that = FCast<FXmlObject> (other);
	if (!that)
		return CmObject::compare (other);
	return (int32)((uint32)id - (uint32)that->id);
}

uint32 FXmlObject::hash (uint32 size) const
{
	return size ? (uint32)((id / 16) % size) : 0;
}

FXmlReference::FXmlReference (const FXmlReference& other) : FXmlObject (other)
{
	setTarget (other.target);
}

FXmlReference::~FXmlReference ()
{
	if (target)
		target->release ();
}

void FXmlReference::setTarget (FXmlObject* newTarget)
{
	if (newTarget)
		newTarget->addRef ();
	if (target)
		target->release ();
	target = newTarget;
}

CmObject* FXmlReference::getObject ()
{
	return target ? target->getObject () : nullptr;
}

FAttributes* FXmlReference::getAttributes ()
{
	return target ? target->getAttributes () : nullptr;
}

bool FXmlReference::isClass (const char8* name)
{
	return target && target->isClass (name);
}

FXmlInstance::FXmlInstance (uint64 id, FAttributes* attributes, const char8* className)
: FXmlObject (id), attributes (attributes), className (className ? className : "")
{
}

FXmlInstance::FXmlInstance (const FXmlInstance& other)
: FXmlObject (other), object (other.object), attributes (other.attributes), className (other.className)
{
	if (object)
		object->addRef ();
	if (attributes)
		attributes->addRef ();
}

FXmlInstance::~FXmlInstance ()
{
	if (attributes)
		attributes->release ();
	if (object)
		object->release ();
}

CmObject* FXmlInstance::getObject ()
{
	if (object || !attributes || className.isEmpty ())
		return object;
	object = createCmObjectByName (className.text8 ());
	if (object)
	{
		if (!object->loadAttributes (*attributes))
		{
			object->release ();
			object = nullptr;
		}
	}
	else
		AttributeErrorHookScope::report (FArchive::kUnknownClass, className.text8 ());
	// Creation is tried once.
	attributes->release ();
	attributes = nullptr;
	return object;
}

bool FXmlInstance::isClass (const char8* name)
{
	return name && className.compare (ConstString (name)) == 0;
}
