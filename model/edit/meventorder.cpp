#include "model/edit/meventorder.h"

#include "model/data/mevent.h"
#include "model/data/prangeselection.h"

#include <algorithm>

namespace {

// What the order reads of an event, read once per event by the sort.
struct EventOrderKey
{
	double start;
	int32 mode;
	int32 priority;
	int32 row;
	bool silent;
	MEvent* event;
};

EventOrderKey orderKeyOf (MEvent* event)
{
	return {event->getStart (),
	        event->getOrderMode (),
	        event->getPriority (),
	        event->getVertical (),
	        event->isMuted () && !event->isAudible (),
	        event};
}

// compareEventOrder on keys: a sorts after b.
bool keySortsAfter (const EventOrderKey& a, const EventOrderKey& b)
{
	if (a.mode == b.mode)
	{
		if (a.mode == MEvent::kOrderByVertical)
		{
			if (a.start == b.start && a.row > b.row)
				return true;
		}
		else if (a.mode == MEvent::kOrderByPriority)
		{
			if (a.silent != b.silent)
				return b.silent;
			if (a.priority != b.priority)
				return a.priority > b.priority;
		}
	}
	return a.start > b.start;
}

} // namespace

bool compareEventOrder (MEvent* a, MEvent* b)
{
	if (a == b || !a || !b)
		return false;
	return keySortsAfter (orderKeyOf (a), orderKeyOf (b));
}

void sortEventsInOrder (std::vector<MEvent*>& events)
{
	if (events.size () < 2)
		return;
	std::vector<EventOrderKey> keys;
	keys.reserve (events.size ());
	for (MEvent* event : events)
		keys.push_back (orderKeyOf (event));
	std::stable_sort (keys.begin (), keys.end (),
	                  [] (const EventOrderKey& a, const EventOrderKey& b) { return keySortsAfter (b, a); });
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
	const int32 index = origin < 0 ? row + offset : origin - row - offset;
	return selection->isAllTracks () || (index >= 0 && selection->isRowSelected (index));
}
