#include "ui/menus/umenu.h"

#include "core/fmessage.h"
#include "core/iptr.h"
#include "objects/cmarray.h"

DEFINE_ABSTRACT_FCLASS (UMenuItem, &CmObject::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UCommandMenuItem, &UMenuItem::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UMenu, &UMenuItem::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UMenuBar, &CmObject::metaClass, 1);

//------------------------------------------------------------------------
UMenuItem::UMenuItem (const char16* title, uint32 itemFlags) : title (title ? title : u""), flags (itemFlags)
{
	if ((flags & kManualEnabling) == 0)
		flags |= kEnabled;
}

void UMenuItem::setEnabled (bool on)
{
	if (on == isEnabled ())
		return;
	if (!on && (flags & kStaysEnabled) != 0 && (flags & kBlocked) == 0)
		return;
	setFlags (kEnabled, on);
}

//------------------------------------------------------------------------
UCommandMenuItem::UCommandMenuItem (const char16* title, int32 tag, CmObject* target, uint32 flags)
: UMenuItem (title, flags & ~kOwnsTarget), target (target), tag (tag)
{
}

UCommandMenuItem::~UCommandMenuItem ()
{
	setTarget (nullptr, false);
}

bool UCommandMenuItem::isSeparator () const
{
	return title.compare (ConstString (UMenu::kSeparatorTitle)) == 0;
}

bool UCommandMenuItem::getKeyCode (UKeyCode& key) const
{
	if (keyCode.isEmpty ())
		return false;
	key = keyCode;
	return true;
}

bool UCommandMenuItem::select ()
{
	if (target)
	{
		auto message = adoptPtr (new FMessage ("MenuSelect"));
		message->setObject ("MenuItem", this, false);
		message->setInt ("Tag", tag);
		target->handleMessage (message.get ());
	}
	return true;
}

bool UCommandMenuItem::setTarget (CmObject* newTarget, bool owned)
{
	if ((flags & kOwnsTarget) != 0 && target && target != newTarget)
		target->release ();
	target = newTarget;
	setFlags (kOwnsTarget, owned && newTarget);
	return true;
}

//------------------------------------------------------------------------
UMenu::UMenu (const char16* title, uint32 flags) : UMenuItem (title, flags), items (new CmArray (10, 5))
{
	items->ownership = CmContainer::kOwns;
}

UMenu::~UMenu ()
{
	for (int32 i = 0; i < items->size (); i++)
		if (auto* item = static_cast<UMenuItem*> (items->at (i)))
			item->parent = nullptr;
	items->release ();
}

bool UMenu::removeItem (UMenuItem* item)
{
	int32 index = item ? items->indexOf (item) : -1;
	if (index < 0)
		return false;
	item->parent = nullptr;
	items->removeAt (index); // releases it
	return true;
}

void UMenu::removeAll ()
{
	while (countItems () > 0)
		removeItem (getItem (countItems () - 1));
}

UMenuItem* UMenu::takeItem (int32 index)
{
	UMenuItem* item = getItem (index);
	if (!item)
		return nullptr;
	item->addRef ();
	removeItem (item);
	return item;
}

UMenuItem* UMenu::insertItem (UMenuItem* item, int32 index)
{
	if (!item)
		return nullptr;
	if (index < 0 || index > items->size ())
		index = items->size ();
	if (!items->insertAt (index, item))
	{
		item->release ();
		return nullptr;
	}
	item->parent = this;
	return item;
}

UCommandMenuItem* UMenu::appendItem (const char16* title, int32 tag, CmObject* target, uint32 flags)
{
	if (!title)
		return nullptr;
	return static_cast<UCommandMenuItem*> (appendItem (new UCommandMenuItem (title, tag, target, flags)));
}

int32 UMenu::countItems () const
{
	return items->size ();
}

UMenuItem* UMenu::getItem (int32 index) const
{
	return index >= 0 && index < items->size () ? static_cast<UMenuItem*> (items->at (index)) : nullptr;
}

UMenuItem* UMenu::findItemByTag (int32 tag) const
{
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

UMenuItem* UMenu::findItemByName (const char8* text) const
{
	for (int32 i = 0; i < countItems (); i++)
		if (getItem (i)->getName ().compare (ConstString (text), -1, 1) == 0)
			return getItem (i);
	return nullptr;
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

//------------------------------------------------------------------------
UMenuBar::UMenuBar () : menus (new CmArray (0, 10)), windowEntries (new UMenu)
{
	menus->ownership = CmContainer::kOwns;
}

UMenuBar::~UMenuBar ()
{
	menus->release ();
	windowEntries->release ();
}

UMenuItem* UMenuBar::findWindowEntry (CmObject* window) const
{
	for (int32 i = 0; i < windowEntries->countItems (); i++)
	{
		UMenuItem* item = windowEntries->getItem (i);
		if (item->getTarget () == window && item->getTag () == 0)
			return item;
	}
	return nullptr;
}

void UMenuBar::addWindowEntry (CmObject* window, const char16* title)
{
	if (!window)
		return;
	if (UMenuItem* item = findWindowEntry (window))
		item->setTitle (title);
	else
		windowEntries->appendItem (title ? title : u"", 0, window);
}

void UMenuBar::retitleWindowEntry (CmObject* window, const char16* title)
{
	if (UMenuItem* item = findWindowEntry (window))
		item->setTitle (title);
}

void UMenuBar::removeWindowEntry (CmObject* window)
{
	windowEntries->removeItem (findWindowEntry (window));
}

void UMenuBar::addMenu (UMenu* menu)
{
	if (menu && !menus->add (menu))
		menu->release ();
}

int32 UMenuBar::countMenus () const
{
	return menus->size ();
}

UMenu* UMenuBar::getMenu (int32 index) const
{
	return index >= 0 && index < menus->size () ? static_cast<UMenu*> (menus->at (index)) : nullptr;
}

UMenuItem* UMenuBar::findItemByTag (int32 tag) const
{
	for (int32 i = 0; i < countMenus (); i++)
		if (UMenuItem* item = getMenu (i)->findItemByTag (tag))
			return item;
	return nullptr;
}

bool UMenuBar::performKeyCode (const UKeyCode& key)
{
	for (int32 i = 0; i < countMenus (); i++)
		if (getMenu (i)->performKeyCode (key))
			return true;
	return false;
}
