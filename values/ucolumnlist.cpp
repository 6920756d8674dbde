/*
 * Keeps an ordered set of table columns and answers questions about their geometry, visibility and
 * sorting. Three ways of addressing a column must not be mixed: its position in the vector, which
 * is the display order and counts hidden columns; its visible index, which skips them; and its
 * number, an identity that survives moves and that sorting, visible sets and saved layouts refer
 * to. The list holds one reference to each column and gives it up in releaseColumns or on removal.
 * Several changes first set marker bits in flags and then notify, and onChangeDone clears the
 * markers. The user's layout passes through the defaults pool, the full state through the archive
 * and attribute forms.
 */
#include "values/ucolumnlist.h"

#include "components/fdefaults.h"
#include "core/bitset.h"
#include "core/iptr.h"
#include "objects/archivestring.h"
#include "objects/cmlinkedlist.h"
#include "storage/farchive.h"
#include "storage/fstream.h"
#include "components/applicationservices.h"
#include "values/valueservices.h"

#include <algorithm>
#include <climits>

DEFINE_FCLASS (UColumn, &CmObject::metaClass, 2);
DEFINE_FCLASS (UColumnList, &CmObject::metaClass, 1);

//--- UColumn ---------------------------------------------------------------------

UColumn::UColumn () = default;

// A minWidth of -1 means the column may not become narrower than its initial width: width 120 with
// -1 gives a minimum of 120. Null texts become empty strings.
UColumn::UColumn (int32 width, const char16* title, int32 minWidth, bool translate, const char16* tooltip)
: width (width), minWidth (minWidth == -1 ? width : minWidth), title (title ? title : u""),
  tooltip (tooltip ? tooltip : u""), flags (translate ? (kMovable | kVisible) : (kMovable | kVisible | kUntranslated))
{
	updateDisplayTitle ();
}

UColumn::UColumn (const UColumn& other)
: CmObject (other), attributes (other.attributes), width (other.width), minWidth (other.minWidth), title (other.title),
  displayTitle (other.displayTitle), tooltip (other.tooltip), number (other.number), flags (other.flags)
{
}

// displayTitle is a cached result, so code that changes title or kUntranslated has to call this
// afterwards. The title is made wide first because text16 is read from it. Empty titles are not
// sent to translation.
void UColumn::updateDisplayTitle ()
{
	title.toWideString ();
	if ((flags & kUntranslated) || title.isEmpty ())
		displayTitle = title;
	else
		displayTitle = translateSourceText (title.text16 ());
}

void UColumn::setTitle (const ConstString& newTitle)
{
	title = newTitle;
	updateDisplayTitle ();
}

// The order of the fields is the stored format and must match load. The chain stops at the first
// failed write. The tooltip is not part of this form; only the attribute form carries it.
bool UColumn::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	bool ok = stream->writeInt32 (width) && stream->writeInt32 (minWidth) && writeStringToArchive (title, archive) &&
	          stream->writeInt32 (number) && stream->writeInt32u (flags);
	ok = ok && attributes.store (archive);
	return ok && archive.checkStatus () == 0;
}

// Version 0 has a single bool in place of the flag word, version 1 has the whole word, and later
// versions add the attributes. A failed read leaves the fields read so far changed.
bool UColumn::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 version = archive.getVersion ();
	bool ok = stream->readInt32 (width) && stream->readInt32 (minWidth) && readStringFromArchive (title, archive) &&
	          stream->readInt32 (number);
	// Only kMovable is taken from the old bool; the other flags keep the values the object had
	// before.
	if (ok && version == 0)
	{
		bool movable = false;
		ok = stream->readBool (movable);
		setFlag (kMovable, movable);
	}
	else if (ok)
		ok = stream->readInt32u (flags);
	if (ok && version > 1)
		ok = attributes.load (archive);
	updateDisplayTitle ();
	return ok && archive.checkStatus () == 0;
}

bool UColumn::storeAttributes (FAttributes& target)
{
	target.setInt ("Width", width);
	target.setInt ("MinWidth", minWidth);
	target.setInt ("Number", number);
	target.setInt ("Flags", flags);
	target.setString ("Name", title);
	target.setString ("Tip", tooltip);
	// An empty set is left out, and loadAttributes then ends with an empty set as well.
	if (attributes.countAttributes () > 0)
		target.storeObject ("attributes", &attributes);
	return true;
}

