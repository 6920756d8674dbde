#include "objects/cmassociation.h"

DEFINE_FCLASS (CmAssociation, &CmObject::metaClass, 0);

#include "storage/farchive.h"
#include "storage/fattributes.h"

namespace {

CmObject* cloneOf (const CmObject* object)
{
	return object ? object->clone () : nullptr;
}

uint8 heldOf (const CmObject* key, const CmObject* value)
{
	return (uint8)((key ? CmAssociation::kHoldsKey : 0) | (value ? CmAssociation::kHoldsValue : 0));
}

} // namespace

CmAssociation::CmAssociation (const CmAssociation& other)
: CmObject (other), key (cloneOf (other.key)), value (cloneOf (other.value))
{
	held = heldOf (key, value);
}

CmAssociation& CmAssociation::operator= (const CmAssociation& other)
{
	if (&other != this)
	{
		CmObject* newKey = cloneOf (other.key);
		CmObject* newValue = cloneOf (other.value);
		releaseHeld ();
		key = newKey;
		value = newValue;
		held = heldOf (key, value);
	}
	return *this;
}

CmAssociation::~CmAssociation ()
{
	releaseHeld ();
}

void CmAssociation::releaseHeld ()
{
	// Cleared first: releasing may run code that looks at the pair.
	const uint8 was = held;
	held = 0;
	if ((was & kHoldsKey) && key)
		key->release ();
	if ((was & kHoldsValue) && value)
		value->release ();
}

void CmAssociation::setKey (CmObject* newKey)
{
	if ((held & kHoldsKey) && key)
		key->release ();
	held &= (uint8)~kHoldsKey;
	key = newKey;
}

void CmAssociation::setValue (CmObject* newValue)
{
	if ((held & kHoldsValue) && value)
		value->release ();
	held &= (uint8)~kHoldsValue;
	value = newValue;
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
	releaseHeld ();
	key = value = nullptr;
	// Each record comes with a reference: held from the moment it is read,
	// so a pair cut off after its key leaks nothing.
	bool read = readRecord (archive, key);
	held = heldOf (key, nullptr);
	read = read && readRecord (archive, value);
	held = heldOf (key, value);
	return read;
}

bool CmAssociation::storeAttributes (FAttributes& attributes)
{
	attributes.setObject ("Key", key, false);
	attributes.setObject ("Obj", value, false);
	return true;
}

bool CmAssociation::loadAttributes (FAttributes& attributes)
{
	releaseHeld ();
	key = attributes.getObject ("Key");
	value = attributes.getObject ("Obj");
	held = heldOf (key, value);
	return true;
}

uint32 CmAssociation::hash (uint32 size) const
{
	return key ? key->hash (size) : CmObject::hash (size);
}
