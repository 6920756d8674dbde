// The marker track's edit methods: markers only, numbered as they come, and
// time inserted into or deleted from the project moving them whole.
#include "model/tempo/mmarkertrack.h"

#include "core/iptr.h"
#include "model/commands/mcommandpreparer.h"
#include "model/commands/mmovecommands.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/nodes/mlistnode.h"
#include "model/tempo/mmusicalcommands.h"
#include "storage/archiveobjects.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

/** A marker or cycle marker of exactly its class, known by its name's
 * address (a marker track's every event, on every range edit). */
bool isPlainMarker (const MEvent* event)
{
	const char* name = event ? event->getClassName () : nullptr;
	return name && (name == MMarkerEvent::kFClassName || name == MRangeMarkerEvent::kFClassName);
}

/** The event as a marker, or null: only a class other than the plain
 * markers' asks the class chain. */
MMarkerEvent* markerOf (MEvent* event)
{
	if (isPlainMarker (event))
		return static_cast<MMarkerEvent*> (event);
	return FCast<MMarkerEvent> (event);
}

/** canMove, asked of the flags alone for the marker classes themselves
 * (they keep MEvent's and have no child node, so no root to ask). */
bool markerCanMove (MEvent* marker)
{
	return isPlainMarker (marker) ? marker->isMovableByFlags () : marker->canMove ();
}

/** The markers to visit: the given accessor's, else the container's
 * children, in start order (taken before anything is prepared). */
std::vector<IPtr<MEvent>> markersToVisit (MContext& context, MAccessor* given)
{
	std::vector<IPtr<MEvent>> events;
	IPtr<MAccessor> own;
	MAccessor* accessor = given;
	if (!accessor)
	{
		MEvent* container = context.getContainer ();
		own = IPtr<MAccessor>::adopt (container ? container->newChildAccessor (MAccessor::kRead) : nullptr);
		if (!own && context.getDataNode ())
			own = IPtr<MAccessor>::adopt (context.getDataNode ()->newAccessor (MAccessor::kRead));
		accessor = own.get ();
	}
	if (!accessor)
		return events;
	if (MDataNode* node = context.getDataNode ())
		events.reserve (size_t (std::max (0, node->countChildren ())));
	if (given)
		accessor->first ();
	while (!accessor->isDone ())
		if (MEvent* event = accessor->next (); markerOf (event))
			events.push_back (IPtr<MEvent>::share (event));
	return events;
}

/** The same markers, borrowed, walked straight off a list node's children
 * when no accessor is given (nothing changes while they are gathered: the
 * edits only prepare commands). */
// Calls visit for the markers in the order of their starts until it answers
// false: off the list's links under its read lock when the context's node is
// the track's own list (no held reference nor copy of the list), else those
// markersToVisit gives. There, a block of the list's start blocks that
// takeWhole takes (asked with its first event) is passed over without a
// visit, as is the rest of a block from another event takeWhole takes
// (asked with that event).
// False when visit stopped the walk.
template <class Visit, class TakeWhole>
bool visitMarkersInOrder (MContext& context, MAccessor* given, Visit visit, TakeWhole takeWhole)
{
	MEvent* container = context.getContainer ();
	auto* list = given || !container ? nullptr : FCast<MListNode> (container->getChildNode ());
	if (!list || list != context.getDataNode ())
	{
		for (const IPtr<MEvent>& held : markersToVisit (context, given))
			if (!visit (held.get ()))
				return false;
		return true;
	}
	// Read under the node's read lock, as an accessor reads.
	IPtr<MAccessor> reading = IPtr<MAccessor>::adopt (list->newAccessor (MAccessor::kRead));
	MStartBlocks* blocks = list->getStartBlocks ();
	for (CmIDLink* link = list->getChildren ().getFirst (); link;)
	{
		auto* event = static_cast<MEvent*> (link);
		if (MStartBlock* block = blocks ? event->getStartBlock () : nullptr; block && takeWhole (*block, event))
		{
			// The blocks cover the list: the next ones are asked by
			// themselves, their events not read.
			const std::vector<MStartBlock*>& all = blocks->getBlocks ();
			size_t next = size_t (block->index) + 1;
			while (next < all.size () && takeWhole (*all[next], all[next]->first))
				next++;
			link = next < all.size () ? all[next]->first : nullptr;
			continue;
		}
		if (markerOf (event) && !visit (event))
			return false;
		link = link->getNext ();
	}
	return true;
}

template <class Visit> bool visitMarkersInOrder (MContext& context, MAccessor* given, Visit visit)
{
	return visitMarkersInOrder (context, given, visit, [] (const MStartBlock&, MEvent*) { return false; });
}

