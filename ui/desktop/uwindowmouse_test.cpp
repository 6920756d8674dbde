/*
 * Drives windows with synthetic mouse, wheel and key events and checks which view hears what, in
 * which order and at which local point. send () posts an event to the headless platform and
 * advances it; the desktop and the window pass it on, and MouseProbe views write what they hear
 * into the fixture's shared log, which tests compare through takeLog (). Events are sent in screen
 * coordinates but logged relative to the view: with a window at 100,100 and a view at 10,10 in it,
 * 120,125 is logged as 10,15. Tests close their windows before the fixture is destroyed.
 */
#include "ui/desktop/uwindow.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using uitest::TestWindow;

namespace {

// Records the mouse input that reaches it, with local points, in a shared
// log; its answers are set by the test.
class MouseProbe : public UView
{
public:
	// The probe only borrows the log, so the log has to outlive the view.
	MouseProbe (const URect& frame, std::string name, std::vector<std::string>* log)
	: UView (frame), tag (std::move (name)), log (log)
	{
	}

	std::string tag;
	std::vector<std::string>* log;
	// The handlers log first and return these answers afterwards, so a refused enter, leave, move
	// or press still appears in the log.
	bool enter = true;
	bool leave = true;
	bool move = true;
	bool down = true;
	// Runs inside the press, after it is logged and before it is answered, which lets a test look
	// at the state in the middle of a click.
	std::function<void ()> onDown;
	const char8* cursorOnEnter = nullptr;
	std::vector<UKeyCode> keys;

	bool onMouseEnter (const UPoint& p) override
	{
		note ("enter", p);
		// The cursor is set only when the enter is accepted; a probe that refuses the mouse leaves
		// the cursor alone.
		if (enter && cursorOnEnter)
			setCursorByName (cursorOnEnter);
		return enter;
	}
	bool onMouseLeave (const UPoint& p) override { return note ("leave", p), leave; }
	bool onMouseMove (const UPoint& p) override { return note ("move", p), move; }
	bool onMouseDown (const UPoint& p) override
	{
		note ("down", p);
		if (onDown)
			onDown ();
		return down;
	}
	bool onMouseUp (const UPoint& p) override { return note ("up", p), true; }
	bool onKeyDown (const UKeyCode& key) override
	{
		keys.push_back (key);
		return true;
	}
	bool takesWheel = false;
	int32 handleMessage (FMessage* message) override
	{
		// Other messages are answered with 0 and not logged, so they cannot disturb an expected
		// log.
		if (!message->hasId ("Wheel"))
			return 0;
		// A wheel entry holds axis and distance instead of a point. The distance is cut to an
		// integer, so a vertical turn of 3 over "inner" reads "inner wheel 1 3".
		log->push_back (tag + " wheel " + std::to_string (message->getInt ("Axis")) + " " +
		                std::to_string ((int)message->getFloat ("Distance")));
		return takesWheel ? 1 : 0;
	}

private:
	void note (const char* what, const UPoint& p)
	{
		log->push_back (tag + " " + what + " " + std::to_string (p.x) + "," + std::to_string (p.y));
	}
};

// Answers "RightMouseClick" as told and keeps what it carried.
class RightClickController : public FController
{
public:
	int32 answer = 0;
	int32 heard = 0;
	UView* mouseView = nullptr;
	UPoint position;

	int32 handleControllerMessage (FMessage* message) override
	{
		if (!message->hasId ("RightMouseClick"))
			return 0;
		// Counted before the answer is given, so a message declined with 0 counts as heard too.
		heard++;
		mouseView = static_cast<UView*> (message->getCmObject ("MouseView"));
		// The point is copied out of the message, so the test can compare it after the call.
		// Without a point in the message the former position stays.
		if (auto* p = static_cast<UPoint*> (message->getCmObject ("Position", "UPoint")))
			position = *p;
		return answer;
	}
};

class WindowMouseTest : public ::testing::Test
{
protected:
	// Declared first, so it is constructed before the controller and destroyed after it.
	uitest::HeadlessScope scope;
	UController controller {1};
	std::vector<std::string> log;

	// A destructor's body runs before the members are destroyed, so the cursors are released while
	// the scope and the controller still exist.
	~WindowMouseTest () override { UCursor::releaseAll (); }

