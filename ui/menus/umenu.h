// The menu model: items bound to a target and a tag, menus that hold items
// (a menu is itself an item, so a submenu is a UMenu among the items of
// another), and the menu bar at the top of a tree (umenubar.h). The model is
// shown by a platform menu (ui/platform/iplatformmenu.h) that exists only
// while the menu is attached: inside an attached parent, in an attached bar,
// or for the time of a popup. Every change of title, enabling, check mark,
// access key, key code and visibility is told to it.
//
// Enabling is pulled from the targets just before a menu opens: a target
// answers "MenuCanSelect" (object "MenuItem", integer "Tag") with 1
// (enabled), 100 (keep the current state) or anything else (disabled); a
// chosen item sends "MenuSelect" with the same attributes.
//
// A menu holds one reference to each of its items; an item's parent is not
// counted. Every item has a process-wide unique item id (copies take their
// own). Main thread only; nothing here takes a lock.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/base/ukeycode.h"

#include <string>
#include <vector>

class CmArray;
class CmContainer;
class UMenu;

/** Hears the keys a running popup of a menu is given before the popup acts
 * on them (a drawn menu bar moves between its menus with them). */
class IMenuPopupKeys
{
public:
	/** True when the key is taken (the popup then ignores it); itemSelected
	 * tells whether an item of the popup is highlighted. */
	virtual bool onPopupKey (UMenu* menu, const UKeyCode& key, bool itemSelected) = 0;

protected:
	~IMenuPopupKeys () = default;
};

class CmObjectFilter;
class IMenuItem;
class IPlatformMenu;
class IPluginMenuTarget;
class UBitmap;
class UControl;
class UMenu;
class UMenuBar;
class UPoint;

/** Base of the plug-in faces that menu items and bars keep. */
class UMenuPlugFace
{
public:
	virtual ~UMenuPlugFace () = default;
};

