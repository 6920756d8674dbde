/*
 * Works out how the stacked events of a view hide one another and keeps the result for layered
 * drawing. OverlapAnalyzer has buildPackages turn the events of its accessor into packages in
 * start order, compares them in pairs and writes the covered spans and covered events into the
 * packages. collectVisible then picks the packages of a local time window, and nextPackage walks
 * them from the bottom of the stack up. Analysis, collecting and walk share one index, current, so
 * they must not be interleaved. The spans of drawn rectangles are a separate record that lasts
 * until endDrawing.
 */
#include "editors/tracklist/meventoverlapdata.h"

#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/mtracklink.h"
#include "model/edit/meventorder.h"

#include <algorithm>
#include <atomic>
#include <limits>

DEFINE_FCLASS (MOverlapData, &CmObject::metaClass, 0);
DEFINE_FCLASS (MEventOverlapData, &CmObject::metaClass, 0);

namespace
{
std::atomic<uint32> overlapDataOptions{0};

/** The lane track the context shows, or null. */
MEvent* laneContainerOf (MContext* context)
{
	MEvent* container = context ? context->getContainer () : nullptr;
	MTrackLink* link = container ? container->getTrackLink () : nullptr;
	return link && link->isLaneTrack () ? container : nullptr;
}
} // namespace

//------------------------------------------------------------------------
// OverlapSpans
//------------------------------------------------------------------------
void OverlapSpans::add (double from, double to, double margin)
{
	// Spans that end more than margin before the new one are passed over. With [0, 2] and [5, 6],
	// adding 2.5 to 4.5 with margin 1 first widens [0, 2] to [0, 4.5], then takes in [5, 6]
	// because 5 <= 5.5, which leaves [0, 6].
	auto it = spans.begin ();
	while (it != spans.end () && it->second + margin < from)
		++it;
	if (it == spans.end () || to + margin < it->first)
	{
		spans.insert (it, {from, to});
		return;
	}
	it->first = std::min (it->first, from);
	it->second = std::max (it->second, to);
	auto last = std::next (it);
	// The end grows as spans are swallowed, so it is compared afresh on each turn.
	while (last != spans.end () && last->first <= it->second + margin)
	{
		it->second = std::max (it->second, last->second);
		++last;
	}
	spans.erase (std::next (it), last);
}

bool OverlapSpans::containsSpan (double a, double b, double margin) const
{
	if (margin > 0)
	{
		a += margin;
		b -= margin;
	}
	// Looking for one holding span is enough: add merges spans that meet, so two neighbours have a
	// gap between them.
	for (const auto& span : spans)
		if (span.first <= a && b <= span.second)
			return true;
	return false;
}

bool OverlapSpans::getRange (int32 index, double& from, double& to) const
{
	if (index < 0 || index >= count ())
		return false;
	from = spans[size_t (index)].first;
	to = spans[size_t (index)].second;
	return true;
}

//------------------------------------------------------------------------
// OverlapPackage
//------------------------------------------------------------------------
OverlapPackage::OverlapPackage (MEvent* event) : event (IPtr<MEvent>::share (event)), key (MEventSorter::of (event)) {}

void OverlapPackage::assign (MEvent* newEvent)
{
	event = IPtr<MEvent>::share (newEvent);
	key = MEventSorter::of (newEvent);
	// The global times stay as they were; analyseRange writes them again before process reads
	// them.
	covered.clear ();
	coveredEvents.clear ();
	taking = false;
}

bool OverlapPackage::belongsToContext (MContext* context) const
{
	MEvent* container = context ? context->getContainer () : nullptr;
	if (!event || !container || event->getParentNode () != container->getChildNode ())
		return false;
	// The lanes of a track share one node, so the parent test above cannot tell them apart and the
	// vertical position decides.
	if (MEvent* lane = laneContainerOf (context))
		return event->getVertical () == lane->getVertical ();
	return true;
}

bool OverlapPackage::isBelow (const OverlapPackage& a, const OverlapPackage& b)
{
	if (!a.event || !b.event)
		return !a.event && b.event;
	// Equal keys answer true whichever way round they are passed, so the caller must give the
	// package that comes first in start order as a. For the same reason this is no ordering to
	// sort with.
	return !a.key.sortsAfter (b.key);
}

