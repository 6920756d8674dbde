// The desktop platform on a real display (the tests skip without one;
// scripts/test runs them under Xvfb with a window manager): the loop, the
// windows of every type, what reaches the screen, and input from xdotool.
#include "platform/linux/desktop/desktoptestsupport.h"

#include "components/fdefaults.h"
#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/ftimer.h"
#include "core/iptr.h"
#include "storage/fnpath.h"
#include "core/updatehandler.h"
#include "platform/linux/desktop/callbackguard.h"
#include "platform/linux/desktop/cocoaeventhandler.h"
#include "platform/linux/desktop/cocoatextedit.h"
#include "platform/linux/desktop/desktopservices.h"
#include "platform/linux/desktop/desktopwindow.h"
#include "ui/controls/udialoghook.h"
#include "ui/controls/ulabel.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/uplatformcheckbox.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/controls/utextedit.h"
#include "ui/desktop/uchildwindow.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uoverlaywindow.h"
#include "ui/graphics/ubitmaptestsupport.h"
#include "ui/graphics/ubrush.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/upen.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/iplatformeventhandler.h"
#include "ui/platform/iplugviewwrapper.h"
#include "ui/views/uplugview.h"
#include "ui/views/uplugviewobsolete.h"
#include "ui/views/uplugviewtestsupport.h"
#include "ui/views/uviewtestsupport.h"
#include "values/uintvalue.h"
#include "values/ustringvalue.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using namespace desktoptest;

using Client = IdleClient;

// A view that fills itself with a colour and records what reaches it.
struct ProbeView : UView
{
	ProbeView (const URect& frame, uint32 argb) : UView (frame), colour (argb) { setFlag (kOwnContextClicks, true); }
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		port.setBrush (UBrush (UColor (colour)));
		port.setPen (UPen (UColor (colour)));
		port.drawRect (URect (0, 0, getWidth (), getHeight ()));
		UView::draw (area);
	}
	bool onMouseDown (const UPoint& where) override
	{
		UController* controller = UController::instance ();
		events.push_back ("down " + std::to_string (where.x) + "," + std::to_string (where.y) + " b" +
		                  std::to_string (controller ? controller->getMouseDownButtons () : -1) + " m" +
		                  std::to_string (controller ? controller->getModifiers () : -1));
		if (throwOnDown)
			throw std::runtime_error ("probe");
		if (askDoubleClick && controller)
		{
			events.push_back (std::string ("count ") + std::to_string (controller->getClickCount ()) +
			                  (controller->isDoubleClick () ? " double" : " single"));
			keysAtAnswer.push_back (keys.size ());
		}
		if (tracksDrags && controller)
			trackDrag (*controller);
		return true;
	}
	// A click, or a drag: where the platform's pointer was when it began,
	// then the tracking loop's steps until the button is up, and the point
	// it ended at.
	void trackDrag (UController& controller)
	{
		if (!controller.isDragStarted ())
		{
			events.push_back ("click");
			return;
		}
		Point screen;
		UPoint at (screen);
		if (IPlatformEventHandler* platform = getPlatformEventHandler (); platform && platform->getMousePosition (screen))
		{
			at = UPoint (screen);
			screenToLocal (at);
		}
		events.push_back ("drag " + std::to_string (at.x) + "," + std::to_string (at.y));
		for (int32 step = 0; step < 2000 && getMouseButtons () != 0 && controller.trackStep (); step++)
		{
		}
		UPoint end;
		getMousePosition (end);
		events.push_back ("end " + std::to_string (end.x) + "," + std::to_string (end.y));
	}
	bool onMouseUp (const UPoint& where) override
	{
		events.push_back ("up");
		return true;
	}
	bool onKeyDown (const UKeyCode& key) override
	{
		if (key.character != 0 || key.virtualKey < kVKeyShift || key.virtualKey > kVKeyOption)
			keys.push_back (key); // modifier keys apart
		else
			modifierKeys.push_back (key.virtualKey);
		return true;
	}
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("Wheel"))
		{
			wheels.push_back (std::to_string (message->getInt ("Axis")) + ":" +
			                  std::to_string ((int)message->getFloat ("Distance")));
			return 1;
		}
		return UView::handleMessage (message);
	}
	uint32 colour;
	bool throwOnDown = false;
	bool askDoubleClick = false; ///< a press notes its count and whether a second click follows
	bool tracksDrags = false;    ///< a press tells a click from a drag and tracks the drag
	std::vector<std::string> events;
	std::vector<UKeyCode> keys;
	std::vector<size_t> keysAtAnswer; ///< the keys heard when each press had its double click answer
	std::vector<int32> modifierKeys;
	std::vector<std::string> wheels;
};

/** A busy message's step runs from a key command ('q'), as a Quit's copies
 * or a stop's closing takes do: inside the key's event, its release still
 * to come. */
struct StepProbe : ProbeView
{
	using ProbeView::ProbeView;
	std::function<void ()> step;
	bool onKeyDown (const UKeyCode& key) override
	{
		if (key.character == 'q' && step)
			std::exchange (step, nullptr) ();
		return ProbeView::onKeyDown (key);
	}
};

struct DesktopTest : ::testing::Test
{
	std::unique_ptr<DesktopScope> scope;

	void SetUp () override
	{
		DESKTOP_TEST_NEEDS_DISPLAY ();
		scope = std::make_unique<DesktopScope> ();
	}
	void TearDown () override { scope.reset (); }

	DesktopWindow* platformOf (UWindow* window) { return platformWindowOf (window); }
	bool mapped (UWindow* window)
	{
		DesktopWindow* platform = platformOf (window);
		return platform && platform->getWidget () && gtk_widget_get_mapped (platform->getWidget ()) &&
		       platform->countDraws () > 0;
	}
	/** A document window filled by a step probe, open and active with the
	 * probe focused; null when it never became active. */
	StepProbe* openStepWindow (IPtr<uitest::TestWindow>& main)
	{
		const URect frame (50, 50, 650, 450);
		main = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (frame, UWindow::kWindowStyle, u"probe", UWindow::kDocumentWindow));
		auto* probe = new StepProbe (URect (0, 0, frame.getWidth (), frame.getHeight ()), 0xFF204060);
		probe->setSizeMode (0xF00);
		main->addView (probe);
		main->open ();
		if (!pumpUntil ([&] { return mapped (main.get ()); }))
			return nullptr;
		main->activateWindow ();
		if (!pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == main.get (); }))
			return nullptr;
		UDesktop::instance ()->focusView (probe);
		return probe;
	}
	// A window of a type with a probe view over its whole content.
	IPtr<uitest::TestWindow> openWindow (int32 type, const URect& frame, uint32 style, ProbeView*& probe,
	                                     uint32 colour = 0xFFFF0000)
	{
		auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (frame, style, u"probe", type));
		probe = new ProbeView (URect (0, 0, frame.getWidth (), frame.getHeight ()), colour);
		probe->setSizeMode (0xF00);
		window->addView (probe);
		window->open ();
		return window;
	}
	// A document window with its probe, mapped and active, the probe focused.
	IPtr<uitest::TestWindow> openFocused (const URect& frame, ProbeView*& probe)
	{
		auto window = openWindow (UWindow::kDocumentWindow, frame, UWindow::kWindowStyle, probe);
		EXPECT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
		window->activateWindow ();
		EXPECT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
		window->setInitialFocusView (probe);
		UDesktop::instance ()->focusView (probe);
		return window;
	}
	int xdotool (std::vector<std::string> args)
	{
		args.insert (args.begin (), "xdotool");
		return runTool (args);
	}
};

// An alert's icon and a grab of the screen are painted through a context
// of their own on the bitmap's pixels, which they let go (an alert told
// while the start failed left the icon's context and its copy of the
// theme's picture behind, found by the address sanitizer at the end of
// this run). The icon holds the theme's picture where the theme has one.
TEST_F (DesktopTest, AlertIconsAndScreenGrabsArePaintedOnTheirOwnPixels)
{
	for (const char* kind : {"kIconExclamation", "kIconQuestion", "kIconAsterisk"})
	{
		auto icon = IPtr<UBitmap>::adopt (DesktopServices::createIcon (kind));
		if (!icon)
			continue; // a theme without that icon: the alert's place stays empty
		ASSERT_GT (icon->getWidth (), 0) << kind;
		bool painted = false;
		for (int32 y = 0; y < icon->getHeight () && !painted; y++)
			for (int32 x = 0; x < icon->getWidth () && !painted; x++)
				painted = (uitest::pixelAt (*icon, x, y) >> 24) != 0;
		EXPECT_TRUE (painted) << kind;
	}
	EXPECT_EQ (DesktopServices::createIcon ("kIconNone"), nullptr);
	auto grab = IPtr<UBitmap>::adopt (DesktopServices::grabScreen (Rect (0, 0, 16, 16)));
	ASSERT_TRUE (grab);
	EXPECT_EQ (grab->getWidth (), 16);
}

// The command line's files are kept as whole paths: one relative to the
// folder the program was started in ("velora-dozu Gig/Gig.vxpr" in a
// shell) was opened later as a path nobody resolved, and the project did
// not open ("Cannot open project file"). No display needed.
TEST (DesktopFiles, ACommandLinePathIsKeptWholeAgainstTheStartFolder)
{
	const std::vector<std::string> waiting = DesktopPlatform::takePendingOpenFiles ();
	const std::filesystem::path was = std::filesystem::current_path ();
	const std::filesystem::path folder = std::filesystem::temp_directory_path () / "vd-desktop-files";
	std::filesystem::create_directories (folder);
	std::filesystem::current_path (folder);
	for (const char8* path : {"Gig/Gig.vxpr", "./Take/../Gig.vxpr", "/srv/shows/Gig.vxpr", ""})
		DesktopPlatform::addPendingOpenFile (path);
	std::filesystem::current_path (was);
	const std::vector<std::string> kept = DesktopPlatform::takePendingOpenFiles ();
	const std::string base = std::filesystem::canonical (folder).string ();
	EXPECT_EQ (kept, (std::vector<std::string>{base + "/Gig/Gig.vxpr", base + "/Gig.vxpr", "/srv/shows/Gig.vxpr"}))
	    << "relative paths whole, a whole one as given, an empty one dropped";
	std::filesystem::remove_all (folder);
	for (const std::string& path : waiting)
		DesktopPlatform::addPendingOpenFile (path.c_str ());
}

// A file named on the command line opens under its own bytes, UTF-8 or not:
// a name made in another encoding ("Caf\xE9" in Latin-1) was read as UTF-8,
// did not convert, and the path opened was empty. No display needed.
TEST (DesktopFiles, AFileOpensUnderItsOwnBytesUtf8OrNot)
{
	for (const std::string file : {"/srv/shows/Caf\xC3\xA9 Z\xC3\xB6\xC3\xAB.vxpr", "/srv/shows/Caf\xE9.vxpr",
	                               "/srv/shows/\xFF\xFE take \x80.vxpr"})
	{
		FNPath path (FPath::kFile);
		DesktopPlatform::pathOfOpenFile (file, path);
		char8 native[FNPath::kNativePathSize] = {};
		EXPECT_TRUE (path.getNativePath (native)) << file;
		EXPECT_EQ (std::string (native), file);
	}
}

TEST_F (DesktopTest, TheLoopTicksNestsTrackingAndModalLoopsAndQuits)
{
	CocoaEventHandler& platform = scope->platform ();
	platform.setTrackingTimer (true); // outside a tick: nothing
	EXPECT_EQ (platform.countTickTimers (), 0);

	std::vector<int32> counts;
	int32 idles = 0;
	int32 nestedTicks = 0;
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		if (++idles != 2)
			return;
		platform.setTrackingTimer (false); // the bottom timer stays
		counts.push_back (platform.countTickTimers ());
		// A tracking loop inside the tick gets ticks from its own timer.
		platform.setTrackingTimer (true);
		counts.push_back (platform.countTickTimers ());
		// (The idle step itself does not nest: the ticks are counted.)
		uint64 before = platform.countTicks ();
		pumpUntil ([&] {
			platform.processTrackingEvents ();
			return platform.countTicks () - before >= 3;
		}, 3000);
		nestedTicks = (int32)(platform.countTicks () - before);
		platform.setTrackingTimer (false);
		counts.push_back (platform.countTickTimers ());
		UController::postQuit ();
	};
	scope->controller ().addIdleClient (client.get ());
	platform.run ();
	scope->controller ().removeIdleClient (client.get ());
	EXPECT_EQ (counts, (std::vector<int32>{1, 2, 1}));
	EXPECT_GE (nestedTicks, 3);
	EXPECT_FALSE (platform.isRunning ());
	EXPECT_EQ (platform.countTickTimers (), 0);
	platform.quit (); // a second quit does nothing
	EXPECT_EQ (platform.countTickTimers (), 0);
}

// A message the tick's own pass posts arrives with the pass that closes the
// tick's firing, after the tick's step, its timer still blocked: a modal
// loop it opens (the full disk's alert, on a loaded machine) had no ticks,
// and no idle client (the meters) ran until it was answered.
TEST_F (DesktopTest, AModalLoopOfTheFiringsClosingPassGetsTicks)
{
	struct Opener : CmObject
	{
		CocoaEventHandler* platform = nullptr;
		int32 hops = 0;
		uint64 ticks = 0;
		int32 handleMessage (FMessage* message) override
		{
			if (!message->hasId ("Hop"))
				return 0;
			// Passed on from pass to pass of the firing (the idle step's,
			// the tick's) until one after the tick's step delivers it.
			if (platform->isInTick () && ++hops < 10)
			{
				FMessenger::instance ()->post (this, new FMessage ("Hop"));
				return 1;
			}
			const uint64 before = platform->countTicks ();
			unsigned source = platform->beginModalTicks ();
			pumpUntil ([&] { return platform->countTicks () - before >= 3; }, 1000);
			CocoaEventHandler::endModalTicks (source);
			ticks = platform->countTicks () - before;
			UController::postQuit ();
			return 1;
		}
	};
	CocoaEventHandler& platform = scope->platform ();
	auto opener = adoptPtr (new Opener);
	opener->platform = &platform;
	int32 idles = 0;
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		if (++idles == 1)
			FMessenger::instance ()->post (opener.get (), new FMessage ("Hop"));
	};
	scope->controller ().addIdleClient (client.get ());
	platform.run ();
	scope->controller ().removeIdleClient (client.get ());
	FMessenger::instance ()->removeMessages (opener.get ());
	EXPECT_LT (opener->hops, 10) << "no pass after the tick's step delivered it";
	EXPECT_GE (opener->ticks, 3u) << "the modal loop had no ticks";
}

TEST_F (DesktopTest, PostedMessagesAndDeferredChangesArriveWithThePassesOfTheLoop)
{
	struct Listener : CmObject
	{
		std::vector<std::string> heard;
		int32 handleMessage (FMessage* message) override
		{
			if (message->hasId ("Ping"))
				heard.push_back ("message");
			return 1;
		}
		void updateFrom (CmObject*, int32 message) override { heard.push_back ("change " + std::to_string (message)); }
	};
	UpdateHandler::instance ();
	auto listener = adoptPtr (new Listener);
	auto source = adoptPtr (new CmObject);
	source->addDependent (listener.get ());
	CocoaEventHandler& platform = scope->platform ();
	int32 idles = 0;
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		if (++idles == 1)
		{
			FMessenger::instance ()->post (listener.get (), new FMessage ("Ping"));
			source->postChange (42);
			EXPECT_TRUE (listener->heard.empty ()) << "nothing arrives before the pass";
		}
		else if (!listener->heard.empty () || idles > 50)
			UController::postQuit ();
	};
	// The tick's pass delivers both.
	scope->controller ().addIdleClient (client.get ());
	platform.run ();
	scope->controller ().removeIdleClient (client.get ());
	FMessenger::instance ()->removeMessages (listener.get ());
	std::sort (listener->heard.begin (), listener->heard.end ());
	EXPECT_EQ (listener->heard, (std::vector<std::string>{"change 42", "message"}));
	EXPECT_LE (idles, 3);
	source->removeDependent (listener.get ());
}

// An event GDK delivers while a frame clock flushes its events (at the
// start of a window's frame) gets its pass after the frame: a message of it
// that opens a modal loop (the full disk's alert) ran inside the frame, and
// that window was not redrawn until the loop ended. An event from any
// other source still ends with its pass.
TEST_F (DesktopTest, AnEventAFrameFlushesGetsItsPassAfterTheFrame)
{
	struct Listener : CmObject
	{
		int32 heard = 0;
		int32 handleMessage (FMessage* message) override
		{
			heard += message->hasId ("Ping");
			return 1;
		}
	};
	auto listener = adoptPtr (new Listener);
	CocoaEventHandler& platform = scope->platform ();
	struct Case
	{
		const char* sourceName;
		bool passInside;
	} cases[] = {{"[gtk+] gdk_frame_clock_paint_idle", false},
	             {"[gtk+] gdk_frame_clock_flush_idle", false},
	             {"some idle", true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.sourceName);
		listener->heard = 0;
		struct Run
		{
			Listener* listener;
			CocoaEventHandler* platform;
			int32 heardInside = -1;
		} run {listener.get (), &platform};
		GSource* source = g_idle_source_new ();
		g_source_set_name (source, c.sourceName);
		g_source_set_callback (source, [] (gpointer data) -> gboolean {
			auto* r = static_cast<Run*> (data);
			FMessenger::instance ()->post (r->listener, new FMessage ("Ping"));
			GdkEvent* event = gdk_event_new (GDK_NOTHING);
			r->platform->deliverEvent (event);
			gdk_event_free (event);
			r->heardInside = r->listener->heard;
			return G_SOURCE_REMOVE;
		}, &run, nullptr);
		g_source_attach (source, nullptr);
		g_source_unref (source);
		for (int32 i = 0; i < 200 && (run.heardInside < 0 || listener->heard == 0); i++)
			g_main_context_iteration (nullptr, FALSE);
		EXPECT_EQ (run.heardInside, c.passInside ? 1 : 0);
		EXPECT_EQ (listener->heard, 1);
	}
	FMessenger::instance ()->removeMessages (listener.get ());
}

namespace {

// Runs its function at the message "Open" (a modal run from a delivery).
struct Opener : CmObject
{
	std::function<void ()> open;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("Open"))
			open ();
		return 1;
	}
};

} // namespace

// A modal window opened by a message that the tick's pass delivers (the
// removed-device dialog, opened by the message of the JACK server's end)
// is ticked: the idle clients see it and can close it. Opened from the pass
// after the tick had ended, it got no ticks of its own while the tick's
// timer stayed blocked, and the dialog never closed itself.
TEST_F (DesktopTest, AModalWindowAMessageOfTheTickOpensIsTicked)
{
	auto dialog = adoptPtr (new uitest::TestWindow (URect (200, 200, 400, 300), UWindow::kDialogStyle, u"modal",
	                                                UWindow::kModalDialog));
	auto opener = adoptPtr (new Opener);
	bool modal = false;
	int32 modalIdles = 0;
	// Ends a run that went wrong instead of hanging it.
	struct Giveup
	{
		UWindow* window;
		bool fired = false;
		static gboolean fire (gpointer data)
		{
			auto* self = static_cast<Giveup*> (data);
			self->fired = true;
			UWindow::postClose (self->window);
			return G_SOURCE_REMOVE;
		}
	} giveup{dialog.get ()};
	opener->open = [&] {
		modal = true;
		const guint source = g_timeout_add (5000, &Giveup::fire, &giveup);
		dialog->runModal ();
		if (!giveup.fired)
			g_source_remove (source);
		modal = false;
		UController::postQuit ();
	};
	int32 idles = 0;
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		// Due one pass later: not in the idle step's own delivery, but in
		// the pass that ends the tick's firing, as a message another thread
		// posts meanwhile arrives.
		if (++idles == 1)
			FMessenger::instance ()->post (opener.get (), new FMessage ("Open"), false, 1);
		else if (modal && ++modalIdles == 5)
			UWindow::postClose (dialog.get ());
	};
	scope->controller ().addIdleClient (client.get ());
	scope->platform ().run ();
	scope->controller ().removeIdleClient (client.get ());
	FMessenger::instance ()->removeMessages (opener.get ());
	EXPECT_FALSE (giveup.fired) << "the modal loop had no ticks: its idle clients never ran";
	EXPECT_GE (modalIdles, 5);
	EXPECT_FALSE (UDesktop::instance ()->isInNativeModal ());
}