/** An item of a menu. Main thread only. */
class UMenuItem : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UMenuItem, CmObject)

	enum Flags : uint32
	{
		kEnabled = 0x1,
		kChecked = 0x2,
		kColumnBreak = 0x4,   ///< begins a new column
		kHidden = 0x8,
		kBlocked = 0x10,      ///< a blocked menu does not update its items' enabling
		kAttached = 0x20,     ///< inserted in the parent's platform menu (set by the synchronisation only)
		kManualEnabling = 0x40,
		kStaysEnabled = 0x80, ///< setEnabled (false) refused unless kBlocked is set too
		kContributed = 0x100, ///< from outside: kept by rebuilds, left alone by separator tidying
		kNeverHidden = 0x200,
		kNoAccessKeys = 0x400,
		kOwnsTarget = 0x800,
	};

	/** Item types (getType). */
	enum Type : int32
	{
		kPlainItem = 0,
		kSubMenuItem = 1,
		kSeparatorItem = 2,
	};

	/** Titles longer than this are cut to their first 96 characters and "...". */
	static constexpr int32 kMaxTitleLength = 100;

	/** The constructor adds kEnabled unless kManualEnabling is given; the
	 * icon gets a reference; a fresh item id. */
	UMenuItem (const char16* title = nullptr, uint32 flags = 0, UBitmap* icon = nullptr);
	/** Title, name, access key, flags (without kAttached), icon (its own
	 * reference); a fresh item id and no parent. */
	UMenuItem (const UMenuItem& other);
	~UMenuItem () override;

	virtual bool isSeparator () const { return false; }
	virtual UMenu* getSubMenu () { return nullptr; }
	/** Returns at once when unchanged, or when clearing an item with
	 * kStaysEnabled but not kBlocked; else change kind 1. */
	virtual void setEnabled (bool on);
	virtual void setChecked (bool on) {}
	UBitmap* getIcon () const { return icon; }
	/** Keeps the icon with a reference, releasing the old one. */
	virtual void setIcon (UBitmap* newIcon);
	/** Replaces the target (command items); false here. */
	virtual bool setTarget (CmObject* newTarget, bool owned) { return false; }
	virtual CmObject* getTarget () const { return nullptr; }
	virtual int32 getTag () const { return 0; }
	virtual void setTag (int32 newTag) {}
	virtual void setKeyCode (const UKeyCode& key) {}
	/** False when the item has no key code. */
	virtual bool getKeyCode (UKeyCode& key) const { return false; }
	/** Whether the item should be enabled now (asked before a menu opens);
	 * the caller applies the answer. */
	virtual bool updateEnabled () = 0;
	/** Tells the target; false without one. */
	virtual bool select () { return false; }
	/** Menus make their platform menu here; plain items have none. */
	virtual void attachPlatformMenu () {}
	virtual void detachPlatformMenu () {}

	/** kPlainItem, kSubMenuItem or kSeparatorItem. */
	int32 getType ();
	bool isEnabled () const { return (flags & kEnabled) != 0; }
	bool isChecked () const { return (flags & kChecked) != 0; }
	bool isHidden () const { return (flags & kHidden) != 0; }
	bool isAttached () const { return (flags & kAttached) != 0; }
	uint32 getFlags () const { return flags; }
	/** Sets or clears flag bits without telling the platform. */
	void setFlags (uint32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	/** Bit 0 enabled, bit 1 checked. */
	int32 getState () const { return (int32)(flags & 3); }
	/** setEnabled and setChecked for the bits that differ. */
	void setState (int32 bits);

	const String& getTitle () const { return title; }
	/** Nothing when equal; a title over 100 characters keeps its first 96
	 * and gets "..."; change kind 0. */
	void setTitle (const char16* text);
	/** The untranslated identifier of the item ("kNewMenuItem", "quit item"). */
	const String& getName () const { return name; }
	void setName (const char8* text) { name.assign (text ? text : ""); }
	char16 getAccessKey () const { return accessKey; }
	/** Nothing under kNoAccessKeys or when unchanged; else change kind 3. */
	void setAccessKey (char16 key);
	/** Nothing under kNeverHidden or when unchanged; an attached item is
	 * told (kind 5) and, when the platform cannot apply that, taken out of
	 * or put into its parent's platform menu. */
	void setHidden (bool on);
	int32 getItemId () const { return itemId; }

	/** The menu or bar that holds the item (not counted), null while free. */
	CmObject* getParentObject () const { return parent; }
	/** The parent when it is a menu, else null. */
	UMenu* getParentMenu () const;
	UMenu* getParent () const { return getParentMenu (); }
	/** The parent when it is a bar, else null. */
	UMenuBar* getParentBar () const;
	/** The index among the parent menu's items; -1 when none. */
	int32 getIndexInParent () const;
	/** Clears the check mark of every item of the parent menu, then checks
	 * this one. */
	void selectExclusive ();
	/** kManualEnabling on the item or an ancestor menu. */
	bool hasManualEnabling () const;
	/** Prepends "/name" per level up to the bar ("/MainMenu/File/Open");
	 * an empty name is first taken from the title's untranslated source.
	 * False for an item that is not in a bar's tree. */
	bool getPath (String& path);
	/** Tells the parent's platform menu of a change (only while attached);
	 * the platform's answer, true without a platform menu. */
	bool notifyPlatform (int32 kind);

	/** Whether the title is the separator title "~-~". */
	static bool isSeparatorTitle (const String& text);

	//--- The plug-in face (ui/menus/imenu.h): IMenuItem, and for a menu
	// IMenu and IMenu2; it lives and is counted with the item.
	tresult queryInterface (const TUID _iid, void** obj) override;
	/** The item's IMenuItem (borrowed). */
	IMenuItem* getPlugFace ();
	/** The item behind a menu interface, or null. */
	static UMenuItem* fromInterface (FUnknown* face);
	/** Null clears the target; else a new UPluginMenuTarget (owned) wraps it. */
	bool setPluginTarget (IPluginMenuTarget* pluginTarget);
	/** The wrapped interface when the target is a UPluginMenuTarget. */
	IPluginMenuTarget* getPluginTarget () const;

protected:
	String title;
	String name;
	char16 accessKey = 0;
	uint32 flags;
	int32 itemId;
	CmObject* parent = nullptr; // not counted
	UBitmap* icon = nullptr;
	UMenuPlugFace* plugFace = nullptr;

	friend class UMenu;
	friend class UMenuBar;
};