	// An open window at the screen rectangle; the test keeps a reference.
	IPtr<TestWindow> openWindow (const URect& screen, uint32 style = UWindow::kWindowStyle)
	{
		auto window = sharePtr (new TestWindow (screen, style, u"Window"));
		// A failed open is reported but does not end the test; the window is returned either way.
		EXPECT_TRUE (window->open ());
		return window;
	}
	MouseProbe* probe (UWindow* window, const URect& frame, const char* name)
	{
		// The frame is relative to the window, not to the screen. The view is handed to the
		// window, and the plain pointer returned here is not for the test to release.
		auto* view = new MouseProbe (frame, name, &log);
		window->addView (view);
		return view;
	}
	void send (HeadlessEvent::Kind kind, int32 x, int32 y, uint16 button = kLeftButton)
	{
		HeadlessEvent event;
		event.kind = kind;
		event.where = Point (x, y);
		event.button = button;
		scope.platform ().postEvent (event);
		// Advancing the platform gets the posted event handled before send () returns, so the
		// caller can check the log at once.
		scope.platform ().advance (1);
	}
	void move (int32 x, int32 y) { send (HeadlessEvent::kMouseMove, x, y); }
	void click (int32 x, int32 y, uint16 button = kLeftButton)
	{
		// No move precedes the press, so a click can hit a view that has not become the mouse
		// view.
		send (HeadlessEvent::kMouseDown, x, y, button);
		send (HeadlessEvent::kMouseUp, x, y, button);
	}
	UDesktop* desktop () { return controller.getDesktop (); }
	// Empties the log while returning it, so each check sees only what came after the previous
	// one.
	std::vector<std::string> takeLog () { return std::exchange (log, {}); }
};

using Log = std::vector<std::string>;

} // namespace

TEST_F (WindowMouseTest, HoverFollowsTheMouseAcrossViewsAndWindows)
{
	auto first = openWindow (URect (100, 100, 300, 200));
	auto second = openWindow (URect (400, 100, 600, 200));
	MouseProbe* a = probe (first.get (), URect (10, 10, 60, 60), "a");
	probe (second.get (), URect (10, 10, 60, 60), "b");

	// The first move onto a view is reported as an enter alone; only the second one is a move.
	move (120, 125);
	move (130, 130);
	EXPECT_EQ (takeLog (), (Log{"a enter 10,15", "a move 20,20"}));
	EXPECT_EQ (first->getMouseView (), a);
	EXPECT_EQ (desktop ()->getMouseWindow (), first.get ());

	move (200, 180); // outside a, still in the window
	EXPECT_EQ (takeLog (), (Log{"a leave 90,70"}));
	EXPECT_EQ (first->getMouseView (), nullptr);

	// Into the other window: the first hears exactly one leave (at its
	// origin) before the second hears the move.
	move (130, 130);
	// The leave does not carry the real mouse position: the window's origin 0,0 less the view's
	// 10,10 gives -10,-10. The second window gets the true point, 420 - 400 - 10 = 10 and 130 -
	// 100 - 10 = 20.
	move (420, 130);
	EXPECT_EQ (takeLog (), (Log{"a enter 20,20", "a leave -10,-10", "b enter 10,20"}));
	EXPECT_EQ (desktop ()->getMouseWindow (), second.get ());
	EXPECT_EQ (first->getMouseView (), nullptr);

	// With no window to take over, the leave carries the real point: 350 - 400 - 10 = -60 and 150
	// - 100 - 10 = 40.
	move (350, 150); // over no window
	EXPECT_EQ (takeLog (), (Log{"b leave -60,40"}));
	EXPECT_EQ (desktop ()->getMouseWindow (), nullptr);
	EXPECT_EQ (second->getMouseView (), nullptr);
	first->doClose ();
	second->doClose ();
}

