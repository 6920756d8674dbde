// CmObject: the base of persistent and collectable objects.
#pragma once

#include "core/classfactory.h" // the records of CmObject classes
#include "core/fsmallobjectpool.h"

class FArchive;
class FAttributes;
class FMessage;

/** FObject with what containers and archives need: equality, ordering and
 * hashing; change notifications narrowed to CmObject senders; a binary and an
 * attribute form; a message entry; its class record; and cloning. The base
 * implementations are neutral (identity, address order, nothing to store),
 * so a class overrides only what it has to.
 *
 * Each subclass writes DECLARE_CMCLASS (Class, Base) in its body (or
 * DECLARE_ABSTRACT_CMCLASS when it cannot be copied or created) and
 * DEFINE_FCLASS (Class, &Base::metaClass, version) in its source file.
 *
 * Objects of every subclass take their memory from FSmallObjectPool (a
 * project holds them by the hundred thousand and reads, copies and frees them
 * in bursts); it takes a lock now and then, so CmObjects are neither created
 * nor freed on the audio thread.
 *
 * No state of its own: the pure functions (isEqual, compare, hash, class
 * identity) may run on any thread; the rest on the caller's thread. */
class CmObject : public FObject
{
public:
	DECLARE_FCLASS (CmObject, FObject)
	DECLARE_POOLED_ALLOCATION

	CmObject () = default;
	CmObject (const CmObject&) = default;
	CmObject& operator= (const CmObject&) = default;

	/** Delivers a change of an observed object to updateFrom when the sender
	 * is a CmObject; other senders and null are ignored. Override updateFrom. */
	void update (FUnknown* changedUnknown, int32 message) override;

	/** True when other is this very object; value classes compare values. */
	virtual bool isEqual (const CmObject* other) const { return other == this; }
	/** Negative when this sorts before other, 0 when equal; the base orders
	 * by address. */
	virtual int32 compare (const CmObject* other) const;
	/** A bucket below size (the address / 16, modulo size); 0 when size is 0. */
	virtual uint32 hash (uint32 size) const;
	/** A CmObject this object observes has changed. */
	virtual void updateFrom (CmObject* sender, int32 message) {}

	/** Reads / writes the class's own state in the binary object archive; the
	 * base has none and answers true. */
	virtual bool load (FArchive& archive) { return true; }
	virtual bool store (FArchive& archive) { return true; }
	/** Writes / reads the state as named attributes; the base has no
	 * attribute form and answers false. */
	virtual bool storeAttributes (FAttributes& attributes) { return false; }
	virtual bool loadAttributes (FAttributes& attributes) { return false; }

	/** Entry of messages sent or posted to the object: 1 handled, 0 not
	 * handled here, -1 recognised but failed. */
	virtual int32 handleMessage (FMessage* message) { return 0; }

	/** The record of the object's class. */
	virtual const MetaClass* getClassInfo () const;
	/** A new copy (count 1, the caller's). */
	virtual CmObject* clone () const { return new CmObject (*this); }

	/** release for an owner that checked that the object's class is exactly
	 * T (not a subclass of it): the last reference destroys it as a T,
	 * without the virtual calls of release and deletion. */
	template <class T> static void releaseExact (T* object)
	{
		if (object->dropReference () == 0)
			destroyExact (object);
	}
	/** Destroys and frees an object of exactly class T whose last reference
	 * was dropped (dropReference). */
	template <class T> static void destroyExact (T* object)
	{
		object->T::~T ();
		T::operator delete (object, sizeof (T));
	}
};

/** Body of a CmObject subclass: class identity, its record and clone. The
 * record must be defined (DEFINE_FCLASS or DEFINE_ABSTRACT_FCLASS). */
#define DECLARE_CMCLASS(ClassName, ParentName)                                                                         \
	DECLARE_ABSTRACT_CMCLASS (ClassName, ParentName)                                                                   \
	ClassName* clone () const override                                                                                 \
	{                                                                                                                  \
		return new ClassName (*this);                                                                                  \
	}

/** Body of a CmObject subclass that cannot be copied (abstract classes):
 * class identity and its record. */
#define DECLARE_ABSTRACT_CMCLASS(ClassName, ParentName)                                                                \
	DECLARE_FCLASS (ClassName, ParentName)                                                                             \
	const MetaClass* getClassInfo () const override                                                                    \
	{                                                                                                                  \
		return &metaClass;                                                                                             \
	}
