// The event area's drag feedbacks (ptvlfeedback.h).
#include "editors/tracklist/ptvlfeedback.h"

#include "editors/timeedit/ptimeview.h"
#include "editors/tracklist/ptracklist.h"
#include "model/commands/mcommandpreparer.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"
#include "model/root/mroot.h"
#include "model/tracks/mtracklist.h"
#include "transport/time/ttime.h"
#include "ui/dnd/udragpack.h"

#include <algorithm>
#include <cmath>
#include <utility>

int32 tvlRowShift (PTrackViewList* list, int32 pressY, int32 y, int32 topRow)
{
	if (!list)
		return 0;
	return std::max (list->rowAtY (y) - list->rowAtY (pressY), -std::max (topRow, 0));
}

namespace
{

/** A pack that holds y (its horizontal axis only) moves no rows. */
bool rowsHeld (UDragPack* pack)
{
	return pack && (pack->getFlags () & UDragPack::kHorizontalActive);
}

} // namespace

//------------------------------------------------------------------------
// MMoveUndoStruct
//------------------------------------------------------------------------
MMoveUndoStruct::MMoveUndoStruct (MEvent* stacked, MEvent* held, bool owns, int32 listRow, MTimeView* rowView,
                                  MEditContext* context, int32 copyIndex)
: MEventSorter (MEventSorter::of (stacked)), ownsEvent (owns && held), listRow (listRow), rowView (rowView),
  context (context), copyIndex (copyIndex)
{
	event = held;
	if (ownsEvent)
		event->addRef ();
	savedStart = held ? held->getStart () : 0.;
}

MMoveUndoStruct::MMoveUndoStruct (MMoveUndoStruct&& other) noexcept
: MEventSorter (other), ownsEvent (std::exchange (other.ownsEvent, false)), savedStart (other.savedStart),
  listRow (other.listRow), rowView (other.rowView), context (other.context), copyIndex (other.copyIndex)
{
}

MMoveUndoStruct& MMoveUndoStruct::operator= (MMoveUndoStruct&& other) noexcept
{
	if (this != &other)
	{
		if (ownsEvent && event)
			event->release ();
		static_cast<MEventSorter&> (*this) = other;
		ownsEvent = std::exchange (other.ownsEvent, false);
		savedStart = other.savedStart;
		listRow = other.listRow;
		rowView = other.rowView;
		context = other.context;
		copyIndex = other.copyIndex;
	}
	return *this;
}

MMoveUndoStruct::~MMoveUndoStruct ()
{
	if (ownsEvent && event)
		event->release ();
}

//------------------------------------------------------------------------
// PTVLDragFeedback
//------------------------------------------------------------------------
PTVLDragFeedback::PTVLDragFeedback (PTrackViewList* list, UDragPack* pack) : GDragFeedback (list, pack), list (list)
{
	pressY = mouse.y;
	topRow = list ? std::max (list->firstSelectedRow (), 0) : 0;
	// Lanes are snapped to when every dragged event lies in one row that
	// shows lanes.
	GSelection* selection = list ? list->getSelection () : nullptr;
	if (!selection || !list->rowShowsLanes (topRow))
		return;
	bool oneRow = true;
	list->walkRows (PTrackViewList::kLaneFilter, [&] (int32 row, MEditContext*, MEvent* event) {
		if (row != topRow && PTrackViewList::holdsEvent (selection, event))
			oneRow = false;
		return oneRow;
	});
	snapLanes = oneRow;
}

bool PTVLDragFeedback::computePosition (UDragPack* pack, const UPoint& where, UPoint& out)
{
	GDragFeedback::computePosition (pack, where, out);
	if (own && list && !source.isEmpty ())
	{
		// The outline's top row goes where the drop puts the top dragged
		// row, whatever the heights of the rows on the way.
		const int32 shift = rowsHeld (pack) ? 0 : tvlRowShift (list, pressY, where.y, topRow);
		const int32 inRow = source.top - list->rowTopOf (topRow);
		int32 top = list->rowTopOf (topRow + shift);
		if (!snapLanes || !list->snapToLane (top, 0))
			top += inRow;
		out.y = top + extent.y;
	}
	return !(out == position);
}

//------------------------------------------------------------------------
// PTVLMoveFeedback
//------------------------------------------------------------------------
PTVLMoveFeedback::PTVLMoveFeedback (PTrackViewList* list, UDragPack* pack) : MEVMoveFeedback (list, pack), list (list)
{
	pressY = mouse.y;
	collectMovedEvents ();
}

