// The platform interface that the UI controller offers to other code (and to
// plug-ins through the class registry), and the small interfaces of idle
// handlers and keyboard hooks (the hook's own header is the foundation's,
// components/ikeyboardhook.h).
#pragma once

#include "components/ikeyboardhook.h"
#include "core/funknown.h"

struct UKeyCode;

/** Told at every idle step of the main loop, under the controller's idle
 * lock. */
class IIdleHandler
{
public:
	virtual void onIdle () = 0;

protected:
	~IIdleHandler () = default;
};


/** Results of the progress operations besides kResultOk and
 * kInvalidArgument. */
enum ProgressResult : tresult
{
	kProgressWindowExists = 4, ///< begin while a progress window is shown
	kNoProgressWindow = 4,     ///< end while none is shown
};

/** Operations keep this order (IPlatform2 continues it). */
class IPlatform : public FUnknown
{
public:
	virtual bool trackStep () = 0;
	/** 0. */
	virtual tresult addIdleHandler (IIdleHandler* handler) = 0;
	/** 0 removed, 2 not found. */
	virtual tresult removeIdleHandler (IIdleHandler* handler) = 0;
	virtual void setWaitCursor (bool show) = 0;
	virtual bool isWaitCursorShown () = 0;
	virtual void showCursor (bool show) = 0;
	/** 0, or kProgressWindowExists. */
	virtual tresult beginProgress (const char16* text) = 0;
	/** 0; 2 for a null or non-window object; kProgressWindowExists. */
	virtual tresult beginProgressWindow (FUnknown* window) = 0;
	/** 0, or kNoProgressWindow. */
	virtual tresult endProgress () = 0;
	virtual bool hasModalWindow () = 0;
	virtual void sleep (int32 ms) = 0;

	static constexpr FUID iid{0x89B18BFA, 0xAED94564, 0xBC462767, 0xAA151399};

protected:
	~IPlatform () = default;
};

class IPlatform2 : public IPlatform
{
public:
	virtual int32 getTime () = 0;
	virtual bool isQuitting () = 0;
	virtual bool isApplicationActive () = 0;
	virtual bool isMainThread () = 0;
	virtual bool isUserCancelPending () = 0;
	virtual int32 getModifiers () = 0;
	virtual bool isDoubleClick () = 0;
	virtual bool isDragStarted () = 0;

	static constexpr FUID iid{0xD07B5D2F, 0xBFDE4B48, 0x9764ECF1, 0x274AB95B};

protected:
	~IPlatform2 () = default;
};
