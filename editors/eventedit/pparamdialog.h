// PParamDialog: a small modal dialog of parameters built in code on the
// application's dialog scheme, closed by its standard button row; and the
// two edit dialogs on it, "Repeat Events" (how many copies, shared or not)
// and "Lock Event Attributes" (which attributes to lock). Headless, they run
// with scripted input on the virtual clock. Main thread.
#pragma once

#include "ui/views/umodaldialog.h"

class PParamDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (PParamDialog, UModalDialog)

	PParamDialog (const URect& size, uint32 style, const char16* title);

	bool isAccepted () const { return accepted; }
	/** A button's value that is not 0: tag 1 accepts and closes, -1 closes;
	 * other tags and values of 0 change nothing. */
	void updateFrom (CmObject* sender, int32 message) override;
	/** The initial focus view takes the focus once it is open. */
	bool open () override;

private:
	bool accepted = false;
};

/** "Repeat Events": the count (1 to 10000) and shared copies. True when
 * accepted (the outputs then hold the answers); cancelled, both are 0. */
bool runRepeatEventsDialog (int32& count, bool& sharedCopies);

/** "Lock Event Attributes": bits 0x1 position, 0x2 size, 0x4 others. With
 * bits 0 and a preference "Editing" / "Lock Event Attributes", the bits are
 * its value without a dialog. Accepted: the boxes that are on; cancelled:
 * the bits stay. Answers whether accepted. */
bool runLockAttributesDialog (int32& lockBits);
