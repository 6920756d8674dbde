#include "ui/desktop/udesktop.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "ui/desktop/ucursor.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/views/uview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UDesktop, &UWindow::metaClass, 1);

namespace
{
UDesktop* theDesktop = nullptr;
}

UDesktop::UDesktop () : UWindow (kDesktopWindow), windows (new CmLinkedList)
{
	theDesktop = this;
}

UDesktop::~UDesktop ()
{
	if (theDesktop == this)
		theDesktop = nullptr;
	// Windows still listed are borrowed: they only leave the list, so that
	// they do not call back into a desktop that is gone.
	while (CmObject* first = windows->detachFirst ())
		static_cast<UWindow*> (first)->opened = false;
	windows->release ();
}

UDesktop* UDesktop::instance ()
{
	return theDesktop;
}

bool UDesktop::requestClose ()
{
	for (int32 i = 0; i < countWindows (); i++)
		if (!getWindow (i)->requestClose ())
			return false;
	return true;
}

void UDesktop::windowOpened (UWindow* window)
{
	if (window && !windows->contains (window))
		windows->prepend (window);
}

bool UDesktop::windowClosed (UWindow* window)
{
	if (!window || !windows->removeObject (window))
		return true;
	if (!isClosing () && window->getKind () == kDocumentWindow)
		setState (kDocumentClosed, true);
	return true;
}

bool UDesktop::closeAllWindows ()
{
	setState (kClosing, true);
	if (!requestClose ())
	{
		setState (kClosing, false);
		return false;
	}
	while (auto* front = static_cast<UWindow*> (windows->at (0)))
	{
		if (front->isClosing ())
			windows->removeObject (front);
		else
			front->close ();
		if (windows->at (0) == front) // a window that does not leave the list
			windows->removeObject (front);
	}
	return true;
}

UWindow* UDesktop::findWindowByType (int32 windowKind) const
{
	for (int32 i = 0; i < countWindows (); i++)
		if (getWindow (i)->getKind () == windowKind)
			return getWindow (i);
	return nullptr;
}

bool UDesktop::containsWindow (UWindow* window) const
{
	return window && windows->contains (window);
}

int32 UDesktop::countWindows () const
{
	return windows->size ();
}

UWindow* UDesktop::getWindow (int32 index) const
{
	return static_cast<UWindow*> (windows->at (index));
}

void UDesktop::bringToFront (UWindow* window)
{
	if (!window || windows->at (0) == window || !windows->contains (window))
		return;
	windows->removeObject (window);
	windows->prepend (window);
}

bool UDesktop::hasModalWindow () const
{
	return findWindowByType (kModalDialog) != nullptr;
}

void UDesktop::notifyListeners (int32 time)
{
	lastNotifyTime = time;
	// A listener may join or leave (or go) while it hears the time: walk a
	// copy and skip views that left meanwhile.
	std::vector<UView*> current (listeners);
	for (UView* view : current)
		if (isListener (view))
			view->desktopNotify (time);
}

void UDesktop::addListener (UView* view, bool add)
{
	if (view == nullptr)
		return;
	auto it = std::find (listeners.begin (), listeners.end (), view);
	if (add && it == listeners.end ())
		listeners.push_back (view);
	else if (!add && it != listeners.end ())
		listeners.erase (it);
}

bool UDesktop::isListener (const UView* view) const
{
	return std::find (listeners.begin (), listeners.end (), view) != listeners.end ();
}

void UDesktop::forgetView (UView* view)
{
	addListener (view, false);
	if (view != nullptr && view == focusedView)
		focusedView = nullptr;
	viewRemoved (view);
}

namespace {

bool focusChanging = false;

void tellFocusWindow (UView* view, const char8* id)
{
	UView* window = view->getWindow ();
	if (window == nullptr)
		return;
	auto message = IPtr<FMessage>::adopt (new FMessage (id));
	message->setObject ("View", view, false);
	window->handleMessage (message.get ());
}

} // namespace

bool UDesktop::routeKeyToFocusView (const UKeyCode& key, bool down)
{
	if (focusedView == nullptr)
		return false;
	auto keep = IPtr<UView>::share (focusedView);
	return down ? keep->onKeyDown (key) : keep->onKeyUp (key);
}

void UDesktop::focusView (UView* view)
{
	if (view == nullptr)
		return;
	UView* window = view->getWindow ();
	if (window == nullptr)
		return;
	window->setInitialFocusView (view);
	if ((getState () & kFocusSuspended) != 0 || window->getWindowType () == kRenderWindow)
		return;
	setFocusView (window->getInitialFocusView ());
}

void UDesktop::setFocusView (UView* view)
{
	if (focusChanging || view == focusedView)
		return;
	focusChanging = true;
	// The views are kept alive while their hooks and windows hear of the
	// change.
	auto previous = IPtr<UView>::share (focusedView);
	auto next = IPtr<UView>::share (view);
	if (previous && previous->hasPlatformWindow ())
	{
		focusedView = nullptr;
		previous->onFocusLost ();
		tellFocusWindow (previous.get (), "OnViewLooseFocus");
	}
	focusedView = view;
	if (view != nullptr)
	{
		view->onFocusGained ();
		if (focusedView != nullptr)
			tellFocusWindow (focusedView, "OnViewTakeFocus");
	}
	focusChanging = false;
}

void UDesktop::setActive (bool active)
{
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		handler->onApplicationActivate (active);
}
