#include "ui/views/uscrollview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controls/ucontrol.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/recordingdrawdevice.h"
#include "ui/graphics/udrawport.h"
#include "ui/graphics/uscheme.h"
#include "ui/platform/cocoawindow.h"
#include "values/uscrollvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using uitest::TestWindow;
using uitest::TestWindowView;

namespace {

std::string str (const Rect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

// A scheme that makes a plain control for scroll bars, which shows its
// name; installed as the current scheme for its lifetime.
class BarScheme : public UScheme
{
public:
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override
	{
		if (kind != 4)
			return UScheme::createControl (kind, rect, style, value, text);
		auto* bar = new UControl (rect, vertical (style), value, style);
		return bar;
	}
	static const char16* vertical (uint32 style) { return style ? u"vbar" : u"hbar"; }
};

// A scheme that makes no scroll bars.
class NoBarScheme : public UScheme
{
public:
	UControl* createControl (int32 kind, const URect& rect, uint32 style, UValue* value, const char16* text) override
	{
		return kind == 4 ? nullptr : UScheme::createControl (kind, rect, style, value, text);
	}
};

struct CurrentScheme
{
	explicit CurrentScheme (UScheme* scheme) { UScheme::setCurrent (scheme); }
	~CurrentScheme () { UScheme::setCurrent (nullptr); }
};

// Rows of a fixed height, each painted in its own colour; counts the rows
// it paints.
class Rows : public UView
{
public:
	Rows (int32 width, int32 count, int32 height) : UView (URect (0, 0, width, count * height)), rowHeight (height) {}
	int32 rowHeight;
	int32 painted = 0;
	static uint32 colorOf (int32 row) { return 0xFF000000u | uint32 (row * 7919 % 0xFFFFFF); }
	void draw (const URect& area) override
	{
		UDrawPort port (this);
		for (int32 row = std::max (0, area.top / rowHeight); row * rowHeight < area.bottom; row++)
		{
			port.setBrush (UBrush (UColor (colorOf (row))));
			port.drawRect (URect (0, row * rowHeight, getWidth (), (row + 1) * rowHeight));
			painted++;
		}
	}
};

void flush ()
{
	if (UpdateHandler* handler = UpdateHandler::instance ())
		handler->flushDeferred (nullptr);
}

IPtr<UScrollView> makeScrollView (const URect& size, uint64 style, int32 targetWidth, int32 targetHeight,
                                  int32 titleHeight = 0)
{
	return adoptPtr (new UScrollView (size, style, new UView (URect (0, 0, targetWidth, targetHeight)), titleHeight));
}

} // namespace

//------------------------------------------------------------------------
// Structure
//------------------------------------------------------------------------

// The value ranges follow the container and the target, in pixels or in
// steps.
TEST (UScrollView, RangesFollowContainerAndTarget)
{
	struct Case
	{
		int32 targetWidth, step;
		int32 max, page, line, pageStep;
	} cases[] = {
	    {1000, -1, 700, 300, 60, 270},
	    {1000, 20, 35, 15, 1, 14},
	    {990, 20, 35, 15, 1, 14},
	    {200, -1, 0, 200, 60, 270},
	    // As wide as the container but no whole number of steps: nothing
	    // to scroll; a pixel more scrolls one step.
	    {300, 41, 0, 8, 1, 7},
	    {301, 41, 1, 7, 1, 7},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.targetWidth);
		auto view = makeScrollView (URect (0, 0, 300, 100), 0, c.targetWidth, 50);
		view->setScrollStep (c.step, -1);
		auto* value = static_cast<UScrollValue*> (view->getHorizontalValue ());
		EXPECT_EQ (value->getMax (), c.max);
		EXPECT_EQ (value->getPageSize (), c.page);
		EXPECT_EQ (value->getLineStep (), c.line);
		EXPECT_EQ (value->getPageStep (), c.pageStep);
	}

	// A slave axis keeps its range; a plain value gets only its maximum.
	auto view = makeScrollView (URect (0, 0, 300, 100), UScrollView::kSlaveTargetHorizontal, 1000, 500);
	EXPECT_EQ (view->getHorizontalValue ()->getMax (), 0);
	EXPECT_EQ (view->getVerticalValue ()->getMax (), 400);
	auto plain = adoptPtr (new UIntValue (0, 5));
	view->setVerticalValue (plain.get ());
	EXPECT_EQ (plain->getMax (), 400);
	EXPECT_EQ (view->getVerticalValue (), plain.get ());
}

