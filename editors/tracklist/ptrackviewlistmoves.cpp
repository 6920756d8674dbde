// The event area's moves and copies across rows: a drag's "Move" and
// "Duplicate" (its row and time differences), the one shift every move
// goes through (musical tracks by ticks, linear ones by seconds, never
// before 0, new tracks below the last row within the limits), the row test
// of the nudges up and down, and the grid nudges of the event selection.
// Each change is one preparer on the list's root, submitted as one undoable
// step. Main thread only.
#include "editors/tracklist/ptracklist.h"
#include "model/tracks/mlanenode.h"

#include "editors/timeedit/ptimeedit.h"
#include "editors/timeedit/ptimescale.h"
#include "editors/tracklist/ptvlfeedback.h"
#include "framework/actions/gaction.h"
#include "framework/edit/geditcontroller.h"
#include "framework/preferences/gpreference.h"
#include "components/applicationservices.h"
#include "core/onetimeprocedure.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mstructuralcommands.h"
#include "model/context/mcontext.h"
#include "model/context/meditcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/meditmethods.h"
#include "model/data/mevent.h"
#include "model/data/prangeselection.h"
#include "model/edit/meventselection.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"
#include "objects/cmarray.h"
#include "ui/base/ugeometry.h"
#include "ui/dnd/udragpack.h"
#include "ui/translation/utranslator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace {

/** An event selection is the events' own selected flags. */
bool shiftChosen (GSelection* selection, MEvent* event)
{
	return PTrackViewList::holdsEvent (selection, event);
}

MEditMethods& shiftMethods (MContext& context)
{
	MEditMethods* methods = context.getContainerEditMethods ();
	return methods ? *methods : MEditMethods::standard ();
}

bool shiftIsMusical (MContext& context)
{
	return context.getDomain ().getType () == TTimeDomain::kTicks;
}

/** The new global start of an event shifted by the differences: musical
 * contexts by ticks, the others by seconds, never before 0. */
double shiftedStart (MContext& from, MEvent* event, double timeDelta, double tickDelta)
{
	const double start = from.getGlobalStart (event);
	if (shiftIsMusical (from) && tickDelta != 0.)
		return from.ticksToSeconds (std::max (0., from.secondsToTicks (start) + tickDelta));
	return std::max (0., start + timeDelta);
}

} // namespace

//------------------------------------------------------------------------
// Rows and anchors
//------------------------------------------------------------------------

int32 PTrackViewList::rowAtY (int32 y) const
{
	if (y < 0 || !list)
		return -1;
	int32 top = 0, row = 0, lastHeight = 1;
	for (int32 i = 0; i < list->countEntries (); i++)
	{
		PTrackListEntry* entry = list->getEntry (i);
		const int32 height = entry->getHeight ();
		const bool shows = showsEventsOf (entry->getTrack ());
		if (y < top + height)
			return row;
		top += height;
		if (shows)
		{
			row++;
			lastHeight = std::max (height, 1);
		}
	}
	return row + (y - top) / lastHeight;
}

bool PTrackViewList::rowShowsLanes (int32 row) const
{
	auto* track = row >= 0 && row < countRows () ? FCast<MTrackEvent> (getRowTrack (row)) : nullptr;
	if (!track)
		return false;
	if (track->isLaneTrack ())
		return true;
	MLaneNode* lanes = track->getLaneNode ();
	return lanes && lanes->areLanesShown () && lanes->countChildren () > 0;
}

bool PTrackViewList::snapToLane (int32& y, int32 direction) const
{
	const int32 row = rowAtY (y);
	if (!rowShowsLanes (row))
		return false;
	y = rowTopOf (direction == 1 ? row + 1 : row);
	return true;
}

int32 PTrackViewList::rowTopOf (int32 row) const
{
	if (row < 0 || !list)
		return 0;
	int32 top = 0, at = 0, lastHeight = 1;
	for (int32 i = 0; i < list->countEntries (); i++)
	{
		PTrackListEntry* entry = list->getEntry (i);
		const int32 height = entry->getHeight ();
		if (!showsEventsOf (entry->getTrack ()))
		{
			top += height;
			continue;
		}
		if (at == row)
			return top;
		top += height;
		at++;
		lastHeight = std::max (height, 1);
	}
	return top + (row - at) * lastHeight;
}

bool PTrackViewList::holdsEvent (GSelection* selection, MEvent* event)
{
	if (!selection || !event)
		return false;
	return FCast<MEventSelection> (selection) ? event->isSelected () : selection->contains (event);
}

int32 PTrackViewList::firstSelectedRow ()
{
	GSelection* selection = getSelection ();
	int32 first = -1;
	if (!selection)
		return first;
	walkRows (kLaneFilter, [&] (int32 row, MEditContext*, MEvent* event) {
		if (!holdsEvent (selection, event))
			return true;
		first = row;
		return false;
	});
	return first;
}

