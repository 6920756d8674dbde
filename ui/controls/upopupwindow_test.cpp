#include "ui/controls/upopupselector.h"
#include "ui/controls/upopupwindow.h"

#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ucolor.h"
#include "ui/views/ubaseview.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Five rows of 20 pixels; the highlighted row is the selection.
class RowSelector : public UPopupSelector
{
public:
	using UPopupSelector::UPopupSelector;
	int32 highlighted = -1;
	std::vector<int32> highlights;
	bool hitTest (const UPoint& where, int32& row, int32& column) override
	{
		row = where.y / 20;
		column = 0;
		return row >= 0 && row < 5;
	}
	void setHighlight (int32 row, int32 column, bool on) override
	{
		if (on)
			highlights.push_back (row);
		highlighted = on ? row : -1;
	}
	bool getSelection (int32& row, int32& column) override
	{
		row = highlighted;
		column = highlighted >= 0 ? 0 : -1;
		return highlighted >= 0;
	}
};

class PopupTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	// Runs the action once the loop of the running popup has started.
	void during (int32 ms, std::function<void ()> action)
	{
		auto shared = std::make_shared<int32> (0);
		*shared = scope.platform ().addTimer (ms, [this, action, shared] {
			scope.platform ().removeTimer (*shared);
			action ();
		});
	}
	void mouse (HeadlessEvent::Kind kind, Point where, int32 delayMs)
	{
		HeadlessEvent event;
		event.kind = kind;
		event.where = where;
		scope.platform ().postEvent (event, delayMs);
	}
	UPopupWindow* newPopup (const URect& size = URect (100, 100, 200, 160))
	{
		return new UPopupWindow (size, UWindow::kFrame);
	}
	// A 1000 x 800 screen with the main window open in its middle.
	IPtr<uitest::TestWindow> openMainWindow ()
	{
		scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
		auto window = adoptPtr (new uitest::TestWindow (URect (100, 100, 900, 700), UWindow::kFrame));
		window->addRef (); // the reference closing gives up
		window->open ();
		controller.getDesktop ()->setMainWindow (window.get ());
		return window;
	}
};

} // namespace

TEST_F (PopupTest, OnlyOnePopupRunsAndASecondRequestDismissesBoth)
{
	auto first = adoptPtr (newPopup ());
	first->addRef (); // the reference closing gives up
	auto second = adoptPtr (newPopup ());
	second->addRef ();
	bool secondRan = true;
	during (50, [&] {
		EXPECT_EQ (getRunningPopup (), first.get ());
		secondRan = runPopupWindow (second.get ());
	});
	EXPECT_TRUE (runPopupWindow (first.get ()));
	EXPECT_FALSE (secondRan);
	EXPECT_FALSE (first->isOpen ());
	EXPECT_FALSE (second->isOpen ());
	EXPECT_EQ (getRunningPopup (), nullptr);
	EXPECT_FALSE (closeRunningPopup ());

	// A nested popup runs on top without closing the outer one.
	auto outer = adoptPtr (newPopup ());
	outer->addRef ();
	auto nested = adoptPtr (newPopup ());
	nested->addRef ();
	during (20, [&] {
		PopupCloseSuspender suspender (outer.get ());
		EXPECT_FALSE (outer->hasPopupFlag (UPopupWindow::kPopupCloseOnDeactivate));
		during (20, [&] { nested->doClose (); });
		EXPECT_TRUE (runNestedPopupWindow (suspender, nested.get ()));
		EXPECT_TRUE (outer->isOpen ());
		EXPECT_EQ (getRunningPopup (), outer.get ());
	});
	during (100, [&] { EXPECT_TRUE (closeRunningPopup ()); });
	EXPECT_TRUE (runPopupWindow (outer.get ()));
	EXPECT_TRUE (outer->hasPopupFlag (UPopupWindow::kPopupCloseOnDeactivate)) << "the suspender put it back";
}