// A platform timer whose firing opens a modal window (from a message its
// firing's pass delivers, as the device manager's return watch opens the
// removed-device dialog) ticks on inside it at its period: a dialog that
// waits for what the timer watches sees it. GLib dispatched none of a
// source's callbacks while one ran, so the watch stood still behind its
// dialog. Stopped and made again inside the nested firing, the timer ends
// cleanly; a second modal run from the same firing gets its ticks too.
TEST_F (DesktopTest, ATimerWhoseFiringOpensAModalWindowTicksOnInIt)
{
	IPtr<uitest::TestWindow> dialogs[2];
	for (auto& dialog : dialogs)
		dialog = adoptPtr (new uitest::TestWindow (URect (200, 200, 400, 300), UWindow::kDialogStyle, u"modal",
		                                           UWindow::kModalDialog));
	struct Watch : ITimerCallback
	{
		std::function<void ()> tick;
		void onTimer (Timer*) override { tick (); }
	};
	struct Giveup
	{
		UWindow* window = nullptr;
		bool fired = false;
		static gboolean fire (gpointer data)
		{
			auto* self = static_cast<Giveup*> (data);
			self->fired = true;
			if (self->window)
				UWindow::postClose (self->window);
			return G_SOURCE_REMOVE;
		}
	} giveup;
	auto opener = adoptPtr (new Opener);
	Watch watch;
	Timer* timer = createTimer (&watch, 20);
	ASSERT_NE (timer, nullptr);
	int32 runs = 0;
	int32 ticks = 0;
	std::vector<int32> ticksInRun;
	watch.tick = [&] {
		if (++ticks == 1)
		{
			FMessenger::instance ()->post (opener.get (), new FMessage ("Open"), false);
			return;
		}
		if (runs == 0)
			return;
		// Inside a modal run: the third tick there closes it; the first
		// tick of the second run makes the timer anew.
		if (++ticksInRun.back () == 1 && runs == 2)
		{
			timer->stop ();
			timer->release ();
			timer = createTimer (&watch, 20);
		}
		if (ticksInRun.back () == 3)
			UWindow::postClose (dialogs[runs - 1].get ());
	};
	opener->open = [&] {
		const guint source = g_timeout_add (5000, &Giveup::fire, &giveup);
		for (int32 run = 0; run < 2 && !giveup.fired; run++)
		{
			giveup.window = dialogs[run].get ();
			runs++;
			ticksInRun.push_back (0);
			dialogs[run]->runModal ();
		}
		if (!giveup.fired)
			g_source_remove (source);
		runs = 0;
		UController::postQuit ();
	};
	scope->platform ().run ();
	FMessenger::instance ()->removeMessages (opener.get ());
	if (timer)
	{
		timer->stop ();
		timer->release ();
	}
	EXPECT_FALSE (giveup.fired) << "the timer never ticked inside the modal window its firing opened";
	EXPECT_EQ (ticksInRun, (std::vector<int32>{3, 3}));
	EXPECT_FALSE (UDesktop::instance ()->isInNativeModal ());
}

// A platform timer whose firings take longer than its period (a loaded
// machine) leaves the loop a period after each: it was ready again at once
// and dispatched ahead of every source of lower priority, so the toolkit's
// layout and drawing (idle priorities) waited as long as the firings overran
// (a window sized meanwhile kept its old layout unpainted).
TEST_F (DesktopTest, ATimerWhoseFiringsOverrunLeavesTheIdleSourcesTheirTurn)
{
	struct Slow : ITimerCallback
	{
		int32 firings = 0;
		void onTimer (Timer*) override
		{
			++firings;
			g_usleep (30 * 1000); // three periods
		}
	} slow;
	Timer* timer = createTimer (&slow, 10);
	ASSERT_NE (timer, nullptr);
	bool idleRan = false;
	int32 firingsBeforeIdle = -1;
	struct Idle
	{
		bool* ran;
		int32* firingsBefore;
		Slow* slow;
	} idle {&idleRan, &firingsBeforeIdle, &slow};
	// Added once the timer has fired: from then on it is always late.
	while (slow.firings == 0)
		g_main_context_iteration (nullptr, TRUE);
	g_idle_add_full (G_PRIORITY_HIGH_IDLE + 20, [] (gpointer data) -> gboolean {
		auto* self = static_cast<Idle*> (data);
		*self->ran = true;
		*self->firingsBefore = self->slow->firings;
		return G_SOURCE_REMOVE;
	}, &idle, nullptr);
	while (!idleRan && slow.firings < 40)
		g_main_context_iteration (nullptr, TRUE);
	timer->stop ();
	timer->release ();
	while (!idleRan)
		g_main_context_iteration (nullptr, TRUE);
	EXPECT_LE (firingsBeforeIdle, 3) << "the overrunning timer kept the drawing priority waiting";
}

TEST_F (DesktopTest, ABlockingModalLoopTicksOnItsOwnAndEndsWithTheWindow)
{
	// The modal window takes the reference that closing gives up itself.
	auto dialog = adoptPtr (new uitest::TestWindow (URect (200, 200, 400, 300), UWindow::kDialogStyle, u"modal",
	                                                UWindow::kModalDialog));
	int32 idles = 0;
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		if (++idles == 5)
			UWindow::postClose (dialog.get ());
	};
	scope->controller ().addIdleClient (client.get ());
	// Before the run: the modal loop brings its own ticks.
	UDesktop* desktop = UDesktop::instance ();
	dialog->runModal ();
	scope->controller ().removeIdleClient (client.get ());
	EXPECT_GE (idles, 5);
	EXPECT_FALSE (desktop->isInNativeModal ());
	EXPECT_EQ (dialog->getPlatformWindow (), nullptr);
}

// A termination (SIGTERM, a session manager's quit) that a window still
// refuses past the bound ends the program all the same: the reason is told
// once on the error output, what refuses is closed as it is and the loop
// ends. (The request was asked again and again, and the program went on
// running until it was killed.) A window that refuses to close, and a
// dialog whose loop refuses to end.
static void terminateRefused (DesktopScope& scope, bool dialog, const char* toldText)
{
	struct Refusing : uitest::TestWindow
	{
		using uitest::TestWindow::TestWindow;
		bool canClose () override { return false; }
	};
	CocoaEventHandler& platform = scope.platform ();
	const int32 limitBefore = platform.getTerminationLimit ();
	platform.setTerminationLimit (400);
	IPtr<Refusing> window;
	if (!dialog)
	{
		// The creation reference is the one closing gives up.
		window = IPtr<Refusing>::share (new Refusing (URect (100, 100, 300, 200), UWindow::kWindowStyle, u"refusing"));
		window->open ();
	}
	else // its loop takes the reference that closing gives up
		window = adoptPtr (new Refusing (URect (200, 200, 400, 300), UWindow::kDialogStyle, u"refusing",
		                                 UWindow::kModalDialog));
	bool hung = false;
	int32 idles = 0;
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		if (++idles != 2)
			return;
		if (!dialog)
		{
			platform.requestTermination ();
			return;
		}
		// The request comes while the dialog's loop runs.
		g_timeout_add (50, [] (gpointer) -> gboolean {
			CocoaEventHandler::instance ().requestTermination ();
			return G_SOURCE_REMOVE;
		}, nullptr);
		window->runModal ();
	};
	// Without the forced end the loop would run on: it is ended here, long
	// after the bound, and the test fails.
	struct Guard
	{
		std::function<void ()> step;
		static gboolean fire (gpointer data)
		{
			static_cast<Guard*> (data)->step ();
			return G_SOURCE_REMOVE;
		}
	} guard{[&] {
		hung = true;
		window->doClose ();
		platform.quit ();
	}};
	const guint guardSource = g_timeout_add (10000, &Guard::fire, &guard);
	scope.controller ().addIdleClient (client.get ());
	testing::internal::CaptureStderr ();
	platform.run ();
	const std::string told = testing::internal::GetCapturedStderr ();
	scope.controller ().removeIdleClient (client.get ());
	if (!hung)
		g_source_remove (guardSource);
	EXPECT_FALSE (hung) << "the loop ran on past the bound";
	EXPECT_TRUE (scope.controller ().isQuitting ());
	EXPECT_EQ (window->getPlatformWindow (), nullptr) << "closed as it was";
	EXPECT_FALSE (UDesktop::instance ()->containsWindow (window.get ()));
	const size_t at = told.find (toldText);
	EXPECT_NE (at, std::string::npos) << told;
	if (at != std::string::npos)
	{
		EXPECT_EQ (told.find (toldText, at + 1), std::string::npos) << "told once: " << told;
	}
	platform.setTerminationLimit (limitBefore);
}

TEST_F (DesktopTest, ATerminationAWindowRefusesPastItsBoundClosesItAndEnds)
{
	terminateRefused (*scope, false, "A window still refused to close after 1 s");
}

TEST_F (DesktopTest, ATerminationADialogRefusesPastItsBoundClosesItAndEnds)
{
	terminateRefused (*scope, true, "A dialog did not end within 1 s");
}

TEST_F (DesktopTest, WhileAModalWindowRunsOnlyItsOwnWindowsTakeInput)
{
	ProbeView* mainProbe = nullptr;
	auto main = openWindow (UWindow::kDocumentWindow, URect (50, 50, 250, 200), UWindow::kWindowStyle, mainProbe);
	auto dialog = adoptPtr (new uitest::TestWindow (URect (300, 200, 500, 300), UWindow::kDialogStyle, u"modal",
	                                                UWindow::kModalDialog));
	auto inner = adoptPtr (new uitest::TestWindow (URect (320, 220, 420, 280), UWindow::kDialogStyle, u"inner",
	                                               UWindow::kModalDialog));
	EXPECT_TRUE (DesktopWindow::acceptsInput (platformOf (main.get ())));
	// (phase, main, dialog, inner) as the idle steps see them.
	std::vector<std::string> seen;
	auto note = [&] (const char* phase) {
		std::string line (phase);
		for (UWindow* window : {static_cast<UWindow*> (main.get ()), static_cast<UWindow*> (dialog.get ()),
		                        static_cast<UWindow*> (inner.get ())})
		{
			DesktopWindow* platform = platformOf (window);
			line += platform ? (DesktopWindow::acceptsInput (platform) ? " in" : " out") : " -";
		}
		line += " windowless:" + std::string (DesktopWindow::acceptsInput (nullptr) ? "in" : "out");
		seen.push_back (line);
	};
	int32 idles = 0;
	// The idle step does not nest: the inner run is seen and ended from a
	// timer of the loop.
	struct InnerStep
	{
		std::function<void ()> step;
		static gboolean fire (gpointer data)
		{
			static_cast<InnerStep*> (data)->step ();
			return G_SOURCE_REMOVE;
		}
	} innerStep{[&] {
		note ("inner");
		UWindow::postClose (inner.get ());
	}};
	auto client = adoptPtr (new Client);
	client->onIdle = [&] {
		if (++idles != 3)
			return;
		note ("outer");
		g_timeout_add (200, &InnerStep::fire, &innerStep);
		inner->runModal ();
		note ("after inner");
		UWindow::postClose (dialog.get ());
	};
	scope->controller ().addIdleClient (client.get ());
	dialog->runModal ();
	scope->controller ().removeIdleClient (client.get ());
	EXPECT_EQ (seen, (std::vector<std::string>{"outer out in - windowless:in", "inner out out in windowless:in",
	                                            "after inner out in - windowless:in"}));
	EXPECT_TRUE (DesktopWindow::acceptsInput (platformOf (main.get ())));
	main->doClose ();
}

// The keys of a modal window are its own, wherever the desktop's keyboard
// focus was left: typed as it opens (still in the window system's queue,
// the window beneath still holding the keyboard and its focused view), or
// after the window manager made the window beneath active again while it
// ran. They went to the focused view of the window beneath, where a Return
// meant for a question ran a command. Once it has closed, the window
// beneath has its keys again.
TEST_F (DesktopTest, TheKeysOfAModalWindowReachItWhereverTheFocusWasLeft)
{
	ProbeView* mainProbe = nullptr;
	auto main = openFocused (URect (50, 50, 300, 250), mainProbe);
	const std::string mainId = std::to_string (windowId (platformOf (main.get ())->getWidget ()));
	for (const bool beneathActivated : {false, true})
	{
		const char* what = beneathActivated ? "the window beneath made active" : "typed as the modal opens";
		auto dialog = adoptPtr (new uitest::TestWindow (URect (400, 200, 600, 300), UWindow::kDialogStyle, u"modal",
		                                                UWindow::kModalDialog));
		auto* dialogProbe = new ProbeView (URect (0, 0, 200, 100), 0xFF00FF00);
		dialog->addView (dialogProbe);
		dialog->setInitialFocusView (dialogProbe);
		mainProbe->keys.clear ();
		bool typed = false;
		if (!beneathActivated)
		{
			ASSERT_TRUE (makeGesture ({"key", "m"}, true)) << what;
			typed = true;
		}
		int32 idles = 0;
		auto client = adoptPtr (new Client);
		client->onIdle = [&] {
			// Closed once the key went somewhere (or when it never came).
			if (!dialogProbe->keys.empty () || !mainProbe->keys.empty () || ++idles > 2000)
				UWindow::postClose (dialog.get ());
			else if (!typed)
			{
				// The window manager makes the window beneath active (the
				// platform's call when it says so).
				main->activate (true);
				EXPECT_EQ (UDesktop::instance ()->getFocusView (), mainProbe) << what;
				makeGesture ({"key", "m"}, true);
				typed = true;
			}
		};
		scope->controller ().addIdleClient (client.get ());
		if (beneathActivated)
		{
			// The modal's focus as a dialog takes it when it opens.
			dialog->open ();
			UDesktop::instance ()->focusView (dialogProbe);
		}
		dialog->runModal ();
		scope->controller ().removeIdleClient (client.get ());
		EXPECT_TRUE (mainProbe->keys.empty ()) << what << ": the key went to the window beneath";
		EXPECT_EQ (dialogProbe->keys.size (), 1u) << what;
		dialog = nullptr;

		xdotool ({"windowactivate", "--sync", mainId});
		ASSERT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == main.get (); })) << what;
		mainProbe->keys.clear ();
		ASSERT_TRUE (makeGesture ({"key", "n"}, false));
		EXPECT_TRUE (pumpUntil ([&] { return mainProbe->keys.size () == 1; })) << what << ": keys after the modal";
	}
	main->doClose ();
}

// A progress dialog refuses the input of every other window while it
// runs. Hidden by its owner, or ended by its hook while something still
// holds it, it gives the main window its input back and leaves no native
// modal state behind.
TEST_F (DesktopTest, AProgressDialogGivesTheInputBackWhenItGoes)
{
	ProbeView* probe = nullptr;
	auto main = openWindow (UWindow::kDocumentWindow, URect (50, 50, 250, 200), UWindow::kWindowStyle, probe);
	UDesktop* desktop = UDesktop::instance ();
	auto progress = adoptPtr (new UProgressDialog (u"Audio Mixdown...", nullptr, 0));
	progress->addRef (); // the reference its closing gives up
	ASSERT_TRUE (progress->open ());
	EXPECT_FALSE (DesktopWindow::acceptsInput (platformOf (main.get ())));
	progress->close ();
	EXPECT_TRUE (DesktopWindow::acceptsInput (platformOf (main.get ()))) << "hidden, it holds no session";
	EXPECT_FALSE (desktop->isInNativeModal ());
	progress->doClose ();

	IPtr<UProgressDialog> held;
	{
		UDialogHook hook (u"Audio Mixdown...", u"Concert.wav");
		held = IPtr<UProgressDialog>::share (hook.getWindow ());
		EXPECT_TRUE (pumpUntil ([&] { return mapped (held.get ()); }));
		EXPECT_FALSE (DesktopWindow::acceptsInput (platformOf (main.get ())));
	}
	EXPECT_TRUE (DesktopWindow::acceptsInput (platformOf (main.get ())));
	EXPECT_FALSE (desktop->containsWindow (held.get ()));
	EXPECT_FALSE (desktop->isInNativeModal ());
	main->doClose ();
}

TEST_F (DesktopTest, WindowsOfEveryTypeOpenPlaceAndClose)
{
	// The decorations the window manager is asked for: a border with a title
	// bar for a framed window with a title, the close box its style names
	// (never on a modal dialog), nothing for a window without a frame.
	struct Case
	{
		int32 type;
		uint32 style;
		bool native;
		bool decorated = false;
		bool closeBox = false;
		bool titleBar = false;
	};
	const Case cases[] = {
	    {UWindow::kDocumentWindow, UWindow::kWindowStyle, true, true, true, true},
	    {UWindow::kDocumentWindow, UWindow::kFrame, true, true, false, false},
	    {UWindow::kDocumentWindow, 0, true},
	    {UWindow::kFloatingWindow, UWindow::kPanelStyle, true, true, true, true},
	    {UWindow::kModalDialog, UWindow::kDialogStyle, true, true, false, true},
	    {UWindow::kPopupWindow, UWindow::kFrame, true},
	    {UWindow::kFullScreenWindow, 0, true},
	    {UWindow::kRenderWindow, 0, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.type);
		ProbeView* probe = nullptr;
		auto window = openWindow (c.type, URect (120, 140, 320, 290), c.style, probe);
		ASSERT_NE (window->getPlatformWindow (), nullptr);
		if (!c.native)
		{
			EXPECT_EQ (window->getPlatformWindow ()->getNativeWindow (), nullptr);
			window->doClose ();
			continue;
		}
		ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
		pumpFor (100);
		auto* native = GTK_WINDOW (window->getPlatformWindow ()->getNativeWindow ());
		EXPECT_EQ (gtk_window_get_decorated (native) != FALSE, c.decorated);
		EXPECT_EQ (gtk_window_get_deletable (native) != FALSE, c.closeBox);
		GdkWMDecoration decorations {};
		if (c.decorated && gdk_window_get_decorations (gtk_widget_get_window (GTK_WIDGET (native)), &decorations))
		{
			EXPECT_EQ ((decorations & GDK_DECOR_TITLE) != 0, c.titleBar);
		}
		if (c.type == UWindow::kFullScreenWindow)
		{
			// Placed by the window system over its monitor; closed as the others.
			window->doClose ();
			continue;
		}
		// The frame's corner where it was asked for, the content at its size.
		EXPECT_EQ (window->getFrame ().left, 120);
		EXPECT_EQ (window->getFrame ().top, 140);
		EXPECT_EQ (window->getClientRect ().getWidth (), 200);
		EXPECT_EQ (window->getClientRect ().getHeight (), 150);
		// The content's place on the screen is the frame's plus the client's.
		UPoint origin (0, 0);
		window->localToScreen (origin);
		EXPECT_EQ (origin.x, window->getFrame ().left + window->getClientRect ().left);
		EXPECT_EQ (origin.y, window->getFrame ().top + window->getClientRect ().top);
		window->setPosition (UPoint (300, 260));
		EXPECT_TRUE (pumpUntil ([&] { return window->getFrame ().left == 300 && window->getFrame ().top == 260; }));
		window->doClose ();
		pumpFor (30);
	}
}

// The first monitor's work area in screen coordinates.
Rect workArea ()
{
	GdkMonitor* monitor = gdk_display_get_monitor (DesktopPlatform::getDisplay (), 0);
	GdkRectangle work {};
	if (monitor)
		gdk_monitor_get_workarea (monitor, &work);
	const Point origin = DesktopPlatform::rootToScreen (Point (work.x, work.y));
	return Rect (origin.x, origin.y, origin.x + work.width, origin.y + work.height);
}

TEST_F (DesktopTest, SizesStayWithinTheLimitsAndCornersOnTheScreen)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 400, 300), UWindow::kWindowStyle, probe);
	window->setSizeLimits (URect (150, 120, 350, 250));
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	window->setSize (UPoint (600, 600));
	EXPECT_TRUE (pumpUntil ([&] { return window->getClientRect ().getWidth () == 350; }));
	EXPECT_EQ (window->getClientRect ().getHeight (), 250);
	window->setSize (UPoint (10, 10));
	EXPECT_TRUE (pumpUntil ([&] { return window->getClientRect ().getWidth () == 150; }));
	EXPECT_EQ (window->getClientRect ().getHeight (), 120);
	// A resize asked through the window system stays within the limits too.
	DesktopWindow* platform = platformOf (window.get ());
	xdotool ({"windowsize", std::to_string (windowId (platform->getWidget ())), "1000", "1000"});
	pumpFor (300);
	EXPECT_LE (window->getClientRect ().getWidth (), 350);
	// A corner beyond the screen comes back onto it: the frame whole on the
	// work area of the screen this runs on (any size, not CI's alone).
	const Rect area = workArea ();
	SCOPED_TRACE ("work area " + std::to_string (area.left) + "," + std::to_string (area.top) + " " +
	              std::to_string (area.getWidth ()) + "x" + std::to_string (area.getHeight ()));
	window->getPlatformWindow ()->setWindowRect (Point (5000, 5000), Point (150, 120));
	auto onTheArea = [&] {
		const URect frame = window->getFrame ();
		return frame.left >= area.left && frame.top >= area.top && frame.right <= area.right &&
		       frame.bottom <= area.bottom;
	};
	EXPECT_TRUE (pumpUntil (onTheArea)) << window->getFrame ().left << "," << window->getFrame ().top << " "
	                                    << window->getFrame ().getWidth () << "x" << window->getFrame ().getHeight ();
	window->doClose ();
}

// The child of the root window that holds our window: the window manager's
// frame round it, else our window; 0 without one.
::Window outerWindow (GtkWidget* toplevel)
{
	GdkWindow* gdk = toplevel ? gtk_widget_get_window (toplevel) : nullptr;
	if (!gdk)
		return 0;
	Display* display = GDK_DISPLAY_XDISPLAY (gtk_widget_get_display (toplevel));
	::Window w = GDK_WINDOW_XID (gdk);
	for (;;)
	{
		::Window root = 0, parent = 0, *children = nullptr;
		unsigned count = 0;
		if (!XQueryTree (display, w, &root, &parent, &children, &count))
			return 0;
		if (children)
			XFree (children);
		if (parent == root || parent == 0)
			return w;
		w = parent;
	}
}

