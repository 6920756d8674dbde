/*
 * Holds a time range together with a set of rows, and works out from them which events are covered
 * and what has to be painted. Start and end are stored relative to the view's scale start, so
 * times are converted on the way in and out. The time setters end in updateState () and changed
 * (), which drops the cached events, tells the listeners and asks the host for an idle call, in
 * which the view hears of the settled range. On closing, a stored copy is left with the view, and
 * the constructor that takes a viewer reads it back. The move command puts a saved range into the
 * view that edits its root.
 */
#include "model/data/prangeselection.h"

#include "core/fmessage.h"
#include "framework/edit/geditcontroller.h"
#include "framework/edit/gviewer.h"
#include "framework/preferences/gpreference.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/edit/meditunit.h"
#include "model/root/mroot.h"
#include "objects/cmiterator.h"
#include "objects/cmlinkedlist.h"
#include "components/hostbehaviour.h"
#include "values/ugeometry.h"
#include "values/uscale.h"
#include "values/interfaceservices.h"
#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"

#include <algorithm>
#include <atomic>

DEFINE_FCLASS (PRangeSelection, &GSelection::metaClass, 1);
DEFINE_FCLASS (PStoredRangeSelection, &CmObject::metaClass, 1);
DEFINE_COMMAND_CLASS (PRangeSelectionMoveCommand, &MCommand::metaClass, 1);

namespace {

// Both flags hold for the whole process. The first is bound by address to a preference, so it
// needs static storage.
std::atomic<bool> rangeCycleFollows {false};
std::atomic<bool> rangeGlobalEditing {false};

constexpr const char8* kStoredName = "StoredSelection";
// Must match the class name registered above, since restoreStored () asks for the object by name
// and class.
constexpr const char8* kStoredClass = "PStoredRangeSelection";

/** The iterator over the covered events: a snapshot of the list. */
class RangeCoveredIterator : public CmIterator
{
public:
	explicit RangeCoveredIterator (std::vector<CmObject*> items) : items (std::move (items)) {}
	bool done () const override { return index < 0 || index >= (int32)items.size (); }
	// Returns the current item and then steps on. Once the index has run off either end, next ()
	// and previous () both return null without moving, and it takes first () or last () to restart
	// the walk.
	CmObject* next () override
	{
		CmObject* item = current ();
		if (!done ())
			index++;
		return item;
	}
	CmObject* previous () override
	{
		CmObject* item = current ();
		if (!done ())
			index--;
		return item;
	}
	CmObject* current () const override { return done () ? nullptr : items[size_t (index)]; }
	void first () override { index = 0; }
	void last () override { index = (int32)items.size () - 1; }

private:
	std::vector<CmObject*> items;
	int32 index = 0;
};

} // namespace

VD_ONE_TIME_HOOK (true, prangeselectionPreferencesHook, "PRangeSelection", 50)
{
	return PRangeSelection::registerPreferences ();
}

//------------------------------------------------------------------------
// Construction
//------------------------------------------------------------------------
PRangeSelection::PRangeSelection ()
{
	covered.reserve (10);
}

PRangeSelection::PRangeSelection (CmObject* viewer, UScale* rowLayout) : GSelection (viewer), rowLayout (rowLayout)
{
	covered.reserve (200);
	// Needs the viewer, which the base class has been given by now, to reach the attributes.
	// Restoring sends no change notice.
	restoreStored ();
}

PRangeSelection::PRangeSelection (double startSeconds, double endSeconds)
{
	select (TTime (secondsDomain, startSeconds), TTime (secondsDomain, endSeconds));
}

PRangeSelection::PRangeSelection (const PRangeSelection& other)
    : GSelection (other), start (other.start), end (other.end), rowLayout (other.rowLayout), rows (other.rows)
{
	countField = other.countField;
	// The copy starts with an empty event list and is not registered with the host, so neither
	// flag may stay set. Listeners are not copied either.
	flags &= ~(kCacheValid | kIdlePending);
	covered.reserve (10);
}

