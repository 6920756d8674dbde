// GuardPtr: a plain pointer to an object that clears itself when the object
// announces its destruction (change message 2), without keeping the object
// alive. The pointer registers an observer as a dependent of its target; the
// desktop keeps its focus views and its last wheel target this way. Main
// thread (the dependents mechanism of the update handler).
#pragma once

#include "objects/cmobject.h"

class GuardPtrBase;

/** The base of observers that watch one object for its owner. */
class CmObjectObserverBase : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (CmObjectObserverBase, CmObject)
};

/** Clears its guard pointer when the watched object is destroyed; other
 * messages are ignored. */
class CmObjectUpdateObserver : public CmObjectObserverBase
{
public:
	DECLARE_ABSTRACT_CMCLASS (CmObjectUpdateObserver, CmObjectObserverBase)

	explicit CmObjectUpdateObserver (GuardPtrBase* owner) : owner (owner) {}
	void update (FUnknown* changed, int32 message) override;

private:
	GuardPtrBase* owner;
};

class GuardPtrBase
{
public:
	GuardPtrBase ();
	/** Its own observer, on the same target. */
	GuardPtrBase (const GuardPtrBase& other);
	GuardPtrBase& operator= (const GuardPtrBase& other);
	~GuardPtrBase ();

	/** Moves the observer from the old target to the new one; nothing when
	 * it is the same. */
	void setObject (FObject* object);
	FObject* getObject () const { return pointer; }
	void clear () { setObject (nullptr); }

	/** The observer (for tests: it is a dependent of the target only). */
	FObject* getObserver () const { return observer; }

private:
	friend class CmObjectUpdateObserver;
	CmObjectUpdateObserver* observer;
	FObject* pointer = nullptr;

	void targetDestroyed (FUnknown* sender);
};

template <class T> class GuardPtr : public GuardPtrBase
{
public:
	GuardPtr () = default;
	explicit GuardPtr (T* object) { set (object); }

	void set (T* object) { setObject (object ? static_cast<FObject*> (object) : nullptr); }
	T* get () const { return static_cast<T*> (getObject ()); }
	T* operator->() const { return get (); }
	explicit operator bool () const { return getObject () != nullptr; }
	GuardPtr& operator= (T* object)
	{
		set (object);
		return *this;
	}
};
