// The window manager's user-facing side: the switch that turns layouts and
// workspaces on and registers their key commands, the key commands of the
// categories "Workspaces" and "Window Layout", the selections of the
// manager's menu items, the "Workspaces" submenus of the Window menu, the
// active workspace's number in the Window menu's title and the organizer
// window. Main thread only.
#include "ui/windowmanager/uwindowmanager.h"

#include "components/applicationservices.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/base/ukeycode.h"
#include "ui/controllers/icontroller.h"
#include "ui/controls/upopupinput.h"
#include "ui/desktop/udesktop.h"
#include "ui/desktop/uwindow.h"
#include "ui/menus/umenu.h"
#include "ui/menus/umenubar.h"
#include "ui/skins/uiwizard.h"
#include "ui/views/ubaseview.h"
#include "ui/windowmanager/uwindowlayout.h"
#include "ui/windowmanager/uwindowmanagercontroller.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char8* kWorkspacesCategory = "Workspaces";
constexpr const char8* kLayoutCategory = "Window Layout";

// Menu tags of the manager's items.
enum WindowManagerMenuTag : int32
{
	// handleMessage tells the selected items apart by these tags alone. Each range carries an
	// index: tag 6 is the layout at 6 - 4 = 2. The single tags must stay outside both ranges, or a
	// selection would be taken for an index.
	kNewLayoutTag = 2,
	kOrganizeLayoutsTag = 3,
	kFirstLayoutTag = 4,
	kLastLayoutTag = 1003,
	kRecaptureLayoutTag = 1024,
	kNewWorkspaceTag = 1025,
	// Has to be kNewWorkspaceTag + 1, because fillWorkspacesMenu tags workspace i with
	// kNewWorkspaceTag + i + 1.
	kFirstWorkspaceTag = 1026,
	kLastWorkspaceTag = 2025,
	kOrganizeWorkspacesTag = 2046,
	kLockWorkspaceTag = 2048,
};

/** The command table registered when layouts are switched on. */
struct WorkspaceCommand
{
	const char8* name;
	UKeyCode key;
};
// handleMessage parses these names again and reads the number from character 10 on, so the text
// before the digit cannot be reworded without changing that position. The numbered keys rely on
// the numpad codes following one another from kVKeyNumpad0.
const WorkspaceCommand kWorkspaceCommands[] = {
    {"New", UKeyCode (0, kVKeyNumpad0, kCommandModifier)},
    {"Lock/Unlock Active Workspace", UKeyCode (0, kVKeyNumpad0, kOptionModifier)},
    {"Organize", UKeyCode (u'W', 0, 0)},
    {"Workspace 1", UKeyCode (0, kVKeyNumpad0 + 1, kOptionModifier)},
    {"Workspace 2", UKeyCode (0, kVKeyNumpad0 + 2, kOptionModifier)},
    {"Workspace 3", UKeyCode (0, kVKeyNumpad0 + 3, kOptionModifier)},
    {"Workspace 4", UKeyCode (0, kVKeyNumpad0 + 4, kOptionModifier)},
    {"Workspace 5", UKeyCode (0, kVKeyNumpad0 + 5, kOptionModifier)},
    {"Workspace 6", UKeyCode (0, kVKeyNumpad0 + 6, kOptionModifier)},
    {"Workspace 7", UKeyCode (0, kVKeyNumpad0 + 7, kOptionModifier)},
    {"Workspace 8", UKeyCode (0, kVKeyNumpad0 + 8, kOptionModifier)},
    {"Workspace 9", UKeyCode (0, kVKeyNumpad0 + 9, kOptionModifier)},
    {"Workspace X", UKeyCode (0, kVKeyNumpad0, kCommandModifier | kOptionModifier)},
};

/** The integer at the position of the text (0 when none can be read or the
 * text is shorter). */
int32 numberFrom (const String& text, int32 position)
{
	if (text.length () <= position)
		return 0;
	String rest;
	text.extract (position, text.length () - position, rest);
	const char8* digits = rest.text8 ();
	// Reading stops at the first character that is no digit: "12 b" gives 12 and "X" gives 0. A
	// minus sign is accepted, so callers have to test for a number above 0.
	return digits ? (int32)std::strtol (digits, nullptr, 10) : 0;
}

bool startsWith (const String& text, const char8* prefix)
{
	const char8* t = text.text8 ();
	return t && std::strncmp (t, prefix, std::strlen (prefix)) == 0;
}

/** Binds the item to the command through the document application, when
 * there is one. */
void attachToCommand (UMenuItem* item, const char8* category, const char8* name)
{
	if (auto& bind = uiServices ().bindMenuItemToCommand; bind && item)
		bind (item, category, name);
}

void retitleWindowMenu (UMenuBar* bar, const String& title)
{
	UMenu* menu = bar ? bar->getWindowsMenu () : nullptr;
	if (menu && !(menu->getTitle () == title))
		menu->setTitle (title.text16 ());
}

} // namespace

