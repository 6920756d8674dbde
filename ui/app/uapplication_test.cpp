/*
 * Drives an application object through start-up, run loop and tear-down on the headless platform
 * and checks the order of its steps, next to checks of menus, warnings, features, skins and
 * alerts. The steps land in one vector of the fixture, reached through gLog and written by
 * TestApplication's overrides, by the hooks and by the service slots that recordTearDown fills. A
 * run needs something to end it: a Quit posted beforehand, an idle client, or a failing hook that
 * keeps the loop from starting. Alert handlers, hook state and saved defaults outlive one
 * application, so several tests restore or reset them at their end.
 */
#include "ui/app/uapplication.h"

#include "components/applicationservices.h"
#include "components/fcomponentregistry.h"
#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/fvariant.h"
#include "core/iptr.h"
#include "storage/fmemorystream.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/views/uviewtestsupport.h"

#include "ui/views/utooltiphandler.h"

#include <gtest/gtest.h>

#include <fstream>

#include <string>
#include <vector>

namespace
{

// Points at the log of the fixture now alive and is null between tests; hooks and service slots
// are lambdas without captures and reach the log this way.
std::vector<std::string>* gLog = nullptr;

// Does nothing without a fixture, so a hook or slot that fires after the log is gone does not
// write into a destroyed vector.
void note (const std::string& entry)
{
	if (gLog)
		gLog->push_back (entry);
}

// The application of the tests: records the start-up steps.
struct TestApplication : UApplication
{
	// While this is false, showAbout (true) is noted but opens no window, so the start-up has no
	// splash to wait for.
	bool withSplash = false;
	bool splashClosedEarly = false; // a quit closes every window while the splash shows
	// Milliseconds spent after the base class's initialize, using up part of the splash screen's
	// minimum time.
	int32 initializeSleep = 0;
	// The tick at which the main window step was done; SplashWait measures the start-up from it.
	uint32 mainWindowTime = 0;
	// A reference of the test's own, so that the window can still be asked whether it is open
	// after the application closed and dropped it.
	IPtr<UWindow> splash;

	TestApplication () : UApplication (1, "Test Application") {}

	void prepareStartup () override { note ("prepareStartup"); }
	// Replaces the base class's step instead of extending it, so the only splash is the plain
	// window made here, opened first and then handed to the application.
	void showAbout (bool asSplash) override
	{
		note (asSplash ? "splash" : "about");
		if (asSplash && withSplash)
		{
			// The window gives up a reference when quitting closes it.
			splash = sharePtr (new uitest::TestWindow (URect (0, 0, 200, 100), 0, u"Splash", UWindow::kFloatingWindow));
			splash->open ();
			setSplashWindow (splash.get ());
		}
	}
	void initialize () override
	{
		note ("initialize");
		UApplication::initialize ();
		if (initializeSleep)
			controller->sleep (initializeSleep);
		if (splashClosedEarly && splash)
		{
			splash->doClose ();
			splash = nullptr; // only the application may still hold it
		}
	}
	UMenuBar* buildMenus () override
	{
		note ("buildMenus");
		return UApplication::buildMenus ();
	}
	void openMainWindow () override
	{
		note ("openMainWindow");
		UApplication::openMainWindow ();
		mainWindowTime = UController::getTickCount ();
	}
};

// Counts "Idle" and posts "Quit" after a number of them.
struct QuitAfter : CmObject
{
	// Passes 0 once and then runs negative, so further Idle messages post no second Quit.
	int32 remaining;
	std::vector<uint32> times;
	explicit QuitAfter (int32 n) : remaining (n) {}
	// UController::idle sends Idle and, near its end, delivers the posted messages through
	// flushChanges. With n = 5 the Quit posted in the fifth call is therefore handled in that same
	// idle step, and five times are recorded, not six.
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("Idle"))
		{
			times.push_back (UController::getTickCount ());
			if (--remaining == 0)
				UController::postQuit ();
		}
		return 1;
	}
};

