// The commands that change where an event lies and how long it is: moving
// it inside its list or to another list, shifting its start without
// re-sorting, and changing start, length, offset and tail (with the usual
// edge drags as classes of their own). Each holds the new values; a call
// applies them and keeps the values they replaced, so undo is the same
// operation and each call swaps the event between its two states.
//
// Times are doubles in the domain of the node that holds the event. Every
// change of a node goes through a write accessor. Main thread.
#pragma once

#include "model/commands/mcommand.h"

class MContext;
class MDataNode;
class MEvent;
class MListNode;

/** Moves an event inside its list to a start (re-sorted), with a vertical
 * value (-1 leaves it) and a priority. */
class MMoveInsideCommand : public MCommand
{
	DECLARE_CMCLASS (MMoveInsideCommand, MCommand)
public:
	MMoveInsideCommand () = default;
	MMoveInsideCommand (MEvent* event, MDataNode* node, int32 priority, int32 vertical, double start);
	MMoveInsideCommand (const MMoveInsideCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	/** A newer move of the same class for the same event and node. */
	bool mergeWithCommand (MCommand* newer) override;

	double getStart () const { return start; }

private:
	IPtr<MEvent> event;
	IPtr<MDataNode> node;
	IPtr<MEvent> follower; ///< the child after the event before the move (undo puts it back there)
	double start = 0.;
	int32 vertical = -1;
	int32 priority = 0;
};

/** Moves an event from one list to another with a start and priority. A
 * refused insertion puts the event back as it was and fails. */
class MMoveCommand : public MCommand
{
	DECLARE_CMCLASS (MMoveCommand, MCommand)
public:
	MMoveCommand () = default;
	MMoveCommand (MEvent* event, MListNode* source, MListNode* target, int32 priority, double start);
	MMoveCommand (const MMoveCommand& other) = default;

	bool doIt () override;
	/** Moves the event back with the start and priority it had before. */
	bool undoIt () override;
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	/** Any newer move of the same event: the two exchange their targets, so
	 * this one leads from the first source to the newest target. */
	bool mergeWithCommand (MCommand* newer) override;
	void unmergeCommand (MCommand* newer) override;

	MEvent* getEvent () const { return event.get (); }
	MListNode* getSourceNode () const { return source.get (); }
	MListNode* getTargetNode () const { return target.get (); }

private:
	bool move (bool back);

	IPtr<MEvent> event;
	IPtr<MListNode> source;
	IPtr<MListNode> target;
	IPtr<MEvent> follower; ///< the child after the event in the source before the move
	double start = 0.;
	int32 priority = 0;
};

/** Moves an event's start inside its list (re-sorted); nothing else. */
class MSimpleMoveCommand : public MCommand
{
	DECLARE_CMCLASS (MSimpleMoveCommand, MCommand)
public:
	MSimpleMoveCommand () = default;
	MSimpleMoveCommand (MEvent* event, MListNode* node, double start);
	MSimpleMoveCommand (const MSimpleMoveCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	bool mergeWithCommand (MCommand* newer) override;

private:
	IPtr<MEvent> event;
	IPtr<MListNode> node;
	IPtr<MEvent> follower;
	double start = 0.;
};

/** Sets an event's start where it stands in the list (no re-sorting: for
 * lists not ordered by time). Never merges. */
class MShiftCommand : public MCommand
{
	DECLARE_CMCLASS (MShiftCommand, MCommand)
public:
	MShiftCommand () = default;
	MShiftCommand (MEvent* event, MListNode* node, double start);
	MShiftCommand (const MShiftCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	IPtr<MEvent> event;
	IPtr<MListNode> node;
	double start = 0.;
};

/** Sets the selected ones of start, length, offset and tail. Flags: 2 start,
 * 4 length, 8 offset, 0x10 tail. Void when every selected value is the
 * event's already; fails for a negative length. */
class MSizeCommand : public MCommand
{
	DECLARE_CMCLASS (MSizeCommand, MCommand)
public:
	static constexpr uint16 kStart = 0x2;
	static constexpr uint16 kLength = 0x4;
	static constexpr uint16 kOffset = 0x8;
	static constexpr uint16 kTail = 0x10;
	static constexpr uint16 kAllButTail = kStart | kLength | kOffset;

