/*
 * Exercises the menu bar against the headless platform, which records what a real platform bar
 * would be told. The fixture supplies the platform scope, a controller and a bar; a test that
 * needs windows or a platform bar registers the bar with the controller, adds the reference the
 * controller gives back, and unregisters it at the end. Windows opened afterwards reach the
 * windows menu by themselves, so registration and createWindowsMenu come before the first
 * openWindow. The command test skips selection through items and sends the messages straight to
 * the bar.
 */
#include "ui/menus/umenubar.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "platform/headless/headlessservices.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uitestsupport.h"
#include "ui/desktop/udesktop.h"
#include "ui/views/uviewtestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HeadlessServices::findPlatformMenu;
using uitest::TestWindow;

namespace {

// The names serve as titles and as lookup names, since path search compares names and not titles.
// The caller owns the returned menu until appendMenu or insertMenuBefore takes that reference
// over.
UMenu* makeMenu (const char8* name, std::initializer_list<const char8*> itemNames)
{
	String title (name);
	auto* menu = new UMenu (title.text16 ());
	menu->setName (name);
	for (const char8* itemName : itemNames)
	{
		String itemTitle (itemName);
		menu->appendItem (itemTitle.text16 (), 0, nullptr)->setName (itemName);
	}
	return menu;
}

class MenuBarTest : public ::testing::Test
{
protected:
	// Members go in reverse order: the bar is released first, then the controller, and the
	// headless platform last, so both can still reach it while they are torn down.
	uitest::HeadlessScope scope;
	UController controller {0};
	IPtr<UMenuBar> bar = adoptPtr (new UMenuBar);

	// The window carries two references, one for the returned pointer and one that closing uses
	// up. A test can therefore still ask a closed window isOpen.
	IPtr<TestWindow> openWindow (const char16* title, uint32 style = UWindow::kWindowStyle)
	{
		auto window = adoptPtr (new TestWindow (URect (10, 10, 210, 110), style, title));
		window->addRef (); // the reference closing gives up
		window->attachToDesktop ();
		window->open ();
		return window;
	}

	// Titles of the window entries in menu order, picked by tag so that commands and separators
	// drop out. Needs createWindowsMenu first, as the menu pointer is used unchecked.
	std::vector<std::u16string> entryTitles ()
	{
		std::vector<std::u16string> titles;
		UMenu* menu = bar->getWindowsMenu ();
		for (int32 i = 0; i < menu->countItems (); i++)
			if (menu->getItem (i)->getTag () == UMenuBar::kWindowEntryTag)
			{
				String text (menu->getItem (i)->getTitle ());
				titles.push_back (text.text16 ());
			}
		return titles;
	}
};

} // namespace

TEST_F (MenuBarTest, PathsFindSubmenusByName)
{
	UMenu* file = makeMenu ("File", {"Open"});
	auto* import = makeMenu ("Import", {"Audio"});
	file->appendItem (import);
	bar->appendMenu (file);

	struct Case
	{
		const char8* path;
		UMenu* found;
	};
	// "file//import" covers the dropped empty piece and the ignored case, " File / Import " the
	// trimming. "File/Open" misses because Open is a plain item, not a submenu, and "" has no
	// piece to look up.
	const Case cases[] = {{"File/Import", import}, {"file//import", import}, {" File / Import ", import},
	                      {"/File/", file},        {"File/Open", nullptr}, {"Edit", nullptr},
	                      {"", nullptr}};
	for (const Case& c : cases)
		EXPECT_EQ (bar->findMenuByPath (c.path), c.found) << c.path;

	String path;
	EXPECT_TRUE (import->getItem (0)->getPath (path));
	EXPECT_STREQ (path.text8 (), "/MainMenu/File/Import/Audio");
	// An item outside any menu has no path to build, so getPath reports failure.
	auto* free = new UCommandMenuItem (u"Free");
	String none;
	EXPECT_FALSE (free->getPath (none));
	free->release ();
}

TEST_F (MenuBarTest, AttachingBlockingAndSynchronising)
{
	UMenu* file = makeMenu ("File", {"Open"});
	UMenu* edit = makeMenu ("Edit", {"Undo"});
	bar->appendMenu (file);
	bar->appendMenu (edit);
	EXPECT_EQ (findPlatformMenu (bar.get ()), nullptr);

	controller.setMenuBar (bar.get ());
	bar->addRef (); // the controller's
	bar->install ();
	const HeadlessServices::RecordedMenu* record = findPlatformMenu (bar.get ());
	ASSERT_NE (record, nullptr);
	ASSERT_EQ (record->items.size (), 2u);
	EXPECT_TRUE (file->isAttached ());
	EXPECT_NE (findPlatformMenu (file), nullptr) << "an attached menu has its platform menu";
	EXPECT_EQ (record->items[1].accessKey, u'E');

	// A menu hidden and shown again leaves and re-enters at its place.
	file->setHidden (true);
	// The hidden File keeps slot 0 in the record, so View, inserted before Edit, lands at index 1
	// both there and in the bar.
	EXPECT_TRUE (record->items[0].hidden);
	auto* view = makeMenu ("View", {"Zoom"});
	bar->insertMenuBefore (view, edit);
	EXPECT_EQ (record->items[1].title, u"View");
	EXPECT_EQ (bar->indexOfMenu (view), 1);

	bar->setBlocked (true);
	for (int32 i = 0; i < bar->countMenus (); i++)
		EXPECT_NE (bar->getMenu (i)->getFlags () & UMenuItem::kBlocked, 0u);
	EXPECT_TRUE (record->blocked);
	bar->setBlocked (false);
	for (int32 i = 0; i < bar->countMenus (); i++)
		EXPECT_EQ (bar->getMenu (i)->getFlags () & UMenuItem::kBlocked, 0u);

	EXPECT_TRUE (bar->detachMenu (view));
	EXPECT_FALSE (view->isAttached ());
	EXPECT_EQ (view->getParentObject (), nullptr);
	// detachMenu handed the bar's reference to the test, which has to drop it; File and Edit stay
	// with the bar.
	view->release ();

	bar->detachFromWindow ();
	EXPECT_FALSE (bar->isAttached ());
	// Zero means that the platform menus of File and Edit went along with the bar's own.
	EXPECT_EQ (HeadlessServices::countPlatformMenus (), 0);
	controller.setMenuBar (nullptr);
}

