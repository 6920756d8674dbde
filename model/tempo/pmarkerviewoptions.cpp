/*
 * Builds, edits, checks and stores the three column lists behind the marker views. A column is
 * addressed by its number, so the fixed table, the attribute catalogue and the lists have to agree
 * on one order: seven fixed columns, then attribute i at number 7 + i in the list and the details.
 * After a load, syncWithSettings compares the columns with the catalogue, rebuilds the defaults on
 * a mismatch and then runs the width upgrade. Edits to attributes change both lists together and
 * notify them, while the inspector list keeps to the fixed columns.
 */
#include "model/tempo/pmarkerviewoptions.h"

#include "components/fdefaults.h"
#include "model/tempo/pmarkerattributes.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fattributes.h"
#include "values/ucolumnlist.h"
#include "values/uvalue.h"

#include <vector>

DEFINE_FCLASS (PMarkerViewOptions, &CmObject::metaClass, 0);

namespace
{

constexpr int32 kNotMovable = UColumnList::kOptionNotMovable;
constexpr int32 kUntranslated = UColumnList::kOptionUntranslated;
constexpr int32 kNotSortable = UColumnList::kOptionNotSortable;

// One row of the default columns: width, minimum width and style per list
// (a width of 0: no column), and whether it starts hidden.
struct DefaultColumn
{
	const char16* title;
	int32 listWidth, listStyle;
	bool listHidden;
	int32 detailsWidth, detailsStyle;
	bool detailsHidden;
	int32 inspectorWidth, inspectorStyle;
	bool inspectorHidden;
};

// The list's time columns hold the longest time a marker can have: a
// three-digit day count with time code and subframes ("364 23:59:59:29.79")
// and the cell's right margin, in the list's font; 100 cut the day count.
constexpr int32 kTimeWidth = PMarkerViewOptions::kTimeWidth;
constexpr const char8* kRevisionKey = "ColumnsRevision";

// A row's position here becomes its column number, so the order must match the Columns enum and
// the row count must equal kFirstAttributeColumn. Inserting a row would shift every attribute
// column.
constexpr DefaultColumn kDefaultColumns[] = {
    {u">", 20, kNotMovable | kNotSortable, false, 20, kNotMovable, true, 20, kNotSortable, false},
    {u"ID", 30, 0, false, 30, 0, false, 30, 0, false},
    {u"Position", kTimeWidth, 0, false, kTimeWidth, 0, true, 108, 0, false},
    {u"End", kTimeWidth, 0, false, kTimeWidth, 0, true, 90, 0, true},
    {u"Length", kTimeWidth, 0, false, kTimeWidth, 0, true, 60, 0, true},
    {u"Row Count", 35, kNotSortable, true, 35, 0, true, 35, 0, true},
    {u"Description", 200, 0, false, 450, 0, false, 152, 0, false},
};

int32 attributeColumnWidth (int32 type)
{
	return type == kMarkerAttributeYesNo ? 20 : type == kMarkerAttributeNumber ? 50 : 90;
}

UColumn* columnOf (UColumnList* list, int32 number)
{
	return list ? list->findColumn (number) : nullptr;
}

// `reserved` is the count of leading columns that `number` leaves out. With 9 columns and 7
// reserved, attribute indexes 0 and 1 pass and 2 fails, since 9 - 1 - 7 is 1. With 0 reserved,
// `number` is a plain column number.
bool inRange (UColumnList* list, int32 number, int32 reserved)
{
	return list && number >= 0 && number <= list->count () - 1 - reserved;
}

bool visibleIn (UColumnList* list, int32 number, int32 reserved)
{
	UColumn* column = inRange (list, number, reserved) ? columnOf (list, number) : nullptr;
	return column && column->isVisible ();
}

void showIn (UColumnList* list, int32 number, int32 reserved, bool visible)
{
	if (inRange (list, number, reserved))
		list->showColumn (number, visible);
}

void tell (UColumnList* list)
{
	if (list)
		list->notifyChanged (CmObject::kChanged);
}

// A null definition matches nothing, so callers can pass the result of a failed cast directly. The
// same name with another type counts as a different attribute.
bool sameNameAndType (PMarkerAttributeDef* a, const String& name, int32 type)
{
	return a && a->getType () == type && a->getName () == name;
}

} // namespace

