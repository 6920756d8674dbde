/*
 * Keeps a tree of menu items and mirrors it to a platform menu while one is attached. Items hold
 * their state in flags and tell the platform of each change; parent pointers lead up to the owning
 * menu or bar. A menu owns its items, and its platform indexes count attached items alone, so
 * list, kAttached flags and platform menu must change in step. Commands reach their targets as
 * "MenuCanSelect" and "MenuSelect" messages, whose handlers may alter the menu, so references are
 * held across those calls. popup ties this together: attach, show, report or select, detach.
 */
#include "ui/menus/umenu.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"
#include "objects/cmstring.h"
#include "ui/app/uapplication.h"
#include "ui/app/ucontroller.h"
#include "ui/app/uiservices.h"
#include "ui/app/ulocale.h"
#include "ui/base/ugeometry.h"
#include "ui/graphics/graphicsfactory.h"
#include "ui/graphics/ubitmap.h"
#include "ui/platform/iplatformmenu.h"
#include "ui/translation/utranslator.h"
#include "ui/windowmanager/uwindowmanager.h"

#include <algorithm>
#include <vector>

DEFINE_ABSTRACT_FCLASS (UMenuItem, &CmObject::metaClass, 1);
DEFINE_FCLASS (UCommandMenuItem, &UMenuItem::metaClass, 1);
DEFINE_FCLASS (UMenu, &UMenuItem::metaClass, 1);

namespace
{

// Item ids: unique among living items, from 100 up; a destroyed item's id
// is taken again. Main thread.
struct ItemIdPool
{
	// Used as a stack: the id given back last is the first to be taken again. If 100 and 101 are
	// in use and the item with 100 is destroyed, the next new item gets 100.
	std::vector<int32> unused;
	int32 next = 100;

	int32 take ()
	{
		if (unused.empty ())
			return next++;
		int32 id = unused.back ();
		unused.pop_back ();
		return id;
	}
	void give (int32 id) { unused.push_back (id); }
};

ItemIdPool& itemIds ()
{
	// Built at the first call, hence before the first item asks for an id.
	static ItemIdPool pool;
	return pool;
}

void storeTitle (String& title, const char16* text)
{
	title.assign (text ? text : u"");
	if (title.length () > UMenuItem::kMaxTitleLength)
	{
		// A character outside the basic plane is never cut in half: a lone
		// surrogate leaves the title no valid text for the desktop menu.
		const char16 last = title.charAt16 (95);
		// Unit 95 is the last one kept in the normal case, giving 96 + 3 = 99 units. When it is a
		// high surrogate the cut falls one earlier and the title has 98.
		title.remove (last >= 0xD800 && last <= 0xDBFF ? 95 : 96);
		title.append (u"...");
	}
}

// Decides whether assignAccessKeys picks keys from the source text instead of the shown title.
bool isAsianLanguage ()
{
	int32 language = ULocale::instance ().getLanguage ();
	return language == 3 || language == 9 || language == 17;
}

// Both messages carry the same fields, so a target can tell items apart by tag or by object. The
// caller owns the result and has to adopt it.
FMessage* newMenuMessage (const char8* id, UMenuItem* item, int32 tag)
{
	auto* message = new FMessage (id);
	message->setObject ("MenuItem", item, false);
	message->setInt ("Tag", tag);
	return message;
}

} // namespace

//------------------------------------------------------------------------
// UMenuItem
//------------------------------------------------------------------------
UMenuItem::UMenuItem (const char16* text, uint32 itemFlags, UBitmap* itemIcon)
: flags (itemFlags), itemId (itemIds ().take ()), icon (itemIcon)
{
	storeTitle (title, text);
	// Items start enabled unless they are enabled by hand; those begin with whatever their flags
	// say.
	if ((flags & kManualEnabling) == 0)
		flags |= kEnabled;
	if (icon)
		icon->addRef ();
}

// A copy gets its own id and is not attached, since no platform menu shows it yet. It shares the
// icon and takes a reference of its own to it.
UMenuItem::UMenuItem (const UMenuItem& other)
: CmObject (other),
  title (other.title),
  name (other.name),
  accessKey (other.accessKey),
  flags (other.flags & ~kAttached),
  itemId (itemIds ().take ()),
  icon (other.icon)
{
	if (icon)
		icon->addRef ();
}

UMenuItem::~UMenuItem ()
{
	delete plugFace;
	if (icon)
		icon->release ();
	// From here on the id may go to a new item, so an id remembered beyond its item's life can
	// name a different one.
	itemIds ().give (itemId);
}

void UMenuItem::setIcon (UBitmap* newIcon)
{
	// The new icon is referenced before the old one is released; otherwise setting the same icon
	// again could destroy it when this item holds the last reference.
	if (newIcon)
		newIcon->addRef ();
	if (icon)
		icon->release ();
	icon = newIcon;
}