PRangeSelection::~PRangeSelection ()
{
	// While the flag is set the host still has this object as an idle client, and would otherwise
	// call into a destroyed object.
	if (flags & kIdlePending)
		if (IHostBehaviour* controller = hostBehaviour ())
			controller->removeIdleClient (this);
}

IRangeSelectionView* PRangeSelection::getView () const
{
	return dynamic_cast<IRangeSelectionView*> (viewer);
}

void PRangeSelection::restoreStored ()
{
	IRangeSelectionView* view = getView ();
	FStringIDAttributeList* attributes = view ? view->rangeAttributes () : nullptr;
	auto* stored = attributes ? FCast<PStoredRangeSelection> (attributes->getObject (kStoredName, kStoredClass)) : nullptr;
	if (stored)
		restoreFrom (*stored);
}

void PRangeSelection::restoreFrom (const PStoredRangeSelection& stored)
{
	// Copies the times as they are, since both sides keep them relative to the scale start.
	// updateState () has to follow, because empty, point or span is worked out from the times.
	start = stored.start;
	end = stored.end;
	rows = stored.rows;
	setFlag (kAllTracks, stored.allTracks);
	updateState ();
}

void PRangeSelection::viewerClosing ()
{
	flags |= kClosed;
	IRangeSelectionView* view = getView ();
	if (FStringIDAttributeList* attributes = view ? view->rangeAttributes () : nullptr)
		attributes->setAttributeObject (kStoredName, new PStoredRangeSelection (*this), 1);
}

//------------------------------------------------------------------------
// Covered events
//------------------------------------------------------------------------
void PRangeSelection::setActive (bool on)
{
	if (isActive () == on)
		return;
	invalidateCache ();
	setFlag (kActive, on);
}

// The list is emptied along with the flag, so a pointer from getCoveredEvents () must not be
// relied on for the old events after a change.
void PRangeSelection::invalidateCache () const
{
	const_cast<PRangeSelection*> (this)->flags &= ~kCacheValid;
	covered.clear ();
}

void PRangeSelection::fillCache () const
{
	if (!isActive () || (flags & kCacheValid))
		return;
	covered.clear ();
	if (countField != kEmpty)
	{
		if (IRangeSelectionView* view = getView ())
		{
			CmDLinkedList list;
			view->rangeCollect (list);
			CmIterator* walk = list.newIterator ();
			while (CmObject* object = walk->next ())
				covered.push_back (object);
			delete walk;
		}
		else if (auto* unit = dynamic_cast<MEditUnit*> (viewer))
		{
			// An edit unit as viewer: the events that overlap the span (a
			// point: holding it) on a selected row, in the unit's walk order.
			TTime from, to;
			getRange (from, to);
			const double a = from.seconds ();
			const double b = to.seconds ();
			const bool point = countField == kPoint;
			const bool anyRow = !rowLayout || isAllTracks ();
			unit->forEach ([&] (MEvent* event, MEditContext* context) {
				if (!anyRow && !isTrackSelected (unit->getContextRow (context)))
					return true;
				const double s = context->getGlobalStart (event);
				const double e = context->getGlobalEnd (event);
				// Ends are exclusive. An event from 1 to 2 holds a point at 1 but not one at 2,
				// and a span from 2 to 3 misses it, while a span from 1.5 to 3 covers it.
				if (point ? (s <= a && a < e) : (s < b && e > a))
					covered.push_back (event);
				return true;
			});
		}
	}
	const_cast<PRangeSelection*> (this)->flags |= kCacheValid;
}

int32 PRangeSelection::size () const
{
	if (!isActive ())
		return 0;
	fillCache ();
	return (int32)covered.size ();
}

const std::vector<CmObject*>* PRangeSelection::getCoveredEvents () const
{
	if (!isActive ())
		return nullptr;
	fillCache ();
	return &covered;
}

