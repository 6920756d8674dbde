/*
 * Tests frames and the two window kinds against exact rectangles and routed events. Rectangles are
 * compared as text, and title heights are measured with the scheme's label font instead of being
 * written down, so the expectations follow whatever font is in use. The event tests go through a
 * real parent window, since what matters is which view gets the click. Window tests run on two
 * simulated displays, and closing takes effect only once the platform's ticks have run.
 */
#include "ui/views/uframe.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/graphics/ufont.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Gives left, top, right and bottom as one string, so that a failed comparison prints the whole
// rectangle.
std::string rectText (const URect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

// Measures the text the way UFrame::updateClientRect does, with font 1 and getStringBounds; the
// two must stay in step.
int32 labelHeight (const char16* text)
{
	UFont font;
	font = UDelegatingScheme::current ()->getFont (1);
	URect bounds;
	UFont::getStringBounds (font, text, bounds);
	return bounds.getHeight ();
}

/** Counts the clicks that reach it. */
struct ClickCounter : UView
{
	explicit ClickCounter (const URect& frame) : UView (frame) {}
	int32 clicks = 0;
	// Answering true ends the routing, so one click is counted once.
	bool onMouseDown (const UPoint&) override
	{
		clicks++;
		return true;
	}
};

} // namespace

TEST (UFrame, ClientRectanglesByKindAndTitle)
{
	const int32 h = labelHeight (u"Inputs");
	// With a height of 0 a titled frame could hardly be told from an untitled one, and the cases
	// below would prove little.
	ASSERT_GT (h, 0);
	struct Case
	{
		int32 kind;
		const char16* title;
		std::string client;
	} cases[] = {
	    {UFrame::kWorkArea, u"Inputs", "2,2,98,48"},
	    {UFrame::kGroupFrame, u"", "2,2,98,48"},
	    {UFrame::kGroupFrame, u"Inputs", "2," + std::to_string (h + 2) + ",98,48"},
	    {UFrame::kDialogFrame, u"Inputs", "2," + std::to_string (h + 2) + ",98,48"},
	    {UFrame::kSeparator, u"Inputs", "2,2,98,48"},
	    {UFrame::kSolidRect, nullptr, "0,0,100,50"},
	    {UFrame::kFrameRoundRect, nullptr, "0,0,100,50"},
	    {UFrame::kInvisible, nullptr, "2,2,98,48"},
	    {UFrame::kWheelMoveTrue, nullptr, "2,2,98,48"},
	    {42, nullptr, "2,2,98,48"},
	};
	for (const Case& c : cases)
	{
		// The frame sits at (10, 10) but the client rectangles start at 0 or 2: they are relative
		// to the frame, which is 100 x 50. Kind 42 has no name in the enum and still gets the
		// plain inset.
		auto frame = adoptPtr (new UFrame (URect (10, 10, 110, 60), c.kind, c.title));
		EXPECT_EQ (rectText (frame->getClientRect ()), c.client) << c.kind;
	}

	// A title set later moves the content down by its height.
	auto group = adoptPtr (new UFrame (URect (0, 0, 100, 50), UFrame::kGroupFrame, nullptr));
	EXPECT_EQ (group->getClientRect ().top, 2);
	group->setName (u"Inputs");
	EXPECT_EQ (group->getClientRect ().top, h + 2);

	// The client size is given through the frame's right and bottom edges.
	group->setClientSize (URect (0, 0, 50, 30), false);
	// The width is 50 plus an inset of 2 on both sides, 54. The height is the title and its inset
	// (h + 2), the client's 30 and the lower inset of 2.
	EXPECT_EQ (rectText (group->getFrame ()), "0,0,54," + std::to_string (h + 2 + 30 + 2));
}

TEST (UFrame, CatchersTakeClicksAndWheelTurns)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	auto window = IPtr<uitest::TestWindowView>::adopt (new uitest::TestWindowView (URect (0, 0, 200, 200)));
	// The window is not opened in this test, so it is marked as shown by hand.
	window->setFlag (UView::kShown, true);
	auto* behind = new ClickCounter (URect (0, 0, 200, 200));
	window->addView (behind);
	// Covers only the upper left quarter and is added after the counter, so that it lies in front:
	// (50, 50) hits both views, (150, 150) the counter alone.
	auto* catcher = new UFrame (URect (0, 0, 100, 100), UFrame::kMouseDownTrue, nullptr);
	window->addView (catcher);

	EXPECT_TRUE (window->onMouseDown (UPoint (50, 50)));
	EXPECT_EQ (behind->clicks, 0) << "the catcher swallows the click";
	EXPECT_TRUE (window->onMouseDown (UPoint (150, 150)));
	EXPECT_EQ (behind->clicks, 1);
	catcher->setKind (UFrame::kInvisible);
	window->onMouseDown (UPoint (50, 50));
	EXPECT_EQ (behind->clicks, 2) << "an invisible frame routes clicks on";

	auto wheel = adoptPtr (new FMessage ("Wheel"));
	// The same message under two kinds: the frame is still invisible here and leaves it
	// unanswered, then takes it as kWheelMoveTrue.
	EXPECT_EQ (catcher->handleMessage (wheel.get ()), 0);
	catcher->setKind (UFrame::kWheelMoveTrue);
	EXPECT_EQ (catcher->handleMessage (wheel.get ()), 1);

	// Frames of kind 0 and above show their parent's background.
	catcher->setBrush (UBrush (UColor (0xFF102030u)));
	// The kind is still negative, so the frame answers with its own brush in spite of having a
	// parent; the comparison is by address.
	EXPECT_EQ (catcher->getBackground (), &catcher->getBrush ());
	catcher->setKind (UFrame::kGroupFrame);
	EXPECT_EQ (catcher->getBackground (), window->getBackground ());
}