TEST_F (WindowMouseTest, AViewThatRefusesToLeaveKeepsTheHoverUntilTheWindowIsDisabled)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* a = probe (window.get (), URect (10, 10, 60, 60), "a");
	MouseProbe* b = probe (window.get (), URect (100, 10, 150, 60), "b");
	// The refusal stays set for the rest of the test, so the later loss of the hover is not a's
	// own choice.
	a->leave = false;

	move (120, 120);
	// The refused leave is followed by a move to the same view, with a point beyond its 50 wide
	// frame; b is not asked at all.
	move (210, 120); // over b, but a keeps the mouse
	EXPECT_EQ (takeLog (), (Log{"a enter 10,10", "a leave 100,10", "a move 100,10"}));
	EXPECT_EQ (window->getMouseView (), a);

	// Disabling alone logs nothing. The next move sends a leave, and this time a's refusal is
	// ignored.
	window->setEnabled (false);
	move (215, 120);
	EXPECT_EQ (takeLog (), (Log{"a leave 105,10"}));
	EXPECT_EQ (window->getMouseView (), nullptr) << "a disabled window takes the hover away";

	window->setEnabled (true);
	move (216, 120);
	EXPECT_EQ (takeLog (), (Log{"b enter 16,10"}));

	// A mouse view that answers a move with false gives the mouse up.
	b->move = false;
	// The window searches again within the same event. b still lies under the mouse and accepts an
	// enter, so the one move yields move, leave and enter, all at 17,10.
	move (217, 120);
	EXPECT_EQ (takeLog (), (Log{"b move 17,10", "b leave 17,10", "b enter 17,10"}));
	window->doClose ();
}

TEST_F (WindowMouseTest, ClicksReachTheViewUnderTheMouseAndTheReleaseItsMouseView)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* a = probe (window.get (), URect (10, 10, 60, 60), "a");
	// Refusing the enter keeps a from becoming the mouse view, so the press has to find it by
	// position.
	a->enter = false;
	// Starts at -1, a value neither "no button" nor the left button, so a callback that never ran
	// would fail the check.
	int16 buttonsDuringClick = -1;
	a->onDown = [&] { buttonsDuringClick = controller.getMouseDownButtons (); };

	// After the release the window looks for a mouse view again, hence the enter at the end, which
	// a refuses.
	click (130, 140);
	EXPECT_EQ (takeLog (), (Log{"a down 20,30", "a up 20,30", "a enter 20,30"}));
	EXPECT_EQ (buttonsDuringClick, kLeftButton);
	EXPECT_EQ (controller.getMouseDownButtons (), 0) << "the release clears the recorded press";

	// The mouse view hears the release first, wherever it lies.
	MouseProbe* hover = probe (window.get (), URect (100, 10, 150, 60), "hover");
	move (210, 120);
	// Drops the entries of the move, so that the next check starts with the press.
	takeLog ();
	send (HeadlessEvent::kMouseDown, 210, 120);
	// The release lies over a but goes to the mouse view, at 130 - 200 = -70 and 140 - 110 = 30.
	// Only then does hover lose the mouse and a hear an enter.
	send (HeadlessEvent::kMouseUp, 130, 140);
	EXPECT_EQ (takeLog (), (Log{"hover down 10,10", "hover up -70,30", "hover leave -70,30", "a enter 20,30"}));
	(void)hover;
	window->doClose ();
}

TEST_F (WindowMouseTest, ASecondClickWhileTheFirstIsHandledIsIgnored)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* a = probe (window.get (), URect (10, 10, 60, 60), "a");
	a->enter = false;
	// Starts as true, so the check below passes only if the nested call really ran and answered
	// false.
	bool nestedTaken = true;
	bool nested = false;
	a->onDown = [&] {
		// Lets only the first press send a nested one; a nested press that did get through would
		// otherwise recurse without end.
		if (std::exchange (nested, true))
			return;
		// This call goes straight to the window, so the point is in window coordinates: 20,20 is
		// the same spot as 120,120 on the screen.
		const int32 point[2] = {20, 20};
		nestedTaken = window->handleMouseEvent (UWindow::kMouseDown, point, kLeftButton, 0);
	};
	send (HeadlessEvent::kMouseDown, 120, 120);
	EXPECT_FALSE (nestedTaken);
	EXPECT_EQ (takeLog (), (Log{"a down 10,10"}));
	EXPECT_FALSE (controller.isInModalLoop ()) << "the busy flag is put back";
	window->doClose ();
}

