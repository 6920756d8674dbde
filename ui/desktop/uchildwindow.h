// UChildWindow: a window that lies inside another window, laid into the
// view tree of that window like a view and realised by the platform as a
// child window inside the parent window's native window (window type 7).
// Plug-in editors that draw into a native view and the OpenGL views are
// shown in such windows.
//
// It has a platform window only while it has a parent handle (the parent
// window's native window): it takes the handle and makes its platform
// window when it is attached to a view of a window that has a native
// window, or when it opens; detaching drops both. Its frame is in the
// parent window's content coordinates, so it is never kept inside the
// screens when it moves. Main thread only.
#pragma once

#include "ui/desktop/uwindow.h"

class UChildWindow : public UWindow
{
public:
	DECLARE_CMCLASS (UChildWindow, UWindow)

	/** 800 x 600, no parent handle, no size limit upwards, not shown. */
	UChildWindow ();
	/** A window with the frame, style and name inside the parent handle
	 * (null: taken when it is attached). */
	UChildWindow (void* parentHandle, const URect& frame, uint32 style, const char16* name = nullptr);
	/** The window part, the child size and the parent handle; no platform
	 * window. */
	UChildWindow (const UChildWindow& other) = default;

	int32 getWindowType () const override { return kChildWindow; }
	bool keepsOnScreen () const override { return false; }
	/** Makes the platform window in the parent handle when it has none, then
	 * opens as a window. */
	bool open () override;
	/** Takes the parent window's native window as parent handle when it has
	 * none, makes the platform window in it and lists the window on the
	 * desktop; then attaches as a view. */
	bool attached (UView* newParent) override;
	/** Leaves the desktop's list, drops the platform window and the parent
	 * handle; then detaches as a view. */
	bool detached (UView* oldParent) override;

	void* getParentHandle () const { return parentHandle; }
	/** Resizes the frame from its top left corner when the size differs;
	 * true. */
	bool setChildSize (int32 width, int32 height);
	const UPoint& getChildSize () const { return childSize; }

protected:
	UPoint childSize;
	void* parentHandle = nullptr; ///< the parent window's native window, not owned

	/** The platform window in the parent handle, placed at the frame; false
	 * without a handle or when the platform makes none. */
	bool makeChildPlatformWindow ();
};
