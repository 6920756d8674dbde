#include "ui/app/ucontroller.h"

#include "platform/headless/headlesskeys.h"

#include "components/hostbehaviour.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "storage/fnpath.h"
#include "ui/app/ualert.h"
#include "ui/app/ualertcontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/app/upresstime.h"
#include "ui/controls/upopupwindow.h"
#include "ui/controls/uprogressdialog.h"
#include "ui/desktop/udesktop.h"
#include "ui/events/ueventhandlerregistry.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uscrollview.h"
#include "ui/views/uviewtestsupport.h"
#include "values/uvaluecontainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Answers messages through a function; logs their IDs.
struct Receiver : CmObject
{
	std::vector<std::string> received;
	std::function<void (FMessage*)> onMessage;

	int32 handleMessage (FMessage* message) override
	{
		received.push_back (message->getId ());
		if (onMessage)
			onMessage (message);
		return 1;
	}
	int32 count (const char* id) const
	{
		int32 n = 0;
		for (const std::string& r : received)
			n += r == id;
		return n;
	}
};

struct ControllerTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	HeadlessEventHandler& platform = scope.platform ();
};

TEST_F (ControllerTest, TickCountFollowsTheVirtualClockAndWraps)
{
	platform.setClock (0xFFFFFFF0u);
	uint32 before = UController::getTickCount ();
	EXPECT_EQ (before, 0xFFFFFFF0u);
	platform.advance (32);
	uint32 after = UController::getTickCount ();
	EXPECT_EQ (after, 0x10u);
	EXPECT_EQ (UController::ticksBetween (before, after), 32);
	EXPECT_EQ (UController::ticksBetween (after, before), -32);
	platform.setClock (0);
}

TEST_F (ControllerTest, IdleClientsHearIdleEverySixteenVirtualMilliseconds)
{
	UController controller (1);
	auto client = adoptPtr (new Receiver);
	controller.addIdleClient (client.get ());

	uint32 start = UController::getTickCount ();
	platform.runTicks (3);
	EXPECT_EQ (client->count ("Idle"), 3);
	EXPECT_EQ (UController::ticksBetween (start, UController::getTickCount ()), 48);

	platform.advance (160);
	EXPECT_EQ (client->count ("Idle"), 13);

	controller.removeIdleClient (client.get ());
	platform.runTicks (2);
	EXPECT_EQ (client->count ("Idle"), 13);
}

// Every client and handler of one step reads the tick the step began at,
// however long the clients before it took; outside a step (and after one)
// the clock as it runs.
TEST_F (ControllerTest, IdleClientsOfOneStepReadTheTickItBeganAt)
{
	UController controller (1);
	platform.setClock (1000);
	std::vector<uint32> seen;
	auto slow = adoptPtr (new Receiver);
	slow->onMessage = [&] (FMessage*) {
		seen.push_back (UController::getIdleTickCount ());
		platform.setClock (1000 + 7); // a client that took 7 ms
	};
	auto later = adoptPtr (new Receiver);
	later->onMessage = [&] (FMessage*) { seen.push_back (UController::getIdleTickCount ()); };
	struct Handler : IIdleHandler
	{
		std::vector<uint32>* seen = nullptr;
		void onIdle () override { seen->push_back (UController::getIdleTickCount ()); }
	} handler;
	handler.seen = &seen;
	controller.addIdleClient (slow.get ());
	controller.addIdleClient (later.get ());
	controller.addIdleHandler (&handler);

	EXPECT_EQ (UController::getIdleTickCount (), 1000u);
	ASSERT_TRUE (controller.idle (false));
	EXPECT_EQ (seen, (std::vector<uint32> {1000, 1000, 1000}));
	EXPECT_EQ (UController::getIdleTickCount (), 1007u);
	platform.setClock (1020);
	EXPECT_EQ (UController::getIdleTickCount (), 1020u);

	controller.removeIdleHandler (&handler);
	controller.removeIdleClient (later.get ());
	controller.removeIdleClient (slow.get ());
	platform.setClock (0);
}

// An idle step delivers the deferred changes, then the posted messages, then
// the deferred changes again, so that a change caused by a message arrives
// in the same step.
TEST_F (ControllerTest, IdleStepFlushesChangesMessagesAndChangesAgain)
{
	UController controller (1);
	std::vector<std::string> log;

	struct Watched : FObject
	{
	};
	auto first = adoptPtr (new Watched);
	auto second = adoptPtr (new Watched);
	auto receiver = adoptPtr (new Receiver);

	struct Dependent : FObject
	{
		std::function<void (FUnknown*)> onUpdate;
		void update (FUnknown* changed, int32) override { onUpdate (changed); }
	};
	auto dependent = adoptPtr (new Dependent);
	dependent->onUpdate = [&] (FUnknown* changed) {
		if (changed == static_cast<FUnknown*> (first.get ()))
		{
			log.push_back ("first changed");
			FMessenger::instance ()->post (receiver.get (), new FMessage ("Poke"));
		}
		else
			log.push_back ("second changed");
	};
	receiver->onMessage = [&] (FMessage*) {
		log.push_back ("message");
		second->postChange ();
	};
	UpdateHandler::instance ();
	first->addDependent (dependent.get ());
	second->addDependent (dependent.get ());

	first->postChange ();
	EXPECT_TRUE (log.empty ());
	platform.runTicks (1);
	EXPECT_EQ (log, (std::vector<std::string>{"first changed", "message", "second changed"}));

	first->removeDependent (dependent.get ());
	second->removeDependent (dependent.get ());
}

TEST_F (ControllerTest, BlockedIdleStepDoesNothing)
{
	UController controller (1);
	auto client = adoptPtr (new Receiver);
	controller.addIdleClient (client.get ());
	FMessenger::instance ()->post (client.get (), new FMessage ("Posted"));

	EXPECT_FALSE (controller.setModalBlocked (true));
	EXPECT_FALSE (controller.idle (false));
	EXPECT_TRUE (client->received.empty ());
	EXPECT_TRUE (controller.setModalBlocked (false));

	EXPECT_TRUE (controller.idle (false));
	EXPECT_EQ (client->received, (std::vector<std::string>{"Idle", "Posted"}));
	controller.removeIdleClient (client.get ());
}

// From a tracking loop the step runs about once every 10 ms: a call 6 ms or
// more before the due time does nothing; 11 ms or more before also makes the
// next call due at once.
TEST_F (ControllerTest, TrackingCallsBeforeTheDueTimeAreSkipped)
{
	UController controller (1);
	auto client = adoptPtr (new Receiver);
	controller.addIdleClient (client.get ());

	ASSERT_TRUE (controller.idle (false)); // due in 10 ms
	ASSERT_EQ (client->count ("Idle"), 1);
	platform.sleep (3);                     // 7 ms before due
	EXPECT_TRUE (controller.idle (true));
	EXPECT_EQ (client->count ("Idle"), 1);
	platform.sleep (1);                     // 6 ms before due: still skipped
	EXPECT_TRUE (controller.idle (true));
	EXPECT_EQ (client->count ("Idle"), 1);
	platform.sleep (2);                     // 4 ms before due: runs
	EXPECT_TRUE (controller.idle (true));
	EXPECT_EQ (client->count ("Idle"), 2);

	ASSERT_TRUE (controller.idle (false)); // due in 10 ms
	platform.setClock (UController::getTickCount () - 2); // 12 ms before due
	EXPECT_TRUE (controller.idle (true));
	EXPECT_EQ (client->count ("Idle"), 3);
	EXPECT_TRUE (controller.idle (true)); // the reset makes it due at once
	EXPECT_EQ (client->count ("Idle"), 4);
	controller.removeIdleClient (client.get ());
}

