// IPlatformMenu: how the menu model (ui/menus/umenu.h) shows itself through
// the platform. A platform menu exists for a UMenu only while the menu is
// attached (inside an attached parent, in an attached bar, or for the time
// of a popup), and for a UMenuBar while the bar is attached with a platform
// bar. The model reports every inserted or removed item, every change of an
// item and every popup to it.
//
// Item indexes are platform positions: the number of attached items (flag
// kAttached) before the item in its parent's list.
//
// The desktop layer's own names for some of these operations (one map, kept
// here): refresh = redraw the menu bar, getId = the menu handle, finishBuild
// = update the application menu, markItem = set the default item,
// setBlocked = enable or disable the whole bar.
//
// Main thread only.
#pragma once

#include "core/funknown.h"

class CmObject;
class UControl;
class UMenu;
class UMenuItem;
class UWindow;
class UPoint;

class IPlatformMenu : public FUnknown
{
public:
	/** Change kinds of updateItem. */
	enum ChangeKind : int32
	{
		kTitleChanged = 0,
		kEnabledChanged = 1,
		kCheckedChanged = 2,
		kAccessKeyChanged = 3,
		kKeyCodeChanged = 4,
		kHiddenChanged = 5,
	};

	/** Inserts the item's native item at the platform index (a submenu item
	 * carries the submenu's platform menu); before: the attached item it
	 * goes in front of, or null. True on success. */
	virtual bool insertItem (UMenuItem* item, int32 index, UMenuItem* before) = 0;
	/** Removes the item's native item; true on success. */
	virtual bool removeItem (UMenuItem* item, int32 index) = 0;
	/** Applies one change kind to the item's native item; false when the
	 * item has no native item or the change cannot be applied. */
	virtual bool updateItem (UMenuItem* item, int32 kind) = 0;
	/** Runs the modal popup of the menu at the global point (beside the
	 * control when given) and answers the chosen item, or null. */
	virtual UMenuItem* popup (UMenu* menu, const UPoint& where, UControl* control) = 0;
	/** Remembers the platform index of the menu's current item; a submenu
	 * on the path to it shows its title in bold. */
	virtual void markItem (UMenuItem* item, int32 index) = 0;
	/** Called once after a menu inserted all its items. */
	virtual void finishBuild () = 0;
	/** A bar: shown in the window (null: the application's own bar). */
	virtual void attachToWindow (UWindow* window) = 0;
	/** A bar: redraws it after changes. */
	virtual void refresh (UWindow* window) = 0;
	/** A bar: holds back (false) or allows (true) redrawing while many
	 * changes are made. */
	virtual void setUpdating (bool on) = 0;
	/** Re-reads the menu's items. */
	virtual void updateMenu (UMenu* menu) = 0;
	/** A bar: blocks every menu (a modal window runs). */
	virtual void setBlocked (bool on) = 0;
	/** The identifier the platform gives its menu; 0 when it has none. */
	virtual int32 getId () = 0;
	/** Whether the native menu is this one's. */
	virtual bool isMenu (void* nativeMenu) = 0;

	static constexpr FUID iid{0x5B0E27C4, 0x9A6D4E11, 0x8F3C52D0, 0x7E14A9B6};

protected:
	~IPlatformMenu () = default;
};

/** A new platform menu for a UMenu or an empty platform bar for a UMenuBar
 * (the caller's reference); null for other objects or when the platform
 * cannot make one. Defined by the platform library that is linked. */
IPlatformMenu* createPlatformMenu (CmObject* menuOrBar);
