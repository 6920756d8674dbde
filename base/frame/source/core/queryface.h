// The one step of queryInterface that every class with a further interface
// face repeats: answer that face for its ID.
#pragma once

#include "core/funknown.h"

/** When iid asks for Interface, stores object's Interface face in obj with a
 * reference added and answers true; false otherwise (obj untouched), so the
 * caller goes on to its base class. */
template <class Interface, class Object> bool answerFace (Object* object, const TUID iid, void** obj)
{
	if (!Interface::iid.equals (iid))
		return false;
	object->addRef ();
	*obj = static_cast<Interface*> (object);
	return true;
}

/** The Interface face of object without a reference of its own (the
 * object's reference keeps it), or null when it has none. */
template <class Interface, class Object> Interface* borrowFace (Object* object)
{
	Interface* face = nullptr;
	if (!object || object->queryInterface (Interface::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return nullptr;
	face->release ();
	return face;
}
