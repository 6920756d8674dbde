// UActiveWindowScope: makes a view's window the desktop's active window for
// the length of a scope (a drag's tracking loop) and puts the previous one
// back at its end, also when the scope is left early. Main thread only.
#pragma once

#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

class UActiveWindowScope
{
public:
	explicit UActiveWindowScope (UView* view) : window (view ? view->getWindow () : nullptr)
	{
		UDesktop* desktop = UDesktop::instance ();
		previous = desktop ? desktop->getActiveWindow () : nullptr;
		if (window && previous != window)
			window->activateWindow ();
	}
	~UActiveWindowScope ()
	{
		if (previous && previous != window)
			previous->activateWindow ();
	}
	UActiveWindowScope (const UActiveWindowScope&) = delete;
	UActiveWindowScope& operator= (const UActiveWindowScope&) = delete;

private:
	UWindow* previous = nullptr;
	UWindow* window = nullptr;
};
