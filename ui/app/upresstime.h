#pragma once
// The window system's own time of the mouse presses the platform hands
// over (its clock, in milliseconds). A loaded machine hands over presses
// that waited in its queue one right after the other: counted by when they
// were handled, two clicks a second apart made a double click. The click
// count (UController::setMouseDown) and the platform's wait for a second
// press (IPlatformEventHandler::waitForDoubleClick) compare these times
// where the platform tells them.
#include "core/ftypes.h"

namespace UPressTime {

/** The window system's time of the press about to be handed over (0 where
 * it tells none); taken by the next UController::setMouseDown. */
void setNext (uint32 milliseconds);
/** The window system's time of the last press set down, 0 where none was
 * told for it. */
uint32 last ();

} // namespace UPressTime