TEST_F (PopupTest, CloseRules)
{
	// Losing activation posts a close once.
	auto popup = adoptPtr (newPopup ());
	popup->addRef ();
	popup->open ();
	popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, true);
	EXPECT_TRUE (popup->activate (false));
	EXPECT_FALSE (popup->hasPopupFlag (UPopupWindow::kPopupCloseOnDeactivate));
	scope.platform ().runTicks (2);
	EXPECT_FALSE (popup->isOpen ());

	// A click inside closes a close-on-click popup.
	auto clicked = adoptPtr (newPopup ());
	clicked->addRef ();
	clicked->open ();
	clicked->setPopupFlag (UPopupWindow::kPopupCloseOnClick, true);
	EXPECT_TRUE (clicked->onMouseDown (UPoint (5, 5)));
	scope.platform ().runTicks (2);
	EXPECT_FALSE (clicked->isOpen ());

	// Hover tracking: 500 ms after the mouse left, unless it came back.
	auto hover = adoptPtr (newPopup ());
	hover->addRef ();
	hover->open ();
	hover->setPopupFlag (UPopupWindow::kPopupTrackHover, true);
	scope.platform ().setMousePosition (Point (600, 600));
	hover->onMouseLeave (UPoint (-1, -1));
	scope.platform ().advance (400);
	hover->onMouseEnter (UPoint (5, 5));
	scope.platform ().advance (400);
	EXPECT_TRUE (hover->isOpen ()) << "came back in time";
	hover->onMouseLeave (UPoint (-1, -1));
	scope.platform ().advance (450);
	EXPECT_TRUE (hover->isOpen ());
	scope.platform ().advance (100);
	EXPECT_FALSE (hover->isOpen ());
	EXPECT_FALSE (popup->keepsOnScreen () == popup->hasPopupFlag (UPopupWindow::kPopupFreePosition));
}

TEST_F (PopupTest, MessagePopupsTimeOutAndReplaceEachOther)
{
	UPopupWindow* first = showPopupMessage (u"Saved", 2200);
	ASSERT_NE (first, nullptr);
	auto keepFirst = sharePtr (first);
	EXPECT_TRUE (first->isOpen ());
	EXPECT_TRUE (first->hasStyle (UWindow::kNoActivate));
	scope.platform ().advance (2100);
	EXPECT_TRUE (first->isOpen ());
	scope.platform ().advance (200);
	EXPECT_FALSE (first->isOpen ()) << "gone about 2.2 s after it was shown";

	setPopupMessageColors (UColor (0xFFFFFFFFu), UColor (0xFF000000u));
	UPopupWindow* second = showPopupMessage (u"One", 0);
	auto keepSecond = sharePtr (second);
	UPopupWindow* third = showPopupMessage (u"Two", 0);
	EXPECT_FALSE (second->isOpen ()) << "a second message closes the first";
	EXPECT_TRUE (third->isOpen ());
	EXPECT_FALSE (third->hasStyle (UWindow::kNoActivate));
	scope.platform ().advance (5000);
	EXPECT_TRUE (third->isOpen ()) << "no time-out: it stays";
	third->onMouseDown (UPoint (1, 1));
	scope.platform ().runTicks (2);
	EXPECT_EQ (controller.getDesktop ()->countWindows (), 0);
}

TEST_F (PopupTest, MessagePopupsAreLoggedAsTheyAreShown)
{
	// A transient message is told as an alert is: its line in the log, the
	// text's lines joined, so a walk through the window reads what showed.
	testing::internal::CaptureStderr ();
	auto shown = sharePtr (showPopupMessage (u"Tracks 3\u20138 have no output\nchoose Stereo", 8000));
	const std::string log = testing::internal::GetCapturedStderr ();
	ASSERT_NE (shown, nullptr);
	EXPECT_NE (log.find ("message: Tracks 3\u2013" "8 have no output choose Stereo\n"), std::string::npos) << log;
	shown->doClose ();
}

// A message longer than the screen is wide (a mixdown's path told on a
// 1000-pixel screen whose width the main window fills) is wrapped onto rows
// within the screen: drawn as one row it ran past the screen's edge and its
// end was never seen. A short one keeps its one row; a text changed in place
// to a longer one wraps too.
TEST_F (PopupTest, AMessageWiderThanTheScreenIsWrappedWithinIt)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 1000, 800), UWindow::kFrame));
	window->addRef (); // the reference closing gives up
	window->open ();
	controller.getDesktop ()->setMainWindow (window.get ());
	std::u16string path (u"/work/sessions");
	while (path.size () < 260)
		path += u"/take folder";
	const std::u16string told = u"Audio mixdown written to " + path + u"/Gig-02.wav (no file browser could show it)";

	UPopupWindow* shortOne = showPopupMessage (u"Saved", 8000);
	ASSERT_NE (shortOne, nullptr);
	auto keepShort = sharePtr (shortOne);
	const URect oneRow (shortOne->getFrame ());
	UPopupWindow* message = showPopupMessage (told.c_str (), 8000);
	ASSERT_NE (message, nullptr);
	auto keep = sharePtr (message);
	const URect shown (message->getFrame ());
	EXPECT_GE (shown.left, 0);
	EXPECT_LE (shown.right, 1000);
	EXPECT_GT (shown.getHeight (), 2 * oneRow.getHeight () - 4) << "the text on several rows";
	EXPECT_LT (shown.getHeight (), 800);

	UPopupWindow* changed = showPopupMessage (u"Writing the mixdown", 0);
	auto keepChanged = sharePtr (changed);
	EXPECT_EQ (changed->getFrame ().getHeight (), oneRow.getHeight ());
	ASSERT_TRUE (setPopupMessageText (changed, told.c_str ()));
	EXPECT_GE (changed->getFrame ().left, 0);
	EXPECT_LE (changed->getFrame ().right, 1000);
	EXPECT_GT (changed->getFrame ().getHeight (), 2 * oneRow.getHeight () - 4);
	changed->doClose ();
	window->doClose ();
}