TEST_F (ControllerTest, NestedIdleStepSkipsTheClientsButFlushes)
{
	UController controller (1);
	auto target = adoptPtr (new Receiver);
	auto client = adoptPtr (new Receiver);
	int32 nested = 0;
	client->onMessage = [&] (FMessage* message) {
		if (message->hasId ("Idle") && nested++ == 0)
		{
			FMessenger::instance ()->post (target.get (), new FMessage ("Delivered"));
			controller.idle (false);
			EXPECT_EQ (target->count ("Delivered"), 1);
		}
	};
	controller.addIdleClient (client.get ());
	controller.idle (false);
	EXPECT_EQ (client->count ("Idle"), 1);
	controller.removeIdleClient (client.get ());
}

TEST_F (ControllerTest, IdleHandlersAndReleaseLater)
{
	UController controller (1);
	struct Handler : IIdleHandler
	{
		int32 calls = 0;
		void onIdle () override { calls++; }
	} handler;
	EXPECT_EQ (controller.addIdleHandler (&handler), kResultOk);

	struct Tracked : CmObject
	{
		bool* gone;
		explicit Tracked (bool* g) : gone (g) {}
		~Tracked () override { *gone = true; }
	};
	bool gone = false;
	controller.releaseLater (new Tracked (&gone));
	EXPECT_FALSE (gone);
	platform.runTicks (1);
	EXPECT_TRUE (gone);
	EXPECT_EQ (handler.calls, 1);

	EXPECT_EQ (controller.removeIdleHandler (&handler), kResultOk);
	EXPECT_EQ (controller.removeIdleHandler (&handler), kInvalidArgument);
	platform.runTicks (1);
	EXPECT_EQ (handler.calls, 1);
}

TEST_F (ControllerTest, QuitWhileAWindowRefusesToCloseKeepsRunning)
{
	UController controller (1);
	struct StubbornWindow : uitest::TestWindow
	{
		bool refuse = true;
		bool canClose () override { return !refuse; }
	};
	// Closing gives up the reference the window was handed; the test keeps
	// one of its own.
	auto* opened = new StubbornWindow;
	auto window = sharePtr (opened);
	window->open ();

	UController::postQuit ();
	platform.advance (200);
	EXPECT_FALSE (controller.isQuitting ());
	EXPECT_TRUE (window->isOpen ());

	window->refuse = false;
	UController::postQuit ();
	platform.runTicks (1);
	EXPECT_TRUE (controller.isQuitting ());
	EXPECT_FALSE (window->isOpen ());
}

TEST_F (ControllerTest, MessagesPostedToAGoneControllerAreWithdrawn)
{
	{
		UController controller (1);
		UController::postNotification (u"not delivered");
		UController::postQuit ();
		EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<CmObject*> (&controller)));
	}
	// Nothing is left for the freed controller; a delivery pass is harmless.
	EXPECT_FALSE (FMessenger::instance ()->hasPending ());
	FMessenger::instance ()->dispatchPending ();
}

// The domain libraries reach the user interface only through the host the
// controller installs: idle clients, the front window kept from input while
// a native panel runs, a question with the skin's form, texts posted.
TEST_F (ControllerTest, IsTheDomainsHostWhileItLives)
{
	IHostBehaviour* before = hostBehaviour ();
	{
		UController controller (1);
		IHostBehaviour* host = hostBehaviour ();
		ASSERT_EQ (host, static_cast<IHostBehaviour*> (&controller));

		auto client = adoptPtr (new Receiver);
		host->addIdleClient (client.get ());
		platform.runTicks (2);
		EXPECT_EQ (client->count ("Idle"), 2);
		host->removeIdleClient (client.get ());

		auto window = sharePtr (new uitest::TestWindow);
		window->open ();
		CmObject* taken = host->disableFrontWindow ();
		EXPECT_EQ (taken, static_cast<CmObject*> (window.get ()));
		EXPECT_FALSE (window->isEnabled ());
		host->enableWindow (taken);
		EXPECT_TRUE (window->isEnabled ());
		// A window already without input is not the one in front.
		window->setEnabled (false);
		EXPECT_EQ (host->disableFrontWindow (), nullptr);
		host->enableWindow (nullptr);
		window->setEnabled (true);

		// Look-ups front to back; a window brought to the front is found first.
		EXPECT_EQ (host->findWindowOfType (0), static_cast<CmObject*> (window.get ()));
		auto second = sharePtr (new uitest::TestWindow);
		second->open ();
		EXPECT_EQ (host->findWindowOfType (0), static_cast<CmObject*> (second.get ()));
		host->bringWindowToFront (window.get ());
		EXPECT_EQ (host->findWindowOfType (0), static_cast<CmObject*> (window.get ()));
		EXPECT_EQ (host->findWindowShowing (nullptr), nullptr);
		host->redrawWindows ();
		second->doClose ();
		window->doClose ();

		// No such form in the skin: not asked, no window left behind.
		auto values = adoptPtr (new UValueContainer);
		EXPECT_EQ (host->askWithForm ("NoSuchForm", static_cast<IController*> (values.get ()), u"Yes", u"No"), 0);
		EXPECT_EQ (host->askWithForm ("NoSuchForm", nullptr, u"Yes", u"No"), 0);

		tellHostWarning (u"told once");
		tellHostTransient (u"in passing", 1000);
		EXPECT_TRUE (FMessenger::instance ()->hasPending (static_cast<CmObject*> (&controller)));
	}
	EXPECT_EQ (hostBehaviour (), nullptr);
	setHostBehaviour (before);
}

TEST_F (ControllerTest, ProgressWindow)
{
	UController controller (1);
	EXPECT_EQ (controller.endProgress (), kNoProgressWindow);
	EXPECT_EQ (controller.beginProgress (u"Saving"), kResultOk);
	auto* dialog = FCast<UProgressDialog> (UController::getProgressWindow ());
	ASSERT_TRUE (dialog);
	EXPECT_EQ (dialog->getText ().compare (ConstString (u"Saving")), 0);
	EXPECT_TRUE (dialog->isOpen ());
	EXPECT_EQ (controller.beginProgress (nullptr), kProgressWindowExists);

	dialog->cancel ();
	platform.runTicks (1); // the idle step ends a cancelled progress window
	EXPECT_EQ (UController::getProgressWindow (), nullptr);

	auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 200, 100), 0, nullptr, UWindow::kFloatingWindow));
	auto other = adoptPtr (new Receiver);
	EXPECT_EQ (controller.beginProgressWindow (nullptr), kInvalidArgument);
	EXPECT_EQ (controller.beginProgressWindow (static_cast<FObject*> (other.get ())), kInvalidArgument);
	EXPECT_EQ (controller.beginProgressWindow (static_cast<IWindow*> (window.get ())), kResultOk);
	EXPECT_TRUE (window->isOpen ());
	EXPECT_TRUE (window->isInModalSession ());
	EXPECT_EQ (controller.endProgress (), kResultOk);
	EXPECT_FALSE (window->isOpen ());
}

TEST_F (ControllerTest, ClickCountComesWithThePress)
{
	UController controller (1);
	EXPECT_EQ (controller.getClickCount (), 0);
	struct Case
	{
		int32 afterMs;
		Point where;
		int16 buttons;
		int16 count;
		const char* what;
	};
	const Case cases[] = {
	    {0, Point (100, 100), kLeftButton, 1, "first press"},
	    {120, Point (102, 99), kLeftButton, 2, "second press, near and soon"},
	    {300, Point (100, 100), kLeftButton, 3, "third press"},
	    {501, Point (100, 100), kLeftButton, 1, "after the interval"},
	    {50, Point (105, 100), kLeftButton, 1, "five pixels away"},
	    {50, Point (105, 100), kRightButton, 1, "another button"},
	    {50, Point (105, 100), kRightButton, 2, "the same button again"},
	};
	for (const Case& c : cases)
	{
		platform.advance (c.afterMs);
		controller.setMouseDown (c.where, c.buttons);
		// The count is there at the press, and it stays through the release.
		EXPECT_EQ (controller.getClickCount (), c.count) << c.what;
		controller.setMouseDown (Point (0, 0), 0);
		EXPECT_EQ (controller.getClickCount (), c.count) << c.what;
	}
}

