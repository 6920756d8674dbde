#include "ui/graphics/utransform2d.h"

DEFINE_FCLASS (UTransform2D, &CmObject::metaClass, 0);

void UTransform2D::scaleBy (const Point& factors)
{
	if (factors.x != 0)
		scaleX *= factors.x;
	if (factors.y != 0)
		scaleY *= factors.y;
}

void UTransform2D::toLocal (Point& p) const
{
	// The inverse of the forward mapping: the offset comes off first, then
	// the scale. 64 bits: no overflow on the way.
	int64 x = int64 (p.x) - offsetX;
	int64 y = int64 (p.y) - offsetY;
	if (scaleX != 1 && scaleX != 0)
		x /= scaleX;
	if (scaleY != 1 && scaleY != 0)
		y /= scaleY;
	p.x = int32 (x);
	p.y = int32 (y);
}

void UTransform2D::toLocal (Rect& r) const
{
	Point topLeft (r.left, r.top);
	Point bottomRight (r.right, r.bottom);
	toLocal (topLeft);
	toLocal (bottomRight);
	r = Rect (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}
