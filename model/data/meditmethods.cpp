/*
 * Holds the plain edit operations that suit any container: copying children, placing an event at a
 * given time, and finding the domain and length an edit counts in. newEventForObject drives the
 * overridable canAccept and makeInsertable and settles who owns the result. The edit settings live
 * outside; only pointers to them are kept here, and each reads as false until it is bound.
 */
#include "model/data/meditmethods.h"

#include "model/context/mcontext.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "objects/cmcontainer.h"
#include "storage/archiveobjects.h"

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
			// Switching to kOwns first lets removeAll release the copies gathered so far; the
			// target stays in that mode after the failure.
			target.ownership = CmContainer::kOwns;
			target.removeAll ();
			return false;
		}
		MDataNode* node = copy->getChildNode ();
		if (node && node->getRoot () != root)
			copy->attachToRoot (root);
		if (mark)
			copy->setAttributeObject (kCopySourceKey, event, 0, 1 | 2);
		// Each copy must end with one reference, held by the target: a refused copy is dropped
		// here, and the loop still goes on.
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

FUnknown* MEditMethods::makeInsertable (MContext& context, FUnknown* object, double time)
{
	FObject* found = nullptr;
	if (!object || object->queryInterface (FObject::iid, reinterpret_cast<void**> (&found)) != kResultOk || !found)
		return nullptr;
	// The reference queryInterface added is given back at once; the pointer stays usable only
	// because the caller holds the object.
	found->release ();
	MEvent* event = FCast<MEvent> (found);
	if (!event)
		return nullptr;
	context.setEventStartGlobal (event, time);
	return static_cast<FObject*> (event);
}

MEvent* MEditMethods::newEventForObject (MEvent& container, MContext& context, FUnknown* object, double time)
{
	MEditMethods* methods = container.getEditMethods ();
	if (!object || !methods || !methods->canAccept (object, context))
		return nullptr;
	CmObject* made = asCmObject (methods->makeInsertable (context, object, time));
	// makeInsertable adds no reference when it answers the object itself, so a release here would
	// take the owner's. The object may already have been moved to the time.
	if (!made || made == asCmObject (object))
		return nullptr; // the object itself stays its owner's
	if (auto* event = FCast<MEvent> (made))
		return event;
	made->release ();
	return nullptr;
}

double MEditMethods::getEditLength (MContext& context, MEvent* event, CmContainer*)
{
	return event ? context.getLengthInContextDomain (event) : 0.;
}

// ---- the edit settings ----

namespace
{

// Borrowed addresses, read afresh at each query, so a changed preference counts at once; the bound
// variables must outlive their use here.
const bool* deleteOverlaps = nullptr;
const bool* partNameToTrackValue = nullptr;
bool* automationFollows = nullptr;

} // namespace

void MEditMethods::bindDeleteOverlaps (const bool* value)
{
	deleteOverlaps = value;
}

void MEditMethods::bindPartNameToTrack (const bool* value)
{
	partNameToTrackValue = value;
}

void MEditMethods::bindAutomationFollowsEvents (bool* value)
{
	automationFollows = value;
}

bool MEditMethods::removesOverlapsSetting ()
{
	return deleteOverlaps && *deleteOverlaps;
}

bool MEditMethods::partNameToTrack ()
{
	return partNameToTrackValue && *partNameToTrackValue;
}

bool MEditMethods::automationFollowsEvents ()
{
	return automationFollows && *automationFollows;
}

void MEditMethods::setAutomationFollowsEvents (bool on)
{
	if (automationFollows)
		*automationFollows = on;
}
