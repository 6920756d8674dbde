// The interfaces through which code outside the view tree watches and
// partly intercepts user-interface events: IEventHandler (called by windows,
// the desktop and the UI controller through the event handler registry),
// and the hook interfaces that components register with the hook registry
// (the application events' hook and the registry itself are the values'
// too: values/iapplicationeventhook.h).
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

/** A hook on user-interface events. Results: 0 consumes the event (the walk
 * stops), anything else lets it go on; the default answer is 3 (not
 * implemented). The window arrives as its IWindow face, or null.
 * Operations keep this order. */
class IUserInterfaceEventHook : public FUnknown
{
public:
	virtual tresult onMouseDown (IWindow* window, int32 x, int32 y, int32 clickCount) { return kNotImplemented; }
	virtual tresult onMouseUp (IWindow* window, int32 x, int32 y, int32 clickCount) { return kNotImplemented; }
	virtual tresult onMouseMove (IWindow* window, int32 x, int32 y) { return kNotImplemented; }
	virtual tresult onMouseWheel (IWindow* window, int32 x, int32 y, int32 horizontal, int32 vertical) { return kNotImplemented; }
	virtual tresult onWindowMoved (IWindow* window, int32 x, int32 y) { return kNotImplemented; }
	virtual tresult onWindowSized (IWindow* window, int32 width, int32 height) { return kNotImplemented; }
	virtual tresult onWindowOpenClose (IWindow* window, bool open) { return kNotImplemented; }
	virtual tresult onKeyDown (char16 character, uint8 virtualKey, uint8 modifiers) { return kNotImplemented; }
	virtual tresult onKeyUp (char16 character, uint8 virtualKey, uint8 modifiers) { return kNotImplemented; }

	static constexpr FUID iid{0x8B21FB83, 0x85B14480, 0xB74BBCA7, 0x4A78F042};

protected:
	~IUserInterfaceEventHook () = default;
};