MMarkerTrackEvent* markerTrackOf (MContext& context)
{
	return FCast<MMarkerTrackEvent> (context.getContainer ());
}

} // namespace

MMarkerTrackEditMethods& MMarkerTrackEditMethods::instance ()
{
	static MMarkerTrackEditMethods methods;
	return methods;
}

MEditMethods* MMarkerTrackEvent::getEditMethods ()
{
	return &MMarkerTrackEditMethods::instance ();
}

bool MMarkerTrackEditMethods::adoptEvent (MContext& context, MEvent* event)
{
	MMarkerTrackEvent* track = markerTrackOf (context);
	auto* marker = FCast<MMarkerEvent> (event);
	if (!track || !marker)
		return false;
	if (marker->getId () == 0)
		marker->storeId (marker->isCycleMarker () ? nextFreeCycleId (track) : nextFreePositionId (track));
	return true;
}

MEvent* MMarkerTrackEditMethods::createEvent (MContext& context)
{
	MMarkerTrackEvent* track = markerTrackOf (context);
	return track ? new MMarkerEvent (0., u"", nextFreePositionId (track)) : nullptr;
}

FUnknown* MMarkerTrackEditMethods::makeInsertable (MContext& context, FUnknown* object, double time)
{
	FUnknown* placed = MEditMethods::makeInsertable (context, object, time);
	auto* marker = FCast<MMarkerEvent> (asCmObject (placed));
	if (!marker)
		return nullptr;
	adoptEvent (context, marker);
	return placed;
}

bool MMarkerTrackEditMethods::insertTime (MCommandPreparer& preparer, MContext& context, const MTransferSpans& spans,
                                          bool checkOnly, bool keep, MAccessor* accessor)
{
	const double s = spans.secondStart;
	const double d = spans.secondLength;
	if (!(d > 0.))
		return false;
	MDataNode* node = context.getDataNode ();
	auto* list = FCast<MListNode> (node);
	const double localD = keep ? context.toLocalTime (s + d) - context.toLocalTime (s) : 0.;
	// Every marker after the insert moves on by one local amount when the
	// time is kept in musical place or the track counts in seconds from 0:
	// then whole blocks of the list's start blocks after the first moved
	// marker move by their offsets, not visited (one with a marker that
	// cannot move is visited, and finds it).
	const TTimeDomain& domain = context.getDomain ();
	const bool linear = keep || (domain.getType () == secondsDomain.getType () && !domain.isMusical () &&
	                             domain.getPeriod () == secondsDomain.getPeriod () &&
	                             context.getOriginTime ().getValue () == 0.);
	const double localShift = keep ? localD : d;
	// Gathered first: a locked marker refuses the whole edit before any of
	// its commands reach the preparer. Every marker from the insert on moves
	// on, which keeps their order: one command moves them where they stand,
	// unless some stay behind (a marker that cannot move, or markers left out
	// of the given accessor), which only a move that sorts them in again
	// keeps in order.
	std::vector<IPtr<MCommand>> commands;
	// Each moved marker with its start now and its new one: the markers are
	// visited once (a cache miss each, on a long list), so what the commands
	// need is read then.
	struct Move
	{
		MEvent* marker;
		double from, to;
	};
	std::vector<Move> moves;
	bool someStay = false;
	bool refused = false;
	int32 unvisited = 0;
	auto gather = [&] (bool byBlocks) {
		commands.clear ();
		moves.clear ();
		someStay = accessor != nullptr;
		refused = false;
		unvisited = 0;
		const int32 children = node ? node->countChildren () : 0;
		moves.reserve (size_t (std::max (0, byBlocks ? std::min (children, 4 * MStartBlocks::kBlockSize) : children)));
		auto visit = [&] (MEvent* marker) {
			// Its start read once: the global start and the move both need it.
			const double from = marker->getStart ();
			const double g = context.toGlobalTime (from);
			if (!markerCanMove (marker))
			{
				someStay = someStay || g >= s;
				return true;
			}
			if (g >= s)
			{
				const bool locked = (marker->getFlags () & MEvent::kPositionLocked) != 0;
				if (checkOnly || locked)
				{
					refused = locked;
					return false;
				}
				moves.push_back ({marker, from, linear ? from + localShift : context.toLocalTime (g + d)});
			}
			else if (!marker->isZeroLength () && context.getGlobalEnd (marker) > s)
			{
				// A cycle marker across the insertion point grows by the gap.
				const bool locked = (marker->getFlags () & MEvent::kLocked) != 0;
				if (checkOnly || locked)
				{
					refused = locked;
					return false;
				}
				const double length = keep ? marker->getLength () + localD
				                           : context.toLocalTime (context.getGlobalEnd (marker) + d) - marker->getStart ();
				commands.push_back (IPtr<MCommand>::adopt (new MLengthCommand (marker, list, length)));
			}
			return true;
		};
		// A block after the first moved marker starts after the insert: it
		// moves on whole unless one of its markers is held; so does the rest
		// of the first moved marker's block.
		auto takeWhole = [&] (const MStartBlock& block, MEvent* from) {
			const bool whole = block.first == from;
			if (!byBlocks || moves.empty () || someStay || (whole && block.held != 0) ||
			    (!whole && (moves.front ().marker->getStartBlock () != &block ||
			                !MStartBlocks::isRestFree (moves.front ().marker))))
				return false;
			unvisited += whole ? block.count : MStartBlocks::countRestOfBlock (from);
			return true;
		};
		return visitMarkersInOrder (context, accessor, visit, takeWhole);
	};
	bool walked = gather (linear && !checkOnly);
	// Markers that stay after whole blocks were passed over: each moves by
	// its own command, so every one is visited.
	if (walked && someStay && unvisited > 0)
		walked = gather (false);
	if (!walked)
		return !refused;
	if (checkOnly)
		return false;
	for (IPtr<MCommand>& command : commands)
		preparer.addCommand (command.detach ());
	if (!someStay && moves.size () + size_t (unvisited) > 1)
	{
		auto* shift = linear ? new MShiftInPlaceCommand (node, localShift) : new MShiftInPlaceCommand (node);
		shift->reserve (moves.size ());
		for (const Move& move : moves)
			shift->add (move.marker, move.to, move.from);
		shift->addUnvisited (unvisited);
		preparer.addCommand (shift);
	}
	else
		for (const Move& move : moves)
			preparer.addCommand (new MMoveInsideCommand (move.marker, node, move.marker->getPriority (), -1, move.to));
	return true;
}

