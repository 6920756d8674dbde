// UDesktop, first cut: the root window (type 5) that keeps every open window
// front-most first, closes them all on quit, finds windows by type, keeps
// the active, main, mouse and capture windows and the keyboard focus view,
// answers the monitors and hears the idle time, activation and the keys
// that reach it. Cursors, wheel routing and the in-place edit control come
// with the desktop's own work, which extends this class.
#pragma once

#include "core/iptr.h"
#include "objects/cmcontainer.h"
#include "ui/base/guardptr.h"
#include "ui/desktop/idesktop.h"
#include "ui/desktop/uwindow.h"

#include <vector>

class CmContainer;
class CmLinkedList;
class CmObjectFilter;
class FMessage;
class UBitmap;
class UCursor;
class UDragPack;
class UScreen;
class UValue;
class UView;

/** The desktop: one per process, made by the UI controller. Main thread. */
class UDesktop : public UWindow, public IDesktop3
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDesktop, UWindow)

	//--- FUnknown: IDesktop, IDesktop2 and IDesktop3 answer the IDesktop3
	// face; the rest goes to the window.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return UWindow::addRef (); }
	uint32 release () override { return UWindow::release (); }

	/** Becomes the process-wide desktop. */
	UDesktop ();
	/** Clears the process-wide pointer; windows still listed leave the list. */
	~UDesktop () override;

	/** The process-wide desktop, or null. */
	static UDesktop* instance ();

	// UWindow
	int32 getWindowType () const override { return kDesktopWindow; }
	/** The desktop is never opened nor closed as a window. */
	bool open () override { return false; }
	bool close () override { return false; }
	void doClose () override {}
	/** Asks every window; false at the first refusal. */
	bool requestClose () override;
	/** The desktop's owned windows: a window that already has an owner keeps
	 * it; any other becomes owned by the desktop. Main thread. */
	void addChildWindow (UWindow* window) override;

	/** Puts the window at the head of the list; null is ignored. Opening,
	 * closing and destroying a window that was listed tell the desktop's
	 * dependents (change 1), as retitling and owning do. */
	void windowOpened (UWindow* window);
	/** Removes the window and forgets it as the active, mouse, capture or
	 * main window and its views as the focus view; sets kDocumentClosed for
	 * a document window unless all windows are being closed. Always true. */
	bool windowClosed (UWindow* window);
	/** A window goes: it leaves the list and everything the desktop keeps
	 * of it (the active window is deactivated first). */
	void windowDestroyed (UWindow* window);
	/** Sets kClosing and asks requestClose; on refusal clears it and answers
	 * false. Otherwise closes (doClose) the front-most window until none is
	 * left; kClosing stays set. */
	bool closeAllWindows ();
	/** Closes (doClose) every window, front to back, asking none: what a
	 * forced end closes when a window refused it too long. Sets kClosing,
	 * which stays set. */
	void closeAllWindowsNow ();
	bool isClosingAllWindows () const { return isClosing (); }
	/** First window of the type, front to back; null when none. */
	UWindow* findWindowByType (int32 type) const;
	/** The front-most shown window under the screen point that takes the
	 * mouse (overlays, render windows and the desktop let it through), the
	 * excepted one left out; null when none is. Front-most as the screen
	 * stacks them (screenOrder). */
	UWindow* findWindowUnder (const Point& screen, const UWindow* except = nullptr) const;
	/** The listed windows, front first, as the screen stacks them: the
	 * list holds them as they were last activated, but the window manager
	 * keeps a floating panel over its owner also when the owner was
	 * activated after it (PlatformServices::sortByStacking; headless, the
	 * list's order). */
	std::vector<UWindow*> screenOrder () const;
	bool containsWindow (UWindow* window) const;
	int32 countWindows () const;
	UWindow* getWindowAt (int32 index) const;
	void bringToFront (UWindow* window);
	/** Moves the window to the end of the list. */
	void sendToBackOfList (UWindow* window);
	/** Deactivates every open window that closes on losing activation
	 * (UWindow::closesOnDeactivation) and can take it, except the pressed
	 * one and those it lies in (its owners): a press in another window of
	 * ours, or (null) the application going inactive, closes them as a
	 * desktop's pop-up closes. The press then acts where it landed. */
	void deactivatePopupsOutside (const UWindow* pressed);
	/** Whether a modal dialog (type 2) is open. */
	bool hasModalWindow () const;
	/** How many listed windows run a blocking modal loop. */
	int32 countModalLoops () const;

	//--- Activation and focus
	/** Records an activation change of the window: the focus follows unless
	 * a layout is applied; popups and full-screen windows never become the
	 * active window; otherwise the active window is set or cleared (change
	 * 10002) and an activated window comes to the front. */
	void onWindowActivated (UWindow* window, bool on);
	UWindow* getActiveWindow () const { return activeWindow; }
	/** Moves the focus to the next (previous) view of the window that can
	 * take it, wrapping around; false when none can. */
	bool moveFocus (UWindow* window, bool forward);

	//--- Windows with a role (borrowed)
	UWindow* getMainWindow () const { return mainWindow; }
	void setMainWindow (UWindow* window) { mainWindow = window; }
	UWindow* getMouseWindow () const { return mouseWindow; }
	/** A render window never becomes the mouse window. */
	void setMouseWindow (UWindow* window)
	{
		if (!window || window->getWindowType () != kRenderWindow)
			mouseWindow = window;
	}
	UWindow* getCaptureWindow () const { return captureWindow; }
	void setCaptureWindow (UWindow* window) { captureWindow = window; }

	//--- Layouts
	enum LayoutFlags : int32
	{
		kLayoutKeepsMaximize = 0x2, ///< "Maximized" only marks the pending maximize
	};
	bool isApplyingLayout () const { return applyingLayout; }
	int32 getLayoutFlags () const { return layoutFlags; }
	void setApplyingLayout (bool on, int32 flags = 0)
	{
		applyingLayout = on;
		layoutFlags = on ? flags : 0;
	}

	//--- The in-place edit control: the view a text edit runs in (see
	// setEditingView); closing it ends the edit.
	UView* getEditControl () const { return editingView; }
	void closeEditControl () { endEditing (nullptr); }
	/** Closes the edit control when it lies in the window. */
	void closeEditControlIn (UWindow* window) { endEditing (window); }

	//--- Monitors, as the platform reports them (without the platform the
	// desktop's frame stands for the only monitor)
	int32 countMonitors () const;
	/** The work area (or the whole monitor); false for an invalid index. */
	bool getMonitorRect (int32 index, bool workArea, Rect& rect) const;
	int32 getMainMonitor () const;
	/** The first monitor whose full rectangle holds the point; -1 when none. */
	int32 getMonitorAt (const Point& point) const;
	/** The rectangle enclosing all displays becomes the desktop's frame. */
	void updateScreenRect ();
	/** The main screen's work area, else the desktop's frame. */
	const Rect& getMainWorkArea ();
	/** The main work area, with several monitors clipped to the main
	 * monitor's work area unless that leaves 99 pixels of width or less. */
	const Rect& getDefaultWindowArea ();
	/** Moves the rectangle (size kept) inside the monitor that holds the
	 * point, shrunk by the margin; false when no monitor holds it. */
	bool moveRectOntoMonitor (const Point& point, Rect& rect, int32 margin) const;
	/** Centres on the main (owner) window, else with several monitors on
	 * the monitor under the mouse, else on the main work area. */
	void centerRect (Rect& rect);
	/** An image of a screen area (the caller's reference), or null. */
	UBitmap* grabScreen (const Rect& area) const;
	/** An image of a screen area made from the open windows' backing
	 * surfaces, back to front (overlays and render windows left out), over
	 * transparent pixels where no window lies (the caller's reference); null
	 * for an empty area. */
	UBitmap* captureScreen (const Rect& area) const;
	/** A new screen device on the desktop (the caller's reference): draws
	 * on the whole desktop where the platform gives it a surface, else
	 * nothing. */
	virtual UScreen* createScreen ();

	//--- Window look-ups, front to back
	UWindow* findWindow (const CmObjectFilter& filter) const;
	/** Whether the window is the front-most of its type; false for null. */
	bool isFrontmostOfType (UWindow* window) const;
	UWindow* findWindowByControllerClass (const char8* className) const;
	UWindow* findWindowByTitle (const char16* title) const;
	UWindow* findWindowByController (FUnknown* controller) const;
	/** The first window of the class whose controller shows the model
	 * ("ModelCompare" with "Model"); without a model only the class. */
	UWindow* findWindowByModel (const char8* className, FUnknown* model) const;
	UWindow* findWindowByModels (const char8* className, FUnknown* models) const;
	/** The front-most window with the default identifier whose message handler
	 * answers "ModelCompare" for the model (without a model the identifier
	 * alone decides). Main thread. */
	UWindow* findWindowByDefaultIdAndModel (const char8* id, FUnknown* model) const;
	/** Appends every window that passes; true when any did. */
	bool collectWindows (const CmObjectFilter& filter, CmContainer& out) const;
	bool collectWindowsByControllerClass (const char8* className, CmContainer& out) const;
	bool collectWindowsOfClass (const char8* className, CmContainer& out) const;
	bool collectWindowsByModel (const char8* className, CmContainer& out, FUnknown* model) const;
	bool collectWindowsByModels (const char8* className, CmContainer& out, FUnknown* models) const;
	/** Closes the first passing window again and again, at most 1000 times;
	 * true when one was closed. */
	bool closeWindows (const CmObjectFilter& filter);
	/** The attribute of the transient messages' windows (showPopupMessage). */
	static constexpr const char8* kMessagePopupAttribute = "isPopupMsg";
	/** Moves each transient message lying over the dialog's frame below the
	 * dialog (above it where the screen ends first): a message stays above
	 * every window, and a modal dialog the user must answer would lie under
	 * it. Also called for a document or floating window that opens (its
	 * controls would lie under the message). Where neither side has room the
	 * message stays. A message of a window (getMessageBandOwner) stays: it
	 * is stacked with its owner, under the windows that open over it.
	 * Answers whether one moved. */
	bool moveMessagesClearOf (const UWindow& dialog);
	/** The attributes of a window's transient message (getOwnerWindow):
	 * its gaps to the window's right edge and top as it opened. */
	static constexpr const char8* kMessageGapRightAttribute = "msgGapRight";
	static constexpr const char8* kMessageGapTopAttribute = "msgGapTop";
	/** The transient messages of the window put back at their gaps to its
	 * right edge and top (a message sits at the right end of its band, a
	 * row across the window): left where it was, a message floated beside
	 * a window made narrower or moved, over whatever lay there. */
	void moveOwnedMessages (const UWindow& owner);
	/** Places a message's frame (screen coordinates) below the area of a
	 * dialog, above it where the screen ends first, when it lies over the
	 * area or its title bar; false, the frame as it was, when it lies clear
	 * or neither side has room. */
	bool placeClearOf (const Rect& area, Rect& frame);
	/** Moves each transient message into the band (screen coordinates: a
	 * row of a window that holds nothing the user needs while the message
	 * shows): to its right end, its middle on the band's middle, kept on
	 * the band's screen (a band past the screen's edge ends there). A
	 * message wider than the band's part on the screen stays. Answers
	 * whether one moved. */
	bool moveMessagesInto (const Rect& band);
	/** The place moveMessagesInto gives a message of the frame in the band;
	 * false, the frame as it was, for an empty band or a message wider than
	 * the band's part on the screen. */
	bool placeInBand (const Rect& band, Rect& frame);
	/** The band a transient message opens in while one is set (empty: none,
	 * it opens centred): showPopupMessage places its window there before it
	 * shows, so it never shows a moment elsewhere first. Set through
	 * UMessageBandScope. */
	const Rect& getMessageBand () const { return messageBand; }
	void setMessageBand (const Rect& band) { messageBand = band; }
	/** The window the band lies in, while a band is set with one: the
	 * message is that window's own (its child window, kept above it alone
	 * by the window manager, never over a dialog or another window the
	 * user works in). Null: a message of no window. */
	UWindow* getMessageBandOwner () const { return messageBandOwner; }
	void setMessageBandOwner (UWindow* owner) { messageBandOwner = owner; }
	/** The view at whose top the main window's transport bar and tool rows
	 * end (the project window sets it as it builds its view; it goes with
	 * the view). */
	void setToolRowsEnd (UView* view) { toolRowsEnd = view; }
	/** A tool window's first place (screen coordinates) moved down clear of
	 * those rows where it would cover them, its left edge kept: at 100,100
	 * the marker window, the performance window and the notepad lay over
	 * the transport bar's Punch buttons and Signature. Where the screen
	 * below has no room for it the place stays. Answers whether it moved. */
	bool placeBelowToolRows (Rect& frame);
	/** The views of the class from every window, in list order. */
	void collectViewsOfClass (const char8* className, CmContainer& out, bool deep) const;
	/** "redrawWindow" redraws every listed window; every other message goes
	 * to every listed window (windows that left meanwhile are skipped). 1. */
	int32 handleMessage (FMessage* message) override;

	//--- Mouse tracking and native modal loops
	/** The window that tracks the mouse during a window drag or a
	 * manipulation (null ends tracking); a render window is refused. The
	 * platform windows hear of the capture; a mouse window that is not the
	 * new tracking window gets a mouse exit. */
	void setTrackingWindow (UWindow* window);
	UWindow* getTrackingWindow () const { return captureWindow; }
	/** Counts the platform's native modal loops and sheets. */
	void setNativeModal (bool enter);
	bool isInNativeModal () const { return nativeModalCount > 0; }

	//--- Drags onto the desktop: files the application can open
	bool onDragEnter (const UPoint& where, UDragPack* pack) override { return true; }
	bool onDragLeave (const UPoint& where, UDragPack* pack) override { return true; }
	bool onDragOver (const UPoint& where, UDragPack* pack) override;
	bool onDrop (const UPoint& where, UDragPack* pack) override;

	//--- Pointer: mouse position, value under the mouse, wheel
	using UWindow::getMousePosition;
	/** The mouse window's mouse position in screen coordinates, else the
	 * platform's. */
	bool getScreenMousePosition (Point& where) const;
	/** The first view under the mouse (deepest first) that maps the position
	 * to a value; false without a mouse window. */
	bool findValueAt (UValue*& value, String& name, bool checkOnly);
	/** Routes one wheel event to the view that should scroll: a running
	 * text edit, the view of the running gesture (within 1000 ms and 5
	 * pixels), else the deepest enabled view under the point that takes a
	 * "Wheel" message. True when one used it. */
	bool routeWheel (const UPoint& screenPoint, UView* view, bool inverted, float deltaX, float deltaY);

	//--- IDesktop3
	FUnknown* getValueUnderMouse () override;
	IWindow* getFrontDocumentWindow () override;
	IWindow* getFrontPanelWindow () override;
	int32 findValueUnderMouse (FUnknown*& value, IStringResult* name) override;
	int32 getMousePosition (int32& x, int32& y) override;
	int32 setMousePosition (int32 x, int32 y) override;

	/** The idle time from the controller's idle step: every listening view's
	 * desktopNotify, in the order they joined. */
	virtual void notifyListeners (int32 time);
	/** Adds the view to the listeners (once) or removes it; borrowed. */
	void addListener (UView* view, bool add);
	bool isListener (const UView* view) const;
	/** Drops everything the desktop keeps of a view that goes (listener,
	 * focus view), without messages. */
	virtual void forgetView (UView* view);

	//--- Keyboard focus
	/** The view that has the keyboard focus (not counted), or null. */
	UView* getFocusView () const { return focusedView; }
	/** Gives the focus to a view: its window records it as its initial focus
	 * view; unless focus following is suspended or the window keeps its
	 * focus to itself (type 8), the window's initial focus view becomes the
	 * desktop's focus view. Null does nothing. */
	void focusView (UView* view);
	/** The focus moved by the keys (Tab, the arrows, a focus navigator):
	 * the view is first scrolled into sight (makeRectVisible with its
	 * client rectangle: the nearest scroll view brings it in, as much of it
	 * as fits), then focusView. Every keyboard move goes through here, so a
	 * field lying partly outside a scrolled list or line is shown while it
	 * takes the keys. Null does nothing. */
	void focusInSight (UView* view);
	/** Changes the focus view: the previous one hears onFocusLost and its
	 * window "OnViewLooseFocus" (only while it has a platform window), the
	 * new one onFocusGained and its window "OnViewTakeFocus", each message
	 * with the object attribute "View". A change started while one runs is
	 * ignored. */
	virtual void setFocusView (UView* view);
	/** The window's own focus view becomes the desktop's, unless focus
	 * following is suspended or the window is a render or "noactivate"
	 * window. */
	void focusWindow (UWindow* window);
	/** The desktop focus becomes null; the remembered focus is dropped. */
	void clearFocus ();
	/** The view a text edit runs in (null: none); not counted. */
	void setEditingView (UView* view) { editingView = view; }
	UView* getEditingView () const { return editingView; }
	/** The same under the text controls' names. */
	void setEditingControl (UView* control) { setEditingView (control); }
	UView* getEditingControl () const { return editingView; }
	/** Ends a running text edit when no window is given or the edit lies in
	 * it: an edit that has the focus gives it up (also the window's own and
	 * the remembered focus). */
	void endEditing (UWindow* window = nullptr);
	/** The view the focus returns to (set when a view loses the focus while
	 * the application is active), or null. */
	UView* getRememberedFocus () const { return rememberedFocus.get (); }
	/** Gives the focus back to the remembered view (dropped unless it is an
	 * ancestor of the focus view); without one the focus goes. */
	void restoreFocus ();
	void restorePreviousFocus () { restoreFocus (); }
	/** Moves the focus forward or backward: tab mode through the window,
	 * group mode among the controls of the focus view's parent; a focus
	 * navigator among the ancestors decides first. True when another view
	 * got the focus. */
	/** The answer of the nearest focus navigator among the focus view's
	 * ancestors that has one, focused; false when none answers. */
	bool askFocusNavigators (UView* current, bool forward, bool arrow, int32 axis);
	bool moveFocus (bool forward, bool groupMode, int32 filterOption, int32 axis = 0);
	/** The application became active or inactive: a running text edit ends
	 * (or, without one, the focus and the remembered focus go) when it
	 * becomes inactive; the process-wide event handler hears it. */
	virtual void setActive (bool active);
	/** Tab and Shift+Tab move the focus through the window, Left and Right
	 * Arrow through the focus view's group; Up and Down Arrow only where a
	 * focus navigator among the ancestors answers (a popup walked by
	 * geometry); keys with Option, Command or Control are not used. In a text edit, Tab, Up, Down, PgUp and PgDown go
	 * to the edited view's parent first. */
	bool onKeyDown (const UKeyCode& key) override;
	/** The navigation keys as onKeyDown handles them (the text controls'
	 * name). */
	bool handleNavigationKey (const UKeyCode& key) { return onKeyDown (key); }
	/** Offers a modifier key to the views of the mouse window under the
	 * mouse, deepest first, until one takes it (true); the window itself
	 * is not asked. A viewer under the mouse follows the keys held at once
	 * (its cursor, its crosshair), with no motion needed. */
	virtual bool routeKeyToViewsUnderMouse (const UKeyCode& key, bool down);
	/** Offers the key to the focus view (onKeyDown or onKeyUp); false
	 * without one. */
	virtual bool routeKeyToFocusView (const UKeyCode& key, bool down);

	int32 getLastNotifyTime () const { return lastNotifyTime; }

	//--- Cursors. The wait cursor, while set, is the one shown; otherwise the
	// current cursor of the view under the mouse, else "arrow".
	/** The cursor argument that keeps the current cursor as it is. */
	static UCursor* keepCursor () { return reinterpret_cast<UCursor*> (intptr_t (-1)); }
	/** Nothing when the wait cursor's presence already equals on. On: the
	 * given cursor, else "wait", is kept and shown. Off: the current cursor
	 * (else "arrow") is shown again. */
	void setWaitCursor (bool on, UCursor* cursor = nullptr);
	bool isWaitCursorShown () const { return waitCursor.get () != nullptr; }
	/** Shows the wait cursor, else the current cursor, else "arrow". */
	void refreshCursor ();
	/** Makes the cursor (counted) the current one for the view; shown unless
	 * the wait cursor is; a null cursor after another shows "arrow".
	 * keepCursor () answers false and changes nothing. */
	bool setCursor (UCursor* cursor, UView* view);
	UCursor* getCurrentCursor () const { return currentCursor.get (); }
	UView* getCursorView () const { return cursorView; }
	/** Saves the current cursor and its view (counted and guarded), then
	 * sets the cursor unless it is keepCursor (). True. */
	bool pushCursor (UCursor* cursor, UView* view);
	/** Restores the last saved cursor and view; false on an empty stack. */
	bool popCursor ();
	int32 countSavedCursors () const { return (int32)cursorStack.size (); }
	/** Shows or hides the mouse pointer. */
	void showMouseCursor (bool show);
	/** A view goes: the cursor, focus and wheel references to it are
	 * dropped without messages. */
	virtual void viewRemoved (UView* view);