// A width or height of -1 fits the view to the target and its bars; the
// container leaves the bars' room and the title strip.
TEST (UScrollView, GeometryOfBarsTitleAndBorder)
{
	BarScheme scheme;
	CurrentScheme current (&scheme);
	auto fitted = makeScrollView (URect (10, 10, 9, 9), UScrollView::kHScroll | UScrollView::kVScroll, 120, 80);
	EXPECT_EQ (str (fitted->getFrame ()), "10,10,145,105");

	auto view = makeScrollView (URect (0, 0, 200, 150),
	                            UScrollView::kHScroll | UScrollView::kVScroll | UScrollView::kTitle |
	                                UScrollView::kTitleGap | UScrollView::kBorder,
	                            1000, 1000, 20);
	EXPECT_EQ (str (view->getClientRect ()), "2,2,198,148");
	EXPECT_EQ (str (view->getContainer ()->getFrame ()), "0,22,181,131");
	ASSERT_NE (view->getHorizontalBar (), nullptr);
	EXPECT_EQ (str (view->getHorizontalBar ()->getFrame ()), "0,131,181,146");
	EXPECT_EQ (str (view->getVerticalBar ()->getFrame ()), "181,22,196,131");
	// The bars show the scroll values.
	EXPECT_EQ (static_cast<UControl*> (view->getVerticalBar ())->getValue (), view->getVerticalValue ());

	// Neighbours at the ends of the horizontal bar: room kept, and hidden
	// while the bar is narrower than 60 pixels.
	auto narrow = makeScrollView (URect (0, 0, 200, 100), UScrollView::kHScroll | UScrollView::kDisplaceNeighbours, 1000,
	                              50);
	auto* left = new UView (URect (0, 85, 70, 100));
	narrow->addView (left);
	narrow->setHorizontalNeighbourSpace (70, 70);
	EXPECT_EQ (str (narrow->getHorizontalBar ()->getFrame ()), "70,85,130,100");
	narrow->setFrame (URect (0, 0, 199, 100), false);
	narrow->setStyle (UScrollView::kDisplaceNeighbours); // re-places the bars with displacement
	EXPECT_FALSE (left->isShown ());
	EXPECT_EQ (str (narrow->getHorizontalBar ()->getFrame ()), "0,85,129,100");
	narrow->setFrame (URect (0, 0, 200, 100), false);
	narrow->setStyle (UScrollView::kDisplaceNeighbours);
	EXPECT_TRUE (left->isShown ());
	EXPECT_EQ (str (narrow->getHorizontalBar ()->getFrame ()), "70,85,130,100");
}

// Automatic hiding: a bar comes when the target outgrows the container and
// goes when it fits again, its axis back at 0 and the target filling the
// container across it.
TEST (UScrollView, AutoHideBars)
{
	NoBarScheme noBars; // outlives the current scheme's slot
	BarScheme scheme;
	CurrentScheme current (&scheme);
	auto view = makeScrollView (URect (0, 0, 200, 100), UScrollView::kAutoHideVertical, 150, 300);
	ASSERT_NE (view->getVerticalBar (), nullptr);
	EXPECT_EQ (view->getContainer ()->getFrame ().getWidth (), 185);
	view->setVerticalPosition (50);
	flush ();
	UView* target = view->getClientView ();
	EXPECT_EQ (target->getFrame ().top, -50);

	view->getContainer ()->setChildFrame (target, URect (0, -50, 150, 30), true);
	EXPECT_EQ (view->getVerticalBar (), nullptr);
	EXPECT_EQ (view->getVerticalPosition (), 0);
	EXPECT_EQ (str (target->getFrame ()), "0,0,200,80");
	EXPECT_EQ (view->getContainer ()->getFrame ().getWidth (), 200);

	// A scheme without bars: the room still follows the style.
	UScheme::setCurrent (&noBars);
	auto bare = makeScrollView (URect (0, 0, 200, 100), UScrollView::kAutoHideVertical, 150, 300);
	EXPECT_EQ (bare->getVerticalBar (), nullptr);
	EXPECT_TRUE (bare->hasStyle (UScrollView::kVScroll));
	EXPECT_EQ (bare->getContainer ()->getFrame ().getWidth (), 185);
}

