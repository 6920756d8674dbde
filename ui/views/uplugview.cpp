/*
 * Carries calls between the host's view tree and plug view interfaces, in both directions.
 * UPlugView forwards keys, wheel, focus and size to a plug-in under its guard, with a result
 * preset to failure so that a throw reads as not handled. Its native wrapper exists only between
 * attached and detached, and is kept in window coordinates. UHostPlugView does the reverse: it
 * puts a host view into a child window, where view and window each hold their own reference.
 * createPlugViewHost chooses between the two, unwrapping a host view instead of nesting it.
 */
#include "ui/views/uplugview.h"

#include "core/fmessage.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/base/uplugrecords.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/uchildwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/platform/iplatformwindow.h"
#include "ui/platform/iplugviewwrapper.h"
#include "ui/views/ubaseview.h"

#include <cstring>

MetaClass UPlugView::metaClass ("UPlugView", nullptr, nullptr, &UView::metaClass, 0);
MetaClass UHostPlugView::metaClass ("UHostPlugView", nullptr, nullptr, &CmObject::metaClass, 0);

namespace
{

constexpr const char8* kCanResize = "CanResize";

} // namespace

//------------------------------------------------------------------------------------------------
// UPlugView

UPlugView::UPlugView (const URect& size, const char16* title, IPlugView* view)
: UView (size, title), plugView (IPtr<IPlugView>::adopt (view))
{
	setWantsFocus (true);
	// The wrapper's rectangle is in window coordinates, so it goes stale when an ancestor moves
	// even though this view's own frame stays the same.
	setFlag (kWantsAncestorSize | kWantsAncestorMove, true);
}

UPlugView::~UPlugView ()
{
	// The wrapper goes while the plug view still exists. The plug view is then detached from its
	// smart pointer, so that its one release happens inside the guard and not again in the
	// member's destructor.
	wrapper = nullptr;
	// The plug-in's release is a call into it like any other.
	guardedRelease (plugView.detach (), &guard);
}

