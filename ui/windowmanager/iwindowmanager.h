// The window manager as plug-ins see it: a plug-in makes its windows known
// through an IWindowFactory that it registers with the host's IWindowManager
// (created through the host's class creation by the IWindowManager ID).
// Operations keep their declared order. Main thread.
#pragma once

#include "core/funknown.h"

class IWindow;

/** A plug-in's factory of one kind of window. */
class IWindowFactory : public FUnknown
{
public:
	/** The factory ID (8-bit text, kept by the factory). */
	virtual const char8* getFactoryID () = 0;
	/** True for a window that layouts must neither close nor capture. */
	virtual bool excludesWindow (IWindow* window) = 0;
	/** A new window for the context (the model root of the active project);
	 * the caller receives the reference. */
	virtual FUnknown* createWindow (FUnknown* context) = 0;

	static constexpr FUID iid{0x5B0E27C4, 0x91A34F7D, 0xB6E2094C, 0x3D71A8E5};

protected:
	~IWindowFactory () = default;
};

/** The host's registry of plug-in window factories; 0 ok, 1 false. */
class IWindowManager : public FUnknown
{
public:
	virtual tresult registerWindowFactory (IWindowFactory* factory) = 0;
	virtual tresult unregisterWindowFactory (IWindowFactory* factory) = 0;

	static constexpr FUID iid{0x23F569F3, 0x6EBE44D6, 0x9C0364CE, 0x6908C3E8};

protected:
	~IWindowManager () = default;
};
