#include "ui/views/useparatorview.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "storage/fattributes.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/ucursor.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/ucolor.h"
#include "ui/graphics/uscheme.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

std::string separatorRect (const URect& r)
{
	return std::to_string (r.left) + "," + std::to_string (r.top) + "," + std::to_string (r.right) + "," +
	       std::to_string (r.bottom);
}

// Views side by side, 0..200 and 205..400, with a horizontal splitter on
// the gap (default minimum sizes 35), inside one parent.
struct SeparatorRow
{
	IPtr<UView> parent = adoptPtr (new UView (URect (0, 0, 400, 100)));
	UView* left = new UView (URect (0, 0, 200, 100));
	UView* right = new UView (URect (205, 0, 400, 100));
	USeparatorView* separator = nullptr;

	explicit SeparatorRow (uint32 style = 0)
	{
		parent->addView (left);
		parent->addView (right);
		separator = new USeparatorView (left, right, style, nullptr, 5);
		parent->addView (separator);
	}
};

// A view that counts the sizes it was given.
class SeparatorNeighbour : public UView
{
public:
	using UView::UView;
	int32 resizes = 0;
	bool setFrame (const URect& newFrame, bool invalidate) override
	{
		if (newFrame.getWidth () != getFrame ().getWidth () || newFrame.getHeight () != getFrame ().getHeight ())
			resizes++;
		return UView::setFrame (newFrame, invalidate);
	}
};

// A window that records the messages it hears.
class SeparatorWindow : public uitest::TestWindow
{
public:
	using uitest::TestWindow::TestWindow;
	std::vector<std::string> heard;
	int32 handleMessage (FMessage* message) override
	{
		if (message->hasId ("Begin Manipulation") || message->hasId ("End Manipulation"))
			heard.push_back (message->getId ());
		return uitest::TestWindow::handleMessage (message);
	}
};

// A parent that may take the reset itself.
class SeparatorParent : public UView
{
public:
	using UView::UView;
	int32 answer = 0;
	int32 asked = 0;
	int32 handleMessage (FMessage* message) override
	{
		if (!message->hasId ("Reset Position"))
			return UView::handleMessage (message);
		asked++;
		return answer;
	}
};

// A window at (100, 100) holding a 400 x 100 parent with a row of two
// counting neighbours and a horizontal splitter; drags are scripted mouse
// events in the parent's coordinates.
struct SeparatorDrag : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController controller{0};
	IPtr<SeparatorWindow> window;
	SeparatorParent* parent = new SeparatorParent (URect (0, 0, 400, 100));
	SeparatorNeighbour* left = new SeparatorNeighbour (URect (0, 0, 200, 100));
	SeparatorNeighbour* right = new SeparatorNeighbour (URect (205, 0, 400, 100));
	USeparatorView* separator = nullptr;
	int32 clock = 0;

	void make (uint32 style)
	{
		window = sharePtr (new SeparatorWindow (URect (100, 100, 500, 200), 0, u"Split"));
		parent->addView (left);
		parent->addView (right);
		separator = new USeparatorView (left, right, style, nullptr, 5);
		parent->addView (separator);
		window->addView (parent);
		window->open ();
		left->resizes = right->resizes = 0;
	}
	void TearDown () override
	{
		if (window && window->isOpen ())
			window->doClose ();
	}
	void mouse (HeadlessEvent::Kind kind, int32 x, int16 clicks = 1)
	{
		clock += 20;
		HeadlessEvent e;
		e.kind = kind;
		e.where = Point (x + 100, 150);
		e.clickCount = clicks;
		scope.platform ().postEvent (e, clock);
	}
	void drag (int32 from, std::initializer_list<int32> moves)
	{
		mouse (HeadlessEvent::kMouseMove, from);
		mouse (HeadlessEvent::kMouseDown, from);
		int32 last = from;
		for (int32 x : moves)
			mouse (HeadlessEvent::kMouseMove, last = x);
		mouse (HeadlessEvent::kMouseUp, last);
		scope.platform ().advance (clock + 100);
		clock = 0;
	}
};

} // namespace