// Presses the window system timed count by its times, whenever they were
// handled: a loaded machine hands over presses that waited in its queue one
// right after the other, or one long after it was made. A press it did not
// time is counted by when it was handled.
TEST_F (ControllerTest, ClickCountGoesByTheWindowSystemsTimesOfThePresses)
{
	UController controller (1);
	struct Case
	{
		int32 handledAfterMs; ///< since the press before was handled
		uint32 eventTime;     ///< the window system's time of the press, 0 none
		Point where;
		int16 count;
		const char* what;
	};
	const Case cases[] = {
	    {0, 10000, Point (100, 100), 1, "first press"},
	    {150, 10150, Point (101, 100), 2, "same place, 150 ms later"},
	    {10, 10900, Point (101, 100), 1, "same place, made 750 ms later, handled at once (queued)"},
	    {900, 11000, Point (101, 100), 2, "handled 900 ms later, made 100 ms later"},
	    {50, 11050, Point (110, 100), 1, "moved by 9 pixels, 50 ms later"},
	    {600, 11650, Point (110, 100), 1, "same place, 600 ms later"},
	    {100, 0, Point (110, 100), 2, "not timed, handled 100 ms later"},
	};
	for (const Case& c : cases)
	{
		platform.advance (c.handledAfterMs);
		{
			const UPressTime::Press press (c.eventTime);
			controller.setMouseDown (c.where, kLeftButton);
		}
		EXPECT_EQ (controller.getClickCount (), c.count) << c.what;
		EXPECT_EQ (UPressTime::last (), c.eventTime) << c.what;
		controller.setMouseDown (Point (0, 0), 0);
	}
}

// A press's window-system time is its own. One that no window set down (a
// window that refused it, a popup) left its time waiting for the next
// press, which judged its double click by it; and a press handed on to a
// second window (a popup passing its click on) counted as a second click.
TEST_F (ControllerTest, APressTimeBelongsToItsOwnPress)
{
	UController controller (1);
	{
		const UPressTime::Press first (20000);
		EXPECT_EQ (UPressTime::current (), 20000u);
		controller.setMouseDown (Point (50, 50), kLeftButton);
	}
	controller.setMouseDown (Point (0, 0), 0);
	platform.advance (100);
	{
		const UPressTime::Press elsewhere (20100); // set down nowhere
	}
	EXPECT_EQ (UPressTime::current (), 0u);
	EXPECT_EQ (UPressTime::serial (), 0u);
	platform.advance (600);
	controller.setMouseDown (Point (50, 50), kLeftButton); // tells no time
	EXPECT_EQ (controller.getClickCount (), 1)
	    << "700 ms after the first, by when it was handled; not 100 ms by the time of the press that went elsewhere";
	controller.setMouseDown (Point (0, 0), 0);

	platform.advance (1000);
	{
		const UPressTime::Press press (22000);
		controller.setMouseDown (Point (50, 50), kLeftButton);
		EXPECT_EQ (controller.getClickCount (), 1);
		controller.setMouseDown (Point (50, 50), kLeftButton); // handed on
		EXPECT_EQ (controller.getClickCount (), 1) << "one press, one click";
		{
			// A press handed over inside this one's handling (a loop it
			// runs) has its own time, and gives this one's back.
			const UPressTime::Press inner (22100);
			EXPECT_EQ (UPressTime::current (), 22100u);
			controller.setMouseDown (Point (50, 50), kLeftButton);
			EXPECT_EQ (controller.getClickCount (), 2) << "a second press, 100 ms later";
		}
		EXPECT_EQ (UPressTime::current (), 22000u);
	}
	controller.setMouseDown (Point (0, 0), 0);
}

TEST_F (ControllerTest, ModifierNames)
{
	EXPECT_EQ (UController::parseModifierNames ("Ctrl+Shift"), 5);
	EXPECT_EQ (UController::parseModifierNames ("Option Meta"), 10);
	EXPECT_EQ (UController::parseModifierNames ("Alt+Command+Control"), 14);
	EXPECT_EQ (UController::parseModifierNames ("none"), 0);
	EXPECT_STREQ (UController::formatModifierNames (15), "Shift+Command+Option+Control");
	EXPECT_STREQ (UController::formatModifierNames (4), "Command");
	EXPECT_STREQ (UController::formatModifierNames (0), "");
}

// Drag detection: the press stays a click inside 20 pixels and, once 200 ms
// have passed, inside one pixel; releasing the button ends it as a click.
TEST_F (ControllerTest, DragDetection)
{
	struct Case
	{
		int32 dx, dy, afterMs;
		bool release;
		bool drag;
	};
	const Case cases[] = {
	    {15, 0, 100, false, false}, // within 20 pixels before the delay; then released
	    {2, 0, 300, false, true},   // 2 pixels after the delay
	    {25, 0, 30, false, true},   // 25 pixels at any time
	    {0, 0, 50, true, false},    // released
	};
	for (const Case& c : cases)
	{
		UController controller (1);
		Point press (100, 100);
		platform.setMousePosition (press);
		platform.setMouseButtons (kLeftButton);
		controller.setMouseDown (press, kLeftButton);

		HeadlessEvent move;
		move.kind = c.release ? HeadlessEvent::kMouseUp : HeadlessEvent::kMouseMove;
		move.where = Point (press.x + c.dx, press.y + c.dy);
		platform.postEvent (move, c.afterMs);
		if (!c.drag && !c.release)
		{
			HeadlessEvent up;
			up.kind = HeadlessEvent::kMouseUp;
			up.where = move.where;
			platform.postEvent (up, 150);
		}
		EXPECT_EQ (controller.isDragStarted (), c.drag) << c.dx << " after " << c.afterMs;
		platform.reset ();
	}
}

TEST_F (ControllerTest, SpecialFolders)
{
	UController controller (1);
	EXPECT_EQ (controller.getSpecialFolder (0), nullptr);
	EXPECT_EQ (controller.getSpecialFolder (10), nullptr);
	auto application = adoptPtr (controller.getSpecialFolder (1));
	ASSERT_TRUE (application);
	EXPECT_EQ (application->fullPath ().compare (ConstString (scope.programFolder ().string ().c_str ())), 0)
	    << application->fullPath ().text8 ();
	auto documents = adoptPtr (controller.getSpecialFolder (7));
	ASSERT_TRUE (documents);
	EXPECT_TRUE (std::filesystem::is_directory (scope.root () / "folder0" / "Documents"));
	EXPECT_TRUE (std::filesystem::is_directory (scope.root () / "folder3" / "Korvathen"));
}

TEST_F (ControllerTest, PlatformFaceThroughTheClassRegistry)
{
	EXPECT_EQ (ClassFactory::instance ()->createInstance (IPlatform2::iid.toTUID ()), nullptr);
	UController controller (1);
	FUnknown* face = ClassFactory::instance ()->createInstance (IPlatform2::iid.toTUID ());
	ASSERT_NE (face, nullptr);
	EXPECT_EQ (face, static_cast<FUnknown*> (static_cast<IPlatform2*> (&controller)));
	face->release ();
}

TEST_F (ControllerTest, FailedPlatformSetUpLeavesTheControllerQuitting)
{
	platform.setStartupFails (true);
	UController controller (1);
	EXPECT_TRUE (controller.isQuitting ());
	EXPECT_TRUE (controller.didStartupFail ());
}

} // namespace