CmIterator* PRangeSelection::newIterator () const
{
	fillCache ();
	// The iterator gets its own copy of the list, so a change during the walk does not disturb its
	// position. The events themselves are only pointed to.
	return new RangeCoveredIterator (isActive () ? covered : std::vector<CmObject*> ());
}

//------------------------------------------------------------------------
// Change notification
//------------------------------------------------------------------------
void PRangeSelection::changed ()
{
	invalidateCache ();
	if (!(flags & kListenersQuiet))
	{
		// A listener may leave the list during its call: walk a copy.
		const std::vector<CmObject*> heard = listeners;
		// The second look into the live list skips a listener that an earlier one has removed, as
		// it may no longer exist.
		for (CmObject* listener : heard)
			if (std::find (listeners.begin (), listeners.end (), listener) != listeners.end ())
				listener->updateFrom (this, 1);
	}
	announceChange ();
	// The flag stays set until the idle call, so a run of changes registers once and leads to one
	// settle step.
	if (!(flags & kIdlePending))
		if (IHostBehaviour* controller = hostBehaviour ())
		{
			controller->addIdleClient (this);
			flags |= kIdlePending;
		}
}

int32 PRangeSelection::handleMessage (FMessage* message)
{
	if (!message || !message->hasId ("Idle"))
		return GSelection::handleMessage (message);
	IRangeSelectionView* view = getView ();
	if (view && !(flags & kSkipSettleHook))
		view->rangeSelectionSettled (this);
	if (view && isCycleFollowing ())
	{
		TTime from, to;
		getRange (from, to);
		view->rangeFollowCycle (from, to);
	}
	// Cleared only after the view calls above, so a change they cause does not register a second
	// time. Removal from the host follows, which makes the idle call a one-off.
	flags &= ~kIdlePending;
	if (IHostBehaviour* controller = hostBehaviour ())
		controller->removeIdleClient (this);
	return 1;
}

void PRangeSelection::addListener (CmObject* listener)
{
	// Duplicates are accepted: a listener added twice is called twice, and removeListener () takes
	// out both entries.
	if (listener)
		listeners.push_back (listener);
}

void PRangeSelection::removeListener (CmObject* listener)
{
	std::erase (listeners, listener);
}

bool PRangeSelection::hasListener (CmObject* listener) const
{
	return std::find (listeners.begin (), listeners.end (), listener) != listeners.end ();
}

//------------------------------------------------------------------------
// Times
//------------------------------------------------------------------------
double PRangeSelection::scaleStart (const TTime& domainOf) const
{
	// Without a view or scale the frame is the project's own: the stored
	// times are project times (operations then keep working, not vanish).
	IRangeSelectionView* view = getView ();
	TTime scale (domainOf.getDomain (), 0.);
	if (!view || !view->rangeScaleStart (scale))
		return 0.;
	return scale.valueIn (domainOf.getDomain ());
}

// The inverse of toLocalTime (). With a scale start of 2, a stored 5 becomes 7, and 7 goes back to
// 5.
void PRangeSelection::toGlobalTime (const TTime& stored, TTime& out) const
{
	out.assign (TTime (stored.getDomain (), stored.getValue () + scaleStart (stored)));
}

void PRangeSelection::toLocalTime (const TTime& time, TTime& stored) const
{
	// The target decides the domain: the time is converted to the one that stored already has, so
	// the caller must set that beforehand.
	stored.setValue (time.valueIn (stored.getDomain ()) - scaleStart (stored));
}

void PRangeSelection::pixelToLocalTime (int32 x, TTime& stored) const
{
	IRangeSelectionView* view = getView ();
	TTime time (stored.getDomain (), 0.);
	if (view && view->rangePixelToTime (x, time))
		toLocalTime (time, stored);
}

void PRangeSelection::timeToPixel (const TTime& stored, int32& x) const
{
	IRangeSelectionView* view = getView ();
	if (!view)
		return;
	TTime global (stored);
	toGlobalTime (stored, global);
	view->rangeTimeToPixel (global, x);
}

