/*
 * Two helpers for moving events live here. One asks a context which other events overlap a given
 * event and lets the filter decide which of them count. The other gathers, per container context,
 * the range in global seconds that its contents need, then turns each range that sticks out of its
 * container into size commands. Requests go in through addNodeSizing first, and applyNodeSizing
 * reads the finished array once.
 */
#include "editors/timeviews/pnodesizing.h"

#include "editors/timeedit/ptimescale.h"
#include "editors/timeviews/meventimage.h"
#include "editors/timeviews/timeviewmodel.h"
#include "model/commands/mcommand.h"
#include "model/commands/mmovecommands.h"
#include "model/context/meditcontext.h"
#include "model/data/mevent.h"

#include <algorithm>

DEFINE_FCLASS (PNodeSizingData, &CmObject::metaClass, 1);

bool EventCoverFilter::accept (MEvent* candidate) const
{
	if (!candidate || candidate == event)
		return false;
	if (laneAware && timeviewmodel::laneIndexOf (candidate) == timeviewmodel::laneIndexOf (event))
		return false;
	if (event && event->isCrossfadePartner (candidate))
		return false;
	if (!laneAware)
		return true;
	// Reached only in lane-aware mode: a muted event in another lane does not cover unless its
	// flag 4 is set.
	return !candidate->isMuted () || candidate->testFlag4 ();
}

bool EventCoverFilter::matches (CmObject* object) const
{
	return accept (dynamic_cast<MEvent*> (object));
}

int32 computeCoverState (MEventImage* image, bool laneAware, MEvent* event, MContext* context, MRanges* ranges)
{
	if (!image || !event || !context || !image->isCoverable (event, context))
		return 0;
	EventCoverFilter filter (event, laneAware);
	return context->findOverlaps (event, &filter, ranges);
}

PNodeSizingData* PNodeSizingArray::find (MContext* node) const
{
	for (int32 i = 0; i < size (); i++)
		if (auto* entry = static_cast<PNodeSizingData*> (at (i)); entry && entry->node == node)
			return entry;
	return nullptr;
}

void addNodeSizing (PNodeSizingArray& array, MContext* node, double start, double end)
{
	// Searching before adding keeps one entry per node: requests 2 to 5 and 4 to 9 leave a single
	// entry 2 to 9.
	if (PNodeSizingData* entry = array.find (node))
	{
		entry->start = std::min (entry->start, start);
		entry->end = std::max (entry->end, end);
		return;
	}
	array.add (new PNodeSizingData (node, start, end));
}

namespace
{
/** The time snapped in mode 0; when that lands on the wrong side of it,
 * snapped again in the fallback mode (1 earlier, 2 later). */
double nodeSizingSnap (const PTimeScale* scale, double seconds, int32 fallback)
{
	if (!scale)
		return seconds;
	TTime time (secondsDomain, seconds);
	scale->snapToGrid (time, 0, true);
	const double nearest = time.seconds ();
	// If mode 0 moves a start of 3.9 to 4.0, the container would cut off its content, so the
	// original time is snapped again in mode 1.
	if ((fallback == 1 && nearest > seconds) || (fallback == 2 && nearest < seconds))
	{
		TTime again (secondsDomain, seconds);
		scale->snapToGrid (again, fallback, true);
		return again.seconds ();
	}
	return nearest;
}
} // namespace

void applyNodeSizing (const PNodeSizingArray& array, MMacroCommand& macro, const PTimeScale* scale)
{
	for (int32 i = 0; i < array.size (); i++)
	{
		auto* entry = static_cast<PNodeSizingData*> (array.at (i));
		auto* node = entry ? dynamic_cast<MEditContext*> (entry->node) : nullptr;
		MEvent* event = node ? node->getContainer () : nullptr;
		MEditContext* outer = node ? node->getParent () : nullptr;
		if (!event || !outer || (event->getFlags () & MEvent::kLengthLocked))
			continue;
		const double start = outer->getGlobalStart (event);
		const double end = outer->getGlobalEnd (event);
		if (entry->start < start)
		{
			const double snapped = nodeSizingSnap (scale, entry->start, 1);
			// The range is global, while the command takes a time local to the outer context.
			macro.addCommand (new MSizeStartCommand (event, outer, outer->toLocalTime (snapped)));
		}
		if (entry->end > end)
		{
			const double snapped = nodeSizingSnap (scale, entry->end, 2);
			macro.addCommand (new MSizeEndCommand (event, outer, nullptr, outer->toLocalTime (snapped)));
		}
	}
}