namespace {

// A field that notes the presses, moves and releases it hears (local points).
class ClickedField : public UView
{
public:
	using UView::UView;
	std::vector<std::string> heard;
	std::vector<int32> clickCounts; ///< at each press
	bool onMouseDown (const UPoint& where) override
	{
		clickCounts.push_back (UController::instance ()->getClickCount ());
		return note ("down", where);
	}
	bool onMouseUp (const UPoint& where) override { return note ("up", where); }
	bool onMouseEnter (const UPoint& where) override { return true; }
	bool onMouseMove (const UPoint& where) override
	{
		if (UController::instance ()->getMouseDownButtons () != 0)
			note ("drag", where);
		return true;
	}

private:
	bool note (const char* what, const UPoint& where)
	{
		heard.push_back (std::string (what) + " " + std::to_string (where.x) + "," + std::to_string (where.y));
		return true;
	}
};

} // namespace

// A message shown over a window gives the click it closes on to what lies
// under it: the field there takes the press, the drag and the release as if
// no message were there (and the focus with the press), and the message is
// gone at once, closed soon after. A click on the message where no window
// lies under it only closes it.
TEST_F (PopupTest, AClickOnAMessageReachesTheWindowUnderIt)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	auto window = adoptPtr (new uitest::TestWindow (URect (100, 100, 900, 700), UWindow::kFrame));
	window->addRef (); // the reference closing gives up
	auto* field = new ClickedField (URect (0, 0, 800, 600));
	field->setWantsFocus (true);
	window->addView (field);
	window->open ();
	controller.getDesktop ()->setMainWindow (window.get ());

	UPopupWindow* message = showPopupMessage (u"Track 3 has no output", 8000);
	ASSERT_NE (message, nullptr);
	auto keepMessage = sharePtr (message);
	ASSERT_TRUE (message->isOpen ());
	const URect& at = message->getFrame ();
	const Point press (at.left + 4, at.top + 3);
	UPoint inWindow (press);
	window->screenToLocal (inWindow);
	const std::string down = "down " + std::to_string (inWindow.x) + "," + std::to_string (inWindow.y);
	const std::string up = "up " + std::to_string (inWindow.x + 30) + "," + std::to_string (inWindow.y);

	mouse (HeadlessEvent::kMouseMove, press, 0);
	mouse (HeadlessEvent::kMouseDown, press, 10);
	scope.platform ().advance (12);
	EXPECT_FALSE (message->isShown ()) << "gone from the screen with the press";
	mouse (HeadlessEvent::kMouseMove, Point (press.x + 30, press.y), 10);
	mouse (HeadlessEvent::kMouseUp, Point (press.x + 30, press.y), 20);
	scope.platform ().advance (60);
	ASSERT_FALSE (field->heard.empty ());
	EXPECT_EQ (field->heard.front (), down);
	EXPECT_EQ (field->heard.back (), up);
	EXPECT_NE (std::find (field->heard.begin (), field->heard.end (),
	                      "drag " + std::to_string (inWindow.x + 30) + "," + std::to_string (inWindow.y)),
	           field->heard.end ());
	EXPECT_EQ (controller.getDesktop ()->getFocusView (), field) << "the press focused the field";
	EXPECT_EQ (field->clickCounts, (std::vector<int32>{1})) << "one press passed on: one click, no double click";
	EXPECT_FALSE (message->isOpen ());
	EXPECT_FALSE (controller.getDesktop ()->containsWindow (message)) << "closed, not only hidden";

	// Nothing under it: the click only closes the message.
	window->setPosition (UPoint (600, 600));
	controller.getDesktop ()->setMainWindow (nullptr); // centred on the monitor
	UPopupWindow* alone = showPopupMessage (u"Saved", 0);
	auto keepAlone = sharePtr (alone);
	field->heard.clear ();
	const Point centre ((alone->getFrame ().left + alone->getFrame ().right) / 2,
	                    (alone->getFrame ().top + alone->getFrame ().bottom) / 2);
	mouse (HeadlessEvent::kMouseDown, centre, 0);
	mouse (HeadlessEvent::kMouseUp, centre, 10);
	scope.platform ().advance (40);
	EXPECT_FALSE (alone->isOpen ());
	EXPECT_TRUE (field->heard.empty ());
	window->doClose ();
}

