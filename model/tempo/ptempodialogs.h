// The controllers of two small tempo dialogs, run through their values and
// tags (a skin binds controls to the values by name): the dialog that
// confirms deriving clips' musical definition from the tempo, with its two
// remembered options. Main thread.
#pragma once

#include "ui/controllers/uvaluecontainer.h"

class FDefaultPool;

/** "writeDestination" (tag 0) and "setAllTracksToMusicalTimebase" (tag 1)
 * are 0 or 1 and remembered in the settings group
 * "SetDefinitionFromTempoSettings"; "ok" (2) writes them and closes, "cancel"
 * (3) closes without writing; "selectedClipsString" and
 * "conflictedEventsString" hold the caller's texts. */
class PSetDefinitionFromTempoDialog : public UValueContainer
{
	DECLARE_ABSTRACT_CMCLASS (PSetDefinitionFromTempoDialog, UValueContainer)
public:
	enum Tags : int32
	{
		kWriteDestination = 0,
		kAllTracksMusical = 1,
		kOk = 2,
		kCancel = 3,
	};
	static constexpr const char8* kGroup = "SetDefinitionFromTempoSettings";

	/** Loads the stored options from the pool's group when it exists (each
	 * only when stored); without a pool the value defaults stay. */
	PSetDefinitionFromTempoDialog (const char16* selectedClips, const char16* conflictedEvents,
	                               FDefaultPool* pool = &defaultPool ());

	/** Creates the group with "WriteDestinationValue" 0 and
	 * "SetAllTracksToMusicalTimebaseValue" 1 where they are absent. */
	static void installDefaults (FDefaultPool& pool);
	static FDefaultPool& defaultPool ();

	bool isWriteDestination () { return getIntValue (kWriteDestination) == 1; }
	bool isAllTracksMusical () { return getIntValue (kAllTracksMusical) == 1; }
	bool isConfirmed () { return getIntValue (kOk) == 1; }
	bool isClosed () const { return closed; }
	/** Both options into the settings group (nothing without a pool). */
	void storeOptions ();

	void updateFrom (CmObject* sender, int32 message) override;

private:
	FDefaultPool* pool;
	bool closed = false;
};