int32 PRangeSelection::getLeftPixel () const
{
	int32 x = 0;
	timeToPixel (start, x);
	return x;
}

int32 PRangeSelection::getRightPixel () const
{
	int32 x = 0;
	timeToPixel (end, x);
	// A point has equal times and would have no width, so its right edge is set two pixels further
	// on.
	return countField == kPoint ? x + 2 : x;
}

// Start and end both at zero count as empty, not as a point. Elsewhere equal times make a point: 4
// and 4 is a point, 0 and 4 a span.
void PRangeSelection::updateState ()
{
	if (start.getValue () == 0. && end.getValue () == 0.)
		countField = kEmpty;
	else
		countField = end.isEqual (start) ? kPoint : kSpan;
}

void PRangeSelection::removeAll ()
{
	// Nothing is announced when the range is already empty. Otherwise only the state and the rows
	// are reset; start and end keep their values.
	if (countField == kEmpty)
		return;
	countField = kEmpty;
	rows.clearAll ();
	changed ();
}

bool PRangeSelection::select (const TTime& a, const TTime& b)
{
	// The order is settled on the given times, before the conversion writes to start and end. With
	// a scale start of 0, 6 and 2 give 2 to 6, and -1 and 4 give 0 to 4.
	const bool ordered = a.isLess (b);
	toLocalTime (ordered ? a : b, start);
	toLocalTime (ordered ? b : a, end);
	if (start.getValue () < 0.)
		start.setValue (0.);
	// Both times before zero would leave the end before the held start: the
	// range becomes the point at the start.
	if (end.isLess (start))
		end.assign (start);
	updateState ();
	changed ();
	return true;
}

bool PRangeSelection::extend (const TTime& a, const TTime& b)
{
	if (countField == kEmpty)
		return select (a, b);
	// Works on temporary times and only ever widens: 2 to 6 extended by 4 to 9 gives 2 to 9. The
	// times must come in order, as a is compared with the start only and b with the end only.
	TTime from (start.getDomain (), 0.), to (end.getDomain (), 0.);
	toLocalTime (a, from);
	toLocalTime (b, to);
	if (from.isLess (start))
		start.assign (from);
	if (end.isLess (to))
		end.assign (to);
	updateState ();
	changed ();
	return true;
}

bool PRangeSelection::setStart (const TTime& time)
{
	toLocalTime (time, start);
	if (start.getValue () < 0.)
		start.setValue (0.);
	// The end is pushed along when the start passes it: 2 to 6 with a start of 8 becomes the point
	// at 8.
	if (end.isLess (start))
		end.assign (start);
	updateState ();
	changed ();
	return true;
}

bool PRangeSelection::setEnd (const TTime& time)
{
	toLocalTime (time, end);
	if (end.isLess (start))
		start.assign (end);
	updateState ();
	changed ();
	return true;
}

bool PRangeSelection::selectPixels (int32 x1, int32 x2)
{
	// x2 is held to the view's width and x1 to zero before the two are sorted, so a drag from 120
	// back to 40 selects 40 to 120.
	if (IRangeSelectionView* view = getView ())
		x2 = std::min (x2, view->rangeViewWidth ());
	x1 = std::max (x1, 0);
	pixelToLocalTime (std::min (x1, x2), start);
	pixelToLocalTime (std::max (x1, x2), end);
	updateState ();
	changed ();
	return true;
}

bool PRangeSelection::assign (const PRangeSelection& other)
{
	// Takes the times as stored and the rows, but not the flags, the viewer or the row layout. The
	// all-tracks setting of this selection therefore stays.
	start = other.start;
	end = other.end;
	rows = other.rows;
	updateState ();
	changed ();
	return true;
}

