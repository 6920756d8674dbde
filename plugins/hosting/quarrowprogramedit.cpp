/*
 * Ties a text field to its processor by a plain pointer and a dependent registration. The flag
 * records whether this object made that registration, so that it is removed once at most.
 */
#include "plugins/hosting/quarrowprogramedit.h"

#include "plugins/hosting/kpxctrlinternaleffect.h"

DEFINE_FCLASS (QuarrowProgramEdit, &UTextEdit::metaClass, 1);

QuarrowProgramEdit::QuarrowProgramEdit (const URect& size, uint32 style, UValue* program,
                                        KpxCtrlInternalEffect* owner)
: UTextEdit (size, style, program, nullptr), processor (owner)
{
	if (processor)
	{
		processor->addDependent (this);
		dependent = true;
	}
}

// The flag keeps its default false, so the copy's destructor removes nothing.
QuarrowProgramEdit::QuarrowProgramEdit (const QuarrowProgramEdit& other) : UTextEdit (other), processor (other.processor)
{
}

QuarrowProgramEdit::~QuarrowProgramEdit ()
{
	if (processor && dependent)
		processor->removeDependent (this);
}

void QuarrowProgramEdit::updateFrom (CmObject* sender, int32 message)
{
	// The processor's own object face, compared by address only: it may be
	// half destroyed when it tells that it goes.
	if (processor && sender == static_cast<CmObject*> (processor))
	{
		if (message == kDestroyed)
		{
			// Removal needs the pointer, so it comes before clearing it; the destructor then finds
			// nothing to do.
			if (dependent)
				processor->removeDependent (this);
			dependent = false;
			processor = nullptr;
			setEnabled (false);
		}
		return;
	}
	UTextEdit::updateFrom (sender, message);
}