// A key going down again with no key-up between is the held key's repeat,
// told while its key-down is routed; a key-up or another key end it.
TEST_F (ControllerTest, AKeyDownAgainWhileHeldIsItsRepeat)
{
	struct Hook : IKeyboardHook
	{
		UController* controller = nullptr;
		std::vector<bool> repeats;
		bool onKeyDown (const UKeyCode&) override
		{
			repeats.push_back (controller->isKeyRepeat ());
			return true;
		}
		bool onKeyUp (const UKeyCode&) override { return true; }
	} hook;
	UController controller (1);
	hook.controller = &controller;
	controller.addKeyboardHook (&hook);
	const UKeyCode a (u'a', 0, 0), b (u'b', 0, 0);
	controller.dispatchKeyDown (a);
	controller.dispatchKeyDown (a);
	controller.dispatchKeyDown (a);
	EXPECT_FALSE (controller.isKeyRepeat ()) << "only while routed";
	controller.dispatchKeyUp (a);
	controller.dispatchKeyDown (a);
	controller.dispatchKeyDown (b);
	controller.dispatchKeyDown (a);
	controller.removeKeyboardHook (&hook);
	EXPECT_EQ (hook.repeats, (std::vector<bool>{false, true, true, false, false, false}));
}

// A key held through a wait for its release (a wind key) is no longer held
// once the wait took its key-up: its next press is no repeat. A wait that
// another key ended leaves the held key as it was.
TEST_F (ControllerTest, AKeyReleasedDuringAWaitIsNoLongerHeld)
{
	struct Hook : IKeyboardHook
	{
		UController* controller = nullptr;
		std::vector<bool> repeats;
		bool onKeyDown (const UKeyCode&) override
		{
			repeats.push_back (controller->isKeyRepeat ());
			return true;
		}
		bool onKeyUp (const UKeyCode&) override { return true; }
	} hook;
	UController controller (1);
	hook.controller = &controller;
	controller.addKeyboardHook (&hook);
	HeadlessKeyEvent plusKey, minusKey;
	plusKey.keysym = 0xFFAB; // keypad +
	minusKey.keysym = 0xFFAD; // keypad -
	const UKeyCode plus = HeadlessKeys::translateKeyEvent (plusKey);
	controller.dispatchKeyDown (plus);
	platform.postKey (plusKey, true, 5);  // the key's repeat
	platform.postKey (plusKey, false, 10);
	EXPECT_TRUE (controller.waitForKeyRelease (plus));
	controller.dispatchKeyDown (plus);
	platform.postKey (minusKey, true, 5);
	EXPECT_FALSE (controller.waitForKeyRelease (plus)) << "ended by another key";
	controller.dispatchKeyDown (plus);
	controller.removeKeyboardHook (&hook);
	EXPECT_EQ (hook.repeats, (std::vector<bool> {false, false, true}));
	controller.dispatchKeyUp (plus);
}

// A key event that ends a wait for another key's release is no lost press:
// it stays queued and reaches the controller once the wait has returned, in
// order and once each (Record pressed while keypad + winds). Only the held
// key's own release is taken by the wait.
TEST_F (ControllerTest, AKeyThatEndsAWaitForAReleaseIsDispatchedAfterIt)
{
	struct Hook : IKeyboardHook
	{
		std::vector<uint32> log; // the key, its direction in the top bit
		bool onKeyDown (const UKeyCode& key) override
		{
			log.push_back (key.toInt () & 0x7FFFFFFF);
			return true;
		}
		bool onKeyUp (const UKeyCode& key) override
		{
			log.push_back (key.toInt () | 0x80000000u);
			return true;
		}
	} hook;
	auto keyEvent = [] (uint32 keysym, uint32 state = 0) {
		HeadlessKeyEvent event;
		event.keysym = keysym;
		event.state = state;
		return event;
	};
	const HeadlessKeyEvent plusKey = keyEvent (0xFFAB); // keypad +
	const HeadlessKeyEvent recordKey = keyEvent (0xFFAA); // keypad *
	const HeadlessKeyEvent spaceKey = keyEvent (u' ');
	const HeadlessKeyEvent shiftKey = keyEvent (0xFFE1);
	const HeadlessKeyEvent shiftSpace = keyEvent (u' ', kNativeShift);
	auto down = [] (const HeadlessKeyEvent& e) { return HeadlessKeys::translateKeyEvent (e).toInt () & 0x7FFFFFFF; };
	auto up = [] (const HeadlessKeyEvent& e) { return HeadlessKeys::translateKeyEvent (e).toInt () | 0x80000000u; };
	struct Posted
	{
		HeadlessKeyEvent key;
		bool down;
	};
	struct Case
	{
		const char* what;
		std::vector<Posted> events;
		bool released;
		std::vector<uint32> heard;
	};
	const std::vector<Case> cases = {
	    {"the held key released", {{plusKey, true}, {plusKey, false}}, true, {}},
	    {"another key pressed", {{recordKey, true}, {recordKey, false}}, false, {down (recordKey), up (recordKey)}},
	    {"two keys", {{spaceKey, true}, {recordKey, true}, {plusKey, false}},
	     false, {down (spaceKey), down (recordKey), up (plusKey)}},
	    {"another key released", {{spaceKey, false}, {plusKey, false}}, false, {up (spaceKey), up (plusKey)}},
	    {"a modifier pressed", {{shiftKey, true}, {shiftSpace, true}}, false, {down (shiftKey), down (shiftSpace)}},
	};
	UController controller (1);
	controller.addKeyboardHook (&hook);
	const UKeyCode plus = HeadlessKeys::translateKeyEvent (plusKey);
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		controller.dispatchKeyDown (plus);
		hook.log.clear ();
		int32 delay = 5;
		for (const Posted& p : c.events)
			platform.postKey (p.key, p.down, delay += 5);
		EXPECT_EQ (controller.waitForKeyRelease (plus), c.released);
		EXPECT_TRUE (hook.log.empty ()) << "nothing reaches the controller during the wait";
		platform.advance (200);
		EXPECT_EQ (hook.log, c.heard);
		controller.dispatchKeyUp (plus);
	}
	controller.removeKeyboardHook (&hook);
}

// A floating panel in front hears only its close keys: the rest go on to
// the document window behind it (the transport's keys while the record
// panel is in front). A dialog typed in (kTakesKeys) keeps its unmodified
// keys, Space among them, from the window behind it; a key with Command
// still reaches the key commands; Escape closes either.
TEST_F (ControllerTest, AFloatingDialogTypedInKeepsItsKeysFromTheWindowBehind)
{
	struct Document : uitest::TestWindow
	{
		std::vector<char16> heard;
		using uitest::TestWindow::TestWindow;
		bool onKeyDown (const UKeyCode& key) override
		{
			heard.push_back (key.character);
			return true;
		}
	};
	UController owner (1);
	UController* controller = &owner;
	auto document = sharePtr (new Document (URect (0, 0, 400, 300), 0, u"Project"));
	document->open ();
	const UKeyCode space (u' ', 0, 0), letter (u'r', 0, 0), save (u's', 0, kCommandModifier),
	    escape (0, kVKeyEscape, 0);
	for (const bool takesKeys : {false, true})
	{
		SCOPED_TRACE (takesKeys ? "a dialog typed in" : "a tool panel");
		document->heard.clear ();
		auto panel = sharePtr (new uitest::TestWindow (URect (50, 50, 250, 200), UWindow::kPanelStyle | UWindow::kCloseOnEscape,
		                                               u"Panel", UWindow::kFloatingWindow));
		panel->setWindowFlag (UWindow::kTakesKeys, takesKeys);
		panel->open ();
		panel->activateWindow ();
		ASSERT_EQ (UDesktop::instance ()->getActiveWindow (), panel.get ());
		controller->dispatchKeyDown (space);
		controller->dispatchKeyUp (space);
		controller->dispatchKeyDown (letter);
		controller->dispatchKeyUp (letter);
		controller->dispatchKeyDown (save);
		controller->dispatchKeyUp (save);
		const std::vector<char16> expected =
		    takesKeys ? std::vector<char16>{u's'} : std::vector<char16>{u' ', u'r', u's'};
		EXPECT_EQ (document->heard, expected);
		controller->dispatchKeyDown (escape);
		controller->dispatchKeyUp (escape);
		for (int i = 0; i < 5 && panel->isOpen (); i++)
			FMessenger::instance ()->dispatchPending ();
		EXPECT_FALSE (panel->isOpen ()) << "Escape closes it";
		if (panel->isOpen ())
			panel->doClose ();
	}
	document->doClose ();
}

