// UController: the process-wide link between the user interface and the
// platform event handler. It owns the desktop, finds the platform folders,
// carries the menu bar, runs the main loop, performs the idle step that
// every tick of the platform's 16 ms timer triggers, keeps the idle clients,
// idle handlers, keyboard hooks and the objects to release later, routes
// keys, records the mouse-down state, answers the posted "Notification",
// "PopupMessage" and "Quit" messages and shows a progress window for long
// operations. While it lives it is the host the domain libraries ask
// (components/hostbehaviour.h).
//
// Threads: everything runs on the main thread, except addIdleClient,
// removeIdleClient, addIdleHandler, removeIdleHandler (under the idle lock),
// releaseLater (under the release lock), the post operations and
// getTickCount, which any thread may call. The idle step holds the idle lock
// while it calls the clients: a client's idle work must not wait for another
// thread that needs that lock.
#pragma once

#include "components/hostbehaviour.h"
#include "core/flock.h"
#include "objects/cmobject.h"
#include "ui/app/iplatform.h"
#include "ui/base/ugeometry.h"
#include "ui/base/ukeycode.h"

#include <vector>

class CmArray;
class CmLinkedList;
template <class T> class TArray;
class FNPath;
class UApplication;
class UDesktop;
class UMenuBar;
class UWindow;

class UController : public CmObject, public IPlatform2, public IHostBehaviour
{
public:
	DECLARE_ABSTRACT_CMCLASS (UController, CmObject)

	/** Becomes the process-wide controller and the domain's host, makes the
	 * locks and the desktop and sets the platform up; a failed set-up leaves
	 * it quitting. */
	explicit UController (int32 platformArgument);
	/** Runs the shut-down hooks (when they did not run yet), removes the menu
	 * bar, stops the platform's timers, releases the desktop and the schemes
	 * and clears the process-wide pointer and the host. */
	~UController () override;

	/** The process-wide controller, or null. */
	static UController* instance ();

	//--- FUnknown for both faces: IPlatform and IPlatform2 give the platform
	// face. The application owns the controller: counting does nothing.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	int32 handleMessage (FMessage* message) override;

	//--- IPlatform / IPlatform2
	bool trackStep () override;
	tresult addIdleHandler (IIdleHandler* handler) override;
	tresult removeIdleHandler (IIdleHandler* handler) override;
	void setWaitCursor (bool show) override;
	bool isWaitCursorShown () override;
	void showCursor (bool show) override;
	tresult beginProgress (const char16* text) override;
	tresult beginProgressWindow (FUnknown* window) override;
	tresult endProgress () override;
	bool hasModalWindow () override;
	/** The main thread waits (the headless platform moves its clock on). */
	void sleep (int32 ms) override;
	int32 getTime () override { return (int32)getTickCount (); }
	bool isQuitting () override { return quitting; }
	bool isApplicationActive () override { return applicationActive; }
	bool isMainThread () override;
	bool isUserCancelPending () override;
	int32 getModifiers () override { return modifiers; }
	bool isDoubleClick () override;
	bool isDragStarted () override;

	//--- Life
	/** The main loop: installs the menu bar, lets the platform run its loop
	 * and returns when the loop has ended; windows still open then close
	 * as they are (UDesktop::closeAllWindowsNow). */
	void run (UApplication* application);
	/** True at once when quitting; else asks the application and the desktop,
	 * and on agreement quits the platform's loop. Answers the quitting flag. */
	bool requestQuit (bool forced);
	/** Quits without asking anyone: every window closes as it is
	 * (UDesktop::closeAllWindowsNow), the controller is quitting (running
	 * modal loops end) and the platform's loop ends. For a quit the system
	 * forced that a window or the application refused past its bound. */
	void quitNow ();
	/** Takes over the caller's reference; installs it at once when it
	 * replaces an earlier bar. */
	void setMenuBar (UMenuBar* bar);
	UMenuBar* getMenuBar () const { return menuBar; }