// A popup that closes on losing activation goes as a desktop's pop-up does:
// with a press in another window of ours (which still acts where it landed)
// and with the application going inactive. A press inside keeps it, so does
// one in a window it owns; a window that never takes activation (a timed
// notice) never loses it. Before, such a popup opened without a modal run
// (an enlarged equipment display) stayed over its neighbours until Escape.
TEST_F (PopupTest, APressElsewhereOrTheApplicationGoingInactiveDeactivatesIt)
{
	auto window = openMainWindow ();
	auto* field = new ClickedField (URect (0, 0, 800, 600));
	window->addView (field);
	auto openPopup = [&] (uint32 style) {
		auto popup = adoptPtr (new UPopupWindow (URect (150, 150, 350, 300), style));
		popup->addRef (); // the reference closing gives up
		popup->open ();
		popup->setPopupFlag (UPopupWindow::kPopupCloseOnDeactivate, true);
		return popup;
	};
	auto click = [&] (Point at) {
		mouse (HeadlessEvent::kMouseDown, at, 0);
		mouse (HeadlessEvent::kMouseUp, at, 10);
		scope.platform ().advance (40);
	};

	auto popup = openPopup (UWindow::kFrame);
	click (Point (200, 200)); // inside
	EXPECT_TRUE (popup->isOpen ());
	auto owned = adoptPtr (new UPopupWindow (URect (400, 150, 500, 200), UWindow::kFrame, popup.get ()));
	owned->addRef ();
	owned->open ();
	click (Point (450, 170)); // in a window the popup owns
	EXPECT_TRUE (popup->isOpen ());
	owned->doClose ();
	EXPECT_TRUE (field->heard.empty ());
	click (Point (700, 500)); // the window under it, elsewhere
	EXPECT_FALSE (popup->isOpen ()) << "a press elsewhere closes it";
	ASSERT_FALSE (field->heard.empty ());
	EXPECT_EQ (field->heard.front (), "down 600,400") << "the press acts where it landed";

	auto notice = openPopup (UWindow::kFrame | UWindow::kNoActivate);
	click (Point (700, 500));
	EXPECT_TRUE (notice->isOpen ()) << "never active, never deactivated";
	notice->doClose ();

	// A popup made for one showing whose content is a base view (a skin
	// template's) goes for good: the base view's close alone only hid it,
	// never released.
	popup = openPopup (UWindow::kFrame);
	popup->setPopupFlag (UPopupWindow::kPopupClosesForGood, true);
	auto* base = new UBaseView (URect (0, 0, 200, 150), 0, nullptr);
	popup->addView (base);
	click (Point (700, 500));
	scope.platform ().runTicks (2);
	EXPECT_FALSE (popup->isOpen ());
	EXPECT_TRUE (popup->isClosing ()) << "closed for good, not only hidden";

	popup = openPopup (UWindow::kFrame);
	UDesktop* desktop = controller.getDesktop ();
	desktop->setActive (false);
	scope.platform ().runTicks (2);
	EXPECT_FALSE (popup->isOpen ()) << "the application went inactive";
	desktop->setActive (true);
	window->doClose ();
}

// A message stays above every window: a modal dialog opened under it (the
// mixdown dialog while a note of the tracks shows) would lie covered. The
// message moves below the dialog, above it where the screen ends first, and
// stays where it is when neither fits.
TEST_F (PopupTest, AMessageMovesClearOfAModalDialogOpenedUnderIt)
{
	auto window = openMainWindow ();
	struct Case
	{
		URect dialog;
		int32 top; ///< the message's top after; -1: where it was shown
	};
	for (const Case& c : {Case {URect (300, 250, 700, 550), 590}, Case {URect (300, 300, 700, 790), -2},
	                      Case {URect (300, 20, 700, 790), -1}, Case {URect (100, 100, 250, 200), -1}})
	{
		UPopupWindow* message = showPopupMessage (u"Tracks 3\u20138 have no output", 8000);
		ASSERT_NE (message, nullptr);
		auto keep = sharePtr (message);
		const URect shown (message->getFrame ());
		auto dialog = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (c.dialog, UWindow::kDialogStyle, u"mixdown", UWindow::kModalDialog));
		dialog->setModalSession (true);
		const URect now (message->getFrame ());
		const int32 expected = c.top == -1 ? shown.top : c.top == -2 ? c.dialog.top - 40 - shown.getHeight () : c.top;
		EXPECT_EQ (now.top, expected) << c.dialog.top << ".." << c.dialog.bottom;
		EXPECT_EQ (now.left, shown.left);
		EXPECT_EQ (now.getHeight (), shown.getHeight ());
		EXPECT_TRUE (message->isOpen ()) << "the note is still there to read";
		dialog->setModalSession (false);
		dialog->doClose ();
		message->doClose ();
	}
	window->doClose ();
}