void PTVLMoveFeedback::collectMovedEvents ()
{
	// The rows' own walk: every selected event with its row's context.
	copies.clear ();
	GSelection* selection = list ? list->getSelection () : nullptr;
	if (!selection)
		return;
	topRow = -1;
	list->walkRows (PTrackViewList::kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		if (PTrackViewList::holdsEvent (selection, event) && fileCopy (event, context, row) && topRow < 0)
			topRow = row;
		return true;
	});
	topRow = std::max (topRow, 0);
	// The records in the stacking order of the project's events; the copies
	// draw in it (the base would draw them by start and row).
	records.clear ();
	records.reserve (copies.size ());
	for (size_t i = 0; i < copies.size (); i++)
	{
		Copy& entry = copies[i];
		MTimeView* rowView = list->getContextView (entry.row);
		records.emplace_back (entry.original.get (), entry.copy.get (), true, entry.row, rowView ? rowView : list,
		                      entry.context.get (), int32 (i));
	}
	std::stable_sort (records.begin (), records.end (),
	                  [] (const MMoveUndoStruct& a, const MMoveUndoStruct& b) { return b.sortsAfter (a); });
	drawOrder.clear ();
	for (const MMoveUndoStruct& record : records)
		drawOrder.push_back (record.copyIndex);
}

int32 PTVLMoveFeedback::computeRowChange ()
{
	if (!list || copies.empty () || rowsHeld (stepPack))
		return 0;
	// The pointer's rows, as the drop counts them.
	const int32 change = tvlRowShift (list, pressY, mouse.y, topRow);
	// Where each row's copies are drawn for this step: asked once a row.
	const int32 rows = list->countRows ();
	drawnIn.assign (size_t (rows), nullptr);
	refused.assign (size_t (rows), false);
	// Past the last row the drop makes a track for each dragged row, in row
	// order, while the list takes new tracks and the limits leave room; a
	// row it makes none for keeps its events, so its copies show nowhere.
	std::vector<bool> dragged (size_t (rows), false);
	for (const Copy& entry : copies)
		if (entry.row >= 0 && entry.row < rows)
			dragged[size_t (entry.row)] = true;
	PTrackList* tracks = list->getTrackList ();
	MRoot* root = tracks ? tracks->getRoot () : nullptr;
	PTrackCountLimits limits (root);
	for (int32 row = 0; row < rows && change != 0; row++)
	{
		const int32 target = row + change;
		MEditContext* from = list->getViewContextAt (row);
		MEvent* source = from ? from->getTrackEvent () : nullptr;
		if (target >= rows && source && dragged[size_t (row)])
		{
			if (list->refusesTrackInsertion () || !root || !root->getTrackList () || !limits.checkRoomForTrack (source))
				refused[size_t (row)] = true;
			else
				limits.addPendingTrack (source);
			continue;
		}
		MEditContext* to = target >= 0 && target < rows ? list->getViewContextAt (target) : nullptr;
		MEvent* track = to ? to->getTrackEvent () : nullptr;
		if (!to || !source)
			continue;
		if (PTrackViewList::shiftTakes (track, source))
			drawnIn[size_t (row)] = to;
		else
			refused[size_t (row)] = true; // the drop gives that row's events nothing
	}
	return change;
}

void PTVLMoveFeedback::placeCopy (Copy& entry, const MEVDragOffset& change)
{
	MEVMoveFeedback::placeCopy (entry, change);
	if (change.rows == 0 || entry.row < 0 || entry.row >= int32 (drawnIn.size ()))
		return;
	if (MEditContext* context = drawnIn[size_t (entry.row)])
		entry.drawContext = IPtr<MEditContext>::share (context);
	else if (refused[size_t (entry.row)])
		entry.hidden = true;
}

void PTVLMoveFeedback::drawFrame (UDragPack* pack, URect& rect, bool draw)
{
	URect covered;
	MEVMoveFeedback::drawFrame (pack, covered, draw);
	if (covered.isEmpty ())
		return;
	covered.left -= 10;
	covered.right += 2;
	covered.bottom += 1;
	rect = covered;
}

void PTVLMoveFeedback::hide (UDragPack* pack, UView* target)
{
	if (list)
		list->invalidate ();
	MEVMoveFeedback::hide (pack, target);
}

