// The hook on application events (commands, actions, the user's value
// changes) and the registry that hands hooks out: interfaces the values
// report through, implemented by the user interface's event-hook registry
// (ui/events/ueventhandlerregistry.h).
#pragma once

#include "core/funknown.h"

class IValue;
class IUserInterfaceEventHook;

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