TEST_F (PopupTest, AMessageToldWhileADialogWaitsLiesBesideIt)
{
	// A count the add-track dialog refused: told centred, the message lay
	// over the dialog's next field.
	auto window = openMainWindow ();
	struct Case
	{
		URect dialog;
		int32 top; ///< the message's top; -1: centred
	};
	for (const Case& c : {Case {URect (300, 330, 700, 480), 520}, Case {URect (300, 300, 700, 790), -2},
	                      Case {URect (300, 20, 700, 790), -1}})
	{
		auto dialog = IPtr<uitest::TestWindow>::share (
		    new uitest::TestWindow (c.dialog, UWindow::kDialogStyle, u"add tracks", UWindow::kModalDialog));
		dialog->setModalSession (true);
		UPopupWindow* message = showPopupMessage (u"\u201C0\u201D is no whole number from 1 to 500", 6000);
		ASSERT_NE (message, nullptr);
		auto keep = sharePtr (message);
		const URect shown (message->getFrame ());
		const int32 centred = (800 - shown.getHeight ()) / 2;
		const int32 expected = c.top == -1 ? centred : c.top == -2 ? c.dialog.top - 40 - shown.getHeight () : c.top;
		EXPECT_EQ (shown.top, expected) << c.dialog.top << ".." << c.dialog.bottom;
		EXPECT_EQ (shown.left, (1000 - shown.getWidth ()) / 2) << "centred across as before";
		dialog->setModalSession (false);
		dialog->doClose ();
		message->doClose ();
	}
	// No dialog waiting: centred as ever.
	UPopupWindow* message = showPopupMessage (u"Tracks 3\u20138 have no output", 6000);
	ASSERT_NE (message, nullptr);
	auto keep = sharePtr (message);
	EXPECT_EQ (message->getFrame ().top, (800 - message->getFrame ().getHeight ()) / 2);
	message->doClose ();
	window->doClose ();
}

TEST_F (PopupTest, AMessageMovesClearOfAWindowOpenedUnderIt)
{
	// The mixer opened over the new project's note: the note goes below it,
	// above it where the screen ends first, and stays where neither side
	// has room (a window as high as the screen) or the window lies apart.
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	struct Case
	{
		URect window;
		int32 type;
		int32 top; ///< the message's top after; -1: where it was shown, -2: above the window
	};
	for (const Case& c : {Case {URect (200, 150, 800, 600), UWindow::kFloatingWindow, 640},
	                      Case {URect (200, 150, 800, 760), UWindow::kFloatingWindow, -2},
	                      Case {URect (0, 20, 1000, 800), UWindow::kFloatingWindow, -1},
	                      Case {URect (200, 150, 800, 600), UWindow::kDocumentWindow, 640},
	                      Case {URect (0, 0, 150, 100), UWindow::kFloatingWindow, -1}})
	{
		UPopupWindow* message = showPopupMessage (u"Tracks 3\u20138 have no output", 8000);
		ASSERT_NE (message, nullptr);
		auto keep = sharePtr (message);
		const URect shown (message->getFrame ());
		auto window = adoptPtr (new uitest::TestWindow (c.window, UWindow::kFrame, u"Mixer", c.type));
		window->addRef (); // the reference closing gives up
		window->open ();
		const URect now (message->getFrame ());
		const int32 expected = c.top == -1 ? shown.top : c.top == -2 ? c.window.top - 40 - shown.getHeight () : c.top;
		EXPECT_EQ (now.top, expected) << c.window.top << ".." << c.window.bottom << " type " << c.type;
		EXPECT_EQ (now.left, shown.left);
		EXPECT_TRUE (message->isOpen ()) << "the note is still there to read";
		window->doClose ();
		message->doClose ();
	}
}