void removeColumnByNumber (UColumnList& list, int32 number)
{
	if (!list.findColumn (number))
		return;
	// Removal goes by visible position, and a hidden column has none to look up. It is therefore
	// shown first, and its index is read only afterwards.
	list.showColumn (number, true);
	const int32 visible = list.getVisibleIndex (number);
	if (visible >= 0)
		list.removeColumnAt (visible);
}

PMarkerViewOptions::PMarkerViewOptions ()
: list (IPtr<UColumnList>::adopt (new UColumnList (kListStyle))),
  details (IPtr<UColumnList>::adopt (new UColumnList (kDetailsStyle))),
  inspector (IPtr<UColumnList>::adopt (new UColumnList (kInspectorStyle))), showId (IPtr<UValue>::adopt (new UValue))
{
	showId->setValue (1);
}

PMarkerViewOptions::PMarkerViewOptions (const PMarkerViewOptions& other) : CmObject (other)
{
	// Each list is duplicated into an object of its own, so later width or visibility changes in
	// the copy do not reach the original.
	auto copyOf = [] (UColumnList* from, uint16 style) {
		return IPtr<UColumnList>::adopt (from ? new UColumnList (*from) : new UColumnList (style));
	};
	list = copyOf (other.list.get (), kListStyle);
	details = copyOf (other.details.get (), kDetailsStyle);
	inspector = copyOf (other.inspector.get (), kInspectorStyle);
	showId = IPtr<UValue>::adopt (new UValue);
	showId->setValue (other.showId ? other.showId->getValue () : 1);
	// The revision travels with the copied widths. A copy of an old setup thus still gets its time
	// columns widened by upgradeWidths.
	revision = other.revision;
}

PMarkerViewOptions::~PMarkerViewOptions () = default;

void PMarkerViewOptions::ensureColumnLists ()
{
	if (!list)
		list = IPtr<UColumnList>::adopt (new UColumnList (kListStyle));
	if (!details)
		details = IPtr<UColumnList>::adopt (new UColumnList (kDetailsStyle));
	if (!inspector)
		inspector = IPtr<UColumnList>::adopt (new UColumnList (kInspectorStyle));
}

// Expects empty lists, because one number taken from the list is used for all three. Starting from
// zero, the third row gets number 2, which is kPositionColumn, the column the list and the
// inspector are then sorted by.
void PMarkerViewOptions::buildDefaultColumns (PMarkerAttributeSettings& settings)
{
	ensureColumnLists ();
	for (const DefaultColumn& c : kDefaultColumns)
	{
		// Read before the column is added, so it is the number the new column receives.
		const int32 number = list->count ();
		// The arrow column keeps its width.
		const int32 minWidth = number == kArrowColumn ? 20 : 10;
		list->addColumn (c.listWidth, c.title, minWidth, c.listStyle);
		details->addColumn (c.detailsWidth, c.title, minWidth, c.detailsStyle);
		inspector->addColumn (c.inspectorWidth, c.title, minWidth, c.inspectorStyle);
		if (c.listHidden)
			list->showColumn (number, false);
		if (c.detailsHidden)
			details->showColumn (number, false);
		if (c.inspectorHidden)
			inspector->showColumn (number, false);
	}
	// Catalogue order gives attribute i the number 7 + i, on which all later lookups by index
	// rely. These columns start hidden, and only user attributes have titles marked as
	// untranslated.
	for (int32 i = 0; i < settings.getCount (); i++)
	{
		PMarkerAttributeDef* def = settings.definitionAt (i);
		addAttributeColumns (def->getName ().text16 (), def->getType (), i >= PMarkerAttributeSettings::kBuiltInCount,
		                     false);
	}
	// The table already uses the current time width, so upgradeWidths has nothing to do after a
	// rebuild.
	revision = kColumnsRevision;
	list->setSortColumn (kPositionColumn);
	inspector->setSortColumn (kPositionColumn);
	list->setFlags (list->getFlags () & ~UColumnList::kChangeMarkers);
	details->setFlags (details->getFlags () & ~UColumnList::kChangeMarkers);
	inspector->setFlags (inspector->getFlags () & ~UColumnList::kChangeMarkers);
}