int32 UMenuItem::getType ()
{
	// Asked first, so a submenu whose title equals the separator title still counts as a submenu.
	if (getSubMenu ())
		return kSubMenuItem;
	return isSeparator () ? kSeparatorItem : kPlainItem;
}

void UMenuItem::setEnabled (bool on)
{
	if (on == isEnabled ())
		return;
	// An item that stays enabled ignores being switched off, unless it is blocked as well.
	if (!on && (flags & kStaysEnabled) != 0 && (flags & kBlocked) == 0)
		return;
	// The flag is changed before the notice goes out, because the platform side is handed just the
	// item and the kind of change.
	setFlags (kEnabled, on);
	notifyPlatform (IPlatformMenu::kEnabledChanged);
}

// Bit 1 is enabled and bit 2 is checked: 3 sets both and 0 clears both. Each goes through its
// setter, so the setters' own exceptions and notices apply.
void UMenuItem::setState (int32 bits)
{
	if (((bits & 1) != 0) != isEnabled ())
		setEnabled ((bits & 1) != 0);
	if (((bits & 2) != 0) != isChecked ())
		setChecked ((bits & 2) != 0);
}

void UMenuItem::setTitle (const char16* text)
{
	if (title.compare (ConstString (text ? text : u"")) == 0)
		return;
	storeTitle (title, text);
	notifyPlatform (IPlatformMenu::kTitleChanged);
}

void UMenuItem::setAccessKey (char16 key)
{
	if ((flags & kNoAccessKeys) != 0 || key == accessKey)
		return;
	accessKey = key;
	notifyPlatform (IPlatformMenu::kAccessKeyChanged);
}

void UMenuItem::setHidden (bool on)
{
	if ((flags & kNeverHidden) != 0 || on == isHidden ())
		return;
	setFlags (kHidden, on);
	// The platform may do the hiding itself and answer true. Attachment is asked first because
	// notifyPlatform also answers true for an unattached item, and an item left out earlier would
	// then not be put back.
	if (isAttached () && notifyPlatform (IPlatformMenu::kHiddenChanged))
		return;
	// Left to do is removing an attached item that is now hidden, or inserting an unattached one
	// that is now shown. In the other two cases the platform menu already fits.
	if (on != isAttached ())
		return;
	if (UMenu* menu = getParentMenu ())
		menu->syncItem (this, !on);
	else if (UMenuBar* bar = getParentBar ())
		if (UMenu* self = getSubMenu ())
			bar->syncMenu (self, !on);
}

UMenu* UMenuItem::getParentMenu () const
{
	// Null when there is no parent or when the parent is a menu bar, so climbing with this method
	// stops at the top menu.
	return FCast<UMenu> (parent);
}

UMenuBar* UMenuItem::getParentBar () const
{
	return FCast<UMenuBar> (parent);
}

int32 UMenuItem::getIndexInParent () const
{
	UMenu* menu = getParentMenu ();
	return menu ? menu->indexOfItem (this) : -1;
}

void UMenuItem::selectExclusive ()
{
	// Works like a radio group over the whole parent menu, separators included; an item without a
	// parent menu is simply checked.
	if (UMenu* menu = getParentMenu ())
		for (int32 i = 0; i < menu->countItems (); i++)
			menu->getItem (i)->setChecked (false);
	setChecked (true);
}

bool UMenuItem::hasManualEnabling () const
{
	// The flag on any menu above covers everything below it, so the search climbs from the item
	// itself to the top menu.
	for (const UMenuItem* item = this; item; item = item->getParentMenu ())
		if ((item->flags & kManualEnabling) != 0)
			return true;
	return false;
}

bool UMenuItem::getPath (String& path)
{
	// The name is worked out once and kept. It comes from the untranslated source of the title
	// where the translator knows it, so the path does not depend on the UI language.
	if (name.isEmpty ())
	{
		const char16* source = nullptr;
		if (UTranslator* translator = UTranslator::instance ())
			source = translator->findSource (title.text16 ());
		name.assign (source ? ConstString (source) : static_cast<const ConstString&> (title));
		name.text8 ();
	}
	// The path is built from its end, each level putting its name in front. "Open" in the bar's
	// menu "File" grows from "Open" to "/Open", "File/Open" and "/MainMenu/File/Open". Under a
	// popup it stops at "Popup/Open" and the answer is false. Whatever path held on entry stays
	// behind as its tail.
	path.insertAt (0, name);
	if (UMenu* menu = getParentMenu ())
	{
		path.insertAt (0, u"/");
		return menu->getPath (path);
	}
	if (getParentBar ())
	{
		path.insertAt (0, u"/MainMenu/");
		return true;
	}
	return false;
}

