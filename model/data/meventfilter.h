// The event filter of accessors, searches and the root's tasks.
#pragma once

class MEvent;

/** Decides whether an event is visited. Filters are borrowed by whoever
 * uses them (usually stack objects). */
class MEventFilter
{
public:
	virtual ~MEventFilter () = default;
	virtual bool accept (MEvent* event) const = 0;
};
