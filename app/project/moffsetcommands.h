// The undoable steps of a changed project start, display offset or bar
// offset, and the shifting of a project's content that keeps it at its
// time-code positions when the project's start moves. Each command swaps
// its values with the setup's, so undo and redo are the same step. Main
// thread.
#pragma once

#include "model/commands/mcommand.h"
#include "transport/time/ttime.h"

class PArrangement;

/** The setup's start and display offset take the command's (and the command
 * keeps the setup's previous ones). The document is borrowed: it outlives
 * its root's history. */
class MDisplayOffsetCommand : public MCommand
{
	DECLARE_CMCLASS (MDisplayOffsetCommand, MCommand)
public:
	MDisplayOffsetCommand () = default;
	MDisplayOffsetCommand (PArrangement* document, const TTime& start, const TTime& displayOffset);
	MDisplayOffsetCommand (const MDisplayOffsetCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer*, CmContainer*) override {}

private:
	PArrangement* document = nullptr;
	TTime displayOffset;
	TTime start;
};

/** The setup's bar offset takes the command's (swapped the same way). */
class MBarOffsetCommand : public MCommand
{
	DECLARE_CMCLASS (MBarOffsetCommand, MCommand)
public:
	MBarOffsetCommand () = default;
	MBarOffsetCommand (PArrangement* document, int32 barOffset) : document (document), barOffset (barOffset) {}
	MBarOffsetCommand (const MBarOffsetCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	void collectAffected (CmContainer*, CmContainer*) override {}

private:
	PArrangement* document = nullptr;
	int32 barOffset = 0;
};