	//--- Idle
	/** The idle step, run by every tick and every tracking step. False when
	 * blocked (nothing happens then). */
	bool idle (bool fromTracking);
	/** The client gets "Idle" at every idle step. Borrowed. Any thread. */
	void addIdleClient (CmObject* client) override;
	void removeIdleClient (CmObject* client) override;
	/** Takes over one reference, released at the next idle step. Any thread. */
	void releaseLater (CmObject* object);
	/** The lock that guards the idle clients and idle handlers; the idle step
	 * holds it while it calls them. Lock order: take it before any lock of
	 * the code called from the idle step, never while holding one of those. */
	FLock& getIdleLock () override { return idleLock; }

	//--- Events
	/** Unless blocked: the deferred changes, the posted messages, the
	 * deferred changes again. */
	void flushChanges ();
	void flushEvents ();
	/** With a pending platform event processes one and answers whether the
	 * job's stop flag is clear; else flushes and answers true. */
	bool processEventOrFlush (const bool& jobStopFlag);
	/** Lets the user interface catch up during a long operation on the main
	 * thread: nothing within 50 ms of the last yield; else, with the busy
	 * flag set, a full pass of modal event processing when more than 250 ms
	 * passed since the last one or a mouse button is down, otherwise the
	 * deferred changes and one tracking step. Progress values and the
	 * progress dialogs' text setters call it; the two times are the
	 * controller's, shared by nested operations. */
	void yieldToUI ();
	/** A window just opened for a step that blocks the main thread (a
	 * progress dialog, the busy message): passes of the modal events, the
	 * idle clients kept out, until it is drawn on the screen (one draw more
	 * than drawsBefore when that is not -1) and one pass more for the
	 * drawing to reach the display; a second's worth of passes at most.
	 * Stops when a pass closes the window or the program quits. */
	void showDrawn (UWindow* window, int32 drawsBefore = -1);
	/** One step of the platform's modal event processing; false once quitting. */
	bool processEvent ();
	/** Modal steps until the window has begun closing. */
	void runUntilClosed (UWindow* window);
	bool waitForKeyRelease (const UKeyCode& key);
	void postCancelKey ();
	void setPlatformOption (int32 flag);
	void stopPlatformTimers ();
	bool hasPendingEvents ();
	/** While suspended, flushEvents does nothing; answers the previous state.
	 * The program leaves it unset: it serves tests. */
	static bool setEventsSuspended (bool suspended);

	//--- State (each setter answers the previous value)
	bool setInModalLoop (bool state);
	bool isInModalLoop () const { return inModalLoop; }
	bool setModalBlocked (bool state);
	bool isModalBlocked () const { return blocked; }
	bool setIdleBusy (bool state);
	/** A modal loop (an alert, a dialog) runs the idle step's clients also
	 * when it began inside that step (an idle client telling a stop from the
	 * tick): it clears idle busy for its run (the previous state answered,
	 * for endModalIdle). The clients whose call is on the stack are left out
	 * of the nested steps, never re-entered. */
	bool beginModalIdle () { return setIdleBusy (false); }
	void endModalIdle (bool wasBusy) { idleBusy = wasBusy; }
	/** The time in milliseconds a press must be held before a drag starts. */
	int32 getDragDelay () const { return dragDelay; }
	void setDragDelay (int32 ms) { dragDelay = ms; }
	/** Inside the idle step (its clients and idle handlers are being called,
	 * also while a modal loop one of them opened runs). */
	bool isInIdleStep () const { return idleBusy || !idleCalls.empty (); }
	bool isTracking () const { return tracking; }
	/** Raised while a menu popup runs. */
	bool setMenuOpen (bool state);
	bool isMenuOpen () const { return menuOpen; }
	void setModifiers (int32 bits) override { modifiers = bits; }
	/** The event state: the key modifiers of the event being handled (1
	 * Shift, 2 Option, 4 Command, 8 Control). A command that acts as with
	 * Option held (the mixer's open/close of the selected channels' panels)
	 * sets 2 while it runs; setting 0 clears the modifier state, so a
	 * plain action inside it reads no modifier. */
	int32 getEventStateValue () const { return modifiers; }
	void setEventStateValue (int32 bits) { modifiers = bits; }
	void changeModifiers (int32 mask, bool on) { modifiers = on ? (modifiers | mask) : (modifiers & ~mask); }
	void updateModifiers ();
	/** Called by the platform layer when the program becomes (in)active. */
	void setApplicationActive (bool active);
	bool setAnimationsOn (bool on);
	bool areAnimationsOn () const { return animationsOn; }