bool UMenuItem::notifyPlatform (int32 kind)
{
	// True means that nothing is left to do; false comes from a platform menu that could not apply
	// the change, and setHidden then removes the item itself.
	if (!isAttached ())
		return true;
	if (UMenu* menu = getParentMenu ())
	{
		IPlatformMenu* platformMenu = menu->getPlatformMenu ();
		return platformMenu ? platformMenu->updateItem (this, kind) : true;
	}
	if (UMenuBar* bar = getParentBar ())
	{
		IPlatformMenu* platformMenu = bar->getPlatformMenu ();
		if (!platformMenu)
			return true;
		// The answer is kept while the bar is refreshed, which has to come after the change to
		// show it.
		bool applied = platformMenu->updateItem (this, kind);
		platformMenu->refresh (bar->getWindow ());
		return applied;
	}
	return true;
}

bool UMenuItem::isSeparatorTitle (const String& text)
{
	return text.compare (ConstString (UMenu::kSeparatorTitle)) == 0;
}

//------------------------------------------------------------------------
// UCommandMenuItem
//------------------------------------------------------------------------
UCommandMenuItem::UCommandMenuItem (const char16* text, int32 itemTag, CmObject* itemTarget, uint32 itemFlags,
                                    UBitmap* itemIcon)
: UMenuItem (text, itemFlags & ~kOwnsTarget, itemIcon), target (itemTarget), tag (itemTag)
{
}

UCommandMenuItem::UCommandMenuItem (const UCommandMenuItem& other)
: UMenuItem (other), target (other.target), tag (other.tag), keyCode (other.keyCode)
{
	// Each item that owns the target releases it once, so the copy needs its own reference; a
	// target that is not owned is merely pointed to.
	if (target && (flags & kOwnsTarget) != 0)
		target->addRef ();
}

UCommandMenuItem::~UCommandMenuItem ()
{
	// Releases the target if this item owns it.
	setTarget (nullptr, false);
}

bool UCommandMenuItem::isSeparator () const
{
	return isSeparatorTitle (title);
}

void UCommandMenuItem::setChecked (bool on)
{
	if (on == isChecked ())
		return;
	setFlags (kChecked, on);
	notifyPlatform (IPlatformMenu::kCheckedChanged);
}

void UCommandMenuItem::setKeyCode (const UKeyCode& key)
{
	if (key == keyCode)
		return;
	keyCode = key;
	notifyPlatform (IPlatformMenu::kKeyCodeChanged);
}

bool UCommandMenuItem::getKeyCode (UKeyCode& key) const
{
	if (keyCode.isEmpty ())
		return false;
	key = keyCode;
	return true;
}

// Only answers whether the command can be chosen; applying the answer is left to the caller, as
// UMenu::updateEnabled does.
bool UCommandMenuItem::updateEnabled ()
{
	if ((flags & kManualEnabling) != 0)
		return isEnabled ();
	if (!target)
		return false;
	// The handler may remove this item from its menu, so a reference keeps it alive until the
	// answer has been read.
	auto keep = sharePtr (this);
	auto message = adoptPtr (newMenuMessage ("MenuCanSelect", this, tag));
	int32 answer = target->handleMessage (message.get ());
	// 100 means that the target has no opinion and the state stays; 1 enables, and any other
	// answer, 0 included, disables.
	if (answer == 100)
		return isEnabled ();
	return answer == 1;
}

bool UCommandMenuItem::select ()
{
	if (target)
	{
		// Held for the same reason as in updateEnabled: a command may take its own item out of the
		// menu.
		auto keep = sharePtr (this);
		auto message = adoptPtr (newMenuMessage ("MenuSelect", this, tag));
		target->handleMessage (message.get ());
	}
	return true;
}

// Adds no reference: with owned set, the caller hands over one that this item later releases.
// Without it, the target has to outlive its use here.
bool UCommandMenuItem::setTarget (CmObject* newTarget, bool owned)
{
	CmObject* old = target;
	bool ownedOld = (flags & kOwnsTarget) != 0;
	target = newTarget;
	setFlags (kOwnsTarget, owned && newTarget);
	// Released last, when the item already points to the new target, so code run by the release
	// does not find the old one here. Setting the same object again does not release it.
	if (ownedOld && old && old != newTarget)
		old->release ();
	return true;
}

//------------------------------------------------------------------------
// UMenu
//------------------------------------------------------------------------
UMenu::UMenu (const char16* text, uint32 menuFlags, UBitmap* menuIcon)
: UMenuItem (text, menuFlags, menuIcon), items (new CmArray (10, 5))
{
	// The array holds the reference to each item, so removing an item from it releases that
	// reference.
	items->ownership = CmContainer::kOwns;
}

UMenu::UMenu (const UMenu& other) : UMenuItem (other), items (new CmArray (10, 5)), attributes (other.attributes)
{
	items->ownership = CmContainer::kOwns;
	// Items are cloned and inserted one by one, which sets their parent to the copy and makes
	// submenus follow its access key setting.
	for (int32 i = 0; i < other.countItems (); i++)
		insertItem (static_cast<UMenuItem*> (other.getItem (i)->clone ()), -1);
}