bool PTrackViewList::getEventDragAnchor (CmObject* object, double& start, double& snapOffset)
{
	snapOffset = 0.;
	auto* event = FCast<MEvent> (object);
	if (FCast<PRangeSelection> (getSelection ()) || !event)
		return false;
	MEditContext* context = nullptr;
	const int32 rows = countRows ();
	for (int32 i = 0; i < rows && !context; i++)
		if (MEvent* track = getRowTrack (i); track && track->getChildNode () == event->getParentNode ())
			context = getViewContextAt (i);
	if (!context)
		return false;
	start = context->getGlobalStart (event);
	if (PTimeSnapper* snapper = getSnapper (); snapper && snapper->isSnapSuppressed ())
		return true;
	snapOffset = context->toGlobalLength (event, event->getSnapPosition ());
	if (!(snapOffset >= 0.) || snapOffset > context->getGlobalLength (event))
		snapOffset = 0.;
	return true;
}

//------------------------------------------------------------------------
// The drag
//------------------------------------------------------------------------

bool PTrackViewList::adjustDragOrigin (const UPoint& where, UDragPack* pack, UPoint& out)
{
	// Without it the drag was held at the selection's left edge while the
	// drop measured from the grabbed event: a drag by a later event of the
	// selection moved it by too little, or not at all.
	if (FCast<PRangeSelection> (getSelection ()))
		return true;
	if (PTimeSnapper* snapper = getSnapper (); snapper && snapper->isSnapSuppressed ())
	{
		if (pack)
		{
			UPoint start (pack->getStartPoint ());
			screenToLocal (start);
			out.x = start.x - where.x;
		}
		return true;
	}
	double start = 0., snapOffset = 0.;
	if (pack && getEventDragAnchor (pack->getRefObject (), start, snapOffset))
		out.x = pixelAt (start + snapOffset) - where.x;
	return true;
}

bool PTrackViewList::shiftTakes (MEvent* target, MEvent* source)
{
	if (!target || !source || target->isLocked ())
		return false;
	return target == source || target->isTypeOf (source->getClassName ()) || source->isTypeOf (target->getClassName ());
}

bool PTrackViewList::onDragEnter (const UPoint& where, UDragPack* pack)
{
	if (!pack)
		return false;
	GSelection* selection = getSelection ();
	GDragFeedback* feedback = nullptr;
	if (!pack->isSourceView (this))
	{
		// Material from elsewhere that the rows take: the insertion bar.
		if (!acceptsDrop (where, pack))
			return MTimeView::onDragEnter (where, pack);
		feedback = new PTVLInsertFeedback (this, pack);
	}
	else if (!selection || FCast<PRangeSelection> (selection) || selection->getKind () != GSelection::kObjects)
		return MTimeView::onDragEnter (where, pack);
	else if (PTimeSnapper* snapper = getSnapper (); snapper && snapper->isSnapSuppressed ())
		feedback = new PShuffleFeedback (this, pack);
	else if (selection->size () > kMaxMoveFeedbackEvents)
		feedback = new PTVLDragFeedback (this, pack); // the plain outline
	else
		feedback = new PTVLMoveFeedback (this, pack);
	if (GEditController* editor = getParentEditController ())
		editor->setManipulating (true);
	if (showsCrossHairDuringDrag ())
		feedback->setFlags (feedback->getFlags () | GDragFeedback::kCrossHair);
	pack->setFeedback (feedback);
	return true;
}

int32 PTrackViewList::dragMoveEvents (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	const int32 rows = countRows ();
	if (!action || !selection || rows == 0 || FCast<PRangeSelection> (selection))
		return -1;
	if (checkOnly && selection->size () == 0)
		return -1;
	const bool move = action->getName () == ConstString ("Move");
	auto* origin = FCast<UPoint> (action->getObjectAttribute ("Origin"));
	auto* destination = FCast<UPoint> (action->getObjectAttribute ("Destination"));
	int32 rowDelta = 0;
	double timeDelta = 0., tickDelta = 0.;
	bool shared = false;
	if (origin && destination)
	{
		if (checkOnly)
			return -1; // the drag commands are never offered in menus
		shared = !move && action->getIntAttribute ("LightCopy") != 0;
		rowDelta = rowAtY (destination->y) - rowAtY (origin->y);
		// The dragged rows stop at the first row.
		const int32 firstRow = firstSelectedRow ();
		if (firstRow >= 0 && firstRow + rowDelta < 0)
			rowDelta = -firstRow;
		timeDelta = dragTimeDelta (*origin, *destination, action->getObjectAttribute ("RefObject"), &tickDelta);
		action->removeAttribute ("Origin");
		action->removeAttribute ("Destination");
	}
	// A difference that is no number (a scale without zoom, a pointer far
	// outside) would move the events to nowhere: nothing is submitted.
	if (!std::isfinite (timeDelta) || !std::isfinite (tickDelta))
		return -1;
	if (timeDelta == 0. && rowDelta == 0)
		return -1;
	return shiftSelectedEvents (action, checkOnly, rowDelta, tickDelta, move, selection, timeDelta, shared, nullptr);
}

