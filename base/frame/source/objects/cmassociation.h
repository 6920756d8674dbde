// CmAssociation: the key/value pair of the dictionaries.
#pragma once

#include "objects/cmobject.h"

/** A key and a value. The pair does not manage their references: it stores
 * the pointers as given and leaves them alone when it goes; the dictionaries
 * take care of them. Equality, order and hash are those of the key. */
class CmAssociation : public CmObject
{
	DECLARE_CMCLASS (CmAssociation, CmObject)
public:
	CmAssociation (CmObject* key = nullptr, CmObject* value = nullptr) : key (key), value (value) {}
	/** Holds clones of other's key and value (null stays null). */
	CmAssociation (const CmAssociation& other);
	/** Stores clones of other's key and value; the old ones are left alone. */
	CmAssociation& operator= (const CmAssociation& other);

	/** Another pair whose key is equal to this (non-null) key; values are not compared. */
	bool isEqual (const CmObject* other) const override;
	/** key->compare (other's key); -1 without a key here or for a non-pair. */
	int32 compare (const CmObject* other) const override;
	/** The key's hash; the pair's own without a key. */
	uint32 hash (uint32 size) const override;

	/** Body: the key, then the value, each as a shared object record (null
	 * allowed). Loading fails only when a record cannot be read. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

	/** Attribute form: the objects "Key" and "Obj", not owned by the set (a
	 * null one is not stored); loading takes them with a reference each
	 * (null when absent). Both answer true. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	CmObject* getKey () const { return key; }
	CmObject* getValue () const { return value; }
	void setKey (CmObject* newKey) { key = newKey; }
	void setValue (CmObject* newValue) { value = newValue; }

private:
	CmObject* key;
	CmObject* value;
};
