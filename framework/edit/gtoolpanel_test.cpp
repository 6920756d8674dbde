#include "framework/edit/gtoolpanel.h"

#include "components/fdefaults.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "core/updatehandler.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gtool.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/controls/uradiogroup.h"
#include "ui/menus/umenu.h"
#include "values/uvalue.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Tools of eight classes of their own: the editor collects one per class.
MetaClass popupToolRecords[8] = {
    {"PopupTestTool0", nullptr, nullptr, &GTool::metaClass, 0}, {"PopupTestTool1", nullptr, nullptr, &GTool::metaClass, 0},
    {"PopupTestTool2", nullptr, nullptr, &GTool::metaClass, 0}, {"PopupTestTool3", nullptr, nullptr, &GTool::metaClass, 0},
    {"PopupTestTool4", nullptr, nullptr, &GTool::metaClass, 0}, {"PopupTestTool5", nullptr, nullptr, &GTool::metaClass, 0},
    {"PopupTestTool6", nullptr, nullptr, &GTool::metaClass, 0}, {"PopupTestTool7", nullptr, nullptr, &GTool::metaClass, 0},
};

class NumberedTool : public GTool
{
public:
	NumberedTool (int32 number, int32 options) : GTool ("Tool", 0), number (number)
	{
		for (int32 i = 0; i < options; i++)
			addOption (String ().format ("Option %d", int (i + 1)).text16 (), 10 + i);
	}
	NumberedTool (const NumberedTool& other) = default;
	NumberedTool* clone () const override { return new NumberedTool (*this); }
	const MetaClass* getClassInfo () const override { return &popupToolRecords[number]; }

	int32 number;
};

class PopupUnit : public GEditUnitController
{
public:
	PopupUnit* clone () const override { return new PopupUnit (*this); }
};

class PopupEditor : public GEditController
{
};

/** Hears what the tool tells it. */
struct Listener : CmObject
{
	int32 heard = 0;
	void updateFrom (CmObject*, int32 message) override { heard += message == IDependent::kChanged; }
};

struct ToolPanelTest : ::testing::Test
{
	uitest::HeadlessScope scope;
	UController application {1};
	IPtr<PopupEditor> editor = adoptPtr (new PopupEditor);
	IPtr<PopupUnit> unit = adoptPtr (new PopupUnit);

	ToolPanelTest ()
	{
		UpdateHandler::instance ();
		editor->addUnitController (unit.get ());
	}
	~ToolPanelTest () override
	{
		if (FDefaults* settings = FDefaultPool::instance ().findGroup (GToolPopup::kSettingsGroup, 0, false))
			for (int32 count = 1; count <= 8; count++)
				settings->removeValue (String ().format ("requiredRowsFor_%d_Tools", int (count)).text8 ());
		scope.platform ().runTicks (2);
	}
	void addTools (int32 count)
	{
		for (int32 i = 0; i < count; i++)
			unit->addTool (new NumberedTool (i, 0));
	}
	static void storeRows (int32 count, int32 rows)
	{
		FDefaultPool::instance ()
		    .findGroup (GToolPopup::kSettingsGroup, 0, true)
		    ->setInt (String ().format ("requiredRowsFor_%d_Tools", int (count)).text8 (), rows);
	}
	static int32 storedRows (int32 count)
	{
		int32 rows = 0;
		if (FDefaults* settings = FDefaultPool::instance ().findGroup (GToolPopup::kSettingsGroup, 0, false))
			settings->getInt (String ().format ("requiredRowsFor_%d_Tools", int (count)).text8 (), rows);
		return rows;
	}
	/** The popup's size in buttons, "columns x rows". */
	static std::string grid (GToolPopup& popup)
	{
		const URect& client = popup.getClientRect ();
		return std::to_string (client.getWidth () / popup.getButtonSize ().x) + "x" +
		       std::to_string (client.getHeight () / popup.getButtonSize ().y);
	}
};

} // namespace