//------------------------------------------------------------------------
// MEventOverlapData
//------------------------------------------------------------------------
uint32 MEventOverlapData::getGlobalOptions ()
{
	return overlapDataOptions.load ();
}

void MEventOverlapData::setGlobalOptions (uint32 options)
{
	// The whole word is replaced, so a caller changing one bit must pass the others along.
	overlapDataOptions.store (options);
}

MEventOverlapData::MEventOverlapData (int32 mode)
{
	ordered.reserve (100);
	setMode (mode);
}

MEventOverlapData::MEventOverlapData (const MEventOverlapData& other)
: CmObject (other), drawing (other.drawing), mode (other.mode), analysed (other.analysed), packages (other.packages),
  used (other.used), ordered (other.ordered), current (other.current)
{
	// The copied packages hold references of their own to their events. The context and revision
	// marks are not copied, so isBuiltFor answers false for a copy asked about a real context.
	if (mode != 0)
		rows = std::make_unique<std::vector<IPtr<MOverlapData>>> ();
}

MEventOverlapData::~MEventOverlapData () = default;

void MEventOverlapData::setMode (int32 value)
{
	// Out-of-range modes are clamped, so 9 becomes 3. The row list is made once and stays when the
	// mode returns to 0, where recordDrawnRect ignores it.
	const int32 wanted = std::clamp (value, 0, 3);
	if (wanted != 0 && !rows)
		rows = std::make_unique<std::vector<IPtr<MOverlapData>>> ();
	if (wanted == mode)
		return;
	mode = wanted;
	clear ();
}

void MEventOverlapData::endDrawing ()
{
	drawing = false;
	if (rows)
		rows->clear ();
}

void MEventOverlapData::clear ()
{
	analysed.removeAll ();
	for (int32 i = 0; i < used; i++)
		packages[size_t (i)].reset ();
	used = 0;
	ordered.clear ();
	current = -1;
	drawing = false;
	// Without a context isBuiltFor fails for any real one. The rows are not touched here;
	// endDrawing empties them.
	packageContext = nullptr;
	packageRevision = 0;
}

const OverlapPackage* MEventOverlapData::getPackage (int32 index) const
{
	return index >= 0 && index < countPackages () ? &packages[size_t (index)] : nullptr;
}

void MEventOverlapData::buildPackages (MAccessor* accessor)
{
	// Resetting releases the events but keeps the slots, so the vector may be longer than used.
	// Loops over packages must stop at used, not at size ().
	for (int32 i = 0; i < used; i++)
		packages[size_t (i)].reset ();
	used = 0;
	if (!accessor)
		return;
	const MEventFilter* filter = accessor->getFilter ();
	// The filter is lifted only for the count, which serves as an upper bound for the reservation;
	// the walk below runs with the filter back in place.
	accessor->setFilter (nullptr);
	const int32 total = accessor->count ();
	accessor->setFilter (filter);
	if (total > 0 && size_t (total) != packages.capacity ())
		packages.reserve (size_t (total));
	accessor->first ();
	while (!accessor->isDone ())
		if (MEvent* event = accessor->next ())
		{
			if (size_t (used) < packages.size ())
				packages[size_t (used)].assign (event);
			else
				packages.emplace_back (event);
			used++;
		}
	accessor->first ();
}

