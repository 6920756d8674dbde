// Menu trees: a long or deeply nested choice menu shown as a searchable
// tree in a popup, with a search field above it. Typing filters the tree to
// the matching items, the folders on the way to them and the direct
// children of matching folders; a double click on an item (or Return, or
// the "chooseSelected" action) picks it and closes the popup, and the pick
// is written into the value the menu belongs to. Option menus with
// "popuptree" open their menu this way (the UIServices slot popupMenuTree,
// filled here); UMenuTreePopupupSelector offers the same popup to a host
// that opens, steers and closes it step by step.
//
// The popup's content is the skin's template "MenuTreeSelector", else a
// built-in one. The filter's marks (matching, hidden) are kept by the
// informer, by item, and go with it, so a menu never keeps them after its
// popup. Popups run one at a time (runPopupWindow). Main thread only.
#pragma once

#include "framework/tree/gtree.h"
#include "framework/tree/gtreeinformer.h"
#include "ui/base/ugeometry.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/desktop/iwindow.h"

#include <unordered_set>

class FObjectDescriptionList;
class GTreeView;
class UIDescription;
class UMenu;
class UMenuItem;
class UPopupWindow;
class UValue;
class UView;
class UWindow;

/** Vetoes choices of the menu-tree popup. */
class IMenuTreeItemFilter
{
public:
	virtual ~IMenuTreeItemFilter () = default;
	virtual bool accept (UMenuItem* item) = 0;
};

/** The tree entries of folders: items with a submenu. */
class UIsMenuFilter : public GTreeFilter
{
public:
	bool accept (GTreeEntry* entry) const override;
};

/** The entries of checked items. */
class UItemCheckedFilter : public GTreeFilter
{
public:
	bool accept (GTreeEntry* entry) const override;
};

class UMenuTreeInformer : public GTreeInformer
{
public:
	DECLARE_CMCLASS (UMenuTreeInformer, GTreeInformer)

	UMenuTreeInformer ();
	/** A tree of its own over the menu (borrowed: it outlives the popup);
	 * the choose value (counted) follows the selection. */
	UMenuTreeInformer (UMenu* menu, UValue* chooseValue);
	/** Shares the tree; no chosen item. */
	UMenuTreeInformer (const UMenuTreeInformer& other);
	~UMenuTreeInformer () override;

	UMenu* getRootMenu () const { return rootMenu; }
	UMenuItem* getChosenItem () const { return chosenItem; }
	void setChosenItem (UMenuItem* item) { chosenItem = item; }
	/** The filter (borrowed, may be null) that may veto a choice. */
	void setItemFilter (IMenuTreeItemFilter* filter) { itemFilter = filter; }
	/** The tree view over this informer (borrowed), or null. */
	GTreeView* getTreeView () const { return treeView; }
	void setTreeView (GTreeView* view) { treeView = view; }

	/** A non-empty text marks the items whose titles contain or abbreviate
	 * it and hides what is neither a match, nor on the way to one, nor a
	 * direct child of a matching folder; an empty text shows everything.
	 * The tree is refreshed in every view. */
	void applyFilter (const String& text);
	bool isMatch (const UMenuItem* item) const { return matches.count (item) != 0; }
	bool isHiddenByFilter (const UMenuItem* item) const { return hidden.count (item) != 0; }

	//--- Informer hooks
	const char16* getObjectName (CmObject* object) override;
	/** The activation of an entry (a double click, Return): an item without
	 * submenu that the filter accepts becomes the choice and the viewer's
	 * window is posted a close. */
	bool editCell (GTreeEntry* entry, const URect& cell, int32 column, CmObject* viewer, int32 mode) override;
	bool isFolder (CmObject* object, GTreeEntry* parent) override;
	int32 hasChildObjects (CmObject* object, bool foldersOnly) override;
	/** The root always; an item unless the filter hides it. */
	bool acceptEntry (GTreeEntry* entry) override;
	/** The submenu's items that are no separator and are enabled. */
	bool collectChildren (CmObject* object, CmContainer& list, int32& hints) override;
	/** "chooseSelected" is enabled while a leaf item is the first selected. */
	void selectionChanged (CmObject* viewer, int32 message) override;

	/** The first selected leaf item of any viewer, or null. */
	UMenuItem* firstSelectedLeaf ();

private:
	UMenu* rootMenu = nullptr;
	UValue* chooseValue = nullptr;
	IMenuTreeItemFilter* itemFilter = nullptr;
	UMenuItem* chosenItem = nullptr;
	GTreeView* treeView = nullptr;
	FObjectDescriptionList* descriptions = nullptr; ///< counted, built at the first search
	std::unordered_set<const UMenuItem*> matches;
	std::unordered_set<const UMenuItem*> hidden;

	/** Marks visibility below the menu; whether anything below matched. */
	bool markVisible (UMenu* menu, bool parentMatched);
};

class UPopupMenuTreeController : public UValueContainer
{
public:
	DECLARE_CMCLASS (UPopupMenuTreeController, UValueContainer)

	enum Tag : int32
	{
		kFilterTag = 100,
		kResetFilterTag = 101,
		kExpandAllTag = 102,
		kCollapseAllTag = 103,
		kCloseWindowTag = 104,
		kChooseSelectedTag = 105,
	};