// The target's container passes size changes and context menus on, and
// the target follows the container's width or height when asked.
TEST (UScrollView, ContainerTellsTheTarget)
{
	struct Target : UView
	{
		using UView::UView;
		std::vector<std::string> heard;
		int32 handleMessage (FMessage* message) override
		{
			std::string id = message->getId ();
			if (auto* size = FCast<URect> (message->getCmObject ("NewSize")))
			{
				id += ' ';
				id += str (*size);
			}
			heard.push_back (id);
			return 1;
		}
	};
	auto* target = new Target (URect (0, 0, 50, 500));
	auto view = adoptPtr (new UScrollView (URect (0, 0, 200, 100), UScrollView::kAdjustTargetWidth, target, 0));
	target->heard.clear ();
	view->setFrame (URect (0, 0, 240, 100), false);
	ASSERT_FALSE (target->heard.empty ());
	EXPECT_EQ (target->heard.front (), "UpdateSize 0,0,240,100");
	EXPECT_EQ (target->getFrame ().getWidth (), 240);

	auto menu = adoptPtr (new FMessage ("ContextMenu"));
	menu->setObject ("BaseView", view->getContainer (), false);
	EXPECT_EQ (view->getContainer ()->handleMessage (menu.get ()), 1);
	EXPECT_EQ (view->handleMessage (menu.get ()), 0);
	auto other = adoptPtr (new FMessage ("Other"));
	EXPECT_EQ (view->handleMessage (other.get ()), 1);
	EXPECT_EQ (target->heard.back (), "Other");

	// Points into the target, and up from a view inside it.
	view->setVerticalPosition (100);
	flush ();
	UPoint p (10, 10);
	EXPECT_TRUE (view->isInTarget (p));
	EXPECT_EQ (p.y, 110);
	auto* inner = new UView (URect (5, 200, 20, 220));
	target->addView (inner);
	UPoint q (1, 2);
	UScrollView::convertToTarget (inner, q);
	EXPECT_EQ (q.x, 6);
	EXPECT_EQ (q.y, 202);
}

// "transparentcontent" fills the strips around the target in the
// container's own coordinates, whatever the title strip or the scroll
// position.
TEST (UScrollView, TransparentContentFillsTheUncoveredStrips)
{
	TestWindowView window (URect (0, 0, 300, 300));
	auto device = adoptPtr (new uitest::RecordingDrawDevice);
	window.setDrawDevice (device.get ());
	auto* view = new UScrollView (URect (0, 0, 200, 150), UScrollView::kTitle | UScrollView::kTransparentContent,
	                              new UView (URect (0, 0, 120, 400)), 30);
	window.addView (view);
	view->setVerticalPosition (100);
	flush ();
	device->take ();
	view->getContainer ()->draw (URect (0, 0, 200, 120));
	std::vector<std::string> fills;
	for (const std::string& call : device->take ())
		if (call.rfind ("drawRect", 0) == 0)
			fills.push_back (call);
	// Only the strip right of the target (container at y 30 in the window).
	EXPECT_EQ (fills, (std::vector<std::string> {"drawRect 120,30,200,150"}));
}