// The frame as the X server holds it: the window manager's frame round our
// window (the child of the root window that holds it), else our window.
Rect serverFrame (GtkWidget* toplevel)
{
	const ::Window w = outerWindow (toplevel);
	if (!w)
		return Rect ();
	Display* display = GDK_DISPLAY_XDISPLAY (gtk_widget_get_display (toplevel));
	::Window root = 0;
	int x = 0, y = 0;
	unsigned width = 0, height = 0, border = 0, depth = 0;
	if (!XGetGeometry (display, w, &root, &x, &y, &width, &height, &border, &depth))
		return Rect ();
	Point corner = DesktopPlatform::rootToScreen (Point (x, y));
	return Rect (corner.x, corner.y, corner.x + int32 (width + 2 * border), corner.y + int32 (height + 2 * border));
}

std::string text (const Rect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + " " + std::to_string (r.getWidth ()) + "x" +
	       std::to_string (r.getHeight ());
}

// Windows asked onto the screen at the place they fit, and at places and
// sizes a larger screen (1920 x 1080) left them: each lands as asked where
// it fits, else whole on the work area, no smaller than its minimum, its
// title bar on the area. The display's size is the one it runs on: ctest
// runs this suite at 1024 x 768 and 1600 x 1000 too.
struct DesktopPlaces : DesktopTest
{
	Rect area;
	void SetUp () override
	{
		DesktopTest::SetUp ();
		if (IsSkipped ())
			return;
		area = workArea ();
	}
	// The frame the server holds once it is the one the framework window has
	// and stays so for a while (a window fitted before its decorations were
	// known is fitted again when the window manager has framed it).
	Rect settledFrame (UWindow* window)
	{
		DesktopWindow* platform = platformOf (window);
		auto server = [&] { return serverFrame (platform ? platform->getWidget () : nullptr); };
		Rect frame;
		for (int32 i = 0; i < 25; i++)
		{
			pumpUntil ([&] { return mapped (window) && server () == Rect (window->getFrame ()); });
			frame = server ();
			pumpFor (200);
			if (server () == frame && frame == Rect (window->getFrame ()))
				break;
		}
		return frame;
	}
};

// Limits the framework sets as a window opens (before the window manager
// has taken it) keep the place it was asked at: written to the X window
// without the position the window asked for, they let the window manager
// place it itself, under the pointer.
TEST_F (DesktopPlaces, LimitsSetAsAWindowOpensKeepItsPlace)
{
	struct Case
	{
		int32 type;
		uint32 style;
		URect frame;
	};
	const Case cases[] = {
	    {UWindow::kDocumentWindow, UWindow::kWindowStyle, URect (50, 50, 300, 250)},
	    {UWindow::kDocumentWindow, UWindow::kSizable, URect (60, 40, 310, 240)},
	    {UWindow::kFloatingWindow, UWindow::kPanelStyle | UWindow::kSizable, URect (70, 80, 320, 280)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE ("type " + std::to_string (c.type) + ", style " + std::to_string (c.style));
		ProbeView* probe = nullptr;
		auto window = openWindow (c.type, c.frame, c.style, probe);
		window->setSizeLimits (URect (150, 120, 600, 400));
		const Rect frame = settledFrame (window.get ());
		EXPECT_EQ (frame.left, c.frame.left) << text (frame);
		EXPECT_EQ (frame.top, c.frame.top) << text (frame);
		window->doClose ();
	}
}

TEST_F (DesktopPlaces, WindowsLandWhereAskedOrWholeOnTheWorkArea)
{
	SCOPED_TRACE ("work area " + text (area));
	const int32 sizable = UWindow::kWindowStyle | UWindow::kSizable;
	const int32 fixed = UWindow::kFrame | UWindow::kTitle | UWindow::kCloseButton;
	struct Case
	{
		const char* what;
		int32 type;
		uint32 style;
		Point corner; ///< the frame's top-left corner asked, from the area's
		Point size;   ///< the content size asked
		Point minimum;
		bool exact; ///< lands as asked; else whole on the area
	};
	const Point wide (area.getWidth (), area.getHeight ());
	const Case cases[] = {
	    {"a document window that fits", UWindow::kDocumentWindow, (uint32)sizable, Point (100, 200), Point (300, 200),
	     Point (), true},
	    {"a panel that fits", UWindow::kFloatingWindow, UWindow::kPanelStyle, Point (120, 200), Point (300, 200),
	     Point (), true},
	    {"a dialog that fits", UWindow::kModalDialog, UWindow::kDialogStyle, Point (140, 200), Point (300, 200),
	     Point (), true},
	    {"left at the foot of 1920 x 1080", UWindow::kDocumentWindow, (uint32)sizable, Point (1500, 900),
	     Point (400, 300), Point (), false},
	    {"a panel left at 1920 x 1080's right edge", UWindow::kFloatingWindow, UWindow::kPanelStyle, Point (1700, 300),
	     Point (200, 400), Point (), false},
	    {"sized for 1920 x 1080", UWindow::kDocumentWindow, (uint32)sizable, Point (0, 0), Point (1918, 1056),
	     Point (600, 400), false},
	    {"its foot just below the screen", UWindow::kDocumentWindow, (uint32)sizable, Point (300, 200),
	     Point (wide.x - 300, wide.y - 200), Point (), false},
	    {"a minimum wider than the area", UWindow::kDocumentWindow, (uint32)sizable, Point (40, 40),
	     Point (wide.x + 200, 300), Point (wide.x + 50, 300), false},
	    {"a fixed size larger than the area", UWindow::kModalDialog, (uint32)fixed, Point (200, 100),
	     Point (wide.x + 100, wide.y + 100), Point (), false},
	    {"above and left of the screen", UWindow::kDocumentWindow, (uint32)fixed, Point (-200, -100), Point (400, 300),
	     Point (), false},
	};
	// Each asked as the window opens, and of a window already shown (a
	// layout's places applied, in one collected update).
	for (bool shownFirst : {false, true})
		for (const Case& c : cases)
		{
			SCOPED_TRACE (std::string (c.what) + (shownFirst ? ", asked of a shown window" : ", asked at the opening"));
			const Point corner (area.left + c.corner.x, area.top + c.corner.y);
			const URect asked (corner.x, corner.y, corner.x + c.size.x, corner.y + c.size.y);
			auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (
			    shownFirst ? URect (area.left + 50, area.top + 50, area.left + 250, area.top + 200) : asked, c.style,
			    u"placed", c.type));
			auto* probe = new ProbeView (
			    URect (0, 0, window->getFrame ().getWidth (), window->getFrame ().getHeight ()), 0xFF3060A0);
			probe->setSizeMode (0xF00);
			window->addView (probe);
			if (c.minimum.x > 0)
				window->setSizeLimits (URect (c.minimum.x, c.minimum.y, 0, 0));
			window->open ();
			if (shownFirst)
			{
				settledFrame (window.get ());
				window->collectUpdates (true);
				window->setPosition (UPoint (asked.left, asked.top));
				window->setSize (UPoint (c.size.x, c.size.y));
				window->collectUpdates (false);
			}
			const Rect frame = settledFrame (window.get ());
			SCOPED_TRACE ("the server's frame " + text (frame));
			EXPECT_EQ (frame, Rect (window->getFrame ())) << "the framework's frame is the server's";
			const URect& client = window->getClientRect ();
			if (c.exact)
			{
				EXPECT_EQ (frame.left, corner.x);
				EXPECT_EQ (frame.top, corner.y);
				EXPECT_EQ (client.getWidth (), c.size.x);
				EXPECT_EQ (client.getHeight (), c.size.y);
			}
			else if (c.minimum.x > area.getWidth () || (!(c.style & UWindow::kSizable) && c.size.x > area.getWidth ()))
			{
				// Wider than the area whatever is done: at its left edge, its
				// height on the area.
				EXPECT_EQ (frame.left, area.left);
				if (frame.getHeight () <= area.getHeight ())
					EXPECT_LE (frame.bottom, area.bottom);
				else
					EXPECT_EQ (frame.top, area.top);
			}
			else
				EXPECT_TRUE (area.containsRect (frame));
			EXPECT_GE (frame.top, area.top) << "the title bar within reach";
			EXPECT_GE (frame.left, area.left);
			if (c.style & UWindow::kSizable)
			{
				EXPECT_GE (client.getWidth (), c.minimum.x);
				EXPECT_GE (client.getHeight (), c.minimum.y);
			}
			else
				EXPECT_EQ (client.getWidth (), c.size.x) << "a window of a fixed size keeps it";
			window->doClose ();
			pumpFor (30);
		}
}

// A size another program gives a shown window (a window manager's resize,
// xdotool's) passes the placement rule too: a frame that runs off the work
// area comes back whole onto it, its size cut to what the area holds, never
// below the window's minimum. A size that fits stays as given.
TEST_F (DesktopPlaces, ASizeGivenFromOutsideIsFittedOntoTheWorkArea)
{
	SCOPED_TRACE ("work area " + text (area));
	struct Case
	{
		const char* what;
		Point size; ///< the content size given, from the area's
		bool fits;
	};
	const Case cases[] = {
	    {"as high as the area, its decorations below it", Point (-200, 0), false},
	    {"wider and higher than the area", Point (100, 100), false},
	    {"well inside the area", Point (-300, -300), true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (
		    URect (area.left + 20, area.top + 20, area.left + 420, area.top + 320),
		    UWindow::kWindowStyle | UWindow::kSizable, u"given", UWindow::kDocumentWindow));
		window->setSizeLimits (URect (300, 200, 0, 0));
		window->open ();
		settledFrame (window.get ());
		const Point given (area.getWidth () + c.size.x, area.getHeight () + c.size.y);
		xdotool ({"windowsize", std::to_string (windowId (platformOf (window.get ())->getWidget ())),
		          std::to_string (given.x), std::to_string (given.y)});
		pumpUntil ([&] { return window->getClientRect ().getWidth () != 400; });
		const Rect frame = settledFrame (window.get ());
		SCOPED_TRACE ("the server's frame " + text (frame));
		const URect& client = window->getClientRect ();
		EXPECT_TRUE (area.containsRect (frame));
		if (c.fits)
		{
			EXPECT_EQ (client.getWidth (), given.x);
			EXPECT_EQ (client.getHeight (), given.y);
		}
		else
		{
			EXPECT_LT (client.getHeight (), area.getHeight ()) << "the decorations on the area too";
			EXPECT_LE (client.getWidth (), area.getWidth ());
		}
		EXPECT_GE (client.getWidth (), 300);
		EXPECT_GE (client.getHeight (), 200);
		window->doClose ();
		pumpFor (30);
	}
}

// The place and size a window is closed with come back with it, and those a
// larger screen left come back whole on this one.
TEST_F (DesktopPlaces, ARememberedPlaceComesBackWhereItWasLeftAndOnThisScreen)
{
	const char8* name = "DesktopPlacesRemembered";
	const uint32 style = UWindow::kWindowStyle | UWindow::kSizable | UWindow::kRememberPos | UWindow::kRememberSize;
	auto open = [&]
	{
		auto window = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (URect (30, 30, 430, 330), style, u"remembered", UWindow::kDocumentWindow));
		auto* probe = new ProbeView (URect (0, 0, 400, 300), 0xFF3060A0);
		probe->setSizeMode (0xF00);
		window->addView (probe);
		window->setSizeLimits (URect (200, 150, 0, 0));
		window->setDefaultsName (name);
		window->open ();
		return window;
	};
	FDefaultPool::instance ().removeGroup (name, 0);
	// As a 1920 x 1080 screen left it: low on the right, large.
	if (FDefaults* group = FDefaultPool::instance ().findGroup (name, 0, true))
	{
		group->setObject ("Location", new UPoint (1300, 700));
		group->setObject ("Size", new UPoint (1200, 900));
	}
	{
		auto window = open ();
		const Rect frame = settledFrame (window.get ());
		SCOPED_TRACE ("from 1920 x 1080: " + text (frame) + " on " + text (area));
		EXPECT_TRUE (area.containsRect (frame));
		EXPECT_GE (window->getClientRect ().getWidth (), 200);
		// Moved and sized by the user's program, then closed.
		window->setSize (UPoint (420, 260));
		window->setPosition (UPoint (area.left + 60, area.top + 70));
		// The server has both the place and the size before the close (on
		// a loaded machine the size came after it, and the old one was kept).
		EXPECT_TRUE (pumpUntil ([&] {
			const Rect server = serverFrame (platformOf (window.get ())->getWidget ());
			return server.top == area.top + 70 && server.getWidth () < 600 && server.getHeight () < 500;
		}));
		pumpFor (500); // the window's own notes of its size, after the server's
		window->doClose ();
		pumpFor (50);
	}
	{
		auto window = open ();
		const Rect frame = settledFrame (window.get ());
		SCOPED_TRACE ("reopened: " + text (frame));
		EXPECT_EQ (frame.left, area.left + 60);
		EXPECT_EQ (frame.top, area.top + 70);
		EXPECT_EQ (window->getClientRect ().getWidth (), 420);
		EXPECT_EQ (window->getClientRect ().getHeight (), 260);
		// Hidden and shown again: still there.
		window->close ();
		pumpFor (100);
		window->open ();
		const Rect shown = settledFrame (window.get ());
		EXPECT_EQ (shown.left, area.left + 60);
		EXPECT_EQ (shown.top, area.top + 70);
		window->doClose ();
	}
	FDefaultPool::instance ().removeGroup (name, 0);
}

// A window hidden and shown again (a panel toggled off and on, a close box
// that only hides, Ctrl+W) comes back where it was left, by the user or by
// the program: GTK forgets an unmapped window's place, and once its size
// hints had changed while it showed (a window fitting its content to the
// room) the window manager placed it anew, the mixer at the screen's top
// over the transport bar.
TEST_F (DesktopPlaces, AWindowShownAgainComesBackWhereItWasLeft)
{
	struct Case
	{
		const char* what;
		int32 type;
		uint32 style;
	};
	const Case cases[] = {
	    {"a document window", UWindow::kDocumentWindow, UWindow::kWindowStyle | UWindow::kSizable},
	    {"a floating panel", UWindow::kFloatingWindow, UWindow::kPanelStyle},
	    {"a dialog", UWindow::kModalDialog, UWindow::kDialogStyle},
	};
	// The content's place as the X server has it.
	auto geometry = [&] (UWindow* window)
	{
		std::string out;
		runTool ({"xdotool", "getwindowgeometry", std::to_string (windowId (platformOf (window)->getWidget ()))}, &out);
		int x = -1, y = -1;
		if (const size_t at = out.find ("Position: "); at != std::string::npos)
			sscanf (out.c_str () + at, "Position: %d,%d", &x, &y);
		return std::to_string (x) + "," + std::to_string (y);
	};
	for (const Case& c : cases)
		for (bool byUser : {true, false})
		{
			SCOPED_TRACE (std::string (c.what) + (byUser ? ", moved by the user" : ", placed by the program"));
			const URect asked (area.left + 80, area.top + 120, area.left + 380, area.top + 320);
			auto window =
			    IPtr<uitest::TestWindow>::share (new uitest::TestWindow (asked, c.style, u"shown again", c.type));
			auto* probe = new ProbeView (URect (0, 0, asked.getWidth (), asked.getHeight ()), 0xFF3060A0);
			probe->setSizeMode (0xF00);
			window->addView (probe);
			window->open ();
			settledFrame (window.get ());
			const Point left (area.left + 400, area.top + 300);
			if (byUser)
				xdotool ({"windowmove", std::to_string (windowId (platformOf (window.get ())->getWidget ())),
				          std::to_string (left.x), std::to_string (left.y)});
			else
				window->setPosition (UPoint (left.x, left.y));
			EXPECT_TRUE (pumpUntil ([&] { return window->getFrame ().top != asked.top; }));
			// Sized again while it shows: the window manager hears new
			// size hints.
			window->setSizeLimits (URect (200, 150, 900, 700));
			window->setSize (UPoint (asked.getWidth () + 20, asked.getHeight () + 10));
			const Rect moved = settledFrame (window.get ());
			const std::string content = geometry (window.get ());
			SCOPED_TRACE ("left at " + text (moved) + ", its content at " + content);
			EXPECT_EQ (moved.left, left.x);
			EXPECT_EQ (moved.top, left.y);
			for (int32 round = 0; round < 2; round++)
			{
				window->close ();
				pumpFor (300);
				window->open ();
				const Rect again = settledFrame (window.get ());
				EXPECT_EQ (text (again), text (moved)) << "shown again, round " << round;
				EXPECT_EQ (geometry (window.get ()), content);
			}
			window->doClose ();
			pumpFor (30);
		}
}

// The frame and title bar the window manager puts round a window, as
// taken off a frame's size: the same while it shows, hidden by its close
// box (the window manager gave it back to the root bare) and shown again,
// and for a window framed alike that has not shown yet. Read off the bare
// window, the mixer shown again was fitted with no title bar known.
TEST_F (DesktopPlaces, AHiddenWindowKeepsTheDecorationsItWasShownWith)
{
	const URect asked (area.left + 80, area.top + 120, area.left + 380, area.top + 320);
	const uint32 style = UWindow::kWindowStyle | UWindow::kSizable;
	auto window = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (asked, style, u"decorated", UWindow::kDocumentWindow));
	window->addView (new ProbeView (URect (0, 0, asked.getWidth (), asked.getHeight ()), 0xFF3060A0));
	window->open ();
	settledFrame (window.get ());
	auto content = [&] (UWindow* of) {
		Point size (800, 600);
		platformOf (of)->frameToContent (UWindow::kDocumentWindow, size);
		return size.y;
	};
	const int32 shown = content (window.get ());
	ASSERT_LT (shown, 600) << "framed, the window has a title bar";
	window->close ();
	ASSERT_TRUE (pumpUntil ([&] { return !gtk_widget_get_mapped (platformOf (window.get ())->getWidget ()); }));
	// Until the window manager has given the window back bare.
	pumpFor (300);
	EXPECT_EQ (content (window.get ()), shown) << "hidden";
	window->open ();
	EXPECT_EQ (content (window.get ()), shown) << "shown again, before the window manager framed it";
	settledFrame (window.get ());
	EXPECT_EQ (content (window.get ()), shown) << "shown again";
	auto alike = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (asked, style, u"alike", UWindow::kDocumentWindow));
	alike->addView (new ProbeView (URect (0, 0, asked.getWidth (), asked.getHeight ()), 0xFF3060A0));
	alike->open ();
	EXPECT_EQ (content (alike.get ()), shown) << "a window framed alike, just opened";
	alike->doClose ();
	window->doClose ();
	pumpFor (30);
}

// The X server's own account of where each top-level window first showed.
// A connection of its own hears every change of the root window's children
// (the window manager's frames, override-redirect windows) in the server's
// order: the place a window had when it mapped is known exactly, however
// soon it moved after, as no look from outside (xwininfo at a moment) can
// tell. Root coordinates.
struct FirstMaps
{
	Display* display = XOpenDisplay (nullptr);
	std::map<::Window, Rect> now;    ///< each child of the root as last heard
	std::map<::Window, Rect> mapped; ///< where each showed first, since the watch began

	FirstMaps ()
	{
		if (!display)
			return;
		const ::Window root = DefaultRootWindow (display);
		XSelectInput (display, root, SubstructureNotifyMask);
		XSync (display, False);
		// Those already there (a window shown again keeps its X window).
		::Window rootBack = 0, parent = 0, *children = nullptr;
		unsigned count = 0;
		if (XQueryTree (display, root, &rootBack, &parent, &children, &count))
		{
			for (unsigned i = 0; i < count; i++)
			{
				XWindowAttributes a;
				if (XGetWindowAttributes (display, children[i], &a))
					now[children[i]] = Rect (a.x, a.y, a.x + a.width + 2 * a.border_width, a.y + a.height + 2 * a.border_width);
			}
			if (children)
				XFree (children);
		}
	}
	~FirstMaps ()
	{
		if (display)
			XCloseDisplay (display);
	}
	void drain ()
	{
		if (!display)
			return;
		XSync (display, False);
		const ::Window root = DefaultRootWindow (display);
		while (XPending (display))
		{
			XEvent e;
			XNextEvent (display, &e);
			switch (e.type)
			{
				case CreateNotify:
				{
					const XCreateWindowEvent& c = e.xcreatewindow;
					if (c.parent == root)
						now[c.window] = Rect (c.x, c.y, c.x + c.width + 2 * c.border_width, c.y + c.height + 2 * c.border_width);
					break;
				}
				case ConfigureNotify:
				{
					const XConfigureEvent& c = e.xconfigure;
					if (c.event == root)
						now[c.window] = Rect (c.x, c.y, c.x + c.width + 2 * c.border_width, c.y + c.height + 2 * c.border_width);
					break;
				}
				case ReparentNotify:
					if (e.xreparent.parent != root)
						now.erase (e.xreparent.window);
					break;
				case MapNotify:
					if (e.xmap.event == root && !mapped.count (e.xmap.window) && now.count (e.xmap.window))
						mapped[e.xmap.window] = now[e.xmap.window];
					break;
				case DestroyNotify: now.erase (e.xdestroywindow.window); break;
				default: break;
			}
		}
	}
	/** Where the window's outer window first showed, in framework screen
	 * coordinates; empty when it has not shown since the watch began. */
	Rect firstShown (GtkWidget* toplevel)
	{
		drain ();
		auto found = mapped.find (outerWindow (toplevel));
		if (found == mapped.end ())
			return Rect ();
		const Point corner = DesktopPlatform::rootToScreen (Point (found->second.left, found->second.top));
		return Rect (corner.x, corner.y, corner.x + found->second.getWidth (), corner.y + found->second.getHeight ());
	}
};

