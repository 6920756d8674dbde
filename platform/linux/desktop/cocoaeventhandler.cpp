#include "platform/linux/desktop/cocoaeventhandler.h"

#include "platform/linux/desktop/desktopmenu.h"

#include "core/iptr.h"
#include "core/mainloop.h"
#include "core/systhread.h"
#include "objects/cmarray.h"
#include "platform/headless/headlesskeys.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/desktopkeys.h"
#include "platform/linux/desktop/desktopplatform.h"
#include "platform/linux/desktop/desktopservices.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "platform/linux/desktop/glibrunloop.h"
#include "core/fstring.h"
#include "storage/fnpath.h"
#include "ui/app/uapplication.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/upresstime.h"
#include "ui/desktop/udesktop.h"
#include "ui/dnd/idatasource.h"
#include "ui/graphics/ubitmap.h"
#include "ui/platform/iplatformservices.h"
#include "platform/graphics/igraphics.h"

#include <cstring>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>

#include <memory>
#include <utility>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <cmath>

DEFINE_ABSTRACT_FCLASS (CocoaEventHandler, &CmObject::metaClass, 1);

namespace
{

SysThread::Handle mainThread;

int64 nowNs ()
{
	return SysThread::monotonicNanoseconds ();
}

bool isInputEvent (GdkEventType type)
{
	switch (type)
	{
		case GDK_MOTION_NOTIFY:
		case GDK_BUTTON_PRESS:
		case GDK_BUTTON_RELEASE:
		case GDK_KEY_PRESS:
		case GDK_KEY_RELEASE:
		case GDK_SCROLL:
		case GDK_ENTER_NOTIFY:
		case GDK_LEAVE_NOTIFY: return true;
		default: return false;
	}
}

/** The pointer's state in the window system, now (a round trip). */
GdkModifierType pointerState ();

/** How soon a termination request kept behind a modal comes again. */
constexpr guint kTerminationRetryMs = 50;
// The keys a busy message keeps for after it: at most eight presses with
// their releases, each no older than 5 s when the message goes.
constexpr size_t kMostHeldKeys = 16;
constexpr int64_t kHeldKeyLifeMicroseconds = 5'000'000;

gboolean onTerminateSignal (gpointer)
{
	guardCallback ("termination signal", [] { CocoaEventHandler::instance ().requestTermination (); });
	return G_SOURCE_CONTINUE;
}

} // namespace

//------------------------------------------------------------------------
// A tick timer of the stack.
struct CocoaEventHandler::TickTimer final : IRunLoopTimer
{
	CocoaEventHandler* handler;
	explicit TickTimer (CocoaEventHandler* h) : handler (h) {}
	virtual ~TickTimer () = default;
	void fire () override { handler->runTickStep (); }
};

CocoaEventHandler& CocoaEventHandler::instance ()
{
	static CocoaEventHandler* handler = new CocoaEventHandler; // lives as long as the process
	return *handler;
}

CocoaEventHandler::CocoaEventHandler ()
{
	mainThread = SysThread::threadSelf ();
	gdk_event_handler_set (&CocoaEventHandler::eventFilter, this, nullptr);
	g_unix_signal_add (SIGINT, onTerminateSignal, nullptr);
	g_unix_signal_add (SIGTERM, onTerminateSignal, nullptr);
}

CocoaEventHandler::~CocoaEventHandler ()
{
	setDockHandler (nullptr);
}

