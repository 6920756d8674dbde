// IPlugViewWrapperView: the native side of the rectangle a framework view
// reserves for a hosted plug-in's editor. The platform puts a native view
// (on the desktop: a child X window) over the framework window's content at
// the rectangle; the plug-in view attaches the plug-in's editor to it under
// the wrapper's platform type, and keeps the rectangle current. Releasing
// the last reference removes the native view at once. Main thread only (the
// reference count alone is atomic).
#pragma once

#include "core/funknown.h"
#include "core/rect.h"

class UView;

class IPlugViewWrapperView : public FUnknown
{
public:
	/** The native view the editor attaches to (on the desktop the X window
	 * id, as a pointer-sized number). */
	virtual void* getNativeView () = 0;
	/** The native view's place: a rectangle in window coordinates. */
	virtual void setRect (const Rect& windowRect) = 0;
	/** The platform type the editor is attached under (kPlugViewX11Window). */
	virtual const char8* getPlatformType () = 0;
	/** Notices of the editor's attachment and removal: kNotImplemented, the
	 * plug-in view attaches and removes the editor itself. */
	virtual tresult attachedView (FUnknown* editor) = 0;
	virtual tresult removedView (FUnknown* editor) = 0;

	static constexpr FUID iid{0x5D2E8B14, 0x73A94C0F, 0xB61E2D95, 0x0C4F7A38};

protected:
	~IPlugViewWrapperView () = default;
};

/** The platform type of a child X window: the editor gets its window id. */
constexpr const char8* kPlugViewX11Window = "X11Window";

/** The wrapper for a plug-in view in its window (the caller's reference);
 * null when the view's window has no native window of this platform.
 * Defined by the platform library that is linked. */
IPlugViewWrapperView* createPlugViewWrapper (UView* plugView);
