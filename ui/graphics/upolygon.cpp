/*
 * Collects points as alternating x and y doubles and keeps an integer box around them. setStart
 * and addPoint store a pair and then pass it to extendBounds, which can widen the box but not
 * shrink it. Only reset and setStart return the box to its inverted start values, which the first
 * point then replaces on all sides.
 */
#include "ui/graphics/upolygon.h"

#include "ui/graphics/upen.h"

DEFINE_FCLASS (UPolygon, &CmObject::metaClass, 0);

namespace {

constexpr Rect kStartBounds {32000, 32000, -32000, -32000};

/** Truncation toward zero, kept inside the 32-bit range (a NaN gives 0). */
int32 polygonTruncated (double v)
{
	// NaN is the one value unequal to itself; casting it, or a double outside the int32 range,
	// would be undefined.
	if (!(v == v))
		return 0;
	if (v >= 2147483647.0)
		return 2147483647;
	if (v <= -2147483648.0)
		return int32 (-2147483647 - 1);
	return int32 (v);
}

} // namespace

UPolygon::UPolygon (int16 capacity) : buffer (size_t (capacity < 2 ? 2 : capacity), 0.0)
{
}

UPolygon::UPolygon (const UPolygon& other)
: CmObject (other), bounds (other.bounds), buffer (other.buffer), used (other.used)
{
}

UPolygon& UPolygon::operator= (const UPolygon& other)
{
	buffer = other.buffer;
	used = other.used;
	bounds = other.bounds;
	return *this;
}

void UPolygon::reset ()
{
	used = 0;
	bounds = kStartBounds;
}

void UPolygon::setStart (double x, double y)
{
	buffer[0] = x;
	buffer[1] = y;
	used = 2;
	bounds = kStartBounds;
	extendBounds (x, y);
}

void UPolygon::grow ()
{
	buffer.resize (buffer.size () + kGrowStep, 0.0);
}

void UPolygon::addPoint (double x, double y)
{
	// With 48 coordinates used of 48, 50 > 48 grows the buffer to 560 before the two writes.
	if (size_t (used) + 2 > buffer.size ())
		grow ();
	buffer[size_t (used)] = x;
	buffer[size_t (used) + 1] = y;
	used += 2;
	extendBounds (x, y);
}

void UPolygon::extendBounds (double x, double y)
{
	// Four independent tests: the first point of a reset polygon sets all
	// four sides.
	if (x < bounds.left)
		bounds.left = polygonTruncated (x);
	if (x > bounds.right)
		bounds.right = polygonTruncated (x);
	if (y < bounds.top)
		bounds.top = polygonTruncated (y);
	if (y > bounds.bottom)
		bounds.bottom = polygonTruncated (y);
}

void UPolygon::offset (double dx, double dy)
{
	for (int32 i = 0; i + 1 < used; i += 2)
	{
		buffer[size_t (i)] += dx;
		buffer[size_t (i) + 1] += dy;
	}
}