UMenu::~UMenu ()
{
	if (UApplication* application = UApplication::getCurrent ())
		application->forgetMenu (this);
	else if (UWindowManager* manager = UWindowManager::existing ())
		manager->removeWorkspacesMenu (this); // what the application does for its menus
	// Done while the items are still in the list, since detaching walks them to clear their flags.
	detachPlatformMenu ();
	// An item may live on through someone else's reference, so its pointer to this menu is cleared
	// before the array lets go.
	for (int32 i = 0; i < items->size (); i++)
		if (auto* item = static_cast<UMenuItem*> (items->at (i)))
			item->parent = nullptr;
	items->release ();
}

//--- Platform menu ---------------------------------------------------------
void UMenu::attachPlatformMenu ()
{
	if (platformMenu)
		return;
	// No item is attached yet at this point, so the keys are set without a notice for each and are
	// in place when the items are inserted.
	assignAccessKeys ();
	platformMenu = createPlatformMenu (this);
	if (!platformMenu)
		return;
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (item->isHidden ())
			continue;
		// A submenu builds its own platform menu first, so that it exists when its item is
		// inserted.
		item->attachPlatformMenu ();
		// The flag is set only on success, because getPlatformIndex counts it. With A, a hidden B
		// and C, C goes to index 1.
		if (platformMenu->insertItem (item, getPlatformIndex (item), nullptr))
			item->setFlags (kAttached, true);
	}
	platformMenu->finishBuild ();
}

void UMenu::detachPlatformMenu ()
{
	if (!platformMenu)
		return;
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		item->detachPlatformMenu ();
		item->setFlags (kAttached, false);
	}
	// The member is cleared before the release, so anything that looks at this menu during the
	// release sees it as detached.
	IPlatformMenu* old = platformMenu;
	platformMenu = nullptr;
	old->release ();
}

int32 UMenu::getPlatformIndex (const UMenuItem* item) const
{
	return getPlatformIndex (items, item);
}

// Counts the attached items in front of the given one. That one need not be attached itself, so
// the result serves both as its present index and as the place to insert it; -1 means it is not in
// the list.
int32 UMenu::getPlatformIndex (CmArray* list, const UMenuItem* item)
{
	int32 index = 0;
	for (int32 i = 0; i < list->size (); i++)
	{
		auto* other = static_cast<const UMenuItem*> (list->at (i));
		if (other == item)
			return index;
		if (other->isAttached ())
			index++;
	}
	return -1;
}

void UMenu::syncItem (UMenuItem* item, bool attach)
{
	if (!platformMenu || !item)
		return;
	if (attach)
	{
		// A newly shown item may need a key that another one holds, so the keys of the whole menu
		// are dealt out again.
		assignAccessKeys ();
		item->attachPlatformMenu ();
		// The pointer is tested a second time because the calls just made could have detached this
		// menu.
		if (platformMenu && platformMenu->insertItem (item, getPlatformIndex (item), nullptr))
			item->setFlags (kAttached, true);
	}
	else if (item->isAttached ())
	{
		// If the platform refuses the removal, the flag stays, so the indexes of the items behind
		// it still match what is shown.
		if (platformMenu->removeItem (item, getPlatformIndex (item)))
			item->setFlags (kAttached, false);
		item->detachPlatformMenu ();
	}
}

int32 UMenu::getPlatformId () const
{
	// 0 stands for a menu that is not attached.
	return platformMenu ? platformMenu->getId () : 0;
}

bool UMenu::updatePlatformMenu ()
{
	if (platformMenu)
		platformMenu->updateMenu (this);
	return true;
}

//--- Items -----------------------------------------------------------------
UMenuItem* UMenu::insertItem (UMenuItem* item, int32 index)
{
	// Takes over the caller's reference, whether or not it succeeds: on failure the item is
	// released, so it must not be used after a null answer.
	if (!item)
		return nullptr;
	// The submenu's flag is set or cleared to match this menu, replacing what it had before.
	if (UMenu* sub = item->getSubMenu ())
		sub->setFlags (kNoAccessKeys, (flags & kNoAccessKeys) != 0);
	// Any index outside the list appends, which is what -1 is used for.
	if (index < 0 || index > items->size ())
		index = items->size ();
	if (!items->insertAt (index, item))
	{
		item->release ();
		return nullptr;
	}
	// List and parent are set before the sync, because the platform index is found by walking the
	// list.
	item->parent = this;
	if (platformMenu && !item->isHidden ())
		syncItem (item, true);
	return item;
}

UCommandMenuItem* UMenu::insertItem (const char16* text, int32 tag, CmObject* target, uint32 itemFlags, int32 index,
                                     UBitmap* itemIcon)
{
	if (!text)
		return nullptr;
	return static_cast<UCommandMenuItem*> (insertItem (new UCommandMenuItem (text, tag, target, itemFlags, itemIcon), index));
}

void UMenu::appendTitles (const char16* const* titles)
{
	// The array ends with a null pointer; a null array adds nothing.
	for (int32 i = 0; titles && titles[i]; i++)
		appendItem (titles[i], 0, nullptr);
}