double PTrackViewList::dragTimeDelta (const UPoint& origin, const UPoint& destination, CmObject* grabbed,
                                      double* tickDelta)
{
	if (tickDelta)
		*tickDelta = 0.;
	if (destination.x == origin.x)
		return 0.;
	double anchorStart = 0., snapOffset = 0., reference = 0., timeDelta = 0.;
	if (grabbed && getEventDragAnchor (grabbed, anchorStart, snapOffset))
	{
		reference = anchorStart + snapOffset;
		timeDelta = timeAt (destination.x) - reference;
		// The grabbed event's snap point lands on the grid.
		TTime point (secondsDomain, anchorStart + timeDelta + snapOffset);
		const double unsnapped = point.seconds ();
		if (snapTime (point, destination.y, grabbed, 0))
			timeDelta += point.seconds () - unsnapped;
		timeDelta = std::max (timeDelta, -anchorStart);
	}
	else
	{
		reference = timeAt (origin.x);
		timeDelta = std::max (timeAt (destination.x) - reference, -reference);
	}
	MEditContext* current = getContext ();
	const double from = reference - snapOffset;
	if (tickDelta && current)
		*tickDelta = current->secondsToTicks (from + timeDelta) - current->secondsToTicks (from);
	return timeDelta;
}

//------------------------------------------------------------------------
// The shift
//------------------------------------------------------------------------

