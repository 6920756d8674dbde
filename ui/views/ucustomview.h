// Custom views: a strip of panels the user arranges. The skin declares the
// panels ("customsettings" with "customitem" children, each item a view
// template); the user chooses through the item menu (a context click, or a
// submenu of the view's context menu with "extended") which items are
// shown, in which order, which alternative layout ("variant") is shown
// instead, and how wide (high, "vertical") sizable items are.
//
// UCustomSettingsItem: one item. UCustomViewSettings: the items, variants
// and style of one custom view; it keeps the arrangement in the defaults
// store (group = its name, key "Setup") and offers it as presets (the file
// preset list named after it). UCustomView: the view that lays the items
// out; it owns its settings (the settings hold it only as a back
// reference, cleared when the view goes), loads their state the first time
// it is attached and saves it every time it is detached.
//
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/iptr.h"
#include "objects/cmobject.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/udialogcontroller.h"
#include "ui/controls/umatrixview.h"
#include "ui/desktop/usizehandle.h"
#include "ui/graphics/upen.h"
#include "ui/views/uanimator.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/views/uview.h"
#include "ui/views/uviewlayouter.h"

#include <vector>

class FAttributes;
class FCustomSettingsNode;
class FTagNode;
class UCustomView;
class UMenu;
struct UKeyCode;

class UCustomSettingsItem : public CmObject
{
public:
	DECLARE_CMCLASS (UCustomSettingsItem, CmObject)

	/** The skin's customitem style words. */
	enum Flags : int16
	{
		kFixed = 0x1,    ///< always shown, never listed, keeps its place
		kHidden = 0x2,   ///< hidden (also the run-time state)
		kVariant = 0x8,  ///< a whole alternative layout, not a panel
		kSizable = 0x10, ///< its width (height when vertical) is dragged and kept
		kFloating = 0x20,
	};

	UCustomSettingsItem () = default;
	UCustomSettingsItem (const UCustomSettingsItem& other) = default;

	bool hasFlag (int16 bits) const { return (flags & bits) != 0; }
	void setFlag (int16 bits, bool on) { flags = int16 (on ? (flags | bits) : (flags & ~bits)); }
	bool isHidden () const { return hasFlag (kHidden); }

	String name;        ///< template name, the key in stored state
	String alternative; ///< template used when the first yields no view
	String title;
	String condition;   ///< skin condition; empty: always available
	String controller;  ///< sub-controller for the item's view; empty: the settings'
	String family;      ///< shown and hidden together across custom views
	int16 group = 0;
	int16 index = -1;       ///< position when added (-1 for variants)
	int16 dynamicSize = 0;  ///< remembered width (height when vertical); 0: none
	int16 flags = 0;
};

class UCustomViewSettings : public CmObject, public IPresetStorage, public UDelegatingController
{
public:
	DECLARE_CMCLASS (UCustomViewSettings, CmObject)

	/** The skin's customsettings style words. */
	enum Style : uint16
	{
		kGrouping = 0x1,
		kReorder = 0x2,
		kSizeWindow = 0x4, ///< the window fits its content after every layout
		kExtended = 0x8,   ///< the item menu is a submenu of the view's context menu
		kNoMenu = 0x10,    ///< with kExtended: no item menu at all
		kVertical = 0x20,  ///< items stacked top to bottom
	};
	/** Tags of the item menu. */
	enum MenuTag : int32
	{
		kShowAllTag = 1001,
		kFirstVariantTag = 1002,
		kDefaultTag = 2001,
		kFirstPresetTag = 2002,
		kMaxMenuPresets = 21,
		kSetupTag = 2023,
	};

	UCustomViewSettings ();
	/** Copies of every item and variant, the same controller (its own
	 * reference); no view. */
	UCustomViewSettings (const UCustomViewSettings& other);
	~UCustomViewSettings () override;

	/** Fresh settings from the skin's customsettings of the name in the
	 * current wizard's description (initialize called); null when there is
	 * none. The caller's reference. */
	static UCustomViewSettings* createFromSkin (const char8* name);
	/** Reads the node's name, data and style and its customitem children. */
	void readNode (const FCustomSettingsNode& node);
	/** Takes over the caller's reference: a variant joins the variants,
	 * any other item the items with its index the count before it. */
	void addItem (UCustomSettingsItem* item);