/** An item with a target, a tag and a key code. A separator is a command
 * item titled "~-~" (no target, tag 0). */
class UCommandMenuItem : public UMenuItem
{
public:
	DECLARE_CMCLASS (UCommandMenuItem, UMenuItem)

	/** The target is borrowed (kOwnsTarget cleared), the key code empty. */
	UCommandMenuItem (const char16* title = nullptr, int32 tag = 0, CmObject* target = nullptr, uint32 flags = 0,
	                  UBitmap* icon = nullptr);
	/** Tag, key code and the same target (a reference of its own when the
	 * original owns it). */
	UCommandMenuItem (const UCommandMenuItem& other);
	~UCommandMenuItem () override;

	bool isSeparator () const override;
	/** Sets or clears kChecked; change kind 2. */
	void setChecked (bool on) override;
	CmObject* getTarget () const override { return target; }
	int32 getTag () const override { return tag; }
	void setTag (int32 newTag) override { tag = newTag; }
	/** When any field differs: copies it, change kind 4. */
	void setKeyCode (const UKeyCode& key) override;
	bool getKeyCode (UKeyCode& key) const override;
	/** Under kManualEnabling the own state; without a target false; else the
	 * target's "MenuCanSelect" answer (100 keeps the current state). */
	bool updateEnabled () override;
	/** "MenuSelect" with "MenuItem" and "Tag" to the target; always true. */
	bool select () override;
	/** Replaces the target; the old one is released when owned. True. */
	bool setTarget (CmObject* newTarget, bool owned) override;

private:
	CmObject* target;
	int32 tag;
	UKeyCode keyCode;
};

/** A menu: an item that holds items, one reference to each. */
class UMenu : public UMenuItem
{
public:
	DECLARE_CMCLASS (UMenu, UMenuItem)

	static constexpr const char16* kSeparatorTitle = u"~-~";
	/** The marked tag of popup that stands for no mark. */
	static constexpr int32 kNoMark = (int32)0xFA0A1F01;

	explicit UMenu (const char16* title = nullptr, uint32 flags = 0, UBitmap* icon = nullptr);
	/** A copy of every item (each with a fresh id and its own references);
	 * no platform menu. */
	UMenu (const UMenu& other);
	/** Tells the application the menu goes, detaches its platform menu and
	 * releases every item. */
	~UMenu () override;

	UMenu* getSubMenu () override { return this; }
	/** Recursive update of the items' enabling; the menu's own enabled
	 * state: outside a bar, enabled exactly while one of its shown items
	 * (separators aside) is (a submenu of greyed items is greyed). */
	bool updateEnabled () override;
	/** Creates and fills the platform menu (nothing when it has one). */
	void attachPlatformMenu () override;
	/** Detaches every item, then releases the platform menu. */
	void detachPlatformMenu () override;

