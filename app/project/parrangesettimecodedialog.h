// PArrangeSetTimecodeDialog: "Set Timecode at Cursor". One time field
// ("Start Position") in the frame-rate domain of the project's setup shows
// the time code at the transport's position (the setup's start plus the
// cursor); confirming moves the project's start so that the cursor lies at
// the entered time code and applies the setup. Main thread.
#pragma once

#include "core/iptr.h"
#include "ui/views/umodaldialog.h"

class PArrangement;
class TTimeValue;

class PArrangeSetTimecodeDialog : public UStandardDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (PArrangeSetTimecodeDialog, UStandardDialog)

	/** cursor: the transport's position in seconds. */
	PArrangeSetTimecodeDialog (PArrangement* document, double cursor);
	~PArrangeSetTimecodeDialog () override;

	/** The entered time (the field's value). */
	TTimeValue* getTimeValue () const { return time.get (); }
	double getCursor () const { return cursor; }
	/** The setup's start becomes the entered time minus the cursor, the setup
	 * is applied as from a dialog and the document marked modified. False
	 * without a document or setup. */
	bool apply ();

	/** Runs the dialog modally (tests replace it: they set the time and
	 * confirm or not). */
	using Runner = void (*) (PArrangeSetTimecodeDialog& dialog);
	static Runner& runner ();
	/** Builds the dialog at the global transport's position, runs it and
	 * applies a confirmed one; true when applied. */
	static bool run (PArrangement* document);

private:
	PArrangeSetTimecodeDialog (PArrangement* document, double cursor, IPtr<TTimeValue> value);

	IPtr<PArrangement> document;
	IPtr<TTimeValue> time;
	double cursor = 0;
};