// The popup's size from the stored rows, snapped to whole buttons; the rows
// are remembered per tool count (1000 for one column).
TEST_F (ToolPanelTest, ThePopupSnapsToWholeButtonsAndRemembersItsRows)
{
	const struct
	{
		int32 tools;
		int32 storedRows; // 0: none stored
		const char* grid;
	} cases[] = {
	    {7, 0, "7x1"},
	    {8, 2, "4x2"},
	    {7, 2, "7x1"}, // 4 columns, 7 / 4 = 1 row, which snaps to one row of seven
	    {6, 1000, "1x6"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (testing::Message () << c.tools << " tools, rows " << c.storedRows);
		unit = adoptPtr (new PopupUnit);
		editor = adoptPtr (new PopupEditor);
		editor->addUnitController (unit.get ());
		addTools (c.tools);
		if (c.storedRows)
			storeRows (c.tools, c.storedRows);
		auto* popup = new GToolPopup (editor.get (), false);
		auto keep = IPtr<GToolPopup>::share (popup);
		EXPECT_EQ (popup->countTools (), c.tools);
		EXPECT_EQ (std::string (popup->getDefaultsKey ().text8 ()),
		           "requiredRowsFor_" + std::to_string (c.tools) + "_Tools");
		EXPECT_EQ (grid (*popup), c.grid);
		// The buttons fill the rows left to right.
		const URect& last = popup->getButton (c.tools - 1)->getFrame ();
		EXPECT_LE (last.right, popup->getClientRect ().getWidth ());
		EXPECT_LE (last.bottom, popup->getClientRect ().getHeight ());
		UWindow::postClose (popup);
		scope.platform ().runTicks (2);
	}

	// Six tools resized to six buttons high: one column, whatever the width;
	// rows 1000 stored when the popup goes.
	unit = adoptPtr (new PopupUnit);
	editor = adoptPtr (new PopupEditor);
	editor->addUnitController (unit.get ());
	addTools (6);
	storeRows (6, 1);
	{
		auto* popup = new GToolPopup (editor.get (), false);
		auto keep = IPtr<GToolPopup>::share (popup);
		EXPECT_EQ (grid (*popup), "6x1");
		const URect& frame = popup->getFrame ();
		popup->setFrame (URect (frame.left, frame.top, frame.left + 400, frame.top + 6 * 25 + 7), true);
		EXPECT_EQ (grid (*popup), "1x6");
		EXPECT_EQ (popup->getRows (), GToolPopup::kSingleColumn);
		UWindow::postClose (popup);
		scope.platform ().runTicks (2);
	}
	EXPECT_EQ (storedRows (6), GToolPopup::kSingleColumn);

	// The snapping alone.
	int32 columns = 0, rows = 0;
	EXPECT_EQ (GToolPopup::snapSize (7, UPoint (25, 25), 75, columns, rows), 4);
	EXPECT_EQ (columns, 2);
	EXPECT_EQ (rows, 4) << "three rows of two do not cover seven";
	EXPECT_EQ (GToolPopup::snapSize (3, UPoint (25, 25), 10, columns, rows), 1) << "less than a row: one";
	EXPECT_EQ (columns, 3);
}

// A button pressed in the popup posts "Select Tool" with its position to
// the editor, which makes that tool current; an empty popup without editor.
TEST_F (ToolPanelTest, APickedButtonSelectsItsTool)
{
	addTools (3);
	std::vector<GTool*> tools;
	editor->collectTools (tools, false);
	auto* popup = new GToolPopup (editor.get (), true);
	auto keep = IPtr<GToolPopup>::share (popup);
	GToolButton* second = popup->getButton (1);
	ASSERT_NE (second, nullptr);
	EXPECT_FALSE (second->hasOptionStrip ());
	// The current tool's button shows on, the others off.
	EXPECT_NE (popup->getButton (0)->getValue ()->getValue (), 0);
	EXPECT_EQ (second->getValue ()->getValue (), 0);
	// Opened by a press, the popup tracks the mouse while the button is
	// held, so the release reaches it whichever window took the press.
	ASSERT_NE (UDesktop::instance (), nullptr);
	EXPECT_EQ (UDesktop::instance ()->getTrackingWindow (), popup);
	// Dragged onto the second button and released there: it is picked, the
	// tracking ends and the popup closes.
	const URect& frame = second->getFrame ();
	const UPoint onSecond (frame.left + 3, frame.top + 3);
	popup->onMouseMove (onSecond);
	popup->onMouseUp (onSecond);
	EXPECT_EQ (UDesktop::instance ()->getTrackingWindow (), nullptr);
	scope.platform ().runTicks (3);
	EXPECT_EQ (editor->getCurrentTool (), tools[1]);
	EXPECT_FALSE (popup->isOpen ());

	auto* empty = new GToolPopup (nullptr, false);
	auto keepEmpty = IPtr<GToolPopup>::share (empty);
	EXPECT_EQ (empty->countTools (), 0);
	EXPECT_EQ (empty->getButton (0), nullptr);
	UWindow::postClose (empty);
}

// A quick click lets go where it pressed (the first button lies under the
// pointer): it picks nothing, ends the tracking and leaves the popup open
// for a click on a tool.
TEST_F (ToolPanelTest, AQuickClickPicksNothing)
{
	addTools (3);
	std::vector<GTool*> tools;
	editor->collectTools (tools, false);
	GTool* before = editor->getCurrentTool ();
	auto* popup = new GToolPopup (editor.get (), true);
	auto keep = IPtr<GToolPopup>::share (popup);
	const URect& frame = popup->getButton (1)->getFrame ();
	// A release with no drag, even over another button, picks nothing.
	popup->onMouseUp (UPoint (frame.left + 3, frame.top + 3));
	scope.platform ().runTicks (3);
	EXPECT_EQ (UDesktop::instance ()->getTrackingWindow (), nullptr);
	EXPECT_EQ (editor->getCurrentTool (), before);
	EXPECT_TRUE (popup->isOpen ());
	UWindow::postClose (popup);
	scope.platform ().runTicks (3);
	EXPECT_EQ (UDesktop::instance ()->getTrackingWindow (), nullptr);
}

// A tool without a picture is named in words: its button carries the
// tool's title and every button is as wide as the widest name, so the
// popup is never a row of blank squares.
TEST_F (ToolPanelTest, ToolsWithoutPicturesAreNamedInWords)
{
	addTools (2);
	auto* popup = new GToolPopup (editor.get (), false);
	auto keep = IPtr<GToolPopup>::share (popup);
	ASSERT_EQ (popup->countTools (), 2);
	EXPECT_FALSE (String (popup->getTitle ()).isEmpty ());
	for (int32 i = 0; i < 2; i++)
	{
		GToolButton* button = popup->getButton (i);
		ASSERT_NE (button, nullptr);
		EXPECT_EQ (button->getIcon (), nullptr);
		EXPECT_EQ (String (button->getName ()), String (button->getTool ()->getTitle ()));
		EXPECT_GT (button->titleWidth (), 0);
		EXPECT_GE (button->getFrame ().getWidth (), button->titleWidth ());
		EXPECT_EQ (button->getFrame ().getWidth (), popup->getButtonSize ().x);
	}
	UWindow::postClose (popup);
}

// A palette lays its options six to a row (eight: two rows of four; seven:
// four and three); a chosen switch sets the option and tells the
// controller, the invisible member changes nothing.
TEST_F (ToolPanelTest, ThePanelShowsTheOptionsInRows)
{
	const struct
	{
		int32 options;
		std::vector<int32> perRow;
	} cases[] = {{8, {4, 4}}, {7, {4, 3}}, {3, {3}}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.options);
		auto tool = adoptPtr (new NumberedTool (0, c.options));
		Listener listener;
		GToolPanel* panel = tool->openToolPanel (&listener);
		ASSERT_NE (panel, nullptr);
		EXPECT_EQ (tool->openToolPanel (&listener), panel) << "one palette per tool";
		URadioGroup* group = panel->getRadioGroup ();
		ASSERT_NE (group, nullptr);
		std::vector<int32> rows;
		int32 lastTop = -1;
		for (int32 i = 0; i < c.options; i++)
		{
			const URect& frame = group->getChildAt (i)->getFrame ();
			if (frame.top != lastTop)
				rows.push_back (0);
			lastTop = frame.top;
			rows.back ()++;
		}
		EXPECT_EQ (rows, c.perRow);
		EXPECT_EQ (panel->countOptionValues (), c.options + 1) << "and the no-option member";
		EXPECT_EQ (panel->getOptionValue (0)->getValue (), 1) << "the current option";

		panel->getOptionValue (2)->setValueAndNotify (1);
		EXPECT_EQ (tool->getOptionIndex (), 2);
		EXPECT_EQ (listener.heard, 1);
		panel->getOptionValue (c.options)->setValueAndNotify (1);
		EXPECT_EQ (tool->getOptionIndex (), 2) << "the invisible member leaves the option";
		EXPECT_EQ (listener.heard, 1);
		tool->showOptionInPanel (true);
		EXPECT_EQ (group->getValue ()->getValue (), 2) << "the current option shows";
		tool->showOptionInPanel (false);
		EXPECT_EQ (group->getValue ()->getValue (), c.options) << "none shows: the invisible member";
		EXPECT_EQ (tool->getOptionIndex (), 2);

		UWindow::postClose (panel);
		scope.platform ().runTicks (2);
		EXPECT_EQ (tool->getToolPanel (), nullptr) << "the tool forgets a closed palette";
	}
}

