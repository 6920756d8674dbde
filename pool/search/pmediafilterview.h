// The search view's filter rows: PMediaFilterView is a column of rows, each
// a PMediaFilterItem holding one attribute filter (pmediafilters.h) with its
// controls and a kind menu (PMediaItemMenuValue, filled each time it opens)
// from which the user changes the row's kind, adds a row of any kind after
// it, removes it, and saves, removes or applies presets of the whole stack
// (the in-memory preset list "MediaSearchFilter"). A row whose filter goes
// saves its operands as the defaults of its kind. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/menus/umenuvalue.h"
#include "ui/menus/upresetlistvalue.h"
#include "ui/views/urowcolumn.h"

#include <vector>

class FAttributes;
class PAudioAttributeFilter;
class PMediaFilter;
class PPool;
class UMenu;
class UMenuItem;

/** A kind menu's value: its menu is emptied and filled by the target
 * ("FillMenu" with "Value" and "Menu") just before it pops up. */
class PMediaItemMenuValue : public UMenuValue
{
public:
	DECLARE_CMCLASS (PMediaItemMenuValue, UMenuValue)

	PMediaItemMenuValue ();
	void beforePopup () override;
	void afterPopup () override;
};

class PMediaFilterItem : public CmObject
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMediaFilterItem, CmObject)

	/** A row of the kind (0 to 5; another kind keeps no filter). */
	PMediaFilterItem (PPool* pool, CmObject* receiver, int32 kind);
	/** A row over the filter (a reference of its own). */
	PMediaFilterItem (PPool* pool, CmObject* receiver, PAudioAttributeFilter* filter);
	/** The filter saves its operands and is released. */
	~PMediaFilterItem () override;
	PMediaFilterItem* clone () const override { return nullptr; }

	/** A filter of another kind (the old one saving its operands, the new
	 * one with its remembered ones); the kind it has already changes nothing. */
	void setKind (int32 kind);
	/** The kind menu's title follows the filter's kind. */
	void updateTitle ();
	/** The six kind titles, tags first to first + 5, targeting target; with
	 * check the row's kind checked. */
	void fillKindMenu (UMenu& menu, int32 first, bool check, CmObject* target) const;

	int32 getKind () const;
	PAudioAttributeFilter* getFilter () const { return filter.get (); }
	PMediaItemMenuValue* getMenuValue () const { return menuValue.get (); }

private:
	IPtr<PMediaItemMenuValue> menuValue;
	IPtr<PAudioAttributeFilter> filter;
	PPool* pool;
	CmObject* receiver;
};

class PMediaFilterView : public URowColumn, public IPresetStorage
{
public:
	DECLARE_ABSTRACT_CMCLASS (PMediaFilterView, URowColumn)

	/** Tag of the rows' kind menu values (their target is the view). */
	static constexpr int32 kKindMenuTag = 50;
	enum MenuTags : int32
	{
		kAddFirstTag = 100,
		kRemoveTag = 601,
		kKindFirstTag = 602,
		kSavePresetTag = 1103,
		kRemovePresetTag = 1104
	};

	PMediaFilterView (const URect& rect, PPool* pool, CmObject* receiver);
	~PMediaFilterView () override;
	PMediaFilterView* clone () const override { return nullptr; }

	/** One row view per row, laid out top to bottom. */
	void rebuild ();
	/** A row of the kind after the row (none: at the end); rebuild. */
	PMediaFilterItem* addRow (int32 kind, PMediaFilterItem* after);
	/** The row whose kind menu holds the menu (climbing to its top menu). */
	PMediaFilterItem* findRowOfMenu (UMenuItem* item) const;
	/** The rows' filters, in row order, into the media filter. */
	void collectFilters (PMediaFilter& filter) const;
	/** During a search (false): kind menus disabled, filters searching. */
	void setRowsSearching (bool enabled);

	/** "FillMenu" (true), "MenuCanSelect" and "MenuSelect" of the kind menus.
	 * A choice changes the rows at once; their views are rebuilt by a posted
	 * "Rebuild Rows", after the menu that was chosen from has closed (a row
	 * removed meanwhile stays alive until then). */
	int32 handleMessage (FMessage* message) override;

	// IPresetStorage: the rows' filters in their attribute form, in order.
	FAttributes* createPresetAttributes (CmObject* object) override;
	/** Rows from the stored filters (at least one name row); false for
	 * anything but such a set. */
	bool restorePreset (CmObject* object, CmObject* data) override;

	int32 countRows () const { return int32 (rows.size ()); }
	PMediaFilterItem* getRow (int32 index) const;
	UPresetListValue* getPresets () const { return presets.get (); }

private:
	/** The row's controls and its kind menu in one view. */
	UView* makeRowView (PMediaFilterItem& row, const URect& rect);
	void fillMenu (UMenu& menu, PMediaFilterItem* row);
	void removeAllRows ();
	void rebuildLater ();
	/** A new row in the list, no views made. */
	PMediaFilterItem* insertRow (int32 kind, PMediaFilterItem* after);

	PPool* pool;
	CmObject* receiver;
	std::vector<IPtr<PMediaFilterItem>> rows;
	std::vector<IPtr<PMediaFilterItem>> retired; ///< removed rows, kept until the next rebuild
	IPtr<UPresetListValue> presets;
	bool rebuilding = false;
};