// A missing width reads as 100 and a missing minimum as 50, while the other missing fields keep
// their present values.
bool UColumn::loadAttributes (FAttributes& source)
{
	if (!source.getInt32 ("Width", width))
		width = 100;
	if (!source.getInt32 ("MinWidth", minWidth))
		minWidth = 50;
	source.getInt32 ("Number", number);
	source.getInt32 ("Flags", flags);
	source.getString ("Name", title);
	source.getString ("Tip", tooltip);
	tooltip.toWideString ();
	// Cleared first, so attributes from before the load cannot remain when the source has none.
	attributes.clear ();
	if (source.getSubAttributes ("attributes"))
		source.loadObject ("attributes", &attributes);
	updateDisplayTitle ();
	return true;
}

//--- UColumnList -----------------------------------------------------------------

UColumnList::UColumnList (uint16 flags) : flags (flags) {}

// A deep copy: the columns are cloned, so later changes to one list do not reach the other.
// widthProvider and settingsName are not taken over here, unlike in copyLayoutFrom.
UColumnList::UColumnList (const UColumnList& other) : CmObject (other), flags (other.flags), sortColumn (other.sortColumn)
{
	columns.reserve (other.columns.size ());
	for (UColumn* c : other.columns)
		columns.push_back (static_cast<UColumn*> (c->clone ()));
}

UColumnList::~UColumnList ()
{
	releaseColumns ();
}

void UColumnList::copyLayoutFrom (const UColumnList& other)
{
	if (&other == this)
		return;
	std::vector<UColumn*> copies;
	copies.reserve (other.columns.size ());
	for (UColumn* c : other.columns)
		copies.push_back (static_cast<UColumn*> (c->clone ()));
	// The clones are complete before the old columns go. releaseColumns leaves the vector empty,
	// so after the swap copies holds nothing that would need a release.
	releaseColumns ();
	columns.swap (copies);
	flags = other.flags;
	sortColumn = other.sortColumn;
	widthProvider = other.widthProvider;
	settingsName = other.settingsName;
	notifyChanged (kChanged);
}

// The vector is emptied before the first release, so code reached while a column is being
// destroyed finds an empty list and no dangling pointers.
void UColumnList::releaseColumns ()
{
	std::vector<UColumn*> old;
	old.swap (columns);
	for (UColumn* c : old)
		c->release ();
}

// A column gets an ability only when the list has it and the options do not rule it out. Without
// kSorting on the list, for example, no new column is sortable, whatever its options. The caller
// receives the reference and must put the column into the list.
UColumn* UColumnList::makeColumn (int32 width, const char16* title, int32 minWidth, int32 options)
{
	bool translate = (options & kOptionUntranslated) == 0 && hasFlag (kTranslate);
	auto* column = new UColumn (width, title, minWidth, translate, nullptr);
	column->setFlag (UColumn::kMovable, (options & kOptionNotMovable) == 0 && hasFlag (kMovable));
	column->setFlag (UColumn::kSortable, (options & kOptionNotSortable) == 0 && hasFlag (kSorting));
	column->setFlag (UColumn::kHideable, (options & kOptionNotHideable) == 0 && hasFlag (kHideable));
	return column;
}

UColumn* UColumnList::addColumn (int32 width, const char16* title, int32 minWidth, int32 options, const char16* tooltip)
{
	// A negative width asks for the width of the title plus 11: a measured 40 gives 51, and
	// without a measuring service the result is 11. A negative width without a title stays
	// negative and is refused below. The minimum is derived later, so a minWidth of -1 follows the
	// measured width.
	if (width < 0 && title)
	{
		auto measure = valueServices ().textWidth;
		width = (measure ? measure (title, 13) : 0) + 11;
	}
	if (width < 1)
		return nullptr;
	UColumn* column = makeColumn (width, title, minWidth, options);
	if (tooltip)
		column->setTooltip (tooltip);
	column->number = count ();
	if (options & kOptionFixedWidth)
		column->setFlag (UColumn::kFixedWidth, true);
	if (options & kOptionStretch)
	{
		column->setFlag (UColumn::kStretch, true);
		// The list remembers that some column stretches, so this can be asked without a search.
		flags |= kHasStretch;
	}
	columns.push_back (column);
	return column;
}

