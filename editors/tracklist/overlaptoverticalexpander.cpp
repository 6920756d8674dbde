/*
 * Settles overlapping events into lanes in two stages. expand first has buildClusters group the
 * lane-keeping events by time, then goes through each cluster from lane 0 upward. In every lane
 * the events highest in the stacking order are kept, and the ones they block are pushed up by
 * shiftLanes, to be judged again when the loop reaches the next lane. The event's own lane index
 * is the only record of progress: setLane changes it at once, and the next collectLane reads it
 * back. Nothing is rearranged without a context that has a container with a child node.
 */
#include "editors/tracklist/overlaptoverticalexpander.h"

#include "core/iptr.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mcommand.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/edit/meventorder.h"

#include <algorithm>
#include <limits>

DEFINE_FCLASS (MEventCluster, &CmObject::metaClass, 0);
DEFINE_FCLASS (OverlapToVerticalExpander, &CmObject::metaClass, 0);

namespace
{

/** Only the kinds that keep a lane (audio events and audio parts, the
 * priority-ordered ones) take part: any other kind answers lane 0 whatever
 * it is given, and its vertical value means something else. */
bool takesLanes (MEvent* event)
{
	return event && event->getOrderMode () == MEvent::kOrderByPriority;
}

bool contains (const std::vector<MEvent*>& events, MEvent* event)
{
	return std::find (events.begin (), events.end (), event) != events.end ();
}

/** The lowest lane at or above the lane among the cluster's events, -1 none. */
int32 lowestLaneFrom (const MEventCluster& cluster, int32 lane)
{
	// Lanes are never negative here when found, since the callers search from 0 up, so -1 can
	// stand for no match.
	int32 lowest = -1;
	for (MEvent* event : cluster.getEvents ())
		if (const int32 at = event->getLaneIndex (); at >= lane && (lowest < 0 || at < lowest))
			lowest = at;
	return lowest;
}

int32 highestLane (const MEventCluster& cluster)
{
	// An empty cluster gives -1, which the caller's + 1 turns into 0 lanes.
	int32 highest = -1;
	for (MEvent* event : cluster.getEvents ())
		highest = std::max (highest, event->getLaneIndex ());
	return highest;
}

} // namespace

//------------------------------------------------------------------------
// MEventCluster
//------------------------------------------------------------------------
void MEventCluster::add (MEvent* event)
{
	if (!event || !context)
		return;
	const double s = context->getGlobalStart (event);
	const double e = std::max (s, context->getGlobalEnd (event));
	// A range without length is replaced, not widened. Otherwise the initial 0 to 0 would pull a
	// first event at 5 to 7 into a range of 0 to 7.
	if (end - start != 0.)
	{
		start = std::min (start, s);
		end = std::max (end, e);
	}
	else
	{
		start = s;
		end = e;
	}
	events.push_back (event);
}

bool MEventCluster::overlaps (MEvent* event) const
{
	if (!event || !context || !(end - start > 0.))
		return false;
	// Both comparisons are strict, so an event that starts exactly at the cluster's end opens a
	// new one. Neither the tolerance nor crossfade partners count here: a cluster may hold pairs
	// that eventsOverlap rejects, and expand tests the pairs itself.
	return context->getGlobalStart (event) < end && context->getGlobalEnd (event) > start;
}

//------------------------------------------------------------------------
// OverlapToVerticalExpander
//------------------------------------------------------------------------
bool OverlapToVerticalExpander::hasContainer () const
{
	return context && context->getContainer () && context->getContainer ()->getChildNode ();
}

void OverlapToVerticalExpander::buildClusters (std::vector<MEventCluster>& clusters) const
{
	if (!hasContainer ())
		return;
	MDataNode* node = context->getContainer ()->getChildNode ();
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	if (!accessor)
		return;
	for (accessor->first (); !accessor->isDone ();)
	{
		MEvent* event = accessor->next ();
		if (!takesLanes (event))
			continue;
		// Only the last cluster is asked, which relies on the events arriving in start order.
		// Events at 0 to 4, 3 to 6 and 5 to 8 form one cluster from 0 to 8, though the first and
		// the last do not meet.
		if (clusters.empty () || !clusters.back ().overlaps (event))
			clusters.emplace_back (context);
		clusters.back ().add (event);
	}
}

void OverlapToVerticalExpander::collectLane (int32 lane, const MEventCluster& cluster, std::vector<MEvent*>& ordered) const
{
	ordered.clear ();
	for (MEvent* event : cluster.getEvents ())
		if (event->getLaneIndex () == lane)
			ordered.push_back (event);
	sortEventsInOrder (ordered);
}

int32 OverlapToVerticalExpander::shiftLanes (const MEventCluster& cluster, const std::vector<MEvent*>& excluded, int32 lane,
                                             int32 delta)
{
	std::vector<MEvent*> moving;
	for (MEvent* event : cluster.getEvents ())
		if (event->getLaneIndex () >= lane && !contains (excluded, event))
			moving.push_back (event);
	int32 highest = 0;
	for (MEvent* event : moving)
	{
		// The sum is made in 64 bits and clamped, so a lane at the top of the int32 range stays
		// there instead of wrapping to a negative one.
		const int64 wanted = int64 (event->getLaneIndex ()) + delta;
		const int32 next = int32 (std::clamp<int64> (wanted, 0, std::numeric_limits<int32>::max ()));
		setLane (event, next, context);
		highest = std::max (highest, next);
	}
	// The matching events of the other tracks of an edit group would follow
	// here; this system has no edit groups yet.
	return moving.empty () ? -1 : highest;
}

