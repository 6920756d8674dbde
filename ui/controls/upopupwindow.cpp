#include "ui/controls/upopupwindow.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ufocussuccession.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindowfilters.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformwindow.h"

#include <algorithm>
#include <string>
#include <vector>

DEFINE_ABSTRACT_FCLASS (UPopupWindow, &UWindow::metaClass, 1);

namespace
{

// Process-wide, main thread: the popup runPopupWindow runs (not counted) and
// the custom message colours.
UPopupWindow* runningPopup = nullptr;

struct MessageColors
{
	bool set = false;
	UColor text;
	UColor background;
};

MessageColors& messageColors ()
{
	static MessageColors colors;
	return colors;
}

// The room a message keeps from the screen's edges.
constexpr int32 kMessageScreenMargin = 8;

int32 nowMs ()
{
	return (int32)UController::getTickCount ();
}

// The text of a message popup, sized to it (the label's automatic width
// and height): a row for each of its lines, and a line wider than the
// widest the label may be (the screen's, less a margin) wrapped onto as
// many rows as it needs, as an alert's text is. Drawn as one row, a long
// message (a mixdown's path) ran past the screen's edge and its end was
// never seen.
class PopupMessageLabel : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PopupMessageLabel, UView)

	PopupMessageLabel (const char16* text, const UFont& font, int32 widest)
	: UView (URect (0, 0, 10, 10), text), font (font), widest (widest)
	{
		setFrame (frameFor (text), false);
	}

	/** The label's frame for the text: its rows' bounds and a margin around. */
	URect frameFor (const char16* text) const
	{
		const std::vector<std::u16string> lines = rowsOf (text);
		if (lines.size () == 1)
		{
			URect bounds;
			UFont::getStringBounds (font, lines.front ().c_str (), bounds);
			URect r (0, 0, bounds.getWidth (), bounds.getHeight ());
			r.inset (-5, -2);
			r.moveTo (Point (0, 0));
			return r;
		}
		int32 width = 0;
		for (const std::u16string& row : lines)
		{
			URect bounds;
			UFont::getStringBounds (font, row.c_str (), bounds);
			width = std::max<int32> (width, bounds.getWidth ());
		}
		return URect (0, 0, width + 2 * kMarginX, int32 (lines.size ()) * rowHeight () + 2 * kMarginY);
	}

	void draw (const URect& area) override
	{
		UDrawPort port (this);
		port.setFont (font);
		const std::vector<std::u16string> lines = rowsOf (getName ().text16 ());
		if (lines.size () == 1)
			port.drawString (lines.front ().c_str (), URect (0, 0, getWidth (), getHeight ()), 0, 0);
		else
		{
			int32 y = kMarginY;
			for (const std::u16string& row : lines)
			{
				port.drawString (row.c_str (), URect (kMarginX, y, getWidth () - kMarginX, y + rowHeight ()), 0, 0);
				y += rowHeight ();
			}
		}
		// A thin line around it, half the text's colour: the window system
		// draws no frame on a popup, and over a view of the same background
		// the message would read as part of that view.
		port.setPen (UPen (UColor (font.getColor (), UColor (0xFF000000u), 0.5f)));
		port.frameRect (URect (0, 0, getWidth (), getHeight ()));
		UView::draw (area);
	}

private:
	static constexpr int32 kMarginX = 5;
	static constexpr int32 kMarginY = 2;
	UFont font;
	int32 widest; ///< the label's widest frame; 0: no bound

	int32 rowHeight () const
	{
		URect bounds;
		UFont::getStringBounds (font, u"Ag", bounds);
		return std::max<int32> (bounds.getHeight (), 1);
	}

	/** The rows the text is drawn in: its lines, each wrapped to the
	 * widest width less the margins. */
	std::vector<std::u16string> rowsOf (const char16* text) const
	{
		const std::u16string all (text ? text : u"");
		std::vector<std::u16string> rows;
		for (size_t at = 0; at <= all.size ();)
		{
			size_t end = all.find (u'\n', at);
			if (end == std::u16string::npos)
				end = all.size ();
			std::u16string line = all.substr (at, end - at);
			std::erase (line, u'\r');
			for (std::u16string& row : wrapAlertLine (font, line, widest > 0 ? widest - 2 * kMarginX : 0))
				rows.push_back (std::move (row));
			at = end + 1;
		}
		return rows;
	}
};

