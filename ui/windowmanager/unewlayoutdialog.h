// UNewLayoutDialog: the small modal dialog that names a new or recaptured
// layout or workspace: one name field ("Workspace Name" or "Layout Name" by
// the layout's workspace bit) in a group frame above the OK and Cancel row.
// OK (tag 1) copies the field's text into the layout's name and confirms;
// Cancel (tag -1) and Escape close without touching the layout. Return in
// the field presses OK. The caller runs it with runModal, reads isConfirmed
// and releases it. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/views/umodaldialog.h"

class UStringValue;
class UTextEdit;
class UValue;
class UWindowLayout;

class UNewLayoutDialog : public UModalDialog
{
public:
	DECLARE_ABSTRACT_CMCLASS (UNewLayoutDialog, UModalDialog)

	/** The layout is borrowed: the caller keeps it alive while the dialog
	 * runs. */
	UNewLayoutDialog (UWindowLayout* layout, const char16* title);
	~UNewLayoutDialog () override;

	bool isConfirmed () const { return confirmed; }
	UWindowLayout* getLayout () const { return layout; }
	/** The name field (a subview). */
	UTextEdit* getNameField () const { return nameField; }

	/** The buttons' presses: 1 confirms, -1 closes; other tags nothing. */
	void updateFrom (CmObject* sender, int32 message) override;
	bool open () override;

private:
	bool confirmed = false;
	UWindowLayout* layout = nullptr;
	UTextEdit* nameField = nullptr;
	UValue* lockValue = nullptr; ///< the dialog shows no lock control
	IPtr<UStringValue> name;
};
