// The desktop platform's event handler: the user interface's run loop on
// GLib's main loop. run pushes the bottom 16 ms tick timer and runs the main
// loop; each tick runs the UI controller's idle step and then flushes the
// windows drawn into outside the drawing cycle (each at most every 20 ms).
// A running timer source does not fire again until its callback returns, so
// a tracking or modal loop entered inside a tick pushes a 16 ms timer of its
// own (setTrackingTimer); the bottom timer goes only with quit.
//
// Every native event passes through this handler's event filter before GTK
// sees it: the waits (key up, double click) take the events they look for
// from there, the tracking and modal steps count the input events they
// dispatched, and relative mouse tracking sums the movement.
//
// Quitting ends the loop and nothing else. SIGINT and SIGTERM ask the
// application to terminate: it ends its work without asking (no one may be
// there to answer) and the quit is forced. There is no
// dock: the dock icon is the windows' icon.
//
// Main thread only.
#pragma once

#include "core/runloop.h"
#include "objects/cmobject.h"
#include "ui/platform/iplatformeventhandler.h"

#include <deque>
#include <functional>
#include <vector>

typedef union _GdkEvent GdkEvent;
typedef struct _GMainLoop GMainLoop;
typedef struct _GdkWindow GdkWindow;

class UController;

class CocoaEventHandler : public CmObject,
                          public IPlatformEventHandler,
                          public IApplicationPresentation,
                          public IApplicationDockTrayHandler,
                          public IDeltaMouseTracing
{
public:
	DECLARE_ABSTRACT_CMCLASS (CocoaEventHandler, CmObject)

	static CocoaEventHandler& instance ();

	static constexpr int32 kTickPeriod = 16;          ///< ms
	static constexpr int64 kTrackingWaitNs = 1000000000 / 120;
	static constexpr int64 kModalWaitNs = 1000000000 / 60;

	//--- FUnknown: lives as long as the process.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	//--- IPlatformEventHandler
	bool startupPhase (int32 applicationKind) override { return true; }
	bool stopTimers (bool startupFailed) override { return true; }
	void prepareRun (FUnknown* application) override {}
	void run () override;
	/** Ends the loop and nothing else: the innermost tick timer goes, the
	 * framework's clipboard data is cleared, run returns. Nothing before run
	 * or a second time. */
	void quit () override;
	/** The idle step (from tracking), due window flushes, then the main
	 * context until one mouse movement was dispatched, at most twice
	 * 1/120 s. */
	void processTrackingEvents () override;
	/** The main context until one input event was dispatched, at most
	 * 1/60 s. */
	void processModalEvents () override;
	bool hasPendingEvents () override { return false; }
	/** Takes key events (nobody else sees them) until the key is released
	 * (true), another key's event arrives or the application's windows lose
	 * the keyboard focus (false). Repeats of the key are passed over; the
	 * other key's event is put back at the front of the queue and dispatched
	 * as usual once the wait has returned. */
	bool waitForKeyUp (const UKeyCode& key) override;
	/** Key events from now on are kept (copies, nobody sees them), with the
	 * window that has the keys now; a second call keeps the first window. */
	void holdKeys () override;
	/** The kept key events go to the window kept with them, in their order,
	 * as handed-back events; dropped when that window is gone. */
	void releaseHeldKeys () override;
	/** Takes the next left press or movement beyond the double-click
	 * distance within the double-click time: true for a press. */
	bool waitForDoubleClick () override;
	char16 getCharacterForKey (uint16 keyCode) override;
	/** The pointer's position, buttons and modifiers as the events handled
	 * so far tell them while the last press they handled is held (its
	 * release still queued: a press handled long after it was made finds
	 * the button up long ago), and the buttons also while input still
	 * waits in the queue; else the window system's own state, now. A
	 * warp of the pointer hands the press over to the window system's
	 * state; a held press whose release went elsewhere (nothing waits,
	 * the window system has the button up) too. */
	bool getMousePosition (Point& where) override;
	void setMousePosition (const Point& where) override;
	uint16 getMouseButtons () override;
	int32 getModifiers () override;
	/** Whether Escape or Ctrl+period waits in the display's event queue. */
	bool isUserCancelPending () override;
	bool supportsEvents (int32 option) override { return true; }
	/** The cancel key: every running popup ends (DesktopMenu::cancelPopups). */
	void postKeyEvent () override;
	void setTrackingTimer (bool push) override;
	bool isMainThread () override;

	//--- IApplicationPresentation: there are no presentation options.
	uint32 getPresentationOptions () override { return 0; }
	void setPresentationOptions (uint32 options) override {}

	//--- IApplicationDockTrayHandler: the icon of every window.
	tresult setDockIcon (FUnknown* bitmap) override;
	tresult getDockIconSize (Point& size) override { return kResultFalse; }
	tresult setDockHandler (FUnknown* handler) override;

	//--- IDeltaMouseTracing
	tresult setDeltaMouseMode (bool on) override;
	tresult fetchMouseDelta (double& dx, double& dy) override;

	//--- The layer's own parts
	bool isRunning () const { return running; }
	bool isInTick () const { return inTick; }
	int32 countTickTimers () const { return (int32)tickStack.size (); }
	/** Ticks run so far (any timer of the stack, and the modal timers). */
	uint64 countTicks () const { return ticks; }
	/** The tick's work: the idle step, then the due window flushes; inTick
	 * set meanwhile (saved and restored: ticks nest). */
	void runIdleStep ();
	/** A tick of the stack's timer: the idle step and then the main loop's
	 * pass (posted messages, deferred changes), both inside the tick. */
	void runTickStep ();
	/** Ticks of its own for a modal loop, which step while the stack's do
	 * not fire: inside a tick or the firing that ends with it (whose timer is
	 * blocked until the firing returns), before the loop runs, or after two
	 * periods without one. Answers the timer's source; endModalTicks removes
	 * it once the modal loop ended. */
	unsigned beginModalTicks ();
	/** Whether the stack's ticks cannot come now: inside a tick, before the
	 * loop runs, or none for two periods. */
	bool isStackTickSilent () const;
	static void endModalTicks (unsigned& source);
	/** Runs the main context until done answers true (true) or the deadline
	 * of the monotonic clock passed (false); a deadline below 0 waits
	 * without limit. */
	bool iterateUntil (int64 deadlineNs, const std::function<bool ()>& done);
	/** Input events dispatched so far (mouse, keys, wheel). */
	uint64 countInputEvents () const { return inputEvents; }
	uint64 countMotionEvents () const { return motionEvents; }
	/** While set, every event goes to the taker first; an event it answers
	 * true for goes no further. */
	void setEventTaker (std::function<bool (GdkEvent*)> taker) { eventTaker = std::move (taker); }
	/** Hands events a wait took (owned copies) back for their dispatch, in
	 * their order, ahead of every event GDK still holds (a motion it keeps
	 * back for compression too) and of those handed back before: one per
	 * pass of the main context, at high priority, so a wait inside one's
	 * dispatch meets the next. Nothing is read from the window system. */
	void handBack (std::vector<GdkEvent*> taken);
	/** A drag the toolkit runs begins: the events handed back and not yet
	 * dispatched go into GDK's queue ahead of what it holds (in their
	 * order), so the drag hears them first, as GDK gives a drag it runs
	 * every event before our handler; dispatched from here they would
	 * reach our handler only (the drag's motions and release lost). */
	void handBackToToolkit ();
	/** Events handed back and not yet dispatched. */
	int32 countHandedBack () const { return (int32)handedBack.size (); }
	/** A window of ours gained or lost the keyboard focus: an activation
	 * (a window of ours is active now) is told at once, a deactivation is
	 * checked on the next pass (a switch between our windows is none). */
	void windowFocusChanged ();
	/** A mouse button went down in a window of ours: while the application
	 * is told inactive, its activation is told before the click is routed
	 * (the click that activates a window is also delivered, however late
	 * the window system's focus comes), and checked again on the next
	 * pass. */
	void windowPressed ();
	/** Asks the application to terminate: open pop-up windows are closed
	 * first and the request comes again on the next pass; a running modal
	 * window or dialog is ended as cancelled (as Escape ends it) and the
	 * request is kept and comes again once no modal runs (a modal session
	 * that refuses to close, which runs no loop, holds nothing back); then
	 * the application finishes its work and the quit is forced, each asked
	 * again while it refuses (prepareTermination false, a window that does
	 * not close). The whole is bounded (kTerminationLimitMs from the first
	 * request): past it, what held the termination is told once on the
	 * error output, every window closes as it is, asking nothing
	 * (UController::quitNow), and the loop ends. */
	void requestTermination ();
	/** A termination request waits for modal windows to end. */
	bool isTerminationPending () const { return terminationPending; }
	/** The bound of a termination (tests shorten it; they put it back). */
	static constexpr int32 kTerminationLimitMs = 20000;
	int32 getTerminationLimit () const { return terminationLimitMs; }
	void setTerminationLimit (int32 ms) { terminationLimitMs = ms; }

	/** Hands the event over as GDK does (its event handler): a test's way
	 * to deliver one from a source of its choosing. */
	void deliverEvent (GdkEvent* event) { filterEvent (event); }

	~CocoaEventHandler () override;

private:
	CocoaEventHandler ();
	/** Ends every running modal as cancelled; whether one ran that the
	 * request must wait for (a loop, or a window that agreed to close). */
	bool cancelModals ();
	/** The toolkit's own modal dialogs (the file selector) answer
	 * "cancel"; whether there was one. */
	bool cancelToolkitDialogs ();

	struct TickTimer;
	std::vector<TickTimer*> tickStack; // innermost last
	GMainLoop* mainLoop = nullptr;
	std::function<bool (GdkEvent*)> eventTaker;
	std::deque<GdkEvent*> handedBack; ///< owned, oldest first
	bool holdingKeys = false;
	std::vector<GdkEvent*> heldKeys; ///< owned, oldest first (holdKeys)
	std::vector<int64_t> heldKeysAt; ///< monotonic microseconds each held key came, beside heldKeys
	GdkWindow* heldKeysWindow = nullptr; ///< referenced; the window with the keys at holdKeys
	unsigned handBackSource = 0;      ///< the pass that dispatches the next
	unsigned passSource = 0;          ///< a main loop pass put off past a frame (schedulePass)
	FUnknown* dockHandler = nullptr;
	uint64 ticks = 0;
	int64 lastStackTickNs = 0; ///< monotonic; the stack's last tick began
	uint64 inputEvents = 0;
	uint64 motionEvents = 0;
	bool running = false;
	bool inTick = false;
	bool deltaMode = false;
	bool focusCheckPending = false;
	/** The activation last told to the UI controller (toldController; the
	 * busy flag and the application's state set with it): compared with
	 * what is found, not with the controller's own flag, which stays as it
	 * was where no application takes the change. */
	bool toldActive = true;
	const void* toldController = nullptr;
	bool terminationPending = false;
	/** When the termination was first asked for (GLib's monotonic clock,
	 * µs; 0: none asked). */
	int64 terminationStarted = 0;
	int32 terminationLimitMs = kTerminationLimitMs;
	/** What held the termination at its last request. */
	enum TerminationHold
	{
		kHeldByNothing,
		kHeldByModal,  ///< a modal that did not end
		kHeldByWork,   ///< prepareTermination false
		kHeldByWindow  ///< a window refused the forced quit
	};
	TerminationHold terminationHeldBy = kHeldByNothing;
	/** Past the bound: tells what held the termination, closes every window
	 * as it is and ends the loop. */
	void endTerminationNow ();
	bool haveLastRoot = false;
	/** Escape (or Control+period) went down while a mouse button was held:
	 * GTK takes key presses off the X queue before a tracking loop asks, so
	 * the press is kept until one asker takes it or a button goes down. */
	bool cancelSeen = false;
	double deltaX = 0;
	double deltaY = 0;
	double lastRootX = 0;
	double lastRootY = 0;
	/** The pointer as the events handled so far tell it (screen
	 * coordinates, the framework's buttons and modifiers). */
	struct HandledPointer
	{
		bool known = false; ///< a pointer event was handled since the last hand-over
		Point where;
		uint16 buttons = 0;
		int32 modifiers = 0;
	};
	HandledPointer handledPointer;
	/** The pointer was warped since the last press handled: the window
	 * system's state holds until the next. */
	bool pointerWarped = false;
	/** Notes what a press, release, motion or key event tells of the
	 * pointer, before anyone hears it. */
	void notePointer (const GdkEvent* event);
	/** Whether the handled pointer answers (see getMousePosition); drops it
	 * when its held press was released elsewhere. */
	bool followsHandledPointer ();
	/** Whether input may still wait: events handed back, or any GDK holds
	 * or the window system sent. */
	bool inputWaits () const;

	void pushTickTimer ();
	void popTickTimer ();
	void flushDueWindows ();
	void filterEvent (GdkEvent* event);
	/** A pass for the next event handed back, unless one is due. */
	void scheduleHandBack ();
	/** Whether GDK delivers the event in hand from a frame clock's paint
	 * idle (its flush of the queued events, at the start of a frame). */
	static bool insideFrameFlush ();
	/** A main loop pass (MainLoop::pass) from a source of its own, once. */
	void schedulePass ();
	/** Dispatches up to count events handed back, oldest first. */
	void dispatchHandedBack (size_t count);
	void checkApplicationActive ();
	/** The told state becomes that of a controller not told before. */
	void followController (UController* controller);
	/** Tells the controller the application's activation: the busy flag
	 * off and active, or on and inactive. */
	void tellApplicationActive (UController* controller, bool active);
	static void eventFilter (GdkEvent* event, void* data);
	/** The idle call that opens the files waiting for the run; while a
	 * modal window runs it looks again after kPendingFilesRetryMs. */
	static int openPendingFiles (void*);
	static constexpr unsigned kPendingFilesRetryMs = 100;
};