void MEventOverlapData::collectVisible (MAccessor* accessor, MContext* context, double localStart, double localEnd)
{
	ordered.clear ();
	current = -1;
	if (!accessor || !context)
		return;
	const MEventFilter* filter = accessor->getFilter ();
	std::vector<int32> chosen;
	bool outOfStep = false;
	accessor->first ();
	while (!accessor->isDone () && current < countPackages ())
	{
		MEvent* event = accessor->next ();
		if (!event)
			continue;
		current++;
		// current runs along the packages in step with the accessor and skips those its filter
		// rejects. With packages A, B, C and B rejected, the accessor yields A and C while current
		// goes 0, then 1, then 2.
		while (current < countPackages () && filter && !filter->accept (packages[size_t (current)].getEvent ()))
			current++;
		if (current >= countPackages () || packages[size_t (current)].getEvent () != event)
		{
			outOfStep = true;
			break;
		}
		// Events come in start order, so no later one can reach into the window.
		if (event->getStart () >= localEnd)
			break;
		if (context->getLocalEnd (event) >= localStart)
			chosen.push_back (current);
	}
	if (outOfStep)
	{
		// The packages no longer follow the accessor: every package of the
		// context takes part.
		chosen.clear ();
		for (int32 i = 0; i < countPackages (); i++)
			if (packages[size_t (i)].belongsToContext (context))
				chosen.push_back (i);
	}
	// Into stacking order; equal events keep their start order, so the
	// later one lies on top.
	std::stable_sort (chosen.begin (), chosen.end (), [this] (int32 a, int32 b) {
		// The arguments are swapped so that the lower package comes first. The sort must be
		// stable, or equal events would lose the start order that isBelow relies on too.
		return packages[size_t (b)].getSortKey ().sortsAfter (packages[size_t (a)].getSortKey ());
	});
	ordered = std::move (chosen);
	// current served as the package cursor above; from here it indexes ordered, and -1 lets
	// nextPackage begin at the first entry.
	current = -1;
}

bool MEventOverlapData::nextPackage (const MEventFilter* filter)
{
	current++;
	while (filter && current < countOrdered () && !filter->accept (packages[size_t (ordered[size_t (current)])].getEvent ()))
		current++;
	return current >= 0 && current < countOrdered ();
}

MEvent* MEventOverlapData::getCurrentEvent () const
{
	return current >= 0 && current < countOrdered () ? packages[size_t (ordered[size_t (current)])].getEvent () : nullptr;
}

const OverlapSpans* MEventOverlapData::getCoveredRanges () const
{
	if (mode < 2 || current < 0 || current >= countOrdered ())
		return nullptr;
	return &packages[size_t (ordered[size_t (current)])].getCoveredRanges ();
}

const std::vector<MEvent*>* MEventOverlapData::getCoveredEvents () const
{
	if (mode < 2 || current < 0 || current >= countOrdered ())
		return nullptr;
	return &packages[size_t (ordered[size_t (current)])].getCoveredEvents ();
}

MOverlapData* MEventOverlapData::findRowOf (int32 top) const
{
	if (!rows || rows->empty ())
		return nullptr;
	for (const IPtr<MOverlapData>& row : *rows)
		if (row->key == top)
			return row.get ();
	return nullptr;
}

const MOverlapData* MEventOverlapData::findRow (int32 top) const
{
	return findRowOf (top);
}

void MEventOverlapData::recordDrawnRect (const URect& rect)
{
	// The width must exceed the limit: 10 to 17 is dropped, 10 to 18 is kept.
	if (!rows || mode == 0 || rect.right - rect.left <= kNarrowestRecorded)
		return;
	MOverlapData* row = findRowOf (rect.top);
	if (!row)
	{
		rows->push_back (IPtr<MOverlapData>::adopt (new MOverlapData (rect.top)));
		row = rows->back ().get ();
	}
	row->spans.addRange (rect.left, rect.right, 0.);
}

//------------------------------------------------------------------------
// OverlapAnalyzer
//------------------------------------------------------------------------
bool OverlapAnalyzer::EventOverlapFilter::takesPart (MEvent* other)
{
	return other && (other->isAudible () || other->testFlag4 ());
}

bool OverlapAnalyzer::EventOverlapFilter::acceptTaking (MEvent* other, bool taking) const
{
	if (!event || !other || !taking)
		return false;
	// The analysed event passes for itself without the crossfade question, which lets analyseRange
	// test it with the same rule.
	return other == event || !event->isCrossfadePartner (other);
}

bool OverlapAnalyzer::EventOverlapFilter::accept (MEvent* other) const
{
	return acceptTaking (other, takesPart (other));
}

