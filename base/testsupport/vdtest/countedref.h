// Test helper: a counted pointer that also passes as the plain pointer, for
// tests that hand the same object to calls taking either.
#pragma once

#include "core/iptr.h"

#include <utility>

namespace vdtest {

template <class T> struct Ref : IPtr<T>
{
	Ref () = default;
	Ref (IPtr<T>&& other) : IPtr<T> (std::move (other)) {}
	operator T* () const { return this->get (); }
};

/** An object's reference count as it stands (the probe's own reference not counted). */
template <class T> uint32 refCount (T* object)
{
	object->addRef ();
	return object->release ();
}
template <class T> uint32 refCount (T& object) { return refCount (&object); }

} // namespace vdtest
