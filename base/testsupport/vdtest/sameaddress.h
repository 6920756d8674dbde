// Test helper for objects others depend on: a dependent that never let go of
// an object must not be called by the next object made at the same address
// (the release build's small-object pool hands freed addresses back).
#pragma once

#include "core/fobject.h"
#include "core/updatehandler.h"

#include <new>

namespace vdtest {

/** Counts what it is told; never removes itself. */
struct CountingDependent : FObject
{
	int32 changes = 0;
	int32 destroyed = 0;
	void update (FUnknown*, int32 message) override { (message == kDestroyed ? destroyed : changes)++; }
};

struct DependentCounts
{
	int32 changes = 0;
	int32 destroyed = 0;
};

/** Makes an object of type T (made by make (storage)) in one storage, leaves
 * a dependent on it, lets the object post a change when postFirst, destroys
 * it, makes a second one at the same address, tells a change of it, flushes
 * the queued changes and destroys it. Returns the dependent's counts: a sound
 * object tells it kDestroyed once and nothing else. */
template <class T, class Make> DependentCounts dependentLeftOnObjectAtOneAddress (Make make, bool postFirst)
{
	// Dependents are only recorded once the shared handler exists.
	UpdateHandler::instance ();
	alignas (T) unsigned char storage[sizeof (T)];
	CountingDependent dependent;
	T* first = make (static_cast<void*> (storage));
	static_cast<FObject*> (first)->addDependent (&dependent);
	if (postFirst)
		static_cast<FObject*> (first)->postChange (IDependent::kChanged);
	first->~T ();
	T* second = make (static_cast<void*> (storage));
	static_cast<FObject*> (second)->notifyChanged (IDependent::kChanged);
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
	second->~T ();
	// Whatever it was told, the pairs it may still be in go with it.
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->removeDependent (nullptr, &dependent);
	return {dependent.changes, dependent.destroyed};
}

} // namespace vdtest
