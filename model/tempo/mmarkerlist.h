// The filtered list of a marker track's markers that the marker window
// shows, and the accessor through which other parts of the program reach the
// list of a project's active marker track.
#pragma once

#include "core/iptr.h"
#include "model/data/meventfilter.h"
#include "objects/cmobject.h"

#include <memory>
#include <vector>

class CmContainer;
class IMarkerObject;
class UColumnList;
class MDataNode;
class MMarkerEvent;
class MMarkerTrackEvent;
class TTime;

/** Hears which marker is the first selected one of a list (null when none).
 * Borrowed by the list. Main thread. */
class IMarkerSelectionObserver
{
public:
	virtual void selectedMarkerChanged (IMarkerObject* marker) = 0;

protected:
	~IMarkerSelectionObserver () = default;
};

/** A marker track's list as other parts of the program see it. Operations
 * keep this order. Main thread. */
class IMarkerList : public FUnknown
{
public:
	/** Stores the observer (null removes it) and tells it the first selected
	 * marker at once. */
	virtual void setObserver (IMarkerSelectionObserver* observer) = 0;
	virtual void reserved () = 0;

	static constexpr FUID iid{0x3A8D27C1, 0x5B6E4F90, 0x8C12D4E7, 0x91F0A365};

protected:
	~IMarkerList () = default;
};

/** Orders two markers: -1, 0 or 1. */
class IMarkerComparer
{
public:
	virtual int32 compareMarkers (MMarkerEvent* a, MMarkerEvent* b) = 0;

protected:
	~IMarkerComparer () = default;
};

/** The sort record: a marker and the comparer that orders it. */
struct ComparableMarker
{
	MMarkerEvent* marker;
	IMarkerComparer* comparer;
};

/** The markers of one marker track sorted by the sort column of a column
 * list (the marker window's; none: the track's order by start), all of
 * them or only position or only cycle markers, with a selection of one bit
 * per entry that survives every rebuild: before a rebuild the selected
 * markers carry the mark "MlSe" (an attribute never stored nor copied), and
 * after it exactly the marked ones that are still listed are selected.
 *
 * The list follows its track: every change the track's child list announces
 * rebuilds it (not while an event is dragged). Entries are plain pointers, valid until the next rebuild. The
 * list holds a reference on the track's child list (so that it can leave it
 * as a dependent), none on the track.
 *
 * Sort columns (PMarkerViewOptions): 0 ">", 2 "Position" and 5 "Row Count"
 * by start; 1 "ID" position markers before cycle markers, then by ID; 3
 * "End", 4 "Length" and 6 "Description" (by character code, an empty name
 * first), then by start; 7 + i the catalogue's attribute i by its value (text
 * by character code, numbers ascending with a missing one 0, yes before
 * no), then by start. Descending negates. Sort column 2 never sorts: the
 * track's order, reversed when descending. The list holds a reference on
 * its column list. Main thread. */
class FilteredMarkerList : public CmObject, public IMarkerList, public IMarkerComparer
{
public:
	DECLARE_CMCLASS (FilteredMarkerList, CmObject)

	static constexpr uint32 kSelectionMarkKey = 0x65536C4D; // 'MlSe'
	enum TypeFilter : int32
	{
		kAllMarkers = 0,
		kPositionMarkers = 1,
		kCycleMarkers = 2,
	};
	/** The message of selection changes. */
	static constexpr int32 kSelectionChanged = 3;

	FilteredMarkerList () = default;
	explicit FilteredMarkerList (MMarkerTrackEvent* source, UColumnList* columns = nullptr);
	/** The same source, observer, entries, selection and filter; not a
	 * dependent of the source. */
	FilteredMarkerList (const FilteredMarkerList& other);
	~FilteredMarkerList () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Once: follows the track's child list, collects the entries and takes
	 * the selection from the project. A second call or null is ignored. */
	void attachSource (MMarkerTrackEvent* source);
	MMarkerTrackEvent* getSource () const { return source; }
	/** kAllMarkers, kPositionMarkers (an MZeroLengthFilter is installed) or
	 * kCycleMarkers (an MNotZeroLengthFilter); any other: all, without a
	 * filter. Rebuilds. */
	void setTypeFilter (int32 kind);
	int32 getTypeFilter () const { return typeFilter; }

