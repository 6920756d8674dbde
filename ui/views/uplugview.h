// Plug views: the two directions in which a plug-in's editor and the host's
// views meet through IPlugView and IPlugFrame (components/iplugview.h).
//
// - UPlugView places a plug-in's IPlugView into a host window: an ordinary
//   node of the view tree whose area the plug-in draws into through a native
//   view of the platform (IPlugViewWrapperView, made while the view is
//   attached to a window that has a platform window); it passes keys, the
//   wheel, focus and size on, and is the IPlugFrame the plug-in asks for a
//   new size.
// - UHostPlugView offers a host view (typically built from a skin template)
//   to a foreign parent as an IPlugView: attached to a native parent it
//   opens a child window (UChildWindow) there that holds the view. A parent
//   the platform refuses is refused (4); when the parent goes first (the
//   child window closes from the platform) the view detaches.
// - createPlugViewHost turns any IPlugView into the host view that shows it.
//
// Every call into a plug-in's view is guarded (UPlugGuard): a fault is
// caught, shown once when the view has an owner, and the operation gives its
// neutral answer. Main thread only.
#pragma once

#include "components/iplugview.h"
#include "core/iptr.h"
#include "ui/desktop/iwindow.h"
#include "ui/views/iplugviewvaluelookup.h"
#include "ui/views/uplugguard.h"
#include "ui/views/uview.h"

class IPlugViewWrapperView;
class UChildWindow;

namespace PlugInterfaceIDs {

/** Declared with the plug view's interfaces for plug-ins built against
 * them; nothing here asks for it or answers it. */
constexpr FUID kPlugViewSpare{0xB6213A56, 0x78D9408F, 0xA6D6D1AB, 0xE7E72A54};

} // namespace PlugInterfaceIDs

class UPlugView : public UView, public IPlugFrame
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPlugView, UView)

	/** Takes over the caller's reference to the plug view; wants the focus
	 * on clicks and hears its ancestors' moves and size changes. */
	UPlugView (const URect& frame, const char16* title, IPlugView* plugView);
	UPlugView (const UPlugView&) = delete;
	/** Releases the plug view and the wrapper. */
	~UPlugView () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UView::addRef (); }
	uint32 release () override { return UView::release (); }

	/** The plug-in object that owns the editor (not counted) and its name,
	 * which the fault alert shows. */
	void setOwner (FUnknown* owner, const char16* ownerName);
	FUnknown* getOwner () const { return owner; }
	IPlugView* getPlugView () const { return plugView.get (); }
	IPlugViewWrapperView* getWrapper () const { return wrapper.get (); }
	const UPlugGuard& getGuard () const { return guard; }

	//--- IPlugFrame
	/** 1 for another view or no size; else this view (size mode 0) and its
	 * window take the new size; 0. */
	tresult requestResize (IPlugView* view, Kpx::ViewRect* newSize) override;

	//--- UView
	bool attached (UView* newParent) override;
	bool detached (UView* oldParent) override;
	/** "Wheel" goes to the plug-in; every other message is not handled. */
	int32 handleMessage (FMessage* message) override;
	bool onKeyDown (const UKeyCode& key) override;
	bool onKeyUp (const UKeyCode& key) override;
	void onFocusGained () override;
	void onFocusLost () override;
	void moved () override;
	void clientSizeChanged (const URect& oldClient) override;
	/** A resizable plug-in corrects the proposal; a fixed one forces it back
	 * to its own size. */
	bool constrainSize (URect& proposedClient) override;
	/** The first window or content controller up the tree that answers
	 * IPlugViewValueLookup for this view's plug-in. */
	bool mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName) override;

private:
	IPtr<IPlugView> plugView;
	IPtr<IPlugViewWrapperView> wrapper;
	FUnknown* owner = nullptr;
	UPlugGuard guard;

	/** The view's frame size at its origin in window coordinates. */
	Rect getWindowRect () const;
};

class UHostPlugView : public CmObject, public IPlugView, public ICloseWindowNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (UHostPlugView, CmObject)

	/** Takes over the creator's reference to the view. */
	explicit UHostPlugView (UView* hostView);
	UHostPlugView (const UHostPlugView&) = delete;
	/** Detaches, releases the host view and the frame. */
	~UHostPlugView () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Set by the skin's builder when the template has a size limit. */
	void setResizable (bool state) { resizable = state; }
	bool isResizable () const { return resizable; }
	UView* getHostView () const { return hostView.get (); }
	/** The host view leaves this object (the caller's reference). */
	UView* takeHostView ();
	UChildWindow* getChildWindow () const { return childWindow.get (); }
	/** Asks the outer frame for a new size; 1 without a frame. */
	tresult requestResize (Kpx::ViewRect* newSize);

	//--- IPlugView
	tresult supportsPlatformType (const char8* type) override { return kResultOk; }
	tresult attachToParent (void* parent, const char8* type) override;
	tresult detachFromParent () override;
	tresult onWheel (float distance) override;
	tresult onKeyDown (char16 key, int16 keyCode, int16 modifiers) override;
	tresult onKeyUp (char16 key, int16 keyCode, int16 modifiers) override;
	tresult getSize (Kpx::ViewRect* size) override;
	tresult onSize (Kpx::ViewRect* newSize) override;
	tresult onFocus (Kpx::TBool state) override;
	tresult setFrame (IPlugFrame* frame) override;
	tresult canResize () override { return resizable ? kResultOk : kResultFalse; }
	tresult constrainSize (Kpx::ViewRect*) override { return canResize (); }

	/** The child window closed without us (its native parent went): the
	 * host view leaves it, as detachFromParent does. */
	void windowClosing (IWindow* window) override;

	/** The style bit of a child window in a parent of type "HIView". */
	static constexpr uint32 kHIViewStyle = 0x200000;

private:
	IPtr<UView> hostView;
	IPtr<UChildWindow> childWindow;
	IPtr<IPlugFrame> frame;
	bool resizable = false;
};

/** The host view that shows a plug view (the caller's reference to it is
 * taken over): the host view inside a UHostPlugView, else a UPlugView of
 * the plug view's size; "CanResize" = 1 on it when the plug view may be
 * resized. Null when the plug view cannot live in this platform's native
 * views (kPlugViewX11Window). */
UView* createPlugViewHost (IPlugView* plugView);