// Defines a local hook whose name serves three times: as the variable, as the log entry and as the
// part's name in a failure alert. A kind of true makes a start-up hook, false a shut-down hook.
// The lambda captures nothing, so answer has to be a constant; false stands for a hook that
// failed.
#define HOOK(kind, name, priority, answer)                                                                             \
	OneTimeProcedure name (kind, [] { note (#name); return answer; }, #name, priority)

struct ApplicationTest : ::testing::Test
{
	// Declared first, so the headless surroundings exist before platform binds to their handler,
	// and they go last, after the log.
	uitest::HeadlessScope scope;
	HeadlessEventHandler& platform = scope.platform ();
	std::vector<std::string> log;

	ApplicationTest () { gLog = &log; }
	// The body runs before the members are destroyed, so note is cut off while the log still
	// exists.
	~ApplicationTest () override { gLog = nullptr; }

	// Call this before the application goes: it replaces the service slots with ones that only
	// note their turn. The last two also note whether the controller still existed, which turns
	// its lifetime into part of the compared order.
	void recordTearDown ()
	{
		UIServices& services = uiServices ();
		services.clearClipboard = [] { note ("clipboard"); };
		services.stopNetworkMessaging = [] { note ("network"); };
		services.terminateComponents = [] { note ("components"); };
		services.releaseWindowManager = [] { note ("window manager"); };
		services.releaseSkinManager = [] { note ("skin manager"); };
		services.releaseSkinBuilder = [] { note ("skin builder"); };
		services.deleteScriptObjects = [] { note (UController::instance () ? "scripts" : "scripts after the controller"); };
		services.releaseDrawingFactory = [] { note (UController::instance () ? "drawing" : "drawing after the controller"); };
	}
};

TEST_F (ApplicationTest, StartsInOrderRunsIdleAndTearsDownInOrder)
{
	HOOK (true, startup0, 0, true);
	HOOK (true, startup50, 50, true);
	HOOK (true, startup99, 99, true);
	HOOK (true, startup100, 100, true);
	HOOK (false, shutdown0, 0, true);
	HOOK (false, shutdown50, 50, true);
	recordTearDown ();

	// A plain pointer, since the test makes the last release itself and checks its answer.
	auto* app = new TestApplication;
	auto client = adoptPtr (new QuitAfter (5));
	app->getController ()->addIdleClient (client.get ());
	app->run ();
	app->getController ()->removeIdleClient (client.get ());

	// Priority 99 still runs before the menus are built, while priority 100 waits until the main
	// window has opened.
	EXPECT_EQ (log, (std::vector<std::string>{"prepareStartup", "splash", "initialize", "startup0", "startup50",
	                                          "startup99", "buildMenus", "openMainWindow", "startup100"}));
	ASSERT_EQ (client->times.size (), 5u);
	// Exact equality holds because the headless loop steps in 16 ms frames; five recorded times
	// give four gaps to compare.
	for (size_t i = 1; i < client->times.size (); i++)
		EXPECT_EQ (UController::ticksBetween (client->times[i - 1], client->times[i]), 16);
	EXPECT_TRUE (app->getController ()->isQuitting ());
	EXPECT_EQ (platform.countRuns (), 1);
	// Once the controller is quitting, requestQuit returns early, so the platform is told to quit
	// a single time.
	EXPECT_EQ (platform.countQuits (), 1);
	EXPECT_FALSE (platform.hitRunLimit ());
	EXPECT_FALSE (platform.isRunning ());
	// The end of the run only takes the bar off the platform; the controller releases it later, in
	// its destructor.
	ASSERT_TRUE (app->getController ()->getMenuBar ());
	EXPECT_EQ (app->getController ()->getMenuBar ()->countMenus (), 2);

	log.clear ();
	EXPECT_EQ (app->release (), 0u); // released exactly once
	// Clipboard and network go before the shut-down hooks, the components after them. The plain
	// "scripts" entry means that the controller was still there; only the drawing factory outlasts
	// it.
	EXPECT_EQ (log, (std::vector<std::string>{"clipboard", "network", "shutdown0", "shutdown50", "components",
	                                          "window manager", "skin manager", "skin builder", "scripts",
	                                          "drawing after the controller"}));
	EXPECT_EQ (UController::instance (), nullptr);
	EXPECT_EQ (UApplication::getCurrent (), nullptr);
}

// A loop its platform ended with a window still open (a run given up on
// after a refused quit): the run's end closes the window as it is, as a
// forced quit does, so the window and its views go, and what they hold with
// them, before the shut-down runs.
TEST_F (ApplicationTest, TheRunsEndClosesTheWindowsItsLoopLeftOpen)
{
	struct HeldView : UView
	{
		bool& gone;
		// In the initialiser the inner gone is the parameter, so the member refers to the caller's
		// flag. That flag has to outlive the view, whose destructor writes to it.
		explicit HeldView (bool& gone) : UView (URect (0, 0, 10, 10)), gone (gone) {}
		~HeldView () override { gone = true; }
	};
	struct OpenThenEnd : CmObject
	{
		bool viewGone = false;
		int32 idles = 0;
		int32 handleMessage (FMessage* message) override
		{
			if (!message->hasId ("Idle"))
				return 1;
			// The window opens in the first idle step and the loop ends in a later one, so the
			// window is fully open when the run ends.
			if (idles++ == 0)
			{
				// The window holds itself until it closes.
				auto* window = new uitest::TestWindow (URect (0, 0, 200, 100), 0, u"Main");
				window->addView (new HeldView (viewGone)); // the window takes it over
				window->open ();
			}
			else
				HeadlessEventHandler::instance ().quit (); // the loop ends, no window closed
			return 1;
		}
	};
	auto app = adoptPtr (new TestApplication);
	auto client = adoptPtr (new OpenThenEnd);
	app->getController ()->addIdleClient (client.get ());
	app->run ();
	// client is declared after app and so destroyed before it; taken off the list here, it leaves
	// no dangling pointer in the controller.
	app->getController ()->removeIdleClient (client.get ());
	EXPECT_GE (client->idles, 2);
	// The platform's quit was called directly, past requestQuit, so the controller's quitting flag
	// was never set. That leaves UController::run to find the window and close it with
	// closeAllWindowsNow.
	EXPECT_FALSE (app->getController ()->isQuitting ()) << "nobody asked to quit";
	EXPECT_EQ (app->getController ()->getDesktop ()->countWindows (), 0);
	EXPECT_TRUE (client->viewGone) << "the window left open went with its views";
}

TEST_F (ApplicationTest, FailingStartupHookEndsTheRunBeforeTheMainWindow)
{
	// Static because the handler is a lambda without captures; it keeps its contents between runs
	// of the test, hence the clear.
	static std::vector<std::u16string> alerts;
	alerts.clear ();
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
		alerts.push_back (message);
		return 1;
	});
	HOOK (true, startup0, 0, true);
	HOOK (true, failing50, 50, false);
	HOOK (true, startup99, 99, true);
	auto app = adoptPtr (new TestApplication);
	app->withSplash = true;
	app->run ();
	EXPECT_EQ (log, (std::vector<std::string>{"prepareStartup", "splash", "initialize", "startup0", "failing50"}));
	EXPECT_TRUE (app->isQuitRequested ());
	EXPECT_TRUE (app->didStartupHookFail ());
	EXPECT_EQ (app->getSplashWindow (), nullptr);
	// The failure must also take down a splash that is already showing, or it would stay on the
	// screen with no loop to serve it.
	EXPECT_FALSE (app->splash->isOpen ());
	EXPECT_EQ (platform.countRuns (), 0);
	// Told once, naming the part (before, the run ended without a word).
	EXPECT_EQ (alerts, (std::vector<std::u16string>{u"Test Application could not start: its part \"failing50\" did not start."}));
	setAlertHandler (previous);
}

// A hook of the first or the last stage that fails ends the start-up too
// (before, its failure was dropped: the hooks after it never ran and the
// program went on without them, or opened its window and ran).
TEST_F (ApplicationTest, FailingFirstOrLastStageEndsTheRunToldOnce)
{
	static std::vector<std::u16string> alerts;
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
		alerts.push_back (message);
		return 1;
	});
	struct Case
	{
		uint32 failing;
		std::vector<std::string> steps;
	};
	// The second case lists its steps without "startup50", which is inserted further down. A
	// failure in stage 100 comes after the main window has opened, yet the platform loop must
	// still not start.
	for (const Case& c : {Case {0, {"prepareStartup", "splash", "initialize", "startup0", "hook"}},
	                      Case {100, {"prepareStartup", "splash", "initialize", "startup0", "buildMenus",
	                                  "openMainWindow", "hook"}}})
	{
		alerts.clear ();
		log.clear ();
		// Hook state is kept for the whole process; without the reset the second case would start
		// from what the first one used up.
		OneTimeProcedure::resetState ();
		HOOK (true, startup0, 0, true);
		// Registered ahead of startup50 on purpose: with priority 100 it still runs after it, so
		// priority decides and not the order of registration.
		OneTimeProcedure failing (true, [] { note ("hook"); return false; }, "failing", c.failing);
		HOOK (true, startup50, 50, true);
		auto app = adoptPtr (new TestApplication);
		app->run ();
		std::vector<std::string> steps = c.steps;
		// Index 4 lies just behind "startup0", which gives startup0, startup50, buildMenus,
		// openMainWindow, hook.
		if (c.failing == 100)
			steps.insert (steps.begin () + 4, "startup50");
		EXPECT_EQ (log, steps) << c.failing;
		EXPECT_TRUE (app->didStartupHookFail ()) << c.failing;
		EXPECT_EQ (platform.countRuns (), 0) << c.failing;
		EXPECT_EQ (alerts, (std::vector<std::u16string>{u"Test Application could not start: its part \"failing\" did not start."}))
		    << c.failing;
		app = nullptr;
	}
	OneTimeProcedure::resetState ();
	setAlertHandler (previous);
}

