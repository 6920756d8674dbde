// The headless platform: the real main loop of the user interface on a
// virtual clock, for unit tests and runs without a display.
//
// The loop keeps a stack of repeating 16 ms tick timers (the bottom one
// pushed by run, nested tracking and modal loops push their own while inside
// a tick). All timers, the platform timers of the foundation included, live
// in one TimerSchedule on the virtual clock, which this platform installs as
// the main run loop (core/runloop.h): there is no second loop. Waiting moves
// the virtual clock on to the next due timer or scripted event; nothing
// sleeps for real. A timer whose callback runs does not fire again until it
// returns. Mouse position, buttons, modifiers and keys are scripted: tests
// set the state or queue events at virtual times, and runTicks (n) and
// advance (ms) drive the loop without entering run.
//
// Main thread only, except the clock, which any thread may read.
#pragma once

#include "core/runloop.h"
#include "core/systhread.h"
#include "objects/cmobject.h"
#include "platform/headless/headlesskeys.h"
#include "ui/platform/iplatformeventhandler.h"

#include <functional>
#include <memory>
#include <vector>

class IDataSource;

/** A scripted input event. */
struct HeadlessEvent
{
	enum Kind : int32
	{
		kMouseMove,
		kMouseDown,
		kMouseUp,
		kKeyDown,
		kKeyUp,
		kModifiers, ///< the native modifier state changes (state)
		kWheel,     ///< wheel or trackpad scrolling at where (wheelX, wheelY)
	};

	Kind kind = kMouseMove;
	Point where;          ///< screen position of mouse events
	uint16 button = kLeftButton;
	int32 clickCount = 1;
	HeadlessKeyEvent key; ///< key events; state also for kModifiers
	float wheelX = 0;     ///< wheel distances as the device reports them
	float wheelY = 0;
	bool inverted = false; ///< the device scrolls inverted ("natural")
};

