// MDistinctMoveCommand: the drop of events in a viewer whose events must
// have distinct start positions, as one undoable step on one node. It takes
// the displaced events out of the node, takes every moved event out before
// putting any back (so two events that swap starts swap cleanly), then puts
// each moved event back at its new start and row; undo moves them back and
// returns the displaced events. The node and every event it handles are
// counted, so the command can never outlive what it changes. Main thread,
// under the node's write accessor.
#pragma once

#include "core/iptr.h"
#include "model/commands/mcommand.h"

#include <vector>

class MDataNode;
class MEvent;

class MDistinctMoveCommand : public MCommand
{
	DECLARE_CMCLASS (MDistinctMoveCommand, MCommand)
public:
	MDistinctMoveCommand () = default;
	explicit MDistinctMoveCommand (MDataNode* node);
	MDistinctMoveCommand (const MDistinctMoveCommand& other) = default;

	MDataNode* getNode () const { return node.get (); }
	/** An event the move displaces (it leaves the node). */
	void addRemovedEvent (MEvent* event);
	/** A moved event: its new local start and row (-1 keeps the row). */
	void addMove (MEvent* event, double start, int32 row);
	int32 countRemoved () const { return int32 (removedEvents.size ()); }
	int32 countMoves () const { return int32 (moves.size ()); }
	bool isEmpty () const { return removedEvents.empty () && moves.empty (); }

	/** False, leaving the node alone, when the node gives no write accessor. */
	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	struct Move
	{
		IPtr<MEvent> event;
		double start = 0.; ///< what the next application gives (then the one before)
		int32 row = -1;
	};
	IPtr<MDataNode> node;
	std::vector<IPtr<MEvent>> removedEvents;
	std::vector<Move> moves;

	bool apply (bool undoing);
};
