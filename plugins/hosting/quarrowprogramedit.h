// The program name field of a plug-in editor's header: it shows the name of
// the hosted plug-in's current program or preset (the processor's
// "quarrowProg" value) and never edits it; a click is taken and does
// nothing. It follows the processor's life: once the processor goes it
// stays on screen disabled and without a processor.
//
// Main thread.
#pragma once

#include "ui/controls/utextedit.h"

class KpxCtrlInternalEffect;

class QuarrowProgramEdit : public UTextEdit
{
public:
	DECLARE_CMCLASS (QuarrowProgramEdit, UTextEdit)

	QuarrowProgramEdit () = default;
	/** On the processor's program value; the field becomes a dependent of
	 * the processor (not counted) and remembers it. */
	QuarrowProgramEdit (const URect& size, uint32 style, UValue* program, KpxCtrlInternalEffect* processor);
	/** Remembers the same processor without becoming its dependent. */
	QuarrowProgramEdit (const QuarrowProgramEdit& other);
	/** Stops being the processor's dependent while it still remembers it. */
	~QuarrowProgramEdit () override;

	KpxCtrlInternalEffect* getProcessor () const { return processor; }

	/** The processor going away (2): no longer its dependent, no processor,
	 * disabled; other changes of the processor are ignored. Changes of any
	 * other sender (the program value) go to the text edit. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** Always handled: a click never starts editing. */
	bool onMouseDown (const UPoint& where) override { return true; }

private:
	KpxCtrlInternalEffect* processor = nullptr;
	bool dependent = false;
};