// A stepped axis scrolls in whole steps up to its last step, which stops
// where the target's far edge meets the container's: never past it, the
// step unchanged before it. Before, the container counted in whole steps
// and the target's last part as one more left up to two steps less a pixel
// of empty ground after the end (a 41-pixel step: 48 pixels at 990).
TEST (UScrollView, ASteppedAxisEndsAtTheTargetsEdge)
{
	struct Case
	{
		int32 targetWidth, step;
		int32 max, endLeft;
	} cases[] = {
	    {990, 41, 17, -690},   // 690 beyond: 16 whole steps and a part
	    {1000, 41, 18, -700},  // 700 beyond
	    {300 + 41 * 5, 41, 5, -205}, // whole steps beyond: the last is whole
	    {301, 41, 1, -1},
	    {1000, 20, 35, -700},
	    {990, 20, 35, -690},
	    {990, -1, 690, -690},  // in pixels: as before
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (std::to_string (c.targetWidth) + " in steps of " + std::to_string (c.step));
		auto view = makeScrollView (URect (0, 0, 300, 100), 0, c.targetWidth, 50);
		view->setScrollStep (c.step, -1);
		UValue* value = view->getHorizontalValue ();
		EXPECT_EQ (value->getMax (), c.max);
		UView* target = view->getClientView ();
		if (c.step > 0 && c.max > 1)
		{
			value->setValue (c.max - 1);
			flush ();
			EXPECT_EQ (target->getFrame ().left, -(c.max - 1) * c.step) << "a whole step before the end";
		}
		value->setValue (c.max);
		flush ();
		EXPECT_EQ (target->getFrame ().left, c.endLeft);
		EXPECT_EQ (target->getFrame ().right, view->getVisibleWidth ()) << "the far edges meet";
	}

	// Made wider at the end, the container shows more of the target: the
	// last step moves back with it, though the value stays.
	auto view = makeScrollView (URect (0, 0, 300, 100), 0, 990, 50);
	view->setScrollStep (41, -1);
	UView* target = view->getClientView ();
	view->getHorizontalValue ()->setValue (17);
	flush ();
	view->setFrame (URect (0, 0, 310, 100), false);
	flush ();
	EXPECT_EQ (view->getHorizontalValue ()->getValue (), 17);
	EXPECT_EQ (target->getFrame ().left, -680);
	// A request to show what lies before the end counts from where the
	// last step stopped (680), not from 17 whole steps (697): 600 shows.
	EXPECT_TRUE (view->makeVisible (URect (600, 0, 620, 10), 0));
	EXPECT_EQ (view->getHorizontalValue ()->getValue (), 14);
	EXPECT_LE (-target->getFrame ().left, 600);
}

//------------------------------------------------------------------------
// Movement
//------------------------------------------------------------------------

// Value changes move the target by whole steps; the same value again moves
// nothing; a new target is moved to the current position.
TEST (UScrollView, ValuesMoveTheTarget)
{
	auto view = makeScrollView (URect (0, 0, 200, 100), 0, 1000, 2000);
	view->setScrollStep (-1, 20);
	UView* target = view->getClientView ();
	view->getVerticalValue ()->setValue (3);
	flush ();
	EXPECT_EQ (target->getFrame ().top, -60);
	target->setFrame (URect (0, 0, 1000, 2000), false);
	view->getVerticalValue ()->setValue (3);
	flush ();
	EXPECT_EQ (target->getFrame ().top, 0); // unchanged value: no movement

	auto* replacement = new UView (URect (0, 0, 1000, 2000));
	view->setClientView (replacement);
	view->setHorizontalPosition (40);
	flush ();
	EXPECT_EQ (str (replacement->getFrame ()), "-40,-60,960,1940");
	EXPECT_EQ (view->getClientView (), replacement);

	// The title moves with a horizontal scroll, its right edge staying.
	auto titled = makeScrollView (URect (0, 0, 200, 100), UScrollView::kTitle | UScrollView::kMoveTitle, 1000, 50, 16);
	auto* title = new UView (URect (0, 0, 200, 16));
	EXPECT_TRUE (titled->setTitleView (title));
	titled->setHorizontalPosition (40);
	flush ();
	EXPECT_EQ (str (title->getFrame ()), "-40,0,200,16");
}

// The wheel moves by a notch of a fifth of the container vertically and a
// tenth the other way horizontally (shift or command), or by the wheel
// step; a target that fits leaves the wheel to others.
TEST (UScrollView, WheelMovesByNotches)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto view = makeScrollView (URect (0, 0, 200, 200), 0, 1000, 1000);
	auto wheel = [&] (double distance, int32 axis = 1) {
		auto message = adoptPtr (new FMessage ("Wheel"));
		message->setFloat ("Distance", distance);
		message->setInt ("Axis", axis);
		return view->handleMessage (message.get ());
	};
	view->setVerticalPosition (300);
	view->setHorizontalPosition (300);
	EXPECT_EQ (wheel (1.5), 1);
	EXPECT_EQ (view->getVerticalPosition (), 240);
	controller.setModifiers (kShiftModifier);
	EXPECT_EQ (wheel (1.5), 1);
	EXPECT_EQ (view->getHorizontalPosition (), 330);
	controller.setModifiers (0);
	EXPECT_EQ (wheel (-1, 2), 1);
	EXPECT_EQ (view->getHorizontalPosition (), 310);
	view->setWheelStep (-1, 30);
	view->setScrollStep (-1, 10);
	view->setVerticalPosition (50);
	EXPECT_EQ (wheel (2), 1);
	EXPECT_EQ (view->getVerticalPosition (), 44); // a notch of 30 pixels is 3 rows

	auto fits = makeScrollView (URect (0, 0, 200, 200), 0, 100, 100);
	auto message = adoptPtr (new FMessage ("Wheel"));
	message->setFloat ("Distance", 1.0);
	EXPECT_EQ (fits->handleMessage (message.get ()), 0);
	fits->setVerticalValue (nullptr);
	fits->setHorizontalValue (nullptr);
	EXPECT_EQ (fits->handleMessage (message.get ()), 1);
}