int32 PTrackViewList::shiftSelectedEvents (GAction* action, bool checkOnly, int32 rowDelta, double tickDelta,
                                           bool move, GSelection* selection, double timeDelta, bool sharedCopy,
                                           const char16* title)
{
	MRoot* root = getContextRoot ();
	const int32 rows = countRows ();
	if (!root || !selection || rows == 0 || !std::isfinite (timeDelta) || !std::isfinite (tickDelta))
		return -1;
	const bool eventKind = FCast<PRangeSelection> (selection) == nullptr;
	PTimeSnapper* snapper = getSnapper ();
	const bool shuffle = snapper && snapper->isSnapSuppressed ();

	// The events to shift, grouped by their row's context in list order.
	// Whether an event overlaps a neighbour comes from one sweep over each
	// row's events in time order (the latest end so far, the next start).
	struct Group
	{
		int32 row;
		MEditContext* from;
		std::vector<MEvent*> events;
		std::vector<bool> overlapping;
	};
	struct Span
	{
		double start, end;
		int32 taken; ///< the index in its group, -1 when not shifted
	};
	std::vector<Group> groups;
	std::vector<Span> spans; ///< the current row's events
	MEditContext* walked = nullptr;
	auto settleOverlaps = [&] () {
		if (groups.empty () || spans.empty () || groups.back ().from != walked)
		{
			spans.clear ();
			return;
		}
		Group& group = groups.back ();
		group.overlapping.assign (group.events.size (), false);
		double latestEnd = -std::numeric_limits<double>::infinity ();
		for (size_t i = 0; i < spans.size (); i++)
		{
			const Span& span = spans[i];
			const bool before = span.start < latestEnd - MContext::kOverlapTolerance;
			const bool after = i + 1 < spans.size () && spans[i + 1].start < span.end - MContext::kOverlapTolerance;
			if (span.taken >= 0)
				group.overlapping[size_t (span.taken)] = before || after;
			latestEnd = std::max (latestEnd, span.end);
		}
		spans.clear ();
	};
	// Asked once per walk and per row, not per event.
	const bool flagged = FCast<MEventSelection> (selection) != nullptr;
	bool refused = false;
	walkRows (kLaneFilter | (move ? kLockFilter : 0), [&] (int32 row, MEditContext* context, MEvent* event) {
		if (context != walked)
		{
			settleOverlaps ();
			walked = context;
			refused = shiftMethods (*context).refusesEventEdit (0);
		}
		Span span {context->getGlobalStart (event), context->getGlobalEnd (event), -1};
		if (!refused && (flagged ? event->isSelected () : selection->contains (event)) &&
		    (move ? (event->getFlags () & MEvent::kPositionLocked) == 0 : event->canSize ()))
		{
			if (groups.empty () || groups.back ().from != context)
				groups.push_back ({row, context, {}, {}});
			span.taken = int32 (groups.back ().events.size ());
			groups.back ().events.push_back (event);
		}
		spans.push_back (span);
		return true;
	});
	settleOverlaps ();
	if (groups.empty ())
		return -1;
	if (checkOnly)
		return 1;

	PTrackCountLimits limits (root);
	MCommandPreparer preparer (root, nullptr, shuffle);
	MContext top (root);
	MTrackList* trackList = root->getTrackList ();
	std::vector<IPtr<MContext>> made;       ///< the contexts of new tracks
	std::map<int32, MContext*> madeForRow; ///< destination row past the last -> its new track
	for (Group& group : groups)
	{
		MEvent* source = group.from->getTrackEvent ();
		const int32 destination = group.row + rowDelta;
		MContext* to = nullptr;
		bool created = false;
		if (destination >= 0 && destination < rows)
		{
			MEditContext* target = getViewContextAt (destination);
			MEvent* track = target ? target->getTrackEvent () : nullptr;
			if (!shiftTakes (track, source))
				continue;
			to = target;
		}
		else if (destination >= rows)
		{
			if (auto found = madeForRow.find (destination); found != madeForRow.end ())
				to = found->second;
			else
			{
				// A copy of the source track (settings only) at the end of
				// the project, within the limits.
				if (refuseInsert || !trackList || !source)
					continue;
				auto track = IPtr<MEvent>::adopt (source->createCopy (MEvent::kCopyWithoutContent));
				if (!track || !track->isTrack () || !limits.checkRoomForTrack (track.get ()))
					continue;
				limits.addPendingTrack (track.get ());
				if (list && list->getId () >= 0)
					track->setInt (MSetTrackListCommand::kTrackListKey, list->getId ());
				MEvent* added = track.get ();
				preparer.insertTrack (track.detach (), trackList, -1, false);
				made.push_back (IPtr<MContext>::adopt (new MContext (&top, added)));
				to = made.back ().get ();
				madeForRow[destination] = to;
			}
			created = true;
		}
		else
			continue;
		const bool inPlace = to == group.from || (to->getContainer () && to->getContainer () == group.from->getContainer ());
		MDataNode* targetList = to->getContainer () ? to->getContainer ()->getChildNode () : nullptr;

		// Stacking: moved into another list, the events that overlap no
		// neighbour go on top in their order, the others below everything.
		// The list's range is read once (one destination list per group:
		// every row moves by the same rows); the events the step adds make
		// the list measure it anew.
		std::vector<int32> priorities (group.events.size (), 0);
		if (!inPlace || !move)
		{
			int32 above = targetList ? targetList->getMaxPriority () : 0;
			int32 below = targetList ? targetList->getMinPriority () : 0;
			std::vector<size_t> under;
			for (size_t i = 0; i < group.events.size (); i++)
				if (!targetList)
					priorities[i] = group.events[i]->getPriority ();
				else if (i < group.overlapping.size () && group.overlapping[i])
					under.push_back (i);
				else
					priorities[i] = ++above;
			for (auto i = under.rbegin (); i != under.rend (); ++i)
				priorities[*i] = --below;
		}

		MRemoveOverlapsPostCommand* overlaps = nullptr;
		auto removeOverlapsOf = [&] (MEvent* event) {
			if (created || !shiftMethods (*to).removesOverlaps ())
				return;
			if (!overlaps)
			{
				overlaps = new MRemoveOverlapsPostCommand (to, event);
				preparer.addPostCommand (overlaps);
			}
			else
				overlaps->addEvent (event);
		};
		if (!move)
		{
			CmArray sources;
			for (MEvent* event : group.events)
				sources.add (event);
			CmArray copies;
			copies.ownership = CmContainer::kOwns;
			MEvent* container = group.from->getContainer ();
			if (!shiftMethods (*group.from)
			         .copyChildren (container ? container->getNodeOwner () : nullptr, sources, copies,
			                        sharedCopy ? 1 : 0, false) ||
			    copies.size () != int32 (group.events.size ()))
				continue;
			std::vector<MEvent*> made; // each with a reference for its insertion
			double earliest = 0.;
			for (int32 i = 0; i < copies.size (); i++)
			{
				auto* copy = FCast<MEvent> (copies.at (i));
				MEvent* event = group.events[size_t (i)];
				const double global = shiftedStart (*group.from, event, timeDelta, tickDelta);
				earliest = i == 0 ? global : std::min (earliest, global);
				copy->setEditLock (copy->getEditLock () & ~1); // a copy is free to move
				copy->setGrouped (false);
				copy->setStart (to->toLocalTime (global));
				copy->setPriority (priorities[size_t (i)]);
				copy->setSelected (eventKind);
				copy->addRef ();
				made.push_back (copy);
			}
			// Shuffling puts the copies in as one block, as a move does; a
			// set the block refuses goes in copy by copy.
			if (!shuffle || !preparer.insertEventsAsBlock (made, to, true, to->toLocalTime (earliest)))
				for (MEvent* copy : made)
					preparer.insertEvent (copy, to, false);
			for (MEvent* copy : made)
				removeOverlapsOf (copy);
			continue;
		}
		// Shuffling moves a row's events as one block, in their order, where
		// the feedback showed it land: moved one by one, each event's shuffle
		// closed and opened gaps the next one's landing had not counted on
		// (the block came apart, or reversed on another row). A set the block
		// refuses (an event that takes no part in shuffling) moves event by
		// event.
		if (shuffle && !group.events.empty ())
		{
			double earliest = shiftedStart (*group.from, group.events.front (), timeDelta, tickDelta);
			for (MEvent* event : group.events)
				earliest = std::min (earliest, shiftedStart (*group.from, event, timeDelta, tickDelta));
			const double local = to->toLocalTime (earliest);
			const int32 moved = inPlace ? preparer.moveEventsInside (group.events, to, true, 0, local)
			                            : preparer.moveEventsToContext (group.events, group.from, to, true, local);
			if (moved)
			{
				for (MEvent* event : group.events)
					removeOverlapsOf (event);
				continue;
			}
		}
		for (size_t i = 0; i < group.events.size (); i++)
		{
			MEvent* event = group.events[i];
			const double local = to->toLocalTime (shiftedStart (*group.from, event, timeDelta, tickDelta));
			if (inPlace)
			{
				if (local != event->getStart ())
					preparer.moveEventInside (event, to, 0, -1, local);
			}
			else
				preparer.moveEvent (event, group.from, to, priorities[i] - event->getPriority (), local);
			removeOverlapsOf (event);
		}
	}
	if (preparer.isEmpty ())
		return -1;
	if (!move && eventKind && selection->size () > 0)
	{
		selectionWillChange (selection);
		selection->removeAll ();
		eventSelectionChangedEverywhere ();
	}
	const char16* named = title ? title : translateText16 (move ? u"Move Events" : u"Duplicate");
	const bool done = action ? preparer.commitWithAction (action, named) : preparer.commit (named);
	if (!move && eventKind)
		eventSelectionChangedEverywhere ();
	invalidate ();
	return done ? 1 : -1;
}

