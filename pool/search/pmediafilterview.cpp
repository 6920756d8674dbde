/*
 * Shows the editable list of filter rows for a media search, each row pairing an attribute
 * filter's controls with a pop-up menu. When a menu opens, its value asks the view to fill it
 * through "FillMenu"; the choice returns as "MenuSelect", whose tag tells whether to change a
 * kind, add or remove a row, or handle a preset. Such a choice changes the row list at once, but
 * the child views follow later through a posted "Rebuild Rows", and removed rows stay in the
 * retired list until then. Presets store and recreate the rows as attribute sets.
 */
#include "pool/search/pmediafilterview.h"

#include "pool/search/pmediafilters.h"

#include "components/applicationservices.h"
#include "components/fpresetpool.h"
#include "core/fmessage.h"
#include "core/fmessenger.h"
#include "storage/fattributes.h"
#include "ui/base/ugeometry.h"
#include "ui/controls/uoptionmenu.h"
#include "ui/graphics/uscheme.h"
#include "ui/menus/umenu.h"

#include <algorithm>
#include <string_view>

MetaClass PMediaItemMenuValue::metaClass ("PMediaItemMenuValue",
                                          [] () -> FUnknown* { return static_cast<FObject*> (new PMediaItemMenuValue); },
                                          nullptr, &UMenuValue::metaClass, 0);
MetaClass PMediaFilterItem::metaClass ("PMediaFilterItem", nullptr, nullptr, &CmObject::metaClass, 0);
MetaClass PMediaFilterView::metaClass ("PMediaFilterView", nullptr, nullptr, &URowColumn::metaClass, 0);

namespace {

constexpr const char16* kMediaFilterPresets = u"MediaSearchFilter";

// Falls back to 4 when there is no scheme or its size is not positive, so rows never get a zero or
// negative margin from it.
int32 mediaFilterMargin (UScheme* scheme)
{
	return scheme && scheme->getSize (0) > 0 ? scheme->getSize (0) : 4;
}

int32 mediaFilterLine (UScheme* scheme)
{
	return scheme && scheme->getSize (1) > 0 ? scheme->getSize (1) : 16;
}

void mediaFilterSeparator (UMenu& menu)
{
	menu.appendItem (new UCommandMenuItem (UMenu::kSeparatorTitle, 0, nullptr, 0));
}

} // namespace

//------------------------------------------------------------------------
// PMediaItemMenuValue
//------------------------------------------------------------------------

PMediaItemMenuValue::PMediaItemMenuValue () : UMenuValue (nullptr, kTagMode) {}

// Fills the menu anew at each opening, so the check mark, "Remove filter" and the presets reflect
// the current rows. Once the target has been cleared, the menu simply stays empty.
void PMediaItemMenuValue::beforePopup ()
{
	getMenu ()->removeAll ();
	if (CmObject* target = getTargetObject ())
	{
		auto message = adoptPtr (new FMessage ("FillMenu"));
		message->setObject ("Value", this, false);
		message->setObject ("Menu", getMenu (), false);
		target->handleMessage (message.get ());
	}
}

void PMediaItemMenuValue::afterPopup ()
{
	getMenu ()->removeAll ();
}

//------------------------------------------------------------------------
// PMediaFilterItem
//------------------------------------------------------------------------

PMediaFilterItem::PMediaFilterItem (PPool* pool, CmObject* receiver, int32 kind)
: menuValue (adoptPtr (new PMediaItemMenuValue)), pool (pool), receiver (receiver)
{
	// Kind -1 has no filter, which leaves the item empty; fillMenu uses such an item just to list
	// the kinds.
	setKind (kind);
}

// Shares the given filter and keeps its operands. Defaults are deliberately not restored here, as
// they would overwrite the values that restorePreset has just loaded.
PMediaFilterItem::PMediaFilterItem (PPool* pool, CmObject* receiver, PAudioAttributeFilter* source)
: menuValue (adoptPtr (new PMediaItemMenuValue)), filter (sharePtr (source)), pool (pool), receiver (receiver)
{
	if (filter)
		filter->setReceiver (receiver);
	updateTitle ();
}

PMediaFilterItem::~PMediaFilterItem ()
{
	// A control may still hold the menu value after the item is gone, so its link to the view is
	// cut first.
	menuValue->setTarget (nullptr, 0, false);
	if (filter)
		filter->saveDefaults ();
}

int32 PMediaFilterItem::getKind () const
{
	return filter ? filter->getKind () : -1;
}

