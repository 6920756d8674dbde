/*
 * Adapts a name-keyed list to the two attribute interfaces: setters and getters forward to the
 * list, and the entry found there does the conversion. Byte blocks and foreign objects are first
 * put in a CmObject, the only object form this adapter stores. Pointers handed out belong to the
 * entries and carry no added reference.
 */
#include "components/fattributelistimp.h"

#include "core/classfactory.h"
#include "objects/cmbuffer.h"
#include "objects/cmdelegatingunknown.h"
#include "objects/cmorderedarray.h"
#include "storage/archiveobjects.h"

DEFINE_ABSTRACT_FCLASS (FAttributeListImp, &CmObject::metaClass, 0);

namespace {

FUnknown* createAttributeListInterface ()
{
	auto* imp = new FAttributeListImp;
	return static_cast<IAttributeList2*> (imp);
}

// Both records share one creator, because an IAttributeList2 pointer also serves as its base
// IAttributeList.
MetaClass attributeListRecord (nullptr, createAttributeListInterface,
                               IAttributeList::iid, &CmObject::metaClass, 0);
MetaClass attributeList2Record (nullptr, createAttributeListInterface,
                                IAttributeList2::iid, &CmObject::metaClass, 0);

} // namespace

// Both initialisers read the parameter, not the member, so ownsList is true exactly when the list
// was made here.
FAttributeListImp::FAttributeListImp (FStringIDAttributeList* list)
: list (list ? list : new FStringIDAttributeList), ownsList (list == nullptr)
{
}

FAttributeListImp::~FAttributeListImp ()
{
	if (ownsList)
		delete list;
}

tresult FAttributeListImp::queryInterface (const TUID _iid, void** obj)
{
	if (IAttributeList::iid.equals (_iid) || IAttributeList2::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IAttributeList2*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool FAttributeListImp::setInt (const char8* name, int64 value)
{
	// With flags 0 an entry of this name is overwritten, so setting it twice keeps one entry.
	return list->setInt (name, value, 0);
}

int64 FAttributeListImp::getInt (const char8* name)
{
	FStringIDAttribute* entry = list->findAttribute (name);
	// An absent name and a stored 0 look alike here; getIntChecked tells them apart.
	return entry ? entry->getInt () : 0;
}

bool FAttributeListImp::getIntChecked (const char8* name, int64& value)
{
	FStringIDAttribute* entry = list->findAttribute (name);
	if (!entry)
		return false;
	// Presence alone decides the result: a float entry of 2.5 gives 0 and true, a text entry "12"
	// gives 12.
	value = entry->getInt ();
	return true;
}

bool FAttributeListImp::setFloat (const char8* name, double value)
{
	return list->setFloat (name, value, 0);
}

double FAttributeListImp::getFloat (const char8* name)
{
	FStringIDAttribute* entry = list->findAttribute (name);
	return entry ? entry->getFloat () : 0;
}

bool FAttributeListImp::getFloatChecked (const char8* name, double& value)
{
	FStringIDAttribute* entry = list->findAttribute (name);
	if (!entry)
		return false;
	value = entry->getFloat ();
	return true;
}

bool FAttributeListImp::setString (const char8* name, const char16* text)
{
	return list->setString (name, text, 0, 0);
}

const char16* FAttributeListImp::getString (const char8* name)
{
	FStringIDAttribute* entry = list->findAttribute (name);
	// Null also for a number entry. The text is not copied, so the pointer must not be used after
	// the entry is set again or removed.
	return entry ? entry->getText16 () : nullptr;
}

bool FAttributeListImp::hasAttribute (const char8* name)
{
	return list->hasAttribute (name);
}

bool FAttributeListImp::removeAttribute (const char8* name)
{
	return list->removeAttribute (name);
}

bool FAttributeListImp::isEmpty ()
{
	return list->countAttributes () == 0;
}

bool FAttributeListImp::copyTo (IAttributeList* target)
{
	if (!target)
		return false;
	for (int32 i = 0; i < list->countAttributes (); i++)
	{
		FStringIDAttribute* entry = list->attributeAt (i);
		const char8* name = entry->getOwnedName ().text8 ();
		switch (entry->getKind ())
		{
		case FAttributeValue::kInteger:
			target->setInt (name, entry->getInt ());
			break;
		case FAttributeValue::kFloat:
			target->setFloat (name, entry->getFloat ());
			break;
		case FAttributeValue::kText:
			// This may widen 8-bit text inside the source entry, so copying can change how the
			// source keeps it.
			target->setString (name, entry->getText16 ());
			break;
		default:
			break;
		}
	}
	return true;
}

bool FAttributeListImp::setBinary (const char8* name, const void* data, int32 size)
{
	if (!name || !data || size <= 0)
		return false;
	return list->setAttributeObject (name, new CmBuffer (data, (uint32)size), 1, 0);
}

bool FAttributeListImp::getBinary (const char8* name, const void*& data, int32& size)
{
	auto* buffer = FCast<CmBuffer> (list->getObject (name));
	if (!buffer)
		return false;
	// Points into the stored block, valid only while the entry keeps that buffer.
	data = buffer->getAddress ();
	size = (int32)buffer->getFillSize ();
	return true;
}

const void* FAttributeListImp::getBinaryData (const char8* name, int32 minimumSize)
{
	auto* buffer = FCast<CmBuffer> (list->getObject (name));
	// Compared as int64, so a negative minimum accepts any block.
	if (!buffer || (int64)buffer->getFillSize () < (int64)minimumSize)
		return nullptr;
	return buffer->getAddress ();
}

bool FAttributeListImp::setObject (const char8* name, FUnknown* object)
{
	if (!object)
		return list->setAttributeObject (name, nullptr, 0, 0);
	// Ownership 0 adds no reference: the caller must keep the object alive while the entry holds
	// it.
	if (CmObject* cmObject = asCmObject (object))
		return list->setAttributeObject (name, cmObject, 0, 0);
	// The wrapper takes over the caller's reference.
	auto* wrapper = new CmDelegatingUnknown (object);
	object->release ();
	return list->setAttributeObject (name, wrapper, 1, 0);
}

FUnknown* FAttributeListImp::getObject (const char8* name)
{
	// For a wrapped object this is the wrapper, not the pointer given to setObject.
	return list->getObject (name, "CmObject");
}
