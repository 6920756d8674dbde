/*
 * Drives the user interface without a screen: one object holds a queue of scripted events, a timer
 * schedule and a virtual clock, and plays them off against each other. Time passes only when code
 * moves the clock, so a long wait does not block the thread. The run, modal, tracking and stepping
 * loops all go through wait, which jumps to the earliest due event or timer, fires timers itself,
 * and either hands a matching event to its caller or passes it to dispatch. dispatch brings the
 * mouse and key state up to date before it calls the controller, the mouse routing and the
 * observer.
 */
#include "platform/headless/headlesseventhandler.h"

#include "platform/headless/headlessplatform.h"

#include "core/systhread.h"
#include "ui/app/ucontroller.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <utility>

DEFINE_ABSTRACT_FCLASS (HeadlessEventHandler, &CmObject::metaClass, 1);

namespace
{

// The virtual clock in nanoseconds (it never goes back), and the offset of
// the tick count. Read by any thread.
std::atomic<int64> virtualClock{0};
std::atomic<uint32> tickOffset{0};

// Besides "wait forever", this value together with an empty filter marks the run loop's own wait,
// the one that returns when running goes false.
constexpr int64 kNoDeadline = INT64_MAX;
constexpr int64 kMs = 1000000;
// Integer division: 8333333 ns, about 8.3 ms of virtual time.
constexpr int64 kTrackingWaitNs = 1000000000 / 120;
constexpr int64 kModalWaitNs = 1000000000 / 60;

// The time source given to the schedule, so timers and events are measured on the same clock.
int64 virtualNanoseconds ()
{
	return virtualClock.load ();
}

bool isMouseMovement (const HeadlessEvent& e)
{
	return e.kind == HeadlessEvent::kMouseMove;
}

bool isMouseEvent (const HeadlessEvent& e)
{
	return e.kind == HeadlessEvent::kMouseMove || e.kind == HeadlessEvent::kMouseDown ||
	       e.kind == HeadlessEvent::kMouseUp;
}

// A tracking loop reads the held keys as they are now, as a native loop
// asks the system: a change of the modifier state is taken like a mouse
// event.
bool isTrackingEvent (const HeadlessEvent& e)
{
	return isMouseEvent (e) || e.kind == HeadlessEvent::kModifiers;
}

bool isKeyEvent (const HeadlessEvent& e)
{
	return e.kind == HeadlessEvent::kKeyDown || e.kind == HeadlessEvent::kKeyUp;
}

bool isCancelKey (const HeadlessEvent& e)
{
	// Escape, or Ctrl+period.
	return e.kind == HeadlessEvent::kKeyDown &&
	       (e.key.keysym == 0xFF1B || (e.key.keysym == u'.' && (e.key.state & kNativeControl) != 0));
}

} // namespace

//------------------------------------------------------------------------
// A timer of the loop's own (tick timers, tests): a function on the schedule.
struct HeadlessEventHandler::FunctionTimer : IRunLoopTimer
{
	int32 number;
	TimerCallback callback;
	// Set while the callback is on the stack; purgeRemovedTimers must not destroy the object
	// during that time.
	bool firing = false;
	// Already off the schedule and hidden from findTimer, but perhaps not yet destroyed.
	bool removed = false;

	void fire () override
	{
		firing = true;
		TimerCallback call = callback; // the timer may be removed while it runs
		call ();
		firing = false;
	}
};

//------------------------------------------------------------------------
HeadlessEventHandler& HeadlessEventHandler::instance ()
{
	static HeadlessEventHandler* handler = new HeadlessEventHandler; // lives as long as the process
	return *handler;
}

// The thread that first calls instance () is recorded as the main thread, which isMainThread
// compares against later.
HeadlessEventHandler::HeadlessEventHandler () : schedule (virtualNanoseconds), mainThread (SysThread::threadSelf ())
{
	RunLoop::setMain (&schedule);
	HeadlessPlatform::installFileDialog ();
	displays = {Rect (0, 0, 1920, 1080)};
	workAreas = {Rect (0, 0, 1920, 1080)};
}

HeadlessEventHandler::~HeadlessEventHandler () = default;