// Switches the filter while remembering operands per kind: the old filter saves its defaults
// before it is dropped and the new one restores its own. Going from Name to Size and back thus
// brings back the name text. Choosing the present kind returns early and leaves the operands
// alone.
void PMediaFilterItem::setKind (int32 kind)
{
	if (filter && filter->getKind () == kind)
		return;
	if (filter)
		filter->saveDefaults ();
	filter = adoptPtr (PAudioAttributeFilter::create (kind));
	if (filter)
	{
		filter->restoreDefaults ();
		filter->setReceiver (receiver);
	}
	updateTitle ();
}

void PMediaFilterItem::updateTitle ()
{
	if (!filter)
		return;
	if (const char8* title = PAudioAttributeFilter::kindTitle (filter->getKind ()))
		menuValue->getMenu ()->setTitle (getTranslatedLiteral (title));
}

// The tag of an entry is first plus the kind, so handleMessage gets the kind back by subtracting
// the same base. A new kind must raise this loop's bound and the one in restorePreset.
void PMediaFilterItem::fillKindMenu (UMenu& menu, int32 first, bool check, CmObject* target) const
{
	for (int32 kind = 0; kind < 6; kind++)
	{
		UCommandMenuItem* item =
		    menu.appendItem (getTranslatedLiteral (PAudioAttributeFilter::kindTitle (kind)), first + kind, target);
		if (check && item && kind == getKind ())
			item->setChecked (true);
	}
}

//------------------------------------------------------------------------
// PMediaFilterView
//------------------------------------------------------------------------

PMediaFilterView::PMediaFilterView (const URect& rect, PPool* pool, CmObject* receiver)
: URowColumn (rect, 0), pool (pool), receiver (receiver)
{
	setMargins (0, 0, 0, mediaFilterMargin (UScheme::getCurrent ()));
	FPresetList* list = FPresetPool::instance ().findOrCreateList (kMediaFilterPresets, false);
	presets = adoptPtr (new UPresetListValue (this, list, this));
}

PMediaFilterView::~PMediaFilterView ()
{
	// A rebuild still waiting in the messenger would otherwise reach a destroyed view. The cast
	// gives the same pointer that rebuildLater posts with, so the message is found.
	FMessenger::instance ()->removeMessages (static_cast<CmObject*> (this));
	removeAllRows ();
	retired.clear ();
}

// Used from menu selections, where rebuilding at once would release the very control whose menu is
// being handled.
void PMediaFilterView::rebuildLater ()
{
	FMessenger::instance ()->post (static_cast<CmObject*> (this), new FMessage ("Rebuild Rows"), true);
}

PMediaFilterItem* PMediaFilterView::getRow (int32 index) const
{
	return index >= 0 && index < countRows () ? rows[size_t (index)].get () : nullptr;
}

// Clears the targets before dropping the rows, because the existing child views may keep the menu
// values alive. The views themselves stay, so a caller that goes on using the view must rebuild.
void PMediaFilterView::removeAllRows ()
{
	for (auto& row : rows)
		row->getMenuValue ()->setTarget (nullptr, 0, false);
	rows.clear ();
}

UView* PMediaFilterView::makeRowView (PMediaFilterItem& row, const URect& rect)
{
	URect area (rect);
	const int32 line = rect.getHeight ();
	UView* controls = row.getFilter () ? row.getFilter ()->createView (URect (0, 0, 164, line)) : nullptr;
	int32 menuTop = 0;
	// A size filter's controls are twice as high, so the row grows and the menu is centred: with a
	// line of 16 the row is 32 high, menuTop is (32 - 16) / 2 = 8 and the menu spans 8 to 24.
	if (controls && controls->getFrame ().getHeight () > line)
	{
		area.bottom = area.top + controls->getFrame ().getHeight ();
		menuTop = (area.getHeight () - line) / 2;
	}
	auto* view = new UView (area);
	if (controls)
		view->addView (controls);
	view->addView (new UOptionMenu (URect (166, menuTop, area.getWidth (), menuTop + line), 0x1100202,
	                                row.getMenuValue (), nullptr));
	return view;
}

