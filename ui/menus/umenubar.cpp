/*
 * Keeps the menus of a window's bar, mirrors them into a platform bar while one exists, and passes
 * key codes and platform choices on to the items. Inserting and detaching menus goes through
 * syncMenu, so that list, attached flags and platform stay in step. The bar can also build one
 * windows menu, whose entries are items that target the listed windows; windows beyond the entry
 * limit wait in a list and move up when an entry goes. Commands of that menu come back to the bar
 * as messages, either by command name or by tag. createWindowsMenu has to run before windows are
 * added, since adding does nothing without that menu.
 */
#include "ui/menus/umenubar.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmlinkedlist.h"
#include "ui/app/uapplication.h"
#include "ui/app/uiservices.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/platform/iplatformmenu.h"
#include "ui/windowmanager/uwindowmanager.h"

DEFINE_ABSTRACT_FCLASS (UWindowsMenu, &UMenu::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UMenuBar, &CmObject::metaClass, 1);

namespace
{

// Window mode 1: top-level windows belong to the main window and window
// menus live in the owners' bars.
int32 windowMode ()
{
	// Without a current application the mode counts as 0, which gives the full set of window
	// commands.
	UApplication* application = UApplication::getCurrent ();
	return application ? application->getPlatformArgument () : 0;
}

// Commands are registered under this category, and interpretWindowsAction compares against it. The
// command names below are likewise repeated there as literals, so a rename has to be made in both
// places.
constexpr const char8* kWindowsCategory = "Windows";

// Shared by all bars. While it is null, the window browser item is still accepted but opens
// nothing.
UMenuBar::WindowBrowserOpener windowBrowserOpener = nullptr;
// The bar's own command table: category "Windows", no key, no title key.
constexpr const char8* kWindowCommands[] = {"Minimize", "Maximize", "Close All", "Minimize All", "Restore All"};

// Only leaves count as entries, so a submenu that happens to carry the entry tag is ruled out.
bool isWindowEntry (UMenuItem* item)
{
	return item && item->getTag () == UMenuBar::kWindowEntryTag && !item->getSubMenu ();
}

UWindow* entryWindow (UMenuItem* item)
{
	return isWindowEntry (item) ? FCast<UWindow> (item->getTarget ()) : nullptr;
}

const char16* menuBarTr (const char8* literal)
{
	return getTranslatedLiteral (literal);
}

// The walk starts at the owner, so a window is not its own ancestor, and a null window gives
// false.
bool hasOwnerAmongAncestors (UWindow* window, UWindow* owner)
{
	for (UWindow* up = window ? window->getOwnerWindow () : nullptr; up; up = up->getOwnerWindow ())
		if (up == owner)
			return true;
	return false;
}

} // namespace

//------------------------------------------------------------------------
UWindowsMenu::UWindowsMenu (const char16* title) : UMenu (title), waitingWindows (new CmLinkedList)
{
}

UWindowsMenu::~UWindowsMenu ()
{
	waitingWindows->release ();
}

//------------------------------------------------------------------------
UMenuBar::UMenuBar () : menus (new CmArray (10, 5))
{
	// The array holds the bar's reference to each menu, so removing a menu from it or releasing
	// the array gives that reference up.
	menus->ownership = CmContainer::kOwns;
}

UMenuBar::~UMenuBar ()
{
	// The order matters: stop desktop notifications first, take down the platform side while the
	// menus still exist, then clear the parent pointers so that a menu kept alive elsewhere does
	// not point to a destroyed bar. Only then are the menus released.
	if (listensToDesktop)
		if (UDesktop* desktop = UDesktop::instance ())
			desktop->removeDependent (this);
	detachFromWindow ();
	for (int32 i = 0; i < menus->size (); i++)
		static_cast<UMenuItem*> (menus->at (i))->parent = nullptr;
	menus->release ();
	delete plugFace;
}

