/*
 * Tests the colour cell and the colour grid on a headless platform, checking the messages they
 * send, the pixels they draw and the values they change. The fixture holds one colour value whose
 * target is a listener; a test opens a window with a cell on that value, posts mouse events and
 * advances the platform so that they arrive. It then reads what the listener recorded or looks at
 * pixels. The grid test calls the grid's methods directly, without a window.
 */
#include "ui/controls/ucolorcell.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "platform/headless/headlesseventhandler.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/ucolor.h"
#include "ui/skins/uiregistries.h"
#include "values/uintvalue.h"
#include "values/umiscvalues.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the "ColorCell Selected" messages it hears as a value's target.
class ColorCellListener : public CmObject
{
public:
	struct Heard
	{
		FUnknown* cell;
		UPoint where;
		int64 doubleClick; // -1 when absent
	};
	std::vector<Heard> heard;
	std::vector<int32> updates;
	int32 handleMessage (FMessage* message) override
	{
		if (!message || !message->hasId ("ColorCell Selected"))
			return CmObject::handleMessage (message);
		Heard h {message->getObject ("ColorCell"), UPoint (), -1};
		// Copied out, since the message is a local of the cell's onMouseDown and ends with the
		// click.
		if (auto* where = dynamic_cast<UPoint*> (message->getObject ("where")))
			h.where = *where;
		int64 dbl = 0;
		if (message->getInt ("Dbl Click", dbl) == kResultOk)
			h.doubleClick = dbl;
		heard.push_back (h);
		return 1;
	}
	void updateFrom (CmObject* sender, int32 message) override
	{
		updates.push_back (message);
		CmObject::updateFrom (sender, message);
	}
};

// A 22 x 22 cell at (10, 10) of a window at (100, 100).
class ColorCellTest : public ::testing::Test
{
protected:
	// Members are destroyed in reverse order, so the platform scope, declared first, outlives the
	// controller and the window.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<uitest::TestWindow> window;
	IPtr<ColorCellListener> listener = adoptPtr (new ColorCellListener);
	IPtr<UColorValue> value = adoptPtr (new UColorValue (UColor (uint32 (0xFF102030))));
	// The margin colour is shared by the whole process, so it is saved here and put back in the
	// destructor for the tests that follow.
	UColor savedBack = UColorCell::getDialogBackground ();

	ColorCellTest () { value->setTarget (listener.get (), 7, false); }
	~ColorCellTest () override
	{
		value->setTarget (nullptr, 0, false);
		UColorCell::setDialogBackground (savedBack);
	}
	UColorCell* open (uint32 style, int32 radius = 0)
	{
		auto* cell = new UColorCell (URect (10, 10, 32, 32), value.get (), (int32)style, radius);
		window = adoptPtr (new uitest::TestWindow (URect (100, 100, 300, 300), UWindow::kWindowStyle, u"W"));
		window->addView (cell);
		EXPECT_TRUE (window->open ());
		return cell;
	}
	// x and y are relative to the cell: 110 is the window's 100 plus the cell's 10. The release
	// follows the press by 30.
	void click (int32 x, int32 y, int32 clicks = 1, int32 at = 0)
	{
		HeadlessEvent e;
		e.kind = HeadlessEvent::kMouseDown;
		e.where = Point (x + 110, y + 110);
		e.button = kLeftButton;
		e.clickCount = clicks;
		scope.platform ().postEvent (e, at);
		e.kind = HeadlessEvent::kMouseUp;
		scope.platform ().postEvent (e, at + 30);
	}
	uint32 pixel (int32 x, int32 y) { return uitest::headlessWindowOf (window.get ())->getPixel (x + 10, y + 10); }
};

} // namespace

TEST_F (ColorCellTest, ClicksTellTheTargetWithTheCellAndItsCorner)
{
	UColorCell* cell = open (0);
	EXPECT_TRUE (cell->wantsFocus ());
	click (5, 5);
	scope.platform ().advance (400);
	ASSERT_EQ (listener->heard.size (), 1u);
	EXPECT_EQ (listener->heard[0].cell, static_cast<FUnknown*> (cell));
	EXPECT_EQ (listener->heard[0].where, UPoint (110, 132)) << "the bottom-left client corner on the screen";
	EXPECT_EQ (listener->heard[0].doubleClick, -1) << "without dblclick no such attribute";
}

TEST_F (ColorCellTest, DoubleClickStyleTellsWhetherTheClickWasDouble)
{
	open (UColorCell::kDoubleClick);
	click (5, 5);
	scope.platform ().advance (800);
	// The lone click lies 800 before this pair, whose presses are 60 apart. The second message
	// heard must already read 1; a third may follow, hence the check for at least two.
	click (5, 5, 1, 0);
	click (5, 5, 2, 60);
	scope.platform ().advance (800);
	ASSERT_GE (listener->heard.size (), 2u);
	EXPECT_EQ (listener->heard[0].doubleClick, 0);
	EXPECT_EQ (listener->heard[1].doubleClick, 1);
}

TEST_F (ColorCellTest, ClickThroughAndDisabledCellsTellNothing)
{
	struct Case
	{
		const char* what;
		uint32 style;
		bool enabled;
	};
	const Case cases[] = {{"clickthrough", UColorCell::kClickThrough, true}, {"disabled", 0, false}};
	for (const Case& c : cases)
	{
		listener->heard.clear ();
		value->setEnabled (c.enabled);
		UColorCell* cell = open (c.style);
		// Called directly, because the return value is part of what is tested: false leaves the
		// click to others.
		EXPECT_FALSE (cell->onMouseDown (UPoint (5, 5))) << c.what;
		EXPECT_TRUE (listener->heard.empty ()) << c.what;
		window->close ();
		window = nullptr;
		// The value belongs to the fixture and serves the next case too, so it must be enabled
		// again.
		value->setEnabled (true);
	}
	UColorCell through (URect (0, 0, 22, 22), UColor (uint32 (0xFFFFFFFF)), UColorCell::kClickThrough, 0);
	EXPECT_FALSE (through.wantsFocus ());
}