// A notice told while work goes on (a take recording past a loss): the
// alert's window, but it leaves the keys to the window the user works in,
// and even clicked in front it hears only Escape: Space, the keypad's 0 and
// "*" reach the document window behind it. The key's next text takes the
// same window's place; closed by the user it stays closed for texts that
// are not fresh; a fresh one opens it again.
TEST_F (ControllerTest, ANoticeLeavesTheKeysToTheWindowBehindIt)
{
	struct Document : uitest::TestWindow
	{
		std::vector<UKeyCode> heard;
		using uitest::TestWindow::TestWindow;
		bool onKeyDown (const UKeyCode& key) override
		{
			heard.push_back (key);
			return true;
		}
	};
	static std::vector<std::u16string> told;
	told.clear ();
	setNoticeObserver ([] (const char16* text) { told.push_back (text); });
	UController controller (1);
	auto document = sharePtr (new Document (URect (0, 0, 400, 300), 0, u"Project"));
	document->open ();
	document->activateWindow ();
	auto deliver = [] {
		for (int i = 0; i < 5; i++)
			FMessenger::instance ()->dispatchPending ();
	};
	const UKeyCode space (u' ', 0, 0), stop (0, kVKeyNumpad0, 0), record (0, kVKeyMultiply, 0),
	    escape (0, kVKeyEscape, 0);
	auto press = [&] (const UKeyCode& key) {
		controller.dispatchKeyDown (key);
		controller.dispatchKeyUp (key);
	};

	// Told from any thread through the host; shown at the next step.
	tellHostNotice ("loss", u"Samples were lost.", true);
	EXPECT_EQ (findNotice ("loss"), nullptr) << "posted, not shown at once";
	deliver ();
	UWindow* notice = findNotice ("loss");
	ASSERT_TRUE (notice);
	EXPECT_TRUE (notice->isOpen ());
	EXPECT_EQ (notice->getWindowType (), UWindow::kFloatingWindow);
	EXPECT_EQ (UDesktop::instance ()->getActiveWindow (), document.get ()) << "the keys stay where they were";
	for (const bool clickedInFront : {false, true})
	{
		SCOPED_TRACE (clickedInFront ? "the notice in front" : "the document in front");
		if (clickedInFront)
			notice->activateWindow ();
		document->heard.clear ();
		press (space);
		press (stop);
		press (record);
		ASSERT_EQ (document->heard.size (), 3u);
		EXPECT_EQ (document->heard[0].character, u' ');
		EXPECT_EQ (document->heard[1].virtualKey, kVKeyNumpad0);
		EXPECT_EQ (document->heard[2].virtualKey, kVKeyMultiply);
		EXPECT_TRUE (notice->isOpen ());
	}

	// A later text of the key: the same window, the new text.
	showNotice ("loss", u"Samples were lost 2 times.", false);
	EXPECT_EQ (findNotice ("loss"), notice);
	EXPECT_EQ (noticeText ("loss"), u"Samples were lost 2 times.");

	// The keypad's Enter (the transport's start) goes behind it too;
	// Escape closes the notice in front, and so does Return, as in an
	// alert. A text that is not fresh opens nothing, a fresh one a new
	// notice. Its button closes it too.
	document->heard.clear ();
	press (UKeyCode (0, kVKeyEnter, 0));
	EXPECT_EQ (document->heard.size (), 1u);
	deliver ();
	EXPECT_TRUE (notice->isOpen ());
	press (escape);
	deliver ();
	EXPECT_EQ (findNotice ("loss"), nullptr);
	showNotice ("loss", u"Samples were lost.", true);
	ASSERT_TRUE (findNotice ("loss"));
	findNotice ("loss")->activateWindow ();
	press (UKeyCode (0, kVKeyReturn, 0));
	deliver ();
	EXPECT_EQ (findNotice ("loss"), nullptr) << "Return closes it";
	showNotice ("loss", u"Samples were lost 3 times.", false);
	EXPECT_EQ (findNotice ("loss"), nullptr) << "closed stays closed";
	showNotice ("loss", u"Samples were lost.", true);
	notice = findNotice ("loss");
	ASSERT_TRUE (notice);
	auto* alert = dynamic_cast<UAlertController*> (notice->getController ());
	ASSERT_TRUE (alert);
	alert->findValue ("button1")->setValueAndNotify (1);
	deliver ();
	EXPECT_EQ (findNotice ("loss"), nullptr) << "OK closes it";
	// An empty text: what it told no longer holds, and it closes.
	showNotice ("loss", u"Samples were lost.", true);
	ASSERT_TRUE (findNotice ("loss"));
	showNotice ("loss", u"", false);
	deliver ();
	EXPECT_EQ (findNotice ("loss"), nullptr) << "an empty text closes it";
	EXPECT_EQ (told, (std::vector<std::u16string>{u"Samples were lost.", u"Samples were lost 2 times.",
	                                                u"Samples were lost.", u"Samples were lost.",
	                                                u"Samples were lost."}));
	setNoticeObserver (nullptr);
	document->doClose ();
}

/** The alerts a test's script sees: each window's message and how many
 * alerts ran as it came; the script runs at each, before its loop. */
struct ControllerAlertScript
{
	static inline std::vector<std::pair<std::u16string, int32>> shown;
	static inline std::function<void (UWindow*)> step;
	static void observe (UWindow* window)
	{
		auto* alert = dynamic_cast<UAlertController*> (window->getController ());
		shown.emplace_back (alert ? alert->getMessage ().text16 () : u"", countRunningAlerts ());
		if (step)
			std::exchange (step, nullptr) (window);
		UWindow::postClose (window);
	}
	ControllerAlertScript ()
	{
		shown.clear ();
		setAlertObserver (observe);
		// The program's alert handler: our alert window.
		before = setAlertHandler ([] (const char16* message, const char16*, const char16*, const char16*, int32) {
			return runAlert (message, 0);
		});
	}
	~ControllerAlertScript ()
	{
		setAlertHandler (before);
		setAlertObserver (nullptr);
		step = nullptr;
	}
	static void deliver ()
	{
		for (int32 i = 0; i < 8; i++)
			FMessenger::instance ()->dispatchPending ();
	}
	AlertHandler before;
};

/** The program's judge of the texts' places, as a test's: a stop on a full
 * disk tells its abort, the takes waiting for room and the failed save, in
 * that rank; any other text has no cause. Installed for its scope. */
struct StopCauses
{
	static ToldPlace judge (const std::u16string& text)
	{
		const auto starts = [&text] (std::u16string_view start) { return text.starts_with (start); };
		if (starts (u"Audio recording aborted."))
			return {"stop", 0};
		if (starts (u"Takes wait for room."))
			return {"stop", 1};
		if (starts (u"The project could not be saved"))
			return {"stop", 2};
		return {};
	}
	StopCauses () : before (setToldPlaceJudge (&judge)) {}
	~StopCauses () { setToldPlaceJudge (before); }
	ToldPlaceJudge before;
};