void PMediaFilterView::rebuild ()
{
	rebuilding = true;
	while (countChildren () > 0)
	{
		UView* child = getChildAt (0);
		removeView (child);
		// Removing a child leaves its reference with the caller, so it is released here.
		child->release ();
	}
	const int32 width = getClientRect ().getWidth ();
	const int32 line = mediaFilterLine (getScheme ());
	for (auto& row : rows)
		addView (makeRowView (*row, URect (0, 0, width, line)));
	rebuilding = false;
	// Retired rows may go only now, after the old controls that used their menu values have been
	// removed.
	retired.clear ();
	layout ();
}

PMediaFilterItem* PMediaFilterView::addRow (int32 kind, PMediaFilterItem* after)
{
	PMediaFilterItem* row = insertRow (kind, after);
	rebuild ();
	return row;
}

// Changes the row list only; the caller must rebuild now or later. The new row goes directly below
// the given one, or to the end when that is null or not in the list. The returned pointer is
// borrowed from the list.
PMediaFilterItem* PMediaFilterView::insertRow (int32 kind, PMediaFilterItem* after)
{
	auto row = adoptPtr (new PMediaFilterItem (pool, receiver, kind));
	row->getMenuValue ()->setTarget (this, kKindMenuTag, false);
	auto at = std::find_if (rows.begin (), rows.end (), [&] (const IPtr<PMediaFilterItem>& r) { return r.get () == after; });
	if (after && at != rows.end ())
		rows.insert (at + 1, row);
	else
		rows.push_back (row);
	return row.get ();
}

// A chosen entry may sit in a nested menu such as "Add filter", so the search climbs to the
// topmost menu and compares that with each row's menu. Returns null for a null item or a menu that
// belongs to no row.
PMediaFilterItem* PMediaFilterView::findRowOfMenu (UMenuItem* item) const
{
	UMenu* menu = item ? item->getSubMenu () : nullptr;
	if (!menu && item)
		menu = item->getParentMenu ();
	while (menu && menu->getParentMenu ())
		menu = menu->getParentMenu ();
	for (const auto& row : rows)
		if (menu && row->getMenuValue ()->getMenu () == menu)
			return row.get ();
	return nullptr;
}

// Hands over the rows' own filters, not copies, which is why setRowsSearching has to lock them
// while a search reads them.
void PMediaFilterView::collectFilters (PMediaFilter& filter) const
{
	for (const auto& row : rows)
		if (row->getFilter ())
			filter.add (row->getFilter ());
}

// The flag is the reverse of the filters' one: false locks the kind menus and calls setSearching
// (true), true undoes both. Locking the menus keeps a filter from being replaced during a search.
void PMediaFilterView::setRowsSearching (bool enabled)
{
	for (const auto& row : rows)
	{
		row->getMenuValue ()->setEnabled (enabled);
		if (row->getFilter ())
			row->getFilter ()->setSearching (!enabled);
	}
}

void PMediaFilterView::fillMenu (UMenu& menu, PMediaFilterItem* row)
{
	if (row)
		row->fillKindMenu (menu, kKindFirstTag, true, this);
	mediaFilterSeparator (menu);
	// The last row cannot be removed, so the entry appears from two rows on; handleMessage checks
	// the count again.
	if (countRows () > 1)
		menu.appendItem (getTranslatedLiteral ("Remove filter"), kRemoveTag, this);
	auto* add = new UMenu (getTranslatedLiteral ("Add filter"));
	PMediaFilterItem any (pool, receiver, -1);
	any.fillKindMenu (*add, kAddFirstTag, false, this);
	menu.appendItem (add);
	mediaFilterSeparator (menu);
	auto* presetMenu = new UMenu (getTranslatedLiteral ("Presets"));
	presetMenu->appendItem (getTranslatedLiteral ("Save Preset"), kSavePresetTag, this);
	if (presets->countPresets () > 0)
	{
		presetMenu->appendItem (getTranslatedLiteral ("Remove Preset"), kRemovePresetTag, this);
		mediaFilterSeparator (*presetMenu);
		// The presets, as the preset list value makes them (it is their target).
		if (UMenu* built = presets->buildPresetMenu ())
		{
			// Entries are copied into the submenu with the preset list value as their target, so
			// choosing one goes there and not to this view. The second limit leaves out whatever
			// the built menu holds beyond the presets.
			for (int32 i = 0; i < built->countItems () && i < presets->countPresets (); i++)
				if (UMenuItem* entry = built->getItem (i))
					if (UCommandMenuItem* copy = presetMenu->appendItem (entry->getTitle ().text16 (), entry->getTag (), presets.get ()))
						copy->setChecked (entry->isChecked ());
			built->release ();
		}
	}
	menu.appendItem (presetMenu);
}