	//--- Items
	/** Takes over the caller's reference; an index below 0 (or past the
	 * end) appends. A submenu takes this menu's kNoAccessKeys. Answers the
	 * item (null for null). */
	UMenuItem* insertItem (UMenuItem* item, int32 index);
	UMenuItem* appendItem (UMenuItem* item) { return insertItem (item, -1); }
	/** A new command item (target borrowed); null for a null title. */
	UCommandMenuItem* insertItem (const char16* title, int32 tag, CmObject* target, uint32 flags, int32 index,
	                              UBitmap* icon = nullptr);
	UCommandMenuItem* appendItem (const char16* title, int32 tag, CmObject* target, uint32 flags = 0,
	                              UBitmap* icon = nullptr)
	{
		return insertItem (title, tag, target, flags, -1, icon);
	}
	/** One command item (no target, tag 0) per title of the null-ended list. */
	void appendTitles (const char16* const* titles);
	/** An item bound to a command of the command manager: Algorithms of the
	 * command items (title from the command when none given, hidden while a
	 * command validated by targets is disabled, the first key binding as
	 * key code); null when there is no such command. */
	UCommandMenuItem* appendCommandItem (const char8* category, const char8* name, const char16* title = nullptr,
	                                     int32 index = -1, int32 tag = 0, UBitmap* icon = nullptr);
	/** Takes the item out of the platform menu, removes and releases it;
	 * false when it is not in this menu (nothing is released then). */
	bool removeItem (UMenuItem* item);
	/** Removes every item. */
	void removeAll ();
	/** Takes the item at the index out of the menu and hands the menu's
	 * reference to the caller; null out of range. */
	UMenuItem* takeItem (int32 index);

	int32 countItems () const;
	UMenuItem* getItem (int32 index) const;
	int32 indexOfItem (const UMenuItem* item) const;
	CmArray* getItemList () const { return items; }
	/** Items at all depths (a submenu and its items count). */
	int32 countItemsDeep () const;
	/** Items that are not menus, at all depths. */
	int32 countLeaves () const;
	/** Visible leaves at all depths. */
	int32 countVisibleDeep () const;
	/** The n-th leaf depth first; null when none. */
	UMenuItem* getItemAtFlatIndex (int32 n) const;
	/** The leaf's position depth first; -1 when absent. */
	int32 getFlatIndex (const UMenuItem* item) const;
	/** First item of this menu, in order, with the tag that is not a
	 * separator; then the submenus, depth first; null when none. */
	UMenuItem* findItemByTag (int32 tag) const;
	/** The item with the id at any depth. */
	UMenuItem* findItemById (int32 id) const;
	/** First item of this menu with the name, case ignored. */
	UMenuItem* findItemByName (const char8* name) const;
	/** First item of this menu whose title equals the text exactly. */
	UMenuItem* findItemByTitle (const char16* text) const;
	/** By the identifier a platform menu reports (getId; 0 for a menu
	 * without one): the visible item with the id in that menu. */
	UMenuItem* findItemByPlatformId (int32 platformId, int32 id) const;
	UMenu* findMenuByPlatformId (int32 platformId);

	//--- Algorithms
	/** Hides leading, doubled and trailing separators and submenus without
	 * visible leaves; false for a menu with kContributed. */
	bool hideRedundantSeparators ();
	/** Gives each item the first letter or digit of its title not yet
	 * taken (source titles for Japanese, Chinese and Korean). */
	void assignAccessKeys ();
	/** Selects the first item whose key code equals the key, searching
	 * submenus of items without a key code; enabling is not looked at. */
	bool performKeyCode (const UKeyCode& key);
	/** False for a blocked or hidden menu; whether an item would be enabled. */
	bool hasEnabledItems ();
	/** A copy of the visible items the filter accepts (mode bit 0: only
	 * enabled ones; bit 1: an empty copy answers null). The caller's
	 * reference. */
	UMenu* cloneFiltered (uint32 copyFlags, int32 mode, const CmObjectFilter* filter);
	/** Titles of the visible items as new CmStrings (mode bits as above;
	 * bit 1 also searches submenus). Whether the container grew. */
	bool collectTitles (CmContainer& container, int32 mode, const CmObjectFilter* filter);

