/*
 * Orders events by keys read from them once, and answers the small filters that test one event's
 * flag or row. compareEventOrder and sortEventsInOrder both go through MEventSorter::sortsAfter,
 * so a change to the rule reaches single comparisons and whole sorts together.
 */
#include "model/edit/meventorder.h"

#include "model/data/mevent.h"
#include "model/data/prangeselection.h"

#include <algorithm>

MEventSorter MEventSorter::of (MEvent* event)
{
	if (!event)
		return {};
	return {event->getStart (),
	        event->getOrderMode (),
	        event->getPriority (),
	        event->getVertical (),
	        event->isMuted () && !event->isAudible (),
	        event};
}

bool MEventSorter::sortsAfter (const MEventSorter& b) const
{
	if (mode == b.mode)
	{
		if (mode == MEvent::kOrderByVertical)
		{
			if (start == b.start && row > b.row)
				return true;
		}
		else if (mode == MEvent::kOrderByPriority)
		{
			// Exactly one of the two is silent here; this one sorts after when the silent one is
			// b.
			if (silent != b.silent)
				return b.silent;
			if (priority != b.priority)
				return priority > b.priority;
		}
	}
	// Reached by pairs of different modes and by ties on priority; a vertical pair at one start
	// gets false here.
	return start > b.start;
}

bool compareEventOrder (MEvent* a, MEvent* b)
{
	if (a == b || !a || !b)
		return false;
	return MEventSorter::of (a).sortsAfter (MEventSorter::of (b));
}

void sortEventsInOrder (std::vector<MEvent*>& events)
{
	if (events.size () < 2)
		return;
	std::vector<MEventSorter> keys;
	keys.reserve (events.size ());
	for (MEvent* event : events)
		keys.push_back (MEventSorter::of (event));
	// The sort asks whether a comes before b, which is the same as b sorting after a; hence the
	// exchanged operands.
	std::stable_sort (keys.begin (), keys.end (),
	                  [] (const MEventSorter& a, const MEventSorter& b) { return b.sortsAfter (a); });
	for (size_t i = 0; i < keys.size (); i++)
		events[i] = keys[i].event;
}

bool MEventFlagFilter::ask (MEvent* event) const
{
	if (!event)
		return false;
	if (test)
		return (event->*test) ();
	return constTest && (event->*constTest) ();
}

bool MEventFlagFilter::accept (MEvent* event) const
{
	return ask (event);
}

bool MRangeSelVerticalFilter::accept (MEvent* event) const
{
	if (!selection || !event)
		return false;
	const int32 row = event->getVertical ();
	// With origin 5 and offset 1, row 2 gives index 5 - 2 - 1 = 2.
	const int32 index = origin < 0 ? row + offset : origin - row - offset;
	return selection->isAllTracks () || (index >= 0 && selection->isRowSelected (index));
}