DEFINE_ABSTRACT_FCLASS (PopupMessageLabel, &UView::metaClass, 1);

// Accepts windows with the attribute, whatever its value.
class HasAttributeFilter : public CmObjectFilter
{
public:
	explicit HasAttributeFilter (const char8* name) : name (name) {}
	bool matches (CmObject* object) const override
	{
		auto* view = FCast<UView> (object);
		return view && view->hasAttribute (name);
	}

private:
	const char8* name;
};

// Runs the platform window's modal loop until the popup closes.
void runModal (UPopupWindow* popup)
{
	if (IPlatformWindow* platform = popup->getPlatformWindow ())
	{
		auto keep = IPtr<IPlatformWindow>::share (platform);
		UController* controller = UController::instance ();
		const bool wasIdleBusy = controller ? controller->beginModalIdle () : false;
		platform->setModalState (UWindow::kModalLoop);
		if (UController* after = UController::instance ())
			after->endModalIdle (wasIdleBusy);
	}
}

} // namespace

//------------------------------------------------------------------------
UPopupWindow::UPopupWindow (const URect& size, uint32 style, UWindow* owner) : UWindow (size, style)
{
	if (UScheme* scheme = getScheme ())
		setBackground (scheme->getBrush (19));
	if (owner)
		owner->addChildWindow (this);
}

UPopupWindow::UPopupWindow (const UPopupWindow& other)
: UWindow (other), popupFlags (0), timeout (other.timeout), startTime (other.startTime)
{
}

namespace
{

// One succession for every popup, over controls only; made on first use,
// gone at exit.
UFlatGeometryFocusSuccession& popupFocusSuccession ()
{
	static const FindControlFilter popupControlsOnly;
	static UFlatGeometryFocusSuccession succession (&popupControlsOnly);
	return succession;
}

} // namespace

tresult UPopupWindow::queryInterface (const TUID _iid, void** obj)
{
	if (IFocusNavigator::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IFocusNavigator*> (this);
		return kResultOk;
	}
	return UWindow::queryInterface (_iid, obj);
}

UView* UPopupWindow::getNextFocusView (UView* current, bool forward, bool arrow, int32 axis)
{
	return popupFocusSuccession ().findSuccessor (current, focusDirectionFor (axis, forward, arrow));
}

UPopupWindow::~UPopupWindow ()
{
	if (runningPopup == this)
		runningPopup = nullptr;
	disarm ();
}

void UPopupWindow::arm (int32 ms)
{
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->addListener (this, true);
	setPopupFlag (kPopupTimedClose, true);
	timeout = ms;
	startTime = nowMs ();
}

void UPopupWindow::disarm ()
{
	setPopupFlag (kPopupTimedClose, false);
	if (UDesktop* desktop = UDesktop::instance ())
		desktop->addListener (this, false);
}

void UPopupWindow::setTimeout (int32 ms)
{
	if (ms > 0)
		arm (ms);
	else
		disarm ();
}

void UPopupWindow::restartTimeout ()
{
	if (hasPopupFlag (kPopupTimedClose))
		startTime = nowMs ();
}

bool UPopupWindow::insideClient (const UPoint& where) const
{
	return where.x >= 0 && where.y >= 0 && where.x < client.getWidth () && where.y < client.getHeight ();
}

bool UPopupWindow::onKeyDown (const UKeyCode& key)
{
	if (UWindow::onKeyDown (key))
		return true;
	if (key.virtualKey != kVKeyEscape || key.modifiers != 0)
		return false;
	if (controller)
	{
		auto message = adoptPtr (newWindowMessage ("MsgCloseEscape"));
		if (sendToController (message.get ()) == 1)
			return true;
	}
	postClose (this);
	return true;
}