constexpr const char16* kStopAbort = u"Audio recording aborted. The Disk is full!\n";
constexpr const char16* kStopTakes = u"Takes wait for room.";
constexpr const char16* kStopSave = u"The project could not be saved, because:\nNo space left on device";
constexpr const char16* kUnrelated = u"CPU Overload/Audio drop out detected.";
constexpr const char16* kStopJoined = u"Audio recording aborted. The Disk is full!\n\nTakes wait for room.\n\nThe "
                                      u"project could not be saved, because:\nNo space left on device";

// What one moment tells while a plain alert (OK alone) waits for its answer
// joins it: a stop on a full disk tells the recording's abort, the takes
// waiting for room (twice: once) and the project's failed save, whose own
// alert comes from the save itself, waiting for its answer. One alert
// tells them all, in their order, OK below the grown text, and the save
// goes on at once. Before, the save's alert opened over the abort's (two
// deep), then each text came in an alert of its own: three to answer.
TEST_F (ControllerTest, WhatOneMomentTellsWhileAnAlertWaitsJoinsItInOneAlert)
{
	UController controller (1);
	ControllerAlertScript script;
	StopCauses causes;
	static int32 saveAnswered = -1;
	static int32 heightBefore = 0;
	ControllerAlertScript::step = [] (UWindow* window) {
		heightBefore = window->getClientRect ().getHeight ();
		for (const char16* text : {u"Takes wait for room.", u"Takes wait for room."})
			UController::postNotification (text);
		// The modal loop's idle steps deliver them, and the stop's save
		// fails meanwhile, asking its alert.
		FMessenger::instance ()->dispatchPending ();
		saveAnswered = runAlert (u"The project could not be saved, because:\nNo space left on device", 0);
		EXPECT_EQ (countRunningAlerts (), 1) << "no alert over it";
		auto* alert = dynamic_cast<UAlertController*> (window->getController ());
		ASSERT_TRUE (alert);
		EXPECT_EQ (std::u16string (alert->getMessage ().text16 ()),
		           u"Audio recording aborted. The Disk is full!\n\nTakes wait for room.\n\nThe project could not "
		           u"be saved, because:\nNo space left on device");
		// The text grew in place: OK below it, inside the window.
		UView* text = nullptr;
		UView* ok = nullptr;
		for (UView* view : window->getChildren ())
			if (view->getName ().contains (ConstString (u"Takes wait"), 1))
				text = view;
			else if (view->getName () != ConstString (u"icon"))
				ok = view;
		ASSERT_TRUE (text && ok);
		EXPECT_GE (ok->getFrame ().top, text->getFrame ().bottom);
		EXPECT_GT (window->getClientRect ().getHeight (), heightBefore);
		EXPECT_LE (ok->getFrame ().bottom, window->getClientRect ().getHeight ());
	};
	UController::postNotification (u"Audio recording aborted. The Disk is full!\n");
	ControllerAlertScript::deliver ();
	EXPECT_EQ (saveAnswered, 1) << "the save went on at once";
	ASSERT_EQ (ControllerAlertScript::shown.size (), 1u) << "one alert";
	EXPECT_EQ (ControllerAlertScript::shown[0].second, 1);
	EXPECT_EQ (countRunningAlerts (), 0);
	EXPECT_TRUE (takeUntoldTexts ().empty ());
}

// A text joins a plain alert only where it belongs with what that alert
// tells (its cause), in its rank whatever order the texts came in: the
// abort first, then the takes waiting for room, then the failed save (the
// save failing before the abort arrived opens the alert). A text of no
// cause or another cause waits its turn and shows after, once, in an alert
// of its own. Before, every text told while a plain alert showed joined it
// by moment, in the order it came: an unrelated warning in the full disk's
// alert, the failed save above the abort that caused it.
TEST_F (ControllerTest, ATextJoinsOnlyTheAlertOfItsCauseInItsRank)
{
	UController controller (1);
	ControllerAlertScript script;
	StopCauses causes;
	const std::u16string stop = kStopJoined;
	struct Case
	{
		const char* name;
		std::vector<const char16*> told; // the first opens the alert, the rest come while it shows
		std::vector<std::u16string> shown;
	};
	const std::vector<Case> cases = {
	    {"the abort first", {kStopAbort, kUnrelated, kStopTakes, kStopSave}, {stop, kUnrelated}},
	    {"the save first", {kStopSave, kStopTakes, kUnrelated, kStopAbort, kUnrelated}, {stop, kUnrelated}},
	    {"the takes first", {kStopTakes, kStopSave, kStopAbort}, {stop}},
	    {"an unrelated one first", {kUnrelated, kStopSave, kStopAbort, kStopTakes}, {kUnrelated, stop}},
	};
	for (const Case& each : cases)
	{
		SCOPED_TRACE (each.name);
		ControllerAlertScript::shown.clear ();
		static std::vector<const char16*> later;
		static std::u16string message;
		later.assign (each.told.begin () + 1, each.told.end ());
		ControllerAlertScript::step = [] (UWindow* window) {
			for (const char16* text : later)
				UController::postNotification (text);
			FMessenger::instance ()->dispatchPending ();
			EXPECT_EQ (countRunningAlerts (), 1) << "no alert over it";
			auto* alert = dynamic_cast<UAlertController*> (window->getController ());
			message = alert ? alert->getMessage ().text16 () : u"";
		};
		UController::postNotification (each.told.front ());
		ControllerAlertScript::deliver ();
		EXPECT_EQ (message, each.shown.front ()) << "the first alert as it was answered";
		std::vector<std::u16string> opened;
		for (const auto& [text, depth] : ControllerAlertScript::shown)
			opened.push_back (text);
		ASSERT_EQ (opened.size (), each.shown.size ());
		for (size_t i = 1; i < opened.size (); i++)
			EXPECT_EQ (opened[i], each.shown[i]) << "shown after, once";
		EXPECT_EQ (countRunningAlerts (), 0);
		EXPECT_TRUE (takeUntoldTexts ().empty ());
	}
}

// However many texts join it, or however long its message, an alert fits
// the screen (1024 x 768 and 1600 x 1000 here): the message scrolls, its
// first line (the cause) at the top, and OK (as high as every dialog's
// buttons) stays below it inside the window, the window on the screen.
// Before, a joined alert grew without bound and pushed OK below the screen.
TEST_F (ControllerTest, AnAlertFitsTheScreenAndItsMessageScrolls)
{
	static std::vector<std::u16string> many;
	many.clear ();
	for (int32 i = 1; i <= 80; i++)
		many.push_back (u"Takes wait for room. Take " + std::u16string (1, char16 (u'A' + i % 26)) +
		                std::u16string (size_t (i), u'.'));
	static int32 screenHeight = 0;
	const auto check = [] (UWindow* window) {
		const URect& client = window->getClientRect ();
		EXPECT_LE (window->getFrame ().getHeight (), screenHeight);
		EXPECT_GE (window->getFrame ().top, 0);
		EXPECT_LE (window->getFrame ().bottom, screenHeight) << "on the screen";
		UScrollView* message = nullptr;
		UView* ok = nullptr;
		for (UView* view : window->getChildren ())
			if (auto* scroller = dynamic_cast<UScrollView*> (view))
				message = scroller;
			else if (view->getName () != ConstString (u"icon"))
				ok = view;
		ASSERT_TRUE (message && ok);
		ASSERT_TRUE (message->getClientView ());
		EXPECT_GT (message->getClientView ()->getFrame ().getHeight (), message->getFrame ().getHeight ())
		    << "the text is taller than what shows: it scrolls";
		EXPECT_EQ (message->getVerticalPosition (), 0) << "its top, the cause, shows";
		EXPECT_EQ (ok->getFrame ().getHeight (), UScheme::dialogButtonHeight (window->getScheme ()));
		EXPECT_GE (ok->getFrame ().top, message->getFrame ().bottom);
		EXPECT_LE (ok->getFrame ().bottom, client.getHeight ()) << "OK inside the window";
	};
	static std::function<void (UWindow*)> checkIt;
	checkIt = check;
	for (const auto& [width, height] : {std::pair (1024, 768), std::pair (1600, 1000)})
	{
		SCOPED_TRACE (height);
		screenHeight = height;
		platform.setDisplays ({Rect (0, 0, width, height)}, {Rect (0, 0, width, height)});
		UController controller (1);
		ControllerAlertScript script;
		StopCauses causes;
		// Joined: eighty texts of the stop's cause.
		ControllerAlertScript::step = [] (UWindow* window) {
			for (const std::u16string& text : many)
				UController::postNotification (text.c_str ());
			FMessenger::instance ()->dispatchPending ();
			checkIt (window);
		};
		UController::postNotification (kStopAbort);
		ControllerAlertScript::deliver ();
		ASSERT_EQ (ControllerAlertScript::shown.size (), 1u);
		// One long message as it opens.
		std::u16string lines = u"These files could not be found:";
		for (int32 i = 0; i < 200; i++)
			lines += u"\n/Volumes/Gig/Audio/Take " + std::u16string (1, char16 (u'0' + i % 10)) + u".wav";
		ControllerAlertScript::step = [] (UWindow* window) { checkIt (window); };
		runAlert (lines.c_str (), 0);
		EXPECT_EQ (ControllerAlertScript::shown.size (), 2u);
	}
	checkIt = nullptr;
}