TEST_F (WindowMouseTest, RightClicksGoToTheControllerAndTheContextMenu)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* plain = probe (window.get (), URect (10, 10, 60, 60), "plain");
	MouseProbe* own = probe (window.get (), URect (100, 10, 150, 60), "own");
	// With both refusing the enter there is no mouse view, so the presses are routed by position.
	plain->enter = own->enter = false;
	own->setFlag (UView::kOwnContextClicks, true);

	// Nothing takes a right click over a plain view without controller or
	// context menu.
	send (HeadlessEvent::kMouseDown, 120, 120, kRightButton);
	EXPECT_TRUE (takeLog ().empty ());
	EXPECT_FALSE (window->isClientDragging ());
	send (HeadlessEvent::kMouseUp, 120, 120, kRightButton);
	takeLog ();

	// A view that takes right clicks gets it.
	send (HeadlessEvent::kMouseDown, 210, 120, kRightButton);
	// Only the first entry is compared; whatever follows the press does not matter here.
	EXPECT_EQ (takeLog ()[0], "own down 10,10");
	send (HeadlessEvent::kMouseUp, 210, 120, kRightButton);

	// The controller hears it with the deepest view and the window point;
	// a left click with the Control key counts as a right click.
	auto controller = adoptPtr (new RightClickController);
	controller->answer = 1;
	window->setController (controller.get ());
	scope.platform ().setModifierState (kNativeSuper);
	send (HeadlessEvent::kMouseDown, 125, 130, kLeftButton);
	// The modifier is held for the press only; the release goes out as a plain left button.
	scope.platform ().setModifierState (0);
	send (HeadlessEvent::kMouseUp, 125, 130, kLeftButton);
	EXPECT_EQ (controller->heard, 1);
	EXPECT_EQ (controller->mouseView, plain);
	EXPECT_EQ (controller->position, UPoint (25, 30));

	// Unanswered, the context menu of the view decides.
	controller->answer = 0;
	UView* menuView = nullptr;
	uiServices ().runViewContextMenu = [&] (UView* view, bool atMouse) {
		menuView = view;
		return atMouse;
	};
	// The controller is asked first and counts its second message. Since it answers 0, the menu
	// service is called with the view under the mouse.
	send (HeadlessEvent::kMouseDown, 125, 130, kRightButton);
	EXPECT_EQ (menuView, plain);
	EXPECT_EQ (controller->heard, 2);
	send (HeadlessEvent::kMouseUp, 125, 130, kRightButton);
	// The local controller is declared after the window and so destroyed before it; it is detached
	// first.
	window->setController (nullptr);
	window->doClose ();
}

TEST_F (WindowMouseTest, AClickNobodyTakesDragsAClientMovableWindow)
{
	auto window = openWindow (URect (100, 100, 300, 200), UWindow::kWindowStyle | UWindow::kClientMovable);
	auto other = openWindow (URect (400, 100, 600, 200));
	// b fills its whole window, so an event that got through to that window would show in the log.
	MouseProbe* b = probe (other.get (), URect (0, 0, 200, 100), "b");

	send (HeadlessEvent::kMouseDown, 150, 150, kRightButton);
	EXPECT_TRUE (window->isClientDragging ());
	EXPECT_EQ (desktop ()->getCaptureWindow (), window.get ());

	// The window follows the mouse, even over the other window, which hears
	// nothing while the drag captures the mouse.
	send (HeadlessEvent::kMouseMove, 470, 160);
	UPoint position;
	window->getPosition (position);
	EXPECT_EQ (position, UPoint (420, 110));
	EXPECT_TRUE (takeLog ().empty ());

	send (HeadlessEvent::kMouseUp, 470, 160, kRightButton);
	EXPECT_FALSE (window->isClientDragging ());
	EXPECT_EQ (desktop ()->getCaptureWindow (), nullptr);
	(void)b;
	window->doClose ();
	other->doClose ();
}

TEST_F (WindowMouseTest, MousePositionComesFromTheLastEventElseFromTheDesktop)
{
	auto first = openWindow (URect (100, 100, 300, 200));
	auto second = openWindow (URect (400, 100, 600, 200));
	// Sets the position without posting an event, so neither window has heard of the mouse yet.
	scope.platform ().setMousePosition (Point (450, 170));
	UPoint where;
	ASSERT_TRUE (second->getMousePosition (where)) << "never saw the mouse: the desktop's position";
	EXPECT_EQ (where, UPoint (50, 70));

	move (150, 130);
	ASSERT_TRUE (first->getMousePosition (where));
	EXPECT_EQ (where, UPoint (50, 30));
	// The move went to the first window, yet the second one answers with the new position too: 150
	// - 400 = -250. Points outside a window are valid answers and may be negative.
	ASSERT_TRUE (second->getMousePosition (where));
	EXPECT_EQ (where, UPoint (-250, 30));
	first->doClose ();
	second->doClose ();
}

