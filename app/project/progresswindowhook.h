// A progress hook that shows a progress dialog (title, text, progress with
// its remaining time, abort button) while it lives, when there is a user
// interface to show one; its cancel flag is set when the user aborts. Main
// thread.
#pragma once

#include "storage/uprogresshook.h"

class UProgressDialog;

class ProgressWindowHook : public UProgressHook
{
public:
	ProgressWindowHook (const char16* title, const char16* text);
	~ProgressWindowHook () override;
	ProgressWindowHook (const ProgressWindowHook&) = delete;
	ProgressWindowHook& operator= (const ProgressWindowHook&) = delete;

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
