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

	void setText (const char16* text) override;
	void setMinimum (int32 value) override;
	void setMaximum (int32 value) override;
	void setValue (int32 value) override;

private:
	bool cancelled = false;
	UProgressDialog* window = nullptr;
};