TEST_F (ApplicationTest, FailedPlatformSetUpReturnsAtOnce)
{
	// Has to be set before the application is made: the controller's constructor runs the
	// platform's start-up phase and marks itself quitting when that fails. The run then returns
	// before prepareStartup, which is why the log stays empty.
	platform.setStartupFails (true);
	auto app = adoptPtr (new TestApplication);
	EXPECT_TRUE (app->isQuitRequested ());
	app->run ();
	EXPECT_TRUE (log.empty ());
}

// The splash screen stays until 8000 ms after the start time, taken before
// initialize; a mouse button or a modifier ends the wait at once.
TEST_F (ApplicationTest, SplashWait)
{
	struct Case
	{
		bool splash;
		int32 initializeSleep;
		uint16 buttons;
		uint32 modifiers;
		// Bounds in milliseconds from just before the run to the open main window. Where both are
		// 0 and initialize does not sleep, the start-up may not use a single tick.
		int32 minWait, maxWait;
		bool closedEarly = false;
	};
	const Case cases[] = {
	    {false, 0, 0, 0, 0, 0},
	    {true, 0, 0, 0, 8000, 8020},
	    {true, 3000, 0, 0, 8000, 8020},
	    {true, 0, kLeftButton, 0, 0, 0},
	    {true, 0, 0, kNativeShift, 0, 0},
	    // Closed before its time (a terminate signal's quit): no wait, and
	    // the gone window is not closed again.
	    {true, 0, 0, 0, 0, 0, true},
	};
	for (const Case& c : cases)
	{
		UApplication::setSplashMinimumTime (8000);
		auto* app = new TestApplication;
		app->withSplash = c.splash;
		app->splashClosedEarly = c.closedEarly;
		app->initializeSleep = c.initializeSleep;
		platform.setMouseButtons (c.buttons);
		platform.setModifierState (c.modifiers);
		// The controller keeps its own copy of the modifiers, so a change on the platform is not
		// seen until it is fetched.
		app->getController ()->updateModifiers ();
		uint32 start = UController::getTickCount ();
		// Posted after the application is made, since postQuit does nothing without a controller,
		// and before the run, so that the loop ends as soon as messages are delivered.
		UController::postQuit ();
		app->run ();
		int32 waited = UController::ticksBetween (start, app->mainWindowTime);
		EXPECT_GE (waited, c.minWait) << c.splash << " " << c.initializeSleep;
		// The time spent in initialize widens the upper bound: the row with 3000 accepts 8000 to
		// 11020 ms.
		EXPECT_LE (waited, c.maxWait + c.initializeSleep) << c.splash << " " << c.initializeSleep;
		app->release ();
		// Takes back the buttons and modifiers of this case, which would otherwise cut short the
		// next wait.
		platform.reset ();
		OneTimeProcedure::resetState ();
	}
}