//------------------------------------------------------------------------
// The switch
//------------------------------------------------------------------------
void UWindowManager::registerLayoutCommands ()
{
	UWindowManager* manager = instance ();
	UIServices& services = uiServices ();
	// Either hook may be unset, and its part is then skipped. Only the "Workspaces" commands are
	// added here, though the manager as handler also answers the category "Window Layout".
	if (services.addCommandHandler)
		services.addCommandHandler (manager);
	if (services.addKeyedCommand)
		for (const WorkspaceCommand& command : kWorkspaceCommands)
			services.addKeyedCommand (kWorkspacesCategory, command.name, command.key);
}

//------------------------------------------------------------------------
// Messages
//------------------------------------------------------------------------
int32 UWindowManager::handleMessage (FMessage* message)
{
	if (!isEnabled () || !message)
		return -1;
	if (message->hasId ("Interpret"))
	{
		// Without an open project a key command gives 0, while a menu selection below gives -1. A
		// command or selection that was taken gives 1.
		if (!isProjectOpen ())
			return 0;
		CmObject* action = message->getCmObject ("Action");
		String category, name;
		auto& names = uiServices ().getCommandNames;
		if (!action || !names || !names (action, category, name))
			return -1;
		// The comparisons and the prefix test below use 8-bit literals, so both names are
		// converted first.
		category.toMultiByte ();
		name.toMultiByte ();
		if (category == kLayoutCategory)
		{
			if (name == "New")
				newLayout (true);
			else if (name == "Recapture")
				recaptureLayout ();
			else if (name == "Organize")
				openOrganizer ();
			else if (startsWith (name, "Layout"))
			{
				// "Layout 3" gives 3: the layout whose ID is 3 while IDs are in use, otherwise the
				// one at index 2.
				const int32 number = numberFrom (name, 7);
				if (number > 0)
					applyLayout (usesLayoutIDs () ? indexOfId (number, false) : number - 1);
			}
			return 1;
		}
		if (!(category == kWorkspacesCategory))
			return 0;
		if (name == "New")
			newWorkspace (true);
		else if (name == "Lock/Unlock Active Workspace")
			toggleWorkspaceLock (getActiveWorkspaceIndex ());
		else if (name == "Organize")
			openOrganizer ();
		else
		{
			int32 number = 0;
			if (startsWith (name, "Workspace"))
			{
				// numberFrom would read 0 from the "X", so this name is tested first and the user
				// is asked for the number. When the prompt yields none, the method returns before
				// anything is activated.
				if (name == "Workspace X")
				{
					if (!UPopupInput::askNumber (number, getTranslatedLiteral ("Activate Workspace:"), 1, 2500, 700))
						return -1;
				}
				else
					number = numberFrom (name, 10);
			}
			int32 index = 0;
			if (number > 0)
				index = usesLayoutIDs () ? indexOfId (number, true) : number - 1;
			activateWorkspace (index);
		}
		return 1;
	}
	if (message->hasId ("MenuSelect"))
	{
		if (!isProjectOpen ())
			return -1;
		// Tag 1028 activates index 1028 - 1026 = 2, the third workspace. That index dates from
		// when the menu was filled, so a changed workspace list calls for updateMenus.
		const int32 tag = (int32)message->getInt ("Tag");
		if (tag == kNewLayoutTag)
			newLayout (true);
		else if (tag == kOrganizeLayoutsTag || tag == kOrganizeWorkspacesTag)
			openOrganizer ();
		else if (tag >= kFirstLayoutTag && tag <= kLastLayoutTag)
			applyLayout (tag - kFirstLayoutTag);
		else if (tag == kRecaptureLayoutTag)
			recaptureLayout ();
		else if (tag == kNewWorkspaceTag)
			newWorkspace (true);
		else if (tag >= kFirstWorkspaceTag && tag <= kLastWorkspaceTag)
			activateWorkspace (tag - kFirstWorkspaceTag);
		else if (tag == kLockWorkspaceTag)
			toggleWorkspaceLock (getActiveWorkspaceIndex ());
		return 1;
	}
	return 0;
}

//------------------------------------------------------------------------
// Menus
//------------------------------------------------------------------------
UMenu* UWindowManager::createWorkspacesMenu ()
{
	// With manual enabling, fillWorkspacesMenu and updateMenus set the enabled states themselves.
	// Being on the workspacesMenus list is what gets the menu rebuilt later.
	auto* menu = new UMenu (getTranslatedLiteral ("Workspaces"), UMenuItem::kManualEnabling | UMenuItem::kContributed);
	fillWorkspacesMenu (menu);
	workspacesMenus.append (menu);
	return menu;
}

bool UWindowManager::removeWorkspacesMenu (UMenu* menu)
{
	return menu && workspacesMenus.removeObject (menu);
}