bool UPopupWindow::onMouseDown (const UPoint& where)
{
	auto keep = sharePtr (this);
	if (hasPopupFlag (kPopupTimedClose) && !insideClient (where))
	{
		activate (false);
		return true;
	}
	if (hasPopupFlag (kPopupCloseOnClick))
	{
		passClickOn (where);
		postClose (this);
		return true;
	}
	bool handled = UWindow::onMouseDown (where);
	if (hasPopupFlag (kPopupCloseOnDoubleClick))
		if (UController* controller = UController::instance (); controller && controller->isDoubleClick ())
		{
			postClose (this);
			return true;
		}
	return handled;
}

void UPopupWindow::passClickOn (const UPoint& where)
{
	// Hidden first: the window system then hands the rest of the press (the
	// moves, the release) to the window under the pointer, and so does the
	// headless platform.
	UPoint screen (where);
	localToScreen (screen);
	close ();
	UDesktop* desktop = UDesktop::instance ();
	auto under = sharePtr (desktop ? desktop->findWindowUnder (Point (screen.x, screen.y), this) : nullptr);
	if (!under)
		return;
	UController* controller = UController::instance ();
	const uint16 buttons = controller ? (uint16)controller->getMouseDownButtons () : (uint16)kLeftButton;
	const int32 modifiers = controller ? controller->getModifiers () : 0;
	UPoint local (screen);
	under->screenToLocal (local);
	const int32 point[2] = {local.x, local.y};
	// The pointer arrives over the window as it would without the message
	// (its hover view takes the release), then the press.
	under->handleMouseEvent (kMouseMoved, point, 0, modifiers);
	under->handleMouseEvent (kMouseDown, point, buttons, modifiers);
}

bool UPopupWindow::activate (bool state)
{
	if (!state && hasPopupFlag (kPopupCloseOnDeactivate))
	{
		setPopupFlag (kPopupCloseOnDeactivate, false);
		postClose (this);
		return true;
	}
	return UWindow::activate (state);
}

bool UPopupWindow::requestClose ()
{
	auto keep = sharePtr (this);
	if (!UWindow::requestClose ())
		return false;
	if (hasPopupFlag (kPopupClosesForGood) && !isClosing ())
		doClose ();
	return true;
}

bool UPopupWindow::onMouseMove (const UPoint& where)
{
	return hasPopupFlag (kPopupTrackHover) ? true : UWindow::onMouseMove (where);
}

bool UPopupWindow::onMouseEnter (const UPoint& where)
{
	if (!hasPopupFlag (kPopupTrackHover))
		return UWindow::onMouseEnter (where);
	if (insideClient (where))
		disarm ();
	return true;
}

bool UPopupWindow::onMouseLeave (const UPoint& where)
{
	if (!hasPopupFlag (kPopupTrackHover))
		return UWindow::onMouseLeave (where);
	UPoint mouse (where);
	Point screen;
	if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getScreenMousePosition (screen))
	{
		mouse = UPoint (screen.x, screen.y);
		screenToLocal (mouse);
	}
	if (!insideClient (mouse))
		arm (kHoverTimeout);
	return true;
}

void UPopupWindow::desktopNotify (const int32& now)
{
	if (hasPopupFlag (kPopupTimedClose) && now - startTime >= timeout)
	{
		if (hasPopupFlag (kPopupKeepWhileHovered))
			if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->getMouseWindow () == this)
				return;
		disarm ();
		doClose ();
		return;
	}
	UWindow::desktopNotify (now);
}

//------------------------------------------------------------------------
UPopupWindow* getRunningPopup ()
{
	return runningPopup;
}