// Lines and pages by direction; Page Down reaches the scroll view from a
// view inside the target.
TEST (UScrollView, LinesAndPages)
{
	auto view = makeScrollView (URect (0, 0, 200, 100), 0, 1000, 1000);
	EXPECT_TRUE (view->scrollByPage (UScrollView::kDown));
	EXPECT_EQ (view->getVerticalPosition (), 90);
	EXPECT_TRUE (view->scrollByLine (UScrollView::kRight));
	EXPECT_EQ (view->getHorizontalPosition (), 40);
	EXPECT_TRUE (view->scrollByLine (UScrollView::kLeft));
	EXPECT_EQ (view->getHorizontalPosition (), 0);
	EXPECT_FALSE (view->scrollByPage (3));
	EXPECT_FALSE (view->scrollByLine (0));
	auto plain = adoptPtr (new UIntValue (0, 100));
	view->setHorizontalValue (plain.get ());
	EXPECT_FALSE (view->scrollByLine (UScrollView::kRight));

	auto* inner = new UView (URect (0, 0, 10, 10));
	view->getClientView ()->addView (inner);
	UKeyCode pageDown;
	pageDown.virtualKey = kVKeyPageDown;
	EXPECT_TRUE (inner->onKeyDown (pageDown));
	EXPECT_EQ (view->getVerticalPosition (), 180);
}

//------------------------------------------------------------------------
// Movement on screen
//------------------------------------------------------------------------

class ScrollWindowTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {1};
	IPtr<TestWindow> window;
	UScrollView* view = nullptr;
	Rows* rows = nullptr;

	// A 200 x 100 scroll view of 100 rows of 10 pixels, one row a step,
	// opened and painted.
	void open (uint64 style)
	{
		window = sharePtr (new TestWindow (URect (100, 100, 300, 200), 0, u"Scroll"));
		rows = new Rows (200, 100, 10);
		view = new UScrollView (URect (0, 0, 200, 100), style, rows, 0);
		view->setScrollStep (-1, 10);
		window->addView (view);
		window->open ();
		window->redraw ();
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
	}
	CocoaBaseWindow* platform () { return uitest::headlessWindowOf (window.get ()); }
	uint32 pixel (int32 x, int32 y) { return platform ()->getPixel (x, y); }
	// Scrolls to the row; returns the rows painted meanwhile.
	int32 scrollTo (int32 row)
	{
		int32 before = rows->painted;
		view->getVerticalValue ()->setValue (row);
		flush ();
		return rows->painted - before;
	}
};

// A scroll by one row copies the pixels on screen and paints only the row
// that comes into view.
TEST_F (ScrollWindowTest, CopiesTheScreenAndPaintsTheUncoveredStrip)
{
	open (0);
	ASSERT_NE (platform (), nullptr);
	EXPECT_EQ (pixel (5, 15), Rows::colorOf (1));
	EXPECT_EQ (scrollTo (1), 1);
	EXPECT_EQ (pixel (5, 5), Rows::colorOf (1));
	EXPECT_EQ (pixel (5, 85), Rows::colorOf (9));
	EXPECT_EQ (pixel (5, 95), Rows::colorOf (10));
	EXPECT_EQ (scrollTo (0), 1);
	EXPECT_EQ (pixel (5, 5), Rows::colorOf (0));
	EXPECT_EQ (pixel (5, 95), Rows::colorOf (9));

	// A jump of the container's height or more repaints it all.
	EXPECT_EQ (scrollTo (40), 10);
	EXPECT_EQ (pixel (5, 5), Rows::colorOf (40));
	EXPECT_EQ (pixel (5, 95), Rows::colorOf (49));
}