bool PTrackViewList::canShiftSelectionByRows (int32 rowDelta)
{
	GSelection* selection = getSelection ();
	const int32 rows = countRows ();
	if (rowDelta == 0 || !selection || rows == 0)
		return true;
	bool fits = true;
	walkRows (kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		if (!shiftChosen (selection, event))
			return true;
		const int32 target = row + rowDelta;
		if (target < 0)
			fits = false;
		else if (target < rows)
		{
			MEvent* track = getRowTrack (target);
			fits = shiftTakes (track, context->getTrackEvent ());
		}
		else
			fits = !refuseInsert && context->getTrackEvent () != nullptr;
		return fits;
	});
	return fits;
}

int32 PTrackViewList::moveSelectionByRows (GAction* action, bool down, const char16* title, bool checkOnly)
{
	GSelection* selection = getSelection ();
	const int32 rows = countRows ();
	if (!selection || rows == 0 || FCast<PRangeSelection> (selection) || selection->size () == 0)
		return -1;
	if (checkOnly)
		return 1;
	int32 first = -1, last = -1;
	bool folder = false;
	walkRows (kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		if (!shiftChosen (selection, event))
			return true;
		if (first < 0)
			first = row;
		last = row;
		auto* track = FCast<MTrackEvent> (context->getTrackEvent ());
		folder = folder || (track && track->isFolderTrack ());
		return true;
	});
	if (first < 0 || folder)
		return -1;
	int32 delta = 0;
	if (down)
	{
		for (int32 d = 1; last + d < rows && delta == 0; d++)
			if (canShiftSelectionByRows (d))
				delta = d;
	}
	else
		for (int32 d = -1; first + d >= 0 && delta == 0; d--)
			if (canShiftSelectionByRows (d))
				delta = d;
	if (delta == 0)
		return -1;
	const int32 answer = shiftSelectedEvents (action, false, delta, 0., true, selection, 0., false, title);
	// The row the selection reached comes into view.
	if (MEvent* track = getRowTrack (down ? last + delta : first + delta))
	{
		int32 top = 0, height = 0;
		URect visible;
		if (getTrackRow (track, top, height) && getVisibleRect (visible))
		{
			makeRectVisible (URect (visible.left + 2, top, visible.right - 2, top + height), 0);
		}
	}
	return answer;
}

//------------------------------------------------------------------------
// Grid nudges of the event selection
//------------------------------------------------------------------------

