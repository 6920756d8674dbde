#include "app/project/progresswindowhook.h"

#include "ui/app/ucontroller.h"
#include "ui/controls/uprogressdialog.h"

ProgressWindowHook::ProgressWindowHook (const char16* title, const char16* text)
{
	setCancelFlag (&cancelled);
	if (UController::instance ())
	{
		window = new UProgressDialog (title, &cancelled, 0);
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
