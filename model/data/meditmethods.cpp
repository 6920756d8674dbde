#include "model/data/meditmethods.h"

#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "objects/cmcontainer.h"

const TTimeDomain& MEditMethods::getEventDomain (MContext& context, MEvent* event)
{
	MDataNode* node = event ? event->getChildNode () : nullptr;
	return node ? node->getDomain () : context.getDomain ();
}

bool MEditMethods::copyChildren (MRootLink* root, const CmContainer& source, CmContainer& target, int32 mode, bool mark)
{
	for (int32 i = 0; i < source.size (); i++)
	{
		MEvent* event = FCast<MEvent> (source.at (i));
		if (!event)
			continue;
		int32 kind = MEvent::kFullCopy;
		if (mode == 1)
			kind = MEvent::kSharedCopy;
		else if (mode == 2 && event->getChildNode () && event->getChildNode ()->countInstances () >= 2)
			kind = MEvent::kSharedCopy;
		MEvent* copy = event->createCopy (kind);
		if (!copy)
		{
			target.ownership = CmContainer::kOwns;
			target.removeAll ();
			return false;
		}
		MDataNode* node = copy->getChildNode ();
		if (node && node->getRoot () != root)
			copy->attachToRoot (root);
		if (mark)
			copy->setAttributeObject (kCopySourceKey, event, 0, 1 | 2);
		if (!target.add (copy))
			copy->release ();
		else if (target.ownership == CmContainer::kShares)
			copy->release (); // the target took a reference of its own
	}
	return true;
}

MEditMethods& MEditMethods::standard ()
{
	static MEditMethods instance;
	return instance;
}
