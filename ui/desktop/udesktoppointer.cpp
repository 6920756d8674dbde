// The desktop's pointer side: the wait cursor, the current cursor of the view
// under the mouse and the stack of saved cursors, the mouse position, the
// value under the mouse and wheel routing.
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/istringresult.h"
#include "objects/cmarray.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/dnd/udragpack.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/platform/iplatformeventhandler.h"
#include "values/ivalue.h"
#include "values/uvalue.h"
#include "values/uvalueproxy.h"

#include <vector>

// Cursor changes are recorded in currentCursor and cursorView even during a wait but reach the
// screen only when no wait cursor is set, so ending the wait shows the latest one. Keys, value
// look-ups and the wheel share one pattern: collect the views at a point, hold references to them,
// and ask from the end of the list to its start until one answers. Keys and values start from
// mouseWindow, while the wheel starts from the view and screen point the caller gives. The wheel
// also keeps its last target, time and point between calls, so that a running scroll stays with
// one view.
void UDesktop::showCursorOrArrow (UCursor* cursor)
{
	if (cursor)
		cursor->set ();
	else
		UCursor::setCursor ("arrow");
}

// Waits do not nest: a call asking for the state already reported returns at once, so a single off
// call ends the wait however many on calls came before, and a second on call cannot swap the
// cursor.
void UDesktop::setWaitCursor (bool on, UCursor* cursor)
{
	if (isWaitCursorShown () == on)
		return;
	if (on)
	{
		waitCursor = IPtr<UCursor>::share (cursor ? cursor : UCursor::getCursor ("wait"));
		if (waitCursor)
			waitCursor->set ();
		return;
	}
	// Cleared without touching currentCursor, which setCursor may have replaced during the wait.
	waitCursor = nullptr;
	showCursorOrArrow (currentCursor.get ());
}

void UDesktop::refreshCursor ()
{
	showCursorOrArrow (waitCursor ? waitCursor.get () : currentCursor.get ());
}

bool UDesktop::setCursor (UCursor* cursor, UView* view)
{
	// The keepCursor marker is compared by address and must never be stored or set as a real
	// cursor.
	if (cursor == keepCursor ())
		return false;
	// Read before currentCursor is overwritten: the arrow is set only when a cursor really goes
	// away.
	bool hadCursor = currentCursor.get () != nullptr;
	currentCursor = IPtr<UCursor>::share (cursor);
	cursorView = cursor ? view : nullptr;
	if (!waitCursor)
	{
		if (cursor)
			cursor->set ();
		else if (hadCursor)
			UCursor::setCursor ("arrow");
	}
	return true;
}

// Saves an entry even for the keepCursor marker, so every push can be matched by one popCursor.
bool UDesktop::pushCursor (UCursor* cursor, UView* view)
{
	SavedCursor saved;
	saved.cursor = currentCursor;
	saved.view.set (cursorView);
	cursorStack.push_back (std::move (saved));
	if (cursor != keepCursor ())
		setCursor (cursor, view);
	return true;
}

bool UDesktop::popCursor ()
{
	if (cursorStack.empty ())
		return false;
	// Copied out first, as pop_back destroys the entry and the copy keeps the cursor referenced
	// until setCursor has taken it over.
	SavedCursor saved = cursorStack.back ();
	cursorStack.pop_back ();
	setCursor (saved.cursor.get (), saved.view.get ());
	return true;
}

void UDesktop::showMouseCursor (bool show)
{
	UCursor::showCursor (show);
}

void UDesktop::viewRemoved (UView* view)
{
	// The running drag hears of every removed view, not just the one that owns the cursor.
	if (UDragPack* pack = view ? UDragPack::getCurrent () : nullptr)
		pack->viewRemoved (view);
	if (!view || view != cursorView)
		return;
	bool hadCursor = currentCursor.get () != nullptr;
	currentCursor = nullptr;
	cursorView = nullptr;
	if (!waitCursor && hadCursor)
		UCursor::setCursor ("arrow");
}

//------------------------------------------------------------------------
// Mouse position and the value under the mouse
//------------------------------------------------------------------------

