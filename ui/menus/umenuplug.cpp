// The plug-in faces of menu items, menus and the menu bar, the plug-in menu
// target, and the class records that hand plug-ins new items and menus and
// the application's bar.
#include "core/classfactory.h"
#include "core/fmessage.h"
#include "core/iptr.h"
#include "ui/app/ucontroller.h"
#include "ui/base/ugeometry.h"
#include "ui/menus/imenu.h"
#include "ui/menus/umenu.h"

DEFINE_FCLASS (UPluginMenuTarget, &CmObject::metaClass, 1);

namespace
{

// Answers the menu interfaces for one item; counted with it.
class ItemFace : public UMenuPlugFace, public IMenuItem, public IMenu, public IMenu2
{
public:
	// The item is borrowed: the face forwards its counting to the item, so a plug-in that holds
	// the face keeps the item alive. A reference held here would keep the item alive for good. The
	// same object serves plain items and menus, and only queryInterface keeps the IMenu methods
	// away from plain items.
	explicit ItemFace (UMenuItem* item) : item (item) {}

	//--- FUnknown: the item's count; other interfaces are the item's.
	tresult queryInterface (const TUID _iid, void** obj) override { return item->queryInterface (_iid, obj); }
	uint32 addRef () override { return item->addRef (); }
	uint32 release () override { return item->release (); }

	//--- IMenuItem
	int32 getType () override { return item->getType (); }
	const char16* getTitle () override { return item->getTitle ().text16 (); }
	int32 setTitle (const char16* title) override
	{
		if (!title)
			return kMenuInvalidArgument;
		item->setTitle (title);
		return kMenuOk;
	}
	// The parent's face comes back without an added reference. IMenuItem and IMenu are sibling
	// bases, so the cast goes down to ItemFace before it converts to IMenu.
	IMenu* getParent () override
	{
		UMenu* parent = item->getParentMenu ();
		return parent ? static_cast<ItemFace*> (faceOf (parent)) : nullptr;
	}
	int32 getState () override { return item->getState (); }
	int32 setState (int32 state) override
	{
		item->setState (state);
		return kMenuOk;
	}
	int32 getTag () override { return item->getTag (); }
	int32 setTag (int32 tag) override
	{
		item->setTag (tag);
		return kMenuOk;
	}
	int32 setPluginTarget (IPluginMenuTarget* target) override
	{
		return item->setPluginTarget (target) ? kMenuOk : kMenuFalse;
	}
	IPluginMenuTarget* getPluginTarget () override { return item->getPluginTarget (); }

	//--- IMenu (only answered for menus)
	int32 addItem (IMenuItem* newItem, int32 index) override
	{
		// A null item asks for a separator, which is created here. An interface that does not lead
		// back to a UMenuItem gives null and is refused.
		UMenuItem* added = newItem ? UMenuItem::fromInterface (newItem) : new UCommandMenuItem (UMenu::kSeparatorTitle);
		if (!added)
			return kMenuInvalidArgument;
		// An item in a menu already (added twice, or taken from another
		// menu) would be held and released twice, and a menu that holds
		// this one would hold itself: refused, the caller keeps its
		// reference.
		if (newItem && added->getParentObject ())
			return kMenuInvalidArgument;
		// The walk starts at this menu itself, so adding a menu to itself is refused too. Example:
		// a free File menu holds Import; adding File to Import passes the parent check, but the
		// walk goes Import, File and stops there.
		for (UMenu* up = menu (); up; up = up->getParentMenu ())
			if (up == added)
				return kMenuInvalidArgument;
		menu ()->insertItem (added, index);
		return kMenuOk;
	}
	IMenuItem* addCommandItem (const char8* category, const char8* name, int32 index) override
	{
		// The new item belongs to the menu; the plug-in gets its face without a reference of its
		// own.
		UMenuItem* added = menu ()->appendCommandItem (category, name, nullptr, index, 0);
		return added ? added->getPlugFace () : nullptr;
	}
	int32 removeItem (IMenuItem* old) override
	{
		UMenuItem* found = old ? UMenuItem::fromInterface (old) : nullptr;
		if (!found)
			return kMenuInvalidArgument;
		menu ()->removeItem (found);
		return kMenuOk;
	}
	int32 removeAll () override
	{
		menu ()->removeAll ();
		return kMenuOk;
	}
	IMenuItem* findItemByTag (int32 tag) override { return faceOf (menu ()->findItemByTag (tag)); }
	int32 countItems () override { return menu ()->countItems (); }
	IMenuItem* getItemAt (int32 index) override { return faceOf (menu ()->getItem (index)); }
	int32 countLeaves () override { return menu ()->countLeaves (); }
	IMenuItem* getLeafAt (int32 flatIndex) override { return faceOf (menu ()->getItemAtFlatIndex (flatIndex)); }
	int32 getFlatIndex (IMenuItem* leaf) override
	{
		UMenuItem* found = leaf ? UMenuItem::fromInterface (leaf) : nullptr;
		// -1 also answers a null leaf or one that is not a UMenuItem.
		return found ? menu ()->getFlatIndex (found) : -1;
	}