//--- Menus -----------------------------------------------------------------
bool UMenuBar::insertMenuBefore (UMenu* menu, UMenu* other)
{
	if (!menu)
		return false;
	// A null other, or one that is not in this bar, means the end of the bar.
	int32 index = other ? menus->indexOf (other) : -1;
	if (index < 0)
		index = menus->size ();
	// The caller's reference passes to the bar even on failure, when it is released here, so the
	// caller must not use the menu after a false result.
	if (!menus->insertAt (index, menu))
	{
		menu->release ();
		return false;
	}
	menu->parent = this;
	// Without a platform bar there is nothing to do yet, since attachToWindow inserts the menus
	// later. Hidden menus are passed over in both places.
	if (platformMenu && !menu->isHidden ())
		syncMenu (menu, true);
	return true;
}

bool UMenuBar::appendMenu (UMenu* menu)
{
	return insertMenuBefore (menu, nullptr);
}

bool UMenuBar::detachMenu (UMenu* menu)
{
	int32 index = menu ? menus->indexOf (menu) : -1;
	if (index < 0)
		return false;
	// Done while the menu is still in the list, because syncMenu works out its platform index from
	// that list.
	if (menu->isAttached ())
		syncMenu (menu, false);
	// Taken before the removal, which could otherwise drop the last reference while the menu is
	// still used below.
	menu->addRef ();
	menus->remove (menu); // the bar's reference goes; the caller keeps the one just taken
	menu->parent = nullptr;
	// These two pointers are shortcuts into the list. Once windowsMenu is null, the functions for
	// window entries do nothing until another windows menu is created.
	if (menu == helpMenu)
		helpMenu = nullptr;
	if (menu == windowsMenu)
		windowsMenu = nullptr;
	return true;
}

int32 UMenuBar::countMenus () const
{
	return menus->size ();
}

UMenu* UMenuBar::getMenu (int32 index) const
{
	return index >= 0 && index < menus->size () ? static_cast<UMenu*> (menus->at (index)) : nullptr;
}

int32 UMenuBar::indexOfMenu (const UMenu* menu) const
{
	return menus->indexOf (const_cast<UMenu*> (menu));
}

UMenu* UMenuBar::findMenuByName (const char8* name) const
{
	for (int32 i = 0; i < countMenus (); i++)
		if (getMenu (i)->getName ().compare (ConstString (name ? name : ""), -1, 1) == 0)
			return getMenu (i);
	return nullptr;
}

UMenu* UMenuBar::findMenuByPath (const char8* path) const
{
	String text (path ? path : "");
	UMenu* found = nullptr;
	int32 start = 0;
	int32 length = text.length ();
	bool first = true;
	// For "Edit/Range" (length 10) the first round takes 0 to 4 and looks in the bar; the second
	// takes 5 to 10 and looks inside Edit, then start is 11 and the loop ends. Blank pieces are
	// skipped, so "/Edit//Range" finds the same menu.
	while (start <= length)
	{
		int32 end = text.findChar (start, (char8)'/');
		if (end < 0)
			end = length;
		String piece;
		if (end > start)
			text.extract (start, end - start, piece);
		piece.trim ();
		start = end + 1;
		if (piece.isEmpty ())
			continue;
		if (first)
		{
			found = findMenuByName (piece.text8 ());
			first = false;
		}
		else
		{
			// found is set here, because a failed step has already returned. An item without a
			// submenu also ends the search with null, so a path cannot lead to a leaf.
			UMenuItem* item = found->findItemByName (piece.text8 ());
			found = item ? item->getSubMenu () : nullptr;
		}
		if (!found)
			return nullptr;
	}
	return found;
}

UMenu* UMenuBar::findMenuByPlatformId (int32 id) const
{
	for (int32 i = 0; i < countMenus (); i++)
		if (getMenu (i)->getPlatformId () == id)
			return getMenu (i);
	return nullptr;
}

UMenuItem* UMenuBar::findItemByTag (int32 tag) const
{
	for (int32 i = 0; i < countMenus (); i++)
		if (UMenuItem* item = getMenu (i)->findItemByTag (tag))
			return item;
	return nullptr;
}

