/*
 * Keeps a list of spans on one axis, merges new ones into it and answers questions about overlap.
 * The list is in ascending order when it is filled through addRange, and invertWithin relies on
 * that order to find the gaps. Overlap tests are strict, so spans that only touch do not
 * intersect, while addRange joins touching spans even with a margin of 0.
 */
#include "model/math/mranges.h"

#include <algorithm>

DEFINE_FCLASS (MRange, &CmObject::metaClass, 0);
DEFINE_FCLASS (MRanges, &CmObject::metaClass, 0);

// An end before the start is raised to it, so (5, 3) becomes the empty range 5..5 and not an
// inverted one.
void MRange::set (double newStart, double newEnd)
{
	start = newStart;
	end = std::max (newEnd, newStart);
}

void MRange::moveStart (double newStart)
{
	// The end is derived from the old start and so must be computed before the start is
	// overwritten. Moving 2..6 to 10 gives 10..14.
	end = std::max (end - start + newStart, newStart);
	start = newStart;
}

void MRange::include (double a, double b)
{
	start = std::min (start, a);
	end = std::max (end, b);
}

void MRange::unite (double a, double b)
{
	// An empty range is replaced, since its position would otherwise be drawn into the result: an
	// empty 0..0 united with 5..8 gives 5..8, not 0..8.
	if (isEmpty ())
		set (a, b);
	else
		include (a, b);
}

MRanges::MRanges () : ranges (0, 10)
{
	// The list owns its items, which is why new objects are handed to it below and nothing here
	// deletes them.
	ranges.ownership = CmContainer::kOwns;
}

MRanges::MRanges (const MRanges& other) : CmObject (other), ranges (other.ranges)
{
}

// Spans no further apart than margin become one. With 0..2 and 5..7 present, adding 3..4 with
// margin 1 first extends 0..2 to 0..4, then reaches 5..7 and leaves 0..7.
void MRanges::addRange (double start, double end, double margin)
{
	const int32 n = ranges.size ();
	int32 merged = -1;
	for (int32 i = 0; i < n; i++)
	{
		MRange* range = rangeAt (i);
		// The new span ends clear of this range, and the ranges before it were too far left to
		// merge, so inserting here keeps the order.
		if (end + margin < range->start)
		{
			ranges.insertAt (i, new MRange (start, end));
			return;
		}
		if (start <= range->end + margin)
		{
			range->start = std::min (range->start, start);
			range->end = std::max (range->end, end);
			merged = i;
			break;
		}
	}
	if (merged < 0)
	{
		ranges.add (new MRange (start, end));
		return;
	}

	// The merged range may now reach over the ranges after it.
	MRange* target = rangeAt (merged);
	int32 lastSwallowed = merged;
	for (int32 i = merged + 1; i < n; i++)
	{
		MRange* following = rangeAt (i);
		// Lies wholly inside the merged range and adds nothing, so it is only marked for removal.
		if (following->end <= target->end)
		{
			lastSwallowed = i;
			continue;
		}
		if (following->start - margin <= target->end)
		{
			target->start = std::min (target->start, following->start);
			target->end = following->end;
			lastSwallowed = i;
		}
		break;
	}
	// Removing from the back keeps the lower indices valid.
	for (int32 i = lastSwallowed; i > merged; i--)
		ranges.removeAt (i);
}

bool MRanges::getRange (int32 index, double& start, double& end) const
{
	// An index without a range gives false and leaves start and end as they were.
	MRange* range = rangeAt (index);
	if (!range)
		return false;
	start = range->start;
	end = range->end;
	return true;
}

bool MRanges::getBounds (double& min, double& max) const
{
	if (ranges.size () == 0)
		return false;
	min = rangeAt (0)->start;
	max = rangeAt (0)->end;
	for (int32 i = 1; i < ranges.size (); i++)
	{
		min = std::min (min, rangeAt (i)->start);
		max = std::max (max, rangeAt (i)->end);
	}
	return true;
}

bool MRanges::containsSpan (double a, double b, double margin) const
{
	// A positive margin shrinks the span at both ends, so 2..8 with margin 1 is contained in 3..7.
	// One range has to hold all of it; two neighbours together do not count.
	if (margin > 0)
	{
		a += margin;
		b -= margin;
	}
	for (int32 i = 0; i < ranges.size (); i++)
	{
		MRange* range = rangeAt (i);
		if (range->start <= a && b <= range->end)
			return true;
	}
	return false;
}

bool MRanges::intersectsSpan (double a, double b) const
{
	for (int32 i = 0; i < ranges.size (); i++)
	{
		MRange* range = rangeAt (i);
		if (a < range->end && range->start < b)
			return true;
	}
	return false;
}

bool MRanges::firstIntersection (double& from, double& to, double a, double b) const
{
	for (int32 i = 0; i < ranges.size (); i++)
	{
		MRange* range = rangeAt (i);
		if (a < range->end && range->start < b)
		{
			// Gives only the part inside a..b, from the first overlapping range in list order.
			// Without an overlap both outputs stay untouched.
			from = std::max (range->start, a);
			to = std::min (range->end, b);
			return true;
		}
	}
	return false;
}

bool MRanges::intersectInto (MRanges& target, double a, double b) const
{
	// The target is emptied before the ranges are read, so it must not be this object.
	target.removeAll ();
	bool found = false;
	for (int32 i = 0; i < ranges.size (); i++)
	{
		MRange* range = rangeAt (i);
		if (a < range->end && range->start < b)
		{
			target.addRange (std::max (range->start, a), std::min (range->end, b), 0);
			found = true;
		}
	}
	return found;
}

// Replaces the ranges with the gaps between them inside a..b: 2..4 and 6..8 within 0..10 become
// 0..2, 4..6 and 8..10. A range that covers the whole span leaves the list empty.
bool MRanges::invertWithin (double a, double b)
{
	MRanges gaps;
	bool overlapped = false;
	const int32 n = ranges.size ();
	for (int32 i = 0; i < n; i++)
	{
		MRange* range = rangeAt (i);
		if (range->end <= a || b <= range->start)
			continue;
		// Only the first overlapping range can have a gap before it; later gaps are added from the
		// range on their left.
		if (!overlapped && a < range->start)
			gaps.ranges.add (new MRange (a, range->start));
		overlapped = true;
		MRange* next = i + 1 < n ? rangeAt (i + 1) : nullptr;
		if (next && next->start < b)
			gaps.ranges.add (new MRange (range->end, next->start));
		else
		{
			if (range->end < b)
				gaps.ranges.add (new MRange (range->end, b));
			break;
		}
	}
	if (!overlapped)
		gaps.ranges.add (new MRange (a, b));
	ranges.removeAll ();
	// The temporary list owns its items and ends with this call, so copies go into the lasting
	// one.
	for (int32 i = 0; i < gaps.ranges.size (); i++)
		ranges.add (gaps.rangeAt (i)->clone ());
	return true;
}

void MRanges::clipTo (double a, double b)
{
	for (int32 i = ranges.size (); i-- > 0;)
	{
		MRange* range = rangeAt (i);
		// A range that only touches the window is kept with length 0: 5..8 clipped to 0..5 becomes
		// 5..5.
		if (b < range->start || a > range->end)
			ranges.removeAt (i);
		else
		{
			range->start = std::max (range->start, a);
			range->end = std::min (range->end, b);
		}
	}
}