	//--- Operations in slot order
	virtual bool initialize (FTagNode* node) { return true; }
	/** True without condition, else the condition evaluated with these
	 * settings as controller. */
	virtual bool isItemAvailable (UCustomSettingsItem* item);
	/** With a name: the stored "Setup" of the group restores the items and
	 * the variant. */
	virtual void loadState ();
	/** With a name: the items and "Variant" stored as "Setup" in the group. */
	virtual void saveState ();
	/** Builds the views of the shown, available items side by side (one
	 * above the other when vertical). */
	virtual void layoutItems ();
	/** Shows or hides the item (hiding the only shown item is refused);
	 * with notifyFamily every custom view is told to do the same for the
	 * item's family; then the view is laid out again. */
	virtual void showItem (UCustomSettingsItem* item, bool show, bool notifyFamily);
	virtual bool getItemShortcut (UCustomSettingsItem* item, UKeyCode& key) { return false; }
	/** The item's template (its alternative when that yields nothing) built
	 * with the named sub-controller of the controller, else the controller;
	 * the caller's reference, or null. */
	virtual UView* createItemView (UCustomSettingsItem* item, IController* controller);
	virtual void layoutDone () {}
	/** "Reset State" to the controller with "Parent" and "Current Custom
	 * Item Names". */
	virtual void sendResetState ();

	//--- IPresetStorage: the item sub-sets without "Variant".
	FAttributes* createPresetAttributes (CmObject* object) override;
	/** False unless the data is an attribute set; else restores the items,
	 * lays out again and tells dependents (1). */
	bool restorePreset (CmObject* object, CmObject* data) override;

	/** The item sub-sets (under each item's name: "Order", "Hidden",
	 * "DynamicSize" for sizable items). */
	void storeItems (FAttributes& set);
	/** Takes hidden states and sizes from the set, and the stored order
	 * when it is complete and consistent; the variant becomes -1. */
	void restoreItems (FAttributes& set);
	/** Lays the view out again from the settings (nothing without view). */
	void relayout ();
	/** The item menu ("Customize View"), items targeted at these settings;
	 * the caller's reference. */
	UMenu* createItemMenu ();
	/** Runs an item menu command by its tag; false for an unknown tag. */
	bool runMenuCommand (int32 tag);

	/** "MenuSelect" runs the item's command; "ShowFamliyItems" shows or
	 * hides the family's items without telling further. */
	int32 handleMessage (FMessage* message) override;
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	//--- Fields
	int32 countItems () const { return int32 (items.size ()); }
	UCustomSettingsItem* getItem (int32 index) const;
	int32 indexOfItem (const UCustomSettingsItem* item) const;
	UCustomSettingsItem* findItem (const char16* name) const;
	int32 countVariants () const { return int32 (variants.size ()); }
	UCustomSettingsItem* getVariant (int32 index) const;
	/** Moves the item to the position in the item list. */
	void moveItem (UCustomSettingsItem* item, int32 position);

	const String& getName () const { return name; }
	void setName (const char16* text) { name = text ? text : u""; }
	const String& getData () const { return data; }
	uint16 getStyle () const { return style; }
	void setStyle (uint16 bits) { style = bits; }
	bool hasStyle (uint16 bits) const { return (style & bits) != 0; }
	int16 getCurrentVariant () const { return currentVariant; }
	void setCurrentVariant (int16 index) { currentVariant = index; }
	UCustomView* getView () const { return view; }
	/** The view and its layouter (back references, not counted). */
	void setView (UCustomView* newView);
	/** The controller that makes the items' views (counted). */
	void setController (IController* controller) { setDelegate (controller); }
	IController* getController () const { return getDelegate (); }

	/** The width (height when vertical) of the item's view in the custom
	 * view, -1 when it is not there. */
	int32 currentSizeOf (UCustomSettingsItem* item) const;

private:
	std::vector<IPtr<UCustomSettingsItem>> items;
	std::vector<IPtr<UCustomSettingsItem>> variants;
	String name;
	String data;
	uint16 style = 0;
	int16 currentVariant = -1;
	UCustomView* view = nullptr;
	UViewLayouter* layouter = nullptr;

	/** How many items of the list are shown. */
	int32 countShown () const;
	/** The item views built so far, by item (while laying out). */
	std::vector<std::pair<UCustomSettingsItem*, UView*>> placed;
	friend class UCustomView;
};

class UCustomView : public UView, public UViewLayouter
{
public:
	DECLARE_CMCLASS (UCustomView, UView)

	UCustomView ();
	/** Takes one reference to the settings (may be null); the controller
	 * becomes the settings' controller. */
	UCustomView (const URect& frame, UCustomViewSettings* settings, IController* controller);
	/** Shares the settings, with a reference of its own. */
	UCustomView (const UCustomView& other);
	/** Clears the settings' back references, then drops the reference. */
	~UCustomView () override;

	UCustomViewSettings* getSettings () const { return settings; }
	/** Whether the stored state was loaded (the first attaching). */
	bool isStateLoaded () const { return stateLoaded; }

	/** The first time: the stored state and a layout. */
	bool attached (UView* parentView) override;
	/** Saves the state, detaches, then "Close State" to the controller. */
	bool detached (UView* parentView) override;
	/** Without "extended": a context click pops up the item menu of the
	 * innermost custom view under the point. */
	bool onMouseDown (const UPoint& where) override;
	/** "ContextMenu" appends the item menu with "extended" (not "nomenu");
	 * "UExpandViewAware" 1; "ShowFamliyItems" to the settings. */
	int32 handleMessage (FMessage* message) override;
	/** A granted child frame lays the items out again ("sizewindow": the
	 * window fits). */
	bool setChildFrame (UView* child, const URect& newFrame, bool invalidate) override;