void UMenuBar::setHelpMenu (UMenu* menu)
{
	if (!menu)
		return;
	// The bar's reference comes from appendMenu; this pointer only remembers which menu it is. A
	// null argument leaves the current help menu alone.
	helpMenu = menu;
	menu->setFlags (UMenuItem::kManualEnabling, true);
	appendMenu (menu);
}

bool UMenuBar::hideRedundantSeparators ()
{
	// Platform updating is switched off around the loop, so that the many small visibility changes
	// end in a single refresh.
	if (platformMenu)
		platformMenu->setUpdating (false);
	for (int32 i = 0; i < countMenus (); i++)
		if ((getMenu (i)->getFlags () & UMenuItem::kContributed) == 0)
			getMenu (i)->hideRedundantSeparators ();
	if (platformMenu)
	{
		platformMenu->setUpdating (true);
		platformMenu->refresh (window);
	}
	return true;
}

//--- Attaching -------------------------------------------------------------
bool UMenuBar::attachToWindow (UWindow* newWindow)
{
	window = newWindow;
	if (!platformMenu)
	{
		// Keys are shared out over the whole bar first, so the menus already have them when they
		// are inserted below. A bar that has a platform menu skips this block.
		UMenu::assignAccessKeys (menus);
		if ((barFlags & kNoPlatformBar) == 0)
			platformMenu = createPlatformMenu (this);
		if (platformMenu)
		{
			for (int32 i = 0; i < countMenus (); i++)
			{
				UMenu* menu = getMenu (i);
				if (menu->isHidden ())
					continue;
				// The menu gets its own platform menu before it is inserted in the bar. Its
				// attached flag is set only if the insertion succeeds, and syncMenu and detachMenu
				// rely on that flag.
				menu->attachPlatformMenu ();
				if (platformMenu->insertItem (menu, getPlatformIndex (menu), nullptr))
					menu->setFlags (UMenuItem::kAttached, true);
			}
			platformMenu->attachToWindow (window);
			platformMenu->refresh (window);
		}
	}
	// Also set when no platform bar was made, for instance with kNoPlatformBar, so being attached
	// does not imply that platformMenu is set.
	barFlags |= kBarAttached;
	return true;
}

// Keeps the window pointer; only the overload that takes a window clears it. Calling it without a
// platform menu merely clears the flag, so the destructor can call it in any state.
bool UMenuBar::detachFromWindow ()
{
	if (platformMenu)
	{
		for (int32 i = 0; i < countMenus (); i++)
		{
			getMenu (i)->detachPlatformMenu ();
			getMenu (i)->setFlags (UMenuItem::kAttached, false);
		}
		IPlatformMenu* old = platformMenu;
		// Cleared before the release, so that code reached from there finds no platform menu.
		platformMenu = nullptr;
		old->release ();
	}
	barFlags &= ~kBarAttached;
	return true;
}

void UMenuBar::detachFromWindow (UWindow* from)
{
	// A window the bar is not attached to changes nothing.
	if (from == window)
	{
		detachFromWindow ();
		window = nullptr;
	}
}

void UMenuBar::setNoPlatformBar (bool on)
{
	// The flag is read when attachToWindow would create the platform bar, so a platform bar that
	// already exists stays until the bar is detached.
	barFlags = on ? (barFlags | kNoPlatformBar) : (barFlags & ~kNoPlatformBar);
}

int32 UMenuBar::getPlatformIndex (const UMenu* menu) const
{
	return UMenu::getPlatformIndex (menus, menu);
}