TEST (UFrame, PanelsAndFullScreenWindows)
{
	uitest::HeadlessScope scope;
	UController controller {1};
	// The first list holds the whole displays, the second has the main one starting at 25. The
	// frames expected below start at 0, so a full-screen window must use the first.
	scope.platform ().setDisplays ({Rect (0, 0, 1920, 1080), Rect (1920, 0, 3200, 1024)},
	                               {Rect (0, 25, 1920, 1080), Rect (1920, 0, 3200, 1024)});

	auto panel = sharePtr (new UPanel (URect (10, 10, 210, 110), UWindow::kPanelStyle, u"Meters"));
	EXPECT_EQ (panel->getWindowType (), UWindow::kFloatingWindow);
	EXPECT_EQ (panel->getStyle (), (uint32)UWindow::kPanelStyle) << "the style as given";
	ASSERT_TRUE (panel->open ());
	EXPECT_TRUE (panel->isOpen ());
	panel->doClose ();
	EXPECT_FALSE (panel->isOpen ());

	struct Case
	{
		uint32 style;
		int32 monitor;
		std::string frame;
		std::string limits;
	} cases[] = {
	    {UWindow::kWindowStyle, 1, "1920,0,3200,1024", "1280,1024,1280,1024"},
	    {UWindow::kWindowStyle, -1, "0,0,1920,1080", "1920,1080,1920,1080"},
	    {UWindow::kWindowStyle, 5, "0,0,1920,1080", "80,20,10000,10000"}, // no such monitor
	};
	for (const Case& c : cases)
	{
		// Monitor 1 is 3200 - 1920 = 1280 wide and 1024 high, and its size appears as both minimum
		// and maximum. For monitor 5 the move fails before any limits are set, so the window's
		// default limits remain around the main screen's frame.
		auto window = adoptPtr (new UFullScreenWindow (c.style, c.monitor));
		EXPECT_EQ (window->getWindowType (), UWindow::kFullScreenWindow);
		EXPECT_EQ (window->getName (), String (u"FullScreen"));
		EXPECT_FALSE (window->hasStyle (UWindow::kSizable | UWindow::kTitle | UWindow::kFrame));
		EXPECT_EQ (rectText (window->getFrame ()), c.frame) << c.monitor;
		URect limits;
		window->getSizeLimits (limits);
		EXPECT_EQ (rectText (limits), c.limits) << c.monitor;
	}
	auto moving = adoptPtr (new UFullScreenWindow (0, 0));
	// Two displays make 0 and 1 the valid indices, so 2 is the first one refused.
	EXPECT_FALSE (moving->moveToMonitor (2));
	// x = 2000 lies beyond the first display's right edge at 1920.
	EXPECT_TRUE (moving->moveToMonitorAt (UPoint (2000, 10)));
	EXPECT_EQ (rectText (moving->getFrame ()), "1920,0,3200,1024");

	// With a close style Escape (shift too) and a right click close it;
	// without one Escape does not.
	struct CloseCase
	{
		uint32 style;
		bool rightClick;
		bool closes;
	} closeCases[] = {
	    {UWindow::kCloseOnEscape, false, true},
	    {UWindow::kCloseOnEnter, true, true},
	    {0, false, false},
	};
	for (const CloseCase& c : closeCases)
	{
		auto window = sharePtr (new UFullScreenWindow (c.style, 0));
		ASSERT_TRUE (window->open ());
		if (c.rightClick)
		{
			// onMouseDown receives only a point and asks the controller for the buttons, so they
			// must be set before the call and cleared after it, or the next case would still see a
			// button held.
			controller.setMouseDown (Point (10, 10), 4);
			window->onMouseDown (UPoint (10, 10));
			controller.setMouseDown (Point (0, 0), 0);
		}
		else
			window->onKeyDown (UKeyCode (0, kVKeyEscape, kShiftModifier));
		// The close is posted, not carried out in the handler; isOpen would still be true without
		// these ticks.
		scope.platform ().runTicks (2);
		EXPECT_EQ (window->isOpen (), !c.closes) << c.style;
		// The case without a close style leaves its window open, so it is closed here before the
		// pointer lets go of it.
		if (window->isOpen ())
			window->doClose ();
	}
}
