// Macro commands that plan their children the first time they run, from the
// model as it stands after the edit's main commands: cutting what newly
// placed events cover, deleting a time range, and the shuffle moves that
// move the events behind an edited one. From then on they are plain macros:
// undo and redo replay what they planned.
#pragma once

#include "model/commands/mcommand.h"
#include "model/context/mcontext.h"

#include <vector>

class MEvent;
class MListNode;

/** Cuts or removes the events of a context's list that the listed events
 * (newly placed) now overlap. Flags: 2 the listed events are handled in the
 * reverse of their list order, 4 the listed events are never cut. Older
 * events are handled after the listed ones, the latest first; each takes its
 * whole former range for the ones after it. */
class MRemoveOverlapsPostCommand : public MMacroCommand
{
	DECLARE_CMCLASS (MRemoveOverlapsPostCommand, MMacroCommand)
public:
	static constexpr uint16 kListedReversed = 0x2;
	static constexpr uint16 kListedUntouched = 0x4;
	MRemoveOverlapsPostCommand () = default;
	MRemoveOverlapsPostCommand (MContext* context, MEvent* event);
	MRemoveOverlapsPostCommand (const MRemoveOverlapsPostCommand& other) = default;

	bool doIt () override;
	void addEvent (MEvent* event);

private:
	void plan ();

	IPtr<MContext> context;
	std::vector<IPtr<MEvent>> listed;
};

/** Deletes what lies in a range of the context's container (through its edit
 * methods), without moving later events. */
class MRemoveRangePostCommand : public MMacroCommand
{
	DECLARE_CMCLASS (MRemoveRangePostCommand, MMacroCommand)
public:
	MRemoveRangePostCommand () = default;
	MRemoveRangePostCommand (MContext* context, double start, double length);
	MRemoveRangePostCommand (const MRemoveRangePostCommand& other) = default;

	bool doIt () override;

private:
	IPtr<MContext> context;
	double start = 0.;
	double length = 0.;
};

/** Moves every event of the list that starts at or after the anchor (the
 * anchor itself only with the flag) by the delta, keeping priorities. */
class MShuffleMoveCommand : public MMacroCommand
{
	DECLARE_CMCLASS (MShuffleMoveCommand, MMacroCommand)
public:
	MShuffleMoveCommand () = default;
	MShuffleMoveCommand (MListNode* list, MEvent* anchor, int32 includeAnchor, double delta);
	MShuffleMoveCommand (const MShuffleMoveCommand& other) = default;

	bool doIt () override;
	double getDelta () const { return delta; }

private:
	IPtr<MListNode> list;
	double delta = 0.;
	IPtr<MEvent> anchor;
	int32 includeAnchor = 0;
};

/** Moves every event of the list that starts at or after a time by the
 * delta, except the excluded ones. */
class MShuffleMoveVCommand : public MMacroCommand
{
	DECLARE_CMCLASS (MShuffleMoveVCommand, MMacroCommand)
public:
	MShuffleMoveVCommand () = default;
	MShuffleMoveVCommand (MListNode* list, MEvent* excluded, double from, double delta);
	MShuffleMoveVCommand (const MShuffleMoveVCommand& other) = default;

	bool doIt () override;
	void addExcluded (MEvent* event);

private:
	IPtr<MListNode> list;
	double from = 0.;
	double delta = 0.;
	std::vector<IPtr<MEvent>> excluded;
};
