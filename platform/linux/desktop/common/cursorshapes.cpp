/*
 * Looks up theme cursor names in a constant table and expands two 1-bit masks into 32-bit pixels,
 * working from the arguments alone.
 */
#include "platform/linux/desktop/common/cursorshapes.h"

namespace CursorShapes {

const char* nameOfKind (int32 kind)
{
	static const char* const kNames[] = {
	    "default",     // 0 arrow
	    "crosshair",   // 1 cross
	    "not-allowed", // 2 no
	    "help",        // 3 help
	    "text",        // 4 text beam
	    "ew-resize",   // 5 horizontal size
	    "ns-resize",   // 6 vertical size
	    "nwse-resize", // 7 NW-SE size
	    "nesw-resize", // 8 SW-NE size
	    "move",        // 9 size all
	    "wait",        // 10 wait
	    "copy",        // 11 copy
	    "pointer",     // 12 pointing hand
	    "grab",        // 13 moving hand
	};
	// The upper bound follows the table's length, so a name appended to the table becomes
	// reachable without touching this test.
	if (kind < 0 || kind >= (int32)(sizeof (kNames) / sizeof (kNames[0])))
		return kNames[0];
	return kNames[kind];
}

std::vector<uint32> maskPixels (int32 width, int32 height, const uint8* andMask, const uint8* xorMask)
{
	std::vector<uint32> pixels;
	if (width <= 0 || height <= 0 || width % 8 != 0 || !andMask || !xorMask)
		return pixels;
	pixels.resize ((size_t)width * (size_t)height);
	const int32 rowBytes = width / 8;
	for (int32 y = 0; y < height; y++)
		for (int32 x = 0; x < width; x++)
		{
			// Rows are whole bytes: at width 16, x = 10, y = 1 gives byte 1 * 2 + 1 = 3 and bit
			// 0x80 >> 2 = 0x20.
			const int32 byte = y * rowBytes + x / 8;
			const uint8 bit = (uint8)(0x80 >> (x % 8));
			uint32 pixel = 0; // transparent
			if ((andMask[byte] & bit) == 0)
				pixel = (xorMask[byte] & bit) ? 0xFFFFFFFFu : 0xFF000000u;
			pixels[(size_t)y * (size_t)width + (size_t)x] = pixel;
		}
	return pixels;
}

} // namespace CursorShapes
