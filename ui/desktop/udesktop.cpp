/*
 * Keeps the borrowed list of open windows, the last activated in front, together with uncounted
 * pointers to the windows and views that have a role. Windows report opening, activation, closing
 * and destruction here; each report updates the list and the pointers, and dependents hear change
 * 1 for the list and 10002 for the active window. As nothing here keeps a window or view alive,
 * whatever goes must be dropped through forgetWindow or forgetView before its memory is freed.
 * Walks that call out to windows or listeners run over a copy, since the call may change the list.
 * Some work is put off: a closed document window sets a flag that the next idle notification acts
 * on.
 */
#include "ui/desktop/udesktop.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplatformservices.h"
#include "ui/views/uview.h"

#include <algorithm>

DEFINE_ABSTRACT_FCLASS (UDesktop, &UWindow::metaClass, 1);

namespace
{
// Not counted. The desktop constructed last is the one instance answers.
UDesktop* theDesktop = nullptr;
}

UDesktop::UDesktop () : windows (new CmLinkedList)
{
	theDesktop = this;
}

UDesktop::~UDesktop ()
{
	// An older desktop that goes must not clear the pointer of a newer one.
	if (theDesktop == this)
		theDesktop = nullptr;
	// Windows still listed are borrowed: they only leave the list, so that
	// they do not call back into a desktop that is gone.
	while (CmObject* first = windows->detachFirst ())
		static_cast<UWindow*> (first)->setWindowFlag (kRegistered, false);
	windows->release ();
}

UDesktop* UDesktop::instance ()
{
	return theDesktop;
}

// Windows that agreed before a refusal stay closed: with A, B and C listed and B refusing, A is
// gone and C is never asked. Windows that left with their owner or are already closing are
// skipped.
bool UDesktop::requestClose ()
{
	// A window that agrees closes and leaves the list (its owned windows
	// with it): walk a counted copy, front to back.
	std::vector<IPtr<UWindow>> listed;
	for (int32 i = 0; i < countWindows (); i++)
		listed.push_back (IPtr<UWindow>::share (getWindowAt (i)));
	for (auto& window : listed)
		if (containsWindow (window.get ()) && !window->isClosing () && !window->requestClose ())
			return false;
	return true;
}

void UDesktop::windowOpened (UWindow* window)
{
	// A window already listed keeps its place and sends no notice; a second entry would outlive
	// the single removal on closing.
	if (window && !windows->contains (window))
	{
		windows->prepend (window);
		// Window lists (the window browser) follow the desktop.
		notifyChanged (1);
	}
}

bool UDesktop::windowClosed (UWindow* window)
{
	if (!window)
		return true;
	// The window hears of the loss while the desktop still knows it; forgetWindow then clears the
	// pointers silently.
	window->onFocusLost ();
	forgetWindow (window);
	// A window that was not listed ends here, so a repeated close neither notifies again nor marks
	// a closed document.
	if (!windows->removeObject (window))
		return true;
	if (!isClosing () && window->getWindowType () == kDocumentWindow)
		setWindowFlag (kDocumentClosed, true);
	notifyChanged (1);
	return true;
}

void UDesktop::addChildWindow (UWindow* window)
{
	if (!window || window->getOwnerWindow ())
		return;
	UWindow::addChildWindow (window);
}

void UDesktop::windowDestroyed (UWindow* window)
{
	// The window is half gone: only the desktop's own bookkeeping changes.
	if (window == activeWindow)
	{
		// Cleared before forgetWindow, which would drop the pointer without the 10002 notice.
		activeWindow = nullptr;
		notifyChanged (10002);
	}
	forgetWindow (window);
	if (windows->removeObject (window))
		notifyChanged (1);
}

// Compares addresses and calls nothing on the window itself, so windowDestroyed can pass one that
// is half gone. The views are asked for their window, so they must still be alive.
void UDesktop::forgetWindow (UWindow* window)
{
	if (activeWindow == window)
		activeWindow = nullptr;
	if (mainWindow == window)
		mainWindow = nullptr;
	if (mouseWindow == window)
		mouseWindow = nullptr;
	if (captureWindow == window)
		captureWindow = nullptr;
	if (focusedView && focusedView->getWindow () == window)
		focusedView = nullptr;
	if (editingView && editingView->getWindow () == window)
		editingView = nullptr;
}

bool UDesktop::closeAllWindows ()
{
	// Set before asking, so that document windows closing meanwhile do not set kDocumentClosed and
	// bring another one forward.
	setWindowFlag (kClosing, true);
	if (!requestClose ())
	{
		setWindowFlag (kClosing, false);
		return false;
	}
	closeAllWindowsNow ();
	return true;
}