TEST_F (ScrollWindowTest, NoScreenCopyRepaintsTheContainer)
{
	open (UScrollView::kNoScreenCopy);
	EXPECT_EQ (scrollTo (1), 10);
	EXPECT_EQ (pixel (5, 5), Rows::colorOf (1));
	EXPECT_EQ (pixel (5, 95), Rows::colorOf (10));
}

// While the window collects updates the target moves and the container is
// invalidated, but nothing is drawn until the window redraws.
TEST_F (ScrollWindowTest, CollectingUpdatesDefersThePainting)
{
	open (0);
	platform ()->takeInvalidRects ();
	window->collectUpdates (true);
	EXPECT_EQ (scrollTo (2), 0);
	EXPECT_EQ (rows->getFrame ().top, -20);
	EXPECT_FALSE (platform ()->takeInvalidRects ().empty ());
	EXPECT_EQ (pixel (5, 5), Rows::colorOf (0));
	window->collectUpdates (false);
	view->getContainer ()->invalidate ();
	window->redraw ();
	EXPECT_EQ (pixel (5, 5), Rows::colorOf (2));
}

// A middle-button drag scrolls by the pixels moved, whatever the step; the
// window hears the drag begin and end.
TEST_F (ScrollWindowTest, MiddleButtonDragScrollsByHand)
{
	open (0);
	struct Listener : FController
	{
		std::vector<std::string> heard;
		int32 handleControllerMessage (FMessage* message) override
		{
			heard.push_back (message->getId ());
			return 0;
		}
	};
	auto listener = adoptPtr (new Listener);
	window->setController (listener.get ());
	view->getVerticalValue ()->setValue (40);
	flush ();
	auto post = [&] (HeadlessEvent::Kind kind, Point where, int32 delay) {
		HeadlessEvent event;
		event.kind = kind;
		event.where = where;
		event.button = kMiddleButton;
		scope.platform ().postEvent (event, delay);
	};
	post (HeadlessEvent::kMouseDown, Point (150, 150), 0);
	post (HeadlessEvent::kMouseMove, Point (150, 135), 20);
	post (HeadlessEvent::kMouseMove, Point (150, 120), 40);
	post (HeadlessEvent::kMouseUp, Point (150, 120), 60);
	scope.platform ().runTicks (10);
	EXPECT_EQ (view->getVerticalPosition (), 70);
	auto has = [&] (const char* id) {
		return std::find (listener->heard.begin (), listener->heard.end (), id) != listener->heard.end ();
	};
	EXPECT_TRUE (has ("WillScroll"));
	EXPECT_TRUE (has ("ScrollDone"));
	window->setController (nullptr);
}

//------------------------------------------------------------------------
// Making visible and auto-scrolling
//------------------------------------------------------------------------

// The wanted position of an axis: unchanged for a rectangle inside the
// visible part, covering it, or flush with one edge; else the near or far
// edges meet, in whole steps.
TEST (UScrollView, MakeVisibleFollowsTheRules)
{
	struct Case
	{
		const char* what;
		int32 step, start;
		URect wanted;
		bool changed;
		int32 position;
	} cases[] = {
	    {"inside", -1, 0, URect (0, 10, 10, 20), false, 0},
	    {"covers both sides", -1, 50, URect (0, 0, 10, 400), false, 50},
	    {"below and lower: bottoms meet", -1, 0, URect (0, 90, 10, 130), true, 30},
	    {"below and taller: tops meet", -1, 0, URect (0, 50, 10, 250), true, 50},
	    {"flush with the top", -1, 0, URect (0, 0, 10, 150), false, 0},
	    {"above: tops meet", -1, 30, URect (0, 10, 10, 20), true, 10},
	    {"15 pixels out in 20-pixel steps", 20, 3, URect (0, 150, 10, 175), false, 3},
	    {"25 pixels out in 20-pixel steps", 20, 3, URect (0, 150, 10, 185), true, 4},
	    {"beyond the end", -1, 0, URect (0, 1500, 10, 1600), true, 900},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE (c.what);
		auto view = makeScrollView (URect (0, 0, 200, 100), 0, 200, 1000);
		view->setScrollStep (-1, c.step);
		view->setVerticalPosition (c.start);
		flush ();
		EXPECT_EQ (view->makeVisible (c.wanted, 0), c.changed);
		EXPECT_EQ (view->getVerticalPosition (), c.position);
		EXPECT_EQ (view->getHorizontalPosition (), 0);
	}

	// Through a view inside the target, and to a window position.
	TestWindowView window (URect (0, 0, 400, 400));
	auto* view = new UScrollView (URect (0, 0, 200, 100), 0, new UView (URect (0, 0, 200, 1000)), 0);
	window.addView (view);
	auto* inner = new UView (URect (0, 300, 10, 310));
	view->getClientView ()->addView (inner);
	EXPECT_TRUE (inner->makeRectVisible (URect (0, 0, 10, 10), 0));
	EXPECT_EQ (view->getVerticalPosition (), 210);
	flush ();
	EXPECT_TRUE (inner->scrollToPosition (UPoint (-1, 50)));
	EXPECT_EQ (view->getVerticalPosition (), 250);
	EXPECT_FALSE (inner->scrollToPosition (UPoint (-1, -1)));
	UView lone (URect (0, 0, 10, 10));
	EXPECT_FALSE (lone.scrollToPosition (UPoint (0, 0)));
}