void PRangeSelection::swapContents (PRangeSelection& other)
{
	std::swap (start, other.start);
	std::swap (end, other.end);
	std::swap (countField, other.countField);
	std::swap (rows, other.rows);
	std::swap (rowLayout, other.rowLayout);
	std::swap (viewer, other.viewer);
	// The idle registration belongs to the object, not to its contents, so each side keeps its own
	// bit while the other flags change over.
	const int32 mine = flags & kIdlePending;
	const int32 theirs = other.flags & kIdlePending;
	std::swap (flags, other.flags);
	flags = (flags & ~kIdlePending) | mine;
	other.flags = (other.flags & ~kIdlePending) | theirs;
	// The valid bits were swapped with the flags but the event lists were not, so both caches have
	// to go.
	invalidateCache ();
	other.invalidateCache ();
}

//------------------------------------------------------------------------
// Rows
//------------------------------------------------------------------------
bool PRangeSelection::isAllTracks () const
{
	return (flags & kAllTracks) != 0 || isGlobalEditing ();
}

int32 PRangeSelection::countLayoutRows () const
{
	return rowLayout ? rowLayout->countTabs () : 0;
}

int32 PRangeSelection::rowAt (int32 y) const
{
	int32 row = 0;
	if (rowLayout)
		rowLayout->findTab (y, row);
	return row;
}

void PRangeSelection::selectRow (int32 row, bool on)
{
	// Negative rows must stop here: cast to uint32, -1 would become 4294967295.
	if (row < 0)
		return;
	if (on)
		rows.set (uint32 (row));
	else
		rows.clear (uint32 (row));
}

bool PRangeSelection::isRowSelected (int32 row) const
{
	return row >= 0 && rows.test (uint32 (row));
}

bool PRangeSelection::isTrackSelected (int32 row) const
{
	return isAllTracks () || isRowSelected (row);
}

bool PRangeSelection::isTrackSelectedAt (int32 y) const
{
	return !rowLayout || isTrackSelected (rowAt (y));
}

int32 PRangeSelection::getFirstTrack () const
{
	if (rowLayout && isAllTracks ())
		return 0;
	return rows.findFirst ();
}

int32 PRangeSelection::getLastTrack () const
{
	if (rowLayout && isAllTracks ())
		return countLayoutRows () - 1;
	return rows.findLast ();
}

int32 PRangeSelection::countTracks () const
{
	if (isAllTracks ())
		return countLayoutRows ();
	int32 n = 0;
	for (int32 i = rows.findFirst (); i >= 0 && i <= rows.findLast (); i++)
		n += rows.test (uint32 (i)) ? 1 : 0;
	return n;
}

bool PRangeSelection::setTracks (int32 first, int32 last)
{
	rows.clearAll ();
	// A negative first becomes 0 and last is raised to first, so at least one row is chosen: -2
	// and -1 give row 0.
	const int32 f = std::max (first, 0);
	const int32 l = std::max (last, f);
	for (int32 i = f; i <= l; i++)
		rows.set (uint32 (i));
	changed ();
	return true;
}

bool PRangeSelection::setFirstTrack (int32 first)
{
	// Read before the rows are cleared. With rows 2 to 5, a first row of 4 gives 4 to 5 and a
	// first row of 7 gives just 7; gaps in between are filled.
	const int32 l = getLastTrack ();
	rows.clearAll ();
	const int32 f = std::max (first, 0);
	for (int32 i = f; i <= std::max (l, f); i++)
		rows.set (uint32 (i));
	changed ();
	return true;
}

bool PRangeSelection::setLastTrack (int32 last)
{
	const int32 f = rowLayout && isAllTracks () ? 0 : rows.findFirst ();
	rows.clearAll ();
	// A last row before the old first one takes the first along: rows 2 to 5 with a last row of 1
	// become row 1.
	const int32 s = std::max (std::min (f, last), 0);
	for (int32 i = s; i <= std::max (last, s); i++)
		rows.set (uint32 (i));
	changed ();
	return true;
}

