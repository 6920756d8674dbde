/*
 * Both directions run through apply, which swaps: each Move holds the position to set next and
 * receives the one it replaced, so doIt and undoIt must alternate.
 */
#include "editors/eventedit/mdistinctmovecommand.h"

#include "model/data/maccessor.h"
#include "model/data/mdatanode.h"
#include "model/data/mevent.h"
#include "objects/cmcontainer.h"

DEFINE_COMMAND_CLASS (MDistinctMoveCommand, &MCommand::metaClass, 0);

MDistinctMoveCommand::MDistinctMoveCommand (MDataNode* node) : node (IPtr<MDataNode>::share (node)) {}

void MDistinctMoveCommand::addRemovedEvent (MEvent* event)
{
	if (event)
		removedEvents.push_back (IPtr<MEvent>::share (event));
}

void MDistinctMoveCommand::addMove (MEvent* event, double start, int32 row)
{
	if (event)
		moves.push_back ({IPtr<MEvent>::share (event), start, row});
}

bool MDistinctMoveCommand::apply (bool undoing)
{
	if (!node)
		return false;
	IPtr<MAccessor> accessor = writeAccessorOf (node.get ());
	if (!accessor)
		return false;
	// Reached only with an accessor in hand, so a refusal leaves the node unmarked and unchanged.
	node->markChanged (MDataNode::kChildAddedOrRemoved);
	if (!undoing)
		for (auto& event : removedEvents)
			accessor->remove (event.get ());
	// Every moved event leaves before any comes back.
	for (Move& move : moves)
		accessor->remove (move.event.get ());
	for (Move& move : moves)
	{
		// An event at start 4, row 3 with a move to 7, row 1 leaves 4 and 3 in the record for
		// undo; row -1 stays -1, so undo leaves the row alone too.
		const double before = move.event->getStart ();
		const int32 row = move.row >= 0 ? move.event->getVertical () : -1;
		move.event->setStart (move.start);
		if (move.row >= 0)
			move.event->setVertical (move.row);
		accessor->insert (move.event.get ());
		move.start = before;
		move.row = row;
	}
	// The displaced events return last, once the moved ones have left the starts they took.
	if (undoing)
		for (auto& event : removedEvents)
			accessor->insert (event.get ());
	return true;
}

bool MDistinctMoveCommand::doIt ()
{
	return apply (false);
}

bool MDistinctMoveCommand::undoIt ()
{
	return apply (true);
}

void MDistinctMoveCommand::collectAffected (CmContainer* nodes, CmContainer* events)
{
	if (nodes && node)
		nodes->add (node.get ());
	if (!events)
		return;
	for (auto& event : removedEvents)
		events->add (event.get ());
	for (Move& move : moves)
		events->add (move.event.get ());
}