int32 PTrackViewList::nudgeEvents (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	MRoot* root = getContextRoot ();
	PTimeScale* scale = getTimeScale ();
	if (countRows () == 0 || !selection || !action || !root)
		return -1;
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	if (is ("Up") || is ("Up More") || is ("Down") || is ("Down More"))
		return moveSelectionByRows (action, is ("Down") || is ("Down More"), translateText16 (u"Nudge"), checkOnly);
	enum Mode
	{
		kMove,
		kSnap,
		kStart,
		kEnd
	} mode;
	if (is ("Left") || is ("Right"))
		mode = kMove;
	else if (is ("Snap Events"))
		mode = kSnap;
	else if (is ("Start Left") || is ("Start Right"))
		mode = kStart;
	else if (is ("End Left") || is ("End Right"))
		mode = kEnd;
	else
		return -1;
	const bool toRight = is ("Right") || is ("Start Right") || is ("End Right");
	if ((mode == kStart || mode == kEnd) && isSizeMode () == 2)
		return -1;
	if (!scale)
		return -1;
	if (checkOnly)
		return 1;

	struct Candidate
	{
		MEvent* event;
		MEditContext* context;
	};
	std::vector<Candidate> candidates;
	walkRows (kLockFilter | kLaneFilter, [&] (int32, MEditContext* context, MEvent* event) {
		if (!shiftChosen (selection, event) || shiftMethods (*context).refusesEventEdit (0))
			return true;
		if (mode == kMove && (event->getFlags () & MEvent::kPositionLocked))
			return true;
		const bool resizable = event->getLength () > 0. &&
		                       !(event->getFlags () & (MEvent::kLengthLocked | MEvent::kNotEditable)) &&
		                       !(isSizeMode () == 1 && (event->getFlags () & MEvent::kPositionLocked));
		if ((mode == kStart || mode == kEnd) && !resizable)
			return true;
		candidates.push_back ({event, context});
		return true;
	});
	if (candidates.empty ())
		return -1;

	// One grid step at the first candidate (its end for the end nudges).
	auto snapped = [scale] (double t, int32 gridMode) {
		TTime time (secondsDomain, t);
		scale->snapToGrid (time, gridMode, true);
		return time.seconds ();
	};
	double amount = 0.;
	if (mode != kSnap)
	{
		const Candidate& first = candidates.front ();
		const double reference = mode == kEnd ? first.context->getGlobalEnd (first.event)
		                                      : first.context->getGlobalStart (first.event);
		if (toRight)
		{
			const double w = snapped (reference, 0);
			amount = snapped (w, 2) - w;
			if (amount <= 0.)
				amount = snapped (w + 1e-6, 2) - w;
		}
		else
		{
			// An event less than a step after 0 measures from the line above.
			double v = snapped (reference, 0);
			if (v < 1e-6 && reference > 0.)
				v = snapped (reference, 2);
			if (v >= 1e-6)
				amount = -(v - snapped (v - 1e-6, 1));
		}
		if (!(amount != 0.) || !std::isfinite (amount))
			return -1;
		if (const int64 repeat = action->getIntAttribute ("Repeat"); repeat != 0)
			amount *= double (repeat);
		if (mode == kMove && amount < 0.)
			for (const Candidate& c : candidates)
			{
				const double start = c.context->getGlobalStart (c.event);
				if (start <= 0.)
					return -1; // an event at 0 goes no further
				amount = std::max (amount, -start);
			}
	}

	PTimeSnapper* snapper = getSnapper ();
	MCommandPreparer preparer (root, nullptr, snapper && snapper->isSnapSuppressed ());
	MEditContext* snapContext = nullptr;
	double snapAmount = 0.;
	std::map<MEditContext*, MRemoveOverlapsPostCommand*> overlaps;
	auto removeOverlapsOf = [&] (const Candidate& c) {
		if (!shiftMethods (*c.context).removesOverlaps ())
			return;
		MRemoveOverlapsPostCommand*& post = overlaps[c.context];
		if (!post)
		{
			post = new MRemoveOverlapsPostCommand (c.context, c.event);
			preparer.addPostCommand (post);
		}
		else
			post->addEvent (c.event);
	};
	// Shuffling moves and snaps each context's events as one block, in their
	// order, to where the set lands (as a drag drops them): one by one, each
	// event's shuffle opened and closed gaps the next one's landing had not
	// counted on, and the block came apart over its neighbours. A block that
	// would land against the nudge's direction stays (the landing is the
	// nearest edge, which can lie behind a small step). A context whose set
	// the block refuses (an event that takes no part in shuffling) moves
	// event by event below.
	std::vector<bool> done (candidates.size (), false);
	if (preparer.isShuffle () && (mode == kMove || mode == kSnap))
		for (size_t i = 0; i < candidates.size ();)
		{
			MEditContext* context = candidates[i].context;
			size_t end = i;
			std::vector<MEvent*> block;
			while (end < candidates.size () && candidates[end].context == context)
				block.push_back (candidates[end++].event);
			const double first = context->getGlobalStart (block.front ());
			double earliest = first;
			for (MEvent* event : block)
				earliest = std::min (earliest, context->getGlobalStart (event));
			const double step = mode == kSnap ? snapped (first, 0) - first : amount;
			const double from = context->toLocalTime (earliest);
			const double to = MCommandPreparer::findShuffleTime (
			    context, block, false, true, context->toLocalTime (std::max (0., earliest + step)));
			const bool along = step > 0. ? to > from : step < 0. && to < from;
			if (!along || preparer.moveEventsInside (block, context, false, 0, to))
			{
				for (size_t k = i; k < end; k++)
				{
					done[k] = true;
					if (along)
						removeOverlapsOf (candidates[k]);
				}
			}
			i = end;
		}
	for (size_t index = 0; index < candidates.size (); index++)
	{
		if (done[index])
			continue;
		const Candidate& c = candidates[index];
		const double start = c.context->getGlobalStart (c.event);
		const double end = c.context->getGlobalEnd (c.event);
		double step = amount;
		if (mode == kSnap)
		{
			if (c.context != snapContext)
			{
				snapContext = c.context;
				snapAmount = snapped (start, 0) - start;
			}
			if (snapAmount == 0.)
				continue;
			step = snapAmount;
		}
		bool changed = false;
		if (mode == kMove || mode == kSnap)
		{
			const double local = c.context->toLocalTime (std::max (0., start + step));
			if (local != c.event->getStart ())
			{
				preparer.moveEventInside (c.event, c.context, 0, -1, local);
				changed = true;
			}
		}
		else if (mode == kStart)
		{
			const double target = std::max (0., std::min (start + step, end - 0.0001));
			if (target != start)
				changed = isSizeMode () == 1 ? preparer.moveStart (c.event, c.context, c.context->toLocalTime (target))
				                             : preparer.sizeStart (c.event, c.context, c.context->toLocalTime (target));
		}
		else
		{
			const double target = std::min (8640000., std::max (end + step, start + 0.0001));
			if (target != end)
				changed = isSizeMode () == 1 ? preparer.moveEnd (c.event, c.context, c.context->toLocalTime (target))
				                             : preparer.sizeEnd (c.event, c.context, c.context->toLocalTime (target), nullptr);
		}
		if (changed)
			removeOverlapsOf (c);
	}
	if (preparer.isEmpty ())
		return 1;
	preparer.commitWithAction (action, translateText16 (u"Nudge"));
	invalidate ();
	return 1;
}