bool runPopupWindow (UPopupWindow* popup)
{
	if (!popup)
		return false;
	auto keep = sharePtr (popup);
	if (runningPopup)
	{
		auto other = sharePtr (runningPopup);
		other->doClose ();
		popup->doClose ();
		return false;
	}
	runningPopup = popup;
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, true);
	popup->setStyle (UWindow::kCloseOnEscape, true);
	if (!popup->isShown ())
		popup->open ();
	UController* controller = UController::instance ();
	bool wasInModalLoop = controller ? controller->setInModalLoop (false) : false;
	if (popup->hasPopupFlag (UPopupWindow::kPopupTimedClose))
		popup->activateWindow ();
	runModal (popup);
	if (wasInModalLoop && controller)
		controller->setInModalLoop (true);
	if (runningPopup == popup)
		runningPopup = nullptr;
	return true;
}

PopupCloseSuspender::PopupCloseSuspender (UWindow* window) : popup (FCast<UPopupWindow> (window))
{
	if (popup)
	{
		closedOnDeactivate = popup->hasPopupFlag (UPopupWindow::kPopupCloseOnDeactivate);
		popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, false);
	}
}

PopupCloseSuspender::~PopupCloseSuspender ()
{
	if (!popup)
		return;
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, closedOnDeactivate);
	if (UDesktop* desktop = UDesktop::instance (); desktop && desktop->containsWindow (popup))
		desktop->bringToFront (popup);
}

bool runNestedPopupWindow (PopupCloseSuspender& suspender, UPopupWindow* popup)
{
	if (!suspender.getPopup ())
		return runPopupWindow (popup);
	if (!popup)
		return false;
	auto keep = sharePtr (popup);
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, true);
	if (!popup->isShown ())
		popup->open ();
	UController* controller = UController::instance ();
	bool wasInModalLoop = controller ? controller->setInModalLoop (false) : false;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* active = desktop ? desktop->getActiveWindow () : nullptr;
	bool activated = popup->hasPopupFlag (UPopupWindow::kPopupTimedClose);
	if (activated)
		popup->activateWindow ();
	runModal (popup);
	if (activated && active && desktop && desktop->containsWindow (active))
		active->activateWindow ();
	if (wasInModalLoop && controller)
		controller->setInModalLoop (true);
	return true;
}

bool closeRunningPopup ()
{
	if (!runningPopup)
		return false;
	auto popup = sharePtr (runningPopup);
	popup->doClose ();
	return true;
}

void setPopupTimeout (UPopupWindow* popup, int32 ms)
{
	if (popup)
		popup->setTimeout (ms);
}

void restartPopupTimeout (UPopupWindow* popup)
{
	if (popup)
		popup->restartTimeout ();
}

//------------------------------------------------------------------------
void setPopupMessageColors (const UColor& text, const UColor& background)
{
	MessageColors& colors = messageColors ();
	colors.set = true;
	colors.text = text;
	colors.background = background;
}

