/*
 * Builds a tip's style text and chooses its window's position. Placement tries below the pointer's
 * image, then above the hot spot, then right of the image and last left of it, shifting the tip
 * along the other axis to keep it in the work area. Two zero colours mean that none were given,
 * and ground and style then use the same background.
 */
#include "platform/linux/desktop/common/tipplace.h"

#include <algorithm>
#include <cstdio>

namespace TipPlace {

namespace
{

// v limited to [low, high - extent], low winning when the extent is larger.
int32 within (int32 v, int32 extent, int32 low, int32 high)
{
	return std::max (low, std::min (v, high - extent));
}

// "#RRGGBB" of a colour, its alpha left out.
std::string hex (uint32 argb)
{
	// Room for the hash, six digits and the ending zero; the mask keeps the number to six digits.
	char text[8];
	std::snprintf (text, sizeof (text), "#%06X", unsigned (argb & 0xFFFFFFu));
	return text;
}

uint32 between (uint32 from, uint32 to, int32 thirds)
{
	uint32 mixed = 0;
	for (int32 shift = 0; shift <= 16; shift += 8)
	{
		// Signed, because the difference is negative when a channel darkens: from 243 to 26, one
		// third gives 243 - 72 = 171.
		const int32 a = int32 ((from >> shift) & 0xFF), b = int32 ((to >> shift) & 0xFF);
		mixed |= uint32 (a + (b - a) * thirds / 3) << shift;
	}
	return mixed;
}

} // namespace

uint32 ground (uint32 back, uint32 fore)
{
	return (back == 0 && fore == 0 ? kNoBack : back) & 0xFFFFFFu;
}

std::string style (const char* name, uint32 back, uint32 fore)
{
	if (back == 0 && fore == 0)
	{
		back = kNoBack;
		fore = 0xE8E8E8;
	}
	const std::string id = std::string ("#") + (name ? name : "");
	return id + " { background-color: " + hex (back) + "; border: 1px solid " + hex (between (back, fore, 1)) + "; }" + id +
	       " label { color: " + hex (fore) + "; padding: 3px 6px; }";
}

Point place (const Point& pointer, const Point& size, int32 cursorSize, const Rect& area)
{
	const int32 image = std::max (cursorSize, 1);
	const int32 below = pointer.y + image + kGap;
	const int32 above = pointer.y - kGap - size.y;
	if (below + size.y <= area.bottom)
		return Point (within (pointer.x + kGap, size.x, area.left, area.right), below);
	if (above >= area.top)
		return Point (within (pointer.x + kGap, size.x, area.left, area.right), above);
	// Taller than the room above and below the pointer: beside its image.
	const int32 top = within (pointer.y, size.y, area.top, area.bottom);
	const int32 right = pointer.x + image + kGap;
	if (right + size.x <= area.right)
		return Point (right, top);
	const int32 left = pointer.x - kGap - size.x;
	return Point (left >= area.left ? left : area.left, top);
}

} // namespace TipPlace