//------------------------------------------------------------------------
// Navigation and the events under the cursor
//------------------------------------------------------------------------

int32 PTrackViewList::navigate (GAction* action, bool checkOnly)
{
	GSelection* selection = getSelection ();
	const int32 rows = countRows ();
	if (!action || !selection || rows == 0)
		return 0;
	const ConstString& name = action->getName ();
	auto is = [&name] (const char8* text) { return name == ConstString (text); };
	const bool add = is ("Add Left") || is ("Add Right") || is ("Add Up") || is ("Add Down");
	const bool left = is ("Left") || is ("Add Left");
	const bool right = is ("Right") || is ("Add Right");
	const bool up = is ("Up") || is ("Add Up");
	const bool down = is ("Down") || is ("Add Down");
	// The preference makes the vertical words the tracks' alone, over a
	// range too.
	if ((up || down) && upDownSelectsTracksOnly ().load ())
		return checkOnly ? 1 : navigateTracks (down ? kTrackDown : kTrackUp, add);
	if (FCast<PRangeSelection> (selection))
		return 0; // a range's navigation is the time view's
	const bool top = is ("Top"), bottom = is ("Bottom");
	if (!left && !right && !up && !down && !top && !bottom)
		return 0;
	if (checkOnly)
		return 1;
	// Every row's events in time order, and the selected ones.
	struct Place
	{
		int32 row;
		MEditContext* context;
		MEvent* event;
	};
	std::vector<std::vector<Place>> byRow (static_cast<size_t> (rows));
	std::vector<Place> chosen;
	walkRows (kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		byRow[size_t (row)].push_back ({row, context, event});
		if (shiftChosen (selection, event))
			chosen.push_back ({row, context, event});
		return true;
	});
	const Place* target = nullptr;
	if (top || bottom)
	{
		// Home and End: with a take chosen, the first (last) take of the
		// first chosen one's row is chosen alone and comes into view; then
		// the first (last) track is selected and its row shown.
		if (!chosen.empty ())
		{
			const std::vector<Place>& row = byRow[size_t (chosen.front ().row)];
			const Place& pick = top ? row.front () : row.back ();
			selectionWillChange (selection);
			selection->removeAll ();
			selection->add (pick.event);
			eventSelectionChangedEverywhere ();
			revealEvent (pick.event);
		}
		return navigateTracks (top ? kTrackTop : kTrackBottom, false);
	}
	if (chosen.empty ())
	{
		// No event selected: "Up" and "Down" step the track selection.
		if (up || down)
			return navigateTracks (down ? kTrackDown : kTrackUp, add);
		// "Right" takes the first event of the first selected track's row
		// (else the first row's).
		if (!right)
			return 1;
		int32 row = 0;
		for (int32 i = 0; i < rows; i++)
			if (MEvent* track = getRowTrack (i); track && track->isSelected ())
			{
				row = i;
				break;
			}
		if (!byRow[size_t (row)].empty ())
			target = &byRow[size_t (row)].front ();
	}
	else if (left || right)
	{
		// From the first (last) selected event to its neighbour in its row.
		const Place& anchor = left ? chosen.front () : chosen.back ();
		const std::vector<Place>& row = byRow[size_t (anchor.row)];
		for (size_t i = 0; i < row.size (); i++)
			if (row[i].event == anchor.event)
			{
				if (left && i > 0)
					target = &row[i - 1];
				else if (right && i + 1 < row.size ())
					target = &row[i + 1];
				break;
			}
	}
	else
	{
		// To the nearest event of the next row up (down) that holds any.
		const Place& anchor = up ? chosen.front () : chosen.back ();
		const double t = anchor.context->getGlobalStart (anchor.event);
		for (int32 r = anchor.row + (up ? -1 : 1); r >= 0 && r < rows && !target; r += up ? -1 : 1)
		{
			double best = 0.;
			for (const Place& place : byRow[size_t (r)])
			{
				const double start = place.context->getGlobalStart (place.event);
				const double end = place.context->getGlobalEnd (place.event);
				const double distance = t >= start && t < end ? 0. : std::fabs (start - t);
				if (!target || distance < best)
				{
					target = &place;
					best = distance;
				}
			}
		}
	}
	if (!target)
		return 1;
	selectionWillChange (selection);
	if (!add)
		selection->removeAll ();
	selection->add (target->event);
	eventSelectionChangedEverywhere ();
	revealEvent (target->event);
	return 1;
}

