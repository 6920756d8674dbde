// The headless platform menu: a record of what a native menu would show
// (items with title, enabling, check mark, access key, key code and
// visibility, and a log of the calls), and popups answered by script inside
// a nested modal loop on the one main loop.
#include "platform/headless/headlessplatform.h"
#include "platform/headless/headlessservices.h"

#include "platform/headless/headlesseventhandler.h"

#include "core/iptr.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/umenu.h"
#include "ui/platform/iplatformmenu.h"

#include <algorithm>

namespace
{

struct MenuState
{
	// Not owned: each entry points at the record inside a living HeadlessMenu, which adds it when
	// constructed and takes it out when destroyed.
	std::vector<HeadlessServices::RecordedMenu*> menus; // alive now
	bool available = true;
	bool insertionsRefused = false;
	std::function<UMenuItem* (UMenu* menu, const Point& where)> popupHandler;
	int32 popups = 0;
	int32 popupDepth = 0;
};

MenuState& menuState ()
{
	static MenuState state;
	return state;
}

// The item must not be null; markItem, which accepts null, checks before calling.
std::string titleOf (UMenuItem* item)
{
	String text (item->getTitle ());
	return text.text8 ();
}

class HeadlessMenu : public CmObject, public IPlatformMenu
{
public:
	DECLARE_ABSTRACT_CMCLASS (HeadlessMenu, CmObject)

	HeadlessMenu (CmObject* owner, bool bar, bool scripted) : scripted (scripted)
	{
		record.owner = owner;
		record.bar = bar;
		// The address of the member is registered here and also serves as the native handle in
		// isMenu, so the object must stay where it was created.
		menuState ().menus.push_back (&record);
	}
	~HeadlessMenu () override
	{
		auto& menus = menuState ().menus;
		menus.erase (std::remove (menus.begin (), menus.end (), &record), menus.end ());
	}

	tresult queryInterface (const TUID _iid, void** obj) override
	{
		if (IPlatformMenu::iid.equals (_iid))
		{
			addRef ();
			*obj = static_cast<IPlatformMenu*> (this);
			return kResultOk;
		}
		return CmObject::queryInterface (_iid, obj);
	}
	// Both bases ask for reference counting; forwarding to CmObject keeps a single count whichever
	// interface the caller holds.
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool insertItem (UMenuItem* item, int32 index, UMenuItem* before) override
	{
		if (!item || menuState ().insertionsRefused)
			return false;
		// An index out of range is moved to the nearest end: with 3 items, -1 becomes 0 and 9
		// becomes 3. The log shows the corrected index, and before plays no part.
		index = std::clamp (index, 0, (int32)record.items.size ());
		HeadlessServices::RecordedMenuItem entry;
		entry.item = item;
		read (entry);
		record.items.insert (record.items.begin () + index, entry);
		record.log.push_back ("insert " + titleOf (item) + " @" + std::to_string (index));
		return true;
	}

	bool removeItem (UMenuItem* item, int32 index) override
	{
		auto* entry = find (item);
		if (!entry)
			return false;
		// The entry is found by item, and index only goes into the log as the caller gave it.
		record.log.push_back ("remove " + titleOf (item) + " @" + std::to_string (index));
		record.items.erase (record.items.begin () + (entry - record.items.data ()));
		return true;
	}

	bool updateItem (UMenuItem* item, int32 kind) override
	{
		auto* entry = find (item);
		if (!entry || kind < kTitleChanged || kind > kHiddenChanged)
			return false;
		// All fields are read again whatever kind says; kind is only checked for its range and
		// logged.
		read (*entry);
		record.log.push_back ("update " + titleOf (item) + " " + std::to_string (kind));
		return true;
	}

	UMenuItem* popup (UMenu* menu, const UPoint& where, UControl* control) override
	{
		MenuState& state = menuState ();
		// An unscripted menu answers null at once, without a modal loop and without counting as a
		// popup.
		if (!scripted)
			return nullptr;
		state.popups++;
		state.popupDepth++;
		// The handler may drop the last outside reference to this menu; this one keeps it alive
		// until popup returns.
		auto keep = sharePtr (this);
		// A copy, so that the handler can call setMenuPopupHandler or resetMenus while it runs
		// without destroying itself. A new handler counts from the next popup on.
		auto handler = state.popupHandler;
		UMenuItem* chosen = nullptr;
		bool done = false;
		HeadlessEventHandler& platform = HeadlessEventHandler::instance ();
		// The handler runs from a timer so that it is called inside the modal loop, as a user's
		// choice would be. The timer repeats, and done limits it to one call. With no handler set,
		// the first firing just ends the loop with null chosen.
		int32 timer = platform.addTimer (1, [&] {
			if (done)
				return;
			done = true;
			if (handler)
				chosen = handler (menu, Point (where.x, where.y));
		});
		platform.runModalLoop ([&] { return !done; }, "menu popup");
		// The callback refers to local variables, so the timer must be gone before this function
		// returns, also when the loop ended before it fired.
		platform.removeTimer (timer);
		state.popupDepth--;
		return chosen;
	}

