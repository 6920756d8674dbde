// FObject: the concrete base of every shared, observed or by-name created
// object. One inheritance chain FUnknown <- IDependent <- FObject, so an
// FObject pointer is also the object's FUnknown and IDependent pointer.
#pragma once

#include "core/funknown.h"

class MetaClass;

/** Reference-counted base object with class identity by name and change
 * notification through the process-wide update handler.
 *
 * The creator owns the first reference (count 1 after construction); the
 * release that takes the count to zero deletes the object. Hold objects in
 * IPtr (core/iptr.h) to make ownership visible.
 *
 * Each subclass adds DECLARE_FCLASS (Class, Parent) to its body; that gives it
 * its class name and the class test up its chain of bases. */
class FObject : public IDependent
{
public:
	FObject () = default;
	/** A copy is a new object: it starts with its own count of 1. */
	FObject (const FObject&) {}
	/** Assignment copies no count. */
	FObject& operator= (const FObject&) { return *this; }

	/** Answers FUnknown, IDependent and FObject. Any thread. */
	tresult queryInterface (const TUID _iid, void** obj) override;
	/** Atomic increment with a full barrier. Any thread; lock-free, allocates nothing. */
	uint32 addRef () override;
	/** Atomic decrement with a full barrier; deletes the object when the count
	 * was 1 (the last reference is dropped without a read-modify-write: no
	 * other thread can hold one then). Any thread; lock-free (the final
	 * release frees memory). */
	uint32 release () override;
	/** Watched-object hook for dependents; empty here. */
	void update (FUnknown* changedUnknown, int32 message) override {}

	virtual ~FObject () = default;

	/** The class-name literal of the object's class. */
	virtual const char* getClassName () const { return kFClassName; }
	/** True when name is the object's own class (not a base). */
	virtual bool isA (const char* name) const { return isTypeOf (name, false); }
	/** True when name is the object's own class, or, when recursive, any of
	 * its bases up to "FObject". False for a null name. Case-sensitive. */
	virtual bool isTypeOf (const char* name, bool recursive = true) const
	{
		return classNameEquals (name, kFClassName);
	}

	/** Immediate change notification: hands (this, message) to the update
	 * handler's immediate delivery when a handler exists, else calls
	 * onChangeDone (message) at once. Runs dependents on the calling thread. */
	virtual void notifyChanged (int32 message = kChanged);
	/** Deferred change notification: queues (this, message) with the update
	 * handler when one exists, else calls onChangeDone (message) at once. */
	virtual void postChange (int32 message = kChanged);
	/** Called after a change was delivered (never for kDestroyed); empty here. */
	virtual void onChangeDone (int32 message) {}

	/** Registers a dependent with the update handler; nothing without one. */
	void addDependent (IDependent* dependent);
	/** Unregisters a dependent from the update handler; nothing without one. */
	void removeDependent (IDependent* dependent);

	/** Called by the update handler, on the thread that adds it, before it
	 * registers a dependent of the object; empty here (a value remembers
	 * that it was watched). */
	virtual void dependentAdded () {}

	/** Interface ID of FObject: generated at start-up, differs from run to
	 * run, only ever lives in memory. Fixed before any ordinary static
	 * initialiser runs. */
	static const FUID iid;
	static constexpr const char* kFClassName = "FObject";

	/** Exact, case-sensitive comparison; false when name is null. */
	static bool classNameEquals (const char* name, const char* className);

protected:
	/** Drops the caller's reference as release does, but leaves the
	 * destruction to the caller: answers the count left, 0 when it was the
	 * last reference (the object is then the caller's to destroy, its count
	 * kept far from 1 meanwhile). For owners that destroy objects of a class
	 * they know without the virtual calls of release and deletion. */
	uint32 dropReference ()
	{
		// The last reference: nobody else holds one to add or drop, so the
		// count is read, not decremented. A locked decrement would wait for
		// every earlier miss, and freeing a large graph is a long row of
		// misses (an acquire load still sees what other threads did before
		// their releases).
		int32 before = __atomic_load_n (&refCount, __ATOMIC_ACQUIRE);
		if (before != 1)
			before = __atomic_fetch_sub (&refCount, 1, __ATOMIC_SEQ_CST);
		if (before != 1)
			return static_cast<uint32> (before - 1);
		// Keeps the count far from 1 while the destructor runs, so addRef and
		// release pairs made during destruction cannot destroy it again. Only
		// this thread holds the object now, so a plain store suffices: an
		// ordered one (a locked exchange) waited for every store still under
		// way, which in a large graph being freed are writes to memory long
		// out of cache.
		__atomic_store_n (&refCount, -1000, __ATOMIC_RELAXED);
		return 0;
	}

private:
	int32 refCount = 1; // changed only through atomic builtins
};

/** Gives a subclass its class name and the class test through its bases:
 * write DECLARE_FCLASS (MyClass, MyBase) inside the class body. It also
 * declares the class's MetaClass record, which DEFINE_FCLASS
 * (core/classfactory.h) defines and registers in the source file when the
 * class is to be created by name. */
#define DECLARE_FCLASS(ClassName, ParentName)                                                                          \
public:                                                                                                                \
	static constexpr const char* kFClassName = #ClassName;                                                             \
	static MetaClass metaClass;                                                                                        \
	const char* getClassName () const override                                                                         \
	{                                                                                                                  \
		return kFClassName;                                                                                            \
	}                                                                                                                  \
	bool isTypeOf (const char* name, bool recursive = true) const override                                             \
	{                                                                                                                  \
		return FObject::classNameEquals (name, kFClassName) || (recursive && ParentName::isTypeOf (name, true));       \
	}

/** The object as a T when its class is T or derives from T (by class name),
 * else null. */
template <class T> T* FCast (FObject* object)
{
	return object && object->isTypeOf (T::kFClassName, true) ? static_cast<T*> (object) : nullptr;
}

template <class T> const T* FCast (const FObject* object)
{
	return object && object->isTypeOf (T::kFClassName, true) ? static_cast<const T*> (object) : nullptr;
}
