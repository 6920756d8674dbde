// UDialogHook: the progress hook that owns a progress dialog (title, text,
// progress, abort button; the style's bits as UProgressDialog takes them,
// 0x10 the remaining-time line) and shows it while the hook lives, when there
// is a user interface to show one; its cancel flag is set when the user
// aborts. Long operations of the project, the pool and the mixdown report
// through it. Main thread only.
#pragma once

#include "storage/uprogresshook.h"

class UProgressDialog;

class UDialogHook : public UProgressHook
{
public:
	/** UProgressDialog::kShowTime, kept here so the header stays small. */
	static constexpr int32 kShowTime = 0x10;

	/** Opens the dialog (with a controller) showing text (null: none). */
	UDialogHook (const char16* title, const char16* text, int32 style = kShowTime);
	/** Closes the dialog it owns for good (off the desktop and out of its
	 * modal session, even while something else holds it) and releases it. */
	~UDialogHook () override;
	UDialogHook (const UDialogHook&) = delete;
	UDialogHook& operator= (const UDialogHook&) = delete;

	/** The user's abort counts also after the operation gave the hook a
	 * cancel flag of its own (the export's render does). */
	bool isCanceled () const override { return cancelled || UProgressHook::isCanceled (); }
	void setText (const char16* text) override;
	void setMinimum (int32 value) override;
	void setMaximum (int32 value) override;
	void setValue (int32 value) override;
	/** The dialog shown (null without a user interface). */
	UProgressDialog* getWindow () const { return window; }

private:
	bool cancelled = false;
	UProgressDialog* window = nullptr;
};
