/*
 * Passes range and value on to the base hook and then, if there is a UController, to a progress
 * dialog. Without one the hook still works, just with nothing shown.
 */
#include "app/project/progresswindowhook.h"

#include "ui/app/ucontroller.h"
#include "ui/controls/uprogressdialog.h"

ProgressWindowHook::ProgressWindowHook (const char16* title, const char16* text)
{
	// Hook and dialog share the address of this one member, so an abort in the dialog reaches the
	// operation.
	setCancelFlag (&cancelled);
	if (UController::instance ())
	{
		window = new UProgressDialog (title, &cancelled, UProgressDialog::kShowTime);
		window->setText (text);
		window->open ();
	}
}

ProgressWindowHook::~ProgressWindowHook ()
{
	if (window)
	{
		window->close ();
		window->release ();
	}
}

void ProgressWindowHook::setText (const char16* text)
{
	if (window)
		window->setText (text);
}

void ProgressWindowHook::setMinimum (int32 newValue)
{
	UProgressHook::setMinimum (newValue);
	if (window)
		window->setProgressMin (newValue);
}

void ProgressWindowHook::setMaximum (int32 newValue)
{
	UProgressHook::setMaximum (newValue);
	if (window)
		window->setProgressMax (newValue);
}

void ProgressWindowHook::setValue (int32 newValue)
{
	UProgressHook::setValue (newValue);
	if (window)
		window->setProgress (newValue);
}