TEST_F (ApplicationTest, MenuTable)
{
	auto app = adoptPtr (new TestApplication);
	// buildMenus hands over a reference. Here the test adopts it; in MenuLookUpAndMessages the
	// controller takes it through setMenuBar and releases it when the bar is replaced.
	auto bar = adoptPtr (app->buildMenus ());
	ASSERT_EQ (bar->countMenus (), 2);
	UMenu* file = bar->getMenu (0);
	UMenu* edit = bar->getMenu (1);
	EXPECT_EQ (file, app->getFileMenu ());
	EXPECT_EQ (edit, app->getEditMenu ());
	EXPECT_EQ (file->getTitle ().compare (ConstString (u"File")), 0);
	EXPECT_EQ (edit->getFlags () & 0x80u, 0x80u);

	struct Row
	{
		UMenu* menu;
		int32 index;
		const char8* title;
		int32 tag;
		UKeyCode key;
		const char8* name;
	};
	// Stands for a row without a key: getKeyCode must then answer false and leave the key empty.
	const UKeyCode none;
	const Row rows[] = {
	    {file, 0, "New", 1, UKeyCode (u'N', 0, 4), "kNewMenuItem"},
	    {file, 1, "Open...", 2, UKeyCode (u'O', 0, 4), "kOpenMenuItem"},
	    {file, 2, "Close", 3, UKeyCode (u'W', 0, 4), "kCloseMenuItem"},
	    {file, 3, "~-~", 0, none, ""},
	    {file, 4, "Save", 4, UKeyCode (u'S', 0, 4), "kSaveMenuItem"},
	    {file, 5, "Save As...", 5, none, "kSaveAsMenuItem"},
	    {file, 6, "Revert", 6, none, "kRevertMenuItem"},
	    {file, 7, "~-~", 0, none, ""},
	    {file, 8, "Quit", 7, UKeyCode (u'Q', 0, 4), "quit item"},
	    {edit, 0, "Undo", 8, UKeyCode (u'Z', 0, 4), "kUndoMenuItem"},
	    {edit, 1, "Redo", 9, UKeyCode (u'Y', 0, 4), "kRedoMenuItem"},
	    {edit, 2, "~-~", 0, none, ""},
	    {edit, 3, "Cut", 10, UKeyCode (u'X', 0, 4), "kCutMenuItem"},
	    {edit, 4, "Copy", 11, UKeyCode (u'C', 0, 4), "kCopyMenuItem"},
	    {edit, 5, "Paste", 12, UKeyCode (u'V', 0, 4), "kPasteMenuItem"},
	    {edit, 6, "Delete", 13, UKeyCode (0, kVKeyDelete, 0), "kDeleteMenuItem"},
	    {edit, 7, "~-~", 0, none, ""},
	    {edit, 8, "Select All", 14, UKeyCode (u'A', 0, 4), "kSelectAllMenuItem"},
	    {edit, 9, "Select None", 15, none, "kSelectNoneMenuItem"},
	};
	EXPECT_EQ (file->countItems (), 9);
	EXPECT_EQ (edit->countItems (), 10);
	for (const Row& row : rows)
	{
		UMenuItem* item = row.menu->getItem (row.index);
		ASSERT_TRUE (item) << row.title;
		EXPECT_EQ (item->getTitle ().compare (ConstString (row.title)), 0) << row.title;
		EXPECT_EQ (item->getTag (), row.tag) << row.title;
		EXPECT_EQ (item->getName ().compare (ConstString (row.name)), 0) << row.title;
		UKeyCode key;
		EXPECT_EQ (item->getKeyCode (key), !row.key.isEmpty ()) << row.title;
		EXPECT_EQ (key, row.key) << row.title;
		// Tag 0 marks the separators of the table; they carry no target, while the other items
		// send to the application.
		EXPECT_EQ (item->isSeparator (), row.tag == 0) << row.title;
		EXPECT_EQ (item->getTarget (), row.tag ? app.get () : nullptr) << row.title;
		// Undo and Redo start disabled and are flagged for manual enabling, so their state is not
		// left to the usual menu update.
		bool undoRedo = row.tag == 8 || row.tag == 9;
		EXPECT_EQ (item->isEnabled (), !undoRedo) << row.title;
		EXPECT_EQ ((item->getFlags () & UMenuItem::kManualEnabling) != 0, undoRedo) << row.title;
	}
}

