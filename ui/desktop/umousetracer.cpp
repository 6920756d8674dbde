/*
 * Turns absolute pointer positions into relative motion. start takes over the active window and
 * the modal-loop state and registers the tracer, onMouseMove then records the distance from
 * origin, getDelta hands it out once, and stop puts the saved state back.
 */
#include "ui/desktop/umousetracer.h"

#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/events/ueventhandlerregistry.h"

UMouseTracer::~UMouseTracer ()
{
	stop ();
}

void UMouseTracer::start (UWindow* window)
{
	if (active || !window)
		return;
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop)
		return;
	Rect monitor;
	if (desktop->getMonitorRect (desktop->getMainMonitor (), false, monitor))
		parkPoint = UPoint (monitor.getWidth () / 2, monitor.getHeight () / 2);
	// Read before activateWindow, or stop would restore the traced window itself.
	previousWindow = desktop->getActiveWindow ();
	window->activateWindow ();
	int32 x = 0, y = 0;
	if (desktop->getMousePosition (x, y) == 0)
		origin = UPoint (x, y);
	UEventHandlerRegistry::addHandler (this);
	delta = UPoint (0, 0);
	moved = false;
	if (UController* controller = UController::instance ())
	{
		previousModal = controller->isInModalLoop ();
		controller->setInModalLoop (false);
	}
	active = true;
}

void UMouseTracer::stop ()
{
	if (!active)
		return;
	active = false;
	if (UController* controller = UController::instance ())
		controller->setInModalLoop (previousModal);
	UEventHandlerRegistry::removeHandler (this);
	if (UWindow* window = previousWindow.get ())
		window->activateWindow ();
	previousWindow = nullptr;
}

bool UMouseTracer::getDelta (UPoint& out)
{
	if (!active || !moved)
	{
		out = UPoint (0, 0);
		return false;
	}
	out = delta;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setMousePosition (parkPoint.x, parkPoint.y);
	// The origin follows the pointer to the park point; otherwise the jump back would count as
	// motion.
	origin = parkPoint;
	delta = UPoint (0, 0);
	moved = false;
	return true;
}

bool UMouseTracer::onMouseMove (UWindow* window)
{
	if (!window || !active)
		return false;
	moved = true;
	UPoint where;
	window->getMousePosition (where);
	window->localToScreen (where);
	// Replaced, not added up, since the distance from the origin already holds all motion since
	// the last read.
	delta = UPoint (where.x - origin.x, where.y - origin.y);
	return true;
}
