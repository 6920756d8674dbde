// UDesktop, first cut: the root window (kind 5) that keeps every open window
// front-most first, closes them all on quit, finds windows by kind and hears
// the idle time, activation and the keys that reach it. Focus, cursors,
// wheel routing and monitors come with the desktop's own work, which extends
// this class.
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
	int32 getKind () const override { return kDesktopWindow; }
	void open () override {}
	/** The desktop never closes. */
	void close () override {}
	/** Asks every window; false at the first refusal. */
	bool requestClose () override;

	/** Puts the window at the head of the list; null is ignored. */
	void windowOpened (UWindow* window);
	/** Removes the window; sets kDocumentClosed for a document window unless
	 * all windows are being closed. Always true. */
	bool windowClosed (UWindow* window);
	/** Sets kClosing and asks requestClose; on refusal clears it and answers
	 * false. Otherwise closes the front-most window until none is left;
	 * kClosing stays set. */
	bool closeAllWindows ();
	bool isClosingAllWindows () const { return isClosing (); }
	/** First window of the kind, front to back; null when none. */
	UWindow* findWindowByType (int32 kind) const;
	bool containsWindow (UWindow* window) const;
	int32 countWindows () const;
	UWindow* getWindow (int32 index) const;
	void bringToFront (UWindow* window);
	/** Whether a modal dialog (kind 2) is open. */
	bool hasModalWindow () const;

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
	/** The application became active or inactive: the process-wide event
	 * handler hears it. */
	virtual void setActive (bool active);
	/** Keys that reach the desktop; the base takes none. */
	bool onKeyDown (const UKeyCode& key) override { return false; }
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
};
