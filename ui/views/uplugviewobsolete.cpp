#include "ui/views/uplugviewobsolete.h"

#include "core/fmessage.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ukeycode.h"
#include "ui/base/uplugrecords.h"
#include "ui/desktop/uchildwindow.h"

DEFINE_ABSTRACT_FCLASS (UHostPlugViewObsolete, &CmObject::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (UPlugViewObsolete, &UView::metaClass, 0);

namespace
{

// A key as the plug-in sees it: the character's low byte as a signed
// 8-bit value, virtual key and modifiers as unsigned words.
struct ObsoleteKey
{
	char8 character;
	int32 virtualKey;
	int32 modifiers;
	explicit ObsoleteKey (const UKeyCode& key)
	: character ((char8)(int8)(key.character & 0xFF)), virtualKey (key.virtualKey), modifiers (key.modifiers)
	{
	}
};

// Our key code of an old-style key call: the low 16 bits of the (widened)
// character, the low 8 bits of the other two.
UKeyCode keyFromObsolete (char8 character, int32 virtualKey, int32 modifiers)
{
	return UKeyCode ((char16)(uint16)(int32)character, (uint8)virtualKey, (uint8)modifiers);
}

} // namespace

//------------------------------------------------------------------------
// UHostPlugViewObsolete
//------------------------------------------------------------------------
UHostPlugViewObsolete::UHostPlugViewObsolete (UView* hostView) : view (IPtr<UView>::adopt (hostView)) {}

UHostPlugViewObsolete::UHostPlugViewObsolete (const UHostPlugViewObsolete& other)
: IPlugView2Obsolete (), CmObject (other), view (other.view), frame (other.frame)
{
}

UHostPlugViewObsolete::~UHostPlugViewObsolete ()
{
	if (childWindow)
		removed ();
}

tresult UHostPlugViewObsolete::queryInterface (const TUID _iid, void** obj)
{
	if (IPlugViewObsolete::iid.equals (_iid) || IPlugView2Obsolete::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlugView2Obsolete*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

tresult UHostPlugViewObsolete::attached (void* parent)
{
	if (childWindow || !view)
		return kResultRefused;
	view->setSizeMode (UView::kSizeModeMask);
	childWindow = IPtr<UChildWindow>::adopt (new UChildWindow (parent, view->getFrame (), 0));
	view->addRef (); // the child window's
	childWindow->addView (view.get ());
	if (!childWindow->open ())
	{
		// A parent the platform cannot hold a window in: nothing stays.
		removed ();
		return kResultRefused;
	}
	childWindow->addCloseNotification (this);
	return kResultOk;
}

tresult UHostPlugViewObsolete::removed ()
{
	if (!childWindow)
		return kResultRefused;
	auto window = std::move (childWindow);
	window->removeCloseNotification (this);
	if (view && window->removeView (view.get ()))
		view->release (); // the window's; ours stays
	window->close ();
	return kResultOk;
}

void UHostPlugViewObsolete::windowClosing (IWindow* window)
{
	if (childWindow && window == static_cast<IWindow*> (childWindow.get ()))
		removed ();
}

tresult UHostPlugViewObsolete::onKeyDown (char8 character, int32 virtualKey, int32 modifiers)
{
	if (!childWindow)
		return kResultFalse;
	return childWindow->onKeyDown (keyFromObsolete (character, virtualKey, modifiers)) ? kResultOk : kResultFalse;
}

tresult UHostPlugViewObsolete::onKeyUp (char8 character, int32 virtualKey, int32 modifiers)
{
	if (!childWindow)
		return kResultFalse;
	return childWindow->onKeyUp (keyFromObsolete (character, virtualKey, modifiers)) ? kResultOk : kResultFalse;
}

tresult UHostPlugViewObsolete::onSize (Kpx::ViewRect* newSize)
{
	if (!childWindow)
		return kResultRefused;
	int32 width = 0, height = 0;
	if (!newSize || !plugViewExtent (*newSize, width, height))
		return kInvalidArgument;
	childWindow->setFrame (toURect (*newSize), true);
	return kResultOk;
}

tresult UHostPlugViewObsolete::onFocus (Kpx::TBool state)
{
	if (!childWindow)
		return kResultRefused;
	if (state)
		childWindow->onFocusGained ();
	else
		childWindow->onFocusLost ();
	return kResultOk;
}

tresult UHostPlugViewObsolete::getSize (Kpx::ViewRect* size)
{
	const UView* shown = childWindow ? static_cast<UView*> (childWindow.get ()) : view.get ();
	if (!shown)
		return kResultRefused;
	if (!size)
		return kInvalidArgument;
	*size = Kpx::ViewRect {0, 0, shown->getFrame ().getWidth (), shown->getFrame ().getHeight ()};
	return kResultOk;
}

tresult UHostPlugViewObsolete::setFrame (IPlugFrameObsolete* newFrame)
{
	frame = IPtr<IPlugFrameObsolete>::share (newFrame);
	return kResultOk;
}

tresult UHostPlugViewObsolete::requestResize (Kpx::ViewRect* newSize)
{
	if (!childWindow)
		return kResultRefused;
	int32 width = 0, height = 0;
	if (!newSize || !plugViewRequest (*newSize, width, height))
		return kInvalidArgument;
	if (frame && frame->resizeView (this, newSize) != kResultOk)
		return kResultFalse;
	childWindow->setChildSize (width, height);
	return kResultOk;
}

//------------------------------------------------------------------------
// UPlugViewObsolete
//------------------------------------------------------------------------
UPlugViewObsolete::UPlugViewObsolete (const URect& frame, const char16* title, IPlugViewObsolete* view)
: UView (frame, title), plugView (IPtr<IPlugViewObsolete>::adopt (view))
{
	setWantsFocus (true);
}

UPlugViewObsolete::UPlugViewObsolete (const UPlugViewObsolete& other)
: UView (other), IPlugFrameObsolete (), plugView (other.plugView)
{
}

UPlugViewObsolete::~UPlugViewObsolete ()
{
	// The plug-in's release is a call into it like any other.
	guardedRelease (plugView.detach (), &guard);
}

tresult UPlugViewObsolete::queryInterface (const TUID _iid, void** obj)
{
	if (IPlugFrameObsolete::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IPlugFrameObsolete*> (this);
		return kResultOk;
	}
	return UView::queryInterface (_iid, obj);
}

IPtr<IPlugView2Obsolete> UPlugViewObsolete::extended () const
{
	return IPtr<IPlugView2Obsolete>::adopt (guardedQuery<IPlugView2Obsolete> (plugView.get (), &guard));
}

bool UPlugViewObsolete::unwrapOwn (IPlugViewObsolete* view, UPlugGuard& guard, UView*& inner)
{
	inner = nullptr;
	FUnknown* face = nullptr;
	if (!guard.run ([&] {
		    if (view->queryInterface (FObject::iid, reinterpret_cast<void**> (&face)) != kResultOk)
			    face = nullptr;
	    }) ||
	    !face)
		return false;
	auto* object = static_cast<FObject*> (face);
	guardedRelease (face, &guard); // it only serves the test
	auto* own = FCast<UHostPlugViewObsolete> (object);
	if (!own)
		return false;
	// The caller's reference is settled here even when the view was taken
	// already: the wrapper is never hosted on top of that.
	inner = own->takeView ();
	view->release (); // the caller's reference to the wrapper
	return true;
}

UView* UPlugViewObsolete::wrap (IPlugViewObsolete* view)
{
	if (!view)
		return nullptr;
	UPlugGuard probe;
	if (UView* inner = nullptr; unwrapOwn (view, probe, inner))
		return inner;
	Kpx::ViewRect size {0, 0, 0, 0};
	int32 width = 0, height = 0;
	if (auto* v2 = guardedQuery<IPlugView2Obsolete> (view, &probe))
	{
		// A size no view can have leaves the view empty.
		if (probe.run ([&] { v2->getSize (&size); }) && !plugViewExtent (size, width, height))
			width = height = 0;
		guardedRelease (v2, &probe);
	}
	return new UPlugViewObsolete (URect (0, 0, width, height), nullptr, view);
}

UView* UPlugViewObsolete::wrap (IPlugViewObsolete* view, const URect& frame, const char16* title, const char16* plugName)
{
	if (!view)
		return nullptr;
	UPlugGuard probe;
	probe.setPlugName (plugName);
	if (UView* inner = nullptr; unwrapOwn (view, probe, inner))
	{
		if (inner && !frame.isEmpty ())
			inner->setFrame (frame, false);
		return inner;
	}
	auto* hosted = new UPlugViewObsolete (frame, title, view);
	hosted->setPlugName (plugName);
	return hosted;
}

int32 UPlugViewObsolete::handleMessage (FMessage* message)
{
	if (!message || !plugView)
		return 0;
	if (message->hasId ("Idle"))
	{
		guard.run ([&] { plugView->idle (); });
		return 1;
	}
	if (message->hasId ("Wheel"))
	{
		tresult result = kResultFalse;
		const float distance = (float)message->getFloat ("Distance");
		guard.run ([&] { result = plugView->onWheel (distance); });
		return result == kResultOk ? 1 : 0;
	}
	return 0;
}

bool UPlugViewObsolete::onKeyDown (const UKeyCode& key)
{
	if (!plugView)
		return false;
	const ObsoleteKey k (key);
	tresult result = kResultFalse;
	guard.run ([&] { result = plugView->onKeyDown (k.character, k.virtualKey, k.modifiers); });
	return result == kResultOk;
}

bool UPlugViewObsolete::onKeyUp (const UKeyCode& key)
{
	auto v2 = extended ();
	if (!v2)
		return false;
	const ObsoleteKey k (key);
	tresult result = kResultFalse;
	guard.run ([&] { result = v2->onKeyUp (k.character, k.virtualKey, k.modifiers); });
	return result == kResultOk;
}

void UPlugViewObsolete::onFocusGained ()
{
	if (auto v2 = extended ())
		guard.run ([&] { v2->onFocus (1); });
}

void UPlugViewObsolete::onFocusLost ()
{
	if (auto v2 = extended ())
		guard.run ([&] { v2->onFocus (0); });
}

bool UPlugViewObsolete::setFrame (const URect& newFrame, bool invalidate)
{
	if (ownResize)
		return true;
	return UView::setFrame (newFrame, invalidate);
}

void UPlugViewObsolete::clientSizeChanged (const URect& oldClient)
{
	UView::clientSizeChanged (oldClient);
	if (!plugView)
		return;
	Kpx::ViewRect size {0, 0, client.getWidth (), client.getHeight ()};
	guard.run ([&] { plugView->onSize (&size); });
}

bool UPlugViewObsolete::detached (UView* oldParent)
{
	auto keep = sharePtr (this);
	if (UController* controller = UController::instance ())
		controller->removeIdleClient (this);
	if (plugView)
		guard.run ([&] { plugView->removed (); });
	if (auto v2 = extended ())
		guard.run ([&] { v2->setFrame (nullptr); });
	return UView::detached (oldParent);
}

bool UPlugViewObsolete::attached (UView* newParent)
{
	if (auto v2 = extended ())
		guard.run ([&] { v2->setFrame (static_cast<IPlugFrameObsolete*> (this)); });
	if (newParent)
		if (UWindow* window = newParent->getWindow ())
			if (!window->getInitialFocusView ())
				window->setInitialFocusView (this);
	if (UController* controller = UController::instance ())
		controller->addIdleClient (this);
	return UView::attached (newParent);
}

tresult UPlugViewObsolete::resizeView (IPlugViewObsolete* view, Kpx::ViewRect* newSize)
{
	// An empty, inverted or absurd size is refused: the editor keeps its size.
	int32 width = 0, height = 0;
	if (!view || view != plugView.get () || !newSize || ownResize || !plugViewRequest (*newSize, width, height))
		return kResultFalse;
	const URect old (frame);
	const URect next (frame.left, frame.top, frame.left + width, frame.top + height);
	if (next.equals (old))
		return kResultOk;
	auto keep = sharePtr (this);
	UView::setFrame (next, true); // the plug-in hears onSize through the size change
	// The window that holds the view grows by as much: the child window it
	// lies in, else its window.
	UView* holder = parent;
	while (holder && holder->getWindowType () < 0)
		holder = holder->getParent ();
	if (!holder)
		return kResultOk;
	ownResize = true;
	const URect& w = holder->getFrame ();
	holder->setFrame (URect (w.left, w.top, w.right + (width - old.getWidth ()), w.bottom + (height - old.getHeight ())),
	                  true);
	ownResize = false;
	return kResultOk;
}
