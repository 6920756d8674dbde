// UDesktop, first cut: the root window (type 5) that keeps every open window
// front-most first, closes them all on quit, finds windows by type, keeps
// the active, main, mouse and capture windows and the keyboard focus view,
// answers the monitors and hears the idle time, activation and the keys
// that reach it. Cursors, wheel routing and the in-place edit control come
// with the desktop's own work, which extends this class.
#pragma once

#include "core/iptr.h"
#include "ui/base/guardptr.h"
#include "ui/desktop/uwindow.h"

#include <vector>

class CmLinkedList;
class UCursor;
class UView;

/** The desktop: one per process, made by the UI controller. Main thread. */
class UDesktop : public UWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UDesktop, UWindow)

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
	/** "redrawWindow" redraws every listed window. */
	int32 handleMessage (FMessage* message) override;

	/** Puts the window at the head of the list; null is ignored. */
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
	bool isClosingAllWindows () const { return isClosing (); }
	/** First window of the type, front to back; null when none. */
	UWindow* findWindowByType (int32 type) const;
	bool containsWindow (UWindow* window) const;
	int32 countWindows () const;
	UWindow* getWindowAt (int32 index) const;
	void bringToFront (UWindow* window);
	/** Moves the window to the end of the list. */
	void sendToBackOfList (UWindow* window);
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
	void setMouseWindow (UWindow* window) { mouseWindow = window; }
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

	//--- The in-place edit control (none yet on this platform)
	virtual void closeEditControl () {}
	/** Closes the edit control when it lies in the window. */
	virtual void closeEditControlIn (UWindow* window) {}

	//--- Monitors, as the platform reports them
	int32 countMonitors () const;
	/** The work area (or the whole monitor); false for an invalid index. */
	bool getMonitorRect (int32 index, bool workArea, Rect& rect) const;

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
	/** Moves the focus forward or backward: tab mode through the window,
	 * group mode among the controls of the focus view's parent; a focus
	 * navigator among the ancestors decides first. True when another view
	 * got the focus. */
	bool moveFocus (bool forward, bool groupMode, int32 filterOption);
	/** The application became active or inactive: a running text edit ends
	 * (or, without one, the focus and the remembered focus go) when it
	 * becomes inactive; the process-wide event handler hears it. */
	virtual void setActive (bool active);
	/** Tab and Shift+Tab move the focus through the window, Left and Right
	 * Arrow through the focus view's group; keys with Option, Command or
	 * Control are not used. In a text edit, Tab, Up, Down, PgUp and PgDown go
	 * to the edited view's parent first. */
	bool onKeyDown (const UKeyCode& key) override;
	/** The views under the mouse for a modifier key, deepest first; false
	 * while there is no view tree. */
	virtual bool routeKeyToViewsUnderMouse (const UKeyCode& key, bool down) { return false; }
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

	void forgetWindow (UWindow* window);
};
