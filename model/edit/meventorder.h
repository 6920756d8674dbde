// The event order of sorted event arrays, shared by the edit commands, the
// audio parts, the editing framework and the overlap analysis of the track
// list, and the small event filters the editors hand to event collections
// and iterators. Main thread (the order itself touches nothing).
#pragma once

#include "model/data/meventfilter.h"

#include "core/ftypes.h"

#include <vector>

class MEvent;
class PRangeSelection;

/** True when a sorts after b. By the order mode of each (MEvent::getOrderMode):
 * priority-ordered events (audio events and parts) put silent ones (muted and
 * not audible) first, then order by rising stacking priority; events ordered
 * by vertical value (tempo changes) that start together order by it; every
 * other pair, and pairs of different modes, by start. Nothing decides for
 * equal events: neither sorts after the other. */
bool compareEventOrder (MEvent* a, MEvent* b);

/** What the order reads of an event, read once: keys compare as
 * compareEventOrder compares their events (one comparison for both). */
struct MEventSorter
{
	double start = 0.;
	int32 mode = 0;
	int32 priority = 0;
	int32 row = 0;
	bool silent = false;
	MEvent* event = nullptr;

	static MEventSorter of (MEvent* event);
	/** True when this key's event sorts after the other's. */
	bool sortsAfter (const MEventSorter& other) const;
};

/** Sorts the events in that order. Stable, and safe for any mix of events:
 * the order is not transitive across modes (priorities decide regardless of
 * start), so an unstable sort could read past the array's end. Allocates a
 * key per event. */
void sortEventsInOrder (std::vector<MEvent*>& events);

/** The answer of an event's test (a member of MEvent without arguments, its
 * own override when virtual). */
class MEventFlagFilter : public MEventFilter
{
public:
	using Test = bool (MEvent::*) ();
	using ConstTest = bool (MEvent::*) () const;

	explicit MEventFlagFilter (Test test) : test (test) {}
	explicit MEventFlagFilter (ConstTest constTest) : constTest (constTest) {}
	bool accept (MEvent* event) const override;

protected:
	bool ask (MEvent* event) const;

private:
	Test test = nullptr;
	ConstTest constTest = nullptr;
};

/** The negation of the test. */
class MNegativeEventFlagFilter : public MEventFlagFilter
{
public:
	using MEventFlagFilter::MEventFlagFilter;
	bool accept (MEvent* event) const override { return !ask (event); }
};

/** The rows of a range selection (borrowed): an event passes when the row
 * it stands on in the view is selected, or the selection covers all
 * tracks. origin -1: rows count from the top (row + offset); otherwise
 * origin is the highest row and rows count down from it (origin - row -
 * offset). offset is the context's first row in the view. */
class MRangeSelVerticalFilter : public MEventFilter
{
public:
	MRangeSelVerticalFilter (const PRangeSelection* selection, int32 origin = -1, int32 offset = 0)
	    : selection (selection), origin (origin), offset (offset)
	{
	}
	void setOrigin (int32 value) { origin = value; }
	void setOffset (int32 value) { offset = value; }
	bool accept (MEvent* event) const override;

private:
	const PRangeSelection* selection;
	int32 origin;
	int32 offset;
};