void PRangeSelection::addTrack (int32 row)
{
	if (!rowLayout || row < 0)
		return;
	rows.set (uint32 (std::min (row, std::max (countLayoutRows () - 1, 0))));
}

void PRangeSelection::removeTrack (int32 row)
{
	selectRow (row, false);
}

bool PRangeSelection::areTracksContiguous () const
{
	const int32 first = rows.findFirst ();
	const int32 last = rows.findLast ();
	if (isAllTracks () || first == last)
		return true;
	for (int32 i = first; i <= last; i++)
		if (!rows.test (uint32 (i)))
			return false;
	return true;
}

bool PRangeSelection::shiftTracks (int32 delta, bool bounded)
{
	if (delta == 0)
		return true;
	int32 n = rowLayout ? rowLayout->countTabs () : int32 (rows.getSize ());
	if (bounded)
	{
		if (n <= 1 || (delta < 0 && rows.test (0)) || (delta > 0 && rows.test (uint32 (n - 1))))
			return false;
	}
	else
		n += delta < 0 ? -delta : delta;
	// A fresh set is filled so that a shifted row is not shifted again in the same pass. In the
	// unbounded case n has grown by the distance: 8 rows moved by 3 get a set of 11, so row 7 can
	// reach 10. Rows pushed below 0 drop out.
	BitSet moved (uint32 (std::max (n, 0)));
	for (int32 i = 0; i < n; i++)
		if (rows.test (uint32 (i)) && i + delta >= 0 && i + delta < n)
			moved.set (uint32 (i + delta));
	rows = moved;
	changed ();
	return true;
}

void PRangeSelection::rowSpan (int32 row, int32& top, int32& bottom) const
{
	// The bottom of a row is the start of the next. Needs a row layout; both callers get here only
	// when there is one.
	rowLayout->getTabStart (row, top);
	rowLayout->getTabStart (row + 1, bottom);
}

int32 PRangeSelection::getTopPixel () const
{
	if (!rowLayout || isAllTracks () || rows.findFirst () < 0)
		return 0;
	int32 top = 0;
	rowLayout->getTabStart (rows.findFirst (), top);
	return top;
}

int32 PRangeSelection::getBottomPixel () const
{
	IRangeSelectionView* view = getView ();
	// With no row chosen this gives the full height, and getTopPixel () gives 0, so shadingBands
	// () and startLineSpans () ask reachesNoRow () as well.
	if (!rowLayout || isAllTracks () || rows.findLast () < 0)
		return view ? view->rangeViewHeight () : 0;
	int32 bottom = 0;
	rowLayout->getTabStart (rows.findLast () + 1, bottom);
	return bottom;
}

//------------------------------------------------------------------------
// Pixels and painting
//------------------------------------------------------------------------
bool PRangeSelection::reachesNoRow () const
{
	return rowLayout && !isAllTracks () && rows.findFirst () < 0;
}

bool PRangeSelection::getRect (URect& out) const
{
	if (countField == kEmpty)
	{
		out = URect ();
		return false;
	}
	out = URect (getLeftPixel (), getTopPixel (), getRightPixel (), getBottomPixel ());
	return true;
}

