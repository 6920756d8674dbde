// View lists: a view that lines up the views of a list of skin templates
// (its items) in one direction and keeps them filling its client area. An
// item shows while its value is not 0; it can be sizable (a divider beside
// it can be dragged), compressible (it gives up space first, in compress
// order), and carries a minimum, a maximum, a default size and the size the
// user last gave it (preferred). UViewListItemSizeCalculator shares the
// list's extent out among the shown items for every layout, hit test, drag
// step and size check; nothing of it is kept between operations.
//
// All view lists of one controller that name the same controller ID share a
// UViewListInjectionController stored in that controller, through which
// other controls find the items' show/hide values by their value names.
//
// Extent is the width of a horizontal list and the height of a vertical one.
// Main thread only.
#pragma once

#include "core/fstring.h"
#include "core/ipersistent.h"
#include "ui/controllers/fcontroller.h"
#include "ui/views/uview.h"

#include <vector>

class IController;
class UValue;
class UViewListView;

/** One item: a template, its style, limits and the show/hide value. */
class UViewListItem : public FObject
{
public:
	DECLARE_FCLASS (UViewListItem, FObject)

	enum Style : int32
	{
		kSizable = 0x1,
		kCompressible = 0x2,
		kOptional = 0x4,     ///< accepted, not read by the list
		kDefaultHide = 0x8,  ///< a value the list makes starts at 0
	};

	UViewListItem (const char8* name, int32 style);
	/** Releases the value, then the view. */
	~UViewListItem () override;

	bool isSizable () const { return (style & kSizable) != 0; }
	bool isCompressible () const { return (style & kCompressible) != 0; }
	/** Counted; null clears. */
	void setView (UView* view);
	void setValue (UValue* value);

	int32 style;
	String name;
	String title;
	String valueName;
	int32 minSize = -1;
	int32 maxSize = -1;
	int32 defaultSize = -1;
	int32 preferredSize = -1;
	int32 compressOrder = 0;
	UView* view = nullptr;   ///< counted; null while hidden
	UValue* value = nullptr; ///< counted
};

/** The items of a list (counted, in skin order), its controller ID and its
 * style. */
class UViewListDescription : public FObject
{
public:
	DECLARE_FCLASS (UViewListDescription, FObject)

	enum Style : int32
	{
		kVertical = 0x1,
		kSizeToContent = 0x2,
		kSizeUpstream = 0x4,
	};

	UViewListDescription (const char8* controllerId, int32 style);
	~UViewListDescription () override;

	/** Takes a reference of its own. */
	void addItem (UViewListItem* item);
	/** Releases and clears every item's view. */
	void releaseItemViews ();

	std::vector<UViewListItem*> items;
	String controllerId;
	int32 style;
};

/** The extents of the shown items of one list: built afresh for every use. */
class UViewListItemSizeCalculator
{
public:
	struct Item
	{
		UViewListItem* item; ///< not counted
		int32 size;
	};

	explicit UViewListItemSizeCalculator (const UViewListDescription& description);

	/** Takes part when it has a view with a parent (not an empty view list). */
	void addItem (UViewListItem* item);
	/** Shares the extent of available out among the entries; with keepSizes
	 * what the items cannot take moves available's far edge instead. No
	 * size ends below 0: what cannot be taken from the items leaves the
	 * list short. */
	void distribute (URect& available, bool keepSizes, UViewListItem* fixedItem);

	int32 getMinSize (const Item& entry) const;
	int32 getTotalSize () const;
	int32 getMinSizeBefore (UViewListItem* item) const;
	int32 getMinSizeAfter (UViewListItem* item) const;
	/** The sum of the maxima, or -1 when one entry has none (or there is
	 * no entry). */
	int32 getMaxSize () const;
	/** Negative when a comes first in the compress order. */
	static int compareCompressOrder (const Item* a, const Item* b);

