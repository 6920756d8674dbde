#include "ui/controls/udialoghook.h"

#include "ui/app/ucontroller.h"
#include "ui/controls/uprogressdialog.h"

static_assert (UDialogHook::kShowTime == UProgressDialog::kShowTime);

UDialogHook::UDialogHook (const char16* title, const char16* text, int32 style)
{
	setCancelFlag (&cancelled);
	if (UController::instance ())
	{
		window = new UProgressDialog (title, &cancelled, style);
		window->setText (text);
		window->open ();
	}
}

UDialogHook::~UDialogHook ()
{
	if (window)
	{
		window->close ();
		window->release ();
	}
}

void UDialogHook::setText (const char16* text)
{
	if (window)
		window->setText (text);
}

void UDialogHook::setMinimum (int32 newValue)
{
	UProgressHook::setMinimum (newValue);
	if (window)
		window->setProgressMin (newValue);
}

void UDialogHook::setMaximum (int32 newValue)
{
	UProgressHook::setMaximum (newValue);
	if (window)
		window->setProgressMax (newValue);
}

void UDialogHook::setValue (int32 newValue)
{
	UProgressHook::setValue (newValue);
	if (window)
		window->setProgress (newValue);
}
