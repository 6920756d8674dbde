// Mouse routing of a window: the platform hands every mouse event to
// handleMouseEvent (window coordinates). The window keeps the desktop's
// mouse window up to date, keeps its own mouse view (the view that hovers:
// enter, moves, leave), routes clicks and releases into the view tree,
// offers right clicks to the controller and the context menu, and moves
// itself while its client area is dragged. Main thread only.
#include "ui/desktop/uwindow.h"

#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/controllers/icontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/usizehandle.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/menus/ucontextmenu.h"
#include "ui/platform/iplatformeventhandler.h"

namespace {

// The window position minus the mouse position (screen) when the client
// drag began; only one drag runs at a time.
Point clientDragOffset;

/** Sets the controller's busy flag for a scope and puts the previous state
 * back; wasBusy tells whether a click was already being handled. */
class BusyScope
{
public:
	BusyScope () : controller (UController::instance ())
	{
		if (controller)
			wasBusy = controller->setInModalLoop (true);
	}
	~BusyScope ()
	{
		if (controller)
			controller->setInModalLoop (wasBusy);
	}
	bool wasBusy = false;

private:
	UController* controller;
};

int32 recordedButtons ()
{
	UController* controller = UController::instance ();
	return controller ? controller->getMouseDownButtons () : 0;
}

bool controllerBusy ()
{
	UController* controller = UController::instance ();
	return controller && controller->isInModalLoop ();
}

void resetDesktopCursor ()
{
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setCursor (nullptr, nullptr);
}

void hearInSkin (UWindow* window, int32 event, const UPoint& where)
{
	if (auto& hear = uiServices ().skinEventsHearMouse)
		hear (window, event, where.x, where.y);
}

} // namespace

bool UWindow::handleMouseEvent (int32 kind, const int32 point[2], uint16 buttons, int32 modifiers)
{
	const UPoint where (point[0], point[1]);
	if (auto* location = FCast<UPoint> (getObject (kMouseLocation)))
		*location = where;
	else
		setAttributeObject (kMouseLocation, new UPoint (where), 1);

	UDesktop* desktop = UDesktop::instance ();
	UController* controller = UController::instance ();
	const bool render = getWindowType () == kRenderWindow;
	switch (kind)
	{
		case kMouseMoved: {
			if (render)
				return routeMouseMove (where);
			if (desktop)
			{
				if (!leavePreviousMouseWindow (desktop))
					return false;
				desktop->setMouseWindow (this);
			}
			if (hasWindowFlag (kClientMoving))
			{
				UPoint screen (where);
				localToScreen (screen);
				setPosition (UPoint (screen.x + clientDragOffset.x, screen.y + clientDragOffset.y));
				return true;
			}
			if (controllerBusy ())
				return false;
			return routeMouseMove (where);
		}
		case kMouseLeft: {
			removeAttribute (kMouseLocation);
			if (desktop == nullptr || desktop->getMouseWindow () != this)
				return false;
			auto keep = IPtr<UWindow>::share (this);
			if (mouseView)
			{
				auto view = IPtr<UView>::share (mouseView);
				UPoint local (where);
				view->windowToLocal (local);
				view->onMouseLeave (local);
				replaceMouseView (nullptr);
			}
			desktop->setMouseWindow (nullptr);
			resetDesktopCursor ();
			if (!render)
				if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
					handler->onMouseExit (this);
			return true;
		}
		case kMouseDown: {
			if (!render && desktop)
			{
				if (!leavePreviousMouseWindow (desktop))
					return false;
				desktop->setMouseWindow (this);
				// A popup that closes on losing activation goes with a
				// press elsewhere (the mixer's strip, another window of
				// ours); the press still acts here.
				desktop->deactivatePopupsOutside (this);
			}
			if (controller)
			{
				UPoint screen (where);
				localToScreen (screen);
				controller->setMouseDown (screen, (int16)buttons);
				controller->setModifiers (modifiers);
			}
			auto keep = IPtr<UWindow>::share (this);
			return onMouseDown (where);
		}
		case kMouseUp: {
			if (!render && (desktop == nullptr || desktop->getMouseWindow () != this))
				return false;
			auto keep = IPtr<UWindow>::share (this);
			if (!render && controller)
				controller->setModifiers (modifiers);
			bool taken = false;
			if (mouseView && mouseView != this)
			{
				auto view = IPtr<UView>::share (mouseView);
				UPoint local (where);
				view->windowToLocal (local);
				taken = view->onMouseUp (local);
			}
			if (!taken)
				taken = onMouseUp (where);
			if (!render && controller)
				controller->setMouseDown (Point (0, 0), 0);
			if (isShown ())
				routeMouseMove (where);
			return taken;
		}
		case kMouseCancelled:
			if (desktop)
				desktop->setMouseWindow (nullptr);
			removeAttribute (kMouseLocation);
			return false;
		default: return false;
	}
}

bool UWindow::leavePreviousMouseWindow (UDesktop* desktop)
{
	UWindow* previous = desktop->getMouseWindow ();
	if (previous == nullptr || previous == this)
		return true;
	// The leave may close this window: an extra reference keeps it while
	// the other window hears it; when that was the last one, the event ends.
	addRef ();
	const int32 origin[2] = {0, 0};
	previous->handleMouseEvent (kMouseLeft, origin, 0, 0);
	return release () != 0;
}

