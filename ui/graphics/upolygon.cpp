#include "ui/graphics/upolygon.h"

#include "ui/graphics/upen.h"

#include <algorithm>
#include <cmath>

DEFINE_FCLASS (UPolygon, &CmObject::metaClass, 0);
DEFINE_FCLASS (UPen, &CmObject::metaClass, 0);

void UPolygon::addPoint (double x, double y)
{
	coordinates.push_back (x);
	coordinates.push_back (y);
	auto clampInt = [] (double v) { return int32 (std::fmax (-2.0e9, std::fmin (2.0e9, v))); };
	int32 ix = clampInt (std::floor (x));
	int32 iy = clampInt (std::floor (y));
	bounds.left = std::min (bounds.left, ix);
	bounds.top = std::min (bounds.top, iy);
	bounds.right = std::max (bounds.right, ix + 1);
	bounds.bottom = std::max (bounds.bottom, iy + 1);
}

void UPolygon::offset (double dx, double dy)
{
	for (size_t i = 0; i + 1 < coordinates.size (); i += 2)
	{
		coordinates[i] += dx;
		coordinates[i + 1] += dy;
	}
}
