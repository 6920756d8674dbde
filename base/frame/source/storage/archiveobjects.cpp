/*
 * Creates objects from a class record or name and hands them on only as CmObject, so both create
 * functions share one test and one release rule.
 */
#include "storage/archiveobjects.h"

#include "core/classfactory.h"
#include "objects/cmobject.h"

CmObject* asCmObject (FUnknown* unknown)
{
	if (!unknown)
		return nullptr;
	void* asObject = nullptr;
	if (unknown->queryInterface (FObject::iid, &asObject) != kResultOk || !asObject)
		return nullptr;
	auto* object = static_cast<FObject*> (asObject);
	// Balances the reference that queryInterface added.
	object->release (); // the caller's pointer keeps it alive
	return FCast<CmObject> (object);
}

namespace {

CmObject* adoptAsCmObject (FUnknown* created)
{
	if (!created)
		return nullptr;
	if (CmObject* object = asCmObject (created))
		return object; // the creation reference passes to the caller
	// The failed test left the creation reference in place, and nobody else holds it, so it is
	// dropped here.
	created->release ();
	return nullptr;
}

} // namespace

CmObject* createCmObject (const MetaClass* metaClass)
{
	return metaClass ? adoptAsCmObject (metaClass->createInstance ()) : nullptr;
}

CmObject* createCmObjectByName (const char* nameOrID)
{
	if (!nameOrID || !*nameOrID)
		return nullptr;
	ClassFactory* factory = ClassFactory::instance ();
	return factory ? adoptAsCmObject (factory->createInstanceByName (nameOrID)) : nullptr;
}
