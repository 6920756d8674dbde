// The model object behind an interface handed in from outside.
#pragma once

#include "core/fobject.h"

/** The object behind the interface as a T (its identity asked for, the
 * reference given back at once: the caller's holder keeps it), else null. */
template <class T> T* FCastUnknown (FUnknown* unknown)
{
	FObject* object = nullptr;
	if (!unknown || unknown->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release ();
	return FCast<T> (object);
}