class HeadlessEventHandler : public CmObject,
                             public IPlatformEventHandler,
                             public IApplicationPresentation,
                             public IApplicationDockTrayHandler,
                             public IDeltaMouseTracing,
                             public IPlatformInfo
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessEventHandler, CmObject)

	/** The process-wide handler (getPlatformEventHandler answers it). */
	static HeadlessEventHandler& instance ();

	static constexpr int32 kTickPeriod = 16;         ///< ms
	static constexpr int32 kDoubleClickInterval = 500; ///< ms
	static constexpr int32 kDefaultRunLimit = 100000;  ///< ticks

	//--- FUnknown: answers its interfaces. The
	// handler lives as long as the process: counting does nothing.
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return 1; }
	uint32 release () override { return 1; }

	//--- IPlatformEventHandler
	bool startupPhase (int32 applicationKind) override;
	bool stopTimers (bool startupFailed) override { return true; }
	void prepareRun (FUnknown* application) override {}
	/** Runs until quit, or until the run limit of ticks has passed (then
	 * hitRunLimit answers true). */
	void run () override;
	/** Ends the loop and nothing else: the innermost tick timer goes and run
	 * returns; nothing before run or when already ended. */
	void quit () override;
	void processTrackingEvents () override;
	void processModalEvents () override;
	bool hasPendingEvents () override { return false; }
	/** Takes queued key events; false at once when none is queued. */
	bool waitForKeyUp (const UKeyCode& key) override;
	bool waitForDoubleClick () override;
	char16 getCharacterForKey (uint16 keyCode) override;
	bool getMousePosition (Point& where) override;
	/** Moves the pointer (and records the move for tests). */
	void setMousePosition (const Point& where) override
	{
		mousePosition = where;
		pointerMoves.push_back (where);
	}
	/** Every pointer move the program made, in order. */
	const std::vector<Point>& getPointerMoves () const { return pointerMoves; }
	uint16 getMouseButtons () override { return mouseButtons; }
	int32 getModifiers () override { return HeadlessKeys::translateModifierFlags (modifierState); }
	bool isUserCancelPending () override;
	bool supportsEvents (int32 option) override { return true; }
	/** Queues the cancel key (Escape down and up) at the front. */
	void postKeyEvent () override;
	void setTrackingTimer (bool push) override;
	bool isMainThread () override;

	//--- IApplicationPresentation: there are no presentation options.
	uint32 getPresentationOptions () override { return 0; }
	void setPresentationOptions (uint32 options) override {}

	//--- IApplicationDockTrayHandler: there is no dock.
	tresult setDockIcon (FUnknown* bitmap) override { return bitmap ? kResultFalse : kResultOk; }
	tresult getDockIconSize (Point& size) override { return kResultFalse; }
	tresult setDockHandler (FUnknown* handler) override;

	//--- IDeltaMouseTracing: sums the movement of scripted mouse events.
	tresult setDeltaMouseMode (bool on) override;
	tresult fetchMouseDelta (double& dx, double& dy) override;

	//--- IPlatformInfo: scripted displays (one of 1920 x 1080 by default).
	int32 countDisplays () override { return (int32)displays.size (); }
	int32 getMainDisplay () override { return 0; }
	bool getDisplayRect (int32 n, bool workArea, Rect& rect) override;
	bool getDisplaysBounds (Rect& rect) override;
	bool getMainWorkArea (Rect& rect) override;

	//--- The virtual clock
	/** Nanoseconds since the clock's origin; it never goes back. Any thread. */
	static int64 nowNanoseconds ();
	/** The tick count: the clock's milliseconds plus an offset. Any thread. */
	static uint32 milliseconds ();
	/** Makes the tick count read the value (for wrap tests) by moving its
	 * offset; the clock itself and the timers are left alone. */
	void setClock (uint32 milliseconds);
	/** Moves the clock on by ms, firing due timers and dispatching due events
	 * on the way. Without tick timers the bottom timer is stood in for. */
	void advance (int32 ms);
	/** Fires n ticks of the innermost tick timer (of a stand-in bottom timer
	 * when none runs), moving the clock on to each. */
	void runTicks (int32 n);
	/** Sleeping: the clock moves on, nothing fires (the main thread blocks). */
	void sleep (int32 ms);

	//--- Timers
	using TimerCallback = std::function<void ()>;
	/** A repeating timer on the loop, first due one period from now; answers
	 * its number (never 0). */
	int32 addTimer (int32 periodMs, TimerCallback callback);
	/** Removes it; a running callback finishes first. */
	void removeTimer (int32 timer);
	/** The schedule of every timer (installed as the main run loop). */
	TimerSchedule& getSchedule () { return schedule; }
	int32 countTickTimers () const { return (int32)tickStack.size (); }
	bool isInTick () const { return inTick; }
	bool isRunning () const { return running; }

	//--- Scripted input
	/** Queues an event delayMs after now (events at the same time keep their
	 * order). */
	void postEvent (const HeadlessEvent& event, int32 delayMs = 0);
	void postKey (const HeadlessKeyEvent& key, bool down, int32 delayMs = 0);
	void setMouseButtons (uint16 buttons) { mouseButtons = buttons; }
	/** A toolkit that lags at a release: once a motion to the point (screen)
	 * is dispatched, the pointer's state reads every button up while the
	 * motion after it and the release still wait in the queue. Once. */
	void lagReleaseAfterMotionTo (const Point& where)
	{
		lagReleaseAt = where;
		lagRelease = true;
	}
	void setModifierState (uint32 state) { modifierState = state; }
	uint32 getModifierState () const { return modifierState; }
	int32 countQueuedEvents () const { return (int32)events.size (); }
	/** Told of every dispatched event, after the windows heard it. Mouse
	 * events go to the windows: to the one that captures the mouse, else
	 * the one that got the press while buttons are held (until it hides,
	 * as the window system breaks the grab of a hidden window), else the
	 * front-most open window under the point; leaving every window gives
	 * the desktop's mouse window its leave. A left click with the Control
	 * modifier is reported as the right button. */
	void setEventObserver (std::function<void (const HeadlessEvent&)> observer) { eventObserver = std::move (observer); }

	/** The system drag loop of a drag the program started (in process,
	 * HeadlessServices::setDragsRunInProcess): takes the queued mouse moves,
	 * modifier changes and the release in turn, entering and leaving the
	 * windows under the pointer, and drops at the release; answers the drop
	 * result. The release ends the press. */
	int32 runDrag (IDataSource* data);

	//--- Scripted platform facts
	void setDisplays (std::vector<Rect> fullRects, std::vector<Rect> workRects);
	/** The preferred localizations; none (the default) means no application
	 * bundle. */
	void setPreferredLocalizations (std::vector<std::u16string> localizations, bool hasBundle);
	const char16* const* getPreferredLocalizations (int32& count);
	void setMeasurementSystemName (const char16* name);
	const char16* getMeasurementSystemName () const;
	/** Makes startupPhase answer false (a failed platform set-up). */
	void setStartupFails (bool fails) { startupFails = fails; }

	//--- Modal loops of platform windows
	static constexpr int32 kDefaultModalWatchdogMs = 60000;
	/** A blocking modal loop on the same main loop: a tick timer of its own
	 * (so the idle step runs inside a tick and outside one alike), then
	 * modal steps while stillModal answers true and the controller does not
	 * quit. A loop nobody ends is ended by the watchdog after that much
	 * virtual time: it names the window on stderr and counts a hit, so the
	 * test fails (uitest::HeadlessScope reports hits) instead of hanging.
	 * False when the watchdog ended it. */
	bool runModalLoop (const std::function<bool ()>& stillModal, const char* what);
	void setModalWatchdog (int32 ms) { modalWatchdogMs = ms; }
	int32 countModalWatchdogHits () const { return watchdogHits; }
	/** Blocking modal loops running now (nested ones counted). */
	int32 getModalDepth () const { return modalDepth; }

	//--- Run control
	void setRunLimit (int32 ticks) { runLimit = ticks; }
	bool hitRunLimit () const { return limitHit; }
	int32 countRuns () const { return runs; }
	int32 countQuits () const { return quits; }
	/** Back to the state of first use (clock kept): no timers, events, input
	 * or scripted facts. Tests call it when they end. */
	void reset ();

	~HeadlessEventHandler () override;

