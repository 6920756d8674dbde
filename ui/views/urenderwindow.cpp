/*
 * Takes the given frame directly and derives the client area from it, opening nothing.
 */
#include "ui/views/urenderwindow.h"

MetaClass URenderWindow::metaClass (
    "URenderWindow", [] () -> FUnknown* { return static_cast<CmObject*> (new URenderWindow); }, nullptr,
    &UWindow::metaClass, 1);

URenderWindow::URenderWindow (const URect& size)
{
	frame = size;
	updateClientRect ();
}
