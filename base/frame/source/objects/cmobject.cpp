/*
 * Supplies CmObject's defaults: compare and hash use nothing but the object's address, so their
 * results mean nothing beyond its lifetime, and update passes a change on to updateFrom once the
 * sender proves to be a CmObject.
 */
#include "objects/cmobject.h"

#include "core/classfactory.h"

#include <cstdint>

DEFINE_FCLASS (CmObject, nullptr, 0);

void CmObject::update (FUnknown* changedUnknown, int32 message)
{
	if (!changedUnknown)
		return;
	void* asObject = nullptr;
	if (changedUnknown->queryInterface (FObject::iid, &asObject) != kResultOk || !asObject)
		return;
	auto* sender = static_cast<FObject*> (asObject);
	sender->release (); // the sender stays alive through its caller
	if (CmObject* cmSender = FCast<CmObject> (sender))
		updateFrom (cmSender, message);
}

int32 CmObject::compare (const CmObject* other) const
{
	auto self = reinterpret_cast<std::uintptr_t> (this);
	auto that = reinterpret_cast<std::uintptr_t> (other);
	if (self == that)
		return 0;
	// Addresses are compared, not subtracted, because their difference may not fit an int32.
	return self > that ? 1 : -1;
}

uint32 CmObject::hash (uint32 size) const
{
	if (size == 0)
		return 0;
	return static_cast<uint32> ((static_cast<uint64> (reinterpret_cast<std::uintptr_t> (this)) / 16) % size);
}

const MetaClass* CmObject::getClassInfo () const
{
	return &metaClass;
}
