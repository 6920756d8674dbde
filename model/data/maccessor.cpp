/*
 * Positions a cursor by time and brackets a node's access, using the virtual moves that derived
 * cursors supply. Seeking decides where the cursor stands, and the nearest search compares two
 * neighbours from there. Entering and leaving access must be paired on the same node in the same
 * mode.
 */
#include "model/data/maccessor.h"

#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "model/data/meventfilter.h"

DEFINE_ABSTRACT_FCLASS (MAccessor, &CmObject::metaClass, 0);

bool MAccessor::accepts (MEvent* event) const
{
	return !filter || filter->accept (event);
}

void MAccessor::setFilter (const MEventFilter* newFilter)
{
	filter = newFilter;
	first ();
}

void MAccessor::enterAccess (MDataNode* node) const
{
	if (node && accessMode <= kWrite)
		node->access ((int32)accessMode, true);
}

void MAccessor::leaveAccess (MDataNode* node) const
{
	if (!node || accessMode > kWrite)
		return;
	// The lock is given back before the change is posted, as the end of a delivery takes it
	// exclusively itself.
	node->access ((int32)accessMode, false);
	if (accessMode == kWrite && node->getChanges () != 0)
		node->postChange (1);
}

void MAccessor::seek (double time)
{
	if (isDone ())
		first ();
	if (isDone ())
		return;
	const double start = current ()->getStart ();
	if (start == time)
		return;
	if (start > time)
	{
		while (true)
		{
			previous ();
			if (isDone ())
			{
				first ();
				return;
			}
			if (current ()->getStart () <= time)
				return;
		}
	}
	while (true)
	{
		next ();
		if (isDone ())
		{
			last ();
			return;
		}
		const double next = current ()->getStart ();
		if (next == time)
			return;
		if (next > time)
		{
			previous ();
			return;
		}
	}
}

MEvent* MAccessor::findNearest (double time)
{
	seek (time);
	MEvent* a = next ();
	if (!a)
		return nullptr;
	if (a->getStart () >= time)
		return a;
	MEvent* b = current ();
	if (!b)
		return a;
	// With elements at 1 and 4 and time 2.5, 1.5 < 1.5 is false, so the earlier one wins.
	return b->getStart () - time < time - a->getStart () ? b : a;
}