bool UWindow::routeMouseMove (const UPoint& where)
{
	const bool render = getWindowType () == kRenderWindow;
	UDesktop* desktop = UDesktop::instance ();
	auto keep = IPtr<UWindow>::share (this);
	if (!render)
	{
		if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
			handler->onMouseMove (this);
		hearInSkin (this, kMouseMoved, where);
	}

	if (mouseView && mouseView->isVisible ())
	{
		auto view = IPtr<UView>::share (mouseView);
		UPoint local (where);
		view->windowToLocal (local);
		URect visible;
		const bool inside = view->getVisibleRect (visible) && visible.contains (local);
		const bool enabled = isEnabled ();
		bool keeps = inside && enabled;
		if (!keeps)
			keeps = !view->onMouseLeave (local) && enabled;
		if (keeps)
		{
			if (view->onMouseMove (local))
				return true;
			view->onMouseLeave (local);
		}
		if (mouseView == view.get ())
			replaceMouseView (nullptr);
		if (!render && desktop && desktop->getCursorView () == view.get ())
			resetDesktopCursor ();
	}

	if (!isEnabled ())
		return false;
	if (onMouseEnter (where))
	{
		replaceMouseView (this);
		return true;
	}

	CmArray views;
	views.ownership = CmContainer::kShares; // an enter handler may change the tree
	collectViewsAt (where, views, true);
	for (int32 i = views.size () - 1; i >= 0; i--)
	{
		auto* view = static_cast<UView*> (views.at (i));
		if (view == this || !view->isEnabled () || view->getWindow () != this)
			continue;
		UPoint local (where);
		view->windowToLocal (local);
		if (view->onMouseEnter (local))
		{
			replaceMouseView (view);
			return true;
		}
	}

	if (!render && URect (0, 0, getWidth () - 1, getHeight () - 1).contains (where))
		resetDesktopCursor ();
	return false;
}

void UWindow::setMouseView (UView* view)
{
	if (view == mouseView)
		return;
	if (mouseView)
	{
		auto old = IPtr<UView>::share (mouseView);
		UPoint local;
		if (getMousePosition (local))
			old->windowToLocal (local);
		old->onMouseLeave (local);
	}
	replaceMouseView (view);
}

void UWindow::replaceMouseView (UView* view)
{
	if (view == mouseView)
		return;
	// The window never counts itself.
	if (view && view != this)
		view->addRef ();
	UView* old = std::exchange (mouseView, view);
	if (old && old != this)
		old->release ();
}

void UWindow::postMouseMove (UView* view)
{
	if (view == nullptr || view != mouseView || controllerBusy ())
		return;
	if (FMessenger* messenger = FMessenger::instance ())
		messenger->post (static_cast<CmObject*> (this), new FMessage ("handleMouseMove"), true);
}

void UWindow::beginClientDrag (const UPoint& where)
{
	UPoint position;
	getPosition (position);
	UPoint screen (where);
	localToScreen (screen);
	clientDragOffset = Point (position.x - screen.x, position.y - screen.y);
	setWindowFlag (kClientMoving, true);
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setTrackingWindow (this);
}

void UWindow::endClientDrag ()
{
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->setTrackingWindow (nullptr);
	setWindowFlag (kClientMoving, false);
}

bool UWindow::onMouseDown (const UPoint& where)
{
	const int32 buttons = recordedButtons ();
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		if (handler->onMouseDown (this, (int16)buttons))
			return true;
	BusyScope busy;
	if (busy.wasBusy)
		return false; // a click arrived while one is being handled

	// The desktop's in-place edit control ends when a click lands elsewhere
	// (a noactivate window leaves the controls of other windows alone).
	if (UDesktop* desktop = UDesktop::instance ())
		if (UView* edit = desktop->getEditControl ())
		{
			if (edit->getWindow () == this ? findViewAt (where, true) != edit : !hasStyle (kNoActivate))
				desktop->closeEditControl ();
		}
	hearInSkin (this, kMouseDown, where);

	bool taken = false;
	if (buttons == kRightButton)
	{
		UWantRightMouseFilter wantsRight;
		if (findViewAt (where, true, &wantsRight) != nullptr)
			taken = UView::onMouseDown (where);
		if (!taken)
		{
			UView* deepest = findViewAt (where, true);
			if (controller)
			{
				auto message = IPtr<FMessage>::adopt (newWindowMessage ("RightMouseClick"));
				message->setObject ("MouseView", deepest, false);
				message->setObject ("Position", new UPoint (where), true);
				taken = sendToController (message.get ()) == 1;
			}
			if (!taken)
			{
				if (auto& run = uiServices ().runViewContextMenu)
					taken = run (deepest ? deepest : this, true);
				else
					taken = runViewContextMenu (deepest ? deepest : this, true);
			}
		}
	}
	else
		taken = UView::onMouseDown (where);

	if (!taken && hasStyle (kClientMovable))
	{
		beginClientDrag (where);
		taken = true;
	}
	return taken;
}

bool UWindow::onMouseUp (const UPoint& where)
{
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		if (handler->onMouseUp (this, (int16)recordedButtons ()))
			return true;
	if (hasWindowFlag (kClientMoving))
	{
		endClientDrag ();
		return true;
	}
	BusyScope busy;
	if (busy.wasBusy)
		return false;
	hearInSkin (this, kMouseUp, where);
	return UView::onMouseUp (where);
}

bool UWindow::getMousePosition (UPoint& where) const
{
	if (auto* location = FCast<UPoint> (getObject (kMouseLocation)))
	{
		where = *location;
		return true;
	}
	UDesktop* desktop = UDesktop::instance ();
	if (desktop && desktop->getMouseWindow () == this)
		return false;
	Point screen;
	if (desktop)
	{
		if (!desktop->getScreenMousePosition (screen))
			return false;
	}
	else if (IPlatformEventHandler* platform = getPlatformEventHandler (); !platform || !platform->getMousePosition (screen))
		return false;
	UPoint local (screen);
	screenToLocal (local);
	where = local;
	return true;
}

int32 UWindow::getMouseButtons () const
{
	UController* controller = UController::instance ();
	return controller ? controller->getMouseButtons () : 0;
}