int32 PMediaFilterView::handleMessage (FMessage* message)
{
	const std::string_view id (message ? message->getId () : "");
	if (id == "FillMenu")
	{
		auto* menu = FCast<UMenu> (message->getCmObject ("Menu", "UMenu"));
		if (!menu)
			return 0;
		PMediaFilterItem* row = nullptr;
		for (const auto& r : rows)
			if (r->getMenuValue ()->getMenu () == menu)
				row = r.get ();
		fillMenu (*menu, row);
		return 1;
	}
	if (id == "MenuCanSelect")
		return 100;
	if (id == "Rebuild Rows")
	{
		rebuild ();
		return 1;
	}
	if (id != "MenuSelect")
		return URowColumn::handleMessage (message);
	int64 tag = 0;
	message->getInt ("Tag", tag);
	auto* item = FCast<UMenuItem> (message->getCmObject ("MenuItem", "UMenuItem"));
	PMediaFilterItem* row = findRowOfMenu (item);
	if (tag >= kAddFirstTag && tag <= 600)
	{
		// The new row lands below the row whose menu was used; without such a row it is appended.
		insertRow (int32 (tag - kAddFirstTag), row);
		rebuildLater ();
		return 1;
	}
	if (tag == kRemoveTag)
	{
		if (row && countRows () > 1)
		{
			row->getMenuValue ()->setTarget (nullptr, 0, false);
			auto at = std::find_if (rows.begin (), rows.end (), [&] (const IPtr<PMediaFilterItem>& r) { return r.get () == row; });
			// The list of retired rows takes its reference before the erase, so the row and its
			// menu value survive until rebuild has removed the controls.
			retired.push_back (*at);
			rows.erase (at);
			rebuildLater ();
		}
		return 1;
	}
	if (tag >= kKindFirstTag && tag <= 1102)
	{
		if (!row)
			return 0;
		// Choosing the checked kind again changes nothing and saves a rebuild.
		if (tag - kKindFirstTag != row->getKind ())
		{
			row->setKind (int32 (tag - kKindFirstTag));
			rebuildLater ();
		}
		return 1;
	}
	if (tag == kSavePresetTag)
		presets->storePreset ();
	else if (tag == kRemovePresetTag)
		presets->removePreset ();
	return 0;
}

// Writes one "Filters" entry per row in display order, with the class name beside the operands so
// that restorePreset can tell which filter to create.
FAttributes* PMediaFilterView::createPresetAttributes (CmObject*)
{
	auto* set = new FAttributes;
	for (const auto& row : rows)
		if (PAudioAttributeFilter* filter = row->getFilter ())
		{
			auto* sub = new FAttributes;
			sub->setText8 ("Class", filter->getClassName ());
			filter->storeAttributes (*sub);
			set->addSubAttributes ("Filters", sub);
		}
	return set;
}

// Replaces the rows with those of a preset. Data of another type is refused before anything is
// removed, so the present rows stay. Entries with an unknown class name are skipped.
bool PMediaFilterView::restorePreset (CmObject*, CmObject* data)
{
	auto* set = FCast<FAttributes> (data);
	if (!set)
		return false;
	removeAllRows ();
	// Rewinds the list, so that the same set can be read from its start each time it is applied.
	set->resetList ("Filters");
	while (FAttributes* sub = set->nextSubAttributes ("Filters"))
	{
		// A missing class name becomes an empty text, since a string_view must not be built from
		// null.
		const std::string_view className (sub->getValueText8 ("Class") ? sub->getValueText8 ("Class") : "");
		for (int32 kind = 0; kind < 6; kind++)
		{
			// Finds the kind by creating a filter of each and comparing class names; those that do
			// not match are released at the end of their pass.
			IPtr<PAudioAttributeFilter> filter = adoptPtr (PAudioAttributeFilter::create (kind));
			if (!filter || className != filter->getClassName ())
				continue;
			filter->loadAttributes (*sub);
			auto row = adoptPtr (new PMediaFilterItem (pool, receiver, filter.get ()));
			row->getMenuValue ()->setTarget (this, kKindMenuTag, false);
			rows.push_back (row);
			break;
		}
		sub->release ();
	}
	if (rows.empty ())
	{
		// A preset without usable filters still leaves one row, a Name filter with its saved
		// defaults. addRow rebuilds the views itself, hence the early return.
		addRow (0, nullptr);
		return true;
	}
	rebuild ();
	return true;
}