// Every window shows first where it stays: its place and size are the
// window's before the window system maps it, never given a moment after
// (a window seen at the screen's middle or its corner, then moved: the
// transient message flashed in the middle before it went to its band). A
// document window, a panel and a pop-up at the places asked, a dialog
// centred, a window shown again where it was left, the transient message
// in the band it was asked into.
TEST_F (DesktopPlaces, WindowsShowFirstWhereTheyStay)
{
	struct Case
	{
		const char* what;
		std::function<IPtr<UWindow> ()> open;
	};
	auto window = [&] (int32 type, uint32 style, const URect& frame, bool centred)
	{
		auto made = IPtr<UWindow>::share (new uitest::TestWindow (frame, style, u"placed", type));
		auto* probe = new ProbeView (URect (0, 0, frame.getWidth (), frame.getHeight ()), 0xFF3060A0);
		probe->setSizeMode (0xF00);
		made->addView (probe);
		if (centred)
			made->center ();
		return made;
	};
	const URect asked (area.left + 90, area.top + 110, area.left + 390, area.top + 310);
	const Rect band (area.left + 20, area.top + 60, area.right - 40, area.top + 80);
	IPtr<UWindow> again = window (UWindow::kDocumentWindow, UWindow::kWindowStyle | UWindow::kSizable, asked, false);
	auto opened = [&] (int32 type, uint32 style, bool centred)
	{
		auto made = window (type, style, asked, centred);
		made->open ();
		return made;
	};
	const Case cases[] = {
	    {"a document window", [&] { return opened (UWindow::kDocumentWindow, UWindow::kWindowStyle | UWindow::kSizable, false); }},
	    {"a floating panel", [&] { return opened (UWindow::kFloatingWindow, UWindow::kPanelStyle, false); }},
	    {"a centred dialog", [&] { return opened (UWindow::kModalDialog, UWindow::kDialogStyle, true); }},
	    {"a pop-up", [&] { return opened (UWindow::kPopupWindow, UWindow::kFrame, false); }},
	    {"a panel of a kind not framed before, at the work area's foot", [&] {
		     // Its decorations are not known from a window framed alike:
		     // the window manager's frame round it decides where it fits.
		     const URect foot (area.right - 302, area.bottom - 202, area.right - 2, area.bottom - 2);
		     auto w = window (UWindow::kFloatingWindow, UWindow::kPanelStyle | UWindow::kSizable | UWindow::kMenu, foot,
		                      false);
		     w->open ();
		     return w;
	     }},
	    {"a window shown again", [&] {
		     again->open ();
		     return again;
	     }},
	    {"the transient message in its band", [&] {
		     UMessageBandScope inBand (band);
		     UPopupWindow* message = showPopupMessage (u"Tracks 3\u20138 have no output", 8000);
		     return IPtr<UWindow>::share (message);
	     }},
	};
	// Shown once and moved by the user, so that it is shown again where it
	// was left, not where it was made.
	again->open ();
	settledFrame (again.get ());
	xdotool ({"windowmove", std::to_string (windowId (platformOf (again.get ())->getWidget ())),
	          std::to_string (area.left + 300), std::to_string (area.top + 200)});
	pumpUntil ([&] { return again->getFrame ().left == area.left + 300; });
	settledFrame (again.get ());
	again->close ();
	pumpUntil ([&] { return !gtk_widget_get_mapped (platformOf (again.get ())->getWidget ()); });
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		FirstMaps watch;
		ASSERT_NE (watch.display, nullptr);
		IPtr<UWindow> shown = c.open ();
		ASSERT_TRUE (shown);
		const Rect stays = settledFrame (shown.get ());
		GtkWidget* widget = platformOf (shown.get ())->getWidget ();
		EXPECT_EQ (text (watch.firstShown (widget)), text (stays)) << "shown first, then where it stays";
		shown->doClose ();
		pumpFor (30);
	}
}

TEST_F (DesktopTest, ActivationAndWindowStatesReachTheFramework)
{
	ProbeView* probeA = nullptr;
	ProbeView* probeB = nullptr;
	auto a = openWindow (UWindow::kDocumentWindow, URect (50, 50, 300, 250), UWindow::kWindowStyle, probeA);
	auto b = openWindow (UWindow::kDocumentWindow, URect (400, 50, 650, 250), UWindow::kWindowStyle, probeB);
	// Whatever fails, neither stays on the display, where it would cover
	// the windows of the tests after this one.
	struct ClosedAtEnd
	{
		uitest::TestWindow& a;
		uitest::TestWindow& b;
		~ClosedAtEnd ()
		{
			for (uitest::TestWindow* window : {&a, &b})
				if (window->getPlatformWindow ())
					window->doClose ();
		}
	} closed {*a, *b};
	ASSERT_TRUE (pumpUntil ([&] { return mapped (a.get ()) && mapped (b.get ()); }));
	UDesktop* desktop = UDesktop::instance ();
	a->activateWindow ();
	EXPECT_TRUE (pumpUntil ([&] { return desktop->getActiveWindow () == a.get (); }));
	b->activateWindow ();
	EXPECT_TRUE (pumpUntil ([&] { return desktop->getActiveWindow () == b.get (); }));
	EXPECT_TRUE (scope->controller ().isApplicationActive ());

	a->setWindowState (UWindow::kMaximized);
	EXPECT_TRUE (pumpUntil ([&] { return a->isMaximized () && a->getClientRect ().getWidth () > 400; }));
	a->setWindowState (UWindow::kNormal);
	EXPECT_TRUE (pumpUntil ([&] { return !a->isMaximized () && a->getClientRect ().getWidth () == 250; }));
	b->setWindowState (UWindow::kMinimized);
	EXPECT_TRUE (pumpUntil ([&] {
		DesktopWindow* platform = platformOf (b.get ());
		GdkWindow* native = gtk_widget_get_window (platform->getWidget ());
		return (gdk_window_get_state (native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
	}));
	EXPECT_TRUE (b->isMinimized ());
	b->setWindowState (UWindow::kNormal);
	EXPECT_FALSE (b->isMinimized ());
	// The framework takes the state at once; the window manager restores
	// the window later, and activates it as it does. Waited for on the
	// window system's state: an activation of a before that was undone by
	// it on a loaded machine, and alt+F4 closed b instead.
	EXPECT_TRUE (pumpUntil ([&] {
		DesktopWindow* platform = platformOf (b.get ());
		GdkWindow* native = gtk_widget_get_window (platform->getWidget ());
		return gtk_widget_get_mapped (platform->getWidget ()) &&
		       (gdk_window_get_state (native) & GDK_WINDOW_STATE_ICONIFIED) == 0;
	})) << "b restored by the window manager";

	// Closing through the window system asks the framework. The window
	// manager closes the window its focus rests on; on a loaded machine its
	// focus could still be passing (b's restore) when the key came, and the
	// key closed nothing (about one run in 80 beside the builds). So a is
	// made active again and the key given again while a is open; each try
	// waits long enough that a key merely slow is never followed by one
	// that would close b.
	const std::string idA = std::to_string (windowId (platformOf (a.get ())->getWidget ()));
	bool closedA = false;
	for (int attempt = 0; attempt < 3 && !closedA; ++attempt)
	{
		xdotool ({"windowactivate", "--sync", idA});
		ASSERT_TRUE (pumpUntil ([&] {
			return desktop->getActiveWindow () == a.get () || a->getPlatformWindow () == nullptr;
		})) << "a active again before alt+F4 closes the active window";
		if ((closedA = a->getPlatformWindow () == nullptr))
			break;
		xdotool ({"key", "alt+F4"});
		closedA = pumpUntil ([&] { return a->getPlatformWindow () == nullptr; }, 8000);
	}
	EXPECT_TRUE (closedA) << "alt+F4 closed a";
	EXPECT_NE (b->getPlatformWindow (), nullptr) << "b stays";
}

// A window without a frame zooms as a framed one does: onto the work area
// of its screen (no larger than its limits) and back to where it was, the
// framework told by the window system's state. A window that is not sizable
// keeps its size.
TEST_F (DesktopTest, AFramelessWindowZoomsOntoTheWorkAreaAndBack)
{
	const Rect area = workArea ();
	for (bool limited : {false, true})
	{
		SCOPED_TRACE (limited ? "with limits" : "without limits");
		ProbeView* probe = nullptr;
		auto window = openWindow (UWindow::kDocumentWindow, URect (50, 50, 300, 250), UWindow::kSizable, probe);
		if (limited)
			window->setSizeLimits (URect (150, 120, 600, 400));
		ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
		DesktopWindow* platform = platformOf (window.get ());
		auto maximizedOnTheServer = [&] {
			GdkWindow* native = gtk_widget_get_window (platform->getWidget ());
			return (gdk_window_get_state (native) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
		};
		window->setWindowState (UWindow::kMaximized);
		const int32 wide = limited ? 600 : area.getWidth ();
		const int32 high = limited ? 400 : area.getHeight ();
		EXPECT_TRUE (pumpUntil ([&] {
			return maximizedOnTheServer () && window->getFrame ().getWidth () == wide && window->getFrame ().getHeight () == high;
		})) << window->getFrame ().getWidth () << "x" << window->getFrame ().getHeight ();
		EXPECT_TRUE (window->isMaximized ());
		EXPECT_EQ (window->getFrame ().left, area.left);
		EXPECT_EQ (window->getFrame ().top, area.top);
		window->setWindowState (UWindow::kNormal);
		EXPECT_TRUE (pumpUntil ([&] {
			const URect frame = window->getFrame ();
			return !maximizedOnTheServer () && frame.left == 50 && frame.top == 50 && frame.getWidth () == 250 &&
			       frame.getHeight () == 200;
		})) << window->getFrame ().left << "," << window->getFrame ().top << " " << window->getFrame ().getWidth ();
		EXPECT_FALSE (window->isMaximized ());
		window->doClose ();
	}
}

// The click that brings the application back from another program's window
// reaches the view under it, and the application is active (not busy) again:
// the deactivation had set the busy flag, which dropped that click, and where
// no application took the change of state (a process without one) the flag
// stayed set and every later click and move went nowhere.
TEST_F (DesktopTest, TheClickThatActivatesOurWindowIsDelivered)
{
	ProbeView* probe = nullptr;
	auto ours = openFocused (URect (50, 50, 300, 250), probe);
	UController& controller = scope->controller ();
	ASSERT_FALSE (controller.isInModalLoop ());
	// Another program's window takes the focus (a plain GTK window here,
	// none of ours).
	GtkWidget* other = gtk_window_new (GTK_WINDOW_TOPLEVEL);
	gtk_window_move (GTK_WINDOW (other), 500, 50);
	gtk_window_set_default_size (GTK_WINDOW (other), 200, 200);
	gtk_widget_show (other);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (other); }));
	xdotool ({"windowactivate", "--sync", std::to_string (windowId (other))});
	ASSERT_TRUE (pumpUntil ([&] { return controller.isInModalLoop (); }, 10000)) << "the deactivation was told";

	UPoint origin (0, 0);
	ours->localToScreen (origin);
	xdotool ({"mousemove", std::to_string (origin.x + 40), std::to_string (origin.y + 40), "click", "1"});
	EXPECT_TRUE (pumpUntil ([&] { return !probe->events.empty (); }, 10000)) << "the activating click went nowhere";
	EXPECT_TRUE (pumpUntil ([&] { return !controller.isInModalLoop (); }));
	// And the next click too (a busy flag left set drops them all).
	const size_t before = probe->events.size ();
	xdotool ({"mousemove", std::to_string (origin.x + 60), std::to_string (origin.y + 60), "click", "1"});
	EXPECT_TRUE (pumpUntil ([&] { return probe->events.size () > before; }));
	gtk_widget_destroy (other);
	ours->doClose ();
}

// Unsaved changes show as GTK desktops mark them: a leading "*" before the
// title, on the GTK window and on the X window as the window manager (and
// a user's tools) read it, set and cleared with the edited mark and kept
// through a new title; the framework reads back its plain title.
TEST_F (DesktopTest, TheEditedMarkShowsAsAStarBeforeTheTitle)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (60, 60, 420, 300), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	DesktopWindow* platform = platformOf (window.get ());
	GtkWindow* native = GTK_WINDOW (platform->getWidget ());
	const std::string id = std::to_string (windowId (platform->getWidget ()));
	auto shownByX = [&] {
		std::string out;
		runTool ({"xdotool", "getwindowname", id}, &out);
		while (!out.empty () && (out.back () == '\n' || out.back () == '\r'))
			out.pop_back ();
		return out;
	};
	struct Step
	{
		const char* what;
		std::function<void ()> make;
		const char* shown;
		const char16* read;
	};
	const Step steps[] = {
	    {"titled", [&] { window->setTitle (u"Velora Dozu 1 - Gig"); }, "Velora Dozu 1 - Gig", u"Velora Dozu 1 - Gig"},
	    {"edited", [&] { window->setDocumentEdited (true); }, "*Velora Dozu 1 - Gig", u"Velora Dozu 1 - Gig"},
	    {"edited twice", [&] { window->setDocumentEdited (true); }, "*Velora Dozu 1 - Gig", u"Velora Dozu 1 - Gig"},
	    {"retitled while edited", [&] { window->setTitle (u"Velora Dozu 1 - Gig \u00e9t\u00e9"); },
	     "*Velora Dozu 1 - Gig \xc3\xa9t\xc3\xa9", u"Velora Dozu 1 - Gig \u00e9t\u00e9"},
	    {"saved", [&] { window->setDocumentEdited (false); }, "Velora Dozu 1 - Gig \xc3\xa9t\xc3\xa9",
	     u"Velora Dozu 1 - Gig \u00e9t\u00e9"},
	};
	for (const Step& step : steps)
	{
		SCOPED_TRACE (step.what);
		step.make ();
		EXPECT_STREQ (gtk_window_get_title (native), step.shown);
		EXPECT_TRUE (pumpUntil ([&] { return shownByX () == step.shown; })) << shownByX ();
		EXPECT_EQ (String (window->getTitle ()), String (step.read));
	}
	window->doClose ();
}

TEST_F (DesktopTest, AFloatingWindowOfAHiddenOwnerIsAttachedWhenTheOwnerShows)
{
	ProbeView* probe = nullptr;
	auto owner = openWindow (UWindow::kDocumentWindow, URect (100, 100, 400, 300), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (owner.get ()); }));
	owner->close (); // hidden
	pumpFor (100);
	auto panel = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (150, 150, 300, 250), UWindow::kPanelStyle, u"panel", UWindow::kFloatingWindow));
	owner->addChildWindow (panel.get ());
	panel->open ();
	ASSERT_TRUE (pumpUntil ([&] { return platformOf (panel.get ()) && platformOf (panel.get ())->countDraws () > 0; }));
	GtkWindow* native = GTK_WINDOW (platformOf (panel.get ())->getWidget ());
	EXPECT_EQ (gtk_window_get_transient_for (native), nullptr);
	owner->open ();
	EXPECT_TRUE (pumpUntil ([&] {
		return gtk_window_get_transient_for (native) == GTK_WINDOW (platformOf (owner.get ())->getWidget ());
	}));
	panel->doClose ();
	owner->doClose ();
}

// A busy message ("Finishing Record...", the takes kept at a quit) is on
// the screen before the step it stands for blocks the main thread: the
// drawing cycle paints a popup a frame or more after it opened, and an
// input event (the key release of the command that asked) ends a pass of
// the modal events early. Three passes left it mapped and unpainted, so
// nothing of it showed while the step ran.
TEST_F (DesktopTest, ABusyMessageIsDrawnBeforeItsStepRuns)
{
	IPtr<uitest::TestWindow> main;
	StepProbe* probe = openStepWindow (main);
	ASSERT_NE (probe, nullptr);
	bool asked = false, drawn = false, redrawn = false, same = false;
	probe->step = [&] {
		asked = true;
		IHostBehaviour* host = hostBehaviour ();
		ASSERT_NE (host, nullptr);
		host->showBusy (u"Finishing Record...");
		UWindow* busy = nullptr;
		for (int32 i = 0; i < UDesktop::instance ()->countWindows () && !busy; i++)
			if (UWindow* shown = UDesktop::instance ()->getWindowAt (i);
			    shown && shown->hasAttribute (UDesktop::kMessagePopupAttribute))
				busy = shown;
		drawn = busy && mapped (busy);
		// Told again (how far the step is): the new text reaches the
		// screen in the same window before the step goes on. Only
		// changed, it stayed unseen: a redraw while the loop runs waits
		// for the drawing cycle, which drew nothing invalidated.
		if (drawn)
		{
			// The screen's pixels of the popup: a text of the same width
			// (no resize, which repaints all), the figure alone changed.
			const auto pixels = [&] {
				GdkWindow* surface = gtk_widget_get_window (platformOf (busy)->getWidget ());
				gint left = 0, top = 0;
				gdk_window_get_origin (surface, &left, &top);
				return screenPixels (left, top, gdk_window_get_width (surface), gdk_window_get_height (surface));
			};
			host->showBusy (u"Finishing Record... 1 of 64 takes");
			const std::vector<uint32> first = pixels ();
			host->showBusy (u"Finishing Record... 2 of 64 takes");
			same = busy->isOpen () && busy->getFirstChild () &&
			       String (busy->getFirstChild ()->getName ()) == String (u"Finishing Record... 2 of 64 takes");
			redrawn = busy->isOpen () && !first.empty () && pixels () != first;
		}
		host->endBusy ();
	};
	xdotool ({"key", "ctrl+q"});
	EXPECT_TRUE (pumpUntil ([&] { return asked; }));
	EXPECT_TRUE (drawn) << "drawn before the step";
	EXPECT_TRUE (same) << "the text changed in the same window";
	EXPECT_TRUE (redrawn) << "the new text drawn before the step goes on";
	pumpFor (30);
	main->doClose ();
}

// A progress dialog (the export's, every progress window) is on the screen,
// painted, when open returns, though the step that opens it blocks the main
// thread right after: its yield came within its time after the step's own
// key event and took no events, so the window stayed mapped but blank until
// the work's next yield.
TEST_F (DesktopTest, AProgressDialogIsDrawnBeforeItsWorkRuns)
{
	IPtr<uitest::TestWindow> main;
	StepProbe* probe = openStepWindow (main);
	ASSERT_NE (probe, nullptr);
	bool asked = false, drawn = false;
	probe->step = [&] {
		asked = true;
		auto progress = adoptPtr (new UProgressDialog (u"Audio Mixdown...", nullptr, UProgressDialog::kShowTime));
		progress->addRef (); // the reference its closing gives up
		ASSERT_TRUE (progress->open ());
		drawn = mapped (progress.get ());
		progress->doClose ();
	};
	xdotool ({"key", "ctrl+q"});
	EXPECT_TRUE (pumpUntil ([&] { return asked; }));
	EXPECT_TRUE (drawn) << "drawn before its work";
	pumpFor (30);
	main->doClose ();
}

// A key typed while a busy message is up ("Finishing Record...": the takes
// of a stop closing, their writers late) is not lost: the message's
// session keeps it from the project window while it shows, and the window
// hears it after. Dropped, Record pressed at once after Stop recorded
// nothing, and nothing told why.
TEST_F (DesktopTest, AKeyTypedWhileABusyMessageShowsActsAfterIt)
{
	IPtr<uitest::TestWindow> main;
	StepProbe* probe = openStepWindow (main);
	ASSERT_NE (probe, nullptr);
	const auto heard = [&] (char16 character) {
		return std::count_if (probe->keys.begin (), probe->keys.end (),
		                      [&] (const UKeyCode& key) { return key.character == character; });
	};
	bool asked = false;
	long heardWhileBusy = -1;
	probe->step = [&] {
		asked = true;
		IHostBehaviour* host = hostBehaviour ();
		ASSERT_NE (host, nullptr);
		host->showBusy (u"Finishing Record...");
		// The step's wait runs passes of the modal events (a writer late:
		// the message's text told again), the key typed meanwhile.
		CocoaEventHandler& handler = CocoaEventHandler::instance ();
		const uint64 before = handler.countInputEvents ();
		xdotool ({"key", "r"});
		for (int32 pass = 0; pass < 300 && handler.countInputEvents () < before + 2; pass++)
			handler.processModalEvents ();
		heardWhileBusy = heard ('r');
		host->endBusy ();
	};
	xdotool ({"key", "ctrl+q"});
	EXPECT_TRUE (pumpUntil ([&] { return asked; }));
	EXPECT_EQ (heardWhileBusy, 0) << "nothing the user does acts while the message shows";
	EXPECT_TRUE (pumpUntil ([&] { return heard ('r') == 1; })) << "the key typed meanwhile acts after it";
	pumpFor (30);
	EXPECT_EQ (heard ('r'), 1) << "once";
	main->doClose ();
}