void UMenuBar::syncMenu (UMenu* menu, bool attach)
{
	if (!platformMenu || !menu)
		return;
	if (attach)
	{
		UMenu::assignAccessKeys (menus);
		menu->attachPlatformMenu ();
		UMenu* before = nullptr;
		// Finds the nearest attached menu to the right. With A, B, C in the bar and B hidden and
		// unattached, inserting A passes C; null means that no attached menu follows.
		for (int32 i = indexOfMenu (menu) + 1; i < countMenus () && !before; i++)
			if (getMenu (i)->isAttached ())
				before = getMenu (i);
		if (platformMenu->insertItem (menu, getPlatformIndex (menu), before))
			menu->setFlags (UMenuItem::kAttached, true);
	}
	else if (menu->isAttached ())
	{
		// The flag goes only if the platform confirms the removal, but the menu's own platform
		// menu is taken down in either case.
		if (platformMenu->removeItem (menu, getPlatformIndex (menu)))
			menu->setFlags (UMenuItem::kAttached, false);
		menu->detachPlatformMenu ();
	}
	refreshPlatform ();
}

void UMenuBar::refreshPlatform ()
{
	if (platformMenu)
		platformMenu->refresh (window);
}

bool UMenuBar::setBlocked (bool on)
{
	// Setting the current state again returns early and so causes no platform refresh.
	if (on == isBlocked ())
		return true;
	barFlags = on ? (barFlags | kBarBlocked) : (barFlags & ~kBarBlocked);
	if (platformMenu)
		platformMenu->setBlocked (on);
	for (int32 i = 0; i < countMenus (); i++)
	{
		UMenu* menu = getMenu (i);
		// A blocked menu ignores updateEnabled. On unblocking, the flag has to be cleared first,
		// and then each menu brings its platform side up to date.
		menu->setFlags (UMenuItem::kBlocked, on);
		if (!on)
			menu->updatePlatformMenu ();
	}
	refreshPlatform ();
	return true;
}

//--- Keys and platform choices ---------------------------------------------
bool UMenuBar::performKeyCode (const UKeyCode& key)
{
	for (int32 i = 0; i < countMenus (); i++)
		if (getMenu (i)->performKeyCode (key))
			return true;
	return false;
}

bool UMenuBar::performPlatformItem (int32 platformId, int32 itemId)
{
	if (!isAttached ())
		return false;
	for (int32 i = 0; i < countMenus (); i++)
	{
		UMenuItem* item = getMenu (i)->findItemByPlatformId (platformId, itemId);
		if (!item)
			continue;
		// Selecting can remove the item, as when a command closes a window and its entry goes. The
		// extra reference keeps the item alive until the call is over.
		auto keep = sharePtr (item);
		int32 tag = item->getTag ();
		// Tags 8 to 15 go to the view being edited first. If it answers anything but 0 the choice
		// is used up; otherwise, or without such a view, the item is selected as usual.
		if (tag >= 8 && tag <= 15)
			if (UDesktop* desktop = UDesktop::instance ())
				if (UView* editor = desktop->getEditingView ())
				{
					auto message = adoptPtr (new FMessage ("MenuSelect"));
					message->setInt ("Tag", tag);
					if (editor->handleMessage (message.get ()) != 0)
						return true;
				}
		item->select ();
		return true;
	}
	return false;
}

bool UMenuBar::updateNativeMenu (void* nativeBar, void* nativeMenu)
{
	// The result tells only whether nativeBar is this bar. It is true even if nativeMenu matches
	// none of the bar's direct menus, in which case nothing is updated.
	if (!platformMenu || !platformMenu->isMenu (nativeBar))
		return false;
	for (int32 i = 0; i < countMenus (); i++)
	{
		UMenu* menu = getMenu (i);
		if (IPlatformMenu* platform = menu->getPlatformMenu ())
			if (platform->isMenu (nativeMenu))
			{
				menu->updateEnabled ();
				break;
			}
	}
	return true;
}

