/*
 * Finds out by interface query and class test whether a controller's end can be watched, and lets
 * get consult that watch before handing out the pointer.
 */
#include "ui/controllers/controllerguard.h"

#include "ui/controllers/fcontroller.h"
#include "ui/views/uview.h"

void ControllerGuard::set (IController* newController)
{
	controller = newController;
	FObject* object = nullptr;
	if (newController)
	{
		void* face = nullptr;
		if (newController->queryInterface (FObject::iid, &face) == kResultOk && face)
		{
			object = static_cast<FObject*> (face);
			object->release (); // borrowed: the guard does not count
		}
	}
	watching = object && (FCast<FController> (object) || FCast<UView> (object));
	// Null for an unwatched controller, which also ends the watch on the previous one.
	watched.set (watching ? object : nullptr);
}

IController* ControllerGuard::get () const
{
	return watching && !watched.get () ? nullptr : controller;
}
