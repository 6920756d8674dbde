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
// screens when it moves. A parent handle from outside (a plug-in's window)
// that the platform refuses leaves the window closed; a native parent that
// goes first closes it (nativeParentGone).
//
// UWrapViewIntoChildWindow moves a view of a window's tree into a child
// window of its own at the same place, and leaves a placeholder view behind
// in the view's parent (the home parent). The placeholder drives the child
// window: opening or attaching it opens the window; closing, detaching or
// destroying it closes the window; moving or resizing it (the home parent's
// layout, a moving ancestor) moves the window over it. unwrap puts the view
// back at the placeholder's latest frame. Main thread only.
#pragma once

#include "core/iptr.h"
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
	 * opens as a window. False when the platform refused the parent handle
	 * (one from outside that names no window it can hold a child in): the
	 * window then stays closed. */
	bool open () override;
	/** Takes the parent window's native window as parent handle when it has
	 * none, makes the platform window in it and lists the window on the
	 * desktop; then attaches as a view. */
	bool attached (UView* newParent) override;
	/** Leaves the desktop's list, drops the platform window and the parent
	 * handle; then detaches as a view. */
	bool detached (UView* oldParent) override;

	/** The platform's native parent went first (another program destroyed
	 * the window we were shown in): the window closes, drops its platform
	 * window and parent handle, and its close notifications hear it. */
	void nativeParentGone ();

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

class UWrapViewIntoChildWindow : public UChildWindow
{
public:
	DECLARE_CMCLASS (UWrapViewIntoChildWindow, UChildWindow)

	class RemoveObserver;

	/** A default child window around the view (referenced); the home
	 * parent is the view's parent now (may be null). */
	explicit UWrapViewIntoChildWindow (UView* view);
	/** The child-window part and the four fields, sharing their objects. */
	UWrapViewIntoChildWindow (const UWrapViewIntoChildWindow& other);
	/** Unwraps, then lets go of the view, the placeholder and the home
	 * parent. */
	~UWrapViewIntoChildWindow () override;

	/** Moves the view out of its home parent into this window at the same
	 * place and leaves the placeholder there. False without view or home
	 * parent, when the home parent has no window, or when the view is in
	 * this window already. */
	bool wrap ();
	/** Puts the view back into its home parent at the placeholder's latest
	 * frame (the frame it had, without placeholder) and closes the window;
	 * false unless the view is in this window. */
	bool unwrap ();
	/** Places the window over the placeholder (home parent's window
	 * coordinates) and the view at (0, 0) in it. */
	void followPlaceholder ();

	UView* getWrappedView () const { return wrappedView.get (); }
	UView* getHomeParent () const { return homeParent.get (); }
	const URect& getHomeFrame () const { return homeFrame; }
	UView* getPlaceholder () const;

private:
	IPtr<UView> wrappedView;
	IPtr<UView> homeParent;
	URect homeFrame;
	IPtr<RemoveObserver> placeholder;
};

/** The placeholder a wrapped view leaves in its home parent. */
class UWrapViewIntoChildWindow::RemoveObserver : public UView
{
public:
	DECLARE_CMCLASS (RemoveObserver, UView)

	/** A view with the window's home frame and the wrapped view's size mode;
	 * it hears its ancestors move. */
	explicit RemoveObserver (UWrapViewIntoChildWindow* window);
	/** The view part only: a copy serves no window (the window clears
	 * only the placeholder it made as it goes). */
	RemoveObserver (const RemoveObserver& other) : UView (other) {}
	/** Closes the wrapping window when it still has one. */
	~RemoveObserver () override;

	bool open () override;
	bool close () override;
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	bool setFrame (const URect& newFrame, bool invalidate) override;
	void moved () override;

	UWrapViewIntoChildWindow* getWrapWindow () const { return wrapWindow; }

private:
	friend class UWrapViewIntoChildWindow;
	UWrapViewIntoChildWindow* wrapWindow = nullptr; ///< not counted; cleared by the window as it goes
};