TEST_F (ApplicationTest, MenuLookUpAndMessages)
{
	auto app = adoptPtr (new TestApplication);
	EXPECT_EQ (app->findMenuItem (1), nullptr); // no menus yet
	app->getController ()->setMenuBar (app->buildMenus ());

	EXPECT_EQ (app->findMenuItem (1)->getName ().compare (ConstString ("kNewMenuItem")), 0);
	EXPECT_EQ (app->findMenuItem (15)->getName ().compare (ConstString ("kSelectNoneMenuItem")), 0);
	EXPECT_EQ (app->findMenuItem (16), nullptr); // the controller's bar has no About item
	// Separators carry tag 0, but a look-up of 0 must not return one of them.
	EXPECT_EQ (app->findMenuItem (0), nullptr);
	EXPECT_EQ (app->findMenuItem (17), nullptr);

	// Asks the application as a menu would before it shows an item as selectable: 1 allows it, 0
	// does not.
	auto canSelect = [&] (int32 tag) {
		auto message = adoptPtr (new FMessage ("MenuCanSelect"));
		message->setInt ("Tag", tag);
		return app->handleMessage (message.get ());
	};
	EXPECT_EQ (canSelect (7), 1);
	// The answer goes by the tag alone: 16 is allowed although the bar holds no item with it.
	EXPECT_EQ (canSelect (16), 1);
	EXPECT_EQ (canSelect (8), 0);

	std::vector<std::u16string> alerts;
	static std::vector<std::u16string>* alertLog;
	alertLog = &alerts;
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
		alertLog->push_back (message);
		return 1;
	});
	auto about = adoptPtr (new FMessage ("MenuSelect"));
	about->setInt ("Tag", 16);
	// The handler calls showAbout, which is virtual, so TestApplication's version notes "about"
	// and no window opens.
	EXPECT_EQ (app->UApplication::handleMessage (about.get ()), 1);
	setAlertHandler (previous);
	EXPECT_EQ (log.back (), "about"); // TestApplication records showAbout (false)

	// The Quit key reaches the menu bar at the end of key routing.
	EXPECT_TRUE (app->getController ()->dispatchKeyDown (UKeyCode (u'q', 0, kCommandModifier)));
	// No loop runs between the key and this check, so the quit has to happen inside
	// dispatchKeyDown and not through a posted message. The lower-case q also shows that the
	// item's key Q matches regardless of case.
	EXPECT_TRUE (app->getController ()->isQuitting ());
}