	//--- IMenu2
	int32 popupAt (int32 x, int32 y, int32 checkedIndex, int32* chosenTag, int32 markedTag) override
	{
		return menu ()->popupAt (x, y, checkedIndex, chosenTag, markedTag);
	}

	// Null stays null, so a lookup that misses comes out as a null interface. Adds no reference.
	static IMenuItem* faceOf (UMenuItem* item) { return item ? item->getPlugFace () : nullptr; }

private:
	UMenuItem* item;

	// The cast is unchecked and holds only when the item is a menu. Every IMenu and IMenu2 method
	// relies on it.
	UMenu* menu () const { return static_cast<UMenu*> (item); }
};

class BarFace : public UMenuPlugFace, public IMenuBar
{
public:
	// Works like ItemFace: the bar is borrowed and does the counting.
	explicit BarFace (UMenuBar* bar) : bar (bar) {}

	tresult queryInterface (const TUID _iid, void** obj) override { return bar->queryInterface (_iid, obj); }
	uint32 addRef () override { return bar->addRef (); }
	uint32 release () override { return bar->release (); }

	int32 countMenus () override { return bar->countMenus (); }
	IMenu* getMenuAt (int32 index) override { return menuFace (bar->getMenu (index)); }
	IMenu* findMenuByPath (const char8* path) override { return menuFace (bar->findMenuByPath (path)); }
	int32 addMenu (IMenu* menu) override
	{
		UMenu* found = menuOf (menu);
		if (!found)
			return kMenuFalse;
		bar->appendMenu (found);
		return kMenuOk;
	}
	// On success the reference that detachMenu gives up passes to the plug-in, which then has to
	// release the menu.
	int32 removeMenu (IMenu* menu) override
	{
		UMenu* found = menuOf (menu);
		if (!found || !bar->detachMenu (found))
			return kMenuFalse;
		return kMenuOk;
	}
	int32 hideRedundantSeparators () override
	{
		bar->hideRedundantSeparators ();
		return kMenuOk;
	}

private:
	UMenuBar* bar;

	static IMenu* menuFace (UMenu* menu)
	{
		return menu ? static_cast<ItemFace*> (menu->getPlugFace ()) : nullptr;
	}
	// Null for a null interface, for one that is not backed by a UMenuItem, and for an item
	// without a submenu; addMenu and removeMenu then answer kMenuFalse.
	static UMenu* menuOf (IMenu* menu)
	{
		UMenuItem* item = menu ? UMenuItem::fromInterface (menu) : nullptr;
		return item ? item->getSubMenu () : nullptr;
	}
};

FUnknown* createMenuItem ()
{
	// The creation reference goes to the caller, whose release through the face reaches the item.
	return static_cast<IMenuItem*> ((new UCommandMenuItem (u""))->getPlugFace ());
}

FUnknown* createMenu ()
{
	return static_cast<IMenu*> (static_cast<ItemFace*> ((new UMenu)->getPlugFace ()));
}

// Hands out the running bar instead of making one, and null while there is no controller or no
// bar.
FUnknown* applicationMenuBar ()
{
	UController* controller = UController::instance ();
	UMenuBar* bar = controller ? controller->getMenuBar () : nullptr;
	if (!bar)
		return nullptr;
	// The caller releases what it obtains here just like a newly created object, so it needs a
	// reference of its own; getPlugFace adds none.
	bar->addRef ();
	return bar->getPlugFace ();
}

// Plug-ins obtain menus by the interface IDs through the class registry.
MetaClass menuItemRecord (nullptr, createMenuItem, IMenuItem::iid.toTUID (), nullptr, 0);
MetaClass menuRecord (nullptr, createMenu, IMenu::iid.toTUID (), nullptr, 0);
MetaClass menuBarRecord (nullptr, applicationMenuBar, IMenuBar::iid.toTUID (), nullptr, 0);

} // namespace