bool MMarkerTrackEditMethods::deleteTime (MCommandPreparer& preparer, MContext& context, bool checkOnly, bool keep,
                                          MAccessor* accessor, double x, double m)
{
	if (!(m > 0.))
		return false;
	const double u = x + m;
	const double t = context.toLocalTime (x);
	const double v = context.toLocalTime (u);
	const double localM = v - t;
	MDataNode* node = context.getDataNode ();
	auto* list = FCast<MListNode> (node);
	for (const IPtr<MEvent>& held : markersToVisit (context, accessor))
	{
		MEvent* marker = held.get ();
		if (!marker->canMove ())
			continue;
		const double gs = context.getGlobalStart (marker);
		const double ge = marker->isZeroLength () ? gs : context.getGlobalEnd (marker);
		if (gs >= u)
		{
			if (checkOnly)
				return true;
			const double to = keep ? marker->getStart () - localM : context.toLocalTime (gs - m);
			preparer.addCommand (new MMoveInsideCommand (marker, node, marker->getPriority (), -1, to));
		}
		else if (x <= gs && ge <= u)
		{
			if (checkOnly)
				return true;
			preparer.removeEvent (marker, &context, false, false);
		}
		else if (marker->isZeroLength ())
			continue;
		else if (gs < x && ge > x)
		{
			// Starts before the range and reaches into it (or over it: then
			// it shrinks by the range once, its start staying).
			if (checkOnly)
				return true;
			const double length = ge > u ? marker->getLength () - localM : t - marker->getStart ();
			preparer.addCommand (new MLengthCommand (marker, list, length));
		}
		else if (gs < u && ge > u)
		{
			// Starts inside the range, ends after it: it starts at the cut and
			// its end moves back by the range.
			if (checkOnly)
				return true;
			const double end = marker->getStart () + marker->getLength ();
			preparer.addCommand (
			    new MSizeCommand (marker, list, 0, t, std::max (0., end - v), marker->getOffset (), -1.));
		}
	}
	return !checkOnly;
}

bool MMarkerTrackEditMethods::hasPositionMarkerAt (MMarkerTrackEvent* track, double time)
{
	MDataNode* node = track ? track->getChildNode () : nullptr;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node ? node->newAccessor (MAccessor::kRead) : nullptr);
	if (!accessor)
		return false;
	while (!accessor->isDone ())
	{
		MEvent* event = accessor->next ();
		if (!event || !event->isZeroLength () || !FCast<MMarkerEvent> (event))
			continue;
		if (std::fabs (event->getStart () - time) < 1e-4)
			return true;
		if (event->getStart () > time)
			break;
	}
	return false;
}
