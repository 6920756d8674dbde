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
		window->addRef (); // the hook's own, beside the one open hands to the window
		window->setText (text);
		window->open ();
	}
}

UDialogHook::~UDialogHook ()
{
	// The dialog closes for good: hidden only, it would stay with the
	// desktop (its modal session ended by the hiding, yet listed) for as long
	// as anything else held it. The window took the creator's reference at
	// open and gives it up in doClose; the hook's own goes after that.
	if (window)
	{
		if (!window->isClosing ())
			window->doClose ();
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