// Placing the splitter opens a gap narrower than its thickness: around the
// gap's middle without keep flags, on the other side with one; a wide
// enough gap stays and the splitter covers it exactly.
TEST (USeparatorView, FitsTheGapBetweenItsNeighbours)
{
	constexpr uint32 V = USeparatorView::kVertical;
	struct Case
	{
		const char* name;
		uint32 style;
		URect a, b;
		const char* wantA;
		const char* wantB;
		const char* wantSelf;
	} cases[] = {
	    {"gap 10 stays", V, URect (0, 0, 100, 50), URect (0, 60, 100, 100), "0,0,100,50", "0,60,100,100", "0,50,100,60"},
	    {"overlap 6", V, URect (0, 0, 100, 53), URect (0, 47, 100, 100), "0,0,100,48", "0,52,100,100", "0,48,100,52"},
	    {"gap 2, keep-tl", V | USeparatorView::kKeepTopLeft, URect (0, 0, 100, 50), URect (0, 52, 100, 100),
	     "0,0,100,50", "0,57,100,100", "0,50,100,57"},
	    {"gap 2, keep-br", V | USeparatorView::kKeepBottomRight, URect (0, 0, 100, 50), URect (0, 52, 100, 100),
	     "0,0,100,45", "0,52,100,100", "0,45,100,52"},
	    {"side by side, gap 0", 0, URect (0, 10, 50, 90), URect (50, 0, 100, 80), "0,10,48,90", "52,0,100,80",
	     "48,10,52,80"},
	    {"simple: 3 thick", V | USeparatorView::kSimple, URect (0, 0, 100, 50), URect (0, 50, 100, 100),
	     "0,0,100,49", "0,51,100,100", "0,49,100,51"},
	    {"beneath: no gap", V | USeparatorView::kBeneath, URect (0, 0, 100, 50), URect (0, 50, 100, 100),
	     "0,0,100,50", "0,50,100,100", "0,50,100,55"},
	};
	for (const Case& c : cases)
	{
		auto a = adoptPtr (new UView (c.a));
		auto b = adoptPtr (new UView (c.b));
		auto separator = adoptPtr (new USeparatorView (a.get (), b.get (), c.style, nullptr, 5));
		EXPECT_EQ (separatorRect (a->getFrame ()), c.wantA) << c.name;
		EXPECT_EQ (separatorRect (b->getFrame ()), c.wantB) << c.name;
		EXPECT_EQ (separatorRect (separator->getFrame ()), c.wantSelf) << c.name;
	}

	// The fixed side and the splitter keep to one edge; the other keeps its
	// own size mode.
	auto a = adoptPtr (new UView (URect (0, 0, 100, 50)));
	auto b = adoptPtr (new UView (URect (0, 60, 100, 100)));
	b->setSizeMode (0xF00);
	auto plain = adoptPtr (new USeparatorView (a.get (), b.get (), V, nullptr, 0));
	EXPECT_EQ (a->getSizeMode (), 0x700u);
	EXPECT_EQ (plain->getSizeMode (), 0x700u);
	EXPECT_EQ (b->getSizeMode (), 0xF00u);
	EXPECT_EQ (plain->getThickness (), 5) << "0 takes the default";
	auto bottom = adoptPtr (new USeparatorView (a.get (), b.get (), V | USeparatorView::kAttachTopLeft, nullptr, 5));
	EXPECT_EQ (b->getSizeMode (), 0xD00u);
	EXPECT_EQ (bottom->getSizeMode (), 0xD00u);
	// "tl-max": the range is the top neighbour's width past its minimum.
	auto range = adoptPtr (new USeparatorView (a.get (), b.get (), V | USeparatorView::kTopLeftMax, nullptr, 5));
	EXPECT_EQ (range->getMinBottomRight (), 100);
	range->setMinBottomRight (10);
	EXPECT_EQ (range->getMinBottomRight (), 100) << "fixed with tl-max";
}

