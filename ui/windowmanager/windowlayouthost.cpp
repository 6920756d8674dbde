/*
 * Forwards each request to the process-wide desktop or to the window passed in, looking the
 * desktop up anew on every call, so no pointer to it is kept here. A missing desktop or a null
 * window gives a fallback answer, or no action, so callers need not test for either first. Callers
 * get their host from `current`; the only state kept is which host is installed and the applying
 * mark.
 */
#include "ui/windowmanager/windowlayouthost.h"

#include "ui/desktop/udesktop.h"
#include "ui/platform/iplatformeventhandler.h"

namespace
{
// Borrowed and not deleted here: whoever installs a host must keep it alive until another takes
// its place. Null selects the default host.
WindowLayoutHost* installed = nullptr;
}

WindowLayoutHost& WindowLayoutHost::current ()
{
	static WindowLayoutHost defaultHost;
	return installed ? *installed : defaultHost;
}

// The answer lets a caller put the earlier host back later. It is null when the default was in
// use, and passing that null back restores the default.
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
	return desktop ? desktop->getWindowAt (index) : nullptr;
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

bool WindowLayoutHost::isApplyingLayout ()
{
	UDesktop* desktop = UDesktop::instance ();
	return desktop ? desktop->isApplyingLayout () : applying;
}

// The host's own mark is set even when a desktop exists, since `isApplyingLayout` falls back on it
// while there is none. Switching on hands the desktop its present layout flags back; switching off
// passes 0.
void WindowLayoutHost::setApplyingLayout (bool state)
{
	applying = state;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setApplyingLayout (state, state ? desktop->getLayoutFlags () : 0);
}

// Null gives -1 because 0 already means a document window.
int32 WindowLayoutHost::getWindowType (UWindow* window)
{
	return window ? window->getWindowType () : -1;
}

UWindow* WindowLayoutHost::getOwnerWindow (UWindow* window)
{
	return window ? window->getOwnerWindow () : nullptr;
}

int32 WindowLayoutHost::getWindowState (UWindow* window)
{
	return window ? window->getWindowState () : 0;
}

// State 1 is ruled out because a minimized window may also count as not shown, yet its close box
// did not hide it.
bool WindowLayoutHost::isHidden (UWindow* window)
{
	return window && !window->isShown () && getWindowState (window) != 1;
}

void WindowLayoutHost::setWindowState (UWindow* window, int32 state)
{
	if (window)
		window->setWindowState (state);
}

// Reading uses the mark up: the first call on a marked window answers true, a second one false
// until the mark is set again.
bool WindowLayoutHost::takePendingMaximize (UWindow* window)
{
	if (!window || !window->hasWindowFlag (UWindow::kPendingMaximize))
		return false;
	window->setWindowFlag (UWindow::kPendingMaximize, false);
	return true;
}

bool WindowLayoutHost::isSizable (UWindow* window)
{
	return window && window->hasStyle (UWindow::kSizable);
}

bool WindowLayoutHost::isCollectingChanges (UWindow* window)
{
	return window && window->isCollectingUpdates ();
}

void WindowLayoutHost::setCollectingChanges (UWindow* window, bool state)
{
	if (window)
		window->collectUpdates (state);
}

void WindowLayoutHost::redraw (UWindow* window)
{
	if (window)
		window->redraw ();
}

void WindowLayoutHost::setStateRestored (UWindow* window)
{
	if (window)
		window->setWindowFlag (UWindow::kStateRestored, true);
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
	if (!window)
		return;
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->bringToFront (window);
	window->activateWindow ();
}

void WindowLayoutHost::requestClose (UWindow* window)
{
	if (window)
		window->requestClose (); // closes the window when it agrees
}

bool WindowLayoutHost::isPanel (UWindow* window)
{
	return window && window->isTypeOf ("UPanel", true);
}

void WindowLayoutHost::setPosition (UWindow* window, const Point& position)
{
	if (window)
		window->setPosition (UPoint (position));
}

Point WindowLayoutHost::getSize (UWindow* window)
{
	UPoint size;
	if (window)
		window->getSize (size);
	return size;
}

void WindowLayoutHost::setSizeLimited (UWindow* window, const Point& size)
{
	if (window)
		window->setSize (UPoint (size)); // the window keeps its size limits
}

void WindowLayoutHost::open (UWindow* window)
{
	if (window && !window->isOpen ())
		window->open ();
}
