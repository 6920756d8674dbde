// The update rectangles of a window's content, prepared for painting: close
// neighbours joined, overlaps split into strips that cover the same area
// once. Pure functions; any thread.
#pragma once

#include "core/rect.h"

#include <vector>

namespace UpdateRects {

/** Joins the rectangles in order: each is united with the first kept one
 * that has the same left and right edges and lies within 9 pixels above or
 * below it, or the same top and bottom edges and lies within 9 pixels
 * beside it; else it is kept as it is. */
std::vector<Rect> join (const std::vector<Rect>& rects);

/** Splits overlaps: from the last rectangle down to the second, the first
 * other rectangle that overlaps it is found and the two become three
 * strips (left part, middle part, right part) that cover their union
 * without overlapping; the appended strip is not examined again. */
void splitOverlaps (std::vector<Rect>& rects);

/** join, then splitOverlaps. */
std::vector<Rect> prepare (const std::vector<Rect>& rects);

} // namespace UpdateRects