std::atomic<bool>& PTrackViewList::upDownSelectsTracksOnly ()
{
	static std::atomic<bool> on {false};
	return on;
}

void PTrackViewList::registerNavigationPreference ()
{
	GPreferenceManager* manager = GPreferenceManager::instance ();
	if (!manager || manager->findPreference ("PEventEdit", "UpdownKey Data-Selection"))
		return;
	auto* preference = new GPrefBoolValue (getTranslatedLiteral ("Use Up/Down Navigation Commands for Selecting Tracks only"),
	                                       &upDownSelectsTracksOnly ());
	if (!preference->setKey ("PEventEdit", "UpdownKey Data-Selection"))
		preference->load ();
	manager->addPreference (preference, {String (getTranslatedLiteral ("Editing")), String (getTranslatedLiteral ("Project"))});
	preference->release ();
}

VD_ONE_TIME_HOOK (true, ptrackviewlistNavigationHook, "PTrackViewList", 50)
{
	PTrackViewList::registerNavigationPreference ();
	return true;
}

int32 PTrackViewList::navigateTracks (int32 step, bool add)
{
	if (!list || list->countEntries () == 0)
		return -1;
	int32 first = -1, last = -1, selected = 0;
	for (int32 i = 0; i < list->countEntries (); i++)
		if (list->getEntry (i)->isSelected ())
		{
			if (first < 0)
				first = i;
			last = i;
			selected++;
		}
	// The row above the first selected (below the last), the first row
	// without a selected track; the first or the last row.
	const int32 end = list->countEntries () - 1;
	int32 target = first < 0 ? 0 : step == kTrackDown ? std::min (last + 1, end) : std::max (first - 1, 0);
	if (step == kTrackTop || step == kTrackBottom)
		target = step == kTrackTop ? 0 : end;
	if (selected == 1 && target == first)
		return 1;
	PTrackListEntry* entry = list->getEntry (target);
	if (!add)
		list->deselectAll ();
	list->selectTrack (entry->getTrack (), true);
	list->markSelectionChanged ();
	// Its row comes into view, two pixels inside the visible part.
	const int32 top = list->getPosition (target);
	list->showSpan (URect (0, top - 2, 0, top + entry->getHeight () + 2), PTrackList::kShowNearest);
	return 1;
}

bool PTrackViewList::selectEventsUnderCursor (bool selectedTracksOnly, double cursor, bool checkOnly)
{
	GSelection* selection = getSelection ();
	const int32 rows = countRows ();
	if (rows == 0 || !selection || FCast<PRangeSelection> (selection))
		return false;
	// Per row the front-most event across the cursor (the highest priority,
	// the later start on a tie).
	std::vector<MEvent*> front (static_cast<size_t> (rows), nullptr);
	bool any = false;
	walkRows (kLaneFilter, [&] (int32 row, MEditContext* context, MEvent* event) {
		if (selectedTracksOnly && !(context->getTrackEvent () && context->getTrackEvent ()->isSelected ()))
			return true;
		if (!(context->getGlobalStart (event) <= cursor && cursor < context->getGlobalEnd (event)))
			return true;
		MEvent*& best = front[size_t (row)];
		if (!best || event->getPriority () >= best->getPriority ())
			best = event;
		any = true;
		return !checkOnly;
	});
	if (checkOnly || !any)
		return any;
	selectionWillChange (selection);
	selection->removeAll ();
	for (MEvent* event : front)
		if (event)
			selection->add (event);
	eventSelectionChangedEverywhere ();
	return true;
}
