// Popup windows: small windows that float over the application while the
// user deals with them (a choice list, a short message, a palette). A popup
// closes by its rules: once when it loses activation, on a click inside
// (which then reaches the window under it: a notice never takes a click), on
// a double click, after a time-out (kept while hovered), or when the mouse
// has left it for 500 ms; and always by Escape that the focused view left
// (also while the focus stays in another window: UController offers the
// popup in front the keys nobody took). runPopupWindow runs one popup modally (at most one
// at a time; a nested one runs on top of the outer through a
// PopupCloseSuspender); showPopupMessage shows a transient message (at most
// one at a time). No popup relies on window transparency.
//
// Time-outs are measured on the tick count in the desktop's idle broadcast
// (the headless platform's virtual clock in tests). Main thread only.
#pragma once

#include "ui/desktop/ifocusnavigator.h"
#include "ui/desktop/uwindow.h"

class UColor;

class UPopupWindow : public UWindow, public IFocusNavigator
{
public:
	DECLARE_ABSTRACT_CMCLASS (UPopupWindow, UWindow)

	enum PopupFlags : uint32
	{
		kPopupCloseOnDeactivate = 0x1000,  ///< one-shot: the first deactivation posts a close
		kPopupTimedClose = 0x2000,         ///< a time-out is armed; a click outside deactivates
		kPopupCloseOnClick = 0x4000,       ///< any click inside posts a close and passes on
		kPopupCloseOnDoubleClick = 0x8000, ///< a handled double click posts a close
		kPopupKeepWhileHovered = 0x10000,  ///< the time-out waits while the mouse is over it
		kPopupFreePosition = 0x20000,      ///< never moved to stay on screen
		kPopupTrackHover = 0x40000,        ///< closes 500 ms after the mouse left it
		kPopupClosesForGood = 0x80000,     ///< an agreed close ends it, never only hides it
	};

	/** The hover time-out of kPopupTrackHover. */
	static constexpr int32 kHoverTimeout = 500;

	/** The background is the scheme's "panelback" (colour 19); an owner
	 * lists the popup among its owned windows. */
	UPopupWindow (const URect& size, uint32 style, UWindow* owner = nullptr);
	UPopupWindow (const UPopupWindow& other);
	~UPopupWindow () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UWindow::addRef (); }
	uint32 release () override { return UWindow::release (); }

	/** Tab, Shift-Tab and the arrows walk the popup's controls by geometry
	 * (one succession shared by every popup): Tab the nearest control on
	 * the right, Shift-Tab on the left, the arrows the order by left, then
	 * top edge. None passes the request on to the desktop's own order. */
	UView* getNextFocusView (UView* current, bool forward, bool arrow, int32 axis) override;

	int32 getWindowType () const override { return kPopupWindow; }
	bool keepsOnScreen () const override { return !hasPopupFlag (kPopupFreePosition); }

	uint32 getPopupFlags () const { return popupFlags; }
	bool hasPopupFlag (uint32 bits) const { return (popupFlags & bits) != 0; }
	void setPopupFlag (uint32 bits, bool on) { popupFlags = on ? (popupFlags | bits) : (popupFlags & ~bits); }
	int32 getTimeout () const { return timeout; }
	int32 getStartTime () const { return startTime; }

	/** Arms (ms > 0) or disarms the time-out. */
	void setTimeout (int32 ms);
	/** The armed time-out counts from now. */
	void restartTimeout ();

	/** The close rules of a click: outside a timed popup deactivates it,
	 * kPopupCloseOnClick hides the popup, posts its close and hands the
	 * click to the window under it (a click is never lost to a notice),
	 * kPopupCloseOnDoubleClick closes after a handled double click. */
	bool onMouseDown (const UPoint& where) override;
	/** The window's keys first; a plain Escape that nothing took closes
	 * the popup (as kCloseOnEscape does), whatever its style: every popup
	 * goes by Escape. */
	bool onKeyDown (const UKeyCode& key) override;
	/** Losing activation under kPopupCloseOnDeactivate posts a close once. */
	bool activate (bool state) override;
	/** Under kPopupClosesForGood a popup agreeing to close goes for good
	 * (doClose), where its sole base view's close would only hide it as a
	 * panel's: a popup made for one showing (an enlarged equipment display)
	 * was never released. A skin's popup base view keeps its window hidden
	 * for the next showing. */
	bool requestClose () override;
	bool closesOnDeactivation () const override { return hasPopupFlag (kPopupCloseOnDeactivate); }
	/** Hover tracking swallows moves and arms (on leaving) or disarms (on
	 * entering) the hover time-out. */
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	/** The idle broadcast: closes the popup once its time-out has passed
	 * (not while hovered under kPopupKeepWhileHovered). */
	void desktopNotify (const int32& nowMs) override;

protected:
	uint32 popupFlags = 0;
	int32 timeout = 0;
	int32 startTime = 0;

	void arm (int32 ms);
	void disarm ();
	/** Whether the window point lies in the client area. */
	bool insideClient (const UPoint& where) const;
	/** Hides the popup and gives the press at the window point to the
	 * front-most window under it, as if the popup were not there. */
	void passClickOn (const UPoint& where);
};

/** Runs the popup modally as the running popup; false (and both closed) when
 * another one runs. */
bool runPopupWindow (UPopupWindow* popup);
/** Lets a popup run on top of another without closing it. */
class PopupCloseSuspender
{
public:
	/** Guards the window when it is a popup: clears its close on
	 * deactivation until the end. */
	explicit PopupCloseSuspender (UWindow* window);
	/** Puts the flag back and brings the popup to the front. */
	~PopupCloseSuspender ();
	PopupCloseSuspender (const PopupCloseSuspender&) = delete;
	PopupCloseSuspender& operator= (const PopupCloseSuspender&) = delete;
	UPopupWindow* getPopup () const { return popup; }

private:
	UPopupWindow* popup = nullptr;
	bool closedOnDeactivate = false;
};
/** Runs the popup modally on top of the suspender's popup (which stays the
 * running one); runPopupWindow without one. */
bool runNestedPopupWindow (PopupCloseSuspender& suspender, UPopupWindow* popup);
/** The popup runPopupWindow runs now, or null. */
UPopupWindow* getRunningPopup ();
/** Closes the running popup; true when there was one. */
bool closeRunningPopup ();
void setPopupTimeout (UPopupWindow* popup, int32 ms);
void restartPopupTimeout (UPopupWindow* popup);

/** Shows the text in a message popup centred on the desktop, replacing any
 * earlier one; it closes on a click, on losing activation and after the
 * time-out (ms > 0). The window manager owns it; answers it (borrowed). */
UPopupWindow* showPopupMessage (const char16* text, int32 timeoutMs);
/** The text of a message popup showPopupMessage opened, changed in place
 * (the window grows where the text needs it, never shrinks); false when
 * the popup is no open message popup. */
bool setPopupMessageText (UPopupWindow* popup, const char16* text);
/** Later message popups use these colours instead of the scheme's. */
void setPopupMessageColors (const UColor& text, const UColor& background);