TEST_F (PopupTest, AMessageMovesIntoABandOfAWindow)
{
	// The note of the tracks without an output goes to an empty row of the
	// project window (its info line), off the tracks it would cover in the
	// screen's middle: at the row's right end, its middle on the row's; one
	// wider than the row stays centred; a row at the screen's foot keeps
	// the message on the screen, and so does one past its right edge (the
	// window's frame a pixel or two beyond it).
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	struct Case
	{
		Rect band;
		bool moved;
		int32 top; ///< the message's top after (moved)
	};
	UPopupWindow* probe = showPopupMessage (u"Tracks 3\u20138 have no output", 8000);
	ASSERT_NE (probe, nullptr);
	const int32 width = int32 (probe->getFrame ().getWidth ());
	const int32 height = int32 (probe->getFrame ().getHeight ());
	probe->doClose ();
	for (const Case& c : {Case {Rect (0, 140, 1000, 160), true, 140 + (20 - height) / 2},
	                      Case {Rect (0, 140, width - 1, 160), false, 0},
	                      Case {Rect (200, 790, 900, 800), true, 800 - height},
	                      Case {Rect (0, 140, 1002, 160), true, 140 + (20 - height) / 2}, Case {Rect (), false, 0}})
	{
		UPopupWindow* message = showPopupMessage (u"Tracks 3\u20138 have no output", 8000);
		ASSERT_NE (message, nullptr);
		auto keep = sharePtr (message);
		const URect shown (message->getFrame ());
		EXPECT_EQ (controller.getDesktop ()->moveMessagesInto (c.band), c.moved) << c.band.left << ".." << c.band.right;
		const URect now (message->getFrame ());
		if (c.moved)
		{
			EXPECT_EQ (now.right, std::min (c.band.right, 1000));
			EXPECT_EQ (now.top, c.top);
		}
		else
			EXPECT_EQ (now, shown) << "it stays where it was shown";
		EXPECT_EQ (now.getWidth (), shown.getWidth ());
		EXPECT_EQ (now.getHeight (), shown.getHeight ());
		message->doClose ();
		// Asked into the band before it shows, it opens there at once (its
		// window is placed before the platform maps it); the band is the
		// scope's only.
		{
			UMessageBandScope inBand (c.band);
			UPopupWindow* placed = showPopupMessage (u"Tracks 3\u20138 have no output", 8000);
			ASSERT_NE (placed, nullptr);
			auto keepPlaced = sharePtr (placed);
			EXPECT_EQ (Rect (placed->getFrame ()), Rect (now)) << "opened where the move puts it";
			placed->doClose ();
		}
		EXPECT_TRUE (controller.getDesktop ()->getMessageBand ().isEmpty ());
	}
}

// A message told in a band of a window (the project window's info line) is
// that window's: its child window, left in its band when a window opens
// over it (the platform stacks it with its owner, under that window), and
// closed with it. The owner is the scope's only.
TEST_F (PopupTest, AMessageInABandOfAWindowIsThatWindowsAndStaysInItsBand)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	auto project = adoptPtr (new uitest::TestWindow (URect (0, 0, 1000, 800), UWindow::kFrame));
	project->addRef (); // the reference closing gives up
	project->open ();
	UPopupWindow* message = nullptr;
	{
		UMessageBandScope inInfoLine (Rect (0, 140, 1000, 160), project.get ());
		EXPECT_EQ (controller.getDesktop ()->getMessageBandOwner (), project.get ());
		message = showPopupMessage (u"Tracks 3\u20138 have no output", 8000);
	}
	EXPECT_EQ (controller.getDesktop ()->getMessageBandOwner (), nullptr);
	ASSERT_NE (message, nullptr);
	auto keep = sharePtr (message);
	EXPECT_EQ (message->getOwnerWindow (), project.get ());
	const URect shown (message->getFrame ());
	auto mixer = adoptPtr (new uitest::TestWindow (URect (200, 100, 800, 600), UWindow::kFrame, u"Mixer",
	                                               UWindow::kFloatingWindow));
	mixer->addRef ();
	mixer->open ();
	EXPECT_EQ (message->getFrame (), shown) << "it stays in its band, under the mixer";
	mixer->doClose ();
	project->doClose ();
	EXPECT_FALSE (message->isOpen ()) << "it closes with its window";
}

// A message of a window follows it: the window made narrower (the right
// edge 300 pixels in), the message keeps its place at the band's right end
// instead of floating beside the window; the window moved down, it moves
// down with it. Another window's change moves it not.
TEST_F (PopupTest, AMessageOfAWindowFollowsItsWindowsFrame)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1600, 1000)}, {Rect (0, 0, 1600, 1000)});
	auto project = adoptPtr (new uitest::TestWindow (URect (0, 0, 1600, 1000), UWindow::kFrame));
	project->addRef (); // the reference closing gives up
	project->open ();
	auto other = adoptPtr (new uitest::TestWindow (URect (100, 100, 500, 400), UWindow::kFrame, u"Mixer"));
	other->addRef ();
	other->open ();
	UPopupWindow* message = nullptr;
	{
		UMessageBandScope inInfoLine (Rect (0, 140, 1600, 160), project.get ());
		message = showPopupMessage (u"Tracks 3\u201316 have no output", 8000);
	}
	ASSERT_NE (message, nullptr);
	auto keep = sharePtr (message);
	const URect shown (message->getFrame ());
	EXPECT_EQ (shown.right, 1600);
	project->setFrame (URect (0, 0, 1300, 1000), true);
	EXPECT_EQ (message->getFrame ().right, 1300) << "at the narrower window's right end";
	EXPECT_EQ (message->getFrame ().top, shown.top);
	EXPECT_EQ (message->getFrame ().getWidth (), shown.getWidth ());
	project->setFrame (URect (0, 50, 1300, 900), true);
	EXPECT_EQ (message->getFrame ().top, shown.top + project->getFrame ().top) << "down with the window";
	EXPECT_EQ (project->getFrame ().top, 50);
	const URect followed (message->getFrame ());
	other->setFrame (URect (200, 100, 600, 400), true);
	EXPECT_EQ (message->getFrame (), followed) << "another window's move leaves it";
	other->doClose ();
	project->doClose ();
}

