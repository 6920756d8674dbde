#include "platform/linux/desktop/common/windowfit.h"

#include <algorithm>

namespace WindowFit
{

namespace
{

int64 areaOf (const Rect& r)
{
	return r.isEmpty () ? 0 : int64 (r.getWidth ()) * r.getHeight ();
}

// Whether the areas together show every pixel of the frame; work areas of
// monitors do not overlap, so their common parts with the frame add up.
bool shownWhole (const Rect& frame, const std::vector<Rect>& areas)
{
	int64 shown = 0;
	for (const Rect& area : areas)
	{
		Rect part;
		if (frame.intersect (area, part))
			shown += areaOf (part);
	}
	return shown >= areaOf (frame);
}

// The corner's distance to the area, squared (0 inside).
int64 distanceTo (const Point& p, const Rect& r)
{
	int64 dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
	int64 dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
	return dx * dx + dy * dy;
}

// The start of a span of the length inside [low, high), the asked start
// kept where it fits; a span longer than the range starts at low.
int32 inside (int32 start, int32 length, int32 low, int32 high)
{
	return std::max (low, std::min (start, high - length));
}

} // namespace

Rect frameOf (const Place& place, const Rect& borders)
{
	return Rect (place.corner.x, place.corner.y, place.corner.x + borders.left + place.size.x + borders.right,
	             place.corner.y + borders.top + place.size.y + borders.bottom);
}

Rect chooseArea (const Rect& frame, const std::vector<Rect>& areas)
{
	const Point corner (frame.left, frame.top);
	for (const Rect& area : areas)
		if (area.contains (corner))
			return area;
	const Rect* best = nullptr;
	int64 bestCover = 0;
	for (const Rect& area : areas)
	{
		Rect part;
		int64 cover = frame.intersect (area, part) ? areaOf (part) : 0;
		if (cover > bestCover)
		{
			best = &area;
			bestCover = cover;
		}
	}
	if (best)
		return *best;
	int64 bestDistance = -1;
	for (const Rect& area : areas)
	{
		int64 distance = distanceTo (corner, area);
		if (bestDistance < 0 || distance < bestDistance)
		{
			best = &area;
			bestDistance = distance;
		}
	}
	return best ? *best : Rect ();
}

Place fit (const Place& asked, const Window& window, const std::vector<Rect>& areas)
{
	const Rect frame = frameOf (asked, window.borders);
	if (areas.empty () || shownWhole (frame, areas))
		return asked;
	const Rect area = chooseArea (frame, areas);
	if (area.isEmpty ())
		return asked;
	Place placed (asked);
	const Rect& b = window.borders;
	if (window.sizable)
	{
		const int32 widest = area.getWidth () - b.left - b.right;
		const int32 tallest = area.getHeight () - b.top - b.bottom;
		placed.size.x = std::max (std::min (placed.size.x, widest), std::max (window.minimum.x, 1));
		placed.size.y = std::max (std::min (placed.size.y, tallest), std::max (window.minimum.y, 1));
	}
	const Rect sized = frameOf (placed, b);
	placed.corner.x = inside (placed.corner.x, sized.getWidth (), area.left, area.right);
	placed.corner.y = inside (placed.corner.y, sized.getHeight (), area.top, area.bottom);
	return placed;
}

Point centre (const Point& size, const Rect& borders, const Rect& area)
{
	const Rect frame = frameOf (Place{Point (), size}, borders);
	return Point (area.left + (area.getWidth () - frame.getWidth ()) / 2,
	              area.top + (area.getHeight () - frame.getHeight ()) / 2);
}

} // namespace WindowFit