tresult UPlugView::queryInterface (const TUID _iid, void** obj)
{
	if (IPlugFrame::iid.equals (_iid))
	{
		// The caller receives a counted reference. The cast matters because the IPlugFrame base
		// lies at another address than the UView base.
		addRef ();
		*obj = static_cast<IPlugFrame*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

void UPlugView::setOwner (FUnknown* newOwner, const char16* ownerName)
{
	owner = newOwner;
	guard.setPlugName (ownerName);
}

// Only the origin is converted; the size comes from the frame. A frame of 200 by 100 whose origin
// maps to 30, 40 gives 30, 40, 230, 140.
Rect UPlugView::getWindowRect () const
{
	UPoint origin (0, 0);
	localToWindow (origin);
	return Rect (origin.x, origin.y, origin.x + frame.getWidth (), origin.y + frame.getHeight ());
}

tresult UPlugView::requestResize (IPlugView* view, Kpx::ViewRect* newSize)
{
	// An empty, inverted or absurd size is refused: the editor keeps its size
	// rather than vanishing or growing its window past what can be shown.
	int32 width = 0, height = 0;
	if (!view || view != plugView.get () || !newSize || !plugViewRequest (*newSize, width, height))
		return kResultFalse;
	// The view keeps its place and takes only the size: at 10, 20 a request for 300 by 200 gives
	// 10, 20, 310, 220.
	URect wanted (frame.left, frame.top, frame.left + width, frame.top + height);
	if (wanted == frame)
		return kResultOk;
	// Taken before setFrame changes the frame; afterwards both differences would be 0 and the
	// window would not grow.
	const int32 dx = wanted.getWidth () - frame.getWidth ();
	const int32 dy = wanted.getHeight () - frame.getHeight ();
	if (getSizeMode () == 0)
		setFrame (wanted, true);
	if (UWindow* window = getWindow ())
	{
		// The window changes by the difference, so whatever surrounds the view keeps its room: a
		// view going from 300 to 400 wide takes a window from 500 to 600.
		const URect& outer = window->getFrame ();
		window->setFrame (URect (outer.left, outer.top, outer.right + dx, outer.bottom + dy), true);
	}
	return kResultOk;
}

bool UPlugView::attached (UView* newParent)
{
	// The frame is set before the plug-in is attached, so that it can already ask for a size while
	// it attaches.
	if (plugView)
		guard.run ([&] { plugView->setFrame (this); });
	UWindow* window = getWindow ();
	if (window && !window->getInitialFocusView ())
		window->setInitialFocusView (this);
	// Attached before the parent's own flag is set: the window is asked
	// through the new parent.
	if (!window && newParent)
		window = newParent->getWindow ();
	// Without a platform window there is no native parent to offer, so the view joins the tree
	// with no wrapper and the plug-in is not attached.
	if (window && window->getPlatformWindow ())
		wrapper = IPtr<IPlugViewWrapperView>::adopt (createPlugViewWrapper (this));
	if (wrapper)
	{
		// The native view has its place before the plug-in attaches to it. kNotImplemented from
		// the wrapper means the plug-in must be attached here, directly to the native view; any
		// other answer skips that.
		wrapper->setRect (getWindowRect ());
		if (plugView && wrapper->attachedView (plugView.get ()) == kNotImplemented)
			guard.run ([&] { plugView->attachToParent (wrapper->getNativeView (), wrapper->getPlatformType ()); });
	}
	return UView::attached (newParent);
}

// Takes attached back in reverse: the plug-in leaves while its native parent still exists, then
// loses its frame, and the wrapper goes last.
bool UPlugView::detached (UView* oldParent)
{
	if (wrapper && plugView)
		wrapper->removedView (plugView.get ());
	if (plugView)
	{
		// Two separate guarded calls, so that a throw while detaching does not leave the plug-in
		// holding a pointer to this frame.
		guard.run ([&] { plugView->detachFromParent (); });
		guard.run ([&] { plugView->setFrame (nullptr); });
	}
	wrapper = nullptr;
	return UView::detached (oldParent);
}

int32 UPlugView::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Wheel") || !plugView)
		return 0;
	const float distance = float (message->getFloat ("Distance"));
	tresult result = kResultFalse;
	// The message counts as handled only on kResultOk; a refusal or a throw both return 0.
	guard.run ([&] { result = plugView->onWheel (distance); });
	return result == kResultOk ? 1 : 0;
}

bool UPlugView::onKeyDown (const UKeyCode& key)
{
	tresult result = kResultFalse;
	if (plugView)
		guard.run ([&] { result = plugView->onKeyDown (key.character, key.virtualKey, key.modifiers); });
	return result == kResultOk;
}

bool UPlugView::onKeyUp (const UKeyCode& key)
{
	tresult result = kResultFalse;
	if (plugView)
		guard.run ([&] { result = plugView->onKeyUp (key.character, key.virtualKey, key.modifiers); });
	return result == kResultOk;
}

void UPlugView::onFocusGained ()
{
	if (plugView)
		guard.run ([&] { plugView->onFocus (true); });
}

void UPlugView::onFocusLost ()
{
	if (plugView)
		guard.run ([&] { plugView->onFocus (false); });
}

void UPlugView::moved ()
{
	if (wrapper)
		wrapper->setRect (getWindowRect ());
	UView::moved ();
}

void UPlugView::clientSizeChanged (const URect& oldClient)
{
	// The base class goes first, then the native view takes the new rectangle, and the plug-in
	// hears of the size last, when its parent already has it.
	UView::clientSizeChanged (oldClient);
	if (wrapper)
		wrapper->setRect (getWindowRect ());
	if (plugView)
	{
		Kpx::ViewRect size = toViewRect (client);
		guard.run ([&] { plugView->onSize (&size); });
	}
}

// Returns true when the proposal stands and false when it was replaced. If the plug-in throws or
// gives an unusable size, the proposal stands.
bool UPlugView::constrainSize (URect& proposed)
{
	if (!plugView)
		return true;
	tresult resizable = kResultFalse;
	if (!guard.run ([&] { resizable = plugView->canResize (); }))
		return true;
	if (resizable == kResultOk)
	{
		// The plug-in corrects this rectangle in place; its return code is not looked at.
		Kpx::ViewRect size = toViewRect (proposed);
		int32 width = 0, height = 0;
		// A correction that is no size a view can have is not taken.
		if (!guard.run ([&] { plugView->constrainSize (&size); }) || !plugViewExtent (size, width, height))
			return true;
		URect corrected = toURect (size);
		bool unchanged = corrected == proposed;
		proposed = corrected;
		return unchanged;
	}
	// For a fixed plug-in at 0, 0, 400, 300, a proposal of 0, 0, 500, 300 is set back to 400 wide
	// and the result is false.
	Kpx::ViewRect own{};
	tresult result = kResultFalse;
	int32 width = 0, height = 0;
	if (!guard.run ([&] { result = plugView->getSize (&own); }) || result != kResultOk ||
	    !plugViewExtent (own, width, height))
		return true;
	URect fixed = toURect (own);
	if (fixed == proposed)
		return true;
	proposed = fixed;
	return false;
}

bool UPlugView::mapPlugValue (const UPoint& where, bool interactiveOnly, CmObject*& value, String& valueName)
{
	if (!plugView)
		return false;
	// Goes on upwards past a view without a controller, a controller without the interface and a
	// lookup that fails or throws, so an outer controller can still answer.
	for (UView* ancestor = getParent (); ancestor; ancestor = ancestor->getParent ())
	{
		IController* controller = nullptr;
		if (ancestor->isTypeOf ("UWindow"))
			controller = static_cast<UWindow*> (ancestor)->getController ();
		else if (ancestor->isTypeOf ("UBaseView"))
			controller = static_cast<UBaseView*> (ancestor)->getController ();
		if (!controller)
			continue;
		void* face = nullptr;
		if (controller->queryInterface (IPlugViewValueLookup::iid, &face) != kResultOk || !face)
			continue;
		// Adopts the reference from the query, so it is released on each way out of this pass.
		auto lookup = IPtr<IPlugViewValueLookup>::adopt (static_cast<IPlugViewValueLookup*> (face));
		Kpx::ViewPoint point{where.x, where.y};
		FUnknown* found = nullptr;
		char16 name[128] = {};
		tresult result = kResultFalse;
		guard.run ([&] {
			result = lookup->lookupPlugValue (plugView.get (), &point, interactiveOnly, &found, name, 128);
		});
		if (result != kResultOk)
			continue;
		// The name is read within the buffer, whether or not it was ended.
		int32 length = 0;
		while (length < 128 && name[length])
			length++;
		valueName.assign (name, length, false);
		value = hostObjectOf (found, "CmObject");
		return true;
	}
	return false;
}

//------------------------------------------------------------------------------------------------
// UHostPlugView

UHostPlugView::UHostPlugView (UView* view) : hostView (IPtr<UView>::adopt (view)) {}

UHostPlugView::~UHostPlugView ()
{
	// Must come before the members go: it unregisters this object from the child window, which
	// would otherwise notify a destroyed one.
	detachFromParent ();
	hostView = nullptr;
	frame = nullptr;
}

tresult UHostPlugView::queryInterface (const TUID _iid, void** obj)
{
	if (IPlugView::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlugView*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

UView* UHostPlugView::takeHostView ()
{
	// The view leaves the child window first, so the caller gets it without a parent. Afterwards
	// hostView is null and attachToParent refuses.
	if (childWindow && hostView)
		detachFromParent ();
	return hostView.detach ();
}

tresult UHostPlugView::requestResize (Kpx::ViewRect* newSize)
{
	if (!frame)
		return kResultFalse;
	return frame->requestResize (this, newSize);
}

tresult UHostPlugView::attachToParent (void* parent, const char8* type)
{
	// One child window at a time: a second attach is refused until detachFromParent has run.
	if (childWindow || !hostView)
		return kResultRefused;
	// onSize resizes only the child window, so the view needs its size mode bits to follow it.
	hostView->setSizeMode (UView::kSizeModeMask);
	const uint32 style = type && std::strcmp (type, "HIView") == 0 ? kHIViewStyle : 0;
	childWindow = IPtr<UChildWindow>::adopt (new UChildWindow (parent, hostView->getFrame (), style));
	hostView->addRef (); // the child window's
	childWindow->addView (hostView.get ());
	if (!childWindow->open ())
	{
		// A parent the platform cannot hold a window in (a handle from
		// outside that names none): nothing stays attached.
		if (childWindow->removeView (hostView.get ()))
			hostView->release ();
		childWindow = nullptr;
		return kResultRefused;
	}
	// Registered only after a successful open, so the failure path above has nothing to undo.
	childWindow->addCloseNotification (this);
	if (hostView->isTypeOf ("UBaseView"))
		if (IController* controller = static_cast<UBaseView*> (hostView.get ())->getController ())
			childWindow->setController (controller);
	return kResultOk;
}

tresult UHostPlugView::detachFromParent ()
{
	if (!childWindow)
		return kResultRefused;
	// Emptying the member first makes a nested call find no child window and return. The
	// notification goes before close for the same reason, and the view is removed before close so
	// that it outlives the window.
	auto window = std::move (childWindow);
	window->removeCloseNotification (this);
	if (hostView && window->removeView (hostView.get ()))
		hostView->release (); // the child window's; ours stays
	window->close ();
	return kResultOk;
}

void UHostPlugView::windowClosing (IWindow* window)
{
	if (childWindow && window == static_cast<IWindow*> (childWindow.get ()))
		detachFromParent ();
}

tresult UHostPlugView::onWheel (float distance)
{
	if (!hostView)
		return kResultFalse;
	UDesktop* desktop = UDesktop::instance ();
	UPoint where;
	hostView->getMousePosition (where);
	// The mouse position is relative to the view, while the desktop routes by screen position.
	hostView->localToScreen (where);
	return desktop && desktop->routeWheel (where, hostView.get (), false, 0.f, distance) ? kResultOk : kResultFalse;
}

tresult UHostPlugView::onKeyDown (char16 key, int16 keyCode, int16 modifiers)
{
	if (!childWindow)
		return kResultFalse;
	// Key code and modifiers keep only their low 8 bits: 0x141 arrives as 0x41.
	return childWindow->onKeyDown (UKeyCode (key, uint8 (keyCode), uint8 (modifiers))) ? kResultOk : kResultFalse;
}

tresult UHostPlugView::onKeyUp (char16 key, int16 keyCode, int16 modifiers)
{
	if (!childWindow)
		return kResultFalse;
	return childWindow->onKeyUp (UKeyCode (key, uint8 (keyCode), uint8 (modifiers))) ? kResultOk : kResultFalse;
}

tresult UHostPlugView::getSize (Kpx::ViewRect* size)
{
	if (!childWindow && !hostView)
		return kResultRefused;
	if (!size)
		return kInvalidArgument;
	// The child window's frame counts once attached. The answer starts at 0, 0: a frame of 10, 10,
	// 210, 110 is reported as 200 by 100.
	const URect& outer = childWindow ? childWindow->getFrame () : hostView->getFrame ();
	*size = Kpx::ViewRect{0, 0, outer.getWidth (), outer.getHeight ()};
	return kResultOk;
}

tresult UHostPlugView::onSize (Kpx::ViewRect* newSize)
{
	if (!childWindow)
		return kResultRefused;
	int32 width = 0, height = 0;
	if (!newSize || !plugViewExtent (*newSize, width, height))
		return kInvalidArgument;
	childWindow->setFrame (toURect (*newSize), true);
	return kResultOk;
}

tresult UHostPlugView::onFocus (Kpx::TBool state)
{
	if (!childWindow)
		return kResultRefused;
	if (state)
		childWindow->onFocusGained ();
	else
		childWindow->onFocusLost ();
	return kResultOk;
}

tresult UHostPlugView::setFrame (IPlugFrame* newFrame)
{
	frame = IPtr<IPlugFrame>::share (newFrame);
	return kResultOk;
}

//------------------------------------------------------------------------------------------------

UView* createPlugViewHost (IPlugView* plugView)
{
	if (!plugView)
		return nullptr;
	// Owns the caller's reference from here on, so the early returns release the plug view.
	auto held = IPtr<IPlugView>::adopt (plugView);
	// This guard has no name, so a fault during these questions shows no alert.
	UPlugGuard guard;
	tresult canResize = kResultFalse;
	guard.run ([&] { canResize = plugView->canResize (); });
	const bool resizable = canResize == kResultOk;

	if (CmObject* object = hostObjectOf (plugView, "UHostPlugView"))
	{
		// Taking the view out keeps it alive when held releases the UHostPlugView on return. The
		// result is null if the view was taken before.
		UView* view = static_cast<UHostPlugView*> (object)->takeHostView ();
		if (view && resizable)
			view->setInt (kCanResize, 1);
		return view;
	}

	tresult supported = kResultFalse;
	if (!guard.run ([&] { supported = plugView->supportsPlatformType (kPlugViewX11Window); }) || supported != kResultOk)
		return nullptr;
	Kpx::ViewRect size{};
	int32 width = 0, height = 0;
	// A size that no view can have leaves the view empty until the plug-in
	// asks for one.
	if (guard.run ([&] { plugView->getSize (&size); }) && !plugViewExtent (size, width, height))
		width = height = 0;
	// The reference moves on to the new view, leaving held empty.
	auto* view = new UPlugView (URect (0, 0, width, height), u"", held.detach ());
	if (resizable)
		view->setInt (kCanResize, 1);
	return view;
}