//--- The windows menu ------------------------------------------------------
bool UMenuBar::createWindowsMenu ()
{
	// A bar has at most one windows menu, so a second call changes nothing and answers false.
	if (windowsMenu)
		return false;
	auto* menu = new UWindowsMenu (menuBarTr ("Window"));
	menu->setName ("Window");
	UIServices& services = uiServices ();
	bool windowMode0 = windowMode () == 0;
	if (services.addCommand)
	{
		// The commands are registered before the items that name them are appended. All five are
		// registered in every window mode, though the last three get items only in mode 0.
		for (const char8* name : kWindowCommands)
			services.addCommand (kWindowsCategory, name, nullptr);
		menu->setFlags (UMenuItem::kManualEnabling, false);
		menu->appendCommandItem (kWindowsCategory, "Minimize", menuBarTr ("Minimize"), -1, kMinimizeTag);
		menu->appendCommandItem (kWindowsCategory, "Maximize", menuBarTr ("Zoom"), -1, kZoomTag);
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		if (windowMode0)
		{
			menu->appendCommandItem (kWindowsCategory, "Close All", menuBarTr ("Close All"), -1, kCloseAllTag);
			menu->appendCommandItem (kWindowsCategory, "Minimize All", menuBarTr ("Minimize All"), -1, kMinimizeAllTag);
			menu->appendCommandItem (kWindowsCategory, "Restore All", menuBarTr ("Restore All"), -1, kRestoreAllTag);
		}
	}
	else
	{
		// Without a command service the bar itself is the target, and the choices arrive in
		// handleMessage as MenuSelect with these tags.
		menu->setFlags (UMenuItem::kManualEnabling, true);
		menu->appendItem (menuBarTr ("Close All"), kCloseAllTag, this);
		menu->appendItem (menuBarTr ("Minimize All"), kMinimizeAllTag, this);
		menu->appendItem (menuBarTr ("Restore All"), kRestoreAllTag, this);
	}
	if (windowMode0)
	{
		menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
		menu->appendItem (menuBarTr ("Windows..."), kWindowBrowserTag, this);
	}
	// With layouts switched on, the Workspaces submenu ends the command
	// items (the manager remembers it until the menu goes).
	if (UWindowManager::isEnabled ())
		menu->appendItem (UWindowManager::instance ()->createWorkspacesMenu ());
	// Must follow the last fixed item, because the count at this moment is the index where the
	// window part begins.
	menu->setFirstWindowIndex (menu->countItems ());
	// Set before the menu joins the bar, since handleMessage answers -1 to the enabling question
	// while this pointer is null.
	windowsMenu = menu;
	appendMenu (menu);
	if (UDesktop* desktop = UDesktop::instance ())
	{
		// Lets updateFrom move the check mark to the active window. The flag makes the destructor
		// undo the registration.
		desktop->addDependent (this);
		listensToDesktop = true;
	}
	return true;
}

UWindow* UMenuBar::getIndentRoot () const
{
	return window && window->hasStyle (UWindow::kMenu) ? window : nullptr;
}

void UMenuBar::makeEntryTitle (UWindow* entry, String& title) const
{
	title.assign (u"");
	UWindow* root = getIndentRoot ();
	if (windowMode () != 1 || root)
	{
		// Adds two spaces for each owner below the root and the desktop. A window owned by a
		// dialog that is owned by a main window gets four spaces when there is no root. In mode 1
		// without a root, titles are not indented.
		UDesktop* desktop = UDesktop::instance ();
		for (UWindow* up = entry->getOwnerWindow (); up && up != root && up != desktop; up = up->getOwnerWindow ())
			title.append (u"  ");
	}
	title.append (entry->getName ());
}

UMenuItem* UMenuBar::findWindowEntry (const UWindow* entry) const
{
	// The last test is needed because entryWindow gives null for separators and commands, which
	// would otherwise match a null argument.
	for (int32 i = 0; windowsMenu && i < windowsMenu->countItems (); i++)
		if (entryWindow (windowsMenu->getItem (i)) == entry && entry)
			return windowsMenu->getItem (i);
	return nullptr;
}