TEST_F (WindowMouseTest, AViewMovedUnderTheRestingMouseHearsItAgain)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* a = probe (window.get (), URect (10, 10, 60, 60), "a");
	MouseProbe* b = probe (window.get (), URect (100, 10, 150, 60), "b");
	move (120, 120);
	takeLog ();

	// While a click is handled, nothing is posted.
	controller.setInModalLoop (true);
	a->setFrame (URect (20, 10, 70, 60), true);
	controller.setInModalLoop (false);
	scope.platform ().runTicks (2);
	EXPECT_TRUE (takeLog ().empty ());

	// b slides under the mouse, a away from it.
	a->setFrame (URect (150, 10, 200, 60), true);
	b->setFrame (URect (0, 0, 50, 50), true);
	scope.platform ().runTicks (2);
	EXPECT_EQ (takeLog (), (Log{"a leave -130,10", "b enter 20,20"}));
	window->doClose ();
}

TEST_F (WindowMouseTest, ACursorSetOnEnterGoesWhenTheViewLosesTheMouse)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* a = probe (window.get (), URect (10, 10, 60, 60), "a");
	a->cursorOnEnter = "beam";
	move (120, 120);
	ASSERT_NE (desktop ()->getCurrentCursor (), nullptr);
	EXPECT_EQ (desktop ()->getCurrentCursor (), UCursor::getCursor ("beam"));
	EXPECT_EQ (desktop ()->getCursorView (), a);
	// Setting the cursor that is already shown still answers true.
	EXPECT_TRUE (a->setCursorByName ("beam")) << "already current";

	move (200, 180);
	EXPECT_EQ (desktop ()->getCurrentCursor (), nullptr);
	EXPECT_EQ (desktop ()->getCursorView (), nullptr);
	window->doClose ();
}

TEST_F (WindowMouseTest, AClickGivesTheFocusAndKeysFollowIt)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* a = probe (window.get (), URect (10, 10, 60, 60), "a");
	MouseProbe* b = probe (window.get (), URect (100, 10, 150, 60), "b");
	// Both views ask for the focus, so the clicks alone decide which one has it.
	a->setWantsFocus (true);
	b->setWantsFocus (true);

	click (210, 120);
	EXPECT_EQ (desktop ()->getFocusView (), b);
	EXPECT_TRUE (b->hasFocus ());
	HeadlessKeyEvent key;
	key.keysym = 'q';
	// The key carries no position, so it can reach b only through the focus.
	scope.platform ().postKey (key, true);
	scope.platform ().advance (1);
	ASSERT_EQ (b->keys.size (), 1u);
	EXPECT_EQ (b->keys[0].character, u'q');

	// This click lands on a, which wants the focus too, so the button is the only reason why b
	// keeps it.
	click (120, 120, kMiddleButton);
	EXPECT_EQ (desktop ()->getFocusView (), b) << "only the left button moves the focus";
	click (120, 120);
	EXPECT_EQ (desktop ()->getFocusView (), a);
	window->doClose ();
}

TEST_F (WindowMouseTest, WheelEventsReachTheDeepestViewUnderTheMouseThatTakesThem)
{
	auto window = openWindow (URect (100, 100, 300, 200));
	MouseProbe* outer = probe (window.get (), URect (0, 0, 150, 100), "outer");
	// Nested in outer, whose origin is the window's, so the point 20,20 lies in both views.
	auto* inner = new MouseProbe (URect (10, 10, 60, 60), "inner", &log);
	outer->addView (inner);
	outer->takesWheel = true;

	// Built by hand because send () does not fill in the wheel distances.
	auto wheel = [&] (int32 x, int32 y, float dx, float dy) {
		HeadlessEvent event;
		event.kind = HeadlessEvent::kWheel;
		event.where = Point (x, y);
		event.wheelX = dx;
		event.wheelY = dy;
		scope.platform ().postEvent (event);
		scope.platform ().advance (1);
	};
	// inner is asked first and declines with 0, so the message goes on to outer, which takes it.
	wheel (120, 120, 0, 3);
	EXPECT_EQ (takeLog (), (Log{"inner wheel 1 3", "outer wheel 1 3"}));
	scope.platform ().advance (2000); // the gesture ends

	// Now inner takes the message and outer no longer hears it.
	inner->takesWheel = true;
	wheel (120, 120, 2, 0);
	EXPECT_EQ (takeLog (), (Log{"inner wheel 2 -2"})) << "horizontal distance negated, no vertical message";

	scope.platform ().advance (2000);
	wheel (350, 150, 0, 3); // over no window
	EXPECT_TRUE (takeLog ().empty ());
	window->doClose ();
}