	MSizeCommand () = default;
	/** Start, length and offset selected, and the tail when not negative. */
	MSizeCommand (MEvent* event, MListNode* node, int32 snapAdjust, double start, double length, double offset,
	              double tail);
	MSizeCommand (const MSizeCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;
	/** A newer size command for the same event and node selecting the same values. */
	bool mergeWithCommand (MCommand* newer) override;

	double getStart () const { return start; }
	double getLength () const { return length; }
	double getOffset () const { return offset; }
	double getTail () const { return tail; }
	/** Sets one value and selects it (the domain change fills commands so). */
	void setValue (uint16 selection, double value);

protected:
	MSizeCommand (MEvent* event, MListNode* node) : event (IPtr<MEvent>::share (event)), node (IPtr<MListNode>::share (node)) {}
	void readCurrent (double& currentStart, double& currentLength, double& currentOffset, double& currentTail) const;

	double start = 0.;
	double length = 0.;
	double offset = 0.;
	double tail = -1.;
	int32 snapAdjust = 0;
	IPtr<MEvent> event;
	IPtr<MListNode> node;
	IPtr<MEvent> follower; ///< the child after the event before a start change
};

/** The length alone. */
class MLengthCommand : public MSizeCommand
{
	DECLARE_CMCLASS (MLengthCommand, MSizeCommand)
public:
	MLengthCommand () = default;
	MLengthCommand (MEvent* event, MListNode* node, double length);
	MLengthCommand (const MLengthCommand& other) = default;
};

/** The offset alone. */
class MOffsetCommand : public MSizeCommand
{
	DECLARE_CMCLASS (MOffsetCommand, MSizeCommand)
public:
	MOffsetCommand () = default;
	MOffsetCommand (MEvent* event, MListNode* node, double offset);
	MOffsetCommand (const MOffsetCommand& other) = default;
};

/** Drags the start (a local time of the context): the end and the content
 * stay where they are. */
class MSizeStartCommand : public MSizeCommand
{
	DECLARE_CMCLASS (MSizeStartCommand, MSizeCommand)
public:
	MSizeStartCommand () = default;
	MSizeStartCommand (MEvent* event, MContext* context, double newStart);
	MSizeStartCommand (const MSizeStartCommand& other) = default;
};

/** Drags the start with the content: the offset stays. */
class MMoveStartCommand : public MSizeStartCommand
{
	DECLARE_CMCLASS (MMoveStartCommand, MSizeStartCommand)
public:
	MMoveStartCommand () = default;
	MMoveStartCommand (MEvent* event, MContext* context, double newStart);
	MMoveStartCommand (const MMoveStartCommand& other) = default;
};

/** Drags the end (a local time), measured from the event's start or from a
 * given global start. */
class MSizeEndCommand : public MSizeCommand
{
	DECLARE_CMCLASS (MSizeEndCommand, MSizeCommand)
public:
	MSizeEndCommand () = default;
	MSizeEndCommand (MEvent* event, MContext* context, const double* globalStart, double newEnd);
	MSizeEndCommand (const MSizeEndCommand& other) = default;
};

/** Drags the end with the content: the content keeps its place relative to
 * the end. */
class MMoveEndCommand : public MSizeEndCommand
{
	DECLARE_CMCLASS (MMoveEndCommand, MSizeEndCommand)
public:
	MMoveEndCommand () = default;
	MMoveEndCommand (MEvent* event, MContext* context, double newEnd);
	MMoveEndCommand (const MMoveEndCommand& other) = default;
};
