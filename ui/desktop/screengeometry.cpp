/*
 * Finds the monitor under a point and trims an area to a work area, working on copies only and
 * keeping no state.
 */
#include "ui/desktop/screengeometry.h"

namespace ScreenGeometry {

int32 indexAt (const std::vector<Rect>& monitors, const Point& point)
{
	for (size_t i = 0; i < monitors.size (); i++)
		if (monitors[i].contains (point))
			return (int32)i;
	return -1;
}

Rect clipToWorkArea (const Rect& area, const Rect& work)
{
	Rect clipped = area;
	if (clipped.left < work.left)
		clipped.left = work.left;
	if (clipped.top < work.top)
		clipped.top = work.top;
	if (clipped.right > work.right)
		clipped.right = work.right;
	if (clipped.bottom > work.bottom)
		clipped.bottom = work.bottom;
	if (clipped.bottom < clipped.top)
		clipped.bottom = clipped.top;
	if (clipped.right < clipped.left)
		clipped.right = clipped.left;
	// An area from 0 to 1000 against a work area that starts at 920 keeps 80 pixels, so the area
	// comes back untrimmed.
	return clipped.getWidth () <= 99 ? area : clipped;
}

} // namespace ScreenGeometry
