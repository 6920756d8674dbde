// Screen geometry of the desktop: which monitor holds a point and the
// default area of new windows. Pure functions over rectangles (screen
// coordinates, right and bottom exclusive); moving onto a monitor and
// centring use Rect::moveInside and Rect::centerIn.
#pragma once

#include "core/rect.h"

#include <vector>

namespace ScreenGeometry {

/** The first rectangle that contains the point (left and top inclusive,
 * right and bottom exclusive), or -1. */
int32 indexAt (const std::vector<Rect>& monitors, const Point& point);

/** The area clipped to the main monitor's work area (left and top raised,
 * right and bottom lowered, never inverted); the unclipped area when the
 * clipped one is 99 pixels wide or less. */
Rect clipToWorkArea (const Rect& area, const Rect& mainWorkArea);

} // namespace ScreenGeometry