// Keys hammered while a long busy message shows do not all act at once
// after it: a few are kept (at most eight presses), the rest dropped.
TEST_F (DesktopTest, KeysHammeredWhileABusyMessageShowsActAFewTimesAfterIt)
{
	IPtr<uitest::TestWindow> main;
	StepProbe* probe = openStepWindow (main);
	ASSERT_NE (probe, nullptr);
	const auto heard = [&] {
		return std::count_if (probe->keys.begin (), probe->keys.end (),
		                      [&] (const UKeyCode& key) { return key.character == 'r'; });
	};
	bool asked = false;
	probe->step = [&] {
		asked = true;
		IHostBehaviour* host = hostBehaviour ();
		ASSERT_NE (host, nullptr);
		host->showBusy (u"Keeping the takes waiting for room...");
		CocoaEventHandler& handler = CocoaEventHandler::instance ();
		const uint64 before = handler.countInputEvents ();
		xdotool ({"type", "--delay", "5", "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrr"});
		for (int32 pass = 0; pass < 600 && handler.countInputEvents () < before + 60; pass++)
			handler.processModalEvents ();
		host->endBusy ();
	};
	xdotool ({"key", "ctrl+q"});
	EXPECT_TRUE (pumpUntil ([&] { return asked; }));
	EXPECT_TRUE (pumpUntil ([&] { return heard () > 0; })) << "the first keys act after the message";
	pumpFor (30);
	// Sixteen keys kept, the Quit key's releases among them.
	EXPECT_LE (heard (), 8) << "thirty presses typed meanwhile: a few kept";
	EXPECT_GE (heard (), 6) << "the first presses kept";
	main->doClose ();
}

// The project window's note (told in its info line) is that window's own:
// a window the window manager keeps above its owner alone, so a window
// opened over the owner (the mixer) covers it. As an override-redirect
// pop-up it lay over every window, the mixer and the Save dialog among
// them. A message of no window stays a pop-up.
TEST_F (DesktopTest, AMessageOfAWindowIsKeptAboveThatWindowAlone)
{
	ProbeView* probe = nullptr;
	auto main = openWindow (UWindow::kDocumentWindow, URect (50, 50, 650, 450), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (main.get ()); }));
	auto nativeOf = [&] (UWindow* window) { return GTK_WINDOW (platformOf (window)->getWidget ()); };
	UPopupWindow* note = nullptr;
	{
		UMessageBandScope inInfoLine (Rect (50, 120, 650, 140), main.get ());
		note = showPopupMessage (u"Tracks 3\u20138 have no output", 60000);
	}
	ASSERT_NE (note, nullptr);
	auto keepNote = sharePtr (note);
	EXPECT_EQ (note->getOwnerWindow (), main.get ());
	ASSERT_TRUE (pumpUntil ([&] { return mapped (note); }));
	EXPECT_EQ (gtk_window_get_window_type (nativeOf (note)), GTK_WINDOW_TOPLEVEL) << "no override-redirect window";
	EXPECT_EQ (gtk_window_get_transient_for (nativeOf (note)), nativeOf (main.get ()));
	EXPECT_FALSE (gtk_window_get_decorated (nativeOf (note)));
	EXPECT_FALSE (gtk_window_get_accept_focus (nativeOf (note))) << "the keys stay the project window's";

	// The mixer opened over the note lies above it in the server's stack.
	auto mixer = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 80, 600, 400), UWindow::kPanelStyle, u"Mixer", UWindow::kFloatingWindow));
	mixer->open ();
	ASSERT_TRUE (pumpUntil ([&] { return mapped (mixer.get ()); }));
	auto above = [&] () {
		Display* display = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
		const ::Window mixerOuter = outerWindow (GTK_WIDGET (nativeOf (mixer.get ())));
		const ::Window noteOuter = outerWindow (GTK_WIDGET (nativeOf (note)));
		::Window rootBack = 0, parent = 0, *children = nullptr;
		unsigned count = 0;
		int mixerAt = -1, noteAt = -1;
		if (XQueryTree (display, DefaultRootWindow (display), &rootBack, &parent, &children, &count))
		{
			for (unsigned i = 0; i < count; i++) // bottom to top
			{
				if (children[i] == mixerOuter)
					mixerAt = int (i);
				if (children[i] == noteOuter)
					noteAt = int (i);
			}
			if (children)
				XFree (children);
		}
		return mixerAt >= 0 && noteAt >= 0 && mixerAt > noteAt;
	};
	EXPECT_TRUE (pumpUntil (above)) << "the note lies over the mixer";
	EXPECT_TRUE (note->isOpen ());

	// Told with no window, a message is the pop-up it was.
	UPopupWindow* loose = showPopupMessage (u"Nothing to restore", 60000);
	ASSERT_NE (loose, nullptr);
	auto keepLoose = sharePtr (loose);
	EXPECT_EQ (loose->getOwnerWindow (), nullptr);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (loose); }));
	EXPECT_EQ (gtk_window_get_window_type (nativeOf (loose)), GTK_WINDOW_POPUP);
	loose->doClose ();
	mixer->doClose ();
	main->doClose ();
	EXPECT_FALSE (note->isOpen ()) << "the note closes with its window";
}

// A dialog of no window (an alert) asked while a modal dialog runs stays
// above that dialog: it is attached to it, else the window manager may
// stack it under the dialog that runs, out of sight while it takes the
// keys. Asked while no modal window runs, it is attached to the active
// window; a dialog with an owner keeps its owner.
TEST_F (DesktopTest, ADialogOfNoWindowIsAttachedToTheModalWindowElseTheActiveOne)
{
	ProbeView* probe = nullptr;
	auto main = openWindow (UWindow::kDocumentWindow, URect (50, 50, 450, 350), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (main.get ()); }));
	main->activateWindow ();
	ASSERT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == main.get (); }));
	auto parentOf = [&] (UWindow* window) {
		DesktopWindow* platform = platformOf (window);
		return platform ? gtk_window_get_transient_for (GTK_WINDOW (platform->getWidget ())) : nullptr;
	};
	auto widgetOf = [&] (UWindow* window) { return GTK_WINDOW (platformOf (window)->getWidget ()); };

	auto dialog = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (100, 100, 400, 300), UWindow::kDialogStyle, u"setup",
	                                                UWindow::kModalDialog));
	dialog->setModalSession (true);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (dialog.get ()); }));
	EXPECT_EQ (parentOf (dialog.get ()), widgetOf (main.get ())) << "no modal window runs: the active one";
	auto alert = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (150, 150, 350, 250), UWindow::kDialogStyle, u"alert",
	                                               UWindow::kModalDialog));
	alert->open ();
	ASSERT_TRUE (pumpUntil ([&] { return mapped (alert.get ()); }));
	EXPECT_EQ (parentOf (alert.get ()), widgetOf (dialog.get ())) << "the modal dialog that runs";
	alert->doClose ();
	dialog->setModalSession (false);
	dialog->doClose ();

	// An owner wins over the window in front.
	auto other = openWindow (UWindow::kDocumentWindow, URect (500, 50, 700, 250), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (other.get ()); }));
	auto owned = IPtr<uitest::TestWindow>::share (new uitest::TestWindow (URect (120, 120, 320, 220), UWindow::kDialogStyle, u"owned",
	                                               UWindow::kModalDialog));
	other->addChildWindow (owned.get ());
	owned->open ();
	ASSERT_TRUE (pumpUntil ([&] { return mapped (owned.get ()); }));
	EXPECT_EQ (parentOf (owned.get ()), widgetOf (other.get ()));
	owned->doClose ();
	other->doClose ();
	main->doClose ();
}

// A dialog of no window asked while a full-screen window of ours shows
// (the screenshot tool's Bygone window, kept above every other and never
// the active one) belongs to that window: attached to the active window
// beneath, it opened under the full-screen window, out of sight while the
// program waited for it (the tool's rename dialog).
TEST_F (DesktopTest, ADialogAskedOverAFullScreenWindowBelongsToIt)
{
	ProbeView* probe = nullptr;
	auto main = openFocused (URect (50, 50, 450, 350), probe);
	auto full = openWindow (UWindow::kFullScreenWindow, URect (0, 0, 800, 600), 0, probe, 0xFF808080);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (full.get ()); }));
	auto dialog = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (200, 150, 500, 350), UWindow::kDialogStyle, u"rename", UWindow::kModalDialog));
	dialog->setModalSession (true);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (dialog.get ()); }));
	DesktopWindow* platform = platformOf (dialog.get ());
	EXPECT_EQ (gtk_window_get_transient_for (GTK_WINDOW (platform->getWidget ())),
	           GTK_WINDOW (platformOf (full.get ())->getWidget ()));
	dialog->setModalSession (false);
	dialog->doClose ();
	full->doClose ();
	main->doClose ();
}

/** The X window of a toplevel of ours. */
::Window xidOf (DesktopWindow* platform)
{
	GdkWindow* gdk = platform && platform->getWidget () ? gtk_widget_get_window (platform->getWidget ()) : nullptr;
	return gdk ? GDK_WINDOW_XID (gdk) : 0;
}

/** A window property of atoms or windows, as the window manager keeps it. */
std::vector<unsigned long> windowProperty (::Window window, const char* name)
{
	Display* display = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	std::vector<unsigned long> items;
	if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 4096, False, AnyPropertyType, &type,
	                        &format, &count, &after, &data) == Success && data && format == 32)
		items.assign (reinterpret_cast<unsigned long*> (data), reinterpret_cast<unsigned long*> (data) + count);
	if (data)
		XFree (data);
	return items;
}

/** Where the window manager stacks the window (0 the bottom, _NET_CLIENT_LIST_STACKING), -1 unlisted. */
int stackedAt (UWindow* window)
{
	Display* display = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
	const std::vector<unsigned long> order = windowProperty (DefaultRootWindow (display), "_NET_CLIENT_LIST_STACKING");
	auto at = std::find (order.begin (), order.end (), xidOf (platformWindowOf (window)));
	return at == order.end () ? -1 : int (at - order.begin ());
}

/** Whether the window manager keeps the window above the normal ones. */
bool keptAbove (UWindow* window)
{
	Display* display = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
	const unsigned long above = XInternAtom (display, "_NET_WM_STATE_ABOVE", False);
	const std::vector<unsigned long> state = windowProperty (xidOf (platformWindowOf (window)), "_NET_WM_STATE");
	return std::find (state.begin (), state.end (), above) != state.end ();
}

// A modal dialog opened while a floating panel (kept above the normal
// windows) is on the screen lies above that panel: under it, the dialog
// the program waits for was out of sight (the add-bus dialog under the
// connections window). Without a panel it is not kept above, so it never
// covers other programs' windows.
TEST_F (DesktopTest, AModalDialogLiesAboveTheFloatingPanelsOnTheScreen)
{
	ProbeView* probe = nullptr;
	auto main = openWindow (UWindow::kDocumentWindow, URect (50, 50, 650, 450), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (main.get ()); }));
	main->activateWindow ();
	ASSERT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == main.get (); }));
	auto panel = openWindow (UWindow::kFloatingWindow, URect (100, 100, 600, 400), UWindow::kPanelStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (panel.get ()); }));
	auto openDialog = [&] {
		auto dialog = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (URect (200, 150, 500, 350), UWindow::kDialogStyle, u"add bus", UWindow::kModalDialog));
		dialog->setModalSession (true);
		return dialog;
	};

	auto dialog = openDialog ();
	ASSERT_TRUE (pumpUntil ([&] { return mapped (dialog.get ()) && stackedAt (dialog.get ()) >= 0; }));
	EXPECT_TRUE (pumpUntil ([&] { return stackedAt (dialog.get ()) > stackedAt (panel.get ()); }))
	    << "dialog at " << stackedAt (dialog.get ()) << ", panel at " << stackedAt (panel.get ());
	EXPECT_TRUE (keptAbove (dialog.get ()));
	dialog->setModalSession (false);
	dialog->doClose ();

	panel->doClose ();
	ASSERT_TRUE (pumpUntil ([&] { return stackedAt (panel.get ()) < 0; }));
	auto alone = openDialog ();
	ASSERT_TRUE (pumpUntil ([&] { return mapped (alone.get ()) && stackedAt (alone.get ()) >= 0; }));
	EXPECT_GT (stackedAt (alone.get ()), stackedAt (main.get ()));
	EXPECT_FALSE (keptAbove (alone.get ()));
	alone->setModalSession (false);
	alone->doClose ();
	main->doClose ();
}

// A floating window of a window (the connections window, the project
// window's) floats over that window alone: a window opened after it that
// takes the keys (the routing, a plug-in's information) lies above it.
// Kept above every window, it covered them while they took the keys. Over
// its owner it stays, the owner brought to the front included.
TEST_F (DesktopTest, AFloatingWindowOfAWindowFloatsOverThatWindowAlone)
{
	ProbeView* probe = nullptr;
	auto main = openFocused (URect (50, 50, 650, 450), probe);
	ASSERT_EQ (UDesktop::instance ()->getActiveWindow (), main.get ());
	auto panel = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (100, 100, 500, 350), UWindow::kPanelStyle, u"connections", UWindow::kFloatingWindow));
	main->addChildWindow (panel.get ());
	panel->open ();
	ASSERT_TRUE (pumpUntil ([&] { return mapped (panel.get ()); }));
	EXPECT_TRUE (pumpUntil ([&] { return stackedAt (panel.get ()) > stackedAt (main.get ()); }));
	EXPECT_FALSE (keptAbove (panel.get ()));

	auto routing = openWindow (UWindow::kDocumentWindow, URect (150, 120, 550, 420), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (routing.get ()) && stackedAt (routing.get ()) >= 0; }));
	routing->activateWindow ();
	EXPECT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == routing.get (); }));
	EXPECT_TRUE (pumpUntil ([&] { return stackedAt (routing.get ()) > stackedAt (panel.get ()); }))
	    << "routing at " << stackedAt (routing.get ()) << ", panel at " << stackedAt (panel.get ());

	main->activateWindow ();
	EXPECT_TRUE (pumpUntil ([&] {
		return stackedAt (main.get ()) > stackedAt (routing.get ()) && stackedAt (panel.get ()) > stackedAt (main.get ());
	})) << "main at " << stackedAt (main.get ()) << ", panel at " << stackedAt (panel.get ());
	routing->doClose ();
	panel->doClose ();
	main->doClose ();
}

// Limits changed while the window's size stays reach the window manager's
// hints on the shown window: a maximum let go (the mixer's, held at its
// height while an answer was on its way) left the window unable to grow,
// its maximise doing nothing.
TEST_F (DesktopTest, LimitsChangedWithoutASizeReachTheWindowManagersHints)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 400, 300), UWindow::kWindowStyle, probe);
	window->setSizeLimits (URect (150, 120, 350, 200));
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()) && window->getClientRect ().getHeight () == 200; }));
	auto maximum = [&] {
		XSizeHints hints{};
		long supplied = 0;
		Display* display = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
		if (!XGetWMNormalHints (display, xidOf (platformOf (window.get ())), &hints, &supplied) ||
		    !(hints.flags & PMaxSize))
			return -1;
		return hints.max_height;
	};
	ASSERT_TRUE (pumpUntil ([&] { return maximum () == 200; }));
	window->setSizeLimits (URect (150, 120, 350, 500));
	EXPECT_EQ (window->getClientRect ().getHeight (), 200) << "the size stays";
	EXPECT_TRUE (pumpUntil ([&] { return maximum () == 500; })) << "the maximum is " << maximum ();
	window->doClose ();
}

TEST_F (DesktopTest, TheScreenShowsTheBackingSurfaceAndScrollsReachIt)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kPopupWindow, URect (100, 100, 300, 200), 0, probe, 0xFFFF0000);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	pumpFor (200);
	EXPECT_EQ (screenPixelBecomes (110, 110, 0xFF0000), 0xFF0000);
	EXPECT_EQ (screenPixelBecomes (299, 199, 0xFF0000), 0xFF0000);
	EXPECT_NE (screenPixel (301, 201), 0xFF0000);

	// Draw a green row into the backing surface and scroll it down by one.
	probe->colour = 0xFF00FF00;
	window->invalidateRect (URect (0, 0, 200, 1));
	pumpFor (200);
	EXPECT_EQ (screenPixelBecomes (150, 100, 0x00FF00), 0x00FF00);
	EXPECT_EQ (screenPixelBecomes (150, 101, 0xFF0000), 0xFF0000);
	probe->colour = 0xFF0000FF;
	window->getPlatformWindow ()->scrollRect (Rect (0, 0, 200, 100), Point (0, 1));
	pumpFor (200);
	EXPECT_EQ (screenPixelBecomes (150, 101, 0x00FF00), 0x00FF00); // moved
	EXPECT_EQ (screenPixelBecomes (150, 100, 0x0000FF), 0x0000FF); // uncovered: drawn anew
	window->doClose ();
}

TEST_F (DesktopTest, OverlaysAreCompositedInTheirHostsContentAndMoveWithoutTrails)
{
	ProbeView* probe = nullptr;
	auto host = openWindow (UWindow::kPopupWindow, URect (100, 100, 400, 300), 0, probe, 0xFFFF0000);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (host.get ()); }));
	auto overlay = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (150, 150, 190, 190), 0, u"overlay", UWindow::kOverlayWindow));
	auto* green = new ProbeView (URect (0, 0, 40, 40), 0xFF00FF00);
	overlay->addView (green);
	host->addChildWindow (overlay.get ());
	overlay->open ();
	IPlatformWindow* layer = overlay->getPlatformWindow ();
	ASSERT_NE (layer, nullptr);
	EXPECT_EQ (layer->getNativeWindow (), nullptr) << "no window of its own";
	layer->setWindowRect (Point (150, 150), Point (40, 40));
	EXPECT_EQ (screenPixelBecomes (160, 160, 0x00FF00), 0x00FF00) << "over the host's content";
	EXPECT_EQ (screenPixelBecomes (145, 160, 0xFF0000), 0xFF0000);
	// Moved: the old place shows the host again.
	layer->setWindowRect (Point (250, 200), Point (40, 40));
	EXPECT_EQ (screenPixelBecomes (260, 210, 0x00FF00), 0x00FF00);
	EXPECT_EQ (screenPixel (160, 160), 0xFF0000) << "no trail where it was";
	overlay->doClose ();
	EXPECT_EQ (screenPixelBecomes (260, 210, 0xFF0000), 0xFF0000) << "closed: gone from the host";
	host->doClose ();
}

// Overlay drawing over a window on the screen: its first port opens the
// overlay over the whole window; a marker shows over the host, blended at
// the overlay's opacity (0.8), and clearing it shows the host again.
TEST_F (DesktopTest, OverlayDrawingShowsAtItsOpacityAndClears)
{
	ProbeView* probe = nullptr;
	auto host = openWindow (UWindow::kPopupWindow, URect (100, 100, 400, 300), 0, probe, 0xFFFF0000);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (host.get ()); }));
	{
		UOverlayDrawing drawing;
		UDrawPort* port = drawing.beginDraw (probe);
		ASSERT_NE (port, nullptr);
		port->setBrush (UBrush (UColor (0xFF0000FFu)));
		port->drawRect (URect (50, 50, 90, 90));
		drawing.addDirty (*port, URect (50, 50, 90, 90));
		port->release ();
		scope->platform ().runIdleStep (); // the loop's tick flushes what was drawn directly
		// Read once it shows blended: mostly blue, the host's red shining through.
		const int64 blended = screenPixelWhen (
		    170, 170, [] (int64 pixel) { return pixel >= 0 && (pixel & 0xFF) > 0xC0 && ((pixel >> 16) & 0xFF) > 0x20; });
		EXPECT_NE (blended, 0xFF0000) << "the marker shows";
		EXPECT_GT (blended & 0xFF, 0xC0) << "mostly blue";
		EXPECT_GT ((blended >> 16) & 0xFF, 0x20) << "the host shines through";
		EXPECT_EQ (screenPixel (130, 130), 0xFF0000u);
		// The screen capture shows it as the screen does (it left overlay
		// windows out: the marker was missing from the tool's pictures).
		auto image = IPtr<UBitmap>::adopt (UDesktop::instance ()->captureScreen (Rect (100, 100, 400, 300)));
		ASSERT_TRUE (image && image->isValid ());
		const uint32 captured = uitest::pixelAt (*image, 70, 70);
		for (int shift : {0, 8, 16})
			EXPECT_NEAR (int32 ((captured >> shift) & 0xFF), int32 ((blended >> shift) & 0xFF), 3)
			    << std::hex << captured << " captured where the screen shows " << blended;
		EXPECT_EQ (uitest::pixelAt (*image, 30, 30), 0xFFFF0000u);
		drawing.clear (probe, true);
		scope->platform ().runIdleStep ();
		EXPECT_EQ (screenPixelBecomes (170, 170, 0xFF0000), 0xFF0000) << "cleared";
	}
	host->doClose ();
}

