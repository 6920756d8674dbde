// The plain records and objects that cross the plug-in user-interface
// interfaces, turned into ours field by field: rectangles (Kpx::ViewRect)
// and points (Kpx::ViewPoint) of four and two int32 values, and objects a
// plug-in hands in, which count as ours only after an interface query for
// the object base and a class test.
#pragma once

#include "components/iplugview.h"
#include "storage/archiveobjects.h"
#include "ui/base/ugeometry.h"

inline URect toURect (const Kpx::ViewRect& r)
{
	return URect (r.left, r.top, r.right, r.bottom);
}

inline Kpx::ViewRect toViewRect (const Rect& r)
{
	return Kpx::ViewRect{r.left, r.top, r.right, r.bottom};
}

/** The widest and highest a plug-in view may be (pixels): what a native
 * window can take. */
constexpr int32 kMaxPlugViewExtent = 32767;
/** The farthest any edge of a plug-in rectangle may lie from the origin, so
 * offsets added later cannot overflow. */
constexpr int32 kMaxPlugViewCoordinate = 1 << 24;

/** Width and height of a plug-in rectangle, taken only when it is a size a
 * view can have: no edge beyond kMaxPlugViewCoordinate, width and height
 * from 0 to kMaxPlugViewExtent (computed without overflow). False for an
 * inverted (negative), absurd or sentinel rectangle (INT32_MIN edges);
 * width and height are then untouched. */
inline bool plugViewExtent (const Kpx::ViewRect& r, int32& width, int32& height)
{
	auto inside = [] (int32 v) { return v >= -kMaxPlugViewCoordinate && v <= kMaxPlugViewCoordinate; };
	if (!inside (r.left) || !inside (r.top) || !inside (r.right) || !inside (r.bottom))
		return false;
	const int64 w = int64 (r.right) - r.left;
	const int64 h = int64 (r.bottom) - r.top;
	if (w < 0 || h < 0 || w > kMaxPlugViewExtent || h > kMaxPlugViewExtent)
		return false;
	width = int32 (w);
	height = int32 (h);
	return true;
}

/** A new size a plug-in asks for: a plug-in view size that is not empty. */
inline bool plugViewRequest (const Kpx::ViewRect& r, int32& width, int32& height)
{
	int32 w = 0, h = 0;
	if (!plugViewExtent (r, w, h) || w < 1 || h < 1)
		return false;
	width = w;
	height = h;
	return true;
}

inline UPoint toUPoint (const Kpx::ViewPoint& p)
{
	return UPoint (p.x, p.y);
}

/** The object behind an interface when it is one of ours of that class
 * (with bases), borrowed; null otherwise. */
inline CmObject* hostObjectOf (FUnknown* object, const char8* className)
{
	CmObject* found = asCmObject (object);
	return found && found->isTypeOf (className) ? found : nullptr;
}