bool UDesktop::getScreenMousePosition (Point& where) const
{
	UPoint local;
	// The window's own answer comes first and is turned into screen coordinates; the platform is
	// asked only when there is no mouse window or it has no position.
	if (mouseWindow && mouseWindow->getMousePosition (local))
	{
		mouseWindow->localToScreen (local);
		where = Point (local.x, local.y);
		return true;
	}
	return getPlatformEventHandler ()->getMousePosition (where);
}

// Answers 0 on success and 1 on failure, when x and y stay untouched.
int32 UDesktop::getMousePosition (int32& x, int32& y)
{
	Point where;
	if (!getScreenMousePosition (where))
		return 1;
	x = where.x;
	y = where.y;
	return 0;
}

int32 UDesktop::setMousePosition (int32 x, int32 y)
{
	getPlatformEventHandler ()->setMousePosition (Point (x, y));
	return 0;
}

bool UDesktop::routeKeyToViewsUnderMouse (const UKeyCode& key, bool down)
{
	UPoint local;
	if (!mouseWindow || !mouseWindow->getMousePosition (local))
		return false;
	auto window = IPtr<UWindow>::share (mouseWindow);
	CmArray views;
	window->collectViewsAt (local, views, true);
	// Held: a view may close its window or remove views while it hears the key.
	std::vector<IPtr<UView>> held;
	// The window itself is left out, so a key that no view uses is reported as unused.
	for (int32 i = views.size () - 1; i >= 0; i--)
		if (auto* view = static_cast<UView*> (views.at (i)); view != window.get ())
			held.push_back (IPtr<UView>::share (view));
	// The window is checked again for each view, since an earlier one may have taken it out while
	// handling the key.
	for (const IPtr<UView>& view : held)
		if (view->getWindow () == window.get () && (down ? view->onKeyDown (key) : view->onKeyUp (key)))
			return true;
	return false;
}

bool UDesktop::findValueAt (UValue*& value, String& name, bool checkOnly)
{
	UPoint local;
	if (!mouseWindow || !mouseWindow->getMousePosition (local))
		return false;
	CmArray views;
	mouseWindow->collectViewsAt (local, views, true);
	std::vector<IPtr<UView>> held;
	for (int32 i = 0; i < views.size (); i++)
		held.push_back (IPtr<UView>::share (static_cast<UView*> (views.at (i))));
	for (auto it = held.rbegin (); it != held.rend (); ++it)
	{
		// A fresh copy for each view, because both conversions change the point in place.
		UPoint where (local);
		mouseWindow->localToScreen (where);
		(*it)->screenToLocal (where);
		CmObject* found = nullptr;
		if ((*it)->mapPlugValue (where, checkOnly, found, name))
		{
			// The look-up still succeeds when the object found is no UValue; value is then null
			// and newGuard yields null.
			value = FCast<UValue> (static_cast<FObject*> (found));
			return true;
		}
	}
	return false;
}

namespace
{

/** A new guard on the value, as its value interface (the caller's
 * reference). */
FUnknown* newGuard (UValue* value)
{
	if (!value)
		return nullptr;
	// The guard's first reference ends with this scope; the one queryInterface adds goes to the
	// caller.
	auto guard = IPtr<UValueGuard>::adopt (new UValueGuard);
	guard->setSource (value);
	void* face = nullptr;
	if (guard->queryInterface (IValue2::iid, &face) != kResultOk)
		return nullptr;
	return static_cast<IValue2*> (face);
}

} // namespace

FUnknown* UDesktop::getValueUnderMouse ()
{
	UValue* value = nullptr;
	String name;
	if (!findValueAt (value, name, true))
		return nullptr;
	return newGuard (value);
}

int32 UDesktop::findValueUnderMouse (FUnknown*& slot, IStringResult* nameReceiver)
{
	// slot is also an input: the pointer value 1 turns checkOnly off, anything else leaves it on.
	// It must be read before the guard overwrites it, and on failure it keeps what it held.
	bool checkOnly = reinterpret_cast<intptr_t> (slot) != 1;
	UValue* value = nullptr;
	String name;
	if (!findValueAt (value, name, checkOnly))
		return 1;
	slot = newGuard (value);
	if (nameReceiver)
		nameReceiver->assignText (name.text8 ());
	return 0;
}

