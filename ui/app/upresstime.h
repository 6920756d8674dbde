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

/** Held by the platform while it hands one press over: the window system's
 * time of that press (0 where it tells none) belongs to that press alone.
 * UController::setMouseDown reads it while the press is in hand; when the
 * hand-over ends the time goes with it, so a press that went elsewhere (a
 * window that refused it, a popup) leaves nothing for the next press, which
 * would have judged its double click by a stale time. A press handed over
 * inside another's (a loop the first one runs) holds its own and gives the
 * outer one's back when it ends. */
class Press
{
public:
	explicit Press (uint32 milliseconds);
	~Press ();
	Press (const Press&) = delete;
	Press& operator= (const Press&) = delete;

private:
	uint32 outerTime;
	uint32 outerSerial;
};

/** The window system's time of the press in hand, 0 outside any press or
 * where none was told for it. */
uint32 current ();
/** The number of the press in hand (counted from 1), 0 outside any: the
 * same press set down twice (a popup that passes its click on to the
 * window under it) counts as one click. */
uint32 serial ();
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
