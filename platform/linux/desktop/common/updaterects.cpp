/*
 * Shortens a list of rectangles by merging aligned neighbours, then cuts overlapping pairs into
 * vertical strips. prepare does both on its own list, so the caller's stays unchanged.
 */
#include "platform/linux/desktop/common/updaterects.h"

#include <algorithm>

namespace UpdateRects {

namespace {

// The gap is signed: negative for pixels between the facing edges, positive for the depth of an
// overlap.
bool near (int32 gap)
{
	return gap >= -9 && gap <= 9;
}

// Strict comparisons: rectangles that only touch do not overlap, nor does an empty one.
bool overlaps (const Rect& a, const Rect& b)
{
	return std::max (a.left, b.left) < std::min (a.right, b.right) &&
	       std::max (a.top, b.top) < std::min (a.bottom, b.bottom);
}

} // namespace

std::vector<Rect> join (const std::vector<Rect>& rects)
{
	std::vector<Rect> list;
	for (const Rect& n : rects)
	{
		auto joins = [&n] (const Rect& r) {
			if (r.left == n.left && r.right == n.right && (near (n.bottom - r.top) || near (r.bottom - n.top)))
				return true;
			return r.top == n.top && r.bottom == n.bottom && (near (n.right - r.left) || near (r.right - n.left));
		};
		auto found = list.empty () ? list.end () : std::find_if (list.begin (), list.end (), joins);
		if (found != list.end ())
		{
			// The bounding union, also where one of the two is empty.
			Rect& r = *found;
			r = Rect (std::min (r.left, n.left), std::min (r.top, n.top), std::max (r.right, n.right),
			          std::max (r.bottom, n.bottom));
		}
		else
			list.push_back (n);
	}
	return list;
}

void splitOverlaps (std::vector<Rect>& rects)
{
	// Starting at 0 for an empty list keeps the unsigned index from wrapping.
	for (size_t i = rects.size () > 0 ? rects.size () - 1 : 0; i >= 1; i--)
	{
		for (size_t k = 0; k < rects.size (); k++)
		{
			if (k == i || !overlaps (rects[i], rects[k]))
				continue;
			// Copies, since both slots are overwritten below while p and q still refer to the old
			// values.
			const Rect a = rects[i];
			const Rect b = rects[k];
			const int32 minL = std::min (a.left, b.left);
			const int32 maxL = std::max (a.left, b.left);
			const int32 minR = std::min (a.right, b.right);
			const int32 maxR = std::max (a.right, b.right);
			const int32 minT = std::min (a.top, b.top);
			const int32 maxB = std::max (a.bottom, b.bottom);
			// Example: (0,0,10,10) and (5,5,15,15) become (0,0,5,10), (5,0,10,15) and
			// (10,5,15,15); equal left or right edges leave that side's strip empty.
			const Rect& p = a.left == minL ? a : b;
			const Rect& q = a.right == minR ? b : a;
			const Rect right (minR, q.top, maxR, q.bottom);
			rects[i] = Rect (minL, p.top, maxL, p.bottom);
			rects[k] = Rect (maxL, minT, minR, maxB);
			rects.push_back (right);
			break;
		}
	}
}

std::vector<Rect> prepare (const std::vector<Rect>& rects)
{
	std::vector<Rect> list = join (rects);
	splitOverlaps (list);
	return list;
}

} // namespace UpdateRects