UPopupWindow* showPopupMessage (const char16* text, int32 timeoutMs)
{
	logTold ("message", text);
	UDesktop* desktop = UDesktop::instance ();
	if (desktop)
		desktop->closeWindows (HasAttributeFilter (UDesktop::kMessagePopupAttribute));
	UScheme* scheme = UScheme::getCurrent ();
	MessageColors& colors = messageColors ();
	UFont font = scheme ? scheme->getFont (8) : UFont ();
	if (colors.set)
		font.setColor (colors.text);
	else if (scheme)
		font.setColor (scheme->getColor (13));
	// The screen the message shows on (its band's, else the main window's):
	// the message is never wider than it.
	Rect screen;
	if (desktop)
	{
		screen = desktop->getMainWorkArea ();
		Rect near (desktop->getMessageBand ());
		if (near.isEmpty () && desktop->getMainWindow ())
			near = Rect (desktop->getMainWindow ()->getFrame ());
		if (!near.isEmpty ())
			desktop->getMonitorRect (desktop->getMonitorAt (Point ((near.left + near.right) / 2, (near.top + near.bottom) / 2)),
			                         true, screen);
	}
	const int32 widest = screen.isEmpty () ? 0 : int32 (screen.getWidth ()) - 2 * kMessageScreenMargin;
	auto* label = new PopupMessageLabel (text, font, std::max<int32> (widest, 0));
	const URect r (label->getFrame ());
	// Placed before it shows: in the band asked for (UMessageBandScope),
	// else centred. Moved after it opened, the window showed a moment in the
	// middle first.
	Rect centred (r);
	if (desktop && !desktop->placeInBand (desktop->getMessageBand (), centred))
	{
		desktop->centerRect (centred);
		// Centred on a main window partly off the screen, the message is
		// moved onto it.
		if (!screen.isEmpty ())
		{
			if (centred.right > screen.right - kMessageScreenMargin)
				centred.moveTo (Point (screen.right - kMessageScreenMargin - centred.getWidth (), centred.top));
			if (centred.left < screen.left + kMessageScreenMargin)
				centred.moveTo (Point (screen.left + kMessageScreenMargin, centred.top));
		}
		// Told while a dialog waits for its answer (a count it refused),
		// the message goes beside the dialog: centred, it lay over the
		// dialog's next field for its seconds, and the click meant for that
		// field reached nothing.
		if (UWindow* dialog = desktop->findWindowByType (UWindow::kModalDialog); dialog && dialog->isShown ())
			desktop->placeClearOf (Rect (dialog->getFrame ()), centred);
	}
	uint32 style = timeoutMs > 0 ? (UWindow::kFrame | UWindow::kNoActivate) : (uint32)UWindow::kFrame;
	// A message in a band of a window is that window's: the platform keeps
	// it above that window alone (over every window, it covered the mixer
	// and the Save dialog the user worked in); it closes with it.
	UWindow* owner = desktop ? desktop->getMessageBandOwner () : nullptr;
	auto* popup = new UPopupWindow (URect (centred), style, owner);
	if (colors.set)
		popup->setBackground (UBrush (colors.background));
	else if (scheme)
		popup->setBackground (scheme->getBrush (12));
	popup->setInt (UDesktop::kMessagePopupAttribute, 1);
	// A window's message follows it (UDesktop::moveOwnedMessages).
	if (owner)
	{
		const URect& at = owner->getFrame ();
		popup->setInt (UDesktop::kMessageGapRightAttribute, at.right - centred.right);
		popup->setInt (UDesktop::kMessageGapTopAttribute, centred.top - at.top);
	}
	popup->addView (label);
	popup->open ();
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate | UPopupWindow::kPopupCloseOnClick, true);
	if (timeoutMs > 0)
		popup->setTimeout (timeoutMs);
	return popup;
}

bool setPopupMessageText (UPopupWindow* popup, const char16* text)
{
	if (!popup || !popup->isOpen () || !popup->hasAttribute (UDesktop::kMessagePopupAttribute))
		return false;
	auto* label = FCast<PopupMessageLabel> (popup->getFirstChild ());
	if (!label)
		return false;
	logTold ("message", text);
	label->setName (text);
	// Grown about its centre where the text needs more room, never shrunk:
	// figures changing each second (a proportional font's widths) would
	// have the window jump back and forth.
	const URect shown (label->getFrame ());
	const URect wanted (label->frameFor (text));
	const int32 grownX = std::max<int32> (0, wanted.getWidth () - shown.getWidth ());
	const int32 grownY = std::max<int32> (0, wanted.getHeight () - shown.getHeight ());
	if (grownX > 0 || grownY > 0)
	{
		URect frame (popup->getFrame ());
		frame.left -= grownX / 2;
		frame.right += grownX - grownX / 2;
		frame.top -= grownY / 2;
		frame.bottom += grownY - grownY / 2;
		popup->setFrame (frame, true);
		label->setFrame (URect (0, 0, shown.getWidth () + grownX, shown.getHeight () + grownY), true);
	}
	// Painted anew: while the loop runs a redraw waits for the drawing
	// cycle, which paints only what was invalidated (the new text stayed
	// unseen, the old one on the screen).
	popup->invalidateRect (URect (0, 0, label->getFrame ().getWidth (), label->getFrame ().getHeight ()));
	popup->redraw ();
	return true;
}