void UDesktop::closeAllWindowsNow ()
{
	setWindowFlag (kClosing, true);
	// The head is fetched anew each turn because doClose may take other windows out too. A window
	// already closing is just unlisted, not closed twice.
	while (auto* front = static_cast<UWindow*> (windows->at (0)))
	{
		if (front->isClosing ())
			windows->removeObject (front);
		else
			front->doClose ();
		// The pointer is only compared here, as the window may be gone after doClose. Without this
		// step a window that stays at the head would be taken again without end.
		if (windows->at (0) == front) // a window that does not leave the list
			windows->removeObject (front);
	}
}

UWindow* UDesktop::findWindowByType (int32 type) const
{
	for (int32 i = 0; i < countWindows (); i++)
		if (getWindowAt (i)->getWindowType () == type)
			return getWindowAt (i);
	return nullptr;
}

std::vector<UWindow*> UDesktop::screenOrder () const
{
	std::vector<UWindow*> stacked;
	for (int32 i = 0; i < countWindows (); i++)
		stacked.push_back (getWindowAt (i));
	// Sorts the copy; the list itself keeps the activation order.
	PlatformServices::sortByStacking (stacked);
	return stacked;
}

UWindow* UDesktop::findWindowUnder (const Point& screen, const UWindow* except) const
{
	for (UWindow* window : screenOrder ())
	{
		if (window == except || !window->hasPlatformWindow () || !window->isShown ())
			continue;
		// Overlays (drag feedback, crosshairs) and render windows let the
		// mouse through to the window below, as input-transparent windows do.
		const int32 type = window->getWindowType ();
		if (type == kRenderWindow || type == kDesktopWindow || type == kOverlayWindow)
			continue;
		// The test runs in the window's own coordinates: for a window of 200 x 100, local 50,20 is
		// a hit and 250,20 is not.
		UPoint local (screen);
		window->screenToLocal (local);
		if (URect (0, 0, window->getWidth (), window->getHeight ()).contains (local))
			return window;
	}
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

UWindow* UDesktop::getWindowAt (int32 index) const
{
	if (index < 0)
		return nullptr;
	return static_cast<UWindow*> (windows->at (index));
}

void UDesktop::bringToFront (UWindow* window)
{
	// An unlisted window is refused, since prepend would otherwise add it without the notice
	// windowOpened sends.
	if (!window || windows->at (0) == window || !windows->contains (window))
		return;
	windows->removeObject (window);
	windows->prepend (window);
}

void UDesktop::sendToBackOfList (UWindow* window)
{
	if (window && windows->removeObject (window))
		windows->append (window);
}

bool UDesktop::hasModalWindow () const
{
	return findWindowByType (kModalDialog) != nullptr;
}

int32 UDesktop::countModalLoops () const
{
	int32 n = 0;
	for (int32 i = 0; i < countWindows (); i++)
		if (getWindowAt (i)->isInModalLoop ())
			n++;
	return n;
}

void UDesktop::onWindowActivated (UWindow* window, bool on)
{
	if (!window)
		return;
	int32 type = window->getWindowType ();
	// The focus is settled before the popup test below, so a popup can take the keyboard focus
	// although it never becomes the active window. While a layout is applied the focus stays put.
	if (!applyingLayout)
	{
		if (!on && focusedView && focusedView->getWindow () == window)
			setFocusView (nullptr);
		else if (on && type != kRenderWindow && !window->hasStyle (kNoActivate) && window->getInitialFocusView ())
			focusView (window->getInitialFocusView ());
	}
	if (type == kPopupWindow || type == kFullScreenWindow || window->isTypeOf ("UPopupWindow"))
		return;
	if (on)
	{
		if (applyingLayout || type == kRenderWindow)
			return;
		activeWindow = window;
		bringToFront (window);
		notifyChanged (10002);
	}
	else if (activeWindow == window)
	{
		activeWindow = nullptr;
		notifyChanged (10002);
	}
}

bool UDesktop::moveFocus (UWindow* window, bool forward)
{
	if (!window)
		return false;
	UFindFocusFilter filter;
	// A focus view in another window gives no starting point, so the search begins at the window's
	// end.
	const UView* from = focusedView && focusedView->getWindow () == window ? focusedView : nullptr;
	UView* next = forward ? window->findNextInTree (&filter, from) : window->findPreviousInTree (&filter, from);
	// Wraps around: with A, B and C and the focus on C, the forward search finds nothing and the
	// second one, from the start, finds A. If the only candidate already has the focus, the answer
	// is false.
	if (!next && from)
		next = forward ? window->findNextInTree (&filter, nullptr) : window->findPreviousInTree (&filter, nullptr);
	if (!next || next == focusedView)
		return false;
	focusInSight (next);
	return true;
}

int32 UDesktop::countMonitors () const
{
	IPlatformInfo* info = getPlatformInfo ();
	return info ? info->countDisplays () : 0;
}

bool UDesktop::getMonitorRect (int32 index, bool workArea, Rect& rect) const
{
	IPlatformInfo* info = getPlatformInfo ();
	return info && index >= 0 && index < info->countDisplays () && info->getDisplayRect (index, workArea, rect);
}

void UDesktop::notifyListeners (int32 time)
{
	lastNotifyTime = time;
	// A listener may join or leave (or go) while it hears the time: walk a
	// copy and skip views that left meanwhile.
	std::vector<UView*> current (listeners);
	// A view in the copy may have been destroyed by an earlier listener. isListener compares
	// addresses only, so it can be asked before the view is touched.
	for (UView* view : current)
		if (isListener (view))
			view->desktopNotify (time);
	// A document window closed: the next one in front takes over, unless a
	// native modal loop runs.
	if (hasWindowFlag (kDocumentClosed))
	{
		// Several documents closed since the last idle step lead to one activation. The flag is
		// also cleared during a native modal loop, so the takeover is then dropped, not postponed.
		setWindowFlag (kDocumentClosed, false);
		if (!isInNativeModal ())
			if (UWindow* front = findWindowByType (kDocumentWindow))
				front->activateWindow ();
	}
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

// Called as a view goes, so the pointers are cleared directly; setFocusView would call the view's
// hooks and send messages.
void UDesktop::forgetView (UView* view)
{
	addListener (view, false);
	if (view != nullptr && view == focusedView)
		focusedView = nullptr;
	if (view != nullptr && view == editingView)
		editingView = nullptr;
	viewRemoved (view);
}

namespace {

// Set while setFocusView runs, so that a hook or message handler that moves the focus does not
// start a second change inside the first.
bool focusChanging = false;

void tellFocusWindow (UView* view, const char8* id)
{
	UWindow* window = view->getWindow ();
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
	// The key may make the view close or remove itself, so a reference is held until its handler
	// returns.
	auto keep = IPtr<UView>::share (focusedView);
	return down ? keep->onKeyDown (key) : keep->onKeyUp (key);
}

void UDesktop::focusView (UView* view)
{
	if (view == nullptr)
		return;
	UWindow* window = view->getWindow ();
	if (window == nullptr)
		return;
	// Recorded even when the desktop's focus does not follow, so that onWindowActivated can give
	// the view the focus later.
	window->setInitialFocusView (view);
	if (hasWindowFlag (kFocusSuspended) != 0 || window->getWindowType () == kRenderWindow ||
	    window->hasStyle (kNoActivate))
		return;
	// Reads the view back from the window, so what the window holds as its initial focus view
	// decides.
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
		// The focus comes back here when the application is active (the
		// view lost it to another view, not to another program).
		if (UController* controller = UController::instance ())
			if (controller->isApplicationActive ())
				rememberedFocus.set (previous.get ());
		// While the previous view hears of its loss, getFocusView answers null.
		focusedView = nullptr;
		previous->onFocusLost ();
		tellFocusWindow (previous.get (), "OnViewLooseFocus");
	}
	focusedView = view;
	if (view != nullptr)
	{
		view->onFocusGained ();
		// Asked again because onFocusGained may remove the view, and forgetView clears the pointer
		// even during a change.
		if (focusedView != nullptr)
			tellFocusWindow (focusedView, "OnViewTakeFocus");
	}
	focusChanging = false;
}

void UDesktop::deactivatePopupsOutside (const UWindow* pressed)
{
	std::vector<IPtr<UWindow>> losing;
	for (int32 i = 0; i < countWindows (); i++)
	{
		UWindow* window = getWindowAt (i);
		// A window that never takes activation ("noactivate": a notice) never
		// loses it either.
		if (!window || window == pressed || !window->closesOnDeactivation () || window->isClosing () ||
		    window->hasStyle (kNoActivate))
			continue;
		// Walks up from the pressed window: a press in a window owned by a popup keeps that popup
		// open. With null there is no owner chain, so no popup is spared for that reason.
		bool owns = false;
		for (const UWindow* owner = pressed ? pressed->getOwnerWindow () : nullptr; owner && !owns;
		     owner = owner->getOwnerWindow ())
			owns = owner == window;
		if (!owns)
			losing.push_back (IPtr<UWindow>::share (window));
	}
	// Asked after the walk: a deactivation may change the list.
	for (const IPtr<UWindow>& window : losing)
		window->activate (false);
}

void UDesktop::setActive (bool active)
{
	if (!active)
		deactivatePopupsOutside (nullptr);
	if (!active)
	{
		if (editingView)
			endEditing ();
		else if (focusedView)
		{
			setFocusView (nullptr);
			// Must follow setFocusView, which may just have remembered the view that lost the
			// focus.
			rememberedFocus.clear ();
		}
	}
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		handler->onApplicationActivate (active);
}

// A native panel needs a platform window to be modal to, so a window without one does not match;
// nor does an object that is no UWindow.
bool UModalLoopWindowFilter::matches (CmObject* object) const
{
	auto* window = FCast<UWindow> (object);
	return window && window->getPlatformWindow () && window->isInModalLoop ();
}