void UWindowManager::fillWorkspacesMenu (UMenu* menu)
{
	// The method only appends, so a menu that already has items must be emptied first, as
	// updateMenus does, or its entries would appear twice.
	if (!menu)
		return;
	UWindowLayout* active = activeWorkspace;
	// The title names what a selection will do, not the present state: a locked workspace shows
	// "Unlock". With no active workspace the item reads "Lock" and is disabled.
	UCommandMenuItem* lock = menu->appendItem (
	    getTranslatedLiteral (active && active->isLocked () ? "Unlock Active Workspace" : "Lock Active Workspace"),
	    kLockWorkspaceTag, this);
	lock->setEnabled (active != nullptr);
	attachToCommand (lock, kWorkspacesCategory, "Lock/Unlock Active Workspace");
	attachToCommand (menu->appendItem (getTranslatedLiteral ("New Workspace"), kNewWorkspaceTag, this),
	                 kWorkspacesCategory, "New");
	attachToCommand (menu->appendItem (getTranslatedLiteral ("Organize..."), kOrganizeWorkspacesTag, this),
	                 kWorkspacesCategory, "Organize");
	menu->appendItem (UMenu::kSeparatorTitle, 0, nullptr);

	const int32 count = countWorkspaces ();
	// Only the first nine workspaces are listed. With a tenth, "More..." is added, which opens the
	// organizer through the same tag as "Organize...".
	for (int32 i = 0; i < count && i < 9; i++)
	{
		UWindowLayout* workspace = getWorkspace (i);
		String title;
		// A dot after the number marks a lock: the third workspace, named "Mix" and locked, reads
		// "(3.) - Mix".
		title.formatWide (workspace->isLocked () ? u"(%d.) - " : u"(%d) - ", (int)(i + 1));
		title.append (workspace->getName ());
		UCommandMenuItem* item = menu->appendItem (title.text16 (), kNewWorkspaceTag + i + 1, this);
		item->setChecked (workspace == active);
		// The command must match what handleMessage will activate for it. While IDs are in use,
		// the second workspace with ID 5 is still titled "(2)" but is bound to "Workspace 5";
		// without an ID from 1 to 9 it gets no command.
		const int32 k = usesLayoutIDs () ? workspace->getId () : i + 1;
		if (k >= 1 && k <= 9)
		{
			String command;
			command.format ("Workspace %d", (int)k);
			attachToCommand (item, kWorkspacesCategory, command.text8 ());
		}
	}
	if (count > 9)
		menu->appendItem (getTranslatedLiteral ("More..."), kOrganizeWorkspacesTag, this);
}

void UWindowManager::updateMenus ()
{
	if (!isEnabled ())
		return;
	const bool open = isProjectOpen ();
	for (int32 i = 0; i < workspacesMenus.count (); i++)
	{
		auto* menu = static_cast<UMenu*> (workspacesMenus.at (i));
		// Each menu is rebuilt from nothing, so changed names, locks, IDs and check marks all
		// show. Without an open project it stays empty and disabled.
		menu->removeAll ();
		menu->setEnabled (open);
		if (open)
			fillWorkspacesMenu (menu);
	}

	// Starting from the bare word keeps an old number from lingering: "Window (2)" for the second
	// workspace, "Window (2.)" when it is locked, and plain "Window" without a project or an
	// active workspace.
	String title (getTranslatedLiteral ("Window"));
	if (open && activeWorkspace)
	{
		String number;
		number.formatWide (activeWorkspace->isLocked () ? u" (%d.)" : u" (%d)", (int)(getActiveWorkspaceIndex () + 1));
		title.append (number);
	}
	UController* controller = UController::instance ();
	if (UMenuBar* bar = controller ? controller->getMenuBar () : nullptr)
		retitleWindowMenu (bar, title);
	else if (UDesktop* desktop = UDesktop::instance ())
		for (int32 i = 0; i < desktop->countWindows (); i++)
			if (UWindow* window = desktop->getWindowAt (i))
				retitleWindowMenu (window->getMenuBar (), title);
	// Comes after the menus are done. An open organizer answers by refreshing its tables; the
	// early return of a disabled manager skips this too.
	notifyChanged (1);
}

//------------------------------------------------------------------------
// The organizer
//------------------------------------------------------------------------
void UWindowManager::openOrganizer ()
{
	UDesktop* desktop = UDesktop::instance ();
	// The organizer already made is found by its controller's class name. If the class were
	// renamed without this string, each call would build another window.
	if (desktop)
		if (UWindow* shown = desktop->findWindowByControllerClass ("UWindowManagerController"))
		{
			// A closed organizer panel is only hidden: it shows again.
			if (!shown->isOpen ())
				shown->open ();
			shown->activate (true);
			return;
		}
	// The references held here are given up at the end, the controller's in either case, so a
	// template that yields no view does not leave the controller behind.
	auto* controller = new UWindowManagerController;
	UBaseView* view = UIWizard::current ().createTemplateView ("WindowLayoutManager", controller);
	if (view)
	{
		if (UWindow* window = view->setWindowType (UBaseView::kPanel, true, true))
			window->activate (true);
		view->release ();
	}
	controller->release ();
}
