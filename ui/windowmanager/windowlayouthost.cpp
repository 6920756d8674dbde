#include "ui/windowmanager/windowlayouthost.h"

#include "ui/desktop/udesktop.h"
#include "ui/platform/iplatformeventhandler.h"

namespace
{
WindowLayoutHost* installed = nullptr;
}

WindowLayoutHost& WindowLayoutHost::current ()
{
	static WindowLayoutHost defaultHost;
	return installed ? *installed : defaultHost;
}

WindowLayoutHost* WindowLayoutHost::install (WindowLayoutHost* host)
{
	WindowLayoutHost* previous = installed;
	installed = host;
	return previous;
}

int32 WindowLayoutHost::countWindows ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->countWindows () : 0;
}

UWindow* WindowLayoutHost::getWindow (int32 index)
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->getWindow (index) : nullptr;
}

bool WindowLayoutHost::isOnDesktop (UWindow* window)
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop && desktop->containsWindow (window);
}

bool WindowLayoutHost::getMainScreenRect (Rect& rect)
{
	IPlatformInfo* info = getPlatformInfo ();
	return info && info->getDisplayRect (info->getMainDisplay (), false, rect);
}

int32 WindowLayoutHost::getWindowType (UWindow* window)
{
	return window ? window->getKind () : -1;
}

void WindowLayoutHost::getWindowName (UWindow* window, String& name)
{
	if (window)
		name = window->getTitle ();
	else
		name.assign (u"");
}

void WindowLayoutHost::activate (UWindow* window)
{
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->bringToFront (window);
}

void WindowLayoutHost::requestClose (UWindow* window)
{
	if (window && window->requestClose ())
		window->close ();
}

bool WindowLayoutHost::isPanel (UWindow* window)
{
	return window && window->isTypeOf ("UPanel", true);
}

void WindowLayoutHost::setPosition (UWindow* window, const Point& position)
{
	if (window)
		window->setPosition (position);
}

Point WindowLayoutHost::getSize (UWindow* window)
{
	return window ? window->getSize () : Point ();
}

void WindowLayoutHost::setSizeLimited (UWindow* window, const Point& size)
{
	if (window)
		window->setSize (size);
}

void WindowLayoutHost::open (UWindow* window)
{
	if (window && !window->isOpen ())
		window->open ();
}
