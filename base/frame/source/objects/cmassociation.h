// CmAssociation: the key/value pair of the dictionaries.
#pragma once

#include "objects/cmobject.h"

/** A key and a value. A pair made from pointers does not manage their
 * references: it stores them as given and leaves them alone when it goes;
 * the dictionaries take care of them. A pair that got its key and value with
 * references of its own (loaded, cloned, assigned) holds them until it goes
 * (a dictionary storing it adds references of its own), so a loaded pair that
 * no dictionary keeps leaks nothing, and one that outlives its dictionary
 * still has its key and value. Equality, order and hash are those of the
 * key. */
class CmAssociation : public CmObject
{
	DECLARE_CMCLASS (CmAssociation, CmObject)
public:
	CmAssociation (CmObject* key = nullptr, CmObject* value = nullptr) : key (key), value (value) {}
	/** Holds clones of other's key and value (null stays null). */
	CmAssociation (const CmAssociation& other);
	/** Stores clones of other's key and value; old ones it held are released,
	 * others are left alone. */
	CmAssociation& operator= (const CmAssociation& other);
	/** Releases the key and the value it holds. */
	~CmAssociation () override;

	/** Another pair whose key is equal to this (non-null) key; values are not compared. */
	bool isEqual (const CmObject* other) const override;
	/** key->compare (other's key); -1 without a key here or for a non-pair. */
	int32 compare (const CmObject* other) const override;
	/** The key's hash; the pair's own without a key. */
	uint32 hash (uint32 size) const override;

	/** Body: the key, then the value, each as a shared object record (null
	 * allowed). Loading fails only when a record cannot be read; what it read
	 * is held. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;

	/** Attribute form: the objects "Key" and "Obj", not owned by the set (a
	 * null one is not stored); loading takes them with a reference each
	 * (null when absent), held. Both answer true. */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	CmObject* getKey () const { return key; }
	CmObject* getValue () const { return value; }
	/** Stores the pointer as given; a key or value the pair held is released
	 * first. */
	void setKey (CmObject* newKey);
	void setValue (CmObject* newValue);

	/** Which of key (kHoldsKey) and value (kHoldsValue) the pair holds a
	 * reference to. */
	enum : uint8
	{
		kHoldsKey = 0x01,
		kHoldsValue = 0x02,
	};
	uint8 getHeld () const { return held; }

private:
	void releaseHeld ();

	CmObject* key;
	CmObject* value;
	uint8 held = 0;
};
