// UProgressDialog, first cut: the window that the UI controller shows while
// the application is disabled by a long operation, with its message text and
// the caller's cancel flag. Its controls and drawing come with the controls
// work, which extends this class.
#pragma once

#include "ui/desktop/uwindow.h"

class UProgressDialog : public UWindow
{
public:
	DECLARE_ABSTRACT_CMCLASS (UProgressDialog, UWindow)

	/** cancelFlag is the caller's; the dialog sets it when the user cancels. */
	UProgressDialog (const char16* title, bool* cancelFlag, int32 options);

	int32 getWindowType () const override { return kModalDialog; }

	void setText (const char16* text) { message.assign (text ? text : u""); }
	const String& getText () const { return message; }
	int32 getOptions () const { return options; }
	/** The user pressed cancel. */
	void cancel ()
	{
		if (cancelFlag)
			*cancelFlag = true;
	}

private:
	bool* cancelFlag;
	int32 options;
	String message;
};