void UMenuBar::addWindowEntry (UWindow* entry)
{
	if (!windowsMenu || !entry)
		return;
	int32 type = entry->getWindowType ();
	if (type == UWindow::kPopupWindow || type == UWindow::kOverlayWindow)
		return;
	// A window is either listed or waiting, never both. For a waiting one the title update finds
	// no item and does nothing, as its title is made when it moves up.
	if (findWindowEntry (entry) || windowsMenu->getWaitingWindows ()->contains (entry))
	{
		updateWindowEntryTitle (entry);
		return;
	}
	if (!windowsMenu->isEnabled ())
		windowsMenu->setEnabled (true);
	int32 entries = 0;
	int32 firstEntry = -1;
	for (int32 i = 0; i < windowsMenu->countItems (); i++)
		if (isWindowEntry (windowsMenu->getItem (i)))
		{
			if (firstEntry < 0)
				firstEntry = i;
			entries++;
		}
	bool full = entries >= kMaxWindowEntries;
	// The first entry brings its own separator, which removeWindowEntry takes away again after the
	// last entry.
	if (entries == 0)
		windowsMenu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);
	CmLinkedList* waiting = windowsMenu->getWaitingWindows ();
	String title;
	makeEntryTitle (entry, title);
	// Called only where an item is really inserted, so a window that goes to the waiting list
	// leaves no unused item behind. Manual enabling with kEnabled keeps the entry lit without
	// asking the window.
	auto newEntry = [&] () {
		return new UCommandMenuItem (title.text16 (), kWindowEntryTag, entry,
		                             UMenuItem::kManualEnabling | UMenuItem::kEnabled);
	};

	UDesktop* desktop = UDesktop::instance ();
	UWindow* owner = entry->getOwnerWindow ();
	if ((windowMode () != 1 || getIndentRoot ()) && owner && owner != desktop)
	{
		// Starts at the end, which also stands for "owner not listed". The last match wins, so a
		// new window goes behind its owner and the owner's listed descendants: with Main at 8, its
		// Tool at 9 and Other at 10, another window of Main goes to 10.
		int32 position = windowsMenu->countItems ();
		for (int32 i = 0; i < windowsMenu->countItems (); i++)
			if (UWindow* listed = entryWindow (windowsMenu->getItem (i)))
				if (listed == owner || hasOwnerAmongAncestors (listed, owner))
					position = i + 1;
		if (position < windowsMenu->countItems ())
		{
			// In a full menu, a place beyond the last allowed entry is turned into a place in the
			// waiting list: two places beyond the limit gives waiting index 2.
			if (!full)
				windowsMenu->insertItem (newEntry (), position);
			else if (firstEntry >= 0 && position - firstEntry >= kMaxWindowEntries)
				waiting->insertAt (position - firstEntry - kMaxWindowEntries, entry);
			else
			{
				UMenuItem* last = nullptr;
				for (int32 i = windowsMenu->countItems () - 1; i >= 0 && !last; i--)
					if (isWindowEntry (windowsMenu->getItem (i)))
						last = windowsMenu->getItem (i);
				if (last)
				{
					// The last entry makes room, and its window goes to the front of the queue so
					// that it is the first to return. Its target is read before removeItem, which
					// may destroy the item.
					waiting->prepend (last->getTarget ());
					windowsMenu->removeItem (last);
				}
				windowsMenu->insertItem (newEntry (), position);
			}
		}
		else if (full)
			waiting->append (entry);
		else
			windowsMenu->appendItem (newEntry ());
	}
	else if (full)
		waiting->append (entry);
	else
		windowsMenu->appendItem (newEntry ());
}