// The capture and the window under a point follow the screen's stacking: a
// floating panel owned by a document window stays over it when the
// document window is activated after it (the desktop's list then holds the
// document window first, and the capture laid it over the panel: the
// screenshot tool's pictures lost its commands panel).
TEST_F (DesktopTest, ScreenCaptureStacksWindowsAsTheScreenDoes)
{
	ProbeView* probe = nullptr;
	auto owner = openFocused (URect (100, 100, 400, 300), probe);
	auto panel = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (150, 150, 250, 220), 0, u"panel", UWindow::kFloatingWindow));
	panel->addView (new ProbeView (URect (0, 0, 100, 70), 0xFF00FF00));
	owner->addChildWindow (panel.get ());
	panel->open ();
	ASSERT_TRUE (pumpUntil ([&] { return mapped (panel.get ()); }));
	// The list as activating the owner after the panel leaves it (the
	// program's main window after the tool's naming dialog went).
	UDesktop::instance ()->bringToFront (owner.get ());
	ASSERT_EQ (UDesktop::instance ()->getWindowAt (0), owner.get ());
	UPoint at;
	panel->localToScreen (at);
	UPoint corner;
	owner->localToScreen (corner);
	// (The window manager keeps it over its owner: a floating window is
	// kept above the others, and this one is transient for its owner.)
	const Rect area (corner.x, corner.y, corner.x + 300, corner.y + 200);
	auto image = IPtr<UBitmap>::adopt (UDesktop::instance ()->captureScreen (area));
	ASSERT_TRUE (image && image->isValid ());
	EXPECT_EQ (uitest::pixelAt (*image, at.x + 50 - corner.x, at.y + 35 - corner.y), 0xFF00FF00u)
	    << "the panel in the picture too";
	EXPECT_EQ (uitest::pixelAt (*image, 10, 10), 0xFFFF0000u) << "the owner beside it";
	// The screen read as such shows it too (the panel, straight under the
	// root in the toolkit's OpenGL visual, read black from the root window).
	EXPECT_EQ (screenPixelBecomes (at.x + 50, at.y + 35, 0x00FF00), 0x00FF00) << "the panel on the screen";
	// And the window under a point there is the panel (a click a message
	// passes on lands on it, not on the owner beneath).
	EXPECT_EQ (UDesktop::instance ()->findWindowUnder (Point (at.x + 50, at.y + 35)), panel.get ());
	EXPECT_EQ (UDesktop::instance ()->findWindowUnder (Point (corner.x + 10, corner.y + 10)), owner.get ());
	panel->doClose ();
	owner->doClose ();
}

TEST_F (DesktopTest, ChildWindowsAreWidgetsInTheirParentsContent)
{
	ProbeView* probe = nullptr;
	auto host = openWindow (UWindow::kPopupWindow, URect (100, 100, 400, 300), 0, probe, 0xFFFF0000);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (host.get ()); }));
	auto child = IPtr<uitest::TestWindow>::share (
	    new uitest::TestWindow (URect (30, 20, 90, 60), 0, u"child", UWindow::kChildWindow));
	auto* green = new ProbeView (URect (0, 0, 60, 40), 0xFF00FF00);
	child->addView (green);
	host->addChildWindow (child.get ());
	child->open ();
	IPlatformWindow* platform = child->getPlatformWindow ();
	ASSERT_NE (platform, nullptr);
	EXPECT_EQ (platform->getNativeWindow (), platformOf (host.get ())->getWidget ()) << "the parent's window";
	platform->setWindowRect (Point (30, 20), Point (60, 40));
	// Read once the child shows in its place (its corners green).
	std::vector<uint32> pixels = screenPixelsWhen (100, 100, 300, 200, [] (const std::vector<uint32>& p) {
		return p[21 * 300 + 31] == 0x00FF00u && p[59 * 300 + 89] == 0x00FF00u;
	});
	ASSERT_EQ (pixels.size (), 300u * 200u);
	auto at = [&] (int x, int y) { return pixels[(size_t)y * 300 + x]; };
	EXPECT_EQ (at (31, 21), 0x00FF00u) << "in place in the parent's content";
	EXPECT_EQ (at (89, 59), 0x00FF00u);
	EXPECT_EQ (at (29, 21), 0xFF0000u);
	EXPECT_EQ (at (91, 61), 0xFF0000u);
	EXPECT_EQ (child->getFrame (), URect (30, 20, 90, 60)) << "its frame in the parent's coordinates";
	// Its own input: a click lands in its view in its own coordinates.
	runTool ({"xdotool", "mousemove", "140", "130", "click", "1"});
	ASSERT_TRUE (pumpUntil ([&] { return !green->events.empty (); }));
	EXPECT_EQ (green->events[0].substr (0, 10), "down 10,10");
	EXPECT_TRUE (probe->events.empty ());
	child->doClose ();
	EXPECT_EQ (screenPixelBecomes (140, 130, 0xFF0000), 0xFF0000) << "closed: gone from the parent";
	host->doClose ();
}

TEST_F (DesktopTest, AWrappedViewShowsInPlaceAndForeignParentHandlesAreNeverTouched)
{
	ProbeView* probe = nullptr;
	auto host = openWindow (UWindow::kPopupWindow, URect (100, 100, 400, 300), 0, probe, 0xFFFF0000);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (host.get ()); }));
	auto* green = new ProbeView (URect (40, 30, 100, 70), 0xFF00FF00);
	probe->addView (green);
	auto wrapper = IPtr<UWrapViewIntoChildWindow>::adopt (new UWrapViewIntoChildWindow (green));
	ASSERT_TRUE (wrapper->wrap ());
	ASSERT_NE (wrapper->getPlatformWindow (), nullptr);
	EXPECT_EQ (wrapper->getPlatformWindow ()->getNativeWindow (), platformOf (host.get ())->getWidget ());
	EXPECT_EQ (screenPixelBecomes (141, 131, 0x00FF00), 0x00FF00) << "in its own child window over the placeholder";
	EXPECT_EQ (screenPixel (139, 131), 0xFF0000u);
	ASSERT_TRUE (wrapper->unwrap ());
	wrapper = nullptr;
	EXPECT_EQ (green->getParent (), probe);

	// A plug-in may hand our view any parent handle: one that is no widget
	// of ours is never read as a widget.
	EXPECT_FALSE (DesktopWindow::isTrustedParent (reinterpret_cast<void*> (uintptr_t (0x3a00007))));
	EXPECT_TRUE (DesktopWindow::isTrustedParent (platformOf (host.get ())->getWidget ()));
	host->doClose ();
}

// The other program's side of an embedding: its own X connection.
struct ForeignProgram
{
	Display* display = XOpenDisplay (gdk_display_get_name (gdk_display_get_default ()));
	~ForeignProgram ()
	{
		if (display)
			XCloseDisplay (display);
	}
	Window makeWindow (int x, int y, int width, int height, unsigned long colour, bool inputOnly = false)
	{
		XSetWindowAttributes attributes{};
		attributes.override_redirect = True; // placed exactly, no frame
		attributes.background_pixel = colour;
		Window id = inputOnly ? XCreateWindow (display, DefaultRootWindow (display), x, y, width, height, 0, 0,
		                                       InputOnly, CopyFromParent, CWOverrideRedirect, &attributes)
		                      : XCreateWindow (display, DefaultRootWindow (display), x, y, width, height, 0,
		                                       CopyFromParent, InputOutput, CopyFromParent,
		                                       CWOverrideRedirect | CWBackPixel, &attributes);
		XMapWindow (display, id);
		XSync (display, False);
		return id;
	}
};

// Our side: the state of our X window inside the foreign one.
struct EmbeddedState
{
	bool viewable = false;
	int width = 0;
	int height = 0;
	unsigned long parent = 0;
	long events = 0; ///< what our connection selected on it
};

EmbeddedState embeddedState (unsigned long id)
{
	EmbeddedState state;
	GdkDisplay* gdk = gdk_display_get_default ();
	Display* display = GDK_DISPLAY_XDISPLAY (gdk);
	gdk_x11_display_error_trap_push (gdk);
	XWindowAttributes attributes{};
	if (id && XGetWindowAttributes (display, id, &attributes))
	{
		state.viewable = attributes.map_state == IsViewable;
		state.width = attributes.width;
		state.height = attributes.height;
		state.events = attributes.your_event_mask;
		Window root = 0;
		Window parent = 0;
		Window* children = nullptr;
		unsigned int count = 0;
		if (XQueryTree (display, id, &root, &parent, &children, &count))
			state.parent = parent;
		if (children)
			XFree (children);
	}
	gdk_x11_display_error_trap_pop_ignored (gdk);
	return state;
}

TEST_F (DesktopTest, OurViewShowsInsideAForeignXWindowFollowsItsSizeAndLeavesWhenItGoes)
{
	ForeignProgram other;
	ASSERT_NE (other.display, nullptr);
	const Window foreign = other.makeWindow (100, 100, 300, 200, 0xFF0000);
	auto* green = new ProbeView (URect (0, 0, 160, 90), 0xFF00FF00);
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (green));
	void* handle = reinterpret_cast<void*> (uintptr_t (foreign));
	ASSERT_EQ (offered->attachToParent (handle, kPlugViewX11Window), kResultOk);
	UChildWindow* child = offered->getChildWindow ();
	ASSERT_NE (child, nullptr);
	DesktopWindow* platform = platformOf (child);
	ASSERT_NE (platform, nullptr);
	EXPECT_EQ (platform->getForeignParentId (), foreign);
	const unsigned long ours = platform->getEmbeddedWindowId ();
	ASSERT_NE (ours, 0u);
	ASSERT_TRUE (pumpUntil ([&] {
		EmbeddedState state = embeddedState (ours);
		return state.viewable && state.width == 160 && state.height == 90 && platform->countDraws () > 0;
	}));
	EXPECT_EQ (embeddedState (ours).parent, foreign) << "a child of the foreign window";
	EXPECT_EQ (screenPixelBecomes (105, 105, 0x00FF00u), 0x00FF00u) << "our view draws inside it";
	EXPECT_EQ (screenPixelBecomes (258, 188, 0x00FF00u), 0x00FF00u);
	EXPECT_EQ (screenPixel (262, 192), 0xFF0000u) << "the rest is the foreign window's";

	// The foreign window's size is ours, and the host view's through the layout.
	XResizeWindow (other.display, foreign, 240, 130);
	XSync (other.display, False);
	ASSERT_TRUE (pumpUntil ([&] {
		EmbeddedState state = embeddedState (ours);
		return state.width == 240 && state.height == 130;
	}));
	EXPECT_EQ (child->getFrame ().getWidth (), 240);
	EXPECT_EQ (green->getFrame (), URect (0, 0, 240, 130));
	Kpx::ViewRect size{};
	EXPECT_EQ (offered->getSize (&size), kResultOk);
	EXPECT_EQ (size.right, 240);
	EXPECT_EQ (size.bottom, 130);
	EXPECT_EQ (screenPixelBecomes (335, 225, 0x00FF00u), 0x00FF00u) << "drawn at the new size";

	// The owner destroys its window while our drawing is on its way: errors
	// about the gone windows pass, and our view detaches.
	XDestroyWindow (other.display, foreign);
	XSync (other.display, False);
	green->invalidate ();
	Kpx::ViewRect smaller{0, 0, 200, 100};
	EXPECT_EQ (offered->onSize (&smaller), kResultOk);
	ASSERT_TRUE (pumpUntil ([&] { return offered->getChildWindow () == nullptr; }));
	EXPECT_EQ (green->getParent (), nullptr);
	EXPECT_EQ (offered->getHostView (), green) << "kept";
	pumpFor (100);
	EXPECT_EQ (offered->attachToParent (handle, kPlugViewX11Window), kResultRefused) << "gone";
	EXPECT_EQ (offered->getChildWindow (), nullptr);

	// A new foreign window takes the same view again.
	const Window again = other.makeWindow (100, 100, 300, 200, 0xFF0000);
	ASSERT_EQ (offered->attachToParent (reinterpret_cast<void*> (uintptr_t (again)), kPlugViewX11Window), kResultOk);
	EXPECT_EQ (green->getParent (), offered->getChildWindow ());
	EXPECT_NE (embeddedState (again).events & StructureNotifyMask, 0) << "its size changes reach us";
	EXPECT_EQ (offered->detachFromParent (), kResultOk) << "detached first, the window stays the program's";
	XSync (GDK_DISPLAY_XDISPLAY (gdk_display_get_default ()), False);
	EXPECT_EQ (embeddedState (again).viewable, true);
	EXPECT_EQ (embeddedState (again).events, 0) << "our interest in it is gone";
	XDestroyWindow (other.display, again);
	XSync (other.display, False);
}

// Two views of ours in one foreign window: the event selection of our
// connection on it is what it was before the first came once both left,
// whichever leaves first; while one stays it still hears the size.
TEST_F (DesktopTest, OurViewsSharingAForeignXWindowGiveBackItsEventSelectionWhenTheLastLeaves)
{
	Display* ourDisplay = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
	const struct
	{
		const char* what;
		bool firstLeavesFirst;
		long before; ///< what our connection selected on it before
	} cases[] = {
	    {"the first attached leaves first", true, 0},
	    {"the last attached leaves first", false, 0},
	    {"the last attached leaves first, a selection of ours before", false, PropertyChangeMask},
	};
	for (const auto& each : cases)
	{
		ForeignProgram other;
		ASSERT_NE (other.display, nullptr);
		const Window foreign = other.makeWindow (100, 100, 300, 200, 0xFF0000);
		if (each.before)
		{
			XSelectInput (ourDisplay, foreign, each.before);
			XSync (ourDisplay, False);
		}
		ASSERT_EQ (embeddedState (foreign).events, each.before) << each.what;
		void* handle = reinterpret_cast<void*> (uintptr_t (foreign));
		auto first = IPtr<UHostPlugView>::adopt (new UHostPlugView (new ProbeView (URect (0, 0, 80, 50), 0xFF00FF00)));
		auto second = IPtr<UHostPlugView>::adopt (new UHostPlugView (new ProbeView (URect (0, 0, 80, 50), 0xFF0000FF)));
		ASSERT_EQ (first->attachToParent (handle, kPlugViewX11Window), kResultOk) << each.what;
		ASSERT_EQ (second->attachToParent (handle, kPlugViewX11Window), kResultOk) << each.what;
		EXPECT_EQ (embeddedState (foreign).events, each.before | StructureNotifyMask) << each.what;
		UHostPlugView* leavesFirst = each.firstLeavesFirst ? first.get () : second.get ();
		UHostPlugView* stays = each.firstLeavesFirst ? second.get () : first.get ();
		EXPECT_EQ (leavesFirst->detachFromParent (), kResultOk) << each.what;
		XSync (ourDisplay, False);
		EXPECT_EQ (embeddedState (foreign).events, each.before | StructureNotifyMask)
		    << each.what << ": the one still there hears the size";
		XResizeWindow (other.display, foreign, 240, 130);
		XSync (other.display, False);
		EXPECT_TRUE (pumpUntil ([&] { return stays->getChildWindow ()->getFrame ().getWidth () == 240; }))
		    << each.what;
		EXPECT_EQ (stays->detachFromParent (), kResultOk) << each.what;
		XSync (ourDisplay, False);
		EXPECT_TRUE (embeddedState (foreign).viewable) << each.what << ": the window stays the program's";
		EXPECT_EQ (embeddedState (foreign).events, each.before) << each.what << ": as before the first came";
		XDestroyWindow (other.display, foreign);
		XSync (other.display, False);
		pumpFor (50);
	}
}

// Counts the criticals of GLib, GDK and GTK while it lives (a destroyed
// widget used shows as one), apart from the two GTK itself gives as it
// tears down a toplevel whose window was destroyed from outside (its frame
// clock is gone with the window).
struct GtkCriticals
{
	int count = 0;
	std::vector<std::string> messages;
	std::vector<std::pair<const char*, guint>> handlers;
	GtkCriticals ()
	{
		for (const char* domain : {"GLib-GObject", "Gdk", "Gtk"})
			handlers.emplace_back (domain, g_log_set_handler (domain, G_LOG_LEVEL_CRITICAL, &GtkCriticals::heard, this));
	}
	~GtkCriticals ()
	{
		for (auto& [domain, id] : handlers)
			g_log_remove_handler (domain, id);
	}
	static void heard (const gchar*, GLogLevelFlags, const gchar* message, gpointer data)
	{
		std::string text (message ? message : "");
		if (text.find ("gdk_frame_clock_end_updating") != std::string::npos ||
		    text.rfind ("g_signal_handler_disconnect:", 0) == 0)
			return;
		static_cast<GtkCriticals*> (data)->count++;
		static_cast<GtkCriticals*> (data)->messages.push_back (text);
	}
};

// A view of ours with native parts in it (a text field, a native control
// and a plug-in's native view), offered to another program's window.
struct NativeWidgetsView
{
	ForeignProgram other;
	Window foreign = other.display ? other.makeWindow (100, 100, 300, 200, 0xFF0000) : 0;
	ProbeView* content = new ProbeView (URect (0, 0, 300, 200), 0xFF00FF00);
	IPtr<UStringValue> value = IPtr<UStringValue>::adopt (new UStringValue);
	UTextEdit* edit = new UTextEdit (URect (20, 20, 220, 40), 0, value.get (), nullptr);
	IPtr<UIntValue> checkValue = IPtr<UIntValue>::adopt (new UIntValue (0, 1));
	NativeWidgetsView ()
	{
		content->addView (edit);
		content->addView (new UPlatformCheckBox (URect (20, 60, 200, 84), checkValue.get (), u"Monitor"));
		content->addView (new UPlugView (URect (20, 100, 120, 150), u"", new uitest::TestPlugView));
	}
};

// The views go, with their native parts, after our window left the
// foreign one: no destroyed widget was used on the way.
void viewsGoWithoutCriticals (IPtr<UHostPlugView>& offered, const GtkCriticals& criticals)
{
	pumpFor (100);
	offered = nullptr;
	pumpFor (100);
	EXPECT_EQ (criticals.count, 0) << "no destroyed widget was used: "
	                               << (criticals.messages.empty () ? "" : criticals.messages[0]);
}

// Another program destroys our window's X window (xdotool windowclose, a
// window killer): the framework window hears that it went, and nothing
// touches the gone toolkit window afterwards.
TEST_F (DesktopTest, AWindowWhoseXWindowAnotherProgramDestroyedIsLeftAlone)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 400, 300), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	GtkCriticals criticals;
	xdotool ({"windowclose", std::to_string (windowId (platformOf (window.get ())->getWidget ()))});
	EXPECT_TRUE (pumpUntil ([&] { return window->getPlatformWindow () == nullptr; })) << "closed";
	window->setPosition (UPoint (150, 150));
	window->setSize (UPoint (320, 240));
	window->invalidate ();
	window->close ();
	window->open ();
	pumpFor (200);
	window->doClose ();
	pumpFor (100);
	EXPECT_EQ (criticals.count, 0) << (criticals.messages.empty () ? "" : criticals.messages.front ());
}

// A request of ours already on its way when another program destroyed our
// window's X window (a draw of the loop's, before it heard the window went)
// fails at the server: the error is expected, the program goes on and the
// window closes (GDK's handler ended the program at such an error: seen on
// a loaded machine in the test above).
TEST_F (DesktopTest, ARequestOnItsWayToAWindowAnotherProgramDestroyedEndsNothing)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 400, 300), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	ForeignProgram other;
	ASSERT_NE (other.display, nullptr);
	Display* ours = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
	const unsigned long id = windowId (platformOf (window.get ())->getWidget ());
	XDestroyWindow (other.display, id);
	XSync (other.display, False);
	XClearArea (ours, id, 0, 0, 10, 10, True);
	XSync (ours, False);
	EXPECT_TRUE (pumpUntil ([&] { return window->getPlatformWindow () == nullptr; })) << "closed";
	window->doClose ();
}

// The errors that pass are those about windows being destroyed (above): an
// error about a window of ours that is alive, and whose destroy nobody
// asked, is a fault of ours and still reaches GDK's handler, which ends the
// program (the filter let any window GDK held pass).
using DesktopDeathTest = DesktopTest;
TEST_F (DesktopDeathTest, AnXErrorAboutALiveWindowOfOursStillEndsTheProgram)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 400, 300), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	Display* ours = GDK_DISPLAY_XDISPLAY (gdk_display_get_default ());
	const unsigned long id = windowId (platformOf (window.get ())->getWidget ());
	const std::string style = GTEST_FLAG_GET (death_test_style);
	GTEST_FLAG_SET (death_test_style, "threadsafe"); // a child of its own, not a fork of our connection
	for (const unsigned char code : {(unsigned char)BadWindow, (unsigned char)BadDrawable})
		EXPECT_DEATH (
		    {
			    XErrorEvent error{};
			    error.type = 0;
			    error.display = ours;
			    error.resourceid = id;
			    error.serial = NextRequest (ours) - 1;
			    error.error_code = code;
			    error.request_code = 61; // ClearArea
			    XErrorHandler installed = XSetErrorHandler (nullptr);
			    XSetErrorHandler (installed);
			    installed (ours, &error);
			    pumpFor (100);
		    },
		    "X Window System error");
	GTEST_FLAG_SET (death_test_style, style);
	EXPECT_NE (window->getPlatformWindow (), nullptr) << "the window stays ours";
	window->doClose ();
}