	void markItem (UMenuItem* item, int32 index) override
	{
		record.markedIndex = index;
		record.log.push_back ("mark " + (item ? titleOf (item) : std::string ()) + " @" + std::to_string (index));
	}
	void finishBuild () override { record.log.push_back ("build"); }
	void attachToWindow (UWindow* window) override
	{
		record.window = window;
		record.log.push_back ("attach");
	}
	void refresh (UWindow* window) override { record.log.push_back ("refresh"); }
	void setUpdating (bool on) override { record.log.push_back (on ? "updating 1" : "updating 0"); }
	void updateMenu (UMenu* menu) override { record.log.push_back ("reread"); }
	void setBlocked (bool on) override
	{
		record.blocked = on;
		record.log.push_back (on ? "blocked 1" : "blocked 0");
	}
	int32 getId () override { return 0; }
	bool isMenu (void* nativeMenu) override { return nativeMenu == &record; }

	HeadlessServices::RecordedMenu record;

private:
	bool scripted;

	// The pointer leads into the items vector and holds only until the next insertion or removal.
	// A null item finds nothing, because insertItem refuses null.
	HeadlessServices::RecordedMenuItem* find (UMenuItem* item)
	{
		for (auto& entry : record.items)
			if (entry.item == item)
				return &entry;
		return nullptr;
	}

	// Takes a snapshot: later changes to the item show in the record only after updateItem. The
	// key code is 0 when the item has none.
	static void read (HeadlessServices::RecordedMenuItem& entry)
	{
		UMenuItem* item = entry.item;
		String title (item->getTitle ());
		const char16* text = title.text16 ();
		entry.title.assign (text ? text : u"");
		entry.enabled = item->isEnabled ();
		entry.checked = item->isChecked ();
		entry.hidden = item->isHidden ();
		entry.submenu = item->getSubMenu () != nullptr;
		entry.accessKey = item->getAccessKey ();
		UKeyCode key;
		entry.keyCode = item->getKeyCode (key) ? key.toInt () : 0;
	}
};

DEFINE_ABSTRACT_FCLASS (HeadlessMenu, &CmObject::metaClass, 1);

} // namespace

IPlatformMenu* HeadlessPlatform::createPlatformMenu (CmObject* menuOrBar, bool scripted)
{
	// Null when menus are switched off or the object is neither a UMenu nor a UMenuBar, so callers
	// must cope with having no platform menu.
	if (!menuState ().available || !menuOrBar)
		return nullptr;
	if (FCast<UMenu> (menuOrBar))
		return new HeadlessMenu (menuOrBar, false, scripted);
	if (FCast<UMenuBar> (menuOrBar))
		return new HeadlessMenu (menuOrBar, true, scripted);
	return nullptr;
}

void HeadlessPlatform::resetMenus ()
{
	// The list of menus and popupDepth are left alone on purpose: living menus remove themselves
	// when destroyed, and an open popup still lowers the depth when it returns, which would take a
	// cleared count to -1.
	MenuState& state = menuState ();
	state.available = true;
	state.insertionsRefused = false;
	state.popupHandler = nullptr;
	state.popups = 0;
}

namespace HeadlessServices {

const RecordedMenu* findPlatformMenu (const CmObject* menuOrBar)
{
	// The answered record is part of the menu and goes away with it.
	for (RecordedMenu* menu : menuState ().menus)
		if (menu->owner == menuOrBar)
			return menu;
	return nullptr;
}

int32 countPlatformMenus ()
{
	return (int32)menuState ().menus.size ();
}

void setPlatformMenusAvailable (bool available)
{
	menuState ().available = available;
}

void setMenuInsertionsRefused (bool refused)
{
	menuState ().insertionsRefused = refused;
}

void setMenuPopupHandler (std::function<UMenuItem* (UMenu* menu, const Point& where)> handler)
{
	menuState ().popupHandler = std::move (handler);
}

int32 countMenuPopups ()
{
	return menuState ().popups;
}

int32 getMenuPopupDepth ()
{
	// Above 1 when a handler opens another popup before it returns; countMenuPopups, by contrast,
	// only grows until resetMenus.
	return menuState ().popupDepth;
}

} // namespace HeadlessServices
