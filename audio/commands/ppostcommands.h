// Post-commands that act on the events the edit's recent replace commands
// brought in: one places their snap points a fixed time after their start
// and selects them, the other gives them consecutive priorities. They run
// once after an edit's main commands, end void (state 3, so a macro drops
// them after their do) and their undo does nothing. Main thread.
#pragma once

#include "core/iptr.h"
#include "model/commands/mcommand.h"
#include "objects/cmarray.h"

class MContext;

/** Snap points of the recent replacements at their start plus an offset
 * (seconds); the replacements end selected and the bookkeeping finished. */
class PSetSyncPointPostCommand : public MCommand
{
	DECLARE_CMCLASS (PSetSyncPointPostCommand, MCommand)
public:
	PSetSyncPointPostCommand () = default;
	/** The context is borrowed. */
	PSetSyncPointPostCommand (MContext* context, double offset);
	PSetSyncPointPostCommand (const PSetSyncPointPostCommand& other);

	/** Fails without a context or without recent replacements. */
	bool doIt () override;
	bool undoIt () override { return true; }
	void collectAffected (CmContainer*, CmContainer*) override {}

	const CmArray& getEvents () const { return events; }

private:
	double offset = 0;
	CmArray events {0, 10};
	MContext* context = nullptr;
};

/** Consecutive priorities for the recent replacements, from the first one's
 * (an audio event's, else 0) on, in list order. */
class PPrioritizeRecentReplacesCommand : public MCommand
{
	DECLARE_CMCLASS (PPrioritizeRecentReplacesCommand, MCommand)
public:
	PPrioritizeRecentReplacesCommand () = default;
	PPrioritizeRecentReplacesCommand (const PPrioritizeRecentReplacesCommand& other);

	/** Fails without recent replacements. */
	bool doIt () override;
	bool undoIt () override { return true; }
	void collectAffected (CmContainer*, CmContainer*) override {}

	const CmArray& getEvents () const { return events; }

private:
	CmArray events {0, 10};
};