//------------------------------------------------------------------------
// PShuffleFeedback
//------------------------------------------------------------------------
PShuffleFeedback::PShuffleFeedback (PTrackViewList* list, UDragPack* pack) : MEVLineFeedback (list, pack), list (list)
{
	origin = position;
	pressY = mouse.y;
}

void PShuffleFeedback::drawFrame (UDragPack* pack, URect& rect, bool draw)
{
	GSelection* selection = list ? list->getSelection () : nullptr;
	if (!selection)
		return;
	// The dragged events of each row, in the row's order.
	std::vector<std::vector<MEvent*>> dragged;
	std::vector<MEditContext*> contexts;
	list->walkRows (PTrackViewList::kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		if (!PTrackViewList::holdsEvent (selection, event))
			return true;
		if (dragged.size () <= size_t (row))
		{
			dragged.resize (size_t (row) + 1);
			contexts.resize (size_t (row) + 1, nullptr);
		}
		dragged[size_t (row)].push_back (event);
		contexts[size_t (row)] = context;
		return true;
	});
	int32 first = 0;
	while (first < int32 (dragged.size ()) && dragged[size_t (first)].empty ())
		first++;
	if (first >= int32 (dragged.size ()))
		return;
	const int32 last = int32 (dragged.size ()) - 1;
	const int32 shift = rowsHeld (pack) ? 0 : tvlRowShift (list, pressY, mouse.y, first);
	// The time the drop will move the events by, counted as the drop counts
	// it: every row's line stands where its events will land, the first
	// row's too (it stood at the pointer while the block went to the
	// nearest edge).
	const double delta = list->dragTimeDelta (origin, position, pack ? pack->getRefObject () : nullptr);
	const int32 rows = list->countRows ();
	auto lineOn = [&] (int32 row, int32 x) {
		return URect (x - 1, list->rowTopOf (row), x + 1, std::max (list->rowTopOf (row + 1), list->rowTopOf (row) + 1));
	};
	std::vector<URect> lines;
	for (int32 row = first; row <= last; row++)
	{
		const std::vector<MEvent*>& events = dragged[size_t (row)];
		MEditContext* from = contexts[size_t (row)];
		const int32 target = row + shift;
		if (events.empty () || !from)
			continue;
		MEditContext* to = target >= 0 && target < rows ? list->getViewContextAt (target) : nullptr;
		if (to && to != from && !to->getOriginTime ().isEqual (from->getOriginTime ()))
		{
			// The target row counts its time elsewhere: no landing to show
			// (the first row keeps its line at the pointer).
			if (row == first)
				lines.push_back (lineOn (target, position.x));
			continue;
		}
		int32 x = list->pixelAt (0.);
		if (to && std::isfinite (delta))
		{
			double earliest = from->getGlobalStart (events.front ());
			for (MEvent* event : events)
				earliest = std::min (earliest, from->getGlobalStart (event));
			const double local = MCommandPreparer::findShuffleTime (to, events, to != from, true,
			                                                        to->toLocalTime (std::max (0., earliest + delta)));
			x = list->pixelAt (to->toGlobalTime (local));
		}
		lines.push_back (lineOn (target, x));
	}
	if (lines.empty ())
		return;
	URect covered = lines.front ();
	for (const URect& line : lines)
	{
		covered.unite (line);
		if (draw)
			fillLine (line, 15);
	}
	rect = covered;
}

//------------------------------------------------------------------------
// PTVLInsertFeedback
//------------------------------------------------------------------------
PTVLInsertFeedback::PTVLInsertFeedback (PTrackViewList* list, UDragPack* pack) : MEVLineFeedback (list, pack), list (list)
{
}

bool PTVLInsertFeedback::computePosition (UDragPack* pack, const UPoint& where, UPoint& out)
{
	GDragFeedback::computePosition (pack, where, out);
	int32 laneTop = where.y;
	if (list && list->snapToLane (laneTop, 0))
		out.y = laneTop;
	return !(out == position);
}

URect PTVLInsertFeedback::barRect () const
{
	if (!list)
		return URect ();
	const int32 row = std::max (list->rowAtY (position.y), 0);
	const int32 width = std::max (PTimeView::getCursorWidth (), 2);
	const int32 top = list->rowTopOf (row);
	return URect (position.x - width / 2, top, position.x + (width + 1) / 2, std::max (list->rowTopOf (row + 1), top + 1));
}

void PTVLInsertFeedback::drawFrame (UDragPack* pack, URect& rect, bool draw)
{
	if (!list)
		return;
	rect = barRect ();
	if (draw)
		fillLine (rect, 18);
}