	std::vector<Item>& getEntries () { return entries; }
	const std::vector<Item>& getEntries () const { return entries; }
	bool isHorizontal () const { return horizontal; }

private:
	bool horizontal;
	std::vector<Item> entries;
};

/** Makes the show/hide values of view-list items reachable by value name. */
class UViewListInjectionController : public FController, public IPersistent
{
public:
	DECLARE_CMCLASS (UViewListInjectionController, FController)

	UViewListInjectionController () = default;
	/** The views array holds the same lists (they are not told). */
	UViewListInjectionController (const UViewListInjectionController& other) = default;
	~UViewListInjectionController () override = default;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FController::addRef (); }
	uint32 release () override { return FController::release (); }

	/** The value of the first item, in registration and description order,
	 * whose value name equals the name (case counts); borrowed, or null. */
	UValue* findValue (const char8* name) override;

	//--- IPersistent: nothing is stored (3, not implemented).
	tresult getClassID (char*) override { return 3; }
	tresult saveAttributes (IAttributes*) override { return 3; }
	tresult loadAttributes (IAttributes*) override { return 3; }
	using FController::loadAttributes;

	void registerView (UViewListView* view) { views.push_back (view); }
	void unregisterView (UViewListView* view);
	int32 countViews () const { return (int32)views.size (); }

private:
	std::vector<UViewListView*> views; ///< not counted, in registration order
};

/** The view of a list: lines up the item views, drags the dividers. */
class UViewListView : public UView
{
public:
	DECLARE_CMCLASS (UViewListView, UView)

	/** Takes references to the description and the controller (either may
	 * be null); binds the item values, joins the injection controller and
	 * shows the items. */
	UViewListView (const URect& size, UViewListDescription* description, IController* controller);
	/** Shares description, controller, injection controller and split item;
	 * not registered, no item views made. */
	UViewListView (const UViewListView& other);
	~UViewListView () override;

	void updateFrom (CmObject* changed, int32 message) override;
	bool onMouseDown (const UPoint& where) override;
	bool onMouseUp (const UPoint& where) override;
	bool onMouseMove (const UPoint& where) override;
	bool onMouseEnter (const UPoint& where) override;
	bool onMouseLeave (const UPoint& where) override;
	void clientSizeChanged (const URect& oldClient) override;
	bool setChildFrame (UView* child, const URect& frame, bool invalidate) override;
	bool constrainSize (URect& proposed) override;

	/** Makes the views of items to show and drops those of items to hide;
	 * lays out when anything changed. */
	void updateItemViews (bool initial);
	/** Mode 0x1 the first layout, 0x2 after items were shown or hidden; the
	 * fixed item keeps its extent. */
	void layoutItems (int32 mode, UViewListItem* fixedItem);
	/** The divider within 2 pixels of the point, and whether it lies before
	 * the item (its leading edge). */
	bool findSplitItem (const UPoint& where, UViewListItem*& item, bool& before);
	bool updateSplitItem (const UPoint& where);
	void dragSplit (const UPoint& where);

	UViewListDescription* getDescription () const { return description; }
	UViewListInjectionController* getInjectionController () const { return injectionController; }
	UViewListItem* getSplitItem () const { return splitItem; }
	bool isDraggingSplit () const { return (splitFlags & 0x1) != 0; }
	bool isHorizontal () const;

private:
	UViewListDescription* description = nullptr;
	IController* controller = nullptr;
	UViewListInjectionController* injectionController = nullptr;
	UViewListItem* splitItem = nullptr;
	int32 splitFlags = 0;
	bool registered = false;

	void bindItemValues ();
	void setSplitItem (UViewListItem* item);
};

class FViewNode;

/** The description of a skin "viewlist" element and its "item" children
 * (the caller's reference); null when the element has no attributes. The
 * skin's view builder makes a UViewListView of it with the element's
 * rectangle and the builder's controller. */
UViewListDescription* createViewListDescription (FViewNode* node);