// moveBy moves the facing edges of every neighbour and the attached views
// along; the lists answer what they hold and forget a view that goes.
TEST (USeparatorView, MovesItsNeighboursAndAttachedViews)
{
	SeparatorRow row;
	auto* lower = new UView (URect (0, 100, 150, 120));
	auto* marker = new UView (URect (198, 110, 208, 120));
	row.parent->addView (lower);
	row.parent->addView (marker);
	row.separator->addTopLeft (lower, true);
	row.separator->addAttached (marker);
	EXPECT_EQ (lower->getFrame ().right, 200) << "aligned with the first neighbour";
	row.separator->moveBy (50);
	EXPECT_EQ (separatorRect (row.left->getFrame ()), "0,0,250,100");
	EXPECT_EQ (separatorRect (lower->getFrame ()), "0,100,250,120");
	EXPECT_EQ (separatorRect (row.right->getFrame ()), "255,0,400,100");
	EXPECT_EQ (separatorRect (marker->getFrame ()), "248,110,258,120");
	EXPECT_EQ (row.separator->getPosition (), 250);
	EXPECT_TRUE (row.separator->contains (lower));
	EXPECT_TRUE (row.separator->contains (marker));
	EXPECT_FALSE (row.separator->contains (row.parent.get ()));
	EXPECT_EQ (row.separator->getTopLeft (1), lower);
	EXPECT_EQ (row.separator->getTopLeft (2), nullptr);
	row.parent->removeView (lower);
	lower->release ();
	EXPECT_EQ (row.separator->getTopLeft (1), nullptr) << "a view that went is forgotten";
	row.separator->moveBy (-10);
	EXPECT_EQ (row.left->getFrame ().right, 240);

	// Numbers from outside stay within the limits.
	struct Case
	{
		int64 delta;
		int32 moved;
	} cases[] = {{50, 50}, {-1000, -165}, {int64 (INT64_MAX) / 2, 160}, {int64 (INT64_MIN), -165}, {0, 0}};
	for (const Case& c : cases)
	{
		SeparatorRow fresh;
		EXPECT_EQ (fresh.separator->moveWithinLimits (c.delta), c.moved) << c.delta;
		EXPECT_GE (fresh.left->getFrame ().getWidth (), 35) << c.delta;
		EXPECT_GE (fresh.right->getFrame ().getWidth (), 35) << c.delta;
	}
	// The drag's range for the leading edge, by style.
	struct Range
	{
		uint32 style;
		int32 low, high;
	} ranges[] = {{0, 35, 365}, {USeparatorView::kTopLeftMax, 35, 35 + 200}, {USeparatorView::kBottomRightMax, 365 - 195, 365}};
	for (const Range& r : ranges)
	{
		SeparatorRow fresh (r.style);
		int32 low = 0, high = 0;
		ASSERT_TRUE (fresh.separator->getLimits (low, high)) << r.style;
		EXPECT_EQ (low, r.low) << r.style;
		EXPECT_EQ (high, r.high) << r.style;
	}
	USeparatorView empty;
	int32 low = 0, high = 0;
	EXPECT_FALSE (empty.getLimits (low, high));
	EXPECT_EQ (empty.moveWithinLimits (10), 0) << "inert without neighbours";
}

// The position travels in the view state; a stored state from outside
// moves it only as far as the limits allow; reset goes back to the first
// attach's position.
TEST (USeparatorView, ComesBackFromTheViewStateAndResets)
{
	uitest::HeadlessScope scope;
	SeparatorRow row;
	EXPECT_TRUE (row.separator->hasFlag (UView::kRemembered));
	row.separator->attached (row.parent.get ());
	EXPECT_EQ (row.separator->getResetPosition (), 200);
	row.separator->moveBy (60);
	auto state = adoptPtr (new FAttributes);
	row.parent->storeViewState (*state);
	row.separator->moveBy (-100);
	EXPECT_EQ (row.separator->getPosition (), 160);
	ASSERT_TRUE (row.parent->restoreViewState (*state));
	EXPECT_EQ (row.separator->getPosition (), 260);
	EXPECT_EQ (row.left->getFrame ().getWidth (), 260);

	for (int64 stored : {int64 (INT64_MAX), int64 (INT64_MIN), int64 (INT32_MIN), int64 (-5)})
	{
		auto hostile = adoptPtr (new FAttributes);
		hostile->setInt ("Position", stored);
		EXPECT_TRUE (row.separator->loadAttributes (*hostile));
		EXPECT_GE (row.left->getFrame ().getWidth (), 35) << stored;
		EXPECT_GE (row.right->getFrame ().getWidth (), 35) << stored;
	}
	auto none = adoptPtr (new FAttributes);
	EXPECT_FALSE (row.separator->loadAttributes (*none));
	row.separator->reset ();
	EXPECT_EQ (row.separator->getPosition (), 200);

	SeparatorRow forgotten (USeparatorView::kNotRemembered);
	EXPECT_FALSE (forgotten.separator->hasFlag (UView::kRemembered));
	USeparator line (URect (0, 0, 100, 2));
	EXPECT_TRUE (line.isTypeOf ("UView"));
	EXPECT_STREQ (line.getClassName (), "USeparator");
}