	//--- Popup
	/** Runs the menu as a modal popup at the global position: -1 for an
	 * empty menu or when nothing was chosen, else the chosen item's flat
	 * index. The item at checkedIndex is checked first; the item with the
	 * marked tag (kNoMark: none) is marked on its path. With chosenItem the
	 * item is handed out (borrowed) and not selected, else it is selected. */
	int32 popup (const UPoint& where, int32 checkedIndex = -1, int32* chosenTag = nullptr, int32 markedTag = kNoMark,
	             UMenuItem** chosenItem = nullptr, UControl* control = nullptr);
	/** popup at (x, y) without a control: 0 when an item was chosen, 1 when
	 * not. */
	int32 popupAt (int32 x, int32 y, int32 checkedIndex, int32* chosenTag, int32 markedTag);
	/** Who hears the keys of this menu's next popups first (borrowed; null:
	 * nobody). */
	void setPopupKeys (IMenuPopupKeys* keys) { popupKeys = keys; }
	IMenuPopupKeys* getPopupKeys () const { return popupKeys; }
	/** The next popups open with their first item highlighted (as a menu
	 * opened from the keyboard by its letter does), unless an item is
	 * marked. */
	void setPopupSelectsFirst (bool on) { popupSelectsFirst = on; }
	bool getPopupSelectsFirst () const { return popupSelectsFirst; }
	/** The next popups underline their items' access keys as they open (a
	 * menu opened from the keyboard, whose letters already choose), not
	 * only once a key has highlighted an item. */
	void setPopupShowsAccessKeys (bool on) { popupShowsAccessKeys = on; }
	bool getPopupShowsAccessKeys () const { return popupShowsAccessKeys; }

	//--- Platform menu
	bool hasPlatformMenu () const { return platformMenu != nullptr; }
	IPlatformMenu* getPlatformMenu () const { return platformMenu; }
	/** The platform menu's identifier, 0 without one. */
	int32 getPlatformId () const;
	/** Asks the platform menu to re-read the menu; true. */
	bool updatePlatformMenu ();
	/** Inserts (attach) or removes the item in the platform menu; nothing
	 * without one. */
	void syncItem (UMenuItem* item, bool attach);
	/** The number of attached items before the item; -1 when absent. */
	int32 getPlatformIndex (const UMenuItem* item) const;
	/** The same over any list of items (the menus of a bar too). */
	static int32 getPlatformIndex (CmArray* list, const UMenuItem* item);

	/** Access keys over any list of items (menus of a bar too). */
	static void assignAccessKeys (CmArray* list);

	//--- Attributes: names that mark how others treat the menu (an editor
	// copies a menu marked "one2oneContext" into its context menus whole).
	// Copied with the menu.
	void setMenuAttribute (const char8* name, bool on);
	bool hasMenuAttribute (const char8* name) const;

private:
	CmArray* items;
	IPlatformMenu* platformMenu = nullptr;
	IMenuPopupKeys* popupKeys = nullptr;
	bool popupSelectsFirst = false;
	bool popupShowsAccessKeys = false;
	std::vector<std::string> attributes;
};

/** Adapts a plug-in's menu target to "MenuCanSelect" and "MenuSelect". A
 * copy shares the wrapped interface. */
class UPluginMenuTarget : public CmObject
{
public:
	DECLARE_CMCLASS (UPluginMenuTarget, CmObject)

	/** Keeps a reference to the interface. */
	explicit UPluginMenuTarget (IPluginMenuTarget* target = nullptr);
	UPluginMenuTarget (const UPluginMenuTarget& other);
	~UPluginMenuTarget () override;

	IPluginMenuTarget* getPluginTarget () const { return target; }
	/** "MenuCanSelect": -1 without an interface, 0 without an item, else 1
	 * for the plug-in's 0, 100 for its 3, 0 otherwise. "MenuSelect": -1
	 * without an interface, else 1 (the plug-in told when there is an
	 * item). Other messages: 0. */
	int32 handleMessage (FMessage* message) override;

private:
	IPluginMenuTarget* target;
};

#include "ui/menus/umenubar.h"