TEST_F (DesktopTest, NativeWidgetsOfOursInAForeignWindowThatGoesFirstGoWithIt)
{
	GtkCriticals criticals;
	// A text field being edited, a native control and a plug-in's native
	// view lie in our view inside the foreign window when it is destroyed.
	NativeWidgetsView parts;
	ASSERT_NE (parts.other.display, nullptr);
	ForeignProgram& other = parts.other;
	const Window foreign = parts.foreign;
	ProbeView* content = parts.content;
	UTextEdit* edit = parts.edit;
	auto& value = parts.value;
	value->fromString (u"take");
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (content));
	ASSERT_EQ (offered->attachToParent (reinterpret_cast<void*> (uintptr_t (foreign)), kPlugViewX11Window), kResultOk);
	DesktopWindow* platform = platformOf (offered->getChildWindow ());
	ASSERT_NE (platform, nullptr);
	ASSERT_TRUE (pumpUntil ([&] { return embeddedState (platform->getEmbeddedWindowId ()).viewable; }));
	// On a loaded machine the other program's window may not yet lie where
	// the pointer goes when the first click comes: click again until one
	// reaches our view (each down counts; the first tells the place).
	bool clicked = false;
	for (int attempt = 0; attempt < 6 && !clicked; ++attempt)
	{
		runTool ({"xdotool", "mousemove", "350", "280", "click", "1"});
		clicked = pumpUntil ([&] { return !content->events.empty (); }, 5000);
	}
	ASSERT_TRUE (clicked);
	EXPECT_EQ (content->events[0].substr (0, 12), "down 250,180") << "a click in our view reaches it";
	ASSERT_TRUE (edit->beginEdit ());
	auto* field = static_cast<CocoaTextEdit*> (edit->getEditor ());
	ASSERT_NE (field, nullptr);
	ASSERT_NE (field->getEntry (), nullptr) << "the field lies in our window there";
	// The other program gives our window the keyboard focus, as an
	// embedding host does: typed keys reach the field through the plug.
	XSetInputFocus (other.display, platform->getEmbeddedWindowId (), RevertToParent, CurrentTime);
	XSync (other.display, False);
	runTool ({"xdotool", "type", "xy"});
	EXPECT_TRUE (pumpUntil ([&] { return std::string (gtk_entry_get_text (GTK_ENTRY (field->getEntry ()))) == "xy"; }))
	    << gtk_entry_get_text (GTK_ENTRY (field->getEntry ()));
	runTool ({"xdotool", "key", "Return"});
	ASSERT_TRUE (pumpUntil ([&] { return !edit->isEditing (); })) << "the control hears Return first: it commits";
	String committed;
	value->toString (committed);
	EXPECT_EQ (std::u16string (committed.text16 ()), u"xy");
	ASSERT_TRUE (edit->beginEdit ()) << "editing again as the window goes";


	XDestroyWindow (other.display, foreign);
	XSync (other.display, False);
	ASSERT_TRUE (pumpUntil ([&] { return offered->getChildWindow () == nullptr; }));
	EXPECT_FALSE (edit->isEditing ());
	viewsGoWithoutCriticals (offered, criticals);
}

// The foreign window's destruction heard before GTK destroyed our plug
// (forced here: the other program announces it while the window stays):
// the plug goes, its layer kept as when GTK destroys it, so the native
// widgets of ours in it stay valid until their views go.
TEST_F (DesktopTest, OurPlugStillThereWhenTheForeignWindowIsGoneKeepsItsNativeWidgets)
{
	GtkCriticals criticals;
	NativeWidgetsView parts;
	ASSERT_NE (parts.other.display, nullptr);
	const Window foreign = parts.foreign;
	UTextEdit* edit = parts.edit;
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (parts.content));
	ASSERT_EQ (offered->attachToParent (reinterpret_cast<void*> (uintptr_t (foreign)), kPlugViewX11Window), kResultOk);
	DesktopWindow* platform = platformOf (offered->getChildWindow ());
	ASSERT_NE (platform, nullptr);
	const unsigned long ours = platform->getEmbeddedWindowId ();
	ASSERT_TRUE (pumpUntil ([&] { return embeddedState (ours).viewable; }));
	ASSERT_TRUE (edit->beginEdit ());
	auto* field = static_cast<CocoaTextEdit*> (edit->getEditor ());
	ASSERT_NE (field, nullptr);
	ASSERT_NE (field->getEntry (), nullptr);

	XEvent gone{};
	gone.xdestroywindow.type = DestroyNotify;
	gone.xdestroywindow.event = foreign;
	gone.xdestroywindow.window = foreign;
	ASSERT_NE (XSendEvent (parts.other.display, foreign, False, StructureNotifyMask, &gone), 0);
	XSync (parts.other.display, False);
	ASSERT_TRUE (pumpUntil ([&] { return offered->getChildWindow () == nullptr; }));
	EXPECT_EQ (embeddedState (ours).parent, 0u) << "our window went, destroyed by us";
	EXPECT_TRUE (embeddedState (foreign).viewable);
	EXPECT_FALSE (edit->isEditing ());
	viewsGoWithoutCriticals (offered, criticals);
	XDestroyWindow (parts.other.display, foreign);
	XSync (parts.other.display, False);
}

// A child window of ours inside our view in a foreign window (a view
// wrapped into a window of its own) lies in the same plug: its native
// window is the plug, so a text field in it is edited there.
TEST_F (DesktopTest, AChildWindowInsideOurViewInAForeignWindowLiesInTheSamePlug)
{
	ForeignProgram other;
	ASSERT_NE (other.display, nullptr);
	const Window foreign = other.makeWindow (100, 100, 300, 200, 0xFF0000);
	auto* content = new ProbeView (URect (0, 0, 300, 200), 0xFF00FF00);
	auto* inner = new ProbeView (URect (20, 20, 220, 80), 0xFF0000FF);
	content->addView (inner);
	auto value = IPtr<UStringValue>::adopt (new UStringValue);
	auto* edit = new UTextEdit (URect (10, 10, 190, 30), 0, value.get (), nullptr);
	inner->addView (edit);
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (content));
	ASSERT_EQ (offered->attachToParent (reinterpret_cast<void*> (uintptr_t (foreign)), kPlugViewX11Window), kResultOk);
	DesktopWindow* platform = platformOf (offered->getChildWindow ());
	ASSERT_NE (platform, nullptr);
	ASSERT_TRUE (pumpUntil ([&] { return embeddedState (platform->getEmbeddedWindowId ()).viewable; }));
	ASSERT_NE (platform->getNativeWindow (), nullptr);

	auto wrapper = IPtr<UWrapViewIntoChildWindow>::adopt (new UWrapViewIntoChildWindow (inner));
	ASSERT_TRUE (wrapper->wrap ());
	ASSERT_NE (wrapper->getPlatformWindow (), nullptr);
	EXPECT_EQ (wrapper->getPlatformWindow ()->getNativeWindow (), platform->getNativeWindow ()) << "the plug";
	ASSERT_TRUE (edit->beginEdit ());
	auto* field = static_cast<CocoaTextEdit*> (edit->getEditor ());
	ASSERT_NE (field, nullptr);
	EXPECT_NE (field->getEntry (), nullptr) << "the field lies in the plug's layer";
	edit->endEdit (false, false);
	ASSERT_TRUE (wrapper->unwrap ());
	wrapper = nullptr;
	EXPECT_EQ (offered->detachFromParent (), kResultOk);
	XDestroyWindow (other.display, foreign);
	XSync (other.display, False);
}

TEST_F (DesktopTest, ParentHandlesThatNameNoForeignWindowAreRefused)
{
	ForeignProgram other;
	ASSERT_NE (other.display, nullptr);
	const Window inputOnly = other.makeWindow (0, 0, 50, 50, 0, true);
	const Window gone = other.makeWindow (0, 0, 50, 50, 0);
	XDestroyWindow (other.display, gone);
	XSync (other.display, False);
	int local = 0;
	const struct
	{
		const char* what;
		uintptr_t handle;
	} cases[] = {
	    {"no such window", 0x3a00007},
	    {"a destroyed window", gone},
	    {"an input-only window", inputOnly},
	    {"the root window", DefaultRootWindow (other.display)},
	    {"a pointer", reinterpret_cast<uintptr_t> (&local)},
	};
	auto* view = new ProbeView (URect (0, 0, 50, 40), 0xFF0000FF);
	auto offered = IPtr<UHostPlugView>::adopt (new UHostPlugView (view));
	auto* olderView = new ProbeView (URect (0, 0, 50, 40), 0xFF0000FF);
	auto older = IPtr<UHostPlugViewObsolete>::adopt (new UHostPlugViewObsolete (olderView));
	for (const auto& each : cases)
	{
		void* handle = reinterpret_cast<void*> (each.handle);
		EXPECT_FALSE (DesktopWindow::acceptsChildParent (handle)) << each.what;
		EXPECT_EQ (offered->attachToParent (handle, kPlugViewX11Window), kResultRefused) << each.what;
		EXPECT_EQ (offered->getChildWindow (), nullptr) << each.what;
		EXPECT_EQ (view->getParent (), nullptr) << each.what;
		EXPECT_EQ (older->attached (handle), kResultRefused) << each.what << ", older interface";
		EXPECT_EQ (older->getChildWindow (), nullptr) << each.what;
		EXPECT_EQ (olderView->getParent (), nullptr) << each.what;
	}
	XDestroyWindow (other.display, inputOnly);
	XSync (other.display, False);
}

TEST_F (DesktopTest, LabelsDrawTheirTextInTheSchemesFont)
{
	// A label in the scheme's label font on a white window: its text must
	// leave dark pixels inside the label and nowhere else.
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kPopupWindow, URect (100, 100, 400, 180), 0, probe, 0xFFFFFFFF);
	// The program's scheme: the reset tables, the theme's system colours.
	IPtr<UScheme> saved = IPtr<UScheme>::share (UScheme::getCurrent ());
	IPtr<UScheme> scheme = adoptPtr (new UScheme);
	scheme->reset ();
	UScheme::setCurrent (scheme.get ());
	probe->addView (new ULabel (URect (20, 20, 220, 50), u"Level Meter", ULabel::kAlignLeft, 0));
	UScheme::setCurrent (saved.get ());
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	// Counted once the text shows (the window drawn whole: a loaded X
	// server shows it late).
	int inside = 0, outside = 0;
	auto count = [&] (const std::vector<uint32>& pixels) {
		inside = outside = 0;
		for (int32 y = 0; y < 80; y++)
			for (int32 x = 0; x < 300; x++)
			{
				uint32 p = pixels[(size_t)y * 300 + x];
				bool dark = ((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) < 3 * 0x80;
				bool inLabel = x >= 20 && x < 220 && y >= 20 && y < 50;
				(inLabel ? inside : outside) += dark ? 1 : 0;
			}
		return inside > 40 && outside == 0;
	};
	std::vector<uint32> pixels = screenPixelsWhen (100, 100, 300, 80, count);
	ASSERT_EQ (pixels.size (), 300u * 80u);
	EXPECT_GT (inside, 40) << "the label's text reached the screen";
	EXPECT_EQ (outside, 0);
	window->doClose ();
}

TEST_F (DesktopTest, MouseKeysAndWheelFromTheWindowSystemReachTheViews)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 400, 300), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	window->activateWindow ();
	ASSERT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
	UPoint origin (0, 0);
	window->localToScreen (origin);
	auto click = [&] (int x, int y, std::vector<std::string> around) {
		std::vector<std::string> args = {"mousemove", std::to_string (origin.x + x), std::to_string (origin.y + y)};
		args.insert (args.end (), around.begin (), around.end ());
		xdotool (args);
		pumpFor (150);
	};
	click (20, 30, {"click", "1"});
	click (21, 31, {"click", "2"});
	click (22, 32, {"click", "3"});
	click (23, 33, {"keydown", "shift", "click", "1", "keyup", "shift"});
	// Super is the Control key: a Super-click is a right click.
	click (24, 34, {"keydown", "super", "click", "1", "keyup", "super"});
	ASSERT_TRUE (pumpUntil ([&] { return probe->events.size () >= 10; }));
	EXPECT_EQ (probe->events[0], "down 20,30 b1 m0");
	EXPECT_EQ (probe->events[2], "down 21,31 b2 m0");
	EXPECT_EQ (probe->events[4], "down 22,32 b4 m0");
	EXPECT_EQ (probe->events[6], "down 23,33 b1 m1");
	EXPECT_EQ (probe->events[8], "down 24,34 b4 m8");

	window->setInitialFocusView (probe);
	UDesktop::instance ()->focusView (probe);
	xdotool ({"key", "a", "ctrl+b", "F5", "Return"});
	ASSERT_TRUE (pumpUntil ([&] { return probe->keys.size () >= 4; }));
	EXPECT_EQ (probe->keys[0].virtualKey, 'A' + 80);
	EXPECT_EQ (probe->keys[0].character, u'a');
	EXPECT_EQ (probe->keys[1].virtualKey, 'B' + 80);
	EXPECT_EQ (probe->keys[1].modifiers, kCommandModifier);
	EXPECT_EQ (probe->keys[2].virtualKey, kVKeyF1 + 4);
	EXPECT_EQ (probe->keys[3].virtualKey, kVKeyReturn);
	// Shift of the Shift-click reached the probe under the mouse before it
	// had the focus; Control with b then as the focus view.
	EXPECT_EQ (probe->modifierKeys, (std::vector<int32>{kVKeyShift, kVKeyCommand}));

	click (50, 50, {"click", "5", "click", "4", "click", "7"});
	ASSERT_TRUE (pumpUntil ([&] { return probe->wheels.size () >= 3; }));
	EXPECT_EQ (probe->wheels, (std::vector<std::string>{"1:-1", "1:1", "2:1"}));
	window->doClose ();
}

// Two clicks the window system made 700 ms apart, handed over one right
// after the other (they waited in its queue while the program was busy, as
// on a loaded machine): two single clicks, neither a double click by the
// press count nor by the wait for a second press (the second press, handed
// back by the first one's wait, is a press of its own), and a wheel turn
// queued behind them still reaches the view. A double click is one.
TEST_F (DesktopTest, ClicksThatWaitedInTheQueueAreNoDoubleClick)
{
	ProbeView* probe = nullptr;
	auto window = openFocused (URect (100, 100, 400, 300), probe);
	probe->askDoubleClick = true;
	UPoint origin (0, 0);
	window->localToScreen (origin);
	const std::string x = std::to_string (origin.x + 40), y = std::to_string (origin.y + 40);
	// The presses and their answers (a release may come in between).
	auto presses = [&] {
		std::vector<std::string> seen;
		for (const std::string& event : probe->events)
			if (event.rfind ("up", 0) != 0)
				seen.push_back (event);
		return seen;
	};
	// Both clicks and the wheel turn made before the loop hears the first:
	// the tool waited for without the loop running.
	xdotool ({"mousemove", x, y});
	ASSERT_TRUE (makeGesture ({"click", "1", "sleep", "0.7", "click", "1", "sleep", "0.1", "click", "7"}, true));
	ASSERT_TRUE (pumpUntil ([&] { return presses ().size () >= 4 && !probe->wheels.empty (); }));
	pumpFor (600);
	EXPECT_EQ (presses (), (std::vector<std::string>{"down 40,40 b1 m0", "count 1 single", "down 40,40 b1 m0",
	                                                 "count 1 single"}));
	EXPECT_EQ (probe->wheels, (std::vector<std::string>{"2:1"})) << "the wheel turn behind the clicks";
	probe->events.clear ();
	xdotool ({"click", "--repeat", "2", "--delay", "80", "1"});
	ASSERT_TRUE (pumpUntil ([&] { return presses ().size () >= 2; }));
	pumpFor (600);
	EXPECT_EQ (presses (), (std::vector<std::string>{"down 40,40 b1 m0", "count 1 double"})) << "a double click";
	window->doClose ();
}

// A key typed right after a click is heard after the click's own step:
// the wait for a second click ends with it, and it is dispatched after
// the wait (made while the loop runs, and while it does not: a loaded
// machine hands both over at once). Dispatched inside the wait, the key
// acted before the click (Shift+M right after a click into the ruler put
// the marker at the old position).
TEST_F (DesktopTest, AKeyTypedAfterAClickActsAfterTheClick)
{
	ProbeView* probe = nullptr;
	auto window = openFocused (URect (100, 100, 400, 300), probe);
	probe->askDoubleClick = true;
	UPoint origin (0, 0);
	window->localToScreen (origin);
	for (const bool busy : {true, false})
	{
		const char* what = busy ? "made while busy" : "made live";
		xdotool ({"mousemove", std::to_string (origin.x + 40), std::to_string (origin.y + 40)});
		pumpFor (100);
		probe->events.clear ();
		probe->keys.clear ();
		probe->keysAtAnswer.clear ();
		ASSERT_TRUE (makeGesture ({"click", "1", "key", "m"}, busy));
		ASSERT_TRUE (pumpUntil ([&] { return !probe->keys.empty (); })) << what;
		pumpFor (500);
		EXPECT_EQ (probe->keysAtAnswer, (std::vector<size_t>{0})) << what << ": no key heard inside the click";
		ASSERT_EQ (probe->keys.size (), 1u) << what;
		EXPECT_EQ (probe->keys[0].character, u'm') << what;
	}
	window->doClose ();
}

// Drags and a click made while the loop did not run (the program busy, as
// on a loaded machine): press, motion and release wait in the window
// system's queue, the button long up when the press is handled. Drag
// detection and the tracking loop follow the queued events in order, as
// they follow the same gesture made while the loop runs: the drag is one,
// detected where its motion went and ended where its release was (the
// release is the loop's, as a release inside a tracking loop is); a move
// of 3 pixels 300 ms into the press is a drag by the window system's times
// (the busy loop handles it at once); a click stays a click.
TEST_F (DesktopTest, DragsThatWaitedInTheQueueAreCarriedOutWhole)
{
	ProbeView* probe = nullptr;
	auto window = openFocused (URect (100, 100, 400, 300), probe);
	probe->tracksDrags = true;
	UPoint origin (0, 0);
	window->localToScreen (origin);
	auto at = [&] (int32 x, int32 y) {
		return std::vector<std::string>{std::to_string (origin.x + x), std::to_string (origin.y + y)};
	};
	struct Case
	{
		const char* what;
		std::vector<std::string> gesture; ///< xdotool's words after the press
		std::vector<std::string> seen;
	};
	const std::vector<std::string> toFar = at (140, 90), toNear = at (43, 40);
	const Case cases[] = {
	    {"a drag",
	     {"sleep", "0.1", "mousemove", toFar[0], toFar[1], "sleep", "0.1", "mouseup", "1"},
	     {"down 40,40 b1 m0", "drag 140,90", "end 140,90"}},
	    {"3 pixels 300 ms into the press",
	     {"sleep", "0.3", "mousemove", toNear[0], toNear[1], "sleep", "0.1", "mouseup", "1"},
	     {"down 40,40 b1 m0", "drag 43,40", "end 43,40"}},
	    {"a click", {"sleep", "0.1", "mouseup", "1"}, {"down 40,40 b1 m0", "click"}},
	};
	const std::vector<std::string> start = at (40, 40);
	for (const Case& c : cases)
		for (const bool busy : {true, false})
		{
			const std::string what = std::string (c.what) + (busy ? ", made while busy" : ", made live");
			xdotool ({"mousemove", start[0], start[1]});
			pumpFor (100);
			probe->events.clear ();
			std::vector<std::string> words{"mousedown", "1"};
			words.insert (words.end (), c.gesture.begin (), c.gesture.end ());
			ASSERT_TRUE (makeGesture (words, busy));
			EXPECT_TRUE (pumpUntil ([&] { return probe->events.size () >= c.seen.size (); })) << what;
			pumpFor (300);
			EXPECT_EQ (probe->events, c.seen) << what;
		}
	window->doClose ();
}

TEST_F (DesktopTest, TheCapturingWindowGetsClicksInOtherWindowsInItsOwnCoordinates)
{
	ProbeView* probeA = nullptr;
	ProbeView* probeB = nullptr;
	auto a = openWindow (UWindow::kPopupWindow, URect (100, 100, 700, 400), 0, probeA);
	auto b = openWindow (UWindow::kPopupWindow, URect (400, 150, 500, 250), 0, probeB);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (a.get ()) && mapped (b.get ()); }));
	UDesktop::instance ()->setTrackingWindow (a.get ());
	xdotool ({"mousemove", "410", "160", "click", "1"});
	// b lies over a and gets the click from the window system; a hears it at
	// (310, 60), in its own coordinates; b's view nothing.
	ASSERT_TRUE (pumpUntil ([&] { return !probeA->events.empty (); }));
	EXPECT_EQ (probeA->events[0], "down 310,60 b1 m0");
	EXPECT_TRUE (probeB->events.empty ());
	UDesktop::instance ()->setTrackingWindow (nullptr);
	a->doClose ();
	b->doClose ();
}