// Throttled scrolls of one view lie at least 40 ms apart; animated ones run
// one animation per axis that changes.
TEST (UScrollView, ThrottledAndAnimatedMakeVisible)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	auto view = makeScrollView (URect (0, 0, 200, 100), 0, 1000, 1000);
	UView* target = view->getClientView ();
	EXPECT_TRUE (view->makeVisible (URect (0, 100, 10, 120), UScrollView::kThrottle));
	uint32 first = UController::getTickCount ();
	EXPECT_EQ ((uint32)target->findAttribute (UScrollView::kLastScroll)->getInt (), first);
	EXPECT_TRUE (view->makeVisible (URect (0, 200, 10, 220), UScrollView::kThrottle));
	EXPECT_EQ (UController::getTickCount (), first + 40);
	// Nothing to scroll: no wait.
	EXPECT_FALSE (view->makeVisible (URect (0, 150, 10, 160), UScrollView::kThrottle));
	EXPECT_EQ (UController::getTickCount (), first + 40);

	controller.setAnimationsOn (true);
	EXPECT_TRUE (view->makeVisible (URect (600, 150, 610, 160), UScrollView::kAnimate));
	EXPECT_EQ (UAnimator::countAnimations (view.get ()), 1);
	EXPECT_EQ (view->getHorizontalPosition (), 0);
	scope.platform ().advance (500);
	EXPECT_EQ (UAnimator::countAnimations (view.get ()), 0);
	EXPECT_EQ (view->getHorizontalPosition (), 410);
	EXPECT_TRUE (view->makeVisible (URect (0, 0, 10, 10), UScrollView::kAnimate));
	EXPECT_EQ (UAnimator::countAnimations (view.get ()), 2);
	view.reset (); // the animations lose their scroll view without harm
	scope.platform ().advance (500);
}

// The auto-scroller steps by what brings the square around the mouse into
// view, and paces itself by its margin.
TEST (UScroller, StepsNearTheEdgeAndPacesItself)
{
	uitest::HeadlessScope scope;
	UController controller (1);
	TestWindowView window (URect (0, 0, 400, 400));
	auto* view = new UScrollView (URect (0, 0, 200, 200), 0, new UView (URect (0, 0, 200, 1000)), 0);
	window.addView (view);
	UView* target = view->getClientView ();
	window.knowsMouse = true;

	UScroller scroller (20);
	window.mouse = UPoint (50, 170);
	EXPECT_FALSE (scroller.prepare (target));
	EXPECT_EQ (scroller.getScrollView (), view);
	window.mouse = UPoint (50, 195);
	EXPECT_TRUE (scroller.prepare (target));
	EXPECT_EQ (scroller.getPendingVertical (), 15);
	EXPECT_EQ (scroller.getPendingHorizontal (), 0);

	scroller.scroll ();
	EXPECT_EQ (view->getVerticalPosition (), 15);
	EXPECT_EQ (target->getFrame ().top, -15); // delivered at once
	uint32 first = UController::getTickCount ();
	scroller.prepare (target);
	scroller.scroll ();
	EXPECT_EQ (UController::getTickCount (), first + 20);
	EXPECT_EQ (view->getVerticalPosition (), 30);

	UView outside (URect (0, 0, 10, 10));
	EXPECT_FALSE (scroller.prepare (&outside));
	EXPECT_EQ (scroller.getScrollView (), nullptr);
	scroller.scroll (); // nothing
}