OverlapAnalyzer::OverlapAnalyzer (MAccessor* viewAccessor, MContext* context, MEventOverlapData* data)
: data (data), context (context), rangeStart (std::numeric_limits<double>::lowest ()),
  rangeEnd (std::numeric_limits<double>::max ())
{
	// For a lane the packages cover all events of the track's node, not just those of the lane.
	// The new accessor is adopted because it is owned here; the view's is shared.
	MEvent* lane = laneContainerOf (context);
	MDataNode* node = lane ? lane->getChildNode () : nullptr;
	if (node)
		accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kRead));
	else
		accessor = IPtr<MAccessor>::share (viewAccessor);
	if (accessor)
		accessor->first ();
}

OverlapAnalyzer::~OverlapAnalyzer () = default;

void OverlapAnalyzer::setRange (double globalStart, double globalEnd)
{
	rangeStart = globalStart;
	rangeEnd = globalEnd;
}

void OverlapAnalyzer::analyseRange ()
{
	if (!data || !context)
		return;
	// Analysing a range twice would append the same events to the covered lists again.
	if (data->analysed.containsSpan (rangeStart, rangeEnd, 0.))
		return;
	// The global span of every package once, for the pairs below.
	// What the pairs below read of every package, once.
	for (int32 i = 0; i < data->used; i++)
		if (OverlapPackage& package = data->packages[size_t (i)]; MEvent* event = package.getEvent ())
		{
			package.globalStart = context->getGlobalStart (event);
			package.globalEnd = context->getGlobalEnd (event);
			package.taking = EventOverlapFilter::takesPart (event);
		}
	EventOverlapFilter filter;
	data->current = -1;
	for (int32 i = 0; i < data->countPackages (); i++)
	{
		data->current = i;
		const OverlapPackage& x = data->packages[size_t (i)];
		filter.setEvent (x.getEvent ());
		if (!filter.acceptTaking (x.getEvent (), x.taking))
			continue;
		// False means the package starts at or past the range end, and so do all that follow it in
		// start order.
		if (!process (i, filter))
			break;
	}
	if (accessor)
		accessor->first ();
	data->current = 0;
	data->analysed.addRange (rangeStart, rangeEnd, MEventOverlapData::kTolerance);
}

bool OverlapAnalyzer::process (int32 index, const EventOverlapFilter& filter)
{
	constexpr double tolerance = MEventOverlapData::kTolerance;
	std::vector<OverlapPackage>& packages = data->packages;
	OverlapPackage& x = packages[size_t (index)];
	const double s = x.globalStart;
	const double e = x.globalEnd;
	// Both edges use the tolerance: an event ending at 14 is skipped for a range from 14.00005,
	// and one starting at 10 ends the walk for a range up to 9.99995.
	if (e <= rangeStart + tolerance)
		return true;
	if (s >= rangeEnd - tolerance)
		return false;
	if (data->analysed.containsSpan (s, e, 0.))
		return true;
	MEvent* event = x.getEvent ();
	// Only later packages are visited, so a pair is met once, and both sides are written then.
	// When y has its own turn as x, it already holds the spans that earlier events cover.
	for (size_t j = size_t (index) + 1; j < size_t (data->used); j++)
	{
		OverlapPackage& y = packages[j];
		const double g = y.globalStart;
		if (g >= e - tolerance)
			break;
		if (!filter.acceptTaking (y.getEvent (), y.taking))
			continue;
		const double f = y.globalEnd;
		const double to = std::min (f, e);
		// Take x from 10 to 14 with y from 11 to 13 on top: x gets the covered span 11 to 13, and
		// y lists x unless spans found so far already hide y there.
		if (OverlapPackage::isBelow (x, y))
		{
			// y lies on top.
			x.covered.add (g, to, tolerance);
			if (!y.covered.containsSpan (g, to, 0.))
				y.coveredEvents.push_back (event);
		}
		else if (!x.covered.containsSpan (g, f, 0.))
		{
			// x lies on top.
			x.coveredEvents.push_back (y.getEvent ());
			y.covered.add (g, to, tolerance);
		}
	}
	return true;
}

void OverlapAnalyzer::rebuildAndAnalyse ()
{
	if (!data)
		return;
	if (data->countPackages () > 0)
		data->clear ();
	// The packages must be in place first, since analyseRange marks its range as analysed even
	// when there is nothing to compare.
	data->buildPackages (accessor.get ());
	analyseRange ();
}
