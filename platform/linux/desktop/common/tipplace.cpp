#include "platform/linux/desktop/common/tipplace.h"

#include <algorithm>

namespace TipPlace {

namespace
{

// v limited to [low, high - extent], low winning when the extent is larger.
int32 within (int32 v, int32 extent, int32 low, int32 high)
{
	return std::max (low, std::min (v, high - extent));
}

} // namespace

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
