// The commands that put events into a node, take them out and move them
// inside it: MInsertCommand, MRemoveCommand and MMoveInsideCommand. Each
// changes its node only through a write accessor, which holds the model's
// write lock for the exchange and posts the node's change when it ends.
#pragma once

#include "model/commands/mcommand.h"

class MDataNode;
class MEvent;

/** Puts the event into the node (placed by its start). Owning (flag 0x1): the
 * command holds the caller's reference on the event while the event is not
 * in the node (new or undone) and releases it then when destroyed. Main thread. */
class MInsertCommand : public MCommand
{
	DECLARE_CMCLASS (MInsertCommand, MCommand)
public:
	MInsertCommand () = default;
	/** Takes over the caller's reference on the event. */
	MInsertCommand (MEvent* event, MDataNode* node) : event (event), node (node) {}
	/** A copy works on the same event and node and owns nothing. */
	MInsertCommand (const MInsertCommand& other);
	~MInsertCommand () override;

	/** No accessor or a refused insertion fails; the event stays outside. */
	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	MEvent* getEvent () const { return event; }
	MDataNode* getNode () const { return node; }

private:
	MEvent* event = nullptr;
	MDataNode* node = nullptr;
};

/** Takes the event out of the node. Owning: the command releases the event
 * when destroyed while it is out (done). An event that is not in the node
 * leaves the command void and not owning. Main thread. */
class MRemoveCommand : public MCommand
{
	DECLARE_CMCLASS (MRemoveCommand, MCommand)
public:
	MRemoveCommand () = default;
	MRemoveCommand (MEvent* event, MDataNode* node) : event (event), node (node) {}
	/** A copy works on the same event and node and owns nothing. */
	MRemoveCommand (const MRemoveCommand& other);
	~MRemoveCommand () override;

	bool doIt () override;
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	MEvent* event = nullptr;
	MDataNode* node = nullptr;
};

/** Moves the event to a new start inside its node (taken out and placed
 * again), with a priority and, unless it is negative, a vertical value. Do
 * and undo swap the event's values with the command's. Merges with a newer
 * one of its kind for the same event and node (the older keeps the values
 * from before both). Holds no references. Main thread. */
class MMoveInsideCommand : public MCommand
{
	DECLARE_CMCLASS (MMoveInsideCommand, MCommand)
public:
	MMoveInsideCommand () = default;
	MMoveInsideCommand (MEvent* event, MDataNode* node, int32 priority, int32 vertical, double start)
	    : event (event), node (node), start (start), vertical (vertical), priority (priority)
	{
	}
	MMoveInsideCommand (const MMoveInsideCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool mergeWith (IActionTarget* next) override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	double getStart () const { return start; }

private:
	MEvent* event = nullptr;
	MDataNode* node = nullptr;
	double start = 0;
	int32 vertical = -1;
	int32 priority = 0;
};
