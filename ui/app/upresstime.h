#pragma once
// The window system's own time of the mouse presses the platform hands
// over (its clock, in milliseconds). A loaded machine hands over presses
// that waited in its queue one right after the other: counted by when they
// were handled, two clicks a second apart made a double click. The click
// count (UController::setMouseDown), the platform's wait for a second
// press (IPlatformEventHandler::waitForDoubleClick) and drag detection
// compare these times where the platform tells them.
#include "core/ftypes.h"

namespace UPressTime {

/** The window system's time of the press about to be handed over (0 where
 * it tells none); taken by the next UController::setMouseDown. */
void setNext (uint32 milliseconds);
/** The window system's time of the last press set down, 0 where none was
 * told for it. */
uint32 last ();
/** The window system's time of the last pointer event handled (a press,
 * a motion or a release; 0 where none is told): drag detection
 * (UController::detectDrag) measures the drag delay by it from the
 * press's, so a press, motion and release that waited in a loaded
 * machine's queue count by when they were made. */
void setPointer (uint32 milliseconds);
uint32 pointer ();

} // namespace UPressTime