TEST_F (MenuBarTest, WindowsMenuListsTenWindowsAndKeepsTheRestWaiting)
{
	controller.setMenuBar (bar.get ());
	bar->addRef ();
	EXPECT_TRUE (bar->createWindowsMenu ());
	EXPECT_FALSE (bar->createWindowsMenu ());
	EXPECT_EQ (bar->countMenus (), 1);
	UWindowsMenu* menu = bar->getWindowsMenu ();
	// Taken as a baseline because the number of command items depends on the window mode.
	int32 commandItems = menu->countItems ();

	std::vector<IPtr<TestWindow>> windows;
	for (int32 i = 0; i < 11; i++)
	{
		// Titles run from "Wa" to "Wk"; the eleventh window, i = 10, is "Wk" and finds ten entries
		// shown, so it has to wait.
		std::u16string title = u"W" + std::u16string (1, (char16)(u'a' + i));
		windows.push_back (openWindow (title.c_str ()));
	}
	EXPECT_EQ (entryTitles ().size (), 10u);
	EXPECT_EQ (menu->countItems (), commandItems + 11) << "one separator before the entries";
	ASSERT_EQ (menu->getWaitingWindows ()->size (), 1);
	EXPECT_EQ (menu->getWaitingWindows ()->at (0), windows[10].get ());

	// Closing a listed window brings the waiting one in.
	windows[0]->doClose ();
	EXPECT_EQ (menu->getWaitingWindows ()->size (), 0);
	EXPECT_EQ (entryTitles ().back (), u"Wk");
	windows[1]->setName (u"Renamed");
	// The first window is closed by now, which makes windows[1] the front entry.
	EXPECT_EQ (entryTitles ().front (), u"Renamed");

	// The active window's entry carries the check mark.
	windows[2]->activateWindow ();
	EXPECT_TRUE (bar->findWindowEntry (windows[2].get ())->isChecked ());
	EXPECT_FALSE (bar->findWindowEntry (windows[3].get ())->isChecked ());

	CmArray listed;
	EXPECT_TRUE (bar->collectWindowEntries (listed));
	EXPECT_EQ (listed.size (), 10);

	// Closing every listed window takes the separator with the last entry.
	for (size_t i = 1; i < windows.size (); i++)
		windows[i]->doClose ();
	EXPECT_TRUE (entryTitles ().empty ());
	EXPECT_EQ (menu->countItems (), commandItems);
	controller.setMenuBar (nullptr);
}

TEST_F (MenuBarTest, WindowCommandsAnswerAsMenuMessages)
{
	controller.setMenuBar (bar.get ());
	bar->addRef ();
	// Returns the bar's raw answer: -1 passes the message on, 0 refuses, 1 accepts.
	auto select = [&] (const char8* id, int32 tag) {
		auto message = adoptPtr (new FMessage (id));
		message->setInt ("Tag", tag);
		return bar->handleMessage (message.get ());
	};
	EXPECT_EQ (select ("MenuCanSelect", UMenuBar::kZoomTag), -1) << "no windows menu: the next target answers";
	bar->createWindowsMenu ();
	EXPECT_EQ (select ("MenuCanSelect", UMenuBar::kZoomTag), 0) << "no window";
	// The window browser can be chosen with no window open, unlike Zoom and Close All.
	EXPECT_EQ (select ("MenuCanSelect", UMenuBar::kWindowBrowserTag), 1);
	EXPECT_EQ (select ("MenuCanSelect", UMenuBar::kCloseAllTag), 0);

	auto window = openWindow (u"Doc", UWindow::kWindowStyle);
	auto other = openWindow (u"Other", UWindow::kWindowStyle);
	EXPECT_EQ (select ("MenuCanSelect", UMenuBar::kZoomTag), 1);
	EXPECT_EQ (select ("MenuCanSelect", UMenuBar::kMinimizeTag), 1);
	EXPECT_EQ (select ("MenuCanSelect", UMenuBar::kCloseAllTag), 1);

	EXPECT_EQ (select ("MenuSelect", UMenuBar::kMinimizeAllTag), 1);
	EXPECT_TRUE (window->isMinimized ());
	EXPECT_TRUE (other->isMinimized ());
	EXPECT_EQ (select ("MenuSelect", UMenuBar::kRestoreAllTag), 1);
	EXPECT_FALSE (window->isMinimized ());

	EXPECT_EQ (select ("MenuSelect", UMenuBar::kCloseAllTag), 1);
	EXPECT_FALSE (window->isOpen ());
	EXPECT_FALSE (other->isOpen ());
	EXPECT_TRUE (entryTitles ().empty ());
	controller.setMenuBar (nullptr);
}