private:
	HeadlessEventHandler ();

	struct FunctionTimer;
	struct QueuedEvent
	{
		int64 atNs;
		HeadlessEvent event;
	};
	using EventFilter = std::function<bool (const HeadlessEvent&)>;

	TimerSchedule schedule;
	std::vector<std::unique_ptr<FunctionTimer>> timers;
	std::vector<int32> tickStack; // timer numbers, innermost last
	std::vector<QueuedEvent> events;
	int32 nextTimerNumber = 1;
	bool running = false;
	bool inTick = false;
	bool limitHit = false;
	bool startupFails = false;
	int32 runLimit = kDefaultRunLimit;
	int32 modalWatchdogMs = kDefaultModalWatchdogMs;
	int32 watchdogHits = 0;
	int32 modalDepth = 0;
	int32 ticksThisRun = 0;
	int64 ticksFired = 0;
	int32 runs = 0;
	int32 quits = 0;
	Point mousePosition;
	std::vector<Point> pointerMoves;
	uint16 mouseButtons = 0;
	Point lagReleaseAt;
	bool lagRelease = false;
	uint32 modifierState = 0;
	std::function<void (const HeadlessEvent&)> eventObserver;
	std::vector<Rect> displays;
	std::vector<Rect> workAreas;
	std::vector<std::u16string> localizations;
	std::vector<const char16*> localizationTexts;
	bool hasBundle = false;
	std::u16string measurementSystem;
	bool hasMeasurementSystem = false;
	SysThread::Handle mainThread;
	FUnknown* dockHandler = nullptr;
	bool deltaMode = false;
	double deltaX = 0;
	double deltaY = 0;

	FunctionTimer* findTimer (int32 number) const;
	int32 pushTickTimer ();
	void popTickTimer ();
	void tick ();
	/** Waits until deadline (or without limit for UINT64_MAX): fires due
	 * timers and dispatches due events; an event that the filter accepts
	 * ends the wait and is handed out (taken from the queue unless peek).
	 * Answers whether an event was handed out. */
	bool wait (int64 deadlineNs, const EventFilter& filter, HeadlessEvent* taken, bool peek, bool dispatchOthers);
	void dispatch (const HeadlessEvent& event);
	/** Hands a mouse event to the window that captures the mouse, holds the
	 * press, or lies under the point (headlessmouse.cpp). */
	void routeMouseEvent (const HeadlessEvent& event, uint16 buttonsBefore);
	/** Hands a wheel event to the desktop's wheel routing with the window
	 * under the point (the capturing window while there is one); the
	 * horizontal distance is negated, as the desktop platform does. */
	void routeWheelEvent (const HeadlessEvent& event);
	/** Drops the window that holds the press. */
	static void releaseMouseGrab ();
	void purgeRemovedTimers ();
};
