// The headless platform hands scripted mouse events to the windows the way a
// desktop's window system does: a move or press goes to the window that
// holds the mouse capture, else to the front-most open window under the
// point; while buttons are held, events stay with the window that got the
// press (an implicit grab) until that window hides (then, as the window
// system breaks the grab, to the window under the point); leaving every
// window gives the mouse window its leave. Points arrive in screen coordinates and are handed on in window
// coordinates. Wheel events go to the desktop's wheel routing. Main thread.
#include "platform/headless/headlesseventhandler.h"

#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/upresstime.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/dnd/idatasource.h"
#include "ui/dnd/udragpack.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// The window that got the press while buttons are held.
IPtr<UWindow> grabWindow;

} // namespace

void HeadlessEventHandler::routeMouseEvent (const HeadlessEvent& event, uint16 buttonsBefore)
{
	UDesktop* desktop = UDesktop::instance ();
	if (desktop == nullptr)
		return;
	int32 kind = UWindow::kMouseMoved;
	if (event.kind == HeadlessEvent::kMouseDown)
		kind = UWindow::kMouseDown;
	else if (event.kind == HeadlessEvent::kMouseUp)
		kind = UWindow::kMouseUp;

	IPtr<UWindow> target;
	if (UWindow* capture = desktop->getTrackingWindow ())
		target = IPtr<UWindow>::share (capture);
	else if (grabWindow && buttonsBefore != 0 && grabWindow->isShown ())
		target = grabWindow;
	else
		target = IPtr<UWindow>::share (desktop->findWindowUnder (event.where));

	if (!target)
	{
		if (UWindow* mouseWindow = desktop->getMouseWindow ())
		{
			auto keep = IPtr<UWindow>::share (mouseWindow);
			UPoint local (event.where);
			mouseWindow->screenToLocal (local);
			const int32 point[2] = {local.x, local.y};
			mouseWindow->handleMouseEvent (UWindow::kMouseLeft, point, 0, 0);
		}
		return;
	}

	UPoint local (event.where);
	target->screenToLocal (local);
	const int32 point[2] = {local.x, local.y};
	const int32 modifiers = HeadlessKeys::translateModifierFlags (modifierState);
	// A left click with the Control key is reported as the right button.
	uint16 button = event.button;
	if (button == kLeftButton && (modifiers & kControlModifier) != 0)
		button = kRightButton;
	if (kind == UWindow::kMouseDown)
		grabWindow = target;
	else if (kind == UWindow::kMouseUp && mouseButtons == 0)
		grabWindow = nullptr;
	// A press is one press wherever it goes (a popup may pass it on); it
	// tells no window-system time: its click counts by when it is handled.
	std::optional<UPressTime::Press> press;
	if (kind == UWindow::kMouseDown)
		press.emplace (0u);
	target->handleMouseEvent (kind, point, kind == UWindow::kMouseMoved ? mouseButtons : button, modifiers);
}

void HeadlessEventHandler::routeWheelEvent (const HeadlessEvent& event)
{
	UDesktop* desktop = UDesktop::instance ();
	if (desktop == nullptr)
		return;
	UWindow* window = desktop->getTrackingWindow ();
	if (window == nullptr)
		window = desktop->findWindowUnder (event.where);
	if (window == nullptr)
		return;
	auto keep = IPtr<UWindow>::share (window);
	desktop->routeWheel (UPoint (event.where), window, event.inverted, -event.wheelX, event.wheelY);
}

int32 HeadlessEventHandler::runDrag (IDataSource* data)
{
	auto isDragEvent = [] (const HeadlessEvent& e) {
		return e.kind == HeadlessEvent::kMouseMove || e.kind == HeadlessEvent::kMouseUp ||
		       e.kind == HeadlessEvent::kModifiers;
	};
	auto keepData = IPtr<IDataSource>::share (data);
	UDesktop* desktop = UDesktop::instance ();
	IPtr<UWindow> inside; // the window the drag is in
	UDragPack* pack = nullptr; // the reference of dragEnter, given back by dragExit or drop
	int32 result = 0;
	HeadlessEvent event;
	while (std::any_of (events.begin (), events.end (), [&] (const QueuedEvent& q) { return isDragEvent (q.event); }) &&
	       wait (INT64_MAX, isDragEvent, &event, false, false))
	{
		const int32 modifiers = HeadlessKeys::translateModifierFlags (
		    event.kind == HeadlessEvent::kModifiers ? (modifierState = event.key.state) : modifierState);
		if (event.kind == HeadlessEvent::kModifiers)
		{
			if (pack)
				pack->dragUpdate (UPoint (mousePosition), modifiers, false);
			continue;
		}
		mousePosition = event.where;
		UWindow* under = desktop ? desktop->findWindowUnder (event.where) : nullptr;
		if (under != inside.get ())
		{
			if (pack)
				pack->dragExit (UPoint (event.where));
			pack = nullptr;
			inside = IPtr<UWindow>::share (under);
			if (under)
				pack = UDragPack::dragEnter (data, under, UPoint (event.where));
		}
		if (event.kind == HeadlessEvent::kMouseUp)
		{
			mouseButtons &= ~event.button;
			if (pack)
				result = pack->drop (UPoint (event.where), modifiers);
			pack = nullptr;
			break;
		}
		if (pack)
			pack->dragUpdate (UPoint (event.where), modifiers, false);
	}
	if (pack)
		pack->dragExit (UPoint (mousePosition));
	// The drag took the release: the press is over.
	grabWindow = nullptr;
	if (UController* controller = UController::instance (); controller && mouseButtons == 0)
		controller->setMouseDown (Point (0, 0), 0);
	return result;
}

void HeadlessEventHandler::releaseMouseGrab ()
{
	grabWindow = nullptr;
}