private:
	CmLinkedList* windows; // borrowed, front-most first
	std::vector<UView*> listeners; // borrowed; views leave in their destructor
	int32 lastNotifyTime = 0;
	UView* focusedView = nullptr; // not counted; views leave in their destructor
	GuardPtr<UView> rememberedFocus;
	UView* editingView = nullptr; // not counted; views leave in their destructor

	struct SavedCursor
	{
		IPtr<UCursor> cursor;
		GuardPtr<UView> view;
	};
	IPtr<UCursor> currentCursor;
	UView* cursorView = nullptr; // not counted; cleared by viewRemoved
	IPtr<UCursor> waitCursor;
	std::vector<SavedCursor> cursorStack; // the last saved at the end

	void showCursorOrArrow (UCursor* cursor);
	UWindow* activeWindow = nullptr;
	UWindow* mainWindow = nullptr;
	UWindow* mouseWindow = nullptr;
	UWindow* captureWindow = nullptr;
	bool applyingLayout = false;
	int32 layoutFlags = 0;
	int32 nativeModalCount = 0;
	Rect mainWorkArea;
	Rect defaultWindowArea;
	GuardPtr<UView> lastWheelTarget;
	uint32 lastWheelTime = 0;
	UPoint lastWheelPoint;
	Rect messageBand;
	UWindow* messageBandOwner = nullptr; ///< set only while a UMessageBandScope lives
	GuardPtr<UView> toolRowsEnd;

	void forgetWindow (UWindow* window);
};

/** While it lives, the transient messages shown open in the band
 * (UDesktop::getMessageBand), as messages of the band's window where one
 * is given (UDesktop::getMessageBandOwner); the band and window before
 * come back after. */
class UMessageBandScope
{
public:
	explicit UMessageBandScope (const Rect& band, UWindow* owner = nullptr);
	~UMessageBandScope ();
	UMessageBandScope (const UMessageBandScope&) = delete;
	UMessageBandScope& operator= (const UMessageBandScope&) = delete;

private:
	Rect before;
	UWindow* ownerBefore = nullptr;
};

/** The window a native panel (a driver's control panel) is modal to: one
 * running its own modal loop now (the dialog the panel was opened from). */
class UModalLoopWindowFilter : public CmObjectFilter
{
public:
	bool matches (CmObject* object) const override;
};
