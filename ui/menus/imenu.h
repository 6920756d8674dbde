// The menu interfaces offered to user-interface plug-ins: items, menus,
// popups and the menu bar, and the plug-in's own menu target. Results: 0
// success, 1 false or refused, 2 invalid argument, 3 not implemented, 4
// refused in the current state. Interfaces handed out by these operations
// are borrowed: valid while their menu holds them. Main thread only.
#pragma once

#include "core/funknown.h"

class IMenu;
class IPluginMenuTarget;

/** Results of the menu interfaces. */
enum MenuInterfaceResult : int32
{
	kMenuOk = 0,
	kMenuFalse = 1,
	kMenuInvalidArgument = 2,
	kMenuNotImplemented = 3,
	kMenuRefusedNow = 4,
};

class IMenuItem : public FUnknown
{
public:
	/** 0 plain, 1 submenu, 2 separator. */
	virtual int32 getType () = 0;
	virtual const char16* getTitle () = 0;
	virtual int32 setTitle (const char16* title) = 0;
	/** The parent menu, or null. */
	virtual IMenu* getParent () = 0;
	/** Bit 0 enabled, bit 1 checked. */
	virtual int32 getState () = 0;
	virtual int32 setState (int32 state) = 0;
	virtual int32 getTag () = 0;
	virtual int32 setTag (int32 tag) = 0;
	/** Null clears the target; the item keeps the target counted. */
	virtual int32 setPluginTarget (IPluginMenuTarget* target) = 0;
	virtual IPluginMenuTarget* getPluginTarget () = 0;

	static constexpr FUID iid{0x622E9493, 0x006541F6, 0xB1DF3CC2, 0x2293CCE6};

protected:
	~IMenuItem () = default;
};

class IMenu : public FUnknown
{
public:
	/** The menu takes over the caller's reference; null adds a separator;
	 * an index below 0 appends. */
	virtual int32 addItem (IMenuItem* item, int32 index) = 0;
	/** An item bound to a command; null when there is no such command. */
	virtual IMenuItem* addCommandItem (const char8* category, const char8* name, int32 index) = 0;
	virtual int32 removeItem (IMenuItem* item) = 0;
	virtual int32 removeAll () = 0;
	virtual IMenuItem* findItemByTag (int32 tag) = 0;
	virtual int32 countItems () = 0;
	virtual IMenuItem* getItemAt (int32 index) = 0;
	virtual int32 countLeaves () = 0;
	virtual IMenuItem* getLeafAt (int32 flatIndex) = 0;
	/** -1 when the item is no leaf of the menu. */
	virtual int32 getFlatIndex (IMenuItem* item) = 0;

	static constexpr FUID iid{0x12EF0904, 0x61EE43BC, 0x81EFD628, 0x3544BCB1};

protected:
	~IMenu () = default;
};

class IMenu2 : public FUnknown
{
public:
	/** 0 when an item was chosen (its tag in chosenTag), 1 when not. */
	virtual int32 popupAt (int32 x, int32 y, int32 checkedIndex, int32* chosenTag, int32 markedTag) = 0;

	static constexpr FUID iid{0xCD7AA5E1, 0x8C7D4341, 0xAA35ED30, 0x19171C07};

protected:
	~IMenu2 () = default;
};

class IMenuBar : public FUnknown
{
public:
	virtual int32 countMenus () = 0;
	virtual IMenu* getMenuAt (int32 index) = 0;
	/** "File/Import"; null when there is no such menu. */
	virtual IMenu* findMenuByPath (const char8* path) = 0;
	/** The bar takes over the caller's reference; 1 for a wrong argument. */
	virtual int32 addMenu (IMenu* menu) = 0;
	/** The bar's reference goes back to the caller; 1 for a wrong argument. */
	virtual int32 removeMenu (IMenu* menu) = 0;
	virtual int32 hideRedundantSeparators () = 0;

	static constexpr FUID iid{0xD176AC71, 0x054647A3, 0x85B4951A, 0xC8F95AA8};

protected:
	~IMenuBar () = default;
};

/** A menu value's menu face. */
class IOptionMenu : public FUnknown
{
public:
	virtual int32 setTagMode (bool on) = 0;
	virtual bool isTagMode () = 0;
	/** The value's menu (borrowed), or null. */
	virtual IMenu* getMenu () = 0;
	virtual int32 updateRange () = 0;
	virtual int32 beforePopup () = 0;

	static constexpr FUID iid{0x26288B25, 0x9C3943DA, 0x9C4CA12D, 0xB682160E};

protected:
	~IOptionMenu () = default;
};

/** A plug-in's menu target. */
class IPluginMenuTarget : public FUnknown
{
public:
	virtual int32 select (IMenuItem* item) = 0;
	/** 0 enabled, 3 keep the current state, anything else disabled. */
	virtual int32 canSelect (IMenuItem* item) = 0;

	static constexpr FUID iid{0x9E4B2C71, 0x3A584D0F, 0x86C1E25B, 0x7D09F3A4};

protected:
	~IPluginMenuTarget () = default;
};
