// The process-wide update handler as the object model sees it: the
// interface through which FObject forwards dependents and change
// notifications, and the accessor of the shared handler.
// The full handler class grows here; FObject relies only on what is below.
#pragma once

#include "core/funknown.h"

/** Registry of dependents with immediate and deferred change delivery.
 * Objects are passed as FUnknown, dependents as IDependent; results are 0
 * done, 1 nothing done. Operations keep this order. Any thread. */
class IUpdateHandler : public FUnknown
{
public:
	virtual tresult addDependent (FUnknown* object, IDependent* dependent) = 0;
	virtual tresult removeDependent (FUnknown* object, IDependent* dependent) = 0;
	virtual tresult triggerChange (FUnknown* object, int32 message) = 0;
	virtual tresult deferChange (FUnknown* object, int32 message) = 0;

	static constexpr FUID iid{0xF5246D56, 0x86544D60, 0xB026AFB5, 0x7B697B37};

protected:
	~IUpdateHandler () = default;
};

class UpdateHandler
{
public:
	/** The process-wide handler, or null while none exists. Never creates
	 * one. Any thread; lock-free. */
	static IUpdateHandler* current ();

	/** Makes handler the process-wide one when none is installed; answers
	 * whether it did. The handler calls it when it is constructed. */
	static bool install (IUpdateHandler* handler);
	/** Clears the process-wide handler when it is handler. The handler calls
	 * it when it is destroyed. */
	static void uninstall (IUpdateHandler* handler);
};
