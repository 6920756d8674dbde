// WindowLayoutHost: the one narrow seam through which the window manager,
// its factories and its layouts reach the desktop and its windows. Capturing,
// applying and restoring layouts need a handful of window and desktop
// operations (window type, owner, window state, activation, the close
// request, placement and size limits, update collecting, the desktop's
// applying mark and maximized-window mode, the main screen); they are asked
// here and nowhere else, so the window code can grow underneath without the
// layout code changing.
//
// The default host works on the process-wide desktop and its windows;
// tests install their own host with `install`. Main thread only.
#pragma once

#include "core/rect.h"

class String;
class UWindow;

class WindowLayoutHost
{
public:
	virtual ~WindowLayoutHost () = default;

	//--- Desktop
	/** The desktop's windows, front window first. */
	virtual int32 countWindows ();
	virtual UWindow* getWindow (int32 index);
	/** Whether the window is on the desktop (open). */
	virtual bool isOnDesktop (UWindow* window);
	/** The desktop's mark that a layout is being applied. */
	virtual bool isApplyingLayout ();
	virtual void setApplyingLayout (bool state);
	/** Whether the desktop keeps document windows maximized. */
	virtual bool isMaximizedWindowMode () { return false; }
	/** The main screen's full rectangle, asked of the platform each time;
	 * false when there is no screen. */
	virtual bool getMainScreenRect (Rect& rect);

	//--- Window
	/** The window type (0 document, 1 floating, ...). */
	virtual int32 getWindowType (UWindow* window);
	/** The window's name (its view name, which is also its first title). */
	virtual void getWindowName (UWindow* window, String& name);
	/** The window that owns this one, or null. */
	virtual UWindow* getOwnerWindow (UWindow* window);
	/** 0 normal, 1 minimized, 2 maximized. */
	virtual int32 getWindowState (UWindow* window);
	/** A window its close box hid (kept to be shown again where it was):
	 * neither on the screen nor minimized. */
	virtual bool isHidden (UWindow* window);
	virtual void setWindowState (UWindow* window, int32 state);
	/** Brings the window to the front and makes it the active one. */
	virtual void activate (UWindow* window);
	/** The window's close request (its controller may refuse). */
	virtual void requestClose (UWindow* window);
	/** Answers and clears the window's pending-maximize mark. */
	virtual bool takePendingMaximize (UWindow* window);
	/** Whether the window is a panel (class "UPanel" or derived). */
	virtual bool isPanel (UWindow* window);
	/** Style bit "sizable". */
	virtual bool isSizable (UWindow* window);
	virtual void setPosition (UWindow* window, const Point& position);
	virtual Point getSize (UWindow* window);
	/** Sets the size kept within the window's size limits. */
	virtual void setSizeLimited (UWindow* window, const Point& size);
	/** Position and size changes collected instead of applied at once; a
	 * switch back applies what was collected. */
	virtual bool isCollectingChanges (UWindow* window);
	virtual void setCollectingChanges (UWindow* window, bool state);
	/** Draws the window at once. */
	virtual void redraw (UWindow* window);
	/** Marks the remembered state as restored (window flag 0x20), so the
	 * first open leaves the placement remembered per window name alone. */
	virtual void setStateRestored (UWindow* window);
	/** Opens the window (an open window is brought up to date). */
	virtual void open (UWindow* window);

	/** The installed host (the default one when none is installed). */
	static WindowLayoutHost& current ();
	/** Installs a host (null: the default) and answers the one before;
	 * borrowed. */
	static WindowLayoutHost* install (WindowLayoutHost* host);

private:
	bool applying = false;
};