	//--- Mouse
	/** The screen point and buttons of a press; (0, 0) and 0 when it ends. */
	void setMouseDown (const Point& where, int16 buttons);
	Point getMouseDownPoint () const { return mouseDownPoint; }
	int16 getMouseDownButtons () const { return mouseDownButtons; }
	/** The presses of the same buttons in a row up to the last one, each
	 * within the double-click interval and distance of the one before: 1
	 * for a single press, 2 for the second press of a double click. Known
	 * as the press arrives; unlike isDoubleClick nothing waits for a next
	 * press. 0 before any press. */
	int16 getClickCount () const { return clickCount; }
	/** The longest pause between two presses of one double click (500 ms
	 * unless set). */
	void setDoubleClickInterval (uint32 milliseconds) { doubleClickInterval = milliseconds; }
	static constexpr int32 kDoubleClickDistance = 4; ///< pixels either way
	uint16 getMouseButtons ();
	/** Whether the press becomes a drag before the buttons change. */
	bool detectDrag () override;

	//--- Keys
	/** Offers the key in the routing order; true when taken. */
	bool dispatchKeyDown (const UKeyCode& key);
	bool dispatchKeyUp (const UKeyCode& key);
	void addKeyboardHook (IKeyboardHook* hook) override;
	void removeKeyboardHook (IKeyboardHook* hook) override;
	bool hasKeyboardHook (IKeyboardHook* hook) const override;
	IKeyboardHook* firstKeyboardHook () const;
	const UKeyCode& getHeldKey () const { return heldKey; }
	/** Whether the key going down now is the held key again (the key's
	 * repeat while it is held: no key-up came between); true only while
	 * that key-down is routed. */
	bool isKeyRepeat () const { return keyRepeat; }
	/** The bits whose names occur anywhere in the text: "Shift" 1, "Alt" or
	 * "Option" 2, "Ctrl" or "Command" 4, "Meta" or "Control" 8. */
	static int32 parseModifierNames (const char8* text);
	/** "Shift", "Command", "Option", "Control" joined by "+"; one shared text,
	 * valid until the next call. Main thread. */
	static const char8* formatModifierNames (int32 bits);

	//--- Messages (any thread)
	/** "Notification" with a copy of the text to the controller: the main
	 * thread shows it as a warning at its next idle step. */
	static void postNotification (const char16* text);
	static void postPopupMessage (CmObject* target, const char16* text, int32 durationMs);
	/** What a posted "PopupMessage" does, at once (main thread only): the
	 * services' message where set, else showPopupMessage. */
	static void showPopupMessageNow (const char16* text, int32 durationMs);
	static void postQuit ();

	//--- Folders
	const FNPath& getApplicationPath () const;
	const FNPath& getTemporaryFolder () const;
	const FNPath& getSettingsFolder () const;
	const FNPath& getSupportFolder () const;
	/** Always an empty path. */
	const FNPath& getExtraFolder () const;
	/** A new path the caller releases: 1 application, 2 extra, 3 temporary,
	 * 4 settings, 5 to 9 the user's folders; null for other types or a folder
	 * the platform cannot give. */
	FNPath* getSpecialFolder (int32 type, bool nullForZero = false) const;
	const char16* getBundleName () const;
	const char16* getApplicationName () const;
	static const char16* getCompanyFolderName ();
	/** The program leaves it unset: this program's folders carry no company name. */
	static void setCompanyFolderName (const char16* text);

