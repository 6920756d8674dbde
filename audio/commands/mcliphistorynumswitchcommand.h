// Exchanges the history numbers of two clips: the step that lets a copy of
// a shared clip carry the old audio's number while processing changes the
// clip the edited event still plays.
#pragma once

#include "model/commands/mcommand.h"

class PMediaDescriptor;

/** Exchanges the history numbers of two media descriptors (borrowed); its
 * own inverse. A missing descriptor changes nothing. */
class MClipHistoryNumSwitchCommand : public MCommand
{
	DECLARE_CMCLASS (MClipHistoryNumSwitchCommand, MCommand)
public:
	MClipHistoryNumSwitchCommand () = default;
	MClipHistoryNumSwitchCommand (PMediaDescriptor* newClip, PMediaDescriptor* oldClip);
	MClipHistoryNumSwitchCommand (const MClipHistoryNumSwitchCommand& other) = default;

	bool doIt () override;
	bool undoIt () override { return doIt (); }
	bool redoIt () override { return doIt (); }
	/** Both descriptors, and the events that play them. */
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

private:
	PMediaDescriptor* newClip = nullptr;
	PMediaDescriptor* oldClip = nullptr;
};