	/** Pops up the settings' item menu at the screen point (only with view
	 * and controller); true when it ran. */
	static bool popupItemMenu (UCustomViewSettings* settings, const UPoint& screenPoint);

private:
	UCustomViewSettings* settings = nullptr;
	bool stateLoaded = false;
};

/** The rows of one list of the setup dialog: the items that are not fixed,
 * are available and are hidden (or shown), in list order. */
class UCustomItemsDef : public UMatrixDef
{
public:
	/** Keeps a reference to the settings: the list may outlive its dialog's
	 * controller. */
	UCustomItemsDef (UCustomViewSettings* settings, bool hiddenList)
	    : settings (IPtr<UCustomViewSettings>::share (settings)), hiddenList (hiddenList)
	{
	}

	/** The items the list shows now. */
	std::vector<UCustomSettingsItem*> rows () const;
	/** The title, 3 in from the left, in the view's font (named colour 7
	 * for an unavailable item). */
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	bool isHiddenList () const { return hiddenList; }

private:
	IPtr<UCustomViewSettings> settings;
	bool hiddenList = false;
};

/** The setup dialog of a custom view ("CustomViewSetup"): the shown and the
 * hidden items as two lists, buttons to hide and show the selected ones
 * and to move shown ones up and down, and the settings' presets. */
class UCustomSettingsDlgController : public UDialogController
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCustomSettingsDlgController, UDialogController)

	enum Tag : int32
	{
		kShowItemsTag = 100,
		kHideItemsTag = 101,
		kMoveUpTag = 102,
		kMoveDownTag = 103,
	};

	/** Follows the settings (a reference) while it lives. */
	explicit UCustomSettingsDlgController (UCustomViewSettings* settings);
	~UCustomSettingsDlgController () override;

	/** "visibleItems" and "hiddenItems" as lists of the element's size. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** "Preset": a preset controller over the settings' file preset list
	 * (made on first request; none without a name). */
	FUnknown* getObject (const char8* name) override;
	/** The buttons by tag; a change of the settings refreshes both lists. */
	void updateFrom (CmObject* sender, int32 message) override;

	UMatrixView* getList (bool hidden) const { return hidden ? hiddenView.get () : shownView.get (); }
	/** Both lists: row counts and a full redraw. */
	void refreshLists ();

private:
	IPtr<UCustomViewSettings> settings;
	IPtr<UMatrixView> shownView;        ///< a reference of its own: the dialog's view
	IPtr<UMatrixView> hiddenView;       ///< a reference of its own: the dialog's view
	UCustomItemsDef* shownRows = nullptr;  ///< the shown list's definition (the view's)
	UCustomItemsDef* hiddenRows = nullptr; ///< the hidden list's definition (the view's)
	IPtr<FObject> presets;

	/** The selected rows' items of a list. */
	std::vector<UCustomSettingsItem*> selectedItems (bool hidden) const;
	void toggleSelected (bool hidden);
	void moveSelected (bool up);
};

/** Sets a value from an animation (the value counted). */
class UValueAnimationTarget : public FObject, public IValueAnimationTarget
{
public:
	explicit UValueAnimationTarget (UValue* value);
	~UValueAnimationTarget () override;
	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	/** The rounded value, told to the value's dependents; true. */
	bool setAnimatedValue (int32 tag, double value) override;

private:
	UValue* value = nullptr;
};

/** The grip along the far edge of a sizable custom-view item: a dotted line
 * that grows more opaque as the mouse comes near while the item is hovered
 * (a 50 ms poll) and fades out over 400 ms once it is no longer hovered. */
class UCustomViewSizeHandle : public USizeHandle
{
public:
	DECLARE_ABSTRACT_CMCLASS (UCustomViewSizeHandle, UView)

	/** Resizes horizontally when the frame is not wider than high, else
	 * vertically; the hover value (counted) is the item's hover pad's. */
	UCustomViewSizeHandle (const URect& frame, UValue* hoverValue);
	~UCustomViewSizeHandle () override;

	/** The pen's alpha, 0 .. 65535. */
	int32 getAlpha () const { return alpha; }
	bool isWide () const { return wide; }
	/** One poll: the alpha from the mouse's distance across the handle. */
	void poll ();

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;

private:
	UValue* hover = nullptr;   ///< counted
	UValue* opacity = nullptr; ///< counted, 0 .. 60 (per cent)
	class UTimer* timer = nullptr;
	UPen pen;
	int32 alpha = 0;
	bool wide = false;

	void setAlpha (int32 newAlpha);
};