UCommandMenuItem* UMenu::appendCommandItem (const char8* category, const char8* commandName, const char16* text,
                                            int32 index, int32 tag, UBitmap* itemIcon)
{
	UIServices& services = uiServices ();
	CmObject* command = nullptr;
	// findCommand is a fallback for when no addCommand service is set; it is not tried after
	// addCommand has answered null.
	if (services.addCommand)
		command = services.addCommand (category, commandName, text);
	else if (services.findCommand)
		command = services.findCommand (category, commandName);
	if (!command)
		return nullptr;
	// Declared at this level because text may point into it until the item has been built.
	String commandTitle;
	if ((!text || !text[0]) && services.getCommandTitle && services.getCommandTitle (command, commandTitle))
		text = commandTitle.text16 ();
	// A command is normally never hidden. When its targets validate it, it drops that flag instead
	// and starts hidden if it is currently disabled.
	uint32 itemFlags = kNeverHidden;
	bool validatedByTargets = false;
	bool enabled = true;
	if (services.getCommandEnabling && services.getCommandEnabling (command, validatedByTargets, enabled) &&
	    validatedByTargets)
		itemFlags = enabled ? 0 : (uint32)kHidden;
	auto* item = new UCommandMenuItem (text ? text : u"", tag, command, itemFlags, itemIcon);
	UKeyCode key;
	if (services.firstKeyBinding && services.firstKeyBinding (category, commandName, key))
	{
		// Shortcut letters are stored in upper case, "s" as "S"; other characters are left as
		// bound.
		if (key.character >= u'a' && key.character <= u'z')
			key.character = (char16)(key.character - u'a' + u'A');
		item->setKeyCode (key);
	}
	return static_cast<UCommandMenuItem*> (insertItem (item, index));
}

bool UMenu::removeItem (UMenuItem* item)
{
	int32 index = item ? items->indexOf (item) : -1;
	if (index < 0)
		return false;
	// The platform menu goes first, while the item is still in the list and its index can be
	// found.
	if (platformMenu)
		syncItem (item, false);
	index = items->indexOf (item); // a platform call may have changed the list
	if (index < 0)
		return false;
	// Cleared before the array releases the item, which may destroy it; if it survives through
	// another reference, it has no stale parent.
	item->parent = nullptr;
	items->removeAt (index); // releases it
	return true;
}

void UMenu::removeAll ()
{
	while (countItems () > 0)
		removeItem (getItem (0));
}

UMenuItem* UMenu::takeItem (int32 index)
{
	UMenuItem* item = getItem (index);
	if (!item)
		return nullptr;
	// This reference keeps the item alive through the removal and passes to the caller, who has to
	// release it.
	item->addRef ();
	removeItem (item);
	return item;
}

int32 UMenu::countItems () const
{
	return items->size ();
}

UMenuItem* UMenu::getItem (int32 index) const
{
	return index >= 0 && index < items->size () ? static_cast<UMenuItem*> (items->at (index)) : nullptr;
}

int32 UMenu::indexOfItem (const UMenuItem* item) const
{
	return items->indexOf (const_cast<UMenuItem*> (item));
}

// Counts submenus as well as what is in them: a menu of Open and Recent [a, b] gives 4, where
// countLeaves gives 3. Hidden items and separators are included in both.
int32 UMenu::countItemsDeep () const
{
	int32 count = 0;
	for (int32 i = 0; i < countItems (); i++)
	{
		count++;
		if (UMenu* sub = getItem (i)->getSubMenu ())
			count += sub->countItemsDeep ();
	}
	return count;
}

int32 UMenu::countLeaves () const
{
	int32 count = 0;
	for (int32 i = 0; i < countItems (); i++)
		if (UMenu* sub = getItem (i)->getSubMenu ())
			count += sub->countLeaves ();
		else
			count++;
	return count;
}

// Looks at the leaves' own hidden flags and not at those of the submenus, so a hidden submenu
// still counts its shown items. A separator that is not hidden counts too.
int32 UMenu::countVisibleDeep () const
{
	int32 count = 0;
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (UMenu* sub = item->getSubMenu ())
			count += sub->countVisibleDeep ();
		else if (!item->isHidden ())
			count++;
	}
	return count;
}

namespace
{

// Depth-first walk over the leaves: the callback answers true to stop.
template <class F> bool walkLeaves (const UMenu* menu, int32& position, F&& visit)
{
	// The position is shared by all levels, so numbering runs on through submenus: Open, Recent
	// [a, b], Quit gives Open 0, a 1, b 2, Quit 3. A submenu takes no number of its own.
	for (int32 i = 0; i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		if (UMenu* sub = item->getSubMenu ())
		{
			if (walkLeaves (sub, position, visit))
				return true;
		}
		else if (visit (item, position++))
			return true;
	}
	return false;
}

} // namespace

