#include "framework/tree/umenutreeselector.h"

#include "core/iptr.h"
#include "framework/tree/gtreeview.h"
#include "framework/tree/gtreeviewer.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/base/ukeycode.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/controls/upopupwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenuvalue.h"
#include "values/ustringvalue.h"
#include "ui/views/udialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drums (Kick 1, Snare 2, Hi Hat 3), Bass (Finger 4, Slap 5 disabled),
// Keys (Piano 6, Organ (Hammond 7, Pipe 8)), Sequence 9: four folders;
// without Bass three.
IPtr<UMenu> makeSoundMenu (bool withBass = true)
{
	auto menu = adoptPtr (new UMenu (u"Sounds"));
	auto* drums = new UMenu (u"Drums");
	drums->appendItem (u"Kick", 1, nullptr);
	drums->appendItem (u"Snare", 2, nullptr);
	drums->appendItem (u"Hi Hat", 3, nullptr);
	menu->appendItem (drums);
	if (withBass)
	{
		auto* bass = new UMenu (u"Bass");
		bass->appendItem (u"Finger", 4, nullptr);
		bass->appendItem (u"Slap", 5, nullptr, UMenuItem::kManualEnabling)->setEnabled (false);
		menu->appendItem (bass);
	}
	auto* keys = new UMenu (u"Keys");
	keys->appendItem (u"Piano", 6, nullptr);
	auto* organ = new UMenu (u"Organ");
	organ->appendItem (u"Hammond", 7, nullptr);
	organ->appendItem (u"Pipe", 8, nullptr);
	keys->appendItem (organ);
	menu->appendItem (keys);
	menu->appendItem (u"Sequence", 9, nullptr);
	return menu;
}

class MenuTreeTest : public ::testing::Test
{
protected:
	uitest::HeadlessScope scope;
	UController controller {0};

	/** The titles of the rows the viewer shows, indented two spaces a level. */
	static std::vector<std::string> rows (GTreeViewer* viewer)
	{
		std::vector<std::string> out;
		for (int32 row = 0;; ++row)
		{
			RowPosition position (row);
			if (!viewer->locateRow (position))
				return out;
			auto* item = FCast<UMenuItem> (position.entry->getObject ());
			out.push_back (std::string (size_t (2 * (position.entry->getDepth () - 1)), ' ')
			               + (item ? item->getTitle ().text8 () : "?"));
		}
	}
	/** Runs the step once the tree popup is open. */
	void whenOpen (std::function<void (UPopupWindow*, UPopupMenuTreeController*)> step)
	{
		auto timer = std::make_shared<int32> (0);
		*timer = scope.platform ().addTimer (20, [this, timer, step] {
			UPopupWindow* popup = getRunningPopup ();
			if (!popup)
				return;
			scope.platform ().removeTimer (*timer);
			auto* tree = FCast<UPopupMenuTreeController> (popup->getController () ? dynamic_cast<CmObject*> (popup->getController ()) : nullptr);
			step (popup, tree);
		});
	}
};

} // namespace

