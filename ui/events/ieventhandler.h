// The interfaces through which code outside the view tree watches and
// partly intercepts user-interface events: IEventHandler (called by windows,
// the desktop and the UI controller through the event handler registry),
// and the hook interfaces that components register with the hook registry
// (the hooks and the registry itself are the values': values/
// iapplicationeventhook.h).
#pragma once

#include "core/funknown.h"
#include "values/iapplicationeventhook.h"

struct UKeyCode;
class UWindow;
class IWindow;

/** Every user-interface event, with do-nothing defaults. Not an FUnknown. A
 * true answer consumes the event. Main thread. */
class IEventHandler
{
public:
	/** Before the window handles the click itself. */
	virtual bool onMouseDown (UWindow* window, int16 clickCount) { return false; }
	virtual bool onMouseUp (UWindow* window, int16 clickCount) { return false; }
	/** The mouse moved over a window (the window ignores the answer). */
	virtual bool onMouseMove (UWindow* window) { return false; }
	virtual void onMouseExit (UWindow* window) {}
	/** Before any view sees the wheel; the distances are truncated, the
	 * horizontal one is the platform's delta negated. */
	virtual bool onMouseWheel (UWindow* window, int32 x, int32 y, int32 horizontal, int32 vertical) { return false; }
	/** Before everything else of the controller's key routing. */
	virtual bool onKeyDown (const UKeyCode& key) { return false; }
	virtual bool onKeyUp (const UKeyCode& key) { return false; }
	virtual void onWindowMoved (UWindow* window) {}
	virtual void onWindowSized (UWindow* window) {}
	virtual void onWindowOpenClose (UWindow* window, bool open) {}
	/** A window became the active one (or stopped being it). */
	virtual void onWindowActivate (UWindow* window, bool active) {}
	virtual void onApplicationActivate (bool active) {}

protected:
	~IEventHandler () = default;
};