UColumn* UColumnList::insertColumn (int32 index, int32 width, const char16* title, int32 minWidth, int32 options,
                                    const char16* tooltip)
{
	if (width < 1)
		return nullptr;
	UColumn* column = makeColumn (width, title, minWidth, options);
	if (tooltip)
		column->setTooltip (tooltip);
	// The new number is one above the largest in use, not the position, so existing references by
	// number stay valid. Numbers 0, 2, 1 give the new column 3.
	int32 largest = -1;
	for (UColumn* c : columns)
		largest = std::max (largest, c->number);
	column->number = columns.empty () ? 0 : largest + 1;
	// An index outside the list is clamped: -5 inserts at the front, and 9 in a list of three
	// appends.
	size_t at = index < 0 ? 0 : std::min (size_t (index), columns.size ());
	columns.insert (columns.begin () + ptrdiff_t (at), column);
	return column;
}

// Takes a visible index, so hidden columns are skipped in the count. Numbers above the removed one
// move down to close the gap: removing number 1 from 0, 1, 2, 3 leaves 0, 1, 2.
bool UColumnList::removeColumnAt (int32 visibleIndex)
{
	if (visibleIndex < 0 || visibleIndex >= count ())
		return false;
	UColumn* column = getVisibleColumn (visibleIndex);
	if (!column)
		return false;
	int32 n = column->number;
	bool wasSort = sortColumn == n;
	for (UColumn* c : columns)
		if (c->number > n)
			c->number--;
	// The sort column is a number too and has to follow the renumbering, or it would point to the
	// next column.
	if (sortColumn > n)
	{
		sortColumn--;
		markAndNotify (kSortColumnChanged);
	}
	columns.erase (std::find (columns.begin (), columns.end (), column));
	column->release ();
	// Runs after the erase, so the removed column cannot be chosen again.
	if (wasSort)
		updateSortColumn (true);
	return true;
}

// Removes by pointer. The remaining columns keep their numbers and sortColumn is not touched,
// unlike in removeColumnAt.
bool UColumnList::removeColumn (UColumn* column)
{
	auto it = std::find (columns.begin (), columns.end (), column);
	if (it == columns.end ())
		return false;
	columns.erase (it);
	column->release ();
	return true;
}

void UColumnList::removeAll ()
{
	releaseColumns ();
}

UColumn* UColumnList::columnAt (int32 position) const
{
	return position >= 0 && position < count () ? columns[size_t (position)] : nullptr;
}

int32 UColumnList::positionOf (const UColumn* column) const
{
	auto it = std::find (columns.begin (), columns.end (), column);
	return it == columns.end () ? -1 : int32 (it - columns.begin ());
}

// Stored lists can bring duplicate numbers; the first in display order wins.
UColumn* UColumnList::findColumn (int32 number) const
{
	for (UColumn* c : columns)
		if (c->number == number)
			return c;
	return nullptr;
}

// Compares the source title, not the translated one, so the result does not depend on the
// language.
UColumn* UColumnList::findColumnByTitle (const ConstString& text) const
{
	for (UColumn* c : columns)
		if (c->title.compare (text) == 0)
			return c;
	return nullptr;
}

UColumn* UColumnList::getVisibleColumn (int32 n) const
{
	if (n < 0)
		return nullptr;
	// The count goes down only for visible columns, because && skips the decrement for hidden
	// ones. With visible, hidden, visible and n = 1 the third column is returned.
	for (UColumn* c : columns)
		if (c->isVisible () && n-- == 0)
			return c;
	return nullptr;
}

int32 UColumnList::getVisibleColumnNumber (int32 n) const
{
	UColumn* c = getVisibleColumn (n);
	return c ? c->number : -1;
}

int32 UColumnList::getVisibleIndex (int32 number) const
{
	int32 index = 0;
	for (UColumn* c : columns)
	{
		if (!c->isVisible ())
			continue;
		if (c->number == number)
			return index;
		index++;
	}
	return -1;
}

int32 UColumnList::countVisible () const
{
	int32 n = 0;
	for (UColumn* c : columns)
		n += c->isVisible () ? 1 : 0;
	return n;
}