TEST_F (ColorCellTest, SetColorLeavesTheTargetUntoldAndOwnValuesHoldColours)
{
	UColorCell* cell = open (0);
	// Opening the window may have sent updates; clearing the list makes it show what setColor
	// alone causes.
	listener->updates.clear ();
	cell->setColor (UColor (uint32 (0xFF00FF00)));
	EXPECT_EQ (value->getARGB (), 0xFF00FF00u);
	EXPECT_EQ (cell->getColor ().getARGB (), 0xFF00FF00u);
	EXPECT_TRUE (listener->updates.empty ());

	UColorCell own (URect (0, 0, 22, 22), UColor (uint32 (0xFFABCDEF)), 0, 3);
	ASSERT_NE (dynamic_cast<UColorValue*> (own.getValue ()), nullptr);
	EXPECT_EQ (own.getColor ().getARGB (), 0xFFABCDEFu);
	UColorCell none (URect (0, 0, 22, 22), (UColorValue*)nullptr, 0, 0);
	EXPECT_EQ (none.getColor ().getARGB (), 0xFF000000u) << "a cell without a value gets an opaque black one";
}

TEST_F (ColorCellTest, DrawsTheSwatchInsideItsSelectionMarginAndFrames)
{
	// Blue, so that the margin can be told from the black outline and the black selection frame.
	UColorCell::setDialogBackground (UColor (uint32 (0xFF0000FF)));
	UColorCell* cell = open (UColorCell::kSelection | UColorCell::kOutline);
	window->redraw ();
	EXPECT_EQ (pixel (0, 0), 0xFF0000FFu) << "the margin in the dialog background";
	// The margin takes columns 0 and 1, the outline column 2, and the swatch starts at 3.
	EXPECT_EQ (pixel (2, 5), 0xFF000000u) << "the outline";
	EXPECT_EQ (pixel (11, 11), 0xFF102030u) << "the swatch";
	EXPECT_FALSE (cell->isSelected ());
	cell->setSelected (true);
	window->redraw ();
	EXPECT_EQ (pixel (0, 11), 0xFF000000u) << "a selected cell is framed black";
	EXPECT_EQ (pixel (1, 11), 0xFF0000FFu);

	window->close ();
	value->setEnabled (false);
	open (UColorCell::kHideInactive);
	window->redraw ();
	EXPECT_NE (pixel (11, 11), 0xFF102030u) << "hidden while disabled";
	value->setEnabled (true);
}

TEST (UColorCell, TheSkinClassIsRegistered)
{
	EXPECT_NE (findControlClass ("colorcell"), nullptr);
}

TEST_F (ColorCellTest, TheCellArrayGivesTheNamedColourClicked)
{
	// 330 * 2 / 33 makes cells 20 wide, and half of 40 makes rows 20 high. Cell 15 thus starts at
	// x 300, and a swatch is 20 - 5 = 15 wide.
	auto grid = adoptPtr (new UColorCellArray (URect (0, 0, 330, 40), nullptr));
	EXPECT_EQ (grid->getCellWidth (), 20);
	ASSERT_EQ (grid->countChildren (), 33);
	auto* frame16 = grid->getChildren ()[16];
	EXPECT_EQ (frame16->getFrame (), URect (0, 20, 20, 40)) << "the second row starts with cell 16";
	auto* cell16 = dynamic_cast<UColorCell*> (frame16->getFirstChild ());
	ASSERT_NE (cell16, nullptr);
	EXPECT_EQ (cell16->getColor ().getARGB (), UColor::getNamedColor (16));
	EXPECT_EQ (cell16->getWidth (), 15);
	EXPECT_EQ (grid->getChildren ()[15]->getFrame (), URect (300, 0, 320, 20));

	struct Case
	{
		UPoint where;
		int32 item;
	};
	// x 325 gives 325 / 20 = 16 even in the upper row; y 20 is still upper and 21 is lower; x 500
	// gives 25 + 16 = 41, clamped to 32.
	const Case cases[] = {{UPoint (5, 5), 0},    {UPoint (325, 5), 16}, {UPoint (5, 20), 0},
	                      {UPoint (5, 21), 16},  {UPoint (325, 39), 32}, {UPoint (500, 39), 32}};
	for (const Case& c : cases)
		EXPECT_EQ (grid->itemAt (c.where), c.item) << c.where.x << ", " << c.where.y;

	IPtr<UIntValue> index = adoptPtr (new UIntValue (0, 32));
	index->setTarget (listener.get (), 3, false);
	auto clicked = adoptPtr (new UColorCellArray (URect (0, 0, 330, 40), index.get ()));
	listener->updates.clear ();
	EXPECT_TRUE (clicked->onMouseDown (UPoint (45, 30)));
	EXPECT_EQ (index->getValue (), 18);
	EXPECT_FALSE (listener->updates.empty ()) << "the target hears the choice";

	// 10 * 2 / 33 is 0, so the click is refused and the index must keep the 18 of the click
	// before.
	auto narrow = adoptPtr (new UColorCellArray (URect (0, 0, 10, 40), index.get ()));
	EXPECT_EQ (narrow->getCellWidth (), 0);
	EXPECT_FALSE (narrow->onMouseDown (UPoint (5, 5))) << "cells of no width divide nothing";
	EXPECT_EQ (index->getValue (), 18);
	index->setTarget (nullptr, 0, false);
}
