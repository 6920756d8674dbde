// The content view's input: the window system's mouse, wheel and key events
// turned into the framework's calls (UWindow::handleMouseEvent,
// UDesktop::routeWheel, UController::dispatchKeyDown and dispatchKeyUp).
#include "core/iptr.h"
#include "platform/headless/headlesskeys.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/cocoatextedit.h"
#include "platform/linux/desktop/cocoatexteditor.h"
#include "platform/linux/desktop/desktopkeys.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/app/ucontroller.h"
#include "ui/app/upresstime.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"

#include <gtk/gtk.h>

#include <cmath>

namespace
{

int32 modifiersOf (uint32 state)
{
	return HeadlessKeys::translateModifierFlags (state);
}

void storeModifiers (int32 modifiers)
{
	if (UController* controller = UController::instance ())
		controller->setModifiers (modifiers);
}

} // namespace

bool DesktopWindow::routeMouse (int32 kind, double x, double y, uint16 buttons, int32 modifiers)
{
	if (!window)
		return false;
	auto keep = IPtr<UWindow>::share (window);
	int32 point[2] = {(int32)std::trunc (x), (int32)std::trunc (y)};
	UDesktop* desktop = UDesktop::instance ();
	UWindow* capture = desktop ? desktop->getTrackingWindow () : nullptr;
	if (capture && capture != window)
	{
		// The window that tracks the mouse hears it in its own coordinates.
		auto keepCapture = IPtr<UWindow>::share (capture);
		UPoint where (point[0], point[1]);
		window->localToScreen (where);
		capture->screenToLocal (where);
		const int32 local[2] = {where.x, where.y};
		return capture->handleMouseEvent (kind, local, buttons, modifiers);
	}
	return window->handleMouseEvent (kind, point, buttons, modifiers);
}

bool DesktopWindow::onButton (GdkEvent* event)
{
	const GdkEventButton& b = event->button;
	// The framework asks for double clicks itself (waitForDoubleClick).
	if (b.type != GDK_BUTTON_PRESS && b.type != GDK_BUTTON_RELEASE)
		return true;
	const uint16 button = DesktopKeys::buttonOfEvent (b.button, b.state);
	const int32 modifiers = modifiersOf (b.state);
	storeModifiers (modifiers);
	if (b.type == GDK_BUTTON_PRESS)
	{
		CocoaEventHandler::instance ().windowPressed ();
		// A click while a control edits in a field of ours keeps the field
		// focused (the control ends the edit when the click takes its
		// focus; the field then hands the focus back).
		if (content && !gtk_widget_has_focus (content) && !CocoaTextEdit::focusedIn (this))
			gtk_widget_grab_focus (content);
		// The click count compares the window system's times of presses;
		// this press's goes with it, wherever it is taken.
		const UPressTime::Press press (b.time);
		return routeMouse (UWindow::kMouseDown, b.x, b.y, button, modifiers);
	}
	bool taken = routeMouse (UWindow::kMouseUp, b.x, b.y, button, modifiers);
	// Released outside after a drag that started inside: the mouse left.
	if (inside && content &&
	    (b.x < 0 || b.y < 0 || b.x >= gtk_widget_get_allocated_width (content) ||
	     b.y >= gtk_widget_get_allocated_height (content)))
	{
		routeMouse (UWindow::kMouseLeft, b.x, b.y, 0, modifiers);
		inside = false;
	}
	return taken;
}

bool DesktopWindow::onMotion (GdkEvent* event)
{
	const GdkEventMotion& m = event->motion;
	// The buttons held come from the event's own state.
	const uint16 buttons = DesktopKeys::buttonsOfState (m.state);
	UDesktop* desktop = UDesktop::instance ();
	if (buttons == 0 && !inside && !(desktop && desktop->getTrackingWindow ()))
		return false;
	const int32 modifiers = modifiersOf (m.state);
	storeModifiers (modifiers);
	return routeMouse (UWindow::kMouseMoved, m.x, m.y, buttons, modifiers);
}