namespace
{
// Sums of stored widths: 64 bits inside, saturated to 32 bits out, so a
// stored list of huge widths cannot overflow.
int32 columnSaturate (int64 v)
{
	return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int32 (v));
}
} // namespace

int32 UColumnList::getVisibleWidth () const
{
	int64 w = 0;
	for (UColumn* c : columns)
		if (c->isVisible ())
			w += c->width;
	return columnSaturate (w);
}

// Position counts hidden columns, but those to the left take no room. With widths 50, 30 (hidden)
// and 70, position 2 spans 50 to 120. A hidden column still gets an extent, from its own width.
bool UColumnList::getColumnExtentAt (int32 position, int32& left, int32& right) const
{
	if (position < 0 || position >= count ())
		return false;
	int64 x = 0;
	for (int32 i = 0; i < position; i++)
		if (columns[size_t (i)]->isVisible ())
			x += columns[size_t (i)]->width;
	left = columnSaturate (x);
	right = columnSaturate (x + columns[size_t (position)]->width);
	return true;
}

bool UColumnList::getColumnExtent (int32 number, int32& left, int32& right) const
{
	UColumn* c = findColumn (number);
	return c && getColumnExtentAt (positionOf (c), left, right);
}

// The right edge belongs to the next column. With widths 50 and 70, x = 49 gives 0, x = 50 gives 1
// and x = 120 gives -1.
int32 UColumnList::visibleIndexAt (int32 x) const
{
	int64 right = 0;
	int32 index = 0;
	for (UColumn* c : columns)
	{
		if (!c->isVisible ())
			continue;
		right += c->width;
		if (right > x)
			return index;
		index++;
	}
	return -1;
}

int32 UColumnList::columnNumberAt (int32 x) const
{
	int32 index = visibleIndexAt (x);
	return index < 0 ? -1 : getVisibleColumnNumber (index);
}

// The marker must be set before the notification, so that receivers can read from flags what has
// changed.
void UColumnList::markAndNotify (uint16 marker)
{
	flags |= marker;
	notifyChanged (kChanged);
}

// False means either an unknown number or nothing to change; a request to hide a column that is
// not hideable is turned into showing it.
bool UColumnList::showColumn (int32 number, bool show)
{
	UColumn* c = findColumn (number);
	if (!c)
		return false;
	if (!c->isHideable ())
		show = true;
	if (c->isVisible () == show)
		return false;
	c->setFlag (UColumn::kVisible, show);
	// The new sort column is chosen without a notification of its own; the one below covers both
	// changes.
	if (!show && sortColumn == number)
		updateSortColumn (false);
	markAndNotify (kVisibilityChanged);
	return true;
}

// A width below the column's minimum is raised to it, so asking for 20 with a minimum of 50 sets
// 50. An unchanged width still returns true but posts no change.
bool UColumnList::setColumnWidth (int32 number, int32 width)
{
	UColumn* c = findColumn (number);
	if (!c)
		return false;
	width = std::max (width, c->minWidth);
	if (width == c->width)
		return true;
	c->width = width;
	flags |= kWidthChanged;
	postChange (kChanged);
	return true;
}

bool UColumnList::setMinWidth (int32 number, int32 minWidth)
{
	UColumn* c = findColumn (number);
	if (!c)
		return false;
	c->minWidth = minWidth;
	// Raising the minimum widens a column that is now too narrow; lowering it leaves the width
	// alone.
	if (c->width < minWidth)
	{
		c->width = minWidth;
		notifyChanged (kChanged);
	}
	return true;
}

bool UColumnList::moveColumn (int32 from, int32 to)
{
	UColumn* c = columnAt (from);
	if (!c || from == to || !c->isMovable () || count () < 2 || to < 0 || to >= count ())
		return false;
	// The columns between the two positions all shift by one place, so a single fixed column in
	// the range blocks the move.
	for (int32 i = std::min (from, to); i <= std::max (from, to); i++)
		if (!columns[size_t (i)]->isMovable ())
			return false;
	columns.erase (columns.begin () + from);
	// to is the position in the finished order and needs no correction after the erase: moving 0
	// to 2 in A, B, C gives B, C, A. Numbers do not change, so the sort column stays valid.
	columns.insert (columns.begin () + to, c);
	notifyChanged (kChanged);
	return true;
}