	UPopupMenuTreeController ();
	/** The informer over the menu (borrowed) and the values "filter",
	 * "resetFilter", "expandAll", "collapseAll", "closeWindow" and
	 * "chooseSelected", targeted at the controller. */
	explicit UPopupMenuTreeController (UMenu* menu);
	UPopupMenuTreeController (const UPopupMenuTreeController& other);
	~UPopupMenuTreeController () override;

	UMenuTreeInformer* getInformer () const { return informer; }
	void updateFrom (CmObject* sender, int32 message) override;
	/** "tree": a tree view over the informer. */
	CmObject* createView (CmObject* element, CmObject* description) override;

	/** Every entry expanded (true) or every entry but the root collapsed. */
	void expandAll (bool expand);

private:
	UMenuTreeInformer* informer = nullptr; ///< counted
};

/** The description holding the template "MenuTreeSelector": the current
 * skin's when it has one, else a built-in one made once per process. */
UIDescription* findMenuTreeTemplate ();
/** The popup's content built for the controller (the caller's reference),
 * or null. */
UView* createMenuTreeContent (UPopupMenuTreeController& controller);
/** The content's wanted height: the fully expanded tree plus its offset in
 * the content and 20 (the content's own height without a tree view). */
int32 menuTreeDesiredHeight (UView* content, UPopupMenuTreeController& controller);
/** Expands all with at most three folders, then reveals, selects and
 * focuses the first checked item. */
void menuTreeInitialState (UPopupMenuTreeController& controller);

/** Runs the menu's tree popup at the screen point; the chosen item
 * (borrowed from the menu), or null (an empty menu opens nothing). */
UMenuItem* popupMenuTree (const UPoint& where, UMenu* menu, UWindow* owner, IMenuTreeItemFilter* filter);
/** Runs the tree popup of the value's menu and sets the value (with
 * notification, inside an edit bracket) to the chosen item's tag in tag
 * mode, else to its flat index plus the value's minimum; true when an item
 * was chosen. */
bool popupMenuTree (const UPoint& where, UValue* value, UWindow* owner, IMenuTreeItemFilter* filter);

class IPopupSelector;

/** Told once when a popup selector closes: (selector, code) with code 1
 * when it committed, plus 2 when the window was closed already. */
class IPopupSelectorListener
{
public:
	virtual void popupSelectorClosed (IPopupSelector* selector, int32 code) = 0;

protected:
	~IPopupSelectorListener () = default;
};

/** A popup a host opens, steers and closes step by step. Result codes: 0
 * done, 1 busy (or refused), 2 nothing to do, 4 failure. */
class IPopupSelector : public FUnknown
{
public:
	virtual tresult open () = 0;
	/** n rows down (n > 0) or up. */
	virtual tresult moveSelection (int32 n) = 0;
	/** kResultTrue when the current entry has children. */
	virtual tresult isFolder () = 0;
	/** 0 toggled, 1 not. */
	virtual tresult toggleFolder () = 0;
	virtual tresult close (bool commit) = 0;
	/** Not counted. */
	virtual tresult setCloseListener (IPopupSelectorListener* listener) = 0;

	static constexpr FUID iid{0x93B3059E, 0x30E842A2, 0x93966EFD, 0xFF3D596C};

protected:
	~IPopupSelector () = default;
};

/** The tree popup of the value's menu as an IPopupSelector (the caller's
 * reference), centred on the monitor of the index. */
IPopupSelector* createMenuTreePopupSelector (UValue* value, UWindow* parent, int32 monitor);

/** The tree popup as a host opens and steers it: open, move the
 * selection, toggle folders and close with or without committing. */
class UMenuTreePopupupSelector : public CmObject, public IPopupSelector, public ICloseWindowNotification
{
public:
	DECLARE_CMCLASS (UMenuTreePopupupSelector, CmObject)

	UMenuTreePopupupSelector () = default;
	/** The value and the parent window (both counted, may be null); the
	 * popup is centred on the monitor of the index. */
	UMenuTreePopupupSelector (UValue* value, UWindow* parent, int32 monitor);
	UMenuTreePopupupSelector (const UMenuTreePopupupSelector& other);
	~UMenuTreePopupupSelector () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- IPopupSelector
	tresult open () override;
	tresult moveSelection (int32 steps) override;
	tresult isFolder () override;
	tresult toggleFolder () override;
	tresult close (bool commit) override;
	tresult setCloseListener (IPopupSelectorListener* newListener) override
	{
		listener = newListener;
		return kResultOk;
	}

	/** The popup closed by itself: commits exactly when an item was chosen. */
	void windowClosing (IWindow* window) override;

	UPopupWindow* getWindow () const { return window; }
	UPopupMenuTreeController* getController () const { return controller; }

private:
	UValue* value = nullptr;
	UWindow* parent = nullptr;
	IPopupSelectorListener* listener = nullptr;
	UMenu* menu = nullptr;
	UPopupMenuTreeController* controller = nullptr;
	UPopupWindow* window = nullptr;
	int32 monitor = 0;
	bool busy = false;
	bool editing = false;
	bool windowGone = false; ///< while the window tells it closes
};