// The reverse of getFlatIndex; null for a number beyond the last leaf.
UMenuItem* UMenu::getItemAtFlatIndex (int32 n) const
{
	UMenuItem* found = nullptr;
	int32 position = 0;
	walkLeaves (this, position, [&] (UMenuItem* item, int32 at) {
		if (at != n)
			return false;
		found = item;
		return true;
	});
	return found;
}

int32 UMenu::getFlatIndex (const UMenuItem* item) const
{
	// Stays -1 for an item that is not below this menu, and for a submenu, which is not a leaf.
	int32 found = -1;
	int32 position = 0;
	walkLeaves (this, position, [&] (UMenuItem* leaf, int32 at) {
		if (leaf != item)
			return false;
		found = at;
		return true;
	});
	return found;
}

UMenuItem* UMenu::findItemByTag (int32 tag) const
{
	// This level is searched completely before any submenu, so an item here wins over one with the
	// same tag further down, even if the submenu comes first.
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (item->getTag () == tag && !item->isSeparator () && item->getSubMenu () == nullptr)
			return item;
	}
	for (int32 i = 0; i < countItems (); i++)
		if (UMenu* sub = getItem (i)->getSubMenu ())
			if (UMenuItem* found = sub->findItemByTag (tag))
				return found;
	return nullptr;
}

// Unlike the search by tag, this one also finds submenus and separators, and goes into each
// submenu as it comes to it.
UMenuItem* UMenu::findItemById (int32 id) const
{
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (item->getItemId () == id)
			return item;
		if (UMenu* sub = item->getSubMenu ())
			if (UMenuItem* found = sub->findItemById (id))
				return found;
	}
	return nullptr;
}

UMenuItem* UMenu::findItemByName (const char8* text) const
{
	// Looks at this level alone, and a null text is taken as the empty name.
	for (int32 i = 0; i < countItems (); i++)
		if (getItem (i)->getName ().compare (ConstString (text ? text : ""), -1, 1) == 0)
			return getItem (i);
	return nullptr;
}

UMenuItem* UMenu::findItemByTitle (const char16* text) const
{
	for (int32 i = 0; i < countItems (); i++)
		if (getItem (i)->getTitle ().compare (ConstString (text ? text : u"")) == 0)
			return getItem (i);
	return nullptr;
}

UMenu* UMenu::findMenuByPlatformId (int32 platformId)
{
	// This menu is tested before its submenus. As unattached menus all answer 0, the id should be
	// that of an attached one.
	if (getPlatformId () == platformId)
		return this;
	for (int32 i = 0; i < countItems (); i++)
		if (UMenu* sub = getItem (i)->getSubMenu ())
			if (UMenu* found = sub->findMenuByPlatformId (platformId))
				return found;
	return nullptr;
}

UMenuItem* UMenu::findItemByPlatformId (int32 platformId, int32 id) const
{
	// The platform names an item by its menu and its id, so the menu is found first and its direct
	// items are then compared. Hidden ones do not count.
	UMenu* menu = const_cast<UMenu*> (this)->findMenuByPlatformId (platformId);
	for (int32 i = 0; menu && i < menu->countItems (); i++)
	{
		UMenuItem* item = menu->getItem (i);
		if (!item->isHidden () && item->getItemId () == id)
			return item;
	}
	return nullptr;
}

//--- Enabling --------------------------------------------------------------
bool UMenu::updateEnabled ()
{
	// A blocked menu answers at once, without asking any of its items.
	if ((flags & kBlocked) != 0)
		return false;
	if (hasManualEnabling ())
		return isEnabled ();
	// Handlers run below may release this menu or change its list, so a reference is held and the
	// count is read anew on each turn.
	auto keep = sharePtr (this);
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		auto keepItem = sharePtr (item);
		// A leaf takes the answer either way. A submenu is switched on here but not off, as its
		// own updateEnabled has already greyed it where needed.
		if (item->updateEnabled ())
			item->setEnabled (true);
		else if (!item->getSubMenu ())
			item->setEnabled (false);
	}
	// A submenu (or popup) none of whose shown items can be chosen is greyed
	// as a whole: lit, it would open onto nothing but grey rows.
	if (!getParentBar ())
	{
		bool any = false;
		for (int32 i = 0; i < countItems () && !any; i++)
		{
			const UMenuItem* item = getItem (i);
			// Separators and hidden items do not count: a submenu left with one separator and one
			// hidden enabled command is greyed.
			any = !item->isSeparator () && !item->isHidden () && item->isEnabled ();
		}
		setEnabled (any);
	}
	return isEnabled ();
}

// Asks the same questions as updateEnabled but leaves the items' states alone, and stops at the
// first one that can be chosen.
bool UMenu::hasEnabledItems ()
{
	if ((flags & kBlocked) != 0 || isHidden ())
		return false;
	if (hasManualEnabling ())
		return isEnabled ();
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (UMenu* sub = item->getSubMenu ())
		{
			if (sub->hasEnabledItems ())
				return true;
		}
		else if (item->updateEnabled ())
			return true;
	}
	return false;
}

