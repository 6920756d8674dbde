// Where a window's tooltip goes: beside the pointer, inside the work area
// of the pointer's monitor, never over the pointer's image; and how it
// looks in the colours handed down. Pure functions; any thread.
#pragma once

#include "core/rect.h"

#include <string>

namespace TipPlace {

/** Gap between the pointer's image and the tip, in pixels. */
constexpr int32 kGap = 4;

/** The tip's top left corner for a tip of the size, the pointer's hot spot
 * at pointer (the image reaching cursorSize pixels right of and below it)
 * and the work area, all in the same coordinates. First choice: just below
 * the image, its left edge a little right of the hot spot, pushed left
 * where it would pass the area's right edge; without room below it goes
 * above the hot spot; with room neither below nor above, beside the image
 * (right, else left of the hot spot), its top limited to the area. A tip
 * larger than the area starts at the area's left or top edge. */
Point place (const Point& pointer, const Point& size, int32 cursorSize, const Rect& area);

/** The style sheet of the tip window of the widget name: its background
 * and text in the colours (0xAARRGGBB, drawn opaque), its frame a third of
 * the way from the background to the text. Colours of 0 (none handed down
 * yet) give a dark tip with light text. */
std::string style (const char* name, uint32 back, uint32 fore);

/** The dark tip's background where no colours were handed down. */
constexpr uint32 kNoBack = 0x2B2E34;
/** The tip's background (0x00RRGGBB) as style draws it in the colours. */
uint32 ground (uint32 back, uint32 fore);

} // namespace TipPlace
