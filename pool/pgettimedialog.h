// The pool's small time dialog: a modal dialog 250 wide with one time
// control labelled "Position" in a group frame above the standard button
// row. It edits a time value of the given time (0 seconds without one); OK
// (tag 1) confirms and closes, Cancel (-1) closes and leaves the dialog
// cancelled. The caller reads the time after a confirmed run. No command of
// the program opens it. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/views/umodaldialog.h"

class TTime;
class TTimeControl;
class TTimeValue;

class PGetTimeDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (PGetTimeDialog, UModalDialog)

	/** The time is copied (null: 0 seconds). */
	PGetTimeDialog (const TTime* time, const char16* title);
	~PGetTimeDialog () override;

	/** True until the user confirmed. */
	bool isCancelled () const { return cancelled; }
	TTimeValue* getTimeValue () const { return timeValue.get (); }
	TTimeControl* getTimeControl () const { return control; }

	/** Presses: 1 confirms and closes, -1 closes; other tags nothing. */
	void updateFrom (CmObject* sender, int32 message) override;

	/** Runs the dialog over the time; true (the time then holds the
	 * entered one) when confirmed. */
	static bool run (TTime& time, const char16* title);

private:
	IPtr<TTimeValue> timeValue;
	TTimeControl* control = nullptr; ///< a subview
	bool cancelled = true;
};
