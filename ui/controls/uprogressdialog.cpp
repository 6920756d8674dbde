#include "ui/controls/uprogressdialog.h"

DEFINE_ABSTRACT_FCLASS (UProgressDialog, &UWindow::metaClass, 1);

UProgressDialog::UProgressDialog (const char16* title, bool* cancelFlag, int32 options)
// A small dialog; its controls come with the controls work.
: UWindow (URect (0, 0, 320, 100), kDialogStyle, title), cancelFlag (cancelFlag), options (options)
{
}
