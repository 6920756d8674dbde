#include "objects/cmassociation.h"

DEFINE_FCLASS (CmAssociation, &CmObject::metaClass, 0);

#include "storage/farchive.h"
#include "storage/fattributes.h"

namespace {

CmObject* cloneOf (const CmObject* object)
{
	return object ? object->clone () : nullptr;
}

} // namespace

CmAssociation::CmAssociation (const CmAssociation& other)
: CmObject (other), key (cloneOf (other.key)), value (cloneOf (other.value))
{
}

CmAssociation& CmAssociation::operator= (const CmAssociation& other)
{
	if (&other != this)
	{
		key = cloneOf (other.key);
		value = cloneOf (other.value);
	}
	return *this;
}

bool CmAssociation::isEqual (const CmObject* other) const
{
	auto* pair = FCast<CmAssociation> (other);
	return pair && key && key->isEqual (pair->key);
}

int32 CmAssociation::compare (const CmObject* other) const
{
	auto* pair = FCast<CmAssociation> (other);
	return pair && key ? key->compare (pair->key) : -1;
}

bool CmAssociation::store (FArchive& archive)
{
	return archive.writeObjectEx (key, true) && archive.writeObjectEx (value, true);
}

namespace {

/** Reads one record; a stored null reads as done. */
bool readRecord (FArchive& archive, CmObject*& target)
{
	target = archive.readObjectEx ("CmObject", true);
	return target || archive.getResult () == FArchive::kOk;
}

} // namespace

bool CmAssociation::load (FArchive& archive)
{
	return readRecord (archive, key) && readRecord (archive, value);
}

bool CmAssociation::storeAttributes (FAttributes& attributes)
{
	attributes.setObject ("Key", key, false);
	attributes.setObject ("Obj", value, false);
	return true;
}

bool CmAssociation::loadAttributes (FAttributes& attributes)
{
	key = attributes.getObject ("Key");
	value = attributes.getObject ("Obj");
	return true;
}

uint32 CmAssociation::hash (uint32 size) const
{
	return key ? key->hash (size) : CmObject::hash (size);
}
