#include "ui/controls/uprogressdialog.h"

DEFINE_ABSTRACT_FCLASS (UProgressDialog, &UWindow::metaClass, 1);

UProgressDialog::UProgressDialog (const char16* title, bool* cancelFlag, int32 options)
: UWindow (kModalDialog, title), cancelFlag (cancelFlag), options (options)
{
}
