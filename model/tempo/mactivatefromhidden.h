// Activating a new marker track over a hidden one: when the user inserts a
// marker track into the track list while the project's current marker track
// is not part of it (no parent), the new track becomes current and, when the
// hidden one holds markers, the hidden one joins the track list at its end,
// so its markers stay visible. Part of the insertion's own undo step: the
// marker track adds it while the history tests the step's constraints.
// Main thread only.
#pragma once

#include "core/iptr.h"
#include "model/commands/mcommand.h"

class MInsertTrackCommand;
class MRoot;

class MActivateFromHiddenCommand : public MMacroCommand
{
	DECLARE_CMCLASS (MActivateFromHiddenCommand, MMacroCommand)
public:
	MActivateFromHiddenCommand () = default;
	/** A reference on the previous track; the root and the new track borrowed. */
	MActivateFromHiddenCommand (MRoot* root, MEvent* previousTrack, MEvent* newTrack);
	MActivateFromHiddenCommand (const MActivateFromHiddenCommand& other);
	~MActivateFromHiddenCommand () override;

	/** Inserts the previous track at the track list's end when it holds
	 * events, then makes the new track current. */
	bool doIt () override;
	/** Takes the insertion back and makes the previous track current again. */
	bool undoIt () override;
	bool redoIt () override { return doIt (); }
	void collectAffected (CmContainer* nodes, CmContainer* events) override;

	bool hasInsertion () const { return insertion != nullptr; }

private:
	MRoot* root = nullptr;
	IPtr<MEvent> previousTrack;
	MEvent* newTrack = nullptr;
	IPtr<MInsertTrackCommand> insertion;
};

/** The "TestConstraints" part of a marker track: when the action inserts
 * the track while the root's current marker track is another one without a
 * parent, the activation is done and added to the action. */
void activateOverHiddenMarkerTrack (MEvent* track, GAction* action);