// A resize of the parent gives a neighbour below its minimum room from the
// other side when that side can spare it.
TEST (USeparatorView, ResizesKeepTheMinimumSizes)
{
	struct Case
	{
		int32 topHeight;
		int32 bottomHeight;
		int32 moved;
	} cases[] = {{50, 20, -15}, {45, 20, 0}, {20, 100, 15}, {20, 40, 0}, {60, 60, 0}};
	for (const Case& c : cases)
	{
		auto parent = adoptPtr (new UView (URect (0, 0, 100, 300)));
		auto* top = new UView (URect (0, 0, 100, c.topHeight));
		auto* bottom = new UView (URect (0, c.topHeight + 5, 100, c.topHeight + 5 + c.bottomHeight));
		parent->addView (top);
		parent->addView (bottom);
		auto* separator = new USeparatorView (top, bottom, USeparatorView::kVertical, nullptr, 5);
		parent->addView (separator);
		parent->setFrame (URect (0, 0, 120, 300), false);
		EXPECT_EQ (separator->getPosition (), c.topHeight + c.moved) << c.topHeight << "/" << c.bottomHeight;
		EXPECT_EQ (top->getFrame ().getHeight (), c.topHeight + c.moved) << c.topHeight << "/" << c.bottomHeight;
		EXPECT_EQ (bottom->getFrame ().bottom, c.topHeight + 5 + c.bottomHeight) << "the far edge stays";
	}
}

// Vertical splitters with "multiple" move together: the views between them
// move as a whole and only the first one's top neighbour changes size; the
// drag range of the later one reaches as far as that neighbour can give.
TEST (USeparatorView, MultipleSplittersMoveTogether)
{
	constexpr uint32 style = USeparatorView::kVertical | USeparatorView::kMultiple;
	auto parent = adoptPtr (new UView (URect (0, 0, 100, 400)));
	auto* first = new UView (URect (0, 0, 100, 100));
	auto* middle = new UView (URect (0, 105, 100, 200));
	auto* last = new UView (URect (0, 205, 100, 400));
	for (UView* view : {first, middle, last})
		parent->addView (view);
	auto* upper = new USeparatorView (first, middle, style, nullptr, 5);
	auto* lower = new USeparatorView (middle, last, style, nullptr, 5);
	parent->addView (lower); // the order of the list plays no part
	parent->addView (upper);
	int32 low = 0, high = 0;
	ASSERT_TRUE (lower->getLimits (low, high));
	EXPECT_EQ (low, 200 - (100 - 35));
	EXPECT_EQ (high, 400 - 35);
	for (int32 delta : {-40, 30})
	{
		const int32 middleHeight = middle->getFrame ().getHeight ();
		const int32 firstHeight = first->getFrame ().getHeight ();
		lower->moveBy (delta);
		EXPECT_EQ (middle->getFrame ().getHeight (), middleHeight) << delta;
		EXPECT_EQ (first->getFrame ().getHeight (), firstHeight + delta) << delta;
		EXPECT_EQ (upper->getFrame ().top, first->getFrame ().bottom) << delta;
		EXPECT_EQ (lower->getFrame ().bottom, last->getFrame ().top) << delta;
	}
	upper->moveBy (10);
	EXPECT_EQ (lower->getPosition (), 200 - 10) << "later splitters stay when an earlier one moves";
}

// Dragging keeps the splitter's leading edge within its limits: for views
// from 0 to 400 with a 5-pixel gap and the default minimums, [35, 365].
// Without "update" the neighbours keep their sizes until the release and a
// feedback rectangle follows the mouse; with it they follow every move.
TEST_F (SeparatorDrag, StaysWithinItsLimitsAndResizesOnRelease)
{
	make (0);
	drag (202, {260, 330, 500});
	EXPECT_EQ (separator->getPosition (), 365);
	EXPECT_EQ (right->getFrame ().getWidth (), 30) << "the upper limit is for the leading edge";
	EXPECT_EQ (left->resizes, 1) << "once, on release";
	EXPECT_EQ (window->countChildren (), 1) << "the feedback went";
	EXPECT_EQ (window->heard, (std::vector<std::string>{"Begin Manipulation", "End Manipulation"}));
	drag (367, {100, -50});
	EXPECT_EQ (separator->getPosition (), 35);
	EXPECT_EQ (left->getFrame ().getWidth (), 35);
}