TEST_F (DesktopTest, WaitingForAKeyUpEndsWithTheReleaseOrTheFocus)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 300, 200), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	window->activateWindow ();
	ASSERT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
	CocoaEventHandler& platform = scope->platform ();
	UKeyCode a (u'a', 'A' + 80, 0);
	int tool = startTool ({"xdotool", "sleep", "0.2", "keydown", "a", "sleep", "0.2", "keyup", "a"});
	pumpFor (300);
	EXPECT_TRUE (platform.waitForKeyUp (a));
	stopTool (tool);
	// The key held while the window loses the keyboard: the wait ends.
	ProbeView* other = nullptr;
	auto second = openWindow (UWindow::kDocumentWindow, URect (400, 100, 600, 200), UWindow::kWindowStyle, other);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (second.get ()); }));
	window->activateWindow ();
	ASSERT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
	tool = startTool ({"xdotool", "keydown", "a", "sleep", "2", "keyup", "a"});
	pumpFor (150);
	g_timeout_add (300, [] (gpointer data) -> gboolean {
		static_cast<UWindow*> (data)->activateWindow ();
		return G_SOURCE_REMOVE;
	}, second.get ());
	EXPECT_FALSE (platform.waitForKeyUp (a));
	// a let go by the tool itself (stopped, it left a held on the display).
	EXPECT_TRUE (awaitTool (tool));
	second->doClose ();
	// The key held while its window closes: the wait ends.
	window->activateWindow ();
	ASSERT_TRUE (pumpUntil ([&] { return UDesktop::instance ()->getActiveWindow () == window.get (); }));
	xdotool ({"keydown", "a"});
	pumpFor (150);
	g_timeout_add (300, [] (gpointer data) -> gboolean {
		static_cast<UWindow*> (data)->doClose ();
		return G_SOURCE_REMOVE;
	}, window.get ());
	EXPECT_FALSE (platform.waitForKeyUp (a)) << "ended by the close while the key is still down";
	xdotool ({"keyup", "a"});
	pumpFor (150);
}

// Another key that ends the wait is no lost press: it reaches the focused
// view once the wait has returned, after any key already queued behind it
// keeps its place, and once each.
TEST_F (DesktopTest, AKeyPressedWhileAnotherIsHeldIsDispatchedAfterTheWait)
{
	ProbeView* probe = nullptr;
	auto window = openFocused (URect (100, 100, 300, 200), probe);
	CocoaEventHandler& platform = scope->platform ();
	UKeyCode a (u'a', 'A' + 80, 0);
	int tool = startTool ({"xdotool", "sleep", "0.2", "keydown", "a", "sleep", "0.2", "key", "b", "c", "sleep", "0.1",
	                       "keyup", "a"});
	ASSERT_TRUE (pumpUntil ([&] { return !probe->keys.empty (); }));
	probe->keys.clear (); // a's own press
	EXPECT_FALSE (platform.waitForKeyUp (a));
	EXPECT_TRUE (probe->keys.empty ()) << "nothing dispatched inside the wait";
	// Waits for what it checks, not for a time: the tool's keys are all in
	// once it has ended (a loaded machine ran it late, and the tool stopped
	// 800 ms after the wait had not typed c yet, nor let a go); a marker key
	// typed after it arrives behind every one of them.
	EXPECT_TRUE (awaitTool (tool));
	xdotool ({"key", "d"});
	EXPECT_TRUE (pumpUntil ([&] {
		return std::any_of (probe->keys.begin (), probe->keys.end (),
		                    [] (const UKeyCode& key) { return key.character == u'd'; });
	}));
	// The window system's own repeats of a, where a loaded machine held it
	// past the repeat delay, are no keys of the wait's.
	std::u16string typed;
	for (const UKeyCode& key : probe->keys)
		if (key.character != u'a')
			typed += key.character;
	EXPECT_EQ (typed, u"bcd") << "each once, in order, after the wait";
	window->doClose ();
}

// Events a wait hands back come ahead of a motion GDK holds back for its
// compression (the last of its queue, not flushed yet), which is later:
// put back into GDK's queue they went behind it, and the move came first.
TEST_F (DesktopTest, EventsHandedBackGoAheadOfAMotionGdkHoldsBack)
{
	ProbeView* probe = nullptr;
	auto window = openFocused (URect (100, 100, 300, 200), probe);
	UPoint origin (0, 0);
	window->localToScreen (origin);
	CocoaEventHandler& platform = scope->platform ();
	auto kindOf = [] (GdkEvent* event) -> std::string {
		switch (event->type)
		{
			case GDK_KEY_PRESS: return "press";
			case GDK_KEY_RELEASE: return "release";
			case GDK_MOTION_NOTIFY: return "motion";
			default: return "";
		}
	};
	// Real events of a key b and of a motion, taken off as they come.
	std::vector<GdkEvent*> keys;
	GdkEvent* motion = nullptr;
	platform.setEventTaker ([&] (GdkEvent* event) {
		const std::string kind = kindOf (event);
		if (kind.empty () || (kind == "motion" && motion))
			return false;
		if (kind == "motion")
			motion = gdk_event_copy (event);
		else
			keys.push_back (gdk_event_copy (event));
		return true;
	});
	xdotool ({"mousemove", std::to_string (origin.x + 50), std::to_string (origin.y + 50), "key", "b"});
	const bool taken = pumpUntil ([&] { return keys.size () >= 2 && motion; });
	platform.setEventTaker (nullptr);
	ASSERT_TRUE (taken);
	gdk_event_put (motion); // held back: the last of GDK's queue
	gdk_event_free (motion);
	platform.handBack (keys);
	EXPECT_EQ (platform.countHandedBack (), 2);
	// The order of dispatch, every event let through.
	std::vector<std::string> order;
	platform.setEventTaker ([&] (GdkEvent* event) {
		if (const std::string kind = kindOf (event); !kind.empty ())
			order.push_back (kind);
		return false;
	});
	// A later motion lets GDK give the held one out: the two compressed
	// where both wait at once, else one after the other (the held one
	// given out before the later came), both after the keys.
	xdotool ({"mousemove", std::to_string (origin.x + 60), std::to_string (origin.y + 50)});
	const bool dispatched = pumpUntil ([&] { return order.size () >= 3; });
	pumpFor (100);
	platform.setEventTaker (nullptr);
	ASSERT_TRUE (dispatched);
	std::vector<std::string> expected{"press", "release", "motion"};
	if (order.size () > 3)
		expected.push_back ("motion");
	EXPECT_EQ (order, expected);
	ASSERT_EQ (probe->keys.size (), 1u);
	EXPECT_EQ (probe->keys[0].character, u'b');
	EXPECT_EQ (platform.countHandedBack (), 0);
	window->doClose ();
}

// Under a steady stream of motion the key that ends a wait is handed back
// and dispatched all the same: nothing drains the window system's queue,
// so the stream cannot hold the loop.
TEST_F (DesktopTest, AKeyThatEndsAWaitIsDispatchedUnderAStreamOfMotion)
{
	ProbeView* probe = nullptr;
	auto window = openFocused (URect (100, 100, 300, 200), probe);
	UPoint origin (0, 0);
	window->localToScreen (origin);
	xdotool ({"mousemove", std::to_string (origin.x + 50), std::to_string (origin.y + 50)});
	const int stream = startTool (
	    {"sh", "-c", "while :; do xdotool mousemove_relative 3 0 mousemove_relative -- -3 0 || exit; done"});
	const uint64 moves = scope->platform ().countMotionEvents ();
	ASSERT_TRUE (pumpUntil ([&] { return scope->platform ().countMotionEvents () > moves + 20; })) << "a stream";
	UKeyCode a (u'a', 'A' + 80, 0);
	int tool = startTool ({"xdotool", "keydown", "a", "sleep", "0.2", "key", "b", "sleep", "0.1", "keyup", "a"});
	ASSERT_TRUE (pumpUntil ([&] { return !probe->keys.empty (); }));
	probe->keys.clear (); // a's own press
	EXPECT_FALSE (scope->platform ().waitForKeyUp (a));
	EXPECT_TRUE (pumpUntil ([&] { return !probe->keys.empty (); })) << "b dispatched while the stream goes on";
	// The tool ends with its own key ups: stopped once b was heard, it left
	// b and a held on the display, and the next press of either in a later
	// test was lost (the server takes a press of a key it holds as none).
	EXPECT_TRUE (awaitTool (tool));
	stopTool (stream);
	pumpFor (200);
	ASSERT_EQ (probe->keys.size (), 1u);
	EXPECT_EQ (probe->keys[0].character, u'b');
	window->doClose ();
}

TEST_F (DesktopTest, AnExceptionInACallbackIsReportedAndTheLoopGoesOn)
{
	ProbeView* probe = nullptr;
	auto window = openWindow (UWindow::kPopupWindow, URect (100, 100, 300, 200), 0, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	probe->throwOnDown = true;
	int before = CallbackGuard::countReports ();
	xdotool ({"mousemove", "150", "150", "click", "1"});
	EXPECT_TRUE (pumpUntil ([&] { return CallbackGuard::countReports () > before; }));
	probe->throwOnDown = false;
	xdotool ({"mousemove", "160", "150", "click", "1"});
	EXPECT_TRUE (pumpUntil ([&] { return probe->events.size () >= 3; }));
	window->doClose ();
}

} // namespace

namespace {

// The tip popup of the desktop windows (made on the first tip asked for).
GtkWidget* tipPopup ()
{
	GtkWidget* found = nullptr;
	GList* windows = gtk_window_list_toplevels ();
	for (GList* w = windows; w; w = w->next)
		if (!std::strcmp (gtk_widget_get_name (GTK_WIDGET (w->data)), "vd-tip"))
			found = GTK_WIDGET (w->data);
	g_list_free (windows);
	return found;
}

// What the tip window was like the moment it was mapped.
struct TipAtMap
{
	DesktopWindow* owner = nullptr;
	int maps = 0;
	std::string text;
	bool realised = false;
	bool ownerShown = false;
	int width = 0, height = 0, wantedWidth = 0, wantedHeight = 0;
};

void noteTipMapped (GtkWidget* popup, gpointer data)
{
	auto* at = static_cast<TipAtMap*> (data);
	at->maps++;
	GtkWidget* label = gtk_bin_get_child (GTK_BIN (popup));
	at->text = label ? gtk_label_get_text (GTK_LABEL (label)) : "";
	at->realised = gtk_widget_get_realized (popup);
	at->ownerShown = at->owner && gtk_widget_get_mapped (at->owner->getToplevel ()) && at->owner->countDraws () > 0;
	GdkWindow* surface = gtk_widget_get_window (popup);
	at->width = surface ? gdk_window_get_width (surface) : 0;
	at->height = surface ? gdk_window_get_height (surface) : 0;
	GtkRequisition wanted;
	gtk_widget_get_preferred_size (popup, nullptr, &wanted);
	at->wantedWidth = wanted.width;
	at->wantedHeight = wanted.height;
}

// 0x00RRGGBB of every point of an X window, row by row, from ImageMagick's
// picture of it (a dump of the whole screen read the tip window black where
// the window's own picture shows it drawn); empty when it was not taken.
std::vector<uint32> tipPicture (unsigned long id, int width, int height)
{
	const std::filesystem::path file =
	    std::filesystem::temp_directory_path () / ("vd-tip-" + std::to_string (::getpid ()) + ".ppm");
	std::vector<uint32> pixels;
	if (runTool ({"import", "-window", std::to_string (id), "-depth", "8", file.string ()}) != 0)
		return pixels;
	std::ifstream in (file, std::ios::binary);
	std::string magic;
	int w = 0, h = 0, most = 0;
	in >> magic >> w >> h >> most;
	in.get ();
	if (magic == "P6" && w == width && h == height && most == 255)
	{
		std::vector<unsigned char> data ((size_t)w * h * 3);
		if (in.read (reinterpret_cast<char*> (data.data ()), (std::streamsize)data.size ()))
			for (size_t i = 0; i < data.size (); i += 3)
				pixels.push_back (uint32 (data[i]) << 16 | uint32 (data[i + 1]) << 8 | data[i + 2]);
	}
	std::filesystem::remove (file);
	return pixels;
}

// 0x00RRGGBB of every point of an X window as the server holds it now, read
// on a connection of its own: the loop does not run meanwhile (an outside
// tool's picture is waited for with the loop running, which paints).
std::vector<uint32> serverPixels (unsigned long id, int width, int height)
{
	std::vector<uint32> pixels;
	Display* display = XOpenDisplay (nullptr);
	if (!display)
		return pixels;
	if (XImage* image = XGetImage (display, id, 0, 0, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap))
	{
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width; x++)
				pixels.push_back (uint32 (XGetPixel (image, x, y)) & 0xFFFFFFu);
		XDestroyImage (image);
	}
	XCloseDisplay (display);
	return pixels;
}

} // namespace

// A window opening under a resting pointer asks for its tip before it is on
// the screen: the tip waits for the window's first drawing, is mapped with
// its text, realised, at its text's size (mapped at the last tip's size it
// was never painted). A tip of no text is not shown.
TEST_F (DesktopTest, ATipAskedForBeforeItsWindowShowsWaitsAndShowsPainted)
{
	const uint32 back = 0xFFF3E9B5u, fore = 0xFF1A1A1Au;
	ProbeView* probe = nullptr;
	ASSERT_EQ (xdotool ({"mousemove", "300", "300"}), 0);
	auto first = openWindow (UWindow::kDocumentWindow, URect (100, 100, 500, 400), UWindow::kWindowStyle, probe);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (first.get ()); }));
	DesktopWindow* firstPlatform = platformOf (first.get ());
	firstPlatform->setToolTipColors (UColor (back), UColor (fore));
	firstPlatform->showToolTip (nullptr, u"Level");
	GtkWidget* popup = tipPopup ();
	ASSERT_NE (popup, nullptr);
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (popup); }));
	firstPlatform->hideToolTip ();
	EXPECT_FALSE (gtk_widget_get_mapped (popup));

	TipAtMap at;
	const gulong handler = g_signal_connect (popup, "map", G_CALLBACK (noteTipMapped), &at);
	// The dialog opens where the pointer rests; its tip is asked for at once.
	auto dialog = openWindow (UWindow::kFloatingWindow, URect (200, 200, 520, 380), UWindow::kPanelStyle, probe,
	                          0xFF3050A0);
	DesktopWindow* dialogPlatform = platformOf (dialog.get ());
	ASSERT_NE (dialogPlatform, nullptr);
	at.owner = dialogPlatform;
	ASSERT_FALSE (mapped (dialog.get ()));
	dialogPlatform->setToolTipColors (UColor (back), UColor (fore));
	dialogPlatform->showToolTip (nullptr, u"Count");
	EXPECT_FALSE (gtk_widget_get_mapped (popup)) << "shown before its window";
	ASSERT_TRUE (pumpUntil ([&] { return gtk_widget_get_mapped (popup); }));
	EXPECT_EQ (at.maps, 1);
	EXPECT_EQ (at.text, "Count");
	EXPECT_TRUE (at.realised);
	EXPECT_TRUE (at.ownerShown);
	EXPECT_EQ (at.width, at.wantedWidth);
	EXPECT_EQ (at.height, at.wantedHeight);

	// On the screen in the tip's colour, no black: the tip window's own
	// picture, as the window tests take it (import).
	gint left = 0, top = 0;
	gdk_window_get_origin (gtk_widget_get_window (popup), &left, &top);
	const std::vector<uint32> pixels = tipPicture (windowId (popup), at.width, at.height);
	ASSERT_EQ (pixels.size (), size_t (at.width * at.height));
	const auto ground = std::count (pixels.begin (), pixels.end (), back & 0xFFFFFF);
	const auto black = std::count (pixels.begin (), pixels.end (), 0u);
	EXPECT_GT (ground, (long)pixels.size () / 2) << "at " << left << "," << top;
	EXPECT_EQ (black, 0);

	// No text: the tip goes and nothing is shown for it.
	dialogPlatform->showToolTip (nullptr, u"");
	EXPECT_FALSE (gtk_widget_get_mapped (popup));
	pumpFor (100);
	EXPECT_FALSE (gtk_widget_get_mapped (popup));
	EXPECT_EQ (at.maps, 1);
	// A window closing before it was drawn takes its waiting tip along.
	auto third = openWindow (UWindow::kFloatingWindow, URect (200, 200, 520, 380), UWindow::kPanelStyle, probe);
	platformOf (third.get ())->showToolTip (nullptr, u"Gone");
	third->doClose ();
	pumpFor (200);
	EXPECT_FALSE (gtk_widget_get_mapped (popup));
	EXPECT_EQ (at.maps, 1);
	g_signal_handler_disconnect (popup, handler);
	dialog->doClose ();
	first->doClose ();
	pumpFor (30);
}

// A shown tip is read painted by every picture of the whole screen, as the
// screen pictures of the window tests and the program's screen test take
// them: an xwd dump of the root window and the toolkit's read of it. (With
// the toolkit's own visual, chosen for OpenGL, and its colormap the tip was
// the one top-level window of another visual: xwd's dump read it black.)
// And from the moment its window maps: before the loop's next pass paints
// its text the server shows its ground, not the window below (mapped
// without a background it showed what lay below until the paint, black
// over the bare desktop).
TEST_F (DesktopTest, AShownTipReadsPaintedInPicturesOfTheWholeScreen)
{
	const uint32 back = 0xFFF3E9B5u, fore = 0xFF1A1A1Au;
	ProbeView* probe = nullptr;
	ASSERT_EQ (xdotool ({"mousemove", "260", "220"}), 0);
	auto window = openWindow (UWindow::kDocumentWindow, URect (100, 100, 500, 400), UWindow::kWindowStyle, probe,
	                          0xFF3050A0);
	ASSERT_TRUE (pumpUntil ([&] { return mapped (window.get ()); }));
	DesktopWindow* platform = platformOf (window.get ());
	platform->setToolTipColors (UColor (back), UColor (fore));
	pumpFor (100);
	platform->showToolTip (nullptr, u"Record Enable");
	GtkWidget* popup = tipPopup ();
	ASSERT_NE (popup, nullptr);
	ASSERT_TRUE (gtk_widget_get_mapped (popup));
	GdkWindow* surface = gtk_widget_get_window (popup);
	gint left = 0, top = 0;
	gdk_window_get_origin (surface, &left, &top);
	const int width = gdk_window_get_width (surface), height = gdk_window_get_height (surface);
	ASSERT_GT (width, 10);
	ASSERT_GT (height, 10);
	{
		// The map reached the server; the loop has not run since, so
		// nothing of ours has painted the tip yet.
		gdk_display_sync (gtk_widget_get_display (popup));
		const std::vector<uint32> atMap = serverPixels (windowId (popup), width, height);
		ASSERT_EQ (atMap.size (), size_t (width * height));
		EXPECT_EQ (std::count (atMap.begin (), atMap.end (), back & 0xFFFFFF), (long)atMap.size ())
		    << "black " << std::count (atMap.begin (), atMap.end (), 0u) << ", the window below's "
		    << std::count (atMap.begin (), atMap.end (), 0x3050A0u);
	}
	// Drawn: its own picture shows its ground.
	ASSERT_TRUE (pumpUntil ([&] {
		const std::vector<uint32> own = tipPicture (windowId (popup), width, height);
		return !own.empty () && std::count (own.begin (), own.end (), back & 0xFFFFFF) > (long)own.size () / 2;
	}));

	auto judge = [&] (const std::vector<uint32>& pixels, const char* how) {
		ASSERT_EQ (pixels.size (), size_t (width * height)) << how;
		const auto ground = std::count (pixels.begin (), pixels.end (), back & 0xFFFFFF);
		const auto black = std::count (pixels.begin (), pixels.end (), 0u);
		EXPECT_GT (ground, (long)pixels.size () / 2) << how << " at " << left << "," << top;
		EXPECT_EQ (black, 0) << how;
	};
	judge (screenPixels (left, top, width, height), "xwd -root");
	std::vector<uint32> read;
	if (GdkPixbuf* picture = gdk_pixbuf_get_from_window (gdk_get_default_root_window (), left, top, width, height))
	{
		const int stride = gdk_pixbuf_get_rowstride (picture), channels = gdk_pixbuf_get_n_channels (picture);
		const guchar* data = gdk_pixbuf_get_pixels (picture);
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width; x++)
			{
				const guchar* p = data + y * stride + x * channels;
				read.push_back (uint32 (p[0]) << 16 | uint32 (p[1]) << 8 | p[2]);
			}
		g_object_unref (picture);
	}
	judge (read, "the root window through the toolkit");
	// The tip's window is of the root window's visual and colormap.
	GdkScreen* screen = gtk_widget_get_screen (popup);
	EXPECT_EQ (XVisualIDFromVisual (gdk_x11_visual_get_xvisual (gdk_window_get_visual (surface))),
	           XVisualIDFromVisual (DefaultVisualOfScreen (gdk_x11_screen_get_xscreen (screen))));
	platform->hideToolTip ();
	window->doClose ();
	pumpFor (30);
}
