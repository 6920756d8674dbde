// The stacking order of overlapping events, as the overlap search of
// contexts asks it. The track list's overlap analysis replaces the default
// with its own order once it exists (setOverlapOrder).
#pragma once

class MEvent;

class MOverlapOrder
{
public:
	virtual ~MOverlapOrder () = default;
	/** a lies below b where they overlap (b hides it). */
	virtual bool isBelow (MEvent* a, MEvent* b) const = 0;
	/** Both start together and neither lies above the other. */
	virtual bool isTie (MEvent* a, MEvent* b) const = 0;

	/** The order in use: the installed one, else the default, which stacks
	 * events of the same sort kind (priority-ordered events: silenced first,
	 * then by rising priority; vertical-ordered events with equal starts by
	 * vertical value) and otherwise orders by start. */
	static const MOverlapOrder& current ();
	/** Installs an order (borrowed; null restores the default); answers the previous one.
	 * The program leaves it unset: without one the default order holds. */
	static const MOverlapOrder* setOverlapOrder (const MOverlapOrder* order);
};
