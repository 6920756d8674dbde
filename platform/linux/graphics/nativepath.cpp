/*
 * Records drawing steps as two parallel lists, operations and their points, which can be measured,
 * mapped through a matrix and replayed into a Cairo context.
 */
#include "nativepath.h"

#include <algorithm>
#include <cairo.h>

namespace Graphics
{

void NativePath::moveTo (const PointD& p)
{
	ops.push_back (kMove);
	points.push_back (p);
}

void NativePath::lineTo (const PointD& p)
{
	ops.push_back (kLine);
	points.push_back (p);
}

void NativePath::curveTo (const PointD& c1, const PointD& c2, const PointD& end)
{
	ops.push_back (kCurve);
	points.push_back (c1);
	points.push_back (c2);
	points.push_back (end);
}

// Stores no point, so the two lists differ in length and cannot be paired by index.
void NativePath::close ()
{
	ops.push_back (kClose);
}

// Control points can make the box larger than the curve: from (0, 0) through (0, 100) and (100,
// 100) to (100, 0), the height is 100 though the curve peaks at 75.
RectD NativePath::bounds () const
{
	if (points.empty ())
		return {};
	double left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
	for (const PointD& p : points)
	{
		left = std::min (left, p.x);
		right = std::max (right, p.x);
		top = std::min (top, p.y);
		bottom = std::max (bottom, p.y);
	}
	return {left, top, right - left, bottom - top};
}

NativePath NativePath::transformed (const TransformMatrix& t) const
{
	NativePath result (*this);
	// Both coordinates are computed from the old point before the assignment.
	for (PointD& p : result.points)
		p = {p.x * t.m11 + p.y * t.m21 + t.tX, p.x * t.m12 + p.y * t.m22 + t.tY};
	return result;
}

void NativePath::addTo (cairo_t* context) const
{
	// Advances by 1, 1, 3 or 0 points per operation, matching what the recording methods stored.
	const PointD* p = points.data ();
	for (Op op : ops)
	{
		switch (op)
		{
		case kMove:
			cairo_move_to (context, p->x, p->y);
			p++;
			break;
		case kLine:
			cairo_line_to (context, p->x, p->y);
			p++;
			break;
		case kCurve:
			cairo_curve_to (context, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
			p += 3;
			break;
		case kClose:
			cairo_close_path (context);
			break;
		}
	}
}

} // namespace Graphics
