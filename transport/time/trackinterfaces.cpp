/*
 * Asks an interface for its FObject and casts that to CmObject, returning a borrowed pointer or
 * null.
 */
#include "transport/time/trackinterfaces.h"

CmObject* cmObjectOf (FUnknown* object)
{
	if (!object)
		return nullptr;
	FObject* base = nullptr;
	if (object->queryInterface (FObject::iid, reinterpret_cast<void**> (&base)) != kResultOk || !base)
		return nullptr;
	CmObject* result = FCast<CmObject> (base);
	base->release ();
	return result;
}
