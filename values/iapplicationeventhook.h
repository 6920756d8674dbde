// The hooks on application events (commands, actions, the user's value
// changes) and on user-interface events (clicks, keys, windows moved), and
// the registry that hands hooks out: interfaces the values
// report through, implemented by the user interface's event-hook registry
// (ui/events/ueventhandlerregistry.h).
#pragma once

#include "core/funknown.h"

class IValue;
class IWindow;

/** A hook on application events, reported after the fact; results are not
 * used. Operations keep this order. */
class IApplicationEventHook : public FUnknown
{
public:
	/** An enabled command was performed. */
	virtual tresult onCommand (const char8* category, const char8* name, const char16* title) { return kNotImplemented; }
	/** The action processor recorded a performed action. */
	virtual tresult onAction (const char8* category, const char8* name, const char16* title,
	                          const char16* description) { return kNotImplemented; }
	/** The user changed a value. */
	virtual tresult onValueChanged (IValue* value) { return kNotImplemented; }
	/** Raised nowhere in this program. */
	virtual tresult onOtherEvent (int32 value1, int32 value2) { return kNotImplemented; }

	static constexpr FUID iid{0x68F665EE, 0xF5F74CBA, 0xB9B48E22, 0x0FDB5B1C};

protected:
	~IApplicationEventHook () = default;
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

/** The host's registry of hooks. Results: 0, or 2 when removing a hook that
 * is not registered. Operations keep this order. Main thread. */
class IEventHookRegistry : public FUnknown
{
public:
	virtual tresult addUserInterfaceEventHook (IUserInterfaceEventHook* hook) = 0;
	virtual tresult removeUserInterfaceEventHook (IUserInterfaceEventHook* hook) = 0;
	virtual tresult addApplicationEventHook (IApplicationEventHook* hook) = 0;
	virtual tresult removeApplicationEventHook (IApplicationEventHook* hook) = 0;

	static constexpr FUID iid{0x69367430, 0x9297465D, 0xA953F7CA, 0x4DC8BAD1};

protected:
	~IEventHookRegistry () = default;
};