void OverlapToVerticalExpander::setLane (MEvent* event, int32 lane, MContext* eventContext)
{
	MEvent* container = eventContext ? eventContext->getContainer () : nullptr;
	MDataNode* node = container ? container->getChildNode () : nullptr;
	// An unchanged lane returns before the macro is touched, so lanes that are already in order
	// add no commands.
	if (!event || event->getLaneIndex () == lane)
		return;
	if (macro)
	{
		macro->executeAndAdd (new MVerticalCommand (event, node, lane));
		return;
	}
	event->setLaneIndex (lane);
	if (node)
	{
		node->childChanged (event, false);
		node->postChange ();
	}
}

bool OverlapToVerticalExpander::eventsOverlap (MEvent* a, MEvent* b) const
{
	if (!a || !b || a == b || !context)
		return false;
	// Both sides are asked, so a partnership known to just one of the two events is enough.
	if (a->isCrossfadePartner (b) || b->isCrossfadePartner (a))
		return false;
	const double from = std::max (context->getGlobalStart (a), context->getGlobalStart (b));
	const double to = std::min (context->getGlobalEnd (a), context->getGlobalEnd (b));
	// For events that lie apart the difference is negative, so one comparison covers gaps, touches
	// and tiny overlaps.
	return to - from > kOverlapTolerance;
}

bool OverlapToVerticalExpander::eventsAbut (MEvent* a, MEvent* b) const
{
	if (!a || !b || a == b || !context || eventsOverlap (a, b))
		return false;
	// The times must be equal exactly. Two events that overlap by 2e-6 are under the tolerance and
	// do not touch either, so they neither overlap nor abut.
	return context->getGlobalEnd (a) == context->getGlobalStart (b) ||
	       context->getGlobalEnd (b) == context->getGlobalStart (a);
}

MEvent* OverlapToVerticalExpander::findOverlapping (const std::vector<MEvent*>& events, MEvent* event) const
{
	for (MEvent* other : events)
		if (eventsOverlap (other, event))
			return other;
	return nullptr;
}

int32 OverlapToVerticalExpander::expand ()
{
	if (!hasContainer ())
		return 0;
	std::vector<MEventCluster> clusters;
	buildClusters (clusters);
	int64 result = 0;
	std::vector<MEvent*> ordered, kept, moved, excluded;
	for (const MEventCluster& cluster : clusters)
	{
		// Counted in 64 bits because a highest lane of INT32_MAX plus one does not fit in 32.
		int64 lanes = int64 (highestLane (cluster)) + 1;
		bool gapClosed = false;
		for (int32 j = 0; j < lanes; j++)
		{
			collectLane (j, cluster, ordered);
			kept.clear ();
			moved.clear ();
			if (ordered.empty ())
			{
				// An empty lane closes: everything above comes down to it.
				// In one step, however wide the gap (a lane index read from
				// a damaged file may lie far above the others).
				const int32 next = lowestLaneFrom (cluster, j);
				if (next < 0)
					break; // nothing at or above this lane
				// With events in lanes 0 and 3, lane 1 is empty, next is 3 and the delta 1 - 3 =
				// -2 brings the upper event to lane 1.
				shiftLanes (cluster, {}, j, j - next);
				gapClosed = true;
				collectLane (j, cluster, ordered);
				if (ordered.empty ())
					break;
			}
			// From the top of the stack down: an event stays when it
			// overlaps none of those already kept here.
			for (auto it = ordered.rbegin (); it != ordered.rend (); ++it)
				if (MEvent* over = findOverlapping (kept, *it))
					moved.push_back (over);
				else
					kept.push_back (*it);
			// moved holds the kept events that block another one, not the blocked events. If it is
			// empty, no two events of this lane overlap and the lane is done.
			if (moved.empty ())
				continue;
			for (auto it = ordered.rbegin (); it != ordered.rend (); ++it)
			{
				bool abuts = false;
				for (MEvent* m : moved)
					abuts |= eventsAbut (*it, m);
				if (abuts && !findOverlapping (moved, *it))
					moved.push_back (*it);
			}
			excluded = kept;
			excluded.insert (excluded.end (), moved.begin (), moved.end ());
			// The blocked events are in neither list, so they go up together with everything in
			// the higher lanes. They therefore have lane j + 1 to themselves. If nothing moves the
			// result is -1 and lanes stays as it is.
			const int32 highest = shiftLanes (cluster, excluded, j, 1);
			lanes = std::max (lanes, int64 (highest) + 1);
		}
		// lanes never shrinks inside the loop. After lanes 0 and 3 have closed up to 0 and 1 it
		// still says 4, so the highest lane is read again and gives 2.
		if (gapClosed)
			lanes = int64 (highestLane (cluster)) + 1;
		result = std::max (result, lanes);
	}
	return int32 (std::min<int64> (result, std::numeric_limits<int32>::max ()));
}
