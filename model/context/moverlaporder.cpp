#include "model/context/moverlaporder.h"

#include "model/data/mevent.h"
#include "model/edit/meventorder.h"

namespace
{

// The stacking order of events is the shared event order: a lies below b
// where b sorts after it.
class DefaultOrder : public MOverlapOrder
{
public:
	bool isBelow (MEvent* a, MEvent* b) const override { return compareEventOrder (b, a); }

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