TEST_F (PopupTest, SelectorsPlaceChooseAndCancel)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	auto content = adoptPtr (new UView (URect (0, 0, 100, 100)));
	RowSelector selector (content.get (), nullptr);
	int32 row = -1;
	int32 column = -1;

	// Placement: shifted to end 8 pixels inside the monitor.
	during (20, [&] {
		UPopupWindow* window = UPopupSelector::getOpenWindow ();
		ASSERT_NE (window, nullptr);
		EXPECT_EQ (window->getFrame ().left, 1000 - 8 - 100);
		EXPECT_EQ (window->getFrame ().top, 800 - 8 - 100);
		int32 r = 0;
		int32 c = 0;
		EXPECT_FALSE (selector.popup (Point (0, 0), r, c)) << "one selector at a time";
		window->onKeyDown (UKeyCode (0, 6, 0));
	});
	selector.highlighted = 2;
	EXPECT_FALSE (selector.popup (Point (980, 790), row, column)) << "Esc with a highlighted cell";

	// Return with a highlighted cell chooses it.
	during (20, [&] { UPopupSelector::getOpenWindow ()->onKeyDown (UKeyCode (0, 4, 0)); });
	EXPECT_TRUE (selector.popup (Point (10, 10), row, column));
	EXPECT_EQ (row, 2);
	EXPECT_EQ (content->getParent (), nullptr) << "the content goes back out of the window";

	// Pressing on one cell, dragging to another and releasing inside
	// chooses the second one.
	selector.highlighted = -1;
	during (20, [&] {
		UPopupWindow* window = UPopupSelector::getOpenWindow ();
		UPoint origin (0, 0);
		window->localToScreen (origin);
		mouse (HeadlessEvent::kMouseDown, Point (origin.x + 50, origin.y + 10), 0);
		mouse (HeadlessEvent::kMouseMove, Point (origin.x + 50, origin.y + 70), 30);
		mouse (HeadlessEvent::kMouseUp, Point (origin.x + 50, origin.y + 70), 60);
	});
	EXPECT_TRUE (selector.popup (Point (200, 200), row, column));
	EXPECT_EQ (row, 3);
	EXPECT_EQ (selector.highlights, (std::vector<int32>{0, 3}));
}

TEST_F (PopupTest, SelectorPlacementAndAutoScrollDelays)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1000, 800)}, {Rect (0, 0, 1000, 800)});
	struct Case
	{
		Point where;
		int32 height;
		Point topLeft;
	};
	const Case cases[] = {
	    {Point (980, 790), 100, Point (892, 692)}, // pulled 8 pixels inside
	    {Point (980, 790), 790, Point (980, 790)}, // taller than the monitor less 16: not moved at all
	    {Point (1500, 900), 100, Point (1500, 900)}, // on no monitor: at the point
	};
	for (const Case& c : cases)
	{
		auto content = adoptPtr (new UView (URect (0, 0, 100, c.height)));
		RowSelector selector (content.get (), nullptr);
		Point seen;
		during (20, [&] {
			UPopupWindow* window = UPopupSelector::getOpenWindow ();
			seen = Point (window->getFrame ().left, window->getFrame ().top);
			window->onKeyDown (UKeyCode (0, 6, 0));
		});
		int32 row = 0;
		int32 column = 0;
		selector.popup (c.where, row, column);
		EXPECT_EQ (seen, c.topLeft) << c.where.x << "," << c.where.y << " height " << c.height;
	}

	struct Delay
	{
		int32 distance;
		int32 ms;
	};
	const Delay delays[] = {{0, 105}, {9, 105}, {25, 75}, {69, 15}, {70, 5}, {500, 5}};
	for (const Delay& d : delays)
		EXPECT_EQ (UPopupSelectorWindow::autoScrollDelay (d.distance), d.ms) << d.distance;
}

