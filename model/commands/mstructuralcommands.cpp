#include "model/commands/mstructuralcommands.h"

#include "core/iptr.h"
#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "objects/cmcontainer.h"

DEFINE_COMMAND_CLASS (MInsertCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MRemoveCommand, &MCommand::metaClass, 0);
DEFINE_COMMAND_CLASS (MMoveInsideCommand, &MCommand::metaClass, 0);

// ---- MInsertCommand ----

MInsertCommand::MInsertCommand (const MInsertCommand& other) : MCommand (other), event (other.event), node (other.node)
{
	setCommandFlags (kOwning, false);
}

MInsertCommand::~MInsertCommand ()
{
	// Outside the node: never inserted, undone, or refused (failed).
	const bool outside = state == GActionState::kNew || state == GActionState::kUndone ||
	                     (state == GActionState::kFailed && event && !event->getParentNode ());
	if ((commandFlags & kOwning) && event && outside)
		event->release ();
}

bool MInsertCommand::doIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node);
	if (!accessor || !event || !accessor->insert (event))
		return false;
	event->invalidateInstanceCounts ();
	return true;
}

bool MInsertCommand::undoIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node);
	if (accessor && event && accessor->remove (event))
		event->invalidateInstanceCounts ();
	return true;
}

void MInsertCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node, event);
}

// ---- MRemoveCommand ----

MRemoveCommand::MRemoveCommand (const MRemoveCommand& other) : MCommand (other), event (other.event), node (other.node)
{
	setCommandFlags (kOwning, false);
}

MRemoveCommand::~MRemoveCommand ()
{
	if ((commandFlags & kOwning) && event && state == GActionState::kDone)
		event->release ();
}

bool MRemoveCommand::doIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node);
	if (!accessor || !event)
		return false;
	if (accessor->remove (event))
		event->invalidateInstanceCounts ();
	else
	{
		// Not in the node: nothing to record, nothing to own.
		setState (GActionState::kSilent);
		setCommandFlags (kOwning, false);
	}
	return true;
}

bool MRemoveCommand::undoIt ()
{
	IPtr<MAccessor> accessor = writeAccessorOf (node);
	if (!accessor || !event)
		return false;
	accessor->insert (event);
	event->invalidateInstanceCounts ();
	return true;
}

void MRemoveCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node, event);
}

// ---- MMoveInsideCommand ----

bool MMoveInsideCommand::doIt ()
{
	if (!event)
		return false;
	const double oldStart = event->getStart ();
	const int32 oldVertical = vertical >= 0 ? event->getVertical () : -1;
	const int32 oldPriority = event->getPriority ();
	IPtr<MAccessor> accessor = writeAccessorOf (node);
	if (!accessor)
		return false;
	node->markChanged (MDataNode::kChildAddedOrRemoved);
	const bool removed = accessor->remove (event);
	event->setStart (start);
	if (vertical >= 0)
		event->setVertical (vertical);
	event->setPriority (priority);
	if (removed)
		accessor->insert (event);
	accessor = nullptr;
	start = oldStart;
	vertical = oldVertical;
	priority = oldPriority;
	return true;
}

bool MMoveInsideCommand::mergeWith (IActionTarget* next)
{
	auto* other = fromTarget<MMoveInsideCommand> (next);
	return other && other->event == event && other->node == node;
}

void MMoveInsideCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	addAffected (nodes, events, node, event);
}