tresult CocoaEventHandler::queryInterface (const TUID _iid, void** obj)
{
	if (IPlatformEventHandler::iid.equals (_iid))
	{
		*obj = static_cast<IPlatformEventHandler*> (this);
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
void CocoaEventHandler::run ()
{
	if (running)
		return;
	running = true;
	pushTickTimer ();
	// Launching has finished: the files asked for before it (the command
	// line's) open now, on the loop's first pass.
	if (DesktopPlatform::countPendingOpenFiles () > 0)
		g_idle_add (&CocoaEventHandler::openPendingFiles, nullptr);
	mainLoop = g_main_loop_new (nullptr, FALSE);
	g_main_loop_run (mainLoop);
	g_main_loop_unref (mainLoop);
	mainLoop = nullptr;
	running = false;
	while (!tickStack.empty ())
		popTickTimer ();
}

int CocoaEventHandler::openPendingFiles (void*)
{
	guardCallback ("open files", [] {
		// While a modal window runs (an alert the start-up posted for the
		// loop's first pass) the files wait: they open once it is answered.
		UDesktop* desktop = UDesktop::instance ();
		UApplication* application = UApplication::getCurrent ();
		if (!application || (desktop && desktop->isInNativeModal ()))
		{
			g_timeout_add (kPendingFilesRetryMs, &CocoaEventHandler::openPendingFiles, nullptr);
			return;
		}
		for (const std::string& file : DesktopPlatform::takePendingOpenFiles ())
		{
			// The command line's paths, made whole as they were read
			// (addPendingOpenFile: the program sets its working folder
			// while it starts, so a relative one read here missed); a file
			// that does not open is told by the application itself.
			FNPath path (FPath::kFile);
			DesktopPlatform::pathOfOpenFile (file, path);
			application->openFile (&path, nullptr);
		}
	});
	return G_SOURCE_REMOVE;
}

void CocoaEventHandler::quit ()
{
	if (!running)
		return;
	if (!tickStack.empty ())
		popTickTimer ();
	running = false;
	// Framework objects on the clipboard do not outlive the loop.
	DesktopServices::clearClipboardObjects ();
	if (mainLoop)
		g_main_loop_quit (mainLoop);
}

void CocoaEventHandler::pushTickTimer ()
{
	auto* timer = new TickTimer (this);
	GlibRunLoop::instance ().addTimer (timer, kTickPeriod);
	tickStack.push_back (timer);
}

void CocoaEventHandler::popTickTimer ()
{
	TickTimer* timer = tickStack.back ();
	tickStack.pop_back ();
	GlibRunLoop::instance ().removeTimer (timer);
	// The timer may be the one firing now: it goes once its tick returned.
	g_idle_add_full (G_PRIORITY_HIGH, [] (gpointer data) -> gboolean {
		delete static_cast<TickTimer*> (data);
		return G_SOURCE_REMOVE;
	}, timer, nullptr);
}

void CocoaEventHandler::setTrackingTimer (bool push)
{
	if (!inTick)
		return;
	if (push)
		pushTickTimer ();
	else if (tickStack.size () >= 2)
		popTickTimer ();
}

void CocoaEventHandler::runIdleStep ()
{
	bool wasInTick = inTick;
	inTick = true;
	ticks++;
	if (UController* controller = UController::instance ())
		controller->idle (false);
	flushDueWindows ();
	inTick = wasInTick;
}

void CocoaEventHandler::runTickStep ()
{
	lastStackTickNs = nowNs ();
	bool wasInTick = inTick;
	inTick = true;
	runIdleStep ();
	// The pass that ends every timer's firing (GlibRunLoop::fire) runs here,
	// still inside the tick: the tick's source stays blocked until the
	// firing returns, so a modal loop that a message of this pass opens
	// (the removed-device dialog, run from the message of the JACK server's
	// end) gets ticks of its own. Run after the tick, it had none, and no
	// idle client saw the dialog again: it never closed itself once the
	// server was back. The pass after the firing then finds nothing left.
	MainLoop::pass ();
	inTick = wasInTick;
}

bool CocoaEventHandler::isStackTickSilent () const
{
	return inTick || !running || nowNs () - lastStackTickNs >= 2 * int64 (kTickPeriod) * 1'000'000;
}

unsigned CocoaEventHandler::beginModalTicks ()
{
	// Every modal loop has the timer, not only one begun inside a tick: the
	// pass that closes a timer's firing (GlibRunLoop::dispatch) runs after
	// the tick's step has ended, its source still blocked, and an alert a
	// message of that pass opened (the full disk's, under load) had no
	// ticks at all: no idle client, meter or window flush ran until it was
	// answered. The modal tick steps only while the stack's has been silent
	// for two periods, so the two never double.
	return g_timeout_add_full (G_PRIORITY_DEFAULT, 1000 / 60, [] (gpointer) -> gboolean {
		guardCallback ("modal tick", [] {
			CocoaEventHandler& handler = CocoaEventHandler::instance ();
			if (handler.isStackTickSilent ())
				handler.runIdleStep ();
		});
		return G_SOURCE_CONTINUE;
	}, nullptr, nullptr);
}

void CocoaEventHandler::endModalTicks (unsigned& source)
{
	if (source != 0)
		g_source_remove (source);
	source = 0;
}

void CocoaEventHandler::flushDueWindows ()
{
	uint32 now = UController::getTickCount ();
	for (CocoaBaseWindow* window : CocoaBaseWindow::getDirectDrawWindows ())
		if (window->isTypeOf ("DesktopWindow"))
			static_cast<DesktopWindow*> (window)->flushIfDue (now);
}

bool CocoaEventHandler::iterateUntil (int64 deadlineNs, const std::function<bool ()>& done)
{
	GMainContext* context = g_main_context_default ();
	while (!done ())
	{
		if (deadlineNs < 0)
		{
			g_main_context_iteration (context, TRUE);
			continue;
		}
		int64 left = deadlineNs - nowNs ();
		if (left <= 0)
			return false;
		// A wake-up at the deadline, so the blocking iteration returns.
		GSource* wake = g_timeout_source_new ((guint)((left + 999999) / 1000000));
		g_source_set_priority (wake, G_PRIORITY_HIGH);
		g_source_set_callback (wake, [] (gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
		g_source_attach (wake, context);
		g_main_context_iteration (context, TRUE);
		g_source_destroy (wake);
		g_source_unref (wake);
	}
	return true;
}

void CocoaEventHandler::processTrackingEvents ()
{
	if (UController* controller = UController::instance ())
		controller->idle (true);
	flushDueWindows ();
	uint64 before = motionEvents;
	iterateUntil (nowNs () + 2 * kTrackingWaitNs, [&] { return motionEvents != before; });
}

void CocoaEventHandler::processModalEvents ()
{
	uint64 before = inputEvents;
	iterateUntil (nowNs () + kModalWaitNs, [&] { return inputEvents != before; });
}

//------------------------------------------------------------------------
// Events
//------------------------------------------------------------------------
void CocoaEventHandler::eventFilter (GdkEvent* event, void* data)
{
	auto* handler = static_cast<CocoaEventHandler*> (data);
	// Events handed back are older than any GDK dispatches: they go first
	// should GDK's own come before their pass (a nested loop of GTK's).
	guardCallback ("event", [&] {
		handler->dispatchHandedBack (handler->handedBack.size ());
		handler->filterEvent (event);
	});
}

void CocoaEventHandler::handBack (std::vector<GdkEvent*> taken)
{
	handedBack.insert (handedBack.begin (), taken.begin (), taken.end ());
	scheduleHandBack ();
}

void CocoaEventHandler::scheduleHandBack ()
{
	if (handedBack.empty () || handBackSource != 0)
		return;
	// Above GDK's events (default priority): the held-back motion of GDK's
	// queue, later than the events handed back, comes after them.
	handBackSource = g_idle_add_full (G_PRIORITY_HIGH, [] (gpointer) -> gboolean {
		CocoaEventHandler& handler = CocoaEventHandler::instance ();
		handler.handBackSource = 0;
		guardCallback ("event", [&] { handler.dispatchHandedBack (1); });
		return G_SOURCE_REMOVE;
	}, nullptr, nullptr);
}

void CocoaEventHandler::handBackToToolkit ()
{
	if (handedBack.empty ())
		return;
	// What GDK holds now is later than every event handed back: taken out
	// and put back behind them.
	std::vector<GdkEvent*> later;
	while (GdkEvent* event = gdk_event_get ())
		later.push_back (event);
	for (GdkEvent* event : handedBack)
	{
		gdk_event_put (event);
		gdk_event_free (event);
	}
	handedBack.clear ();
	for (GdkEvent* event : later)
	{
		gdk_event_put (event);
		gdk_event_free (event);
	}
}

void CocoaEventHandler::dispatchHandedBack (size_t count)
{
	// Bounded by the events handed back: nothing is read from the window
	// system here, so a steady stream of input cannot hold the loop.
	for (size_t i = 0; i < count && !handedBack.empty (); i++)
	{
		GdkEvent* event = handedBack.front ();
		handedBack.pop_front ();
		// The next one's pass is due before this one is dispatched: a wait
		// inside its dispatch (a wind key handed back) meets the rest.
		scheduleHandBack ();
		std::unique_ptr<GdkEvent, void (*) (GdkEvent*)> owned (event, &gdk_event_free);
		filterEvent (event);
	}
}

void CocoaEventHandler::notePointer (const GdkEvent* event)
{
	HandledPointer& p = handledPointer;
	auto at = [&] (double x, double y, uint32 state, uint32 time) {
		p.known = true;
		p.where = DesktopPlatform::rootToScreen (Point ((int32)std::floor (x), (int32)std::floor (y)));
		p.buttons = DesktopKeys::buttonsOfState (state);
		p.modifiers = HeadlessKeys::translateModifierFlags (state);
		// Drag detection compares it with the press's (UController).
		UPressTime::setPointer (time);
	};
	switch (event->type)
	{
		case GDK_MOTION_NOTIFY: at (event->motion.x_root, event->motion.y_root, event->motion.state, event->motion.time); break;
		case GDK_BUTTON_PRESS:
		case GDK_BUTTON_RELEASE: {
			// The event's state is the one before it.
			const GdkEventButton& b = event->button;
			const uint32 bit = b.button >= 1 && b.button <= 5 ? uint32 (GDK_BUTTON1_MASK) << (b.button - 1) : 0u;
			const bool press = event->type == GDK_BUTTON_PRESS;
			at (b.x_root, b.y_root, press ? (b.state | bit) : (b.state & ~bit), b.time);
			if (press)
				pointerWarped = false;
			break;
		}
		case GDK_KEY_PRESS:
		case GDK_KEY_RELEASE: p.modifiers = DesktopKeys::modifiersAfterKey (&event->key); break;
		default: break;
	}
}

bool CocoaEventHandler::inputWaits () const
{
	return !handedBack.empty () || gdk_events_pending ();
}

bool CocoaEventHandler::followsHandledPointer ()
{
	HandledPointer& p = handledPointer;
	if (!p.known || pointerWarped)
		return false;
	if (p.buttons == 0)
		return inputWaits ();
	// The release is still queued, or the button still held; else it went
	// to another program's window (ours went while it was held) and will
	// never come here.
	if (DesktopKeys::buttonsOfState (pointerState ()) != 0 || inputWaits ())
		return true;
	p.known = false;
	return false;
}

void CocoaEventHandler::filterEvent (GdkEvent* event)
{
	GdkEventType type = event->type;
	notePointer (event);
	if (type == GDK_MOTION_NOTIFY)
	{
		if (deltaMode && haveLastRoot)
		{
			deltaX += event->motion.x_root - lastRootX;
			deltaY += event->motion.y_root - lastRootY;
		}
		lastRootX = event->motion.x_root;
		lastRootY = event->motion.y_root;
		haveLastRoot = true;
	}
	if (type == GDK_BUTTON_PRESS)
		cancelSeen = false;
	else if (type == GDK_KEY_PRESS && (event->key.state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) &&
	         (event->key.keyval == GDK_KEY_Escape ||
	          (event->key.keyval == GDK_KEY_period && (event->key.state & GDK_CONTROL_MASK))))
		cancelSeen = true;
	if (eventTaker)
	{
		// The taker may end its wait: it stays set until the wait clears it.
		auto taker = eventTaker;
		if (taker (event))
			return;
	}
	if (isInputEvent (type))
	{
		inputEvents++;
		if (type == GDK_MOTION_NOTIFY || type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE)
			motionEvents++;
	}
	// A busy message's session would drop it (it keeps every other window
	// from input): kept for after it. Only a few: keys hammered through a
	// long copy must not all act at once when it ends.
	if (holdingKeys && (type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE))
	{
		if (heldKeys.size () < kMostHeldKeys)
		{
			heldKeys.push_back (gdk_event_copy (event));
			heldKeysAt.push_back (g_get_monotonic_time ());
		}
		return;
	}
	if (type == GDK_DESTROY)
	{
		// A window destroyed from outside (one of ours inside another
		// program's window that went): GTK tears its widget down and still
		// talks to the gone window meanwhile; those errors are expected.
		GdkDisplay* display = event->any.window ? gdk_window_get_display (event->any.window) : gdk_display_get_default ();
		gdk_x11_display_error_trap_push (display);
		gtk_main_do_event (event);
		gdk_x11_display_error_trap_pop_ignored (display);
	}
	else
		gtk_main_do_event (event);
	// A pass of the main loop ends with the posted messages and the
	// deferred changes. An event GDK hands over while a window's frame
	// clock flushes its events (the start of that window's frame) gets its
	// pass right after the frame instead: a message of the pass may open a
	// modal loop (the full disk's alert), and run inside the frame it left
	// that window's frame clock stuck, nothing of it redrawn (the transport's
	// Play lit, the meters still) until the alert was answered.
	if (insideFrameFlush ())
		schedulePass ();
	else
		MainLoop::pass ();
}

namespace {
/** The names GDK gives its frame clocks' paint and flush idles. */
constexpr const char* kFramePaintSourceName = "[gtk+] gdk_frame_clock_paint_idle";
constexpr const char* kFrameFlushSourceName = "[gtk+] gdk_frame_clock_flush_idle";
} // namespace

bool CocoaEventHandler::insideFrameFlush ()
{
	// GDK's frame clocks flush the queued events from their paint idle.
	GSource* source = g_main_current_source ();
	const char* name = source ? g_source_get_name (source) : nullptr;
	return name && (std::strcmp (name, kFramePaintSourceName) == 0 || std::strcmp (name, kFrameFlushSourceName) == 0);
}

void CocoaEventHandler::schedulePass ()
{
	if (passSource != 0)
		return;
	// Above GDK's events and its frames: the pass comes before the next.
	passSource = g_idle_add_full (G_PRIORITY_HIGH, [] (gpointer) -> gboolean {
		CocoaEventHandler& handler = CocoaEventHandler::instance ();
		handler.passSource = 0;
		guardCallback ("event", [] { MainLoop::pass (); });
		return G_SOURCE_REMOVE;
	}, nullptr, nullptr);
}

bool CocoaEventHandler::waitForKeyUp (const UKeyCode& key)
{
	// The window of ours that has the keyboard; without one no key up will
	// come. Its going ends the wait as its focus loss does.
	auto keyboardWindow = [] () -> GtkWidget* {
		for (DesktopWindow* window : DesktopWindow::getAll ())
			if (window->getWidget () && gtk_window_is_active (GTK_WINDOW (window->getWidget ())))
				return window->getWidget ();
		return nullptr;
	};
	GtkWidget* holder = keyboardWindow ();
	if (!holder)
		return false;
	GdkWindow* held = gtk_widget_get_window (holder);
	auto stillHeld = [&] {
		for (DesktopWindow* window : DesktopWindow::getAll ())
			if (window->getWidget () == holder)
				return gtk_widget_get_window (holder) == held;
		return false; // closed and gone
	};
	bool ended = false;
	bool result = false;
	// The event of another key that ends the wait, and whatever the loop
	// meets after it before the wait returns: handed back ahead of what is
	// still queued, so each is dispatched once, in order, after the wait
	// (the transport key pressed while a wind key is held).
	std::vector<GdkEvent*> taken;
	setEventTaker ([&] (GdkEvent* event) {
		if (!taken.empty ())
		{
			taken.push_back (gdk_event_copy (event));
			return true;
		}
		if (ended)
			return false;
		if (event->type == GDK_FOCUS_CHANGE && !event->focus_change.in)
		{
			ended = true;
			return false; // the window hears its focus loss as well
		}
		if ((event->type == GDK_DELETE || event->type == GDK_DESTROY || event->type == GDK_UNMAP) &&
		    event->any.window == held)
		{
			ended = true;
			return false; // the window closes (or hides): it hears that too
		}
		if (event->type != GDK_KEY_PRESS && event->type != GDK_KEY_RELEASE)
			return false;
		UKeyCode received = DesktopKeys::translateKeyEvent (&event->key);
		if (UController* controller = UController::instance ())
			controller->setModifiers (received.modifiers);
		if (!received.equals (key))
		{
			ended = true;
			taken.push_back (gdk_event_copy (event));
		}
		else if (event->type == GDK_KEY_RELEASE)
			ended = result = true;
		return true;
	});
	iterateUntil (-1, [&] { return ended || !stillHeld (); });
	setEventTaker (nullptr);
	handBack (std::move (taken));
	return result;
}

void CocoaEventHandler::holdKeys ()
{
	if (holdingKeys)
		return;
	holdingKeys = true;
	// The window the keys went to before the busy message came: the keys
	// typed meanwhile are meant for it (the message takes none).
	GList* toplevels = gtk_window_list_toplevels ();
	for (GList* item = toplevels; item && !heldKeysWindow; item = item->next)
		if (GtkWindow* window = GTK_WINDOW (item->data); gtk_window_is_active (window))
			if (GdkWindow* surface = gtk_widget_get_window (GTK_WIDGET (window)))
				heldKeysWindow = GDK_WINDOW (g_object_ref (surface));
	g_list_free (toplevels);
}

void CocoaEventHandler::releaseHeldKeys ()
{
	if (!holdingKeys)
		return;
	holdingKeys = false;
	std::vector<GdkEvent*> keys = std::exchange (heldKeys, {});
	const std::vector<int64_t> keysAt = std::exchange (heldKeysAt, {});
	GdkWindow* target = std::exchange (heldKeysWindow, nullptr);
	// A key typed long before the message went belongs to a moment that
	// passed (a Record pressed in the first seconds of a minute's copy).
	const int64_t now = g_get_monotonic_time ();
	size_t kept = 0;
	for (size_t i = 0; i < keys.size (); i++)
		if (now - keysAt[i] <= kHeldKeyLifeMicroseconds)
			keys[kept++] = keys[i];
		else
			gdk_event_free (keys[i]);
	keys.resize (kept);
	if (!target || gdk_window_is_destroyed (target))
	{
		for (GdkEvent* key : keys)
			gdk_event_free (key);
		keys.clear ();
	}
	for (GdkEvent* key : keys)
		if (key->key.window != target)
		{
			if (key->key.window)
				g_object_unref (key->key.window);
			key->key.window = GDK_WINDOW (g_object_ref (target));
		}
	if (target)
		g_object_unref (target);
	handBack (std::move (keys));
}

bool CocoaEventHandler::waitForDoubleClick ()
{
	GtkSettings* settings = gtk_settings_get_default ();
	gint interval = 400;
	gint distance = 5;
	if (settings)
		g_object_get (settings, "gtk-double-click-time", &interval, "gtk-double-click-distance", &distance, nullptr);
	Point start;
	getMousePosition (start);
	Point origin = DesktopPlatform::getScreenOrigin ();
	// The press that asks, by the window system's time (0: none told).
	const uint32 first = UPressTime::last ();
	bool ended = false;
	bool result = false;
	std::vector<GdkEvent*> taken;
	setEventTaker ([&] (GdkEvent* event) {
		// A key typed after the click (a loaded machine hands it over at
		// once, or a quick hand) ends the wait: no second click follows.
		// It and whatever the loop meets after it are handed back, so the
		// click acts before the key does. Dispatched inside the wait, the
		// key acted first: Shift+M right after a click into the ruler put
		// the marker at the old position, the locate coming only after.
		if (!taken.empty ())
		{
			taken.push_back (gdk_event_copy (event));
			return true;
		}
		if (ended)
			return false;
		if (event->type == GDK_KEY_PRESS)
		{
			ended = true;
			taken.push_back (gdk_event_copy (event));
			return true;
		}
		if (event->type == GDK_BUTTON_PRESS && event->button.button == 1)
		{
			// A press that waited in the queue while the program was busy
			// (a loaded machine hands it over at once) is a second click
			// only where the window system made it within the interval of
			// the first; later, it is a press of its own, handed back: the
			// next pass dispatches it ahead of anything GDK still holds
			// (its release, a wheel turn), as it came.
			ended = true;
			if (first != 0 && event->button.time != 0 && uint32 (event->button.time) - first > uint32 (interval))
				taken.push_back (gdk_event_copy (event));
			else
				result = true;
			return true;
		}
		if (event->type == GDK_MOTION_NOTIFY)
		{
			double dx = event->motion.x_root - origin.x - start.x;
			double dy = event->motion.y_root - origin.y - start.y;
			if (std::fabs (dx) > distance || std::fabs (dy) > distance)
			{
				ended = true;
				return true;
			}
		}
		return false;
	});
	iterateUntil (nowNs () + (int64)interval * 1000000, [&] { return ended; });
	setEventTaker (nullptr);
	handBack (std::move (taken));
	return result;
}

char16 CocoaEventHandler::getCharacterForKey (uint16 keyCode)
{
	return DesktopKeys::layoutCharacter (keyCode) & 0xFF;
}

namespace {

GdkDevice* pointer ()
{
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	GdkSeat* seat = display ? gdk_display_get_default_seat (display) : nullptr;
	return seat ? gdk_seat_get_pointer (seat) : nullptr;
}

GdkModifierType pointerState ()
{
	GdkModifierType mask = (GdkModifierType)0;
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	GdkDevice* device = pointer ();
	if (display && device)
		gdk_window_get_device_position (gdk_screen_get_root_window (gdk_display_get_default_screen (display)), device,
		                                nullptr, nullptr, &mask);
	return mask;
}

} // namespace

bool CocoaEventHandler::getMousePosition (Point& where)
{
	if (handledPointer.buttons != 0 && followsHandledPointer ())
	{
		where = handledPointer.where;
		return true;
	}
	GdkDevice* device = pointer ();
	if (!device)
		return false;
	gint x = 0;
	gint y = 0;
	gdk_device_get_position (device, nullptr, &x, &y);
	where = DesktopPlatform::rootToScreen (Point (x, y));
	return true;
}

void CocoaEventHandler::setMousePosition (const Point& where)
{
	GdkDevice* device = pointer ();
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	if (!device || !display)
		return;
	Point root = DesktopPlatform::screenToRoot (where);
	// Where the pointer is now is the window system's to tell until the
	// next press (the motions queued before the warp are older).
	pointerWarped = true;
	gdk_device_warp (device, gdk_display_get_default_screen (display), root.x, root.y);
	gdk_display_flush (display);
}

uint16 CocoaEventHandler::getMouseButtons ()
{
	if (followsHandledPointer ())
		return handledPointer.buttons;
	return DesktopKeys::buttonsOfState (pointerState ());
}

int32 CocoaEventHandler::getModifiers ()
{
	// Within a press only: the keyboard's own flows (menus by their keys)
	// keep the window system's state.
	if (handledPointer.buttons != 0 && followsHandledPointer ())
		return handledPointer.modifiers;
	return HeadlessKeys::translateModifierFlags ((uint32)pointerState ());
}

namespace {

struct CancelScan
{
	KeyCode escape;
	KeyCode period;
	bool found;
};

Bool findCancelKey (Display*, XEvent* event, XPointer arg)
{
	auto* scan = reinterpret_cast<CancelScan*> (arg);
	if (event->type == KeyPress)
	{
		if (event->xkey.keycode == scan->escape)
			scan->found = true;
		else if (event->xkey.keycode == scan->period && (event->xkey.state & ControlMask))
			scan->found = true;
	}
	return False; // nothing is taken from the queue
}

} // namespace

void CocoaEventHandler::postKeyEvent ()
{
	DesktopMenu::cancelPopups ();
}

bool CocoaEventHandler::isUserCancelPending ()
{
	if (std::exchange (cancelSeen, false))
		return true;
	GdkDisplay* display = DesktopPlatform::getDisplay ();
	if (!display || !GDK_IS_X11_DISPLAY (display))
		return false;
	Display* x = GDK_DISPLAY_XDISPLAY (display);
	CancelScan scan{XKeysymToKeycode (x, XK_Escape), XKeysymToKeycode (x, XK_period), false};
	XEvent event;
	XEventsQueued (x, QueuedAfterFlush);
	XCheckIfEvent (x, &event, &findCancelKey, reinterpret_cast<XPointer> (&scan));
	return scan.found;
}

bool CocoaEventHandler::isMainThread ()
{
	return SysThread::threadEqual (SysThread::threadSelf (), mainThread);
}

//------------------------------------------------------------------------
// Activation and termination
//------------------------------------------------------------------------
namespace {

// A window a popup of ours shows over counts: the popup holds the keyboard
// grab, GTK calls every window inactive meanwhile, and the application is
// in front all the same (told inactive, it dropped the focus view, and the
// dialog's focused menu had none once its popup shut).
bool anyWindowOfOursActive ()
{
	for (DesktopWindow* window : DesktopWindow::getAll ())
		if (window->getWidget () &&
		    (gtk_window_is_active (GTK_WINDOW (window->getWidget ())) || DesktopMenu::popsUpOver (window)))
			return true;
	return false;
}

} // namespace

void CocoaEventHandler::windowFocusChanged ()
{
	// An activation is told at once: the click that activated the window
	// may come right after the focus in the same batch of events, and an
	// idle check would find the busy flag of the inactive application set
	// at that click, which then went nowhere.
	if (anyWindowOfOursActive ())
	{
		checkApplicationActive ();
		return;
	}
	if (focusCheckPending)
		return;
	focusCheckPending = true;
	// Checked once the focus moved between our windows: a switch from one of
	// them to another is no deactivation.
	g_idle_add ([] (gpointer) -> gboolean {
		guardCallback ("activation", [] { CocoaEventHandler::instance ().checkApplicationActive (); });
		return G_SOURCE_REMOVE;
	}, nullptr);
}

void CocoaEventHandler::windowPressed ()
{
	UController* controller = UController::instance ();
	if (!controller)
		return;
	followController (controller);
	if (toldActive)
		return;
	tellApplicationActive (controller, true);
	// Looked at again once the focus settled (a click into a window that
	// takes no focus leaves the application inactive).
	windowFocusChanged ();
}

void CocoaEventHandler::checkApplicationActive ()
{
	focusCheckPending = false;
	UController* controller = UController::instance ();
	if (!controller)
		return;
	const bool active = anyWindowOfOursActive ();
	followController (controller);
	if (active == toldActive)
		return;
	tellApplicationActive (controller, active);
}

void CocoaEventHandler::followController (UController* controller)
{
	// A controller of its own (a test's) starts from its own state.
	if (toldController == controller)
		return;
	toldController = controller;
	toldActive = controller->isApplicationActive ();
}

void CocoaEventHandler::tellApplicationActive (UController* controller, bool active)
{
	toldActive = active;
	controller->setInModalLoop (!active);
	controller->setApplicationActive (active);
}

void CocoaEventHandler::requestTermination ()
{
	UController* controller = UController::instance ();
	if (!controller)
	{
		quit ();
		return;
	}
	// The bound runs from the first request: whatever holds the
	// termination (a dialog that does not end, work that does not finish,
	// a window that refuses to close), the signal ends the program once it
	// has passed.
	const int64 now = g_get_monotonic_time ();
	if (terminationStarted == 0)
		terminationStarted = now;
	if (now - terminationStarted >= (int64)terminationLimitMs * 1000)
	{
		endTerminationNow ();
		return;
	}
	// From now on nobody answers: what is told waits for the application's
	// report to the next start instead of opening an alert (an alert ended
	// below as cancelled keeps its text there too).
	setEndingUnattended (true);
	if (UDesktop* desktop = UDesktop::instance ())
	{
		CmTypeFilter popups ("UPopupWindow");
		if (desktop->findWindow (popups))
		{
			desktop->closeWindows (popups);
			g_idle_add ([] (gpointer) -> gboolean {
				guardCallback ("termination", [] { CocoaEventHandler::instance ().requestTermination (); });
				return G_SOURCE_REMOVE;
			}, nullptr);
			return;
		}
	}
	// A modal refuses the quit, and the request would be forgotten: only a
	// kill would end the program then. The request is kept, every modal is
	// ended as cancelled and the request comes again once none runs and the
	// loop is back at its top (not inside the work that ran the modal, which
	// goes on after it and keeps its windows open meanwhile), taking the
	// path of a termination without one (an unsaved project is asked about
	// as then).
	const bool nested = g_main_depth () > 1;
	if (nested)
		DesktopMenu::cancelPopups ();
	if (cancelModals () || nested)
	{
		terminationHeldBy = kHeldByModal;
		if (!terminationPending)
		{
			terminationPending = true;
			g_timeout_add (kTerminationRetryMs, [] (gpointer) -> gboolean {
				guardCallback ("termination", [] {
					CocoaEventHandler& handler = CocoaEventHandler::instance ();
					handler.terminationPending = false;
					handler.requestTermination ();
				});
				return G_SOURCE_REMOVE;
			}, nullptr);
		}
		return;
	}
	terminationPending = false;
	// The application finishes its work first (a recording ends with its
	// takes closed whole, the project is kept), then the quit is forced;
	// a window may still refuse to close then (the locked record panel
	// until the recording it holds has stopped). Either is asked again
	// every pass while it holds, up to the bound.
	UApplication* application = UApplication::getCurrent ();
	const bool finished = !application || application->prepareTermination ();
	if (finished && controller->requestQuit (true))
	{
		terminationStarted = 0;
		terminationHeldBy = kHeldByNothing;
		return;
	}
	terminationHeldBy = finished ? kHeldByWindow : kHeldByWork;
	g_timeout_add (kTerminationRetryMs, [] (gpointer) -> gboolean {
		guardCallback ("termination", [] { CocoaEventHandler::instance ().requestTermination (); });
		return G_SOURCE_REMOVE;
	}, nullptr);
}

void CocoaEventHandler::endTerminationNow ()
{
	// Told once, with what held the termination.
	const int32 seconds = (terminationLimitMs + 999) / 1000;
	switch (terminationHeldBy)
	{
		case kHeldByWork:
			std::fprintf (stderr, "The work in progress did not finish within %d s: the program ends all the same.\n",
			              int (seconds));
			break;
		case kHeldByWindow:
			std::fprintf (stderr, "A window still refused to close after %d s: it is closed and the program ends "
			                      "all the same.\n",
			              int (seconds));
			break;
		default:
			std::fprintf (stderr, "A dialog did not end within %d s: it is closed and the program ends all the "
			                      "same.\n",
			              int (seconds));
			break;
	}
	terminationStarted = 0;
	terminationHeldBy = kHeldByNothing;
	// The toolkit's own dialogs answer "cancel"; every window of ours
	// closes as it is, asking nothing (no close request: one could ask a
	// question nobody answers), and the loop ends (modal loops with it).
	cancelToolkitDialogs ();
	if (UController* controller = UController::instance ())
		controller->quitNow ();
	else
		quit ();
}

bool CocoaEventHandler::cancelModals ()
{
	bool found = false;
	int32 refused = 0;
	// Our own modal windows (alerts, dialogs): closed as Escape closes them.
	if (UDesktop* desktop = UDesktop::instance ())
	{
		std::vector<IPtr<UWindow>> modals;
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i);
			    window && (window->isInModalLoop () || (window->isShown () && window->isInModalSession ())))
				modals.push_back (IPtr<UWindow>::share (window));
		for (auto& window : modals)
		{
			if (!desktop->containsWindow (window.get ()) || window->isClosing ())
			{
				found = true; // on its way out: the next pass finds it gone
				continue;
			}
			// A modal session that refuses to close (the record panel while
			// it locks a recording) runs no loop of its own, so nothing
			// waits inside it: it does not hold the termination back, the
			// application's finish ends what holds it. A refused loop
			// still does: the work that ran it waits.
			const bool loop = window->isInModalLoop ();
			if (window->requestClose () || loop)
				found = true;
			else
				refused++;
		}
		// A modal state of none of these (the sessions that refused count
		// there too, so only where there is none).
		if (desktop->isInNativeModal () && refused == 0)
			found = true;
	}
	return cancelToolkitDialogs () || found;
}

bool CocoaEventHandler::cancelToolkitDialogs ()
{
	bool found = false;
	// The toolkit's own dialogs (the file selector) answer "cancel".
	GList* toplevels = gtk_window_list_toplevels ();
	for (GList* entry = toplevels; entry; entry = entry->next)
	{
		GtkWindow* window = GTK_WINDOW (entry->data);
		if (!GTK_IS_DIALOG (window) || !gtk_window_get_modal (window) || !gtk_widget_get_visible (GTK_WIDGET (window)))
			continue;
		bool ours = false;
		for (DesktopWindow* desktopWindow : DesktopWindow::getAll ())
			ours = ours || desktopWindow->getWidget () == GTK_WIDGET (window);
		if (ours)
			continue;
		found = true;
		gtk_dialog_response (GTK_DIALOG (window), GTK_RESPONSE_CANCEL);
	}
	g_list_free (toplevels);
	return found;
}

//------------------------------------------------------------------------
// Dock icon and relative mouse
//------------------------------------------------------------------------
tresult CocoaEventHandler::setDockIcon (FUnknown* object)
{
	UBitmap* bitmap = nullptr;
	if (object)
	{
		void* face = nullptr;
		if (object->queryInterface (FObject::iid, &face) == kResultOk)
		{
			bitmap = FCast<UBitmap> (static_cast<FObject*> (face));
			static_cast<FObject*> (face)->release ();
		}
	}
	Graphics::IBitmap* platform = bitmap ? bitmap->getPlatformBitmap () : nullptr;
	if (!platform)
	{
		gtk_window_set_default_icon_list (nullptr);
		return kResultOk;
	}
	void* face = nullptr;
	if (platform->queryInterface (Graphics::IQuartzBitmap::iid, &face) != kResultOk)
		return kResultFalse;
	auto quartz = IPtr<Graphics::IQuartzBitmap>::adopt (static_cast<Graphics::IQuartzBitmap*> (face));
	cairo_surface_t* surface = quartz->getNativeImage ();
	if (!surface)
		return kResultFalse;
	GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface (surface, 0, 0, cairo_image_surface_get_width (surface),
	                                                 cairo_image_surface_get_height (surface));
	if (!pixbuf)
		return kResultFalse;
	gtk_window_set_default_icon (pixbuf);
	for (DesktopWindow* window : DesktopWindow::getAll ())
		if (window->getWidget ())
			gtk_window_set_icon (GTK_WINDOW (window->getWidget ()), pixbuf);
	g_object_unref (pixbuf);
	return kResultOk;
}

tresult CocoaEventHandler::setDockHandler (FUnknown* handler)
{
	if (handler == dockHandler)
		return kResultOk;
	if (handler)
		handler->addRef ();
	if (FUnknown* old = std::exchange (dockHandler, handler))
		old->release ();
	return kResultOk;
}

tresult CocoaEventHandler::setDeltaMouseMode (bool on)
{
	if (on == deltaMode)
		return kResultFalse;
	deltaX = deltaY = 0;
	deltaMode = on;
	return kResultOk;
}

tresult CocoaEventHandler::fetchMouseDelta (double& dx, double& dy)
{
	if (!deltaMode)
		return kResultFalse;
	dx = std::exchange (deltaX, 0.0);
	dy = std::exchange (deltaY, 0.0);
	return kResultOk;
}