TEST_F (ApplicationTest, Features)
{
	auto app = adoptPtr (new TestApplication);
	const UFeature table[] = {{"Half", 0.5f}, {"Off", 0.0f}, {"On", 1.0f}};
	app->setFeatures (table, 3);
	EXPECT_FALSE (app->isFeatureDisabled ("Half"));
	EXPECT_TRUE (app->isFeatureDisabled ("Off"));
	EXPECT_FALSE (app->isFeatureDisabled ("On"));
	// A name missing from the table counts as disabled, just as a value of 0 does; a partial value
	// such as 0.5 counts as enabled.
	EXPECT_TRUE (app->isFeatureDisabled ("Unknown"));

	FVariant value (int64 (42));
	// An unknown feature leaves the caller's value alone, so a default put there beforehand
	// survives.
	EXPECT_EQ (app->getFeature ("Unknown", value), kResultFalse);
	EXPECT_EQ (value.intValue, 42);
	EXPECT_EQ (app->getFeature ("Half", value), kResultOk);
	EXPECT_EQ (value.kind (), FVariant::kFloat);
	// 0.5 has an exact binary form, so widening it from float to double changes nothing.
	EXPECT_DOUBLE_EQ (value.floatValue, 0.5);
}

TEST_F (ApplicationTest, Warnings)
{
	auto app = adoptPtr (new TestApplication);
	app->clearWarnings (); // the keys warned of are process-wide: none yet
	app->addWarning (u"dropped while not collecting");
	EXPECT_EQ (app->countWarnings (), 0);

	app->setCollectWarnings (true);
	// An empty text adds nothing. Of the four calls after it two count, as each key lets only its
	// first text through.
	app->addWarning (u"");
	app->addWarningOnce ("key", u"first");
	app->addWarningOnce ("key", u"second");
	app->addUnsupportedDataWarning ("data", u"Video", true);
	app->addUnsupportedDataWarning ("data", u"Video", false);
	ASSERT_EQ (app->countWarnings (), 2);
	EXPECT_EQ (ConstString (app->getWarning (0)).compare (ConstString (u"first")), 0);
	EXPECT_EQ (ConstString (app->getWarning (1))
	               .compare (ConstString (u"The project file contains 'Video' data which is not supported by this "
	                                      u"program version. The data is ignored.")),
	           0);
	EXPECT_TRUE (app->wasWarned ("key"));
	app->clearWarnings ();
	EXPECT_FALSE (app->wasWarned ("key"));
	// Clearing forgets the keys together with the texts but keeps collecting on, so the same key
	// is heard again.
	app->addWarningOnce ("key", u"again");
	EXPECT_EQ (app->countWarnings (), 1);

	// The heights fit 20 per warning, held between 200 and 400: 3 would give 60 and becomes 200,
	// 19 gives 380, and 25 would give 500 and becomes 400.
	for (auto [count, height] : {std::pair{3, 200}, {15, 300}, {19, 380}, {20, 400}, {25, 400}})
		EXPECT_EQ (UApplication::getWarningListHeight (count), height) << count;
}