	//--- Time
	/** Milliseconds of the monotonic clock (the headless platform's virtual
	 * clock) as 32 bits that wrap after 49.7 days. Any thread. */
	static uint32 getTickCount ();
	/** The tick the idle step running now began at, which every client of
	 * the step reads as its time (in a large session many hundred plug-ins
	 * each read the clock at every step); getTickCount outside the step.
	 * Main thread. */
	static uint32 getIdleTickCount ();
	/** later - earlier as a signed difference, right across the wrap. */
	static int32 ticksBetween (uint32 earlier, uint32 later) { return (int32)(later - earlier); }
	/** Sleeps until the clock value when it lies in the future. */
	void sleepUntil (uint32 tick);

	//--- Screens
	bool getScreenArea (int32 display, Rect& rect);
	bool getWorkArea (int32 display, Rect& rect);

	UDesktop* getDesktop () const { return desktop; }
	int32 getPlatformArgument () const { return platformArgument; }
	bool didStartupFail () const;
	/** The progress window while one is shown, else null. */
	static UWindow* getProgressWindow ();

	//--- IHostBehaviour (what IPlatform2 does not already answer)
	/** getTickCount. */
	uint32 clockMilliseconds () override { return getTickCount (); }
	/** postPopupMessage to the controller. */
	void tellTransient (const char16* text, int32 milliseconds) override;
	/** postNotification. */
	void tellWarning (const char16* text) override;
	/** "Notice" with copies of the key and the text to the controller: the
	 * main thread shows it with showNotice (ui/app/ualert.h). */
	void tellNotice (const char8* key, const char16* text, bool fresh) override;
	/** The skin's form built by the user interface's template service and
	 * run as a question alert. */
	int32 askWithForm (const char8* form, FUnknown* controller, const char16* button1,
	                   const char16* button2) override;
	/** The enabled window in a modal loop first, else the visible enabled
	 * one in front (UModalLoopWindowFilter); answered with a reference. */
	CmObject* disableFrontWindow () override;
	void enableWindow (CmObject* window) override;
	/** The desktop's findWindowByType. */
	CmObject* findWindowOfType (int32 type) override;
	/** The desktop's findWindowByModel ("UWindow", model). */
	CmObject* findWindowShowing (FUnknown* model) override;
	void bringWindowToFront (CmObject* window) override;
	void redrawWindows () override;
	/** A message popup without time-out, drawn at once (the main thread
	 * takes no events meanwhile); while it shows, a later showBusy changes
	 * its text in place (one window for the whole step). endBusy closes it
	 * unless another message took its place. */
	void showBusy (const char16* text) override;
	void endBusy () override;

private:
	/** The popup showBusy opened (a reference held), or null. */
	UWindow* busyPopup = nullptr;
	int32 platformArgument;
	bool quitting = false;
	bool applicationActive = true;
	bool inModalLoop = false;
	bool idleBusy = false;
	/** The idle clients and handlers whose call is on the stack (compared,
	 * never used): a modal loop one opened runs the others only. */
	std::vector<const void*> idleCalls;
	bool isInIdleCall (const void* clientOrHandler) const;
	bool blocked = false;
	bool tracking = false;
	bool menuOpen = false;
	int32 modifiers = 0;
	int32 dragDelay = 200;
	bool animationsOn = false;
	UMenuBar* menuBar = nullptr;
	FLock idleLock;
	CmArray* idleClients;
	uint32 lastIdleTime = 0;
	FLock releaseLock;
	CmLinkedList* releaseList;
	Point mouseDownPoint;
	int16 mouseDownButtons = 0;
	int16 doubleClickAnswer = -1;
	int16 clickCount = 0;
	Point lastPressPoint;
	int16 lastPressButtons = 0;
	uint32 lastPressTime = 0;
	uint32 doubleClickInterval = 500;
	bool dragStarted = false;
	UKeyCode heldKey;
	bool keyRepeat = false;
	TArray<IKeyboardHook*>* keyboardHooks;
	UDesktop* desktop = nullptr;

	bool initPlatform ();
	bool routeKey (const UKeyCode& key, bool down);
};