//------------------------------------------------------------------------
IMenuItem* UMenuItem::getPlugFace ()
{
	// Created on first use and kept, so repeated calls give the same interface pointer.
	if (!plugFace)
		plugFace = new ItemFace (this);
	return static_cast<ItemFace*> (plugFace);
}

tresult UMenuItem::queryInterface (const TUID _iid, void** obj)
{
	// IMenu and IMenu2 are answered only when the item is a menu; a plain item passes these
	// requests on to CmObject, like any unknown ID.
	bool menuFace = getSubMenu () != nullptr && (IMenu::iid.equals (_iid) || IMenu2::iid.equals (_iid));
	if (IMenuItem::iid.equals (_iid) || menuFace)
	{
		// Each interface is a separate base with its own address inside the face. Storing through
		// void** converts nothing, so the exact base has to be picked for the requested ID.
		auto* face = static_cast<ItemFace*> (getPlugFace ());
		addRef ();
		if (IMenuItem::iid.equals (_iid))
			*obj = static_cast<IMenuItem*> (face);
		else if (IMenu::iid.equals (_iid))
			*obj = static_cast<IMenu*> (face);
		else
			*obj = static_cast<IMenu2*> (face);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

// Finds the item behind an interface by asking for FObject, a request the face forwards to its
// item. The result is borrowed: the reference from queryInterface is dropped again, and the item
// lives on through whoever holds the passed interface.
UMenuItem* UMenuItem::fromInterface (FUnknown* face)
{
	void* object = nullptr;
	if (!face || face->queryInterface (FObject::iid, &object) != kResultOk || !object)
		return nullptr;
	auto* found = FCast<UMenuItem> (static_cast<FObject*> (object));
	static_cast<FObject*> (object)->release ();
	return found;
}

// A plug-in target is no CmObject, so it is wrapped in one that turns menu messages into canSelect
// and select calls. Null clears the target.
bool UMenuItem::setPluginTarget (IPluginMenuTarget* pluginTarget)
{
	if (!pluginTarget)
		return setTarget (nullptr, false);
	return setTarget (new UPluginMenuTarget (pluginTarget), true);
}

IPluginMenuTarget* UMenuItem::getPluginTarget () const
{
	// A target that is not such a wrapper gives null. The returned interface is borrowed from the
	// wrapper.
	auto* wrapper = FCast<UPluginMenuTarget> (getTarget ());
	return wrapper ? wrapper->getPluginTarget () : nullptr;
}

IMenuBar* UMenuBar::getPlugFace ()
{
	if (!plugFace)
		plugFace = new BarFace (this);
	return static_cast<BarFace*> (plugFace);
}

tresult UMenuBar::queryInterface (const TUID _iid, void** obj)
{
	if (IMenuBar::iid.equals (_iid))
	{
		// The reference belongs to the caller; the face passes its release back to the bar.
		addRef ();
		*obj = getPlugFace ();
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

//------------------------------------------------------------------------
UPluginMenuTarget::UPluginMenuTarget (IPluginMenuTarget* pluginTarget) : target (pluginTarget)
{
	if (target)
		target->addRef ();
}

UPluginMenuTarget::UPluginMenuTarget (const UPluginMenuTarget& other) : CmObject (other), target (other.target)
{
	// The copy takes its own reference, because each wrapper releases the target once when it is
	// destroyed.
	if (target)
		target->addRef ();
}

UPluginMenuTarget::~UPluginMenuTarget ()
{
	if (target)
		target->release ();
}

// Messages other than the two menu ones answer 0, and a wrapper without a target answers -1. The
// plug-in sees the item through its face, valid without a reference only as long as the item
// lives.
int32 UPluginMenuTarget::handleMessage (FMessage* message)
{
	bool canSelect = message->hasId ("MenuCanSelect");
	if (!canSelect && !message->hasId ("MenuSelect"))
		return 0;
	if (!target)
		return -1;
	auto* item = FCast<UMenuItem> (message->getCmObject ("MenuItem"));
	if (canSelect)
	{
		if (!item)
			return 0;
		int32 answer = target->canSelect (item->getPlugFace ());
		// The plug-in's scale differs from the message's: 0 becomes 1, 3 becomes 100, and
		// everything else, such as 1 or 2, becomes 0.
		return answer == 0 ? 1 : answer == 3 ? 100 : 0;
	}
	if (item)
		target->select (item->getPlugFace ());
	return 1;
}
