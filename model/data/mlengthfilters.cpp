/*
 * Splits events by isZeroLength; each filter also turns a null event away.
 */
#include "model/data/mlengthfilters.h"

#include "model/data/mevent.h"

bool MZeroLengthFilter::accept (MEvent* event) const
{
	return event && event->isZeroLength ();
}

bool MNotZeroLengthFilter::accept (MEvent* event) const
{
	return event && !event->isZeroLength ();
}