// Texts of one cause that waited behind a question show after it in one
// alert, in their ranks; those of no cause in one alert after it.
TEST_F (ControllerTest, WhatWaitedBehindAQuestionShowsByCauseInItsRanks)
{
	UController controller (1);
	ControllerAlertScript script;
	StopCauses causes;
	ControllerAlertScript::step = [] (UWindow*) {
		for (const char16* text : {kStopSave, kUnrelated, kStopTakes, kStopAbort})
			UController::postNotification (text);
		FMessenger::instance ()->dispatchPending ();
	};
	runAlert (u"Quit?", 1, u"Quit", u"Don't Quit");
	ControllerAlertScript::deliver ();
	EXPECT_EQ (ControllerAlertScript::shown,
	           (std::vector<std::pair<std::u16string, int32>>{
	               {u"Quit?", 1},
	               {kStopJoined, 1},
	               {kUnrelated, 1}}))
	    << "the stop's texts in one alert, the abort first; the unrelated one after";

	// Kept for the next start by a termination: in the same order.
	ControllerAlertScript::shown.clear ();
	setEndingUnattended (true);
	for (const char16* text : {kUnrelated, kStopSave, kStopTakes, kStopAbort})
		UController::postNotification (text);
	ControllerAlertScript::deliver ();
	EXPECT_EQ (takeUntoldTexts (),
	           (std::vector<std::u16string>{kUnrelated, u"Audio recording aborted. The Disk is full!", kStopTakes, kStopSave}));
	setEndingUnattended (false);
	EXPECT_TRUE (ControllerAlertScript::shown.empty ());
}

// What is told while a question waits for its answer waits its turn and
// comes after it in one alert; what is still waiting (or posted and not
// yet delivered) when the program quits is shown before it ends; where
// the system ends it, nothing opens and it all waits, with a plain alert
// the termination closed unanswered, for the application to keep it.
// Before, the texts waiting behind an alert were lost with a quit.
TEST_F (ControllerTest, WhatWaitsBehindAQuestionIsShownAfterItOrBeforeTheQuitOrKept)
{
	UController controller (1);
	ControllerAlertScript script;
	const auto question = [] {
		ControllerAlertScript::step = [] (UWindow*) {
			for (const char16* text : {u"Takes wait for room.", u"Samples were lost.", u"Takes wait for room."})
				UController::postNotification (text);
			FMessenger::instance ()->dispatchPending ();
			EXPECT_EQ (countRunningAlerts (), 1) << "waits";
		};
		runAlert (u"Quit?", 1, u"Quit", u"Don't Quit");
	};
	const std::u16string both = u"Takes wait for room.\n\nSamples were lost.";

	// Answered: shown after it, one alert.
	question ();
	ControllerAlertScript::deliver ();
	EXPECT_EQ (ControllerAlertScript::shown, (std::vector<std::pair<std::u16string, int32>>{{u"Quit?", 1}, {both, 1}}));

	// Answered with the Quit: shown before the program ends, once.
	ControllerAlertScript::shown.clear ();
	question ();
	UController::postNotification (u"Recording: the takes are kept.");
	ASSERT_TRUE (controller.requestQuit (false));
	ControllerAlertScript::deliver ();
	EXPECT_EQ (ControllerAlertScript::shown, (std::vector<std::pair<std::u16string, int32>>{
	                                   {u"Quit?", 1}, {both + u"\n\nRecording: the takes are kept.", 1}}));

	// Ended by the system: nothing more opens; a plain alert it closed
	// unanswered and what is told then are kept, each once.
	ControllerAlertScript::shown.clear ();
	ControllerAlertScript::step = [] (UWindow*) { setEndingUnattended (true); };
	UController::postNotification (u"Audio recording aborted. The Disk is full!\n");
	ControllerAlertScript::deliver ();
	UController::postNotification (u"Takes wait for room.");
	ControllerAlertScript::deliver ();
	UController::postNotification (u"Posted as it ended.");
	EXPECT_EQ (ControllerAlertScript::shown.size (), 1u);
	EXPECT_EQ (takeUntoldTexts (), (std::vector<std::u16string>{u"Audio recording aborted. The Disk is full!",
	                                                              u"Takes wait for room.", u"Posted as it ended."}));
	EXPECT_TRUE (takeUntoldTexts ().empty ()) << "taken once";
	setEndingUnattended (false);
}

// Texts posted from another thread (the recorder's worker, a waiter) while
// the main thread shows alerts: each is shown once (its line in the log, as
// it opens an alert or joins one), no alert over another, and none stays
// among the untold.
TEST_F (ControllerTest, TextsPostedFromAnotherThreadAreEachShownOnce)
{
	UController controller (1);
	ControllerAlertScript script;
	constexpr int32 kTexts = 40;
	std::atomic<bool> done {false};
	testing::internal::CaptureStderr ();
	std::thread poster ([&done] {
		for (int32 i = 0; i < kTexts; i++)
		{
			const std::string text = "Take " + std::to_string (i) + " kept.";
			UController::postNotification (std::u16string (text.begin (), text.end ()).c_str ());
		}
		done.store (true);
	});
	while (!done.load ())
		FMessenger::instance ()->dispatchPending ();
	poster.join ();
	ControllerAlertScript::deliver ();
	const std::string log = testing::internal::GetCapturedStderr ();
	for (const auto& [message, depth] : ControllerAlertScript::shown)
		EXPECT_EQ (depth, 1);
	for (int32 i = 0; i < kTexts; i++)
	{
		const std::string line = "alert: Take " + std::to_string (i) + " kept.\n";
		const size_t at = log.find (line);
		EXPECT_NE (at, std::string::npos) << line;
		EXPECT_EQ (log.find (line, at + 1), std::string::npos) << "once: " << line;
	}
	EXPECT_TRUE (takeUntoldTexts ().empty ());
}

// A text posted after the last chance to show it (the controller goes with
// it undelivered: the quit's own alert was answered) is written to the
// log, never dropped unseen.
TEST_F (ControllerTest, WhatIsToldTooLateForAnAlertGoesToTheLog)
{
	testing::internal::CaptureStderr ();
	{
		UController controller (1);
		UController::postNotification (u"Recording: the takes were kept.");
	}
	const std::string log = testing::internal::GetCapturedStderr ();
	EXPECT_NE (log.find ("alert (not shown: the program ended): Recording: the takes were kept."), std::string::npos)
	    << log;
}