// The editor may go while its palette and popup are open (a tool kept by a
// copied tool button outlives it): an option chosen in the palette is the
// tool's alone, a pick in the popup selects nothing, and a pick posted just
// before the editor went is not delivered to it.
TEST_F (ToolPanelTest, ThePaletteAndThePopupOutliveTheirEditor)
{
	auto* tool = new NumberedTool (0, 3);
	tool->setToolFlags (GTool::kPaletteMenu);
	unit->addTool (tool);
	unit->addTool (new NumberedTool (1, 0));
	auto held = IPtr<GTool>::share (tool); // as a copied tool button holds it
	GToolPanel* panel = tool->openToolPanel (editor.get ());
	ASSERT_NE (panel, nullptr);
	auto* popup = new GToolPopup (editor.get (), false);
	auto keepPopup = IPtr<GToolPopup>::share (popup);
	ASSERT_NE (popup->getButton (1), nullptr);
	popup->getButton (1)->getValue ()->setValueAndNotify (1); // "Select Tool" posted

	unit = nullptr;
	editor = nullptr;
	scope.platform ().runTicks (2);
	panel->getOptionValue (2)->setValueAndNotify (1);
	EXPECT_EQ (tool->getOptionIndex (), 2) << "the tool takes the option; nobody else is told";
	popup->getButton (0)->getValue ()->setValueAndNotify (1);
	scope.platform ().runTicks (2);

	UWindow::postClose (panel);
	UWindow::postClose (popup);
	scope.platform ().runTicks (2);
	keepPopup = nullptr;
	EXPECT_EQ (tool->getToolPanel (), nullptr);
	EXPECT_EQ (storedRows (2), 1) << "the popup still remembers its rows";
}

