// The seam between the user interface and the platform it runs on: the
// platform event handler (run loop, tick timers, tracking and modal steps,
// mouse, keys and modifiers), the platform information (displays), the
// platform clock and the platform locale.
//
// The platform is chosen by linking: a binary that links the ui library also
// links exactly one platform library, which defines the functions declared
// here. Test binaries link the headless platform (platform/headless/); the
// program will link the desktop platform. Nothing reads an environment
// variable to choose.
#pragma once

#include "core/funknown.h"
#include "core/rect.h"

struct UKeyCode;

/** The one object through which the UI controller drives the platform. Main
 * thread only. Operations keep this order. */
class IPlatformEventHandler : public FUnknown
{
public:
	/** Told the application kind once by the UI controller's constructor;
	 * false makes the controller quit at once. */
	virtual bool startupPhase (int32 applicationKind) = 0;
	/** Stops the platform's start-up timers (not the tick timers). */
	virtual bool stopTimers (bool startupFailed) = 0;
	/** Given the application before the run loop starts. */
	virtual void prepareRun (FUnknown* application) = 0;
	/** The run loop: pushes the bottom 16 ms tick timer and returns when the
	 * loop ends (after quit). */
	virtual void run () = 0;
	/** Ends the run loop; nothing before run or when already ended. */
	virtual void quit () = 0;
	/** One step of a mouse-tracking loop: the idle step (from tracking), then
	 * a wait of at most twice 1/120 s for mouse movement. */
	virtual void processTrackingEvents () = 0;
	/** One step of a modal loop: waits at most 1/60 s for one event and
	 * dispatches it. The ticks run the idle step. */
	virtual void processModalEvents () = 0;
	/** Whether platform events wait to be processed by a main-loop pass. */
	virtual bool hasPendingEvents () = 0;
	/** Waits in tracking mode for key events: true when the key is released,
	 * false as soon as another key's event arrives; repeats are passed over. */
	virtual bool waitForKeyUp (const UKeyCode& key) = 0;
	/** Whether a second click follows within the double-click interval. */
	virtual bool waitForDoubleClick () = 0;
	/** The character the current keyboard layout gives the key code (low 8
	 * bits), 0 when unknown. */
	virtual char16 getCharacterForKey (uint16 keyCode) = 0;
	/** The mouse position in screen coordinates (origin top left). */
	virtual bool getMousePosition (Point& where) = 0;
	virtual void setMousePosition (const Point& where) = 0;
	/** Pressed buttons: 1 left, 2 middle, 4 right. */
	virtual uint16 getMouseButtons () = 0;
	/** Modifier bits: 1 Shift, 2 Option, 4 Command, 8 Control. */
	virtual int32 getModifiers () = 0;
	/** Whether the user pressed the cancel key combination. */
	virtual bool isUserCancelPending () = 0;
	/** Accepted and ignored. */
	virtual bool supportsEvents (int32 option) = 0;
	/** Posts the cancel key (ends a tracked popup menu). */
	virtual void postKeyEvent () = 0;
	/** Inside a tick only: pushes (true) or pops (false) a 16 ms tick timer
	 * for a nested loop; the bottom timer is never popped. */
	virtual void setTrackingTimer (bool push) = 0;
	virtual bool isMainThread () = 0;
	/** A busy message is up (its modal session keeps every other window
	 * from input): the key events of its passes are kept instead of
	 * dropped, for the window that has the keys now. A platform without
	 * such a session keeps nothing. */
	virtual void holdKeys () {}
	/** The busy message went: the keys kept since holdKeys go to that
	 * window in their order (Record pressed at once after Stop, while the
	 * stop's takes closed, records then); none when it is gone. */
	virtual void releaseHeldKeys () {}

	static constexpr FUID iid{0x15FBA2D8, 0x344A428D, 0xA23496C6, 0xFF48C19E};

protected:
	~IPlatformEventHandler () = default;
};

/** The application's presentation options (bits of the platform: 1 hide the
 * dock automatically, 4 hide the menu bar automatically). Main thread. */
class IApplicationPresentation : public FUnknown
{
public:
	/** 0 when the platform knows no presentation options. */
	virtual uint32 getPresentationOptions () = 0;
	virtual void setPresentationOptions (uint32 options) = 0;

	static constexpr FUID iid{0x1DAA0567, 0x0CEE4D30, 0xB561FDC6, 0x42A9305A};

protected:
	~IApplicationPresentation () = default;
};

/** The application's dock or tray icon. Results: 0 success, 1 no. */
class IApplicationDockTrayHandler : public FUnknown
{
public:
	/** A bitmap (null: the default icon). */
	virtual tresult setDockIcon (FUnknown* bitmap) = 0;
	virtual tresult getDockIconSize (Point& size) = 0;
	/** Replaces the object that supplies the dock menu (counted). */
	virtual tresult setDockHandler (FUnknown* handler) = 0;

	static constexpr FUID iid{0x5E8A41C2, 0x93D74F06, 0xA1B8C3E5, 0x27F0D94B};

protected:
	~IApplicationDockTrayHandler () = default;
};

/** Relative mouse tracking: movement is summed while delta mode is on. */
class IDeltaMouseTracing : public FUnknown
{
public:
	/** 0, or 1 when the mode already is so. */
	virtual tresult setDeltaMouseMode (bool on) = 0;
	/** 1 outside delta mode; else hands out the sums, clears them and
	 * answers 0. */
	virtual tresult fetchMouseDelta (double& dx, double& dy) = 0;

	static constexpr FUID iid{0x3FB40DD7, 0x543649BE, 0xB5FB8A44, 0x0C9AD7B6};

protected:
	~IDeltaMouseTracing () = default;
};

/** Displays as the platform reports them. Main thread. */
class IPlatformInfo : public FUnknown
{
public:
	virtual int32 countDisplays () = 0;
	virtual int32 getMainDisplay () = 0;
	/** The full rectangle of display n, or its work area; false for an
	 * invalid n. */
	virtual bool getDisplayRect (int32 n, bool workArea, Rect& rect) = 0;
	/** The rectangle enclosing all active displays. */
	virtual bool getDisplaysBounds (Rect& rect) = 0;
	/** The main screen's work area; false when there is no screen. */
	virtual bool getMainWorkArea (Rect& rect) = 0;

	static constexpr FUID iid{0x62500DD3, 0x6F164BFA, 0xA4360878, 0xBED83119};

protected:
	~IPlatformInfo () = default;
};

/** The process-wide platform event handler, made on first use; no reference
 * added. Defined by the linked platform. */
IPlatformEventHandler* getPlatformEventHandler ();

/** The platform information object, or null. No reference added. */
IPlatformInfo* getPlatformInfo ();

namespace PlatformClock {

/** Milliseconds of the platform's monotonic clock, as 32 bits that wrap
 * after 49.7 days: compare tick counts by difference. Any thread. */
uint32 milliseconds ();

/** Blocks the main thread for ms milliseconds (the headless platform only
 * moves its virtual clock on). Main thread. */
void sleep (int32 ms);

} // namespace PlatformClock

namespace PlatformLocale {

/** The user's preferred localizations among the application's, most
 * preferred first, as UTF-16 texts; count is set to their number. Null when
 * the platform has no application bundle (the language is then English). */
const char16* const* preferredLocalizations (int32& count);

/** The name of the user's measurement system ("U.S.", "Metric"), or null
 * when no locale is available. */
const char16* measurementSystemName ();

} // namespace PlatformLocale