// Popups walk their controls by geometry: Tab goes to the nearest control
// on the right, Shift-Tab on the left, the arrows through the order by left
// then top edge (Right and Down the preceding one, with wrap-around). Views
// that are no controls are passed over.
TEST_F (PopupTest, TabAndArrowsWalkThePopupsControlsByGeometry)
{
	auto popup = adoptPtr (newPopup (URect (100, 100, 300, 200)));
	auto control = [&] (const URect& frame, const char16* name) {
		auto* view = new UControl (frame, name, nullptr, 0);
		view->setWantsFocus (true);
		popup->addView (view);
		return view;
	};
	UControl* topLeft = control (URect (10, 10, 50, 30), u"top left");
	UControl* bottomLeft = control (URect (10, 50, 50, 70), u"bottom left");
	UControl* topRight = control (URect (100, 10, 140, 30), u"top right");
	UControl* bottomRight = control (URect (100, 50, 140, 70), u"bottom right");
	auto* plain = new UView (URect (60, 10, 90, 30), u"plain");
	plain->setWantsFocus (true);
	popup->addView (plain);
	popup->addRef ();
	ASSERT_TRUE (popup->open ());
	UDesktop* desktop = controller.getDesktop ();

	struct Step
	{
		uint8 key;
		uint8 modifiers;
		UControl* expected;
	};
	const Step steps[] = {
	    {kVKeyTab, 0, topRight},                // nearest on the right, over the plain view
	    {kVKeyTab, kShiftModifier, topLeft},    // nearest on the left
	    {kVKeyDown, 0, bottomRight},            // forward arrow: the preceding one, wrapping round
	    {kVKeyUp, 0, topLeft},                  // backward arrow: the following one, wrapping round
	    {kVKeyLeft, 0, bottomLeft},
	    {kVKeyRight, 0, topLeft},
	};
	desktop->focusView (topLeft);
	for (const Step& s : steps)
	{
		SCOPED_TRACE (s.expected->getName ().text8 ());
		EXPECT_TRUE (desktop->onKeyDown (UKeyCode (0, s.key, s.modifiers)));
		EXPECT_EQ (desktop->getFocusView (), s.expected);
	}
	popup->doClose ();
}

namespace {

/** A view that takes the focus and, when asked to, every key. */
class KeyTaker : public UView
{
public:
	explicit KeyTaker (const URect& frame, bool takes) : UView (frame), takes (takes) { setWantsFocus (true); }
	bool takes;
	int32 escapes = 0;
	bool onKeyDown (const UKeyCode& key) override
	{
		escapes += key.virtualKey == kVKeyEscape ? 1 : 0;
		return takes;
	}
};

} // namespace

// Every popup goes by a plain Escape, whatever its style: also one that
// took no activation while the focus stays in the document window, once
// the focused view there left the key (one that takes it keeps it, as an
// edit whose list it ends); a popup with the focus inside lets that view
// hear it first. Escape with a modifier closes nothing.
TEST_F (PopupTest, EscapeClosesThePopupInFront)
{
	auto document = adoptPtr (new uitest::TestWindow (URect (0, 0, 400, 300), 0, u"Document"));
	document->addRef (); // the reference closing gives up
	auto* behind = new KeyTaker (URect (0, 0, 100, 20), false);
	document->addView (behind);
	document->open ();
	UDesktop::instance ()->focusView (behind);

	auto popup = adoptPtr (new UPopupWindow (URect (100, 100, 200, 160), UWindow::kNoActivate));
	popup->addRef (); // the reference closing gives up
	popup->open ();
	controller.dispatchKeyDown (UKeyCode (0, kVKeyEscape, kShiftModifier));
	scope.platform ().runTicks (2);
	EXPECT_TRUE (popup->isOpen ()) << "shift+Escape is not Escape";
	EXPECT_EQ (behind->escapes, 1) << "the focused view had it";
	EXPECT_TRUE (controller.dispatchKeyDown (UKeyCode (0, kVKeyEscape, 0)));
	scope.platform ().runTicks (2);
	EXPECT_FALSE (popup->isOpen ());
	EXPECT_EQ (behind->escapes, 2) << "the focused view heard it first";
	// A focused view that takes Escape keeps the popup.
	auto kept = adoptPtr (new UPopupWindow (URect (100, 100, 200, 160), UWindow::kNoActivate));
	kept->addRef ();
	kept->open ();
	behind->takes = true;
	EXPECT_TRUE (controller.dispatchKeyDown (UKeyCode (0, kVKeyEscape, 0)));
	scope.platform ().runTicks (2);
	EXPECT_TRUE (kept->isOpen ());
	kept->doClose ();

	// The focus inside the popup: its view hears Escape first; one that
	// leaves it lets the popup close.
	for (bool viewTakes : {true, false})
	{
		auto focused = adoptPtr (new UPopupWindow (URect (100, 100, 200, 160), UWindow::kFrame));
		focused->addRef ();
		auto* field = new KeyTaker (URect (0, 0, 80, 20), viewTakes);
		focused->addView (field);
		focused->open ();
		UDesktop::instance ()->focusView (field);
		EXPECT_TRUE (controller.dispatchKeyDown (UKeyCode (0, kVKeyEscape, 0)));
		scope.platform ().runTicks (2);
		EXPECT_EQ (field->escapes, 1);
		EXPECT_EQ (focused->isOpen (), viewTakes);
		if (focused->isOpen ())
			focused->doClose ();
	}
	document->doClose ();
}
