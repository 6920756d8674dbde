// UActiveWindowScope: makes a view's window the desktop's active window for
// the length of a scope (a drag's tracking loop) and puts the previous one
// back at its end, also when the scope is left early. The previous window is
// watched: one that closes during the scope is not activated again. Main
// thread only.
#pragma once

#include "ui/base/guardptr.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

class UActiveWindowScope
{
public:
	explicit UActiveWindowScope (UView* view) : window (view ? view->getWindow () : nullptr)
	{
		UDesktop* desktop = UDesktop::instance ();
		previous = desktop ? desktop->getActiveWindow () : nullptr;
		if (window && previous.get () != window)
			window->activateWindow ();
	}
	~UActiveWindowScope ()
	{
		if (previous && previous.get () != window)
			previous->activateWindow ();
	}
	UActiveWindowScope (const UActiveWindowScope&) = delete;
	UActiveWindowScope& operator= (const UActiveWindowScope&) = delete;

private:
	GuardPtr<UWindow> previous;
	UWindow* window = nullptr; ///< compared only
};
