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

} // namespace vdtest