bool DesktopWindow::onCrossing (GdkEvent* event)
{
	const GdkEventCrossing& c = event->crossing;
	UDesktop* desktop = UDesktop::instance ();
	if (desktop && desktop->getTrackingWindow ())
		return false; // the window that tracks the mouse keeps it
	if (c.type == GDK_ENTER_NOTIFY)
	{
		inside = true;
		return routeMouse (UWindow::kMouseMoved, c.x, c.y, 0, modifiersOf (c.state));
	}
	if (c.detail == GDK_NOTIFY_INFERIOR)
		return false;
	inside = false;
	if (!window)
		return false;
	auto keep = IPtr<UWindow>::share (window);
	const int32 point[2] = {(int32)std::trunc (c.x), (int32)std::trunc (c.y)};
	return window->handleMouseEvent (UWindow::kMouseLeft, point, 0, modifiersOf (c.state));
}

bool DesktopWindow::onScroll (GdkEvent* event)
{
	const GdkEventScroll& s = event->scroll;
	double dx = 0;
	double dy = 0;
	switch (s.direction)
	{
		case GDK_SCROLL_UP: dy = -1; break;
		case GDK_SCROLL_DOWN: dy = 1; break;
		case GDK_SCROLL_LEFT: dx = -1; break;
		case GDK_SCROLL_RIGHT: dx = 1; break;
		case GDK_SCROLL_SMOOTH:
			dx = s.delta_x;
			dy = s.delta_y;
			break;
	}
	if (dx == 0 && dy == 0)
		return true;
	storeModifiers (modifiersOf (s.state));
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop || !window)
		return false;
	auto keep = IPtr<UWindow>::share (window);
	Point origin = getContentOrigin ();
	UPoint where ((int32)std::trunc (s.x) + origin.x, (int32)std::trunc (s.y) + origin.y);
	// The framework's distances: positive vertical scrolls up (the wheel
	// turned away), positive horizontal scrolls right.
	return desktop->routeWheel (where, window, false, (float)dx, (float)-dy);
}

bool DesktopWindow::onKey (GdkEvent* event)
{
	const GdkEventKey& k = event->key;
	UController* controller = UController::instance ();
	if (!controller)
		return false;
	// While a modal window runs, its keys are its own (GTK hands it the
	// keys of our other windows): a focus view left in a window beneath it
	// heard them, and a Return meant for a question ran a command there.
	keepFocusInModal ();
	const bool down = k.type == GDK_KEY_PRESS;
	uint8 modifierKey = DesktopKeys::modifierKeyOf (k.keyval);
	const bool isSuper = k.keyval == 0xFFEB || k.keyval == 0xFFEC; // Super_L, Super_R
	if (modifierKey != 0 || isSuper)
	{
		// A modifier changed: the state of the event is the one before it.
		int32 before = controller->getModifiers ();
		int32 after = DesktopKeys::modifiersAfterKey (&k);
		controller->setModifiers (after);
		const int32 bits[] = {kShiftModifier, kOptionModifier, kCommandModifier};
		const uint8 keys[] = {kVKeyShift, kVKeyOption, kVKeyCommand};
		for (int i = 0; i < 3; i++)
		{
			if (((before ^ after) & bits[i]) == 0)
				continue;
			UKeyCode key (0, keys[i], (uint8)after);
			if (after & bits[i])
				controller->dispatchKeyDown (key);
			else
				controller->dispatchKeyUp (key);
		}
		return false;
	}
	UKeyCode key = DesktopKeys::translateKeyEvent (&k);
	controller->setModifiers (key.modifiers);
	// A text editor of ours has the focus: its control hears the key first,
	// the text view types what it leaves.
	GtkWidget* toplevel = getToplevel ();
	if (GtkWidget* focus = toplevel ? gtk_window_get_focus (GTK_WINDOW (toplevel)) : nullptr)
		if (CocoaTextEditor* editor = CocoaTextEditor::fromWidget (focus))
			return editor->offerKey (key, &k);
	// A text field of ours has the focus: the control it edits hears the
	// key first, the field types what it leaves.
	if (CocoaTextEdit* field = CocoaTextEdit::focusedIn (this))
		return field->offerKey (key, &k);
	return down ? controller->dispatchKeyDown (key) : controller->dispatchKeyUp (key);
}
