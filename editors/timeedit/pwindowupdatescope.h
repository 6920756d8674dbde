// The window's updates collected for a scope (the window of a view, when it
// has one) and applied at its end when the window did not collect before.
// Main thread only.
#pragma once

#include "ui/desktop/uwindow.h"
#include "ui/views/uview.h"

class PWindowUpdateScope
{
public:
	explicit PWindowUpdateScope (UView* view) : window (view ? view->getWindow () : nullptr)
	{
		if (window)
		{
			was = window->isCollectingUpdates ();
			window->collectUpdates (true);
		}
	}
	~PWindowUpdateScope ()
	{
		if (window && !was)
		{
			window->collectUpdates (false);
			window->redraw ();
		}
	}
	PWindowUpdateScope (const PWindowUpdateScope&) = delete;
	PWindowUpdateScope& operator= (const PWindowUpdateScope&) = delete;

private:
	UWindow* window = nullptr;
	bool was = false;
};
