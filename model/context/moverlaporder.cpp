#include "model/context/moverlaporder.h"

#include "model/data/mevent.h"

namespace
{

// The stacking order of events: events of one sort kind that order by
// priority stack silenced events first, then by rising priority; events
// that order by vertical value and start together stack by that value;
// everything else by start alone.
class DefaultOrder : public MOverlapOrder
{
public:
	static bool silenced (MEvent* event) { return event->isMuted () && !event->isAudible (); }

	bool isBelow (MEvent* a, MEvent* b) const override
	{
		const int32 kind = a->getOrderMode ();
		if (kind == b->getOrderMode ())
		{
			if (kind == MEvent::kOrderByVertical && a->getStart () == b->getStart ())
				return a->getVertical () < b->getVertical ();
			if (kind == MEvent::kOrderByPriority)
			{
				if (silenced (a) != silenced (b))
					return silenced (a);
				if (a->getPriority () != b->getPriority ())
					return a->getPriority () < b->getPriority ();
			}
		}
		return a->getStart () < b->getStart ();
	}

	bool isTie (MEvent* a, MEvent* b) const override
	{
		return a->getStart () == b->getStart () && !isBelow (a, b) && !isBelow (b, a);
	}
};

const DefaultOrder defaultOrder;
const MOverlapOrder* installed = nullptr;

} // namespace

const MOverlapOrder& MOverlapOrder::current ()
{
	return installed ? *installed : static_cast<const MOverlapOrder&> (defaultOrder);
}

const MOverlapOrder* MOverlapOrder::setOverlapOrder (const MOverlapOrder* order)
{
	const MOverlapOrder* previous = installed;
	installed = order;
	return previous;
}
