/*
 * Keeps a list of borrowed objects and forwards an interface query to them one by one until one
 * answers, with each access to the list under the same lock.
 */
#include "components/interfacecontainer.h"

#include <algorithm>

InterfaceContainer& InterfaceContainer::instance ()
{
	// Kept for the whole process: modules may still ask it while the
	// program ends.
	static InterfaceContainer* container = new InterfaceContainer;
	return *container;
}

void InterfaceContainer::add (FUnknown* object)
{
	if (!object)
		return;
	FGuard guard (lock);
	// Duplicates are kept: an object added twice needs two calls of remove before it is no longer
	// asked.
	objects.push_back (object);
}

void InterfaceContainer::remove (FUnknown* object)
{
	FGuard guard (lock);
	auto it = std::find (objects.begin (), objects.end (), object);
	if (it != objects.end ())
		objects.erase (it);
}

int32 InterfaceContainer::count () const
{
	FGuard guard (lock);
	return (int32)objects.size ();
}

tresult InterfaceContainer::queryInterface (const TUID _iid, void** obj)
{
	FGuard guard (lock);
	for (FUnknown* object : objects)
		if (object->queryInterface (_iid, obj) == kResultOk)
			return kResultOk;
	if (obj)
		*obj = nullptr;
	return kNoInterface;
}