void PMarkerViewOptions::addAttributeColumns (const char16* name, int32 type, bool userAttribute, bool visible)
{
	ensureColumnLists ();
	const int32 width = attributeColumnWidth (type);
	const int32 style = userAttribute ? kUntranslated : 0;
	for (UColumnList* target : {list.get (), details.get ()})
	{
		// Counted per list and before adding: a list with 10 columns, numbered 0 to 9, gives the
		// new one number 10.
		const int32 number = target->count ();
		target->addColumn (width, name, 20, style);
		target->showColumn (number, visible);
	}
}

void PMarkerViewOptions::addVisibleAttributeColumns (const char16* name, int32 type)
{
	if (type == kMarkerAttributeInvalid)
		return;
	addAttributeColumns (name, type, true, true);
	announceChange ();
}

void PMarkerViewOptions::setAttributeColumnTitle (int32 index, const char16* name)
{
	// Both titles have to follow a renamed attribute. validateColumns compares them with the
	// catalogue's names, and one stale title would make it replace the whole setup with defaults.
	// A null name becomes an empty title.
	for (UColumnList* target : {list.get (), details.get ()})
		if (UColumn* column = columnOf (target, index + kFirstAttributeColumn))
		{
			column->setTitle (ConstString (name ? name : u""));
			tell (target);
		}
}

// Attribute 2 is column 9; once it is gone, column 10 becomes 9. This keeps the 7 + i rule only if
// the catalogue drops the same index.
void PMarkerViewOptions::removeAttributeColumns (int32 index)
{
	for (UColumnList* target : {list.get (), details.get ()})
		if (target)
			removeColumnByNumber (*target, index + kFirstAttributeColumn);
	announceChange ();
}

void PMarkerViewOptions::announceChange ()
{
	tell (list.get ());
	tell (details.get ());
}

// Creates new list objects instead of emptying the old ones, so pointers taken earlier from the
// getters no longer refer to the current lists.
void PMarkerViewOptions::rebuildDefaults (PMarkerAttributeSettings& settings)
{
	list = IPtr<UColumnList>::adopt (new UColumnList (kListStyle));
	details = IPtr<UColumnList>::adopt (new UColumnList (kDetailsStyle));
	inspector = IPtr<UColumnList>::adopt (new UColumnList (kInspectorStyle));
	buildDefaultColumns (settings);
}

void PMarkerViewOptions::validateColumns (PMarkerAttributeSettings& settings)
{
	bool keep = list && details && inspector && (inspector->getFlags () & 0x3) == 0x3;
	// A single missing column or differing title discards the whole setup, including the user's
	// widths and visibility. Types and widths are not compared.
	for (int32 i = 0; keep && i < settings.getCount (); i++)
	{
		PMarkerAttributeDef* def = settings.definitionAt (i);
		UColumn* a = columnOf (list.get (), i + kFirstAttributeColumn);
		UColumn* b = columnOf (details.get (), i + kFirstAttributeColumn);
		keep = a && b && a->getTitle () == def->getName () && b->getTitle () == def->getName ();
	}
	if (!keep)
		rebuildDefaults (settings);
}

void PMarkerViewOptions::syncWithSettings (PMarkerAttributeSettings& settings)
{
	if (!showId)
	{
		showId = IPtr<UValue>::adopt (new UValue);
		showId->setValue (1);
	}
	if (list && details && inspector)
		validateColumns (settings);
	else
		rebuildDefaults (settings);
	// Has to come after the check: a rebuild sets the current revision, so only a setup that was
	// kept can still be upgraded.
	upgradeWidths ();
}

// A width of exactly 100 is taken for the old default, so it becomes 130, while 99 or 140 stays.
// Setting the revision at the end keeps a column later narrowed to 100 from being widened again.
void PMarkerViewOptions::upgradeWidths ()
{
	if (revision >= kColumnsRevision)
		return;
	// The list tells its views of each width it changes.
	for (UColumnList* target : {list.get (), details.get ()})
		for (int32 number : {int32 (kPositionColumn), int32 (kEndColumn), int32 (kLengthColumn)})
			if (UColumn* column = columnOf (target, number); column && column->getWidth () == kOldTimeWidth)
				target->setColumnWidth (number, kTimeWidth);
	revision = kColumnsRevision;
}

