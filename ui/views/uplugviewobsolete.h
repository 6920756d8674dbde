// Old-style plug-in editor views (IPlugViewObsolete, IPlugView2Obsolete,
// IPlugFrameObsolete in ui/views/iplugviewobsolete.h), both directions:
//
// - UHostPlugViewObsolete offers one of our views as an IPlugView2Obsolete:
//   attached to a native parent it puts the view into a UChildWindow there
//   and passes size, key and focus calls to that window. A resize it asks
//   for (requestResize) goes to the host's frame and resizes the child
//   window.
// - UPlugViewObsolete hosts a plug-in's IPlugViewObsolete in our view tree:
//   idle time, wheel steps, keys, focus and its size go to the plug-in, and
//   it is the IPlugFrameObsolete through which the plug-in resizes itself
//   and the window that holds it (a child window when it lies in one). The
//   plug-in is never given a native parent: it is told when it leaves its
//   window (removed), never attached. UPlugViewObsolete::wrap unwraps our
//   own UHostPlugViewObsolete instead of hosting it.
//
// Results: 0 done (for keys and the wheel: taken), 1 not done, 2 invalid
// argument, 4 not possible now (not attached, nothing to show). Every call
// into a plug-in is guarded: a fault gives the neutral answer. Where an
// IPlugView2Obsolete operation is needed the plug view is asked for that
// interface each time. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/desktop/iwindow.h"
#include "ui/views/iplugviewobsolete.h"
#include "ui/views/uplugguard.h"
#include "ui/views/uview.h"

class UChildWindow;

class UHostPlugViewObsolete : public IPlugView2Obsolete, public CmObject, public ICloseWindowNotification
{
public:
	DECLARE_CMCLASS (UHostPlugViewObsolete, CmObject)

	/** Takes over the creator's reference to the view; no window, no
	 * frame. */
	explicit UHostPlugViewObsolete (UView* view);
	/** The same view and frame (a reference each), not attached. */
	UHostPlugViewObsolete (const UHostPlugViewObsolete& other);
	/** Removed when attached; releases the view and the frame. */
	~UHostPlugViewObsolete () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** The view and its reference pass to the caller. */
	UView* takeView () { return view.detach (); }
	UView* getView () const { return view.get (); }
	UChildWindow* getChildWindow () const { return childWindow.get (); }
	IPlugFrameObsolete* getFrame () const { return frame.get (); }
	/** The host's frame (when one was given) is asked for the size; unless
	 * it refuses, the child window takes it. 4 when not attached, 2 for no
	 * size. */
	tresult requestResize (Kpx::ViewRect* newSize);

	//--- IPlugViewObsolete
	tresult attached (void* parent) override;
	tresult removed () override;
	tresult idle () override { return kResultOk; }
	tresult onWheel (float) override { return kResultOk; }
	tresult onKeyDown (char8 character, int32 virtualKey, int32 modifiers) override;
	tresult onSize (Kpx::ViewRect* newSize) override;
	//--- IPlugView2Obsolete
	tresult onFocus (Kpx::TBool state) override;
	tresult getSize (Kpx::ViewRect* size) override;
	tresult setFrame (IPlugFrameObsolete* newFrame) override;
	tresult onKeyUp (char8 character, int32 virtualKey, int32 modifiers) override;

	/** The child window closed without us (its native parent went): the
	 * view is removed from it, as removed does. */
	void windowClosing (IWindow* window) override;

private:
	IPtr<UChildWindow> childWindow;
	IPtr<UView> view;
	IPtr<IPlugFrameObsolete> frame;
};

class UPlugViewObsolete : public UView, public IPlugFrameObsolete
{
public:
	DECLARE_CMCLASS (UPlugViewObsolete, UView)

	/** Takes over the caller's reference to the plug view; wants the focus. */
	UPlugViewObsolete (const URect& frame, const char16* title, IPlugViewObsolete* plugView);
	/** The view part, hosting the same plug view (a reference of its own). */
	UPlugViewObsolete (const UPlugViewObsolete& other);
	~UPlugViewObsolete () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }

	/** The view that shows the plug view (the caller's reference passes to
	 * it): the inner view of one of our own wrappers, else a new
	 * UPlugViewObsolete of the plug view's size (0 x 0 without
	 * IPlugView2Obsolete). Null for null, and for one of our wrappers whose
	 * view was taken already. */
	static UView* wrap (IPlugViewObsolete* plugView);
	/** The same for a view a plug-in's controller or skin made for a place
	 * of its own: our own wrapper's inner view takes the frame (unless it is
	 * empty); any other plug view is hosted in a new UPlugViewObsolete with
	 * that frame and title whose faults name the plug-in (plugName; empty:
	 * not shown). Null for null. */
	static UView* wrap (IPlugViewObsolete* plugView, const URect& frame, const char16* title, const char16* plugName);

	IPlugViewObsolete* getPlugView () const { return plugView.get (); }
	const UPlugGuard& getGuard () const { return guard; }
	/** The plug-in's name in the alert shown when it fails (empty: none). */
	void setPlugName (const char16* name) { guard.setPlugName (name); }

	/** "Idle" and "Wheel" go to the plug-in; nothing else is handled. */
	int32 handleMessage (FMessage* message) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;
	/** Unchanged (true) while the view resizes its window for the plug-in. */
	bool setFrame (const URect& newFrame, bool invalidate) override;
	/** The view's handling, then the plug-in's onSize with the client size. */
	void clientSizeChanged (const URect& oldClient) override;
	/** Leaves the idle clients, tells the plug-in removed and takes the frame
	 * back, then the view's detach. */
	bool detached (UView* oldParent) override;
	/** Gives the plug-in this frame, becomes the window's initial focus view
	 * when it has none, joins the idle clients, then the view's attach. */
	bool attached (UView* newParent) override;

	/** The plug-in's new size: this view from its corner, then the window
	 * that holds it (its child window when it lies in one) grows by the
	 * same amounts. 1 for another plug view, no size or while resizing. */
	virtual tresult resizeView (IPlugViewObsolete* view, Kpx::ViewRect* newSize) override;

	bool isResizingForPlugIn () const { return ownResize; }

private:
	IPtr<IPlugViewObsolete> plugView;
	bool ownResize = false;
	mutable UPlugGuard guard; // counts faults even in questions

	/** Whether the view is our own wrapper; then inner is its view (null
	 * when it was taken already) and the caller's reference to the wrapper
	 * is settled. Asked under the guard. */
	static bool unwrapOwn (IPlugViewObsolete* view, UPlugGuard& guard, UView*& inner);
	/** The plug view's IPlugView2Obsolete (a reference for the caller), or
	 * null. */
	IPtr<IPlugView2Obsolete> extended () const;
};