TEST_F (ApplicationTest, WarningsFileIsUtf16WithCarriageReturns)
{
	auto app = adoptPtr (new TestApplication);
	app->setCollectWarnings (true);
	app->addWarning (u"one");
	app->addWarning (u"two");
	auto stream = adoptPtr (new FMemoryStream);
	// Set before writing, since it decides the order of the bytes in the file, the leading mark
	// 0xFF 0xFE included.
	stream->byteOrder = kLittleEndian;
	ASSERT_TRUE (app->writeWarnings (*stream, u"Gig"));

	// Skips the byte order mark, one unit of two bytes: a stream of 2 + 2n bytes gives a text of n
	// units.
	std::u16string text (reinterpret_cast<const char16*> (stream->getData ()) + 1,
	                     (size_t)(stream->getSize () / 2 - 1));
	EXPECT_EQ (reinterpret_cast<const uint8*> (stream->getData ())[0], 0xFF);
	EXPECT_EQ (reinterpret_cast<const uint8*> (stream->getData ())[1], 0xFE);
	std::u16string dashes (54, u'-');
	// rfind with position 0 matches only at the start of the text. What stands between the
	// brackets differs from run to run, so the next check picks up at the closing bracket.
	EXPECT_EQ (text.rfind (u"Test Application Warnings (", 0), 0u);
	EXPECT_NE (text.find (u")\rOn loading: Gig\r" + dashes + u"\r\rone\rtwo\r\r" + dashes), std::u16string::npos);
	EXPECT_EQ (text.substr (text.size () - 54), dashes); // no terminating zero
}

TEST_F (ApplicationTest, UniqueIdsNeverRepeat)
{
	int32 a = UApplication::makeUniqueId ();
	int32 b = UApplication::makeUniqueId ();
	int32 c = UApplication::makeUniqueId ();
	// Compared unsigned, where adding 1 to the largest value wraps around; in a signed type that
	// would be undefined.
	EXPECT_EQ ((uint32)b, (uint32)a + 1);
	EXPECT_EQ ((uint32)c, (uint32)b + 1);
}

TEST_F (ApplicationTest, ScreenshotMarkerFolderForcesEnglish)
{
	static std::string started;
	// A null code means that no language is forced; it is recorded as "normal" to tell it from a
	// given code.
	uiServices ().startTranslator = [] (const char8* code) { started = code ? code : "normal"; };
	// The order matters: the folder stays once it is made, so the round without it has to come
	// first.
	for (bool marker : {false, true})
	{
		if (marker)
			std::filesystem::create_directory (scope.programFolder () / "MORROWLEX");
		auto* app = new TestApplication;
		UController::postQuit ();
		app->run ();
		EXPECT_EQ (started, marker ? "us" : "normal");
		app->release ();
		OneTimeProcedure::resetState ();
	}
}

TEST_F (ApplicationTest, SkinFileFailuresAreReportedAsTheyStand)
{
	static std::vector<std::u16string> alerts;
	alerts.clear ();
	AlertHandler previous = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
		alerts.push_back (message);
		return 1;
	});
	auto app = adoptPtr (new TestApplication);
	UIServices& services = uiServices ();
	// Static so that the service lambdas, which capture nothing, can read them; the test switches
	// them to lead loadSkinFile one stage further each time.
	static bool registered;
	static bool parses;
	registered = false;
	parses = false;
	services.hasSkinManager = [] { return true; };
	services.checkSkinPackage = [] (const FNPath&, bool, String&) { return true; };
	services.isSkinRegistered = [] (const FNPath&) { return registered; };
	// Fills in the error and the context even when it answers true, so a successful load must go
	// by the answer and not by the texts.
	services.loadSkinDescription = [] (const FNPath&, String& error, String& context) {
		error.assign (u"bad tag");
		context.assign (u"line 3");
		return parses;
	};
	static int32 prepared;
	prepared = 0;
	services.prepareSkin = [] { prepared++; };

	std::string skinFile = (scope.root () / "skin.zrf").string ();
	FNPath path;
	path.setNativePath (skinFile.c_str ());

	EXPECT_FALSE (app->loadSkinFile (path, true));
	{
		// The temporary stream closes at the end of the statement, so the file is complete on disk
		// before the next load looks for it.
		std::ofstream (skinFile) << "skin";
	}
	EXPECT_FALSE (app->loadSkinFile (path, true));
	// With the file present and registered, only the parsing is left to fail, which gives the
	// third message.
	registered = true;
	EXPECT_FALSE (app->loadSkinFile (path, true));
	EXPECT_FALSE (app->loadSkinFile (path, false)); // silent without reporting
	ASSERT_EQ (alerts.size (), 3u);
	EXPECT_EQ (alerts[0], u"Skin file '" + std::u16string (path.fullPath ().text16 ()) + u"' not found!");
	EXPECT_EQ (alerts[1], u"'skin.zrf' is not a valid skin file for this application!");
	EXPECT_EQ (alerts[2], u"Skin parsing failed: bad tag\nContext: line 3");
	// Silent, the reason is kept for the one message the program tells
	// (before, a start without reporting could say only that it failed).
	EXPECT_EQ (std::u16string (app->getSkinFailure ().text16 ()), alerts[2]);
	services.checkSkinPackage = [] (const FNPath&, bool, String& failure) {
		failure.assign (u"Skin validation failed: Xml data malformed!\nLine 63");
		return false;
	};
	EXPECT_FALSE (app->loadSkinFile (path, false));
	EXPECT_EQ (std::u16string (app->getSkinFailure ().text16 ()), u"Skin validation failed: Xml data malformed!\nLine 63");
	services.checkSkinPackage = [] (const FNPath&, bool, String&) { return true; };
	EXPECT_EQ (alerts.size (), 3u);

	parses = true;
	EXPECT_TRUE (app->loadSkinFile (path, true));
	EXPECT_EQ (prepared, 1);
	// The path is remembered: loadSkin finds it first, and nothing failed.
	EXPECT_TRUE (app->loadSkin (false));
	EXPECT_EQ (prepared, 2);
	EXPECT_TRUE (app->getSkinFailure ().isEmpty ());
	setAlertHandler (previous);
	// The remembered path lives in the defaults of the whole process; left there, it could be
	// found by a later test's skin look-up.
	FDefaultPool::instance ().removeGroup ("UApplication", app->getSettingsVersion ());
}

