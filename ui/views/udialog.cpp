/*
 * Routes a dialog's unhandled messages to its owner, picks its scheme, and keeps a document window
 * from opening with an empty frame.
 */
#include "ui/views/udialog.h"

#include "core/fmessage.h"
#include "ui/desktop/udesktop.h"
#include "ui/graphics/uscheme.h"

DEFINE_ABSTRACT_FCLASS (UDialog, &UWindow::metaClass, 1);
DEFINE_ABSTRACT_FCLASS (UDocWindow, &UWindow::metaClass, 1);

int32 UDialog::handleMessage (FMessage* message)
{
	// An answer other than 0 ends the route here.
	if (int32 answer = UWindow::handleMessage (message))
		return answer;
	UWindow* owner = getOwnerWindow ();
	if (!owner || owner == UDesktop::instance () || message->hasId ("ContextMenu"))
		return 0;
	return owner->handleMessage (message);
}

UScheme* UDialog::getDefaultScheme () const
{
	if (UScheme* dialog = UScheme::getDialog ())
		return dialog;
	return UWindow::getDefaultScheme ();
}

namespace
{
URect docWindowFrame (const URect& size)
{
	// One empty side replaces the whole rectangle, position included: (10, 10, 10, 200) becomes
	// (50, 50, 500, 400).
	if (size.getWidth () <= 0 || size.getHeight () <= 0)
		return URect (50, 50, 500, 400);
	return size;
}
} // namespace

UDocWindow::UDocWindow (const URect& size, uint32 style, const char16* title)
: UWindow (docWindowFrame (size), style, title)
{
}