bool UColumnList::getVisibleSet (BitSet& set) const
{
	if (columns.empty ())
		return false;
	set.setSize (uint32 (columns.size ()));
	set.clearAll ();
	// Numbers come from stored lists too: a bit far beyond the columns
	// would make the set allocate without bound, so such numbers are left
	// out (the set grows at most to kMaxVisibleSetBits).
	for (UColumn* c : columns)
		if (c->isVisible () && c->number >= 0 && c->number < std::max (count (), kMaxVisibleSetBits))
			set.set (uint32 (c->number));
	return true;
}

// Bits stand for column numbers, not positions. Columns that are not hideable stay visible
// whatever the set says, and a hideable column with a negative number is hidden.
bool UColumnList::applyVisibleSet (const BitSet& set)
{
	bool changed = false;
	bool resort = false;
	for (UColumn* c : columns)
	{
		bool visible = !c->isHideable () || (c->number >= 0 && set.test (uint32 (c->number)));
		if (visible == c->isVisible ())
			continue;
		c->setFlag (UColumn::kVisible, visible);
		changed = true;
		if (!visible && c->number == sortColumn)
			resort = true;
	}
	// Waits until the loop is done, because the choice needs the final visibility. If columns 0
	// and 1 are both hidden while 0 sorts, choosing inside the loop would pick 1, which is hidden
	// next.
	if (resort)
		updateSortColumn (false);
	if (changed)
		markAndNotify (kVisibilityChanged);
	return true;
}

// Picks the first visible sortable column in display order, or -1 when there is none. The sort
// direction is kept.
void UColumnList::updateSortColumn (bool notify)
{
	int32 found = -1;
	for (UColumn* c : columns)
		if (c->isVisible () && c->isSortable ())
		{
			found = c->number;
			break;
		}
	if (found == sortColumn)
		return;
	sortColumn = found;
	flags |= kSortColumnChanged;
	if (notify)
		notifyChanged (kChanged);
}

// A click on the current sort column reverses the direction; a click on another one makes it the
// sort column and starts ascending.
void UColumnList::clickSortColumn (int32 number)
{
	if (sortColumn == number)
	{
		flags ^= kDescending;
		flags |= kSortDirectionChanged;
	}
	else
	{
		sortColumn = number;
		flags &= ~kDescending;
	}
	markAndNotify (kSortColumnChanged);
}

// The markers last for one round of notification; left set, they would report old changes along
// with the next one.
void UColumnList::onChangeDone (int32 message)
{
	flags &= ~kChangeMarkers;
	CmObject::onChangeDone (message);
}

//--- User layout ---------------------------------------------------------------------

void UColumnList::setSettingsName (const char8* name)
{
	settingsName = name ? name : "";
	settingsName.toMultiByte ();
	// The saved layout is applied at once and only to columns already present, so columns have to
	// be added before the name is set.
	loadSettings ();
}

void UColumnList::saveSettings ()
{
	if (settingsName.isEmpty ())
		return;
	// The order of the entries is the display order, hidden columns included; loadSettings
	// rebuilds the positions from it.
	auto* set = new FAttributes;
	for (UColumn* c : columns)
	{
		auto* entry = new FAttributes;
		entry->setInt ("width", c->width);
		entry->setInt ("number", c->number);
		entry->setInt ("visible", c->isVisible () ? 1 : 0);
		set->addSubAttributes ("columns", entry);
	}
	FDefaultPool::instance ().setObject (settingsName.text8 (), kSettingsKey, set, 0);
}