// The registry tells the application of each class it adds and shows its
// status lines through it, while the application lives and only then.
// The tooltip handler comes from the UI services' slot: made by the
// application's construction, gone with its shut-down, also for a second
// application of the process (whose shut-down hooks were used up).
TEST_F (ApplicationTest, MakesAndReleasesTheTooltipHandler)
{
	// Clears a handler left by earlier code, so that the one found below must come from this
	// application.
	UToolTipHandler::releaseInstance ();
	for (int32 round = 0; round < 2; round++)
	{
		{
			auto app = adoptPtr (new TestApplication);
			ASSERT_NE (UToolTipHandler::peek (), nullptr) << round;
			EXPECT_TRUE (UToolTipHandler::peek ()->isEnabled ());
		}
		EXPECT_EQ (UToolTipHandler::peek (), nullptr) << round;
	}
}

// While the application lives the foundation's alerts of a kind show its
// alert window; the handler before comes back when it goes.
TEST_F (ApplicationTest, ShowsTheAlertsOfAKindWhileItLives)
{
	KindAlertHandler before = setKindAlertHandler (nullptr);
	{
		auto app = adoptPtr (new TestApplication);
		// Setting a handler returns the one before it, so the installed handler is read by
		// swapping in null and then put back for the application to remove.
		KindAlertHandler installed = setKindAlertHandler (nullptr);
		EXPECT_EQ (installed, &showKindAlert);
		setKindAlertHandler (installed);
	}
	// Null is what the test had set before the application was made; the same call restores the
	// handler from before the test.
	EXPECT_EQ (setKindAlertHandler (before), nullptr);
}

TEST_F (ApplicationTest, HearsTheRegistryWhileItLives)
{
	struct Listening : TestApplication
	{
		std::vector<std::u16string> added, status;
		void componentAdded (CmObject* description) override
		{
			added.push_back (static_cast<FComponentDescription*> (description)->getName ());
		}
		void showStartupStatus (const char16* text) override { status.push_back (text); }
	};
	auto registry = adoptPtr (new FComponentRegistry);
	// A class factory that makes nothing; the test is about the registration alone.
	auto nothing = [] (FUnknown*, FComponentDescription*, int64) -> FUnknown* { return nullptr; };
	EXPECT_FALSE (hasApplication ());
	{
		auto app = adoptPtr (new Listening);
		EXPECT_TRUE (hasApplication ());
		registry->registerClass ("Application Test", "Heard", 1, nothing);
		registry->scanModules ();
		EXPECT_EQ (app->added, (std::vector<std::u16string>{u"Heard"}));
		// The scan shows its line and then clears it with an empty text.
		EXPECT_EQ (app->status, (std::vector<std::u16string>{u"Components", u""}));
	}
	EXPECT_FALSE (hasApplication ());
	// Registered with no application alive: the registry must get by without a listener.
	registry->registerClass ("Application Test", "Unheard", 1, nothing);
	// The registrations leave an entry in the process-wide defaults under their category's name;
	// it is removed so that later tests do not find it.
	FDefaultPool::instance ().removeGroup ("Components\\Category Application Test\\Available", 0);
}

} // namespace
