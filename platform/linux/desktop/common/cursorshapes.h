// What the desktop platform's cursors are made of: the cursor names of the
// desktop's theme (CSS names) for the framework's standard kinds, and the
// pixels of a cursor made from two 1-bit masks. Pure functions; any thread.
#pragma once

#include "core/ftypes.h"

#include <vector>

namespace CursorShapes {

/** The CSS cursor name of a standard kind 0 to 13; "default" for any other
 * kind. */
const char* nameOfKind (int32 kind);

/** Straight-alpha 0xAARRGGBB pixels (rows top first) of a cursor of
 * width × height from its AND and XOR masks (1 bit per pixel, rows of
 * width / 8 bytes, most significant bit first): AND set: transparent; AND
 * and XOR clear: opaque black; XOR set alone: opaque white. Empty when a
 * side is not a positive multiple of 8 or a mask is missing. */
std::vector<uint32> maskPixels (int32 width, int32 height, const uint8* andMask, const uint8* xorMask);

} // namespace CursorShapes