void UColumnList::loadSettings ()
{
	if (settingsName.isEmpty ())
		return;
	CmObject* stored = FDefaultPool::instance ().getObject (settingsName.text8 (), kSettingsKey, "FAttributes", 0);
	auto* set = FCast<FAttributes> (stored);
	if (!set)
		return;
	// The columns are taken out and put back in the saved order, matched by number. Columns
	// without an entry follow at the end in their old order: 0, 1, 2, 3 with saved 2, 0, 1 becomes
	// 2, 0, 1, 3.
	std::vector<UColumn*> held;
	held.swap (columns);
	int32 n = set->countList ("columns");
	set->resetList ("columns");
	for (int32 i = 0; i < n; i++)
	{
		// The adopting pointer releases the entry on each way out of the loop body, including the
		// continue statements.
		auto entry = IPtr<FAttributes>::adopt (set->nextSubAttributes ("columns"));
		int32 number = 0;
		if (!entry || !entry->getInt32 ("number", number))
			continue;
		auto it = std::find_if (held.begin (), held.end (), [&] (UColumn* c) { return c && c->number == number; });
		if (it == held.end ())
			continue;
		// The slot is emptied so that a second entry with the same number finds nothing; otherwise
		// the column would be listed twice and released twice.
		UColumn* c = *it;
		*it = nullptr;
		entry->getInt32 ("width", c->width);
		int32 visible = 0;
		if (entry->getInt32 ("visible", visible))
			c->setFlag (UColumn::kVisible, visible != 0);
		columns.push_back (c);
	}
	set->resetList ("columns");
	for (UColumn* c : held)
		if (c)
			columns.push_back (c);
}

//--- Stored forms ------------------------------------------------------------------

bool UColumnList::store (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	// The container form: an owning linked list that borrows our columns
	// for the time of the write.
	CmLinkedList list;
	for (UColumn* c : columns)
		list.append (c);
	list.ownership = CmContainer::kOwns;
	bool ok = list.store (archive);
	// Ownership is turned back before the list is emptied, because removeAll would otherwise
	// release columns this object still holds.
	list.ownership = CmContainer::kBorrows;
	list.removeAll ();
	ok = ok && stream->writeInt16u (flags) && stream->writeInt16 (int16 (sortColumn));
	return ok && archive.checkStatus () == 0;
}

bool UColumnList::load (FArchive& archive)
{
	FStream* stream = archive.getStream ();
	if (!stream)
		return false;
	int32 version = archive.getVersion ();
	releaseColumns ();
	CmLinkedList list;
	bool ok = list.load (archive);
	// Only columns are taken; anything else a stored list holds goes.
	list.ownership = CmContainer::kBorrows;
	// Each column's reference passes from the temporary list to this one. The loop also runs after
	// a failed read, so elements that did arrive are kept or released and do not leak.
	for (int32 i = 0, n = list.size (); i < n; i++)
	{
		CmObject* element = list.at (i);
		if (auto* column = FCast<UColumn> (element))
			columns.push_back (column);
		else if (element)
			element->release ();
	}
	list.removeAll ();
	if (ok)
	{
		// The oldest form has a 32-bit flag word, of which the low 16 bits count, and no sort
		// column, so sortColumn keeps its value.
		if (version == 0)
		{
			int32 word = 0;
			ok = stream->readInt32 (word);
			flags = uint16 (word & 0xFFFF);
		}
		else
		{
			uint16 stored = 0;
			int16 sort = 0;
			ok = stream->readInt16u (stored) && stream->readInt16 (sort);
			// Both values are taken over together or not at all.
			if (ok)
			{
				flags = stored;
				sortColumn = sort;
			}
		}
	}
	flags |= kTranslate;
	return ok && archive.checkStatus () == 0;
}

bool UColumnList::storeAttributes (FAttributes& target)
{
	for (UColumn* c : columns)
		target.appendObject ("Columns", c, false);
	target.setInt ("Flags", flags);
	target.setInt ("SortingCol", sortColumn);
	return true;
}

bool UColumnList::loadAttributes (FAttributes& source)
{
	releaseColumns ();
	int32 n = source.countList ("Columns");
	source.resetList ("Columns");
	// nextObject hands over a reference: a column keeps it as the list's own, and an object of
	// another class is released.
	for (int32 i = 0; i < n; i++)
		if (CmObject* object = source.nextObject ("Columns", "UColumn"))
		{
			if (auto* column = FCast<UColumn> (object))
				columns.push_back (column);
			else
				object->release ();
		}
	source.resetList ("Columns");
	int64 stored = 0;
	// Read as 64 bits and cut to the low 16, so a stored 0x10003 becomes 3. Without the entry the
	// present flags stay, and likewise the sort column below.
	if (source.getInt64 ("Flags", stored))
		flags = uint16 (stored & 0xFFFF);
	source.getInt32 ("SortingCol", sortColumn);
	return true;
}