tresult HeadlessEventHandler::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformEventHandler::iid.equals (_iid))
	{
		*obj = static_cast<IPlatformEventHandler*> (this);
		return kResultOk;
	}
	if (IPlatformInfo::iid.equals (_iid))
	{
		*obj = static_cast<IPlatformInfo*> (this);
		return kResultOk;
	}
	if (IApplicationPresentation::iid.equals (_iid))
	{
		*obj = static_cast<IApplicationPresentation*> (this);
		return kResultOk;
	}
	if (IApplicationDockTrayHandler::iid.equals (_iid))
	{
		*obj = static_cast<IApplicationDockTrayHandler*> (this);
		return kResultOk;
	}
	if (IDeltaMouseTracing::iid.equals (_iid))
	{
		*obj = static_cast<IDeltaMouseTracing*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
// The loop
//------------------------------------------------------------------------
bool HeadlessEventHandler::startupPhase (int32 applicationKind)
{
	return !startupFails;
}

void HeadlessEventHandler::run ()
{
	// A nested call returns at once and leaves the outer loop and its counters alone.
	if (running)
		return;
	running = true;
	limitHit = false;
	ticksThisRun = 0;
	runs++;
	// The tick timer keeps the loop supplied with something due. With no timer and no event, wait
	// would return immediately and the loop below would spin without moving the clock.
	pushTickTimer ();
	while (running)
		wait (kNoDeadline, nullptr, nullptr, false, true);
	// The loop is over: no tick timer stays behind.
	while (!tickStack.empty ())
		popTickTimer ();
	purgeRemovedTimers ();
}

void HeadlessEventHandler::quit ()
{
	if (!running)
		return;
	quits++;
	// Takes the innermost tick timer, which may belong to a modal loop; runModalLoop therefore
	// looks for its own timer by number when it ends.
	if (!tickStack.empty ())
		popTickTimer ();
	running = false;
}

int32 HeadlessEventHandler::pushTickTimer ()
{
	// The number is returned so that a caller can later remove exactly this timer, even if others
	// were pushed on top of it.
	int32 number = addTimer (kTickPeriod, [this] { tick (); });
	tickStack.push_back (number);
	return number;
}

void HeadlessEventHandler::popTickTimer ()
{
	// The stack must not be empty here, since back () on an empty vector is undefined; callers
	// check first.
	removeTimer (tickStack.back ());
	tickStack.pop_back ();
}

void HeadlessEventHandler::tick ()
{
	// Ticks can nest: idle may open a modal loop whose own timer ticks again. Restoring the old
	// value keeps inTick true until the outermost tick is done.
	bool wasInTick = inTick;
	inTick = true;
	ticksFired++;
	if (UController* controller = UController::instance ())
		controller->idle (false);
	inTick = wasInTick;
	// Ticks count against the limit only while the run loop is on, so advance and runTicks outside
	// of run do not use it up.
	if (running && ++ticksThisRun >= runLimit)
	{
		// A loop nobody quits ends here, so a test fails instead of hanging.
		limitHit = true;
		running = false;
	}
}

void HeadlessEventHandler::setTrackingTimer (bool push)
{
	// Has an effect only from within a tick. The pop below needs two timers on the stack, so the
	// bottom one always stays.
	if (!inTick)
		return;
	if (push)
		pushTickTimer ();
	else if (tickStack.size () >= 2)
		popTickTimer ();
}

void HeadlessEventHandler::processTrackingEvents ()
{
	if (UController* controller = UController::instance ())
		controller->idle (true);
	// Wait for movement without taking it, then take one mouse event.
	HeadlessEvent event;
	// Timers fire during this wait, while button and key events stay queued. The next wait takes
	// the first mouse or modifier event, which may be a press queued ahead of the movement. With
	// no input at all the two waits together let about 16.7 ms pass.
	wait (nowNanoseconds () + kTrackingWaitNs, isMouseMovement, &event, true, false);
	if (wait (nowNanoseconds () + kTrackingWaitNs, isTrackingEvent, &event, false, false))
		dispatch (event);
}

// Returns false only when the watchdog ended the loop; an ordinary end and a quitting controller
// both give true.
bool HeadlessEventHandler::runModalLoop (const std::function<bool ()>& stillModal, const char* what)
{
	int32 timer = pushTickTimer ();
	// Virtual time, so the watchdog measures what the loop has waited, not how long the test
	// really takes.
	int64 deadline = nowNanoseconds () + int64 (modalWatchdogMs) * kMs;
	bool ended = true;
	modalDepth++;
	while (stillModal ())
	{
		UController* controller = UController::instance ();
		if (controller && controller->isQuitting ())
			break;
		if (nowNanoseconds () >= deadline)
		{
			ended = false;
			watchdogHits++;
			std::fprintf (stderr, "headless: the modal loop of window \"%s\" was never ended; the watchdog ended it after %d ms\n",
			              what ? what : "", modalWatchdogMs);
			break;
		}
		processModalEvents ();
	}
	modalDepth--;
	// Our own timer goes, wherever it is (a quit may have taken it already).
	auto it = std::find (tickStack.begin (), tickStack.end (), timer);
	if (it != tickStack.end ())
	{
		// Not popTickTimer: that would take whichever timer is innermost, which need not be this
		// one.
		removeTimer (timer);
		tickStack.erase (it);
	}
	return ended;
}

// Handles at most one event of any kind, or lets timers run for up to a sixtieth of a second, so
// that runModalLoop can check its conditions again soon.
void HeadlessEventHandler::processModalEvents ()
{
	HeadlessEvent event;
	if (wait (nowNanoseconds () + kModalWaitNs, [] (const HeadlessEvent&) { return true; }, &event, false, false))
		dispatch (event);
}

bool HeadlessEventHandler::waitForKeyUp (const UKeyCode& key)
{
	// The event that ends the wait with another key is only looked at: it
	// stays first in the queue and is dispatched as the press (or release)
	// it is once the wait has returned, so a key pressed while a wind key is
	// held still does what it does.
	HeadlessEvent event;
	auto firstKey = [this] {
		return std::find_if (events.begin (), events.end (), [] (const QueuedEvent& q) { return isKeyEvent (q.event); });
	};
	// Looks only while a key event is queued. A filtered wait without a deadline does not end on
	// quit, so with no key to come it would keep firing timers forever.
	while (firstKey () != events.end ())
	{
		if (!wait (kNoDeadline, isKeyEvent, &event, true, false))
			return false;
		UKeyCode received = HeadlessKeys::translateKeyEvent (event.key);
		if (!received.equals (key))
			return false;
		// Events of the awaited key bypass dispatch, so the modifier state is kept up here.
		// Repeated presses of that key are swallowed as well, until its release gives true.
		modifierState = event.key.state;
		events.erase (firstKey ());
		if (event.kind == HeadlessEvent::kKeyUp)
			return true;
	}
	return false;
}

bool HeadlessEventHandler::waitForDoubleClick ()
{
	HeadlessEvent event;
	// A movement ends the wait as a failure, as does running out of time. Presses of other buttons
	// stay in the queue.
	auto relevant = [] (const HeadlessEvent& e) {
		return e.kind == HeadlessEvent::kMouseMove || (e.kind == HeadlessEvent::kMouseDown && e.button == kLeftButton);
	};
	if (!wait (nowNanoseconds () + kDoubleClickInterval * kMs, relevant, &event, false, false))
		return false;
	// The event has left the queue, so it is dispatched whatever the answer is.
	dispatch (event);
	return event.kind == HeadlessEvent::kMouseDown && event.clickCount > 1;
}

bool HeadlessEventHandler::isUserCancelPending ()
{
	int64 now = nowNanoseconds ();
	// Looks only at events already due and takes none. An Escape posted with a delay of 50 ms is
	// not seen until the clock has moved on by 50 ms.
	return std::any_of (events.begin (), events.end (),
	                    [now] (const QueuedEvent& q) { return q.atNs <= now && isCancelKey (q.event); });
}

void HeadlessEventHandler::postKeyEvent ()
{
	// The key-up stands ahead of the key-down, as at the front of a native queue.
	HeadlessEvent down;
	down.kind = HeadlessEvent::kKeyDown;
	down.key.keysym = 0xFF1B;
	HeadlessEvent up = down;
	up.kind = HeadlessEvent::kKeyUp;
	int64 now = nowNanoseconds ();
	// Each insert goes to the very front, so the one made last, the key-up, ends up first. The
	// search in postEvent still works, as a later post has a time no earlier than this one.
	events.insert (events.begin (), QueuedEvent{now, down});
	events.insert (events.begin (), QueuedEvent{now, up});
}

bool HeadlessEventHandler::isMainThread ()
{
	return SysThread::threadEqual (SysThread::threadSelf (), mainThread);
}

char16 HeadlessEventHandler::getCharacterForKey (uint16 keyCode)
{
	// Only the low eight bits of the layout's character are kept.
	return HeadlessKeys::layoutCharacter (keyCode) & 0xFF;
}

bool HeadlessEventHandler::getMousePosition (Point& where)
{
	where = mousePosition;
	return true;
}

//------------------------------------------------------------------------
// Waiting, timers and events
//------------------------------------------------------------------------
bool HeadlessEventHandler::wait (int64 deadlineNs, const EventFilter& filter, HeadlessEvent* taken, bool peek,
                                 bool dispatchOthers)
{
	// Each pass handles one event or one round of due timers, then looks at everything afresh,
	// since callbacks may have changed the queue, the timers or the clock. True means that an
	// event passed the filter; false means that the deadline was reached, the run loop was quit,
	// or nothing was left to wait for.
	for (;;)
	{
		int64 now = nowNanoseconds ();

		// The earliest event that this wait may look at.
		int32 eventIndex = -1;
		// With a filter, events that fail it are skipped and stay queued, whatever dispatchOthers
		// says. Without a filter, the first event counts only if dispatchOthers is set.
		for (int32 i = 0; i < (int32)events.size (); i++)
			if ((filter && filter (events[i].event)) || (!filter && dispatchOthers))
			{
				eventIndex = i;
				break;
			}
		// An overdue event counts as due now, so the clock is not set back: an event for 5 ms,
		// found at 8 ms after a sleep, is handled at 8 ms.
		int64 eventDue = eventIndex >= 0 ? std::max (events[eventIndex].atNs, now) : kNoDeadline;
		int64 next = schedule.nextDue ();
		int64 timerDue = next >= 0 ? std::max (next, now) : kNoDeadline;

		// On a tie the event goes before the timer: with both due at 20 ms, the event is handled
		// first and the timer fires on the next pass.
		if (eventIndex >= 0 && eventDue <= timerDue && eventDue <= deadlineNs)
		{
			virtualClock.store (eventDue);
			HeadlessEvent event = events[eventIndex].event;
			if (filter && filter (event))
			{
				if (taken)
					*taken = event;
				if (!peek)
					events.erase (events.begin () + eventIndex);
				return true;
			}
			// Removed before it is dispatched, because a handler may start a wait of its own and
			// would otherwise meet the same event again.
			events.erase (events.begin () + eventIndex);
			dispatch (event);
			// Only the run loop's wait reacts to running. The waits of advance and runTicks have a
			// deadline and work while no loop runs.
			if (!running && !filter && deadlineNs == kNoDeadline)
				return false; // the run loop was quit
			continue;
		}
		if (next >= 0 && timerDue <= deadlineNs)
		{
			// The clock moves first, since the schedule reads it to decide which timers are due.
			virtualClock.store (timerDue);
			schedule.fireDue ();
			purgeRemovedTimers ();
			if (!running && !filter && deadlineNs == kNoDeadline)
				return false; // the run loop was quit
			continue;
		}
		// Nothing more is due in time, so the clock jumps to the deadline. A callback that slept
		// may have passed it already, and then the later time is kept.
		if (deadlineNs != kNoDeadline)
			virtualClock.store (std::max (deadlineNs, nowNanoseconds ()));
		return false;
	}
}

void HeadlessEventHandler::dispatch (const HeadlessEvent& event)
{
	// Must come before the switch, which overwrites mousePosition. From (10, 10), moves to (13,
	// 10) and (15, 12) add up to a delta of (5, 2).
	if (deltaMode && isMouseEvent (event))
	{
		deltaX += event.where.x - mousePosition.x;
		deltaY += event.where.y - mousePosition.y;
	}
	// The routing gets the buttons as they were before this event, next to the new state in
	// mouseButtons.
	const uint16 buttonsBefore = mouseButtons;
	switch (event.kind)
	{
		case HeadlessEvent::kMouseMove:
			mousePosition = event.where;
			// While lagRelease is set, a movement to exactly lagReleaseAt clears all held buttons
			// without any mouse-up event, and does so once.
			if (lagRelease && event.where == lagReleaseAt)
			{
				lagRelease = false;
				mouseButtons = 0;
			}
			break;
		case HeadlessEvent::kMouseDown:
			mousePosition = event.where;
			mouseButtons |= event.button;
			break;
		case HeadlessEvent::kMouseUp:
			mousePosition = event.where;
			mouseButtons &= ~event.button;
			break;
		case HeadlessEvent::kModifiers: modifierState = event.key.state; break;
		case HeadlessEvent::kWheel:
			mousePosition = event.where;
			// Wheel events are routed here and do not count as mouse events below, so they add
			// nothing to the delta.
			routeWheelEvent (event);
			break;
		case HeadlessEvent::kKeyDown:
		case HeadlessEvent::kKeyUp: {
			modifierState = event.key.state;
			UKeyCode key = HeadlessKeys::translateKeyEvent (event.key);
			if (UController* controller = UController::instance ())
			{
				if (event.kind == HeadlessEvent::kKeyDown)
					controller->dispatchKeyDown (key);
				else
					controller->dispatchKeyUp (key);
			}
			break;
		}
	}
	// Only after the switch, so that the code called here finds the new position and buttons.
	if (isMouseEvent (event))
		routeMouseEvent (event, buttonsBefore);
	// Called last, after the handlers, and for each kind of event, including keys that found no
	// controller.
	if (eventObserver)
		eventObserver (event);
}

// A removed timer is not found, even while its callback is still running.
HeadlessEventHandler::FunctionTimer* HeadlessEventHandler::findTimer (int32 number) const
{
	for (auto& timer : timers)
		if (timer->number == number && !timer->removed)
			return timer.get ();
	return nullptr;
}

int32 HeadlessEventHandler::addTimer (int32 periodMs, TimerCallback callback)
{
	auto timer = std::make_unique<FunctionTimer> ();
	timer->number = nextTimerNumber++;
	timer->callback = std::move (callback);
	// Clamped before the cast: a period of 0 or -5 becomes 1, where -5 cast directly would become
	// 4294967291.
	schedule.addTimer (timer.get (), (uint32)std::max (periodMs, 1));
	int32 number = timer->number;
	// The schedule keeps the raw pointer. It stays valid when the vector grows, as only the owning
	// pointers move, not the timers.
	timers.push_back (std::move (timer));
	return number;
}

// May be called from the timer's own callback: the timer leaves the schedule now, but the object
// lives until a purge after the callback has returned. An unknown number removes nothing.
void HeadlessEventHandler::removeTimer (int32 number)
{
	if (FunctionTimer* timer = findTimer (number))
	{
		schedule.removeTimer (timer);
		timer->removed = true;
	}
	purgeRemovedTimers ();
}

void HeadlessEventHandler::purgeRemovedTimers ()
{
	// A removed timer whose callback still runs goes once it has returned.
	timers.erase (std::remove_if (timers.begin (), timers.end (),
	                              [] (const std::unique_ptr<FunctionTimer>& t) { return t->removed && !t->firing; }),
	              timers.end ());
}

tresult HeadlessEventHandler::setDockHandler (FUnknown* handler)
{
	if (handler == dockHandler)
		return kResultOk;
	// The new reference is taken before the old one is given up, and the member is already
	// switched when release runs. Null just drops the current handler.
	if (handler)
		handler->addRef ();
	if (FUnknown* old = std::exchange (dockHandler, handler))
		old->release ();
	return kResultOk;
}

tresult HeadlessEventHandler::setDeltaMouseMode (bool on)
{
	// Setting the mode it already has keeps the movement collected so far.
	if (on == deltaMode)
		return kResultFalse;
	deltaX = deltaY = 0;
	deltaMode = on;
	return kResultOk;
}

tresult HeadlessEventHandler::fetchMouseDelta (double& dx, double& dy)
{
	if (!deltaMode)
		return kResultFalse;
	// Reading empties the sums, so each movement is reported once. With the mode off, dx and dy
	// are left untouched.
	dx = std::exchange (deltaX, 0.0);
	dy = std::exchange (deltaY, 0.0);
	return kResultOk;
}

//------------------------------------------------------------------------
// The virtual clock
//------------------------------------------------------------------------
int64 HeadlessEventHandler::nowNanoseconds ()
{
	return virtualClock.load ();
}

uint32 HeadlessEventHandler::milliseconds ()
{
	// Unsigned arithmetic, so the count wraps around at 2^32 ms.
	return (uint32)(virtualClock.load () / kMs) + tickOffset.load ();
}

void HeadlessEventHandler::setClock (uint32 ms)
{
	// Shifts only the tick count, not the clock, so due times do not change. With the clock at
	// 4000 ms, setClock (1000) stores -3000 modulo 2^32, and at 4500 ms milliseconds () gives
	// 1500.
	tickOffset.store (ms - (uint32)(virtualClock.load () / kMs));
}

void HeadlessEventHandler::advance (int32 ms)
{
	// Outside of any loop a temporary tick timer is pushed, so that idle is called as it would be
	// in a running loop.
	bool standIn = tickStack.empty ();
	if (standIn)
		pushTickTimer ();
	// A negative time counts as 0, which still handles everything due at this moment.
	wait (nowNanoseconds () + std::max (ms, 0) * kMs, nullptr, nullptr, false, true);
	if (standIn && !tickStack.empty ())
		popTickTimer ();
}

void HeadlessEventHandler::runTicks (int32 n)
{
	bool standIn = tickStack.empty ();
	if (standIn)
		pushTickTimer ();
	for (int32 i = 0; i < n && !tickStack.empty (); i++)
	{
		// Up to the innermost tick timer's next firing, which ends the step.
		int32 innermost = tickStack.back ();
		int64 before = ticksFired;
		FunctionTimer* timer = findTimer (innermost);
		if (!timer || timer->firing)
			break; // asked from inside that very tick: it cannot fire again now
		// Stops as well when a callback has removed this timer, since the step was waiting for it.
		while (ticksFired == before && findTimer (innermost))
			wait (nowNanoseconds () + kTickPeriod * kMs, nullptr, nullptr, false, true);
	}
	if (standIn && !tickStack.empty ())
		popTickTimer ();
}

void HeadlessEventHandler::sleep (int32 ms)
{
	// Moves the clock without firing timers or dispatching events. Whatever falls due meanwhile is
	// handled by the next wait as overdue.
	if (ms > 0)
		virtualClock.fetch_add (ms * kMs);
}

//------------------------------------------------------------------------
// Scripted input and platform facts
//------------------------------------------------------------------------
void HeadlessEventHandler::postEvent (const HeadlessEvent& event, int32 delayMs)
{
	int64 at = nowNanoseconds () + std::max (delayMs, 0) * kMs;
	// Goes behind events of the same time, so equal times keep their posting order: delays of 10,
	// 0 and 10 ms are played as the second, the first and the third.
	auto position = std::upper_bound (events.begin (), events.end (), at,
	                                  [] (int64 time, const QueuedEvent& q) { return time < q.atNs; });
	events.insert (position, QueuedEvent{at, event});
}

void HeadlessEventHandler::postKey (const HeadlessKeyEvent& key, bool down, int32 delayMs)
{
	HeadlessEvent event;
	event.kind = down ? HeadlessEvent::kKeyDown : HeadlessEvent::kKeyUp;
	event.key = key;
	postEvent (event, delayMs);
}

bool HeadlessEventHandler::getDisplayRect (int32 n, bool workArea, Rect& rect)
{
	if (n < 0 || n >= (int32)displays.size ())
		return false;
	// The index is checked against displays only; setDisplays keeps both lists the same length.
	rect = workArea ? workAreas[n] : displays[n];
	return true;
}

bool HeadlessEventHandler::getDisplaysBounds (Rect& rect)
{
	if (displays.empty ())
		return false;
	// Starts from the first display, not from an empty rectangle, so the origin is not drawn in
	// needlessly. Displays reaching from 0 to 1920 and from -1280 to 0 across give -1280 to 1920.
	rect = displays[0];
	for (const Rect& display : displays)
	{
		rect.left = std::min (rect.left, display.left);
		rect.top = std::min (rect.top, display.top);
		rect.right = std::max (rect.right, display.right);
		rect.bottom = std::max (rect.bottom, display.bottom);
	}
	return true;
}

bool HeadlessEventHandler::getMainWorkArea (Rect& rect)
{
	return getDisplayRect (0, true, rect);
}

void HeadlessEventHandler::setDisplays (std::vector<Rect> fullRects, std::vector<Rect> workRects)
{
	displays = std::move (fullRects);
	workAreas = std::move (workRects);
	// Displays without a given work area get a default Rect, and surplus work areas are dropped.
	workAreas.resize (displays.size ());
}

void HeadlessEventHandler::setPreferredLocalizations (std::vector<std::u16string> list, bool bundle)
{
	localizations = std::move (list);
	hasBundle = bundle;
}

const char16* const* HeadlessEventHandler::getPreferredLocalizations (int32& count)
{
	// Rebuilt on each call. The pointers refer to the strings in localizations, so they are good
	// only until the list is replaced or reset, and the array only until the next call.
	localizationTexts.clear ();
	for (const std::u16string& text : localizations)
		localizationTexts.push_back (text.c_str ());
	count = (int32)localizationTexts.size ();
	// Without a bundle the result is null although count is set. A bundle with an empty list gives
	// a valid array instead, so callers can tell the two apart.
	if (!hasBundle)
		return nullptr;
	static const char16* const kNone[] = {nullptr};
	return localizationTexts.empty () ? kNone : localizationTexts.data ();
}

void HeadlessEventHandler::setMeasurementSystemName (const char16* name)
{
	// Remembers whether a name was given at all, so that the getter can return null again.
	hasMeasurementSystem = name != nullptr;
	measurementSystem = name ? name : u"";
}

const char16* HeadlessEventHandler::getMeasurementSystemName () const
{
	return hasMeasurementSystem ? measurementSystem.c_str () : nullptr;
}

// The virtual clock and the tick offset are not touched, so time runs on from where it stood.
void HeadlessEventHandler::reset ()
{
	releaseMouseGrab ();
	runs = 0;
	pointerMoves.clear ();
	quits = 0;
	// The schedule holds raw pointers, so each timer must leave it before the list destroys them.
	for (auto& timer : timers)
		schedule.removeTimer (timer.get ());
	timers.clear ();
	tickStack.clear ();
	events.clear ();
	running = false;
	inTick = false;
	limitHit = false;
	startupFails = false;
	runLimit = kDefaultRunLimit;
	modalWatchdogMs = kDefaultModalWatchdogMs;
	watchdogHits = 0;
	mousePosition = Point ();
	mouseButtons = 0;
	modifierState = 0;
	eventObserver = nullptr;
	displays = {Rect (0, 0, 1920, 1080)};
	workAreas = {Rect (0, 0, 1920, 1080)};
	localizations.clear ();
	hasBundle = false;
	hasMeasurementSystem = false;
	// Goes through the setter so that the held reference is released.
	setDockHandler (nullptr);
	deltaMode = false;
	deltaX = deltaY = 0;
	HeadlessKeys::resetLayout ();
}

//------------------------------------------------------------------------
// The platform's answers to the seams of the user interface
//------------------------------------------------------------------------
namespace HeadlessPlatform {

IPlatformEventHandler* getPlatformEventHandler ()
{
	return &HeadlessEventHandler::instance ();
}

IPlatformInfo* getPlatformInfo ()
{
	return &HeadlessEventHandler::instance ();
}

uint32 milliseconds ()
{
	// Reads only the clock values, so it works without creating the handler.
	return HeadlessEventHandler::milliseconds ();
}

void sleep (int32 ms)
{
	HeadlessEventHandler::instance ().sleep (ms);
}

const char16* const* preferredLocalizations (int32& count)
{
	return HeadlessEventHandler::instance ().getPreferredLocalizations (count);
}

const char16* measurementSystemName ()
{
	return HeadlessEventHandler::instance ().getMeasurementSystemName ();
}

} // namespace HeadlessPlatform