//--- Tidying, access keys, keys --------------------------------------------
bool UMenu::hideRedundantSeparators ()
{
	if ((flags & kContributed) != 0)
		return false;
	for (int32 i = 0; i < countItems (); i++)
		if (UMenu* sub = getItem (i)->getSubMenu ())
			if ((sub->getFlags () & kContributed) == 0)
			{
				// Submenus are tidied before this level, so one that turns out empty is already
				// hidden when the separators around it are judged.
				sub->hideRedundantSeparators ();
				if (sub->countVisibleDeep () == 0)
					sub->setHidden (true);
			}
	// Tracks the last item that will be seen. A separator is shown only after an item that is not
	// one: separator, A, separator, separator, B, separator comes out as A, separator, B. Hidden
	// separators are brought back when they fit again, so this can be repeated after items change.
	UMenuItem* lastVisible = nullptr;
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (item->isSeparator ())
		{
			if (item->isHidden ())
			{
				if (lastVisible && !lastVisible->isSeparator ())
					item->setHidden (false);
			}
			else if (!lastVisible || lastVisible->isSeparator ())
				item->setHidden (true);
		}
		if (!item->isHidden ())
			lastVisible = item;
	}
	// One check is enough at the end, since of several separators in a row just the first was left
	// visible.
	if (lastVisible && lastVisible->isSeparator ())
		lastVisible->setHidden (true);
	return true;
}

void UMenu::assignAccessKeys ()
{
	assignAccessKeys (items);
}

void UMenu::assignAccessKeys (CmArray* list)
{
	if (!list)
		return;
	// Indexed by the upper-case character. Only A to Z and 0 to 9 get that far, so the index stays
	// below 256.
	bool used[256] = {};
	bool fromSource = isAsianLanguage ();
	UTranslator* translator = fromSource ? UTranslator::instance () : nullptr;
	for (int32 i = 0; i < list->size (); i++)
	{
		auto* item = static_cast<UMenuItem*> (list->at (i));
		if ((item->getFlags () & kNoAccessKeys) != 0)
			continue;
		String source;
		// Titles in these languages may contain no Latin letter or digit, so the key comes from
		// the source text or, failing that, from the command's title.
		if (fromSource)
		{
			const char16* text = translator ? translator->findSource (item->getTitle ().text16 ()) : nullptr;
			if (text)
				source.assign (text);
			else if (item->getTarget () && uiServices ().getCommandTitle)
				uiServices ().getCommandTitle (item->getTarget (), source);
		}
		else
			source.assign (item->getTitle ());
		// The first character still free becomes the key. "Save" takes S, so "Save as" after it
		// moves on to a. If none is free the key is 0, which clears an earlier one.
		char16 key = 0;
		for (int32 c = 0; c < source.length (); c++)
		{
			char16 ch = source.charAt16 (c);
			bool letterOrDigit = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9');
			if (!letterOrDigit)
				continue;
			char16 upper = (ch >= u'a' && ch <= u'z') ? (char16)(ch - u'a' + u'A') : ch;
			if (used[upper])
				continue;
			used[upper] = true;
			// A key from the shown title keeps its case, so it matches the character there; one
			// from the source text is not in the title and is given in upper case.
			key = fromSource ? upper : ch;
			break;
		}
		item->setAccessKey (key);
	}
}

bool UMenu::performKeyCode (const UKeyCode& key)
{
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		UKeyCode itemKey;
		if (item->getKeyCode (itemKey))
		{
			if (itemKey.equals (key))
			{
				// The search ends right after the command has run, because its handler may have
				// changed the list being walked.
				item->select ();
				return true;
			}
		}
		else if (UMenu* sub = item->getSubMenu ())
		{
			if (sub->performKeyCode (key))
				return true;
		}
	}
	return false;
}

//--- Copies and titles -----------------------------------------------------
UMenu* UMenu::cloneFiltered (uint32 copyFlags, int32 mode, const CmObjectFilter* filter)
{
	// The caller owns the copy. It gets the flags passed in and starts unattached.
	auto* copy = new UMenu (title.text16 (), copyFlags, icon);
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (item->isHidden ())
			continue;
		if (UMenu* sub = item->getSubMenu ())
		{
			// The filter is applied to leaves, not to submenus. With mode bit 2 an empty submenu
			// comes back as null and is left out.
			if (UMenu* subCopy = sub->cloneFiltered (copyFlags, mode, filter))
				copy->appendItem (subCopy);
			continue;
		}
		if (filter && !filter->matches (item))
			continue;
		// Mode bit 1 keeps just the commands their targets would allow now.
		if ((mode & 1) != 0 && !item->updateEnabled ())
			continue;
		// The new item has the same tag and target, so choosing it does what the original does;
		// shortcuts and flags other than the check mark are not carried over.
		auto* leaf = new UCommandMenuItem (item->getTitle ().text16 (), item->getTag (), item->getTarget (), 0,
		                                   item->getIcon ());
		leaf->setChecked (item->isChecked ());
		copy->appendItem (leaf);
	}
	if ((mode & 2) != 0 && copy->countItems () == 0)
	{
		copy->release ();
		return nullptr;
	}
	return copy;
}