bool PRangeSelection::shadingBands (const URect& clip, std::vector<URect>& bands) const
{
	bands.clear ();
	// False only says that shading is off. True with no bands means that shading is on but there
	// is nothing to draw, so callers have to look at the bands too.
	if (!(flags & kShading))
		return false;
	if (countField == kEmpty)
		return true;
	int32 left = getLeftPixel ();
	int32 right = getRightPixel ();
	if (right == left)
		right = left + 1;
	URect area (left, clip.top, right, clip.bottom);
	if (reachesNoRow ()) // nothing shaded, as nothing is edited
		return true;
	if (rowLayout && !isAllTracks () && rows.findFirst () >= 0)
	{
		area.top = getTopPixel ();
		area.bottom = getBottomPixel ();
	}
	if (IRangeSelectionView* view = getView ())
		view->rangeSelectionPainted (area);
	URect shown (std::max (area.left, clip.left), std::max (area.top, clip.top), std::min (area.right, clip.right),
	             std::min (area.bottom, clip.bottom));
	shown.bottom = std::max (shown.bottom, shown.top);
	if (shown.left >= shown.right || shown.top >= shown.bottom)
		return true;
	if (areTracksContiguous () || !rowLayout)
	{
		bands.push_back (shown);
		return true;
	}
	// Each chosen row gets a band of its own, neighbours included. With rows 20 pixels high, rows
	// 0 and 2 give 0 to 20 and 40 to 60, as far as the clip allows.
	for (int32 row = rows.findFirst (); row >= 0 && row <= rows.findLast (); row++)
	{
		if (!rows.test (uint32 (row)))
			continue;
		int32 top = 0, bottom = 0;
		rowSpan (row, top, bottom);
		URect band (shown.left, std::max (top, clip.top), shown.right, std::min (bottom, clip.bottom));
		if (band.top < band.bottom)
			bands.push_back (band);
	}
	return true;
}

bool PRangeSelection::startLineSpans (const URect& clip, int32& x, std::vector<std::pair<int32, int32>>& spans) const
{
	spans.clear ();
	URect rect;
	if (!getRect (rect) || rect.right <= clip.left || rect.left >= clip.right || reachesNoRow ())
		return false;
	x = rect.left + 1;
	auto segment = [&] (int32 top, int32 bottom) {
		top = std::max (top, clip.top);
		bottom = std::min (bottom, clip.bottom);
		if (top < bottom)
			spans.emplace_back (top, bottom);
	};
	if (areTracksContiguous () || !rowLayout)
		segment (rect.top, rect.bottom);
	else
		for (int32 row = rows.findFirst (); row >= 0 && row <= rows.findLast (); row++)
			if (rows.test (uint32 (row)))
			{
				int32 top = 0, bottom = 0;
				rowSpan (row, top, bottom);
				segment (top, bottom);
			}
	return !spans.empty ();
}

bool PRangeSelection::shadingRect (URect& out) const
{
	getRect (out);
	if (out.right == out.left)
		out.right = out.left + 1;
	IRangeSelectionView* view = getView ();
	URect visible;
	// Callers rely on this: a true result proves that there is a view, so they use getView ()
	// without a check.
	if (!view || !view->rangeVisibleRect (visible))
		return false;
	out = URect (std::max (out.left, visible.left), std::max (out.top, visible.top),
	             std::min (out.right, visible.right), std::min (out.bottom, visible.bottom));
	return out.left < out.right && out.top < out.bottom;
}

void PRangeSelection::hideShading ()
{
	// The flag goes off before the redraw is asked for, since shadingBands () goes by it.
	// showShading () sets it first for the same reason.
	flags &= ~kShading;
	URect rect;
	if (shadingRect (rect))
		getView ()->rangeRedraw (rect);
}

void PRangeSelection::showShading ()
{
	flags |= kShading;
	URect rect;
	getRect (rect);
	if (IRangeSelectionView* view = getView ())
		view->rangeSelectionPainted (rect);
	if (shadingRect (rect))
		getView ()->rangeRedraw (rect);
}

void PRangeSelection::refresh ()
{
	IRangeSelectionView* view = getView ();
	if (!(flags & kShading) || !view)
		return;
	URect rect;
	if (countField == kSpan && getRect (rect))
		view->rangeInvalidate (rect);
	else if (countField == kPoint)
	{
		// A point stays shown: its old area is redrawn with the shading on.
		if (shadingRect (rect))
			view->rangeRedraw (rect);
	}
}

//------------------------------------------------------------------------
// Process-wide
//------------------------------------------------------------------------
bool PRangeSelection::isCycleFollowing ()
{
	return rangeCycleFollows.load ();
}