// Typing filters to the matches, the folders on the way to them and the
// direct children of matching folders; disabled items never show; an empty
// text shows the whole tree again.
TEST_F (MenuTreeTest, FilterShowsMatchesTheirWayAndMatchingFoldersChildren)
{
	IPtr<UMenu> menu = makeSoundMenu ();
	auto tree = adoptPtr (new UPopupMenuTreeController (menu.get ()));
	auto content = adoptPtr (createMenuTreeContent (*tree));
	ASSERT_NE (content, nullptr);
	auto window = adoptPtr<UWindow> (new UDocWindow (URect (0, 0, 240, 400), 0, u"Tree"));
	window->addView (content.detach ());
	window->open ();
	GTreeViewer* viewer = tree->getInformer ()->getTreeView ()->getTreeViewer ();
	auto* filter = FCast<UStringValue> (tree->findValue ("filter"));
	ASSERT_NE (filter, nullptr);

	struct Case
	{
		const char16* text;
		std::vector<std::string> expected;
	} cases[] = {
	    {u"kick", {"Drums", "  Kick"}},
	    {u"organ", {"Keys", "  Organ", "    Hammond", "    Pipe"}},
	    {u"keys", {"Keys", "  Piano", "  Organ"}},
	    {u"slap", {"Bass"}},
	    {u"", {"Drums", "  Kick", "  Snare", "  Hi Hat", "Bass", "  Finger", "Keys", "  Piano", "  Organ",
	           "    Hammond", "    Pipe", "Sequence"}},
	};
	for (const Case& c : cases)
	{
		filter->setTextAndNotify (String (c.text));
		tree->expandAll (true);
		EXPECT_EQ (rows (viewer), c.expected) << String (c.text).text8 ();
	}
	// Reset clears a non-empty search.
	filter->setTextAndNotify (String (u"pipe"));
	tree->findValue ("resetFilter")->setValueAndNotify (1);
	EXPECT_TRUE (filter->getText ().isEmpty ());
	window->close ();
}

// With at most three folders the tree opens fully expanded, with four
// collapsed but with the checked item revealed and focused; choosing a
// leaf writes its tag (tag menus) or its flat index plus the minimum into
// the option menu's value, a folder is never chosen.
TEST_F (MenuTreeTest, OptionMenuPicksALeafIntoItsValue)
{
	struct Case
	{
		bool fourFolders, tagMode;
		int32 checkedTag;
		size_t rowsAtOpen;
		int32 expected;
	} cases[] = {
	    {false, true, 0, 10, 7}, // three folders: all open; Hammond's tag
	    {true, false, 6, 6, 7},  // four: collapsed but Keys open to Piano; Hammond's flat index 6 + 1
	};
	for (const Case& c : cases)
	{
		IPtr<UMenu> menu = makeSoundMenu (c.fourFolders);
		UMenuItem* keysItem = menu->getItem (c.fourFolders ? 2 : 1);
		if (c.checkedTag)
			menu->findItemByTag (c.checkedTag)->setChecked (true);
		auto value = adoptPtr (new UMenuValue (menu.get (), c.tagMode ? UMenuValue::kTagMode : 0));
		if (!c.tagMode)
		{
			value->setMax (100);
			value->setMin (1);
		}
		auto window = adoptPtr<UWindow> (new UDocWindow (URect (0, 0, 300, 200), 0, u"Host"));
		auto* option = new UOptionMenu (URect (10, 10, 150, 30), UOptionMenu::kPopupTree, value.get (), nullptr);
		window->addView (option);
		window->open ();

		size_t openRows = 0;
		std::string focused;
		whenOpen ([&] (UPopupWindow*, UPopupMenuTreeController* tree) {
			ASSERT_NE (tree, nullptr);
			GTreeViewer* viewer = tree->getInformer ()->getTreeView ()->getTreeViewer ();
			openRows = rows (viewer).size ();
			if (GTreeEntry* focus = viewer->getFocus ())
				focused = FCast<UMenuItem> (focus->getObject ())->getTitle ().text8 ();
			// A folder's activation chooses nothing; a leaf's closes.
			GTree* entries = tree->getInformer ()->getTree ();
			entries->buildAllChildren ();
			GTreeEntry* keys = entries->findEntry (keysItem);
			EXPECT_FALSE (tree->getInformer ()->editCell (keys, URect (), 0, viewer, 0));
			GTreeEntry* hammond = entries->findEntry (menu->findItemByTag (7));
			ASSERT_NE (hammond, nullptr);
			viewer->revealEntry (hammond, false);
			viewer->focusEntry (hammond, false, true, true);
			viewer->onKeyDown (UKeyCode (0, kVKeyReturn, 0));
		});
		option->onMouseDown (UPoint (5, 5));
		EXPECT_EQ (openRows, c.rowsAtOpen) << c.fourFolders;
		EXPECT_EQ (focused, c.checkedTag ? "Piano" : "") << c.fourFolders;
		EXPECT_EQ (value->getValue (), c.expected) << c.fourFolders;
		EXPECT_EQ (getRunningPopup (), nullptr);
		window->close ();
	}
}

