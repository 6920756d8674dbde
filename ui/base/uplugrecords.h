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