void UMenuBar::removeWindowEntry (UWindow* entry)
{
	if (!windowsMenu || !entry)
		return;
	CmLinkedList* waiting = windowsMenu->getWaitingWindows ();
	// A waiting window has no item, so leaving the list is all it needs and no place becomes free.
	if (waiting->contains (entry))
	{
		waiting->removeObject (entry);
		return;
	}
	UMenuItem* item = findWindowEntry (entry);
	if (!item)
		return;
	windowsMenu->removeItem (item);
	if (auto* next = FCast<UWindow> (waiting->at (0)))
	{
		// Taken off the waiting list first; otherwise addWindowEntry would treat the window as
		// known and only refresh its title. The old entry is already gone, so there is room.
		waiting->removeObject (next);
		addWindowEntry (next);
	}
	for (int32 i = 0; i < windowsMenu->countItems (); i++)
		if (isWindowEntry (windowsMenu->getItem (i)))
			return;
	// Reached only when no entry is left. Only a separator at the very end is removed, so a
	// command standing there stays.
	UMenuItem* last = windowsMenu->getItem (windowsMenu->countItems () - 1);
	if (last && last->isSeparator ())
		windowsMenu->removeItem (last);
}

void UMenuBar::updateWindowEntryTitle (UWindow* entry)
{
	if (UMenuItem* item = findWindowEntry (entry))
	{
		String title;
		makeEntryTitle (entry, title);
		item->setTitle (title.text16 ());
	}
}

bool UMenuBar::collectWindowEntries (CmContainer& container) const
{
	if (!windowsMenu)
		return false;
	// Lists windows in menu order and leaves out the waiting ones; collectListedWindows adds those
	// behind.
	for (int32 i = 0; i < windowsMenu->countItems (); i++)
		if (UWindow* listed = entryWindow (windowsMenu->getItem (i)))
			container.add (listed);
	return true;
}

void UMenuBar::collectListedWindows (CmContainer& container) const
{
	// Requires a windows menu, which both callers check beforehand.
	collectWindowEntries (container);
	CmLinkedList* waiting = windowsMenu->getWaitingWindows ();
	for (int32 i = 0; i < waiting->size (); i++)
		container.add (waiting->at (i));
}

void UMenuBar::closeAllListed ()
{
	int32 i = 0;
	while (windowsMenu && i < windowsMenu->countItems ())
	{
		// The index stays put when an entry disappears: if the one at 8 closes, the one from 9 is
		// now at 8. A window that refuses or keeps its entry is stepped over, so the loop ends.
		// The loop condition tests windowsMenu each round because closing may take the menu away.
		UWindow* listed = entryWindow (windowsMenu->getItem (i));
		if (listed && listed->requestClose () && findWindowEntry (listed) == nullptr)
			continue; // its entry went with it: the next one moved up
		i++;
	}
}

void UMenuBar::setWindowBrowserOpener (WindowBrowserOpener opener)
{
	windowBrowserOpener = opener;
}

void UMenuBar::updateFrom (CmObject* sender, int32 message)
{
	UDesktop* desktop = UDesktop::instance ();
	if (!desktop || sender != desktop || message != 10002 || !windowsMenu)
		return;
	UWindow* active = desktop->getActiveWindow ();
	// Every entry is set, not just two, so the previous mark is cleared too. With no active
	// window, no entry stays checked.
	for (int32 i = 0; i < windowsMenu->countItems (); i++)
		if (UWindow* listed = entryWindow (windowsMenu->getItem (i)))
			windowsMenu->getItem (i)->setChecked (listed == active);
}

