/*
 * Walks a tree of events depth first and lets a task's answer to each event steer it. traverseNode
 * visits one level and visitEvent descends into an event's child node, so the two call each other
 * down the tree. A stop passes up through all levels, while the end of a list concerns only its
 * own level. The tasks further down collect tracks or search for one by its device or record.
 */
#include "model/tracks/mtraversal.h"

#include "core/iptr.h"
#include "model/context/mcontext.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/meventfilter.h"
#include "model/tracks/mtrack.h"
#include "model/tracks/mtrackevent.h"
#include "objects/cmcontainer.h"

namespace
{

int32 visitEvent (MEvent* event, MContext* context, MTraversalTask& task, int32 extra)
{
	const int32 answer = task.visit (event, context, extra);
	if (answer == MTraversalTask::kStop || answer == MTraversalTask::kStopList)
		return answer;
	MDataNode* child = event->getChildNode ();
	if (answer == MTraversalTask::kSkip || !child)
		return MTraversalTask::kContinue;
	// The walk of a child yields 0 or 1, the same values as kContinue and kStop, so it can serve
	// as the answer for this event. A kStopList given inside the child becomes 0, and the siblings
	// here go on.
	if (!context)
		return MTraversal::traverseNode (child, nullptr, task, extra);
	auto inner = IPtr<MContext>::adopt (new MContext (context, event));
	return MTraversal::traverseNode (child, inner.get (), task, extra);
}

} // namespace

namespace MTraversal
{

int32 traverseNode (MDataNode* node, MContext* context, MTraversalTask& task, int32 extra)
{
	if (!node)
		return 0;
	IPtr<MAccessor> accessor = IPtr<MAccessor>::adopt (node->newAccessor (MAccessor::kUnlocked));
	if (!accessor)
		return 0;
	// Held for the walk of this level: the node refuses structural changes.
	node->addRef ();
	// Must be paired with endWalk, so the loop is left by break and not by return; otherwise the
	// node would go on refusing changes.
	node->beginWalk ();
	int32 result = 0;
	for (accessor->first (); !accessor->isDone ();)
	{
		MEvent* event = accessor->next ();
		const int32 answer = visitEvent (event, context, task, extra);
		if (answer == MTraversalTask::kStop)
		{
			result = 1;
			break;
		}
		if (answer == MTraversalTask::kStopList)
			break;
	}
	node->endWalk ();
	node->release ();
	return result;
}

bool traverseTracks (MTraversalTask& task, MDataNode* node, int32 extra)
{
	return traverseNode (node, nullptr, task, extra) == 0;
}

bool traverseTracksIn (MDataNode* node, MContext& context, MTraversalTask& task, int32 extra)
{
	return traverseNode (node, &context, task, extra) == 0;
}

} // namespace MTraversal

int32 MTrackEventCollector::visit (MEvent* event, MContext*, int32)
{
	if (!event->isTrack () || ((flags & kWithAutomation) == 0 && event->isKind ("automation")))
		return kStopList;
	if (filter && !filter->accept (event))
		return kContinue;
	// An owning container takes this reference; the others keep their own or none.
	event->addRef ();
	// If add fails or the container does not own its entries, the reference taken above is given
	// back.
	if (!container.add (event) || container.ownership != CmContainer::kOwns)
		event->release ();
	return (flags & kFirstOnly) ? kStop : kContinue;
}

bool MFolderTrackFilter::accept (MEvent* event) const
{
	MTrackEvent* track = FCast<MTrackEvent> (event);
	return track && track->isFolderTrack ();
}

const MFolderTrackFilter& MFolderTrackFilter::instance ()
{
	static MFolderTrackFilter filter;
	return filter;
}

MFolderTrackCollector::MFolderTrackCollector (CmContainer& container) : MTrackEventCollector (container)
{
	filter = &MFolderTrackFilter::instance ();
}

int32 MTrackEventFromDevice::visit (MEvent* event, MContext*, int32)
{
	if (!event->isTrack ())
		return kStopList;
	MTrackLink* link = event->getTrackLink ();
	MTrack* record = link ? link->getTrackRecord () : nullptr;
	// A null device matches no track, so tracks without a device are not reported for it.
	if (!record || !device || record->getDevice () != device)
		return kContinue;
	result = event;
	return kStop;
}

int32 MTrackEventFromTrack::visit (MEvent* event, MContext*, int32)
{
	if (!event->isTrack ())
		return kStopList;
	MTrackLink* link = event->getTrackLink ();
	if (!link || link->getTrackRecord () != record)
		return kContinue;
	result = event;
	return kStop;
}
