#include "objects/cmstring.h"

#include "objects/archivestring.h"

// Created empty (16-bit). Spelled out: the object has several FUnknown faces,
// and the registry's FUnknown is the object's own.
MetaClass CmString::metaClass (
    "CmString", [] () -> FUnknown* { return static_cast<FObject*> (new CmString); }, nullptr, &CmObject::metaClass,
    0);

tresult CmString::queryInterface (const TUID _iid, void** obj)
{
	if (IStringResult::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IStringResult*> (this);
		return kResultOk;
	}
	if (IString::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IString*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

bool CmString::isEqual (const CmObject* other) const
{
	if (const auto* text = FCast<CmString> (other))
		return ConstString::compare (*text) == 0;
	return CmObject::isEqual (other);
}

int32 CmString::compare (const CmObject* other) const
{
	if (const auto* text = FCast<CmString> (other))
		return ConstString::compare (*text);
	return CmObject::compare (other);
}

uint32 CmString::hash (uint32 size) const
{
	if (size == 0 || ConstString::isEmpty ())
		return 0;
	if (ConstString::isWide ())
		return hashText16 (static_cast<const char16*> (rawBuffer ()), size);
	return hashText8 (static_cast<const char8*> (rawBuffer ()), size);
}

bool CmString::store (FArchive& archive)
{
	return writeStringToArchive (*this, archive);
}

bool CmString::load (FArchive& archive)
{
	return readStringFromArchive (*this, archive);
}