std::atomic<bool>& PRangeSelection::cycleFollowFlag ()
{
	return rangeCycleFollows;
}

bool PRangeSelection::isGlobalEditing ()
{
	return rangeGlobalEditing.load ();
}

void PRangeSelection::setGlobalEditing (bool on)
{
	rangeGlobalEditing.store (on);
}

bool PRangeSelection::registerPreferences ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager)
		return true;
	auto* preference = new GPrefBoolValue (getTranslatedLiteral ("Cycle Follows Range Selection"), &rangeCycleFollows);
	preference->setKey ("Edit", "CycleFollowsRangeSelection");
	preference->setCategory ("Edit Follow");
	manager->addPreference (preference, {String (getTranslatedLiteral ("Editing"))});
	preference->release ();
	return true;
}

//------------------------------------------------------------------------
// PStoredRangeSelection
//------------------------------------------------------------------------
PStoredRangeSelection::PStoredRangeSelection (const PRangeSelection& selection)
    : rows (selection.getRows ()), allTracks (selection.hasFlag (PRangeSelection::kAllTracks))
{
	// The times as stored: relative to the view's scale start.
	TTime from, to;
	selection.getRange (from, to);
	// toLocalTime () keeps the domain of its target, so both times are first given the domain of
	// the selection's start.
	start = TTime (selection.getStartDomain (), 0.);
	end = start;
	selection.toLocalTime (from, start);
	selection.toLocalTime (to, end);
}

//------------------------------------------------------------------------
// PRangeSelectionMoveCommand
//------------------------------------------------------------------------
PRangeSelectionMoveCommand::PRangeSelectionMoveCommand (MRoot* root, PRangeSelection* oldSelection,
                                                        PRangeSelection* newSelection)
    : root (root), oldSelection (oldSelection), newSelection (newSelection)
{
}

PRangeSelectionMoveCommand::PRangeSelectionMoveCommand (const PRangeSelectionMoveCommand& other)
    : MCommand (other), root (other.root), oldSelection (other.oldSelection), newSelection (other.newSelection)
{
	// Each copy holds its own references. The plain constructor adds none and so takes over the
	// caller's, as the destructor releases both.
	if (oldSelection)
		oldSelection->addRef ();
	if (newSelection)
		newSelection->addRef ();
}

PRangeSelectionMoveCommand::~PRangeSelectionMoveCommand ()
{
	if (oldSelection)
		oldSelection->release ();
	if (newSelection)
		newSelection->release ();
}

bool PRangeSelectionMoveCommand::performMove ()
{
	// The root's window: the one whose model is the root's document.
	FUnknown* found = root ? root->getProjectWindow () : nullptr;
	auto controllerOf = found ? interfaceServices ().windowController : nullptr;
	IController* controller = controllerOf ? controllerOf (found) : nullptr;
	GEditController* edit = controller ? GEditController::toEditController (controller) : nullptr;
	GViewer* target = nullptr;
	for (int32 u = 0; edit && !target && u < edit->countUnitControllers (); u++)
	{
		GEditUnitController* unit = edit->getUnitController (u);
		for (int32 v = 0; unit && !target && v < unit->countViews (); v++)
		{
			auto* viewer = FCast<GViewer> (unit->getView (v));
			auto* face = dynamic_cast<IRangeSelectionView*> (viewer);
			if (face && face->rangeEditsRoot (root))
				target = viewer;
		}
	}
	if (target && newSelection)
		if (auto* range = FCast<PRangeSelection> (target->getSelection ()))
		{
			// The range object stays in the view and only receives the values, so the command
			// keeps its own two selections. The view is called before and after the change.
			target->selectionWillChange (range);
			range->assign (*newSelection);
			target->selectionDidChange (range);
		}
	// Runs even when no view was found. After it newSelection holds the earlier range, so the next
	// call moves back and the one after that forward again.
	std::swap (oldSelection, newSelection);
	return true;
}
