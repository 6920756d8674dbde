/*
 * Builds the sorted, filtered view of one marker track and keeps its selection on the same
 * markers. A change of the track's child list reaches updateFrom, which calls rebuild: selected
 * markers are marked, the track is collected again through the type filter and sorted, and the
 * selection is read back from the marks. Entries and selection run in parallel by index, so both
 * must change together. Sorting uses keys read once per marker, while compareMarkers gives the
 * order of a single pair. The accessor finds or makes the list stored on the track itself.
 */
#include "model/tempo/mmarkerlist.h"

#include "model/data/mdatanode.h"
#include "model/data/mlengthfilters.h"
#include "model/root/iproject.h"
#include "model/root/mroot.h"
#include "core/fvariant.h"
#include "model/tempo/mmarkertrack.h"
#include "model/tempo/pmarkerattributes.h"
#include "model/tempo/pmarkerviewoptions.h"
#include "objects/cmcontainer.h"
#include "transport/time/ttime.h"
#include "values/ucolumnlist.h"

#include <algorithm>
#include <cstdio>

// Two FUnknown bases: the record hands out the FObject.
MetaClass FilteredMarkerList::metaClass (
    "FilteredMarkerList", [] () -> FUnknown* { return static_cast<FObject*> (new FilteredMarkerList); }, nullptr,
    &CmObject::metaClass, 0);