// The popup opens below the point while there is room, else above it with
// its bottom 18 pixels over the point; an empty menu opens nothing.
TEST_F (MenuTreeTest, PlacementOnTheMonitor)
{
	scope.platform ().setDisplays ({Rect (0, 0, 1600, 900)}, {Rect (0, 0, 1600, 900)});
	IPtr<UMenu> menu = makeSoundMenu ();
	struct Case
	{
		int32 y;
		bool below;
	} cases[] = {{100, true}, {800, false}};
	for (const Case& c : cases)
	{
		URect frame;
		whenOpen ([&] (UPopupWindow* popup, UPopupMenuTreeController*) {
			frame = popup->getFrame ();
			popup->doClose ();
		});
		EXPECT_EQ (popupMenuTree (UPoint (200, c.y), menu.get (), nullptr, nullptr), nullptr);
		EXPECT_GT (frame.getHeight (), 0);
		EXPECT_LE (frame.getHeight (), 450);
		if (c.below)
			EXPECT_EQ (frame.top, c.y);
		else
			EXPECT_EQ (frame.bottom, c.y - 18);
	}
	auto empty = adoptPtr (new UMenu (u"Empty"));
	EXPECT_EQ (popupMenuTree (UPoint (200, 100), empty.get (), nullptr, nullptr), nullptr);
	EXPECT_EQ (getRunningPopup (), nullptr);
}

namespace {

struct SelectorListener : IPopupSelectorListener
{
	std::vector<int32> codes;
	void popupSelectorClosed (IPopupSelector*, int32 code) override { codes.push_back (code); }
};

} // namespace

// A host opens the selector (busy while open), moves the selection and
// commits the current leaf; a popup that closes without a choice commits
// nothing.
TEST_F (MenuTreeTest, HostSteeredSelector)
{
	IPtr<UMenu> menu = makeSoundMenu ();
	auto value = adoptPtr (new UMenuValue (menu.get (), UMenuValue::kTagMode));
	SelectorListener listener;
	auto selector = adoptPtr (createMenuTreePopupSelector (value.get (), nullptr, 0));
	selector->setCloseListener (&listener);
	EXPECT_EQ (selector->open (), 0);
	EXPECT_EQ (selector->open (), 1) << "busy";
	EXPECT_EQ (selector->moveSelection (0), 2);
	EXPECT_EQ (selector->moveSelection (1), 0); // Drums
	EXPECT_EQ (selector->isFolder (), kResultTrue);
	EXPECT_EQ (selector->toggleFolder (), 0); // Drums open: Kick, Snare, Hi Hat
	EXPECT_EQ (selector->moveSelection (3), 0);
	EXPECT_EQ (selector->isFolder (), kResultFalse);
	EXPECT_EQ (selector->moveSelection (-1), 0);
	EXPECT_EQ (selector->close (true), 0);
	EXPECT_EQ (listener.codes, (std::vector<int32>{1}));
	EXPECT_EQ (value->getValue (), 2) << "Snare's tag";
	EXPECT_EQ (selector->close (true), 4) << "nothing open";

	value->setValue (9);
	selector->setCloseListener (&listener);
	EXPECT_EQ (selector->open (), 0);
	auto* steered = dynamic_cast<UMenuTreePopupupSelector*> (selector.get ());
	ASSERT_NE (steered, nullptr);
	UWindow::postClose (steered->getWindow ());
	scope.platform ().advance (50);
	EXPECT_EQ (listener.codes, (std::vector<int32>{1, 2})) << "closed by itself without a choice";
	EXPECT_EQ (value->getValue (), 9);

	auto none = adoptPtr (new UMenuTreePopupupSelector (nullptr, nullptr, 0));
	EXPECT_EQ (none->open (), 4);
}
