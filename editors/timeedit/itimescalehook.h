// ITimeScaleHook: what an editor view adds to the ruler of its window (the
// event viewer's labels at the current context's start and end). Main
// thread only.
#pragma once

#include "core/ftypes.h"

class PTimeScaleView;
class UColor;
class UDrawPort;
class UPoint;

/** An editor's own painting over its ruler and its own clicks there (the
 * event viewer's context labels). The ruler borrows it: attach and detach
 * tell the hook when a ruler takes it up and lets it go (the ruler's end
 * included). Every default does nothing. */
class ITimeScaleHook
{
public:
	/** Over the ruler's ticks and labels, before its cursor. */
	virtual void drawOverScale (UDrawPort& port, PTimeScaleView* ruler) {}
	/** which 0 the background, 1 the range; false to keep the ruler's. */
	virtual bool getColour (UColor& colour, int32 which) { return false; }
	/** True when the hook set the cursor for the point (ruler coordinates;
	 * (-1, -1) when the mouse left). */
	virtual bool updateMouseCursor (PTimeScaleView* ruler, const UPoint& where) { return false; }
	/** True when the hook took the press. */
	virtual bool mouseDown (PTimeScaleView* ruler, const UPoint& where) { return false; }
	virtual void attach (PTimeScaleView* ruler) {}
	virtual void detach (PTimeScaleView* ruler) {}

protected:
	~ITimeScaleHook () = default;
};