int32 UMenuBar::interpretWindowsAction (FMessage* message, bool perform)
{
	// Answers 1 if the command applies, 0 if it belongs to someone else or is unknown, and -1 if
	// it cannot be carried out now. With perform false, the same conditions are tested but nothing
	// is done, so both messages agree.
	CmObject* action = message->getCmObject ("Action");
	if (!action)
		return -1;
	String category;
	String name;
	if (!uiServices ().getCommandNames || !uiServices ().getCommandNames (action, category, name))
		return -1;
	if (category.compare (ConstString (kWindowsCategory)) != 0)
		return 0;
	if (!windowsMenu)
		return -1;
	UDesktop* desktop = UDesktop::instance ();
	UWindow* active = desktop ? desktop->getActiveWindow () : nullptr;
	if (name.compare (ConstString ("Minimize")) == 0)
	{
		if (!active || !active->hasStyle (UWindow::kMinimize))
			return -1;
		if (perform)
			active->minimize (true);
		return 1;
	}
	if (name.compare (ConstString ("Maximize")) == 0)
	{
		if (!active || !active->hasStyle (UWindow::kSizable))
			return -1;
		if (perform)
			active->maximize (!active->isMaximized ());
		return 1;
	}
	if (name.compare (ConstString ("Close All")) == 0)
	{
		if (perform)
			closeAllListed ();
		return 1;
	}
	bool minimizeAll = name.compare (ConstString ("Minimize All")) == 0;
	if (minimizeAll || name.compare (ConstString ("Restore All")) == 0)
	{
		if (perform)
		{
			// The windows are gathered first, waiting ones included, so that changes to the menu
			// during the loop do not disturb it. Windows without the minimize style are passed
			// over.
			CmArray listed;
			collectListedWindows (listed);
			for (int32 i = 0; i < listed.size (); i++)
				if (auto* w = FCast<UWindow> (listed.at (i)))
					if (w->hasStyle (UWindow::kMinimize))
						w->minimize (minimizeAll);
		}
		return 1;
	}
	return 0;
}

int32 UMenuBar::handleMessage (FMessage* message)
{
	// A command can close windows and thereby drop the last other reference to this bar, so it
	// holds itself until the message is done.
	auto keep = sharePtr (this);
	if (message->hasId ("Interpret"))
		return interpretWindowsAction (message, true);
	if (message->hasId ("CanInterpret"))
		return interpretWindowsAction (message, false);
	UDesktop* desktop = UDesktop::instance ();
	if (message->hasId ("MenuCanSelect"))
	{
		if (!windowsMenu)
			return -1;
		int32 tag = (int32)message->getInt ("Tag");
		UWindow* front = desktop ? desktop->getWindowAt (0) : nullptr;
		// Opening the browser needs no window, so it is offered even when the desktop has none.
		// The tags not named here need at least one window.
		if (tag == kWindowBrowserTag)
			return 1;
		if (tag == kMinimizeTag)
			return front && front->hasStyle (UWindow::kMinimize) ? 1 : 0;
		if (tag == kZoomTag)
			return front && front->hasStyle (UWindow::kMaximize) ? 1 : 0;
		return front ? 1 : 0;
	}
	if (message->hasId ("MenuSelect"))
	{
		if (!windowsMenu)
			return -1;
		int32 tag = (int32)message->getInt ("Tag");
		UWindow* active = desktop ? desktop->getActiveWindow () : nullptr;
		switch (tag)
		{
			case kCloseAllTag:
				closeAllListed ();
				break;
			case kMinimizeTag:
				if (active)
				{
					// The window leaves the maximized state before it is minimized.
					active->maximize (false);
					active->minimize (true);
				}
				break;
			case kZoomTag:
				if (active)
					active->maximize (!active->isMaximized ());
				break;
			case kMinimizeAllTag:
			case kRestoreAllTag:
			{
				// Minimize All takes two passes: the first brings every window out of the
				// maximized state and the second minimizes them. Restore All is finished after the
				// first.
				CmArray listed;
				collectListedWindows (listed);
				for (int32 i = 0; i < listed.size (); i++)
					if (auto* w = FCast<UWindow> (listed.at (i)))
						if (w->hasStyle (UWindow::kMinimize))
						{
							if (tag == kMinimizeAllTag)
								w->maximize (false);
							else
								w->minimize (false);
						}
				if (tag == kMinimizeAllTag)
					for (int32 i = 0; i < listed.size (); i++)
						if (auto* w = FCast<UWindow> (listed.at (i)))
							if (w->hasStyle (UWindow::kMinimize))
								w->minimize (true);
				break;
			}
			case kWindowBrowserTag:
				if (windowBrowserOpener)
					windowBrowserOpener ();
				break;
			default:
				break;
		}
		// Every tag counts as handled once there is a windows menu, including unknown ones and
		// commands that found no active window.
		return 1;
	}
	return 0;
}