TEST_F (SeparatorDrag, UpdateResizesLiveAndNoTouchIgnoresTheMouse)
{
	make (USeparatorView::kUpdate);
	drag (202, {220, 240, 260});
	EXPECT_EQ (separator->getPosition (), 258);
	EXPECT_EQ (left->resizes, 3) << "every move";
	EXPECT_EQ (left->getFrame ().getWidth (), 258);
	parent->removeView (separator);
	separator->release ();
	auto* untouchable = new USeparatorView (left, right, USeparatorView::kNoTouch | USeparatorView::kUpdate, nullptr, 5);
	parent->addView (untouchable);
	EXPECT_FALSE (untouchable->onMouseDown (UPoint (1, 1)));
	EXPECT_FALSE (untouchable->onMouseEnter (UPoint (1, 1)));
}

// With "reset-dclick" a double click returns to the first attach's position,
// unless the parent answers "Reset Position" with 1.
TEST_F (SeparatorDrag, DoubleClickResetsUnlessTheParentDoes)
{
	make (USeparatorView::kResetDoubleClick | USeparatorView::kUpdate);
	EXPECT_FALSE (separator->getTooltipText ().isEmpty ());
	auto doubleClick = [&] {
		mouse (HeadlessEvent::kMouseMove, 0);
		mouse (HeadlessEvent::kMouseMove, separator->getPosition () + 2);
		mouse (HeadlessEvent::kMouseDown, separator->getPosition () + 2);
		mouse (HeadlessEvent::kMouseUp, separator->getPosition () + 2);
		mouse (HeadlessEvent::kMouseDown, separator->getPosition () + 2, 2);
		mouse (HeadlessEvent::kMouseUp, separator->getPosition () + 2, 2);
		scope.platform ().advance (clock + 600);
		clock = 0;
	};
	separator->moveBy (40);
	parent->answer = 1;
	doubleClick ();
	EXPECT_EQ (parent->asked, 1);
	EXPECT_EQ (separator->getPosition (), 240) << "the parent took it";
	parent->answer = 0;
	doubleClick ();
	EXPECT_EQ (parent->asked, 2);
	EXPECT_EQ (separator->getPosition (), 200);
}

// Without bitmap the scheme draws the bar ("windowback" between a light and
// a dark edge line across the splitter's run); "simple" draws nothing. The
// hover shows the cursor of the splitter's direction.
TEST (USeparatorView, DrawsTheSchemeBarAndShowsItsCursor)
{
	uitest::HeadlessScope scope;
	UController controller{0};
	constexpr uint32 kFill = 0xFFFF0000u;
	auto window = uitest::openFilledWindow (URect (100, 100, 300, 200), kFill);
	auto* left = new UView (URect (0, 0, 50, 100));
	auto* right = new UView (URect (60, 0, 200, 100));
	auto* top = new UView (URect (0, 0, 200, 40));
	auto* bottom = new UView (URect (0, 45, 200, 100));
	for (UView* view : {left, right, top, bottom})
		window->addView (view);
	auto* bar = new USeparatorView (left, right, 0, nullptr, 5);
	auto* simple = new USeparatorView (top, bottom, USeparatorView::kVertical | USeparatorView::kSimple, nullptr, 5);
	window->addView (bar);
	window->addView (simple);
	window->redraw ();
	CocoaBaseWindow* platform = uitest::headlessWindowOf (window.get ());
	ASSERT_NE (platform, nullptr);
	UScheme* scheme = bar->getScheme ();
	ASSERT_NE (scheme, nullptr);
	EXPECT_EQ (platform->getPixel (50, 70), scheme->getColor (1).getARGB ()) << "light edge";
	EXPECT_EQ (platform->getPixel (55, 70), scheme->getColor (17).getARGB ()) << "windowback";
	EXPECT_EQ (platform->getPixel (59, 70), scheme->getColor (3).getARGB ()) << "dark edge";
	EXPECT_EQ (platform->getPixel (100, 41), kFill) << "simple draws nothing";

	UDesktop* desktop = UDesktop::instance ();
	ASSERT_NE (desktop, nullptr);
	EXPECT_TRUE (bar->onMouseEnter (UPoint (2, 50)));
	EXPECT_EQ (desktop->getCurrentCursor (), UCursor::getCursor ("split-horizontal"));
	EXPECT_TRUE (simple->onMouseEnter (UPoint (50, 1)));
	EXPECT_EQ (desktop->getCurrentCursor (), UCursor::getCursor ("split-vertical"));
	EXPECT_TRUE (bar->onMouseLeave (UPoint (2, 50)));
	window->doClose ();
}
