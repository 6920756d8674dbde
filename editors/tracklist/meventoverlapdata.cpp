#include "editors/tracklist/meventoverlapdata.h"

#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mevent.h"
#include "model/edit/meventorder.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<uint32> overlapDataOptions{0};
} // namespace

uint32 MEventOverlapData::getGlobalOptions ()
{
	return overlapDataOptions.load ();
}

void MEventOverlapData::setGlobalOptions (uint32 options)
{
	overlapDataOptions.store (options);
}

MEventOverlapData::MEventOverlapData (int32 entries, int32 option) : mode (std::clamp (option, 0, 3))
{
	ordered.reserve (size_t (std::max (entries, 0)));
}

void MEventOverlapData::setOption (int32 value)
{
	const int32 wanted = std::clamp (value, 0, 3);
	if (wanted == mode)
		return;
	mode = wanted;
	invalidate ();
}

void MEventOverlapData::invalidate ()
{
	analysed = false;
	rows.clear ();
	cachedLeft = 0.;
	cachedRight = -1.;
}

const MRanges* MEventOverlapData::getEntry (int32 y) const
{
	for (const Row& row : rows)
		if (row.top == y)
			return row.spans.get ();
	return nullptr;
}

bool MEventOverlapData::cacheContains (double left, double right) const
{
	return analysed && cachedLeft <= left && right <= cachedRight;
}

void MEventOverlapData::orderEvents (MAccessor* iterator, MContext* context, double localStart, double localEnd)
{
	ordered.clear ();
	position = 0;
	if (!iterator || !context)
		return;
	std::vector<MEvent*> found;
	iterator->first ();
	while (!iterator->isDone ())
	{
		MEvent* event = iterator->next ();
		if (!event)
			continue;
		if (event->getStart () > localEnd)
			break;
		if (context->getLocalEnd (event) < localStart)
			continue;
		found.push_back (event);
	}
	sortEventsInOrder (found);
	for (MEvent* event : found)
		ordered.push_back ({event, {context->getGlobalStart (event), context->getGlobalEnd (event)}});
	if (mode != 0)
	{
		analysed = true;
		cachedLeft = localStart;
		cachedRight = localEnd;
	}
}

void MEventOverlapData::coverOf (int32 index)
{
	covered.removeAll ();
	if (mode < 2)
		return;
	// Events later in the order lie above: their spans hide this one's.
	const auto [start, end] = ordered[size_t (index)].second;
	for (size_t i = size_t (index) + 1; i < ordered.size (); i++)
	{
		const auto [otherStart, otherEnd] = ordered[i].second;
		const double from = std::max (start, otherStart);
		const double to = std::min (end, otherEnd);
		if (to > from)
			covered.addRange (from, to, 1e-5);
	}
}

MEvent* MEventOverlapData::next ()
{
	if (position >= int32 (ordered.size ()))
		return nullptr;
	coverOf (position);
	return ordered[size_t (position++)].first;
}

void MEventOverlapData::end ()
{
	position = int32 (ordered.size ());
	covered.removeAll ();
}

void MEventOverlapData::recordRect (MEvent* event, const URect& rect)
{
	if (mode == 0 || covered.isEmpty () || !pixelOf)
		return;
	Row* row = nullptr;
	for (Row& each : rows)
		if (each.top == rect.top)
			row = &each;
	if (!row)
	{
		rows.push_back ({rect.top, std::make_unique<MRanges> ()});
		row = &rows.back ();
	}
	for (int32 i = 0; i < covered.count (); i++)
	{
		double from = 0., to = 0.;
		if (covered.getRange (i, from, to))
			row->spans->addRange (pixelOf (from, pixelData), pixelOf (to, pixelData), 0.);
	}
}