	int32 count () const { return static_cast<int32> (entries.size ()); }
	bool isValidIndex (int32 index) const { return index >= 0 && index < count (); }
	MMarkerEvent* at (int32 index) const;
	int32 indexOf (const MMarkerEvent* marker) const;
	bool contains (const MMarkerEvent* marker) const { return indexOf (marker) >= 0; }
	/** The listed marker that starts at the time (within 1 ms) or else the
	 * last one before it; null when none. */
	MMarkerEvent* findMarkerAt (const TTime& time) const;

	// Selection; every change ends with notifyChanged (kSelectionChanged).
	void deselectAll ();
	void selectAll ();
	/** Nothing for an invalid index. */
	void selectOnly (int32 index);
	/** False (and no notice) for an invalid index. */
	bool select (int32 index);
	bool deselect (int32 index);
	bool isSelected (int32 index) const;
	bool hasSelection () const;
	/** -1 when nothing is selected. */
	int32 getFirstSelected () const;
	/** Empties the container, then appends the selected markers in order
	 * (borrowed: the container must not own them). */
	void collectSelected (CmContainer& out) const;
	/** Selects exactly the entries whose markers the project has selected. */
	void syncSelectionFromProject ();

	/** Keeps the selection on the same markers while collecting them again. */
	virtual void rebuild ();
	/** The column list whose sort column orders the entries (null: none); rebuilds. */
	void setColumns (UColumnList* columns);
	UColumnList* getColumns () const { return columns.get (); }
	int32 compareMarkers (MMarkerEvent* a, MMarkerEvent* b) override;
	/** Attribute column c (7 + the catalogue index); equal values by start. */
	int32 compareByAttribute (MMarkerEvent* a, MMarkerEvent* b, int32 column);

	void setObserver (IMarkerSelectionObserver* observer) override;
	void reserved () override {}
	/** kSelectionChanged also tells the observer. */
	void notifyChanged (int32 message = kChanged) override;
	/** A change of the track's child list rebuilds, unless an event of the
	 * project is being dragged. */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	void collect ();
	void collectFrom (const std::vector<MMarkerEvent*>& markers);
	bool accepts (MMarkerEvent* marker) const;
	/** The filter object of a type kind (none for all markers). */
	static std::unique_ptr<MEventFilter> makeTypeFilter (int32 kind);
	void markSelection (const std::vector<MMarkerEvent*>& markers);

	MMarkerTrackEvent* source = nullptr;
	IPtr<MDataNode> sourceNode;
	IPtr<UColumnList> columns;
	IMarkerSelectionObserver* observer = nullptr;
	std::vector<MMarkerEvent*> entries;
	std::vector<bool> selection;
	/** The markers that carry this list's mark, in address order (children of
	 * the track when they were marked; only compared, never followed unless
	 * still a child). */
	std::vector<MMarkerEvent*> marked;
	int32 typeFilter = kAllMarkers;
	std::unique_ptr<MEventFilter> typeFilterObject; ///< the kind's filter (none: all markers)
	bool following = false;
};

/** Reaches the marker list of a project's active marker track. Operations
 * keep this order. Main thread. */
class IMarkerListAccessor : public FUnknown
{
public:
	/** The list of the project's active marker track (borrowed), or null. */
	virtual IMarkerList* getMarkerList (FUnknown* project) = 0;

	static constexpr FUID iid{0x28F90190, 0x2C674E89, 0x8ED9697C, 0xFBCDCC32};

protected:
	~IMarkerListAccessor () = default;
};

/** The one accessor of the process (the class ID record of IMarkerListAccessor
 * hands it out with a reference added). */
class MarkerListAccessor : public FObject, public IMarkerListAccessor
{
public:
	static MarkerListAccessor& instance ();

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }
	const char* getClassName () const override { return "MarkerListAccessor"; }
	bool isTypeOf (const char* name, bool recursive = true) const override;

	IMarkerList* getMarkerList (FUnknown* project) override;
	/** The track's shared list, kept on the track (attribute 'FMaL', never
	 * stored nor copied) and made on first request, ordered by the marker
	 * list columns of the project's catalogue; null for no track, or when the
	 * attribute holds something else. */
	static FilteredMarkerList* getFilteredList (MMarkerTrackEvent* track);

	static constexpr uint32 kListKey = 0x4C614D46; // 'FMaL'
};