//------------------------------------------------------------------------
// Wheel
//------------------------------------------------------------------------

namespace
{

/** Sends the non-zero messages, horizontal first; whether one was used. */
bool sendWheel (UView* view, FMessage* horizontal, FMessage* vertical, bool sendH, bool sendV)
{
	bool used = false;
	if (sendH)
		used = view->handleMessage (horizontal) == 1;
	// The call stands left of the "or" so that the vertical message is sent even when the
	// horizontal one was used.
	if (sendV)
		used = (view->handleMessage (vertical) == 1) || used;
	return used;
}

} // namespace

bool UDesktop::routeWheel (const UPoint& screenPoint, UView* view, bool inverted, float deltaX, float deltaY)
{
	auto horizontal = IPtr<FMessage>::adopt (new FMessage ("Wheel"));
	auto vertical = IPtr<FMessage>::adopt (new FMessage ("Wheel"));
	horizontal->setFloat ("Distance", deltaX);
	horizontal->setInt ("Axis", 2);
	vertical->setFloat ("Distance", deltaY);
	vertical->setInt ("Axis", 1);
	if (inverted)
	{
		horizontal->setInt ("Inverted", 1);
		vertical->setInt ("Inverted", 1);
	}
	bool sendH = deltaX != 0.f;
	bool sendV = deltaY != 0.f;

	// A running text edit takes the wheel and nothing else is tried.
	if (editingView)
	{
		lastWheelTarget.clear ();
		UWindow* editWindow = editingView->getWindow ();
		if (editWindow && !editWindow->isEnabled ())
			return false;
		// Held because handling the wheel may end the edit.
		auto keep = IPtr<UView>::share (editingView);
		return sendWheel (keep.get (), horizontal.get (), vertical.get (), sendH, sendV);
	}

	UWindow* window = view ? view->getWindow () : nullptr;
	// While one window has the capture, the wheel over other windows is ignored.
	if (!window || !window->isEnabled () || (captureWindow && captureWindow != window))
		return false;
	// The registered handler comes before the views and gets whole numbers: a delta of 0.5 arrives
	// as 0.
	if (IEventHandler* handler = UEventHandlerRegistry::sEventHandler)
		if (handler->onMouseWheel (window, screenPoint.x, screenPoint.y, (int32)deltaX, (int32)deltaY))
			return true;

	uint32 now = UController::getTickCount ();
	if (UView* last = lastWheelTarget.get ())
	{
		double moved = Point (screenPoint.x, screenPoint.y).distance (Point (lastWheelPoint.x, lastWheelPoint.y));
		// A gap of 1000 ticks still counts as the same scroll, 1001 does not. Each used wheel
		// renews time and point, so the target keeps a long scroll even if other views move under
		// the mouse.
		if (now - lastWheelTime < 1001 && moved <= 5.0)
		{
			auto keep = IPtr<UView>::share (last);
			if (sendWheel (keep.get (), horizontal.get (), vertical.get (), sendH, sendV))
			{
				lastWheelTime = now;
				lastWheelPoint = screenPoint;
				return true;
			}
		}
	}
	lastWheelTarget.clear ();

	UPoint local (screenPoint);
	view->screenToLocal (local);
	CmArray views;
	view->collectViewsAt (local, views, true);
	std::vector<IPtr<UView>> held;
	for (int32 i = 0; i < views.size (); i++)
		held.push_back (IPtr<UView>::share (static_cast<UView*> (views.at (i))));
	for (auto it = held.rbegin (); it != held.rend (); ++it)
	{
		// A disabled view is passed over, and those behind it still get their turn.
		if (!(*it)->isEnabled ())
			continue;
		if (sendWheel (it->get (), horizontal.get (), vertical.get (), sendH, sendV))
		{
			lastWheelTarget.set (it->get ());
			lastWheelTime = now;
			lastWheelPoint = screenPoint;
			return true;
		}
	}
	return false;
}
