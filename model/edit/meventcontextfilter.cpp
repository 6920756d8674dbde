/*
 * Judges an event by the times its context reports for it, by a plain event filter, or by a chain
 * of such filters. The range filters read global times from the context, so their bounds must be
 * in the same unit. The macro passes event and context unchanged to each member, and a plain
 * filter joins that chain through the adapter.
 */
#include "model/edit/meventcontextfilter.h"

#include "model/context/mcontext.h"
#include "model/data/meventfilter.h"

DEFINE_ABSTRACT_FCLASS (MEventContextFilter, nullptr, 0);
DEFINE_ABSTRACT_FCLASS (MRangeOverlapFilter, &MEventContextFilter::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MStartTimeInRangeFilter, &MEventContextFilter::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MEventToEventContextFilterAdapter, &MEventContextFilter::metaClass, 0);
DEFINE_ABSTRACT_FCLASS (MMacroEventContextFilter, &MEventContextFilter::metaClass, 0);

bool MRangeOverlapFilter::accept (MEvent* event, MContext* context) const
{
	if (!event || !context)
		return true;
	// Both bounds are closed: an event from 10 to 20 overlaps the range 20..30, since 20 <= 20 and
	// 30 >= 10.
	const double s = context->getGlobalStart (event);
	const double e = context->getGlobalEnd (event);
	// Comparisons with not-a-number fail: such an event is refused.
	return start <= e && end >= s;
}

bool MStartTimeInRangeFilter::accept (MEvent* event, MContext* context) const
{
	if (!event || !context)
		return true;
	const double s = context->getGlobalStart (event);
	// The end is open, so an event on the border of two adjoining ranges belongs to the later one
	// only.
	return start <= s && s < end;
}

bool MEventToEventContextFilterAdapter::accept (MEvent* event, MContext* context) const
{
	// The context plays no part in the answer.
	return !filter || filter->accept (event);
}

MMacroEventContextFilter::MMacroEventContextFilter (MEventContextFilter* first)
{
	filters.reserve (10);
	addFilter (first);
}

void MMacroEventContextFilter::addFilter (MEventContextFilter* filter)
{
	if (filter)
		filters.push_back (IPtr<MEventContextFilter>::share (filter));
}

void MMacroEventContextFilter::addEventFilter (const MEventFilter* filter)
{
	// adopt takes over the reference the new adapter starts with; share would add a second one
	// that nobody releases.
	if (filter)
		filters.push_back (IPtr<MEventContextFilter>::adopt (new MEventToEventContextFilterAdapter (filter)));
}

bool MMacroEventContextFilter::accept (MEvent* event, MContext* context) const
{
	for (const IPtr<MEventContextFilter>& filter : filters)
		if (!filter->accept (event, context))
			return false;
	return true;
}