namespace
{

// Attribute flags of marks that are never stored in either form nor copied.
constexpr int32 kTransientMark = 3;

// The shared accessor by the class ID of its interface, with a reference for the caller.
MetaClass markerListAccessorById (
    nullptr,
    [] () -> FUnknown* {
	    MarkerListAccessor& accessor = MarkerListAccessor::instance ();
	    accessor.addRef ();
	    return static_cast<IMarkerListAccessor*> (&accessor);
    },
    reinterpret_cast<const char*> (IMarkerListAccessor::iid.toTUID ()), nullptr, 0);

int32 sign (double difference)
{
	return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

int32 byStart (MMarkerEvent* a, MMarkerEvent* b)
{
	return sign (a->getStart () - b->getStart ());
}

// Character codes in order; the shorter prefix first.
int32 compareTexts (const char16* a, const char16* b)
{
	// A null text counts as empty, so an unnamed marker sorts before every named one.
	a = a ? a : u"";
	b = b ? b : u"";
	for (; *a && *a == *b; a++, b++)
		;
	// The loop stops at the first difference or at the end of a. For "ab" and "abc" it compares 0
	// with 'c' and gives -1. The casts keep the comparison unsigned.
	return *a == *b ? 0 : (char16_t)*a < (char16_t)*b ? -1 : 1;
}

// Null when the node is null, has no root link, or hangs under a root event that is not an MRoot.
MRoot* projectRootOf (MDataNode* node)
{
	MRootLink* link = node ? node->getRoot () : nullptr;
	return link ? FCast<MRoot> (link->getRootEvent ()) : nullptr;
}

// A marker's value as text for a text column: numbers formatted, missing empty.
String attributeText (MMarkerEvent* marker, const char8* id, PMarkerAttributeSettings* settings)
{
	String text;
	FVariant value;
	if (getMarkerUserValue (marker, id, value, settings))
	{
		if (value.kind () == FVariant::kString16)
			text.assign (value.string16);
		else if (value.kind () == FVariant::kInteger)
			text.format ("%lld", (long long)value.intValue);
		else if (value.kind () == FVariant::kFloat)
			text.format ("%g", value.floatValue);
	}
	value.clear ();
	text.toWideString ();
	return text;
}

// Only a float value counts; a missing value or one of another kind gives 0 and so sorts among the
// true zeros.
double attributeNumber (MMarkerEvent* marker, const char8* id, PMarkerAttributeSettings* settings)
{
	FVariant value;
	double number = 0;
	if (getMarkerUserValue (marker, id, value, settings) && value.kind () == FVariant::kFloat)
		number = value.floatValue;
	value.clear ();
	return number;
}

// Yes needs an integer other than 0; a missing value or another kind counts as no.
bool attributeYes (MMarkerEvent* marker, const char8* id, PMarkerAttributeSettings* settings)
{
	FVariant value;
	const bool yes = getMarkerUserValue (marker, id, value, settings) && value.kind () == FVariant::kInteger &&
	                 value.intValue != 0;
	value.clear ();
	return yes;
}

// What a sorted rebuild orders by: the sort column's key of every listed
// marker is read once (from the marker, its attribute set and the
// catalogue), and the comparisons then touch only the keys. The order is
// compareMarkers's, column by column.
enum class MarkerSortMode
{
	kStart,  // the start alone
	kId,     // position markers first, then the ID; no tie-break
	kNumber, // end, length or an attribute's number, then the start
	kText,   // the name or an attribute's text, then the start
	kRank    // "Yes" before "No", then the start
};

// One marker's precomputed sort values; a mode reads only the fields it needs and the others keep
// their defaults. The text is borrowed from the marker's name or from a String that must outlive
// the sort.
struct MarkerSortKey
{
	MMarkerEvent* marker = nullptr;
	int32 rank = 0;
	double number = 0;
	const char16* text = nullptr;
	double start = 0;
};

// The mode is a template argument, so the choice of column is settled at compile time and not
// repeated in each comparison. A change of the order here must also be made in compareMarkers or
// compareByAttribute, which order single pairs.
template <MarkerSortMode Mode>
int32 compareMarkerSortKeys (const MarkerSortKey& a, const MarkerSortKey& b)
{
	int32 result = 0;
	if constexpr (Mode == MarkerSortMode::kId)
	{
		// Position markers have rank 0 and cycle markers rank 1, so a position marker with ID 9
		// comes before a cycle marker with ID 2.
		if (a.rank != b.rank)
			return a.rank < b.rank ? -1 : 1;
		return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
	}
	else if constexpr (Mode == MarkerSortMode::kNumber)
		result = sign (a.number - b.number);
	else if constexpr (Mode == MarkerSortMode::kText)
		result = compareTexts (a.text, b.text);
	else if constexpr (Mode == MarkerSortMode::kRank)
		result = a.rank == b.rank ? 0 : a.rank < b.rank ? -1 : 1;
	return result != 0 ? result : sign (a.start - b.start);
}

template <MarkerSortMode Mode>
void sortMarkerKeys (std::vector<MarkerSortKey>& keys, bool descending)
{
	// Descending tests the same comparison for > 0 and does not reverse an ascending result. The
	// start tie-break therefore turns round too: of two equally long markers at 1 and 5, the one
	// at 5 comes first. Both tests are strict, as std::sort requires, so equal keys give false
	// either way.
	if (descending)
		std::sort (keys.begin (), keys.end (), [] (const MarkerSortKey& a, const MarkerSortKey& b) {
			return compareMarkerSortKeys<Mode> (a, b) > 0;
		});
	else
		std::sort (keys.begin (), keys.end (), [] (const MarkerSortKey& a, const MarkerSortKey& b) {
			return compareMarkerSortKeys<Mode> (a, b) < 0;
		});
}

/** Orders the listed markers by the column (as compareMarkers does) with
 * their keys read once. */
void sortMarkersByColumn (std::vector<MMarkerEvent*>& listed, int32 column, bool descending,
                          PMarkerAttributeSettings* settings)
{
	if (listed.size () < 2)
		return;
	// The start alone remains the order for columns without a case of their own, for a missing
	// catalogue and for an attribute index without an ID.
	MarkerSortMode mode = MarkerSortMode::kStart;
	const char8* id = nullptr;
	int32 type = -1;
	switch (column)
	{
	case PMarkerViewOptions::kIdColumn: mode = MarkerSortMode::kId; break;
	case PMarkerViewOptions::kEndColumn:
	case PMarkerViewOptions::kLengthColumn: mode = MarkerSortMode::kNumber; break;
	case PMarkerViewOptions::kDescriptionColumn: mode = MarkerSortMode::kText; break;
	default:
		// Attribute columns begin at 7, so column 9 asks the catalogue for the attribute at index
		// 2.
		if (column >= PMarkerViewOptions::kFirstAttributeColumn && settings)
			id = settings->getIDString (column - PMarkerViewOptions::kFirstAttributeColumn);
		if (id)
		{
			type = settings->getTypeOf (id);
			mode = type == kMarkerAttributeText     ? MarkerSortMode::kText
			       : type == kMarkerAttributeNumber ? MarkerSortMode::kNumber
			       : type == kMarkerAttributeYesNo  ? MarkerSortMode::kRank
			                                        : MarkerSortMode::kStart;
		}
		break;
	}
	std::vector<MarkerSortKey> keys (listed.size ());
	// Texts an attribute gives are kept here while the keys point into them.
	std::vector<String> texts;
	if (id && mode == MarkerSortMode::kText)
	{
		// All texts are made before a key points into one. Taking pointers while the vector still
		// grew could leave them dangling after a reallocation.
		texts.reserve (listed.size ());
		for (MMarkerEvent* marker : listed)
			texts.push_back (attributeText (marker, id, settings));
	}
	for (size_t i = 0; i < listed.size (); i++)
	{
		MMarkerEvent* marker = listed[i];
		MarkerSortKey& key = keys[i];
		key.marker = marker;
		// Read for every mode, since it is the tie-break of all orders but the one by ID, and the
		// end is computed from it.
		key.start = marker->getStart ();
		switch (column)
		{
		case PMarkerViewOptions::kIdColumn:
			key.rank = marker->isZeroLength () ? 0 : 1;
			key.number = marker->getId ();
			break;
		case PMarkerViewOptions::kEndColumn: key.number = key.start + marker->getLength (); break;
		case PMarkerViewOptions::kLengthColumn: key.number = marker->getLength (); break;
		case PMarkerViewOptions::kDescriptionColumn: key.text = marker->getNodeName (); break;
		default:
			if (mode == MarkerSortMode::kText)
				key.text = texts[i].text16 ();
			else if (mode == MarkerSortMode::kNumber)
				key.number = attributeNumber (marker, id, settings);
			else if (mode == MarkerSortMode::kRank)
				key.rank = attributeYes (marker, id, settings) ? 0 : 1;
			// In start mode no further key is read, and the comparison falls through to the start.
			break;
		}
	}
	switch (mode)
	{
	case MarkerSortMode::kStart: sortMarkerKeys<MarkerSortMode::kStart> (keys, descending); break;
	case MarkerSortMode::kId: sortMarkerKeys<MarkerSortMode::kId> (keys, descending); break;
	case MarkerSortMode::kNumber: sortMarkerKeys<MarkerSortMode::kNumber> (keys, descending); break;
	case MarkerSortMode::kText: sortMarkerKeys<MarkerSortMode::kText> (keys, descending); break;
	case MarkerSortMode::kRank: sortMarkerKeys<MarkerSortMode::kRank> (keys, descending); break;
	}
	// The keys were sorted, not the list, so the markers are written back in key order; the number
	// of entries stays the same.
	for (size_t i = 0; i < keys.size (); i++)
		listed[i] = keys[i].marker;
}

} // namespace

// ---- FilteredMarkerList ----

FilteredMarkerList::FilteredMarkerList (MMarkerTrackEvent* source, UColumnList* columns)
: columns (IPtr<UColumnList>::share (columns))
{
	// The columns are already set by the initialiser, so this first collection comes out in the
	// right order.
	attachSource (source);
}

// The filter object is made anew from the kind because a unique_ptr cannot be copied. The marked
// markers and the following flag stay at their defaults, so the copy does not take over the marks
// of the other list.
FilteredMarkerList::FilteredMarkerList (const FilteredMarkerList& other)
: CmObject (other), IMarkerList (), IMarkerComparer (), source (other.source), sourceNode (other.sourceNode),
  columns (other.columns), observer (other.observer),
  entries (other.entries), selection (other.selection), typeFilter (other.typeFilter),
  typeFilterObject (makeTypeFilter (other.typeFilter))
{
}

FilteredMarkerList::~FilteredMarkerList ()
{
	// A copy shares the source node without being its dependent, so only a list that registered
	// itself leaves it.
	if (following && sourceNode)
		sourceNode->removeDependent (this);
}

tresult FilteredMarkerList::queryInterface (const TUID _iid, void** obj)
{
	if (IMarkerList::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMarkerList*> (this);
		return kResultOk;
	}
	return CmObject::queryInterface (_iid, obj);
}

void FilteredMarkerList::attachSource (MMarkerTrackEvent* newSource)
{
	// The first track stays for the list's whole life; the entries and the dependency are never
	// moved to another one.
	if (source || !newSource)
		return;
	source = newSource;
	sourceNode = IPtr<MDataNode>::share (newSource->getChildNode ());
	if (sourceNode)
	{
		sourceNode->addDependent (this);
		following = true;
	}
	selection.clear ();
	// The entries must exist before the selection is read, because syncSelectionFromProject writes
	// one flag for each of them.
	collect ();
	syncSelectionFromProject ();
}

std::unique_ptr<MEventFilter> FilteredMarkerList::makeTypeFilter (int32 kind)
{
	if (kind == kPositionMarkers)
		return std::make_unique<MZeroLengthFilter> ();
	if (kind == kCycleMarkers)
		return std::make_unique<MNotZeroLengthFilter> ();
	return nullptr;
}

// A kind without a filter is stored as kAllMarkers, so a value such as 7 reads back as 0. The
// filter is replaced before the rebuild, which still finds the old entries and can mark their
// selection first.
void FilteredMarkerList::setTypeFilter (int32 kind)
{
	typeFilterObject = makeTypeFilter (kind);
	typeFilter = typeFilterObject ? kind : kAllMarkers;
	rebuild ();
}

// Null for an invalid index, which lets callers pass the -1 of getFirstSelected straight in.
MMarkerEvent* FilteredMarkerList::at (int32 index) const
{
	return isValidIndex (index) ? entries[static_cast<size_t> (index)] : nullptr;
}

int32 FilteredMarkerList::indexOf (const MMarkerEvent* marker) const
{
	if (!marker)
		return -1;
	for (size_t i = 0; i < entries.size (); i++)
		if (entries[i] == marker)
			return static_cast<int32> (i);
	return -1;
}

// Walks the track and not the entries, so the sort column has no influence; the type filter still
// applies. The early exit needs the markers in ascending order of start.
MMarkerEvent* FilteredMarkerList::findMarkerAt (const TTime& time) const
{
	if (!sourceNode)
		return nullptr;
	const TTimeDomain& domain = sourceNode->getDomain ();
	const double local = time.valueIn (domain);
	// One millisecond in the track's unit, measured from the time itself (a
	// musical track's unit is not linear in seconds).
	const double seconds = TTimeDomain::convert (domain, secondsDomain, local);
	// The tolerance is the distance between the time and the time plus 0.001 s, both in the
	// track's unit. On a track in seconds, time 5 gives 0.001.
	const double tolerance = TTimeDomain::convert (secondsDomain, domain, seconds + 0.001) - local;
	MMarkerEvent* found = nullptr;
	std::vector<MMarkerEvent*> markers;
	collectMarkers (source, markers);
	for (MMarkerEvent* marker : markers)
	{
		if (!accepts (marker))
			continue;
		const double start = marker->getStart ();
		// A marker slightly after the time matches as well: with time 5 and tolerance 0.001, a
		// start of 5.0005 is returned at once. A start of 4 is only remembered, and a start of 6
		// ends the walk.
		if (start == local || (start > local ? start - local : local - start) < tolerance)
			return marker;
		if (start > local)
			break;
		found = marker;
	}
	return found;
}

void FilteredMarkerList::deselectAll ()
{
	// Assigning also sets the length, so there is one flag per entry afterwards whatever was there
	// before. The notice goes out even when nothing was selected.
	selection.assign (entries.size (), false);
	notifyChanged (kSelectionChanged);
}

void FilteredMarkerList::selectAll ()
{
	selection.assign (entries.size (), true);
	notifyChanged (kSelectionChanged);
}

void FilteredMarkerList::selectOnly (int32 index)
{
	if (!isValidIndex (index))
		return;
	selection.assign (entries.size (), false);
	selection[static_cast<size_t> (index)] = true;
	notifyChanged (kSelectionChanged);
}

bool FilteredMarkerList::select (int32 index)
{
	if (!isValidIndex (index))
		return false;
	// Adds to the selection and leaves the other flags alone, unlike selectOnly. The flag belongs
	// to this list; the marker's own selected state is not written.
	selection[static_cast<size_t> (index)] = true;
	notifyChanged (kSelectionChanged);
	return true;
}

bool FilteredMarkerList::deselect (int32 index)
{
	if (!isValidIndex (index))
		return false;
	selection[static_cast<size_t> (index)] = false;
	notifyChanged (kSelectionChanged);
	return true;
}

bool FilteredMarkerList::isSelected (int32 index) const
{
	return isValidIndex (index) && selection[static_cast<size_t> (index)];
}

bool FilteredMarkerList::hasSelection () const
{
	return getFirstSelected () >= 0;
}

// First in the list's order, not in time: with a descending sort this can be the latest of the
// selected markers.
int32 FilteredMarkerList::getFirstSelected () const
{
	for (size_t i = 0; i < selection.size () && i < entries.size (); i++)
		if (selection[i])
			return static_cast<int32> (i);
	return -1;
}

void FilteredMarkerList::collectSelected (CmContainer& out) const
{
	out.removeAll ();
	for (size_t i = 0; i < entries.size (); i++)
		if (selection[i])
			out.add (entries[i]);
}

void FilteredMarkerList::syncSelectionFromProject ()
{
	// One-way: the project's state replaces every flag here. Relies on the selection being as long
	// as the entries, which collectFrom ensures.
	for (size_t i = 0; i < entries.size (); i++)
		selection[i] = entries[i]->isSelected ();
	notifyChanged (kSelectionChanged);
}

void FilteredMarkerList::rebuild ()
{
	// One walk of the track serves the marks and the collection.
	std::vector<MMarkerEvent*> markers;
	collectMarkers (source, markers);
	// Must run before collectFrom, which clears the entries that the selection flags refer to by
	// index.
	markSelection (markers);
	collectFrom (markers);
	// The selection comes back from the marks: exactly the listed markers
	// that carry one, and only those keep it.
	selection.assign (entries.size (), false);
	std::vector<bool> listed (marked.size (), false);
	for (size_t i = 0; i < entries.size (); i++)
	{
		// The binary search needs the marked markers in address order, as markSelection leaves
		// them.
		const auto at = std::lower_bound (marked.begin (), marked.end (), entries[i]);
		if (at != marked.end () && *at == entries[i])
		{
			selection[i] = true;
			listed[(size_t)(at - marked.begin ())] = true;
		}
	}
	std::vector<MMarkerEvent*> kept;
	// A marked marker that the filter now leaves out loses its mark and with it the selection. A
	// selected cycle marker is thus no longer selected after switching to position markers and
	// back to all. Walking in order keeps the remaining ones sorted by address.
	for (size_t k = 0; k < marked.size (); k++)
		if (listed[k])
			kept.push_back (marked[k]);
		else
			marked[k]->removeAttribute (kSelectionMarkKey);
	marked.swap (kept);
	notifyChanged (kChanged);
}

void FilteredMarkerList::setObserver (IMarkerSelectionObserver* newObserver)
{
	observer = newObserver;
	// A new observer hears the present state at once and need not wait for the next selection
	// change.
	if (observer)
	{
		MMarkerEvent* first = at (getFirstSelected ());
		observer->selectedMarkerChanged (first ? static_cast<IMarkerObject*> (first) : nullptr);
	}
}

void FilteredMarkerList::notifyChanged (int32 message)
{
	// The observer is told before the general notice goes out. Only kSelectionChanged reaches it;
	// the kChanged at the end of a rebuild does not.
	if (message == kSelectionChanged && observer)
	{
		MMarkerEvent* first = at (getFirstSelected ());
		observer->selectedMarkerChanged (first ? static_cast<IMarkerObject*> (first) : nullptr);
	}
	CmObject::notifyChanged (message);
}

void FilteredMarkerList::updateFrom (CmObject* sender, int32 message)
{
	// Other senders are ignored, and so is the source's own kDestroyed, since a rebuild would walk
	// a child list that is going away.
	if (!sourceNode || sender != sourceNode.get () || message == kDestroyed)
		return;
	// Not while an event is dragged: the next change after the drag rebuilds.
	MRootLink* link = sourceNode->getRoot ();
	MRoot* root = link ? FCast<MRoot> (link->getRootEvent ()) : nullptr;
	if (root && (root->getRootFlags () & MRoot::kDragging))
		return;
	rebuild ();
}

void FilteredMarkerList::setColumns (UColumnList* newColumns)
{
	columns = IPtr<UColumnList>::share (newColumns);
	rebuild ();
}

// Reads the values from the markers on every call. Without a column list the column is 0 and the
// order is by start. The result must match compareMarkerSortKeys, which orders whole lists.
int32 FilteredMarkerList::compareMarkers (MMarkerEvent* a, MMarkerEvent* b)
{
	const int32 column = columns ? columns->getSortColumn () : 0;
	int32 result = 0;
	switch (column)
	{
	case PMarkerViewOptions::kIdColumn:
		if (a->isZeroLength () != b->isZeroLength ())
			result = a->isZeroLength () ? -1 : 1;
		else
			result = a->getId () < b->getId () ? -1 : a->getId () > b->getId () ? 1 : 0;
		break;
	case PMarkerViewOptions::kEndColumn:
		result = sign ((a->getStart () + a->getLength ()) - (b->getStart () + b->getLength ()));
		if (result == 0)
			result = byStart (a, b);
		break;
	case PMarkerViewOptions::kLengthColumn:
		result = sign (a->getLength () - b->getLength ());
		if (result == 0)
			result = byStart (a, b);
		break;
	case PMarkerViewOptions::kDescriptionColumn:
		result = compareTexts (a->getNodeName (), b->getNodeName ());
		if (result == 0)
			result = byStart (a, b);
		break;
	default:
		// The position column and the other columns without a case end up at the start.
		result = column >= PMarkerViewOptions::kFirstAttributeColumn ? compareByAttribute (a, b, column) : byStart (a, b);
		break;
	}
	// Negated as a whole, tie-break included, which is the same order that a descending
	// sortMarkerKeys gives.
	return columns && columns->isDescending () ? -result : result;
}

int32 FilteredMarkerList::compareByAttribute (MMarkerEvent* a, MMarkerEvent* b, int32 column)
{
	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (projectRootOf (sourceNode.get ()));
	const char8* id = settings ? settings->getIDString (column - PMarkerViewOptions::kFirstAttributeColumn) : nullptr;
	// Without a catalogue, or without an attribute at that index, the order falls back to the
	// start.
	if (!id)
		return byStart (a, b);
	int32 result = 0;
	switch (settings->getTypeOf (id))
	{
	case kMarkerAttributeText:
		// Both temporary Strings live until the end of this full expression, so the pointers stay
		// valid during the comparison.
		result = compareTexts (attributeText (a, id, settings).text16 (), attributeText (b, id, settings).text16 ());
		break;
	case kMarkerAttributeNumber:
		result = sign (attributeNumber (a, id, settings) - attributeNumber (b, id, settings));
		break;
	case kMarkerAttributeYesNo:
	{
		const bool yesA = attributeYes (a, id, settings), yesB = attributeYes (b, id, settings);
		// Yes comes first in ascending order: yes against no gives -1, and two equal answers leave
		// the decision to the start.
		result = yesA == yesB ? 0 : yesA ? -1 : 1;
		break;
	}
	default: break;
	}
	return result != 0 ? result : byStart (a, b);
}

// Used when the list is attached, where no earlier selection has to be saved; rebuild walks the
// track itself and calls collectFrom directly.
void FilteredMarkerList::collect ()
{
	std::vector<MMarkerEvent*> markers;
	if (sourceNode)
		collectMarkers (source, markers);
	collectFrom (markers);
}

void FilteredMarkerList::collectFrom (const std::vector<MMarkerEvent*>& markers)
{
	entries.clear ();
	if (!sourceNode)
		return;
	entries.reserve (markers.size ());
	// The position column takes the track's order as it is, so no sort is needed. Any other column
	// is sorted, even one that ends up ordering by start.
	const bool sorted = columns && columns->getSortColumn () != PMarkerViewOptions::kPositionColumn;
	if (sorted)
	{
		for (MMarkerEvent* marker : markers)
			if (accepts (marker))
				entries.push_back (marker);
		const int32 column = columns->getSortColumn ();
		// The catalogue is looked up only for attribute columns; the others take their keys from
		// the marker alone.
		PMarkerAttributeSettings* settings = column >= PMarkerViewOptions::kFirstAttributeColumn
		                                         ? getMarkerAttributeSettings (projectRootOf (sourceNode.get ()))
		                                         : nullptr;
		sortMarkersByColumn (entries, column, columns->isDescending (), settings);
	}
	else
	{
		for (MMarkerEvent* marker : markers)
			if (accepts (marker))
				entries.push_back (marker);
		// Descending by position: the track's order reversed, without sorting.
		if (columns && columns->isDescending ())
			std::reverse (entries.begin (), entries.end ());
	}
	// Only the length is put right here. Old flags stay at their index and may now belong to other
	// markers, so attachSource and rebuild both set every flag anew afterwards.
	selection.resize (entries.size (), false);
}

bool FilteredMarkerList::accepts (MMarkerEvent* marker) const
{
	return !typeFilterObject || typeFilterObject->accept (marker);
}

void FilteredMarkerList::markSelection (const std::vector<MMarkerEvent*>& markers)
{
	if (!sourceNode)
		return;
	// Only markers of the track are touched (an entry that left it is not):
	// the marks of the last rebuild come off, the selected entries get one.
	// Marks are set without notifying, and only where they change.
	std::vector<MMarkerEvent*> previous;
	// Takes the old set out and leaves the member empty to be filled again. With A and B marked
	// before and B and C selected now, A loses its mark, B keeps it untouched and C gets one.
	previous.swap (marked);
	std::sort (previous.begin (), previous.end ());
	std::vector<MMarkerEvent*> chosen;
	for (size_t i = 0; i < entries.size () && i < selection.size (); i++)
		if (selection[i])
			chosen.push_back (entries[i]);
	std::sort (chosen.begin (), chosen.end ());
	// Going over the track's markers, and not over the two sets, means that a pointer to a marker
	// that has left is only compared by address and then dropped.
	for (MMarkerEvent* marker : markers)
	{
		const bool had = std::binary_search (previous.begin (), previous.end (), marker);
		const bool wants = std::binary_search (chosen.begin (), chosen.end (), marker);
		if (wants)
		{
			if (!had)
				marker->setInt (kSelectionMarkKey, 1, kTransientMark);
			marked.push_back (marker);
		}
		else if (had)
			marker->removeAttribute (kSelectionMarkKey);
	}
	// Restores the address order that the binary search in rebuild depends on; the loop added them
	// in track order.
	std::sort (marked.begin (), marked.end ());
}

// ---- MarkerListAccessor ----

MarkerListAccessor& MarkerListAccessor::instance ()
{
	// Made on first request; its holders add references, so it is never freed.
	static MarkerListAccessor* accessor = new MarkerListAccessor;
	return *accessor;
}

tresult MarkerListAccessor::queryInterface (const TUID _iid, void** obj)
{
	if (IMarkerListAccessor::iid.equals (_iid))
	{
		addRef ();
		*obj = static_cast<IMarkerListAccessor*> (this);
		return kResultOk;
	}
	return FObject::queryInterface (_iid, obj);
}

bool MarkerListAccessor::isTypeOf (const char* name, bool recursive) const
{
	return classNameEquals (name, "MarkerListAccessor") || (recursive && FObject::isTypeOf (name, true));
}

IMarkerList* MarkerListAccessor::getMarkerList (FUnknown* project)
{
	IProject2* face = nullptr;
	if (!project || project->queryInterface (IProject2::iid, reinterpret_cast<void**> (&face)) != kResultOk || !face)
		return nullptr;
	FUnknown* active = face->getMarkerTrackInterface ();
	// Needed only to ask for the active track, so its reference is given back at once, on the
	// success path as well.
	face->release ();
	FObject* object = nullptr;
	if (!active || active->queryInterface (FObject::iid, reinterpret_cast<void**> (&object)) != kResultOk || !object)
		return nullptr;
	object->release (); // the project keeps its track
	// The cast gives null for an object that is not a marker track, and getFilteredList passes
	// that null on.
	FilteredMarkerList* list = getFilteredList (FCast<MMarkerTrackEvent> (object));
	return list ? static_cast<IMarkerList*> (list) : nullptr;
}

// Later calls return the list made by the first one, so everyone who asks for a track's list
// shares its selection, filter and observer. The result is borrowed and lives as long as the
// attribute holds it.
FilteredMarkerList* MarkerListAccessor::getFilteredList (MMarkerTrackEvent* track)
{
	if (!track)
		return nullptr;
	if (FIntIDAttribute* held = track->findAttribute (kListKey))
		return FCast<FilteredMarkerList> (held->getObjectValue ());
	MRoot* root = projectRootOf (track->getChildNode ());
	PMarkerAttributeSettings* settings = getMarkerAttributeSettings (root);
	// The constructor already attaches, collects and sorts, so the list is complete before it is
	// stored. Without a catalogue it has no columns and keeps the track's order.
	auto* list = new FilteredMarkerList (track, settings ? settings->getListColumns () : nullptr);
	track->setAttributeObject (kListKey, list, 1, kTransientMark); // the track takes over the reference
	return list;
}
