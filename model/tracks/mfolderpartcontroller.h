// The info-line controller of folder parts (the folder data events that
// stand for the contents of a folder's tracks): it shows the usual values
// with start, end and length read-only, and turns a change of "muted" into
// muting what the part covers in the folder's tracks, as one undo step.
// Main thread.
#pragma once

#include "model/data/meventcontroller.h"

class MFolderPartController : public MEventInfoController
{
public:
	DECLARE_CMCLASS (MFolderPartController, MEventInfoController)

	/** Selection mode; the view name "FolderInfoView". */
	MFolderPartController ();
	/** The folder part (counted) in its context (counted). */
	MFolderPartController (MEvent* event, MContext* context);
	MFolderPartController (const MFolderPartController& other) = default;

	/** The base's values; start, end and length then disabled. */
	void updateValues (int32 tag, MEvent* event, MContext* context) override;
	/** For a folder part only "muted": the folder's edit methods mute or
	 * unmute what it covers (a macro, the caller's reference); none for a
	 * locked track, a part with flag 0x40 or one that may not change
	 * attributes. Other events go to the base. */
	MCommand* createCommand (int32 tag, MEvent* event, MContext* context, bool& refused, bool& done,
	                         MEvent* reference, MContext* referenceContext) override;

	/** The component classes "EventController" (cardinality 1) and
	 * "MultiEventController" for "MFolderDataEvent" (the start-up hook
	 * "MFolderPartController"); true when both are registered. */
	static bool registerComponents ();
};