// `settings` must still describe the present columns, since its indexes are used to find them.
// Example with user attributes Mood, Key, Take and stored Take, Cue, Mood, F being the first user
// column: Take is planned for F, Cue for F + 1, Mood for F + 2. Key's columns are removed, Cue's
// are appended, and then the planned numbers are assigned.
void PMarkerViewOptions::adaptToStoredUserAttributes (PMarkerAttributeSettings& settings)
{
	FDefaults* group = FDefaultPool::instance ().findGroup (PMarkerAttributeSettings::kSettingsGroup, 0, false);
	auto* stored = group ? FCast<CmLinkedList> (group->getObject (PMarkerAttributeSettings::kUserListKey)) : nullptr;
	if (!stored)
		return;
	ensureColumnLists ();
	constexpr int32 kFirstUserColumn = PMarkerAttributeSettings::kBuiltInCount + kFirstAttributeColumn;
	// The columns to number (the project's own or new ones) and the numbers they get.
	struct Renumber
	{
		UColumn* listColumn;
		UColumn* detailsColumn;
		PMarkerAttributeDef* entry; // an entry without a matching attribute
		int32 number;
	};
	// Filled before anything is removed, while index + 7 still finds the right column. It holds
	// column pointers because the numbers shift during the removals; matched columns are never
	// among those removed.
	std::vector<Renumber> plan;
	const int32 count = stored->size ();
	for (int32 n = 0; n < count; n++)
	{
		auto* entry = FCast<PMarkerAttributeDef> (stored->at (n));
		if (!entry)
			continue;
		int32 match = -1;
		for (int32 i = PMarkerAttributeSettings::kBuiltInCount; i < settings.getCount () && match < 0; i++)
			if (sameNameAndType (settings.definitionAt (i), entry->getName (), entry->getType ()))
				match = i;
		if (match >= 0)
			plan.push_back ({columnOf (list.get (), match + kFirstAttributeColumn),
			                 columnOf (details.get (), match + kFirstAttributeColumn), nullptr, kFirstUserColumn + n});
		else
			plan.push_back ({nullptr, nullptr, entry, kFirstUserColumn + n});
	}
	// Runs from the back because a removal moves higher numbers down. Lower indexes, which are
	// still to be visited, keep their columns.
	for (int32 i = settings.getCount () - 1; i >= PMarkerAttributeSettings::kBuiltInCount; i--)
	{
		PMarkerAttributeDef* def = settings.definitionAt (i);
		bool kept = false;
		for (int32 n = 0; n < count && !kept; n++)
			kept = sameNameAndType (FCast<PMarkerAttributeDef> (stored->at (n)), def->getName (), def->getType ());
		if (!kept)
			removeAttributeColumns (i);
	}
	for (Renumber& step : plan)
		if (step.entry && step.entry->getType () != kMarkerAttributeInvalid)
		{
			addAttributeColumns (step.entry->getName ().text16 (), step.entry->getType (), true, true);
			// The new column was appended, so it is the last one; the final loop then gives it its
			// planned number.
			step.listColumn = list->columnAt (list->count () - 1);
			step.detailsColumn = details->columnAt (details->count () - 1);
			announceChange ();
		}
	// Numbers are given last: a column that moves onto a number another
	// still holds must not be found in its place meanwhile.
	for (Renumber& step : plan)
	{
		if (step.listColumn)
			step.listColumn->setNumber (step.number);
		if (step.detailsColumn)
			step.detailsColumn->setNumber (step.number);
	}
}

bool PMarkerViewOptions::isDetailsColumnVisible (int32 column) const
{
	return visibleIn (details.get (), column, 0);
}

// The index is checked before the offset is added. Otherwise index -1 would become column 6 and
// answer for "Description".
bool PMarkerViewOptions::isDetailsAttributeColumnVisible (int32 index) const
{
	return inRange (details.get (), index, kFirstAttributeColumn) &&
	       visibleIn (details.get (), index + kFirstAttributeColumn, 0);
}

