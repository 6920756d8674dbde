// InsertDeleteBarsDialog: the modal dialog "Process Bars" (skin template
// "InsertDeleteBarsDialog") from which the user inserts, deletes, replaces
// or reinterprets bars of the project (performBarOperation, one undo step
// each). Bars show in the user's numbering: model bar b is b + 1 + the
// transport's bar offset. Main thread; the dialog lives for one modal run.
#pragma once

#include "ui/controllers/udialogcontroller.h"

class MRoot;
class MSignatureTrackEvent;

class InsertDeleteBarsDialog : public UDialogController
{
public:
	DECLARE_ABSTRACT_CMCLASS (InsertDeleteBarsDialog, UDialogController)

	/** The value tags: the index of the value's name. */
	enum Tags : int32
	{
		kBarPosition = 0,  ///< "barposition": the first bar
		kInsert = 1,       ///< "insert": button
		kDelete = 2,       ///< "delete": button
		kReinterpret = 3,  ///< "reinterpret": button
		kReplace = 4,      ///< "replace": button
		kBarsToProcess = 5, ///< "barstoprocess": 1 to 10000
		kSignature = 6,    ///< "signature": the signature of insert, replace, reinterpret
		kExit = 7,         ///< "exit": closes the dialog
		kBarPosition2 = 8, ///< "barposition2": the bar after the last one
		kProjectBarEnd = 9, ///< "projectbarend": where the project ends (shown only)
		kOperation = 10,   ///< "operation": Insert, Delete, Reinterpret, Replace Bars
		kProcess = 11,     ///< "process": runs the chosen operation
	};

	/** The values filled from the transport: the first bar at its
	 * position; inside the cycle, from the left locator's bar up to the
	 * right locator's. */
	InsertDeleteBarsDialog (MSignatureTrackEvent* track, MRoot* root);

	void updateFrom (CmObject* sender, int32 message) override;
	int32 getFocusTag () override { return kBarsToProcess; }

	/** Runs one operation with the display numbering (0 insert, 1 delete,
	 * 2 replace, 3 reinterpret); false for any other or when nothing could
	 * be done. */
	bool performBarOperation (int32 position, int32 count, int32 operation);
	/** The project's end bar in display numbering. */
	int32 getProjectEndBar () const { return projectEndBar; }
	int32 getBarOffset () const { return barOffset; }

	/** Opens the dialog for the root's signature track and runs it (title
	 * "Process Bars"); false without a root, a signature track, or when the
	 * track is locked. */
	static bool runFor (MRoot* root);

private:
	MSignatureTrackEvent* track = nullptr; ///< borrowed
	MRoot* root = nullptr;                 ///< borrowed
	int32 barOffset = 0;
	int32 projectEndBar = 1;
	bool adjusting = false;

	void barPositionChanged ();
	void refreshProjectEnd ();
	int32 displayBarAtSeconds (double seconds) const;
};