// A text posted and not delivered yet when the quit shows what is untold
// (or a termination keeps it) is told there: its "Notification", delivered
// after, tells it no more (before, it joined the quit's alert a second
// time, or opened an alert of its own once that one was answered).
TEST_F (ControllerTest, APostedTextTheQuitToldIsNotToldAgainAsItArrives)
{
	UController controller (1);
	ControllerAlertScript script;
	testing::internal::CaptureStderr ();
	UController::postNotification (u"Recording: the takes are kept.");
	ASSERT_TRUE (controller.requestQuit (false));
	ControllerAlertScript::deliver ();
	const std::string log = testing::internal::GetCapturedStderr ();
	EXPECT_EQ (ControllerAlertScript::shown,
	           (std::vector<std::pair<std::u16string, int32>>{{u"Recording: the takes are kept.", 1}}));
	const size_t at = log.find ("Recording: the takes are kept.");
	ASSERT_NE (at, std::string::npos) << log;
	EXPECT_EQ (log.find ("Recording: the takes are kept.", at + 1), std::string::npos) << "told once:\n" << log;

	// Kept by a termination: the message arriving after it keeps it no
	// second time.
	setEndingUnattended (true);
	UController::postNotification (u"Samples were lost.");
	EXPECT_EQ (takeUntoldTexts (), (std::vector<std::u16string>{u"Samples were lost."}));
	ControllerAlertScript::deliver ();
	EXPECT_TRUE (takeUntoldTexts ().empty ()) << "kept once";
	setEndingUnattended (false);
}

// A notice told while an alert waits for its answer (a refusal during a
// take, then a loss): centred as well, it lay over the alert and hid it,
// whose loop took every click and key while the notice's button did
// nothing. It goes below the alert, above it where the screen ends first,
// and centred where no alert waits.
TEST_F (ControllerTest, ANoticeToldWhileAnAlertWaitsLiesBesideIt)
{
	platform.setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	UController controller (1);
	for (const URect& waiting : {URect (300, 330, 700, 480), URect (300, 300, 700, 790)})
	{
		auto alert = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (waiting, UWindow::kDialogStyle, u"refused", UWindow::kModalDialog));
		alert->open ();
		alert->setModalSession (true);
		showNotice ("loss", u"Recording: the audio device skipped samples; the takes hold silence there.", true);
		UWindow* notice = findNotice ("loss");
		ASSERT_TRUE (notice);
		const URect shown (notice->getFrame ());
		EXPECT_FALSE (shown.bottom > waiting.top - 40 && shown.top < waiting.bottom)
		    << shown.top << ".." << shown.bottom << " over " << waiting.top << ".." << waiting.bottom;
		notice->doClose ();
		alert->setModalSession (false);
		alert->doClose ();
		FMessenger::instance ()->dispatchPending ();
	}
	showNotice ("loss", u"Samples were lost.", true);
	UWindow* notice = findNotice ("loss");
	ASSERT_TRUE (notice);
	const URect shown (notice->getFrame ());
	EXPECT_EQ (shown.top, (800 - shown.getHeight ()) / 2) << "centred as ever";
	notice->doClose ();
	FMessenger::instance ()->dispatchPending ();
}

// A busy message told again while it shows (how far the step is, each
// second) changes its text in the one window: no close and open in
// between (the popup flickered), the window grown where the text needs it
// and never shrunk, so that changing figures do not move it.
TEST_F (ControllerTest, ABusyMessageToldAgainChangesItsTextInOneWindow)
{
	UController controller (1);
	UDesktop* desktop = controller.getDesktop ();
	IHostBehaviour* host = hostBehaviour ();
	ASSERT_EQ (host, static_cast<IHostBehaviour*> (&controller));
	const auto busyWindow = [&] {
		UWindow* found = nullptr;
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i); window && window->isOpen () &&
			                                                window->hasAttribute (UDesktop::kMessagePopupAttribute))
			{
				EXPECT_EQ (found, nullptr) << "one message window";
				found = window;
			}
		return found;
	};
	const auto shownText = [] (UWindow* window) {
		UView* label = window ? window->getFirstChild () : nullptr;
		return label ? std::u16string (label->getName ().text16 ()) : std::u16string ();
	};
	host->showBusy (u"Keeping the takes...");
	UWindow* first = busyWindow ();
	ASSERT_TRUE (first);
	const int32 narrow = first->getFrame ().getWidth ();
	const int32 centre = (first->getFrame ().left + first->getFrame ().right) / 2;
	struct Step
	{
		const char16* text;
		bool wider;
	} steps[] = {{u"Keeping the takes... 0 Bytes of 666.0 KB copied", true},
	             {u"Keeping the takes... 1.2 MB of 4.0 GB copied", false},
	             {u"Keeping the takes...", false}};
	int32 widest = narrow;
	for (const Step& step : steps)
	{
		host->showBusy (step.text);
		UWindow* shown = busyWindow ();
		EXPECT_EQ (shown, first) << "the same window";
		EXPECT_EQ (shownText (shown), std::u16string (step.text));
		if (!shown)
			break;
		const int32 width = shown->getFrame ().getWidth ();
		if (step.wider)
		{
			EXPECT_GT (width, widest) << "grown for the longer text";
		}
		else
		{
			EXPECT_EQ (width, widest) << "never shrunk";
		}
		widest = std::max (widest, width);
		EXPECT_NEAR ((shown->getFrame ().left + shown->getFrame ().right) / 2, centre, 1) << "grown about its centre";
		EXPECT_TRUE (shown->isInModalSession ());
	}
	host->endBusy ();
	EXPECT_EQ (busyWindow (), nullptr);
	platform.runTicks (2);
	EXPECT_EQ (desktop->countWindows (), 0);
}

// A busy message shows at once and stays, with no time-out, until the step
// it stands for ends; a message that took its place in between is left.
TEST_F (ControllerTest, ABusyMessageStaysUntilItsStepEnds)
{
	UController controller (1);
	UDesktop* desktop = controller.getDesktop ();
	auto messages = [&] {
		int32 n = 0;
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i); window && window->isOpen () &&
			                                               window->hasAttribute (UDesktop::kMessagePopupAttribute))
				n++;
		return n;
	};
	IHostBehaviour* host = hostBehaviour ();
	ASSERT_EQ (host, static_cast<IHostBehaviour*> (&controller));
	auto window = sharePtr (new uitest::TestWindow);
	window->open ();
	host->showBusy (u"Finishing Record...");
	EXPECT_EQ (messages (), 1);
	UWindow* busy = nullptr;
	for (int32 i = 0; i < desktop->countWindows () && !busy; i++)
		if (UWindow* shown = desktop->getWindowAt (i); shown && shown->hasAttribute (UDesktop::kMessagePopupAttribute))
			busy = shown;
	ASSERT_TRUE (busy);
	EXPECT_TRUE (busy->isInModalSession ()) << "the other windows take no input meanwhile";
	platform.advance (10000);
	EXPECT_EQ (messages (), 1) << "no time-out";
	host->endBusy ();
	EXPECT_EQ (messages (), 0);
	host->endBusy (); // nothing shown: nothing happens

	host->showBusy (u"Finishing Record...");
	auto later = sharePtr (showPopupMessage (u"Saved", 0));
	EXPECT_EQ (messages (), 1) << "the later message replaced it";
	host->endBusy ();
	EXPECT_TRUE (later->isOpen ());
	later->doClose ();
	window->doClose ();
	platform.runTicks (2);
	EXPECT_EQ (desktop->countWindows (), 0);
}
