/*
 * Resizes a window or a parent view by blocking mouse loops that start with a press on the grip.
 * Both loops poll the platform for buttons and position, give the controller a step in each pass
 * that goes on, and end on release or on a user cancel. New frames are built from the frame at the
 * press plus the whole travel since then, so limiting in one pass does not add up in the next.
 * What is resized stays counted during the loop, because a step may run code that gives it up.
 */
#include "ui/desktop/usizehandle.h"

#include "ui/app/ucontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/platform/iplatformeventhandler.h"

#include <utility>

USizeHandle::USizeHandle (const URect& size, int32 horizontal, int32 vertical, bool viewMode)
: UView (size), viewMode (viewMode), horizontal (horizontal), vertical (vertical)
{
}

USizeHandle::~USizeHandle () = default;

const char* USizeHandle::getCursorName () const
{
	// Equal signs mean the top left or bottom right corner: (-1, -1) and (1, 1) give size-nw-se,
	// while (1, -1) gives size-sw-ne.
	if (horizontal != 0 && vertical != 0)
		return horizontal == vertical ? "size-nw-se" : "size-sw-ne";
	if (horizontal != 0)
		return "size-horizontal";
	if (vertical != 0)
		return "size-vertical";
	return nullptr;
}

void USizeHandle::showCursor ()
{
	if (UDesktop* desktop = UDesktop::instance ())
		if (const char* name = getCursorName ())
			desktop->setCursor (UCursor::getCursor (name), this);
}

bool USizeHandle::onMouseEnter (const UPoint&)
{
	if (!getCursorName ())
		return false;
	if (!viewMode)
	{
		UWindow* window = getWindow ();
		if (window && window->isMaximized ())
			return false;
	}
	showCursor ();
	return true;
}

bool USizeHandle::onMouseDown (const UPoint& where)
{
	return viewMode ? trackParent () : trackWindow ();
}

namespace {

// Without a platform handler no button counts as down, so both loops end at their first test.
bool buttonsDown ()
{
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	return platform && platform->getMouseButtons () != 0;
}

bool screenMouse (Point& where)
{
	IPlatformEventHandler* platform = getPlatformEventHandler ();
	return platform && platform->getMousePosition (where);
}

bool userCancelled ()
{
	UController* controller = UController::instance ();
	return controller && controller->isUserCancelPending ();
}

void trackingPass ()
{
	if (UController* controller = UController::instance ())
		controller->trackStep ();
}

// Moves one edge pair of a frame by the travel and keeps the extent within
// [minimum, maximum] (a maximum of 0 is none) by moving the same edge back.
void moveEdge (int32& low, int32& high, int32 edge, int32 travel, int32 minimum, int32 maximum)
{
	if (edge == 0)
		return;
	// With low 100, high 300, edge -1, travel 150 and minimum 80, low goes to 250, the extent of
	// 50 is raised to 80 and low ends at 220. The opposite edge stays at 300.
	int32& moving = edge < 0 ? low : high;
	moving += travel;
	int32 extent = high - low;
	int32 wanted = extent;
	if (extent < minimum)
		wanted = minimum;
	else if (maximum > 0 && extent > maximum)
		wanted = maximum;
	if (edge < 0)
		low = high - wanted;
	else
		high = low + wanted;
}

} // namespace

bool USizeHandle::trackWindow ()
{
	UWindow* window = getWindow ();
	if (!window || window->isMaximized () || !getCursorName ())
		return false;
	auto keep = IPtr<UWindow>::share (window);
	UDesktop* desktop = UDesktop::instance ();
	UWindow* previousCapture = desktop ? desktop->getCaptureWindow () : nullptr;
	if (desktop)
		desktop->setCaptureWindow (window->getWindow ());
	URect start (window->getFrame ());
	URect limits;
	window->getSizeLimits (limits);
	Point origin;
	screenMouse (origin);
	window->beginSizeTracking ();
	Point last (origin);
	while (true)
	{
		if (!buttonsDown ())
			break;
		if (userCancelled ())
		{
			window->setFrame (start, true);
			break;
		}
		Point now;
		if (!screenMouse (now) || now == last)
		{
			// A resting mouse still gets a step, so the program goes on, but the same frame is not
			// set again.
			trackingPass ();
			continue;
		}
		last = now;
		URect r (start);
		// The limits carry the minimum width and height in left and top, the maximum in right and
		// bottom.
		moveEdge (r.left, r.right, horizontal, now.x - origin.x, limits.left, limits.right);
		moveEdge (r.top, r.bottom, vertical, now.y - origin.y, limits.top, limits.bottom);
		window->setFrame (r, true);
		trackingPass ();
		showCursor ();
	}
	window->endSizeTracking ();
	if (desktop)
		desktop->setCaptureWindow (previousCapture);
	return true;
}

bool USizeHandle::trackParent ()
{
	UView* view = getParent ();
	if (!view)
		return true;
	auto keep = IPtr<UView>::share (view);
	URect start (view->getFrame ());
	UPoint origin;
	view->getMousePosition (origin);
	UPoint last (origin);
	uint32 mode = view->getSizeMode ();
	// An axis follows the drag only when the view is attached to both of its edges; a view
	// attached at the left alone keeps its width.
	bool followsY = (mode & (kAttachTop | kAttachBottom)) == (kAttachTop | kAttachBottom);
	bool followsX = (mode & (kAttachLeft | kAttachRight)) == (kAttachLeft | kAttachRight);
	while (buttonsDown ())
	{
		UView* grandparent = view->getParent ();
		if (userCancelled ())
		{
			if (grandparent)
				grandparent->setChildFrame (view, start, true);
			break;
		}
		UPoint now;
		if (!view->getMousePosition (now) || now == last)
		{
			trackingPass ();
			continue;
		}
		// Only the right and bottom edges move: the parent's coordinates
		// stay put, so the travel is measured from the press.
		last = now;
		int32 dx = followsX ? now.x - origin.x : 0;
		int32 dy = followsY ? now.y - origin.y : 0;
		const URect& client = view->getClientRect ();
		// The start frame less the present border: 200 wide with a border of 4 gives 196. A dx of
		// 10 proposes 206, and if constrainSize leaves that alone the right edge moves by 10.
		int32 startClientW = start.getWidth () - (view->getFrame ().getWidth () - client.getWidth ());
		int32 startClientH = start.getHeight () - (view->getFrame ().getHeight () - client.getHeight ());
		URect proposed (client.left, client.top, client.left + startClientW + dx, client.top + startClientH + dy);
		view->constrainSize (proposed);
		URect r (start);
		r.right = start.right + (proposed.getWidth () - startClientW);
		r.bottom = start.bottom + (proposed.getHeight () - startClientH);
		if (grandparent)
			grandparent->setChildFrame (view, r, true);
		trackingPass ();
	}
	return true;
}
