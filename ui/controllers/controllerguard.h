// ControllerGuard: a borrowed controller that reads null once it went,
// without keeping it alive. Controllers (FController) and views announce
// their end and are watched through a GuardPtr on their object; any other
// controller stays a plain borrowed pointer, as nothing tells when it goes
// (watching it would touch it after it went). Copies watch on their own.
// Main thread (the dependents mechanism of the update handler).
#pragma once

#include "ui/base/guardptr.h"

class IController;

class ControllerGuard
{
public:
	ControllerGuard () = default;
	explicit ControllerGuard (IController* controller) { set (controller); }

	void set (IController* controller);
	/** The controller, or null once a watched one went. */
	IController* get () const;
	/** Whether the controller is one that announces its end. */
	bool isWatched () const { return watching; }

private:
	IController* controller = nullptr;
	GuardPtr<FObject> watched;
	bool watching = false;
};
