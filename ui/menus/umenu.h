// The menu model, first cut: items bound to a target and a tag, menus that
// hold items, and the menu bar. It carries what the application's File and
// Edit menus and key routing need (titles, internal names, flags, key codes,
// look-up by tag and by key, "MenuSelect" to the target). Platform menus,
// enabling updates and the plug-in interfaces come with the full menu
// subsystem, which extends these classes.
#pragma once

#include "core/fstring.h"
#include "objects/cmobject.h"
#include "ui/base/ukeycode.h"

class CmArray;
class UMenu;

/** An item of a menu. Main thread only. */
class UMenuItem : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UMenuItem, CmObject)

	enum Flags : uint32
	{
		kEnabled = 0x1,
		kChecked = 0x2,
		kColumnBreak = 0x4,
		kHidden = 0x8,
		kBlocked = 0x10,
		kAttached = 0x20,
		kManualEnabling = 0x40,
		kStaysEnabled = 0x80,
		kContributed = 0x100,
		kNeverHidden = 0x200,
		kNoAccessKeys = 0x400,
		kOwnsTarget = 0x800,
	};

	/** The constructor adds kEnabled unless kManualEnabling is given. */
	UMenuItem (const char16* title = nullptr, uint32 flags = 0);

	virtual bool isSeparator () const { return false; }
	virtual UMenu* getSubMenu () { return nullptr; }
	/** Returns at once when unchanged, or when clearing an item with
	 * kStaysEnabled but not kBlocked. */
	virtual void setEnabled (bool on);
	virtual void setChecked (bool on) {}
	virtual CmObject* getTarget () const { return nullptr; }
	virtual int32 getTag () const { return 0; }
	virtual void setKeyCode (const UKeyCode& key) {}
	/** False when the item has no key code. */
	virtual bool getKeyCode (UKeyCode& key) const { return false; }
	/** Tells the target; false without one. */
	virtual bool select () { return false; }

	bool isEnabled () const { return (flags & kEnabled) != 0; }
	bool isChecked () const { return (flags & kChecked) != 0; }
	uint32 getFlags () const { return flags; }
	void setFlags (uint32 bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
	const String& getTitle () const { return title; }
	void setTitle (const char16* text) { title.assign (text ? text : u""); }
	/** The untranslated identifier of the item ("kNewMenuItem", "quit item"). */
	const String& getName () const { return name; }
	void setName (const char8* text) { name.assign (text ? text : ""); }
	UMenu* getParent () const { return parent; }

protected:
	String title;
	String name;
	uint32 flags;
	UMenu* parent = nullptr; // not counted

	friend class UMenu;
};

/** An item with a target, a tag and a key code. A separator is a command
 * item titled "~-~". */
class UCommandMenuItem : public UMenuItem
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCommandMenuItem, UMenuItem)

	/** The target is borrowed. */
	UCommandMenuItem (const char16* title, int32 tag, CmObject* target, uint32 flags);
	~UCommandMenuItem () override;

	bool isSeparator () const override;
	void setChecked (bool on) override { setFlags (kChecked, on); }
	CmObject* getTarget () const override { return target; }
	int32 getTag () const override { return tag; }
	void setKeyCode (const UKeyCode& key) override { keyCode = key; }
	bool getKeyCode (UKeyCode& key) const override;
	/** "MenuSelect" with "MenuItem" and "Tag" to the target; always true. */
	bool select () override;

	/** Replaces the target; the old one is released when owned. */
	bool setTarget (CmObject* newTarget, bool owned);
	void setTag (int32 newTag) { tag = newTag; }

private:
	CmObject* target;
	int32 tag;
	UKeyCode keyCode;
};

/** A menu: an item that holds items, one reference to each. */
class UMenu : public UMenuItem
{
public:
	DECLARE_ABSTRACT_CMCLASS (UMenu, UMenuItem)

	static constexpr const char16* kSeparatorTitle = u"~-~";

	explicit UMenu (const char16* title = nullptr, uint32 flags = 0);
	~UMenu () override;

	UMenu* getSubMenu () override { return this; }

	/** Takes over the caller's reference; -1 appends. Answers the item. */
	UMenuItem* insertItem (UMenuItem* item, int32 index);
	UMenuItem* appendItem (UMenuItem* item) { return insertItem (item, -1); }
	/** A new command item (target borrowed); null for a null title. */
	UCommandMenuItem* appendItem (const char16* title, int32 tag, CmObject* target, uint32 flags = 0);
	/** Removes and releases the item; false when it is not in this menu. */
	bool removeItem (UMenuItem* item);
	/** Removes and releases every item. */
	void removeAll ();
	/** Takes the item at the index out of the menu and hands the menu's
	 * reference to the caller; null out of range. */
	UMenuItem* takeItem (int32 index);

	int32 countItems () const;
	UMenuItem* getItem (int32 index) const;
	/** First item of this menu, in order, with the tag that is not a
	 * separator; then the submenus, depth first; null when none. */
	UMenuItem* findItemByTag (int32 tag) const;
	/** First item of this menu with the name, case ignored. */
	UMenuItem* findItemByName (const char8* name) const;
	/** Selects the first item whose key code equals the key, searching
	 * submenus of items without a key code; enabling is not looked at. */
	bool performKeyCode (const UKeyCode& key);

private:
	CmArray* items;
};

/** The application's menu bar: its menus, and whether it is installed on the
 * platform. Installation on this platform only records the state: the
 * desktop platform's menus replace that. */
class UMenuBar : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (UMenuBar, CmObject)

	UMenuBar ();
	~UMenuBar () override;

	/** Takes over the caller's reference. */
	void addMenu (UMenu* menu);
	int32 countMenus () const;
	UMenu* getMenu (int32 index) const;
	UMenuItem* findItemByTag (int32 tag) const;
	/** Finds an item with the key and selects it; true when one was found. */
	bool performKeyCode (const UKeyCode& key);

	void install () { installed = true; }
	void remove () { installed = false; }
	bool isInstalled () const { return installed; }

	//--- The window list: one entry per window, titled like it, with the
	// window (borrowed) as target and no command index (tag 0).
	/** Adds an entry for the window, or retitles its entry. */
	void addWindowEntry (CmObject* window, const char16* title);
	/** Retitles the window's entry when it has one. */
	void retitleWindowEntry (CmObject* window, const char16* title);
	void removeWindowEntry (CmObject* window);
	/** The window's entry, or null. */
	UMenuItem* findWindowEntry (CmObject* window) const;
	/** The entries (the menu holds them), never null. */
	UMenu* getWindowEntries () const { return windowEntries; }

	//--- The window the bar is attached to (borrowed; this platform only
	// records it).
	void attachToWindow (CmObject* window) { attachedWindow = window; }
	void detachFromWindow (CmObject* window)
	{
		if (attachedWindow == window)
			attachedWindow = nullptr;
	}
	CmObject* getAttachedWindow () const { return attachedWindow; }

private:
	CmArray* menus;
	UMenu* windowEntries;
	CmObject* attachedWindow = nullptr;
	bool installed = false;
};