bool UMenu::collectTitles (CmContainer& container, int32 mode, const CmObjectFilter* filter)
{
	int32 before = container.size ();
	for (int32 i = 0; i < countItems (); i++)
	{
		UMenuItem* item = getItem (i);
		if (item->isHidden ())
			continue;
		if (UMenu* sub = item->getSubMenu ())
		{
			// With mode bit 2, submenus are included and their title follows their contents: Open,
			// Recent [a] gives Open, a, Recent. One that adds nothing is left out, title included.
			if ((mode & 2) != 0 && sub->collectTitles (container, mode, filter))
				if (!container.add (new CmString (sub->getTitle ())))
					break;
			continue;
		}
		if (filter && !filter->matches (item))
			continue;
		if ((mode & 1) != 0 && !item->updateEnabled ())
			continue;
		container.add (new CmString (item->getTitle ()));
	}
	return container.size () > before;
}

//--- Popup -----------------------------------------------------------------
int32 UMenu::popup (const UPoint& where, int32 checkedIndex, int32* chosenTag, int32 markedTag, UMenuItem** chosenItem,
                    UControl* control)
{
	if (countItems () == 0)
		return -1;
	// An index outside the list checks nothing.
	if (UMenuItem* checked = getItem (checkedIndex))
		checked->setChecked (true);

	// Keeps the menu alive while it is open. Declared before the restore object, it is let go
	// after that one has used the menu pointer.
	auto keep = sharePtr (this);
	// Only a platform menu made for this popup is removed afterwards; one that was attached before
	// stays.
	bool temporary = platformMenu == nullptr;
	UController* controller = UController::instance ();
	// Undone on every way out, exceptions included.
	struct Restore
	{
		UMenu* menu;
		bool temporary;
		UController* controller;
		bool wasOpen;
		~Restore ()
		{
			if (temporary)
				menu->detachPlatformMenu ();
			if (controller)
				controller->setMenuOpen (wasOpen);
		}
	};
	if (temporary)
		attachPlatformMenu ();
	// setMenuOpen hands back the earlier state, so a popup inside another leaves the controller
	// marked as open when it closes.
	Restore restore{this, temporary, controller, controller ? controller->setMenuOpen (true) : false};

	// Marks the item in its own menu and then each submenu leading to it, up to this menu, so the
	// whole way to it is shown.
	if (markedTag != kNoMark)
		if (UMenuItem* marked = findItemByTag (markedTag))
			for (UMenuItem* child = marked; child && child != this; child = child->getParentMenu ())
				if (UMenu* up = child->getParentMenu ())
					if (up->platformMenu)
						up->platformMenu->markItem (child, up->getPlatformIndex (child));

	// The live translator knows which menu is open while it shows.
	struct LiveMenu
	{
		IRealtimeTranslator* live;
		~LiveMenu ()
		{
			// The translator may have been replaced while the menu was open; the old pointer is
			// then not used.
			if (live && live == IRealtimeTranslator::instance)
				live->endMenu ();
		}
	} liveMenu{IRealtimeTranslator::instance};
	if (liveMenu.live)
		liveMenu.live->beginMenu (this);
	UMenuItem* chosen = platformMenu ? platformMenu->popup (this, where, control) : nullptr;
	if (!chosen)
		return -1;
	auto keepChosen = sharePtr (chosen);
	if (controller)
		controller->updateModifiers ();
	if (chosenTag)
		*chosenTag = chosen->getTag ();
	// Worked out before the command runs, since its handler may move or remove the item.
	int32 index = getFlatIndex (chosen);
	// A caller that asks for the item gets it unselected and decides itself what to do; otherwise
	// the command runs here.
	if (chosenItem)
		*chosenItem = chosen;
	else
		chosen->select ();
	return index;
}

int32 UMenu::popupAt (int32 x, int32 y, int32 checkedIndex, int32* chosenTag, int32 markedTag)
{
	// Turns the index into a status: 0 when something was chosen, 1 when not.
	return popup (UPoint (x, y), checkedIndex, chosenTag, markedTag) >= 0 ? 0 : 1;
}

void UMenu::setMenuAttribute (const char8* name, bool on)
{
	// The names form a set: adding one twice or removing an absent one changes nothing. Null
	// stands for the empty name, as in hasMenuAttribute.
	const std::string key (name ? name : "");
	auto found = std::find (attributes.begin (), attributes.end (), key);
	if (on && found == attributes.end ())
		attributes.push_back (key);
	else if (!on && found != attributes.end ())
		attributes.erase (found);
}

bool UMenu::hasMenuAttribute (const char8* name) const
{
	return std::find (attributes.begin (), attributes.end (), std::string (name ? name : "")) != attributes.end ();
}