// A tool button: without options a plain switch (no menu); with options and
// on, a press opens the menu of the options with "Open as Palette" for
// palette tools; choosing another option sets it.
TEST_F (ToolPanelTest, TheButtonMenuOffersTheOptions)
{
	auto window = adoptPtr (new uitest::TestWindow (URect (0, 0, 300, 200)));
	window->open ();
	int32 popups = 0;
	int32 pick = -1;
	std::vector<std::string> titles;
	HeadlessServices::setMenuPopupHandler ([&] (UMenu* menu, const Point&) -> UMenuItem* {
		popups++;
		titles.clear ();
		for (int32 i = 0; i < menu->countItems (); i++)
			titles.push_back (String (menu->getItem (i)->getTitle ()).text8 ());
		return pick >= 0 ? menu->getItem (pick) : nullptr;
	});

	auto* plainTool = new NumberedTool (0, 0);
	auto plainValue = adoptPtr (new UValue);
	auto* plain = new GToolButton (URect (0, 0, 30, 30), nullptr, plainTool, 0, plainValue.get ());
	window->addView (plain);
	EXPECT_EQ (plain->getFrame ().getHeight (), 35) << "the option strip";
	EXPECT_EQ (plain->getClientRect ().getHeight (), 30);
	plainValue->setValue (1);
	plain->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (popups, 0) << "no options, no menu";

	auto* tool = new NumberedTool (1, 3);
	tool->setToolFlags (GTool::kPaletteMenu);
	Listener listener;
	auto value = adoptPtr (new UValue);
	value->setTarget (&listener, 0, false);
	auto* button = new GToolButton (URect (40, 0, 70, 30), nullptr, tool, 0, value.get ());
	window->addView (button);
	EXPECT_EQ (String (button->getTooltipText ()), String (tool->getTitle ()));
	value->setValue (1);
	pick = 2;
	button->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (popups, 1);
	EXPECT_EQ (titles, (std::vector<std::string> {"Option 1", "Option 2", "Option 3", "~-~", "Open as Palette"}));
	EXPECT_EQ (tool->getOptionIndex (), 2);
	EXPECT_EQ (listener.heard, 1) << "the controller hears the new option";

	pick = 4;
	button->onMouseDown (UPoint (5, 5));
	ASSERT_NE (tool->getToolPanel (), nullptr) << "opened as a palette";
	UWindow::postClose (tool->getToolPanel ());

	pick = -1;
	button->onMouseDown (UPoint (5, 5));
	EXPECT_EQ (tool->getOptionIndex (), 2) << "a cancelled menu changes nothing";
	HeadlessServices::setMenuPopupHandler (nullptr);
	value->setTarget (nullptr, 0, false);
	window->close ();
	scope.platform ().runTicks (2);
}
