// Small helpers shared by the code that hands track interfaces around: an
// interface out of an object, and a track created by its interface ID
// through the class registry.
#pragma once

#include "core/classfactory.h"
#include "objects/cmobject.h"
#include "storage/archiveobjects.h"


/** The interface of an object with a reference of its own; the object's own
 * reference is released. Null when the object is null or lacks it. */
template <class I> I* takeInterface (FUnknown* object)
{
	if (!object)
		return nullptr;
	I* result = nullptr;
	if (object->queryInterface (I::iid, reinterpret_cast<void**> (&result)) != kResultOk)
		result = nullptr;
	object->release ();
	return result;
}

/** A new track made by the class registry from the interface ID, or null
 * when no class is registered under it. One reference for the caller. */
template <class I> I* createRegisteredTrack ()
{
	ClassFactory* factory = ClassFactory::instance ();
	return factory ? takeInterface<I> (factory->createInstance (I::iid)) : nullptr;
}
