// Event-context filters: whether an event, seen in an edit context, is
// wanted. Collectors that walk the events of several contexts combine them;
// a plain event filter (MEventFilter), which judges an event alone, takes
// part through an adapter. Every filter is counted and starts with one
// reference; users release it. Main thread.
#pragma once

#include "core/fobject.h"
#include "core/iptr.h"

#include <vector>

class MContext;
class MEvent;
class MEventFilter;

class MEventContextFilter : public FObject
{
public:
	DECLARE_FCLASS (MEventContextFilter, FObject)

	virtual bool accept (MEvent* event, MContext* context) const = 0;
};

/** Events that overlap start..end (global seconds, both bounds closed). A
 * missing event or context is accepted; a not-a-number time refused. */
class MRangeOverlapFilter : public MEventContextFilter
{
public:
	DECLARE_FCLASS (MRangeOverlapFilter, MEventContextFilter)

	MRangeOverlapFilter (double start, double end) : start (start), end (end) {}
	bool accept (MEvent* event, MContext* context) const override;

private:
	double start;
	double end;
};

/** Events that start in [start, end) (global seconds). A missing event or
 * context is accepted; a not-a-number start refused. */
class MStartTimeInRangeFilter : public MEventContextFilter
{
public:
	DECLARE_FCLASS (MStartTimeInRangeFilter, MEventContextFilter)

	MStartTimeInRangeFilter (double start, double end) : start (start), end (end) {}
	bool accept (MEvent* event, MContext* context) const override;

private:
	double start;
	double end;
};

/** A plain event filter's answer (borrowed; null accepts everything). */
class MEventToEventContextFilterAdapter : public MEventContextFilter
{
public:
	DECLARE_FCLASS (MEventToEventContextFilterAdapter, MEventContextFilter)

	explicit MEventToEventContextFilterAdapter (const MEventFilter* filter) : filter (filter) {}
	bool accept (MEvent* event, MContext* context) const override;

private:
	const MEventFilter* filter;
};

/** Accepts when every held filter does, asked in the order added; the
 * first refusal ends the asking. Holds a reference on each filter. */
class MMacroEventContextFilter : public MEventContextFilter
{
public:
	DECLARE_FCLASS (MMacroEventContextFilter, MEventContextFilter)

	/** Empty, or holding the filter (a reference added). */
	explicit MMacroEventContextFilter (MEventContextFilter* first = nullptr);

	/** Null is ignored. */
	void addFilter (MEventContextFilter* filter);
	/** Wraps the plain filter (borrowed) in an adapter the macro holds
	 * alone; null is ignored. */
	void addEventFilter (const MEventFilter* filter);
	int32 countFilters () const { return (int32)filters.size (); }
	bool accept (MEvent* event, MContext* context) const override;

private:
	std::vector<IPtr<MEventContextFilter>> filters;
};