bool PMarkerViewOptions::isListColumnVisible (int32 column) const
{
	return visibleIn (list.get (), column, 0);
}

bool PMarkerViewOptions::isListAttributeColumnVisible (int32 index) const
{
	return inRange (list.get (), index, kFirstAttributeColumn) &&
	       visibleIn (list.get (), index + kFirstAttributeColumn, 0);
}

void PMarkerViewOptions::setDetailsColumnVisible (int32 column, bool visible)
{
	showIn (details.get (), column, 0, visible);
}

void PMarkerViewOptions::setDetailsAttributeColumnVisible (int32 index, bool visible)
{
	// Same check before the offset, so a negative index cannot show or hide a fixed column.
	if (inRange (details.get (), index, kFirstAttributeColumn))
		details->showColumn (index + kFirstAttributeColumn, visible);
}

void PMarkerViewOptions::setListColumnVisible (int32 column, bool visible)
{
	showIn (list.get (), column, 0, visible);
}

void PMarkerViewOptions::setListAttributeColumnVisible (int32 index, bool visible)
{
	if (inRange (list.get (), index, kFirstAttributeColumn))
		list->showColumn (index + kFirstAttributeColumn, visible);
}

// The three lists are written without names, so load must read them in this same order. Absent
// lists are created first, so that there is always an object to write.
bool PMarkerViewOptions::store (FArchive& archive)
{
	ensureColumnLists ();
	return archive.writeObject (list.get ()) && archive.writeObject (details.get ()) &&
	       archive.writeObject (inspector.get ()) && archive.checkStatus () == 0;
}

bool PMarkerViewOptions::load (FArchive& archive)
{
	// Read into temporaries first: if one of the three objects is missing or of another class, the
	// present lists stay as they were.
	IPtr<UColumnList> read[3];
	for (IPtr<UColumnList>& one : read)
	{
		CmObject* object = archive.readObject ("UColumnList");
		one = IPtr<UColumnList>::adopt (FCast<UColumnList> (object));
		// A failed cast leaves the smart pointer empty, so the object that was read has to be
		// released by hand.
		if (object && !one)
			object->release ();
		if (!one)
			return false;
	}
	list = read[0];
	details = read[1];
	inspector = read[2];
	// The binary body (projects of the first catalogue version) is older
	// than the revisions.
	revision = 0;
	return archive.checkStatus () == 0;
}

bool PMarkerViewOptions::storeAttributes (FAttributes& attributes)
{
	attributes.setObject ("Columns", list.get (), false);
	attributes.setObject ("ColumnsDetails", details.get (), false);
	attributes.setObject ("ColumnsInspector", inspector.get (), false);
	attributes.setObject ("ShowIdOnTrackView", showId.get (), false);
	attributes.setInt (kRevisionKey, revision);
	return true;
}

bool PMarkerViewOptions::loadAttributes (FAttributes& attributes)
{
	// The temporary owns the reference from getObject, and share takes another for the member. If
	// the cast fails, the temporary still releases the object and the member becomes null.
	auto take = [&attributes] (const char8* name, const char8* className) {
		return IPtr<CmObject>::adopt (attributes.getObject (name, className));
	};
	list = IPtr<UColumnList>::share (FCast<UColumnList> (take ("Columns", "UColumnList").get ()));
	details = IPtr<UColumnList>::share (FCast<UColumnList> (take ("ColumnsDetails", "UColumnList").get ()));
	inspector = IPtr<UColumnList>::share (FCast<UColumnList> (take ("ColumnsInspector", "UColumnList").get ()));
	showId = IPtr<UValue>::share (FCast<UValue> (take ("ShowIdOnTrackView", "UValue").get ()));
	// A setup stored before the revisions were counted is of revision 0.
	int32 stored = 0;
	revision = attributes.getInt32 (kRevisionKey, stored) ? stored : 0;
	// Succeeds even when entries are absent. Members left null are filled by syncWithSettings,
	// which therefore has to run before the setup is used.
	return true;
}
